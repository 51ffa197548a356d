/*
 * Tests the bookkeeping a PhysicsBody keeps next to its chipmunk body. This covers mass, moment,
 * area and density summed from shapes, the defaults that the first real value replaces, and
 * infinite mass. It also covers edge bodies, forces, the rotation switch, collision settings
 * handed to the shapes, and shapes moving between bodies. Steps in a RawSpace check the velocity
 * function, damping and sleeping. Last, invalid numbers, such as NaN, infinity or negative
 * moments, must be kept out of the library so the space can still step. Each test owns an
 * AutoreleasePool, so objects made with create() are released when the test ends.
 */
#include "engine/physics/PhysicsBody.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsShape.h"

#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

using engine::MASS_DEFAULT;
using engine::MOMENT_DEFAULT;
using engine::PHYSICS_INFINITY;
using engine::PhysicsBody;
using engine::PhysicsMaterial;
using engine::PhysicsShape;
using engine::PhysicsShapeBox;
using engine::PhysicsShapeCircle;
using engine::Size;
using engine::Vec2;
using testsupport::RawSpace;

namespace {

class PhysicsBodies : public ::testing::Test
{
protected:
    // A shape of area 4 whose mass and moment are given outright.
    static PhysicsShapeBox* shapeOfMass(float mass, float moment)
    {
        // With density 0, only the explicit mass and moment count.
        PhysicsShapeBox* box = PhysicsShapeBox::create(Size(2, 2), PhysicsMaterial(0.0f, 0.0f, 0.0f));
        box->setMass(mass);
        box->setMoment(moment);
        return box;
    }

