// Navigation under user code and floods that change what the mesh walks while it walks it: move callbacks that take
// walkers off the stage, give their agent the next leg of a route, or give the scene another mesh; obstacles that
// come and go a hundred in one frame, more than the tile cache's request queue takes; and agents taken off an
// off-mesh link by a change of stage or of mesh. Each goes through a running scene's frames.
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
#include <array>
#include <cmath>
#include <functional>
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

class NavMeshCallbacks : public testsupport::DirectorStage
{
public:
    void SetUp() override
    {
        DirectorStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
    }

    // A mesh made from files of its own, autoreleased.
    NavMesh* loadMesh(const testsupport::NavFixtureSpec& spec = {})
    {
        const std::string stem = _home.path() + "/mesh" + std::to_string(_files++);
        testsupport::writeBytes(stem + ".bin", testsupport::buildNavSetFile(spec).bytes());
        testsupport::writeText(stem + ".txt", testsupport::geometryText(spec.links) + "\n");
        return NavMesh::create(stem + ".bin", stem + ".txt");
    }

    // One frame of the director: the scene steps its mesh, then the pool is drained.
    void frame(float delta = 0.1f)
    {
        director->mainLoop(delta);
        journal.clear();
    }

    // A node at the position below the parent, carrying a new agent.
    NavMeshAgent* walker(Node* parent, Vec3 at)
    {
        Node* node = Node::create();
        node->setPosition3D(at);
        auto* agent = NavMeshAgent::create(NavMeshAgentParam{});
        node->addComponent(agent);
        parent->addChild(node);
        return agent;
    }

    // Compares pointers only: the agent may have been freed.
    static bool registered(const NavMesh* mesh, const void* component)
    {
        if (mesh == nullptr) {
            return false;
        }
        const auto& agents = mesh->getAgents();
        const auto& obstacles = mesh->getObstacles();
        return std::find(agents.begin(), agents.end(), component) != agents.end() ||
               std::find(obstacles.begin(), obstacles.end(), component) != obstacles.end();
    }

    static const dtCrowdAgent* crowdRecord(const NavMesh* mesh, const NavMeshAgent* agent)
    {
        return mesh->getCrowd()->getAgent(agent->getAgentID());
    }

    qelt::test::TempHome _home;
    int _files = 0;
    engine::Scene* scene = nullptr;
};

