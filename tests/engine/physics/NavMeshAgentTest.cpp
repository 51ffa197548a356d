/*
 * Drives NavMeshAgent components on Nodes through a NavMesh whose crowd is a Detour dtCrowd. It
 * checks how positions and turns pass between node and crowd, pausing and resuming with move
 * callbacks, off-mesh link crossing, placement under a moved parent, and how parameters given at
 * creation or by setters are bounded before the crowd uses them. The fixture builds each mesh from
 * a NavFixtureSpec by writing a nav set file and a geometry text into the sandbox and loading
 * both. Each test then calls mesh->update once per frame and compares the node with the crowd's
 * own record, which crowdPosition reads.
 */
#include "engine/physics/NavMeshAgent.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMesh.h"
#include "engine/scene/Node.h"
#include "support/FileUtilsSandbox.h"
#include "support/NavMeshFixtures.h"

#include <recastnavigation/DetourCrowd.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshAgentParam;
using engine::Node;
using engine::Vec3;

namespace {

// Files go into the sandbox that FileUtilsSandbox provides; the pool is a member, so it spans the
// whole test.
class NavMeshAgents : public qelt::test::FileUtilsSandbox
{
protected:
    NavMesh* load(const testsupport::NavFixtureSpec& spec)
    {
        const std::string setPath = resourcePath("set" + std::to_string(_files) + ".bin");
        // Both names use the counter before it steps, so the first load writes set0.bin and
        // geom0.txt and the next writes set1.bin and geom1.txt, keeping meshes within one test
        // apart.
        const std::string geomPath = resourcePath("geom" + std::to_string(_files++) + ".txt");
        testsupport::writeBytes(setPath, testsupport::buildNavSetFile(spec).bytes());
        // The geometry text carries the spec's off-mesh links; with no links it is still one
        // newline.
        testsupport::writeText(geomPath, testsupport::geometryText(spec.links) + "\n");
        // Null when loading fails, which every test asserts against.
        return NavMesh::create(setPath, geomPath);
    }

