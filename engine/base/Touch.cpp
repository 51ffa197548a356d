/*
 * Keeps a touch's positions in view coordinates and converts them to GL ones on request through
 * the event scene graph's singleton; each update turns the current point into the previous one.
 */
#include "engine/base/Touch.h"

#include "engine/base/EventSceneGraph.h"

namespace engine {

Touch::Touch() = default;

Touch::~Touch() = default;

void Touch::setTouchInfo(int id, float x, float y)
{
    setTouchInfo(id, x, y, 0.0f, 0.0f);
}

void Touch::setTouchInfo(int id, float x, float y, float force, float maxForce)
{
    _id = id;
    // Must come before the new point is stored, so the previous position is the last one reported.
    _prevPoint = _point;
    _point = Vec2(x, y);
    _curForce = force;
    _maxForce = maxForce;
    // A new touch starts with no movement: start, previous and current coincide.
    if (!_startPointCaptured) {
        _startPoint = _point;
        _prevPoint = _point;
        _startPointCaptured = true;
    }
}

Vec2 Touch::getLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_point);
}

Vec2 Touch::getPreviousLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_prevPoint);
}

Vec2 Touch::getStartLocation() const
{
    return EventSceneGraph::getInstance()->convertToGL(_startPoint);
}

Vec2 Touch::getDelta() const
{
    // Both points are converted before subtracting, so the delta is in GL coordinates, not view
    // ones.
    return getLocation() - getPreviousLocation();
}

} // namespace engine
