/*
 * Tests that each engine joint type, once added to a world and the world updated, builds the
 * matching Chipmunk constraints between the two bodies' library bodies, with the parameters it was
 * given, and that its getters agree with the library. The fixture places two boxes at (0, 0) and
 * (40, 30) and steps the world once. Its enter helper adds a joint and steps again, because the
 * constraints are built only at that update. The other tests cover setters called before the
 * constraints exist, the fixed joint's two constraints and its moving of the nodes, and who owns a
 * joint when a body goes or when the joint leaves its world.
 */
#include "engine/physics/PhysicsJoint.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"

#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using namespace engine;

namespace {

// Fixture whose two boxes are the bodies every joint in these tests links, with anchor distances
// that give round numbers.
class PhysicsJoints : public testsupport::PhysicsWorldStage
{
protected:
    // Steps the world by zero time, so the boxes are in the world at exactly the positions given
    // before any joint measures distances between them.
    void SetUp() override
    {
        PhysicsWorldStage::SetUp();
        a = addBox(Vec2(0.0f, 0.0f));
        b = addBox(Vec2(40.0f, 30.0f));
        world->update(0.0f);
    }

    // The joint enters the world at its next update.
    template <class Joint> Joint* enter(Joint* joint)
    {
        world->addJoint(joint);
        world->update(0.0f);
        return joint;
    }

