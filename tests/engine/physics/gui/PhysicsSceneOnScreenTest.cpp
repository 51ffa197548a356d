// A physics scene in the window: a box resting on an edge and held by a joint, with the world's debug drawing of
// shapes, joints and contact points, checked by pixel in the captured frame.
#include "engine/base/Director.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;
using qelt::test::Pixel;

namespace {

class PhysicsOnScreen : public qelt::test::WindowStage
{
};

// A node at the position, in the scene, carrying the body.
PhysicsBody* place(Scene* scene, PhysicsBody* body, const Vec2& position)
{
    Node* node = Node::create();
    node->setPosition(position);
    scene->addChild(node);
    node->addComponent(body);
    return body;
}

TEST_F(PhysicsOnScreen, DebugDrawingShowsShapesJointAndContactsWhereTheBodiesAre)
{
    Scene* scene = Scene::createWithPhysics();
    ASSERT_NE(nullptr, scene);
    PhysicsWorld* world = scene->getPhysicsWorld();
    ASSERT_NE(nullptr, world);

    place(scene, PhysicsBody::createEdgeSegment(Vec2(100.0f, 100.0f), Vec2(860.0f, 100.0f)), Vec2::ZERO);
    // A 100 × 100 box whose bottom lies on the edge's top, 1 point above the line.
    PhysicsBody* box = place(scene, PhysicsBody::createBox(Size(100.0f, 100.0f)), Vec2(480.0f, 151.0f));
    // Held from above, at its centre, by a rod of fixed length to a body that does not move.
    PhysicsBody* hook = place(scene, PhysicsBody::createCircle(8.0f), Vec2(480.0f, 420.0f));
    hook->setDynamic(false);
    world->addJoint(PhysicsJointDistance::construct(box, hook, Vec2::ZERO, Vec2::ZERO));
    world->setDebugDrawMask(PhysicsWorld::DEBUGDRAW_ALL);

    runScene(scene);
    const qelt::test::Capture capture = frames(30);
    saveIfAsked(capture, "physics_scene_debug_draw");
    ASSERT_NE(nullptr, world->getDebugDrawNode());
    EXPECT_EQ(scene, world->getDebugDrawNode()->getParent());
    EXPECT_NEAR(480.0f, box->getPosition().x, 0.5f);
    EXPECT_NEAR(151.0f, box->getPosition().y, 1.0f);

    const Pixel black{0, 0, 0, 255};
    const Pixel red{255, 0, 0, 255};
    // The box's fill, 0.75 red at 0.3 alpha over black.
    const Pixel fill{57, 0, 0, 255};
    const Pixel green{0, 191, 0, 255};
    const Pixel blue{0, 0, 255, 255};
    struct Probe
    {
        const char* name;
        int x;
        int y;
        Pixel expected;
    };
    const Probe probes[] = {
        {"inside the box", 455, 170, fill},
        {"inside the box, other side", 510, 130, fill},
        {"box outline, left side", 430, 175, red},
        {"box outline, right side", 530, 175, red},
        {"box outline, top", 455, 201, red},
        {"the edge, left of the box", 250, 100, red},
        {"the edge, right of the box", 750, 100, red},
        {"the joint's rod between box and hook", 480, 300, green},
        {"open space above the edge", 250, 300, black},
        {"below the edge", 480, 60, black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // Lines and dots fall on whole pixels only within a pixel: the best match of the 3 × 3 around the point.
        int best = 255;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                best = std::min(best, qelt::test::colourDistance(at(capture, p.x + dx, p.y + dy), p.expected));
            }
        }
        EXPECT_LE(best, 12) << "at (" << p.x << ", " << p.y << ") found " << at(capture, p.x, p.y);
    }
    // The contact points are short blue strokes across the line where the box meets the edge, and nowhere else.
    int blueAtContact = 0;
    int blueElsewhere = 0;
    for (int y = 40; y < 600; ++y) {
        for (int x = 60; x < 900; ++x) {
            if (qelt::test::colourDistance(at(capture, x, y), blue) <= 12) {
                const bool nearContact = y >= 94 && y <= 106 && x >= 424 && x <= 536;
                (nearContact ? blueAtContact : blueElsewhere) += 1;
            }
        }
    }
    EXPECT_GT(blueAtContact, 0);
    EXPECT_EQ(0, blueElsewhere);
}

} // namespace
