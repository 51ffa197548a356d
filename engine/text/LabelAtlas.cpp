/*
 * LabelAtlas draws a single line of text from a character-map image of equal-sized cells, laid out
 * row after row from a given first character code. Each initWithString overload ends in
 * initWithTexture, which sizes the texture atlas at one quad per byte of the text, then records
 * the first character and calls setString. setString grows the atlas when needed, stores the text,
 * rewrites the quads through updateAtlasValues and sets the content size. updateAtlasValues and
 * updateColor both take their vertex colour from quadColor, so a new string and a colour change
 * give the quads the same colour. Text is read byte by byte, so each byte of a multi-byte UTF-8
 * character picks its own cell.
 */
#include "engine/text/LabelAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

// A missing key reads as 0.
int intValue(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second.asInt() : 0;
}

// A missing key reads as an empty string.
std::string textValue(const ValueMap& map, const char* key)
{
    const auto found = map.find(key);
    return found != map.end() ? found->second.asString() : std::string();
}

} // namespace

LabelAtlas* LabelAtlas::create()
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label == nullptr) {
        return nullptr;
    }
    label->autorelease();
    return label;
}

LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                               int startCharMap)
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label != nullptr && label->initWithString(text, charMapFile, itemWidth, itemHeight, startCharMap)) {
        label->autorelease();
        return label;
    }
    delete label;
    return nullptr;
}

// The label is returned whether or not the map could be used, because this initWithString overload
// always reports success.
LabelAtlas* LabelAtlas::create(const std::string& text, const std::string& fntFile)
{
    auto* label = new (std::nothrow) LabelAtlas();
    if (label == nullptr) {
        return nullptr;
    }
    label->initWithString(text, fntFile);
    label->autorelease();
    return label;
}

LabelAtlas::~LabelAtlas()
{
    _string.clear();
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                                int startCharMap)
{
    Texture2D* texture = _director->getTextureCache()->addImage(charMapFile);
    return initWithString(text, texture, itemWidth, itemHeight, startCharMap);
}

bool LabelAtlas::initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap)
{
    if (texture == nullptr) {
        log("LabelAtlas::initWithString: no character map image");
        return false;
    }
    if (!initWithTexture(texture, itemWidth, itemHeight, static_cast<int>(text.size()))) {
        return false;
    }
    _mapStartChar = startCharMap;
    setString(text);
    return true;
}

bool LabelAtlas::initWithString(const std::string& text, const std::string& fntFile)
{
    const std::string path = FileUtils::getInstance()->fullPathForFilename(fntFile);
    const std::string folder = path.substr(0, path.find_last_of('/')) + "/";
    const ValueMap map = FileUtils::getInstance()->getValueMapFromFile(path);

    const std::string image = folder + textValue(map, "textureFilename");
    const float scale = _director->getContentScaleFactor();
    // The map gives cell sizes in pixels and the label wants points, so they are divided by the
    // content scale and then truncated: 32 pixels at scale 2 gives 16, while 25 pixels at scale 2
    // gives 12.
    const float width = static_cast<float>(intValue(map, "itemWidth")) / scale;
    const float height = static_cast<float>(intValue(map, "itemHeight")) / scale;
    const int first = intValue(map, "firstChar");

    Texture2D* texture = _director->getTextureCache()->addImage(image);
    if (texture != nullptr &&
        initWithTexture(texture, static_cast<int>(width), static_cast<int>(height), static_cast<int>(text.size()))) {
        _mapStartChar = first;
        setString(text);
    } else {
        log("LabelAtlas::initWithString: the character map '%s' (image '%s') cannot be used; the label stays empty",
            fntFile.c_str(), image.c_str());
    }
    // On failure the label has been logged and left without quads, but it is still reported as
    // initialised.
    return true;
}

// The width is the byte count times the item width: "123" with 16 by 24 items gives a content size
// of 48 by 24. _quadsToDraw follows the new length even when the atlas keeps quads from a longer
// string.
void LabelAtlas::setString(const std::string& label)
{
    const size_t count = label.size();
    // Without an image there are no quads to write; the text and the size are kept all the same.
    if (_textureAtlas != nullptr && count > _textureAtlas->getTotalQuads()) {
        _textureAtlas->resizeCapacity(count);
    }
    _string = label;
    updateAtlasValues();
    setContentSize(Size(static_cast<float>(count) * static_cast<float>(_itemWidth), static_cast<float>(_itemHeight)));
    _quadsToDraw = count;
}

