// Changes that games and tools make to a 2D physics world from where the library holds its space locked: contact
// listeners inside a step and query callbacks. Nothing of what they remove may be reached after it is gone, and no
// call may reach the library's fatal checks.
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"

#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace engine;

namespace {

class PhysicsWorldChanges : public testsupport::PhysicsWorldStage
{
protected:
    // The scene runs, as a game's does: a node that leaves it takes its body out of the world.
    void SetUp() override
    {
        PhysicsWorldStage::SetUp();
        scene->onEnter();
    }

    // Two 10 × 10 boxes overlapping by 4 units, reporting their contacts; held only by their nodes and the world.
    void overlap()
    {
        AutoreleasePool scoped;
        a = addBox(Vec2(0.0f, 0.0f));
        b = addBox(Vec2(0.0f, 6.0f));
        a->setContactTestBitmask(-1);
        b->setContactTestBitmask(-1);
    }

    // A body on a node that is in no scene, so in no world; the test holds the node.
    PhysicsBody* outsideBody(const Vec2& position)
    {
        AutoreleasePool scoped;
        outside = Node::create();
        outside->setPosition(position);
        outside->retain();
        PhysicsBody* body = PhysicsBody::createBox(Size(4.0f, 4.0f));
        outside->addComponent(body);
        return body;
    }

    void TearDown() override
    {
        // The listeners go first: they may refer to what a case kept on its stack.
        for (EventListener* listener : listeners) {
            director->getEventDispatcher()->removeEventListener(listener);
        }
        listeners.clear();
        if (scene != nullptr) {
            scene->onExit();
        }
        if (outside != nullptr) {
            outside->release();
            outside = nullptr;
        }
        if (kept != nullptr) {
            kept->release();
            kept = nullptr;
        }
        PhysicsWorldStage::TearDown();
    }

    size_t constraintsInSpace() const
    {
        size_t count = 0;
        cpSpaceEachConstraint(
            world->getSpace(), [](cpConstraint*, void* data) { ++*static_cast<size_t*>(data); }, &count);
        return count;
    }

    // Whether every chipmunk shape of the shape is in the space, on the chipmunk body of the given body.
    bool inSpaceOn(PhysicsShape* shape, PhysicsBody* body) const
    {
        for (cpShape* cpshape : shape->getCPShapes()) {
            if (!cpSpaceContainsShape(world->getSpace(), cpshape) || cpShapeGetBody(cpshape) != body->getCPBody()) {
                return false;
            }
        }
        return true;
    }

    bool outOfSpace(PhysicsShape* shape) const
    {
        for (cpShape* cpshape : shape->getCPShapes()) {
            if (cpShapeGetSpace(cpshape) != nullptr) {
                return false;
            }
        }
        return true;
    }

