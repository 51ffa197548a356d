#include "engine/physics/NavMesh.h"

#include "engine/base/Log.h"
#include "engine/physics/FastLZ.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/physics/NavMeshTileCache.h"
#include "engine/physics/NavMeshUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/util/Data.h"

#include <recastnavigation/DebugDraw.h>
#include <recastnavigation/DetourAlloc.h>
#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourDebugDraw.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace engine {

namespace {

struct TileCacheSetHeader
{
    uint32_t magic;
    int32_t version;
    int32_t numTiles;
    dtNavMeshParams meshParams;
    dtTileCacheParams cacheParams;
};
static_assert(sizeof(TileCacheSetHeader) == NAVMESH_SET_HEADER_SIZE, "the set file header is 92 bytes");

struct TileCacheTileHeader
{
    uint32_t tileRef;
    int32_t dataSize;
};
static_assert(sizeof(TileCacheTileHeader) == NAVMESH_TILE_HEADER_SIZE, "a tile record header is 8 bytes");

// Obstacle references keep their index in 16 bits. Tiles come only from the file, and Detour allocates the tile
// tables whole, so a bound far above any real tiling keeps a damaged header from claiming gigabytes.
constexpr int kMaxObstaclesLimit = 1 << 16;
constexpr int kMaxTilesLimit = 1 << 16;

bool finitePositive(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

bool finite3(const float* values)
{
    return std::isfinite(values[0]) && std::isfinite(values[1]) && std::isfinite(values[2]);
}

// Detour packs salt, tile and polygon into 32-bit references and wants at least 10 bits of salt; its own check of
// that wraps around when tiles and polygons together ask for more than 32 bits, so it is made here.
constexpr int kMaxTileAndPolyBits = 22;

int bitsFor(int count)
{
    int bits = 0;
    while ((1u << bits) < static_cast<unsigned int>(count)) {
        ++bits;
    }
    return bits;
}

// A tile side in world units: the tile cache visits every tile an obstacle's box touches, so tiles far smaller
// than any agent would stall it.
bool lengthOfTile(float length)
{
    return std::isfinite(length) && length >= 0.01f;
}

// A length the tile builder turns into a whole number of cells.
bool inCells(float length, float cellSize)
{
    return std::isfinite(length) && length >= 0.0f && length / cellSize <= 65535.0f;
}

// The sizes and counts a set file header hands to Detour, checked before Detour sizes anything by them. The crowd's
// proximity grid asserts a positive agent radius; a layer is at most 255 cells a side.
bool headerIsSound(const TileCacheSetHeader& header)
{
    const dtNavMeshParams& mesh = header.meshParams;
    const dtTileCacheParams& cache = header.cacheParams;
    return finite3(mesh.orig) && lengthOfTile(mesh.tileWidth) && lengthOfTile(mesh.tileHeight) &&
           mesh.maxTiles > 0 && mesh.maxTiles <= kMaxTilesLimit && mesh.maxPolys > 0 &&
           bitsFor(mesh.maxTiles) + bitsFor(mesh.maxPolys) <= kMaxTileAndPolyBits && finite3(cache.orig) &&
           finitePositive(cache.cs) && finitePositive(cache.ch) && cache.width > 0 && cache.width <= 255 &&
           cache.height > 0 && cache.height <= 255 && lengthOfTile(cache.cs * static_cast<float>(cache.width)) &&
           lengthOfTile(cache.cs * static_cast<float>(cache.height)) &&
           inCells(cache.walkableHeight, cache.ch) && finitePositive(cache.walkableRadius) &&
           inCells(cache.walkableClimb, cache.ch) && std::isfinite(cache.maxSimplificationError) &&
           cache.maxTiles > 0 && cache.maxTiles <= kMaxTilesLimit && cache.maxObstacles >= 0 &&
           cache.maxObstacles <= kMaxObstaclesLimit;
}

// The neighbour of a layer cell in a direction as the tile builder's contour walk reads it: a region, a portal
// code 0xF8 + direction, or 0xFF for a wall.
unsigned char neighbourRegion(const dtTileCacheLayer& layer, int x, int y, int dir)
{
    static constexpr int offsetX[4] = {-1, 0, 1, 0};
    static constexpr int offsetY[4] = {0, 1, 0, -1};
    const int w = layer.header->width;
    const unsigned char cons = layer.cons[x + y * w];
    const auto mask = static_cast<unsigned char>(1 << dir);
    if ((cons & 0xF & mask) == 0) {
        return (cons >> 4) & mask ? static_cast<unsigned char>(0xF8 + dir) : 0xFF;
    }
    return layer.regs[(x + offsetX[dir]) + (y + offsetY[dir]) * w];
}

// Whether every connection between two walkable cells is marked on both of them. The tile builder walks each
// region's outline along these marks; a one-sided mark sends the walk round a loop that misses its start, and the
// outline it keeps overlaps itself, on which the polygon step reads indices it never wrote (a crash or a damaged
// tile). The layers Recast builds mark both sides, short of agents no taller than twice their climb, where one cell
// can face two floors. Obstacles only take cells out of the walkable area, so the check holds for every rebuild too.
bool connectionsAreMutual(const dtTileCacheLayer& layer)
{
    const int w = layer.header->width;
    const int h = layer.header->height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int cell = x + y * w;
            if (layer.areas[cell] == DT_TILECACHE_NULL_AREA) {
                continue;
            }
            // +x is direction 2 and +y direction 1; the cell beyond looks back along 0 and 3.
            if (x + 1 < w && layer.areas[cell + 1] != DT_TILECACHE_NULL_AREA &&
                ((layer.cons[cell] >> 2) & 1) != (layer.cons[cell + 1] & 1)) {
                return false;
            }
            if (y + 1 < h && layer.areas[cell + w] != DT_TILECACHE_NULL_AREA &&
                ((layer.cons[cell] >> 1) & 1) != ((layer.cons[cell + w] >> 3) & 1)) {
                return false;
            }
        }
    }
    return true;
}

