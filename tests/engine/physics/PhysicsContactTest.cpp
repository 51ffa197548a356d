/*
 * Tests the contact listeners of the 2D physics world. They check which shape pairs each listener
 * type's hitTest accepts, what clone carries over, and the order in which begin, pre-solve,
 * post-solve and separate events arrive. They also check how groups, bitmasks, joints and listener
 * answers decide whether two overlapping boxes are pushed apart. The PhysicsContacts fixture adds
 * two overlapping boxes to the stage's world through overlap() and counts a collision when the
 * boxes are farther apart after two updates. Table tests call TearDown then SetUp before each
 * case, so every case starts from a fresh world and dispatcher.
 */
#include "engine/physics/PhysicsContact.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"

#include "support/PhysicsStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Fixture whose a and b come from overlap(); they stay null in tests that never call it.
class PhysicsContacts : public testsupport::PhysicsWorldStage
{
protected:
    // Two 10 × 10 boxes overlapping by 4 units, both reporting contacts.
    void overlap()
    {
        a = addBox(Vec2(0.0f, 0.0f));
        b = addBox(Vec2(0.0f, 6.0f));
        // A mask of -1 has every bit set, so it meets any other body's mask. With a mask of 0 no
        // contact events are sent, though the bodies still collide.
        a->setContactTestBitmask(-1);
        b->setContactTestBitmask(-1);
    }

    // Whether the library pushed the boxes apart. It corrects an overlap through the positions, which it moves at
    // the start of the step after the one that found the contact; hence two frames.
    bool collidedAfterTwoFrames()
    {
        world->update(1.0f / 60.0f);
        world->update(1.0f / 60.0f);
        // The centres start 6 apart (y = 0 and y = 6). Any push apart raises the distance above 6,
        // and the extra 0.0001 absorbs float rounding in an unmoved pair.
        return a->getPosition().distance(b->getPosition()) > 6.0001f;
    }

    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
};

// The base listener accepts any pair. The bodies and shapes listeners accept their pair in either
// order, and the group listener accepts a pair when either shape carries its group.
TEST_F(PhysicsContacts, ListenersFilterThePairs)
{
    PhysicsBody* one = PhysicsBody::createBox(Size(1, 1));
    PhysicsBody* two = PhysicsBody::createBox(Size(1, 1));
    PhysicsBody* three = PhysicsBody::createBox(Size(1, 1));
    PhysicsShape* s1 = one->getFirstShape();
    PhysicsShape* s2 = two->getFirstShape();
    PhysicsShape* s3 = three->getFirstShape();
    // Only s3 is in group 5, so each group case passes or fails on whether s3 is one of the two
    // shapes.
    s3->setGroup(5);
    struct Case
    {
        const char* name;
        EventListenerPhysicsContact* listener;
        PhysicsShape* first;
        PhysicsShape* second;
        bool hit;
    };
    const Case cases[] = {
        {"any pair", EventListenerPhysicsContact::create(), s1, s3, true},
        {"bodies in their order", EventListenerPhysicsContactWithBodies::create(one, two), s1, s2, true},
        {"bodies the other way round", EventListenerPhysicsContactWithBodies::create(one, two), s2, s1, true},
        {"bodies, one other", EventListenerPhysicsContactWithBodies::create(one, two), s1, s3, false},
        {"shapes the other way round", EventListenerPhysicsContactWithShapes::create(s1, s2), s2, s1, true},
        {"shapes, one other", EventListenerPhysicsContactWithShapes::create(s1, s2), s3, s2, false},
        {"group on the second shape", EventListenerPhysicsContactWithGroup::create(5), s1, s3, true},
        {"group on the first shape", EventListenerPhysicsContactWithGroup::create(5), s3, s2, true},
        {"group on neither", EventListenerPhysicsContactWithGroup::create(5), s1, s2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.listener);
        // Every listener type, filtered or not, is keyed under the same contact event name.
        EXPECT_EQ(PhysicsContact::EVENT_NAME, c.listener->getListenerID());
        EXPECT_EQ(c.hit, c.listener->hitTest(c.first, c.second));
    }
}