    // A node at the position with a registered agent.
    NavMeshAgent* addAgent(NavMesh* mesh, const Vec3& position, Node** nodeOut = nullptr)
    {
        Node* node = Node::create();
        // No parent is given, so the node's local and world positions are the same.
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
    // Reads npos from the crowd's own record, which can differ from the node until a sync; the
    // agent must be registered, since nothing here checks its ID.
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
    // Each flag is judged both ways: by whether the node leaves its start during a walk, and by
    // whether a node moved by hand drags the crowd agent.
    const Case cases[] = {{NavMeshAgent::NODE_TO_AGENT, true, false},
                          {NavMeshAgent::AGENT_TO_NODE, false, true},
                          {NavMeshAgent::BOTH, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Node* node = nullptr;
        NavMeshAgent* agent = addAgent(mesh, Vec3(2, 0, 2), &node);
        agent->setSyncFlag(c.flag);
        agent->move(Vec3(8, 0, 8));
        // 30 frames of 1/30 s give one second of walking toward (8, 0, 8); more than 0.5 from the
        // start counts as moved.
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
        // Removed so that each case's agent is the only one in the crowd.
        mesh->removeNavMeshAgent(agent);
    }
}

TEST_F(NavMeshAgents, AMoveResumesAPausedAgentAndRestartsTheCallbackClock)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    NavMeshAgent* agent = addAgent(mesh, Vec3(2, 0, 2));
    std::vector<float> times;
    // The callback gets the time since its clock last started.
    agent->move(Vec3(8, 0, 8), [&times](NavMeshAgent*, float time) { times.push_back(time); });
    mesh->update(0.1f);
    mesh->update(0.1f);
    mesh->update(0.1f);
    // The first frame's call comes before the request restarts the clock.
    ASSERT_EQ(3u, times.size());
    EXPECT_NEAR(0.1f, times[1], 1e-5f);
    EXPECT_NEAR(0.2f, times[2], 1e-5f);

    agent->pause();
    // While paused, both the component's state and the crowd record's state read 0, which is
    // Detour's DT_CROWDAGENT_STATE_INVALID.
    EXPECT_EQ(0, agent->getState());
    mesh->update(0.1f);
    mesh->update(0.1f);
    EXPECT_EQ(3u, times.size()) << "no calls while paused";
    EXPECT_EQ(0, mesh->getCrowd()->getAgent(agent->getAgentID())->state);

    times.clear();
    agent->move(Vec3(3, 0, 8), [&times](NavMeshAgent*, float time) { times.push_back(time); });
    mesh->update(0.1f);
    // The move takes effect in this update (state 1), but that frame's callback is skipped; the
    // next frame reports 0.1 on a clock the move restarted.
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
    // Speed (the length of the velocity) is 0.283 for (0.2, 0, 0.2), below the threshold, and 0.31
    // and 2 for the others, above it. angle is where forward (0, 0, 1) must end up; for example,
    // 90 puts it at (1, 0, 0).
    const Case cases[] = {
        {{0.2f, 0, 0.2f}, false, 0},
        {{0.31f, 0, 0}, true, 90},
        {{0, 0, -2}, true, 180},
        {{0, 0, 2}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.velocity.x << "," << c.velocity.z);
        // Each case starts turned 1 radian about the up axis, so a node left alone still has
        // forward.x = sin(1), about 0.841.
        node->setRotationQuat(engine::Quaternion(Vec3(0, 1, 0), 1.0f));
        // The velocity goes straight into the crowd record and syncToNode is called without an
        // update, so only the turn is tested.
        dtCrowdAgent* record = mesh->getCrowd()->getEditableAgent(agent->getAgentID());
        record->vel[0] = c.velocity.x;
        record->vel[1] = c.velocity.y;
        record->vel[2] = c.velocity.z;
        agent->syncToNode();
        const engine::Quaternion q = node->getRotationQuat();
        // The rotation is built from the velocity and must be finite before it becomes a matrix.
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
    // A wall across the whole floor from z 4.5 to 5.1 leaves the link from z 3 to z 6.6 as the
    // only way from the start at z 1.5 to the target at z 8.
    spec.walls.push_back({0.0f, 4.5f, spec.worldWidth(), 5.1f});
    spec.links.push_back({{4.0f, 0.0f, 3.0f}, {4.0f, 0.0f, 6.6f}, 0.5f, 1, 0, 1});
    NavMesh* mesh = load(spec);
    ASSERT_NE(nullptr, mesh);
    NavMeshAgent* agent = addAgent(mesh, Vec3(4, 0, 1.5f));
    EXPECT_EQ(0.0f, agent->getCurrentOffMeshLinkData().endPosition.z) << "not on a link";
    agent->move(Vec3(4, 0, 8));
    int frames = 0;
    // At most 600 frames, 20 seconds, to reach the link.
    while (!agent->isOnOffMeshLink() && frames++ < 600) {
        mesh->update(1.0f / 30.0f);
    }
    ASSERT_TRUE(agent->isOnOffMeshLink());
    const engine::OffMeshLinkData link = agent->getCurrentOffMeshLinkData();
    EXPECT_NEAR(3.0f, link.startPosition.z, 0.6f);
    EXPECT_NEAR(6.6f, link.endPosition.z, 0.6f);

    // Held on the link until it is completed by hand.
    agent->setAutoTraverseOffMeshLink(false);
    // One second held on the link; completeOffMeshLink then frees the agent within a single
    // update.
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
    // Takes the translation of the node-to-world transform, so the parent's move and turn both
    // count.
    const auto worldPosition = [](const Node* node) {
        Vec3 position;
        node->getNodeToWorldTransform().getTranslation(&position);
        return position;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* parent = Node::create();
        parent->setPosition3D(c.parentPosition);
        // The 1.2-radian turn also turns the child's local offset (1, 0, 0.5), so its world place
        // is not simply the parent's position plus that offset.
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
        // After 15 frames the node must be more than 1 unit from the parent's position.
        EXPECT_GT(worldPosition(node).distance(c.parentPosition), 1.0f);
        // It faces the way it walks, in world space.
        Vec3 forward;
        node->getNodeToWorldTransform().transformVector(Vec3(0, 0, 1), &forward);
        forward.normalize();
        Vec3 velocity = agent->getVelocity();
        ASSERT_GT(velocity.length(), 0.3f);
        velocity.normalize();
        // A dot product above 0.999 allows about 2.6 degrees between facing and velocity.
        EXPECT_GT(Vec3::dot(forward, velocity), 0.999f);

        // Moved by hand, the node takes the crowd agent along to its world place.
        agent->pause();
        // The agent is paused so the crowd does not walk it away, and the sync flag is left at its
        // default, which must carry this move to the crowd.
        node->setPosition3D(Vec3(2, 0, 2));
        mesh->update(1.0f / 30.0f);
        EXPECT_LT(crowdPosition(mesh, agent).distance(worldPosition(node)), 1e-4f);
        mesh->removeNavMeshAgent(agent);
    }
}

TEST_F(NavMeshAgents, ExtremeParametersLeaveTheCrowdFiniteAndTheOtherWalkerWalking)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f, -1.0f, std::numeric_limits<float>::denorm_min(), 1e6f, -1e6f, FLT_MAX, -FLT_MAX, inf,
                            -inf, nan};
    struct Field
    {
        const char* name;
        float NavMeshAgentParam::*member;
        void (NavMeshAgent::*setter)(float); // null: only through the parameters given at creation
    };
    const Field fields[] = {
        {"radius", &NavMeshAgentParam::radius, &NavMeshAgent::setRadius},
        {"height", &NavMeshAgentParam::height, &NavMeshAgent::setHeight},
        {"max acceleration", &NavMeshAgentParam::maxAcceleration, &NavMeshAgent::setMaxAcceleration},
        {"max speed", &NavMeshAgentParam::maxSpeed, &NavMeshAgent::setMaxSpeed},
        {"collision query range", &NavMeshAgentParam::collisionQueryRange, nullptr},
        {"path optimisation range", &NavMeshAgentParam::pathOptimizationRange, nullptr},
        {"separation weight", &NavMeshAgentParam::separationWeight, &NavMeshAgent::setSeparationWeight},
    };
    const float cellSize = mesh->getCrowd()->getGrid()->getCellSize();
    const Vec3 sensibleTarget(8, 0, 8);
    const Vec3 extremeTarget(1, 0, 1);
    const auto finite = [](const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    // 7 fields by 10 values, each given at creation and, for the 5 fields with setters, also set
    // on a walker: 120 runs of 150 frames.
    for (const Field& field : fields) {
        for (const float value : values) {
            for (const bool bySetter : {false, true}) {
                if (bySetter && field.setter == nullptr) {
                    continue;
                }
                SCOPED_TRACE(std::string(field.name) + " " + std::to_string(value) +
                             (bySetter ? " set on a walker" : " given at creation"));
                // The sensible walker crosses the floor diagonally; the extreme one walks along the x = 1 edge.
                NavMeshAgent* sensible = addAgent(mesh, Vec3(3, 0, 1));
                Node* node = Node::create();
                node->setPosition3D(Vec3(1, 0, 8));
                NavMeshAgentParam param;
                // Only the field under test differs from the defaults; the pointer to member picks
                // which field.
                if (!bySetter) {
                    param.*field.member = value;
                }
                NavMeshAgent* extreme = NavMeshAgent::create(param);
                node->addComponent(extreme);
                mesh->addNavMeshAgent(extreme);
                // -1 would mean the crowd did not take the agent.
                ASSERT_NE(-1, extreme->getAgentID());
                if (bySetter) {
                    (extreme->*field.setter)(value);
                }
                // What was set is what the walker reports, short of a value that is not a number, which is refused.
                EXPECT_EQ(std::isnan(value) ? NavMeshAgentParam{}.*field.member : value,
                          extreme->getParam().*field.member);
                sensible->move(sensibleTarget);
                extreme->move(extremeTarget);
                // 150 frames is five seconds; every frame checks the extreme agent, its node and
                // the sensible neighbour for non-finite values.
                for (int frame = 0; frame < 150; ++frame) {
                    mesh->update(1.0f / 30.0f);
                    const Vec3 place = crowdPosition(mesh, extreme);
                    ASSERT_TRUE(finite(place)) << "frame " << frame;
                    ASSERT_TRUE(finite(extreme->getVelocity())) << "frame " << frame;
                    ASSERT_TRUE(finite(node->getPosition3D())) << "frame " << frame;
                    ASSERT_TRUE(finite(sensible->getVelocity())) << "frame " << frame;
                    // It stays on the floor (0 to 9.6 on x and z).
                    ASSERT_GT(place.x, -0.5f);
                    ASSERT_LT(place.x, 10.1f);
                    ASSERT_GT(place.z, -0.5f);
                    ASSERT_LT(place.z, 10.1f);
                }
                // The sensible walker must still arrive within 0.5 of its target, so the extreme
                // one has not kept it from getting there.
                EXPECT_LT(testsupport::across(crowdPosition(mesh, sensible), sensibleTarget), 0.5f);
                // The crowd took parameters within what its update handles: no radius above the one it was made
                // for, a neighbour query over a bounded number of grid cells, finite non-negative rates.
                const dtCrowdAgentParams& used = mesh->getCrowd()->getAgent(extreme->getAgentID())->params;
                // Whatever was set, every value the crowd took must be finite and non-negative.
                const float taken[] = {used.radius,
                                       used.height,
                                       used.maxAcceleration,
                                       used.maxSpeed,
                                       used.collisionQueryRange,
                                       used.pathOptimizationRange,
                                       used.separationWeight};
                for (const float t : taken) {
                    EXPECT_TRUE(std::isfinite(t) && t >= 0.0f) << t;
                }
                EXPECT_GE(used.radius, 0.0f);
                EXPECT_LE(used.radius, 0.6f) << "the mesh's walkable radius";
                EXPECT_GT(used.collisionQueryRange, 0.0f);
                // The query range measured in grid cells may be at most 64.
                EXPECT_LE(used.collisionQueryRange / cellSize, 64.0f);
                EXPECT_GT(used.pathOptimizationRange, 0.0f);
                mesh->removeNavMeshAgent(sensible);
                mesh->removeNavMeshAgent(extreme);
            }
        }
    }
}

TEST_F(NavMeshAgents, SensibleParametersReachTheCrowdAsTheyAre)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    struct Case
    {
        const char* name;
        NavMeshAgentParam param;
    };
    Case cases[] = {{"the defaults", {}}, {"a small slow walker", {}}, {"a wide-looking fast walker", {}}};
    cases[1].param.radius = 0.3f;
    cases[1].param.height = 1.0f;
    cases[1].param.maxAcceleration = 2.0f;
    cases[1].param.maxSpeed = 0.5f;
    cases[1].param.collisionQueryRange = 3.6f;
    cases[1].param.pathOptimizationRange = 9.0f;
    cases[1].param.separationWeight = 0.0f;
    // The second case is smaller and slower than the defaults and the third is faster; its ranges
    // of 12 and 30 stay below the floor's bound of 4 × 9.6 × √2 ≈ 54.3, so nothing is cut.
    cases[2].param.maxAcceleration = 40.0f;
    cases[2].param.maxSpeed = 12.0f;
    cases[2].param.collisionQueryRange = 12.0f;
    cases[2].param.pathOptimizationRange = 30.0f;
    cases[2].param.separationWeight = 10.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setPosition3D(Vec3(2, 0, 2));
        NavMeshAgent* agent = NavMeshAgent::create(c.param);
        node->addComponent(agent);
        mesh->addNavMeshAgent(agent);
        mesh->update(1.0f / 30.0f);
        const dtCrowdAgentParams& used = mesh->getCrowd()->getAgent(agent->getAgentID())->params;
        // Exact equality, because a value within the bounds must arrive unchanged.
        EXPECT_EQ(c.param.radius, used.radius);
        EXPECT_EQ(c.param.height, used.height);
        EXPECT_EQ(c.param.maxAcceleration, used.maxAcceleration);
        EXPECT_EQ(c.param.maxSpeed, used.maxSpeed);
        EXPECT_EQ(c.param.collisionQueryRange, used.collisionQueryRange);
        EXPECT_EQ(c.param.pathOptimizationRange, used.pathOptimizationRange);
        EXPECT_EQ(c.param.separationWeight, used.separationWeight);
        mesh->removeNavMeshAgent(agent);
    }
}

