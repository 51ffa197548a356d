// The "Connecting to Accessory" notice that the main scene shows while a device is being opened and identified.
// While it is in the scene it takes every touch, so the screen behind it cannot be operated; keys pass.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/scene/Layer.h"

namespace engine {
class Label;
namespace ui {
class ImageView;
}
} // namespace engine

// Main thread only.
class ConnectionPopoverLayer : public engine::Layer
{
public:
    // Allocated, initialised and autoreleased; null on failure.
    static ConnectionPopoverLayer* create();

    void onEnter() override;
    void onExit() override;
    // Clips the popover's drawing to its own rectangle.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    using engine::Layer::visit;
    bool init() override;

    engine::Label* getCaptionLabel() const { return _captionLabel; }
    engine::ui::ImageView* getBackground() const { return _background; }
    float getPadding() const { return _padding; }

protected:
    ConnectionPopoverLayer() = default;
    ~ConnectionPopoverLayer() override;

    engine::Label* _captionLabel = nullptr;
    engine::ui::ImageView* _background = nullptr;
    float _padding = 10.0f;
    engine::CallbackCommand _beforeVisitCommand;
    engine::CallbackCommand _afterVisitCommand;
};
