/*
 * Checks the engine's view-frustum culling against cameras whose volumes are known, so each
 * expected answer follows from simple arithmetic. A test builds a camera, calls initFrustum to
 * read planes from it, then asks isOutOfFrustum about axis-aligned or oriented boxes. Culling
 * stays off until initFrustum succeeds, and the planes are a snapshot, so a change to the camera
 * needs another initFrustum. setClipZ chooses whether the near and far planes take part. Each case
 * table runs under SCOPED_TRACE so that a failure names its case.
 */
#include "engine/util/Frustum.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Camera.h"

#include "support/DirectorScope.h"

using engine::AABB;
using engine::Frustum;
using engine::OBB;
using engine::Vec3;

namespace {

// Cameras are autoreleased into the fixture's pool.
class Frustums : public ::testing::Test
{
protected:
    // The cameras go before the director they made.
    testsupport::DirectorScope director;
    // Members are destroyed in reverse order of declaration, so this pool, declared last, empties
    // before the director scope ends.
    engine::AutoreleasePool pool;
};

// The 2D screen: x -halfWidth..halfWidth, y -320..320, seen along -z; clip depth 0 at z = 1024, 1 at z = -1024.
engine::Camera* screenCamera(float halfWidth = 480.0f)
{
    engine::Camera* camera = engine::Camera::createOrthographic(2.0f * halfWidth, 640.0f, -1024.0f, 1024.0f);
    // This position offset centres the view on the origin, which every case table below assumes;
    // with the default 480 the volume is 960 wide and 640 high.
    camera->setPosition3D(Vec3(-halfWidth, -320.0f, 0.0f));
    return camera;
}

// Builds an oriented box turned by angleAboutZ radians about the z axis. The x and y axes are the
// rotated unit vectors and z stays fixed, so angle 0 gives an axis-aligned box and pi gives the
// same box with its x and y axes reversed.
OBB makeObb(const Vec3& center, float angleAboutZ, const Vec3& extents)
{
    const float c = std::cos(angleAboutZ);
    const float s = std::sin(angleAboutZ);
    OBB obb;
    obb._center = center;
    obb._xAxis = Vec3(c, s, 0.0f);
    obb._yAxis = Vec3(-s, c, 0.0f);
    obb._zAxis = Vec3(0.0f, 0.0f, 1.0f);
    obb._extents = extents;
    return obb;
}

} // namespace

TEST_F(Frustums, NeverCullsBeforeInitFrustum)
{
    Frustum frustum;
    // A new frustum clips on z by default, yet it keeps even a box a million units away, because
    // no planes have been read.
    EXPECT_TRUE(frustum.isClipZ());
    const AABB farAway(Vec3(1e6f, 1e6f, 1e6f), Vec3(2e6f, 2e6f, 2e6f));
    EXPECT_FALSE(frustum.isOutOfFrustum(farAway));
    EXPECT_FALSE(frustum.isOutOfFrustum(makeObb(Vec3(1e6f, 1e6f, 1e6f), 0.0f, Vec3(1.0f, 1.0f, 1.0f))));

    // Reading planes alone does not switch culling on.
    engine::Camera* camera = screenCamera();
    frustum.createPlane(camera);
    EXPECT_FALSE(frustum.isOutOfFrustum(farAway));
}

TEST_F(Frustums, InitFrustumRebuildsFromTheCamerasCurrentMatrix)
{
    engine::Camera* camera = screenCamera();
    Frustum frustum;
    // initFrustum reports success, and only after it does this object start culling.
    EXPECT_TRUE(frustum.initFrustum(camera));

    // The box starts at x 500, past the right edge at 480.
    const AABB box(Vec3(500.0f, 0.0f, 0.0f), Vec3(600.0f, 10.0f, 10.0f));
    EXPECT_TRUE(frustum.isOutOfFrustum(box));

    // The planes keep the old volume until the next call.
    camera->initOrthographic(1920.0f, 640.0f, -1024.0f, 1024.0f);
    camera->setPosition3D(Vec3(-960.0f, -320.0f, 0.0f));
    EXPECT_TRUE(frustum.isOutOfFrustum(box));
    // After the planes are read again the right edge is at 960, and the same box lies inside.
    EXPECT_TRUE(frustum.initFrustum(camera));
    EXPECT_FALSE(frustum.isOutOfFrustum(box));
}

