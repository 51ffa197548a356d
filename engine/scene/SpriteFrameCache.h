// The process-wide store of named sprite frames: reads sprite-sheet property lists (layouts 0 to 3), keeps aliases
// and remembers which sheet each frame came from, so a sheet's frames can be removed or reloaded together.
#pragma once

#include "engine/base/Map.h"
#include "engine/base/Ref.h"
#include "engine/util/Size.h"
#include "engine/util/Value.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class PolygonInfo;
class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Ref
{
public:
    // The sheet names of frames that come from no file.
    static constexpr const char* kAddedOneByOne = "by#addSpriteFrame()";
    static constexpr const char* kAddedFromContent = "by#addSpriteFramesWithFileContent()";

    static SpriteFrameCache* getInstance();
    static void destroyInstance();
    bool init();

    ~SpriteFrameCache() override;

    // The texture is the sheet's "textureFileName" beside the list, else the list's name with ".png".
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFileName);
    void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    void addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    // Replaces a frame of that name.
    void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);
    bool isPlistLoaded(const std::string& plist) const;

    void removeSpriteFrames();
    // Drops the frames that only the cache holds.
    void removeUnusedSpriteFrames();
    // An alias name removes the alias only; the frame stays under its own name.
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFramesFromFileContent(const std::string& plistContent);
    void removeSpriteFramesFromTexture(Texture2D* texture);

    // The frame of that name, or of the name the alias stands for; null when there is none.
    SpriteFrame* getSpriteFrameByName(const std::string& name);

    // Reads the sheet again over its texture reloaded from its file; false when no frame of the sheet is known.
    bool reloadTexture(const std::string& plist);

    // Whole numbers read one after another from the text, in as many slots as the text has spaces plus one;
    // slots without a number stay 0, numbers beyond the slots are dropped.
    static std::vector<int> parseIntegerList(const std::string& text);

protected:
    SpriteFrameCache() = default;

    void addSpriteFramesWithDictionary(ValueMap& dictionary, const std::string& textureFileName,
                                       const std::string& plist);
    void addSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture, const std::string& plist);
    void removeSpriteFramesFromDictionary(ValueMap& dictionary);
    void reloadSpriteFramesWithDictionary(ValueMap& dictionary, Texture2D* texture, const std::string& plist);

    // The mesh of a layout-3 frame; false (with a log line) when its lists do not describe a drawable mesh.
    bool initializePolygonInfo(const Size& textureSize, const Size& sourceSize, const std::string& vertices,
                               const std::string& verticesUV, const std::string& triangles, PolygonInfo& info);

    bool eraseFrame(const std::string& name);
    void eraseFrames(const std::vector<std::string>& names);
    void erasePlistIndex(const std::string& plist);
    void clearFrameIndex();
    void insertFrame(const std::string& plist, const std::string& name, SpriteFrame* frame);

private:
    // The frame a sheet entry describes, or null (with a log line) when the entry cannot make one that fits the
    // texture. Aliases of layout 3 are returned for the caller to add once the frame is kept.
    SpriteFrame* makeFrame(const std::string& name, const Value& entry, int format, Texture2D* texture,
                           std::vector<std::string>* aliases);
    // The dictionary of a sheet file, with the full path and texture file found as loading finds them.
    bool readSheet(const std::string& plist, ValueMap& dictionary, std::string& textureFile) const;

    ValueMap _spriteFramesAliases;
    Map<std::string, SpriteFrame*> _spriteFrames;
    std::unordered_map<std::string, std::set<std::string>> _plistFrames;
    std::unordered_map<std::string, std::string> _framePlist;
    std::unordered_map<std::string, bool> _plistLoaded;
};

} // namespace engine
