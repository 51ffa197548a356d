/*
 * Draws the graticule as lines in one child draw node and clips the layer's drawing to its own
 * rectangle. visit queues a callback command that turns on the scissor test over the layer's
 * position and content size, then the children's commands, then one that turns the test off. Each
 * setter goes through change, which calls redraw only when the stored value differs. redraw clears
 * the node and adds minor grid, major grid, minor tics, major tics, crosshairs and border in that
 * order, so later lines lie over earlier ones.
 */
#include "app/screen/GridLayer.h"

#include "app/screen/ThickLines.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <new>

namespace {

using engine::Color4F;
using engine::Vec2;

// Every line, grid or border, is this many points thick, and the draw node is made and reset with
// it.
constexpr float kLineWidth = 2.0f;
// The lines keep this far inside the layer, so that a two-point line at the edge is drawn whole.
constexpr float kInset = 2.0f;
// Minor grid lines and minor tics split each major division into this many parts.
constexpr int32_t kSubdivisions = 5;
constexpr float kMinorTic = 2.0f;
constexpr float kMajorTic = 4.0f;

const Color4F kEdgeColor(0.5f, 0.5f, 0.5f, 1.0f);
const Color4F kMajorGridColor(0.15f, 0.15f, 0.15f, 1.0f);
const Color4F kMinorGridColor(0.1f, 0.1f, 0.1f, 1.0f);

} // namespace

// An object whose init fails is deleted here (deleting null does nothing), so callers get either
// an autoreleased layer or null.
GridLayer* GridLayer::create()
{
    auto* layer = new (std::nothrow) GridLayer();
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool GridLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    // The clip lambdas capture this and look up the renderer and view when the commands run,
    // skipping whichever is missing.
    _beginClipCommand.func = [this] {
        if (engine::Renderer* renderer = _director->getRenderer()) {
            renderer->setScissorTest(true);
        }
        if (engine::GLView* view = _director->getOpenGLView()) {
            view->setScissorInPoints(_position.x, _position.y, _contentSize.width, _contentSize.height);
        }
    };
    _endClipCommand.func = [this] {
        if (engine::Renderer* renderer = _director->getRenderer()) {
            renderer->setScissorTest(false);
        }
    };
    // Draws once with the size the layer has after init; setContentSize is not overridden, so
    // after a resize the owner calls redraw.
    redraw();
    return true;
}

void GridLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    // Both commands take the layer's global z-order so they stay in order around the children's
    // commands queued between them: begin, children, end.
    _beginClipCommand.init(_globalZOrder);
    renderer->addCommand(&_beginClipCommand);
    Layer::visit(renderer, parentTransform, parentFlags);
    _endClipCommand.init(_globalZOrder);
    renderer->addCommand(&_endClipCommand);
}

template <typename T> void GridLayer::change(T& field, T value)
{
    // Setting a value equal to the current one neither redraws nor raises the redraw count.
    if (field != value) {
        field = value;
        redraw();
    }
}

void GridLayer::setCrosshairsVisible(bool visible)
{
    change(_crosshairs, static_cast<uint8_t>(visible ? 1 : 0));
}

void GridLayer::setMajorTicsVisible(bool visible)
{
    change(_majorTics, static_cast<uint8_t>(visible ? 1 : 0));
}

void GridLayer::setMinorTicsVisible(bool visible)
{
    change(_minorTics, static_cast<uint8_t>(visible ? 1 : 0));
}

void GridLayer::setMajorGridVisible(bool visible)
{
    change(_majorGrid, static_cast<uint8_t>(visible ? 1 : 0));
}

void GridLayer::setMinorGridVisible(bool visible)
{
    change(_minorGrid, static_cast<uint8_t>(visible ? 1 : 0));
}

void GridLayer::setHorizontalDivisions(int32_t divisions)
{
    change(_horizontalDivisions, divisions);
}

void GridLayer::setVerticalDivisions(int32_t divisions)
{
    change(_verticalDivisions, divisions);
}

