#include "engine/physics/Physics3DComponent.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"

#include "support/DirectorStage.h"
#include "support/Physics3DStage.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using engine::Mat4;
using engine::Node;
using engine::Physics3DComponent;
using engine::Physics3DObject;
using engine::Physics3DRigidBody;
using engine::Physics3DWorld;
using engine::Quaternion;
using engine::Vec3;
using testsupport::makeBox;
using testsupport::makeWorld;
using testsupport::Physics3DScene;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

bool finite(const Mat4& matrix)
{
    for (float value : matrix.m) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

class Physics3DComponents : public testsupport::DirectorStage
{
protected:
    // A running scene around a new world with the given gravity.
    void stage(Vec3 gravity = Vec3::ZERO)
    {
        world = makeWorld(gravity);
        scene = Physics3DScene::create(world);
        director->runWithScene(scene);
        director->mainLoop();
    }

    // A node carrying a unit box body of the mass at its own position, not yet in any tree.
    Node* carrier(float mass, Vec3 at, Physics3DComponent** component = nullptr)
    {
        Node* node = Node::create();
        node->setPosition3D(at);
        Physics3DComponent* made = Physics3DComponent::create(makeBox(Vec3(1, 1, 1), mass, at));
        node->addComponent(made);
        if (component != nullptr) {
            *component = made;
        }
        return node;
    }

    static Physics3DRigidBody* bodyOf(Physics3DComponent* component)
    {
        return static_cast<Physics3DRigidBody*>(component->getPhysics3DObject());
    }

    Physics3DWorld* world = nullptr;
    Physics3DScene* scene = nullptr;
};

TEST_F(Physics3DComponents, ListANodeAheadOfItsAncestors)
{
    stage();
    Physics3DComponent* parent = nullptr;
    Physics3DComponent* child = nullptr;
    Physics3DComponent* grandchild = nullptr;
    Node* top = carrier(1.0f, Vec3(), &parent);
    Node* middle = carrier(1.0f, Vec3(), &child);
    top->addChild(middle);
    middle->addChild(carrier(1.0f, Vec3(), &grandchild));
    // Components enter parent first.
    scene->addChild(top);
    EXPECT_EQ((std::vector<Physics3DComponent*>{grandchild, child, parent}), world->getPhysics3DComponents());
    EXPECT_EQ(3u, world->getPhysics3DObjects().size());
    EXPECT_EQ(world, parent->getPhysics3DObject()->getPhysicsWorld());
    EXPECT_EQ(Physics3DComponent::componentName(), parent->getName());
    EXPECT_EQ(parent, top->getComponent("___Physics3DComponent___"));

    // An unrelated newcomer goes to the front; a grandchild's goes just ahead of its nearest listed ancestor.
    Physics3DComponent* other = nullptr;
    scene->addChild(carrier(1.0f, Vec3(), &other));
    Physics3DComponent* late = nullptr;
    middle->addChild(carrier(1.0f, Vec3(), &late));
    EXPECT_EQ((std::vector<Physics3DComponent*>{other, grandchild, late, child, parent}),
              world->getPhysics3DComponents());
}

TEST_F(Physics3DComponents, SynchroniseTheWaysTheFlagSays)
{
    struct Case
    {
        const char* name;
        Physics3DComponent::SyncFlag flag;
        bool bodyFollowsNode;
        bool nodeFollowsBody;
    };
    const Case cases[] = {
        {"node to physics", Physics3DComponent::NODE_TO_PHYSICS, true, false},
        {"physics to node", Physics3DComponent::PHYSICS_TO_NODE, false, true},
        {"both", Physics3DComponent::BOTH, true, true},
        {"none", Physics3DComponent::NO_SYNC, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage(Vec3(0, -10, 0));
        Physics3DComponent* component = nullptr;
        Node* node = carrier(1.0f, Vec3(0, 5, 0), &component);
        component->setSyncFlag(c.flag);
        scene->addChild(node);
        // The node moves sideways; gravity pulls the body down.
        node->setPosition3D(Vec3(3, 5, 0));
        for (int i = 0; i < 30; ++i) {
            world->stepSimulate(kFrame);
        }
        const Mat4 body = bodyOf(component)->getWorldTransform();
        EXPECT_EQ(c.bodyFollowsNode, std::fabs(body.m[12] - 3.0f) < 1e-4f);
        EXPECT_EQ(c.nodeFollowsBody, node->getPosition3D().y < 4.9f);
        EXPECT_EQ(c.nodeFollowsBody, node->getPosition3D().y == body.m[13]);
        scene->removeChild(node);
    }
}

TEST_F(Physics3DComponents, HandPhysicsAnUnscaledTransformAndKeepTheNodesScale)
{
    stage();
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(), &component);
    const Quaternion quarterTurn(Vec3(0, 1, 0), static_cast<float>(M_PI / 2));
    node->setPosition3D(Vec3(1, 2, 3));
    node->setRotationQuat(quarterTurn);
    node->setScale(2.0f);
    scene->addChild(node);
    bodyOf(component)->setLinearVelocity(Vec3(6, 0, 0));
    world->stepSimulate(kFrame);

    // The body got the node's rotation and place without its scale, and moved on from there.
    Mat4 expected;
    Mat4::createRotation(quarterTurn, &expected);
    const Mat4 body = bodyOf(component)->getWorldTransform();
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        EXPECT_NEAR(expected.m[i], body.m[i], 1e-5f) << "m[" << i << "]";
    }
    EXPECT_NEAR(1.1f, body.m[12], 1e-4f);
    EXPECT_NEAR(2.0f, body.m[13], 1e-4f);
    // The node followed the body and kept its scale.
    EXPECT_NEAR(1.1f, node->getPosition3D().x, 1e-4f);
    EXPECT_EQ(2.0f, node->getScaleX());
    EXPECT_EQ(2.0f, node->getScaleZ());
    const Quaternion rotation = node->getRotationQuat();
    EXPECT_NEAR(std::fabs(quarterTurn.y), std::fabs(rotation.y), 1e-5f);
    EXPECT_NEAR(std::fabs(quarterTurn.w), std::fabs(rotation.w), 1e-5f);
}