    // A query as a touch handler runs one between frames; the callable runs for the first shape found.
    enum class Query { POINT, RECT, RAY };
    void query(Query kind, const std::function<void()>& action = {})
    {
        bool ran = false;
        auto once = [&] {
            if (!ran && action) {
                ran = true;
                action();
            }
        };
        switch (kind) {
        case Query::POINT:
            world->queryPoint(
                [&](PhysicsWorld&, PhysicsShape&, void*) {
                    once();
                    return true;
                },
                Vec2(0.0f, 0.0f), nullptr);
            break;
        case Query::RECT:
            world->queryRect(
                [&](PhysicsWorld&, PhysicsShape&, void*) {
                    once();
                    return true;
                },
                Rect(-50.0f, -50.0f, 100.0f, 100.0f), nullptr);
            break;
        case Query::RAY:
            world->rayCast(
                [&](PhysicsWorld&, const PhysicsRayCastInfo&, void*) {
                    once();
                    return true;
                },
                Vec2(-50.0f, 0.0f), Vec2(50.0f, 0.0f), nullptr);
            break;
        }
    }

    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
    Node* outside = nullptr;
    // A shape or node the case keeps beyond its removal, released at the end.
    Ref* kept = nullptr;
};

TEST_F(PhysicsWorldChanges, ChangesFromListenersAndQueriesLeaveNothingDangling)
{
    struct Case
    {
        const char* name;
        // Before the first step, after the two boxes.
        std::function<void()> prepare;
        // From the first contact-begin listener call, inside the step.
        std::function<void()> duringStep;
        // Between the frames, as a touch handler would.
        std::function<void()> betweenFrames;
        // After two more frames.
        std::function<void()> check;
    };
    PhysicsJoint* joint = nullptr;
    PhysicsShape* shape = nullptr;
    PhysicsBody* c = nullptr;
    const auto pinTheBoxes = [&] {
        joint = PhysicsJointPin::construct(a, b, Vec2(0.0f, 3.0f));
        world->addJoint(joint);
    };
    const auto removeB = [&] { b->getNode()->removeFromParent(); };
    const auto onlyAIsLeft = [&] {
        EXPECT_TRUE(world->getAllJoints().empty());
        EXPECT_TRUE(a->getJoints().empty());
        EXPECT_EQ(0u, constraintsInSpace());
        EXPECT_EQ(1u, world->getAllBodies().size());
        EXPECT_TRUE(world->getAllBodies().contains(a));
        // A leaving now must not reach the body that went before it.
        a->getNode()->removeFromParent();
        world->update(1.0f / 60.0f);
    };
    const auto keepShape = [&](PhysicsShape* s) {
        shape = s;
        kept = s;
        kept->retain();
    };
    const auto bGetsACircle = [&] {
        keepShape(PhysicsShapeCircle::create(3.0f));
        b->addShape(shape);
    };
    const auto bLosesItsBox = [&] {
        keepShape(b->getFirstShape());
        b->removeShape(shape);
    };
    const auto circleIsOnB = [&] {
        EXPECT_TRUE(inSpaceOn(shape, b));
        EXPECT_EQ(b, shape->getBody());
        EXPECT_EQ(2u, b->getShapes().size());
    };
    const auto boxIsGone = [&] {
        EXPECT_TRUE(outOfSpace(shape));
        EXPECT_EQ(nullptr, shape->getBody());
        for (cpShape* cpshape : shape->getCPShapes()) {
            EXPECT_EQ(PhysicsShape::getSharedBody(), cpShapeGetBody(cpshape));
        }
        EXPECT_TRUE(b->getShapes().empty());
    };
    const auto pinAToOutsideBody = [&] {
        c = outsideBody(Vec2(0.0f, -20.0f));
        joint = PhysicsJointPin::construct(a, c, Vec2(0.0f, -10.0f));
        world->addJoint(joint);
    };
    const auto destroyOutsideBody = [&] {
        outside->release();
        outside = nullptr;
    };
    const auto nothingHoldsA = [&] {
        EXPECT_TRUE(world->getAllJoints().empty());
        EXPECT_TRUE(a->getJoints().empty());
        EXPECT_EQ(0u, constraintsInSpace());
    };
    const Case cases[] = {
        {"a listener removes a jointed body's node, then a point query runs", pinTheBoxes, removeB,
         [&] { query(Query::POINT); }, onlyAIsLeft},
        {"a listener removes a jointed body's node, then a rectangle query runs", pinTheBoxes, removeB,
         [&] { query(Query::RECT); }, onlyAIsLeft},
        {"a listener removes a jointed body's node, then a ray is cast", pinTheBoxes, removeB,
         [&] { query(Query::RAY); }, onlyAIsLeft},
        {"a listener adds a joint between the bodies, then removes one of them", [] {},
         [&] {
             world->addJoint(PhysicsJointPin::construct(a, b, Vec2(0.0f, 3.0f)));
             removeB();
             EXPECT_TRUE(a->getJoints().empty());
         },
         [] {}, onlyAIsLeft},
        {"a listener removes a joint, then its body is removed before the next update", pinTheBoxes,
         [&] { world->removeJoint(joint); }, removeB, onlyAIsLeft},
        {"a listener adds a shape", [] {}, bGetsACircle, [] {}, circleIsOnB},
        {"a listener removes a shape", [] {}, bLosesItsBox, [] {}, boxIsGone},
        {"a query callback adds a shape", [] {}, [] {}, [&] { query(Query::POINT, bGetsACircle); }, circleIsOnB},
        {"a query callback removes a shape", [] {}, [] {}, [&] { query(Query::RECT, bLosesItsBox); }, boxIsGone},
        {"a listener moves a shape from one body to the other", [] {},
         [&] {
             keepShape(b->getFirstShape());
             a->addShape(shape);
         },
         [] {},
         [&] {
             EXPECT_TRUE(inSpaceOn(shape, a));
             EXPECT_EQ(a, shape->getBody());
             EXPECT_TRUE(b->getShapes().empty());
         }},
        {"a listener takes a body out of the world, gives it a shape and puts it back", [] {},
         [&] {
             world->removeBody(b);
             bGetsACircle();
             world->addBody(b);
         },
         [] {}, circleIsOnB},
        {"a shape a listener took off one body is given to another before the next update", [] {}, bLosesItsBox,
         [&] { a->addShape(shape); },
         [&] {
             EXPECT_TRUE(inSpaceOn(shape, a));
             EXPECT_TRUE(b->getShapes().empty());
         }},
        {"a listener removes a body's node, then every shape of that body", [] {},
         [&] {
             keepShape(b->getFirstShape());
             b->retain();
             removeB();
             b->removeAllShapes();
             b->release();
         },
         [] {},
         [&] {
             EXPECT_TRUE(outOfSpace(shape));
             EXPECT_EQ(1u, world->getAllBodies().size());
         }},
        {"a body outside the world, jointed to one in it, is destroyed by a listener", pinAToOutsideBody,
         destroyOutsideBody, [] {}, nothingHoldsA},
        {"a body outside the world, jointed to one in it, is destroyed by a query callback", pinAToOutsideBody, [] {},
         [&] { query(Query::POINT, destroyOutsideBody); }, nothingHoldsA},
        {"a listener makes a body outside the world, jointed to one that is not dynamic, not dynamic either",
         [&] {
             c = outsideBody(Vec2(0.0f, -20.0f));
             a->setDynamic(false);
             world->addJoint(PhysicsJointPin::construct(a, c, Vec2(0.0f, -10.0f)));
         },
         [&] {
             c->setDynamic(false);
             // The library solves the joint in this step still: the change waits for its end.
             EXPECT_EQ(CP_BODY_TYPE_DYNAMIC, cpBodyGetType(c->getCPBody()));
         },
         [] {},
         [&] {
             EXPECT_FALSE(c->isDynamic());
             EXPECT_EQ(CP_BODY_TYPE_KINEMATIC, cpBodyGetType(c->getCPBody()));
             EXPECT_EQ(1u, world->getAllJoints().size());
         }},
        {"a body asked to be jointed to itself (refused) leaves the world", [] {}, [] {},
         [&] {
             EXPECT_EQ(nullptr, PhysicsJointGear::construct(b, b, 0.0f, 1.0f));
             world->removeBody(b);
         },
         [&] { EXPECT_TRUE(b->getJoints().empty()); }},
        {"a body leaving keeps a joint that is in no world, and deletes it when it goes",
         [&] { joint = PhysicsJointMotor::construct(a, b, 0.0f); }, [&] { world->removeBody(b); }, [] {},
         [&] {
             EXPECT_EQ(std::vector<PhysicsJoint*>{joint}, b->getJoints());
             removeB();
             EXPECT_TRUE(a->getJoints().empty());
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TearDown();
        SetUp();
        joint = nullptr;
        shape = nullptr;
        c = nullptr;
        overlap();
        each.prepare();
        world->update(0.0f);
        bool acted = false;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [&](PhysicsContact&) {
            if (!acted) {
                acted = true;
                each.duringStep();
            }
            return true;
        };
        listen(listener);
        world->update(1.0f / 60.0f);
        ASSERT_TRUE(acted);
        each.betweenFrames();
        world->update(1.0f / 60.0f);
        world->update(1.0f / 60.0f);
        each.check();
    }
}

TEST_F(PhysicsWorldChanges, SeparateListenersRunInsideARemovalAndMayChangeAnything)
{
    // Outside a step, a shape leaving the space ends its contacts at once: the library calls the separate listeners
    // from inside the removal, and they may take nodes, shapes and bodies away from under it.
    struct Case
    {
        const char* name;
        // Starts the removal; the listener runs inside it, once.
        std::function<void()> trigger;
        std::function<void()> onSeparate;
        std::function<void()> check;
    };
    Node* leaving = nullptr;
    Node* other = nullptr;
    size_t children = 0;
    PhysicsShape* second = nullptr;
    PhysicsShape* third = nullptr;
    const auto leave = [&] {
        leaving->retain();
        leaving->removeFromParent();
    };
    const auto giveBAThirdShape = [&] {
        third = PhysicsShapeCircle::create(1.0f);
        kept = third;
        kept->retain();
        b->addShape(third);
    };
    const auto onSharedBody = [](PhysicsShape* shape) {
        return std::all_of(shape->getCPShapes().begin(), shape->getCPShapes().end(),
                           [](cpShape* cpshape) { return cpShapeGetBody(cpshape) == PhysicsShape::getSharedBody(); });
    };
    const Case cases[] = {
        {"a node leaves and the listener takes another node out", leave, [&] { other->removeFromParent(); },
         [&] {
             EXPECT_EQ(nullptr, leaving->getParent());
             EXPECT_EQ(children - 2, scene->getChildren().size());
             EXPECT_FALSE(scene->getChildren().contains(other));
             leaving->release();
         }},
        {"a node leaves and the listener takes it out again", leave, [&] { leaving->removeFromParent(); },
         [&] {
             EXPECT_EQ(nullptr, leaving->getParent());
             EXPECT_EQ(children - 1, scene->getChildren().size());
             EXPECT_TRUE(scene->getChildren().contains(other));
             leaving->release();
         }},
        {"a node leaves and the listener takes a shape off its body", leave, [&] { b->removeShape(second); },
         [&] {
             EXPECT_EQ(1u, b->getShapes().size());
             EXPECT_TRUE(outOfSpace(second));
             leaving->release();
         }},
        {"a node leaves and the listener moves a shape of its body to another body", leave,
         [&] { a->addShape(second); },
         [&] {
             EXPECT_TRUE(inSpaceOn(second, a));
             EXPECT_EQ(2u, a->getShapes().size());
             leaving->release();
         }},
        {"a node leaves, the listener gives its body a new shape, and the node comes back", leave, giveBAThirdShape,
         [&] {
             // Out with its body: the body that left collides with nothing.
             EXPECT_TRUE(outOfSpace(third));
             scene->addChild(leaving);
             world->update(1.0f / 60.0f);
             EXPECT_TRUE(inSpaceOn(third, b));
             EXPECT_TRUE(inSpaceOn(second, b));
             leaving->release();
         }},
        // Whether or not the shape left the space with its body, nothing of it may reach the chipmunk body freed
        // with the body, or the space freed with the world.
        {"a node leaves, the listener gives its body a new shape, and the node goes", leave, giveBAThirdShape,
         [&] {
             leaving->release();
             EXPECT_TRUE(outOfSpace(third));
             EXPECT_TRUE(onSharedBody(third));
         }},
        {"a node leaves, the listener gives its body a new shape, and the world goes before the node", leave,
         giveBAThirdShape,
         [&] {
             scene->onExit();
             scene->release();
             scene = nullptr;
             world = nullptr;
             EXPECT_TRUE(outOfSpace(third));
             leaving->release();
             EXPECT_TRUE(onSharedBody(third));
         }},
        {"a shape moves to a body outside the world whose holder the listener lets go",
         [&] { outsideBody(Vec2(100.0f, 100.0f))->addShape(b->getFirstShape()); },
         [&] {
             outside->release();
             outside = nullptr;
         },
         [&] {
             EXPECT_EQ(1u, b->getShapes().size());
             EXPECT_EQ(second, b->getFirstShape());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        overlap();
        second = PhysicsShapeCircle::create(2.0f);
        b->addShape(second);
        second->retain();
        world->update(1.0f / 60.0f);
        leaving = b->getNode();
        other = a->getNode();
        children = scene->getChildren().size();
        int separates = 0;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactSeparate = [&](PhysicsContact&) {
            if (++separates == 1) {
                c.onSeparate();
            }
        };
        listen(listener);
        c.trigger();
        EXPECT_GE(separates, 1);
        c.check();
        if (world != nullptr) {
            world->update(1.0f / 60.0f);
        }
        second->release();
    }
}

TEST_F(PhysicsWorldChanges, CallsTheLibraryWouldStopOnAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    overlap();
    world->update(0.0f);

    // A joint's force limit: never negative, whether the constraints exist yet or not.
    struct ForceCase
    {
        const char* name;
        float force;
        bool beforeTheConstraintsExist;
    };
    const ForceCase forces[] = {
        {"negative, on a joint in the world", -1.0f, false},
        {"negative, queued until the joint enters", -1.0f, true},
        {"not a number", nan, false},
        {"not a number, queued", nan, true},
    };
    for (const ForceCase& f : forces) {
        SCOPED_TRACE(f.name);
        auto* joint = PhysicsJointMotor::construct(a, b, 0.0f);
        world->addJoint(joint);
        if (f.beforeTheConstraintsExist) {
            joint->setMaxForce(f.force);
        }
        world->update(0.0f);
        if (!f.beforeTheConstraintsExist) {
            joint->setMaxForce(f.force);
        }
        world->update(1.0f / 60.0f);
        EXPECT_EQ(FLT_MAX, joint->getMaxForce());
        EXPECT_EQ(static_cast<double>(FLT_MAX), cpConstraintGetMaxForce(joint->getConstraints().front()));
        world->removeJoint(joint, true);
    }

    // A vertex index outside the polygon.
    auto* box = static_cast<PhysicsShapeBox*>(a->getFirstShape());
    ASSERT_EQ(4, box->getPointsCount());
    for (int index : {4, -1, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(Vec2::ZERO.equals(box->getPoint(index)));
    }
    EXPECT_TRUE(Vec2(5.0f, 5.0f).equals(Vec2(std::fabs(box->getPoint(3).x), std::fabs(box->getPoint(3).y))));

    // A gravity that is not finite; the world keeps stepping with the one it had.
    world->setGravity(Vec2(0.0f, -10.0f));
    for (const Vec2& gravity : {Vec2(nan, 0.0f), Vec2(0.0f, inf), Vec2(-inf, nan)}) {
        world->setGravity(gravity);
        EXPECT_TRUE(Vec2(0.0f, -10.0f).equals(world->getGravity()));
        EXPECT_EQ(-10.0, cpSpaceGetGravity(world->getSpace()).y);
        world->update(1.0f / 60.0f);
    }
    EXPECT_TRUE(std::isfinite(a->getPosition().y));

    // A joint between two bodies that are not dynamic moves neither: it sits the steps out instead of stopping the
    // library, and works again once one of them is dynamic.
    {
        PhysicsBody* edge = nullptr;
        {
            AutoreleasePool scoped;
            Node* node = Node::create();
            scene->addChild(node);
            edge = PhysicsBody::createEdgeBox(Size(20.0f, 20.0f));
            node->addComponent(edge);
        }
        a->setDynamic(false);
        auto* pin = PhysicsJointPin::construct(a, edge, Vec2(0.0f, 0.0f));
        world->addJoint(pin);
        world->update(1.0f / 60.0f);
        world->update(1.0f / 60.0f);
        ASSERT_EQ(1u, pin->getConstraints().size());
        EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), pin->getConstraints().front()));
        a->setDynamic(true);
        world->update(1.0f / 60.0f);
        EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), pin->getConstraints().front()));
        world->removeJoint(pin, true);
    }

