#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DComponent.h"
#include "engine/physics/Physics3DConstraint.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/scene/Node.h"

#include "support/DirectorStage.h"
#include "support/Physics3DStage.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using engine::Mat4;
using engine::Node;
using engine::Physics3DCollisionInfo;
using engine::Physics3DComponent;
using engine::Physics3DObject;
using engine::Physics3DPointToPointConstraint;
using engine::Physics3DRigidBody;
using engine::Physics3DShape;
using engine::Physics3DWorld;
using engine::Vec3;
using testsupport::makeBox;
using testsupport::makeCollider;
using testsupport::makeSphere;
using testsupport::makeWorld;
using testsupport::Physics3DScene;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A node that notes when the world reads its transform (before the step) and moves it (after the step).
class WatchedNode : public Node
{
public:
    static WatchedNode* create(std::vector<std::string>* journal)
    {
        auto* node = new (std::nothrow) WatchedNode(journal);
        node->init();
        node->autorelease();
        return node;
    }
    Mat4 getNodeToWorldTransform() const override
    {
        _journal->push_back("pre");
        return Node::getNodeToWorldTransform();
    }
    void setPosition3D(const Vec3& position) override
    {
        _journal->push_back("post");
        Node::setPosition3D(position);
    }

private:
    explicit WatchedNode(std::vector<std::string>* journal) : _journal(journal) {}
    std::vector<std::string>* _journal;
};

class Physics3DWorlds : public testsupport::DirectorStage
{
protected:
    // A static 10 x 1 x 10 ground whose top is at y = 0.
    Physics3DRigidBody* addGround(Physics3DWorld* world)
    {
        Physics3DRigidBody* ground = makeBox(Vec3(10, 1, 10), 0.0f, Vec3(0, -0.5f, 0));
        world->addPhysics3DObject(ground);
        return ground;
    }
};

TEST_F(Physics3DWorlds, StepsComponentsThenBulletThenComponentsThenReports)
{
    std::vector<std::string> steps;
    Physics3DWorld* world = makeWorld(Vec3(0, -9.8f, 0));
    Physics3DRigidBody* ground = addGround(world);
    // A unit box resting on the ground, so that its manifold has contact points from the first step on.
    Physics3DRigidBody* box = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(0, 0.49f, 0));
    box->setCollisionCallback([&steps](const Physics3DCollisionInfo&) { steps.push_back("report"); });
    WatchedNode* node = WatchedNode::create(&steps);
    node->setPosition3D(Vec3(0, 0.49f, 0));
    Physics3DComponent* component = Physics3DComponent::create(box);
    node->addComponent(component);
    component->addToPhysicsWorld(world);
    world->getBulletWorld()->setInternalTickCallback(
        [](btDynamicsWorld* bullet, btScalar) {
            static_cast<std::vector<std::string>*>(bullet->getWorldUserInfo())->push_back("bullet");
        },
        &steps);
    EXPECT_EQ(box->getPhysicsWorld(), world);
    EXPECT_EQ(nullptr, ground->getPhysicsWorld());

    world->stepSimulate(kFrame);
    steps.clear();
    world->stepSimulate(kFrame);
    EXPECT_EQ((std::vector<std::string>{"pre", "bullet", "post", "report"}), steps);

    // No time passes, yet nodes and bodies are synchronised and the touching pair is reported.
    steps.clear();
    world->stepSimulate(0.0f);
    EXPECT_EQ((std::vector<std::string>{"pre", "post", "report"}), steps);
}

TEST_F(Physics3DWorlds, ReportsEachTouchingPairToAThenB)
{
    Physics3DWorld* world = makeWorld(Vec3(0, -9.8f, 0));
    Physics3DRigidBody* ground = addGround(world);
    Physics3DRigidBody* box = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(0, 0.49f, 0));
    world->addPhysics3DObject(box);
    struct Report
    {
        Physics3DObject* receiver;
        Physics3DObject* a;
        Physics3DObject* b;
        size_t points;
        float normalY;
    };
    std::vector<Report> reports;
    auto noteFor = [&reports](Physics3DObject* receiver) {
        return [&reports, receiver](const Physics3DCollisionInfo& info) {
            reports.push_back({receiver, info.objectA, info.objectB, info.points.size(),
                               info.points.empty() ? 0.0f : info.points[0].worldNormalOnB.y});
        };
    };
    box->setCollisionCallback(noteFor(box));
    ground->setCollisionCallback(noteFor(ground));
    world->stepSimulate(kFrame);
    reports.clear();
    world->stepSimulate(kFrame);
    ASSERT_EQ(2u, reports.size());
    Physics3DObject* first = reports[0].a;
    EXPECT_EQ(first, reports[0].receiver);
    EXPECT_EQ(reports[0].b, reports[1].receiver);
    for (const Report& report : reports) {
        EXPECT_EQ(first, report.a);
        EXPECT_EQ(reports[0].b, report.b);
        EXPECT_GT(report.points, 0u);
        EXPECT_EQ(reports[0].normalY, report.normalY);
    }
    // Which of the two is A is Bullet's choice; they are the box and the ground.
    EXPECT_TRUE((first == box && reports[0].b == ground) || (first == ground && reports[0].b == box));
}