TEST_F(Physics3DComponents, ANodeScaledToNothingLeavesNoNaN)
{
    stage(Vec3(0, -10, 0));
    Physics3DComponent* flat = nullptr;
    Node* flatNode = carrier(1.0f, Vec3(0, 5, 0), &flat);
    flatNode->setScale(0.0f);
    Node* parent = Node::create();
    parent->setScale(0.0f);
    Physics3DComponent* child = nullptr;
    parent->addChild(carrier(1.0f, Vec3(0, 5, 0), &child));
    scene->addChild(flatNode);
    scene->addChild(parent);
    for (int i = 0; i < 5; ++i) {
        world->stepSimulate(kFrame);
    }
    for (Physics3DComponent* component : {flat, child}) {
        EXPECT_TRUE(finite(bodyOf(component)->getWorldTransform()));
        const Vec3 position = component->getOwner()->getPosition3D();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
        const Quaternion rotation = component->getOwner()->getRotationQuat();
        EXPECT_TRUE(std::isfinite(rotation.x) && std::isfinite(rotation.w));
    }
    // The body itself still falls.
    EXPECT_LT(bodyOf(flat)->getWorldTransform().m[13], 5.0f);
}

TEST_F(Physics3DComponents, ANodeWithoutParentIsPlacedInTheWorld)
{
    stage();
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(4, 5, 6), &component);
    node->setPosition3D(Vec3());
    component->syncPhysicsToNode();
    EXPECT_EQ(4.0f, node->getPosition3D().x);
    EXPECT_EQ(6.0f, node->getPosition3D().z);
}

TEST_F(Physics3DComponents, EnablingPutsTheObjectBackOnce)
{
    stage();
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(), &component);
    Physics3DObject* body = component->getPhysics3DObject();
    scene->addChild(node);
    ASSERT_EQ(1u, world->getPhysics3DObjects().size());

    component->setEnabled(false);
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    EXPECT_EQ(0, world->getBulletWorld()->getNumCollisionObjects());
    component->setEnabled(true);
    EXPECT_EQ((std::vector<Physics3DObject*>{body}), world->getPhysics3DObjects());
    EXPECT_EQ(1, world->getBulletWorld()->getNumCollisionObjects());

    // Entering the stage while disabled still brings the object in; enabling then adds nothing.
    Physics3DComponent* second = nullptr;
    Node* other = carrier(1.0f, Vec3(), &second);
    second->setEnabled(false);
    scene->addChild(other);
    EXPECT_EQ(2u, world->getPhysics3DObjects().size());
    second->setEnabled(true);
    EXPECT_EQ(2u, world->getPhysics3DObjects().size());
    EXPECT_EQ(2, world->getBulletWorld()->getNumCollisionObjects());
}

