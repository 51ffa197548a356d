// A running scene with a 3D physics world and a navigation mesh, churned by a seeded sequence of walkers, obstacles
// and falling bodies entering and leaving the stage, components taken off and put back, a trigger picking bodies
// up during the step, and the navigation mesh replaced, reloaded and dropped on the way. After every frame the
// registries and the world hold exactly what is on stage.
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/physics/Physics3DComponent.h"
#include "engine/scene/Node.h"

#include "support/DirectorStage.h"
#include "support/NavMeshFixtures.h"
#include "support/Physics3DStage.h"
#include "support/TempHome.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourTileCache.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using engine::Component;
using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshObstacle;
using engine::Node;
using engine::Physics3DComponent;
using engine::Physics3DObject;
using engine::Vec3;

namespace {

// One frame at 60 per second; each loop iteration steps the physics world and then updates the
// navigation mesh by this amount.
constexpr float kFrame = 1.0f / 60.0f;

// The enum order matters: the test builds a Kind from below(3) and uses it to index counts.
enum class Kind { WALKER, POST, BODY };

// A node the test keeps, with the one component it was made with; both retained here while the test runs.
struct Actor
{
    Kind kind;
    Node* node;
    Component* component;
    // Whether the component is on its node right now; case 4 flips it. checkActor counts the actor
    // as on stage only while this is true.
    bool attached;
};

// Linear pointer search. The registries are short, so checking every actor each frame stays cheap.
template <typename T> bool holds(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class SceneChurn : public testsupport::DirectorStage
{
protected:
    // Writes the mesh and geometry files first. Then it builds the world and scene, starts the
    // director, and adds the floor, the two groups and the pick-up.
    void SetUp() override
    {
        DirectorStage::SetUp();
        testsupport::NavFixtureSpec open;
        testsupport::writeBytes(path("open.bin"), testsupport::buildNavSetFile(open).bytes());
        // Room for every post the churn makes, each perhaps also waiting to be taken out from the frame before.
        testsupport::NavFixtureSpec walled;
        walled.walls.push_back({4.0f, 2.0f, 4.6f, 7.0f});
        // With kMaxPosts at 8, the walled set allows 16 obstacles.
        walled.maxObstacles = 2 * kMaxPosts;
        testsupport::writeBytes(path("walled.bin"), testsupport::buildNavSetFile(walled).bytes());
        // Three bytes that do not form a valid set. The default mesh change loads this file,
        // expects the load to fail, and expects the old Detour mesh to stay.
        testsupport::writeBytes(path("damaged.bin"), {0x54, 0x45, 0x53});
        testsupport::writeText(path("plain.txt"), "\n");
        // A one-line alternative to plain.txt, so reloads also change the geometry file and not
        // only the set.
        testsupport::writeText(path("linked.txt"), "c 1 0 8  8 0 8 0.5 1 0 1\n");

        // Gravity points down y, so bodies placed at height 4 fall onto the floor box, and some of
        // them into the pick-up.
        world = testsupport::makeWorld(Vec3(0, -9.8f, 0));
        scene = testsupport::Physics3DScene::create(world);
        director->runWithScene(scene);
        director->mainLoop();
        // Added straight to the world, not through a node. This zero-mass box is the one object
        // the final assertion expects to remain after every node has left.
        world->addPhysics3DObject(testsupport::makeBox(Vec3(20, 1, 20), 0.0f, Vec3(5, -0.5f, 5)));
        // Moved parents for some of the actors.
        for (Vec3 offset : {Vec3(0.5f, 0, 0.5f), Vec3(1, 0, -0.5f)}) {
            Node* group = Node::create();
            group->setPosition3D(offset);
            // Retained so a group outlives removeFromParent in case 5 and the scene clearing in
            // TearDown. The matching release is in TearDown.
            group->retain();
            scene->addChild(group);
            groups.push_back(group);
        }
        // A pick-up: whatever body falls into it is taken off stage from inside the physics step.
        engine::Physics3DColliderDescriptor descriptor;
        descriptor.shape = engine::Physics3DShape::createBox(Vec3(3, 2, 3));
        descriptor.isTriggerFlag = true;
        engine::Physics3DCollider* trigger = engine::Physics3DCollider::create(&descriptor);
        // Runs inside stepSimulate. It finds the component whose object entered and removes that
        // component's node from its parent, then stops at the first match. Case 2 later sees no
        // parent and puts the node back.
        trigger->onTriggerEnter = [this](Physics3DObject* other) {
            for (Physics3DComponent* component : world->getPhysics3DComponents()) {
                if (other != nullptr && component->getPhysics3DObject() == other) {
                    component->getOwner()->removeFromParent();
                    ++pickedUp;
                    return;
                }
            }
        };
        // Not retained: the scene owns it, and removeAllChildren at the end of the test takes its
        // trigger out of the world.
        Node* pickUp = Node::create();
        pickUp->setPosition3D(Vec3(5, 0.5f, 5));
        pickUp->addComponent(Physics3DComponent::create(trigger));
        scene->addChild(pickUp);
    }

    void TearDown() override
    {
        // Nodes leave the stage before the test's own references are dropped, so components
        // unregister while their nodes still exist.
        scene->removeAllChildren();
        for (Actor& actor : actors) {
            actor.component->release();
            actor.node->release();
        }
        for (Node* group : groups) {
            group->release();
        }
        DirectorStage::TearDown();
    }

    std::string path(const std::string& name) const { return home.path() + "/" + name; }

    NavMesh* loadMesh(const std::string& set, const std::string& geometry)
    {
        return NavMesh::create(path(set), path(geometry));
    }

    // Where the actor's node is checked against the registries and the world.
    void checkActor(const Actor& actor, const std::string& where)
    {
        SCOPED_TRACE(where);
        // A node under a detached group has a parent but is not running, so it counts as off
        // stage.
        const bool onStage = actor.attached && actor.node->isRunning();
        NavMesh* mesh = scene->getNavMesh();
        switch (actor.kind) {
        case Kind::WALKER: {
            auto* agent = static_cast<NavMeshAgent*>(actor.component);
            const bool listed = mesh != nullptr && holds(mesh->getAgents(), agent);
            // A walker is in the mesh's agent list exactly when it is on stage and a mesh exists.
            // When the mesh is dropped or replaced, every walker must leave the old list.
            ASSERT_EQ(onStage && mesh != nullptr, listed);
            // An id of -1 goes with not being listed, both ways.
            ASSERT_EQ(listed, agent->getAgentID() != -1);
            if (listed) {
                ASSERT_TRUE(mesh->getCrowd()->getAgent(agent->getAgentID())->active);
                ASSERT_TRUE(std::isfinite(agent->getVelocity().x));
            }
            break;
        }
        case Kind::POST: {
            auto* obstacle = static_cast<NavMeshObstacle*>(actor.component);
            const bool listed = mesh != nullptr && holds(mesh->getObstacles(), obstacle);
            ASSERT_EQ(onStage && mesh != nullptr, listed);
            // The obstacle id differs from 0xFFFFFFFFu exactly when the obstacle is listed.
            ASSERT_EQ(listed, obstacle->getObstacleID() != 0xFFFFFFFFu);
            if (listed) {
                ASSERT_NE(nullptr, mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID()));
            }
            break;
        }
        case Kind::BODY: {
            auto* component = static_cast<Physics3DComponent*>(actor.component);
            // A component whose node never went on stage is still enabled; every other one is enabled exactly
            // while on stage.
            if (onStage || component->getPhysics3DObject()->getPhysicsWorld() != nullptr) {
                ASSERT_EQ(onStage, component->isEnabled());
            }
            // The object and the component must both be registered or both absent, matching
            // onStage.
            ASSERT_EQ(onStage, holds(world->getPhysics3DObjects(), component->getPhysics3DObject()));
            ASSERT_EQ(onStage, holds(world->getPhysics3DComponents(), component));
            break;
        }
        }
        const Vec3 position = actor.node->getPosition3D();
        ASSERT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
    }

    // Caps the posts the churn creates; SetUp sizes the walled set's obstacle room from it.
    static constexpr int kMaxPosts = 8;

    qelt::test::TempHome home;
    engine::Physics3DWorld* world = nullptr;
    testsupport::Physics3DScene* scene = nullptr;
    std::vector<Node*> groups;
    std::vector<Actor> actors;
    // Incremented only by the trigger, so a zero at the end means no body ever fell into the
    // pick-up.
    int pickedUp = 0;
};

TEST_F(SceneChurn, TheRegistriesAndTheWorldHoldWhatIsOnStage)
{
    // A fixed seed makes the sequence repeat on every run, which the final checks that every kind
    // of change happened depend on.
    std::mt19937 random(76);
    // Uniform in 0 to n-1. For example, below(12) selects the frame's action, and values 8 to 11
    // leave the frame with only a step.
    const auto below = [&random](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    const auto onFloor = [&random]() { return std::uniform_real_distribution<float>(1.0f, 8.5f)(random); };
    // Draws 0 or 1 for a group and 2 for the scene, so two thirds of placements go under a group
    // that may itself be off stage.
    const auto parentFor = [&]() -> Node* {
        const int choice = below(3);
        return choice < 2 ? groups[static_cast<size_t>(choice)] : static_cast<Node*>(scene);
    };
    // Places a node so that it stands at the world point, whichever parent it goes under.
    const auto placeUnder = [](Node* parent, Node* node, Vec3 world) {
        // Converts the world point to the parent's local space. With a group at (0.5, 0, 0.5)
        // under the scene, world (3, 0, 4) becomes local (2.5, 0, 3.5).
        Vec3 local = world;
        parent->getWorldToNodeTransform().transformPoint(world, &local);
        node->setPosition3D(local);
        parent->addChild(node);
    };
    // Collects every walker, whether or not it is on stage or attached.
    const auto walkers = [this]() {
        std::vector<NavMeshAgent*> out;
        for (const Actor& actor : actors) {
            if (actor.kind == Kind::WALKER) {
                out.push_back(static_cast<NavMeshAgent*>(actor.component));
            }
        }
        return out;
    };
    scene->setNavMesh(loadMesh("open.bin", "plain.txt"));

    int counts[3] = {0, 0, 0};
    int replaced = 0;
    int reloaded = 0;
    // 600 frames of kFrame is ten seconds of simulated time.
    for (int frame = 0; frame < 600; ++frame) {
        const std::string where = "frame " + std::to_string(frame);
        switch (below(12)) {
        case 0:
        case 1: {
            // Something new enters.
            const auto kind = static_cast<Kind>(below(3));
            const int limit = kind == Kind::POST ? kMaxPosts : 10;
            // Once a kind reaches its limit nothing is made. The draws already taken still move
            // the random sequence on.
            if (counts[static_cast<int>(kind)] >= limit) {
                break;
            }
            ++counts[static_cast<int>(kind)];
            Node* node = Node::create();
            Component* component = nullptr;
            const float atX = onFloor();
            const float atZ = onFloor();
            // Walkers and posts stand on the floor; bodies start at height 4 so they fall.
            Vec3 at(atX, 0, atZ);
            if (kind == Kind::WALKER) {
                component = NavMeshAgent::create(engine::NavMeshAgentParam{});
            } else if (kind == Kind::POST) {
                component = NavMeshObstacle::create(0.4f, 1.0f);
            } else {
                at.y = 4.0f;
                component = Physics3DComponent::create(testsupport::makeSphere(0.3f, 1.0f, at));
            }
            // Retained so that removeFromParent and removeComponent do not free them. TearDown
            // releases both.
            node->retain();
            component->retain();
            node->addComponent(component);
            // The chosen parent may be a detached group, so a new actor can start off stage.
            placeUnder(parentFor(), node, at);
            actors.push_back({kind, node, component, true});
            if (kind == Kind::WALKER) {
                const float toX = onFloor();
                const float toZ = onFloor();
                // The target is set after the node is placed.
                static_cast<NavMeshAgent*>(component)->move(Vec3(toX, 0, toZ));
            }
            break;
        }
        case 2:
        case 3: {
            // Something leaves the stage, or comes back to it.
            if (actors.empty()) {
                break;
            }
            Actor& actor = actors[static_cast<size_t>(below(static_cast<int>(actors.size())))];
            // A node the trigger picked up also has no parent here, so it comes back like any
            // other.
            if (actor.node->getParent() != nullptr) {
                actor.node->removeFromParent();
            } else {
                const float atX = onFloor();
                const float atZ = onFloor();
                const Vec3 at(atX, actor.kind == Kind::BODY ? 4.0f : 0.0f, atZ);
                placeUnder(parentFor(), actor.node, at);
            }
            break;
        }
        case 4: {
            // A component is taken off its node or put back, wherever the node is.
            if (actors.empty()) {
                break;
            }
            Actor& actor = actors[static_cast<size_t>(below(static_cast<int>(actors.size())))];
            if (actor.attached) {
                // The toggle happens whether the node is on stage, off stage or under a detached
                // group.
                ASSERT_TRUE(actor.node->removeComponent(actor.component)) << where;
            } else {
                ASSERT_TRUE(actor.node->addComponent(actor.component)) << where;
            }
            actor.attached = !actor.attached;
            break;
        }
        case 5: {
            // A group with everything below it leaves or comes back.
            Node* group = groups[static_cast<size_t>(below(2))];
            if (group->getParent() != nullptr) {
                group->removeFromParent();
            } else {
                scene->addChild(group);
            }
            break;
        }
        case 6: {
            // The navigation mesh changes.
            const char* sets[] = {"open.bin", "walled.bin"};
            const char* geometries[] = {"plain.txt", "linked.txt"};
            const char* set = sets[below(2)];
            const char* geometry = geometries[below(2)];
            NavMesh* mesh = scene->getNavMesh();
            // Value 0 replaces the mesh, 1 drops it or loads one, 2 reinitialises it in place, 3
            // rereads it, and 4 tries the damaged set.
            switch (below(5)) {
            case 0:
                scene->setNavMesh(loadMesh(set, geometry));
                ++replaced;
                break;
            case 1:
                // Drops the mesh when one exists, otherwise loads a new one.
                scene->setNavMesh(mesh == nullptr ? loadMesh(set, geometry) : nullptr);
                ++replaced;
                break;
            case 2:
                if (mesh != nullptr) {
                    ASSERT_TRUE(mesh->initWithFilePath(path(set), path(geometry))) << where;
                    ++reloaded;
                }
                break;
            case 3:
                if (mesh != nullptr) {
                    ASSERT_TRUE(mesh->read()) << where;
                    ++reloaded;
                }
                break;
            default:
                if (mesh != nullptr) {
                    const dtNavMesh* before = mesh->getDetourNavMesh();
                    ASSERT_FALSE(mesh->initWithFilePath(path("damaged.bin"), path(geometry))) << where;
                    // A failed load must leave the current Detour mesh in place.
                    ASSERT_EQ(before, mesh->getDetourNavMesh()) << where;
                    ++reloaded;
                }
                break;
            }
            break;
        }
        case 7:
            for (NavMeshAgent* agent : walkers()) {
                const float toX = onFloor();
                const float toZ = onFloor();
                agent->move(Vec3(toX, 0, toZ));
            }
            break;
        default:
            break;
        }

        // The trigger can remove nodes during the step, so the checks below come after both the
        // step and the mesh update.
        world->stepSimulate(kFrame);
        if (NavMesh* mesh = scene->getNavMesh()) {
            mesh->update(kFrame);
        }
        if (frame % 20 == 0) {
            // What only the pool still held (meshes given up, nodes made and dropped) goes now.
            pool.clear();
        }
        // The world's object list and Bullet's collision objects must agree in count every frame.
        ASSERT_EQ(static_cast<int>(world->getPhysics3DObjects().size()),
                  world->getBulletWorld()->getNumCollisionObjects())
            << where;
        for (const Actor& actor : actors) {
            checkActor(actor, where);
            // Stops at the first fatal failure so one fault does not repeat for every remaining
            // frame and actor.
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // The sequence reached every kind of change.
    EXPECT_GT(replaced, 0);
    // Counts failed damaged loads as well as successful reloads.
    EXPECT_GT(reloaded, 0);
    EXPECT_GT(pickedUp, 0);
    for (int count : counts) {
        EXPECT_GT(count, 0);
    }

    // Everything leaves; nothing stays registered or simulated.
    scene->setNavMesh(nullptr);
    scene->removeAllChildren();
    for (const Actor& actor : actors) {
        checkActor(actor, "after the end");
    }
    // Only the floor box added in SetUp remains once the scene is empty.
    ASSERT_EQ(1u, world->getPhysics3DObjects().size());
}

} // namespace