TEST_F(Physics3DWorlds, ObjectsAddedOrRemovedFromCallbacksWaitUntilBulletReturns)
{
    // A 2 x 2 x 2 trigger at the origin; a ball moved into it makes Bullet report the new pair inside the step.
    struct Scene
    {
        Physics3DWorld* world = nullptr;
        engine::Physics3DCollider* trigger = nullptr;
        Physics3DRigidBody* ball = nullptr;
        Physics3DRigidBody* late = nullptr;
        std::vector<std::string> journal;
        bool listedInCallback = false;

        std::string name(Physics3DObject* object) const
        {
            return object == ball ? "ball" : object == late ? "late" : object == trigger ? "trigger" : "other";
        }
        bool listed(Physics3DObject* object) const
        {
            const auto& objects = world->getPhysics3DObjects();
            return std::find(objects.begin(), objects.end(), object) != objects.end();
        }
    };
    struct Case
    {
        const char* name;
        // Run by the trigger's enter callback the first time it is called.
        void (*onEnter)(Scene&, Physics3DObject* other);
        std::vector<std::string> journal;
        bool ballListed;
        bool triggerListed;
        bool lateListed;
    };
    const Case cases[] = {
        {"a pick-up removes what it touches",
         [](Scene& s, Physics3DObject* other) { s.world->removePhysics3DObject(other); },
         {"enter ball", "exit ball"}, false, true, false},
        {"the trigger removes itself",
         [](Scene& s, Physics3DObject*) { s.world->removePhysics3DObject(s.trigger); },
         {"enter ball", "exit ball"}, true, false, false},
        {"the trigger empties the world", [](Scene& s, Physics3DObject*) { s.world->removeAllPhysics3DObjects(); },
         {"enter ball", "exit ball"}, false, false, false},
        {"the trigger adds a body inside itself",
         [](Scene& s, Physics3DObject*) { s.world->addPhysics3DObject(s.late); }, {"enter ball", "enter late"}, true,
         true, true},
        {"the trigger removes the ball and puts it back",
         [](Scene& s, Physics3DObject* other) {
             s.world->removePhysics3DObject(other);
             s.world->addPhysics3DObject(other);
         },
         {"enter ball", "exit ball", "enter ball"}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.world = makeWorld();
        s.trigger = makeCollider(Vec3(2, 2, 2), true, Vec3());
        s.trigger->setPhysicsWorld(s.world);
        s.world->addPhysics3DObject(s.trigger);
        s.world->stepSimulate(kFrame);
        s.ball = makeSphere(0.5f, 1.0f, Vec3(10, 0, 0));
        s.late = makeSphere(0.5f, 1.0f, Vec3(0, 0.5f, 0));
        s.world->addPhysics3DObject(s.ball);
        s.world->addPhysics3DObject(makeSphere(0.5f, 1.0f, Vec3(-10, 0, 0)));
        bool called = false;
        s.trigger->onTriggerEnter = [&s, &c, &called](Physics3DObject* other) {
            s.journal.push_back("enter " + s.name(other));
            if (!called) {
                called = true;
                c.onEnter(s, other);
                s.listedInCallback = s.listed(s.ball) && s.listed(s.trigger);
            }
        };
        s.trigger->onTriggerExit = [&s](Physics3DObject* other) { s.journal.push_back("exit " + s.name(other)); };

        btTransform inside;
        inside.setIdentity();
        inside.setOrigin(btVector3(0.5f, 0, 0));
        s.ball->getRigidBody()->setWorldTransform(inside);
        s.world->stepSimulate(kFrame);
        // Nothing changed while Bullet was at work; all of it by the time the step returned.
        EXPECT_TRUE(s.listedInCallback);
        EXPECT_EQ(c.journal, s.journal);
        EXPECT_EQ(c.ballListed, s.listed(s.ball));
        EXPECT_EQ(c.triggerListed, s.listed(s.trigger));
        EXPECT_EQ(c.lateListed, s.listed(s.late));
        EXPECT_EQ(static_cast<int>(s.world->getPhysics3DObjects().size()),
                  s.world->getBulletWorld()->getNumCollisionObjects());
        // Later steps run on what is left.
        for (int i = 0; i < 3; ++i) {
            s.world->stepSimulate(kFrame);
        }
        EXPECT_EQ(c.journal, s.journal);
        s.world->removeAllPhysics3DObjects();
    }
}

TEST_F(Physics3DWorlds, ACollisionCallbackMayRemoveTheBodiesItIsToldAbout)
{
    Physics3DWorld* world = makeWorld(Vec3(0, -9.8f, 0));
    addGround(world);
    // Boxes resting side by side on the ground, each with its own manifold; the first report removes both bodies.
    std::vector<Physics3DRigidBody*> boxes;
    for (int i = 0; i < 4; ++i) {
        boxes.push_back(makeBox(Vec3(1, 1, 1), 1.0f, Vec3(static_cast<float>(i) * 2.0f - 3.0f, 0.49f, 0)));
        world->addPhysics3DObject(boxes.back());
    }
    world->stepSimulate(kFrame);
    int reports = 0;
    for (Physics3DRigidBody* box : boxes) {
        box->setCollisionCallback([world, &reports](const Physics3DCollisionInfo& info) {
            ++reports;
            world->removePhysics3DObject(info.objectA);
            world->removePhysics3DObject(info.objectB);
        });
    }
    // A change of the object list makes the next step look at the callbacks again.
    Physics3DRigidBody* far = makeBox(Vec3(1, 1, 1), 0.0f, Vec3(50, 50, 50));
    world->addPhysics3DObject(far);
    world->stepSimulate(kFrame);
    // Every touching pair was still reported: the removals waited for the reports to end.
    EXPECT_EQ(4, reports);
    EXPECT_EQ((std::vector<Physics3DObject*>{far}), world->getPhysics3DObjects());
    EXPECT_EQ(1, world->getBulletWorld()->getNumCollisionObjects());
    world->stepSimulate(kFrame);
    EXPECT_EQ(4, reports);
}

TEST_F(Physics3DWorlds, ListsAnObjectOnceAndAddsEachKindToBullet)
{
    Physics3DWorld* world = makeWorld();
    Physics3DRigidBody* body = makeBox(Vec3(1, 1, 1), 1.0f, Vec3());
    engine::Physics3DCollider* collider = makeCollider(Vec3(1, 1, 1), false, Vec3(5, 0, 0));
    world->addPhysics3DObject(body);
    world->addPhysics3DObject(body);
    world->addPhysics3DObject(collider);
    EXPECT_EQ(2u, body->getReferenceCount());
    EXPECT_EQ((std::vector<Physics3DObject*>{body, collider}), world->getPhysics3DObjects());
    EXPECT_EQ(2, world->getBulletWorld()->getNumCollisionObjects());
    EXPECT_EQ(body, world->findPhysicsObject(body->getRigidBody()));
    EXPECT_EQ(collider, world->findPhysicsObject(collider->getGhostObject()));
    // Filter group 1, mask all.
    EXPECT_EQ(1, collider->getGhostObject()->getBroadphaseHandle()->m_collisionFilterGroup);
    EXPECT_EQ(-1, collider->getGhostObject()->getBroadphaseHandle()->m_collisionFilterMask);

    world->removePhysics3DObject(body);
    world->removePhysics3DObject(body);
    EXPECT_EQ(1u, body->getReferenceCount());
    EXPECT_EQ(nullptr, world->findPhysicsObject(body->getRigidBody()));
    EXPECT_EQ(1, world->getBulletWorld()->getNumCollisionObjects());
    world->removeAllPhysics3DObjects();
    EXPECT_TRUE(world->getPhysics3DObjects().empty());
    EXPECT_EQ(0, world->getBulletWorld()->getNumCollisionObjects());
    EXPECT_EQ(1u, collider->getReferenceCount());
}

TEST_F(Physics3DWorlds, InstallsTheGhostPairCallbackOnlyWhileItHoldsACollider)
{
    Physics3DWorld* world = makeWorld();
    btDiscreteDynamicsWorld* bullet = world->getBulletWorld();
    // A bare ghost put straight into Bullet: its overlap list grows only through an installed callback.
    btBoxShape probeShape(btVector3(1, 1, 1));
    btGhostObject probe;
    probe.setCollisionShape(&probeShape);
    bullet->addCollisionObject(&probe);

    world->addPhysics3DObject(makeSphere(0.5f, 1.0f, Vec3(0.5f, 0, 0)));
    world->stepSimulate(kFrame);
    EXPECT_EQ(0, probe.getNumOverlappingObjects()) << "none without a collider";

    engine::Physics3DCollider* collider = makeCollider(Vec3(1, 1, 1), true, Vec3(50, 0, 0));
    world->addPhysics3DObject(collider);
    world->addPhysics3DObject(makeSphere(0.5f, 1.0f, Vec3(-0.5f, 0, 0)));
    EXPECT_EQ(1, probe.getNumOverlappingObjects()) << "installed as the collider went in";

    world->removePhysics3DObject(collider);
    world->stepSimulate(kFrame);
    world->addPhysics3DObject(makeSphere(0.5f, 1.0f, Vec3(0, 0.5f, 0)));
    EXPECT_EQ(1, probe.getNumOverlappingObjects()) << "uninstalled by the step after the last collider left";

    bullet->removeCollisionObject(&probe);
}

// A trigger and a body inside it, added in either order before any step: the broadphase pairs them as the second goes
// in, and the trigger hears of it then, once, and of the body's leaving.
TEST_F(Physics3DWorlds, ATriggerAddedWithABodyInsideItIsToldOfIt)
{
    for (const bool triggerFirst : {true, false}) {
        SCOPED_TRACE(triggerFirst ? "trigger first" : "body first");
        Physics3DWorld* world = makeWorld();
        engine::Physics3DCollider* trigger = makeCollider(Vec3(2, 2, 2), true, Vec3());
        trigger->setPhysicsWorld(world);
        Physics3DRigidBody* body = makeSphere(0.5f, 1.0f, Vec3(0.5f, 0, 0));
        std::vector<std::string> journal;
        trigger->onTriggerEnter = [&](Physics3DObject* other) { journal.push_back(other == body ? "enter" : "?"); };
        trigger->onTriggerExit = [&](Physics3DObject* other) { journal.push_back(other == body ? "exit" : "?"); };
        world->addPhysics3DObject(triggerFirst ? static_cast<Physics3DObject*>(trigger) : body);
        world->addPhysics3DObject(triggerFirst ? static_cast<Physics3DObject*>(body) : trigger);
        EXPECT_EQ(std::vector<std::string>{"enter"}, journal);
        world->stepSimulate(kFrame);
        world->stepSimulate(kFrame);
        world->removePhysics3DObject(body);
        EXPECT_EQ((std::vector<std::string>{"enter", "exit"}), journal);
        world->removeAllPhysics3DObjects();
    }
}

TEST_F(Physics3DWorlds, AnswersRaysAndSweeps)
{
    Physics3DWorld* world = makeWorld();
    Physics3DRigidBody* ground = addGround(world);
    Physics3DWorld::HitResult result;
    ASSERT_TRUE(world->rayCast(Vec3(1, 5, 2), Vec3(1, -5, 2), &result));
    EXPECT_EQ(ground, result.hitObject);
    EXPECT_NEAR(0.0f, result.hitPosition.y, 1e-5f);
    EXPECT_NEAR(1.0f, result.hitPosition.x, 1e-5f);
    EXPECT_NEAR(1.0f, result.hitNormal.y, 1e-5f);

    // A miss nulls the object and leaves the rest as it was.
    result.hitPosition = Vec3(7, 8, 9);
    result.hitNormal = Vec3(-1, -2, -3);
    EXPECT_FALSE(world->rayCast(Vec3(20, 5, 0), Vec3(20, -5, 0), &result));
    EXPECT_EQ(nullptr, result.hitObject);
    EXPECT_EQ(8.0f, result.hitPosition.y);
    EXPECT_EQ(-2.0f, result.hitNormal.y);

    Physics3DShape* ball = Physics3DShape::createSphere(0.5f);
    ASSERT_TRUE(world->sweepShape(ball, testsupport::translation(0, 5, 0), testsupport::translation(0, -5, 0),
                                  &result));
    EXPECT_EQ(ground, result.hitObject);
    EXPECT_NEAR(0.0f, result.hitPosition.y, 0.05f);
    EXPECT_NEAR(1.0f, result.hitNormal.y, 1e-3f);
    result.hitObject = ground;
    EXPECT_FALSE(world->sweepShape(ball, testsupport::translation(20, 5, 0), testsupport::translation(20, -5, 0),
                                   &result));
    EXPECT_EQ(nullptr, result.hitObject);

    // Something of Bullet's own that no engine object owns is a hit without an object.
    btBoxShape wallShape(btVector3(1, 10, 10));
    btCollisionObject wall;
    wall.setCollisionShape(&wallShape);
    wall.getWorldTransform().setOrigin(btVector3(30, 0, 0));
    world->getBulletWorld()->addCollisionObject(&wall);
    result.hitObject = ground;
    EXPECT_TRUE(world->rayCast(Vec3(20, 1, 0), Vec3(40, 1, 0), &result));
    EXPECT_EQ(nullptr, result.hitObject);
    EXPECT_NEAR(29.0f, result.hitPosition.x, 1e-4f);
    world->getBulletWorld()->removeCollisionObject(&wall);
}

TEST_F(Physics3DWorlds, UnlinksWhatOutlivesItAndTearsDownCleanly)
{
    Physics3DWorld* world = makeWorld(Vec3(0, -9.8f, 0), true);
    world->retain();
    Physics3DRigidBody* a = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(0, 2, 0));
    Physics3DRigidBody* b = makeSphere(0.5f, 1.0f, Vec3(2, 2, 0));
    engine::Physics3DCollider* trigger = makeCollider(Vec3(4, 4, 4), true, Vec3());
    addGround(world);
    Node* node = Node::create();
    Physics3DComponent* component = Physics3DComponent::create(a);
    node->addComponent(component);
    component->addToPhysicsWorld(world);
    b->setPhysicsWorld(world);
    world->addPhysics3DObject(b);
    trigger->setPhysicsWorld(world);
    int exits = 0;
    trigger->onTriggerExit = [&exits](Physics3DObject*) { ++exits; };
    world->addPhysics3DObject(trigger);
    world->addPhysics3DConstraint(engine::Physics3DPointToPointConstraint::create(a, b, Vec3(1, 0, 0), Vec3(-1, 0, 0)));
    world->addPhysics3DConstraint(engine::Physics3DPointToPointConstraint::create(b, Vec3(0, 1, 0)));
    for (int i = 0; i < 10; ++i) {
        world->stepSimulate(kFrame);
    }

    // An object linked to the world but out of it (its component disabled) must not be left pointing at it either.
    component->setEnabled(false);
    node->retain();
    a->retain();
    b->retain();
    world->release();
    pool.clear();

    EXPECT_EQ(nullptr, component->getPhysics3DObject());
    EXPECT_EQ(nullptr, a->getPhysicsWorld());
    EXPECT_EQ(nullptr, b->getPhysicsWorld());
    EXPECT_EQ(0u, a->getConstraintCount());
    EXPECT_EQ(0u, b->getConstraintCount());
    // Enabling the component again finds no world to go back to.
    component->setEnabled(true);
    node->release();
    // The bodies go after the world that held them; their Bullet bodies are in no Bullet world any more.
    a->release();
    b->release();
}