// A stored layer is checked before the tile cache takes it, since Detour's tile builder trusts layer contents: it
// reads the header from the data whatever its size, leaves cells unset when the data decompresses short, follows
// connections off the grid or marked on one side only, and divides by zero on a region whose first cell has no
// edge. The checks decompress the layer and build its regions the way the builder will.
bool layerIsSound(const unsigned char* data, int size, const dtTileCacheParams& params)
{
    const int headerSize = (static_cast<int>(sizeof(dtTileCacheLayerHeader)) + 3) & ~3;
    if (size < headerSize) {
        return false;
    }
    dtTileCacheLayerHeader header;
    std::memcpy(&header, data, sizeof(header));
    if (header.magic != DT_TILECACHE_MAGIC || header.version != DT_TILECACHE_VERSION || header.width == 0 ||
        header.height == 0 || !finite3(header.bmin) || !finite3(header.bmax)) {
        return false;
    }
    const int w = header.width;
    const int h = header.height;
    const int cells = w * h;
    std::vector<unsigned char> grids(static_cast<size_t>(cells) * 4);
    if (fastlz_decompress(data + headerSize, size - headerSize, grids.data(), cells * 3) != cells * 3) {
        return false;
    }
    dtTileCacheLayer layer{};
    layer.header = &header;
    layer.heights = grids.data();
    layer.areas = layer.heights + cells;
    layer.cons = layer.areas + cells;
    layer.regs = layer.cons + cells;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char cons = layer.cons[x + y * w];
            if (((cons & 1) && x == 0) || ((cons & 2) && y == h - 1) || ((cons & 4) && x == w - 1) ||
                ((cons & 8) && y == 0)) {
                return false;
            }
        }
    }
    if (!connectionsAreMutual(layer)) {
        return false;
    }
    dtTileCacheAlloc scratch;
    const int walkableClimb = static_cast<int>(params.walkableClimb / params.ch);
    if (dtStatusFailed(dtBuildTileCacheRegions(&scratch, layer, walkableClimb))) {
        return false;
    }
    std::vector<bool> seen(256, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char region = layer.regs[x + y * w];
            if (region == 0xFF || seen[region]) {
                continue;
            }
            seen[region] = true;
            bool edge = false;
            for (int dir = 0; dir < 4 && !edge; ++dir) {
                edge = neighbourRegion(layer, x, y, dir) != region;
            }
            if (!edge) {
                return false;
            }
        }
    }
    return true;
}

// A row starts at its first character that is not a blank; carriage returns are dropped; a newline ends a row
// with content; a row holds at most capacity - 1 characters.
const char* parseRow(const char* text, const char* end, char* row, int capacity)
{
    bool start = true;
    int length = 0;
    while (text < end) {
        const char c = *text++;
        if (c == '\r') {
            continue;
        }
        if (c == '\n') {
            if (start) {
                continue;
            }
            break;
        }
        if ((c == ' ' || c == '\t') && start) {
            continue;
        }
        start = false;
        row[length++] = c;
        if (length >= capacity - 1) {
            break;
        }
    }
    row[length] = '\0';
    return text;
}

// The colour of an agent by the state of its move request, in the alpha given.
unsigned int targetStateColor(unsigned char targetState, int alpha)
{
    switch (targetState) {
    case DT_CROWDAGENT_TARGET_FAILED:
        return duRGBA(255, 32, 16, alpha);
    case DT_CROWDAGENT_TARGET_REQUESTING:
    case DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE:
        return duRGBA(208, 192, 224, alpha);
    case DT_CROWDAGENT_TARGET_WAITING_FOR_PATH:
        return duRGBA(173, 109, 237, alpha);
    case DT_CROWDAGENT_TARGET_VELOCITY:
        return duRGBA(141, 237, 109, alpha);
    default:
        return duRGBA(220, 220, 220, alpha);
    }
}

} // namespace

