/*
 * Tests loading a navigation mesh from a binary set file and an off-mesh connection text file, and
 * the fixed-slot registry of agents and obstacles that the mesh keeps. The NavMeshFiles fixture
 * writes every input under a fresh numbered name in a sandboxed resource folder. A one-tile set
 * file from the test support is the baseline, and cases patch it byte by byte to reach each branch
 * of the loader. Objects from create land in the fixture's autorelease pool, which some tests
 * clear to check reference counts. Obstacle and agent changes reach the Detour tile cache and
 * crowd through add, remove and update, so tests interleave those calls in a set order.
 */
#include "engine/physics/NavMesh.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/physics/NavMeshTileCache.h"
#include "engine/scene/Node.h"
#include "support/FileUtilsSandbox.h"
#include "support/NavMeshFixtures.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using engine::NavMesh;
using engine::NavMeshAgent;
using engine::NavMeshAgentParam;
using engine::NavMeshObstacle;
using testsupport::NavFixtureSpec;
using testsupport::NavSetFile;

namespace {

// Detour keeps getMaxTiles slots whether used or not, and an unused slot has a null header, so
// this counts only the tiles the loader actually added.
int builtTiles(const dtNavMesh* mesh)
{
    int count = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        if (tile != nullptr && tile->header != nullptr) {
            ++count;
        }
    }
    return count;
}

// The off-mesh connections the built tiles carry.
int connectionsInTiles(const dtNavMesh* mesh)
{
    // Walks the same built tiles and sums their off-mesh connection counts, so a test can see
    // whether connections from the geometry file reached the tiles, including after a tile-cache
    // rebuild.
    int count = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        if (tile != nullptr && tile->header != nullptr) {
            count += tile->header->offMeshConCount;
        }
    }
    return count;
}

// Copies the native bytes of value over four bytes at offset; memcpy checks no bounds, so offset +
// 4 must not exceed the vector's size.
void putInt(std::vector<unsigned char>& bytes, size_t offset, int32_t value)
{
    std::memcpy(bytes.data() + offset, &value, 4);
}

// Each test gets a sandboxed resource folder; the writers below return paths inside it that
// NavMesh::create can read.
class NavMeshFiles : public qelt::test::FileUtilsSandbox
{
protected:
    void SetUp() override
    {
        FileUtilsSandbox::SetUp();
        // Every case in this file patches this one-tile file; the assertion guards the tests that
        // index tiles[0].
        _oneTile = testsupport::buildNavSetFile(NavFixtureSpec{});
        ASSERT_EQ(1u, _oneTile.tiles.size());
        // A blank line with no connections: the geometry file is required and an empty one is
        // refused, so this is the smallest geometry that loads.
        _geomPath = writeGeometry("\n");
    }

    std::string writeSet(const std::vector<unsigned char>& bytes)
    {
        // The running counter gives each written file a new name, so a case never reads a file
        // left by an earlier case.
        const std::string path = resourcePath("set" + std::to_string(_files++) + ".bin");
        testsupport::writeBytes(path, bytes);
        return path;
    }

    std::string writeGeometry(const std::string& text)
    {
        const std::string path = resourcePath("geom" + std::to_string(_files++) + ".txt");
        testsupport::writeText(path, text);
        return path;
    }

    // Holds the reference create gives each object; clearing it drops those references, which is
    // how the reference-count checks isolate what the mesh itself holds.
    engine::AutoreleasePool _pool;
    NavSetFile _oneTile;
    std::string _geomPath;
    int _files = 0;
};

} // namespace

