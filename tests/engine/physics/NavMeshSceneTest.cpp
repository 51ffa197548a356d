// Navigation components on the stage of a running scene: their mesh replaced under them, and the components taken
// off and put back on nodes that stay on stage.
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"
#include "support/NavMeshFixtures.h"
#include "support/TempHome.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourTileCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using testsupport::across;
using testsupport::worldPosition;

using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshAgentParam;
using engine::NavMeshObstacle;
using engine::Node;
using engine::Vec3;

namespace {

constexpr uint32_t kNoObstacle = 0xFFFFFFFFu;

class NavMeshScenes : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        testsupport::writeBytes(_setPath, testsupport::buildNavSetFile(testsupport::NavFixtureSpec{}).bytes());
        testsupport::writeText(_geomPath, "\n");
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }

    NavMesh* loadMesh() { return NavMesh::create(_setPath, _geomPath); }

    // A node on stage at the position carrying a new component of the kind.
    template <typename T> Node* carrier(Vec3 at, T* component)
    {
        Node* node = Node::create();
        node->setPosition3D(at);
        node->addComponent(component);
        scene->addChild(node);
        return node;
    }

    static Vec3 crowdPosition(const NavMesh* mesh, const NavMeshAgent* agent)
    {
        const dtCrowdAgent* record = mesh->getCrowd()->getAgent(agent->getAgentID());
        return Vec3(record->npos[0], record->npos[1], record->npos[2]);
    }

    static bool registered(const NavMesh* mesh, const NavMeshAgent* agent)
    {
        const auto& agents = mesh->getAgents();
        return std::find(agents.begin(), agents.end(), agent) != agents.end();
    }

    static bool registered(const NavMesh* mesh, const NavMeshObstacle* obstacle)
    {
        const auto& obstacles = mesh->getObstacles();
        return std::find(obstacles.begin(), obstacles.end(), obstacle) != obstacles.end();
    }

    qelt::test::TempHome _home;
    const std::string _setPath = _home.path() + "/set.bin";
    const std::string _geomPath = _home.path() + "/geom.txt";
    engine::Scene* scene = nullptr;
};

TEST_F(NavMeshScenes, AnObstacleTheTileCacheCannotWalkWaitsOutsideUntilItCan)
{
    // The tile cache walks every tile position under an obstacle when it builds: these gave it no end, or one far
    // beyond every tile it can hold, and the frame never ended.
    struct Case
    {
        const char* name;
        float radius;
        float height;
        Vec3 at;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a huge radius", 1e6f, 1.0f, Vec3(4, 0, 4)},
        {"the largest radius", FLT_MAX, 1.0f, Vec3(4, 0, 4)},
        {"a radius that is not a number", nan, 1.0f, Vec3(4, 0, 4)},
        {"a height that is not a number", 0.5f, nan, Vec3(4, 0, 4)},
        {"a place that is not a number", 0.5f, 1.0f, Vec3(nan, 0, 4)},
    };
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    scene->setNavMesh(mesh);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* obstacle = NavMeshObstacle::create(c.radius, c.height);
        testing::internal::CaptureStdout();
        Node* post = carrier(c.at, obstacle);
        mesh->update(0.1f);
        mesh->update(0.1f);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("the obstacle waits outside"), std::string::npos);
        EXPECT_EQ(obstacle->getObstacleID(), kNoObstacle);
        // Sized and placed soundly, it goes in.
        obstacle->setRadius(0.5f);
        obstacle->setHeight(1.0f);
        post->setPosition3D(Vec3(4, 0, 4));
        for (int i = 0; i < 3; ++i) {
            mesh->update(0.1f);
        }
        EXPECT_NE(obstacle->getObstacleID(), kNoObstacle);
        post->removeFromParent();
        mesh->update(0.1f);
    }
}