NavMesh* NavMesh::create(const std::string& navFilePath, const std::string& geomFilePath)
{
    auto* navMesh = new (std::nothrow) NavMesh();
    if (navMesh == nullptr) {
        return nullptr;
    }
    if (!navMesh->initWithFilePath(navFilePath, geomFilePath)) {
        delete navMesh;
        return nullptr;
    }
    navMesh->autorelease();
    return navMesh;
}

NavMesh::NavMesh() = default;

NavMesh::~NavMesh()
{
    // Agents and obstacles that outlive the mesh must not keep its crowd or tile cache: they forget them first.
    for (NavMeshAgent* agent : _agentList) {
        if (agent != nullptr) {
            agent->removeFrom(nullptr);
            agent->setNavMeshQuery(nullptr);
        }
    }
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle != nullptr) {
            obstacle->removeFrom(nullptr);
        }
    }
    DetourState state{_navMesh, _navMeshQuery, _crowd, _tileCache, _allocator, _compressor, _meshProcess, 0};
    freeDetourState(state);
    delete _geomData;
    for (NavMeshAgent* agent : _agentList) {
        if (agent != nullptr) {
            agent->release();
        }
    }
    _agentList.clear();
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle != nullptr) {
            obstacle->release();
        }
    }
    _obstacleList.clear();
}

void NavMesh::freeDetourState(DetourState& state)
{
    dtFreeTileCache(state.tileCache);
    dtFreeCrowd(state.crowd);
    dtFreeNavMesh(state.navMesh);
    dtFreeNavMeshQuery(state.query);
    delete state.allocator;
    delete state.compressor;
    delete state.meshProcess;
    state = DetourState{};
}

bool NavMesh::initWithFilePath(const std::string& navFilePath, const std::string& geomFilePath)
{
    _navFilePath = navFilePath;
    _geomFilePath = geomFilePath;
    return read();
}

bool NavMesh::read()
{
    // Both files are read before anything is replaced, so that a failing one leaves the mesh as it was.
    OffMeshConnectionSet* geometry = readGeomFile();
    if (geometry == nullptr) {
        return false;
    }
    DetourState state;
    if (!buildDetourState(geometry, state)) {
        delete geometry;
        return false;
    }
    installDetourState(state);
    delete _geomData;
    _geomData = geometry;
    return true;
}

bool NavMesh::loadGeomFile()
{
    OffMeshConnectionSet* geometry = readGeomFile();
    if (geometry == nullptr) {
        return false;
    }
    // The tile cache's mesh process hands the connections to every tile it rebuilds: it takes the new block before
    // the old one goes.
    if (_meshProcess != nullptr) {
        _meshProcess->setGeometry(geometry);
    }
    delete _geomData;
    _geomData = geometry;
    return true;
}

OffMeshConnectionSet* NavMesh::readGeomFile() const
{
    const Data data = FileUtils::getInstance()->getDataFromFile(_geomFilePath);
    if (data.isNull()) {
        return nullptr;
    }
    auto* geometry = new (std::nothrow) OffMeshConnectionSet();
    if (geometry == nullptr) {
        return nullptr;
    }
    geometry->count = 0;

    const char* text = reinterpret_cast<const char*>(data.getBytes());
    const char* const end = text + data.getSize();
    char row[512];
    int rowNumber = 0;
    while (text < end) {
        text = parseRow(text, end, row, sizeof(row));
        ++rowNumber;
        if (row[0] != 'c' || geometry->count >= MAX_OFFMESH_CONNECTIONS) {
            continue;
        }
        const int index = geometry->count;
        float* vertices = &geometry->vertices[index * 6];
        float radius = 0.0f;
        int direction = 0;
        int area = 0;
        int flags = 0;
        std::sscanf(row + 1, "%f %f %f  %f %f %f %f %d %d %d", &vertices[0], &vertices[1], &vertices[2],
                    &vertices[3], &vertices[4], &vertices[5], &radius, &direction, &area, &flags);
        // Detour's tile builder and queries do arithmetic on the end points and radius without checks; a NaN or an
        // infinity there crashes the load.
        if (!finite3(vertices) || !finite3(vertices + 3) || !std::isfinite(radius)) {
            log("NavMesh: %s: row %d is a connection whose coordinates or radius are not finite numbers; skipped",
                _geomFilePath.c_str(), rowNumber);
            continue;
        }
        geometry->radii[index] = radius;
        geometry->directions[index] = static_cast<unsigned char>(direction);
        geometry->areas[index] = static_cast<unsigned char>(area);
        geometry->flags[index] = static_cast<unsigned short>(flags);
        geometry->count = index + 1;
    }
    return geometry;
}

