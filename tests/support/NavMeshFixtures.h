// Navigation test files made on the spot: a flat floor of square tiles with optional walls, built into tile-cache
// layers with Recast, compressed with the engine's FastLZ compressor and written as a tile-cache set file; and the
// geometry text file with its off-mesh connection rows.
#pragma once

#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshTileCache.h"
#include "engine/scene/Node.h"

#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// An axis-aligned block standing on the floor, too tall to climb and too low to walk under: it cuts its footprint out
// of the walkable area.
struct NavWall
{
    // Footprint in world x and z on the floor, which spans 0 to worldWidth by 0 to worldDepth;
    // buildNavSetFile raises it into a box from height 0 to 1.5 with all four sides, so a path can
    // reach it only from the floor.
    float minX, minZ, maxX, maxZ;
};

// One off-mesh connection, used only by geometryText, which writes the fields in declaration
// order; buildNavSetFile does not read the spec's links.
struct NavOffMeshLink
{
    float start[3];
    float end[3];
    float radius;
    int direction;
    int area;
    int flags;
};

struct NavFixtureSpec
{
    // Tile counts along x and z; the tile cache is given room for four layers per tile (tilesX ×
    // tilesZ × 4), while the mesh parameters always allow 256 tiles.
    int tilesX = 1;
    int tilesZ = 1;
    // Cells on a tile's side; the tile cache's 32,000-byte build memory holds tiles of up to about 64.
    int tileCells = 32;
    // With the default 32 cells a tile is 32 × 0.3 = 9.6 world units wide.
    float cellSize = 0.3f;
    float cellHeight = 0.2f;
    // Converted to cells in buildNavSetFile: with the defaults, height ceil(2.0 / 0.2) = 10, climb
    // floor(0.9 / 0.2) = 4 and radius ceil(0.6 / 0.3) = 2 cells.
    float agentHeight = 2.0f;
    float agentRadius = 0.6f;
    float agentClimb = 0.9f;
    // Copied into the tile-cache parameters of the header, where NavSetFile::maxObstacles reads it
    // back.
    int maxObstacles = 128;
    std::vector<NavWall> walls;
    std::vector<NavOffMeshLink> links;

    // Worked example: 32 cells × 0.3 = 9.6, so a 3 × 2 spec covers 28.8 by 19.2 world units.
    float tileSize() const { return static_cast<float>(tileCells) * cellSize; }
    float worldWidth() const { return static_cast<float>(tilesX) * tileSize(); }
    float worldDepth() const { return static_cast<float>(tilesZ) * tileSize(); }
};

// One record of a set file: its compressed layer.
struct NavTileRecord
{
    std::vector<unsigned char> data;
};

struct NavSetFile
{
    // Layout as buildNavSetFile fills it: magic at byte 0, version at 4, tile count at 8 (written
    // by bytes()), dtNavMeshParams at 12 and dtTileCacheParams at 40.
    unsigned char header[engine::NAVMESH_SET_HEADER_SIZE] = {};
    std::vector<NavTileRecord> tiles;

    // The header's tile count is the number of records unless given.
    std::vector<unsigned char> bytes(int tileCount = -1) const
    {
        std::vector<unsigned char> out(header, header + sizeof(header));
        const int32_t count = tileCount < 0 ? static_cast<int32_t>(tiles.size()) : tileCount;
        std::memcpy(out.data() + 8, &count, 4);
        // References are numbered from 1 in record order, so the third record gets 3.
        uint32_t reference = 1;
        for (const NavTileRecord& tile : tiles) {
            appendRecord(out, reference++, static_cast<int32_t>(tile.data.size()), tile.data);
        }
        return out;
    }

