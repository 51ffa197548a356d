// A scene with a 3D world drawn by Bullet's debug view into the window.
#include "engine/physics/Physics3DComponent.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/util/Vec4.h"

#include "support/Physics3DStage.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using engine::Node;
using engine::Physics3DComponent;
using engine::Vec2;
using engine::Vec3;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

class Physics3DDebugWindow : public qelt::test::WindowStage
{
protected:
    // Where the default camera shows a world point, in design points (y up).
    Vec2 onScreen(engine::Camera* camera, Vec3 point) const
    {
        engine::Vec4 clip;
        camera->getViewProjectionMatrix().transformVector(engine::Vec4(point.x, point.y, point.z, 1.0f), &clip);
        return Vec2((clip.x / clip.w + 1.0f) * 0.5f * kWidth, (clip.y / clip.w + 1.0f) * 0.5f * kHeight);
    }

    // The brightest channel within two points of a design point: the lines are one pixel wide, the projection is
    // not exact to the pixel.
    static int brightestNear(const Capture& capture, Vec2 point)
    {
        int brightest = 0;
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const Pixel p = at(capture, static_cast<int>(std::lround(point.x)) + dx,
                                   static_cast<int>(std::lround(point.y)) + dy);
                brightest = std::max({brightest, p.r, p.g, p.b});
            }
        }
        return brightest;
    }

    // A node at the point carrying a static body of the shape; the component places the body where the node is.
    static Node* carrier(engine::Physics3DRigidBody* body, Vec3 at)
    {
        Node* node = Node::create();
        node->setPosition3D(at);
        node->addComponent(Physics3DComponent::create(body));
        return node;
    }
};

TEST_F(Physics3DDebugWindow, DrawsTheWireframesOfABoxAndASphere)
{
    engine::Physics3DWorld* world = testsupport::makeWorld(Vec3::ZERO, true);
    auto* scene = testsupport::Physics3DScene::create(world);
    const Vec3 boxCentre(300, 320, 0);
    const Vec3 sphereCentre(660, 320, 0);
    scene->addChild(carrier(testsupport::makeBox(Vec3(200, 200, 200), 0.0f, Vec3()), boxCentre));
    scene->addChild(carrier(testsupport::makeSphere(100.0f, 0.0f, Vec3()), sphereCentre));
    runScene(scene);
    const Capture capture = frames(3);
    saveIfAsked(capture, "physics3d_debug_box_sphere");

    engine::Camera* camera = scene->getDefaultCamera();
    // The four edges of the face towards the camera, at their middles and near their ends.
    const float h = 100.0f;
    const Vec3 corners[4] = {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}};
    for (int edge = 0; edge < 4; ++edge) {
        for (float t : {0.25f, 0.5f, 0.75f}) {
            const Vec3 a = corners[edge];
            const Vec3 b = corners[(edge + 1) % 4];
            const Vec3 point = boxCentre + a + (b - a) * t;
            SCOPED_TRACE(testing::Message() << "edge " << edge << " at " << t);
            EXPECT_GT(brightestNear(capture, onScreen(camera, point)), 100);
        }
    }
    // Inside the face, away from every edge, the window stays dark.
    EXPECT_EQ(0, brightestNear(capture, onScreen(camera, boxCentre + Vec3(40, 60, h))));
    // The sphere shows on its outline, left and right of its centre.
    const Vec2 sphere = onScreen(camera, sphereCentre);
    const Vec2 rim = onScreen(camera, sphereCentre + Vec3(100, 0, 0));
    int lit = 0;
    for (float x = sphere.x; x <= rim.x + 4.0f; x += 1.0f) {
        lit = std::max(lit, brightestNear(capture, Vec2(x, sphere.y)));
    }
    EXPECT_GT(lit, 100);
}

} // namespace