    // A joint of any kind needs both bodies.
    using Make = std::function<PhysicsJoint*(PhysicsBody*, PhysicsBody*)>;
    const Make kinds[] = {
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointFixed::construct(x, y, Vec2::ZERO); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2::ZERO); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointLimit::construct(x, y, Vec2::ZERO, Vec2::ZERO, 0, 1); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointLimit::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointDistance::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
        [](PhysicsBody* x, PhysicsBody* y) {
            return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 1, 1);
        },
        [](PhysicsBody* x, PhysicsBody* y) {
            return PhysicsJointGroove::construct(x, y, Vec2::ZERO, Vec2(1, 0), Vec2::ZERO);
        },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotarySpring::construct(x, y, 1, 1); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y, 0, 1); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRatchet::construct(x, y, 0, 1); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0, 1); },
        [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointMotor::construct(x, y, 1); },
    };
    for (size_t i = 0; i < std::size(kinds); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nullptr, kinds[i](a, nullptr));
        EXPECT_EQ(nullptr, kinds[i](nullptr, b));
        EXPECT_EQ(nullptr, kinds[i](nullptr, nullptr));
    }
    EXPECT_TRUE(a->getJoints().empty());
    world->update(1.0f / 60.0f);
}

// A few hundred frames of a scene whose listeners, at every phase, and whose query callbacks between the frames add
// and remove nodes, bodies, joints and shapes at random; the world must stay consistent and nothing freed may be
// reached (AddressSanitizer watches the second).
class PhysicsWorldChurn : public PhysicsWorldChanges
{
protected:
    uint32_t pick(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(random() % n); }
    bool chance(uint32_t oneIn) { return pick(oneIn) == 0; }
    float between(float low, float high)
    {
        return low + (high - low) * static_cast<float>(random() % 10000) / 10000.0f;
    }