    // Holds the autoreleased objects created in a test. clear() drops those references, as the
    // shape-transfer test relies on.
    engine::AutoreleasePool pool;
};

TEST_F(PhysicsBodies, AccountsMassAndMomentOfItsShapes)
{
    struct Case
    {
        const char* name;
        std::function<PhysicsBody*()> make;
        float mass;
        float moment;
        float massAfterRemoval;
        float momentAfterRemoval;
    };
    // The defaults 1 and 200 are replaced by the first value that arrives; given values are added to.
    const Case cases[] = {
        {"defaults", [] { return PhysicsBody::create(); }, 5.0f, 10.0f, MASS_DEFAULT, MOMENT_DEFAULT},
        {"given mass", [] { return PhysicsBody::create(2.0f); }, 7.0f, 10.0f, 2.0f, MOMENT_DEFAULT},
        {"given mass and moment", [] { return PhysicsBody::create(2.0f, 20.0f); }, 7.0f, 30.0f, 2.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsBody* body = c.make();
        ASSERT_NE(nullptr, body);
        PhysicsShapeBox* shape = shapeOfMass(5.0f, 10.0f);
        EXPECT_EQ(shape, body->addShape(shape));
        // A shape added twice counts once.
        body->addShape(shape);
        EXPECT_FLOAT_EQ(c.mass, body->getMass());
        EXPECT_FLOAT_EQ(c.moment, body->getMoment());
        EXPECT_FLOAT_EQ(4.0f, body->getArea());
        // Density is mass over area, e.g. 7 / 4 = 1.75 for the given-mass cases.
        EXPECT_FLOAT_EQ(c.mass / 4.0f, body->getDensity());
        EXPECT_DOUBLE_EQ(c.mass, cpBodyGetMass(body->getCPBody()));
        EXPECT_DOUBLE_EQ(c.moment, cpBodyGetMoment(body->getCPBody()));
        EXPECT_EQ(body, shape->getBody());
        EXPECT_EQ(body->getCPBody(), cpShapeGetBody(shape->getCPShapes().front()));

        body->removeShape(shape);
        EXPECT_FLOAT_EQ(c.massAfterRemoval, body->getMass());
        EXPECT_FLOAT_EQ(c.momentAfterRemoval, body->getMoment());
        EXPECT_EQ(0.0f, body->getArea());
        EXPECT_EQ(0.0f, body->getDensity());
        EXPECT_EQ(nullptr, shape->getBody());
        // A detached shape's chipmunk shape is bound to the shared body, not left pointing at its
        // old body.
        EXPECT_EQ(PhysicsShape::getSharedBody(), cpShapeGetBody(shape->getCPShapes().front()));
        EXPECT_TRUE(body->getShapes().empty());
    }

    // Back at its default, the next mass replaces it again.
    PhysicsBody* body = PhysicsBody::create();
    PhysicsShapeBox* shape = shapeOfMass(5.0f, 10.0f);
    body->addShape(shape);
    body->removeShape(shape);
    // 3 replaces the default 1, giving 3, not 4.
    body->addMass(3.0f);
    EXPECT_FLOAT_EQ(3.0f, body->getMass());
}

TEST_F(PhysicsBodies, TakingEveryShapeAwayLeavesNoRoundingAsMass)
{
    // Masses added and taken away again in float leave a remainder of a few millionths; kept as the mass, the first
    // impulse would fling the body away.
    struct Case
    {
        float first;
        float second;
    };
    const Case cases[] = {{0.1f, 0.2f}, {1.1f, 3.3f}, {0.7f, 0.53f}, {2.1f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " and " << c.second);
        PhysicsBody* body = PhysicsBody::create();
        PhysicsShape* shapes[] = {PhysicsShapeBox::create(Size(1, 1)), PhysicsShapeBox::create(Size(1, 1))};
        shapes[0]->setMass(c.first);
        shapes[0]->setMoment(c.first);
        shapes[1]->setMass(c.second);
        shapes[1]->setMoment(c.second);
        body->addShape(shapes[0]);
        body->addShape(shapes[1]);
        body->removeShape(shapes[0]);
        body->removeShape(shapes[1]);
        // Exact equality: once no shape is left, the defaults come back rather than a float
        // remainder.
        EXPECT_EQ(MASS_DEFAULT, body->getMass());
        EXPECT_EQ(MOMENT_DEFAULT, body->getMoment());
        // A real mass, however small, still counts.
        body->addMass(1e-6f);
        EXPECT_EQ(1e-6f, body->getMass());
    }
}

TEST_F(PhysicsBodies, InfiniteMassAdditions)
{
    PhysicsBody* body = PhysicsBody::create();
    // Adding negative infinity changes neither value.
    body->addMass(-PHYSICS_INFINITY);
    body->addMoment(-PHYSICS_INFINITY);
    EXPECT_FLOAT_EQ(MASS_DEFAULT, body->getMass());
    EXPECT_FLOAT_EQ(MOMENT_DEFAULT, body->getMoment());
    body->addMass(PHYSICS_INFINITY);
    body->addMoment(PHYSICS_INFINITY);
    EXPECT_EQ(PHYSICS_INFINITY, body->getMass());
    EXPECT_EQ(PHYSICS_INFINITY, body->getDensity());
    EXPECT_EQ(PHYSICS_INFINITY, body->getMoment());
    // The inverse mass is the tiny positive 1 / FLT_MAX, not 0.
    EXPECT_DOUBLE_EQ(1.0 / double(FLT_MAX), body->getCPBody()->m_inv);
    // An infinite moment stays infinite.
    body->addMoment(5.0f);
    EXPECT_EQ(PHYSICS_INFINITY, body->getMoment());
}

TEST_F(PhysicsBodies, EdgeBodiesAreKinematicAndInfinite)
{
    const Vec2 points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    struct Case
    {
        const char* name;
        PhysicsBody* body;
    };
    // Each maker, whatever its number of points, yields one shape on a kinematic body of infinite
    // mass and moment.
    const Case cases[] = {
        {"segment", PhysicsBody::createEdgeSegment(Vec2(0, 0), Vec2(10, 0))},
        {"box", PhysicsBody::createEdgeBox(Size(10, 6))},
        {"polygon", PhysicsBody::createEdgePolygon(points, 4)},
        {"chain", PhysicsBody::createEdgeChain(points, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, c.body);
        EXPECT_FALSE(c.body->isDynamic());
        EXPECT_EQ(CP_BODY_TYPE_KINEMATIC, cpBodyGetType(c.body->getCPBody()));
        EXPECT_EQ(PHYSICS_INFINITY, c.body->getMass());
        EXPECT_EQ(PHYSICS_INFINITY, c.body->getDensity());
        EXPECT_EQ(PHYSICS_INFINITY, c.body->getMoment());
        EXPECT_EQ(1u, c.body->getShapes().size());
        // Forces do not reach a body of infinite mass.
        c.body->applyForce(Vec2(5, 5));
        EXPECT_DOUBLE_EQ(0.0, cpvlength(cpBodyGetForce(c.body->getCPBody())));
    }
}

TEST_F(PhysicsBodies, ForcesAndTorque)
{
    PhysicsBody* body = PhysicsBody::createBox(Size(2, 2));
    body->applyForce(Vec2(3, 4));
    EXPECT_DOUBLE_EQ(3.0, cpBodyGetForce(body->getCPBody()).x);
    // The torque is replaced, not summed; clearing the forces leaves it.
    body->applyTorque(3.0f);
    body->applyTorque(3.0f);
    EXPECT_DOUBLE_EQ(3.0, cpBodyGetTorque(body->getCPBody()));
    body->resetForces();
    EXPECT_DOUBLE_EQ(0.0, cpvlength(cpBodyGetForce(body->getCPBody())));
    EXPECT_DOUBLE_EQ(3.0, cpBodyGetTorque(body->getCPBody()));

    PhysicsBody* heavy = PhysicsBody::createBox(Size(2, 2));
    // Setting infinite mass also makes forces have no effect on this body.
    heavy->setMass(PHYSICS_INFINITY);
    heavy->applyForce(Vec2(3, 4));
    EXPECT_DOUBLE_EQ(0.0, cpvlength(cpBodyGetForce(heavy->getCPBody())));

    body->setVelocity(Vec2(1, 2));
    body->setAngularVelocity(0.5f);
    EXPECT_FLOAT_EQ(2.0f, body->getVelocity().y);
    EXPECT_FLOAT_EQ(0.5f, body->getAngularVelocity());
    body->applyImpulse(Vec2(4, 0));
    // The impulse adds 4 / mass to the x velocity of 1.
    EXPECT_FLOAT_EQ(1.0f + 4.0f / body->getMass(), body->getVelocity().x);
}

TEST_F(PhysicsBodies, RotationSwitchKeepsTheEngineMoment)
{
    PhysicsBody* body = PhysicsBody::create(1.0f, 50.0f);
    // With rotation off, chipmunk sees an infinite moment while the engine keeps its own value of
    // 50.
    body->setRotationEnable(false);
    EXPECT_DOUBLE_EQ(double(PHYSICS_INFINITY), cpBodyGetMoment(body->getCPBody()));
    EXPECT_FLOAT_EQ(50.0f, body->getMoment());
    // Moment changes keep accumulating in the engine's value but do not reach chipmunk until
    // rotation is turned back on.
    body->addMoment(5.0f);
    EXPECT_FLOAT_EQ(55.0f, body->getMoment());
    EXPECT_DOUBLE_EQ(double(PHYSICS_INFINITY), cpBodyGetMoment(body->getCPBody()));
    body->setRotationEnable(true);
    EXPECT_DOUBLE_EQ(55.0, cpBodyGetMoment(body->getCPBody()));

    // Becoming dynamic again pushes the moment even while rotation is off.
    body->setRotationEnable(false);
    body->setDynamic(false);
    EXPECT_EQ(CP_BODY_TYPE_KINEMATIC, cpBodyGetType(body->getCPBody()));
    body->setDynamic(true);
    EXPECT_EQ(CP_BODY_TYPE_DYNAMIC, cpBodyGetType(body->getCPBody()));
    EXPECT_DOUBLE_EQ(55.0, cpBodyGetMoment(body->getCPBody()));
    EXPECT_DOUBLE_EQ(1.0, cpBodyGetMass(body->getCPBody()));
}

TEST_F(PhysicsBodies, CollisionDataLivesInTheShapes)
{
    PhysicsBody* body = PhysicsBody::create();
    // A new body reports all category and collision bits set and no contact-test bits or group.
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), body->getCategoryBitmask());
    EXPECT_EQ(0, body->getContactTestBitmask());
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), body->getCollisionBitmask());
    EXPECT_EQ(0, body->getGroup());

    PhysicsShape* first = body->addShape(PhysicsShapeCircle::create(1.0f));
    PhysicsShape* second = body->addShape(PhysicsShapeCircle::create(2.0f));
    second->setTag(7);
    // Each setter is applied to every shape the body holds at that moment.
    body->setCategoryBitmask(2);
    body->setContactTestBitmask(4);
    body->setCollisionBitmask(8);
    body->setGroup(-3);
    for (PhysicsShape* shape : {first, second}) {
        EXPECT_EQ(2, shape->getCategoryBitmask());
        EXPECT_EQ(4, shape->getContactTestBitmask());
        EXPECT_EQ(8, shape->getCollisionBitmask());
        EXPECT_EQ(-3, shape->getGroup());
    }
    // The body's getter reads the value back from its shapes.
    EXPECT_EQ(8, body->getCollisionBitmask());
    // A later shape keeps its own values.
    PhysicsShape* third = body->addShape(PhysicsShapeCircle::create(3.0f));
    EXPECT_EQ(static_cast<int>(0xFFFFFFFFu), third->getCategoryBitmask());
    EXPECT_EQ(second, body->getShape(7));
    // Removing by tag takes the second shape, leaving the first and third.
    body->removeShape(7);
    EXPECT_EQ(nullptr, body->getShape(7));
    EXPECT_EQ(2u, body->getShapes().size());
    body->removeAllShapes();
    EXPECT_TRUE(body->getShapes().empty());
    // Removing all shapes also restores the default mass.
    EXPECT_FLOAT_EQ(MASS_DEFAULT, body->getMass());
}

