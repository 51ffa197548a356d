/*
 * Tests a Scene's cameras. It checks their sort order by depth and joining order, and one render
 * pass per visible camera. It also checks that the default camera follows the director's 2D or 3D
 * projection. Further tests cover projection round trips, scene sizes and the scene's description.
 * CameraWitness logs, on each draw, the flag of the camera being visited, which shows which passes
 * reached it. SceneCamera::run makes a scene current and runs one main loop, so the scene is
 * running before any check.
 */
#include "engine/base/Director.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

using engine::Camera;
using engine::Director;
using engine::Mat4;
using engine::Node;
using engine::Scene;
using engine::Size;
using engine::Vec2;
using engine::Vec3;
using ::testing::ElementsAre;

namespace {

// Notes, on each draw, the flag of the camera that is visiting.
class CameraWitness : public Node
{
public:
    static CameraWitness* create(std::vector<uint32_t>* seen)
    {
        auto* node = new (std::nothrow) CameraWitness(seen);
        node->autorelease();
        return node;
    }
    void draw(engine::Renderer*, const Mat4&, uint32_t) override
    {
        // Records 0 when a draw happens outside any camera pass.
        const Camera* camera = Camera::getVisitingCamera();
        _seen->push_back(camera != nullptr ? camera->getCameraFlag() : 0);
    }

private:
    explicit CameraWitness(std::vector<uint32_t>* seen) : _seen(seen) {}
    std::vector<uint32_t>* _seen;
};

class SceneCamera : public testsupport::DirectorStage
{
protected:
    Scene* run(Scene* scene)
    {
        director->runWithScene(scene);
        director->mainLoop();
        return scene;
    }
};

// The depth-0 default camera has render order 0x7F00, and the depth -1 perspective camera one
// less, 0x7EFF. Sorting puts the depth -1 camera first. The default camera and the later depth-0
// camera follow in the order they joined, default first.
TEST_F(SceneCamera, CamerasRenderInDepthOrderThenInOrderOfJoining)
{
    Scene* scene = Scene::create();
    Camera* defaultCamera = scene->getDefaultCamera();
    EXPECT_EQ(0, defaultCamera->getDepth());
    EXPECT_EQ(0x7F00, defaultCamera->getRenderOrder());

    Camera* perspective = Camera::createPerspective(60.0f, 1.5f, 1.0f, 1000.0f);
    EXPECT_EQ(-1, perspective->getDepth());
    EXPECT_EQ(0x7EFF, perspective->getRenderOrder());
    Camera* later = Camera::createOrthographic(960.0f, 640.0f, -1.0f, 1.0f);
    later->setDepth(0);
    perspective->setCameraFlag(2);
    later->setCameraFlag(4);
    scene->addChild(later);
    scene->addChild(perspective);
    run(scene);
    EXPECT_THAT(scene->getCameras(), ElementsAre(perspective, defaultCamera, later));

    // A change of depth re-sorts at the next look; leaving the scene leaves the list.
    perspective->setDepth(5);
    EXPECT_THAT(scene->getCameras(), ElementsAre(defaultCamera, later, perspective));
    later->removeFromParent();
    EXPECT_THAT(scene->getCameras(), ElementsAre(defaultCamera, perspective));
}

// The witness's mask is 1|2. The cameras are the default (flag 1, depth 0), the second (flag 2,
// depth 1) and the third (flag 8, depth 2). So it draws in the first two passes only, in depth
// order.
TEST_F(SceneCamera, RenderRunsOnePassPerVisibleCameraAndEndsWithoutAVisitingCamera)
{
    Scene* scene = Scene::create();
    std::vector<uint32_t> seen;
    CameraWitness* witness = CameraWitness::create(&seen);
    witness->setCameraMask(1 | 2);
    scene->addChild(witness);
    Camera* second = Camera::create();
    second->setCameraFlag(2);
    second->setDepth(1);
    Camera* third = Camera::create();
    third->setCameraFlag(8);
    third->setDepth(2);
    scene->addChild(second);
    scene->addChild(third);
    run(scene);
    // Drops what the run's own frame recorded, so only the render below is compared.
    seen.clear();
    journal.clear();

    const Mat4 projectionBefore = director->getMatrix(Director::MatrixStackType::PROJECTION);
    scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    // Drawn in the passes whose flag its mask includes; the third camera's pass still visits.
    EXPECT_THAT(seen, ElementsAre(1u, 2u));
    EXPECT_EQ(nullptr, Camera::getVisitingCamera());
    // Each pass loads its camera's view-projection on a pushed entry of the stack, popped at the end.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projectionBefore.m[i], director->getMatrix(Director::MatrixStackType::PROJECTION).m[i]);
    }

