/*
 * Draws a texture region as one of four geometries: a plain quad, a nine-slice grid of 16
 * vertices, a polygon mesh from PolygonInfo, or a quad written into a SpriteBatchNode's texture
 * atlas. Texture and frame setters feed setTextureRect, which fixes the content and untrimmed
 * sizes. updateStretchFactor and updatePoly then rebuild _quad or the nine-slice vertices into
 * _polyInfo.triangles, which draw culls and queues as one triangles command. updateColor writes
 * colour changes into those same vertices. In batched mode the transform setters only mark the
 * sprite dirty, and updateTransform later computes the quad in batch space and writes it into the
 * atlas.
 */
#include "engine/scene/Sprite.h"

#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/QuadVertexLayout.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/Camera.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace engine {

namespace {

// Cache key of the shared fallback texture that whiteTexture makes once.
constexpr const char* kWhiteTextureKey = "/engine_2x2_white_image";

// Two triangles per cell of the 4 × 4 grid, cells row by row from the bottom left.
constexpr unsigned short kNineSliceIndices[54] = {
    4,  0,  5,  1,  5,  0,  5,  1,  6,  2,  6,  1,  6,  2,  7,  3,  7,  2,  8,  4,  9,  5,  9,  4,  9,  5,  10,
    6,  10, 5,  10, 6,  11, 7,  11, 6,  12, 8,  13, 9,  13, 8,  13, 9,  14, 10, 14, 9,  14, 10, 15, 11, 15, 10,
};

// The points-to-pixels factor: rects kept in points are multiplied by it before texture
// coordinates are computed.
float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// NaN, as from 0 / 0 when both the original and the new width are 0, becomes 0. Negative factors,
// from borders wider than the content, also become 0.
float clampStretch(float value)
{
    return std::isnan(value) ? 0.0f : std::max(value, 0.0f);
}

void setQuadPositions(V3F_C4B_T2F_Quad* quad, float x1, float y1, float x2, float y2)
{
    quad->bl.vertices = Vec3(x1, y1, 0.0f);
    quad->br.vertices = Vec3(x2, y1, 0.0f);
    quad->tl.vertices = Vec3(x1, y2, 0.0f);
    quad->tr.vertices = Vec3(x2, y2, 0.0f);
}

// Returns the cached 2 × 2 white texture, creating it on first use. It returns null without a
// texture cache or when the image cannot be made.
Texture2D* whiteTexture()
{
    TextureCache* cache = Director::getInstance()->getTextureCache();
    if (cache == nullptr) {
        return nullptr;
    }
    if (Texture2D* texture = cache->getTextureForKey(kWhiteTextureKey)) {
        return texture;
    }
    unsigned char pixels[16];
    std::memset(pixels, 0xFF, sizeof(pixels));
    auto* image = new (std::nothrow) Image();
    if (image == nullptr) {
        return nullptr;
    }
    Texture2D* texture = nullptr;
    // 2 × 2 pixels × 4 bytes of 8-bit RGBA fill the 16 bytes exactly.
    if (image->initWithRawData(pixels, sizeof(pixels), 2, 2, 8, false)) {
        texture = cache->addImage(image, kWhiteTextureKey);
    }
    image->release();
    return texture;
}

// The sprite programs whose fragment is the vertex colour times the texel, or a grey of that product with its
// alpha: a vertex colour of alpha 0 gives fragments of alpha 0, and one of all zeros gives fragments of all zeros.
bool colourTimesTexel(const backend::ProgramState* state)
{
    // Programs are matched by source text, vertex and fragment both. Any other shader, a custom
    // one included, is assumed to draw something.
    const backend::Program* program = state != nullptr ? state->getProgram() : nullptr;
    if (program == nullptr || program->getVertexSource() != shaders::positionTextureColor_vert) {
        return false;
    }
    const std::string& fragment = program->getFragmentSource();
    return fragment == shaders::positionTextureColor_frag || fragment == shaders::positionTextureColorAlphaTexture_frag ||
           fragment == shaders::grey_frag || fragment == shaders::greyAlphaTexture_frag;
}

// True when a draw now would leave every buffer it reaches unchanged (displayed opacity 0 with a program and blend
// under which its fragments add nothing), so none need be queued.
bool drawsNothing(const Renderer* renderer, uint8_t displayedOpacity, const BlendFunc& blend,
                  const backend::ProgramState* programState, const TrianglesCommand::Triangles& triangles)
{
    if (displayedOpacity != 0) {
        return false;
    }
    // Under alpha 0 these destination factors keep the target exactly; the source must then add zero: scaled by
    // its alpha, or zero itself.
    using backend::BlendFactor;
    // With blend ONE on the source and ONE_MINUS_SRC_ALPHA on the destination, vertex colours must
    // be all zero. With SRC_ALPHA or ZERO, an alpha of 0 is enough.
    if (blend.dst != BlendFactor::ONE && blend.dst != BlendFactor::ONE_MINUS_SRC_ALPHA) {
        return false;
    }
    const bool scaledByAlpha = blend.src == BlendFactor::ZERO || blend.src == BlendFactor::SRC_ALPHA;
    if (!scaledByAlpha && blend.src != BlendFactor::ONE) {
        return false;
    }
    // A stencil or a depth write would still be written by fragments of alpha 0.
    if (ClippingNode::isVisitingStencil() || (renderer->getDepthTest() && renderer->getDepthWrite())) {
        return false;
    }
    if (!colourTimesTexel(programState)) {
        return false;
    }
    // The vertices are what is drawn; a mesh set after the opacity may carry colours of its own.
    for (unsigned int i = 0; i < triangles.vertCount; ++i) {
        const Color4B& colour = triangles.verts[i].colors;
        if (colour.a != 0 || (!scaledByAlpha && (colour.r != 0 || colour.g != 0 || colour.b != 0))) {
            return false;
        }
    }
    return true;
}

} // namespace