    // Body A at the origin and body B at (40, 30), 50 apart; the first test rebuilds both for each
    // of its cases.
    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
};

// Copies the float's bytes into an integer so two values can be compared bit for bit, with no
// tolerance; memcpy avoids reading a float through an integer pointer.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Narrows the library's double to float first, so it can be matched exactly against float
// constants such as FLT_MAX.
uint32_t bitsOf(double value)
{
    return bitsOf(static_cast<float>(value));
}

TEST_F(PhysicsJoints, EveryKindMakesItsConstraintWithTheGivenParameters)
{
    // One joint kind: how to build it, the library's type test for its constraint, and the values
    // to check.
    struct Case
    {
        const char* name;
        std::function<PhysicsJoint*(PhysicsBody*, PhysicsBody*)> make;
        cpBool (*isKind)(const cpConstraint*);
        // Reads the library's values and the joint's getters of the same parameters, in pairs.
        std::function<std::vector<double>(PhysicsJoint*, cpConstraint*)> read;
        // Same length and order as the values read returns, checked one by one within 1e-4.
        std::vector<double> expected;
    };
    // Body A at (0, 0), body B at (40, 30): the anchors' world distance is 50.
    const Case cases[] = {
        {"pin on a world pivot",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2(10, 0)); },
         cpConstraintIsPivotJoint,
         [](PhysicsJoint*, cpConstraint* c) {
             // The world pivot (10, 0) becomes (10, 0) in A's frame and (10 - 40, 0 - 30) = (-30,
             // -30) in B's frame, since neither body is turned.
             return std::vector<double>{cpPivotJointGetAnchorA(c).x, cpPivotJointGetAnchorB(c).x,
                                        cpPivotJointGetAnchorB(c).y};
         },
         {10.0, -30.0, -30.0}},
        {"pin on two anchors",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2(1, 2), Vec2(3, 4)); },
         cpConstraintIsPivotJoint,
         [](PhysicsJoint*, cpConstraint* c) {
             return std::vector<double>{cpPivotJointGetAnchorA(c).x, cpPivotJointGetAnchorA(c).y,
                                        cpPivotJointGetAnchorB(c).x, cpPivotJointGetAnchorB(c).y};
         },
         {1.0, 2.0, 3.0, 4.0}},
        {"limit",
         [](PhysicsBody* x, PhysicsBody* y) {
             // Min 10 and max 50 are given outright here, so no distance is measured.
             return PhysicsJointLimit::construct(x, y, Vec2(1, 2), Vec2(3, 4), 10, 50);
         },
         cpConstraintIsSlideJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* limit = static_cast<PhysicsJointLimit*>(j);
             return std::vector<double>{
                 cpSlideJointGetMin(c),       limit->getMin(),      cpSlideJointGetMax(c),       limit->getMax(),
                 cpSlideJointGetAnchorA(c).y, limit->getAnchr1().y, cpSlideJointGetAnchorB(c).x, limit->getAnchr2().x};
         },
         {10, 10, 50, 50, 2, 2, 3, 3}},
        {"limit up to the present distance",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointLimit::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
         cpConstraintIsSlideJoint,
         [](PhysicsJoint*, cpConstraint* c) {
             // With no min or max given, min is 0 and max is the anchors' present distance,
             // sqrt(40² + 30²) = 50.
             return std::vector<double>{cpSlideJointGetMin(c), cpSlideJointGetMax(c)};
         },
         {0, 50}},
        {"limit up to the present distance of anchors off the bodies' centres",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointLimit::construct(x, y, Vec2(10, 0), Vec2::ZERO); },
         cpConstraintIsSlideJoint,
         [](PhysicsJoint*, cpConstraint* c) {
             // The anchors' offset is (40 - 10, 30 - 0) = (30, 30), so max is sqrt(900 + 900),
             // about 42.43.
             return std::vector<double>{cpSlideJointGetMin(c), cpSlideJointGetMax(c)};
         },
         // From (10, 0) on body A to (40, 30) on body B.
         {0, std::sqrt(1800.0)}},
        {"distance",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointDistance::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
         cpConstraintIsPinJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             // The kept distance is measured at the update: 50 between the two centres.
             return std::vector<double>{cpPinJointGetDist(c), static_cast<PhysicsJointDistance*>(j)->getDistance()};
         },
         {50, 50}},
        {"spring",
         [](PhysicsBody* x, PhysicsBody* y) {
             // No rest length is given, so both the library and the getter report the present
             // distance, 50, beside stiffness 7 and damping 0.5.
             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 7, 0.5f);
         },
         cpConstraintIsDampedSpring,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* spring = static_cast<PhysicsJointSpring*>(j);
             return std::vector<double>{cpDampedSpringGetRestLength(c), spring->getRestLength(),
                                        cpDampedSpringGetStiffness(c),  spring->getStiffness(),
                                        cpDampedSpringGetDamping(c),    spring->getDamping(),
                                        cpDampedSpringGetAnchorA(c).x,  spring->getAnchr1().x,
                                        cpDampedSpringGetAnchorB(c).y,  spring->getAnchr2().y};
         },
         {50, 50, 7, 7, 0.5, 0.5, 0, 0, 0, 0}},
        {"groove",
         [](PhysicsBody* x, PhysicsBody* y) {
             // The groove runs from (-5, 0) to (5, 0) on body A, and body B's anchor is (0, 1);
             // the check reads the groove's x ends and the anchor's y.
             return PhysicsJointGroove::construct(x, y, Vec2(-5, 0), Vec2(5, 0), Vec2(0, 1));
         },
         cpConstraintIsGrooveJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* groove = static_cast<PhysicsJointGroove*>(j);
             return std::vector<double>{cpGrooveJointGetGrooveA(c).x, groove->getGrooveA().x,
                                        cpGrooveJointGetGrooveB(c).x, groove->getGrooveB().x,
                                        cpGrooveJointGetAnchorB(c).y, groove->getAnchr2().y};
         },
         {-5, -5, 5, 5, 1, 1}},
        {"rotary spring at rest at the present relative angle",
         [](PhysicsBody* x, PhysicsBody* y) {
             // Turned clockwise in the engine's degrees: 0.25 rad in the library's sense.
             y->getNode()->setRotation(static_cast<float>(-0.25 * 180.0 / M_PI));
             // About -14.32 engine degrees on body B gives a rest angle of 0.25, while 3 and 0.25
             // are the stiffness and damping.
             return PhysicsJointRotarySpring::construct(x, y, 3, 0.25f);
         },
         cpConstraintIsDampedRotarySpring,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* spring = static_cast<PhysicsJointRotarySpring*>(j);
             return std::vector<double>{cpDampedRotarySpringGetRestAngle(c), spring->getRestAngle(),
                                        cpDampedRotarySpringGetStiffness(c), spring->getStiffness(),
                                        cpDampedRotarySpringGetDamping(c),   spring->getDamping()};
         },
         {0.25, 0.25, 3, 3, 0.25, 0.25}},
        {"rotary limit",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y, -1, 2); },
         cpConstraintIsRotaryLimitJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* limit = static_cast<PhysicsJointRotaryLimit*>(j);
             return std::vector<double>{cpRotaryLimitJointGetMin(c), limit->getMin(), cpRotaryLimitJointGetMax(c),
                                        limit->getMax()};
         },
         {-1, -1, 2, 2}},
        {"rotary limit without limits",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y); },
         cpConstraintIsRotaryLimitJoint,
         [](PhysicsJoint*, cpConstraint* c) {
             // Built with no limits, both min and max read 0.
             return std::vector<double>{cpRotaryLimitJointGetMin(c), cpRotaryLimitJointGetMax(c)};
         },
         {0, 0}},
        {"ratchet",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRatchet::construct(x, y, 0.5f, 0.125f); },
         cpConstraintIsRatchetJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* ratchet = static_cast<PhysicsJointRatchet*>(j);
             // Phase 0.5 and ratchet 0.125 pass straight through, and the ratchet's angle starts
             // at 0.
             return std::vector<double>{cpRatchetJointGetPhase(c),   ratchet->getPhase(),
                                        cpRatchetJointGetRatchet(c), ratchet->getRatchet(),
                                        cpRatchetJointGetAngle(c),   ratchet->getAngle()};
         },
         {0.5, 0.5, 0.125, 0.125, 0, 0}},
        {"gear",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0.5f, 3); },
         cpConstraintIsGearJoint,
         [](PhysicsJoint* j, cpConstraint* c) {
             auto* gear = static_cast<PhysicsJointGear*>(j);
             return std::vector<double>{cpGearJointGetPhase(c), gear->getPhase(), cpGearJointGetRatio(c),
                                        gear->getRatio()};
         },
         {0.5, 0.5, 3, 3}},
        {"motor",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointMotor::construct(x, y, 4); },
         cpConstraintIsSimpleMotor,
         [](PhysicsJoint* j, cpConstraint* c) {
             return std::vector<double>{cpSimpleMotorGetRate(c), static_cast<PhysicsJointMotor*>(j)->getRate()};
         },
         {4, 4}},
    };
    // TearDown then SetUp gives each case a fresh world and fresh boxes, so neither an earlier
    // joint nor the rotation set in the rotary spring case carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The constraint is read only after enter, since it is built at the world's update.
        PhysicsJoint* joint = enter(c.make(a, b));
        ASSERT_EQ(world, joint->getWorld());
        // Each of these kinds makes a single constraint; the fixed joint, with two, has its own
        // test.
        ASSERT_EQ(1u, joint->getConstraints().size());
        cpConstraint* constraint = joint->getConstraints().front();
        EXPECT_TRUE(c.isKind(constraint));
        EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), constraint));
        EXPECT_EQ(a->getCPBody(), cpConstraintGetBodyA(constraint));
        EXPECT_EQ(b->getCPBody(), cpConstraintGetBodyB(constraint));
        // The default force limit compares equal to FLT_MAX only after both sides are narrowed to
        // float.
        EXPECT_EQ(bitsOf(FLT_MAX), bitsOf(cpConstraintGetMaxForce(constraint)));
        // The library's error bias must match this fixed float bit pattern exactly for every kind.
        EXPECT_EQ(0x38743A79u, bitsOf(cpConstraintGetErrorBias(constraint)));
        const std::vector<double> values = c.read(joint, constraint);
        ASSERT_EQ(c.expected.size(), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // The tolerance absorbs float-to-double widening and the square roots in the measured
            // distances.
            EXPECT_NEAR(c.expected[i], values[i], 1e-4) << "value " << i;
        }
    }
}

