/*
 * Builds character-map fonts and their atlases. The property-list and image-file creators load the
 * image through the texture cache and pass it on to the texture creator, which rejects cells
 * without area. createFontAtlas then cuts the image into whole cells and gives each cell one
 * letter definition on page 0, which holds the image.
 */
#include "engine/text/FontCharMap.h"

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/util/Value.h"

#include <new>

namespace engine {

namespace {

Texture2D* loadTexture(const std::string& imageFile)
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // Null when the director has no texture cache, which makes create return null.
    return cache != nullptr ? cache->addImage(imageFile) : nullptr;
}

int intForKey(const ValueMap& map, const char* key)
{
    auto found = map.find(key);
    // A missing key reads as 0, which the cell checks in create then reject for the width or
    // height.
    return found != map.end() ? found->second.asInt() : 0;
}

} // namespace

FontCharMap* FontCharMap::create(const std::string& plistFile)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const size_t slash = fullPath.find_last_of('/');
    // A path with no slash gives "/" as its folder, so the image name is taken from the root.
    const std::string folder = slash != std::string::npos ? fullPath.substr(0, slash) + "/" : std::string("/");
    const ValueMap map = FileUtils::getInstance()->getValueMapFromFile(plistFile);
    auto name = map.find("textureFilename");
    const std::string imageFile = folder + (name != map.end() ? name->second.asString() : std::string());
    return create(imageFile, intForKey(map, "itemWidth"), intForKey(map, "itemHeight"), intForKey(map, "firstChar"));
}

FontCharMap* FontCharMap::create(const std::string& imageFile, int itemWidth, int itemHeight, int startChar)
{
    // A cell without area cannot cut the image into a grid.
    if (itemWidth <= 0 || itemHeight <= 0) {
        return nullptr;
    }
    Texture2D* texture = loadTexture(imageFile);
    return texture != nullptr ? create(texture, itemWidth, itemHeight, startChar) : nullptr;
}

FontCharMap* FontCharMap::create(Texture2D* texture, int itemWidth, int itemHeight, int startChar)
{
    if (texture == nullptr || itemWidth <= 0 || itemHeight <= 0) {
        return nullptr;
    }
    auto* font = new (std::nothrow) FontCharMap(texture, itemWidth, itemHeight, startChar);
    if (font == nullptr) {
        return nullptr;
    }
    font->autorelease();
    return font;
}

FontAtlas* FontCharMap::createFontAtlas()
{
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (atlas == nullptr) {
        return nullptr;
    }
    const Size size = _texture->getContentSizeInPixels();
    // Truncation drops partial cells at the right and bottom edges; e.g. a 256 × 100 image with 16
    // × 32 cells gives 3 rows of 16, coded startChar to startChar + 47.
    const int rows = int(size.height / float(_itemHeight));
    const int columns = int(size.width / float(_itemWidth));
    atlas->setLineHeight(float(_itemHeight));

    const float scale = Director::getInstance()->getContentScaleFactor();
    FontLetterDefinition definition;
    definition.textureID = 0;
    definition.validDefinition = true;
    // Cell size and position are divided by the content scale into points, while xAdvance and the
    // line height stay in pixels; offsets stay 0.
    definition.width = float(_itemWidth) / scale;
    definition.height = float(_itemHeight) / scale;
    definition.xAdvance = _itemWidth;

    int code = _mapStartChar;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            definition.U = float(column * _itemWidth) / scale;
            definition.V = float(row * _itemHeight) / scale;
            atlas->addLetterDefinition(char32_t(code), definition);
            ++code;
        }
    }
    // Page 0 matches the textureID of every definition.
    atlas->addTexture(_texture, 0);
    return atlas;
}

} // namespace engine