// A rope that a caller keeps between the bodies of two nodes, and the orders in which a body, the rope and the world
// can go. However they go, nothing reaches the freed body: not the rope, not its Bullet constraint, not Bullet's world.
// A removal that finds the rope out of the world changes nothing, and a rope whose body is gone is not taken back.
TEST_F(Physics3DWorlds, AKeptRopeNeverReachesTheBodyThatWent)
{
    struct Stage
    {
        Physics3DWorld* world = nullptr;
        // Held by the scene only.
        Node* nodeA = nullptr;
        Node* nodeB = nullptr;
        Physics3DRigidBody* a = nullptr;
        Physics3DRigidBody* b = nullptr;
        // Held by the test from its making to the end of the row, unless the row lets it go.
        Physics3DPointToPointConstraint* rope = nullptr;
        // Expires when body A goes.
        std::weak_ptr<int> aLives;
        // Run when A or B reports touching the ground, and when B leaves the trigger above it.
        std::function<void()> onTouchA;
        std::function<void()> onTouchB;
        std::function<void()> onBLeavesTrigger;
        int touchesOfB = 0;
        int exitsOfB = 0;
        // What the test holds for the row besides the rope.
        std::vector<engine::Ref*> held;
    };
    // Hooks run through copies: a hook may clear itself.
    const auto run = [](const std::function<void()>& hook) {
        if (const std::function<void()> copy = hook) {
            copy();
        }
    };
    struct Case
    {
        const char* name;
        std::function<void(Stage&)> act;
        // Whether the test still holds the rope after the act.
        bool ropeKept;
    };
    const Case cases[] = {
        {"the body goes, then the rope is removed",
         [](Stage& s) {
             s.nodeA->removeFromParent();
             s.world->removePhysics3DConstraint(s.rope);
         },
         true},
        {"the rope is removed, then the body goes",
         [](Stage& s) {
             s.world->removePhysics3DConstraint(s.rope);
             s.nodeA->removeFromParent();
         },
         true},
        {"the body goes, then a trigger's exit callback removes the rope",
         [](Stage& s) {
             s.nodeA->removeFromParent();
             s.onBLeavesTrigger = [&s] { s.world->removePhysics3DConstraint(s.rope); };
             // B is placed away from the trigger before the steps, and leaves it inside one of them: the
             // broadphase looks at a few of its pairs each step.
             s.nodeB->setPosition3D(Vec3(1, 0.49f, 10));
             for (int i = 0; i < 10; ++i) {
                 s.world->stepSimulate(kFrame);
             }
             EXPECT_EQ(1, s.exitsOfB);
         },
         true},
        {"a collision callback takes the body's node away, and a later one removes the rope",
         [](Stage& s) {
             s.onTouchA = [&s] {
                 s.onTouchA = nullptr;
                 s.nodeA->removeFromParent();
             };
             // The body leaves the world, and goes, when the reports end.
             s.world->stepSimulate(kFrame);
             EXPECT_TRUE(s.aLives.expired());
             s.touchesOfB = 0;
             s.onTouchB = [&s] { s.world->removePhysics3DConstraint(s.rope); };
             s.world->stepSimulate(kFrame);
             EXPECT_GT(s.touchesOfB, 0);
         },
         true},
        {"the world goes while the bodies and the rope are held, then a body is let go",
         [this](Stage& s) {
             for (engine::Ref* body : {static_cast<engine::Ref*>(s.a), static_cast<engine::Ref*>(s.b)}) {
                 body->retain();
             }
             s.held.push_back(s.b);
             // The scene goes with the director, and the world with the scene.
             purge();
             EXPECT_EQ(nullptr, s.a->getPhysicsWorld());
             EXPECT_EQ(0u, s.a->getConstraintCount());
             // Put into a world that holds neither body, the rope leaves it when that world goes too.
             s.world = makeWorld();
             s.world->addPhysics3DConstraint(s.rope);
             EXPECT_EQ(1, s.world->getBulletWorld()->getNumConstraints());
             pool.clear();
             EXPECT_EQ(0u, s.a->getConstraintCount());
             EXPECT_EQ(0u, s.b->getConstraintCount());
             s.world = makeWorld();
             s.a->release();
         },
         true},
        {"the rope is put in twice and offered to another world, then the body goes",
         [](Stage& s) {
             s.world->addPhysics3DConstraint(s.rope);
             EXPECT_EQ(1, s.world->getBulletWorld()->getNumConstraints());
             Physics3DWorld* other = makeWorld();
             testing::internal::CaptureStdout();
             other->addPhysics3DConstraint(s.rope);
             const std::string logged = testing::internal::GetCapturedStdout();
             EXPECT_NE(std::string::npos, logged.find("in another world")) << logged;
             EXPECT_EQ(0, other->getBulletWorld()->getNumConstraints());
             EXPECT_EQ(3u, s.rope->getReferenceCount());
             s.nodeA->removeFromParent();
         },
         true},
        {"the bodies let go of the rope by hand, then the body goes",
         [](Stage& s) {
             s.a->removeConstraint(s.rope);
             s.b->removeConstraint(s.rope);
             s.nodeA->removeFromParent();
         },
         true},
        {"the bodies let go of the rope by hand and the rope goes, then the body goes",
         [](Stage& s) {
             s.a->removeConstraint(s.rope);
             s.b->removeConstraint(s.rope);
             s.rope->release();
             s.rope = nullptr;
             s.nodeA->removeFromParent();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        Stage s;
        s.world = makeWorld(Vec3(0, -9.8f, 0));
        Physics3DScene* scene = Physics3DScene::create(s.world);
        director->runWithScene(scene);
        director->mainLoop();
        addGround(s.world);
        // A trigger above B, clear of A and of the ground.
        engine::Physics3DCollider* trigger = makeCollider(Vec3(2, 1, 2), true, Vec3(1, 1.2f, 0));
        trigger->setPhysicsWorld(s.world);
        trigger->onTriggerExit = [&s, run](Physics3DObject* other) {
            if (other == s.b) {
                ++s.exitsOfB;
                run(s.onBLeavesTrigger);
            }
        };
        s.world->addPhysics3DObject(trigger);
        // Two unit boxes resting side by side on the ground, each carried by a node of the scene.
        const auto carry = [scene](Physics3DRigidBody* body, Vec3 at) {
            Node* node = Node::create();
            node->setPosition3D(at);
            node->addComponent(Physics3DComponent::create(body));
            scene->addChild(node);
            return node;
        };
        s.a = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(-1, 0.49f, 0));
        s.b = makeBox(Vec3(1, 1, 1), 1.0f, Vec3(1, 0.49f, 0));
        auto token = std::make_shared<int>(0);
        s.aLives = token;
        s.a->setCollisionCallback(
            [&s, run, token = std::move(token)](const Physics3DCollisionInfo&) { run(s.onTouchA); });
        s.b->setCollisionCallback([&s, run](const Physics3DCollisionInfo&) {
            ++s.touchesOfB;
            run(s.onTouchB);
        });
        s.nodeA = carry(s.a, Vec3(-1, 0.49f, 0));
        s.nodeB = carry(s.b, Vec3(1, 0.49f, 0));
        // Tied where the boxes meet.
        s.rope = Physics3DPointToPointConstraint::create(s.a, s.b, Vec3(1, 0, 0), Vec3(-1, 0, 0));
        ASSERT_NE(nullptr, s.rope);
        s.rope->retain();
        s.world->addPhysics3DConstraint(s.rope);
        // A world emptied of its constraints takes the rope back.
        s.world->removeAllPhysics3DConstraints();
        ASSERT_EQ(0, s.world->getBulletWorld()->getNumConstraints());
        s.world->addPhysics3DConstraint(s.rope);
        pool.clear();
        s.world->stepSimulate(kFrame);
        ASSERT_EQ(1, s.world->getBulletWorld()->getNumConstraints());
        ASSERT_EQ(1, s.b->getRigidBody()->getNumConstraintRefs());
        ASSERT_FALSE(s.aLives.expired());

        c.act(s);

        EXPECT_TRUE(s.aLives.expired());
        EXPECT_EQ(0, s.world->getBulletWorld()->getNumConstraints());
        EXPECT_EQ(0u, s.b->getConstraintCount());
        EXPECT_EQ(0, s.b->getRigidBody()->getNumConstraintRefs());
        if (c.ropeKept) {
            EXPECT_EQ(nullptr, s.rope->getBodyA());
            EXPECT_EQ(s.b, s.rope->getBodyB());
            EXPECT_EQ(1u, s.rope->getReferenceCount());
            // Out of the world, the rope is left as it is by a removal, and refused, with a log line, when put back.
            s.world->removePhysics3DConstraint(s.rope);
            testing::internal::CaptureStdout();
            s.world->addPhysics3DConstraint(s.rope);
            const std::string logged = testing::internal::GetCapturedStdout();
            EXPECT_NE(std::string::npos, logged.find("a body of the constraint is gone")) << logged;
            EXPECT_EQ(0, s.world->getBulletWorld()->getNumConstraints());
            EXPECT_EQ(0u, s.b->getConstraintCount());
            EXPECT_EQ(0, s.b->getRigidBody()->getNumConstraintRefs());
            EXPECT_EQ(1u, s.rope->getReferenceCount());
        }
        for (int i = 0; i < 3; ++i) {
            s.world->stepSimulate(kFrame);
        }

        // The callbacks' hooks go before what they name; then the scene, then what the test held.
        s.onTouchA = nullptr;
        s.onTouchB = nullptr;
        s.onBLeavesTrigger = nullptr;
        purge();
        if (s.rope != nullptr) {
            s.rope->release();
        }
        for (engine::Ref* ref : s.held) {
            ref->release();
        }
        pool.clear();
    }
}

} // namespace