// A byte's cell index is the byte minus _mapStartChar, wrapped to 0–255. For example, with a start
// of 48, byte 53 is cell 5, which at 10 cells per row is row 0, column 5. Texture coordinates are
// measured in pixels, so the item size is scaled by the content scale unless that is ignored. With
// a 16-point item at scale 2 on a 320-pixel-wide image, column 5 spans u 0.5 to 0.6. Vertices stay
// in points, one item wide, placed left to right from x = 0 with their bottom at y = 0.
void LabelAtlas::updateAtlasValues()
{
    if (_itemsPerRow == 0 || _textureAtlas == nullptr || _textureAtlas->getTexture() == nullptr) {
        return;
    }
    const size_t count = _string.size();
    if (count > _textureAtlas->getCapacity()) {
        log("LabelAtlas::updateAtlasValues: no room for %zu characters; the text is not drawn", count);
        _textureAtlas->removeAllQuads();
        return;
    }
    Texture2D* texture = _textureAtlas->getTexture();
    const auto textureWide = static_cast<float>(texture->getPixelsWide());
    const auto textureHigh = static_cast<float>(texture->getPixelsHigh());
    float cellWide = static_cast<float>(_itemWidth);
    float cellHigh = static_cast<float>(_itemHeight);
    if (!_ignoreContentScaleFactor) {
        cellWide *= _director->getContentScaleFactor();
        cellHigh *= _director->getContentScaleFactor();
    }
    const float itemWide = static_cast<float>(_itemWidth);
    const float itemHigh = static_cast<float>(_itemHeight);
    const Color4B colour = quadColor();

    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (size_t i = 0; i < count; ++i) {
        const auto cell = static_cast<unsigned char>(static_cast<unsigned char>(_string[i]) - _mapStartChar);
        const float row = static_cast<float>(cell / _itemsPerRow);
        const float column = static_cast<float>(cell % _itemsPerRow);
        const float left = column * cellWide / textureWide;
        const float right = left + cellWide / textureWide;
        const float top = row * cellHigh / textureHigh;
        const float bottom = top + cellHigh / textureHigh;

        V3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl.texCoords = Tex2F{left, top};
        quad.tr.texCoords = Tex2F{right, top};
        quad.bl.texCoords = Tex2F{left, bottom};
        quad.br.texCoords = Tex2F{right, bottom};
        const float x = static_cast<float>(i) * itemWide;
        quad.bl.vertices = Vec3(x, 0.0f, 0.0f);
        quad.br.vertices = Vec3(x + itemWide, 0.0f, 0.0f);
        quad.tl.vertices = Vec3(x, itemHigh, 0.0f);
        quad.tr.vertices = Vec3(x + itemWide, itemHigh, 0.0f);
        quad.tl.colors = colour;
        quad.tr.colors = colour;
        quad.bl.colors = colour;
        quad.br.colors = colour;
    }
    // The quad total only ever grows here; how many quads get drawn comes from _quadsToDraw.
    if (count > 0) {
        const size_t total = _textureAtlas->getTotalQuads();
        if (count > total) {
            _textureAtlas->increaseTotalQuadsWith(count - total);
        }
    }
}

// The colour is premultiplied by the displayed opacity when RGB follows opacity. The unmodified
// colour is first tinted by a cascading parent's colour. Integer arithmetic truncates: a channel
// of 200 with a white parent at opacity 128 gives 200 × 255 / 255 = 200, then 200 × 128 / 255 =
// 100.
Color4B LabelAtlas::quadColor() const
{
    if (!_isOpacityModifyRGB) {
        return Color4B(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    }
    // The node's displayed colour was premultiplied already by its own opacity when it was set; starting again from
    // the colour as set (tinted by a cascading parent) premultiplies by the displayed opacity exactly once.
    Color3B parent(255, 255, 255);
    if (_parent != nullptr && _parent->isCascadeColorEnabled()) {
        parent = _parent->getDisplayedColor();
    }
    auto channel = [this](uint8_t base, uint8_t tint) {
        return static_cast<uint8_t>(base * tint / 255 * _displayedOpacity / 255);
    };
    return Color4B(channel(_colorUnmodified.r, parent.r), channel(_colorUnmodified.g, parent.g),
                   channel(_colorUnmodified.b, parent.b), _displayedOpacity);
}

void LabelAtlas::updateColor()
{
    if (_textureAtlas == nullptr) {
        return;
    }
    const Color4B colour = quadColor();
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    // The count is capped at the atlas capacity, because a string that updateAtlasValues found too
    // long for the atlas may still be longer than the quad array.
    const size_t count = std::min(_string.size(), _textureAtlas->getCapacity());
    for (size_t i = 0; i < count; ++i) {
        quads[i].tl.colors = colour;
        quads[i].tr.colors = colour;
        quads[i].bl.colors = colour;
        quads[i].br.colors = colour;
        _textureAtlas->updateQuad(&quads[i], i);
    }
}

std::string LabelAtlas::getDescription() const
{
    return "<LabelAtlas | Tag = " + std::to_string(_tag) + ", Label = '" + _string + "'>";
}

} // namespace engine