bool NavMesh::loadNavMeshFile()
{
    DetourState state;
    if (!buildDetourState(_geomData, state)) {
        return false;
    }
    installDetourState(state);
    return true;
}

bool NavMesh::buildDetourState(OffMeshConnectionSet* geometry, DetourState& state) const
{
    const Data data = FileUtils::getInstance()->getDataFromFile(_navFilePath);
    if (data.isNull()) {
        return false;
    }
    const unsigned char* bytes = data.getBytes();
    const int64_t size = data.getSize();
    if (size < NAVMESH_SET_HEADER_SIZE) {
        log("NavMesh: %s is shorter than its header", _navFilePath.c_str());
        return false;
    }
    TileCacheSetHeader header;
    std::memcpy(&header, bytes, sizeof(header));
    if (header.magic != NAVMESH_SET_MAGIC || header.version != NAVMESH_SET_VERSION) {
        return false;
    }
    if (!headerIsSound(header)) {
        log("NavMesh: %s has unusable mesh or tile-cache parameters", _navFilePath.c_str());
        return false;
    }
    // Whatever a failing step leaves is freed on the way out.
    const auto fail = [&state] {
        freeDetourState(state);
        return false;
    };

    state.navMesh = dtAllocNavMesh();
    if (state.navMesh == nullptr || dtStatusFailed(state.navMesh->init(&header.meshParams))) {
        return fail();
    }
    state.tileCache = dtAllocTileCache();
    if (state.tileCache == nullptr) {
        return fail();
    }
    state.allocator = new (std::nothrow) LinearAllocator(TILE_BUILD_MEMORY);
    state.compressor = new (std::nothrow) FastLZCompressor();
    state.meshProcess = new (std::nothrow) MeshProcess(geometry);
    if (dtStatusFailed(
            state.tileCache->init(&header.cacheParams, state.allocator, state.compressor, state.meshProcess))) {
        return fail();
    }

    int64_t offset = NAVMESH_SET_HEADER_SIZE;
    for (int i = 0; i < header.numTiles; ++i) {
        if (size - offset < NAVMESH_TILE_HEADER_SIZE) {
            log("NavMesh: %s ends before its tile %d", _navFilePath.c_str(), i);
            break;
        }
        TileCacheTileHeader tileHeader;
        std::memcpy(&tileHeader, bytes + offset, sizeof(tileHeader));
        offset += NAVMESH_TILE_HEADER_SIZE;
        if (tileHeader.tileRef == 0 || tileHeader.dataSize == 0) {
            break;
        }
        if (tileHeader.dataSize < 0 || tileHeader.dataSize > size - offset) {
            log("NavMesh: %s: tile %d has a size of %d bytes that the file does not hold", _navFilePath.c_str(), i,
                static_cast<int>(tileHeader.dataSize));
            break;
        }
        if (!layerIsSound(bytes + offset, tileHeader.dataSize, header.cacheParams)) {
            log("NavMesh: %s: tile %d is not a sound tile-cache layer", _navFilePath.c_str(), i);
            offset += tileHeader.dataSize;
            continue;
        }
        auto* tileData = static_cast<unsigned char*>(dtAlloc(static_cast<size_t>(tileHeader.dataSize), DT_ALLOC_PERM));
        if (tileData == nullptr) {
            break;
        }
        std::memcpy(tileData, bytes + offset, static_cast<size_t>(tileHeader.dataSize));
        offset += tileHeader.dataSize;

        dtCompressedTileRef tile = 0;
        const dtStatus added =
            state.tileCache->addTile(tileData, tileHeader.dataSize, DT_COMPRESSEDTILE_FREE_DATA, &tile);
        if (dtStatusFailed(added)) {
            // The tile cache did not take the buffer.
            dtFree(tileData);
            log("NavMesh: %s: tile %d is not a tile-cache layer or has no room", _navFilePath.c_str(), i);
            continue;
        }
        if (tile != 0 && dtStatusFailed(state.tileCache->buildNavMeshTile(tile, state.navMesh))) {
            log("NavMesh: %s: tile %d does not build (too large for the build memory, or damaged)",
                _navFilePath.c_str(), i);
        }
    }

    state.crowd = dtAllocCrowd();
    if (state.crowd == nullptr || !state.crowd->init(MAX_AGENTS, header.cacheParams.walkableRadius, state.navMesh)) {
        log("NavMesh: the crowd of %s cannot be made", _navFilePath.c_str());
        return fail();
    }
    state.query = dtAllocNavMeshQuery();
    if (state.query == nullptr || dtStatusFailed(state.query->init(state.navMesh, MAX_SEARCH_NODES))) {
        log("NavMesh: the query of %s cannot be made", _navFilePath.c_str());
        return fail();
    }
    state.maxObstacles = header.cacheParams.maxObstacles;
    return true;
}

