// User code that the 2D physics world runs while it walks its lists or steps the library: handlers that replace or
// clear themselves, listeners that change the scene under a removal, bodies that move between worlds, and values
// the library cannot compute with. Each case is a few lines of public API that ended the process before.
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
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class PhysicsReentry : public testsupport::PhysicsWorldStage
{
protected:
    void SetUp() override
    {
        PhysicsWorldStage::SetUp();
        scene->onEnter();
    }

    void TearDown() override
    {
        for (EventListener* listener : listeners) {
            director->getEventDispatcher()->removeEventListener(listener);
        }
        listeners.clear();
        if (scene != nullptr) {
            scene->onExit();
        }
        PhysicsWorldStage::TearDown();
    }

    // Two 10 × 10 boxes overlapping by 4 units, reporting their contacts.
    void overlap()
    {
        AutoreleasePool scoped;
        a = addBox(Vec2(0.0f, 0.0f));
        b = addBox(Vec2(0.0f, 6.0f));
        a->setContactTestBitmask(-1);
        b->setContactTestBitmask(-1);
    }

    // A fresh stage for the next case of a table: the two overlapping boxes, in the world.
    void restage()
    {
        TearDown();
        SetUp();
        overlap();
        world->update(0.0f);
    }

    size_t constraintsInSpace() const
    {
        size_t count = 0;
        cpSpaceEachConstraint(
            world->getSpace(), [](cpConstraint*, void* data) { ++*static_cast<size_t*>(data); }, &count);
        return count;
    }

    PhysicsBody* a = nullptr;
    PhysicsBody* b = nullptr;
};

// What a one-shot handler captures: more than a std::function keeps inside itself, so that the captures live on the
// heap and go with the callable when it is replaced.
struct Captures
{
    std::shared_ptr<int> runs = std::make_shared<int>(0);
    std::string label = std::string(64, 'h');
};