// ----- creation -----

Sprite* Sprite::create()
{
    // Every factory below has this shape: it initialises, autoreleases on success, and deletes the
    // half-made object and returns null on failure.
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::create(const std::string& filename)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithFile(filename)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::create(const std::string& filename, const Rect& rect)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithFile(filename, rect)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::create(const PolygonInfo& info)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithPolygon(info)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* texture)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithTexture(texture)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithTexture(texture, rect, rotated)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    // A null frame is refused before any allocation.
    if (spriteFrame == nullptr) {
        return nullptr;
    }
    auto* sprite = new (std::nothrow) Sprite();
    if (sprite != nullptr && sprite->initWithSpriteFrame(spriteFrame)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    // A name missing from the cache gives a null frame, which createWithSpriteFrame refuses.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    return createWithSpriteFrame(frame);
}

Sprite::Sprite() = default;

// Releases the frame and texture that setSpriteFrame and setTexture retained, and the nine-slice
// arrays.
Sprite::~Sprite()
{
    freeNineSliceArrays();
    if (_spriteFrame != nullptr) {
        _spriteFrame->release();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
}

// Nulling both pointers keeps updatePoly from using freed arrays, and makes a second call
// harmless.
void Sprite::freeNineSliceArrays()
{
    std::free(_trianglesVertex);
    _trianglesVertex = nullptr;
    std::free(_trianglesIndex);
    _trianglesIndex = nullptr;
}

// ----- initialisers -----

bool Sprite::init()
{
    // setTexture turns the null texture into the white texture. The result of initWithTexture is
    // ignored, so init always reports success.
    initWithTexture(nullptr, Rect());
    return true;
}

bool Sprite::initWithTexture(Texture2D* texture)
{
    // With a texture, the rect covers the whole texture. Without one, it stays empty.
    Rect rect;
    if (texture != nullptr) {
        rect.size = texture->getContentSize();
    }
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect)
{
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated)
{
    // Node::init runs first. The reset below happens only when it succeeds, but the dirty flags
    // are set in either case.
    const bool result = Node::init();
    if (result) {
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = false;
        _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        _quad = V3F_C4B_T2F_Quad{};
        const Color4B white(255, 255, 255, 255);
        _quad.bl.colors = white;
        _quad.br.colors = white;
        _quad.tl.colors = white;
        _quad.tr.colors = white;
        // The texture is set before the rect, because setTextureCoords reads the texture's pixel
        // size.
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        // Leaves batched mode and writes the quad positions from the offset and rect.
        setBatchNode(nullptr);
    }
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& filename)
{
    if (filename.empty()) {
        return false;
    }
    _fileName = filename;
    // 0 here and 1 in initWithSpriteFrameName record which kind of name _fileName holds.
    _fileType = 0;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect)
{
    if (filename.empty()) {
        return false;
    }
    _fileName = filename;
    _fileType = 0;
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    if (texture == nullptr) {
        return false;
    }
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame)
{
    if (spriteFrame == nullptr) {
        return false;
    }
    // The frame is applied after the texture init, bringing its offset, untrimmed size, polygon,
    // anchor and centre rect. The init result is still what is returned.
    const bool result = initWithTexture(spriteFrame->getTexture(), spriteFrame->getRect(), spriteFrame->isRotated());
    setSpriteFrame(spriteFrame);
    return result;
}

bool Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty()) {
        return false;
    }
    _fileName = spriteFrameName;
    _fileType = 1;
    return initWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName));
}

bool Sprite::initWithPolygon(const PolygonInfo& info)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(info.getFilename());
    // initWithTexture builds a plain quad first. Polygon mode and the mesh replace it afterwards.
    if (texture == nullptr || !initWithTexture(texture)) {
        return false;
    }
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
    // The rect is in pixels, so a 200-pixel-wide rect at factor 2 gives 100 points. Node's own
    // setter leaves the mesh as given.
    Node::setContentSize(info.getRect().size / contentScaleFactor());
    return true;
}

// ----- texture and shaders -----

void Sprite::setTexture(Texture2D* texture)
{
    // The fragment shader is chosen from the texture as passed, so null gets the plain one. A new
    // program state is made on every call, even when the texture is unchanged.
    const char* fragment = (texture != nullptr && texture->hasAlphaTexture())
                               ? shaders::positionTextureColorAlphaTexture_frag
                               : shaders::positionTextureColor_frag;
    updateShaders(shaders::positionTextureColor_vert, fragment);

    if (texture == nullptr) {
        texture = whiteTexture();
    }
    // In batched mode _texture stays as it is: the atlas texture of the batch node is what gets
    // drawn. The new texture is retained before the old one is released.
    if (_renderMode != RenderMode::BATCHED_QUAD && texture != _texture) {
        if (texture != nullptr) {
            texture->retain();
        }
        if (_texture != nullptr) {
            _texture->release();
        }
        _texture = texture;
        updateBlendFunc();
    }
    // Runs on every call, so the program state always samples the current texture.
    updateProgramStateTexture();
}

void Sprite::setTexture(const std::string& filename)
{
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename);
    setTexture(texture);
    // The frame offset and the rect are reset, so the whole new texture is shown. A missing file
    // leaves the white texture with an empty rect.
    _unflippedOffsetPositionFromCenter = Vec2::ZERO;
    Rect rect;
    if (texture != nullptr) {
        rect.size = texture->getContentSize();
    }
    setTextureRect(rect);
}

void Sprite::updateShaders(const char* vertexShader, const char* fragmentShader)
{
    // The state is created holding one reference. That reference is dropped once the state has
    // been handed to setProgramState.
    auto* programState = new (std::nothrow) backend::ProgramState(vertexShader, fragmentShader);
    if (programState == nullptr) {
        log("Sprite::updateShaders: no memory for a program state");
        return;
    }
    setProgramState(programState);
    programState->release();
}

