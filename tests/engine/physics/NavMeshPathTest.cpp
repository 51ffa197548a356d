/*
 * Checks NavMesh path helpers: the inRange test, corridor fixups for visited polygons and
 * shortcuts, and findPath over generated fixture meshes. The NavMeshPaths fixture writes a nav set
 * and geometry file per load, numbered from a per-fixture counter, and builds the mesh from them.
 * findPath results are checked for step length, appending, off-mesh connections and a point cap.
 */
#include "engine/physics/NavMesh.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMeshUtils.h"
#include "support/FileUtilsSandbox.h"
#include "support/NavMeshFixtures.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using engine::fixupCorridor;
using engine::fixupShortcuts;
using engine::inRange;
using engine::NavMesh;
using engine::Vec3;

namespace {

using Corridor = std::vector<dtPolyRef>;

class NavMeshPaths : public qelt::test::FileUtilsSandbox
{
protected:
    NavMesh* load(const testsupport::NavFixtureSpec& spec)
    {
        // Both names use the same number, and the counter advances only on the second line, so
        // each load gets a fresh pair of files.
        const std::string setPath = resourcePath("set" + std::to_string(_files) + ".bin");
        const std::string geomPath = resourcePath("geom" + std::to_string(_files++) + ".txt");
        testsupport::writeBytes(setPath, testsupport::buildNavSetFile(spec).bytes());
        testsupport::writeText(geomPath, testsupport::geometryText(spec.links));
        return NavMesh::create(setPath, geomPath);
    }

    engine::AutoreleasePool _pool;
    int _files = 0;
};

} // namespace

