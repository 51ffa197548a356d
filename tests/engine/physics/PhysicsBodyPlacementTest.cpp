/*
 * Tests how a PhysicsBody and its chipmunk body carry position, rotation and scale between a node
 * and the simulation, and how the body joins or leaves a physics world. The PhysicsPlacement
 * fixture builds an unrotated, unscaled parent at (100, 50) with one child node. before() hands
 * the body both world transforms, a scale and the summed parent and node rotations. after() hands
 * it the parent's world transform, so the body writes its result back into the node's parent
 * space. Each transfer test calls before() and then after(), as a step does. CountingBody counts
 * scale calls to check how often shapes are rescaled.
 */
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"
#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <new>

using engine::Node;
using engine::PhysicsBody;
using engine::PhysicsMaterial;
using engine::PhysicsShapeBox;
using engine::Size;
using engine::Vec2;
using testsupport::PhysicsWorldScene;

namespace {

// Multiplying degrees by this gives radians, the unit chipmunk angles are in.
constexpr double kDegree = 3.141592653589793 / 180.0;

// Counts the rescales the transfers ask for.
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
    // Counts each call and still forwards to the base, so shapes, area and mass are rescaled as
    // usual.
    void setScale(float scaleX, float scaleY) override
    {
        ++rescales;
        PhysicsBody::setScale(scaleX, scaleY);
    }
    int rescales = 0;
};

class PhysicsPlacement : public testsupport::DirectorStage
{
protected:
    // A parent at (100, 50) holding a node of content 100 × 40 at (10, 20) with the given anchor.
    Node* makeNode(const Vec2& anchor)
    {
        parent = Node::create();
        parent->setPosition(100.0f, 50.0f);
        Node* node = Node::create();
        node->setContentSize(Size(100.0f, 40.0f));
        node->setAnchorPoint(anchor);
        node->setPosition(10.0f, 20.0f);
        parent->addChild(node);
        return node;
    }

    void before(Node* node, PhysicsBody* body, float scale = 1.0f)
    {
        // The rotation passed is the sum of the two local rotations. With node rotation 30 and a
        // rotation offset of 30 the chipmunk angle becomes -60 degrees, as the offset test checks.
        body->beforeSimulation(parent->getNodeToWorldTransform(), node->getNodeToWorldTransform(), scale, scale,
                               parent->getRotation() + node->getRotation());
    }

    // Writes the chipmunk body's place and angle back into the node, relative to this parent
    // transform.
    void after(PhysicsBody* body) { body->afterSimulation(parent->getNodeToWorldTransform(), parent->getRotation()); }

    // Shifts the chipmunk body directly, standing in for the movement a space step would cause,
    // without needing a space.
    static void moveBody(PhysicsBody* body, double dx, double dy)
    {
        const cpVect p = cpBodyGetPosition(body->getCPBody());
        cpBodySetPosition(body->getCPBody(), cpv(p.x + dx, p.y + dy));
    }

    Node* parent = nullptr;
};

TEST_F(PhysicsPlacement, PositionOffsetMovesTheChipmunkBodyOnly)
{
    PhysicsBody* body = PhysicsBody::create();
    body->setPosition(5.0f, 5.0f);
    body->setPositionOffset(Vec2(10.0f, 0.0f));
    // The chipmunk body sits at position plus offset, (5 + 10, 5), while getPosition stays at (5,
    // 5).
    EXPECT_DOUBLE_EQ(15.0, cpBodyGetPosition(body->getCPBody()).x);
    EXPECT_DOUBLE_EQ(5.0, cpBodyGetPosition(body->getCPBody()).y);
    EXPECT_FLOAT_EQ(5.0f, body->getPosition().x);
    EXPECT_FLOAT_EQ(5.0f, body->getPosition().y);
    // A change within FLT_EPSILON is none.
    body->setPositionOffset(Vec2(10.0f + 1e-7f, 0.0f));
    EXPECT_FLOAT_EQ(10.0f, body->getPositionOffset().x);
}

