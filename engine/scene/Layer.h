// Full-window nodes: the layer with its input handlers, the solid-colour layer and the linear gradient layer.
#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"
#include "engine/util/Color.h"

#include <vector>

namespace engine {

struct Acceleration;
class Event;
class Touch;

namespace backend {
class ProgramState;
}

// Content size = window size, anchor (0.5, 0.5), positioned by its lower-left corner. It registers no listener: a
// subclass that wants input binds its own listener to these handlers. Main thread only.
class Layer : public Node
{
public:
    static Layer* create();

    std::string getDescription() const override;

    // Claims every touch offered to it.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);
    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);
    virtual void onAcceleration(Acceleration* acceleration, Event* event);
    virtual void onKeyPressed(EventKeyboard::KeyCode keyCode, Event* event);
    virtual void onKeyReleased(EventKeyboard::KeyCode keyCode, Event* event);

protected:
    Layer();
    ~Layer() override = default;

    bool init() override;
};

// Fills its content rectangle with one colour, unpremultiplied, through its own command.
class LayerColor : public Layer, public BlendProtocol
{
public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);

    bool initWithColor(const Color4B& color);
    bool initWithColor(const Color4B& color, float width, float height);

    void changeSize(float width, float height);
    void changeWidth(float width);
    void changeHeight(float height);

    virtual const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    virtual void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // One corner's vertex: position then colour, 28 bytes.
    struct Vertex
    {
        Vec3 position;
        Color4F color;
    };
    static_assert(sizeof(Vertex) == 28);

    // Corners (0, 0), (width, 0), (0, height), (width, height), in the layer's own coordinates.
    const Vec2* getCorners() const { return _squareVertices; }
    const Vertex* getVertices() const { return _vertexData; }
    CustomCommand& getCustomCommand() { return _customCommand; }

protected:
    LayerColor();
    ~LayerColor() override;

    bool init() override;
    void updateColor() override;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Vec2 _squareVertices[4];
    CustomCommand _customCommand;
    Vertex _vertexData[4];
    backend::UniformLocation _mvpMatrixLocation;
    backend::ProgramState* _layerProgramState = nullptr;
};

// A colour layer whose corners mix the node's colour (the start) and an end colour along a direction.
class LayerGradient : public LayerColor
{
public:
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);

    bool initWithColor(const Color4B& start, const Color4B& end);
    bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);

    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return _realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return _endColor; }
    void setStartOpacity(uint8_t opacity);
    uint8_t getStartOpacity() const { return _startOpacity; }
    void setEndOpacity(uint8_t opacity);
    uint8_t getEndOpacity() const { return _endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return _alongVector; }
    void setCompressedInterpolation(bool compress);
    bool isCompressedInterpolation() const { return _compressedInterpolation; }

    std::string getDescription() const override;

protected:
    LayerGradient() = default;
    ~LayerGradient() override = default;

    bool init() override;
    void updateColor() override;

    Color3B _endColor{0, 0, 0};
    uint8_t _startOpacity = 255;
    uint8_t _endOpacity = 255;
    Vec2 _alongVector{0.0f, -1.0f};
    bool _compressedInterpolation = true;
};

} // namespace engine