void Sprite::setProgramState(backend::ProgramState* programState)
{
    Node::setProgramState(programState);
    // The triangles command draws with the node's current state. Uniform locations are looked up
    // by name for each new state, and reset when there is none.
    _trianglesCommand.getPipelineDescriptor().programState = _programState;
    if (_programState != nullptr) {
        _mvpMatrixLocation = _programState->getUniformLocation("u_MVPMatrix");
        _textureLocation = _programState->getUniformLocation("u_texture");
        _alphaTextureLocation = _programState->getUniformLocation("u_texture1");
    } else {
        _mvpMatrixLocation = {};
        _textureLocation = {};
        _alphaTextureLocation = {};
    }
    setVertexLayout();
    updateProgramStateTexture();
    // A location of -1 means the program has no such uniform. Otherwise the MVP uniform is seeded
    // from the projection stack, and draw refreshes it on every frame.
    if (_programState != nullptr && _mvpMatrixLocation.location >= 0) {
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        _programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    }
}

void Sprite::setVertexLayout()
{
    setQuadVertexLayout(_trianglesCommand.getPipelineDescriptor().vertexLayout, _programState);
}

void Sprite::updateProgramStateTexture()
{
    if (_programState == nullptr || _texture == nullptr || _texture->getBackendTexture() == nullptr) {
        return;
    }
    // The main texture goes to unit 0 and the alpha texture, when there is one, to unit 1.
    _programState->setTexture(_textureLocation, 0, _texture->getBackendTexture());
    Texture2D* alpha = _texture->getAlphaTexture();
    if (alpha != nullptr && alpha->getBackendTexture() != nullptr) {
        _programState->setTexture(_alphaTextureLocation, 1, alpha->getBackendTexture());
    }
}

