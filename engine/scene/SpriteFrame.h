// One rectangle of a texture with what a sprite needs to show it as drawn: rotation in the sheet, trim offset,
// untrimmed size, optional anchor, nine-slice centre and mesh. Values are kept in points and in pixels.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Ref.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <string>

namespace engine {

class Texture2D;

class SpriteFrame : public Ref, public Clonable
{
public:
    // Rect in points; the frame is returned even when the file does not exist (it then has no texture).
    static SpriteFrame* create(const std::string& filename, const Rect& rect);
    // Pixel values; null when the file does not exist.
    static SpriteFrame* create(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                               const Size& originalSize);
    // Rect in points.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    // Pixel values.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                                          const Size& originalSize);

    ~SpriteFrame() override;
    SpriteFrame* clone() const override;

    bool initWithTexture(Texture2D* texture, const Rect& rect);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect);
    bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated, const Vec2& offset,
                         const Size& originalSize);
    bool initWithTextureFilename(const std::string& filename, const Rect& rect, bool rotated, const Vec2& offset,
                                 const Size& originalSize);

    const Rect& getRect() const { return _rect; }
    const Rect& getRectInPixels() const { return _rectInPixels; }
    bool isRotated() const { return _rotated; }
    const Size& getOriginalSize() const { return _originalSize; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    const Rect& getCenterRect() const { return _centerRect; }
    const std::string& getTextureFilename() const { return _textureFilename; }
    const Vec2& getOffset() const { return _offset; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    const PolygonInfo& getPolygonInfo() const { return _polygonInfo; }

    void setRect(const Rect& rect);
    void setRectInPixels(const Rect& rect);
    void setOffset(const Vec2& offset);
    void setOffsetInPixels(const Vec2& offset);
    // Only the point value is kept.
    void setCenterRectInPixels(const Rect& rect);
    bool hasCenterRect() const;
    void setAnchorPoint(const Vec2& point) { _anchorPoint = point; }
    bool hasAnchorPoint() const;
    void setTexture(Texture2D* texture);
    // The frame's texture, else the cache's texture for its file name (not kept in the frame), else null.
    Texture2D* getTexture();
    void setPolygonInfo(const PolygonInfo& info) { _polygonInfo = info; }
    bool hasPolygonInfo() const { return _polygonInfo.triangles.vertCount != 0; }

protected:
    SpriteFrame();

    Vec2 _offset;
    Vec2 _anchorPoint;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Rect _centerRect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
    PolygonInfo _polygonInfo;
};

} // namespace engine
