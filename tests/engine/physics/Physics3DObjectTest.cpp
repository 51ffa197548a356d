/*
 * Tests the engine's rigid bodies, constraints and trigger colliders against the Bullet objects
 * they wrap. Each fixture owns an AutoreleasePool that holds the reference creation leaves on each
 * new object. Reference counts are therefore read as the pool's one plus any taken by bodies or
 * lists, and pool.clear() drops the pool's share. The trigger tests build a world with one
 * collider, then step it or remove other bodies. They compare a journal written by the enter and
 * exit callbacks, together with the ghost object's overlap list, against what each case expects.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DConstraint.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"

#include "support/Physics3DStage.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using engine::Mat4;
using engine::Physics3DCollider;
using engine::Physics3DObject;
using engine::Physics3DPointToPointConstraint;
using engine::Physics3DRigidBody;
using engine::Physics3DRigidBodyDescriptor;
using engine::Physics3DShape;
using engine::Physics3DWorld;
using engine::Vec3;
using testsupport::makeBox;
using testsupport::makeCollider;
using testsupport::makeSphere;
using testsupport::makeWorld;

namespace {

// Holds the reference that creation leaves on each new object, as the counts checked in the tests
// below show.
class Physics3DObjects : public ::testing::Test
{
protected:
    engine::AutoreleasePool pool;
};

TEST_F(Physics3DObjects, InertiaComesFromTheShapeUnlessTheMassIsZero)
{
    struct Case
    {
        const char* name;
        float mass;
        Vec3 givenInertia;
        Vec3 inverseInertia;
        float inverseMass;
    };
    // A unit cube of mass 2 has the inertia 2 / 12 x (1 + 1) = 1/3 about each axis.
    const Case cases[] = {
        {"static body keeps the given inertia", 0.0f, Vec3(2, 4, 8), Vec3(0.5f, 0.25f, 0.125f), 0.0f},
        {"dynamic body takes the shape's", 2.0f, Vec3(2, 4, 8), Vec3(3, 3, 3), 0.5f},
    };
    // In the static case the inverse of the given (2, 4, 8) is (0.5, 0.25, 0.125) and the inverse
    // mass is 0. For mass 2 the shape's inertia of 1/3 inverts to 3 on each axis, and the inverse
    // mass is 1/2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Physics3DRigidBodyDescriptor descriptor;
        descriptor.mass = c.mass;
        descriptor.localInertia = c.givenInertia;
        // A box of size (1, 1, 1), the unit cube in the comment above.
        descriptor.shape = Physics3DShape::createBox(Vec3(1, 1, 1));
        descriptor.originalTransform = testsupport::translation(1, 2, 3);
        // The mass, inertia, shape and start transform all reach the body through this one
        // descriptor.
        Physics3DRigidBody* body = Physics3DRigidBody::create(&descriptor);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(Physics3DObject::ObjectType::RIGID_BODY, body->getObjType());
        const Vec3 inverse = body->getInvInertiaDiagLocal();
        EXPECT_NEAR(c.inverseInertia.x, inverse.x, 1e-5f);
        EXPECT_NEAR(c.inverseInertia.y, inverse.y, 1e-5f);
        EXPECT_NEAR(c.inverseInertia.z, inverse.z, 1e-5f);
        EXPECT_FLOAT_EQ(c.inverseMass, body->getInvMass());
        // The start transform reaches the body through its motion state.
        EXPECT_EQ(2.0f, body->getWorldTransform().m[13]);
        // The shape lives as long as the body.
        EXPECT_EQ(2u, descriptor.shape->getReferenceCount());
    }
}

TEST_F(Physics3DObjects, CreationWithoutAShapeFails)
{
    Physics3DRigidBodyDescriptor bodyDescriptor;
    // With no shape, or with no descriptor at all, creation returns nullptr instead of an object.
    EXPECT_EQ(nullptr, Physics3DRigidBody::create(&bodyDescriptor));
    EXPECT_EQ(nullptr, Physics3DRigidBody::create(nullptr));
    engine::Physics3DColliderDescriptor colliderDescriptor;
    EXPECT_EQ(nullptr, Physics3DCollider::create(&colliderDescriptor));
    // The shape factories also refuse a negative extent or radius.
    EXPECT_EQ(nullptr, Physics3DShape::createBox(Vec3(1, -1, 1)));
    EXPECT_EQ(nullptr, Physics3DShape::createSphere(-1.0f));
}

TEST_F(Physics3DObjects, KinematicAndActivationFlags)
{
    Physics3DRigidBody* body = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
    btRigidBody* bullet = body->getRigidBody();
    // setCollisionFlags replaces every flag with this one. The steps below can then check that the
    // kinematic switch touches only its own bit.
    const int otherFlags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    bullet->setCollisionFlags(otherFlags);

    struct Step
    {
        const char* name;
        void (*act)(Physics3DRigidBody*);
        bool kinematic;
        int activationState;
    };
    // Bullet keeps a body whose deactivation was disabled that way: once kinematic, it may never sleep again.
    const Step steps[] = {
        {"inactive", [](Physics3DRigidBody* b) { b->setActive(false); }, false, WANTS_DEACTIVATION},
        {"active", [](Physics3DRigidBody* b) { b->setActive(true); }, false, ACTIVE_TAG},
        {"kinematic on", [](Physics3DRigidBody* b) { b->setKinematic(true); }, true, DISABLE_DEACTIVATION},
        {"deactivation wanted", [](Physics3DRigidBody* b) { b->setActive(false); }, true, DISABLE_DEACTIVATION},
        {"kinematic off", [](Physics3DRigidBody* b) { b->setKinematic(false); }, false, DISABLE_DEACTIVATION},
    };
    // The steps share one body and run in order, each starting from the state the last one left.
    // After step three makes the body kinematic, the activation state reads DISABLE_DEACTIVATION
    // through the rest.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(body);
        EXPECT_EQ(step.kinematic, body->isKinematic());
        // The wrapper's answer and Bullet's CF_KINEMATIC_OBJECT bit must agree after every step.
        EXPECT_EQ(step.kinematic, (bullet->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0);
        EXPECT_EQ(step.activationState, bullet->getActivationState());
        // The other flags stay as they were.
        EXPECT_EQ(otherFlags, bullet->getCollisionFlags() & otherFlags);
    }

    Physics3DRigidBodyDescriptor descriptor;
    descriptor.shape = Physics3DShape::createSphere(1.0f);
    descriptor.disableSleep = true;
    // disableSleep takes effect at creation, before the body joins any world or takes any step.
    EXPECT_EQ(DISABLE_DEACTIVATION, Physics3DRigidBody::create(&descriptor)->getRigidBody()->getActivationState());
}

TEST_F(Physics3DObjects, ForwardsToTheBulletBody)
{
    Physics3DRigidBody* body = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
    body->setLinearVelocity(Vec3(1, 2, 3));
    EXPECT_EQ(3.0f, body->getRigidBody()->getLinearVelocity().z());
    // One scalar factor applies to all three axes, and y is the one sampled.
    body->setAngularFactor(0.5f);
    EXPECT_EQ(0.5f, body->getAngularFactor().y);
    body->setDamping(0.25f, 0.75f);
    EXPECT_EQ(0.25f, body->getLinearDamping());
    EXPECT_EQ(0.75f, body->getAngularDamping());
    body->applyCentralForce(Vec3(0, 4, 0));
    EXPECT_EQ(4.0f, body->getTotalForce().y);
    body->setCenterOfMassTransform(testsupport::translation(7, 8, 9));
    // In column-major order m[13] is the y translation. The world transform and the centre-of-mass
    // transform both show the 8 set above.
    EXPECT_EQ(8.0f, body->getWorldTransform().m[13]);
    EXPECT_EQ(8.0f, body->getCenterOfMassTransform().m[13]);
    body->setCcdSweptSphereRadius(0.125f);
    EXPECT_EQ(0.125f, body->getRigidBody()->getCcdSweptSphereRadius());
}

TEST_F(Physics3DObjects, ListsAConstraintOnce)
{
    Physics3DRigidBody* a = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
    Physics3DRigidBody* b = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(2, 0, 0));
    auto* first = Physics3DPointToPointConstraint::create(a, b, Vec3(1, 0, 0), Vec3(-1, 0, 0));
    // The one-body form takes only a and a pivot.
    auto* second = Physics3DPointToPointConstraint::create(a, Vec3(0, 1, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The two-body form with a null second body fails.
    EXPECT_EQ(nullptr, Physics3DPointToPointConstraint::create(a, nullptr, Vec3(), Vec3()));

    a->addConstraint(first);
    // The second add of the same constraint is ignored: the count stays at 2 and the reference is
    // taken only once.
    a->addConstraint(first);
    a->addConstraint(second);
    ASSERT_EQ(2u, a->getConstraintCount());
    EXPECT_EQ(first, a->getConstraint(0));
    EXPECT_EQ(second, a->getConstraint(1));
    // Two references, the pool's and the one held by a's list.
    EXPECT_EQ(2u, first->getReferenceCount());

    // Removal by index releases the list's reference and shifts the rest down, so second moves to
    // index 0.
    a->removeConstraint(0u);
    EXPECT_EQ(1u, first->getReferenceCount());
    ASSERT_EQ(1u, a->getConstraintCount());
    EXPECT_EQ(second, a->getConstraint(0));
    // first is no longer listed, so removing it again changes nothing.
    a->removeConstraint(first);
    EXPECT_EQ(1u, a->getConstraintCount());
    a->removeConstraint(second);
    EXPECT_EQ(0u, a->getConstraintCount());
    EXPECT_EQ(1u, second->getReferenceCount());
}

TEST_F(Physics3DObjects, ABodyLeavingTakesItsConstraintsOutOfTheWorld)
{
    Physics3DWorld* world = makeWorld();
    Physics3DRigidBody* a = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
    Physics3DRigidBody* b = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(2, 0, 0));
    Physics3DRigidBody* c = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(4, 0, 0));
    auto* ab = Physics3DPointToPointConstraint::create(a, b, Vec3(1, 0, 0), Vec3(-1, 0, 0));
    auto* bc = Physics3DPointToPointConstraint::create(b, c, Vec3(1, 0, 0), Vec3(-1, 0, 0));
    auto* aAlone = Physics3DPointToPointConstraint::create(a, Vec3(0, 1, 0));
    // Each body gets the world link as well as being added to the world.
    for (Physics3DRigidBody* body : {a, b, c}) {
        body->setPhysicsWorld(world);
        world->addPhysics3DObject(body);
    }
    for (auto* constraint : {ab, bc, aAlone}) {
        world->addPhysics3DConstraint(constraint, true);
    }
    world->stepSimulate(1.0f / 60.0f);
    ASSERT_EQ(3, world->getBulletWorld()->getNumConstraints());
    // The pool's reference and one for each body.
    EXPECT_EQ(3u, ab->getReferenceCount());

    // Everything but b is held here; b goes with its last reference once it has left the world.
    std::vector<engine::Ref*> held = {world, a, c, ab, bc, aAlone};
    for (engine::Ref* ref : held) {
        ref->retain();
    }
    // Removal comes before the pool lets go, so b is already out of the world when its last
    // reference goes, and both of its constraints leave with it.
    world->removePhysics3DObject(b);
    pool.clear();

    // Of the three constraints only aAlone stays, since ab and bc each joined b.
    EXPECT_EQ(1, world->getBulletWorld()->getNumConstraints());
    EXPECT_EQ(world->getBulletWorld()->getConstraint(0), aAlone->getBulletConstraint());
    ASSERT_EQ(1u, a->getConstraintCount());
    EXPECT_EQ(aAlone, a->getConstraint(0));
    // c's only constraint was bc, so its list is now empty.
    EXPECT_EQ(0u, c->getConstraintCount());
    // Released by both of their bodies: only this test holds them now.
    EXPECT_EQ(1u, ab->getReferenceCount());
    EXPECT_EQ(1u, bc->getReferenceCount());
    // A further step runs with the two constraints gone from the world.
    world->stepSimulate(1.0f / 60.0f);

    // Gives back the references taken above, one for each held object.
    for (engine::Ref* ref : held) {
        ref->release();
    }
}

// ---- colliders ----

class Physics3DTriggers : public Physics3DObjects
{
protected:
    // The worlds go while the journal their callbacks write into still exists.
    void TearDown() override { pool.clear(); }

    // A world holding a 2 x 2 x 2 collider at the origin with its world link set, the ghost-pair callback installed,
    // and enter and exit journalled by the other object's name.
    void place(bool trigger, bool callbacks)
    {
        world = makeWorld();
        collider = makeCollider(Vec3(2, 2, 2), trigger, Vec3());
        collider->setPhysicsWorld(world);
        if (callbacks) {
            // Each callback names the other object through name(), so a null argument shows up in
            // the journal as "null".
            collider->onTriggerEnter = [this](Physics3DObject* other) { journal.push_back("enter " + name(other)); };
            collider->onTriggerExit = [this](Physics3DObject* other) { journal.push_back("exit " + name(other)); };
        }
        world->addPhysics3DObject(collider);
        world->updateGhostPairCallback();
    }

    std::string name(Physics3DObject* object) const
    {
        // Compares with the current ball pointer. Any other non-null object is reported as
        // "other".
        return object == nullptr ? "null" : object == ball ? "ball" : "other";
    }

    // The number of objects the collider's Bullet ghost object lists as overlapping.
    int overlaps() const { return collider->getGhostObject()->getNumOverlappingObjects(); }

    Physics3DWorld* world = nullptr;
    Physics3DCollider* collider = nullptr;
    Physics3DRigidBody* ball = nullptr;
    std::vector<std::string> journal;
};

TEST_F(Physics3DTriggers, ReportEnterOnceAndExitOnRemoval)
{
    place(true, true);
    EXPECT_TRUE(collider->isTrigger());
    // A radius of 0.5 centred at x = 0.5 overlaps the collider at the origin.
    ball = makeSphere(0.5f, 1.0f, Vec3(0.5f, 0, 0));
    world->addPhysics3DObject(ball);
    world->stepSimulate(1.0f / 60.0f);
    // A second step with the ball still inside must not report the entry again.
    world->stepSimulate(1.0f / 60.0f);
    EXPECT_EQ((std::vector<std::string>{"enter ball"}), journal);
    EXPECT_EQ(1, overlaps());

    // A repeated notice of the same pair neither lists the ball twice nor reports it again.
    collider->getGhostObject()->addOverlappingObjectInternal(ball->getRigidBody()->getBroadphaseHandle());
    EXPECT_EQ(1, overlaps());
    EXPECT_EQ(1u, journal.size());

    // Removal alone, with no step, reports the exit and empties the overlap list.
    world->removePhysics3DObject(ball);
    EXPECT_EQ((std::vector<std::string>{"enter ball", "exit ball"}), journal);
    EXPECT_EQ(0, overlaps());
}

TEST_F(Physics3DTriggers, TrackOverlapsWhateverTheyReport)
{
    struct Case
    {
        const char* name;
        bool trigger;
        bool callbacks;
        bool linked;
        // Whether the ball moves out of the world while it overlaps, or the collider stops being a trigger first.
        bool untriggerFirst;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"trigger", true, true, true, false, {"enter ball", "exit ball"}},
        {"not a trigger", false, true, true, false, {}},
        {"trigger without callbacks", true, false, true, false, {}},
        {"trigger off while overlapping", true, true, true, true, {"enter ball"}},
        {"object outside the collider's world", true, true, false, false, {"enter null", "exit null"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty journal and a fresh world from place(). The worlds of
        // earlier cases stay in the pool until TearDown.
        journal.clear();
        place(c.trigger, c.callbacks);
        if (!c.linked) {
            // Clears the collider's world link after it has been added. In that case the callbacks
            // are expected to receive null for the other object.
            collider->setPhysicsWorld(nullptr);
        }
        ball = makeSphere(0.5f, 1.0f, Vec3(0, 0.5f, 0));
        world->addPhysics3DObject(ball);
        world->stepSimulate(1.0f / 60.0f);
        // The ghost lists the ball in every case, whether or not the collider is a trigger and
        // whatever callbacks are set.
        EXPECT_EQ(1, overlaps());
        if (c.untriggerFirst) {
            // Switching the trigger off while the ball is inside means its later removal reports
            // no exit, though the overlap list still empties.
            collider->setTrigger(false);
            EXPECT_FALSE(collider->isTrigger());
        }
        world->removePhysics3DObject(ball);
        EXPECT_EQ(0, overlaps());
        EXPECT_EQ(c.expected, journal);
    }
}

TEST_F(Physics3DTriggers, CountTwoObjectsOutInEitherOrder)
{
    struct Case
    {
        const char* name;
        bool ballFirst;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the first to enter leaves first", true, {"exit ball", "exit other"}},
        {"the last to enter leaves first", false, {"exit other", "exit ball"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        place(true, true);
        ball = makeSphere(0.5f, 1.0f, Vec3(0.5f, 0, 0));
        Physics3DRigidBody* other = makeSphere(0.5f, 1.0f, Vec3(-0.5f, 0, 0));
        world->addPhysics3DObject(ball);
        world->addPhysics3DObject(other);
        world->stepSimulate(1.0f / 60.0f);
        // After one step both balls sit inside the collider, one on each side of the origin.
        ASSERT_EQ(2, overlaps());
        EXPECT_EQ(2u, journal.size());
        // Drops the two entry lines so that only the exits are compared.
        journal.clear();

        Physics3DRigidBody* order[2] = {ball, other};
        if (!c.ballFirst) {
            // Reverses the removal order for the second case.
            std::swap(order[0], order[1]);
        }
        world->removePhysics3DObject(order[0]);
        EXPECT_EQ(1, overlaps());
        // The one still inside is the one listed.
        EXPECT_EQ(order[1]->getRigidBody(), collider->getGhostObject()->getOverlappingObject(0));
        world->removePhysics3DObject(order[1]);
        EXPECT_EQ(0, overlaps());
        // Exits follow the removal order, whichever ball entered first.
        EXPECT_EQ(c.expected, journal);
    }
}

TEST_F(Physics3DTriggers, TakeTheirSettingsFromTheDescriptor)
{
    engine::Physics3DColliderDescriptor descriptor;
    descriptor.shape = Physics3DShape::createSphere(1.0f);
    // The trigger flag becomes Bullet's CF_NO_CONTACT_RESPONSE, checked below, so the ghost tracks
    // overlaps without a contact response.
    descriptor.isTriggerFlag = true;
    descriptor.friction = 0.25f;
    descriptor.rollingFriction = 0.5f;
    descriptor.restitution = 0.75f;
    descriptor.hitFraction = 0.125f;
    descriptor.ccdSweptSphereRadius = 2.0f;
    descriptor.ccdMotionThreshold = 3.0f;
    // Each field is checked on the ghost object, and the distinct values make any swap between two
    // fields show.
    Physics3DCollider* made = Physics3DCollider::create(&descriptor);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Physics3DObject::ObjectType::COLLIDER, made->getObjType());
    const btCollisionObject* ghost = made->getGhostObject();
    EXPECT_NE(0, ghost->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE);
    EXPECT_EQ(0.25f, ghost->getFriction());
    EXPECT_EQ(0.5f, ghost->getRollingFriction());
    EXPECT_EQ(0.75f, ghost->getRestitution());
    EXPECT_EQ(0.125f, ghost->getHitFraction());
    EXPECT_EQ(2.0f, ghost->getCcdSweptSphereRadius());
    EXPECT_EQ(3.0f, ghost->getCcdMotionThreshold());
    // The ghost starts at the identity until its component places it.
    EXPECT_TRUE(made->getWorldTransform().isIdentity());
}

} // namespace