TEST_F(PhysicsContacts, CloneKeepsTheClassTheFilterAndTheCallbacks)
{
    PhysicsBody* one = PhysicsBody::createBox(Size(1, 1));
    PhysicsBody* two = PhysicsBody::createBox(Size(1, 1));
    auto* original = EventListenerPhysicsContactWithBodies::create(one, two);
    // Without a callback the dispatcher refuses the listener.
    EXPECT_FALSE(original->checkAvailable());
    // With no callback set, checkAvailable is false, and the dispatcher then leaves the listener
    // unregistered.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(original, 1);
    EXPECT_FALSE(original->isRegistered());

    int separations = 0;
    original->onContactSeparate = [&](PhysicsContact&) { ++separations; };
    EXPECT_TRUE(original->checkAvailable());
    // The copy must keep the body pair and the one callback set on the original, and no others.
    EventListenerPhysicsContactWithBodies* copy = original->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy);
    EXPECT_TRUE(copy->hitTest(two->getFirstShape(), one->getFirstShape()));
    // Passing one body's shape twice fails, because the filter needs both of its bodies present.
    EXPECT_FALSE(copy->hitTest(one->getFirstShape(), one->getFirstShape()));
    EXPECT_FALSE(copy->onContactBegin);
    EXPECT_FALSE(copy->onContactPreSolve);
    EXPECT_FALSE(copy->onContactPostSolve);
    ASSERT_TRUE(copy->onContactSeparate);

    auto* group = EventListenerPhysicsContactWithGroup::create(3);
    group->onContactBegin = [](PhysicsContact&) { return true; };
    auto* groupCopy = group->clone();
    EXPECT_NE(nullptr, dynamic_cast<EventListenerPhysicsContactWithGroup*>(groupCopy));
    // The group is set after cloning and the copy still matches, because hitTest compares against
    // the shape's group when it is called.
    one->getFirstShape()->setGroup(3);
    EXPECT_TRUE(groupCopy->hitTest(one->getFirstShape(), two->getFirstShape()));
    EXPECT_TRUE(groupCopy->onContactBegin);

    auto* shapes = EventListenerPhysicsContactWithShapes::create(one->getFirstShape(), two->getFirstShape());
    shapes->onContactPostSolve = [](PhysicsContact&, const PhysicsContactPostSolve&) {};
    auto* shapesCopy = shapes->clone();
    EXPECT_TRUE(shapesCopy->hitTest(two->getFirstShape(), one->getFirstShape()));
    EXPECT_TRUE(shapesCopy->onContactPostSolve);
}

TEST_F(PhysicsContacts, DeliversEveryPhaseWithTheContactData)
{
    overlap();
    std::vector<std::string> phases;
    PhysicsContactData seen;
    // The bodies are given in b, a order, which the filter accepts as well as a, b.
    auto* listener = EventListenerPhysicsContactWithBodies::create(b, a);
    listener->onContactBegin = [&](PhysicsContact& contact) {
        phases.push_back("begin");
        EXPECT_EQ(PhysicsContact::EventCode::BEGIN, contact.getEventCode());
        EXPECT_EQ(world, contact.getWorld());
        // The contact data is copied out here so the points and normal can be checked after the
        // step.
        seen = *contact.getContactData();
        return true;
    };
    listener->onContactPreSolve = [&](PhysicsContact&, PhysicsContactPreSolve& solve) {
        phases.push_back("presolve");
        // The friction set in pre-solve is the value post-solve reads in the same step.
        solve.setFriction(0.25f);
        EXPECT_FLOAT_EQ(0.25f, solve.getFriction());
        return true;
    };
    listener->onContactPostSolve = [&](PhysicsContact&, const PhysicsContactPostSolve& solve) {
        phases.push_back("postsolve");
        EXPECT_FLOAT_EQ(0.25f, solve.getFriction());
    };
    listener->onContactSeparate = [&](PhysicsContact& contact) {
        phases.push_back("separate");
        EXPECT_EQ(PhysicsContact::EventCode::SEPARATE, contact.getEventCode());
    };
    listen(listener);

    EXPECT_TRUE(collidedAfterTwoFrames());
    // begin arrives only in the first step that finds the contact, while pre-solve and post-solve
    // repeat in each of the two steps.
    EXPECT_EQ((std::vector<std::string>{"begin", "presolve", "postsolve", "presolve", "postsolve"}), phases);
    EXPECT_GT(seen.count, 0);
    EXPECT_LE(seen.count, PhysicsContactData::POINT_MAX);
    EXPECT_NEAR(1.0f, seen.normal.length(), 1e-5f);

    // Leaving the world ends the contact.
    phases.clear();
    // removeBody sends separate before it returns, without waiting for another update.
    world->removeBody(b);
    EXPECT_EQ(std::vector<std::string>{"separate"}, phases);
}