    // Bodies a change may use: those of the world, and those of the nodes outside it.
    std::vector<PhysicsBody*> bodies()
    {
        std::vector<PhysicsBody*> found(world->getAllBodies().begin(), world->getAllBodies().end());
        for (Node* node : outsideNodes) {
            if (node->getPhysicsBody() != nullptr) {
                found.push_back(node->getPhysicsBody());
            }
        }
        return found;
    }

    PhysicsBody* anyBody()
    {
        const std::vector<PhysicsBody*> found = bodies();
        return found.empty() ? nullptr : found[pick(static_cast<uint32_t>(found.size()))];
    }

    PhysicsShape* newShape()
    {
        switch (pick(3)) {
        case 0: {
            const float width = between(2, 12);
            const float height = between(2, 12);
            return PhysicsShapeBox::create(Size(width, height));
        }
        case 1: {
            const float radius = between(1, 6);
            const float offsetX = between(-2, 2);
            const float offsetY = between(-2, 2);
            return PhysicsShapeCircle::create(radius, PHYSICSBODY_MATERIAL_DEFAULT, Vec2(offsetX, offsetY));
        }
        default: {
            const Vec2 points[] = {{-4, -3}, {5, -2}, {1, 6}};
            return PhysicsShapePolygon::create(points, 3);
        }
        }
    }

