// The two measurement cursors over the trace area: vertical time cursors or horizontal voltage cursors, the
// selected one solid and the other dashed, with ticks where the selected trace crosses the vertical ones; a touch
// near a cursor drags it (both together in tracking mode). Positions are in the layer's node space and live in the
// scope state. Main thread only.
#pragma once

#include "engine/scene/Layer.h"
#include "engine/util/Color.h"
#include "engine/util/Vec2.h"

#include <cstdint>

class ScopeState;

namespace engine {
class DrawNode;
}

class CursorsLayer : public engine::Layer
{
public:
    // Over the application's scope state.
    static CursorsLayer* create();
    // Over a state that outlives the layer.
    static CursorsLayer* create(ScopeState* state);

    bool init() override;
    // Whether a point of the layer's node space lies close enough to a shown cursor to drag it.
    bool hitTest(const engine::Vec2& point) const;
    const engine::Color3B& getColor() const override { return _color; }
    void setColor(const engine::Color3B& color) override;
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;

    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    void onTouchCancelled(engine::Touch* touch, engine::Event* event) override;

    // How near a cursor a touch must come, in design points: 0.123 inch on the screen.
    float getTouchTolerance() const;
    engine::DrawNode* getDrawNode() const { return _drawNode; }
    bool isDragging() const { return _draggingHorizontal != 0 || _draggingVertical != 0; }

protected:
    explicit CursorsLayer(ScopeState& state);
    ~CursorsLayer() override;

private:
    // What the lines were drawn from; the same again leaves the draw node's vertices as they are.
    struct Drawn
    {
        bool shown = false;
        bool vertical = false;
        float color[4] = {};
        float width = 0.0f;
        float height = 0.0f;
        // The selected cursor first, then the other: its x or y, and where the selected trace crosses it.
        float at[2] = {};
        float traceY[2] = {};

        bool operator==(const Drawn&) const = default;
    };

    bool cursorsShown() const;
    bool withinReach(const engine::Vec2& point, float tolerance) const;

    ScopeState& _state;
    engine::DrawNode* _drawNode = nullptr;
    Drawn _drawn;
    bool _hasDrawn = false;
    engine::Color3B _color = engine::Color3B(255, 255, 255);
    uint8_t _draggingHorizontal = 0;
    uint8_t _draggingVertical = 0;
};
