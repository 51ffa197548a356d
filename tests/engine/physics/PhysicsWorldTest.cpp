#include "engine/physics/PhysicsWorld.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"

#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <new>
#include <string>
#include <vector>

using engine::PhysicsBody;
using engine::PhysicsJointPin;
using engine::PhysicsWorld;
using engine::Size;
using engine::Vec2;

namespace {

// Writes down the time of every per-frame update the world gives it.
class CountingBody : public PhysicsBody
{
public:
    static CountingBody* create()
    {
        auto* body = new (std::nothrow) CountingBody();
        body->init();
        body->autorelease();
        return body;
    }
    void update(float delta) override
    {
        updates.push_back(delta);
        PhysicsBody::update(delta);
    }
    std::vector<float> updates;
};

class PhysicsWorlds : public testsupport::PhysicsWorldStage
{
};

TEST_F(PhysicsWorlds, StartsWithTheDefaults)
{
    PhysicsWorld* fresh = PhysicsWorld::construct(nullptr);
    ASSERT_NE(nullptr, fresh);
    EXPECT_TRUE(Vec2(0.0f, -98.0f).equals(fresh->getGravity()));
    EXPECT_EQ(-98.0, cpSpaceGetGravity(fresh->getSpace()).y);
    delete fresh;
    EXPECT_FLOAT_EQ(1.0f, world->getSpeed());
    EXPECT_EQ(1, world->getUpdateRate());
    EXPECT_EQ(1, world->getSubsteps());
    EXPECT_EQ(0, world->getFixedUpdateRate());
    EXPECT_TRUE(world->isAutoStep());
    EXPECT_EQ(scene, world->getScene());
    world->setGravity(Vec2(1.0f, -2.0f));
    EXPECT_EQ(-2.0, cpSpaceGetGravity(world->getSpace()).y);

    // Substeps other than 1 force the update rate to 1; 0 or less changes nothing.
    world->setUpdateRate(4);
    world->setSubsteps(0);
    EXPECT_EQ(1, world->getSubsteps());
    EXPECT_EQ(4, world->getUpdateRate());
    world->setSubsteps(1);
    EXPECT_EQ(4, world->getUpdateRate());
    world->setSubsteps(3);
    EXPECT_EQ(3, world->getSubsteps());
    EXPECT_EQ(1, world->getUpdateRate());
}

TEST_F(PhysicsWorlds, StepsInTheTimingModeItIsSetTo)
{
    struct Case
    {
        const char* name;
        std::function<void(PhysicsWorld*)> setup;
        std::vector<float> frames;
        // Library steps taken after each frame, the time of the last one, the bodies' per-frame updates.
        std::vector<unsigned> stepsAfterFrame;
        float lastStep;
        std::vector<float> bodyUpdates;
    };
    const float sixtieth = 1.0f / 60.0f;
    const Case cases[] = {
        {"defaults: one step per frame", [](PhysicsWorld*) {}, {0.02f, 0.03f}, {1, 2}, 0.03f, {0.02f, 0.03f}},
        {"update rate 3 gathers three frames",
         [](PhysicsWorld* w) { w->setUpdateRate(3); },
         {0.01f, 0.02f, 0.03f},
         {0, 0, 1},
         0.06f,
         {0.06f}},
        {"three substeps share the frame",
         [](PhysicsWorld* w) { w->setSubsteps(3); },
         {0.03f},
         {3},
         0.01f,
         {0.01f, 0.01f, 0.01f}},
        {"speed 2 doubles the step", [](PhysicsWorld* w) { w->setSpeed(2.0f); }, {0.02f}, {1}, 0.04f, {0.04f}},
        {"fixed rate 60: 0.04 s makes two steps and keeps the rest",
         [](PhysicsWorld* w) { w->setFixedUpdateRate(60); },
         {0.04f, 0.009f, 0.002f},
         {2, 2, 3},
         sixtieth,
         {}},
        {"fixed rate 4: a remainder of exactly one step waits for more time",
         [](PhysicsWorld* w) { w->setFixedUpdateRate(4); },
         {0.5f, 0.001f},
         {1, 2},
         0.25f,
         {}},
        {"fixed rate with speed 2",
         [](PhysicsWorld* w) {
             w->setFixedUpdateRate(60);
             w->setSpeed(2.0f);
         },
         {0.04f},
         {2},
         2.0f * sixtieth,
         {}},
        {"fixed rate after a stall runs a bounded number of steps and drops the rest",
         [](PhysicsWorld* w) { w->setFixedUpdateRate(60); },
         {1.0f, 0.01f},
         {PhysicsWorld::MAX_FIXED_STEPS_PER_FRAME, PhysicsWorld::MAX_FIXED_STEPS_PER_FRAME},
         sixtieth,
         {}},
        {"below the float epsilon nothing steps", [](PhysicsWorld*) {}, {FLT_EPSILON / 2.0f}, {0}, 0.0f, {}},
        {"the float epsilon itself steps", [](PhysicsWorld*) {}, {FLT_EPSILON}, {1}, FLT_EPSILON, {FLT_EPSILON}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        auto* body = CountingBody::create();
        addBox(Vec2(0.0f, 0.0f), Size(10.0f, 10.0f), body);
        c.setup(world);
        int pre = 0;
        int post = 0;
        world->setPreUpdateCallback([&] { ++pre; });
        world->setPostUpdateCallback([&] { ++post; });
        std::vector<unsigned> stepsAfterFrame;
        for (float frame : c.frames) {
            world->update(frame, false);
            stepsAfterFrame.push_back(steps());
        }
        EXPECT_EQ(c.stepsAfterFrame, stepsAfterFrame);
        if (steps() > 0) {
            EXPECT_NEAR(c.lastStep, cpSpaceGetCurrentTimeStep(world->getSpace()), 1e-6);
        }
        ASSERT_EQ(c.bodyUpdates.size(), body->updates.size());
        for (size_t i = 0; i < c.bodyUpdates.size(); ++i) {
            EXPECT_NEAR(c.bodyUpdates[i], body->updates[i], 1e-6f);
        }
        // Every frame runs the pre-update callback; the post-update one follows every frame that was not cut short.
        EXPECT_EQ(static_cast<int>(c.frames.size()), pre);
        const bool cutShort = c.frames.front() < FLT_EPSILON;
        EXPECT_EQ(cutShort ? 0 : static_cast<int>(c.frames.size()), post);
    }
}

TEST_F(PhysicsWorlds, StepRunsOneExactStepOnlyWithAutoStepOff)
{
    auto* body = CountingBody::create();
    addBox(Vec2::ZERO, Size(10.0f, 10.0f), body);
    int pre = 0;
    world->setPreUpdateCallback([&] { ++pre; });
    world->setUpdateRate(3);

    world->step(0.02f);
    EXPECT_EQ(0u, steps());
    EXPECT_EQ(0, pre);

    world->setAutoStep(false);
    world->step(0.02f);
    EXPECT_EQ(1u, steps());
    EXPECT_NEAR(0.02, cpSpaceGetCurrentTimeStep(world->getSpace()), 1e-7);
    EXPECT_TRUE(body->updates.empty());
    EXPECT_EQ(1, pre);
}

TEST_F(PhysicsWorlds, SceneStepsItsWorldOnlyWithAutoStepOn)
{
    addBox(Vec2::ZERO);
    scene->stepPhysicsAndNavigation(0.02f);
    EXPECT_EQ(1u, steps());
    world->setAutoStep(false);
    scene->stepPhysicsAndNavigation(0.02f);
    EXPECT_EQ(1u, steps());
}

TEST_F(PhysicsWorlds, QueuesBodyChangesUntilTheSpaceIsFree)
{
    struct Case
    {
        const char* name;
        // Runs with the space locked when the flag says so; the body was in the world and its space before.
        bool locked;
        std::function<void(PhysicsWorld*, PhysicsBody*)> action;
        bool inSpaceRightAfter;
        bool inSpaceAfterUpdate;
        bool inWorld;
    };
    const Case cases[] = {
        {"removal while free is at once", false, [](PhysicsWorld* w, PhysicsBody* b) { w->removeBody(b); }, false,
         false, false},
        {"removal while locked waits for the update", true, [](PhysicsWorld* w, PhysicsBody* b) { w->removeBody(b); },
         true, false, false},
        {"removal by tag", false, [](PhysicsWorld* w, PhysicsBody*) { w->removeBody(7); }, false, false, false},
        {"disabling while locked waits, and removing it too queues it once", true,
         [](PhysicsWorld* w, PhysicsBody* b) {
             b->setEnabled(false);
             w->removeBody(b);
         },
         true, false, false},
        {"removal then addition while locked cancel", true,
         [](PhysicsWorld* w, PhysicsBody* b) {
             w->removeBody(b);
             w->addBody(b);
         },
         true, true, true},
        {"disabling then enabling while locked cancel", true,
         [](PhysicsWorld*, PhysicsBody* b) {
             b->setEnabled(false);
             b->setEnabled(true);
         },
         true, true, true},
        {"removal of every body", true, [](PhysicsWorld* w, PhysicsBody*) { w->removeAllBodies(); }, true, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PhysicsBody* body = addBox(Vec2::ZERO);
        body->setTag(7);
        world->update(0.0f);
        ASSERT_TRUE(inSpace(body));
        const unsigned references = body->getReferenceCount();
        if (c.locked) {
            whileLocked([&] { c.action(world, body); });
        } else {
            c.action(world, body);
        }
        EXPECT_EQ(c.inSpaceRightAfter, inSpace(body));
        EXPECT_EQ(c.inWorld ? world : nullptr, body->getWorld());
        EXPECT_EQ(c.inWorld, world->getAllBodies().contains(body));
        // Out of the bodies list, a waiting body is held once by the queue.
        if (c.inSpaceRightAfter && !c.inWorld) {
            EXPECT_EQ(references, body->getReferenceCount());
        }
        world->update(0.0f);
        EXPECT_EQ(c.inSpaceAfterUpdate, inSpace(body));
    }
}

TEST_F(PhysicsWorlds, BodiesEnterTheSpaceAtTheNextUpdateOnlyWhenEnabled)
{
    PhysicsBody* ground = addBox(Vec2(0.0f, -100.0f));
    world->update(0.0f);

    // Added and removed again before the update: never in the space.
    PhysicsBody* brief = addBox(Vec2::ZERO);
    EXPECT_EQ(world, brief->getWorld());
    world->removeBody(brief);
    EXPECT_EQ(nullptr, brief->getWorld());
    world->update(0.0f);
    EXPECT_FALSE(inSpace(brief));

    // Added and removed while locked: the same.
    PhysicsBody* locked = PhysicsBody::createBox(Size(5.0f, 5.0f));
    whileLocked([&] {
        world->addBody(locked);
        world->removeBody(locked);
    });
    world->update(0.0f);
    EXPECT_FALSE(inSpace(locked));
    EXPECT_EQ(nullptr, locked->getWorld());

    // A disabled body stays in the bodies list but out of the space.
    PhysicsBody* off = addBox(Vec2(50.0f, 0.0f));
    off->setEnabled(false);
    world->update(0.0f);
    EXPECT_FALSE(inSpace(off));
    EXPECT_TRUE(world->getAllBodies().contains(off));

    // Two bodies of one tag: the first in the list goes.
    ground->setTag(3);
    off->setTag(3);
    EXPECT_EQ(ground, world->getBody(3));
    EXPECT_EQ(nullptr, world->getBody(99));
    world->removeBody(3);
    EXPECT_EQ(nullptr, ground->getWorld());
    EXPECT_EQ(world, off->getWorld());
    world->removeBody(99);
}

TEST_F(PhysicsWorlds, BodyMovesToAnotherWorld)
{
    PhysicsBody* body = addBox(Vec2::ZERO);
    world->update(0.0f);
    PhysicsWorld* other = PhysicsWorld::construct(nullptr);
    ASSERT_NE(nullptr, other);
    other->addBody(body);
    EXPECT_EQ(other, body->getWorld());
    EXPECT_FALSE(world->getAllBodies().contains(body));
    EXPECT_FALSE(inSpace(body));
    other->update(0.0f);
    EXPECT_TRUE(cpSpaceContainsBody(other->getSpace(), body->getCPBody()));
    delete other;
    EXPECT_EQ(nullptr, body->getWorld());
    EXPECT_EQ(nullptr, cpBodyGetSpace(body->getCPBody()));
}

TEST_F(PhysicsWorlds, ABodyMovingToAnotherWorldOutlivesTheListenersItsLeavingRuns)
{
    // Leaving its world ends the body's contacts; a separate listener takes it off its node, which leaves the old
    // world holding it alone as it lets go.
    PhysicsBody* body = addBox(Vec2::ZERO);
    PhysicsBody* touching = addBox(Vec2(4, 0));
    body->setContactTestBitmask(-1);
    touching->setContactTestBitmask(-1);
    auto* listener = engine::EventListenerPhysicsContact::create();
    listener->onContactSeparate = [body](engine::PhysicsContact&) {
        if (engine::Node* node = body->getNode()) {
            node->removeComponent(body);
        }
    };
    listen(listener);
    world->update(1.0f / 60.0f);
    world->update(1.0f / 60.0f);
    // Held by its node and its world alone.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    PhysicsWorld* other = PhysicsWorld::construct(nullptr);
    ASSERT_NE(nullptr, other);
    other->addBody(body);
    EXPECT_EQ(other, body->getWorld());
    EXPECT_EQ(nullptr, body->getNode());
    EXPECT_FALSE(world->getAllBodies().contains(body));
    delete other;
}

TEST_F(PhysicsWorlds, AStepAskedForInsideAStepOrAQueryIsNotRun)
{
    struct Case
    {
        const char* name;
        bool byUpdate;
    };
    const Case cases[] = {{"step", false}, {"update", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addBox(Vec2::ZERO);
        world->update(0.0f);
        const unsigned before = steps();
        testing::internal::CaptureStdout();
        whileLocked([&] {
            if (c.byUpdate) {
                world->update(1.0f / 60.0f, true);
            } else {
                world->setAutoStep(false);
                world->step(1.0f / 60.0f);
                world->setAutoStep(true);
            }
        });
        EXPECT_NE(testing::internal::GetCapturedStdout().find("not run"), std::string::npos);
        EXPECT_EQ(before, steps());
        world->update(1.0f / 60.0f);
        EXPECT_EQ(before + 1, steps());
        scene->removeAllChildren();
    }
}

TEST_F(PhysicsWorlds, WritesTheSimulatedPlacementBackIntoTheNodes)
{
    world->setGravity(Vec2(0.0f, -100.0f));
    engine::Node* parent = engine::Node::create();
    parent->setPosition(100.0f, 200.0f);
    scene->addChild(parent);
    engine::Node* node = engine::Node::create();
    node->setPosition(10.0f, 20.0f);
    parent->addChild(node);
    PhysicsBody* body = PhysicsBody::createBox(Size(4.0f, 4.0f));
    node->addComponent(body);

    // The library moves a body before it integrates the velocity: from rest, the first step of 0.1 s only gives
    // v = -10, the second moves it by v·dt = -1.
    world->update(0.1f);
    EXPECT_NEAR(-10.0f, body->getVelocity().y, 1e-4f);
    EXPECT_NEAR(20.0f, node->getPositionY(), 1e-4f);
    world->update(0.1f);
    EXPECT_NEAR(10.0f, node->getPositionX(), 1e-4f);
    EXPECT_NEAR(19.0f, node->getPositionY(), 1e-4f);
    EXPECT_NEAR(110.0f, body->getPosition().x, 1e-4f);
    EXPECT_NEAR(219.0f, body->getPosition().y, 1e-4f);

    // A node moved by hand carries its body along before the next step.
    node->setPosition(30.0f, 40.0f);
    world->update(FLT_EPSILON / 2.0f);
    EXPECT_NEAR(130.0f, body->getPosition().x, 1e-4f);
    EXPECT_NEAR(240.0f, body->getPosition().y, 1e-4f);
}

TEST_F(PhysicsWorlds, BodyScaledToNothingAndBackKeepsItsShapeAndItsPlaceOnTheGround)
{
    struct Case
    {
        const char* name;
        std::function<PhysicsBody*()> make;
        // The size of the box or the radius of the circle.
        std::function<float(PhysicsBody*)> extent;
    };
    const Case cases[] = {
        {"box", [] { return PhysicsBody::createBox(Size(10.0f, 10.0f)); },
         [](PhysicsBody* body) {
             return static_cast<engine::PhysicsShapeBox*>(body->getFirstShape())->getSize().width;
         }},
        {"circle", [] { return PhysicsBody::createCircle(5.0f); },
         [](PhysicsBody* body) {
             return static_cast<engine::PhysicsShapeCircle*>(body->getFirstShape())->getRadius();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        world->setGravity(Vec2(0.0f, -98.0f));
        PhysicsBody* ground = addBox(Vec2(0.0f, -10.0f), Size(200.0f, 20.0f));
        ground->setDynamic(false);
        engine::Node* node = engine::Node::create();
        node->setPosition(0.0f, 5.0f);
        scene->addChild(node);
        PhysicsBody* body = c.make();
        node->addComponent(body);
        const auto frames = [&](int count) {
            for (int i = 0; i < count; ++i) {
                world->update(1.0f / 60.0f);
            }
        };
        frames(60);
        const float rest = body->getPosition().y;
        const float extent = c.extent(body);
        const float area = body->getArea();
        const float mass = body->getMass();
        const float moment = body->getMoment();

        // A pop-in: the node appears from nothing.
        node->setScale(0.0f);
        frames(1);
        EXPECT_EQ(0.0f, c.extent(body));
        EXPECT_TRUE(std::isfinite(body->getMoment()));
        node->setScale(1.0f);
        frames(60);
        EXPECT_FLOAT_EQ(extent, c.extent(body));
        EXPECT_FLOAT_EQ(area, body->getArea());
        EXPECT_FLOAT_EQ(mass, body->getMass());
        EXPECT_FLOAT_EQ(moment, body->getMoment());
        EXPECT_NEAR(rest, body->getPosition().y, 0.5f);
    }
}

TEST_F(PhysicsWorlds, BodiesThatAStepWouldThrowBeyondTheFiniteRangeStop)
{
    // What a solver driven by extreme but finite values leaves behind (a restitution of a million pressing bodies
    // into each other, masses far apart): a speed that takes the next position or angle beyond the float range, and
    // a few steps later beyond the finite one, which the library ends the process on. Such a body stops where it
    // is, with a log line.
    struct Case
    {
        const char* name;
        cpVect velocity;
        cpFloat angularVelocity;
    };
    const Case cases[] = {
        {"along", cpv(DBL_MAX, 0.0), 0.0},
        {"turning", cpvzero, DBL_MAX},
        {"still", cpvzero, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsBody* body = addBox(Vec2(100, 100));
        world->update(1.0f / 60.0f);
        cpBody* raw = body->getCPBody();
        testing::internal::CaptureStdout();
        for (int step = 0; step < 80; ++step) {
            raw->v = c.velocity;
            raw->w = c.angularVelocity;
            world->update(1.0f / 60.0f);
        }
        // The solver comes last in a step: speeds it leaves that are not finite are met before the next step.
        cpBodySetVelocityUpdateFunc(raw, [](cpBody* solved, cpVect, cpFloat, cpFloat) {
            solved->v = cpv(std::nan(""), 0.0);
            solved->w = std::nan("");
        });
        world->update(1.0f / 60.0f);
        cpBodySetVelocityUpdateFunc(raw, cpBodyUpdateVelocity);
        world->update(1.0f / 60.0f);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("beyond the finite range"), std::string::npos);
        EXPECT_TRUE(std::isfinite(body->getPosition().x) && std::isfinite(body->getRotation()));
        body->getNode()->removeFromParent();
    }
}

TEST_F(PhysicsWorlds, ASpeedThatIsNotFiniteIsRefused)
{
    PhysicsBody* body = addBox(Vec2(100, 100));
    world->setGravity(Vec2(0, -98));
    world->setSpeed(2.0f);
    for (float speed : {std::nanf(""), INFINITY, -INFINITY}) {
        SCOPED_TRACE(speed);
        testing::internal::CaptureStdout();
        world->setSpeed(speed);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("PhysicsWorld::setSpeed"), std::string::npos);
        EXPECT_EQ(2.0f, world->getSpeed());
        // Stepped at the speed it kept, the body falls, and stays finite.
        world->update(1.0f / 60.0f);
        EXPECT_TRUE(std::isfinite(body->getPosition().y));
    }
    EXPECT_LT(body->getPosition().y, 100.0f);
}

TEST_F(PhysicsWorlds, AJointPutBackIntoAWorldGoesWithItsBodyAgain)
{
    struct Case
    {
        const char* name;
        // Whether the joint had entered the space before it was taken out.
        bool entered;
    };
    const Case cases[] = {{"taken out while waiting to enter", false}, {"taken out of the space", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsBody* a = addBox(Vec2::ZERO);
        PhysicsBody* b = addBox(Vec2(30.0f, 0.0f));
        world->update(0.0f);
        auto* joint = PhysicsJointPin::construct(a, b, Vec2(15.0f, 0.0f));
        ASSERT_NE(nullptr, joint);
        world->addJoint(joint);
        if (c.entered) {
            world->update(0.0f);
        }
        joint->removeFromWorld();
        world->addJoint(joint);
        EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, a->getJoints());
        EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, b->getJoints());
        world->update(0.0f);
        EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, world->getAllJoints());
        // The body goes, and the joint with it: nothing is left to reach the body freed.
        engine::Node* node = a->getNode();
        node->removeComponent(a);
        world->update(0.0f);
        EXPECT_TRUE(world->getAllJoints().empty());
        EXPECT_TRUE(b->getJoints().empty());
        node->removeFromParent();
        b->getNode()->removeFromParent();
        world->update(0.0f);
    }
}

TEST_F(PhysicsWorlds, JointsEnterAndLeaveThroughTheQueues)
{
    PhysicsBody* a = addBox(Vec2::ZERO);
    PhysicsBody* b = addBox(Vec2(30.0f, 0.0f));
    world->update(0.0f);

    auto* joint = PhysicsJointPin::construct(a, b, Vec2(15.0f, 0.0f));
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, a->getJoints());
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, b->getJoints());
    joint->setEnable(true);
    EXPECT_EQ(nullptr, joint->getWorld());

    world->addJoint(joint);
    EXPECT_EQ(world, joint->getWorld());
    EXPECT_TRUE(joint->getConstraints().empty());
    // Taken off the queue before it entered: no constraints to remove, unlinked, not deleted.
    world->removeJoint(joint, false);
    EXPECT_EQ(nullptr, joint->getWorld());
    EXPECT_TRUE(a->getJoints().empty());
    EXPECT_TRUE(b->getJoints().empty());
    world->update(0.0f);
    EXPECT_TRUE(world->getAllJoints().empty());
    delete joint;

    joint = PhysicsJointPin::construct(a, b, Vec2(15.0f, 0.0f));
    world->addJoint(joint);
    world->update(0.0f);
    ASSERT_EQ(1u, joint->getConstraints().size());
    cpConstraint* pivot = joint->getConstraints().front();
    EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), pivot));
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, world->getAllJoints());

    // Removed while locked, then added again before the update: the removal is cancelled.
    whileLocked([&] {
        world->removeJoint(joint, false);
        world->removeJoint(joint, false);
        world->addJoint(joint);
    });
    world->update(0.0f);
    EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), pivot));
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, world->getAllJoints());

    // Removed without being destroyed, then added again: the constraints go back into the space and the joint back
    // into its bodies' lists, so removing it once more is safe.
    joint->removeFromWorld();
    EXPECT_FALSE(cpSpaceContainsConstraint(world->getSpace(), pivot));
    EXPECT_TRUE(a->getJoints().empty());
    world->addJoint(joint);
    world->update(0.0f);
    EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), pivot));
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{joint}, a->getJoints());
    joint->removeFromWorld();
    world->addJoint(joint);
    world->update(0.0f);

    // A body that leaves destroys its joints.
    world->removeBody(a);
    EXPECT_TRUE(world->getAllJoints().empty());
    EXPECT_TRUE(b->getJoints().empty());
}

TEST_F(PhysicsWorlds, DestroysItsJointsAndReleasesItsBodiesWhenItGoes)
{
    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
    {
        engine::AutoreleasePool scoped;
        a = addBox(Vec2::ZERO);
        b = addBox(Vec2(5.0f, 0.0f));
        a->retain();
        b->retain();
    }
    world->addJoint(PhysicsJointPin::construct(a, b, Vec2(2.0f, 0.0f)));
    auto* waiting = PhysicsJointPin::construct(a, b, Vec2(2.0f, 0.0f));
    world->update(0.1f);
    // Touching boxes: their contact is open when the scene and its world go.
    world->addJoint(waiting);
    scene->release();
    scene = nullptr;
    purge();
    EXPECT_EQ(nullptr, a->getWorld());
    EXPECT_EQ(nullptr, waiting->getWorld());
    // The joint that never entered is still the caller's, linked to the body; the body deletes it.
    EXPECT_EQ(std::vector<engine::PhysicsJoint*>{waiting}, a->getJoints());
    b->release();
    EXPECT_TRUE(a->getJoints().empty());
    a->release();
}

} // namespace