    PhysicsJoint* newJoint(PhysicsBody* x, PhysicsBody* y)
    {
        const float anchorX = between(-3, 3);
        const float anchorY = between(-3, 3);
        const Vec2 anchor(anchorX, anchorY);
        switch (pick(11)) {
        case 0:
            return PhysicsJointFixed::construct(x, y, x->getPosition());
        case 1:
            return PhysicsJointPin::construct(x, y, x->getPosition());
        case 2:
            return PhysicsJointPin::construct(x, y, anchor, anchor);
        case 3:
            return PhysicsJointLimit::construct(x, y, anchor, Vec2::ZERO);
        case 4:
            return PhysicsJointDistance::construct(x, y, anchor, Vec2::ZERO);
        case 5:
            return PhysicsJointSpring::construct(x, y, anchor, Vec2::ZERO, 20.0f, 1.0f);
        case 6:
            return PhysicsJointGroove::construct(x, y, Vec2(-5, 0), Vec2(5, 0), anchor);
        case 7:
            return PhysicsJointRotarySpring::construct(x, y, 10.0f, 1.0f);
        case 8:
            return PhysicsJointRotaryLimit::construct(x, y, -0.5f, 0.5f);
        case 9:
            return PhysicsJointGear::construct(x, y, 0.0f, 1.0f);
        default:
            return PhysicsJointMotor::construct(x, y, 0.5f);
        }
    }