TEST_F(NavMeshFiles, ChecksTheSetFileHeaderAndRecords)
{
    const std::vector<unsigned char> good = _oneTile.bytes();
    // The single tile's compressed layer; its size is used below to forge record sizes that are
    // one past the end or just short.
    const std::vector<unsigned char>& layer = _oneTile.tiles[0].data;
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool loads;
        int tiles;
    };
    std::vector<Case> cases;
    // loads says whether create returns a mesh at all, tiles how many tiles that mesh built; a bad
    // header refuses the file, while a bad record only drops tiles.
    cases.push_back({"a generated file", good, true, 1});
    cases.push_back({"wrong magic", good, false, 0});
    cases.back().bytes[0] ^= 0xFF;
    cases.push_back({"version 2", good, false, 0});
    putInt(cases.back().bytes, 4, 2);
    // One byte short of the 92 that the next case accepts: a cut header refuses the file, but a
    // full header followed by nothing loads as a mesh with no tiles.
    cases.push_back({"shorter than the header", std::vector<unsigned char>(good.begin(), good.begin() + 91), false, 0});
    cases.push_back({"only the header", std::vector<unsigned char>(good.begin(), good.begin() + 92), true, 0});
    cases.push_back({"a record past the end", good, true, 0});
    // The record's size field sits four bytes into the record; claiming one byte more than the
    // file holds drops the tile instead of failing the load.
    putInt(cases.back().bytes, 92 + 4, static_cast<int32_t>(layer.size() + 1));
    cases.push_back({"a negative size", good, true, 0});
    putInt(cases.back().bytes, 92 + 4, -8);
    // 96 bytes keeps only the first four bytes of the record header, so the size field cannot be
    // read and the tile list ends.
    cases.push_back({"a record header cut short", std::vector<unsigned char>(good.begin(), good.begin() + 96), true, 0});
    cases.push_back({"negative maxObstacles", good, false, 0});
    // Header fields such as maxObstacles, tile width and walkable radius are checked before any
    // tile is read, so each of these cases yields no mesh.
    putInt(cases.back().bytes, 88, -1);
    cases.push_back({"a huge maxObstacles", good, false, 0});
    putInt(cases.back().bytes, 88, 1 << 30);
    cases.push_back({"a tile width of zero", good, false, 0});
    putInt(cases.back().bytes, 24, 0);
    cases.push_back({"a walkable radius of zero", good, false, 0});
    putInt(cases.back().bytes, 72, 0);
    cases.push_back({"more tiles and polygons than 32-bit references hold", good, false, 0});
    putInt(cases.back().bytes, 36, 1 << 26);
    cases.push_back({"tiles far smaller than an agent", good, false, 0});
    {
        // This field is a float, so the bytes are copied from a float rather than written with
        // putInt.
        const float tiny = 1e-6f;
        std::memcpy(cases.back().bytes.data() + 52, &tiny, 4);
    }
    cases.push_back({"a huge tile-cache maxTiles", good, false, 0});
    putInt(cases.back().bytes, 84, 0x7FFFFFFF);
    cases.push_back({"a record that is not a layer", good, true, 0});
    // Flips the first byte of the record's data, which follows the eight-byte record header, so
    // the data no longer decompresses as a layer.
    cases.back().bytes[92 + 8] ^= 0xFF;
    cases.push_back({"a layer whose compressed data is cut", good, true, 0});
    // Drops the last four bytes and shrinks the recorded size to match, so the record stays inside
    // the file but its compressed stream is cut.
    cases.back().bytes.resize(good.size() - 4);
    putInt(cases.back().bytes, 92 + 4, static_cast<int32_t>(layer.size() - 4));
    {
        // Tile count 3, the second record of size 0: the list ends there with one tile.
        std::vector<unsigned char> bytes = good;
        // The tile count at offset 8 is raised to cover the two appended records; the empty second
        // record ends reading, so the third record is never built.
        putInt(bytes, 8, 3);
        NavSetFile::appendRecord(bytes, 2, 0, {});
        NavSetFile::appendRecord(bytes, 3, static_cast<int32_t>(layer.size()), layer);
        cases.push_back({"tile count 3 with an empty second record", bytes, true, 1});
    }
    {
        std::vector<unsigned char> bytes = good;
        putInt(bytes, 8, 1000);
        // A count far past the single record: reading stops at the end of the data rather than
        // failing, so the one real tile still builds.
        cases.push_back({"a tile count beyond the records", bytes, true, 1});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMesh* mesh = NavMesh::create(writeSet(c.bytes), _geomPath);
        // On a mesh, the crowd and query exist and both slot vectors are allocated up front at
        // full size, MAX_AGENTS for agents and the set file's 128 for obstacles, even when no tile
        // built.
        ASSERT_EQ(c.loads, mesh != nullptr);
        if (mesh != nullptr) {
            EXPECT_EQ(c.tiles, builtTiles(mesh->getDetourNavMesh()));
            EXPECT_NE(nullptr, mesh->getCrowd());
            EXPECT_NE(nullptr, mesh->getNavMeshQuery());
            EXPECT_EQ(static_cast<size_t>(NavMesh::MAX_AGENTS), mesh->getAgents().size());
            EXPECT_EQ(128u, mesh->getObstacles().size());
        }
    }
    // A missing file and an empty file are both refused outright, before any header check.
    EXPECT_EQ(nullptr, NavMesh::create(resourcePath("missing.bin"), _geomPath));
    EXPECT_EQ(nullptr, NavMesh::create(writeSet({}), _geomPath));
}