// A handler replaced or cleared from inside itself finishes its run with its captures intact.
TEST_F(PhysicsReentry, HandlerClearedOrReplacedFromInsideItselfFinishesItsRun)
{
    struct Case
    {
        const char* name;
        // Installs the one-shot handler, which clears (or replaces) itself and then reads its captures.
        std::function<void(EventListenerPhysicsContact* listener, const Captures& captures)> install;
    };
    const Case cases[] = {
        {"the post-update callback clears itself",
         [&](EventListenerPhysicsContact*, const Captures& captures) {
             world->setPostUpdateCallback([this, captures] {
                 world->setPostUpdateCallback(nullptr);
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
             });
         }},
        {"the post-update callback replaces itself",
         [&](EventListenerPhysicsContact*, const Captures& captures) {
             world->setPostUpdateCallback([this, captures] {
                 world->setPostUpdateCallback([] {});
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
             });
         }},
        {"the pre-update callback clears itself",
         [&](EventListenerPhysicsContact*, const Captures& captures) {
             world->setPreUpdateCallback([this, captures] {
                 world->setPreUpdateCallback(nullptr);
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
             });
         }},
        {"onContactBegin clears itself",
         [](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactBegin = [listener, captures](PhysicsContact&) {
                 listener->onContactBegin = nullptr;
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
                 return true;
             };
         }},
        {"onContactPreSolve clears itself",
         [](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactPreSolve = [listener, captures](PhysicsContact&, PhysicsContactPreSolve&) {
                 listener->onContactPreSolve = nullptr;
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
                 return true;
             };
         }},
        {"onContactPostSolve clears itself",
         [](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactPostSolve = [listener, captures](PhysicsContact&, const PhysicsContactPostSolve&) {
                 listener->onContactPostSolve = nullptr;
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
             };
         }},
        {"onContactSeparate clears itself",
         [](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactSeparate = [listener, captures](PhysicsContact&) {
                 listener->onContactSeparate = nullptr;
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
             };
         }},
        {"onContactBegin replaces itself",
         [](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactBegin = [listener, captures](PhysicsContact&) {
                 listener->onContactBegin = [](PhysicsContact&) { return true; };
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
                 return true;
             };
         }},
        {"onContactBegin removes its own listener from the dispatcher",
         [this](EventListenerPhysicsContact* listener, const Captures& captures) {
             listener->onContactBegin = [this, listener, captures](PhysicsContact&) {
                 director->getEventDispatcher()->removeEventListener(listener);
                 listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
                 listener->onContactBegin = nullptr;
                 *captures.runs += static_cast<int>(captures.label.size() == 64);
                 return true;
             };
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        restage();
        Captures captures;
        auto* listener = EventListenerPhysicsContact::create();
        // Registered with a handler that does nothing, so that a case whose handler is elsewhere still listens.
        listener->onContactSeparate = [](PhysicsContact&) {};
        each.install(listener, captures);
        listen(listener);
        // Begin, pre-solve and post-solve in the first step, then the separation when a box leaves.
        world->update(kFrame);
        world->update(kFrame);
        b->getNode()->removeFromParent();
        world->update(kFrame);
        EXPECT_EQ(1, *captures.runs);
        EXPECT_EQ(1, captures.runs.use_count());
    }
}

// With the physics: removing every child of a node makes each body leave the world, which ends its contacts;
// a separate listener adds a child to that node (a reset button) and removes another (beside a score listener).
TEST_F(PhysicsReentry, SeparateListenersChangeTheChildrenOfANodeThatRemovesThemAll)
{
    AutoreleasePool scoped;
    Node* board = Node::create();
    scene->addChild(board);
    const auto boxOn = [&](const Vec2& at, const char* name) {
        Node* node = Node::create();
        node->setName(name);
        node->setPosition(at);
        PhysicsBody* body = PhysicsBody::createBox(Size(10.0f, 10.0f));
        body->setContactTestBitmask(-1);
        board->addChild(node);
        node->addComponent(body);
        return node;
    };
    boxOn(Vec2(0.0f, 0.0f), "ball");
    boxOn(Vec2(0.0f, 6.0f), "paddle");
    Node* score = boxOn(Vec2(0.0f, 12.0f), "score");
    boxOn(Vec2(0.0f, 18.0f), "wall");
    world->update(0.0f);
    world->update(kFrame);

    Node* reset = nullptr;
    int separations = 0;
    auto* listener = EventListenerPhysicsContact::create();
    listener->onContactSeparate = [&](PhysicsContact&) {
        ++separations;
        if (reset == nullptr) {
            reset = Node::create();
            reset->setName("reset");
            board->addChild(reset);
        }
        // The score leaves with the first separation, whichever child is leaving then.
        if (score->getParent() == board) {
            board->removeChild(score);
        }
    };
    listen(listener);
    board->removeAllChildren();
    EXPECT_GT(separations, 0);
    ASSERT_NE(nullptr, reset);
    // The child added meanwhile stays: it came after the removal began.
    ASSERT_EQ(1u, board->getChildrenCount());
    EXPECT_EQ(reset, board->getChildren().at(0));
    EXPECT_EQ(board, reset->getParent());
    EXPECT_TRUE(reset->isRunning());
    EXPECT_TRUE(world->getAllBodies().empty());
    world->update(kFrame);
}

// Taking a body off its node ends its contacts, and a separate listener may take that node out of the scene, the
// last holder of it, while the removal is still running.
TEST_F(PhysicsReentry, ASeparateListenerMayTakeAwayTheNodeWhoseBodyIsBeingRemoved)
{
    const std::function<void(Node*, PhysicsBody*)> removals[] = {
        [](Node* node, PhysicsBody*) { node->removeAllComponents(); },
        [](Node* node, PhysicsBody* body) { node->removeComponent(body); },
        [](Node* node, PhysicsBody* body) { node->removeComponent(body->getName()); },
    };
    for (const auto& remove : removals) {
        restage();
        world->update(kFrame);
        Node* owner = a->getOwner();
        PhysicsBody* body = a;
        int separations = 0;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactSeparate = [&](PhysicsContact&) {
            ++separations;
            if (owner->getParent() != nullptr) {
                owner->removeFromParent();
            }
        };
        listen(listener);
        const size_t children = scene->getChildrenCount();
        remove(owner, body);
        EXPECT_EQ(1, separations);
        EXPECT_EQ(1u, world->getAllBodies().size());
        EXPECT_EQ(children - 1, scene->getChildrenCount());
        world->update(kFrame);
    }
}

// A contact listener empties the scene in the middle of a step: the nodes, held by the scene alone, go at once with
// their bodies, whose chipmunk bodies the locked space still holds until the step ends.
TEST_F(PhysicsReentry, AListenerEmptiesTheSceneInTheMiddleOfAStep)
{
    const std::function<void(EventListenerPhysicsContact*, std::function<void()>)> phases[] = {
        [](EventListenerPhysicsContact* l, std::function<void()> act) {
            l->onContactBegin = [act](PhysicsContact&) {
                act();
                return true;
            };
        },
        [](EventListenerPhysicsContact* l, std::function<void()> act) {
            l->onContactPreSolve = [act](PhysicsContact&, PhysicsContactPreSolve&) {
                act();
                return true;
            };
        },
        [](EventListenerPhysicsContact* l, std::function<void()> act) {
            l->onContactPostSolve = [act](PhysicsContact&, const PhysicsContactPostSolve&) { act(); };
        },
    };
    for (const auto& phase : phases) {
        TearDown();
        SetUp();
        overlap();
        auto* listener = EventListenerPhysicsContact::create();
        bool emptied = false;
        phase(listener, [&] {
            if (!emptied) {
                emptied = true;
                scene->removeAllChildren();
            }
        });
        listen(listener);
        for (int i = 0; i < 3; ++i) {
            world->update(kFrame);
        }
        EXPECT_TRUE(emptied);
        EXPECT_TRUE(world->getAllBodies().empty());
        size_t bodiesInSpace = 0;
        cpSpaceEachBody(
            world->getSpace(), [](cpBody*, void* count) { ++*static_cast<size_t*>(count); }, &bodiesInSpace);
        EXPECT_EQ(0u, bodiesInSpace);
    }
}

// Values the library cannot compute with are refused, by the factory (null) or the setter (value kept), with
// a log line; the world then steps on.
TEST_F(PhysicsReentry, JointValuesTheLibraryCannotUseAreRefused)
{
    struct Case
    {
        const char* name;
        // Null when the factory refuses; otherwise the joint, which the case's change then acts on.
        std::function<PhysicsJoint*(PhysicsBody* x, PhysicsBody* y)> make;
        // A setter given a value it refuses, before and after the world takes the joint in; absent for factories.
        std::function<void(PhysicsJoint* joint)> change;
        // The value the joint still reports after the change.
        std::function<float(PhysicsJoint* joint)> kept;
        float expected;
    };
    const auto refusedByFactory = [](const char* name, std::function<PhysicsJoint*(PhysicsBody*, PhysicsBody*)> make) {
        return Case{name, std::move(make), nullptr, nullptr, 0.0f};
    };
    const Case cases[] = {
        refusedByFactory("gear ratio 0 at construction",
                         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0.0f, 0.0f); }),
        refusedByFactory("gear ratio NaN at construction",
                         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0.0f, kNaN); }),
        refusedByFactory("gear phase NaN at construction",
                         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, kNaN, 1.0f); }),
        {"gear ratio set to 0",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0.0f, 2.0f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointGear*>(joint)->setRatio(0.0f); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointGear*>(joint)->getRatio(); }, 2.0f},
        refusedByFactory(
            "ratchet infinite at construction",
            [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRatchet::construct(x, y, 0.0f, kInf); }),
        {"ratchet set to infinity",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRatchet::construct(x, y, 0.0f, 0.5f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointRatchet*>(joint)->setRatchet(kInf); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointRatchet*>(joint)->getRatchet(); }, 0.5f},
        refusedByFactory("spring stiffness NaN at construction",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, kNaN, 1.0f);
                         }),
        {"spring stiffness set to NaN",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 3.0f, 1.0f);
         },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointSpring*>(joint)->setStiffness(kNaN); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointSpring*>(joint)->getStiffness(); }, 3.0f},
        refusedByFactory("spring damping negative at construction",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 3.0f, -100.0f);
                         }),
        {"spring damping set to NaN",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 3.0f, 1.0f);
         },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointSpring*>(joint)->setDamping(kNaN); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointSpring*>(joint)->getDamping(); }, 1.0f},
        {"spring rest length set to infinity",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointSpring::construct(x, y, Vec2::ZERO, Vec2::ZERO, 3.0f, 1.0f);
         },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointSpring*>(joint)->setRestLength(kInf); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointSpring*>(joint)->getRestLength(); }, 6.0f},
        refusedByFactory(
            "rotary spring stiffness NaN at construction",
            [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotarySpring::construct(x, y, kNaN, 1.0f); }),
        {"rotary spring stiffness set to NaN",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotarySpring::construct(x, y, 3.0f, 1.0f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointRotarySpring*>(joint)->setStiffness(kNaN); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointRotarySpring*>(joint)->getStiffness(); }, 3.0f},
        {"rotary spring damping set below 0",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotarySpring::construct(x, y, 3.0f, 1.0f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointRotarySpring*>(joint)->setDamping(-1e5f); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointRotarySpring*>(joint)->getDamping(); }, 1.0f},
        refusedByFactory(
            "pin pivot NaN",
            [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2(kNaN, 0.0f)); }),
        refusedByFactory("pin anchor infinite",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointPin::construct(x, y, Vec2::ZERO, Vec2(0.0f, kInf));
                         }),
        refusedByFactory(
            "fixed anchor NaN",
            [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointFixed::construct(x, y, Vec2(0.0f, kNaN)); }),
        refusedByFactory("limit maximum minus infinity at construction",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointLimit::construct(x, y, Vec2::ZERO, Vec2::ZERO, 0.0f, -kInf);
                         }),
        refusedByFactory("limit anchor NaN at construction",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointLimit::construct(x, y, Vec2(kNaN, 0.0f), Vec2::ZERO);
                         }),
        {"limit minimum set to infinity",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointLimit::construct(x, y, Vec2::ZERO, Vec2::ZERO, 1.0f, 8.0f);
         },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointLimit*>(joint)->setMin(kInf); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointLimit*>(joint)->getMin(); }, 1.0f},
        {"distance set to NaN",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointDistance::construct(x, y, Vec2::ZERO, Vec2::ZERO); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointDistance*>(joint)->setDistance(kNaN); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointDistance*>(joint)->getDistance(); }, 6.0f},
        refusedByFactory("groove with both ends at one point",
                         [](PhysicsBody* x, PhysicsBody* y) {
                             return PhysicsJointGroove::construct(x, y, Vec2(0.0f, 3.0f), Vec2(0.0f, 3.0f), Vec2::ZERO);
                         }),
        {"groove end set onto the other end",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointGroove::construct(x, y, Vec2(0.0f, -3.0f), Vec2(0.0f, 3.0f), Vec2::ZERO);
         },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointGroove*>(joint)->setGrooveB(Vec2(0.0f, -3.0f)); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointGroove*>(joint)->getGrooveB().y; }, 3.0f},
        refusedByFactory(
            "rotary limit minimum infinity at construction",
            [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y, kInf, kInf); }),
        {"rotary limit maximum set to minus infinity",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y, -1.0f, 1.0f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointRotaryLimit*>(joint)->setMax(-kInf); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointRotaryLimit*>(joint)->getMax(); }, 1.0f},
        refusedByFactory("motor rate infinite at construction",
                         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointMotor::construct(x, y, kInf); }),
        {"motor rate set to NaN",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointMotor::construct(x, y, 2.0f); },
         [](PhysicsJoint* joint) { static_cast<PhysicsJointMotor*>(joint)->setRate(kNaN); },
         [](PhysicsJoint* joint) { return static_cast<PhysicsJointMotor*>(joint)->getRate(); }, 2.0f},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        restage();
        PhysicsJoint* joint = each.make(a, b);
        if (!each.change) {
            EXPECT_EQ(nullptr, joint);
            EXPECT_TRUE(a->getJoints().empty());
            // As a game would, without looking.
            world->addJoint(joint);
        } else {
            ASSERT_NE(nullptr, joint);
            // Refused while the value would wait in the cache, and again once the library holds the constraint.
            each.change(joint);
            world->addJoint(joint);
            world->update(kFrame);
            ASSERT_EQ(1u, world->getAllJoints().size());
            EXPECT_FLOAT_EQ(each.expected, each.kept(joint));
            each.change(joint);
            EXPECT_FLOAT_EQ(each.expected, each.kept(joint));
        }
        for (int i = 0; i < 30; ++i) {
            world->update(kFrame);
        }
        EXPECT_TRUE(std::isfinite(a->getPosition().x) && std::isfinite(a->getPosition().y));
        EXPECT_TRUE(std::isfinite(b->getPosition().x) && std::isfinite(b->getPosition().y));
    }
}