TEST_F(PhysicsBodies, ShapesMoveBetweenBodiesAndOutliveThem)
{
    PhysicsBody* from = PhysicsBody::create();
    PhysicsBody* to = PhysicsBody::create();
    from->retain();
    to->retain();
    PhysicsShapeBox* shape = shapeOfMass(5.0f, 10.0f);
    from->addShape(shape);
    // The old body's list is the shape's only owner while it moves.
    pool.clear();
    ASSERT_EQ(1u, shape->getReferenceCount());
    // The shape leaves its old body first, so its mass moves from the old body to the new one.
    to->addShape(shape);
    EXPECT_EQ(to, shape->getBody());
    EXPECT_TRUE(from->getShapes().empty());
    EXPECT_FLOAT_EQ(MASS_DEFAULT, from->getMass());
    EXPECT_FLOAT_EQ(5.0f, to->getMass());

    // A shape kept elsewhere leaves a freed body for the shared static body.
    shape->retain();
    // Freeing the body detaches the shape, which survives only through the extra retain.
    to->release();
    EXPECT_EQ(nullptr, shape->getBody());
    EXPECT_EQ(PhysicsShape::getSharedBody(), cpShapeGetBody(shape->getCPShapes().front()));
    from->addShape(shape);
    EXPECT_EQ(from, shape->getBody());
    shape->release();
    from->release();
}

