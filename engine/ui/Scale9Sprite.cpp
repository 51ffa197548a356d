/*
 * Builds nine-slice sprites. The factories allocate through makeWith and run one initialiser. The
 * initialisers load the image through the Sprite base and then call setupSlice9, which takes cap
 * insets parsed from a nine-patch texture or else the caller's. setCapInsets turns the cap
 * rectangle into four stored inset widths and a centre rectangle in trimmed-texture coordinates,
 * and hands that centre to the base only while slicing outside polygon mode. The inset setters,
 * setRenderingType and copyTo go back through getCapInsets and setCapInsets, so the stored widths
 * and the drawn centre stay in step.
 */
#include "engine/ui/Scale9Sprite.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/SpriteFrame.h"

#include <algorithm>
#include <new>

namespace engine::ui {

// Allocates, runs one initialiser and autoreleases; null and nothing left behind when the initialiser fails.
template <class Init> Scale9Sprite* Scale9Sprite::makeWith(Init init)
{
    // A nothrow new yields null instead of throwing, and deleting null does nothing, so one exit
    // covers both a failed allocation and a failed initialiser.
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite != nullptr && init(sprite)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::create()
{
    return makeWith([](Scale9Sprite* s) { return s->init(); });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file)
{
    return makeWith([&](Scale9Sprite* s) {
        // Calls the base loader directly, so the override's saved insets are not reapplied; the
        // zero rectangle then reaches setCapInsets, which falls back to thirds unless the texture
        // is a nine-patch.
        if (!s->Sprite::initWithFile(file)) {
            return false;
        }
        s->setupSlice9(s->getTexture(), Rect::ZERO);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect)
{
    return makeWith([&](Scale9Sprite* s) {
        // A zero rect means the whole file.
        const bool loaded =
            rect.equals(Rect::ZERO) ? s->Sprite::initWithFile(file) : s->Sprite::initWithFile(file, rect);
        if (!loaded) {
            return false;
        }
        s->setupSlice9(s->getTexture(), Rect::ZERO);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    return makeWith([&](Scale9Sprite* s) { return s->initWithFile(file, rect, capInsets); });
}

Scale9Sprite* Scale9Sprite::create(const Rect& capInsets, const std::string& file)
{
    return makeWith([&](Scale9Sprite* s) { return s->initWithFile(capInsets, file); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame)
{
    return makeWith([&](Scale9Sprite* s) {
        if (!s->Sprite::initWithSpriteFrame(spriteFrame)) {
            return false;
        }
        s->setupSlice9(s->getTexture(), Rect::ZERO);
        return true;
    });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    return makeWith([&](Scale9Sprite* s) { return s->initWithSpriteFrame(spriteFrame, capInsets); });
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& spriteFrameName)
{
    Scale9Sprite* sprite =
        makeWith([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(spriteFrameName, Rect::ZERO); });
    if (sprite == nullptr) {
        // Fires on any null result, whether allocation or the frame-name initialiser failed.
        log("Could not allocate Scale9Sprite()");
    }
    return sprite;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets)
{
    return makeWith([&](Scale9Sprite* s) { return s->initWithSpriteFrameName(spriteFrameName, capInsets); });
}

// ---- Initialisers ------------------------------------------------------------------------------------------------

bool Scale9Sprite::init()
{
    if (!Sprite::init()) {
        return false;
    }
    setupSlice9(getTexture(), Rect::ZERO);
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file)
{
    // Captured before the base reload because getCapInsets derives the centre size from
    // _originalContentSize, which the reload replaces.
    const Rect capInsets = getCapInsets();
    if (!Sprite::initWithFile(file)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect)
{
    const Rect capInsets = getCapInsets();
    if (!Sprite::initWithFile(file, rect)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName)
{
    const Rect capInsets = getCapInsets();
    if (!Sprite::initWithSpriteFrameName(spriteFrameName)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets)
{
    // As in create, a zero rect loads the whole file.
    const bool loaded = rect.equals(Rect::ZERO) ? Sprite::initWithFile(file) : Sprite::initWithFile(file, rect);
    if (!loaded) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file)
{
    if (!Sprite::initWithFile(file)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    if (!Sprite::initWithSpriteFrame(spriteFrame)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets)
{
    if (!Sprite::initWithSpriteFrameName(spriteFrameName)) {
        return false;
    }
    setupSlice9(getTexture(), capInsets);
    return true;
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets)
{
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return init(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets)
{
    // With no source sprite the base gets a null texture and setupSlice9 never runs, so the
    // caller's insets are applied here unless the sprite is already a nine-patch.
    if (sprite == nullptr) {
        const bool result = Sprite::initWithTexture(nullptr, rect, rotated);
        if (!_isPatch9) {
            setCapInsets(capInsets);
        }
        return result;
    }
    Texture2D* texture = sprite->getTexture();
    Rect frameRect = rect;
    // A zero rect stands for the whole texture of the source sprite.
    if (frameRect.equals(Rect::ZERO) && texture != nullptr) {
        frameRect = Rect(Vec2::ZERO, texture->getContentSize());
    }
    SpriteFrame* frame = SpriteFrame::createWithTexture(texture, frameRect, rotated, offset, originalSize);
    const bool result = Sprite::initWithSpriteFrame(frame);
    // The source sprite's texture decides whether nine-patch insets replace the given ones.
    setupSlice9(texture, capInsets);
    return result;
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets)
{
    return updateWithSprite(sprite, rect, rotated, Vec2::ZERO, rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets)
{
    // Without a sprite there is no texture to show.
    if (sprite == nullptr) {
        return false;
    }
    // Rect, offset and original size are all multiplied by the content scale factor; with factor 2
    // a rect at (5,5) of 10×20 becomes (10,10) of 20×40.
    const float scale = Director::getInstance()->getContentScaleFactor();
    const Rect rectInPixels(rect.origin.x * scale, rect.origin.y * scale, rect.size.width * scale,
                            rect.size.height * scale);
    SpriteFrame* frame = SpriteFrame::createWithTexture(sprite->getTexture(), rectInPixels, rotated, offset * scale,
                                                        Size(originalSize.width * scale, originalSize.height * scale));
    Sprite::setSpriteFrame(frame);
    // Applied after the new frame so the insets are measured against that frame's original size
    // and rect.
    setCapInsets(capInsets);
    return true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets)
{
    Sprite::setSpriteFrame(spriteFrame);
    setCapInsets(capInsets);
}

Scale9Sprite* Scale9Sprite::resizableSpriteWithCapInsets(const Rect& capInsets) const
{
    // The non-const init takes this sprite as its source and only reads its texture from it.
    auto* self = const_cast<Scale9Sprite*>(this);
    return makeWith([&](Scale9Sprite* s) {
        // Reuses this sprite's rect, rotation and untrimmed size so the new sprite cuts the same
        // region; the offset is reset to zero.
        return s->init(self, _rect, _rectRotated, Vec2::ZERO, _originalContentSize, capInsets);
    });
}

void Scale9Sprite::setupSlice9(Texture2D* texture, const Rect& capInsets)
{
    // A nine-patch texture's own insets win over the caller's; a zero result from the parser
    // leaves the caller's in place.
    if (texture != nullptr && texture->hasNinePatchInfo()) {
        const Rect parsed = texture->getSpriteFrameCapInset(getSpriteFrame());
        if (!parsed.equals(Rect::ZERO)) {
            // Hides the one-pixel guide border of the nine-patch image.
            Rect rect = _rect;
            rect.origin.x += 1.3f;
            rect.origin.y += 1.3f;
            // Width and height shrink by 2, one border column or row on each side.
            rect.size.width -= 2.0f;
            rect.size.height -= 2.0f;
            Sprite::setTextureRect(rect);
            // Set before setCapInsets and never cleared here, so later setupSlice9 calls and the
            // null-sprite init skip the caller's insets.
            _isPatch9 = true;
            setCapInsets(parsed);
        }
    }
    if (!_isPatch9) {
        setCapInsets(capInsets);
    }
}

// ---- Cap insets --------------------------------------------------------------------------------------------------

void Scale9Sprite::setCapInsets(const Rect& rect)
{
    const Size original = _originalContentSize;
    Rect insets = rect;
    // Zero insets pick the middle third: for a 90×60 image left is 30, top 20 and the centre
    // 30×20, leaving right 30 and bottom 20.
    if (insets.equals(Rect::ZERO)) {
        insets = Rect(original.width / 3.0f, original.height / 3.0f, original.width / 3.0f, original.height / 3.0f);
    }
    // An origin beyond the image resets to 0 and an oversized centre size to 1; a width of 120 on
    // a 90-wide image becomes 1.
    if (insets.origin.x > original.width) {
        insets.origin.x = 0.0f;
    }
    if (insets.origin.y > original.height) {
        insets.origin.y = 0.0f;
    }
    if (insets.size.width > original.width) {
        insets.size.width = 1.0f;
    }
    if (insets.size.height > original.height) {
        insets.size.height = 1.0f;
    }
    _insetLeft = insets.origin.x;
    _insetTop = insets.origin.y;
    _insetRight = original.width - _insetLeft - insets.size.width;
    _insetBottom = original.height - _insetTop - insets.size.height;

    // From the untrimmed image into the trimmed texture rectangle, then clipped to it.
    const float textureWidth = _rect.size.width;
    const float textureHeight = _rect.size.height;
    const Vec2 offset = _unflippedOffsetPositionFromCenter;
    // The trimmed rect sits centred in the untrimmed image, shifted by the offset: original width
    // 100, texture width 80 and offset.x 4 give a shift of 14, so an inset x of 30 becomes 16; y
    // applies the offset with the opposite sign.
    const float x = insets.origin.x - ((original.width - textureWidth) * 0.5f + offset.x);
    const float y = insets.origin.y - ((original.height - textureHeight) * 0.5f - offset.y);
    // Clipping keeps the centre inside the texture rect; x -5 with width 20 gives cx 0 and cw 15.
    const float cx = std::max(0.0f, x);
    const float cy = std::max(0.0f, y);
    const float cw = std::min(textureWidth, x + insets.size.width) - cx;
    const float ch = std::min(textureHeight, y + insets.size.height) - cy;

    // Outside slicing, or in polygon mode, the widths are stored but the drawn centre is left
    // alone; switching to SLICE reapplies them.
    if (_renderingType == RenderingType::SLICE && _renderMode != RenderMode::POLYGON) {
        Sprite::setCenterRect(Rect(cx, cy, cw, ch));
    }
}

Rect Scale9Sprite::getCapInsets() const
{
    // Inverse of setCapInsets: the centre is whatever the original size leaves after the four
    // stored widths.
    return Rect(_insetLeft, _insetTop, _originalContentSize.width - _insetLeft - _insetRight,
                _originalContentSize.height - _insetTop - _insetBottom);
}

void Scale9Sprite::setInsetLeft(float left)
{
    // Only the one field changes; updateCapInset then re-derives the rectangle, and setCapInsets
    // may clamp and rewrite all four.
    _insetLeft = left;
    updateCapInset();
}

void Scale9Sprite::setInsetTop(float top)
{
    _insetTop = top;
    updateCapInset();
}

void Scale9Sprite::setInsetRight(float right)
{
    _insetRight = right;
    updateCapInset();
}

void Scale9Sprite::setInsetBottom(float bottom)
{
    _insetBottom = bottom;
    updateCapInset();
}

void Scale9Sprite::updateCapInset()
{
    // In SIMPLE mode the new width is only stored until setRenderingType switches back to SLICE.
    if (_renderingType == RenderingType::SLICE) {
        setCapInsets(getCapInsets());
    }
}

// ---- Look and mode -----------------------------------------------------------------------------------------------

void Scale9Sprite::setState(State state)
{
    // An unchanged state returns early, so the shaders are not reloaded.
    if (state == _brightState) {
        return;
    }
    _brightState = state;
    // A texture with a separate alpha texture needs the alpha-texture fragment variant in both
    // states.
    const bool separateAlpha = _texture != nullptr && _texture->hasAlphaTexture();
    switch (state) {
    case State::NORMAL:
        updateShaders(shaders::positionTextureColor_vert, separateAlpha ? shaders::positionTextureColorAlphaTexture_frag
                                                                        : shaders::positionTextureColor_frag);
        break;
    case State::GRAY:
        updateShaders(shaders::positionTextureColor_vert,
                      separateAlpha ? shaders::greyAlphaTexture_frag : shaders::grey_frag);
        break;
    default:
        break;
    }
}

void Scale9Sprite::setRenderingType(RenderingType type)
{
    // Polygon mode fixes the rendering type; no switch happens there.
    if (_renderMode == RenderMode::POLYGON || type == _renderingType) {
        return;
    }
    _renderingType = type;
    switch (type) {
    case RenderingType::SLICE:
        setCapInsets(getCapInsets());
        break;
    case RenderingType::SIMPLE:
        // The whole texture as centre leaves no fixed corners, so the quad scales as one piece.
        Sprite::setCenterRectNormalized(Rect(0.0f, 0.0f, 1.0f, 1.0f));
        break;
    default:
        break;
    }
}

void Scale9Sprite::setScale9Enabled(bool enabled)
{
    if (_renderMode == RenderMode::POLYGON) {
        return;
    }
    // The rendering type is set first; the polygon check above also keeps the stretch flag
    // untouched in that mode.
    setRenderingType(enabled ? RenderingType::SLICE : RenderingType::SIMPLE);
    Sprite::setStretchEnabled(enabled);
}

void Scale9Sprite::copyTo(Scale9Sprite* other) const
{
    // The other sprite is re-initialised from this frame with this sprite's current insets,
    // measured against that frame.
    other->initWithSpriteFrame(getSpriteFrame(), getCapInsets());
    other->setRenderingType(_renderingType);
    if (other->_renderMode != RenderMode::POLYGON) {
        const bool sliced = _renderingType == RenderingType::SLICE;
        other->setRenderingType(sliced ? RenderingType::SLICE : RenderingType::SIMPLE);
        // The stretch flag mirrors slicing, as in setScale9Enabled.
        other->setStretchEnabled(sliced);
    }
    // Copied after the init, so it replaces whatever the other's own setupSlice9 decided.
    other->_isPatch9 = _isPatch9;
    // Stored as it is: the other's shaders stay as they were.
    other->_brightState = _brightState;
    other->setContentSize(getContentSize());
    other->setPosition(getPosition());
    other->setScaleX(getScaleX());
    other->setScaleY(getScaleY());
    other->setRotation(getRotation());
    other->setRotationSkewX(getRotationSkewX());
    other->setRotationSkewY(getRotationSkewY());
    other->setColor(getColor());
    other->setOpacity(getOpacity());
    other->_originalContentSize = _originalContentSize;
}

} // namespace engine::ui
