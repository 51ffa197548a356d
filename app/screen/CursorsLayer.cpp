/*
 * Draws the two measurement cursors held in the scope state and lets a touch drag them. init
 * builds a retained draw node and a swallowing one-by-one touch listener. onTouchBegan claims a
 * touch only near a shown cursor and sets the drag flag for the current orientation. onTouchMoved
 * then moves positions in the shared state, and onTouchEnded or onTouchCancelled clears both
 * flags. draw snapshots everything the lines depend on into a Drawn value and rebuilds the
 * vertices only when that snapshot differs from the last one.
 */
#include "app/screen/CursorsLayer.h"

#include "app/acquisition/ScopeState.h"
#include "app/screen/ThickLines.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/platform/Device.h"
#include "engine/platform/GLView.h"
#include "engine/scene/DrawNode.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using engine::Color4F;
using engine::Vec2;

constexpr float kLineWidth = 2.0f;
// 0.123 inch: about a fingertip's uncertainty.
constexpr float kToleranceInches = 0.123f;
constexpr int kVerticalDashes = 40;
constexpr int kHorizontalDashes = 50;
constexpr float kDashShare = 0.66f;
// A tick is this share of the width long.
constexpr float kTickShare = 1.0f / 50.0f;

} // namespace

CursorsLayer* CursorsLayer::create()
{
    return create(ScopeState::getInstance());
}