// The other side: the values those checks let through still work, including negative gear ratios.
TEST_F(PhysicsReentry, JointValuesTheLibraryCanUseStillPass)
{
    overlap();
    world->update(0.0f);
    PhysicsJointGear* gear = PhysicsJointGear::construct(a, b, 0.0f, -2.0f);
    const std::vector<PhysicsJoint*> joints = {
        gear,
        PhysicsJointRatchet::construct(a, b, 0.0f, -0.5f),
        // A ratchet of 0 does nothing, and an open end is no limit.
        PhysicsJointRatchet::construct(a, b, 0.0f, 0.0f),
        PhysicsJointLimit::construct(a, b, Vec2::ZERO, Vec2::ZERO, -kInf, kInf),
        PhysicsJointRotaryLimit::construct(a, b, -kInf, kInf),
        // An infinite damping damps at once; a negative stiffness pushes.
        PhysicsJointSpring::construct(a, b, Vec2::ZERO, Vec2::ZERO, -1.0f, kInf),
        PhysicsJointRotarySpring::construct(a, b, 1.0f, kInf),
    };
    for (PhysicsJoint* joint : joints) {
        ASSERT_NE(nullptr, joint);
        world->addJoint(joint);
    }
    a->setAngularVelocity(1.0f);
    for (int i = 0; i < 60; ++i) {
        world->update(kFrame);
    }
    EXPECT_EQ(joints.size(), world->getAllJoints().size());
    EXPECT_FLOAT_EQ(-2.0f, gear->getRatio());
    gear->setRatio(0.5f);
    EXPECT_FLOAT_EQ(0.5f, gear->getRatio());
    EXPECT_TRUE(std::isfinite(a->getAngularVelocity()));
}

