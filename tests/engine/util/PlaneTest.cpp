/*
 * Checks Plane, held as a normal n and a distance d, with signed distance n·p − d. Its three
 * constructors each have a matching initPlane overload that must give the same result, and each
 * scales or derives n and d. getSide turns the signed distance into a PlaneSide. Table-driven
 * cases trace the numbers, including degenerate input where a zero normal stays zero and puts
 * every point on the plane.
 */
#include "engine/util/Plane.h"

#include <limits>

#include <gtest/gtest.h>

using engine::Plane;
using engine::PlaneSide;
using engine::Vec3;

namespace {

// EXPECT_FLOAT_EQ passes results within four units in the last place, so derived values such as
// 1/√3 need not match bit for bit.
void expectPlane(const Plane& plane, const Vec3& normal, float dist)
{
    EXPECT_FLOAT_EQ(plane.getNormal().x, normal.x);
    EXPECT_FLOAT_EQ(plane.getNormal().y, normal.y);
    EXPECT_FLOAT_EQ(plane.getNormal().z, normal.z);
    EXPECT_FLOAT_EQ(plane.getDist(), dist);
}

} // namespace

TEST(Plane, GetSideFollowsTheSignOfTheSignedDistance)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Plane plane;
        Vec3 point;
        float signedDistance;
        PlaneSide side;
    };
    // For n = (1, 0, 0), d = 2 and p = (1.5, 0, 0), the distance is 1.5 − 2 = −0.5, so the point
    // is behind.
    const Case cases[] = {
        {"default plane, above", Plane(), Vec3(0.0f, 0.0f, 1.0f), 1.0f, PlaneSide::IN_FRONT},
        {"default plane, below", Plane(), Vec3(0.0f, 0.0f, -1.0f), -1.0f, PlaneSide::BEHIND},
        {"default plane, on it", Plane(), Vec3(5.0f, -7.0f, 0.0f), 0.0f, PlaneSide::ON_PLANE},
        {"offset plane, on it", Plane(Vec3(1.0f, 0.0f, 0.0f), 2.0f), Vec3(2.0f, 9.0f, 9.0f), 0.0f, PlaneSide::ON_PLANE},
        {"offset plane, between it and the origin", Plane(Vec3(1.0f, 0.0f, 0.0f), 2.0f), Vec3(1.5f, 0.0f, 0.0f), -0.5f,
         PlaneSide::BEHIND},
        {"offset plane, past it", Plane(Vec3(1.0f, 0.0f, 0.0f), 2.0f), Vec3(3.0f, 0.0f, 0.0f), 1.0f,
         PlaneSide::IN_FRONT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.plane.dist2Plane(c.point), c.signedDistance);
        EXPECT_EQ(c.plane.getSide(c.point), c.side);
    }
    // A NaN coordinate makes the distance NaN, which is neither above nor below zero, so the
    // expected side is ON_PLANE.
    EXPECT_EQ(Plane().getSide(Vec3(0.0f, 0.0f, nan)), PlaneSide::ON_PLANE);
    // The integer values of the sides are checked as well as their names.
    EXPECT_EQ(static_cast<int>(PlaneSide::ON_PLANE), 0);
    EXPECT_EQ(static_cast<int>(PlaneSide::IN_FRONT), 1);
    EXPECT_EQ(static_cast<int>(PlaneSide::BEHIND), 2);
}