TEST_F(PhysicsBodies, ScalingReaccountsUnlessTheUserSetTheMass)
{
    // A 2 × 2 box of density 1 has area and mass 4.
    PhysicsBody* body = PhysicsBody::createBox(Size(2, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f));
    const float moment = body->getMoment();
    body->setScale(2.0f, 2.0f);
    EXPECT_FLOAT_EQ(16.0f, body->getArea());
    // Doubling both sides multiplies area and mass by 4. The moment grows by 16, being mass times
    // a squared size.
    EXPECT_FLOAT_EQ(16.0f, body->getMass());
    EXPECT_NEAR(moment * 16.0f, body->getMoment(), moment * 1e-4f);
    body->setMass(3.0f);
    body->setMoment(9.0f);
    body->setScale(1.0f, 1.0f);
    EXPECT_FLOAT_EQ(4.0f, body->getArea());
    // After setMass and setMoment, a rescale changes the area but leaves the mass and moment as
    // set.
    EXPECT_FLOAT_EQ(3.0f, body->getMass());
    EXPECT_FLOAT_EQ(9.0f, body->getMoment());
}

TEST_F(PhysicsBodies, VelocityFunctionAppliesGravityLimitsAndDampingTwice)
{
    RawSpace space;
    // Ten steps of 1/60 under gravity 1000 would reach about 167, so the limit of 100 is what
    // stops the falling body.
    cpSpaceSetGravity(space.space, cpv(0, -1000));
    PhysicsBody* limited = PhysicsBody::create();
    limited->setVelocityLimit(100.0f);
    PhysicsBody* weightless = PhysicsBody::create();
    weightless->setGravityEnable(false);
    PhysicsBody* spinning = PhysicsBody::create();
    spinning->setAngularVelocity(10.0f);
    spinning->setAngularVelocityLimit(2.0f);
    PhysicsBody* edge = PhysicsBody::createEdgeSegment(Vec2(0, 0), Vec2(1, 0));
    edge->setVelocity(Vec2(1, 0));
    for (PhysicsBody* body : {limited, weightless, spinning, edge}) {
        space.add(body);
    }
    for (int step = 0; step < 10; ++step) {
        // The force is applied again before each step because a step clears it. 60 on the default
        // mass 1 adds 1 per step, 10 after ten steps.
        weightless->applyForce(Vec2(60, 0));
        cpSpaceStep(space.space, 1.0 / 60.0);
        EXPECT_LE(limited->getVelocity().length(), 100.0f + 1e-3f);
    }
    EXPECT_NEAR(100.0f, limited->getVelocity().length(), 1e-3f);
    // Its own forces still act on a body without gravity.
    EXPECT_EQ(0.0f, weightless->getVelocity().y);
    EXPECT_NEAR(10.0f, weightless->getVelocity().x, 1e-4f);
    EXPECT_FLOAT_EQ(2.0f, spinning->getAngularVelocity());
    // The kinematic edge body keeps its velocity, since gravity and limits do not change it.
    EXPECT_FLOAT_EQ(1.0f, edge->getVelocity().x);
    EXPECT_DOUBLE_EQ(0.0, cpBodyGetTorque(weightless->getCPBody()));

    // The space's damping factor is applied by the library and once more by the body: 0.5 per second, twice.
    RawSpace damped;
    cpSpaceSetDamping(damped.space, 0.5);
    PhysicsBody* sliding = PhysicsBody::create();
    sliding->setVelocity(Vec2(8, 0));
    damped.add(sliding);
    cpSpaceStep(damped.space, 1.0);
    // Velocity 8 is halved by the library to 4 and halved again by the body to 2.
    EXPECT_NEAR(2.0f, sliding->getVelocity().x, 1e-5f);
}