// A move callback that takes walkers off the stage, its own among them, frees them inside the mesh's update.
TEST_F(NavMeshCallbacks, AMoveCallbackMayTakeWalkersOffTheStage)
{
    scene->setNavMesh(loadMesh());
    frame();
    NavMesh* mesh = scene->getNavMesh();
    ASSERT_NE(nullptr, mesh);

    // Three walkers in registry order, under a group of their own; whose callback acts, and on what.
    struct Walkers
    {
        Node* group;
        std::array<NavMeshAgent*, 3> agents;
        Node* kept;
    };
    struct Case
    {
        const char* name;
        int caller;
        std::function<void(Walkers&, NavMeshAgent*)> act;
        std::array<bool, 3> stay;
    };
    const Case cases[] = {
        {"its own node", 0, [](Walkers&, NavMeshAgent* a) { a->getOwner()->removeFromParent(); }, {false, true, true}},
        {"its own node, the last in the registry",
         2,
         [](Walkers&, NavMeshAgent* a) { a->getOwner()->removeFromParent(); },
         {true, true, false}},
        {"its own node, which is held elsewhere and comes back",
         1,
         [](Walkers& w, NavMeshAgent* a) {
             w.kept = a->getOwner();
             w.kept->retain();
             w.kept->removeFromParent();
         },
         {true, false, true}},
        {"a later walker's node",
         0,
         [](Walkers& w, NavMeshAgent*) { w.agents[2]->getOwner()->removeFromParent(); },
         {true, true, false}},
        {"an earlier walker's node",
         2,
         [](Walkers& w, NavMeshAgent*) { w.agents[0]->getOwner()->removeFromParent(); },
         {false, true, true}},
        {"its own component",
         1,
         [](Walkers&, NavMeshAgent* a) { a->getOwner()->removeComponent(a); },
         {true, false, true}},
        {"every walker", 1, [](Walkers& w, NavMeshAgent*) { w.group->removeAllChildren(); }, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walkers w{Node::create(), {}, nullptr};
        scene->addChild(w.group);
        std::array<Vec3, 3> starts;
        for (int i = 0; i < 3; ++i) {
            starts[i] = Vec3(2, 0, 2.0f + 2.5f * static_cast<float>(i));
            w.agents[i] = walker(w.group, starts[i]);
            ASSERT_TRUE(registered(mesh, w.agents[i]));
        }
        // Only the group holds the walkers' nodes, and only the nodes hold the agents besides the mesh.
        frame();
        int calls = 0;
        for (int i = 0; i < 3; ++i) {
            NavMeshAgent::MoveCallback callback = nullptr;
            if (i == c.caller) {
                callback = [&c, &w, &calls](NavMeshAgent* a, float) {
                    if (calls++ == 0) {
                        c.act(w, a);
                    }
                };
            }
            w.agents[i]->move(Vec3(8, 0, starts[i].z), callback);
        }
        frame();
        ASSERT_EQ(1, calls);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(c.stay[i], registered(mesh, w.agents[i])) << "walker " << i;
        }
        if (w.kept != nullptr) {
            // Back on stage, it takes up the move it had not started yet.
            w.group->addChild(w.kept);
            w.kept->release();
        }
        for (int i = 0; i < 10; ++i) {
            frame();
        }
        for (int i = 0; i < 3; ++i) {
            const bool onStage =
                c.stay[i] || (w.kept != nullptr &&
                              w.kept->getComponent(NavMeshAgent::getNavMeshAgentComponentName()) == w.agents[i]);
            if (!onStage) {
                EXPECT_FALSE(registered(mesh, w.agents[i])) << "walker " << i;
                continue;
            }
            SCOPED_TRACE(i);
            ASSERT_TRUE(registered(mesh, w.agents[i]));
            EXPECT_GT(worldPosition(w.agents[i]->getOwner()).distance(starts[i]), 1.0f);
            EXPECT_LT(across(Vec3(crowdRecord(mesh, w.agents[i])->npos[0], 0, crowdRecord(mesh, w.agents[i])->npos[2]),
                             worldPosition(w.agents[i]->getOwner())),
                      1e-4f);
        }
        w.group->removeFromParent();
        frame();
    }
}

// A route of several legs, each leg's callback giving the agent the next leg and a new callback. The callback
// replaced from inside itself reads its captures after the replacement: they live until it returns.
TEST_F(NavMeshCallbacks, AMoveCallbackMayGiveItsAgentTheNextLegAndCallback)
{
    scene->setNavMesh(loadMesh());
    NavMeshAgent* agent = walker(scene, Vec3(2, 0, 2));
    frame();

    const std::vector<Vec3> route = {Vec3(8, 0, 2), Vec3(8, 0, 8), Vec3(2, 0, 8), Vec3(2, 0, 2)};
    std::vector<std::string> arrivals;
    std::vector<Vec3> arrivedAt;
    // The time each leg's callback was first called with.
    std::vector<float> firstTimes(route.size(), -1.0f);
    std::function<NavMeshAgent::MoveCallback(size_t)> leg;
    leg = [&](size_t index) -> NavMeshAgent::MoveCallback {
        // Captured by value, on the heap: a callback destroyed while it runs would read freed memory.
        const std::vector<Vec3> points = route;
        const std::string label = "leg " + std::to_string(index) + " of a route too long for a small string";
        return [&, index, points, label](NavMeshAgent* a, float time) {
            if (firstTimes[index] < 0.0f) {
                firstTimes[index] = time;
            }
            if (across(worldPosition(a->getOwner()), points[index]) > 0.5f) {
                return;
            }
            if (arrivals.size() > index) {
                return; // the last leg, done
            }
            if (index + 1 < points.size()) {
                a->move(points[index + 1], leg(index + 1));
            }
            // After the replacement, this callback's own captures are still there.
            arrivals.push_back(label);
            arrivedAt.push_back(points[index]);
        };
    };
    agent->move(route[0], leg(0));
    for (int i = 0; i < 400 && arrivals.size() < route.size(); ++i) {
        frame();
    }
    ASSERT_EQ(route.size(), arrivals.size());
    for (size_t i = 0; i < route.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ("leg " + std::to_string(i) + " of a route too long for a small string", arrivals[i]);
        EXPECT_EQ(0.0f, route[i].distance(arrivedAt[i]));
        // Each new leg's callback took over at the next frame, its clock started by the move request made in the
        // frame before (the first callback's first call comes before its own request).
        if (i > 0) {
            EXPECT_NEAR(0.1f, firstTimes[i], 1e-5f);
        }
    }
    EXPECT_LT(across(worldPosition(agent->getOwner()), route.back()), 0.5f);
}