TEST_F(NavMeshAgents, AReplacedMeshBoundsTheRangesByItsOwnReach)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    Node* node = Node::create();
    node->setPosition3D(Vec3(2, 0, 2));
    NavMeshAgentParam param;
    // Both ranges lie far beyond anything the 9.6-unit floor can use.
    param.collisionQueryRange = 1e6f;
    param.pathOptimizationRange = FLT_MAX;
    NavMeshAgent* agent = NavMeshAgent::create(param);
    node->addComponent(agent);
    mesh->addNavMeshAgent(agent);
    const auto used = [&mesh, agent] { return mesh->getCrowd()->getAgent(agent->getAgentID())->params; };
    const float smallQueryRange = used().collisionQueryRange;
    const float smallPathRange = used().pathOptimizationRange;
    // Four diagonals of the floor, 9.6 units a side.
    EXPECT_NEAR(4.0f * 9.6f * std::sqrt(2.0f), smallQueryRange, 0.01f);
    // Both were brought down to the same bound, 4 × 9.6 × √2 ≈ 54.31.
    EXPECT_EQ(smallQueryRange, smallPathRange);

    // The same agent in a crowd of a mesh twice as wide takes ranges twice as long.
    testsupport::NavFixtureSpec wide;
    // Two tiles each way make the floor twice as wide; the geometry text holds no links.
    wide.tilesX = 2;
    wide.tilesZ = 2;
    const std::string setPath = resourcePath("wide.bin");
    const std::string geomPath = resourcePath("wide.txt");
    testsupport::writeBytes(setPath, testsupport::buildNavSetFile(wide).bytes());
    testsupport::writeText(geomPath, "\n");
    // Re-initialising the same mesh must keep the agent registered with a valid ID and bound its
    // ranges again by the new size.
    ASSERT_TRUE(mesh->initWithFilePath(setPath, geomPath));
    ASSERT_NE(-1, agent->getAgentID());
    // The path range must exceed 1.8 × 54.31 ≈ 97.8; the query range must grow too, yet stay
    // within 64 cells of the new grid.
    EXPECT_GT(used().pathOptimizationRange, 1.8f * smallPathRange);
    EXPECT_LE(used().collisionQueryRange / mesh->getCrowd()->getGrid()->getCellSize(), 64.0f);
    EXPECT_GT(used().collisionQueryRange, smallQueryRange);
    // What was set is still what the agent reports.
    EXPECT_EQ(1e6f, agent->getParam().collisionQueryRange);
    EXPECT_EQ(FLT_MAX, agent->getParam().pathOptimizationRange);
    // (17, 0, 17) lies past the first floor's 9.6 edge, so it can be reached only on the wider
    // mesh; 300 frames give 10 seconds.
    agent->move(Vec3(17, 0, 17));
    for (int frame = 0; frame < 300; ++frame) {
        mesh->update(1.0f / 30.0f);
    }
    EXPECT_LT(testsupport::across(crowdPosition(mesh, agent), Vec3(17, 0, 17)), 0.5f);
    mesh->removeNavMeshAgent(agent);
}