// Finite but extreme anchors: a pivot or groove whose levers the solver cannot resolve (its mass matrix rounds to a
// singular one) sits the step out instead of ending the process, and a spring whose impulses overflow leaves its
// bodies stopped; in each case the joint stays in the world and the bodies stay finite.
TEST_F(PhysicsReentry, JointsAnchoredFartherThanTheSolverResolvesLeaveTheBodiesFinite)
{
    constexpr float kFar = std::numeric_limits<float>::max();
    struct Case
    {
        const char* name;
        std::function<PhysicsJoint*(PhysicsBody* x, PhysicsBody* y)> make;
        Vec2 gravity = Vec2::ZERO;
    };
    const Case cases[] = {
        {"pin on a pivot at the float range's end",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointPin::construct(x, y, Vec2(kFar, 0.0f)); }},
        {"pin on two anchors far apart",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointPin::construct(x, y, Vec2(1e20f, 1.0f), Vec2(0.0f, 1e20f));
         }},
        {"fixed joint far out",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointFixed::construct(x, y, Vec2(-1.0f, 1e10f)); }},
        {"groove reaching the float range's end",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointGroove::construct(x, y, Vec2(-kFar, 0.0f), Vec2(kFar, 0.0f), Vec2(0.0f, kFar));
         }},
        {"spring anchored far out",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointSpring::construct(x, y, Vec2(1e20f, 0.0f), Vec2::ZERO, 10.0f, 1.0f);
         }},
        {"stiffest spring at the float range's end, under the strongest gravity",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointSpring::construct(x, y, Vec2(kFar, -kFar), Vec2::ZERO, kFar, kFar);
         },
         Vec2(0.0f, -kFar)},
        {"limit anchored at the float range's end",
         [](PhysicsBody* x, PhysicsBody* y) {
             return PhysicsJointLimit::construct(x, y, Vec2(kFar, 0.0f), Vec2::ZERO, 0.0f, 10.0f);
         }},
    };
    const auto finite = [](const Vec2& v) { return std::isfinite(v.x) && std::isfinite(v.y); };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TearDown();
        SetUp();
        {
            AutoreleasePool scoped;
            a = addBox(Vec2(0.0f, 0.0f));
            b = addBox(Vec2(40.0f, 30.0f));
        }
        world->setGravity(each.gravity);
        world->update(0.0f);
        PhysicsJoint* joint = each.make(a, b);
        ASSERT_NE(nullptr, joint);
        world->addJoint(joint);
        for (int i = 0; i < 120; ++i) {
            world->update(kFrame);
        }
        for (PhysicsBody* body : {a, b}) {
            EXPECT_TRUE(finite(body->getPosition()));
            EXPECT_TRUE(finite(body->getVelocity()));
            EXPECT_TRUE(std::isfinite(body->getAngularVelocity()));
        }
        // Sitting out is for one step at a time: the joint is still the world's, its constraints back in the space.
        ASSERT_EQ(1u, world->getAllJoints().size());
        EXPECT_EQ(joint, world->getAllJoints().front());
        EXPECT_EQ(joint->getBodyA() == a ? size_t{1} : size_t{0},
                  std::count(a->getJoints().begin(), a->getJoints().end(), joint));
        EXPECT_LE(1u, constraintsInSpace());
    }
}

