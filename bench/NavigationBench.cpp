// Navigation costs on a generated maze of 2 × 2 tiles (rows of walls with gaps at alternating ends).
// - FindPath: NavMesh::findPath (corridor, then walking it in half-unit steps) against the raw Detour pair
//   findPath + findStraightPath over the same start and end points, as queries per second and their ratio.
// - CrowdUpdate: NavMesh::update with 128 walking agents (their syncs in and out around the crowd step and the tile
//   cache's update) against the raw dtCrowd::update of the same crowd, as frames per second and their ratio.
// - DebugDraw: a frame of NavMesh::debugDraw (the layers collected, uploaded and queued, then rendered on the
//   recording backend) against Detour's own walk of the mesh into a drawer that only counts vertices, as frame
//   times and their ratio, with the vertices per frame.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

#include "support/NavMeshFixtures.h"
#include "support/RecordingBackend.h"
#include "support/TempHome.h"

#include <recastnavigation/DebugDraw.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourDebugDraw.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using engine::NavMesh;
using engine::Vec3;
using Clock = std::chrono::steady_clock;

// Writes a 2 × 2 maze nav set and a geometry file holding one newline into the temporary home,
// then loads them. The mesh is retained so it outlives the caller's autorelease pool; the caller
// releases it. Returns null when loading fails.
NavMesh* loadMaze(qelt::test::TempHome& home, testsupport::NavFixtureSpec* spec)
{
    *spec = testsupport::mazeSpec(2, 2);
    const std::string setPath = home.path() + "/maze.bin";
    const std::string geomPath = home.path() + "/maze.txt";
    testsupport::writeBytes(setPath, testsupport::buildNavSetFile(*spec).bytes());
    testsupport::writeText(geomPath, "\n");
    NavMesh* mesh = NavMesh::create(setPath, geomPath);
    if (mesh != nullptr) {
        mesh->retain();
    }
    return mesh;
}

// Corner to corner and a few shorter crossings.
std::vector<std::pair<Vec3, Vec3>> queries(const testsupport::NavFixtureSpec& spec)
{
    // Points stay 1 unit in from the edges; the last two pairs start or end at half the width or
    // depth.
    const float w = spec.worldWidth();
    const float d = spec.worldDepth();
    return {{Vec3(1, 0, 1), Vec3(w - 1, 0, d - 1)},
            {Vec3(w - 1, 0, 1), Vec3(1, 0, d - 1)},
            {Vec3(1, 0, d * 0.5f), Vec3(w - 1, 0, d - 1)},
            {Vec3(w * 0.5f, 0, 1), Vec3(w * 0.5f, 0, d * 0.5f)}};
}

// Runs the pairs rounds times with a default filter and returns wall seconds. Extents are the
// half-size of the box searched for the nearest polygon; both result buffers hold 256 entries.
double rawFindPath(dtNavMeshQuery* query, const std::vector<std::pair<Vec3, Vec3>>& pairs, int rounds)
{
    dtQueryFilter filter;
    const float extents[3] = {2, 4, 2};
    dtPolyRef corridor[256];
    float straight[256 * 3];
    unsigned char flags[256];
    dtPolyRef polys[256];
    const Clock::time_point begin = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const auto& [start, end] : pairs) {
            const float s[3] = {start.x, start.y, start.z};
            const float e[3] = {end.x, end.y, end.z};
            dtPolyRef startRef = 0;
            dtPolyRef endRef = 0;
            query->findNearestPoly(s, extents, &filter, &startRef, nullptr);
            query->findNearestPoly(e, extents, &filter, &endRef, nullptr);
            int count = 0;
            query->findPath(startRef, endRef, s, e, &filter, corridor, &count, 256);
            int corners = 0;
            query->findStraightPath(s, e, corridor, count, straight, flags, polys, &corners, 256, 0);
            benchmark::DoNotOptimize(corners);
        }
    }
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