void NavMesh::installDetourState(DetourState& state)
{
    // The registered components leave the old crowd and tile cache (which go with the old state) and join the new
    // ones, keeping their references meanwhile.
    std::vector<NavMeshAgent*> agents;
    for (NavMeshAgent*& slot : _agentList) {
        if (slot != nullptr) {
            slot->removeFrom(nullptr);
            slot->setNavMeshQuery(nullptr);
            agents.push_back(slot);
            slot = nullptr;
        }
    }
    std::vector<NavMeshObstacle*> obstacles;
    for (NavMeshObstacle*& slot : _obstacleList) {
        if (slot != nullptr) {
            slot->removeFrom(nullptr);
            obstacles.push_back(slot);
            slot = nullptr;
        }
    }
    DetourState old{_navMesh, _navMeshQuery, _crowd, _tileCache, _allocator, _compressor, _meshProcess, 0};
    freeDetourState(old);
    _navMesh = state.navMesh;
    _navMeshQuery = state.query;
    _crowd = state.crowd;
    _tileCache = state.tileCache;
    _allocator = state.allocator;
    _compressor = state.compressor;
    _meshProcess = state.meshProcess;
    _agentList.assign(MAX_AGENTS, nullptr);
    _obstacleList.assign(static_cast<size_t>(state.maxObstacles), nullptr);
    // Requests of the old tile cache mean nothing to the new one; the obstacles ask the new one below. A registered
    // obstacle waits for at most one addition, and each pending removal holds a tile-cache slot of its own, so at
    // most as many as the tile cache has slots wait at once.
    _pendingObstacleAdds.clear();
    _pendingObstacleRemovals.clear();
    _pendingObstacleAdds.reserve(_obstacleList.size());
    _pendingObstacleRemovals.reserve(_obstacleList.size());
    _agentScratch.reserve(_agentList.size());
    _obstacleScratch.reserve(_obstacleList.size());
    state = DetourState{};
    for (NavMeshAgent* agent : agents) {
        addNavMeshAgent(agent);
        agent->release();
    }
    for (NavMeshObstacle* obstacle : obstacles) {
        addNavMeshObstacle(obstacle);
        obstacle->release();
    }
}

void NavMesh::addNavMeshAgent(NavMeshAgent* agent)
{
    for (NavMeshAgent*& slot : _agentList) {
        if (slot == nullptr) {
            agent->addTo(_crowd);
            if (agent->getAgentID() == -1) {
                // A refused agent would hold its slot for good: its owner's exit only leaves a crowd it is in.
                agent->removeFrom(_crowd);
                log("NavMesh: the crowd refused an agent");
                return;
            }
            agent->setNavMeshQuery(_navMeshQuery);
            agent->retain();
            slot = agent;
            return;
        }
    }
}

void NavMesh::removeNavMeshAgent(NavMeshAgent* agent)
{
    for (NavMeshAgent*& slot : _agentList) {
        if (slot == agent) {
            agent->removeFrom(_crowd);
            agent->setNavMeshQuery(nullptr);
            slot = nullptr;
            agent->release();
            return;
        }
    }
}

void NavMesh::addNavMeshObstacle(NavMeshObstacle* obstacle)
{
    for (NavMeshObstacle*& slot : _obstacleList) {
        if (slot == nullptr) {
            obstacle->retain();
            slot = obstacle;
            placeObstacle(obstacle);
            return;
        }
    }
}

void NavMesh::removeNavMeshObstacle(NavMeshObstacle* obstacle)
{
    for (NavMeshObstacle*& slot : _obstacleList) {
        if (slot == obstacle) {
            // An addition that never went through is simply dropped; a removal the queue cannot take waits.
            const auto pending = std::find(_pendingObstacleAdds.begin(), _pendingObstacleAdds.end(), obstacle);
            if (pending != _pendingObstacleAdds.end()) {
                _pendingObstacleAdds.erase(pending);
            }
            const uint32_t reference = obstacle->getObstacleID();
            if (!obstacle->removeFrom(_tileCache)) {
                _pendingObstacleRemovals.push_back(reference);
            }
            slot = nullptr;
            obstacle->release();
            return;
        }
    }
}

void NavMesh::retireObstacle(uint32_t reference)
{
    if (_tileCache == nullptr || reference == 0xFFFFFFFFu) {
        return;
    }
    if (dtStatusFailed(_tileCache->removeObstacle(reference))) {
        _pendingObstacleRemovals.push_back(reference);
    }
}

void NavMesh::placeObstacle(NavMeshObstacle* obstacle)
{
    obstacle->setNavMesh(this);
    if (!obstacle->addTo(_tileCache) &&
        std::find(_pendingObstacleAdds.begin(), _pendingObstacleAdds.end(), obstacle) == _pendingObstacleAdds.end()) {
        _pendingObstacleAdds.push_back(obstacle);
    }
}