// A speed at the end of the float range times the time of two frames (1.5 s) overflows to an infinite step, which the
// library turns into positions that are not numbers: such a step is not taken, and the world steps again at a usable
// speed.
TEST_F(PhysicsReentry, AStepThatOverflowsIsNotTaken)
{
    for (const float speed : {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(speed);
        restage();
        world->setGravity(Vec2(0.0f, -98.0f));
        world->setUpdateRate(2);
        world->setSpeed(speed);
        for (int i = 0; i < 4; ++i) {
            world->update(0.75f);
        }
        EXPECT_EQ(0.0f, a->getPosition().x);
        EXPECT_EQ(0.0f, a->getPosition().y);
        world->setSpeed(1.0f);
        for (int i = 0; i < 4; ++i) {
            world->update(kFrame);
        }
        EXPECT_LT(a->getPosition().y, 0.0f);
        EXPECT_TRUE(std::isfinite(a->getPosition().y));
    }
}

// In the middle of a step the solver can leave a body's speeds beyond the finite range (the world stops such a body
// when the step ends); a contact listener that changes the body meanwhile reached the library's setters, which end
// the process on such a body. Each setter now stops the body first.
TEST_F(PhysicsReentry, ABodyLeftRunningAwayMidStepMayStillBeChanged)
{
    const std::pair<const char*, std::function<void(PhysicsBody*)>> changes[] = {
        {"a shape added", [](PhysicsBody* body) { body->addShape(PhysicsShapeBox::create(Size(4.0f, 4.0f))); }},
        {"a moment set", [](PhysicsBody* body) { body->setMoment(50.0f); }},
        {"rotation switched off", [](PhysicsBody* body) { body->setRotationEnable(false); }},
        {"a velocity set", [](PhysicsBody* body) { body->setVelocity(Vec2(1.0f, 0.0f)); }},
        {"an angular velocity set", [](PhysicsBody* body) { body->setAngularVelocity(1.0f); }},
        {"a torque applied", [](PhysicsBody* body) { body->applyTorque(1.0f); }},
        {"forces reset", [](PhysicsBody* body) { body->resetForces(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        restage();
        bool changed = false;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactPostSolve = [&, change = change](PhysicsContact&, const PhysicsContactPostSolve&) {
            if (!changed) {
                changed = true;
                // As the solver leaves a body driven by extreme values.
                a->getCPBody()->w = kInf;
                a->getCPBody()->v = cpv(kInf, 0.0);
                change(a);
            }
        };
        listen(listener);
        for (int i = 0; i < 3; ++i) {
            world->update(kFrame);
        }
        ASSERT_TRUE(changed);
        EXPECT_TRUE(std::isfinite(a->getAngularVelocity()));
        EXPECT_TRUE(std::isfinite(a->getVelocity().x));
    }
}

// A pivot far out on two boxes sits out and lets them move apart; once the bodies no longer turn (their moments are
// infinite, so the levers weigh nothing) the same pivot holds them together again.
TEST_F(PhysicsReentry, AJointSitsOutOnlyWhileItsLeversOutweighItsBodies)
{
    {
        AutoreleasePool scoped;
        a = addBox(Vec2(0.0f, 0.0f));
        b = addBox(Vec2(40.0f, 30.0f));
    }
    world->update(0.0f);
    PhysicsJoint* pin = PhysicsJointPin::construct(a, b, Vec2(1e9f, 0.0f));
    ASSERT_NE(nullptr, pin);
    world->addJoint(pin);
    world->update(0.0f);
    a->setVelocity(Vec2(0.0f, 60.0f));
    for (int i = 0; i < 60; ++i) {
        world->update(kFrame);
    }
    EXPECT_NEAR(60.0f, a->getPosition().y, 1.0f);
    EXPECT_NEAR(30.0f, b->getPosition().y, 1e-3f);

    a->setRotationEnable(false);
    b->setRotationEnable(false);
    a->setVelocity(Vec2::ZERO);
    for (int i = 0; i < 60; ++i) {
        world->update(kFrame);
    }
    // Held again: the pivot brings the boxes back to where they were joined, 40 by 30 apart, and they stay so.
    EXPECT_NEAR(40.0f, (b->getPosition() - a->getPosition()).x, 0.5f);
    EXPECT_NEAR(30.0f, (b->getPosition() - a->getPosition()).y, 0.5f);
}

// Bodies given an infinite moment: a joint about their centres leaves the library nothing to divide by when neither
// body can turn ("Unsolvable spring" ended the process). Such a joint sits out, and the bodies stay as they are.
TEST_F(PhysicsReentry, AJointAboutTheCentresOfBodiesThatCannotTurnSitsOut)
{
    const std::pair<const char*, std::function<PhysicsJoint*(PhysicsBody*, PhysicsBody*)>> cases[] = {
        {"rotary spring",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotarySpring::construct(x, y, 10.0f, 1.0f); }},
        {"gear", [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointGear::construct(x, y, 0.0f, 2.0f); }},
        {"motor", [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointMotor::construct(x, y, 1.0f); }},
        {"rotary limit",
         [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRotaryLimit::construct(x, y, -1.0f, 1.0f); }},
        {"ratchet", [](PhysicsBody* x, PhysicsBody* y) { return PhysicsJointRatchet::construct(x, y, 0.0f, 1.0f); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        {
            AutoreleasePool scoped;
            a = addBox(Vec2(0.0f, 0.0f));
            b = addBox(Vec2(40.0f, 30.0f));
        }
        a->setMoment(kInf);
        b->setMoment(kInf);
        world->update(0.0f);
        PhysicsJoint* joint = make(a, b);
        ASSERT_NE(nullptr, joint);
        world->addJoint(joint);
        for (int i = 0; i < 30; ++i) {
            world->update(kFrame);
        }
        EXPECT_EQ(0.0f, a->getRotation());
        EXPECT_EQ(0.0f, b->getRotation());
        EXPECT_EQ(40.0f, b->getPosition().x);
        ASSERT_EQ(1u, world->getAllJoints().size());
        EXPECT_EQ(1u, constraintsInSpace());
    }
}

// A joint from a body to itself is refused; the body then steps and leaves the world.
TEST_F(PhysicsReentry, JointFromABodyToItselfIsRefused)
{
    const std::function<PhysicsJoint*(PhysicsBody*)> makers[] = {
        [](PhysicsBody* x) { return PhysicsJointPin::construct(x, x, Vec2(1.0f, 1.0f)); },
        [](PhysicsBody* x) { return PhysicsJointPin::construct(x, x, Vec2::ZERO, Vec2(1.0f, 0.0f)); },
        [](PhysicsBody* x) { return PhysicsJointFixed::construct(x, x, Vec2::ZERO); },
        [](PhysicsBody* x) { return PhysicsJointLimit::construct(x, x, Vec2::ZERO, Vec2(1.0f, 0.0f)); },
        [](PhysicsBody* x) { return PhysicsJointGear::construct(x, x, 0.0f, 1.0f); },
        [](PhysicsBody* x) { return PhysicsJointMotor::construct(x, x, 1.0f); },
    };
    for (const auto& make : makers) {
        restage();
        // Made, given to the world and stepped, as a game would without looking; then the body leaves.
        PhysicsJoint* joint = make(a);
        EXPECT_EQ(nullptr, joint);
        world->addJoint(joint);
        EXPECT_TRUE(a->getJoints().empty());
        world->update(kFrame);
        EXPECT_EQ(0u, constraintsInSpace());
        world->removeBody(a);
        world->update(kFrame);
        EXPECT_FALSE(inSpace(a));
    }
}

// Speed limits below zero (or not a number) are refused and the step goes on with the previous limit.
TEST_F(PhysicsReentry, NegativeVelocityLimitsAreRefused)
{
    // Alone, so that no contact adds to its speeds.
    a = addBox(Vec2(100.0f, 100.0f));
    world->update(0.0f);
    a->setAngularVelocityLimit(3.0f);
    a->setVelocityLimit(5.0f);
    for (float refused : {-1.0f, -kInf, kNaN}) {
        a->setAngularVelocityLimit(refused);
        a->setVelocityLimit(refused);
    }
    EXPECT_EQ(3.0f, a->getAngularVelocityLimit());
    EXPECT_EQ(5.0f, a->getVelocityLimit());
    a->setAngularVelocity(10.0f);
    a->setVelocity(Vec2(0.0f, -50.0f));
    world->update(kFrame);
    EXPECT_LE(std::fabs(a->getAngularVelocity()), 3.0f + 1e-3f);
    // No limit at all is allowed, and so is a limit of 0, which holds the body still.
    a->setAngularVelocityLimit(PHYSICS_INFINITY);
    a->setVelocityLimit(0.0f);
    EXPECT_EQ(PHYSICS_INFINITY, a->getAngularVelocityLimit());
    EXPECT_EQ(0.0f, a->getVelocityLimit());
    world->update(kFrame);
}

// A body belongs to one world at a time. Added to a second world from the first world's contact listener, it
// leaves the first world's space (which is locked then) as soon as the second world needs it.
class TwoWorlds : public PhysicsReentry
{
protected:
    void SetUp() override
    {
        PhysicsReentry::SetUp();
        AutoreleasePool scoped;
        otherScene = testsupport::PhysicsWorldScene::create();
        otherScene->retain();
        other = otherScene->getPhysicsWorld();
        other->setGravity(Vec2::ZERO);
    }

    void TearDown() override
    {
        if (otherScene != nullptr) {
            otherScene->release();
            otherScene = nullptr;
        }
        PhysicsReentry::TearDown();
    }

    bool inSpaceOf(PhysicsWorld* owner, PhysicsBody* body) const
    {
        return cpSpaceContainsBody(owner->getSpace(), body->getCPBody()) != cpFalse;
    }

    testsupport::PhysicsWorldScene* otherScene = nullptr;
    PhysicsWorld* other = nullptr;
};

TEST_F(TwoWorlds, BodyAddedToAnotherWorldFromAContactListenerMovesThere)
{
    struct Case
    {
        const char* name;
        // Run once the listener has moved the body: the worlds' updates in some order.
        std::function<void()> afterwards;
    };
    const Case cases[] = {
        {"the second world is stepped first",
         [&] {
             other->update(kFrame);
             world->update(kFrame);
         }},
        {"the first world is stepped first",
         [&] {
             world->update(kFrame);
             other->update(kFrame);
         }},
        {"the second world is stepped from inside the first world's step",
         [&] {
             // Stepped from the listener already (see below); both go on.
             other->update(kFrame);
             world->update(kFrame);
             other->update(kFrame);
         }},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& each = cases[i];
        SCOPED_TRACE(each.name);
        restage();
        bool moved = false;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactBegin = [&](PhysicsContact&) {
            if (!moved) {
                moved = true;
                other->addBody(b);
                EXPECT_EQ(other, b->getWorld());
                if (i == 2) {
                    // The first space is still locked: the body waits for the second world's next update.
                    other->update(kFrame);
                    EXPECT_FALSE(inSpaceOf(other, b));
                }
            }
            return true;
        };
        listen(listener);
        world->update(kFrame);
        ASSERT_TRUE(moved);
        each.afterwards();
        EXPECT_EQ(other, b->getWorld());
        EXPECT_TRUE(inSpaceOf(other, b));
        EXPECT_FALSE(inSpaceOf(world, b));
        EXPECT_TRUE(other->getAllBodies().contains(b));
        EXPECT_FALSE(world->getAllBodies().contains(b));
        for (PhysicsShape* shape : b->getShapes()) {
            EXPECT_EQ(other, PhysicsWorld::holding(shape));
        }
        // Both go on stepping, and the body can leave the second world as well.
        world->update(kFrame);
        other->update(kFrame);
        other->removeBody(b);
        other->update(kFrame);
        EXPECT_FALSE(inSpaceOf(other, b));
    }
}

// A body on its way to the second world waits in the first world's space until the second world's update takes it
// out of there, which ends its contacts: a separate listener may then take that body, or the one waiting behind it,
// out of the second world and add it again. Afterwards the second space holds the second world's bodies and no
// other, also once a body has left that world from inside a step, taking its node along.
TEST_F(TwoWorlds, ASeparateListenerChangesTheBodiesTheSecondWorldTakesIn)
{
    struct Case
    {
        const char* name;
        // Run by the separate listener, once: b is the body on its way, c the body waiting behind it.
        std::function<void(PhysicsBody* b, PhysicsBody* c)> listener;
        // The body then taken out of the second world while its space is locked (b, c or none), and whether its
        // node, held by its scene alone, goes at the same time.
        char leaving;
        bool nodeGoes;
    };
    const auto outAndIn = [&](PhysicsBody* body) {
        other->removeBody(body);
        other->addBody(body);
    };
    const Case cases[] = {
        {"the body is taken out and added again; it leaves from inside a step",
         [&](PhysicsBody* b, PhysicsBody*) { outAndIn(b); }, 'b', false},
        {"the body is taken out and added again; it leaves with its node from inside a step",
         [&](PhysicsBody* b, PhysicsBody*) { outAndIn(b); }, 'b', true},
        {"the body waiting behind it is taken out", [&](PhysicsBody*, PhysicsBody* c) { other->removeBody(c); }, 0,
         false},
        {"the body waiting behind it is taken out and added again; it leaves from inside a step",
         [&](PhysicsBody*, PhysicsBody* c) { outAndIn(c); }, 'c', false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        restage();
        world->update(kFrame);
        // Moved while the first space is locked, b stays in it, touching a, until the second world needs it.
        whileLocked([&] { other->addBody(b); });
        PhysicsBody* c = nullptr;
        {
            AutoreleasePool scoped;
            Node* node = Node::create();
            node->setPosition(Vec2(100.0f, 0.0f));
            otherScene->addChild(node);
            c = PhysicsBody::createBox(Size(10.0f, 10.0f));
            node->addComponent(c);
        }
        bool ran = false;
        auto* listener = EventListenerPhysicsContact::create();
        listener->onContactSeparate = [&](PhysicsContact&) {
            if (!ran) {
                ran = true;
                each.listener(b, c);
            }
        };
        listen(listener);
        other->update(kFrame);
        ASSERT_TRUE(ran);
        EXPECT_FALSE(inSpaceOf(world, b));
        for (PhysicsBody* body : {b, c}) {
            EXPECT_EQ(body->getWorld() == other, inSpaceOf(other, body));
        }
        if (each.leaving != 0) {
            PhysicsBody* leaving = each.leaving == 'b' ? b : c;
            whileLocked(
                [&] {
                    other->removeBody(leaving);
                    if (each.nodeGoes) {
                        leaving->getNode()->removeFromParent();
                    }
                },
                other);
        }
        other->update(kFrame);
        other->update(kFrame);
        world->update(kFrame);
        std::vector<cpBody*> inSpace;
        cpSpaceEachBody(
            other->getSpace(),
            [](cpBody* body, void* list) { static_cast<std::vector<cpBody*>*>(list)->push_back(body); }, &inSpace);
        std::vector<cpBody*> ofWorld;
        for (PhysicsBody* body : other->getAllBodies()) {
            ofWorld.push_back(body->getCPBody());
        }
        std::sort(inSpace.begin(), inSpace.end());
        std::sort(ofWorld.begin(), ofWorld.end());
        EXPECT_EQ(ofWorld, inSpace);
    }
}

} // namespace
