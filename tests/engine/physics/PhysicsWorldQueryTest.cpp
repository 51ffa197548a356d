/*
 * Tests PhysicsWorld's ray, rectangle and point queries and its debug drawing, on a stage that
 * supplies the world, its scene and addBox. The PhysicsQueries fixture adds settle, which steps
 * once so new bodies get their place in the library, and stack, which puts three overlapping boxes
 * on the origin. Its query helper sends one of three query kinds over the origin to a single bool
 * callable. The tests check that a callable's answer stops or continues its query, nested queries,
 * a point query that takes in a waiting body, the contents of ray-cast info, and the debug node's
 * colours, mask and parent.
 */
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/DrawNode.h"

#include "support/PhysicsStage.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

using namespace engine;

namespace {

// Tests that loop over cases call TearDown then SetUp, so each case gets a new world and scene
// from the stage.
class PhysicsQueries : public testsupport::PhysicsWorldStage
{
protected:
    // The library files a shape under its body's place when it enters the space and again at every step; one step
    // files the new bodies where their nodes put them.
    void settle() { world->update(1.0f / 60.0f); }

    // Three 10 × 10 boxes around the origin, all covering it.
    void stack()
    {
        // Boxes at x = -2, 0 and 2 are 10 wide and span -7..3, -5..5 and -3..7, so each of them
        // contains the origin.
        for (float x : {-2.0f, 0.0f, 2.0f}) {
            addBox(Vec2(x, 0.0f));
        }
        settle();
    }

    // Runs the query of the given kind over the origin with the callable.
    void query(int kind, const std::function<bool()>& callable)
    {
        // Kind 0 casts a ray along the x axis through all three boxes, kind 1 asks for the square
        // from (-1,-1) to (1,1), and any other kind asks for the origin point. Each wrapper passes
        // on only the callable's answer and drops the world, shape or info, and data arguments.
        switch (kind) {
        case 0:
            world->rayCast([&](PhysicsWorld&, const PhysicsRayCastInfo&, void*) { return callable(); },
                           Vec2(-100.0f, 0.0f), Vec2(100.0f, 0.0f), nullptr);
            break;
        case 1:
            world->queryRect([&](PhysicsWorld&, PhysicsShape&, void*) { return callable(); },
                             Rect(-1.0f, -1.0f, 2.0f, 2.0f), nullptr);
            break;
        default:
            world->queryPoint([&](PhysicsWorld&, PhysicsShape&, void*) { return callable(); }, Vec2::ZERO, nullptr);
            break;
        }
    }
};

// Indexed by the kind given to query, so a failure names its query.
const char* const kQueryNames[] = {"ray cast", "rectangle", "point"};

TEST_F(PhysicsQueries, EachQueryStopsOnItsOwnCallablesAnswer)
{
    stack();
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kQueryNames[kind]);
        // Returning false stops after the first shape, so there is one call; returning true lets
        // the query reach each of the three boxes.
        int calls = 0;
        query(kind, [&] {
            ++calls;
            return false;
        });
        EXPECT_EQ(1, calls);
        calls = 0;
        query(kind, [&] {
            ++calls;
            return true;
        });
        EXPECT_EQ(3, calls);

        // An inner query that stops at once leaves the outer one going.
        int outer = 0;
        int inner = 0;
        // Each of the three outer calls runs an inner query that stops after one shape. The outer
        // query must still reach all three boxes, so a finished inner query must not end the one
        // it runs inside.
        query(kind, [&] {
            ++outer;
            query(kind, [&] {
                ++inner;
                return false;
            });
            return true;
        });
        EXPECT_EQ(3, outer);
        EXPECT_EQ(3, inner);
    }
    // An empty callable asks nothing.
    world->rayCast(nullptr, Vec2::ZERO, Vec2(1.0f, 0.0f), nullptr);
    world->queryRect(nullptr, Rect(0, 0, 1, 1), nullptr);
    world->queryPoint(nullptr, Vec2::ZERO, nullptr);
}