TEST(Plane, NormalAndDistanceAreScaledTogether)
{
    struct Case
    {
        const char* name;
        Vec3 normal;
        float dist;
        Vec3 expectedNormal;
        float expectedDist;
    };
    // Both values are divided by the normal's length. (3, 0, −4) has length 5, so it becomes (0.6,
    // 0, −0.8) and 10 becomes 2. A normal shorter than 1, here of length 0.25, scales d up from 1
    // to 4.
    const Case cases[] = {
        {"doubled normal", Vec3(0.0f, 0.0f, 2.0f), 4.0f, Vec3(0.0f, 0.0f, 1.0f), 2.0f},
        {"3-4-5 normal", Vec3(3.0f, 0.0f, -4.0f), 10.0f, Vec3(0.6f, 0.0f, -0.8f), 2.0f},
        {"unit normal", Vec3(0.0f, 1.0f, 0.0f), -3.0f, Vec3(0.0f, 1.0f, 0.0f), -3.0f},
        {"short normal", Vec3(0.0f, 0.25f, 0.0f), 1.0f, Vec3(0.0f, 1.0f, 0.0f), 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane constructed(c.normal, c.dist);
        expectPlane(constructed, c.expectedNormal, c.expectedDist);

        Plane initialised;
        initialised.initPlane(c.normal, c.dist);
        expectPlane(initialised, c.expectedNormal, c.expectedDist);
    }
}

TEST(Plane, ThreePointsFaceAlongTheirWinding)
{
    struct Case
    {
        const char* name;
        Vec3 p1, p2, p3;
        Vec3 expectedNormal;
        float expectedDist;
    };
    // The normal is the normalised cross product (p2 − p1) × (p3 − p1), and d = n·p1. In the
    // slanted case the cross product is (16, 16, 16), giving 1/√3 per component and d = 4/√3 ≈
    // 2.3094. Swapping p2 and p3 reverses the normal and the sign of d.
    const Case cases[] = {
        {"counter-clockwise seen from +z", {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, 0.0f},
        {"lifted to z = 5", {0, 0, 5}, {2, 0, 5}, {2, 3, 5}, {0, 0, 1}, 5.0f},
        {"clockwise seen from +z", {0, 0, 5}, {1, 1, 5}, {1, 0, 5}, {0, 0, -1}, -5.0f},
        {"slanted", {4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {0.57735026f, 0.57735026f, 0.57735026f}, 2.3094010f},
        {"collinear points leave a zero normal", {0, 0, 0}, {1, 1, 1}, {3, 3, 3}, {0, 0, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane constructed(c.p1, c.p2, c.p3);
        expectPlane(constructed, c.expectedNormal, c.expectedDist);

        Plane initialised;
        initialised.initPlane(c.p1, c.p2, c.p3);
        expectPlane(initialised, c.expectedNormal, c.expectedDist);
    }

    // A plane without a normal holds every point.
    const Plane collinear(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f), Vec3(3.0f, 3.0f, 3.0f));
    for (const Vec3& p : {Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, -2.0f, 3.0f), Vec3(-100.0f, 0.0f, 100.0f)}) {
        EXPECT_EQ(collinear.getSide(p), PlaneSide::ON_PLANE);
    }
}

TEST(Plane, NormalAndPointPutThePointOnThePlane)
{
    struct Case
    {
        const char* name;
        Vec3 normal;
        Vec3 point;
        Vec3 expectedNormal;
        float expectedDist;
    };
    // Only the normal is normalised, and d is then n·point. (0, 3, 4) becomes (0, 0.6, 0.8) and d
    // = 0.8 · 5 = 4, so each given point lies on its plane.
    const Case cases[] = {
        {"long normal", {0, 0, 5}, {1, 2, 3}, {0, 0, 1}, 3.0f},
        {"3-4-5 normal", {0, 3, 4}, {0, 0, 5}, {0, 0.6f, 0.8f}, 4.0f},
        {"facing away from the point", {-1, 0, 0}, {2, 0, 0}, {-1, 0, 0}, -2.0f},
        {"zero normal stays zero", {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plane constructed(c.normal, c.point);
        expectPlane(constructed, c.expectedNormal, c.expectedDist);
        EXPECT_EQ(constructed.getSide(c.point), PlaneSide::ON_PLANE);

        Plane initialised;
        initialised.initPlane(c.normal, c.point);
        expectPlane(initialised, c.expectedNormal, c.expectedDist);
    }
}