TEST_F(PhysicsJoints, SettersBeforeTheConstraintsExistAreHandedOverInOrder)
{
    // Not yet in a world, so its setters and getters work on values stored on the joint.
    auto* limit = PhysicsJointLimit::construct(a, b, Vec2::ZERO, Vec2::ZERO, 10, 50);
    // Before the constraints exist, a getter whose setter was never called reads 0.
    EXPECT_EQ(0.0f, limit->getMax());
    limit->setMin(5);
    EXPECT_EQ(5.0f, limit->getMin());
    limit->setMax(60);
    // A second call to the same setter replaces the first, so 70 is what the library later
    // receives.
    limit->setMax(70);
    EXPECT_EQ(70.0f, limit->getMax());
    limit->setMaxForce(100);
    // Before the constraints exist, the force getter still reports the default FLT_MAX, not the
    // stored 100.
    EXPECT_EQ(FLT_MAX, limit->getMaxForce());
    // At this update the stored calls are applied: min 5, max 70 over the constructor's 50, and
    // force 100.
    enter(limit);
    cpConstraint* slide = limit->getConstraints().front();
    EXPECT_EQ(5.0, cpSlideJointGetMin(slide));
    EXPECT_EQ(70.0, cpSlideJointGetMax(slide));
    EXPECT_EQ(100.0, cpConstraintGetMaxForce(slide));
    EXPECT_EQ(100.0f, limit->getMaxForce());

    // Once the constraints exist, setters reach the library at once.
    limit->setMin(7);
    limit->setMaxForce(200);
    EXPECT_EQ(7.0, cpSlideJointGetMin(slide));
    EXPECT_EQ(7.0f, limit->getMin());
    EXPECT_EQ(200.0, cpConstraintGetMaxForce(slide));

    // Without a world, enabling only stores the flag.
    auto* loose = PhysicsJointMotor::construct(a, b, 1);
    // This joint was never added, so it has no world to enter.
    loose->setEnable(true);
    EXPECT_TRUE(loose->isEnabled());
    EXPECT_EQ(nullptr, loose->getWorld());
    // An update does not build constraints for a joint the world was never given.
    world->update(0.0f);
    EXPECT_TRUE(loose->getConstraints().empty());
    // Enabling and disabling a joint of a world moves it in and out.
    enter(loose);
    // Disabling takes the joint out of the world; it keeps its constraint, but the space no longer
    // holds it.
    loose->setEnable(false);
    EXPECT_EQ(nullptr, loose->getWorld());
    EXPECT_FALSE(cpSpaceContainsConstraint(world->getSpace(), loose->getConstraints().front()));
    // Now out of every world, the joint is this test's to delete.
    delete loose;
}

