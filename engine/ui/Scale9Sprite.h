// The stretchable image behind buttons, image views, layouts and readout backgrounds: a sprite cut by four cap
// insets into nine slices whose corners keep their size, drawn sliced or as one scaled quad, in colour or gray.
#pragma once

#include "engine/scene/Sprite.h"

#include <cstdint>
#include <string>

namespace engine {

class SpriteFrame;
class Texture2D;

namespace ui {

// Main thread only.
class Scale9Sprite : public Sprite
{
public:
    enum class State : int32_t { NORMAL = 0, GRAY = 1 };
    enum class RenderingType : int32_t { SIMPLE = 0, SLICE = 1 };

    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& rect);
    static Scale9Sprite* create(const std::string& file, const Rect& rect, const Rect& capInsets);
    static Scale9Sprite* create(const Rect& capInsets, const std::string& file);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& spriteFrameName);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets);

    // Re-initialising keeps the cap insets the sprite has.
    bool init() override;
    bool initWithFile(const std::string& file) override;
    bool initWithFile(const std::string& file, const Rect& rect) override;
    bool initWithSpriteFrameName(const std::string& spriteFrameName) override;

    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    using Sprite::initWithSpriteFrame;
    virtual bool initWithSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& spriteFrameName, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    using Sprite::setSpriteFrame;
    virtual void setSpriteFrame(SpriteFrame* spriteFrame, const Rect& capInsets);

    // A new nine-slice sprite of this one's image with other cap insets; null on failure.
    Scale9Sprite* resizableSpriteWithCapInsets(const Rect& capInsets) const;

    // The cap-inset rectangle: x = left, y = top (measured downwards), the rest is the centre.
    void setCapInsets(const Rect& rect);
    Rect getCapInsets() const;
    void setInsetLeft(float left);
    void setInsetTop(float top);
    void setInsetRight(float right);
    void setInsetBottom(float bottom);
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }
    void updateCapInset();

    void setPreferredSize(const Size& size) { setContentSize(size); }
    Size getPreferredSize() const { return getContentSize(); }
    Size getOriginalSize() const { return _originalContentSize; }

    void setState(State state);
    State getState() const { return _brightState; }
    void setRenderingType(RenderingType type);
    RenderingType getRenderingType() const { return _renderingType; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _renderingType == RenderingType::SLICE; }

    // Makes the other sprite show and sit like this one.
    void copyTo(Scale9Sprite* other) const;
    Sprite* getSprite() { return this; }
    // Keeps the image: widgets call it when they are given an empty image name.
    void resetRender() {}

protected:
    Scale9Sprite() = default;
    ~Scale9Sprite() override = default;

    template <class Init> static Scale9Sprite* makeWith(Init init);
    // Applies the cap insets of a nine-patch texture, or else the given ones.
    void setupSlice9(Texture2D* texture, const Rect& capInsets);

    bool _isPatch9 = false;
    float _insetLeft = 0.0f;
    float _insetRight = 0.0f;
    float _insetTop = 0.0f;
    float _insetBottom = 0.0f;
    State _brightState = State::NORMAL;
    RenderingType _renderingType = RenderingType::SLICE;
};

} // namespace ui
} // namespace engine