void NavMesh::retryObstacleRequests()
{
    if (_tileCache == nullptr) {
        return;
    }
    // The queue refuses only when it is full (or, for an addition, when every obstacle slot is taken): the first
    // refusal ends the round.
    size_t removed = 0;
    while (removed < _pendingObstacleRemovals.size() &&
           dtStatusSucceed(_tileCache->removeObstacle(_pendingObstacleRemovals[removed]))) {
        ++removed;
    }
    _pendingObstacleRemovals.erase(_pendingObstacleRemovals.begin(),
                                   _pendingObstacleRemovals.begin() + static_cast<std::ptrdiff_t>(removed));
    size_t added = 0;
    while (added < _pendingObstacleAdds.size() && _pendingObstacleAdds[added]->addTo(_tileCache)) {
        ++added;
    }
    _pendingObstacleAdds.erase(_pendingObstacleAdds.begin(),
                               _pendingObstacleAdds.begin() + static_cast<std::ptrdiff_t>(added));
}

void NavMesh::removeAllComponents()
{
    // By index: releasing a component may run the destructors of what its move callback captured.
    for (size_t i = 0; i < _agentList.size(); ++i) {
        if (NavMeshAgent* agent = _agentList[i]) {
            removeNavMeshAgent(agent);
        }
    }
    for (size_t i = 0; i < _obstacleList.size(); ++i) {
        if (NavMeshObstacle* obstacle = _obstacleList[i]) {
            removeNavMeshObstacle(obstacle);
        }
    }
}

void NavMesh::addComponentsOnStage(Node* root)
{
    if (root == nullptr) {
        return;
    }
    if (root->isRunning()) {
        auto* agent = dynamic_cast<NavMeshAgent*>(root->getComponent(NavMeshAgent::getNavMeshAgentComponentName()));
        if (agent != nullptr && agent->getAgentID() == -1) {
            addNavMeshAgent(agent);
        }
        auto* obstacle =
            dynamic_cast<NavMeshObstacle*>(root->getComponent(NavMeshObstacle::getNavMeshObstacleComponentName()));
        if (obstacle != nullptr && obstacle->getTileCache() == nullptr) {
            addNavMeshObstacle(obstacle);
        }
    }
    for (Node* child : root->getChildren()) {
        addComponentsOnStage(child);
    }
}

bool NavMesh::holds(const NavMeshAgent* agent) const
{
    return _crowd != nullptr && agent->getCrowd() == _crowd;
}

bool NavMesh::holds(const NavMeshObstacle* obstacle) const
{
    return _tileCache != nullptr && obstacle->getTileCache() == _tileCache;
}

void NavMesh::update(float delta)
{
    // Move callbacks (and overridden node setters) run inside: they may take components off the stage, so freeing
    // them, reload this mesh, or hand the scene another mesh and free this one. The mesh holds itself, walks
    // snapshots of its registries whose entries it holds, and skips an entry that has left it meanwhile. The
    // snapshot buffers are the mesh's own, lent out for the update (an update run from inside one makes its own).
    retain();
    std::vector<NavMeshAgent*> agents;
    agents.swap(_agentScratch);
    std::vector<NavMeshObstacle*> obstacles;
    obstacles.swap(_obstacleScratch);
    for (NavMeshAgent* agent : _agentList) {
        if (agent != nullptr) {
            agent->retain();
            agents.push_back(agent);
        }
    }
    for (NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle != nullptr) {
            obstacle->retain();
            obstacles.push_back(obstacle);
        }
    }

    for (NavMeshAgent* agent : agents) {
        if (holds(agent)) {
            agent->preUpdate(delta);
        }
    }
    for (NavMeshObstacle* obstacle : obstacles) {
        if (holds(obstacle)) {
            obstacle->preUpdate(delta);
        }
    }
    if (_crowd != nullptr) {
        _crowd->update(delta, nullptr);
    }
    if (_tileCache != nullptr) {
        _tileCache->update(delta, _navMesh);
    }
    // The tile cache has just emptied its request queue (unless it is still rebuilding tiles from earlier requests):
    // what waits goes in now, to be processed at the next step.
    retryObstacleRequests();
    for (NavMeshAgent* agent : agents) {
        if (holds(agent)) {
            agent->postUpdate(delta);
        }
    }
    for (NavMeshObstacle* obstacle : obstacles) {
        if (holds(obstacle)) {
            obstacle->postUpdate(delta);
        }
    }

    for (NavMeshAgent* agent : agents) {
        agent->release();
    }
    for (NavMeshObstacle* obstacle : obstacles) {
        obstacle->release();
    }
    agents.clear();
    obstacles.clear();
    _agentScratch.swap(agents);
    _obstacleScratch.swap(obstacles);
    release();
}