    bool locked() const { return cpSpaceIsLocked(world->getSpace()) != cpFalse; }

    // A joint of any kind into the world. Its force is bounded, and so are the bodies' speeds: random joints fight
    // each other, and unbounded they would drive the bodies far past anything the library can still solve.
    void addJoint(PhysicsBody* x, PhysicsBody* y)
    {
        PhysicsJoint* joint = newJoint(x, y);
        if (chance(4)) {
            joint->setMaxForce(-1.0f);
        }
        joint->setMaxForce(between(100.0f, 5000.0f));
        world->addJoint(joint);
        joint->setEnable(true);
    }

    // One change at random, from wherever the caller is.
    void change()
    {
        if (quiet) {
            return;
        }
        ++changes;
        if (locked()) {
            ++lockedChanges;
        }
        switch (pick(13)) {
        case 0:
        case 1: {
            // A node with a body enters the scene.
            Node* node = Node::create();
            const float x = between(-60, 60);
            const float y = between(-10, 60);
            node->setPosition(x, y);
            PhysicsBody* body = PhysicsBody::create();
            body->addShape(newShape());
            body->setVelocityLimit(400.0f);
            body->setAngularVelocityLimit(20.0f);
            scene->addChild(node);
            node->addComponent(body);
            body->setContactTestBitmask(-1);
            break;
        }
        case 2:
            // A node with a body leaves the scene.
            if (PhysicsBody* body = anyBody(); body != nullptr && body->getNode() != nullptr &&
                                               body->getNode()->getParent() == scene && body != ground) {
                body->getNode()->removeFromParent();
            }
            break;
        case 3:
        case 4: {
            PhysicsBody* x = anyBody();
            PhysicsBody* y = anyBody();
            if (x != nullptr && y != nullptr && x != y) {
                addJoint(x, y);
            }
            break;
        }
        case 5: {
            // A joint leaves. One that leaves without being destroyed is its maker's again once it is out, which
            // happens at once only while the space is free: this maker then deletes it.
            const std::vector<PhysicsJoint*> joints = world->getAllJoints();
            if (!joints.empty()) {
                PhysicsJoint* joint = joints[pick(static_cast<uint32_t>(joints.size()))];
                if (locked()) {
                    world->removeJoint(joint, true);
                    break;
                }
                switch (pick(3)) {
                case 0:
                    world->removeJoint(joint, false);
                    break;
                case 1:
                    joint->removeFromWorld();
                    break;
                default:
                    joint->setEnable(false);
                    break;
                }
                EXPECT_EQ(nullptr, joint->getWorld());
                const auto& listed = joint->getBodyA()->getJoints();
                EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), joint));
                delete joint;
            }
            break;
        }
        case 6:
            if (PhysicsBody* body = anyBody()) {
                body->addShape(newShape());
            }
            break;
        case 7:
            if (PhysicsBody* body = anyBody(); body != nullptr && !body->getShapes().empty() && body != ground) {
                body->removeShape(body->getShapes().at(pick(static_cast<uint32_t>(body->getShapes().size()))));
            }
            break;
        case 8: {
            // A shape moves to another body.
            PhysicsBody* from = anyBody();
            PhysicsBody* to = anyBody();
            if (from != nullptr && to != nullptr && from != ground && !from->getShapes().empty()) {
                to->addShape(from->getShapes().at(pick(static_cast<uint32_t>(from->getShapes().size()))));
            }
            break;
        }
        case 9:
            // A pop-in: scaled to nothing, and back later.
            if (PhysicsBody* body = anyBody(); body != nullptr && body->getNode() != nullptr && body != ground) {
                const float scales[] = {0.0f, 0.5f, 1.0f, 2.0f, 1.0f};
                body->getNode()->setScale(scales[pick(5)]);
            }
            break;
        case 10: {
            // A body outside the scene, jointed into the world; or one of them destroyed.
            if (outsideNodes.size() < 3 || chance(2)) {
                AutoreleasePool scoped;
                Node* node = Node::create();
                node->retain();
                const float x = between(-60, 60);
                const float y = between(-10, 60);
                node->setPosition(x, y);
                node->addComponent(PhysicsBody::createCircle(3.0f));
                outsideNodes.push_back(node);
                if (!world->getAllBodies().empty()) {
                    PhysicsBody* inWorld =
                        world->getAllBodies().at(pick(static_cast<uint32_t>(world->getAllBodies().size())));
                    addJoint(node->getPhysicsBody(), inWorld);
                }
            } else {
                const size_t index = pick(static_cast<uint32_t>(outsideNodes.size()));
                Node* node = outsideNodes[index];
                outsideNodes.erase(outsideNodes.begin() + static_cast<std::ptrdiff_t>(index));
                node->release();
            }
            break;
        }
        case 11:
            // Switched off and on, or taken out of the world directly.
            if (PhysicsBody* body = anyBody(); body != nullptr && body != ground) {
                if (chance(2)) {
                    body->setEnabled(!body->isEnabled());
                } else if (body->getWorld() == world) {
                    world->removeBody(body);
                }
            }
            break;
        default:
            if (PhysicsBody* body = anyBody(); body != nullptr && body != ground) {
                body->setDynamic(!body->isDynamic() || chance(2));
                const float impulseX = between(-50, 50);
                const float impulseY = between(-50, 50);
                body->applyImpulse(Vec2(impulseX, impulseY));
            }
            break;
        }
    }

    // What the world holds must be whole once the changes queued inside the last step are applied (by an update
    // that does not step, with the listeners quiet): joints in its list have their constraints in the space and are
    // listed by both their bodies; bodies in its list belong to it and are in the space with their shapes, or out of
    // it with them when switched off; shapes belong to the body that lists them and have finite measures.
    void expectConsistent()
    {
        quiet = true;
        world->update(0.0f);
        quiet = false;
        for (PhysicsJoint* joint : world->getAllJoints()) {
            EXPECT_EQ(world, joint->getWorld());
            for (cpConstraint* constraint : joint->getConstraints()) {
                EXPECT_TRUE(cpSpaceContainsConstraint(world->getSpace(), constraint));
            }
            for (PhysicsBody* body : {joint->getBodyA(), joint->getBodyB()}) {
                ASSERT_NE(nullptr, body);
                const auto& listed = body->getJoints();
                EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), joint));
            }
        }
        for (PhysicsBody* body : world->getAllBodies()) {
            EXPECT_EQ(world, body->getWorld());
            for (PhysicsShape* shape : body->getShapes()) {
                EXPECT_EQ(body, shape->getBody());
                EXPECT_TRUE(std::isfinite(shape->getArea()));
                EXPECT_TRUE(std::isfinite(shape->getMoment()));
                EXPECT_EQ(body->isEnabled(), inSpaceOn(shape, body));
                EXPECT_EQ(!body->isEnabled(), outOfSpace(shape));
            }
            EXPECT_EQ(body->isEnabled(), cpSpaceContainsBody(world->getSpace(), body->getCPBody()) != cpFalse);
            EXPECT_TRUE(std::isfinite(body->getPosition().x));
            EXPECT_TRUE(std::isfinite(body->getPosition().y));
        }
    }

    void TearDown() override
    {
        for (Node* node : outsideNodes) {
            node->release();
        }
        outsideNodes.clear();
        PhysicsWorldChanges::TearDown();
    }

    std::mt19937 random{75};
    PhysicsBody* ground = nullptr;
    std::vector<Node*> outsideNodes;
    bool quiet = false;
    int changes = 0;
    int lockedChanges = 0;
};