TEST(NavMeshPathSteps, InRangeIsStrictHorizontallyAndVertically)
{
    struct Case
    {
        Vec3 b;
        bool inside;
    };
    // a = (1, 1, 1) with radius 1 and height 1. 0.5 across is inside, exactly 1 across is outside,
    // and 0.9 above or below is inside while 1 above is outside.
    const Vec3 a(1, 1, 1);
    const Case cases[] = {
        {{1.5f, 1, 1}, true},   {{2, 1, 1}, false},      {{1, 1, 1.99f}, true}, {{1.6f, 1, 1.8f}, true},
        {{1.8f, 1, 1.8f}, false}, {{1, 1.9f, 1}, true}, {{1, 2, 1}, false},   {{1, 0.1f, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.y << "," << c.b.z);
        EXPECT_EQ(c.inside, inRange(a, c.b, 1.0f, 1.0f));
    }
}

TEST(NavMeshPathSteps, FixupCorridorMergesTheVisitedPolygons)
{
    struct Case
    {
        const char* name;
        Corridor path;
        int capacity;
        Corridor visited;
        Corridor expected;
    };
    // The result starts with the visited polygons after the matched one, last visited first,
    // followed by the corridor from the matched polygon. For path {1,2,3} and visited {1,9,8}, the
    // match is 1 and the result is {8,9,1,2,3}. With no match, the path is unchanged.
    const Case cases[] = {
        {"no visited polygon in the corridor", {1, 2, 3}, 8, {7, 8}, {1, 2, 3}},
        {"a move inside the first polygon", {1, 2, 3}, 8, {1}, {1, 2, 3}},
        {"a move onto the second polygon", {1, 2, 3}, 8, {1, 2}, {2, 3}},
        {"a move along the corridor to its end", {1, 2, 3}, 8, {1, 2, 3}, {3}},
        {"a visited polygon further on wins", {1, 2, 3, 4}, 8, {1, 9, 3}, {3, 4}},
        {"polygons off the corridor go in front, last visited first", {1, 2, 3}, 8, {1, 9, 8}, {8, 9, 1, 2, 3}},
        {"a move that left the corridor keeps its front", {1, 2, 3}, 8, {2, 9}, {9, 2, 3}},
        {"the lowest visited match is taken", {1, 2, 3}, 8, {2, 5, 2, 6}, {6, 2, 5, 2, 3}},
        {"the capacity cuts the kept tail", {1, 2, 3, 4, 5}, 5, {1, 8, 9}, {9, 8, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Corridor path = c.path;
        // The vector grows to 16 so the function can write past the old size up to the capacity,
        // which is at most 8 here.
        path.resize(16, 0);
        // In the capacity case, visited {1,8,9} matches at 1 and puts 9 and 8 in front, and the
        // tail {1,2,3,4,5} is cut to 3 entries, giving 5 in total.
        const int size = fixupCorridor(path.data(), static_cast<int>(c.path.size()), c.capacity, c.visited.data(),
                                       static_cast<int>(c.visited.size()));
        EXPECT_EQ(c.expected, Corridor(path.begin(), path.begin() + size));
    }
}

TEST_F(NavMeshPaths, FixupShortcutsCutsADetourToANeighbourOfTheFirstPolygon)
{
    NavMesh* mesh = load(testsupport::mazeSpec(2, 2));
    ASSERT_NE(nullptr, mesh);
    const dtNavMesh* detour = mesh->getDetourNavMesh();
    // A polygon with a neighbour, and that neighbour.
    dtPolyRef first = 0;
    dtPolyRef neighbour = 0;
    // Stops at the first polygon whose first link points at a real polygon, and builds first from
    // the tile's base ref and the polygon index.
    for (int t = 0; t < detour->getMaxTiles() && neighbour == 0; ++t) {
        const dtMeshTile* tile = detour->getTile(t);
        if (tile == nullptr || tile->header == nullptr) {
            continue;
        }
        for (int p = 0; p < tile->header->polyCount && neighbour == 0; ++p) {
            const unsigned int link = tile->polys[p].firstLink;
            if (link != DT_NULL_LINK && tile->links[link].ref != 0) {
                first = detour->getPolyRefBase(tile) | static_cast<dtPolyRef>(p);
                neighbour = tile->links[link].ref;
            }
        }
    }
    ASSERT_NE(0u, neighbour);
    // These refs are expected not to be neighbours of first, so only the neighbour entry can cause
    // a cut.
    const dtPolyRef a = 0x7FFFFF01;
    const dtPolyRef b = 0x7FFFFF02;
    const dtPolyRef c = 0x7FFFFF03;
    const dtPolyRef d = 0x7FFFFF04;
    const dtPolyRef e = 0x7FFFFF05;
    struct Case
    {
        const char* name;
        Corridor path;
        Corridor expected;
    };
    // Entries between first and the neighbour's last appearance are dropped, checking up to five
    // places past first. Two on, {first,a,neighbour,b} becomes {first,neighbour,b}; six on,
    // nothing changes.
    const Case cases[] = {
        {"fewer than three entries", {first, neighbour}, {first, neighbour}},
        {"the neighbour next in line", {first, neighbour, a, b}, {first, neighbour, a, b}},
        {"the neighbour two on", {first, a, neighbour, b}, {first, neighbour, b}},
        {"the neighbour five on, the last looked at", {first, a, b, c, d, neighbour, e}, {first, neighbour, e}},
        {"the neighbour six on is too far", {first, a, b, c, d, e, neighbour}, {first, a, b, c, d, e, neighbour}},
        {"the furthest neighbour wins", {first, a, neighbour, b, neighbour, c}, {first, neighbour, c}},
        {"a first entry the mesh does not know", {a, b, neighbour, c}, {a, b, neighbour, c}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Corridor path = test.path;
        const int size = fixupShortcuts(path.data(), static_cast<int>(path.size()), mesh->getNavMeshQuery());
        EXPECT_EQ(test.expected, Corridor(path.begin(), path.begin() + size));
    }
}

TEST_F(NavMeshPaths, FindPathWalksTheSurfaceInHalfUnitSteps)
{
    NavMesh* mesh = load(testsupport::NavFixtureSpec{});
    ASSERT_NE(nullptr, mesh);
    // Start and end in one polygon: the start, steps towards the end, and the end.
    std::vector<Vec3> points;
    mesh->findPath(Vec3(4.0f, 0.5f, 4.0f), Vec3(5.2f, 0.5f, 4.0f), points);
    ASSERT_GE(points.size(), 3u);
    EXPECT_NEAR(4.0f, points.front().x, 1e-3f);
    EXPECT_NEAR(5.2f, points.back().x, 1e-3f);
    EXPECT_NEAR(4.0f, points.back().z, 1e-3f);
    // Each step is at most half a unit and stays within 0.3 of the floor's height.
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_LE(points[i].distance(points[i - 1]), 0.5f + 1e-3f);
        EXPECT_NEAR(0.0f, points[i].y, 0.3f) << "on the floor";
    }

    // A second call appends after the first.
    const std::vector<Vec3> first = points;
    mesh->findPath(Vec3(2.0f, 0.0f, 2.0f), Vec3(6.0f, 0.0f, 7.0f), points);
    ASSERT_GT(points.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(0.0f, first[i].distance(points[i])) << i;
    }
    // The new path begins at index first.size(), with the second start point.
    EXPECT_NEAR(2.0f, points[first.size()].x, 1e-3f);
    EXPECT_NEAR(7.0f, points.back().z, 1e-3f);

    // Off the mesh beyond the search extents: nothing.
    points.clear();
    mesh->findPath(Vec3(50.0f, 0.0f, 50.0f), Vec3(4.0f, 0.0f, 4.0f), points);
    // The end is 20 units above the floor, beyond the vertical search extents.
    mesh->findPath(Vec3(4.0f, 0.0f, 4.0f), Vec3(4.0f, 20.0f, 4.0f), points);
    EXPECT_TRUE(points.empty());
}

TEST_F(NavMeshPaths, FindPathJumpsAnOffMeshConnectionFromAnEvenPointCount)
{
    // Two halves of one tile parted by a wall, joined only by a connection over it.
    testsupport::NavFixtureSpec spec;
    // The wall spans the full width from z 4.5 to 5.1, and the link crosses it from z 3.0 to 6.6.
    spec.walls.push_back({0.0f, 4.5f, spec.worldWidth(), 5.1f});
    spec.links.push_back({{4.0f, 0.0f, 3.0f}, {4.0f, 0.0f, 6.6f}, 0.5f, 1, 0, 1});
    NavMesh* mesh = load(spec);
    ASSERT_NE(nullptr, mesh);
    // The geometry file holds exactly one connection.
    ASSERT_EQ(1, mesh->getGeometry()->count);
    for (const Vec3& start : {Vec3(1.0f, 0.0f, 1.5f), Vec3(1.2f, 0.0f, 1.5f)}) {
        SCOPED_TRACE(start.x);
        std::vector<Vec3> points;
        mesh->findPath(start, Vec3(7.0f, 0.0f, 8.0f), points);
        ASSERT_FALSE(points.empty());
        EXPECT_NEAR(8.0f, points.back().z, 1e-3f);
        size_t jump = 0;
        // Surface steps are at most 0.5, so a gap above 1 unit can only be the jump, and the last
        // such gap is kept.
        for (size_t i = 1; i < points.size(); ++i) {
            if (points[i].distance(points[i - 1]) > 1.0f) {
                jump = i;
            }
        }
        ASSERT_NE(0u, jump) << "no jump over the wall";
        // Both starts must reach the jump at an even index, with an even number of points before
        // it.
        EXPECT_EQ(0u, jump % 2) << "points before the jump";
        EXPECT_NEAR(3.0f, points[jump - 1].z, 0.6f);
        EXPECT_NEAR(6.6f, points[jump].z, 0.6f);
    }
}

TEST_F(NavMeshPaths, FindPathStopsAt2048Points)
{
    // Large cells make a long winding maze cheap: far more than 1,024 units of path.
    testsupport::NavFixtureSpec spec = testsupport::mazeSpec(1, 1);
    spec.cellSize = 2.0f;
    spec.cellHeight = 0.2f;
    spec.tileCells = 64;
    spec.tilesX = 3;
    spec.tilesZ = 3;
    spec.agentRadius = 1.0f;
    spec.walls.clear();
    const float width = spec.worldWidth();
    bool gapAtEnd = true;
    // Walls every 24 units across the depth leave a 12-unit gap at alternate ends, so the path
    // snakes back and forth far past the cap.
    for (float z = 24.0f; z < spec.worldDepth() - 12.0f; z += 24.0f) {
        spec.walls.push_back(gapAtEnd ? testsupport::NavWall{0.0f, z - 2.0f, width - 12.0f, z + 2.0f}
                                      : testsupport::NavWall{12.0f, z - 2.0f, width, z + 2.0f});
        gapAtEnd = !gapAtEnd;
    }
    NavMesh* mesh = load(spec);
    ASSERT_NE(nullptr, mesh);
    // The three points already present stay in place; the cap counts only the 2048 points that
    // findPath appends.
    std::vector<Vec3> points(3, Vec3::ZERO);
    mesh->findPath(Vec3(4.0f, 0.0f, 4.0f), Vec3(4.0f, 0.0f, spec.worldDepth() - 4.0f), points);
    EXPECT_EQ(3u + 2048u, points.size());
}