TEST_F(Frustums, CullsAxisAlignedBoxesOutsideAnOrthographicVolume)
{
    struct Case
    {
        const char* name;
        Vec3 min;
        Vec3 max;
        bool out;
    };
    // Touching an edge counts as inside: a box whose y reaches 320 exactly is kept, and the right
    // boundary falls between 479.99 and 480.01. The far plane is at z -1024, so a box reaching
    // down to -1000 is kept.
    const Case cases[] = {
        {"right of the volume", {500, 0, 0}, {600, 10, 10}, true},
        {"across the right edge", {470, 0, 0}, {600, 10, 10}, false},
        {"a hair right of the right edge", {480.01f, 0, 0}, {600, 10, 10}, true},
        {"a hair across the right edge", {479.99f, 0, 0}, {600, 10, 10}, false},
        {"left of the volume", {-600, 0, 0}, {-500, 10, 10}, true},
        {"a hair across the left edge", {-600, 0, 0}, {-479.99f, 10, 10}, false},
        {"above", {0, 330, 0}, {10, 400, 10}, true},
        {"touching the top edge", {0, 320, 0}, {10, 400, 10}, false},
        {"below", {0, -400, 0}, {10, -330, 10}, true},
        {"touching the bottom edge", {0, -400, 0}, {10, -320, 10}, false},
        {"across the bottom edge", {0, -400, 0}, {10, -300, 10}, false},
        {"inside", {-10, -10, -10}, {10, 10, 10}, false},
        {"larger than the volume", {-1e4f, -1e4f, -1e4f}, {1e4f, 1e4f, 1e4f}, false},
        {"beyond the far plane", {0, 0, -2000}, {10, 10, -1500}, true},
        {"across the far plane", {0, 0, -2000}, {10, 10, -1000}, false},
        // The near test works at clip z = -w, which lies at z = 3072 here, well behind the true near plane.
        {"before the true near plane is still kept", {0, 0, 1100}, {10, 10, 3000}, false},
        {"before the loose near plane", {0, 0, 3100}, {10, 10, 3200}, true},
    };
    engine::Camera* camera = screenCamera();
    Frustum frustum;
    frustum.initFrustum(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frustum.isOutOfFrustum(AABB(c.min, c.max)), c.out);
    }
}

TEST_F(Frustums, ClipZOffTestsOnlyTheSidePlanes)
{
    struct Case
    {
        const char* name;
        Vec3 min;
        Vec3 max;
        bool outWithClipZ;
        bool outWithoutClipZ;
    };
    // Boxes that are outside only in depth survive once clip z is off; a box outside a side plane
    // is culled either way.
    const Case cases[] = {
        {"beyond the far plane", {0, 0, -2000}, {10, 10, -1500}, true, false},
        {"before the near plane", {0, 0, 3100}, {10, 10, 3200}, true, false},
        {"right of the volume", {500, 0, 0}, {600, 10, 10}, true, true},
        {"above and beyond far", {0, 330, -2000}, {10, 400, -1500}, true, true},
        {"inside", {-10, -10, -10}, {10, 10, 10}, false, false},
    };
    engine::Camera* camera = screenCamera();
    Frustum frustum;
    frustum.initFrustum(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The planes are read once and only the flag changes between the two checks, so the flag
        // chooses which planes are tested without rebuilding them.
        frustum.setClipZ(true);
        EXPECT_EQ(frustum.isOutOfFrustum(AABB(c.min, c.max)), c.outWithClipZ);
        frustum.setClipZ(false);
        EXPECT_FALSE(frustum.isClipZ());
        EXPECT_EQ(frustum.isOutOfFrustum(AABB(c.min, c.max)), c.outWithoutClipZ);
    }
}

