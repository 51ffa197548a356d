// A navigation mesh with an obstacle and an agent, drawn into the window by the scene's navigation debug camera.
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/util/Vec4.h"

#include "support/NavMeshFixtures.h"
#include "support/TempHome.h"
#include "support/WindowStage.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourTileCache.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using engine::NavMesh;
using engine::Node;
using engine::Vec2;
using engine::Vec3;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

class NavMeshDebugWindow : public qelt::test::WindowStage
{
protected:
    NavMesh* loadMesh()
    {
        const std::string setPath = _home.path() + "/set.bin";
        const std::string geomPath = _home.path() + "/geom.txt";
        testsupport::writeBytes(setPath, testsupport::buildNavSetFile(testsupport::NavFixtureSpec{}).bytes());
        testsupport::writeText(geomPath, "\n");
        return NavMesh::create(setPath, geomPath);
    }

    // Where the camera shows a world point, in design points (y up).
    static Vec2 onScreen(const engine::Camera* camera, Vec3 point)
    {
        engine::Vec4 clip;
        camera->getViewProjectionMatrix().transformVector(engine::Vec4(point.x, point.y, point.z, 1.0f), &clip);
        return Vec2((clip.x / clip.w + 1.0f) * 0.5f * kWidth, (clip.y / clip.w + 1.0f) * 0.5f * kHeight);
    }

    static Pixel pixelAt(const Capture& capture, Vec2 point)
    {
        return at(capture, static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y)));
    }

    qelt::test::TempHome _home;
};

TEST_F(NavMeshDebugWindow, ShowsTheObstacleTheAgentAndTheMeshInTheirColoursWhereTheyAre)
{
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    mesh->setDebugDrawEnable(true);
    engine::Scene* scene = engine::Scene::create();
    scene->setNavMesh(mesh);

    // Looking down on the 9.6-unit floor from above its near edge.
    engine::Camera* camera =
        engine::Camera::createPerspective(60.0f, static_cast<float>(kWidth) / kHeight, 0.1f, 100.0f);
    camera->setCameraFlag(2);
    camera->setDepth(1);
    camera->setPosition3D(Vec3(4.8f, 11.0f, 13.0f));
    camera->lookAt(Vec3(4.8f, 0.0f, 4.8f));
    scene->addChild(camera);
    scene->setNavMeshDebugCamera(camera);

    const Vec3 obstacleAt(3.0f, 0.0f, 3.0f);
    Node* obstacleNode = Node::create();
    obstacleNode->setPosition3D(obstacleAt);
    auto* obstacle = engine::NavMeshObstacle::create(1.0f, 1.5f);
    obstacleNode->addComponent(obstacle);
    scene->addChild(obstacleNode);
    const Vec3 agentAt(6.5f, 0.0f, 6.0f);
    Node* agentNode = Node::create();
    agentNode->setPosition3D(agentAt);
    auto* agent = engine::NavMeshAgent::create(engine::NavMeshAgentParam{});
    agentNode->addComponent(agent);
    scene->addChild(agentNode);

    runScene(scene);
    frame();
    ASSERT_NE(-1, agent->getAgentID()) << "the agent joined the crowd as its node entered the scene";
    ASSERT_NE(0xFFFFFFFFu, obstacle->getObstacleID());
    // Standing still on a velocity request: drawn in that request's colour.
    const float still[3] = {0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(mesh->getCrowd()->requestMoveVelocity(agent->getAgentID(), still));
    const Capture capture = frames(3);
    saveIfAsked(capture, "navmesh_debug_obstacle_agent");
    ASSERT_EQ(DT_OBSTACLE_PROCESSED, mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID())->state);

    // The obstacle's top: orange (255, 192, 0) at three quarters over the black where the mesh is cut away.
    const Pixel obstacleTop = pixelAt(capture, onScreen(camera, obstacleAt + Vec3(0.0f, 1.5f, 0.0f)));
    SCOPED_TRACE(testing::Message() << "obstacle " << obstacleTop.r << "," << obstacleTop.g << "," << obstacleTop.b);
    EXPECT_GT(obstacleTop.r, 150);
    EXPECT_GT(obstacleTop.g, 90);
    EXPECT_LT(obstacleTop.g, obstacleTop.r);
    EXPECT_LT(obstacleTop.b, 60);

    // The agent's cylinder: green (141, 237, 109) at half over the mesh.
    const Vec3 agentFoot(agentNode->getPosition3D());
    EXPECT_NEAR(agentAt.x, agentFoot.x, 0.1f);
    EXPECT_NEAR(agentAt.z, agentFoot.z, 0.1f);
    const Pixel agentBody = pixelAt(capture, onScreen(camera, agentFoot + Vec3(0.0f, 1.0f, 0.0f)));
    SCOPED_TRACE(testing::Message() << "agent " << agentBody.r << "," << agentBody.g << "," << agentBody.b);
    EXPECT_GT(agentBody.g, 100);
    EXPECT_GT(agentBody.g, agentBody.r + 30);
    EXPECT_GT(agentBody.g, agentBody.b + 20);

    // Open floor away from both: the mesh's light blue (0, 192, 255) at a quarter.
    const Pixel floor = pixelAt(capture, onScreen(camera, Vec3(8.0f, 0.0f, 2.0f)));
    SCOPED_TRACE(testing::Message() << "floor " << floor.r << "," << floor.g << "," << floor.b);
    EXPECT_GT(floor.b, 40);
    EXPECT_GT(floor.b, floor.r + 30);
    EXPECT_GE(floor.b, floor.g);

    // Beyond the floor's far edge the window stays clear.
    const Pixel beyond = pixelAt(capture, onScreen(camera, Vec3(4.8f, 0.0f, -6.0f)));
    EXPECT_LT(beyond.r + beyond.g + beyond.b, 30);
}

} // namespace