    // A record is a 4-byte reference and a 4-byte size, both in native byte order, then the data
    // bytes; because the size is a separate argument, it need not match data.size().
    static void appendRecord(std::vector<unsigned char>& out, uint32_t reference, int32_t size,
                             const std::vector<unsigned char>& data)
    {
        unsigned char record[8];
        std::memcpy(record, &reference, 4);
        std::memcpy(record + 4, &size, 4);
        out.insert(out.end(), record, record + 8);
        out.insert(out.end(), data.begin(), data.end());
    }

    // dtTileCacheParams starts at byte 40, and its maxObstacles field follows eleven 4-byte fields
    // (orig ×3, cs, ch, width, height, three walkable values and maxSimplificationError, then
    // maxTiles), so it sits at 40 + 48 = 88.
    int32_t maxObstacles() const
    {
        int32_t value = 0;
        std::memcpy(&value, header + 88, 4);
        return value;
    }
};

namespace detail {

// Appends eight corners and the triangles that index them. Indices are offset by the existing
// vertex count, so several boxes can share the same two arrays. No bottom face is ever emitted.
inline void addBox(std::vector<float>& vertices, std::vector<int>& triangles, float minX, float minY, float minZ,
                   float maxX, float maxY, float maxZ, bool topOnly)
{
    // After the floor box, for example, base is 8, so the first wall's corners are numbered 8 to
    // 15.
    const int base = static_cast<int>(vertices.size() / 3);
    const float corners[8][3] = {{minX, minY, minZ}, {maxX, minY, minZ}, {maxX, minY, maxZ}, {minX, minY, maxZ},
                                 {minX, maxY, minZ}, {maxX, maxY, minZ}, {maxX, maxY, maxZ}, {minX, maxY, maxZ}};
    for (const auto& corner : corners) {
        vertices.insert(vertices.end(), corner, corner + 3);
    }
    // Counter-clockwise seen from outside, which Recast takes as the upward side for the top face.
    const int top[] = {4, 7, 6, 4, 6, 5};
    // Four side faces with two triangles each, wound so that they face outward.
    const int sides[] = {0, 4, 5, 0, 5, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    for (int index : top) {
        triangles.push_back(base + index);
    }
    if (!topOnly) {
        for (int index : sides) {
            triangles.push_back(base + index);
        }
    }
}

} // namespace detail

// Builds every tile of the spec into compressed layers. The tiles are rasterised with a border of cells beyond their
// edges, as the tile cache needs to mark the portals that link neighbouring tiles.
inline NavSetFile buildNavSetFile(const NavFixtureSpec& spec)
{
    std::vector<float> vertices;
    std::vector<int> triangles;
    // A slab from -0.2 to 0 covering the whole world, emitted with only its top face because that
    // is the only face an agent walks on.
    detail::addBox(vertices, triangles, 0.0f, -0.2f, 0.0f, spec.worldWidth(), 0.0f, spec.worldDepth(), true);
    for (const NavWall& wall : spec.walls) {
        detail::addBox(vertices, triangles, wall.minX, 0.0f, wall.minZ, wall.maxX, 1.5f, wall.maxZ, false);
    }
    const int vertexCount = static_cast<int>(vertices.size() / 3);
    const int triangleCount = static_cast<int>(triangles.size() / 3);

    rcConfig config{};
    config.cs = spec.cellSize;
    config.ch = spec.cellHeight;
    config.walkableSlopeAngle = 45.0f;
    // Height is rounded up so an agent never fits under less than its height, and climb is rounded
    // down so it never climbs more than its step.
    config.walkableHeight = static_cast<int>(std::ceil(spec.agentHeight / config.ch));
    config.walkableClimb = static_cast<int>(std::floor(spec.agentClimb / config.ch));
    config.walkableRadius = static_cast<int>(std::ceil(spec.agentRadius / config.cs));
    // With the default cell size this is 12 / 0.3 = 40 cells.
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = 8 * 8;
    config.mergeRegionArea = 20 * 20;
    config.maxVertsPerPoly = 6;
    config.tileSize = spec.tileCells;
    // With the defaults the border is 2 + 3 = 5 cells, so each heightfield is 32 + 2 × 5 = 42
    // cells square.
    config.borderSize = config.walkableRadius + 3;
    config.width = config.tileSize + config.borderSize * 2;
    config.height = config.tileSize + config.borderSize * 2;

    // Set below the floor's bottom at -0.2 so the whole slab lies inside the grid; the mesh and
    // the cache share this origin.
    const float worldMin[3] = {0.0f, -1.0f, 0.0f};

    NavSetFile file;
    dtNavMeshParams meshParams{};
    dtVcopy(meshParams.orig, worldMin);
    meshParams.tileWidth = spec.tileSize();
    meshParams.tileHeight = spec.tileSize();
    meshParams.maxTiles = 256;
    meshParams.maxPolys = 1 << 14;
    dtTileCacheParams cacheParams{};
    dtVcopy(cacheParams.orig, worldMin);
    cacheParams.cs = config.cs;
    cacheParams.ch = config.ch;
    // The cache's tile size excludes the border: it is the layer area each tile keeps.
    cacheParams.width = spec.tileCells;
    cacheParams.height = spec.tileCells;
    cacheParams.walkableHeight = spec.agentHeight;
    cacheParams.walkableRadius = spec.agentRadius;
    cacheParams.walkableClimb = spec.agentClimb;
    cacheParams.maxSimplificationError = config.maxSimplificationError;
    cacheParams.maxTiles = spec.tilesX * spec.tilesZ * 4;
    cacheParams.maxObstacles = spec.maxObstacles;
    // Magic and version are copied raw in native byte order; the tile count at byte 8 is left for
    // bytes() to fill in.
    const uint32_t magic = engine::NAVMESH_SET_MAGIC;
    const int32_t version = engine::NAVMESH_SET_VERSION;
    std::memcpy(file.header, &magic, 4);
    std::memcpy(file.header + 4, &version, 4);
    std::memcpy(file.header + 12, &meshParams, sizeof(meshParams));
    std::memcpy(file.header + 40, &cacheParams, sizeof(cacheParams));

    rcContext context(false);
    engine::FastLZCompressor compressor;
    // Reset for each tile because rcMarkWalkableTriangles writes only the entries of walkable
    // triangles and leaves the rest as they were.
    std::vector<unsigned char> areas(static_cast<size_t>(triangleCount));
    for (int tz = 0; tz < spec.tilesZ; ++tz) {
        for (int tx = 0; tx < spec.tilesX; ++tx) {
            // Bounds grow by the border on each side; for tile (1, 0) with the defaults, x runs
            // from 9.6 − 1.5 = 8.1 to 19.2 + 1.5 = 20.7.
            const float border = static_cast<float>(config.borderSize) * config.cs;
            config.bmin[0] = worldMin[0] + static_cast<float>(tx) * spec.tileSize() - border;
            config.bmin[1] = worldMin[1];
            config.bmin[2] = worldMin[2] + static_cast<float>(tz) * spec.tileSize() - border;
            config.bmax[0] = worldMin[0] + static_cast<float>(tx + 1) * spec.tileSize() + border;
            // Chosen high enough to contain the 1.5-high wall tops plus the agent's clearance
            // above the floor.
            config.bmax[1] = 3.0f;
            config.bmax[2] = worldMin[2] + static_cast<float>(tz + 1) * spec.tileSize() + border;

            rcHeightfield* solid = rcAllocHeightfield();
            rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin, config.bmax, config.cs,
                                config.ch);
            std::fill(areas.begin(), areas.end(), 0);
            rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(),
                                    triangleCount, areas.data());
            rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(), triangleCount,
                                 *solid, config.walkableClimb);
            // These three filters must run in this order, on the solid heightfield, before it is
            // compacted; each one refines what the earlier one marked walkable.
            rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
            rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);
            rcCompactHeightfield* compact = rcAllocCompactHeightfield();
            rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact);
            // Each Recast object is freed as soon as the next stage has been built from it, so
            // only one heightfield form is alive at a time.
            rcFreeHeightField(solid);
            // Shrinks the walkable area by the agent's radius, so each wall removes its footprint
            // plus about 0.6 units around it.
            rcErodeWalkableArea(&context, config.walkableRadius, *compact);
            rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
            rcBuildHeightfieldLayers(&context, *compact, config.borderSize, config.walkableHeight, *layers);
            rcFreeCompactHeightfield(compact);

            // A tile column can yield several layers at different heights; each one that builds
            // becomes a separate record, tagged with its layer index.
            for (int i = 0; i < layers->nlayers; ++i) {
                const rcHeightfieldLayer& layer = layers->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = tz;
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                // These header fields are bytes, which fits the 42-cell layers of the default
                // spec.
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                unsigned char* data = nullptr;
                int size = 0;
                if (dtStatusSucceed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons,
                                                          &data, &size))) {
                    // The bytes are copied out before dtFree releases the library's buffer; a
                    // layer that fails to build is skipped without any record.
                    file.tiles.push_back(NavTileRecord{std::vector<unsigned char>(data, data + size)});
                }
                dtFree(data);
            }
            rcFreeHeightfieldLayerSet(layers);
        }
    }
    return file;
}

