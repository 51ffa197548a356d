#include "engine/actions/CameraActions.h"

#include "engine/actions/TimeActions.h"
#include "engine/util/Mat4.h"

#include "ActionProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using engine::ActionCamera;
using engine::Mat4;
using engine::Node;
using engine::OrbitCamera;
using engine::ReverseTime;
using engine::Size;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr float kEyeUnit = 1.1920929e-7f;
const float kUnset = std::numeric_limits<float>::quiet_NaN();

class Cameras : public actiontest::ActionStage
{
protected:
    // A node of 100 x 50 with the given anchor, standing at its anchor point so that its own transform is the
    // identity and its transform to the parent is the additional one alone.
    static Node* card(const Vec2& anchor)
    {
        Node* n = node();
        n->setContentSize(Size(100, 50));
        n->setAnchorPoint(anchor);
        n->setPosition(n->getAnchorPointInPoints());
        return n;
    }

    // Where the node's additional transform takes a point of the node.
    static Vec3 seen(Node* n, const Vec3& point)
    {
        Vec3 out;
        n->getNodeToParentTransform().transformPoint(point, &out);
        return out;
    }
};

#define EXPECT_VEC3_NEAR(ex, ey, ez, v, tolerance)                                                                     \
    do {                                                                                                               \
        const Vec3 v_ = (v);                                                                                           \
        EXPECT_NEAR((ex), v_.x, (tolerance));                                                                          \
        EXPECT_NEAR((ey), v_.y, (tolerance));                                                                          \
        EXPECT_NEAR((ez), v_.z, (tolerance));                                                                          \
    } while (0)

TEST_F(Cameras, OrbitTurnsTheNodeAboutItsAnchor)
{
    // A quarter turn down from the z axis over the run: at the end the eye looks along -x and the node is edge-on.
    for (const Vec2& anchor : {Vec2(0, 0), Vec2(0.5f, 0.5f), Vec2(1, 0)}) {
        SCOPED_TRACE(anchor.x * 100 + anchor.y);
        Node* target = card(anchor);
        OrbitCamera* orbit = OrbitCamera::create(1.0f, 1.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f);
        orbit->startWithTarget(target);
        const Vec2 a = target->getAnchorPointInPoints();

        // At the start the eye is on the z axis: the node is seen face-on, unmoved.
        orbit->update(0.0f);
        EXPECT_VEC3_NEAR(100, 50, 0, seen(target, Vec3(100, 50, 0)), 1e-3f);

        // Edge-on: every x of the node collapses onto the anchor's, y stays, and depth runs along the old x.
        orbit->update(1.0f);
        for (const Vec3& corner : {Vec3(0, 0, 0), Vec3(100, 0, 0), Vec3(100, 50, 0), Vec3(0, 50, 0)}) {
            const Vec3 s = seen(target, corner);
            EXPECT_NEAR(a.x, s.x, 1e-3f);
            EXPECT_NEAR(corner.y, s.y, 1e-3f);
            EXPECT_NEAR(corner.x - a.x, s.z, 1e-3f);
        }
    }

    // With the anchor at the origin the look-at matrix alone is the node's additional transform.
    Node* plain = card(Vec2(0, 0));
    ActionCamera* camera = OrbitCamera::create(1.0f, 1.0f, 0.0f, 30.0f, 0.0f, 45.0f, 0.0f);
    camera->startWithTarget(plain);
    camera->setCenter(Vec3(1, 2, 3));
    camera->setEye(Vec3(1, 2, 4));
    Mat4 lookAt;
    Mat4::createLookAt(Vec3(1, 2, 4), Vec3(1, 2, 3), Vec3(0, 1, 0), &lookAt);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(lookAt.m[i], plain->getNodeToParentTransform().m[i]) << i;
    }
}