TEST_F(NavMeshFiles, ReadsOffMeshConnectionRows)
{
    // A connection row: start x y z, end x y z, radius, direction, area, flags; the double blank
    // shows that runs of blanks separate fields.
    const std::string full = "c 1 2 3  4 5 6 0.5 1 7 9";
    std::string many;
    for (int i = 0; i < 300; ++i) {
        // Each row's start x is its index, so the last kept connection can be identified by its
        // first coordinate.
        many += "c " + std::to_string(i) + " 0 0  1 0 0 0.5 0 0 0\n";
    }
    struct Case
    {
        const char* name;
        std::string text;
        int count;
        float startX; // of the first connection
        float radius;
        int direction, area, flags;
    };
    // Fields missing from the end of a row read as zero, so "comment" counts as a connection of
    // zeros; rows are taken at most 511 characters at a time, so text past that starts a new row,
    // and 300 rows keep only the first 256.
    const Case cases[] = {
        {"a full row", full + "\n", 1, 1, 0.5f, 1, 7, 9},
        {"leading blanks and blank lines", "\n\n \t  " + full + "\n", 1, 1, 0.5f, 1, 7, 9},
        {"carriage returns anywhere", "\r\n\r" + full + "\r\n", 1, 1, 0.5f, 1, 7, 9},
        {"no final newline", full, 1, 1, 0.5f, 1, 7, 9},
        {"a row ending after the direction", "c 1 2 3 4 5 6 0.5 1\n", 1, 1, 0.5f, 1, 0, 0},
        {"other rows are ignored", "v 1 2 3\nf 1 2 3\n# c\n" + full + "\n", 1, 1, 0.5f, 1, 7, 9},
        {"any row starting with c counts", "comment\n", 1, 0, 0.0f, 0, 0, 0},
        {"a row of 511 characters ends there", "x" + std::string(510, 'y') + full + "\n", 1, 1, 0.5f, 1, 7, 9},
        {"a row of exactly 511 characters", "c" + std::string(510, ' ') + "\n" + full + "\n", 2, 0, 0.0f, 0, 0, 0},
        {"300 rows keep 256", many, 256, 0, 0.5f, 0, 0, 0},
        {"no connections", "\n", 0, 0, 0.0f, 0, 0, 0},
    };
    // The set file stays the same across cases; only the geometry text varies.
    const std::string setPath = writeSet(_oneTile.bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMesh* mesh = NavMesh::create(setPath, writeGeometry(c.text));
        ASSERT_NE(nullptr, mesh);
        const engine::OffMeshConnectionSet* geometry = mesh->getGeometry();
        // Asserted rather than expected, so the reads of index 0 below run only when a connection
        // exists.
        ASSERT_EQ(c.count, geometry->count);
        if (c.count > 0) {
            EXPECT_EQ(c.startX, geometry->vertices[0]);
            EXPECT_EQ(c.radius, geometry->radii[0]);
            EXPECT_EQ(c.direction, geometry->directions[0]);
            EXPECT_EQ(c.area, geometry->areas[0]);
            EXPECT_EQ(c.flags, geometry->flags[0]);
        }
    }
    NavMesh* mesh = NavMesh::create(setPath, writeGeometry(full + "\n"));
    ASSERT_NE(nullptr, mesh);
    const float expected[6] = {1, 2, 3, 4, 5, 6};
    // Each connection stores its start then its end, six floats in all, in the order the row gives
    // them.
    EXPECT_EQ(0, std::memcmp(expected, mesh->getGeometry()->vertices, sizeof(expected)));
    NavMesh* last = NavMesh::create(setPath, writeGeometry(many));
    // Index 255 * 6 is the start x of the 256th kept connection, which is row 255: the first 256
    // rows are kept and later ones dropped.
    EXPECT_EQ(255.0f, last->getGeometry()->vertices[255 * 6]);

    // A navigation mesh always needs its geometry file, even without connections.
    EXPECT_EQ(nullptr, NavMesh::create(setPath, resourcePath("missing.txt")));
    // Unlike the blank-line file of the fixture, a file with no text at all is refused.
    EXPECT_EQ(nullptr, NavMesh::create(setPath, writeGeometry("")));
}

TEST_F(NavMeshFiles, AGeneratedMeshOfTwoByTwoTilesLinksItsTiles)
{
    const NavFixtureSpec spec = testsupport::mazeSpec(2, 2);
    const NavSetFile file = testsupport::buildNavSetFile(spec);
    // The set file may carry more records than tiles; only the four tiles of the 2 by 2 grid are
    // required to build.
    ASSERT_GE(file.tiles.size(), 4u);
    NavMesh* mesh = NavMesh::create(writeSet(file.bytes()), _geomPath);
    ASSERT_NE(nullptr, mesh);
    const dtNavMesh* detour = mesh->getDetourNavMesh();
    EXPECT_EQ(4, builtTiles(detour));

    // Every tile links to a neighbour.
    for (int i = 0; i < detour->getMaxTiles(); ++i) {
        const dtMeshTile* tile = detour->getTile(i);
        if (tile == nullptr || tile->header == nullptr) {
            continue;
        }
        SCOPED_TRACE(i);
        bool external = false;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            // Walks each polygon's link list to DT_NULL_LINK; Detour gives links inside a tile
            // side 0xFF, so any other side is a link across a tile border.
            for (unsigned int l = tile->polys[p].firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
                external = external || tile->links[l].side != 0xFF;
            }
        }
        EXPECT_TRUE(external);
    }

    // A path from one corner to the opposite one crosses the tiles and reaches its end.
    dtNavMeshQuery* query = mesh->getNavMeshQuery();
    dtQueryFilter filter;
    // Half-sizes of the box findNearestPoly searches around each point.
    const float extents[3] = {2, 4, 2};
    const float start[3] = {1.0f, 0.0f, 1.0f};
    // One unit in from the far corner of the world the spec describes, mirroring the start one
    // unit in from the origin.
    const float end[3] = {spec.worldWidth() - 1.0f, 0.0f, spec.worldDepth() - 1.0f};
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    float nearest[3];
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(start, extents, &filter, &startRef, nearest)));
    ASSERT_TRUE(dtStatusSucceed(query->findNearestPoly(end, extents, &filter, &endRef, nearest)));
    ASSERT_NE(0u, startRef);
    ASSERT_NE(0u, endRef);
    // Start and end in different tiles force the path across at least one tile border.
    EXPECT_NE(detour->decodePolyIdTile(startRef), detour->decodePolyIdTile(endRef));
    dtPolyRef path[256];
    int count = 0;
    const dtStatus status = query->findPath(startRef, endRef, start, end, &filter, path, &count, 256);
    ASSERT_TRUE(dtStatusSucceed(status));
    // DT_PARTIAL_RESULT would mean findPath stopped at the nearest polygon it could reach instead
    // of endRef.
    EXPECT_FALSE(dtStatusDetail(status, DT_PARTIAL_RESULT));
    EXPECT_EQ(endRef, path[count - 1]);
    // The maze makes the way wind: more than the two polygons of a straight crossing.
    EXPECT_GT(count, 4);
}

