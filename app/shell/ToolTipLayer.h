// The help overlay: darkens the whole window except for holes cut over the controls being explained, with
// explanatory bubble images beside them. The first touch anywhere ends it; nothing below sees that touch.
#pragma once

#include "engine/util/Rect.h"
#include "engine/scene/Layer.h"

#include <string>
#include <vector>

namespace engine {
class ClippingNode;
class DrawNode;
class Event;
class Touch;
} // namespace engine

// Main thread only.
class ToolTipLayer : public engine::Layer
{
public:
    // Shapes of a hole cut over a rectangle; any other code cuts none.
    static constexpr int kHoleEllipse = 1;
    static constexpr int kHoleRectangle = 2;

    // Allocated, initialised and autoreleased; null on failure.
    static ToolTipLayer* create();

    void onEnter() override;
    void onExit() override;
    bool init() override;

    // Adds a bubble image at the position with the anchor point, then cuts the hole over the rectangle. An image
    // that cannot be loaded shows nothing, and the hole is still cut.
    bool addTooltipImage(const std::string& imageName, int shape, const engine::Rect& rect,
                         const engine::Vec2& position, const engine::Vec2& anchorPoint);
    // Adds a node the caller has made and placed (none when null), then cuts the hole over the rectangle.
    bool addTooltipNode(engine::Node* node, int shape, const engine::Rect& rect);
    // Closes every hole and removes every bubble, leaving an evenly darkened window.
    void clearTooltips();

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;

    engine::LayerColor* getDimLayer() const { return _dimLayer; }
    engine::DrawNode* getStencil() const { return _stencil; }
    engine::ClippingNode* getClipper() const { return _clipper; }
    const std::vector<engine::Node*>& getTooltips() const { return _tooltips; }

protected:
    ToolTipLayer() = default;
    ~ToolTipLayer() override;

    void cutHole(int shape, const engine::Rect& rect);

    engine::LayerColor* _dimLayer = nullptr;
    engine::DrawNode* _stencil = nullptr;
    engine::ClippingNode* _clipper = nullptr;
    std::vector<engine::Node*> _tooltips;
};
