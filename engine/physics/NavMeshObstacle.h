// The component that makes its node a cylindrical obstacle cut out of the scene's navigation mesh by its tile cache.
#pragma once

#include "engine/scene/Component.h"
#include "engine/util/Vec3.h"

#include <cstdint>
#include <string>

class dtTileCache;

namespace engine {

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
    // 0xFFFFFFFF while not in a tile cache.
    uint32_t getObstacleID() const { return _obstacleID; }

    // Used by the navigation mesh's registry.
    void addTo(dtTileCache* tileCache);
    void removeFrom(dtTileCache* tileCache);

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

    float _radius = 0.0f;
    float _height = 0.0f;
    int _syncFlag = BOTH;
    uint32_t _obstacleID = 0xFFFFFFFFu;
    dtTileCache* _tileCache = nullptr;
};

} // namespace engine