void FindPath(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    qelt::test::TempHome home;
    testsupport::NavFixtureSpec spec;
    NavMesh* mesh = loadMaze(home, &spec);
    if (mesh == nullptr) {
        state.SkipWithError("the maze does not load");
        return;
    }
    const auto pairs = queries(spec);
    std::vector<Vec3> points;
    points.reserve(4096);
    double engineSeconds = 0;
    size_t smoothed = 0;
    for (auto _ : state) {
        // Only the query calls are timed, so the framework's loop overhead stays out of
        // engineSeconds.
        const Clock::time_point begin = Clock::now();
        for (const auto& [start, end] : pairs) {
            points.clear();
            mesh->findPath(start, end, points);
            smoothed += points.size();
        }
        engineSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    // Iterations × 4 pairs; the raw run below uses the same number of rounds, so both rates share
    // this count.
    const double count = static_cast<double>(state.iterations() * pairs.size());
    const double rawSeconds = rawFindPath(mesh->getNavMeshQuery(), pairs, static_cast<int>(state.iterations()));
    state.counters["queries_per_s"] = count / engineSeconds;
    state.counters["raw_queries_per_s"] = count / rawSeconds;
    // Above 1 means the engine path takes longer than the raw pair.
    state.counters["engine_to_raw_time"] = engineSeconds / rawSeconds;
    // Mean number of points the engine returns per query.
    state.counters["points_per_query"] = static_cast<double>(smoothed) / count;
    mesh->release();
}
BENCHMARK(FindPath)->Unit(benchmark::kMicrosecond);

void CrowdUpdate(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    qelt::test::TempHome home;
    testsupport::NavFixtureSpec spec;
    NavMesh* mesh = loadMaze(home, &spec);
    if (mesh == nullptr) {
        state.SkipWithError("the maze does not load");
        return;
    }
    std::vector<engine::Node*> nodes;
    // Agents sit on a 16-column grid: i = 17 gives x = 2.1, z = 1.35. Each node is retained and
    // released at the end.
    for (int i = 0; i < NavMesh::MAX_AGENTS; ++i) {
        engine::Node* node = engine::Node::create();
        node->retain();
        const float x = 1.0f + static_cast<float>(i % 16) * 1.1f;
        const float z = 1.0f + static_cast<float>(i / 16) * 0.35f;
        node->setPosition3D(Vec3(x, 0, z));
        engine::NavMeshAgent* agent = engine::NavMeshAgent::create(engine::NavMeshAgentParam{});
        node->addComponent(agent);
        mesh->addNavMeshAgent(agent);
        // The destination mirrors x across the maze width and lies near the far depth edge.
        agent->move(Vec3(spec.worldWidth() - x, 0, spec.worldDepth() - 1.0f - z * 0.1f));
        nodes.push_back(node);
    }
    // Let the move requests reach the crowd and the agents get going.
    for (int i = 0; i < 10; ++i) {
        mesh->update(1.0f / 60.0f);
    }
    double engineSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        mesh->update(1.0f / 60.0f);
        engineSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    const Clock::time_point begin = Clock::now();
    // The raw steps run on the same crowd after the engine's steps, with the same count.
    for (int64_t i = 0; i < state.iterations(); ++i) {
        mesh->getCrowd()->update(1.0f / 60.0f, nullptr);
    }
    const double rawSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = frames / engineSeconds;
    state.counters["raw_frames_per_s"] = frames / rawSeconds;
    state.counters["engine_to_raw_time"] = engineSeconds / rawSeconds;
    for (engine::Node* node : nodes) {
        node->release();
    }
    mesh->release();
}
BENCHMARK(CrowdUpdate)->Unit(benchmark::kMicrosecond);

// The reference drawer: Detour's walk of the mesh with nothing done per vertex but counting it.
struct CountingDraw : duDebugDraw
{
    void depthMask(bool) override {}
    void texture(bool) override {}
    void begin(duDebugDrawPrimitives, float) override {}
    void vertex(const float*, unsigned int) override { ++vertices; }
    void vertex(float, float, float, unsigned int) override { ++vertices; }
    void vertex(const float*, unsigned int, const float*) override { ++vertices; }
    void vertex(float, float, float, unsigned int, float, float) override { ++vertices; }
    void end() override {}
    long vertices = 0;
};

void DebugDraw(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    engine::Renderer renderer;
    renderer.init();
    qelt::test::TempHome home;
    testsupport::NavFixtureSpec spec;
    NavMesh* mesh = loadMaze(home, &spec);
    if (mesh == nullptr) {
        state.SkipWithError("the maze does not load");
        return;
    }
    mesh->setDebugDrawEnable(true);
    double engineSeconds = 0;
    // The whole frame is timed: begin, debug draw, render, end.
    for (auto _ : state) {
        const Clock::time_point begin = Clock::now();
        renderer.beginFrame();
        mesh->debugDraw(&renderer);
        renderer.render();
        renderer.endFrame();
        engineSeconds += std::chrono::duration<double>(Clock::now() - begin).count();
    }
    CountingDraw counting;
    const Clock::time_point begin = Clock::now();
    for (int64_t i = 0; i < state.iterations(); ++i) {
        // Draws off-mesh connections and the query's closed list.
        duDebugDrawNavMeshWithClosedList(&counting, *mesh->getDetourNavMesh(), *mesh->getNavMeshQuery(),
                                         DU_DRAWNAVMESH_OFFMESHCONS | DU_DRAWNAVMESH_CLOSEDLIST);
    }
    const double rawSeconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_us"] = engineSeconds / frames * 1e6;
    state.counters["raw_walk_us"] = rawSeconds / frames * 1e6;
    state.counters["engine_to_raw_time"] = engineSeconds / rawSeconds;
    // Vertex count of the mesh's own debug-draw buffer as left by the last frame.
    state.counters["vertices_per_frame"] = static_cast<double>(mesh->getDebugDraw().getVertices().size());
    mesh->release();
    // A Director, if one was made during the run, is ended and given one main-loop pass.
    if (engine::Director* director = engine::Director::getInstanceIfMade()) {
        director->end();
        director->mainLoop();
    }
}
BENCHMARK(DebugDraw)->Unit(benchmark::kMicrosecond);

} // namespace
