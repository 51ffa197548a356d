#include "engine/physics/NavMeshAgent.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMesh.h"
#include "engine/scene/Node.h"
#include "support/FileUtilsSandbox.h"
#include "support/NavMeshFixtures.h"

#include <recastnavigation/DetourCrowd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshAgentParam;
using engine::Node;
using engine::Vec3;

namespace {

class NavMeshAgents : public qelt::test::FileUtilsSandbox
{
protected:
    NavMesh* load(const testsupport::NavFixtureSpec& spec)
    {
        const std::string setPath = resourcePath("set" + std::to_string(_files) + ".bin");
        const std::string geomPath = resourcePath("geom" + std::to_string(_files++) + ".txt");
        testsupport::writeBytes(setPath, testsupport::buildNavSetFile(spec).bytes());
        testsupport::writeText(geomPath, testsupport::geometryText(spec.links) + "\n");
        return NavMesh::create(setPath, geomPath);
    }

    // A node at the position with a registered agent.
    NavMeshAgent* addAgent(NavMesh* mesh, const Vec3& position, Node** nodeOut = nullptr)
    {
        Node* node = Node::create();
        node->setPosition3D(position);
        NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam{});
        node->addComponent(agent);
        mesh->addNavMeshAgent(agent);
        if (nodeOut != nullptr) {
            *nodeOut = node;
        }
        return agent;
    }

    engine::AutoreleasePool _pool;
    int _files = 0;
};

Vec3 crowdPosition(NavMesh* mesh, const NavMeshAgent* agent)
{
    const dtCrowdAgent* record = mesh->getCrowd()->getAgent(agent->getAgentID());
    return Vec3(record->npos[0], record->npos[1], record->npos[2]);
}

} // namespace

TEST_F(NavMeshAgents, SyncFlagsChooseWhichWayPositionsTravel)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    struct Case
    {
        int flag;
        bool crowdFollowsNode;
        bool nodeFollowsCrowd;
    };
    const Case cases[] = {{NavMeshAgent::NODE_TO_AGENT, true, false},
                          {NavMeshAgent::AGENT_TO_NODE, false, true},
                          {NavMeshAgent::BOTH, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Node* node = nullptr;
        NavMeshAgent* agent = addAgent(mesh, Vec3(2, 0, 2), &node);
        agent->setSyncFlag(c.flag);
        agent->move(Vec3(8, 0, 8));
        for (int i = 0; i < 30; ++i) {
            mesh->update(1.0f / 30.0f);
        }
        const bool nodeMoved = node->getPosition3D().distance(Vec3(2, 0, 2)) > 0.5f;
        EXPECT_EQ(c.nodeFollowsCrowd, nodeMoved);
        // A node moved by hand reaches the crowd only with NODE_TO_AGENT.
        node->setPosition3D(Vec3(5, 0, 1));
        mesh->update(1.0f / 30.0f);
        const bool crowdFollowed = crowdPosition(mesh, agent).distance(Vec3(5, 0, 1)) < 0.5f;
        EXPECT_EQ(c.crowdFollowsNode, crowdFollowed);
        mesh->removeNavMeshAgent(agent);
    }
}

TEST_F(NavMeshAgents, AMoveResumesAPausedAgentAndRestartsTheCallbackClock)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    NavMeshAgent* agent = addAgent(mesh, Vec3(2, 0, 2));
    std::vector<float> times;
    agent->move(Vec3(8, 0, 8), [&times](NavMeshAgent*, float time) { times.push_back(time); });
    mesh->update(0.1f);
    mesh->update(0.1f);
    mesh->update(0.1f);
    // The first frame's call comes before the request restarts the clock.
    ASSERT_EQ(3u, times.size());
    EXPECT_NEAR(0.1f, times[1], 1e-5f);
    EXPECT_NEAR(0.2f, times[2], 1e-5f);

    agent->pause();
    EXPECT_EQ(0, agent->getState());
    mesh->update(0.1f);
    mesh->update(0.1f);
    EXPECT_EQ(3u, times.size()) << "no calls while paused";
    EXPECT_EQ(0, mesh->getCrowd()->getAgent(agent->getAgentID())->state);

    times.clear();
    agent->move(Vec3(3, 0, 8), [&times](NavMeshAgent*, float time) { times.push_back(time); });
    mesh->update(0.1f);
    EXPECT_EQ(1, agent->getState());
    EXPECT_TRUE(times.empty()) << "still paused when the frame began";
    mesh->update(0.1f);
    ASSERT_EQ(1u, times.size());
    EXPECT_NEAR(0.1f, times[0], 1e-5f);
    const dtCrowdAgent* record = mesh->getCrowd()->getAgent(agent->getAgentID());
    EXPECT_EQ(DT_CROWDAGENT_STATE_WALKING, record->state);
    EXPECT_NE(DT_CROWDAGENT_TARGET_NONE, record->targetState);
}

