// An oriented plane (unit normal and signed distance) that tells on which side of it a point lies.
#pragma once

#include "engine/util/Vec3.h"

namespace engine {

enum class PlaneSide {
    ON_PLANE = 0,
    IN_FRONT = 1, // the side the normal points to
    BEHIND = 2,
};

// The points p with normal . p = distance.
class Plane
{
public:
    // The plane z = 0, facing +z.
    Plane();
    Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3);
    Plane(const Vec3& normal, float dist);
    Plane(const Vec3& normal, const Vec3& point);

    // Through three points, facing along (p2 - p1) x (p3 - p2); collinear points leave a zero normal.
    void initPlane(const Vec3& p1, const Vec3& p2, const Vec3& p3);
    // Normal and distance are divided by the normal's length, so the plane stays where it was.
    void initPlane(const Vec3& normal, float dist);
    // Through the point, facing along the normalised normal.
    void initPlane(const Vec3& normal, const Vec3& point);

    // Positive on the side the normal points to.
    float dist2Plane(const Vec3& p) const;
    // ON_PLANE also when the signed distance is NaN.
    PlaneSide getSide(const Vec3& point) const;

    const Vec3& getNormal() const { return _normal; }
    float getDist() const { return _dist; }

private:
    Vec3 _normal;
    float _dist;
};

} // namespace engine