void Sprite::updateBlendFunc()
{
    _trianglesCommand.getPipelineDescriptor().blendDescriptor.blendEnabled = true;
    // Premultiplied textures also make updateColor multiply RGB by opacity. Otherwise opacity is
    // left to the blend.
    if (_texture != nullptr && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

// ----- rectangles -----

void Sprite::setTextureRect(const Rect& rect)
{
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize)
{
    _rectRotated = rotated;
    // The content size and the untrimmed size both become untrimmed. The stretch factor is
    // recomputed before updatePoly, which reads it. A trimmed 80 × 60 rect in a 100 × 100 frame
    // gives content 100 × 100, and a quad offset by (10, 20).
    Node::setContentSize(untrimmedSize);
    _originalContentSize = untrimmedSize;
    setVertexRect(rect);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setVertexRect(const Rect& rect)
{
    _rect = rect;
}

void Sprite::setContentSize(const Size& size)
{
    // In quad mode a resize stretches the image: 100 × 100 resized to 200 × 50 gives factor (2,
    // 0.5).
    Node::setContentSize(size);
    updateStretchFactor();
    updatePoly();
}

void Sprite::setFlippedX(bool flippedX)
{
    if (_flippedX != flippedX) {
        _flippedX = flippedX;
        flipX();
    }
}

void Sprite::setFlippedY(bool flippedY)
{
    const bool renderTarget = _texture != nullptr && _texture->isRenderTarget();
    // The stored flag is the request exclusive-or'd with the texture being a render target: a
    // render target with flippedY false stores true.
    const bool value = flippedY != renderTarget;
    if (_flippedY != value) {
        _flippedY = value;
        flipY();
    }
}

void Sprite::setPolygonInfo(const PolygonInfo& info)
{
    // Only the mesh and mode change here; the colours and flips are not reapplied.
    _polyInfo = info;
    _renderMode = RenderMode::POLYGON;
}

// ----- sprite frames -----

void Sprite::setSpriteFrame(const std::string& spriteFrameName)
{
    if (spriteFrameName.empty()) {
        return;
    }
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(spriteFrameName);
    if (frame == nullptr) {
        log("Sprite::setSpriteFrame: no frame named \"%s\"", spriteFrameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, size_t frameIndex)
{
    if (animationName.empty()) {
        return;
    }
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (animation == nullptr) {
        log("Sprite::setDisplayFrameWithAnimationName: no animation '%s'", animationName.c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // frameIndex is checked against the animation's frame count, so an index past the end only
    // logs.
    if (frameIndex >= frames.size()) {
        log("Sprite::setDisplayFrameWithAnimationName: animation '%s' has no frame %zu", animationName.c_str(),
            frameIndex);
        return;
    }
    setSpriteFrame(frames.at(frameIndex)->getSpriteFrame());
}

void Sprite::setSpriteFrame(SpriteFrame* newFrame)
{
    if (newFrame == nullptr) {
        log("Sprite::setSpriteFrame: no frame");
        return;
    }
    // The new frame is retained before the old one is released, so setting the same frame again is
    // harmless.
    if (newFrame != _spriteFrame) {
        newFrame->retain();
        if (_spriteFrame != nullptr) {
            _spriteFrame->release();
        }
        _spriteFrame = newFrame;
    }
    // The offset is stored before setTextureRect, because setVertexCoords reads it.
    _unflippedOffsetPositionFromCenter = newFrame->getOffset();
    Texture2D* texture = newFrame->getTexture();
    // setTexture runs only on a texture change, since it rebuilds the program state.
    if (texture != _texture) {
        setTexture(texture);
    }
    _rectRotated = newFrame->isRotated();
    setTextureRect(newFrame->getRect(), _rectRotated, newFrame->getOriginalSize());
    if (newFrame->hasPolygonInfo()) {
        _polyInfo = newFrame->getPolygonInfo();
        _renderMode = RenderMode::POLYGON;
        // The fresh mesh is mirrored to match the sprite's current flip flags, then given the
        // sprite's colour.
        if (_flippedX) {
            flipX();
        }
        if (_flippedY) {
            flipY();
        }
        updateColor();
    }
    if (newFrame->hasAnchorPoint()) {
        setAnchorPoint(newFrame->getAnchorPoint());
    }
    if (newFrame->hasCenterRect()) {
        // setCenterRect acts only in quad or nine-slice mode.
        setCenterRect(newFrame->getCenterRect());
    }
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const
{
    if (frame == nullptr) {
        return false;
    }
    // Compares by value: a different frame object with the same rect, texture and offset counts as
    // displayed.
    return frame->getRect().equals(_rect) && frame->getTexture() == _texture &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const
{
    if (_spriteFrame != nullptr) {
        return _spriteFrame;
    }
    // With no stored frame, a new one is built in pixels: factor 2 turns rect (10, 10, 50, 50)
    // into (20, 20, 100, 100).
    const float factor = contentScaleFactor();
    const Rect pixels(_rect.origin.x * factor, _rect.origin.y * factor, _rect.size.width * factor,
                      _rect.size.height * factor);
    return SpriteFrame::createWithTexture(_texture, pixels, _rectRotated, _unflippedOffsetPositionFromCenter * factor,
                                          _originalContentSize * factor);
}

// ----- colour -----

void Sprite::updateColor()
{
    Color4B color(_displayedColor.r, _displayedColor.g, _displayedColor.b, _displayedOpacity);
    if (_opacityModifyRGB) {
        // Premultiplies: colour (255, 128, 0) at opacity 128 gives alpha 0.502, and the casts
        // truncate to (128, 64, 0).
        const float alpha = _displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    // The mesh vertices and the quad get the same colour, so whichever geometry is drawn matches.
    if (_polyInfo.triangles.verts != nullptr) {
        for (unsigned int i = 0; i < _polyInfo.triangles.vertCount; ++i) {
            _polyInfo.triangles.verts[i].colors = color;
        }
    }
    _quad.bl.colors = color;
    _quad.br.colors = color;
    _quad.tl.colors = color;
    _quad.tr.colors = color;
    // A batched sprite already in the atlas updates its slot at once. Otherwise it is marked dirty
    // for the batch node's pass.
    if (_renderMode == RenderMode::BATCHED_QUAD) {
        if (_atlasIndex != INDEX_NOT_INITIALIZED && _textureAtlas != nullptr) {
            _textureAtlas->updateQuad(&_quad, static_cast<size_t>(_atlasIndex));
        } else {
            setDirty(true);
        }
    }
}

void Sprite::setOpacityModifyRGB(bool modify)
{
    if (_opacityModifyRGB != modify) {
        _opacityModifyRGB = modify;
        updateColor();
    }
}

// ----- drawing -----

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    // Without a backend texture nothing is queued.
    if (_texture == nullptr || _texture->getBackendTexture() == nullptr) {
        return;
    }
    backend::ProgramState* programState = _trianglesCommand.getPipelineDescriptor().programState;
    if (programState != nullptr && _mvpMatrixLocation.location >= 0) {
        const Mat4& projection = _director->getMatrix(Director::MatrixStackType::PROJECTION);
        programState->setUniform(_mvpMatrixLocation, projection.m, sizeof(projection.m));
    }

    // With no visiting camera, the sprite is always drawn. With another camera, it is tested on
    // every draw. With the default camera, the test is redone only when the transform or the
    // camera's view-projection changed; otherwise the last result stands.
    const Camera* visiting = Camera::getVisitingCamera();
    if (visiting == nullptr) {
        _insideBounds = true;
    } else if (visiting != Camera::getDefaultCamera()) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    } else if ((flags & FLAGS_TRANSFORM_DIRTY) != 0 || visiting->isViewProjectionUpdated()) {
        _insideBounds = renderer->checkVisibility(transform, _contentSize);
    }
    if (!_insideBounds) {
        return;
    }
    // Skips queuing a draw that would change no pixel, stencil or depth value.
    if (drawsNothing(renderer, _displayedOpacity, _blendFunc, _trianglesCommand.getPipelineDescriptor().programState,
                     _polyInfo.triangles)) {
        return;
    }
    _trianglesCommand.init(_globalZOrder, _texture, _blendFunc, _polyInfo.triangles, transform, flags);
    renderer->addCommand(&_trianglesCommand);
}

std::string Sprite::getDescription() const
{
    Texture2D* texture = _texture;
    if (_renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr) {
        texture = _batchNode->getTexture();
    }
    // In batched mode, the batch node's texture is reported. A longer text is cut to the 96-byte
    // buffer by snprintf.
    const void* backend = texture != nullptr ? static_cast<const void*>(texture->getBackendTexture()) : nullptr;
    char text[96];
    std::snprintf(text, sizeof(text), "<Sprite | Tag = %d, TextureID = %p>", _tag, backend);
    return text;
}

// ----- geometry -----

void Sprite::setTextureCoords(const Rect& rect)
{
    setTextureCoords(rect, &_quad);
}

void Sprite::setTextureCoords(const Rect& rectInPoints, V3F_C4B_T2F_Quad* outQuad)
{
    // A batched sprite maps against the atlas texture, not its own.
    Texture2D* texture = _renderMode == RenderMode::BATCHED_QUAD
                             ? (_textureAtlas != nullptr ? _textureAtlas->getTexture() : nullptr)
                             : _texture;
    if (texture == nullptr || outQuad == nullptr) {
        return;
    }
    // Points become pixels, then fractions of the texture: rect (32, 0, 64, 32) on a 256 × 128
    // texture at factor 1 gives u 0.125 to 0.375 and v 0 to 0.25.
    const float factor = contentScaleFactor();
    const float x = rectInPoints.origin.x * factor;
    const float y = rectInPoints.origin.y * factor;
    const float width = rectInPoints.size.width * factor;
    const float height = rectInPoints.size.height * factor;
    const auto atlasWidth = static_cast<float>(texture->getPixelsWide());
    const auto atlasHeight = static_cast<float>(texture->getPixelsHigh());

    float left = x / atlasWidth;
    // A rotated region is stored with its sides swapped, so it spans height across and width down.
    float right = (x + (_rectRotated ? height : width)) / atlasWidth;
    float top = y / atlasHeight;
    float bottom = (y + (_rectRotated ? width : height)) / atlasHeight;

    if (!_rectRotated) {
        if (_flippedX) {
            std::swap(left, right);
        }
        if (_flippedY) {
            std::swap(top, bottom);
        }
        outQuad->bl.texCoords = {left, bottom};
        outQuad->br.texCoords = {right, bottom};
        outQuad->tl.texCoords = {left, top};
        outQuad->tr.texCoords = {right, top};
    } else {
        // The sprite's bottom edge runs down the region's left edge.
        if (_flippedX) {
            // Sprite x runs along the texture's v axis here, so a horizontal flip swaps top and
            // bottom.
            std::swap(top, bottom);
        }
        if (_flippedY) {
            std::swap(left, right);
        }
        outQuad->tl.texCoords = {right, top};
        outQuad->bl.texCoords = {left, top};
        outQuad->tr.texCoords = {right, bottom};
        outQuad->br.texCoords = {left, bottom};
    }
}

void Sprite::setVertexCoords(const Rect& rect, V3F_C4B_T2F_Quad* outQuad)
{
    // The frame offset is mirrored with the flips, then half the trimmed margin is added: a zero
    // offset with an 80-wide rect in a 100-wide original gives x 10.
    Vec2 relativeOffset = _unflippedOffsetPositionFromCenter;
    if (_flippedX) {
        relativeOffset.x = -relativeOffset.x;
    }
    if (_flippedY) {
        relativeOffset.y = -relativeOffset.y;
    }
    _offsetPosition.x = relativeOffset.x + (_originalContentSize.width - _rect.size.width) * 0.5f;
    _offsetPosition.y = relativeOffset.y + (_originalContentSize.height - _rect.size.height) * 0.5f;

    if (_renderMode == RenderMode::BATCHED_QUAD) {
        // The batch node's pass makes the positions.
        setDirty(true);
        return;
    }
    if (_renderMode == RenderMode::QUAD) {
        // In quad mode the offset stretches with the content. Nine-slice pieces use it unscaled.
        _offsetPosition.x *= _stretchFactor.x;
        _offsetPosition.y *= _stretchFactor.y;
    }
    // The offset is added to the rect origin, so the caller's rect is relative to the untrimmed
    // frame.
    const float x1 = _offsetPosition.x + rect.origin.x;
    const float y1 = _offsetPosition.y + rect.origin.y;
    setQuadPositions(outQuad, x1, y1, x1 + rect.size.width, y1 + rect.size.height);
}

void Sprite::updateStretchFactor()
{
    const Size size = getContentSize();
    // Other modes keep their last factor, which is then only clamped.
    if (_renderMode == RenderMode::QUAD) {
        _stretchFactor = Vec2(size.width / _originalContentSize.width, size.height / _originalContentSize.height);
    } else if (_renderMode == RenderMode::NINE_SLICE) {
        const Rect& c = _centerRectNormalized;
        const float rw = _rect.size.width;
        const float rh = _rect.size.height;
        // The fixed part is the trimmed margin plus both borders, and only the centre stretches.
        // With a 100-wide rect and original, cx 0.25 and cw 0.5, the fixed part is 50, and content
        // 200 gives (200 − 50) / 50 = 3.
        const float fixedWidth = (_originalContentSize.width - rw) + rw * c.origin.x +
                                 rw * (1.0f - c.origin.x - c.size.width);
        const float fixedHeight = (_originalContentSize.height - rh) + rh * c.origin.y +
                                  rh * (1.0f - c.origin.y - c.size.height);
        _stretchFactor = Vec2((size.width - fixedWidth) / (rw * c.size.width),
                              (size.height - fixedHeight) / (rh * c.size.height));
    }
    _stretchFactor.x = clampStretch(_stretchFactor.x);
    _stretchFactor.y = clampStretch(_stretchFactor.y);
}

void Sprite::updatePoly()
{
    if (_renderMode == RenderMode::QUAD || _renderMode == RenderMode::BATCHED_QUAD) {
        Rect vertexRect;
        // The stretched quad starts at 0 and its size is scaled by the factor. Unstretched, the
        // untrimmed frame is centred instead: content 200 around an original of 100 gives x 50.
        if (_stretchEnabled) {
            vertexRect = Rect(0.0f, 0.0f, _rect.size.width * _stretchFactor.x, _rect.size.height * _stretchFactor.y);
        } else {
            vertexRect = Rect((_contentSize.width - _originalContentSize.width) * 0.5f,
                              (_contentSize.height - _originalContentSize.height) * 0.5f, _rect.size.width,
                              _rect.size.height);
        }
        // Texture coordinates are set first. The vertex positions follow, then the quad becomes
        // the drawn triangles.
        setTextureCoords(_rect, &_quad);
        setVertexCoords(vertexRect, &_quad);
        _polyInfo.setQuad(&_quad);
        return;
    }
    // Nine-slice mode draws nothing new until setCenterRectNormalized has made the arrays.
    if (_renderMode != RenderMode::NINE_SLICE || _trianglesVertex == nullptr) {
        return;
    }

    const float cx = _centerRectNormalized.origin.x;
    const float cy = _centerRectNormalized.origin.y;
    const float cw = _centerRectNormalized.size.width;
    const float ch = _centerRectNormalized.size.height;
    const float rw = _rect.size.width;
    const float rh = _rect.size.height;
    const Size& content = _contentSize;

    // From the stretch example: borders 25 and 25 with a centre of 150 fill the 200 width.
    float leftWidth = cx * rw;
    const float centerWidth = cw * rw * _stretchFactor.x;
    float rightWidth = (1.0f - cx - cw) * rw;
    float bottomHeight = cy * rh;
    const float centerHeight = ch * rh * _stretchFactor.y;
    float topHeight = (1.0f - cy - ch) * rh;
    // Borders that do not fit share the content between them.
    if (leftWidth + rightWidth > content.width) {
        leftWidth = rightWidth = content.width * 0.5f;
    }
    if (bottomHeight + topHeight > content.height) {
        bottomHeight = topHeight = content.height * 0.5f;
    }

    const float widths[3] = {leftWidth, centerWidth, rightWidth};
    const float heights[3] = {bottomHeight, centerHeight, topHeight};
    const float xs[3] = {0.0f, leftWidth, leftWidth + centerWidth};
    // Mirrored columns run from the right: the left column starts at right + centre, with its own
    // width.
    const float flippedXs[3] = {rightWidth + centerWidth, rightWidth, 0.0f};
    const float ys[3] = {0.0f, bottomHeight, bottomHeight + centerHeight};
    const float flippedYs[3] = {topHeight + centerHeight, topHeight, 0.0f};
    const float uStart[3] = {0.0f, cx, cx + cw};
    const float uShare[3] = {cx, cw, 1.0f - cx - cw};
    const float vShare[3] = {cy, ch, 1.0f - cy - ch};
    // Texture rows run downwards, so the bottom row of slices comes from the lowest band of the region.
    const float vStart[3] = {1.0f - cy, 1.0f - cy - ch, 0.0f};
    const float rotatedXStart[3] = {0.0f, cy, cy + ch};

    // Only the four corner cells are computed. Their vertices are also the inner grid points that
    // the edge and centre triangles use.
    for (int i = 0; i < 9; ++i) {
        const int r = i / 3;
        const int c = i % 3;
        const Rect vertexRect(_flippedX ? flippedXs[c] : xs[c], _flippedY ? flippedYs[r] : ys[r], widths[c],
                              heights[r]);
        if (c == 1 || r == 1) {
            continue; // edge and centre slices share every vertex with the corners
        }
        Rect textureRect;
        if (!_rectRotated) {
            textureRect = Rect(_rect.origin.x + uStart[c] * rw, _rect.origin.y + vStart[r] * rh, uShare[c] * rw,
                               vShare[r] * rh);
        } else {
            textureRect = Rect(_rect.origin.x + rotatedXStart[r] * rh, _rect.origin.y + uStart[c] * rw,
                               uShare[c] * rw, vShare[r] * rh);
        }
        // The copy carries the current vertex colours into each piece.
        V3F_C4B_T2F_Quad slice = _quad;
        setTextureCoords(textureRect, &slice);
        setVertexCoords(vertexRect, &slice);

        // When flipped, a corner is stored in the grid slot of the position it is drawn at:
        // flipping x swaps 0 with 2 and 6 with 8, and flipping y swaps 0 with 6 and 2 with 8.
        int n = i;
        if (_flippedX) {
            n = (i % 3 == 0) ? i + 2 : i - 2;
        }
        if (_flippedY) {
            n = n > 2 ? n - 6 : n + 6;
        }
        // The grid is 4 vertices per row from the bottom. Corners 0, 2, 6 and 8 start at vertices
        // 0, 2, 8 and 10; the next row is 4 on. Corner 0 therefore fills 0, 1, 4 and 5.
        const int base = 4 * n / 3;
        _trianglesVertex[base] = slice.bl;
        _trianglesVertex[base + 1] = slice.br;
        _trianglesVertex[base + 4] = slice.tl;
        _trianglesVertex[base + 5] = slice.tr;
    }

    TrianglesCommand::Triangles triangles;
    triangles.verts = _trianglesVertex;
    triangles.indices = _trianglesIndex;
    triangles.vertCount = 16;
    // 9 cells × 2 triangles × 3 indices give 54.
    triangles.indexCount = 54;
    _polyInfo.setTriangles(triangles);
}

void Sprite::setCenterRectNormalized(const Rect& rect)
{
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::NINE_SLICE) {
        return;
    }
    // The y origin is stored counted from the top: (0.25, 0.1, 0.5, 0.3) is kept as y 1 − 0.1 −
    // 0.3 = 0.6.
    const Rect stored(rect.origin.x, 1.0f - rect.origin.y - rect.size.height, rect.size.width, rect.size.height);
    if (stored.equals(_centerRectNormalized)) {
        return;
    }
    _centerRectNormalized = stored;
    // The full rect means a plain quad, so the nine-slice arrays are freed.
    if (stored.equals(Rect(0.0f, 0.0f, 1.0f, 1.0f))) {
        _renderMode = RenderMode::QUAD;
        freeNineSliceArrays();
    } else if (_renderMode != RenderMode::NINE_SLICE) {
        // The arrays are made only on entering nine-slice mode. Once made, they are reused for
        // every later centre rect.
        auto* vertices = static_cast<V3F_C4B_T2F*>(std::malloc(16 * sizeof(V3F_C4B_T2F)));
        auto* indices = static_cast<unsigned short*>(std::malloc(sizeof(kNineSliceIndices)));
        if (vertices == nullptr || indices == nullptr) {
            std::free(vertices);
            std::free(indices);
            log("Sprite::setCenterRectNormalized: no memory for the nine slices");
            // On failure the centre rect reverts to full, and the mode is left as it was.
            _centerRectNormalized = Rect(0.0f, 0.0f, 1.0f, 1.0f);
            return;
        }
        // Zeroed records, made as objects in the raw block.
        std::uninitialized_value_construct_n(vertices, 16);
        std::memcpy(indices, kNineSliceIndices, sizeof(kNineSliceIndices));
        _trianglesVertex = vertices;
        _trianglesIndex = indices;
        _renderMode = RenderMode::NINE_SLICE;
    }
    updateStretchFactor();
    updatePoly();
    // Recolours, because fresh nine-slice vertices have no colour yet.
    updateColor();
}

Rect Sprite::getCenterRectNormalized() const
{
    const Rect& c = _centerRectNormalized;
    // Undoes the y flip made when the rect was stored.
    return Rect(c.origin.x, 1.0f - c.origin.y - c.size.height, c.size.width, c.size.height);
}

void Sprite::setCenterRect(const Rect& rectInPoints)
{
    if (_renderMode != RenderMode::QUAD && _renderMode != RenderMode::NINE_SLICE) {
        return;
    }
    // A zero untrimmed size would mean dividing by a zero rect, so the call does nothing.
    if (_originalContentSize.equals(Size::ZERO)) {
        return;
    }
    const float width = _rect.size.width;
    const float height = _rect.size.height;
    // Points become fractions of the texture rect: centre (25, 10, 50, 30) in a 100 × 50 rect
    // gives (0.25, 0.2, 0.5, 0.6).
    setCenterRectNormalized(Rect(rectInPoints.origin.x / width, rectInPoints.origin.y / height,
                                 rectInPoints.size.width / width, rectInPoints.size.height / height));
}

Rect Sprite::getCenterRect() const
{
    Rect rect = getCenterRectNormalized();
    rect.origin.x *= _rect.size.width;
    rect.size.width *= _rect.size.width;
    rect.origin.y *= _rect.size.height;
    rect.size.height *= _rect.size.height;
    return rect;
}

void Sprite::setStretchEnabled(bool enabled)
{
    if (_stretchEnabled == enabled) {
        return;
    }
    _stretchEnabled = enabled;
    // Disabling stretch also drops nine-slice and returns to a plain quad.
    if (!enabled) {
        setCenterRectNormalized(Rect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    updateStretchFactor();
    updatePoly();
}

void Sprite::flipX()
{
    // In batched mode, updateTransform reapplies the flip through setTextureCoords. A polygon is
    // mirrored in place about the content width, so x 30 in width 100 becomes 70. The other modes
    // rebuild, reading the flags.
    if (_renderMode == RenderMode::BATCHED_QUAD) {
        setDirty(true);
    } else if (_renderMode == RenderMode::POLYGON) {
        for (unsigned int i = 0; i < _polyInfo.triangles.vertCount && _polyInfo.triangles.verts != nullptr; ++i) {
            float& x = _polyInfo.triangles.verts[i].vertices.x;
            x = _contentSize.width - x;
        }
    } else {
        updatePoly();
    }
}

void Sprite::flipY()
{
    if (_renderMode == RenderMode::BATCHED_QUAD) {
        setDirty(true);
    } else if (_renderMode == RenderMode::POLYGON) {
        // Mirrors about the content height, like flipX does for x.
        for (unsigned int i = 0; i < _polyInfo.triangles.vertCount && _polyInfo.triangles.verts != nullptr; ++i) {
            float& y = _polyInfo.triangles.verts[i].vertices.y;
            y = _contentSize.height - y;
        }
    } else {
        updatePoly();
    }
}

// ----- batched mode -----

void Sprite::setBatchNode(SpriteBatchNode* spriteBatchNode)
{
    _batchNode = spriteBatchNode;
    if (_batchNode != nullptr) {
        _renderMode = RenderMode::BATCHED_QUAD;
        // The identity stands until updateTransform computes the real batch transform.
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = _batchNode->getTextureAtlas();
        return;
    }
    // Leaving a batch keeps nine-slice mode and otherwise returns to a plain quad. The atlas slot
    // is forgotten, and the quad is placed from the offset and rect without stretch.
    if (_renderMode != RenderMode::NINE_SLICE) {
        _renderMode = RenderMode::QUAD;
    }
    _atlasIndex = INDEX_NOT_INITIALIZED;
    _textureAtlas = nullptr;
    _recursiveDirty = false;
    setDirty(false);
    const float x1 = _offsetPosition.x;
    const float y1 = _offsetPosition.y;
    setQuadPositions(&_quad, x1, y1, x1 + _rect.size.width, y1 + _rect.size.height);
}

void Sprite::setDirtyRecursively(bool value)
{
    _recursiveDirty = value;
    setDirty(value);
    // Only sprite children are marked, and they are always marked dirty, whatever value this
    // sprite received.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            sprite->setDirtyRecursively(true);
        }
    }
}

void Sprite::markTransformChanged()
{
    // Already dirty means the subtree was marked and not yet cleared by updateTransform, so no
    // walk is needed.
    if (_recursiveDirty) {
        return;
    }
    _recursiveDirty = true;
    setDirty(true);
    if (!_children.empty()) {
        setDirtyRecursively(true);
    }
}

void Sprite::setReorderChildDirtyRecursively()
{
    if (_reorderChildDirty) {
        return;
    }
    _reorderChildDirty = true;
    // Walks up through the sprite ancestors until the batch node or a non-sprite is reached. Each
    // ancestor stops at once when it is already marked.
    Node* node = _parent;
    while (node != nullptr && node != _batchNode) {
        auto* sprite = dynamic_cast<Sprite*>(node);
        if (sprite == nullptr) {
            break;
        }
        sprite->setReorderChildDirtyRecursively();
        node = node->getParent();
    }
}

void Sprite::updateTransform()
{
    if (isDirty()) {
        Sprite* parentSprite = (_parent != nullptr && _parent != _batchNode) ? dynamic_cast<Sprite*>(_parent) : nullptr;
        // A hidden sprite, or the child of a hidden parent sprite, collapses its quad to the
        // origin, so its atlas slot draws nothing.
        if (!_visible || (parentSprite != nullptr && parentSprite->_shouldBeHidden)) {
            _quad.bl.vertices = Vec3();
            _quad.br.vertices = Vec3();
            _quad.tl.vertices = Vec3();
            _quad.tr.vertices = Vec3();
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            if (parentSprite == nullptr) {
                _transformToBatch = getNodeToParentTransform();
            } else {
                // Reads the parent sprite's batch transform, so the parent must have been
                // refreshed earlier in this pass.
                Mat4::multiply(parentSprite->_transformToBatch, getNodeToParentTransform(), &_transformToBatch);
            }
            const float* m = _transformToBatch.m;
            const float x1 = _offsetPosition.x;
            const float y1 = _offsetPosition.y;
            const float x2 = x1 + _rect.size.width;
            const float y2 = y1 + _rect.size.height;
            const float z = _positionZ;
            // x and y go through the matrix's 2D part and translation. z is the sprite's own
            // positionZ.
            auto corner = [m, z](float x, float y) {
                return Vec3(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13], z);
            };
            _quad.bl.vertices = corner(x1, y1);
            _quad.br.vertices = corner(x2, y1);
            _quad.tr.vertices = corner(x2, y2);
            _quad.tl.vertices = corner(x1, y2);
            setTextureCoords(_rect);
        }
        // The atlas slot is written only when the index is set and within the atlas capacity.
        if (_textureAtlas != nullptr && _atlasIndex >= 0 &&
            static_cast<size_t>(_atlasIndex) < _textureAtlas->getCapacity()) {
            _textureAtlas->updateQuad(&_quad, static_cast<size_t>(_atlasIndex));
        }
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

// ----- transform setters -----

void Sprite::setScaleX(float scaleX)
{
    // Every transform setter marks the sprite and its sprite children dirty, so a batched sprite
    // recomputes its atlas quad.
    Node::setScaleX(scaleX);
    markTransformChanged();
}

void Sprite::setScaleY(float scaleY)
{
    // A render target is drawn upside down through a negative scale elsewhere; keep its sprites upright.
    Node::setScaleY(_texture != nullptr && _texture->isRenderTarget() ? std::fabs(scaleY) : scaleY);
    markTransformChanged();
}

void Sprite::setScale(float scale)
{
    Node::setScale(scale);
    markTransformChanged();
}

void Sprite::setScale(float scaleX, float scaleY)
{
    Node::setScale(scaleX, scaleY);
    markTransformChanged();
}

void Sprite::setPosition(const Vec2& position)
{
    Node::setPosition(position);
    markTransformChanged();
}

void Sprite::setPosition(float x, float y)
{
    Node::setPosition(x, y);
    markTransformChanged();
}

void Sprite::setPositionZ(float positionZ)
{
    Node::setPositionZ(positionZ);
    markTransformChanged();
}

void Sprite::setSkewX(float skewX)
{
    Node::setSkewX(skewX);
    markTransformChanged();
}

void Sprite::setSkewY(float skewY)
{
    Node::setSkewY(skewY);
    markTransformChanged();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint)
{
    Node::setAnchorPoint(anchorPoint);
    markTransformChanged();
}

void Sprite::setVisible(bool visible)
{
    Node::setVisible(visible);
    markTransformChanged();
}

void Sprite::setRotation(float rotation)
{
    Node::setRotation(rotation);
    markTransformChanged();
}

void Sprite::setRotationSkewX(float rotationX)
{
    Node::setRotationSkewX(rotationX);
    markTransformChanged();
}

void Sprite::setRotationSkewY(float rotationY)
{
    Node::setRotationSkewY(rotationY);
    markTransformChanged();
}

// ----- children -----

void Sprite::addChild(Node* child, int localZOrder, int tag)
{
    if (child == nullptr) {
        return;
    }
    // A batched sprite registers a new, parentless child with the batch node's atlas before
    // linking it. A non-sprite child is refused and not added at all.
    if (_renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr && child->getParent() == nullptr) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite == nullptr) {
            log("Sprite::addChild: a batched sprite takes only sprites as children");
            return;
        }
        _batchNode->appendChild(sprite);
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
    }
    Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (child == nullptr) {
        return;
    }
    if (_renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr && child->getParent() == nullptr) {
        auto* sprite = dynamic_cast<Sprite*>(child);
        if (sprite == nullptr) {
            log("Sprite::addChild: a batched sprite takes only sprites as children");
            return;
        }
        _batchNode->appendChild(sprite);
        if (!_reorderChildDirty) {
            setReorderChildDirtyRecursively();
        }
    }
    Node::addChild(child, localZOrder, name);
}

void Sprite::removeChild(Node* child, bool cleanup)
{
    // Only a child of this sprite leaves the atlas; Node::removeChild runs either way.
    if (_renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr && child != nullptr &&
        child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) {
            _batchNode->removeSpriteFromAtlas(sprite);
        }
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup)
{
    // Every sprite child leaves the atlas before the node links are cut.
    if (_renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr) {
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) {
                _batchNode->removeSpriteFromAtlas(sprite);
            }
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::reorderChild(Node* child, int localZOrder)
{
    // The first reorder in a pass marks the ancestors and asks the batch node to reorder. Later
    // ones only change the z order.
    if (child != nullptr && _renderMode == RenderMode::BATCHED_QUAD && _batchNode != nullptr &&
        !_reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->reorderBatch(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::sortAllChildren()
{
    if (!_reorderChildDirty) {
        return;
    }
    // Ties on local z order fall back to order of arrival, so children with equal z keep the order
    // they were added in.
    _children.sort([](const Node* a, const Node* b) {
        return a->getLocalZOrder() != b->getLocalZOrder() ? a->getLocalZOrder() < b->getLocalZOrder()
                                                          : a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    // Batched sprites sort their whole subtree here.
    if (_renderMode == RenderMode::BATCHED_QUAD) {
        for (Node* child : _children) {
            child->sortAllChildren();
        }
    }
    _reorderChildDirty = false;
}

} // namespace engine