void NavMesh::findPath(const Vec3& start, const Vec3& end, std::vector<Vec3>& points)
{
    if (_navMeshQuery == nullptr) {
        return;
    }
    constexpr int kMaxPolys = 256;
    constexpr int kMaxSmooth = 2048;
    constexpr float kStepSize = 0.5f;
    constexpr float kSlop = 0.01f;
    constexpr int kMaxVisited = 16;

    dtQueryFilter filter;
    const float extents[3] = {2.0f, 4.0f, 2.0f};
    const float startPoint[3] = {start.x, start.y, start.z};
    const float endPoint[3] = {end.x, end.y, end.z};
    dtPolyRef startRef = 0;
    dtPolyRef endRef = 0;
    _navMeshQuery->findNearestPoly(startPoint, extents, &filter, &startRef, nullptr);
    _navMeshQuery->findNearestPoly(endPoint, extents, &filter, &endRef, nullptr);

    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    _navMeshQuery->findPath(startRef, endRef, startPoint, endPoint, &filter, polys, &npolys, kMaxPolys);
    if (npolys <= 0) {
        return;
    }
    float iterPos[3];
    float targetPos[3];
    _navMeshQuery->closestPointOnPoly(startRef, startPoint, iterPos, nullptr);
    _navMeshQuery->closestPointOnPoly(polys[npolys - 1], endPoint, targetPos, nullptr);

    auto append = [&points](const float* p) { points.emplace_back(p[0], p[1], p[2]); };
    append(iterPos);
    int nsmooth = 1;
    while (npolys > 0 && nsmooth < kMaxSmooth) {
        float steerPos[3];
        unsigned char steerPosFlag = 0;
        dtPolyRef steerPosRef = 0;
        if (!getSteerTarget(_navMeshQuery, iterPos, targetPos, kSlop, polys, npolys, steerPos, steerPosFlag,
                            steerPosRef)) {
            break;
        }
        const bool endOfPath = (steerPosFlag & DT_STRAIGHTPATH_END) != 0;
        const bool offMeshConnection = (steerPosFlag & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;

        float delta[3];
        dtVsub(delta, steerPos, iterPos);
        float len = dtMathSqrtf(dtVdot(delta, delta));
        if ((endOfPath || offMeshConnection) && len < kStepSize) {
            len = 1.0f;
        } else {
            len = kStepSize / len;
        }
        float moveTarget[3];
        dtVmad(moveTarget, iterPos, delta, len);

        float result[3];
        dtPolyRef visited[kMaxVisited];
        int nvisited = 0;
        _navMeshQuery->moveAlongSurface(polys[0], iterPos, moveTarget, &filter, result, visited, &nvisited,
                                        kMaxVisited);
        npolys = fixupCorridor(polys, npolys, kMaxPolys, visited, nvisited);
        npolys = fixupShortcuts(polys, npolys, _navMeshQuery);
        float h = 0.0f;
        if (dtStatusFailed(_navMeshQuery->getPolyHeight(polys[0], result, &h))) {
            h = 0.0f;
        }
        result[1] = h;
        dtVcopy(iterPos, result);

        const Vec3 current(iterPos[0], iterPos[1], iterPos[2]);
        const Vec3 steer(steerPos[0], steerPos[1], steerPos[2]);
        if (endOfPath && inRange(current, steer, kSlop, 1.0f)) {
            dtVcopy(iterPos, targetPos);
            append(iterPos);
            ++nsmooth;
            break;
        }
        if (offMeshConnection && inRange(current, steer, kSlop, 1.0f)) {
            dtPolyRef prevRef = 0;
            dtPolyRef polyRef = polys[0];
            int npos = 0;
            while (npos < npolys && polyRef != steerPosRef) {
                prevRef = polyRef;
                polyRef = polys[npos];
                ++npos;
            }
            for (int i = npos; i < npolys; ++i) {
                polys[i - npos] = polys[i];
            }
            npolys -= npos;
            float startPos[3];
            float endPos[3];
            if (dtStatusSucceed(_navMesh->getOffMeshConnectionPolyEndPoints(prevRef, polyRef, startPos, endPos))) {
                if (nsmooth < kMaxSmooth) {
                    append(startPos);
                    ++nsmooth;
                    if ((nsmooth & 1) != 0) {
                        append(startPos);
                        ++nsmooth;
                    }
                }
                dtVcopy(iterPos, endPos);
                float eh = 0.0f;
                if (dtStatusFailed(_navMeshQuery->getPolyHeight(polys[0], iterPos, &eh))) {
                    eh = 0.0f;
                }
                iterPos[1] = eh;
            }
        }
        if (nsmooth < kMaxSmooth) {
            append(iterPos);
            ++nsmooth;
        }
    }
}

void NavMesh::debugDraw(Renderer* renderer)
{
    if (!_isDebugDrawEnabled) {
        return;
    }
    _debugDraw.clear();
    drawDebugLayers();
    _debugDraw.draw(renderer);
}

void NavMesh::drawDebugLayers()
{
    drawObstacles();
    _debugDraw.depthMask(false);
    if (_navMesh != nullptr && _navMeshQuery != nullptr) {
        duDebugDrawNavMeshWithClosedList(&_debugDraw, *_navMesh, *_navMeshQuery,
                                         DU_DRAWNAVMESH_OFFMESHCONS | DU_DRAWNAVMESH_CLOSEDLIST);
    }
    drawAgents();
    drawOffMeshConnections();
    _debugDraw.depthMask(true);
}

void NavMesh::drawObstacles()
{
    if (_tileCache == nullptr) {
        return;
    }
    for (const NavMeshObstacle* obstacle : _obstacleList) {
        if (obstacle == nullptr) {
            continue;
        }
        const dtTileCacheObstacle* record = _tileCache->getObstacleByRef(obstacle->getObstacleID());
        if (record == nullptr || record->state == DT_OBSTACLE_EMPTY) {
            continue;
        }
        float bmin[3];
        float bmax[3];
        _tileCache->getObstacleBounds(record, bmin, bmax);
        unsigned int color = 0;
        switch (record->state) {
        case DT_OBSTACLE_PROCESSING:
            color = duRGBA(255, 255, 0, 128);
            break;
        case DT_OBSTACLE_PROCESSED:
            color = duRGBA(255, 192, 0, 192);
            break;
        case DT_OBSTACLE_REMOVING:
            color = duRGBA(220, 0, 0, 128);
            break;
        default:
            break;
        }
        duDebugDrawCylinder(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2], color);
        duDebugDrawCylinderWire(&_debugDraw, bmin[0], bmin[1], bmin[2], bmax[0], bmax[1], bmax[2],
                                duDarkenCol(color), 2.0f);
    }
}