// Each row sets groups, one category and one collision mask, a shared contact-test mask and an
// optional joint, then records whether the boxes part and how many events arrive.
TEST_F(PhysicsContacts, GroupsMasksAndJointsDecideWhetherShapesCollide)
{
    enum class Joint { NONE, IN_WORLD, NOT_ADDED };
    struct Case
    {
        const char* name;
        int groupA;
        int groupB;
        int categoryA;
        // Only b's collision mask is varied. Rows with 1 against 2 therefore have a category with
        // no bit in common with the collision mask.
        int collisionB;
        int contactTest;
        Joint joint;
        bool listenerAnswer;
        bool collide;
        int beginEvents;
        // When the second body leaves: a contact that had its begin event gets its separate event, and only then.
        int separateEvents;
    };
    const Case cases[] = {
        {"default masks collide", 0, 0, -1, -1, -1, Joint::NONE, true, true, 1, 1},
        {"default contact-test mask sends no events", 0, 0, -1, -1, 0, Joint::NONE, true, true, 0, 0},
        {"masks that do not meet", 0, 0, 1, 2, -1, Joint::NONE, true, false, 1, 1},
        {"same positive group collides whatever the masks", 4, 4, 1, 2, -1, Joint::NONE, true, true, 1, 1},
        {"same negative group never meets", -4, -4, -1, -1, -1, Joint::NONE, true, false, 0, 0},
        {"different groups use the masks", 4, 5, 1, 2, -1, Joint::NONE, true, false, 1, 1},
        {"a listener's false", 0, 0, -1, -1, -1, Joint::NONE, false, false, 1, 1},
        {"a joint with collision off in the world", 0, 0, -1, -1, -1, Joint::IN_WORLD, true, false, 0, 0},
        {"a joint with collision off outside the world", 0, 0, -1, -1, -1, Joint::NOT_ADDED, true, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // Restaging discards the previous row's bodies, joint and listener.
        SetUp();
        overlap();
        a->setGroup(c.groupA);
        b->setGroup(c.groupB);
        a->setCategoryBitmask(c.categoryA);
        b->setCollisionBitmask(c.collisionB);
        a->setContactTestBitmask(c.contactTest);
        b->setContactTestBitmask(c.contactTest);
        PhysicsJoint* joint = nullptr;
        if (c.joint != Joint::NONE) {
            // A motor with rate 0 and max force 0 is used, so that only its collision-off flag can
            // affect the outcome.
            joint = PhysicsJointMotor::construct(a, b, 0.0f);
            joint->setMaxForce(0.0f);
            joint->setCollisionEnable(false);
            // Collision is suppressed only when the joint is in the world. The NOT_ADDED row shows
            // that a joint merely constructed has no effect.
            if (c.joint == Joint::IN_WORLD) {
                world->addJoint(joint);
            }
        }
        int begins = 0;
        int separates = 0;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [&](PhysicsContact&) {
            ++begins;
            return c.listenerAnswer;
        };
        listener->onContactSeparate = [&](PhysicsContact&) { ++separates; };
        listen(listener);
        EXPECT_EQ(c.collide, collidedAfterTwoFrames());
        EXPECT_EQ(c.beginEvents, begins);
        // Removing b sends separate exactly when a begin was sent, including rows where the
        // listener refused or the masks kept the boxes apart.
        world->removeBody(b);
        EXPECT_EQ(c.separateEvents, separates);
    }
}

// When several listeners are reached, the world keeps the answer of the last one rather than
// combining the answers.
TEST_F(PhysicsContacts, EveryListenerReachedOverwritesTheAnswer)
{
    struct Case
    {
        const char* name;
        bool withRejectingListener;
        bool collide;
    };
    // A later listener whose filter rejects the pair still answers true, and its answer is the one read.
    const Case cases[] = {
        {"one listener says no", false, false},
        {"a later listener that does not match says yes", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        overlap();
        auto* refusing = EventListenerPhysicsContact::create();
        refusing->onContactBegin = [](PhysicsContact&) { return false; };
        // Priority 1 runs before priority 2, so refusing answers first.
        listen(refusing, 1);
        if (c.withRejectingListener) {
            // Group 99 is on neither box, so this callback never runs. The world still reads true
            // from this listener after refusing's false, and the boxes collide.
            auto* other = EventListenerPhysicsContactWithGroup::create(99);
            other->onContactBegin = [](PhysicsContact&) { return false; };
            listen(other, 2);
        }
        EXPECT_EQ(c.collide, collidedAfterTwoFrames());
    }
}

TEST_F(PhysicsContacts, BodyWithJointsRemovedFromInsideAListenerLeavesSafely)
{
    // The falling body is held only by its node and the world, so the world's queue holds the last reference.
    PhysicsBody* ground = addBox(Vec2(0.0f, 0.0f), Size(100.0f, 10.0f));
    ground->setDynamic(false);
    PhysicsBody* falling = nullptr;
    PhysicsBody* anchor = nullptr;
    Node* fallingNode = nullptr;
    {
        // When this pool ends, its autoreleased references go. That leaves falling held only by
        // its node and the world.
        AutoreleasePool scoped;
        falling = addBox(Vec2(0.0f, 8.0f));
        anchor = addBox(Vec2(50.0f, 50.0f));
        fallingNode = falling->getNode();
        world->addJoint(PhysicsJointDistance::construct(falling, anchor, Vec2::ZERO, Vec2::ZERO));
        // falling is body A of the distance joint and body B of the spring, so both joint ends get
        // released.
        world->addJoint(PhysicsJointSpring::construct(anchor, falling, Vec2::ZERO, Vec2::ZERO, 1.0f, 0.0f));
    }
    falling->setContactTestBitmask(-1);
    ground->setContactTestBitmask(-1);
    int begins = 0;
    auto* listener = EventListenerPhysicsContact::create();
    listener->onContactBegin = [&](PhysicsContact&) {
        ++begins;
        // The body and its node are removed while the world is still inside its step.
        world->removeBody(falling);
        fallingNode->removeFromParent();
        return true;
    };
    listen(listener);

    world->update(1.0f / 60.0f);
    ASSERT_EQ(1, begins);
    // Inside the step the removal is queued, so both joints are still listed after the first
    // update.
    EXPECT_EQ(2u, world->getAllJoints().size());
    // The joints leave before the body is let go.
    world->update(1.0f / 60.0f);
    EXPECT_TRUE(world->getAllJoints().empty());
    EXPECT_TRUE(anchor->getJoints().empty());
    // Only ground and anchor remain once the queued removal has run.
    EXPECT_EQ(2u, world->getAllBodies().size());
    // A further update runs with the falling body and its node gone.
    world->update(1.0f / 60.0f);
}

} // namespace