TEST_F(NavMeshScenes, AWalkerTheCrowdCannotPlaceOrLookUpStaysOutOfItsTables)
{
    // The crowd looked for a polygon around a place that is not finite, and indexed its filter and avoidance tables
    // with the walker's types unchecked: both read memory that was not its own.
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    scene->setNavMesh(mesh);
    auto* lost = NavMeshAgent::create(NavMeshAgentParam{});
    testing::internal::CaptureStdout();
    carrier(Vec3(std::nanf(""), 0, 2), lost);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("the agent joins no crowd"), std::string::npos);
    EXPECT_EQ(-1, lost->getAgentID());
    NavMeshAgentParam odd;
    odd.queryFilterType = 200;
    odd.obstacleAvoidanceType = 250;
    auto* typed = NavMeshAgent::create(odd);
    carrier(Vec3(2, 0, 2), typed);
    ASSERT_NE(-1, typed->getAgentID());
    const dtCrowdAgent* record = mesh->getCrowd()->getAgent(typed->getAgentID());
    EXPECT_LT(record->params.queryFilterType, DT_CROWD_MAX_QUERY_FILTER_TYPE);
    EXPECT_LT(record->params.obstacleAvoidanceType, DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS);
    typed->move(Vec3(8, 0, 8));
    for (int i = 0; i < 3; ++i) {
        mesh->update(0.1f);
    }
}

TEST_F(NavMeshScenes, AReplacedMeshHandsItsWalkersAndObstaclesToTheNewOne)
{
    NavMesh* first = loadMesh();
    ASSERT_NE(nullptr, first);
    scene->setNavMesh(first);
    auto* agent = NavMeshAgent::create(NavMeshAgentParam{});
    Node* walker = carrier(Vec3(2, 0, 2), agent);
    auto* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
    carrier(Vec3(6, 0, 3), obstacle);
    ASSERT_TRUE(registered(first, agent));
    ASSERT_TRUE(registered(first, obstacle));
    agent->move(Vec3(8, 0, 8));
    for (int i = 0; i < 5; ++i) {
        first->update(0.1f);
    }

    struct Step
    {
        const char* name;
        bool newMesh;
        // Whether the mesh given up is still held elsewhere, or goes with the scene's reference.
        bool keepOld;
    };
    const Step steps[] = {
        {"a new mesh, the old one freed", true, false},
        {"a new mesh, the old one kept", true, true},
        {"no mesh", false, false},
        {"a mesh again", true, false},
    };
    NavMesh* current = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        NavMesh* old = current;
        if (step.keepOld) {
            old->retain();
        }
        NavMesh* next = step.newMesh ? loadMesh() : nullptr;
        scene->setNavMesh(next);
        // What held the old mesh lets it go now: only the scene's reference was left.
        pool.clear();
        current = next;
        if (step.keepOld) {
            EXPECT_FALSE(registered(old, agent));
            EXPECT_FALSE(registered(old, obstacle));
            for (int i = 0; i < old->getCrowd()->getAgentCount(); ++i) {
                EXPECT_FALSE(old->getCrowd()->getAgent(i)->active);
            }
            old->release();
        }
        if (next == nullptr) {
            EXPECT_EQ(-1, agent->getAgentID());
            EXPECT_EQ(kNoObstacle, obstacle->getObstacleID());
            EXPECT_EQ(0.0f, agent->getVelocity().length());
            continue;
        }
        EXPECT_TRUE(registered(next, agent));
        EXPECT_TRUE(registered(next, obstacle));
        ASSERT_NE(-1, agent->getAgentID());
        EXPECT_LT(across(crowdPosition(next, agent), worldPosition(walker)), 1e-4f);
        EXPECT_NE(nullptr, next->getTileCache()->getObstacleByRef(obstacle->getObstacleID()));
        EXPECT_TRUE(std::isfinite(agent->getVelocity().x));

        // The walkers walk on the new mesh.
        const Vec3 start = worldPosition(walker);
        agent->move(start.x < 5.0f ? Vec3(8, 0, 8) : Vec3(2, 0, 2));
        for (int i = 0; i < 10; ++i) {
            next->update(0.1f);
        }
        EXPECT_GT(worldPosition(walker).distance(start), 1.0f);
        EXPECT_GT(agent->getVelocity().length(), 0.3f);
    }
}