TEST_F(NavMeshAgents, TurnsTheNodeOnlyAboveTheVelocityThreshold)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    Node* node = nullptr;
    NavMeshAgent* agent = addAgent(mesh, Vec3(4, 0, 4), &node);
    struct Case
    {
        Vec3 velocity;
        bool turns;
        float angle; // about the up axis, from the forward axis (0, 0, 1)
    };
    const Case cases[] = {
        {{0.2f, 0, 0.2f}, false, 0},
        {{0.31f, 0, 0}, true, 90},
        {{0, 0, -2}, true, 180},
        {{0, 0, 2}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity.x << "," << c.velocity.z);
        node->setRotationQuat(engine::Quaternion(Vec3(0, 1, 0), 1.0f));
        dtCrowdAgent* record = mesh->getCrowd()->getEditableAgent(agent->getAgentID());
        record->vel[0] = c.velocity.x;
        record->vel[1] = c.velocity.y;
        record->vel[2] = c.velocity.z;
        agent->syncToNode();
        const engine::Quaternion q = node->getRotationQuat();
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        engine::Vec3 forward;
        engine::Mat4 rotation;
        engine::Mat4::createRotation(q, &rotation);
        rotation.transformVector(Vec3(0, 0, 1), &forward);
        if (!c.turns) {
            EXPECT_NEAR(std::sin(1.0f), forward.x, 1e-4f) << "the earlier rotation stays";
        } else {
            const float radians = c.angle * 3.14159265f / 180.0f;
            EXPECT_NEAR(std::sin(radians), forward.x, 1e-3f);
            EXPECT_NEAR(std::cos(radians), forward.z, 1e-3f);
        }
    }
}

TEST_F(NavMeshAgents, ReportsTheOffMeshLinkItIsCrossing)
{
    testsupport::NavFixtureSpec spec;
    spec.walls.push_back({0.0f, 4.5f, spec.worldWidth(), 5.1f});
    spec.links.push_back({{4.0f, 0.0f, 3.0f}, {4.0f, 0.0f, 6.6f}, 0.5f, 1, 0, 1});
    NavMesh* mesh = load(spec);
    ASSERT_NE(nullptr, mesh);
    NavMeshAgent* agent = addAgent(mesh, Vec3(4, 0, 1.5f));
    EXPECT_EQ(0.0f, agent->getCurrentOffMeshLinkData().endPosition.z) << "not on a link";
    agent->move(Vec3(4, 0, 8));
    int frames = 0;
    while (!agent->isOnOffMeshLink() && frames++ < 600) {
        mesh->update(1.0f / 30.0f);
    }
    ASSERT_TRUE(agent->isOnOffMeshLink());
    const engine::OffMeshLinkData link = agent->getCurrentOffMeshLinkData();
    EXPECT_NEAR(3.0f, link.startPosition.z, 0.6f);
    EXPECT_NEAR(6.6f, link.endPosition.z, 0.6f);

    // Held on the link until it is completed by hand.
    agent->setAutoTraverseOffMeshLink(false);
    for (int i = 0; i < 30; ++i) {
        mesh->update(1.0f / 30.0f);
    }
    EXPECT_TRUE(agent->isOnOffMeshLink());
    agent->completeOffMeshLink();
    mesh->update(1.0f / 30.0f);
    EXPECT_FALSE(agent->isOnOffMeshLink());
}

TEST_F(NavMeshAgents, AnAgentBelowAMovedParentWalksInWorldSpace)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    struct Case
    {
        const char* name;
        Vec3 parentPosition;
        float parentTurn; // radians about the up axis
    };
    const Case cases[] = {
        {"a moved parent", Vec3(1, 0, 2), 0.0f},
        {"a moved and turned parent", Vec3(3, 0, 3), 1.2f},
    };
    const auto worldPosition = [](const Node* node) {
        Vec3 position;
        node->getNodeToWorldTransform().getTranslation(&position);
        return position;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = Node::create();
        parent->setPosition3D(c.parentPosition);
        parent->setRotationQuat(engine::Quaternion(Vec3(0, 1, 0), c.parentTurn));
        Node* node = Node::create();
        node->setPosition3D(Vec3(1, 0, 0.5f));
        parent->addChild(node);
        NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam{});
        node->addComponent(agent);
        mesh->addNavMeshAgent(agent);
        // The crowd takes the node's place in the world (at the height of the mesh there).
        const Vec3 joined = crowdPosition(mesh, agent) - worldPosition(node);
        EXPECT_LT(std::hypot(joined.x, joined.z), 1e-4f);

        agent->move(Vec3(8, 0, 8));
        for (int i = 0; i < 15; ++i) {
            mesh->update(1.0f / 30.0f);
            // The node is put back where the crowd has the agent, in world space.
            ASSERT_LT(crowdPosition(mesh, agent).distance(worldPosition(node)), 1e-4f) << "frame " << i;
        }
        EXPECT_GT(worldPosition(node).distance(c.parentPosition), 1.0f);
        // It faces the way it walks, in world space.
        Vec3 forward;
        node->getNodeToWorldTransform().transformVector(Vec3(0, 0, 1), &forward);
        forward.normalize();
        Vec3 velocity = agent->getVelocity();
        ASSERT_GT(velocity.length(), 0.3f);
        velocity.normalize();
        EXPECT_GT(Vec3::dot(forward, velocity), 0.999f);

        // Moved by hand, the node takes the crowd agent along to its world place.
        agent->pause();
        node->setPosition3D(Vec3(2, 0, 2));
        mesh->update(1.0f / 30.0f);
        EXPECT_LT(crowdPosition(mesh, agent).distance(worldPosition(node)), 1e-4f);
        mesh->removeNavMeshAgent(agent);
    }
}
