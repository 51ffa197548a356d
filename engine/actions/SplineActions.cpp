/*
 * Moves a node along a cardinal spline. startWithTarget splits progress 0..1 into equal segments,
 * one between each pair of neighbouring points. update picks the segment and the progress within
 * it, blends the four points around it with cardinalSplineAt, and hands the result to
 * updatePosition. The To form places the node at that point, and the By form adds the position the
 * node had at start. Movement made by others between frames is summed and kept, and the
 * Catmull-Rom forms only fix the tension at 0.5.
 */
#include "engine/actions/SplineActions.h"

#include "engine/actions/PointArray.h"
#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine {

namespace {

constexpr float kCatmullRomTension = 0.5f;

// The points of a relative path that leads from where the path ends back to where it began: the steps between the
// points, taken in the opposite order and direction, summed up again.
PointArray* reversedRelativePath(const PointArray* points)
{
    PointArray* copy = points->clone();
    if (copy == nullptr) {
        return nullptr;
    }
    std::vector<Vec2> steps = copy->getControlPoints();
    const size_t n = steps.size();
    if (n == 0) {
        return copy;
    }
    // For points (0,0), (10,0), (10,20) the steps are (0,0), (10,0), (0,20). Reversed, with the
    // negated first point put in front, they become (0,0), (0,20), (10,0). Summing the negated
    // steps gives (0,0), (0,-20), (-10,-20), which from the end (10,20) leads through (10,0) back
    // to (0,0).
    Vec2 previous = steps[0];
    for (size_t i = 1; i < n; ++i) {
        const Vec2 current = steps[i];
        steps[i] = current - previous;
        previous = current;
    }
    std::reverse(steps.begin(), steps.end());
    previous = steps.back();
    steps.pop_back();
    steps.insert(steps.begin(), -previous);
    for (size_t i = 1; i < n; ++i) {
        steps[i] = -steps[i] + previous;
        previous = steps[i];
    }
    copy->setControlPoints(std::move(steps));
    return copy;
}

} // namespace

// ----- CardinalSplineTo -----

CardinalSplineTo* CardinalSplineTo::create(float duration, PointArray* points, float tension)
{
    auto* action = new (std::nothrow) CardinalSplineTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, points, tension));
}

bool CardinalSplineTo::initWithDuration(float duration, PointArray* points, float tension)
{
    if (points == nullptr) {
        log("CardinalSplineTo::initWithDuration error: points is nullptr!");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    // The new points are retained before the old ones are released, so passing the array already
    // held keeps it alive.
    points->retain();
    if (_points != nullptr) {
        _points->release();
    }
    _points = points;
    _tension = tension;
    return true;
}

CardinalSplineTo::~CardinalSplineTo()
{
    if (_points != nullptr) {
        _points->release();
    }
}

CardinalSplineTo* CardinalSplineTo::clone() const
{
    PointArray* points = _points->clone();
    // The clone gets its own copy of the points, so editing one action's array does not change the
    // other's path.
    return points != nullptr ? create(_duration, points, _tension) : nullptr;
}

CardinalSplineTo* CardinalSplineTo::reverse() const
{
    // Reversing the absolute points is enough for the To form; the By forms go through
    // reversedRelativePath instead.
    PointArray* points = _points->reverse();
    return points != nullptr ? create(_duration, points, _tension) : nullptr;
}

void CardinalSplineTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    const std::ptrdiff_t count = _points->count();
    // Fewer than two points make no path; update then leaves the node alone.
    _deltaT = count >= 2 ? 1.0f / static_cast<float>(count - 1) : 0.0f;
    if (target != nullptr) {
        // Starting from the node's current position means the first update sees no outside
        // movement.
        _previousPosition = target->getPosition();
    }
    _accumulatedDiff = Vec2::ZERO;
}

