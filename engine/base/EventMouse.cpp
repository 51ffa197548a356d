/*
 * Stores one mouse event's cursor positions in view coordinates and converts them to GL
 * coordinates on demand through the installed scene-graph bridge.
 */
#include "engine/base/EventMouse.h"

#include "engine/base/EventSceneGraph.h"

namespace engine {

EventMouse::EventMouse(MouseEventType mouseEventType) : Event(Type::MOUSE), _mouseEventType(mouseEventType) {}

EventMouse::~EventMouse() = default;

void EventMouse::setCursorPosition(float x, float y)
{
    _x = x;
    _y = y;
    // The old current point becomes the previous one before it is overwritten, so each call moves
    // the pair along by one.
    _prevPoint = _point;
    _point = Vec2(x, y);
    // Unlike a touch, the previous point of a new event stays at the origin.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 EventMouse::getLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_point);
}

Vec2 EventMouse::getPreviousLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_prevPoint);
}

Vec2 EventMouse::getStartLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_startPoint);
}

Vec2 EventMouse::getDelta() const
{
    // Both points go through the same conversion, so the delta is in GL units.
    return getLocation() - getPreviousLocation();
}

} // namespace engine
