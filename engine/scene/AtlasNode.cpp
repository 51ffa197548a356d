/*
 * Draws a grid of tiles cut from one texture, held in a TextureAtlas that the node retains and
 * releases. The node owns one ProgramState, shared by its built-in QuadCommand and any extra
 * QuadCommands that draw adds. initWithTexture creates the atlas and derives blending, opacity
 * handling and the grid size from the texture, while subclasses fill the quads through
 * updateAtlasValues. When opacity modifies RGB, the colour shown is the stored colour scaled by
 * displayed opacity, and getColor returns the unscaled one.
 */
#include "engine/scene/AtlasNode.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/QuadVertexLayout.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <algorithm>
#include <new>

namespace engine {

AtlasNode* AtlasNode::create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    // A nothrow new yields null on failure; a node whose init fails is deleted instead of
    // autoreleased, so the caller gets null.
    auto* node = new (std::nothrow) AtlasNode();
    if (node != nullptr && node->initWithTileFile(tile, tileWidth, tileHeight, itemsToRender)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

AtlasNode::AtlasNode()
{
    // Created here holding its first reference, which the destructor releases; the two uniform
    // locations are looked up once and reused by every draw.
    _atlasProgramState = new (std::nothrow)
        backend::ProgramState(shaders::positionTextureColor_vert, shaders::positionTextureColor_frag);
    _quadCommand.getPipelineDescriptor().programState = _atlasProgramState;
    if (_atlasProgramState != nullptr) {
        _mvpMatrixLocation = _atlasProgramState->getUniformLocation("u_MVPMatrix");
        _textureLocation = _atlasProgramState->getUniformLocation("u_texture");
    }
    setVertexLayout(_quadCommand);
}

AtlasNode::~AtlasNode()
{
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    if (_atlasProgramState != nullptr) {
        _atlasProgramState->release();
    }
}

void AtlasNode::setVertexLayout(QuadCommand& command)
{
    setQuadVertexLayout(command.getPipelineDescriptor().vertexLayout, _atlasProgramState);
}

bool AtlasNode::initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(tile);
    if (texture == nullptr) {
        // Without a texture there is no tile grid to measure.
        log("AtlasNode::initWithTileFile: cannot load \"%s\"", tile.c_str());
        return false;
    }
    return initWithTexture(texture, tileWidth, tileHeight, itemsToRender);
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender)
{
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B(255, 255, 255);
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas == nullptr) {
        log("AtlasNode::initWithTexture: no memory for the atlas");
        return false;
    }
    // A negative itemsToRender is clamped to 0 before the atlas sizes its storage.
    if (!atlas->initWithTexture(texture, static_cast<size_t>(std::max(itemsToRender, 0)))) {
        // An atlas without room for its items would be written past its end by the subclass.
        log("AtlasNode::initWithTexture: no memory for %d items", itemsToRender);
        atlas->release();
        return false;
    }
    // The previous atlas is released only after the new one initialised, so a failed init keeps
    // the old atlas.
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    _textureAtlas = atlas;

    // Overrides the defaults set above: a texture without premultiplied alpha switches to
    // ALPHA_NON_PREMULTIPLIED and turns opacity-modifies-RGB off.
    updateBlendFunc();
    updateOpacityModifyRGB();
    calculateMaxItems();
    _quadsToDraw = static_cast<size_t>(std::max(itemsToRender, 0));
    return true;
}

// Does nothing in this class, so the atlas quads stay as they are unless a subclass overrides it.
void AtlasNode::updateAtlasValues() {}

Texture2D* AtlasNode::getTexture() const
{
    return _textureAtlas != nullptr ? _textureAtlas->getTexture() : nullptr;
}