TEST_F(Physics3DComponents, LeavingAndComingBackRestoresBoth)
{
    struct Case
    {
        const char* name;
        bool disabledBeforeLeaving;
        // After coming back.
        bool enabled;
        size_t objects;
    };
    const Case cases[] = {
        {"enabled when it left", false, true, 1},
        {"disabled before it left", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stage();
        Physics3DComponent* component = nullptr;
        Node* node = carrier(1.0f, Vec3(), &component);
        node->retain();
        scene->addChild(node);
        if (c.disabledBeforeLeaving) {
            component->setEnabled(false);
        }
        scene->removeChild(node);
        EXPECT_TRUE(world->getPhysics3DObjects().empty());
        EXPECT_TRUE(world->getPhysics3DComponents().empty());
        EXPECT_FALSE(component->isEnabled());
        EXPECT_EQ(world, component->getPhysics3DObject()->getPhysicsWorld());

        scene->addChild(node);
        EXPECT_EQ((std::vector<Physics3DComponent*>{component}), world->getPhysics3DComponents());
        EXPECT_EQ(c.enabled, component->isEnabled());
        EXPECT_EQ(c.objects, world->getPhysics3DObjects().size());
        EXPECT_EQ(static_cast<int>(c.objects), world->getBulletWorld()->getNumCollisionObjects());

        // The flag and the world agree from here on, whichever way it is switched.
        for (bool enabled : {false, true, false}) {
            component->setEnabled(enabled);
            EXPECT_EQ(enabled ? 1u : 0u, world->getPhysics3DObjects().size());
            EXPECT_EQ(enabled ? 1 : 0, world->getBulletWorld()->getNumCollisionObjects());
        }
        scene->removeChild(node);
        node->release();
    }
}

TEST_F(Physics3DComponents, AComponentThatEnteredDisabledTakesItsObjectOutWhenDisabled)
{
    stage();
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(), &component);
    component->setEnabled(false);
    scene->addChild(node);
    ASSERT_EQ(1u, world->getPhysics3DObjects().size());
    component->setEnabled(false);
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    EXPECT_EQ(0, world->getBulletWorld()->getNumCollisionObjects());
}

TEST_F(Physics3DComponents, AComponentRemovedOnStageLeavesAndOneAddedOnStageJoins)
{
    stage(Vec3(0, -10, 0));
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(0, 5, 0), &component);
    scene->addChild(node);
    Physics3DRigidBody* body = bodyOf(component);
    body->retain();
    component->retain();
    ASSERT_EQ(1u, world->getPhysics3DObjects().size());

    EXPECT_TRUE(node->removeComponent(component));
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    EXPECT_EQ(0, world->getBulletWorld()->getNumCollisionObjects());
    EXPECT_TRUE(world->getPhysics3DComponents().empty());
    // Neither the body nor the node moves any more.
    const float bodyY = body->getWorldTransform().m[13];
    for (int i = 0; i < 10; ++i) {
        world->stepSimulate(kFrame);
    }
    EXPECT_EQ(bodyY, body->getWorldTransform().m[13]);
    EXPECT_EQ(5.0f, node->getPosition3D().y);

    // Put back on the node while it is on stage, it joins again and the simulation moves the node.
    EXPECT_TRUE(node->addComponent(component));
    EXPECT_TRUE(component->isEnabled());
    EXPECT_EQ((std::vector<Physics3DObject*>{body}), world->getPhysics3DObjects());
    EXPECT_EQ((std::vector<Physics3DComponent*>{component}), world->getPhysics3DComponents());
    for (int i = 0; i < 10; ++i) {
        world->stepSimulate(kFrame);
    }
    EXPECT_LT(node->getPosition3D().y, 4.9f);

    // A component added to a node on stage for the first time joins too.
    Node* bare = Node::create();
    scene->addChild(bare);
    Physics3DComponent* fresh = Physics3DComponent::create(makeBox(Vec3(1, 1, 1), 1.0f, Vec3()));
    bare->addComponent(fresh);
    EXPECT_EQ(2u, world->getPhysics3DObjects().size());
    EXPECT_EQ(fresh, world->getPhysics3DComponents().front());

    // Removing every component of a node on stage takes them all out.
    bare->removeAllComponents();
    node->removeAllComponents();
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    EXPECT_TRUE(world->getPhysics3DComponents().empty());
    component->release();
    body->release();
}