TEST_F(NavMeshScenes, ComponentsTakenOffNodesOnStageLeaveTheMeshAndPutBackJoinIt)
{
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    scene->setNavMesh(mesh);
    auto* agent = NavMeshAgent::create(NavMeshAgentParam{});
    Node* walker = carrier(Vec3(3, 0, 3), agent);
    auto* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
    Node* post = carrier(Vec3(6, 0, 6), obstacle);
    agent->retain();
    obstacle->retain();
    mesh->update(0.1f);
    const int crowdIndex = agent->getAgentID();
    const uint32_t reference = obstacle->getObstacleID();
    ASSERT_NE(-1, crowdIndex);
    ASSERT_NE(kNoObstacle, reference);

    EXPECT_TRUE(walker->removeComponent(agent));
    EXPECT_TRUE(post->removeComponent(obstacle));
    EXPECT_FALSE(registered(mesh, agent));
    EXPECT_FALSE(registered(mesh, obstacle));
    EXPECT_EQ(-1, agent->getAgentID());
    EXPECT_EQ(kNoObstacle, obstacle->getObstacleID());
    EXPECT_FALSE(mesh->getCrowd()->getAgent(crowdIndex)->active);
    const Vec3 left = walker->getPosition3D();
    for (int i = 0; i < 3; ++i) {
        mesh->update(0.1f);
    }
    // The obstacle is gone from the tile cache rather than made again at the origin, and the crowd does not pull
    // the node anywhere.
    EXPECT_EQ(nullptr, mesh->getTileCache()->getObstacleByRef(reference));
    for (int i = 0; i < mesh->getTileCache()->getObstacleCount(); ++i) {
        EXPECT_EQ(DT_OBSTACLE_EMPTY, mesh->getTileCache()->getObstacle(i)->state);
    }
    EXPECT_EQ(0.0f, walker->getPosition3D().distance(left));

    // Put back while the nodes are still on stage, they join at their nodes' places.
    walker->setPosition3D(Vec3(4, 0, 2));
    EXPECT_TRUE(walker->addComponent(agent));
    EXPECT_TRUE(post->addComponent(obstacle));
    EXPECT_TRUE(registered(mesh, agent));
    EXPECT_TRUE(registered(mesh, obstacle));
    EXPECT_LT(across(crowdPosition(mesh, agent), Vec3(4, 0, 2)), 1e-4f);
    const dtTileCacheObstacle* record = mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(6.0f, record->cylinder.pos[0]);
    EXPECT_EQ(6.0f, record->cylinder.pos[2]);

    // Every component of a node on stage at once.
    walker->removeAllComponents();
    post->removeAllComponents();
    EXPECT_FALSE(registered(mesh, agent));
    EXPECT_FALSE(registered(mesh, obstacle));
    agent->release();
    obstacle->release();
}

TEST_F(NavMeshScenes, AMeshGivenToASceneTakesTheComponentsAlreadyOnStage)
{
    auto* agent = NavMeshAgent::create(NavMeshAgentParam{});
    Node* group = Node::create();
    group->setPosition3D(Vec3(1, 0, 1));
    scene->addChild(group);
    Node* walker = Node::create();
    walker->setPosition3D(Vec3(2, 0, 2));
    walker->addComponent(agent);
    group->addChild(walker);
    auto* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
    carrier(Vec3(6, 0, 6), obstacle);
    // Off stage, a component waits for its node to enter.
    auto* waiting = NavMeshAgent::create(NavMeshAgentParam{});
    Node* offStage = Node::create();
    offStage->addComponent(waiting);
    EXPECT_EQ(-1, agent->getAgentID());

    NavMesh* mesh = loadMesh();
    scene->setNavMesh(mesh);
    EXPECT_TRUE(registered(mesh, agent));
    EXPECT_TRUE(registered(mesh, obstacle));
    EXPECT_FALSE(registered(mesh, waiting));
    EXPECT_LT(across(crowdPosition(mesh, agent), Vec3(3, 0, 3)), 1e-4f);
    scene->addChild(offStage);
    EXPECT_TRUE(registered(mesh, waiting));
}

} // namespace