TEST_F(PhysicsBodies, RestingNeedsASpaceThatLetsBodiesSleep)
{
    PhysicsBody* outside = PhysicsBody::create();
    outside->setResting(true);
    // A body outside any space cannot rest.
    EXPECT_FALSE(outside->isResting());

    RawSpace plain;
    PhysicsBody* sleepless = PhysicsBody::create();
    plain.add(sleepless);
    sleepless->setResting(true);
    // A space without a sleep threshold does not let its bodies sleep.
    EXPECT_FALSE(sleepless->isResting());

    RawSpace sleepy;
    cpSpaceSetSleepTimeThreshold(sleepy.space, 0.5);
    PhysicsBody* kinematic = PhysicsBody::create();
    kinematic->setDynamic(false);
    PhysicsBody* body = PhysicsBody::create();
    sleepy.add(kinematic);
    sleepy.add(body);
    kinematic->setResting(true);
    // A kinematic body does not go to rest even in a space that allows sleeping.
    EXPECT_FALSE(kinematic->isResting());

    // Inside a query the space is locked.
    cpSpaceEachBody(
        sleepy.space, [](cpBody* each, void*) { static_cast<PhysicsBody*>(cpBodyGetUserData(each))->setResting(true); },
        nullptr);
    EXPECT_FALSE(body->isResting());

    body->setResting(false);
    EXPECT_FALSE(body->isResting());
    body->setResting(true);
    EXPECT_TRUE(body->isResting());
    // Asking twice in a row leaves the body resting.
    body->setResting(true);
    EXPECT_TRUE(body->isResting());
    body->setResting(false);
    EXPECT_FALSE(body->isResting());
}

