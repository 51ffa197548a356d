/*
 * Describes a rectangle of a texture together with its offset, original size and rotation, each
 * stored both in pixels and in points, where points are pixels divided by the director's content
 * scale factor. Setters take one unit and derive the other, and clone copies the pixel forms. The
 * texture is held with the frame's own reference or, for a frame built from a file name, fetched
 * from the texture cache on each getTexture call. The anchor point and center rect use NaN to mean
 * unset.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include <cmath>
#include <limits>
#include <new>

namespace engine {

namespace {

float contentScaleFactor()
{
    return Director::getInstance()->getContentScaleFactor();
}

// Example with factor 2: pixels (10, 20, 64, 32) become points (5, 10, 32, 16); toPixels below
// does the reverse.
Rect toPoints(const Rect& pixels, float factor)
{
    return Rect(pixels.origin.x / factor, pixels.origin.y / factor, pixels.size.width / factor,
                pixels.size.height / factor);
}

Rect toPixels(const Rect& points, float factor)
{
    return Rect(points.origin.x * factor, points.origin.y * factor, points.size.width * factor,
                points.size.height * factor);
}

// NaN marks the anchor point and center rect as unset; hasAnchorPoint and hasCenterRect test for
// it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

SpriteFrame::SpriteFrame() = default;

SpriteFrame::~SpriteFrame()
{
    // The frame holds its own reference to the texture, taken in initWithTexture or setTexture.
    if (_texture != nullptr) {
        _texture->release();
    }
}

SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->initWithTextureFilename(filename, rect);
    frame->autorelease();
    return frame;
}

// Returns null, and deletes the frame, when initialization fails, for example when the file does
// not exist.
SpriteFrame* SpriteFrame::create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame != nullptr && frame->initWithTextureFilename(filename, rect, rotated, offset, originalSize)) {
        frame->autorelease();
        return frame;
    }
    delete frame;
    return nullptr;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->initWithTexture(texture, rect);
    frame->autorelease();
    return frame;
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                            const Size& originalSize)
{
    auto* frame = new (std::nothrow) SpriteFrame();
    if (frame == nullptr) {
        return nullptr;
    }
    frame->initWithTexture(texture, rect, rotated, offset, originalSize);
    frame->autorelease();
    return frame;
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect)
{
    // Here rect is in points: it is scaled to pixels, with no rotation, a zero offset, and the
    // rect's own size as original size.
    const Rect pixels = toPixels(rect, contentScaleFactor());
    return initWithTexture(texture, pixels, false, Vec2::ZERO, pixels.size);
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect)
{
    const Rect pixels = toPixels(rect, contentScaleFactor());
    return initWithTextureFilename(filename, pixels, false, Vec2::ZERO, pixels.size);
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize)
{
    const float factor = contentScaleFactor();
    // The new texture is retained before the old one is released; passing the texture already held
    // changes no reference count.
    if (texture != _texture) {
        if (texture != nullptr) {
            texture->retain();
        }
        if (_texture != nullptr) {
            _texture->release();
        }
        _texture = texture;
    }
    _rectInPixels = rect;
    _rect = toPoints(rect, factor);
    _offsetInPixels = offset;
    // Offset and original size are divided by the same factor; for example, an original size of
    // 128 by 64 pixels at factor 2 gives 64 by 32 points.
    _offset = _offsetInPixels / factor;
    _originalSizeInPixels = originalSize;
    _originalSize = _originalSizeInPixels / factor;
    _rotated = rotated;
    // Re-initializing clears any anchor point or center rect that was set before.
    _anchorPoint = Vec2(kNaN, kNaN);
    _centerRect = Rect(kNaN, kNaN, kNaN, kNaN);
    return true;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize)
{
    // A missing file fails before any state changes.
    if (!FileUtils::getInstance()->isFileExist(filename)) {
        return false;
    }
    // Any held texture is dropped, so getTexture loads from the file name instead.
    if (_texture != nullptr) {
        _texture->release();
        _texture = nullptr;
    }
    _textureFilename = filename;
    return initWithTexture(nullptr, rect, rotated, offset, originalSize);
}

SpriteFrame* SpriteFrame::clone() const
{
    // Pixel values are passed, so the copy's point values are recomputed with the current factor;
    // the texture is shared, and the copy takes its own reference to it.
    SpriteFrame* copy = SpriteFrame::createWithTexture(_texture, _rectInPixels, _rotated, _offsetInPixels,
                                                       _originalSizeInPixels);
    if (copy != nullptr) {
        copy->setPolygonInfo(_polygonInfo);
    }
    return copy;
}

void SpriteFrame::setRect(const Rect& rect)
{
    _rect = rect;
    _rectInPixels = toPixels(rect, contentScaleFactor());
}

void SpriteFrame::setRectInPixels(const Rect& rect)
{
    _rectInPixels = rect;
    _rect = toPoints(rect, contentScaleFactor());
}

void SpriteFrame::setOffset(const Vec2& offset)
{
    _offset = offset;
    _offsetInPixels = offset * contentScaleFactor();
}

void SpriteFrame::setOffsetInPixels(const Vec2& offset)
{
    _offsetInPixels = offset;
    _offset = offset / contentScaleFactor();
}

void SpriteFrame::setCenterRectInPixels(const Rect& rect)
{
    // Only the point form is kept: the pixel rect is divided by the current factor.
    _centerRect = toPoints(rect, contentScaleFactor());
}

bool SpriteFrame::hasCenterRect() const
{
    // Only origin.x is tested, since initWithTexture sets all four fields to NaN together.
    return !std::isnan(_centerRect.origin.x);
}

bool SpriteFrame::hasAnchorPoint() const
{
    return !std::isnan(_anchorPoint.x);
}

void SpriteFrame::setTexture(Texture2D* texture)
{
    if (texture == _texture) {
        return;
    }
    if (texture != nullptr) {
        texture->retain();
    }
    if (_texture != nullptr) {
        _texture->release();
    }
    _texture = texture;
}

Texture2D* SpriteFrame::getTexture()
{
    // When only a file name is known, the cache is asked on each call; the result is not stored in
    // _texture, so the frame takes no reference to it.
    if (_texture != nullptr) {
        return _texture;
    }
    if (!_textureFilename.empty()) {
        return Director::getInstance()->getTextureCache()->addImage(_textureFilename);
    }
    return nullptr;
}

} // namespace engine
