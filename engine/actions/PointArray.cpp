/*
 * Stores the control points in one vector that every edit, lookup, copy and reversal works on
 * directly, and evaluates the cardinal-spline blend of four points. Edits by index check their
 * range and log instead of acting, while the lookup clamps. Copies come from create, so they are
 * autoreleased and null when memory runs out.
 */
#include "engine/actions/PointArray.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace engine {

PointArray* PointArray::create(std::ptrdiff_t capacity)
{
    auto* points = new (std::nothrow) PointArray();
    if (points == nullptr) {
        return nullptr;
    }
    // A failed init deletes the object outright, since it is autoreleased only after success.
    if (!points->initWithCapacity(capacity)) {
        delete points;
        return nullptr;
    }
    points->autorelease();
    return points;
}

bool PointArray::initWithCapacity(std::ptrdiff_t capacity)
{
    try {
        // Too large a capacity makes reserve throw length_error or bad_alloc; both become false,
        // so create returns null.
        _controlPoints.reserve(static_cast<size_t>(std::max<std::ptrdiff_t>(capacity, 0)));
    } catch (const std::bad_alloc&) {
        log("PointArray::initWithCapacity error: no room for %td points", capacity);
        return false;
    } catch (const std::length_error&) {
        log("PointArray::initWithCapacity error: no room for %td points", capacity);
        return false;
    }
    return true;
}

void PointArray::addControlPoint(const Vec2& point)
{
    _controlPoints.push_back(point);
}

void PointArray::insertControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    // count itself is accepted here, so a point can be put at the end.
    if (index < 0 || index > count()) {
        log("PointArray::insertControlPoint error: index %td is outside 0..%td", index, count());
        return;
    }
    _controlPoints.insert(_controlPoints.begin() + index, point);
}

void PointArray::replaceControlPoint(const Vec2& point, std::ptrdiff_t index)
{
    if (index < 0 || index >= count()) {
        log("PointArray::replaceControlPoint error: index %td is outside 0..%td", index, count() - 1);
        return;
    }
    _controlPoints[static_cast<size_t>(index)] = point;
}

void PointArray::removeControlPointAtIndex(std::ptrdiff_t index)
{
    if (index < 0 || index >= count()) {
        log("PointArray::removeControlPointAtIndex error: index %td is outside 0..%td", index, count() - 1);
        return;
    }
    _controlPoints.erase(_controlPoints.begin() + index);
}

Vec2 PointArray::getControlPointAtIndex(std::ptrdiff_t index) const
{
    if (_controlPoints.empty()) {
        return Vec2::ZERO;
    }
    // With 3 points, index -2 gives point 0 and index 7 gives point 2.
    return _controlPoints[static_cast<size_t>(std::clamp<std::ptrdiff_t>(index, 0, count() - 1))];
}

PointArray* PointArray::reverse() const
{
    PointArray* reversed = create(count());
    if (reversed != nullptr) {
        reversed->_controlPoints.assign(_controlPoints.rbegin(), _controlPoints.rend());
    }
    return reversed;
}

void PointArray::reverseInline()
{
    const size_t n = _controlPoints.size();
    // With 5 points this swaps 0 with 4 and 1 with 3, and point 2 stays.
    for (size_t i = 0; i < n / 2; ++i) {
        std::swap(_controlPoints[i], _controlPoints[n - 1 - i]);
    }
}

PointArray* PointArray::clone() const
{
    PointArray* copy = create(count());
    if (copy != nullptr) {
        copy->_controlPoints = _controlPoints;
    }
    return copy;
}

Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t)
{
    // The four weights always add up to 1: t = 0 gives p1 and t = 1 gives p2. With tension 0.5 and
    // t = 0.5 the weights are -0.03125, 0.53125, 0.53125 and -0.03125.
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float s = (1.0f - tension) * 0.5f;
    const float b1 = s * (2.0f * t2 - t3 - t);
    const float b2 = 2.0f * t3 - 3.0f * t2 + 1.0f + s * (t2 - t3);
    const float b3 = 3.0f * t2 - 2.0f * t3 + s * (t3 - 2.0f * t2 + t);
    const float b4 = s * (t3 - t2);
    return Vec2(b1 * p0.x + b2 * p1.x + b3 * p2.x + b4 * p3.x, b1 * p0.y + b2 * p1.y + b3 * p2.y + b4 * p3.y);
}

} // namespace engine