void NavMesh::drawAgents()
{
    if (_crowd == nullptr) {
        return;
    }
    for (const NavMeshAgent* agent : _agentList) {
        if (agent == nullptr || agent->getAgentID() < 0) {
            continue;
        }
        const dtCrowdAgent* record = _crowd->getAgent(agent->getAgentID());
        if (record == nullptr) {
            continue;
        }
        const float* p = record->npos;
        const float r = agent->getRadius();
        const float h = agent->getHeight();
        duDebugDrawCircle(&_debugDraw, p[0], p[1], p[2], r, duRGBA(0, 0, 0, 32), 2.0f);
        duDebugDrawCylinder(&_debugDraw, p[0] - r, p[1] + r * 0.1f, p[2] - r, p[0] + r, p[1] + h, p[2] + r,
                            targetStateColor(record->targetState, 128));
    }
    for (const NavMeshAgent* agent : _agentList) {
        if (agent == nullptr || agent->getAgentID() < 0) {
            continue;
        }
        const dtCrowdAgent* record = _crowd->getAgent(agent->getAgentID());
        if (record == nullptr) {
            continue;
        }
        const float* p = record->npos;
        const float* v = record->vel;
        const float r = record->params.radius;
        const float h = record->params.height;
        duDebugDrawCircle(&_debugDraw, p[0], p[1] + h, p[2], r, targetStateColor(record->targetState, 192), 2.0f);
        duDebugDrawArrow(&_debugDraw, p[0], p[1] + h, p[2], p[0] + v[0], p[1] + h + v[1], p[2] + v[2], 0.0f, 0.4f,
                         duRGBA(0, 0, 0, 160), 2.0f);
    }
}

void NavMesh::drawOffMeshConnections()
{
    if (_geomData == nullptr) {
        return;
    }
    const unsigned int base = duRGBA(0, 0, 0, 64);
    _debugDraw.begin(DU_DRAW_LINES, 2.0f);
    for (int i = 0; i < _geomData->count; ++i) {
        const float* v = &_geomData->vertices[i * 6];
        _debugDraw.vertex(v[0], v[1], v[2], base);
        _debugDraw.vertex(v[0], v[1] + 0.2f, v[2], base);
        _debugDraw.vertex(v[3], v[4], v[5], base);
        _debugDraw.vertex(v[3], v[4] + 0.2f, v[5], base);
        duAppendCircle(&_debugDraw, v[0], v[1] + 0.1f, v[2], _geomData->radii[i], base);
        duAppendCircle(&_debugDraw, v[3], v[4] + 0.1f, v[5], _geomData->radii[i], base);
        duAppendArc(&_debugDraw, v[0], v[1], v[2], v[3], v[4], v[5], 0.25f,
                    (_geomData->directions[i] & 1) != 0 ? 0.6f : 0.0f, 0.6f, duRGBA(192, 0, 128, 192));
    }
    _debugDraw.end();
}

} // namespace engine