TEST_F(Physics3DComponents, ANodeTakenOffStageByATriggerLeavesAfterTheStep)
{
    stage();
    engine::Physics3DCollider* trigger = testsupport::makeCollider(Vec3(2, 2, 2), true, Vec3());
    trigger->setPhysicsWorld(world);
    world->addPhysics3DObject(trigger);
    std::vector<Node*> pickUps;
    for (int i = 0; i < 3; ++i) {
        pickUps.push_back(carrier(1.0f, Vec3(10.0f + static_cast<float>(i) * 3.0f, 0, 0)));
        scene->addChild(pickUps.back());
    }
    world->stepSimulate(kFrame);
    int entered = 0;
    int exited = 0;
    trigger->onTriggerEnter = [&entered](Physics3DObject* other) {
        ++entered;
        // The node that owns the object goes, and with it (unless something else holds them) its component.
        for (Physics3DComponent* component : other->getPhysicsWorld()->getPhysics3DComponents()) {
            if (component->getPhysics3DObject() == other) {
                component->getOwner()->removeFromParent();
                return;
            }
        }
    };
    trigger->onTriggerExit = [&exited](Physics3DObject*) { ++exited; };
    // All three nodes are moved into the trigger; their components hand the places to physics before the step.
    for (Node* node : pickUps) {
        node->setPosition3D(Vec3(0.2f, 0, 0));
    }
    // One is kept; only the scene holds the others: each goes, with its component, as the callback takes it off.
    Node* kept = pickUps[0];
    kept->retain();
    pool.clear();
    world->stepSimulate(kFrame);
    EXPECT_EQ(3, entered);
    EXPECT_EQ(3, exited);
    EXPECT_EQ((std::vector<Physics3DObject*>{trigger}), world->getPhysics3DObjects());
    EXPECT_TRUE(world->getPhysics3DComponents().empty());
    EXPECT_EQ(1, world->getBulletWorld()->getNumCollisionObjects());
    world->stepSimulate(kFrame);
    EXPECT_EQ(3, entered);

    // Put back on stage away from the trigger, its body comes in where the node now is, not where it was picked up.
    kept->setPosition3D(Vec3(20, 0, 0));
    scene->addChild(kept);
    EXPECT_EQ(3, entered);
    EXPECT_EQ(2u, world->getPhysics3DObjects().size());
    EXPECT_NEAR(20.0f, world->getPhysics3DObjects()[1]->getWorldTransform().m[12], 1e-5f);
    world->stepSimulate(kFrame);
    EXPECT_EQ(3, entered);
    EXPECT_TRUE(kept->isRunning());
    kept->release();
}