// A move callback that gives the scene another mesh (or none), or reloads the mesh, frees or rebuilds the
// mesh inside its own update; the walkers go on on whatever mesh the scene has then.
TEST_F(NavMeshCallbacks, AMoveCallbackMayReplaceTheScenesMesh)
{
    struct Case
    {
        const char* name;
        int caller;
        std::function<void(NavMeshCallbacks&)> act;
        bool meshAfter;
    };
    const Case cases[] = {
        {"another mesh, from the first walker", 0, [](NavMeshCallbacks& t) { t.scene->setNavMesh(t.loadMesh()); },
         true},
        {"another mesh, from the last walker", 1, [](NavMeshCallbacks& t) { t.scene->setNavMesh(t.loadMesh()); }, true},
        {"no mesh", 0, [](NavMeshCallbacks& t) { t.scene->setNavMesh(nullptr); }, false},
        {"the mesh reloaded", 0, [](NavMeshCallbacks& t) { EXPECT_TRUE(t.scene->getNavMesh()->read()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->setNavMesh(loadMesh());
        Node* group = Node::create();
        scene->addChild(group);
        const std::array<Vec3, 2> starts = {Vec3(2, 0, 2), Vec3(2, 0, 6)};
        std::array<NavMeshAgent*, 2> agents = {walker(group, starts[0]), walker(group, starts[1])};
        // Only the scene holds the mesh now.
        frame();
        const NavMesh* before = scene->getNavMesh();
        int calls = 0;
        for (int i = 0; i < 2; ++i) {
            NavMeshAgent::MoveCallback callback = nullptr;
            if (i == c.caller) {
                callback = [this, &c, &calls](NavMeshAgent*, float) {
                    if (calls++ == 0) {
                        c.act(*this);
                    }
                };
            }
            agents[i]->move(Vec3(8, 0, starts[i].z), callback);
        }
        frame();
        ASSERT_EQ(1, calls);
        NavMesh* mesh = scene->getNavMesh();
        ASSERT_EQ(c.meshAfter, mesh != nullptr);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            if (mesh == nullptr) {
                EXPECT_EQ(-1, agents[i]->getAgentID());
                EXPECT_EQ(nullptr, agents[i]->getCrowd());
                continue;
            }
            EXPECT_TRUE(registered(mesh, agents[i]));
            EXPECT_EQ(mesh->getCrowd(), agents[i]->getCrowd());
        }
        if (mesh != nullptr) {
            if (std::string(c.name) != "the mesh reloaded") {
                EXPECT_NE(before, mesh);
            }
            // They walk on it.
            for (int i = 0; i < 2; ++i) {
                agents[i]->move(Vec3(8, 0, starts[i].z));
            }
            for (int i = 0; i < 10; ++i) {
                frame();
            }
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(i);
                EXPECT_GT(worldPosition(agents[i]->getOwner()).distance(starts[i]), 1.0f);
                const dtCrowdAgent* record = crowdRecord(mesh, agents[i]);
                ASSERT_NE(nullptr, record);
                EXPECT_LT(across(Vec3(record->npos[0], 0, record->npos[2]), worldPosition(agents[i]->getOwner())),
                          1e-4f);
            }
        }
        group->removeFromParent();
        frame();
    }
}

// A hundred obstacles come and go in one frame, more than the 64 requests the tile cache's queue takes
// between two updates. What the queue cannot take waits in the mesh and goes through at later frames: none is lost
// and none is left behind, and paths bend around exactly the obstacles on stage.
TEST_F(NavMeshCallbacks, AHundredObstaclesComingOrGoingInOneFrameAreNeitherLostNorLeftBehind)
{
    scene->setNavMesh(loadMesh());
    frame();
    NavMesh* mesh = scene->getNavMesh();
    dtTileCache* cache = mesh->getTileCache();
    constexpr int kPosts = 100;
    // A fence across the floor from x 0.2 to 7.4 at the given depth, open on the high x side.
    const auto postAt = [](int i, float z) { return Vec3(0.2f + 0.072f * static_cast<float>(i), 0, z); };
    Node* fence = Node::create();
    scene->addChild(fence);
    std::vector<Node*> posts;

    // Obstacles the tile cache holds, whatever their state.
    const auto held = [cache] {
        int count = 0;
        for (int i = 0; i < cache->getObstacleCount(); ++i) {
            count += cache->getObstacle(i)->state != DT_OBSTACLE_EMPTY ? 1 : 0;
        }
        return count;
    };
    // The posts on stage, each registered and processed in the tile cache where its node stands.
    const auto settled = [&] {
        if (!mesh->getPendingObstacleAdditions().empty() || !mesh->getPendingObstacleRemovals().empty()) {
            return false;
        }
        int onStage = 0;
        for (Node* post : posts) {
            if (!post->isRunning()) {
                continue;
            }
            ++onStage;
            auto* obstacle =
                static_cast<NavMeshObstacle*>(post->getComponent(NavMeshObstacle::getNavMeshObstacleComponentName()));
            const dtTileCacheObstacle* record = cache->getObstacleByRef(obstacle->getObstacleID());
            if (record == nullptr || record->state != DT_OBSTACLE_PROCESSED ||
                across(Vec3(record->cylinder.pos[0], 0, record->cylinder.pos[2]), post->getPosition3D()) > 1e-4f) {
                return false;
            }
        }
        return held() == onStage;
    };
    // How far a path from (2, 0, 2) to (2, 0, 8) strays sideways: around the fence, or straight across.
    const auto detour = [mesh] {
        std::vector<Vec3> points;
        mesh->findPath(Vec3(2, 0, 2), Vec3(2, 0, 8), points);
        float farthest = 0.0f;
        for (const Vec3& p : points) {
            farthest = std::max(farthest, std::fabs(p.x - 2.0f));
        }
        return points.empty() ? -1.0f : farthest;
    };

    struct Step
    {
        const char* name;
        std::function<void()> change;
        int onStage;
        bool bends;
    };
    const auto addPosts = [&](float z) {
        for (int i = 0; i < kPosts; ++i) {
            Node* post = Node::create();
            post->setPosition3D(postAt(i, z));
            post->addComponent(NavMeshObstacle::create(0.35f, 2.0f));
            post->retain();
            posts.push_back(post);
            fence->addChild(post);
        }
        // Every one registered, those beyond the queue waiting.
        int registeredPosts = 0;
        for (Node* post : posts) {
            registeredPosts +=
                registered(mesh, post->getComponent(NavMeshObstacle::getNavMeshObstacleComponentName())) ? 1 : 0;
        }
        EXPECT_EQ(kPosts, registeredPosts);
        EXPECT_EQ(static_cast<size_t>(kPosts - 64), mesh->getPendingObstacleAdditions().size());
    };
    const auto removePosts = [&](int from) {
        for (int i = from; i < static_cast<int>(posts.size()); ++i) {
            posts[static_cast<size_t>(i)]->removeFromParent();
        }
    };
    const Step steps[] = {
        {"a hundred added", [&] { addPosts(4.8f); }, kPosts, true},
        {"all moved",
         [&] {
             for (int i = 0; i < kPosts; ++i) {
                 posts[static_cast<size_t>(i)]->setPosition3D(postAt(i, 5.0f));
             }
         },
         kPosts, true},
        {"a hundred removed", [&] { removePosts(0); }, 0, false},
        {"a hundred added, the last forty of them removed before the queue took them",
         [&] {
             for (Node* post : posts) {
                 post->release();
             }
             posts.clear();
             addPosts(4.8f);
             removePosts(60);
             EXPECT_TRUE(mesh->getPendingObstacleAdditions().empty());
         },
         60, true},
        {"the rest removed", [&] { removePosts(0); }, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        int frames = 0;
        do {
            frame();
        } while (!settled() && ++frames < 30);
        EXPECT_TRUE(settled());
        EXPECT_EQ(step.onStage, held());
        const float sideways = detour();
        ASSERT_GE(sideways, 0.0f);
        if (step.bends) {
            // Round the end of the fence: 60 posts reach x 4.8, a hundred 7.7.
            EXPECT_GT(sideways, 2.5f);
        } else {
            EXPECT_LT(sideways, 0.2f);
        }
    }
    for (Node* post : posts) {
        post->release();
    }
}

// An agent crossing an off-mesh link (crowd state 2) when its node leaves the stage, or when its mesh is
// reloaded or replaced, loses the link with its old crowd record: back on a mesh it walks. A paused one stays paused.
TEST_F(NavMeshCallbacks, AnAgentTakenOffAnOffMeshLinkWalksAgain)
{
    testsupport::NavFixtureSpec spec;
    spec.walls.push_back({0.0f, 4.5f, spec.worldWidth(), 5.1f});
    spec.links.push_back({{4.0f, 0.0f, 3.0f}, {4.0f, 0.0f, 6.6f}, 0.5f, 1, 0, 1});
    struct Case
    {
        const char* name;
        std::function<void(NavMeshCallbacks&, Node*)> change;
        bool paused;
    };
    const auto leaveAndComeBack = [](NavMeshCallbacks& t, Node* node) {
        node->retain();
        node->removeFromParent();
        t.frame();
        t.scene->addChild(node);
        node->release();
    };
    const auto reload = [](NavMeshCallbacks& t, Node*) { EXPECT_TRUE(t.scene->getNavMesh()->read()); };
    const auto replace = [&spec](NavMeshCallbacks& t, Node*) { t.scene->setNavMesh(t.loadMesh(spec)); };
    const Case cases[] = {
        {"its node leaves the stage and comes back", leaveAndComeBack, false},
        {"its mesh reloaded", reload, false},
        {"its mesh replaced", replace, false},
        {"paused, its node leaves the stage and comes back", leaveAndComeBack, true},
        {"paused, its mesh reloaded", reload, true},
        {"paused, its mesh replaced", replace, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene->setNavMesh(loadMesh(spec));
        NavMeshAgent* agent = walker(scene, Vec3(4, 0, 1.5f));
        Node* node = agent->getOwner();
        agent->move(Vec3(4, 0, 8));
        for (int i = 0; i < 600 && !agent->isOnOffMeshLink(); ++i) {
            frame(1.0f / 30.0f);
        }
        ASSERT_TRUE(agent->isOnOffMeshLink());
        // Held on the link.
        agent->setAutoTraverseOffMeshLink(false);
        if (c.paused) {
            agent->pause();
        }
        frame(1.0f / 30.0f);
        ASSERT_EQ(c.paused ? 0 : 2, agent->getState());

        c.change(*this, node);
        for (int i = 0; i < 3; ++i) {
            frame(1.0f / 30.0f);
        }
        NavMesh* mesh = scene->getNavMesh();
        ASSERT_TRUE(registered(mesh, agent));
        EXPECT_FALSE(agent->isOnOffMeshLink());
        EXPECT_EQ(c.paused ? 0 : 1, agent->getState());
        EXPECT_EQ(c.paused ? DT_CROWDAGENT_STATE_INVALID : DT_CROWDAGENT_STATE_WALKING,
                  crowdRecord(mesh, agent)->state);

        // It walks where it is sent, back the way it came.
        const Vec3 start = worldPosition(node);
        agent->move(Vec3(2, 0, 1));
        for (int i = 0; i < 40; ++i) {
            frame(1.0f / 30.0f);
        }
        EXPECT_GT(worldPosition(node).distance(start), 1.0f);
        EXPECT_EQ(1, agent->getState());
        node->removeFromParent();
        frame();
    }
}

} // namespace
