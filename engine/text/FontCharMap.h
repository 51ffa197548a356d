// Character-map fonts: one image cut into equal cells that hold consecutive character codes, read left to right and
// top to bottom from a first character.
#pragma once

#include "engine/text/Font.h"

#include <string>

namespace engine {

class Texture2D;

class FontCharMap : public Font
{
public:
    // A property list with "textureFilename" (relative to the list's folder), "itemWidth", "itemHeight" and
    // "firstChar". Null when the image cannot be loaded or a cell has no area.
    static FontCharMap* create(const std::string& plistFile);
    static FontCharMap* create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar);
    static FontCharMap* create(Texture2D* texture, int itemWidth, int itemHeight, int startChar);

    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF32(const std::u32string&, int&) const override
    {
        return nullptr;
    }

private:
    FontCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
        : _texture(texture), _mapStartChar(startChar), _itemWidth(itemWidth), _itemHeight(itemHeight)
    {
    }

    // Not retained: the texture cache or the caller keeps it until the atlas does.
    Texture2D* _texture;
    int _mapStartChar;
    int _itemWidth;
    int _itemHeight;
};

} // namespace engine