TEST_F(PhysicsPlacement, RotationsAreClockwiseDegreesOfTheAngle)
{
    PhysicsBody* body = PhysicsBody::create();
    body->setRotation(90.0f);
    // The angle is computed in float and then widened, so the expected value is built the same way
    // to allow exact equality. Clockwise 90 degrees is a negative chipmunk angle.
    EXPECT_EQ(static_cast<double>(static_cast<float>(-90.0 * kDegree)), cpBodyGetAngle(body->getCPBody()));
    EXPECT_NEAR(90.0f, body->getRotation(), 1e-4f);
    // An unchanged angle reads back the cached value.
    const float first = body->getRotation();
    EXPECT_EQ(first, body->getRotation());
    // Setting the chipmunk angle to +45 degrees reads back as -45, which also shows the cached
    // value is dropped once the angle changes.
    cpBodySetAngle(body->getCPBody(), 45.0 * kDegree);
    EXPECT_NEAR(-45.0f, body->getRotation(), 1e-4f);
}

TEST_F(PhysicsPlacement, RotationOffsetChangesOfHalfADegreeOrLessAreIgnored)
{
    struct Case
    {
        float offset;
        float stored;
    };
    // Offsets of magnitude 0.5 or less leave the stored offset at 0, while 0.6 and -0.6 are kept.
    const Case cases[] = {{0.4f, 0.0f}, {0.5f, 0.0f}, {-0.5f, 0.0f}, {0.6f, 0.6f}, {-0.6f, -0.6f}, {30.0f, 30.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        PhysicsBody* body = PhysicsBody::create();
        body->setRotationOffset(c.offset);
        EXPECT_FLOAT_EQ(c.stored, body->getRotationOffset());
        // The logical rotation stays 0 while the chipmunk body turns by the offset.
        EXPECT_NEAR(-c.stored * kDegree, cpBodyGetAngle(body->getCPBody()), 1e-6);
        EXPECT_NEAR(0.0f, body->getRotation(), 1e-4f);
    }
}

TEST_F(PhysicsPlacement, TransfersFollowTheNodeForEitherAnchor)
{
    struct Case
    {
        const char* name;
        Vec2 anchor;
        // World position of the content centre: parent (100, 50) + node (10, 20) + centre offset for the anchor.
        Vec2 bodyPosition;
    };
    // With the middle anchor the anchor is the centre, so the body sits at (100 + 10, 50 + 20).
    // With the bottom-left anchor the centre lies (50, 20) further on, giving (160, 90).
    const Case cases[] = {
        {"middle", Vec2::ANCHOR_MIDDLE, Vec2(110.0f, 70.0f)},
        {"bottom left", Vec2(0.0f, 0.0f), Vec2(160.0f, 90.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = makeNode(c.anchor);
        PhysicsBody* body = PhysicsBody::createBox(Size(100, 40));
        // Adding the body as a component also makes it the node's physics body.
        ASSERT_TRUE(node->addComponent(body));
        EXPECT_EQ(body, node->getPhysicsBody());

        before(node, body);
        EXPECT_NEAR(c.bodyPosition.x, body->getPosition().x, 1e-4f);
        EXPECT_NEAR(c.bodyPosition.y, body->getPosition().y, 1e-4f);

        // A step that moves the body by (3, 0) moves the node by (3, 0) in its parent.
        moveBody(body, 3.0, 0.0);
        // The parent is neither rotated nor scaled, so a world move of (3, 0) moves the node from
        // (10, 20) to (13, 20).
        after(body);
        EXPECT_NEAR(13.0f, node->getPositionX(), 1e-4f);
        EXPECT_NEAR(20.0f, node->getPositionY(), 1e-4f);

        // A step that leaves the body where it was leaves the node where other code put it; the rotation is
        // written every time.
        before(node, body);
        node->setPosition(-7.0f, -7.0f);
        node->setRotation(45.0f);
        after(body);
        EXPECT_FLOAT_EQ(-7.0f, node->getPositionX());
        // The body's angle still gives rotation 0, so the 45 set on the node is overwritten.
        EXPECT_NEAR(0.0f, node->getRotation(), 1e-4f);
    }
}

TEST_F(PhysicsPlacement, RotationOffsetIsTheNodesRotationWhenTheBodyArrives)
{
    Node* node = makeNode(Vec2::ANCHOR_MIDDLE);
    node->setRotation(30.0f);
    PhysicsBody* body = PhysicsBody::create();
    node->addComponent(body);
    // A body added to a node takes over the node's current rotation as its rotation offset, so the
    // chipmunk body starts at -30 degrees.
    EXPECT_FLOAT_EQ(30.0f, body->getRotationOffset());
    EXPECT_NEAR(-30.0 * kDegree, cpBodyGetAngle(body->getCPBody()), 1e-6);

    before(node, body);
    EXPECT_NEAR(-60.0 * kDegree, cpBodyGetAngle(body->getCPBody()), 1e-6);
    after(body);
    // The offset is taken back out, so the node returns to 30 rather than 60.
    EXPECT_NEAR(30.0f, node->getRotation(), 1e-4f);

    // A turn of the body by 10 degrees clockwise turns the node by 10.
    cpBodySetAngle(body->getCPBody(), cpBodyGetAngle(body->getCPBody()) - 10.0 * kDegree);
    after(body);
    EXPECT_NEAR(40.0f, node->getRotation(), 1e-4f);
}

TEST_F(PhysicsPlacement, ScaleChangesRescaleTheShapesOnce)
{
    Node* node = makeNode(Vec2::ANCHOR_MIDDLE);
    CountingBody* body = CountingBody::create();
    body->addShape(PhysicsShapeBox::create(Size(2, 2), PhysicsMaterial(1.0f, 0.0f, 0.0f)));
    node->addComponent(body);
    before(node, body);
    // A first transfer at scale 1 does not rescale.
    EXPECT_EQ(0, body->rescales);
    before(node, body, 2.0f);
    before(node, body, 2.0f);
    // Two transfers at scale 2 rescale once, because the second transfer sees no change of scale.
    EXPECT_EQ(1, body->rescales);
    // The 2 × 2 box of area 4 doubled on both axes gives 16, and density 1 makes the mass 16.
    EXPECT_FLOAT_EQ(16.0f, body->getArea());
    EXPECT_FLOAT_EQ(16.0f, body->getMass());
}

TEST_F(PhysicsPlacement, DampingScalesTheVelocitiesOfAnAwakeDynamicBody)
{
    struct Case
    {
        const char* name;
        float linear;
        float angular;
        float dt;
        bool kinematic;
        bool asleep;
        float linearFactor;
        float angularFactor;
    };
    // A factor is 1 minus damping times dt, e.g. 1 - 0.5 / 60. In "stops at once" 60 / 30 = 2
    // would give -1, so the expected factor is 0. Kinematic and sleeping bodies keep their
    // velocities.
    const Case cases[] = {
        {"one frame", 0.5f, 2.0f, 1.0f / 60.0f, false, false, 1.0f - 0.5f / 60.0f, 1.0f - 2.0f / 60.0f},
        {"stops at once", 60.0f, 120.0f, 1.0f / 30.0f, false, false, 0.0f, 0.0f},
        {"damping off", 0.0f, 0.0f, 1.0f / 60.0f, false, false, 1.0f, 1.0f},
        {"kinematic", 0.5f, 0.5f, 1.0f / 60.0f, true, false, 1.0f, 1.0f},
        {"asleep", 0.5f, 0.5f, 1.0f / 60.0f, false, true, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RawSpace space;
        // A sleep threshold lets the space accept the setResting call of the asleep case.
        cpSpaceSetSleepTimeThreshold(space.space, 1.0);
        PhysicsBody* body = PhysicsBody::create();
        space.add(body);
        body->setLinearDamping(c.linear);
        body->setAngularDamping(c.angular);
        body->setVelocity(Vec2(10.0f, -4.0f));
        body->setAngularVelocity(3.0f);
        if (c.kinematic) {
            body->setDynamic(false);
            body->setVelocity(Vec2(10.0f, -4.0f));
            body->setAngularVelocity(3.0f);
        }
        if (c.asleep) {
            body->setResting(true);
            ASSERT_TRUE(body->isResting());
        }
        body->update(c.dt);
        EXPECT_NEAR(10.0f * c.linearFactor, body->getVelocity().x, 1e-5f);
        EXPECT_NEAR(-4.0f * c.linearFactor, body->getVelocity().y, 1e-5f);
        EXPECT_NEAR(3.0f * c.angularFactor, body->getAngularVelocity(), 1e-5f);
        // update leaves the sleep state as it found it.
        EXPECT_EQ(c.asleep, body->isResting());
    }
}

TEST_F(PhysicsPlacement, BodiesJoinTheWorldOfTheirOwnersScene)
{
    PhysicsWorldScene* scene = PhysicsWorldScene::create();
    engine::PhysicsWorld* world = scene->getPhysicsWorld();
    ASSERT_NE(nullptr, world);
    cpSpace* space = world->getSpace();
    Node* node = Node::create();
    scene->addChild(node);
    PhysicsBody* body = PhysicsBody::createBox(Size(4, 4));
    // Asks the chipmunk space itself, not the engine's lists.
    auto inSpace = [&] { return cpSpaceContainsBody(space, body->getCPBody()) != cpFalse; };

    ASSERT_TRUE(node->addComponent(body));
    EXPECT_EQ(world, body->getWorld());
    // A body enters the space at the world's next update.
    EXPECT_FALSE(inSpace());
    // Even an update of length 0 brings pending bodies into the space.
    world->update(0.0f);
    EXPECT_TRUE(inSpace());
    // The node takes one component per name, so a second body runs none of its hooks.
    PhysicsBody* second = PhysicsBody::create();
    EXPECT_FALSE(node->addComponent(second));
    EXPECT_EQ(nullptr, second->getOwner());
    EXPECT_EQ(body, node->getPhysicsBody());
    EXPECT_EQ(nullptr, second->getWorld());

    // Disabling takes the body out of the space at once; enabling brings it back at the next update.
    body->setEnabled(false);
    EXPECT_FALSE(inSpace());
    EXPECT_EQ(world, body->getWorld());
    body->setEnabled(true);
    world->update(0.0f);
    EXPECT_TRUE(inSpace());

    // A shape added while the body is in the space enters it too, and leaves it with its removal.
    auto* circle = engine::PhysicsShapeCircle::create(1.0f);
    cpShape* cpCircle = circle->getCPShapes().front();
    body->addShape(circle);
    EXPECT_TRUE(cpSpaceContainsShape(space, cpCircle));
    body->removeShape(circle);
    EXPECT_FALSE(cpSpaceContainsShape(space, cpCircle));

    // onExit leaves the world and the space. onEnter rejoins the world found through the owner's
    // scene.
    body->onExit();
    EXPECT_EQ(nullptr, body->getWorld());
    EXPECT_FALSE(inSpace());
    body->onEnter();
    EXPECT_EQ(world, body->getWorld());
    ASSERT_TRUE(node->removeComponent(body));
    EXPECT_EQ(nullptr, node->getPhysicsBody());
    EXPECT_EQ(nullptr, body->getWorld());
    // Removing the component clears the body's world and leaves the world listing no bodies.
    EXPECT_TRUE(world->getAllBodies().empty());
}

TEST_F(PhysicsPlacement, BodiesOutsideAPhysicsSceneJoinNothing)
{
    Node* loose = Node::create();
    PhysicsBody* body = PhysicsBody::create();
    EXPECT_TRUE(loose->addComponent(body));
    EXPECT_EQ(body, loose->getPhysicsBody());
    body->onEnter();
    // A node in no scene gives the body no world to join.
    EXPECT_EQ(nullptr, body->getWorld());

    engine::Scene* plain = engine::Scene::create();
    Node* node = Node::create();
    plain->addChild(node);
    PhysicsBody* other = PhysicsBody::create();
    EXPECT_TRUE(node->addComponent(other));
    other->onEnter();
    // A plain Scene has no physics world, so the body has none, and removeFromWorld runs with
    // none.
    other->removeFromWorld();
    EXPECT_EQ(nullptr, other->getWorld());
}

} // namespace