CursorsLayer* CursorsLayer::create(ScopeState* state)
{
    if (state == nullptr) {
        engine::log("CursorsLayer::create: no scope state");
        return nullptr;
    }
    // A failed init deletes the half-built layer; a good one is autoreleased like other engine
    // nodes.
    auto* layer = new (std::nothrow) CursorsLayer(*state);
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

CursorsLayer::CursorsLayer(ScopeState& state) : _state(state) {}

CursorsLayer::~CursorsLayer()
{
    // Balances the retain in init.
    if (_drawNode != nullptr) {
        _drawNode->release();
    }
}

bool CursorsLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    _drawNode = engine::DrawNode::create(kLineWidth);
    if (_drawNode == nullptr) {
        return false;
    }
    // Retained so the pointer stays valid apart from the child list; the destructor releases it.
    _drawNode->retain();
    addChild(_drawNode);
    _color = engine::Color3B(0, 255, 0);

    auto* listener = engine::EventListenerTouchOneByOne::create();
    // Once onTouchBegan returns true, the touch is not passed to the nodes below.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](engine::Touch* touch, engine::Event* event) { onTouchCancelled(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

// This colour shows only when the selected channel is above 6; see draw.
void CursorsLayer::setColor(const engine::Color3B& color)
{
    if (!(color == _color)) {
        _color = color;
    }
}

float CursorsLayer::getTouchTolerance() const
{
    // Without a view or with a zero frame width, one pixel counts as one design point.
    float designPerPixel = 1.0f;
    if (const engine::GLView* view = _director->getOpenGLView()) {
        const float frameWidth = view->getFrameSize().width;
        if (frameWidth > 0.0f) {
            designPerPixel = view->getDesignResolutionSize().width / frameWidth;
        }
    }
    // Example: 320 DPI, a 1280-pixel frame and a 640-point design width give 320 × 0.123 × 0.5 ≈
    // 19.7 design points.
    return static_cast<float>(engine::Device::getDPI()) * kToleranceInches * designPerPixel;
}

bool CursorsLayer::cursorsShown() const
{
    // Display mode 1 hides the cursors even when they are on.
    return _state.cursors.cursorsOn != 0 && _state.common.displayMode != 1;
}

bool CursorsLayer::withinReach(const Vec2& point, float tolerance) const
{
    // The content rectangle grown by the tolerance on every side, so a cursor on an edge can still
    // be grabbed from just outside.
    return point.x >= -tolerance && point.x <= _contentSize.width + tolerance && point.y >= -tolerance &&
           point.y <= _contentSize.height + tolerance;
}

bool CursorsLayer::hitTest(const Vec2& point) const
{
    if (!cursorsShown()) {
        return false;
    }
    const float tolerance = getTouchTolerance();
    if (!withinReach(point, tolerance)) {
        return false;
    }
    const bool vertical = _state.cursors.cursorVertical != 0;
    const float* at = vertical ? _state.cursors.timeCursorX() : _state.cursors.voltageCursorY();
    const float coordinate = vertical ? point.x : point.y;
    return std::fabs(coordinate - at[0]) <= tolerance || std::fabs(coordinate - at[1]) <= tolerance;
}

bool CursorsLayer::onTouchBegan(engine::Touch* touch, engine::Event*)
{
    // No drag starts while an action runs on the layer or a gesture is under way.
    if (getNumberOfRunningActions() > 0 || _state.gestureActive.load(std::memory_order_relaxed) != 0) {
        return false;
    }
    const Vec2 point = convertToNodeSpace(touch->getLocation());
    const float tolerance = getTouchTolerance();
    if (!withinReach(point, tolerance) || !cursorsShown()) {
        return false;
    }
    CursorSettings& cursors = _state.cursors;
    const bool vertical = cursors.cursorVertical != 0;
    // A non-zero selection means cursor 1.
    const int active = cursors.selectedCursor() != 0 ? 1 : 0;
    const int other = 1 - active;
    const float* at = vertical ? cursors.timeCursorX() : cursors.voltageCursorY();
    const float coordinate = vertical ? point.x : point.y;
    const float toActive = std::fabs(coordinate - at[active]);
    const float toOther = std::fabs(coordinate - at[other]);
    if (toActive > tolerance && toOther > tolerance) {
        return false;
    }
    (vertical ? _draggingVertical : _draggingHorizontal) = 1;
    // The nearer cursor takes the drag; a tie keeps the active one.
    cursors.selectedCursor() = static_cast<uint8_t>(toOther < toActive ? other : active);
    return true;
}

void CursorsLayer::onTouchMoved(engine::Touch* touch, engine::Event*)
{
    if (_state.gestureActive.load(std::memory_order_relaxed) != 0) {
        return;
    }
    CursorSettings& cursors = _state.cursors;
    const bool vertical = cursors.cursorVertical != 0;
    if (vertical ? _draggingVertical == 0 : _draggingHorizontal == 0) {
        return;
    }
    const Vec2 delta = touch->getDelta();
    const float move = vertical ? delta.x : delta.y;
    const float limit = vertical ? _contentSize.width : _contentSize.height;
    float* at = vertical ? cursors.timeCursorX() : cursors.voltageCursorY();
    const int a = cursors.selectedCursor() != 0 ? 1 : 0;
    const int o = 1 - a;
    // Without tracking, only the selected cursor moves, clamped to 0 through the width or height.
    if (cursors.cursorTracking == 0) {
        at[a] = std::clamp(at[a] + move, 0.0f, limit);
        return;
    }
    // The pair moves together and stops at either edge with its spacing kept.
    const float gap = at[a] - at[o];
    // Example: limit 500, selected at 490, other at 450, gap 40, move +20: 510 and 470 become 500
    // and 460.
    at[a] += move;
    at[o] += move;
    if (at[a] > limit) {
        at[a] = limit;
        at[o] = limit - gap;
    }
    if (at[o] > limit) {
        at[o] = limit;
        at[a] = limit + gap;
    }
    if (at[a] < 0.0f) {
        at[a] = 0.0f;
        at[o] = -gap;
    }
    if (at[o] < 0.0f) {
        at[o] = 0.0f;
        at[a] = gap;
    }
}

void CursorsLayer::onTouchEnded(engine::Touch*, engine::Event*)
{
    // Both flags are cleared whichever orientation was dragged.
    _draggingHorizontal = 0;
    _draggingVertical = 0;
}

void CursorsLayer::onTouchCancelled(engine::Touch*, engine::Event*)
{
    _draggingHorizontal = 0;
    _draggingVertical = 0;
}

void CursorsLayer::draw(engine::Renderer*, const engine::Mat4&, uint32_t)
{
    // Left at its defaults when hidden, so a hidden state compares equal from frame to frame.
    Drawn drawn;
    drawn.shown = cursorsShown();
    if (drawn.shown) {
        const int32_t selected = _state.common.selectedChannel;
        Color4F color(static_cast<float>(_color.r) / 255.0f, static_cast<float>(_color.g) / 255.0f,
                      static_cast<float>(_color.b) / 255.0f, 1.0f);
        // A negative channel draws white. Channels 0 and 1 use their own colours, 6 the math
        // channel, and 2 to 5 digital channels 0 to 3. Anything above 6 keeps the layer's colour.
        if (selected < 0) {
            color = Color4F(1.0f, 1.0f, 1.0f, 1.0f);
        } else if (selected <= 6) {
            const uint8_t* rgb = selected == 0   ? _state.channelA.color
                                 : selected == 1 ? _state.channelB.color
                                 : selected == 6 ? _state.mathChannel.color
                                                 : _state.digitalChannels[selected - 2].color;
            color = Color4F(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f);
        }
        const CursorSettings& cursors = _state.cursors;
        const int a = cursors.selectedCursor() != 0 ? 1 : 0;
        const int o = 1 - a;
        drawn.vertical = cursors.cursorVertical != 0;
        drawn.color[0] = color.r;
        drawn.color[1] = color.g;
        drawn.color[2] = color.b;
        drawn.color[3] = color.a;
        drawn.width = _contentSize.width;
        drawn.height = _contentSize.height;
        const float* at = drawn.vertical ? cursors.timeCursorX() : cursors.voltageCursorY();
        // The selected cursor is stored first, so it is drawn solid and the other dashed.
        drawn.at[0] = at[a];
        drawn.at[1] = at[o];
        if (drawn.vertical) {
            // Tick heights exist only for vertical cursors; horizontal ones leave zeros so the
            // comparison stays stable.
            drawn.traceY[0] = _state.cursorTraceY[a];
            drawn.traceY[1] = _state.cursorTraceY[o];
        }
    }
    // The cursors mostly stand still: their lines are made again only when something they are drawn from moved.
    if (_hasDrawn && drawn == _drawn) {
        return;
    }
    _drawn = drawn;
    _hasDrawn = true;

    // Cleared even when hiding, so a hidden layer keeps no stale vertices. The snapshot then skips
    // further clears until something changes.
    _drawNode->clear();
    _drawNode->setLineWidth(kLineWidth);
    if (!drawn.shown) {
        _drawNode->setVisible(false);
        return;
    }
    _drawNode->setVisible(true);

    const Color4F color(drawn.color[0], drawn.color[1], drawn.color[2], drawn.color[3]);
    const float w = drawn.width;
    const float h = drawn.height;
    auto line = [&](Vec2 from, Vec2 to) { drawThickLine(_drawNode, from, to, kLineWidth, color); };
    if (drawn.vertical) {
        const float xa = drawn.at[0];
        const float xo = drawn.at[1];
        // Example: a height of 400 gives a step of 10, each dash 6.6 long with a gap of 3.4.
        const float step = h / static_cast<float>(kVerticalDashes);
        // Each tick is a fiftieth of the width, centred on its cursor at the height where the
        // selected trace crosses it.
        const float tick = w * kTickShare;
        line(Vec2(xa, 0.0f), Vec2(xa, h));
        line(Vec2(xa - tick / 2.0f, drawn.traceY[0]), Vec2(xa + tick / 2.0f, drawn.traceY[0]));
        for (int i = 0; i < kVerticalDashes; ++i) {
            line(Vec2(xo, step * static_cast<float>(i)), Vec2(xo, step * (static_cast<float>(i) + kDashShare)));
        }
        line(Vec2(xo - tick / 2.0f, drawn.traceY[1]), Vec2(xo + tick / 2.0f, drawn.traceY[1]));
    } else {
        const float ya = drawn.at[0];
        const float yo = drawn.at[1];
        // Horizontal cursors have 50 dashes across the width and no ticks.
        const float step = w / static_cast<float>(kHorizontalDashes);
        line(Vec2(0.0f, ya), Vec2(w, ya));
        for (int i = 0; i < kHorizontalDashes; ++i) {
            line(Vec2(step * static_cast<float>(i), yo), Vec2(step * (static_cast<float>(i) + kDashShare), yo));
        }
    }
}
