// The component that makes its node a cylindrical obstacle cut out of the scene's navigation mesh by its tile cache.
#pragma once

#include "engine/scene/Component.h"
#include "engine/util/Vec3.h"

#include <cstdint>
#include <string>

class dtTileCache;
struct dtTileCacheParams;

namespace engine {

class NavMesh;

// Main thread only.
class NavMeshObstacle : public Component
{
public:
    enum NavMeshObstacleSyncFlag
    {
        NONE = 0,
        NODE_TO_OBSTACLE = 1,
        OBSTACLE_TO_NODE = 2,
        BOTH = NODE_TO_OBSTACLE | OBSTACLE_TO_NODE,
    };

    static NavMeshObstacle* create(float radius, float height);
    static const std::string& getNavMeshObstacleComponentName();
    bool initWith(float radius, float height);

    void onEnter() override;
    void onExit() override;
    // Added to or removed from a node that is on stage, the component joins or leaves the mesh at once, as it does
    // when its node enters or leaves.
    void onAdd() override;
    void onRemove() override;

    // Stored only; the tile cache learns them at the next syncToObstacle.
    void setRadius(float radius) { _radius = radius; }
    float getRadius() const { return _radius; }
    void setHeight(float height) { _height = height; }
    float getHeight() const { return _height; }
    void setSyncFlag(int flag) { _syncFlag = flag; }
    int getSyncFlag() const { return _syncFlag; }
    // 0xFFFFFFFF while not in a tile cache, and while the tile cache has not yet taken the obstacle in.
    uint32_t getObstacleID() const { return _obstacleID; }
    // The tile cache the obstacle is in or waits for; null while in none.
    dtTileCache* getTileCache() const { return _tileCache; }

    // Used by the navigation mesh's registry. addTo tells whether the tile cache took the obstacle, removeFrom
    // whether it took the removal (the obstacle then stays in it); Detour takes 64 requests between two updates.
    bool addTo(dtTileCache* tileCache);
    bool removeFrom(dtTileCache* tileCache);
    // The mesh whose registry holds the obstacle: a re-creation that the tile cache cannot take yet goes to the
    // mesh's pending requests, which it retries each frame.
    void setNavMesh(NavMesh* navMesh) { _navMesh = navMesh; }
    NavMesh* getNavMesh() const { return _navMesh; }

    // Called by NavMesh::update around the crowd step.
    void preUpdate(float delta);
    void postUpdate(float delta);
    void syncToObstacle();
    void syncToNode();

protected:
    NavMeshObstacle() = default;
    ~NavMeshObstacle() override = default;

private:
    Vec3 ownerWorldPosition() const;
    // Whether the tile cache can take the obstacle at the place; logs once when it cannot.
    bool fitsTileCache(const dtTileCacheParams& params, const Vec3& position);

    float _radius = 0.0f;
    float _height = 0.0f;
    int _syncFlag = BOTH;
    uint32_t _obstacleID = 0xFFFFFFFFu;
    dtTileCache* _tileCache = nullptr;
    NavMesh* _navMesh = nullptr;
    bool _refusalLogged = false;
};

} // namespace engine