void AtlasNode::setTexture(Texture2D* texture)
{
    if (_textureAtlas == nullptr) {
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    updateOpacityModifyRGB();
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas)
{
    // Retaining the new atlas before releasing the old one keeps it alive when the same atlas is
    // passed in again.
    if (textureAtlas != nullptr) {
        textureAtlas->retain();
    }
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    _textureAtlas = textureAtlas;
}

void AtlasNode::updateBlendFunc()
{
    Texture2D* texture = getTexture();
    if (texture != nullptr && texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void AtlasNode::updateOpacityModifyRGB()
{
    Texture2D* texture = getTexture();
    _isOpacityModifyRGB = texture != nullptr && texture->hasPremultipliedAlpha();
}

void AtlasNode::calculateMaxItems()
{
    Texture2D* texture = getTexture();
    // Non-positive tile sizes give an empty grid instead of a division by zero.
    if (texture == nullptr || _itemWidth <= 0 || _itemHeight <= 0) {
        _itemsPerRow = 0;
        _itemsPerColumn = 0;
        return;
    }
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    // Example: a 256×128 texture with 32×16 tiles gives 8 per row and 8 per column; the casts
    // truncate, so a 100-wide texture with 32-wide tiles fits 3 per row.
    _itemsPerColumn = static_cast<int>(size.height / static_cast<float>(_itemHeight));
    _itemsPerRow = static_cast<int>(size.width / static_cast<float>(_itemWidth));
}

// ----- colour -----

void AtlasNode::setColor(const Color3B& color)
{
    _colorUnmodified = color;
    Color3B shown = color;
    if (_isOpacityModifyRGB) {
        // Example: red 200 at displayed opacity 128 shows as 200 × 128 / 255 = 100 after integer
        // division.
        shown.r = static_cast<uint8_t>(color.r * _displayedOpacity / 255);
        shown.g = static_cast<uint8_t>(color.g * _displayedOpacity / 255);
        shown.b = static_cast<uint8_t>(color.b * _displayedOpacity / 255);
    }
    Node::setColor(shown);
}

const Color3B& AtlasNode::getColor() const
{
    // Returns the unscaled colour, so callers get back what they set rather than the faded one.
    return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setOpacity(uint8_t opacity)
{
    Node::setOpacity(opacity);
    if (_isOpacityModifyRGB) {
        // Reapplies the stored colour so the scaling follows the new opacity.
        setColor(_colorUnmodified);
    }
}

void AtlasNode::setOpacityModifyRGB(bool modify)
{
    // Read before the flag changes, so getColor still answers from the old mode and that colour is
    // reapplied under the new one.
    const Color3B old = getColor();
    _isOpacityModifyRGB = modify;
    setColor(old);
}

// ----- drawing -----

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Nothing is drawn for a missing or empty atlas.
    if (_textureAtlas == nullptr || _textureAtlas->getTotalQuads() == 0) {
        return;
    }
    Texture2D* texture = _textureAtlas->getTexture();
    if (_atlasProgramState != nullptr) {
        if (texture != nullptr && texture->getBackendTexture() != nullptr) {
            _atlasProgramState->setTexture(_textureLocation, 0, texture->getBackendTexture());
        }
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        _atlasProgramState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    }

    // Never more quads than the atlas holds, and no more per command than one index array covers.
    const size_t total = std::min(_quadsToDraw, _textureAtlas->getTotalQuads());
    // Example: with kMaxQuads K and 2K + 1 quads, chunks is 3: the member command plus two extras,
    // the last holding one quad.
    const size_t chunks = (total + QuadCommand::kMaxQuads - 1) / QuadCommand::kMaxQuads;
    // Extra commands are kept between frames and only ever added; those beyond the current chunk
    // count are simply not submitted.
    while (_extraCommands.size() + 1 < chunks) {
        auto command = std::make_unique<QuadCommand>();
        command->getPipelineDescriptor().programState = _atlasProgramState;
        setVertexLayout(*command);
        _extraCommands.push_back(std::move(command));
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (size_t chunk = 0; chunk < chunks; ++chunk) {
        QuadCommand& command = chunk == 0 ? _quadCommand : *_extraCommands[chunk - 1];
        const size_t first = chunk * QuadCommand::kMaxQuads;
        const auto count = static_cast<int>(std::min<size_t>(QuadCommand::kMaxQuads, total - first));
        // Each command gets a pointer to its chunk's first quad in the atlas array, along with the
        // shared texture, blend function and transform.
        command.init(_globalZOrder, texture, _blendFunc, quads + first, count, transform, flags);
        renderer->addCommand(&command);
    }
}

} // namespace engine
