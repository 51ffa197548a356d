// The process-wide cache of font atlases by request: identical requests share one atlas and its glyph pages. Labels
// give atlases back through releaseFontAtlas.
#pragma once

#include "engine/text/Font.h"
#include "engine/util/Vec2.h"

#include <string>
#include <unordered_map>

namespace engine {

class FontAtlas;
class Texture2D;

// A TrueType font request.
struct TTFConfig
{
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    // Not owned.
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    // Pixels.
    int outlineSize = 0;
    bool italics = false;
    bool bold = false;
    bool underline = false;
    bool strikethrough = false;
};

class FontAtlasCache
{
public:
    // The atlases, shared; null when the font cannot be made or yields no atlas.
    static FontAtlas* getFontAtlasTTF(const TTFConfig* config);
    static FontAtlas* getFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    static FontAtlas* getFontAtlasCharMap(const std::string& plistFile);
    static FontAtlas* getFontAtlasCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static FontAtlas* getFontAtlasCharMap(const std::string& charMapFile, int itemWidth, int itemHeight,
                                          int startCharMap);

    // Gives back one reference; true when the atlas was in the cache (the entry goes with the last holder other
    // than the cache). A holder's reference is dropped even for an atlas that has left the cache.
    static bool releaseFontAtlas(FontAtlas* atlas);
    static void reloadFontAtlasFNT(const std::string& fontFileName, const Vec2& imageOffset = Vec2::ZERO);
    // Every TrueType atlas whose key contains fontFileName (all of them for an empty name).
    static void unloadFontAtlasTTF(const std::string& fontFileName);
    // Drops every atlas; atlases that labels still hold are reset and announced so the labels rebuild.
    static void purgeCachedData();

    // The keys of the requests, as the cache files them.
    static std::string keyForTTF(const TTFConfig& config, const std::string& resolvedPath);
    static std::string keyForFNT(const std::string& fntPath, const Vec2& imageOffset);
    static const std::unordered_map<std::string, FontAtlas*>& getAtlasMap();
    // Called by an atlas as it ends, so that a later atlas at the same address is not taken for it.
    static void forgetAtlas(FontAtlas* atlas);
};

} // namespace engine