TEST_F(NavMeshFiles, NamesATileTooLargeForTheBuildMemory)
{
    NavFixtureSpec spec;
    spec.tileCells = 128;
    spec.cellSize = 0.15f;
    const NavSetFile file = testsupport::buildNavSetFile(spec);
    ASSERT_FALSE(file.tiles.empty());
    testing::internal::CaptureStdout();
    // Stdout is captured to find the message; the mesh is still made with no tiles, since a tile
    // that does not build is named and skipped rather than failing the load.
    NavMesh* mesh = NavMesh::create(writeSet(file.bytes()), _geomPath);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(0, builtTiles(mesh->getDetourNavMesh()));
    EXPECT_NE(std::string::npos, output.find("tile 0 does not build")) << output;
}

TEST_F(NavMeshFiles, RefusesALayerWithAConnectionMarkedOnOneSide)
{
    // The generated floor's layer rebuilt with connection marks changed around one inner cell.
    const auto relayered = [this](const std::function<void(unsigned char* cons, int width, int cell)>& change) {
        std::vector<unsigned char> data = _oneTile.tiles[0].data;
        engine::FastLZCompressor compressor;
        dtTileCacheAlloc alloc;
        dtTileCacheLayer* layer = nullptr;
        EXPECT_TRUE(dtStatusSucceed(
            dtDecompressTileCacheLayer(&alloc, &compressor, data.data(), static_cast<int>(data.size()), &layer)));
        const int width = layer->header->width;
        // Row-major index of the cell at x 10, z 10, an inner cell whose neighbours all lie in the
        // layer.
        const int cell = 10 + 10 * width;
        // Precondition: the cell starts with its low four marks set, so every case clears a mark
        // that exists.
        EXPECT_EQ(0x0F, layer->cons[cell] & 0x0F);
        change(layer->cons, width, cell);
        unsigned char* out = nullptr;
        int size = 0;
        EXPECT_TRUE(dtStatusSucceed(
            dtBuildTileCacheLayer(&compressor, layer->header, layer->heights, layer->areas, layer->cons, &out, &size)));
        NavSetFile file = _oneTile;
        file.tiles[0].data.assign(out, out + size);
        // The output buffer comes from dtBuildTileCacheLayer and is freed with dtFree; the layer
        // is freed through the same allocator that decompressed it.
        dtFree(out);
        dtFreeTileCacheLayer(&alloc, layer);
        return file.bytes();
    };
    struct Case
    {
        const char* name;
        std::function<void(unsigned char*, int, int)> change;
        int tiles;
    };
    // A mark cleared on only one of two neighbouring cells is refused and the tile is skipped;
    // clearing the matching marks on both sides is consistent and the tile builds.
    const Case cases[] = {
        {"the next cell along x lacks the mark back", [](unsigned char* cons, int, int cell) { cons[cell + 1] &= ~1; },
         0},
        {"the cell lacks its mark towards the next row", [](unsigned char* cons, int, int cell) { cons[cell] &= ~2; },
         0},
        {"the previous row lacks its mark towards the cell",
         [](unsigned char* cons, int width, int cell) { cons[cell - width] &= ~2; }, 0},
        {"a connection dropped on both sides",
         [](unsigned char* cons, int, int cell) {
             cons[cell] &= ~4;
             cons[cell + 1] &= ~1;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes = relayered(c.change);
        testing::internal::CaptureStdout();
        NavMesh* mesh = NavMesh::create(writeSet(bytes), _geomPath);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(c.tiles, builtTiles(mesh->getDetourNavMesh()));
        // The refusal message appears exactly when no tile built.
        EXPECT_EQ(c.tiles == 0, output.find("tile 0 is not a sound tile-cache layer") != std::string::npos) << output;
    }
}

TEST_F(NavMeshFiles, RegistersAgentsInFixedSlots)
{
    NavMesh* mesh = NavMesh::create(writeSet(_oneTile.bytes()), _geomPath);
    ASSERT_NE(nullptr, mesh);
    std::vector<NavMeshAgent*> agents;
    // One more than MAX_AGENTS, so the last add meets a full slot array.
    for (int i = 0; i < NavMesh::MAX_AGENTS + 1; ++i) {
        agents.push_back(NavMeshAgent::create(NavMeshAgentParam{}));
        mesh->addNavMeshAgent(agents.back());
    }
    for (int i = 0; i < NavMesh::MAX_AGENTS; ++i) {
        EXPECT_EQ(agents[static_cast<size_t>(i)], mesh->getAgents()[static_cast<size_t>(i)]);
        EXPECT_EQ(i, agents[static_cast<size_t>(i)]->getAgentID());
        // Two references: the pool's from create and the mesh's; the slot index doubles as the
        // crowd index.
        EXPECT_EQ(2u, agents[static_cast<size_t>(i)]->getReferenceCount());
    }
    // The 129th is neither stored nor retained, and not in the crowd.
    NavMeshAgent* extra = agents.back();
    // A refused agent is not retained and gets no crowd index.
    EXPECT_EQ(1u, extra->getReferenceCount());
    EXPECT_EQ(-1, extra->getAgentID());

    // Freed slots are taken again lowest first.
    mesh->removeNavMeshAgent(agents[40]);
    mesh->removeNavMeshAgent(agents[7]);
    EXPECT_EQ(nullptr, mesh->getAgents()[7]);
    EXPECT_EQ(1u, agents[7]->getReferenceCount());
    EXPECT_EQ(-1, agents[7]->getAgentID());
    // Removal also deactivates the crowd record at the same index.
    EXPECT_FALSE(mesh->getCrowd()->getAgent(7)->active);
    mesh->addNavMeshAgent(extra);
    EXPECT_EQ(extra, mesh->getAgents()[7]);
    EXPECT_EQ(7, extra->getAgentID());
    // Removing an agent that is not registered does nothing.
    mesh->removeNavMeshAgent(agents[40]);
    EXPECT_EQ(1u, agents[40]->getReferenceCount());

    // The update steps the crowd with every registered agent; the mesh holds them until it goes.
    mesh->update(0.1f);
    // Trace: extra holds 2 (pool and mesh) and retain makes 3; clearing the pool drops it to 2 and
    // the mesh to 1, so releasing the mesh destroys it and leaves extra at 1.
    mesh->retain();
    extra->retain();
    _pool.clear();
    EXPECT_EQ(2u, extra->getReferenceCount());
    mesh->release();
    EXPECT_EQ(1u, extra->getReferenceCount());
    extra->release();
}

TEST_F(NavMeshFiles, RegistersObstaclesUpToMaxObstacles)
{
    std::vector<unsigned char> bytes = _oneTile.bytes();
    // maxObstacles at offset 88 set to 0 gives an empty slot vector, so every add is refused
    // without a retain.
    putInt(bytes, 88, 0);
    NavMesh* none = NavMesh::create(writeSet(bytes), _geomPath);
    ASSERT_NE(nullptr, none);
    EXPECT_TRUE(none->getObstacles().empty());
    NavMeshObstacle* obstacle = NavMeshObstacle::create(1.0f, 2.0f);
    none->addNavMeshObstacle(obstacle);
    EXPECT_EQ(1u, obstacle->getReferenceCount());
    EXPECT_EQ(0xFFFFFFFFu, obstacle->getObstacleID());

    // The same bytes reused with two slots; the third add finds no free slot and is refused.
    putInt(bytes, 88, 2);
    NavMesh* two = NavMesh::create(writeSet(bytes), _geomPath);
    ASSERT_NE(nullptr, two);
    NavMeshObstacle* second = NavMeshObstacle::create(1.0f, 2.0f);
    NavMeshObstacle* third = NavMeshObstacle::create(1.0f, 2.0f);
    two->addNavMeshObstacle(obstacle);
    two->addNavMeshObstacle(second);
    two->addNavMeshObstacle(third);
    EXPECT_EQ(obstacle, two->getObstacles()[0]);
    EXPECT_EQ(second, two->getObstacles()[1]);
    EXPECT_EQ(1u, third->getReferenceCount());
    EXPECT_NE(0xFFFFFFFFu, obstacle->getObstacleID());
    // The tile cache reference is given at add time, before any update.
    EXPECT_NE(nullptr, two->getTileCache()->getObstacleByRef(obstacle->getObstacleID()));
    // The tile cache takes the obstacle in at the next update, with no component doing anything.
    two->update(0.1f);
    EXPECT_EQ(DT_OBSTACLE_PROCESSED, two->getTileCache()->getObstacleByRef(obstacle->getObstacleID())->state);

    const uint32_t reference = obstacle->getObstacleID();
    // Removal clears the slot and the ID at once, but the tile cache drops the record only at the
    // next update.
    two->removeNavMeshObstacle(obstacle);
    EXPECT_EQ(nullptr, two->getObstacles()[0]);
    EXPECT_EQ(0xFFFFFFFFu, obstacle->getObstacleID());
    two->update(0.1f);
    EXPECT_EQ(nullptr, two->getTileCache()->getObstacleByRef(reference));
    // The slot freed by the removal is taken by the obstacle refused earlier.
    two->addNavMeshObstacle(third);
    EXPECT_EQ(third, two->getObstacles()[0]);
}

// The kept inputs of the set-file fuzz target (tests/fuzz/corpus/navmeshset) that are plain generated files, of one
// and of four tiles: they load as the meshes they were made from. When QELT_WRITE_NAVMESH_SEEDS names a folder they
// are also written there, to renew the kept files after a change of the generator.
TEST_F(NavMeshFiles, TheGeneratedFuzzSeedsLoad)
{
    NavFixtureSpec small;
    small.tileCells = 16;
    // The four-tile seed is the small spec on a 2 by 2 grid with one wall and only 4 obstacle
    // slots; the one-tile seed keeps the default 128.
    NavFixtureSpec four = small;
    four.tilesX = 2;
    four.tilesZ = 2;
    four.walls.push_back({1.0f, 3.0f, 8.0f, 3.4f});
    four.maxObstacles = 4;
    struct Seed
    {
        const char* file;
        const NavFixtureSpec& spec;
        int tiles;
        size_t obstacleSlots;
    };
    const Seed seeds[] = {{"one-tile.bin", small, 1, 128}, {"four-tiles.bin", four, 4, 4}};
    const char* folder = std::getenv("QELT_WRITE_NAVMESH_SEEDS");
    for (const Seed& seed : seeds) {
        SCOPED_TRACE(seed.file);
        const std::vector<unsigned char> bytes = testsupport::buildNavSetFile(seed.spec).bytes();
        // Seeds are written out only when the variable is set; either way they are loaded from the
        // sandbox copy.
        if (folder != nullptr) {
            testsupport::writeBytes(std::string(folder) + "/" + seed.file, bytes);
        }
        NavMesh* mesh = NavMesh::create(writeSet(bytes), _geomPath);
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(seed.tiles, builtTiles(mesh->getDetourNavMesh()));
        EXPECT_EQ(seed.obstacleSlots, mesh->getObstacles().size());
    }
}

TEST_F(NavMeshFiles, SkipsConnectionRowsThatAreNotFiniteNumbers)
{
    // The valid row, placed after each bad one; its values are checked to be the only ones stored.
    const std::string sound = "c 1 0 1  4 0 4 0.5 1 0 1\n";
    struct Case
    {
        const char* name;
        std::string rows;
    };
    const Case cases[] = {
        {"a start coordinate that is not a number", "c nan 0 1  4 0 4\n"},
        {"an infinite end coordinate", "c 1 0 1  4 0 inf 0.5 1 0 1\n"},
        {"a radius that is not a number", "c 1 0 1  4 0 4 nan 1 0 1\n"},
        {"an infinite radius", "c 1 0 1  4 0 4 -inf 1 0 1\n"},
    };
    const std::string setPath = writeSet(_oneTile.bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout();
        // Rows are counted from zero, so after the leading blank line the bad row is row 1, as the
        // expected message names it.
        NavMesh* mesh = NavMesh::create(setPath, writeGeometry("\n" + c.rows + sound));
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_NE(nullptr, mesh);
        // The sound row is the only connection, in the first slot.
        const engine::OffMeshConnectionSet* geometry = mesh->getGeometry();
        ASSERT_EQ(1, geometry->count);
        EXPECT_EQ(1.0f, geometry->vertices[0]);
        // Index 5 is the end z of the first connection, proving the valid row filled slot 0 and
        // not a later one.
        EXPECT_EQ(4.0f, geometry->vertices[5]);
        EXPECT_EQ(0.5f, geometry->radii[0]);
        EXPECT_NE(std::string::npos, output.find("row 1 is a connection whose coordinates or radius are not finite"))
            << output;
        // The tiles carry it: a rebuild around an obstacle hands it on again.
        NavMeshObstacle* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
        mesh->addNavMeshObstacle(obstacle);
        mesh->update(0.1f);
        EXPECT_EQ(1, connectionsInTiles(mesh->getDetourNavMesh()));
        mesh->removeNavMeshObstacle(obstacle);
    }
}

TEST_F(NavMeshFiles, AReloadReplacesTheMeshWholeOrLeavesItAsItWas)
{
    std::vector<unsigned char> eightSlots = _oneTile.bytes();
    // Eight obstacle slots mark the other set file, so a case can tell which file the mesh now
    // holds.
    putInt(eightSlots, 88, 8);
    const std::string firstSet = writeSet(_oneTile.bytes());
    const std::string otherSet = writeSet(eightSlots);
    const std::string badSet = writeSet({1, 2, 3});
    const std::string oneLink = writeGeometry("c 1 0 1  4 0 4 0.5 1 0 1\n");
    const std::string twoLinks = writeGeometry("c 1 0 1  4 0 4 0.5 1 0 1\nc 8 0 8  6 0 6 0.5 1 0 1\n");
    const std::string missing = resourcePath("missing.txt");
    struct Case
    {
        const char* name;
        std::function<bool(NavMesh*)> reload;
        bool succeeds;
        size_t obstacleSlots;
        int connections;
    };
    // A failing reload keeps the first files' 128 slots and one connection, and below the same
    // dtNavMesh object, so nothing is half replaced.
    const Case cases[] = {
        {"both files read again", [](NavMesh* mesh) { return mesh->read(); }, true, 128, 1},
        {"other files", [&](NavMesh* mesh) { return mesh->initWithFilePath(otherSet, twoLinks); }, true, 8, 2},
        {"a set file that fails", [&](NavMesh* mesh) { return mesh->initWithFilePath(badSet, twoLinks); }, false, 128,
         1},
        {"a geometry file that fails", [&](NavMesh* mesh) { return mesh->initWithFilePath(otherSet, missing); },
         false, 128, 1},
        {"the geometry file alone", [](NavMesh* mesh) { return mesh->loadGeomFile(); }, true, 128, 1},
        {"the set file alone", [](NavMesh* mesh) { return mesh->loadNavMeshFile(); }, true, 128, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMesh* mesh = NavMesh::create(firstSet, oneLink);
        ASSERT_NE(nullptr, mesh);
        engine::Node* walker = engine::Node::create();
        walker->setPosition3D(engine::Vec3(2, 0, 2));
        NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam{});
        walker->addComponent(agent);
        mesh->addNavMeshAgent(agent);
        engine::Node* post = engine::Node::create();
        post->setPosition3D(engine::Vec3(5, 0, 2));
        NavMeshObstacle* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
        post->addComponent(obstacle);
        mesh->addNavMeshObstacle(obstacle);
        // The first update hands the components to the crowd and tile cache; the second follows
        // the pause so the paused state is in place before the reload.
        mesh->update(0.1f);
        agent->pause();
        mesh->update(0.1f);
        const dtNavMesh* before = mesh->getDetourNavMesh();
        // Counts taken before the reload must match after it: re-registering with the new crowd
        // and tile cache neither retains nor releases the components.
        const unsigned int agentReferences = agent->getReferenceCount();
        const unsigned int obstacleReferences = obstacle->getReferenceCount();

        EXPECT_EQ(c.succeeds, c.reload(mesh));
        if (!c.succeeds) {
            EXPECT_EQ(before, mesh->getDetourNavMesh());
        }
        EXPECT_EQ(c.obstacleSlots, mesh->getObstacles().size());
        EXPECT_EQ(c.connections, mesh->getGeometry()->count);
        // The components are registered with what the mesh holds now.
        EXPECT_EQ(agent, mesh->getAgents()[0]);
        ASSERT_NE(-1, agent->getAgentID());
        const dtCrowdAgent* record = mesh->getCrowd()->getAgent(agent->getAgentID());
        ASSERT_NE(nullptr, record);
        EXPECT_TRUE(record->active);
        EXPECT_NEAR(2.0f, record->npos[0], 1e-3f);
        EXPECT_EQ(obstacle, mesh->getObstacles()[0]);
        EXPECT_NE(nullptr, mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID()));
        EXPECT_EQ(agentReferences, agent->getReferenceCount());
        EXPECT_EQ(obstacleReferences, obstacle->getReferenceCount());

        // A paused agent stays paused in the new crowd; the obstacle moves, and its tiles are rebuilt with the
        // connections the mesh holds now.
        mesh->update(0.1f);
        // The reloaded crowd record carries the paused state; the value expected is the crowd
        // agent state the test compares against.
        EXPECT_EQ(0, mesh->getCrowd()->getAgent(agent->getAgentID())->state);
        // Moving the post re-creates its obstacle, which rebuilds its tiles with the current
        // connection count, one or two depending on the case.
        post->setPosition3D(engine::Vec3(6, 0, 3));
        for (int i = 0; i < 3; ++i) {
            mesh->update(0.1f);
        }
        EXPECT_EQ(c.connections, connectionsInTiles(mesh->getDetourNavMesh()));
        agent->move(engine::Vec3(8, 0, 8));
        for (int i = 0; i < 20; ++i) {
            mesh->update(0.1f);
        }
        // Two seconds of updates must carry the node more than one unit, so the new crowd drives
        // the node's position.
        EXPECT_GT(walker->getPosition3D().distance(engine::Vec3(2, 0, 2)), 1.0f);
        // Both are removed so the next case's mesh starts from empty slots.
        mesh->removeNavMeshAgent(agent);
        mesh->removeNavMeshObstacle(obstacle);
    }
}

TEST_F(NavMeshFiles, RefusedAgentsAndObstaclesTakeNoSlot)
{
    NavMesh* mesh = NavMesh::create(writeSet(_oneTile.bytes()), _geomPath);
    ASSERT_NE(nullptr, mesh);
    // The crowd filled from outside the registry.
    dtCrowdAgentParams params{};
    params.radius = 0.5f;
    params.height = 2.0f;
    const float position[3] = {2, 0, 2};
    // Crowd agents added directly fill every crowd index while the mesh's slots stay empty.
    for (int i = 0; i < NavMesh::MAX_AGENTS; ++i) {
        ASSERT_NE(-1, mesh->getCrowd()->addAgent(position, &params));
    }
    NavMeshAgent* agent = NavMeshAgent::create(NavMeshAgentParam{});
    // The crowd refuses the agent, so the mesh leaves slot 0 empty and does not retain it: slots
    // hold only agents the crowd took.
    mesh->addNavMeshAgent(agent);
    EXPECT_EQ(nullptr, mesh->getAgents()[0]);
    EXPECT_EQ(1u, agent->getReferenceCount());

    // The tile cache takes 64 requests between two updates; the 65th obstacle is registered all the same and waits
    // in the mesh, which hands it to the tile cache once the queue has room again.
    std::vector<NavMeshObstacle*> obstacles;
    // 65 obstacles fit the 128 slots, but only 64 requests fit the tile cache queue before an
    // update.
    for (int i = 0; i < 65; ++i) {
        obstacles.push_back(NavMeshObstacle::create(0.5f, 1.0f));
        mesh->addNavMeshObstacle(obstacles.back());
    }
    EXPECT_EQ(obstacles[63], mesh->getObstacles()[63]);
    EXPECT_EQ(obstacles[64], mesh->getObstacles()[64]);
    // Still two references: the pending obstacle is retained by its slot like any other.
    EXPECT_EQ(2u, obstacles[64]->getReferenceCount());
    EXPECT_EQ(0xFFFFFFFFu, obstacles[64]->getObstacleID());
    ASSERT_EQ(1u, mesh->getPendingObstacleAdditions().size());
    // The update empties the queue first and then hands the pending obstacle over.
    mesh->update(0.1f);
    EXPECT_TRUE(mesh->getPendingObstacleAdditions().empty());
    EXPECT_NE(nullptr, mesh->getTileCache()->getObstacleByRef(obstacles[64]->getObstacleID()));
    // Taken out before the queue took it in, an obstacle simply leaves the pending additions.
    NavMeshObstacle* late = NavMeshObstacle::create(0.5f, 1.0f);
    // 64 removals fill the queue again, so the next add has to wait in the pending additions.
    for (int i = 0; i < 64; ++i) {
        mesh->removeNavMeshObstacle(obstacles[static_cast<size_t>(i)]);
    }
    mesh->addNavMeshObstacle(late);
    ASSERT_EQ(1u, mesh->getPendingObstacleAdditions().size());
    mesh->removeNavMeshObstacle(late);
    EXPECT_TRUE(mesh->getPendingObstacleAdditions().empty());
    // Removed while pending, the obstacle leaves both its slot and the pending list, and its count
    // falls back to the pool's one.
    EXPECT_EQ(1u, late->getReferenceCount());
}

TEST_F(NavMeshFiles, AnObstacleIsRecreatedOnlyWhenItsNodeMoves)
{
    NavMesh* mesh = NavMesh::create(writeSet(_oneTile.bytes()), _geomPath);
    ASSERT_NE(nullptr, mesh);
    engine::Node* node = engine::Node::create();
    node->setPosition3D(engine::Vec3(4.0f, 0.0f, 4.0f));
    NavMeshObstacle* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
    node->addComponent(obstacle);
    mesh->addNavMeshObstacle(obstacle);
    mesh->update(0.1f);
    const uint32_t reference = obstacle->getObstacleID();
    ASSERT_NE(0xFFFFFFFFu, reference);

    struct Step
    {
        const char* name;
        engine::Vec3 position;
        float radius;
        bool recreated;
    };
    // A move of a hundred-thousandth of a unit does not re-create the obstacle, while a real move
    // or a new radius does.
    const Step steps[] = {
        {"resting", {4.0f, 0.0f, 4.0f}, 0.5f, false},
        {"a rounding error", {4.00001f, 0.0f, 3.99999f}, 0.5f, false},
        {"a move along x only", {4.5f, 0.0f, 4.0f}, 0.5f, true},
        {"resting again", {4.5f, 0.0f, 4.0f}, 0.5f, false},
        {"a new radius", {4.5f, 0.0f, 4.0f}, 0.7f, true},
    };
    uint32_t last = reference;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        node->setPosition3D(step.position);
        obstacle->setRadius(step.radius);
        mesh->update(0.1f);
        // A changed ID is how a re-creation shows: the tile cache gives the new obstacle a new
        // reference.
        EXPECT_EQ(step.recreated, obstacle->getObstacleID() != last);
        last = obstacle->getObstacleID();
        const dtTileCacheObstacle* record = mesh->getTileCache()->getObstacleByRef(last);
        ASSERT_NE(nullptr, record);
        EXPECT_NEAR(step.position.x, record->cylinder.pos[0], 1e-4f);
        EXPECT_EQ(step.radius, record->cylinder.radius);
    }
}