// Produces a comment line, then one "c" row per link. A link from (1,0,2) to (4,0,2) with radius
// 0.5, direction 1, area 5 and flags 8 gives the row "c 1 0 2  4 0 2 0.5 1 5 8".
inline std::string geometryText(const std::vector<NavOffMeshLink>& links)
{
    std::string text = "# generated navigation geometry\n";
    char row[256];
    for (const NavOffMeshLink& link : links) {
        std::snprintf(row, sizeof(row), "c %g %g %g  %g %g %g %g %d %d %d\n", link.start[0], link.start[1],
                      link.start[2], link.end[0], link.end[1], link.end[2], link.radius, link.direction, link.area,
                      link.flags);
        text += row;
    }
    return text;
}

// The file is replaced whole. Write failures are not reported.
inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A maze of walls on a floor of tilesX × tilesZ tiles: rows of walls across the z axis, each with a gap at
// alternating ends, so that a path from one corner to the other winds through every tile.
inline NavFixtureSpec mazeSpec(int tilesX, int tilesZ)
{
    // Uses the default tile size, so each tile is 9.6 units.
    NavFixtureSpec spec;
    spec.tilesX = tilesX;
    spec.tilesZ = tilesZ;
    const float width = spec.worldWidth();
    const float depth = spec.worldDepth();
    const float spacing = 3.2f;
    const float gap = 3.0f;
    bool gapAtEnd = true;
    // With 2 tiles along z the depth is 19.2, and rows are placed while z is less than 17.6: at
    // 3.2, 6.4, 9.6, 12.8 and 16.0, giving five walls.
    for (float z = spacing; z < depth - spacing * 0.5f; z += spacing) {
        if (gapAtEnd) {
            // Each wall is 0.6 thick and centred on z. Rows alternate between a 3.0 gap at the far
            // x end and a 3.0 gap at x = 0.
            spec.walls.push_back({0.0f, z - 0.3f, width - gap, z + 0.3f});
        } else {
            spec.walls.push_back({gap, z - 0.3f, width, z + 0.3f});
        }
        gapAtEnd = !gapAtEnd;
    }
    return spec;
}

// Where a node is in the world.
inline engine::Vec3 worldPosition(const engine::Node* node)
{
    engine::Vec3 position;
    // Takes the translation of the full node-to-world transform, so parent transforms are
    // included.
    node->getNodeToWorldTransform().getTranslation(&position);
    return position;
}

// How far apart two points are across the floor: the crowd puts its agents at the height of the mesh.
inline float across(engine::Vec3 a, engine::Vec3 b)
{
    // Height is ignored: only the x and z differences count.
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace testsupport
