// An ordered list of 2D control points, and the cardinal-spline formula that runs a curve through such points.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Vec2.h"

#include <cstddef>
#include <vector>

namespace engine {

class PointArray : public Ref, public Clonable
{
public:
    // Room for that many points is reserved (none for a negative capacity); null when it cannot be had.
    static PointArray* create(std::ptrdiff_t capacity);
    bool initWithCapacity(std::ptrdiff_t capacity);

    void addControlPoint(const Vec2& point);
    // Before the point at the index, 0 .. count; any other index is refused with a log line.
    void insertControlPoint(const Vec2& point, std::ptrdiff_t index);
    // The index must be below count; any other is refused with a log line.
    void replaceControlPoint(const Vec2& point, std::ptrdiff_t index);
    void removeControlPointAtIndex(std::ptrdiff_t index);
    // The index is clamped to the list: negative gives the first point, past the end the last; (0, 0) for an empty
    // list.
    Vec2 getControlPointAtIndex(std::ptrdiff_t index) const;
    std::ptrdiff_t count() const { return static_cast<std::ptrdiff_t>(_controlPoints.size()); }
    const std::vector<Vec2>& getControlPoints() const { return _controlPoints; }
    void setControlPoints(std::vector<Vec2> controlPoints) { _controlPoints = std::move(controlPoints); }
    // A new autoreleased list with the points in the opposite order.
    PointArray* reverse() const;
    void reverseInline();
    PointArray* clone() const override;

    ~PointArray() override = default;

protected:
    PointArray() = default;

    std::vector<Vec2> _controlPoints;
};

// The point of the cardinal spline between p1 (t = 0) and p2 (t = 1), bent towards its neighbours p0 and p3: tension 1
// keeps to the straight segment, lower tensions round the corners more.
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

} // namespace engine