// Every value the library would end the process on stops at the engine; the space then still steps.
TEST_F(PhysicsBodies, InputTheLibraryCannotTakeIsIgnored)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RawSpace space;
    PhysicsBody* body = PhysicsBody::createBox(Size(2, 2));
    space.add(body);
    PhysicsShape* shape = body->getFirstShape();
    const float moment = body->getMoment();
    // After each input the space is stepped, so any bad value that reached the library would be
    // met at once.
    const std::function<void()> inputs[] = {
        [&] { body->setMoment(-1.0f); },
        [&] { body->setMoment(0.0f); },
        [&] { body->setMoment(nan); },
        [&] { shape->setFriction(-1.0f); },
        [&] { shape->setRestitution(-0.5f); },
        [&] { shape->setMaterial(PhysicsMaterial(1.0f, -1.0f, -1.0f)); },
        [&] { body->setVelocity(Vec2(inf, 0)); },
        [&] { body->setAngularVelocity(nan); },
        [&] { body->applyForce(Vec2(nan, 0)); },
        [&] { body->applyImpulse(Vec2(0, inf)); },
        [&] { body->applyTorque(nan); },
        [&] { body->setPosition(nan, 1.0f); },
        [&] { body->setRotation(inf); },
        [&] { body->setPositionOffset(Vec2(0.5f, nan)); },
        [&] {
            body->setLinearDamping(nan);
            body->setAngularDamping(nan);
            // update is called so the NaN damping factors would be applied if they had been kept.
            body->update(1.0f / 60.0f);
        },
        [&] { body->setRotationOffset(inf); },
        // Finite each, but not added to the offset: the place and the angle the library would be given.
        [&] {
            body->setPositionOffset(Vec2(std::numeric_limits<float>::max(), 0));
            body->setPosition(std::numeric_limits<float>::max(), 0);
            body->setPositionOffset(Vec2::ZERO);
        },
        [&] {
            body->setRotationOffset(std::numeric_limits<float>::max());
            body->setRotation(std::numeric_limits<float>::max());
            body->setRotationOffset(0.0f);
        },
        [&] { body->setResting(true); },
    };
    for (const auto& input : inputs) {
        input();
        cpSpaceStep(space.space, 1.0 / 60.0);
    }
    EXPECT_FLOAT_EQ(moment, body->getMoment());
    EXPECT_DOUBLE_EQ(moment, cpBodyGetMoment(body->getCPBody()));
    // The box's friction and restitution stay at 0.5 despite the negative values tried.
    EXPECT_FLOAT_EQ(0.5f, shape->getFriction());
    EXPECT_FLOAT_EQ(0.5f, shape->getRestitution());
    EXPECT_TRUE(std::isfinite(body->getPosition().x));
    EXPECT_TRUE(std::isfinite(body->getVelocity().x));

    // A change of type inside a query waits for its end.
    cpSpaceEachBody(
        space.space,
        [](cpBody* each, void*) {
            auto* inside = static_cast<PhysicsBody*>(cpBodyGetUserData(each));
            inside->setDynamic(false);
            // Inside the query the chipmunk type is still dynamic, though the engine already
            // reports the new type.
            EXPECT_EQ(CP_BODY_TYPE_DYNAMIC, cpBodyGetType(each));
        },
        nullptr);
    EXPECT_FALSE(body->isDynamic());
    EXPECT_EQ(CP_BODY_TYPE_KINEMATIC, cpBodyGetType(body->getCPBody()));
    body->setDynamic(true);
    EXPECT_EQ(CP_BODY_TYPE_DYNAMIC, cpBodyGetType(body->getCPBody()));
    // Turning dynamic again gives chipmunk back the moment the body had before the bad inputs.
    EXPECT_DOUBLE_EQ(moment, cpBodyGetMoment(body->getCPBody()));

    // Bodies made with a mass or moment the library cannot take get the defaults.
    struct Case
    {
        float mass;
        float moment;
    };
    // Negative, zero, infinite and NaN values must all give a positive mass and moment.
    const Case cases[] = {{-1.0f, 10.0f}, {2.0f, -5.0f}, {0.0f, 0.0f}, {inf, 10.0f}, {nan, nan}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        PhysicsBody* made = PhysicsBody::create(c.mass, c.moment);
        ASSERT_NE(nullptr, made);
        EXPECT_GT(made->getMass(), 0.0f);
        EXPECT_GT(made->getMoment(), 0.0f);
        space.add(made);
    }
    // This step shows the space accepts all the bodies made from those values.
    cpSpaceStep(space.space, 1.0 / 60.0);
}

} // namespace
