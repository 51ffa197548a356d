#include "engine/util/Frustum.h"

namespace engine {

void Frustum::createPlane(const Mat4& viewProjection)
{
    const float* m = viewProjection.m;
    // Rows of the column-major matrix.
    const Vec4 r0(m[0], m[4], m[8], m[12]);
    const Vec4 r1(m[1], m[5], m[9], m[13]);
    const Vec4 r2(m[2], m[6], m[10], m[14]);
    const Vec4 r3(m[3], m[7], m[11], m[15]);

    // A clip-space inequality such as -w <= x reads P . (x, y, z, 1) >= 0; the plane's normal is -P.xyz so that it
    // points out of the volume.
    const Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const Vec4& p = planes[i];
        _plane[i].initPlane(-Vec3(p.x, p.y, p.z), p.w);
    }
}

bool Frustum::isOutOfFrustum(const AABB& aabb) const
{
    if (!_initialized) {
        return false;
    }
    const int count = testedPlaneCount();
    for (int i = 0; i < count; ++i) {
        const Vec3& normal = _plane[i].getNormal();
        // The corner deepest on the inner side: if even it is outside, the whole box is.
        const Vec3 corner(normal.x < 0.0f ? aabb._max.x : aabb._min.x, normal.y < 0.0f ? aabb._max.y : aabb._min.y,
                          normal.z < 0.0f ? aabb._max.z : aabb._min.z);
        if (_plane[i].getSide(corner) == PlaneSide::IN_FRONT) {
            return true;
        }
    }
    return false;
}

bool Frustum::isOutOfFrustum(const OBB& obb) const
{
    if (!_initialized) {
        return false;
    }
    const Vec3 ex = obb._xAxis * obb._extents.x;
    const Vec3 ey = obb._yAxis * obb._extents.y;
    const Vec3 ez = obb._zAxis * obb._extents.z;

    const int count = testedPlaneCount();
    for (int i = 0; i < count; ++i) {
        const Vec3& normal = _plane[i].getNormal();
        // The corner deepest on the inner side: if even it is outside, the whole box is.
        Vec3 corner = obb._center;
        corner = normal.dot(obb._xAxis) > 0.0f ? corner - ex : corner + ex;
        corner = normal.dot(obb._yAxis) > 0.0f ? corner - ey : corner + ey;
        corner = normal.dot(obb._zAxis) > 0.0f ? corner - ez : corner + ez;
        if (_plane[i].getSide(corner) == PlaneSide::IN_FRONT) {
            return true;
        }
    }
    return false;
}

} // namespace engine
