/*
 * Builds planes held as a unit normal and the plane's signed distance from the origin along that
 * normal, and classifies points by the sign of normal . p - dist.
 */
#include "engine/util/Plane.h"

#include <cmath>

namespace engine {

Plane::Plane() : _normal(0.0f, 0.0f, 1.0f), _dist(0.0f) {}

Plane::Plane(const Vec3& p1, const Vec3& p2, const Vec3& p3)
{
    initPlane(p1, p2, p3);
}

Plane::Plane(const Vec3& normal, float dist)
{
    initPlane(normal, dist);
}

Plane::Plane(const Vec3& normal, const Vec3& point)
{
    initPlane(normal, point);
}

void Plane::initPlane(const Vec3& p1, const Vec3& p2, const Vec3& p3)
{
    const Vec3 p21 = p2 - p1;
    const Vec3 p32 = p3 - p2;
    Vec3::cross(p21, p32, &_normal);
    _normal.normalize();
    // The distance is taken at p1 with the unit normal, so p1 itself gets a signed distance of 0.
    _dist = _normal.dot(p1);
}

void Plane::initPlane(const Vec3& normal, float dist)
{
    // Example: normal (0, 0, 2) with dist 4 becomes normal (0, 0, 1) with dist 2, which is still
    // the plane z = 2.
    const float oneOverLength = 1.0f / std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    _normal = normal * oneOverLength;
    _dist = dist * oneOverLength;
}

void Plane::initPlane(const Vec3& normal, const Vec3& point)
{
    _normal = normal;
    _normal.normalize();
    _dist = _normal.dot(point);
}

float Plane::dist2Plane(const Vec3& p) const
{
    return _normal.dot(p) - _dist;
}

PlaneSide Plane::getSide(const Vec3& point) const
{
    const float dist = dist2Plane(point);
    if (dist > 0.0f) {
        return PlaneSide::IN_FRONT;
    }
    if (dist < 0.0f) {
        return PlaneSide::BEHIND;
    }
    return PlaneSide::ON_PLANE;
}

} // namespace engine
