// The navigation world of a scene: a Detour mesh loaded from a tile-cache set file and a geometry file, its query,
// crowd and tile cache, and the registries of the agents and obstacles that walk and block it.
#pragma once

#include "engine/base/Ref.h"
#include "engine/physics/NavMeshDebugDraw.h"
#include "engine/util/Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtTileCache;

namespace engine {

class Node;
class Renderer;
class NavMeshAgent;
class NavMeshObstacle;
class LinearAllocator;
class FastLZCompressor;
class MeshProcess;
struct OffMeshConnectionSet;

// The file layout of a tile-cache set file: a 92-byte header, then records of a tile reference, a data size and
// that many bytes of one compressed tile-cache layer. Little-endian.
constexpr uint32_t NAVMESH_SET_MAGIC = 0x54534554;
constexpr int32_t NAVMESH_SET_VERSION = 1;
constexpr int NAVMESH_SET_HEADER_SIZE = 92;
constexpr int NAVMESH_TILE_HEADER_SIZE = 8;

// Main thread only.
class NavMesh : public Ref
{
public:
    static constexpr int MAX_AGENTS = 128;
    static constexpr int MAX_SEARCH_NODES = 2048;
    static constexpr int TILE_BUILD_MEMORY = 32000;

    // Null unless both files load.
    static NavMesh* create(const std::string& navFilePath, const std::string& geomFilePath);
    // On a mesh that is loaded already these replace it whole, or, when a file fails, leave it as it was. The agents
    // and obstacles registered with the old crowd and tile cache join the new ones.
    bool initWithFilePath(const std::string& navFilePath, const std::string& geomFilePath);
    bool read();
    bool loadGeomFile();
    bool loadNavMeshFile();

    // Fill and clear registry slots; a full registry ignores additions, an unknown component is not removed.
    void addNavMeshAgent(NavMeshAgent* agent);
    void removeNavMeshAgent(NavMeshAgent* agent);
    // An obstacle whose addition or removal the tile cache's request queue (64 between two updates) cannot take now
    // is registered all the same, and the request waits in the mesh: pending requests are retried in each update
    // right after the tile-cache step, as far as the queue takes them. An obstacle removed before its addition went
    // through is dropped from the pending additions.
    void addNavMeshObstacle(NavMeshObstacle* obstacle);
    void removeNavMeshObstacle(NavMeshObstacle* obstacle);
    // Used by a registered obstacle that re-creates itself: the removal of its old tile-cache reference, and the
    // addition of the obstacle where its node is now, each made at once or left pending.
    void retireObstacle(uint32_t reference);
    void placeObstacle(NavMeshObstacle* obstacle);
    const std::vector<NavMeshObstacle*>& getPendingObstacleAdditions() const { return _pendingObstacleAdds; }
    const std::vector<uint32_t>& getPendingObstacleRemovals() const { return _pendingObstacleRemovals; }
    // Takes every agent and obstacle out of the crowd and the tile cache and empties the registries: for a mesh that
    // its scene gives up.
    void removeAllComponents();
    // Registers the agents and obstacles of the running nodes below root (root included) that are not in a crowd or
    // a tile cache yet: for a mesh that a scene takes while its nodes are on stage.
    void addComponentsOnStage(Node* root);

    // Syncs the components in, steps the crowd and the tile cache, retries the pending obstacle requests, syncs the
    // components out. The move callbacks it runs may take components off the stage, reload the mesh or give the
    // scene another one: the mesh holds itself and the components it walks until it is done, and skips those that
    // left it meanwhile.
    void update(float delta);

    // Nothing while the debug view is off; otherwise the debug draw is emptied, filled with the layers and queued.
    void debugDraw(Renderer* renderer);
    void setDebugDrawEnable(bool enable) { _isDebugDrawEnabled = enable; }
    bool isDebugDrawEnabled() const { return _isDebugDrawEnabled; }
    // Fills the debug draw with the obstacles, the mesh with the query's closed list, the agents and the off-mesh
    // connections, without emptying or queueing it.
    void drawDebugLayers();
    NavMeshDebugDraw& getDebugDraw() { return _debugDraw; }

    // Appends a walkable poly-line from start to end that follows the surface in half-unit steps and passes over
    // off-mesh connections; appends nothing when either point is off the mesh.
    void findPath(const Vec3& start, const Vec3& end, std::vector<Vec3>& points);

    dtNavMesh* getDetourNavMesh() const { return _navMesh; }
    dtNavMeshQuery* getNavMeshQuery() const { return _navMeshQuery; }
    dtCrowd* getCrowd() const { return _crowd; }
    dtTileCache* getTileCache() const { return _tileCache; }
    const OffMeshConnectionSet* getGeometry() const { return _geomData; }
    const std::vector<NavMeshAgent*>& getAgents() const { return _agentList; }
    const std::vector<NavMeshObstacle*>& getObstacles() const { return _obstacleList; }

protected:
    NavMesh();
    ~NavMesh() override;

private:
    // The Detour objects and tile-cache helpers made from one set file.
    struct DetourState
    {
        dtNavMesh* navMesh = nullptr;
        dtNavMeshQuery* query = nullptr;
        dtCrowd* crowd = nullptr;
        dtTileCache* tileCache = nullptr;
        LinearAllocator* allocator = nullptr;
        FastLZCompressor* compressor = nullptr;
        MeshProcess* meshProcess = nullptr;
        int maxObstacles = 0;
    };
    static void freeDetourState(DetourState& state);
    // Null when the file cannot be read.
    OffMeshConnectionSet* readGeomFile() const;
    // False, with nothing left over, when the set file fails; the mesh process hands on the given geometry.
    bool buildDetourState(OffMeshConnectionSet* geometry, DetourState& state) const;
    // Frees the current state and puts the new one in its place, moving the registered components over.
    void installDetourState(DetourState& state);

    // The pending obstacle requests, as far as the tile cache's queue takes them now: removals first.
    void retryObstacleRequests();
    // Whether a component is still registered here (its crowd or tile cache is this mesh's).
    bool holds(const NavMeshAgent* agent) const;
    bool holds(const NavMeshObstacle* obstacle) const;

    void drawObstacles();
    void drawAgents();
    void drawOffMeshConnections();

    dtNavMesh* _navMesh = nullptr;
    dtNavMeshQuery* _navMeshQuery = nullptr;
    dtCrowd* _crowd = nullptr;
    dtTileCache* _tileCache = nullptr;
    LinearAllocator* _allocator = nullptr;
    FastLZCompressor* _compressor = nullptr;
    MeshProcess* _meshProcess = nullptr;
    OffMeshConnectionSet* _geomData = nullptr;
    std::vector<NavMeshAgent*> _agentList;
    std::vector<NavMeshObstacle*> _obstacleList;
    // Registered obstacles that the tile cache has not taken in yet, and references of obstacles to take out of it.
    std::vector<NavMeshObstacle*> _pendingObstacleAdds;
    std::vector<uint32_t> _pendingObstacleRemovals;
    // The snapshots an update walks, kept between frames so that an update allocates nothing.
    std::vector<NavMeshAgent*> _agentScratch;
    std::vector<NavMeshObstacle*> _obstacleScratch;
    std::string _navFilePath;
    std::string _geomFilePath;
    NavMeshDebugDraw _debugDraw;
    bool _isDebugDrawEnabled = false;
};

} // namespace engine