TEST_F(Frustums, CullsOrientedBoxesByTheirInnermostCorner)
{
    constexpr float kQuarterPi = 0.78539816f;
    struct Case
    {
        const char* name;
        Vec3 center;
        float angle;
        Vec3 extents;
        bool out;
    };
    // A 45-degree box with half extents 10 reaches 14.14 from its centre along x.
    const Case cases[] = {
        {"aligned, right of the volume", {495, 0, 0}, 0.0f, {10, 10, 10}, true},
        {"aligned, across the right edge", {478, 0, 0}, 0.0f, {10, 10, 10}, false},
        {"aligned, across the left edge", {-478, 0, 0}, 0.0f, {10, 10, 10}, false},
        {"turned, corner reaches back inside", {492, 0, 0}, kQuarterPi, {10, 10, 10}, false},
        {"turned, wholly right of the volume", {496, 0, 0}, kQuarterPi, {10, 10, 10}, true},
        {"turned, across the top edge", {0, 332, 0}, kQuarterPi, {10, 10, 10}, false},
        {"turned, wholly above", {0, 336, 0}, kQuarterPi, {10, 10, 10}, true},
        {"half turn, across the right edge", {478, 0, 0}, 4.0f * kQuarterPi, {10, 10, 10}, false},
        {"aligned, beyond the far plane", {0, 0, -1100}, 0.0f, {10, 10, 10}, true},
        {"aligned, inside", {0, 0, 0}, 0.0f, {100, 100, 100}, false},
    };
    // Worked numbers: a box at 492 reaches 492 - 14.14 = 477.86, inside the edge at 480, while at
    // 496 it reaches only 481.86 and is culled. The top edge at 320 splits 332 and 336 the same
    // way, and a half turn leaves the aligned reach of 10, so 478 - 10 = 468 is kept.
    engine::Camera* camera = screenCamera();
    Frustum frustum;
    frustum.initFrustum(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frustum.isOutOfFrustum(makeObb(c.center, c.angle, c.extents)), c.out);
    }
    frustum.setClipZ(false);
    // With clip z off, the oriented box beyond the far plane at z -1100 is kept, so oriented boxes
    // follow the flag as well.
    EXPECT_FALSE(frustum.isOutOfFrustum(makeObb(Vec3(0.0f, 0.0f, -1100.0f), 0.0f, Vec3(10.0f, 10.0f, 10.0f))));
}

TEST_F(Frustums, CullsAxisAlignedBoxesOutsideAPerspectiveVolume)
{
    struct Case
    {
        const char* name;
        Vec3 min;
        Vec3 max;
        bool out;
    };
    // 90 degrees, square: at distance d the volume spans -d..d in x and y; depth 1..100.
    const Case cases[] = {
        {"in view", {0, 0, -6}, {1, 1, -5}, false},
        {"right of the volume", {6, 0, -5.5f}, {7, 1, -5}, true},
        {"across the right side", {4, 0, -5.5f}, {7, 1, -5}, false},
        {"below the volume", {0, -7, -5.5f}, {1, -6, -5}, true},
        {"behind the camera", {-1, -1, 1}, {1, 1, 2}, true},
        {"beyond the far plane", {-1, -1, -200}, {1, 1, -150}, true},
        {"across the far plane", {-1, -1, -200}, {1, 1, -50}, false},
    };
    // At depth 5.5 the side planes are x = ±5.5, so the box from x 6 is culled and the one from x
    // 4 crosses the right side. The far plane at 100 culls z -200..-150, and the near plane at 1
    // culls the box at positive z behind the camera.
    engine::Camera* camera = engine::Camera::createPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    Frustum frustum;
    frustum.initFrustum(camera);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(frustum.isOutOfFrustum(AABB(c.min, c.max)), c.out);
    }
}