TEST_F(PhysicsJoints, FixedJointHoldsTheBodiesWithTwoConstraintsAndStopsTheirCollision)
{
    // Fixed at the world point (20, 10), halfway along neither axis but between both boxes.
    auto* fixed = PhysicsJointFixed::construct(a, b, Vec2(20.0f, 10.0f));
    // The nodes move when the world takes the joint in, not before.
    EXPECT_TRUE(Vec2(40.0f, 30.0f).equals(b->getNode()->getPosition()));
    EXPECT_TRUE(fixed->isCollisionEnabled());
    enter(fixed);
    // Entering moves both nodes onto the fixed point, so the pivot starts with no error.
    EXPECT_TRUE(Vec2(20.0f, 10.0f).equals(a->getNode()->getPosition()));
    EXPECT_TRUE(Vec2(20.0f, 10.0f).equals(b->getNode()->getPosition()));
    // Collision between the two bodies is turned off once the joint is in the world.
    EXPECT_FALSE(fixed->isCollisionEnabled());
    ASSERT_EQ(2u, fixed->getConstraints().size());
    cpConstraint* pivot = fixed->getConstraints()[0];
    cpConstraint* gear = fixed->getConstraints()[1];
    EXPECT_TRUE(cpConstraintIsPivotJoint(pivot));
    EXPECT_TRUE(cpConstraintIsGearJoint(gear));
    // Phase 0 and ratio 1 hold the two bodies' relative angle where it is.
    EXPECT_EQ(0.0, cpGearJointGetPhase(gear));
    EXPECT_EQ(1.0, cpGearJointGetRatio(gear));
    for (cpConstraint* constraint : fixed->getConstraints()) {
        EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), constraint));
        EXPECT_EQ(0x38743A79u, bitsOf(cpConstraintGetErrorBias(constraint)));
    }
    // A force limit reaches both.
    fixed->setMaxForce(10);
    // The gear, the second constraint, is checked here to show the limit was not set on the pivot
    // alone.
    EXPECT_EQ(10.0, cpConstraintGetMaxForce(gear));
}