void CardinalSplineTo::update(float t)
{
    const std::ptrdiff_t count = _points->count();
    if (_target == nullptr || count < 2 || _deltaT == 0.0f) {
        return;
    }
    std::ptrdiff_t p;
    float lt;
    // With 5 points _deltaT is 0.25, and t = 0.6 gives segment 2 and lt 0.4, blending points 1 to
    // 4. t = 1 is taken apart so that it lands on the last point: p = 4 and lt = 1. The clamped
    // lookups of points 5 and 6 repeat point 4, which then carries the whole weight.
    if (t == 1.0f) {
        p = count - 1;
        lt = 1.0f;
    } else {
        const float segment = std::trunc(t / _deltaT);
        // A NaN progress leaves the node where it is.
        if (std::isnan(segment)) {
            return;
        }
        // Progress far outside 0..1 (an overshooting ease) stays on the end segments rather than overflowing.
        p = static_cast<std::ptrdiff_t>(std::clamp(segment, -1.0f, static_cast<float>(count)));
        lt = (t - _deltaT * static_cast<float>(p)) / _deltaT;
    }
    Vec2 position =
        cardinalSplineAt(_points->getControlPointAtIndex(p - 1), _points->getControlPointAtIndex(p),
                         _points->getControlPointAtIndex(p + 1), _points->getControlPointAtIndex(p + 2), _tension, lt);
    // What moved the node since this action last placed it stays with it for the rest of the run, as with the moves.
    const Vec2 diff = _target->getPosition() - _previousPosition;
    if (diff.x != 0.0f || diff.y != 0.0f) {
        _accumulatedDiff += diff;
    }
    position += _accumulatedDiff;
    updatePosition(position);
}

void CardinalSplineTo::updatePosition(const Vec2& newPosition)
{
    _target->setPosition(newPosition);
    _previousPosition = newPosition;
}

// ----- CardinalSplineBy -----

CardinalSplineBy* CardinalSplineBy::create(float duration, PointArray* points, float tension)
{
    auto* action = new (std::nothrow) CardinalSplineBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, points, tension));
}

CardinalSplineBy* CardinalSplineBy::clone() const
{
    PointArray* points = _points->clone();
    return points != nullptr ? create(_duration, points, _tension) : nullptr;
}

CardinalSplineBy* CardinalSplineBy::reverse() const
{
    PointArray* points = reversedRelativePath(_points);
    return points != nullptr ? create(_duration, points, _tension) : nullptr;
}

void CardinalSplineBy::startWithTarget(Node* target)
{
    CardinalSplineTo::startWithTarget(target);
    if (target != nullptr) {
        // The base start has already set _previousPosition to this same position, so the first
        // update adds no drift.
        _startPosition = target->getPosition();
    }
}

void CardinalSplineBy::updatePosition(const Vec2& newPosition)
{
    // _previousPosition keeps the position actually set, start included, so the next update's
    // drift check compares like with like.
    const Vec2 position = newPosition + _startPosition;
    _target->setPosition(position);
    _previousPosition = position;
}

// ----- CatmullRomTo, CatmullRomBy -----

CatmullRomTo* CatmullRomTo::create(float duration, PointArray* points)
{
    auto* action = new (std::nothrow) CatmullRomTo();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, points));
}

bool CatmullRomTo::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, kCatmullRomTension);
}

CatmullRomTo* CatmullRomTo::clone() const
{
    PointArray* points = _points->clone();
    return points != nullptr ? create(_duration, points) : nullptr;
}

CatmullRomTo* CatmullRomTo::reverse() const
{
    PointArray* points = _points->reverse();
    return points != nullptr ? create(_duration, points) : nullptr;
}

CatmullRomBy* CatmullRomBy::create(float duration, PointArray* points)
{
    auto* action = new (std::nothrow) CatmullRomBy();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, points));
}

bool CatmullRomBy::initWithDuration(float duration, PointArray* points)
{
    return CardinalSplineTo::initWithDuration(duration, points, kCatmullRomTension);
}

CatmullRomBy* CatmullRomBy::clone() const
{
    PointArray* points = _points->clone();
    return points != nullptr ? create(_duration, points) : nullptr;
}

CatmullRomBy* CatmullRomBy::reverse() const
{
    PointArray* points = reversedRelativePath(_points);
    return points != nullptr ? create(_duration, points) : nullptr;
}

} // namespace engine