TEST_F(Physics3DComponents, PlaceTheObjectThroughTheTransformInPhysics)
{
    // The object sits one unit above the node's origin, turned a quarter about z: the node is where that frame puts
    // the object's origin back, and the two directions undo each other, also below a moved parent.
    const Quaternion quarterTurnZ(Vec3(0, 0, 1), static_cast<float>(M_PI / 2));
    struct Case
    {
        const char* name;
        bool hasParent;
        Vec3 parentPosition;
    };
    const Case cases[] = {
        {"a node without parent", false, Vec3()},
        {"a node below a moved parent", true, Vec3(0, 2, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setPosition3D(Vec3(5, 0, 0));
        Physics3DRigidBody* body = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
        Physics3DComponent* component = Physics3DComponent::create(body, Vec3(0, 1, 0), quarterTurnZ);
        node->addComponent(component);
        if (c.hasParent) {
            Node* parent = Node::create();
            parent->setPosition3D(c.parentPosition);
            parent->addChild(node);
        }

        // In world space the node is at (5, 0, 0) plus the parent; the object's frame is the inverse of the
        // transform in physics applied there: turned back a quarter, its origin one unit along -x.
        component->syncNodeToPhysics();
        Mat4 placed = body->getWorldTransform();
        EXPECT_NEAR(4.0f + c.parentPosition.x, placed.m[12], 1e-5f);
        EXPECT_NEAR(0.0f + c.parentPosition.y, placed.m[13], 1e-5f);
        EXPECT_NEAR(0.0f + c.parentPosition.z, placed.m[14], 1e-5f);
        // Its x axis points along -y.
        EXPECT_NEAR(0.0f, placed.m[0], 1e-5f);
        EXPECT_NEAR(-1.0f, placed.m[1], 1e-5f);

        // The body moved to (10, 3, 0), turned the same way: the node goes one unit along +x from there, in its
        // parent's space, unturned.
        placed.m[12] = 10.0f;
        placed.m[13] = 3.0f;
        placed.m[14] = 0.0f;
        body->setCenterOfMassTransform(placed);
        component->syncPhysicsToNode();
        EXPECT_NEAR(11.0f - c.parentPosition.x, node->getPosition3D().x, 1e-5f);
        EXPECT_NEAR(3.0f - c.parentPosition.y, node->getPosition3D().y, 1e-5f);
        EXPECT_NEAR(0.0f - c.parentPosition.z, node->getPosition3D().z, 1e-5f);
        const Quaternion rotation = node->getRotationQuat();
        EXPECT_NEAR(1.0f, std::fabs(rotation.w), 1e-5f);

        // Straight back to physics: the body is where it was.
        component->syncNodeToPhysics();
        const Mat4 again = body->getWorldTransform();
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(placed.m[i], again.m[i], 1e-5f) << "m[" << i << "]";
        }
    }
}

TEST_F(Physics3DComponents, TheScenesFrameStepsItsWorld)
{
    stage(Vec3(0, -10, 0));
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(0, 5, 0), &component);
    scene->addChild(node);
    for (int i = 0; i < 10; ++i) {
        director->mainLoop(kFrame);
    }
    EXPECT_LT(node->getPosition3D().y, 4.9f);
}

TEST_F(Physics3DComponents, ASceneMadeWithPhysicsHasBothWorldsThe3DOneUnderGravity)
{
    engine::Scene* scene = engine::Scene::createWithPhysics();
    ASSERT_NE(scene, nullptr);
    Physics3DWorld* world = scene->getPhysics3DWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_NE(scene->getPhysicsWorld(), nullptr) << "a scene made with physics has both worlds";
    EXPECT_FALSE(world->isDebugDrawEnabled());
    EXPECT_FLOAT_EQ(-9.8f, world->getGravity().y);
}

} // namespace