    // An invisible camera has no pass.
    seen.clear();
    // Hiding the cameras with flags 1 and 2 leaves only flag 8. That flag is outside the witness's
    // mask, so nothing is drawn.
    scene->getDefaultCamera()->setVisible(false);
    second->setVisible(false);
    scene->render(director->getRenderer(), Mat4::IDENTITY, nullptr);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(nullptr, Camera::getVisitingCamera());
}

// In 2D the default camera is orthographic. It sits at x 0 and z 0, with an off-centre projection
// over the window and z from -1024 to 1024. In 3D it becomes perspective, centred on the window at
// a distance of height / 1.1547005. There it projects the window centre back onto itself.
TEST_F(SceneCamera, DefaultCameraFollowsTheDirectorsProjection)
{
    Scene* scene = run(Scene::create());
    Camera* camera = scene->getDefaultCamera();
    const Size win = director->getWinSize();
    ASSERT_GT(win.width, 0.0f);

    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(Camera::Type::ORTHOGRAPHIC, camera->getType());
    EXPECT_FLOAT_EQ(0.0f, camera->getPosition3D().x);
    EXPECT_FLOAT_EQ(0.0f, camera->getPosition3D().z);
    Mat4 ortho;
    Mat4::createOrthographicOffCenter(0.0f, win.width, 0.0f, win.height, -1024.0f, 1024.0f, &ortho);
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(ortho.m[i], camera->getProjectionMatrix().m[i]);
    }

    director->setProjection(Director::Projection::_3D);
    EXPECT_EQ(Camera::Type::PERSPECTIVE, camera->getType());
    const Vec3 position = camera->getPosition3D();
    EXPECT_FLOAT_EQ(win.width / 2.0f, position.x);
    EXPECT_FLOAT_EQ(win.height / 2.0f, position.y);
    EXPECT_NEAR(win.height / 1.1547005f, position.z, 1e-2f);
    const Vec2 centre = camera->projectGL(Vec3(win.width / 2.0f, win.height / 2.0f, 0.0f));
    EXPECT_NEAR(win.width / 2.0f, centre.x, 1e-2f);
    EXPECT_NEAR(win.height / 2.0f, centre.y, 1e-2f);
    // Measured from the top, the same point is at the same height of a symmetric window.
    const Vec2 fromTop = camera->project(Vec3(win.width / 4.0f, win.height / 4.0f, 0.0f));
    EXPECT_NEAR(win.height * 0.75f, fromTop.y, 1e-2f);
}

// Turning a window point into a world point and back must return the same x and y within 0.05. The
// cases cover near, middle and far depths in 3D, and one point in 2D.
TEST_F(SceneCamera, UnprojectThenProjectReturnsTheWindowPoint)
{
    Scene* scene = run(Scene::create());
    struct Case
    {
        const char* name;
        Director::Projection projection;
        Vec3 point;
    };
    const Case cases[] = {
        {"3D, near", Director::Projection::_3D, {100.0f, 200.0f, -1.0f}},
        {"3D, middle", Director::Projection::_3D, {480.0f, 10.0f, 0.25f}},
        {"3D, far corner", Director::Projection::_3D, {959.0f, 639.0f, 0.9f}},
        {"2D", Director::Projection::_2D, {12.5f, 600.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->setProjection(c.projection);
        Camera* camera = scene->getDefaultCamera();
        const Vec3 world = camera->unprojectGL(c.point);
        const Vec2 back = camera->projectGL(world);
        EXPECT_NEAR(c.point.x, back.x, 0.05f);
        EXPECT_NEAR(c.point.y, back.y, 0.05f);
        // The top-origin pair agrees with the bottom-origin one.
        const Vec3 fromTop = camera->unproject(Vec3(c.point.x, director->getWinSize().height - c.point.y, c.point.z));
        EXPECT_NEAR(world.x, fromTop.x, 0.05f);
        EXPECT_NEAR(world.y, fromTop.y, 0.05f);
    }
}

TEST_F(SceneCamera, SizesAndDescriptions)
{
    // An explicit size becomes the content size, whereas create takes the window size. The
    // description shows the tag, and position ignores the anchor point.
    Scene* sized = Scene::createWithSize(Size(123.0f, 45.0f));
    EXPECT_FLOAT_EQ(123.0f, sized->getContentSize().width);
    EXPECT_FLOAT_EQ(45.0f, sized->getContentSize().height);
    Scene* scene = Scene::create();
    EXPECT_FLOAT_EQ(director->getWinSize().width, scene->getContentSize().width);
    scene->setTag(4);
    EXPECT_EQ("<Scene | tag = 4>", scene->getDescription());
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
}

} // namespace
