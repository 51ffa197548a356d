// The graticule under the traces: border, minor and major grid, tick marks along the edges and the centre axes,
// and the centre crosshairs, all lines of one draw node two points wide, drawn anew only when a setting changes.
// Main thread only.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/scene/Layer.h"

#include <cstdint>

namespace engine {
class DrawNode;
}

class GridLayer : public engine::Layer
{
public:
    static GridLayer* create();

    bool init() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

    // Each setter draws the graticule anew only when the value changes.
    void setCrosshairsVisible(bool visible);
    void setMajorTicsVisible(bool visible);
    void setMinorTicsVisible(bool visible);
    void setMajorGridVisible(bool visible);
    void setMinorGridVisible(bool visible);
    void setHorizontalDivisions(int32_t divisions);
    void setVerticalDivisions(int32_t divisions);

    bool isCrosshairsVisible() const { return _crosshairs != 0; }
    bool isMajorTicsVisible() const { return _majorTics != 0; }
    bool isMinorTicsVisible() const { return _minorTics != 0; }
    bool isMajorGridVisible() const { return _majorGrid != 0; }
    bool isMinorGridVisible() const { return _minorGrid != 0; }
    int32_t getHorizontalDivisions() const { return _horizontalDivisions; }
    int32_t getVerticalDivisions() const { return _verticalDivisions; }

    // Fills the draw node from the settings and the content size.
    void redraw();

    // The node that holds the lines (null before the first redraw), and how often it was filled.
    engine::DrawNode* getDrawNode() const { return _drawNode; }
    uint32_t getRedrawCount() const { return _redrawCount; }

protected:
    GridLayer() = default;

private:
    template <typename T> void change(T& field, T value);

    uint8_t _crosshairs = 1;
    uint8_t _majorTics = 1;
    uint8_t _minorTics = 1;
    uint8_t _majorGrid = 1;
    uint8_t _minorGrid = 1;
    int32_t _horizontalDivisions = 10;
    int32_t _verticalDivisions = 8;
    engine::DrawNode* _drawNode = nullptr;
    engine::CallbackCommand _beginClipCommand;
    engine::CallbackCommand _endClipCommand;
    uint32_t _redrawCount = 0;
};