namespace {

// An object given to a component on stage takes the place of the old one in the world, and the component
// leaves the world's list with its node whatever object it holds by then, so that no step reaches it once it is gone.
TEST_F(Physics3DComponents, AnObjectGivenOnStageTakesTheOldOnesPlaceAndLeavesWithTheNode)
{
    struct Case
    {
        const char* name;
        bool replacement;
        bool disabled;
    };
    const Case cases[] = {
        {"another body", true, false},
        {"no body", false, false},
        {"another body, to a disabled component", true, true},
    };
    const auto listed = [](const auto& list, const auto* item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        stage();
        Physics3DComponent* component = nullptr;
        Node* node = carrier(1.0f, Vec3(0, 5, 0), &component);
        node->retain();
        scene->addChild(node);
        Physics3DObject* old = component->getPhysics3DObject();
        old->retain();
        ASSERT_TRUE(listed(world->getPhysics3DObjects(), old));
        if (each.disabled) {
            component->setEnabled(false);
        }
        Physics3DRigidBody* next = each.replacement ? makeBox(Vec3(1, 1, 1), 1.0f, Vec3(2, 0, 0)) : nullptr;
        component->setPhysics3DObject(next);
        EXPECT_FALSE(listed(world->getPhysics3DObjects(), old));
        EXPECT_TRUE(listed(world->getPhysics3DComponents(), component));
        if (next != nullptr) {
            EXPECT_EQ(world, next->getPhysicsWorld());
            EXPECT_EQ(!each.disabled, listed(world->getPhysics3DObjects(), next));
            // Entered where the node is.
            EXPECT_NEAR(5.0f, next->getWorldTransform().m[13], 1e-4f);
        }
        world->stepSimulate(kFrame);
        if (each.disabled) {
            component->setEnabled(true);
            EXPECT_TRUE(listed(world->getPhysics3DObjects(), next));
        }

        scene->removeChild(node);
        EXPECT_FALSE(listed(world->getPhysics3DComponents(), component));
        EXPECT_FALSE(listed(world->getPhysics3DObjects(), next));
        EXPECT_FALSE(listed(world->getPhysics3DObjects(), old));
        // The component goes with its node; the world's next steps must not reach it.
        node->release();
        world->stepSimulate(kFrame);
        world->stepSimulate(kFrame);
        old->release();
    }
}

// The old object leaving the world tells a trigger it overlapped; the trigger's callback takes the component off its
// node, the component's last holder, in the middle of the swap. The swap ends with the component gone and nothing of
// it left in the world.
TEST_F(Physics3DComponents, ATriggerTakesTheComponentAwayWhileItSwapsItsObject)
{
    stage();
    engine::Physics3DCollider* trigger = testsupport::makeCollider(Vec3(2, 2, 2), true, Vec3());
    trigger->setPhysicsWorld(world);
    world->addPhysics3DObject(trigger);
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(0.2f, 0, 0), &component);
    int entered = 0;
    int exited = 0;
    trigger->onTriggerEnter = [&entered](Physics3DObject*) { ++entered; };
    trigger->onTriggerExit = [&](Physics3DObject*) {
        ++exited;
        node->removeComponent(component);
    };
    scene->addChild(node);
    world->stepSimulate(kFrame);
    ASSERT_EQ(1, entered);
    ASSERT_EQ(0, exited);
    Physics3DRigidBody* next = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(20, 0, 0));
    next->retain();
    const std::string name = component->getName();
    pool.clear();
    component->setPhysics3DObject(next);
    EXPECT_EQ(1, exited);
    EXPECT_EQ(nullptr, node->getComponent(name));
    EXPECT_TRUE(world->getPhysics3DComponents().empty());
    EXPECT_EQ((std::vector<Physics3DObject*>{trigger}), world->getPhysics3DObjects());
    EXPECT_EQ(1, world->getBulletWorld()->getNumCollisionObjects());
    world->stepSimulate(kFrame);
    world->stepSimulate(kFrame);
    EXPECT_EQ(1, entered);
    trigger->onTriggerExit = nullptr;
    next->release();
}

// Both ways on stage: the old object back in place of the new one, and a node that comes back with it.
TEST_F(Physics3DComponents, SwappingObjectsBackAndForthOnStageKeepsOneInTheWorld)
{
    stage();
    Physics3DComponent* component = nullptr;
    Node* node = carrier(1.0f, Vec3(0, 5, 0), &component);
    scene->addChild(node);
    Physics3DObject* first = component->getPhysics3DObject();
    first->retain();
    Physics3DRigidBody* second = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(2, 0, 0));
    second->retain();
    component->setPhysics3DObject(second);
    component->setPhysics3DObject(first);
    EXPECT_EQ(std::vector<Physics3DObject*>{first}, world->getPhysics3DObjects());
    EXPECT_EQ(std::vector<Physics3DComponent*>{component}, world->getPhysics3DComponents());
    node->retain();
    scene->removeChild(node);
    component->setPhysics3DObject(second);
    // Off stage the object only changes hands.
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    scene->addChild(node);
    EXPECT_EQ(std::vector<Physics3DObject*>{second}, world->getPhysics3DObjects());
    EXPECT_EQ(std::vector<Physics3DComponent*>{component}, world->getPhysics3DComponents());
    node->release();
    world->stepSimulate(kFrame);
    first->release();
    second->release();
}

} // namespace