TEST_F(PhysicsQueries, WaitingBodiesAreFoundByCallbackQueriesButNotByLookUps)
{
    // The far box is settled first; the box added at the origin next has not been through an
    // update, so it is the only waiting body.
    addBox(Vec2(500.0f, 500.0f));
    settle();
    PhysicsBody* waiting = addBox(Vec2::ZERO);
    // Before any update, both look-ups find nothing at the origin, though the new box covers it.
    EXPECT_EQ(0u, world->getShapes(Vec2::ZERO).size());
    EXPECT_EQ(nullptr, world->getShape(Vec2::ZERO));
    std::vector<PhysicsShape*> found;
    world->queryPoint(
        [&](PhysicsWorld&, PhysicsShape& shape, void*) {
            found.push_back(&shape);
            return true;
        },
        Vec2::ZERO, nullptr);
    EXPECT_EQ(std::vector<PhysicsShape*>{waiting->getFirstShape()}, found);
    // The query let the body in; the look-ups see it from now on.
    ASSERT_EQ(1u, world->getShapes(Vec2::ZERO).size());
    EXPECT_EQ(waiting->getFirstShape(), world->getShapes(Vec2::ZERO).at(0));
    EXPECT_EQ(waiting->getFirstShape(), world->getShape(Vec2::ZERO));
    // A point outside every box still gives null after the body was let in.
    EXPECT_EQ(nullptr, world->getShape(Vec2(200.0f, 0.0f)));
}

TEST_F(PhysicsQueries, RayCastReportsTheHitWithTheQuerysOwnPoints)
{
    // The box's left face is at x = 45. Along a ray of length 100 from the origin, the fraction is
    // 45 / 100 = 0.45, and the normal points back toward the start.
    PhysicsBody* box = addBox(Vec2(50.0f, 0.0f));
    settle();
    int callerData = 0;
    std::vector<PhysicsRayCastInfo> hits;
    std::vector<void*> passed;
    world->rayCast(
        [&](PhysicsWorld& w, const PhysicsRayCastInfo& info, void* data) {
            // The callback gets the world the query ran on and the caller's pointer as its third
            // argument, while info.data stays null.
            EXPECT_EQ(world, &w);
            hits.push_back(info);
            passed.push_back(data);
            return true;
        },
        Vec2(0.0f, 0.0f), Vec2(100.0f, 0.0f), &callerData);
    ASSERT_EQ(1u, hits.size());
    const PhysicsRayCastInfo& hit = hits.front();
    EXPECT_EQ(box->getFirstShape(), hit.shape);
    EXPECT_TRUE(hit.start.equals(Vec2(0.0f, 0.0f)));
    EXPECT_TRUE(hit.end.equals(Vec2(100.0f, 0.0f)));
    EXPECT_NEAR(45.0f, hit.contact.x, 1e-4f);
    EXPECT_NEAR(-1.0f, hit.normal.x, 1e-4f);
    EXPECT_NEAR(0.45f, hit.fraction, 1e-5f);
    EXPECT_EQ(nullptr, hit.data);
    EXPECT_EQ(&callerData, passed.front());
}

// The colours of the draw node's triangles, as bytes.
std::set<std::tuple<int, int, int, int>> coloursOf(const DrawNode* node)
{
    // A set keeps each distinct RGBA once, so the tests compare the colours in use and not how
    // many triangles use them.
    std::set<std::tuple<int, int, int, int>> colours;
    for (int i = 0; i < node->getTriangleCount(); ++i) {
        const Color4B& c = node->getTriangleVertices()[static_cast<size_t>(i)].color;
        colours.insert({c.r, c.g, c.b, c.a});
    }
    return colours;
}

std::tuple<int, int, int, int> bytes(const Color4F& colour)
{
    // The expected float colour goes through the same byte conversion that the drawn vertices
    // hold, so the two compare exactly.
    const Color4B c(colour);
    return {c.r, c.g, c.b, c.a};
}