TEST_F(PhysicsWorldChurn, ListenersAndQueriesChangingTheWorldAtRandomLeaveItConsistent)
{
    world->setGravity(Vec2(0.0f, -98.0f));
    ground = addBox(Vec2(0.0f, -20.0f), Size(300.0f, 10.0f));
    ground->setDynamic(false);
    ground->setContactTestBitmask(-1);
    for (int i = 0; i < 8; ++i) {
        AutoreleasePool scoped;
        change();
    }

    // Each phase changes the world now and then and answers at random where it answers.
    auto* listener = EventListenerPhysicsContact::create();
    listener->onContactBegin = [this](PhysicsContact&) {
        if (chance(6)) {
            change();
        }
        return !chance(8);
    };
    listener->onContactPreSolve = [this](PhysicsContact&, PhysicsContactPreSolve&) {
        if (chance(20)) {
            change();
        }
        return !chance(10);
    };
    listener->onContactPostSolve = [this](PhysicsContact&, const PhysicsContactPostSolve&) {
        if (chance(20)) {
            change();
        }
    };
    listener->onContactSeparate = [this](PhysicsContact&) {
        if (chance(4)) {
            change();
        }
    };
    listen(listener);

    const int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE(frame);
        {
            AutoreleasePool scoped;
            if (chance(2)) {
                change();
            }
            const Query kinds[] = {Query::POINT, Query::RECT, Query::RAY};
            query(kinds[pick(3)], [this] { change(); });
            world->update(1.0f / 60.0f);
        }
        expectConsistent();
        if (HasFatalFailure()) {
            return;
        }
    }
    // The run did what it is for: many changes, many of them from inside steps and queries.
    EXPECT_GT(changes, frames);
    EXPECT_GT(lockedChanges, frames / 2);
}

} // namespace