void GridLayer::redraw()
{
    // The draw node is made on the first redraw; if it cannot be made, nothing is drawn or counted
    // and the next redraw tries again.
    if (_drawNode == nullptr) {
        _drawNode = engine::DrawNode::create(kLineWidth);
        if (_drawNode == nullptr) {
            return;
        }
        addChild(_drawNode);
    }
    _drawNode->clear();
    _drawNode->setLineWidth(kLineWidth);
    ++_redrawCount;

    const float w = _contentSize.width;
    const float h = _contentSize.height;
    // Divisions of zero or below count as one, so the mappings below never divide by zero.
    const int32_t columns = std::max(_horizontalDivisions, 1);
    const int32_t rows = std::max(_verticalDivisions, 1);
    // Maps division k of m across the inset area: for w = 404, k = 3, m = 10 this gives 400 × 0.3
    // + 2 = 122.
    auto x = [w](int32_t k, int32_t m) {
        return (w - 2.0f * kInset) * static_cast<float>(k) / static_cast<float>(m) + kInset;
    };
    auto y = [h](int32_t k, int32_t m) {
        return (h - 2.0f * kInset) * static_cast<float>(k) / static_cast<float>(m) + kInset;
    };
    // The centre of the inset area is half the size: (w − 4) / 2 + 2 = w / 2.
    const float midX = (w - 2.0f * kInset) / 2.0f + kInset;
    const float midY = (h - 2.0f * kInset) / 2.0f + kInset;
    auto line = [this](Vec2 from, Vec2 to, const Color4F& color) {
        drawThickLine(_drawNode, from, to, kLineWidth, color);
    };

    auto grid = [&](int32_t parts, const Color4F& color) {
        const int32_t across = columns * parts;
        const int32_t up = rows * parts;
        // A grid of up divisions has up + 1 lines, the outer ones on the border: 8 rows of 5 parts
        // give 41 horizontal minor lines.
        for (int32_t i = 0; i <= up; ++i) {
            line(Vec2(kInset, y(i, up)), Vec2(w - kInset, y(i, up)), color);
        }
        for (int32_t j = 0; j <= across; ++j) {
            line(Vec2(x(j, across), kInset), Vec2(x(j, across), h - kInset), color);
        }
    };
    // Tick marks of the length at every part: bottom, left, both centre axes, top and right. The edge marks reach
    // in from the border; the centre-axis marks stand out the full length on both sides of their axis.
    auto tics = [&](int32_t parts, float length) {
        const int32_t across = columns * parts;
        const int32_t up = rows * parts;
        for (int32_t j = 0; j <= across; ++j) {
            const float at = x(j, across);
            line(Vec2(at, kInset), Vec2(at, kInset + length), kEdgeColor);
            line(Vec2(at, midY - length), Vec2(at, midY + length), kEdgeColor);
            line(Vec2(at, h - kInset - length), Vec2(at, h - kInset), kEdgeColor);
        }
        for (int32_t i = 0; i <= up; ++i) {
            const float at = y(i, up);
            line(Vec2(kInset, at), Vec2(kInset + length, at), kEdgeColor);
            line(Vec2(midX - length, at), Vec2(midX + length, at), kEdgeColor);
            line(Vec2(w - kInset - length, at), Vec2(w - kInset, at), kEdgeColor);
        }
    };

    if (_minorGrid != 0) {
        grid(kSubdivisions, kMinorGridColor);
    }
    // The major grid comes after the minor grid so that where they coincide the brighter major
    // line lies on top.
    if (_majorGrid != 0) {
        grid(1, kMajorGridColor);
    }
    if (_minorTics != 0) {
        tics(kSubdivisions, kMinorTic);
    }
    if (_majorTics != 0) {
        tics(1, kMajorTic);
    }
    if (_crosshairs != 0) {
        line(Vec2(kInset, midY), Vec2(w - kInset, midY), kEdgeColor);
        line(Vec2(midX, kInset), Vec2(midX, h - kInset), kEdgeColor);
    }
    // The border is always there; its corners are closed.
    const Vec2 corners[4] = {Vec2(kInset, kInset), Vec2(w - kInset, kInset), Vec2(w - kInset, h - kInset),
                             Vec2(kInset, h - kInset)};
    for (int k = 0; k < 4; ++k) {
        drawThickLine(_drawNode, corners[k], corners[(k + 1) % 4], kLineWidth, kEdgeColor, true);
    }
}