TEST_F(Cameras, OrbitTakesItsUnsetParametersFromTheEyeAtStart)
{
    // The default eye (0, 0, 2^-23) is radius 1, zenith 0, azimuth 0: the view stays face-on.
    Node* target = card(Vec2(0, 0));
    OrbitCamera* fromDefault = OrbitCamera::create(1.0f, kUnset, 0.0f, kUnset, 0.0f, kUnset, 0.0f);
    fromDefault->startWithTarget(target);
    fromDefault->update(0.5f);
    EXPECT_VEC3_NEAR(100, 50, -kEyeUnit, seen(target, Vec3(100, 50, 0)), 1e-4f);

    // An eye 3 points out along -x: radius 3 * 2^23, zenith 90, azimuth 180 (the x < 0 branch). The orbit then
    // holds that eye: the node is seen edge-on from -x, its +x running away from the viewer, 3 points away.
    OrbitCamera* fromEye = OrbitCamera::create(1.0f, kUnset, 0.0f, kUnset, 0.0f, kUnset, 0.0f);
    fromEye->setEye(-3, 0, 0);
    fromEye->startWithTarget(target);
    fromEye->update(0.5f);
    EXPECT_VEC3_NEAR(0, 50, -13, seen(target, Vec3(10, 50, 0)), 1e-3f);
    float radius, zenith, azimuth;
    fromEye->computeOrbitCoordinates(&radius, &zenith, &azimuth);
    EXPECT_NEAR(3.0f * 8388608.0f, radius, 4.0f);
    EXPECT_NEAR(1.5707964f, zenith, 1e-5f);
    EXPECT_NEAR(3.1415927f, azimuth, 1e-5f);

    // Only the unset ones are taken: the radius given here (1) keeps the eye a hair's breadth away.
    OrbitCamera* radiusGiven = OrbitCamera::create(1.0f, 1.0f, 0.0f, kUnset, 0.0f, kUnset, 0.0f);
    radiusGiven->setEye(-3, 0, 0);
    radiusGiven->startWithTarget(target);
    radiusGiven->update(0.5f);
    EXPECT_VEC3_NEAR(0, 50, -10, seen(target, Vec3(10, 50, 0)), 1e-3f);

    // A clone repeats the parameters as they stand: still unset before the first start, taken after it.
    OrbitCamera* before = OrbitCamera::create(1.0f, kUnset, 0.0f, kUnset, 0.0f, kUnset, 0.0f);
    OrbitCamera* unsetCopy = before->clone();
    OrbitCamera* takenCopy = fromEye->clone();
    Node* other = card(Vec2(0, 0));
    unsetCopy->startWithTarget(other);
    unsetCopy->update(1.0f);
    EXPECT_VEC3_NEAR(10, 50, -kEyeUnit, seen(other, Vec3(10, 50, 0)), 1e-4f);
    takenCopy->startWithTarget(other);
    takenCopy->update(1.0f);
    EXPECT_VEC3_NEAR(0, 50, -13, seen(other, Vec3(10, 50, 0)), 1e-3f);
}

TEST_F(Cameras, CopiesReversesAndSettersWithoutTarget)
{
    // A plain camera's copy starts afresh: duration 0 and the default vectors, whatever this one held.
    auto* camera = new ActionCamera();
    camera->autorelease();
    camera->setEye(5, 6, 7);
    camera->setUp(Vec3(1, 0, 0));
    ActionCamera* copy = camera->clone();
    EXPECT_EQ(0.0f, copy->getDuration());
    Node* target = card(Vec2(0, 0));
    copy->startWithTarget(target);
    copy->setCenter(Vec3(0, 0, 0));
    EXPECT_VEC3_NEAR(100, 50, -kEyeUnit, seen(target, Vec3(100, 50, 0)), 1e-4f);

    // Setters before a target store only; neither the start nor restoreDefaults applies anything.
    Node* later = card(Vec2(0, 0));
    auto* idle = new ActionCamera();
    idle->autorelease();
    idle->setEye(-3, 0, 0);
    idle->startWithTarget(later);
    EXPECT_TRUE(later->getNodeToParentTransform().isIdentity());
    idle->restoreDefaults();
    EXPECT_TRUE(later->getNodeToParentTransform().isIdentity());
    // The next setter applies the default eye again, not the one set before.
    idle->setUp(Vec3(0, 1, 0));
    EXPECT_VEC3_NEAR(100, 50, -kEyeUnit, seen(later, Vec3(100, 50, 0)), 1e-4f);

    // The reverse runs a copy backwards: the orbit's end comes first.
    OrbitCamera* orbit = OrbitCamera::create(2.0f, 1.0f, 0.0f, 0.0f, 90.0f, 0.0f, 0.0f);
    auto* back = dynamic_cast<ReverseTime*>(orbit->reverse());
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(2.0f, back->getDuration());
    Node* turned = card(Vec2(0, 0));
    back->startWithTarget(turned);
    back->update(0.0f);
    EXPECT_NEAR(0.0f, seen(turned, Vec3(100, 50, 0)).x, 1e-3f);
    back->update(1.0f);
    EXPECT_NEAR(100.0f, seen(turned, Vec3(100, 50, 0)).x, 1e-3f);
}

} // namespace