TEST_F(PhysicsJoints, BodyDeletesItsJointsWhenItGoes)
{
    // One joint in the world, one never added; one linking the body to itself is refused.
    PhysicsBody* loose = nullptr;
    {
        // The pool is released at the end of this scope; the retain keeps the body alive, so the
        // release below drops the last reference.
        AutoreleasePool scoped;
        loose = PhysicsBody::createBox(Size(2, 2));
        loose->retain();
    }
    auto* inWorld = enter(PhysicsJointPin::construct(a, loose, Vec2::ZERO));
    // Linking a body to itself returns null and adds no joint.
    EXPECT_EQ(nullptr, PhysicsJointGear::construct(loose, loose, 0, 1));
    // This motor is built but never added to the world.
    PhysicsJointMotor::construct(b, loose, 1);
    ASSERT_EQ(1u, a->getJoints().size());
    ASSERT_EQ(world, inWorld->getWorld());
    // After the body goes, neither box's joint list nor the world holds either joint.
    loose->release();
    EXPECT_TRUE(a->getJoints().empty());
    EXPECT_TRUE(b->getJoints().empty());
    EXPECT_TRUE(world->getAllJoints().empty());
    // Stepping afterwards checks the world runs with the joints gone.
    world->update(1.0f / 60.0f);
}

TEST_F(PhysicsJoints, AJointTakenOutWithoutBeingDestroyedIsItsHolders)
{
    // Out of every world a joint is in no body's list either: neither the world nor a body that goes deletes it, and
    // whoever holds it gives it back or deletes it.
    struct Case
    {
        const char* name;
        // Takes the entered joint out of its world in one of three ways, without destroying it.
        std::function<void(PhysicsJoint*)> takeOut;
    };
    const Case cases[] = {
        {"switched off",
         [](PhysicsJoint* joint) {
             joint->setEnable(true);
             joint->setEnable(false);
             // Without a world, switching it on again only stores the flag.
             joint->setEnable(true);
         }},
        {"taken out of its world", [](PhysicsJoint* joint) { joint->removeFromWorld(); }},
        {"taken out with all the world's joints", [&](PhysicsJoint*) { world->removeAllJoints(false); }},
    };
    // True only if the joint has constraints and the space holds every one; a joint with none
    // reads false.
    const auto constraintsIn = [&](PhysicsJoint* joint) {
        for (cpConstraint* constraint : joint->getConstraints()) {
            if (!cpSpaceContainsConstraint(world->getSpace(), constraint)) {
                return false;
            }
        }
        return !joint->getConstraints().empty();
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A pin at (20, 15), midway between the two box centres.
        PhysicsJoint* joint = enter(PhysicsJointPin::construct(a, b, Vec2(20.0f, 15.0f)));
        each.takeOut(joint);
        // The step follows each removal so that any change the world defers to its update has been
        // made before the checks.
        world->update(1.0f / 60.0f);
        EXPECT_EQ(nullptr, joint->getWorld());
        EXPECT_TRUE(world->getAllJoints().empty());
        EXPECT_TRUE(a->getJoints().empty());
        EXPECT_TRUE(b->getJoints().empty());
        EXPECT_FALSE(constraintsIn(joint));
        // Given back, it enters again with the constraints it kept.
        enter(joint);
        EXPECT_TRUE(constraintsIn(joint));
        EXPECT_EQ(std::vector<PhysicsJoint*>{joint}, a->getJoints());
        EXPECT_EQ(std::vector<PhysicsJoint*>{joint}, b->getJoints());
        // Taken out again, it is deleted by its holder alone, here.
        joint->removeFromWorld();
        // Deleted by the test after leaving the world; the step after it runs the world without
        // the joint.
        delete joint;
        world->update(1.0f / 60.0f);
    }
}

} // namespace