TEST_F(PhysicsQueries, DebugDrawingColoursShapesByTheirBodysState)
{
    struct Case
    {
        const char* name;
        std::function<void(PhysicsWorld*, PhysicsBody*)> prepare;
        Color4F fill;
    };
    // Each case changes the body after it entered the space. Every case expects its fill and the
    // red outline and nothing more, so there are two colours.
    const Case cases[] = {
        {"awake dynamic body", [](PhysicsWorld*, PhysicsBody*) {}, Color4F(0.75f, 0.0f, 0.0f, 0.3f)},
        {"kinematic body", [](PhysicsWorld*, PhysicsBody* b) { b->setDynamic(false); },
         Color4F(0.75f, 0.0f, 0.0f, 0.3f)},
        {"sensor", [](PhysicsWorld*, PhysicsBody* b) { b->getFirstShape()->setSensor(true); },
         Color4F(1.0f, 1.0f, 1.0f, 0.3f)},
        {"sleeping body",
         [](PhysicsWorld* w, PhysicsBody* b) {
             cpSpaceSetSleepTimeThreshold(w->getSpace(), 10.0);
             cpBodySleep(b->getCPBody());
         },
         Color4F(0.2f, 0.2f, 0.2f, 0.3f)},
        {"body idle longer than the threshold",
         [](PhysicsWorld* w, PhysicsBody* b) {
             cpSpaceSetSleepTimeThreshold(w->getSpace(), 1e-9);
             // An idle time of 1 s is above the 1e-9 threshold. No step runs before debugDraw, so
             // the body is idle but is not put to sleep.
             b->getCPBody()->sleeping.idleTime = 1.0;
         },
         Color4F(0.66f, 0.66f, 0.66f, 0.3f)},
        {"static body", [](PhysicsWorld*, PhysicsBody* b) { cpBodySetType(b->getCPBody(), CP_BODY_TYPE_STATIC); },
         Color4F(0.15f, 0.0f, 0.0f, 0.3f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PhysicsBody* body = addBox(Vec2::ZERO);
        // A zero-length update lets the new body into the space before prepare changes it.
        world->update(0.0f);
        c.prepare(world, body);
        world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_SHAPE);
        // debugDraw draws at once, with no step.
        world->debugDraw();
        DrawNode* node = world->getDebugDrawNode();
        ASSERT_NE(nullptr, node);
        const auto colours = coloursOf(node);
        EXPECT_EQ(1u, colours.count(bytes(c.fill)));
        EXPECT_EQ(1u, colours.count(bytes(Color4F(1.0f, 0.0f, 0.0f, 1.0f)))) << "outline";
        EXPECT_EQ(2u, colours.size());
    }
}

TEST_F(PhysicsQueries, DebugDrawMaskChoosesWhatIsDrawnAndZeroTakesTheNodeAway)
{
    // Two overlapping boxes joined by a pin: shapes, a joint and contact points to draw.
    PhysicsBody* a = addBox(Vec2(0.0f, 0.0f));
    // Boxes 10 high centred at y = 0 and y = 6 overlap by 4, so the step finds contacts as well as
    // the pinned joint.
    PhysicsBody* b = addBox(Vec2(0.0f, 6.0f));
    world->addJoint(PhysicsJointPin::construct(a, b, Vec2(0.0f, 3.0f)));
    world->update(1.0f / 60.0f);
    const auto blue = bytes(Color4F(0.0f, 0.0f, 1.0f, 1.0f));
    const auto green = bytes(Color4F(0.0f, 0.75f, 0.0f, 1.0f));

    // Setting the mask creates no node; the next update creates it under the scene.
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_CONTACT);
    EXPECT_EQ(nullptr, world->getDebugDrawNode());
    world->update(1.0f / 60.0f);
    DrawNode* node = world->getDebugDrawNode();
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(scene, node->getParent());
    EXPECT_TRUE(node->isIsolated());
    EXPECT_GT(node->getTriangleCount(), 0);
    const std::set<std::tuple<int, int, int, int>> onlyBlue{blue};
    EXPECT_EQ(onlyBlue, coloursOf(node));

    // A new mask reuses the same node and clears what it drew before: the joint's green appears
    // and the contact blue is gone.
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_JOINT);
    world->update(1.0f / 60.0f);
    EXPECT_EQ(node, world->getDebugDrawNode());
    EXPECT_EQ(1u, coloursOf(node).count(green));
    EXPECT_EQ(0u, coloursOf(node).count(blue));

    // A frame cut short does not redraw.
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_ALL);
    world->update(FLT_EPSILON / 2.0f);
    EXPECT_EQ(0u, coloursOf(node).count(blue));
    world->update(1.0f / 60.0f);
    // A full update with every layer drawn gives four distinct colours.
    EXPECT_EQ(4u, coloursOf(node).size());

    // Retained because DEBUGDRAW_NONE takes the node off the scene and out of the world, and the
    // test still reads its parent afterwards.
    node->retain();
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_NONE);
    EXPECT_EQ(nullptr, world->getDebugDrawNode());
    EXPECT_EQ(nullptr, node->getParent());
    node->release();
    // Turning drawing on again builds a new node under the scene at the next update.
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_ALL);
    world->update(1.0f / 60.0f);
    ASSERT_NE(nullptr, world->getDebugDrawNode());
    EXPECT_EQ(scene, world->getDebugDrawNode()->getParent());
}

TEST_F(PhysicsQueries, DebugDrawNodeLeavesTheSceneWithItsWorld)
{
    addBox(Vec2::ZERO);
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_ALL);
    world->update(1.0f / 60.0f);
    DrawNode* node = world->getDebugDrawNode();
    ASSERT_NE(nullptr, node);
    // Retained so the node outlives the scene's release and its cleared parent can be checked.
    node->retain();
    scene->release();
    // Nulled after the release, so the stage holds no pointer to the released scene.
    scene = nullptr;
    EXPECT_EQ(nullptr, node->getParent());
    node->release();
}

} // namespace