TEST_F(NavMeshFiles, ANewObstacleRadiusReachesTheTileCacheOnlyWhenTheNodeDrivesTheObstacle)
{
    NavMesh* mesh = NavMesh::create(writeSet(_oneTile.bytes()), _geomPath);
    ASSERT_NE(nullptr, mesh);
    struct Case
    {
        int flag;
        float recordRadius;
        float componentRadius;
    };
    // Driven by its node, the obstacle is re-created with the new radius; otherwise the tile cache keeps the old
    // one, and an obstacle that drives its node hands the old radius back to the component.
    const Case cases[] = {
        {NavMeshObstacle::NONE, 0.5f, 0.8f},
        {NavMeshObstacle::NODE_TO_OBSTACLE, 0.8f, 0.8f},
        {NavMeshObstacle::OBSTACLE_TO_NODE, 0.5f, 0.5f},
        {NavMeshObstacle::BOTH, 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        engine::Node* node = engine::Node::create();
        node->setPosition3D(engine::Vec3(4.0f, 0.0f, 4.0f));
        NavMeshObstacle* obstacle = NavMeshObstacle::create(0.5f, 1.0f);
        node->addComponent(obstacle);
        // The sync flag is set after the component is on its node and before the mesh takes it.
        obstacle->setSyncFlag(c.flag);
        mesh->addNavMeshObstacle(obstacle);
        mesh->update(0.1f);
        const uint32_t reference = obstacle->getObstacleID();
        ASSERT_NE(0xFFFFFFFFu, reference);

        obstacle->setRadius(0.8f);
        // Stored only: the tile cache learns it at the next frame, if at all.
        EXPECT_EQ(0.5f, mesh->getTileCache()->getObstacleByRef(reference)->cylinder.radius);
        for (int frame = 0; frame < 3; ++frame) {
            mesh->update(0.1f);
        }
        const dtTileCacheObstacle* record = mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID());
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(c.recordRadius, record->cylinder.radius);
        EXPECT_EQ(c.componentRadius, obstacle->getRadius());
        // The ID changes exactly when the record took the new radius, so a new radius reaches the
        // tile cache only by re-creating the obstacle.
        EXPECT_EQ(c.recordRadius != 0.5f, obstacle->getObstacleID() != reference);
        mesh->removeNavMeshObstacle(obstacle);
    }
}
