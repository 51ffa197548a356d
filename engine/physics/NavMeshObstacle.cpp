#include "engine/physics/NavMeshObstacle.h"

#include "engine/base/Log.h"
#include "engine/physics/NavMesh.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/util/Mat4.h"

#include <recastnavigation/DetourTileCache.h>

#include <cmath>
#include <new>

namespace engine {

namespace {

constexpr float kMoveTolerance = 1e-4f;

NavMesh* sceneNavMesh(const Node* owner)
{
    if (owner == nullptr) {
        return nullptr;
    }
    Scene* scene = owner->getScene();
    return scene != nullptr ? scene->getNavMesh() : nullptr;
}

} // namespace

NavMeshObstacle* NavMeshObstacle::create(float radius, float height)
{
    auto* obstacle = new (std::nothrow) NavMeshObstacle();
    if (obstacle == nullptr) {
        return nullptr;
    }
    obstacle->initWith(radius, height);
    obstacle->autorelease();
    return obstacle;
}

const std::string& NavMeshObstacle::getNavMeshObstacleComponentName()
{
    static const std::string name = "___NavMeshObstacleComponent___";
    return name;
}

bool NavMeshObstacle::initWith(float radius, float height)
{
    _radius = radius;
    _height = height;
    setName(getNavMeshObstacleComponentName());
    return true;
}

void NavMeshObstacle::onEnter()
{
    // In a tile cache, or waiting for one to take it in: registered already.
    if (_tileCache != nullptr) {
        return;
    }
    Component::onEnter();
    if (NavMesh* navMesh = sceneNavMesh(_owner)) {
        navMesh->addNavMeshObstacle(this);
    }
}

void NavMeshObstacle::onExit()
{
    if (_tileCache == nullptr) {
        return;
    }
    Component::onExit();
    if (NavMesh* navMesh = sceneNavMesh(_owner)) {
        navMesh->removeNavMeshObstacle(this);
    }
}

void NavMeshObstacle::onAdd()
{
    Component::onAdd();
    if (_owner != nullptr && _owner->isRunning()) {
        onEnter();
    }
}

void NavMeshObstacle::onRemove()
{
    // While the owner is still set: leaving needs its scene's mesh.
    if (_owner != nullptr && _owner->isRunning()) {
        onExit();
    }
    Component::onRemove();
}

bool NavMeshObstacle::addTo(dtTileCache* tileCache)
{
    _tileCache = tileCache;
    if (tileCache == nullptr) {
        return false;
    }
    const Vec3 position = ownerWorldPosition();
    if (!fitsTileCache(*tileCache->getParams(), position)) {
        return false;
    }
    const float point[3] = {position.x, position.y, position.z};
    dtObstacleRef reference = 0;
    if (dtStatusFailed(tileCache->addObstacle(point, _radius, _height, &reference))) {
        return false;
    }
    _obstacleID = reference;
    return true;
}

bool NavMeshObstacle::fitsTileCache(const dtTileCacheParams& params, const Vec3& position)
{
    // The tile cache walks every tile position under an obstacle's footprint when it builds: a place or size that is
    // not finite gives it no end to walk to, and a footprint wider than every tile the cache can hold one that does
    // not end in any useful time. Such an obstacle waits outside, with one log line, until it is placed or sized
    // again.
    const float tileSize = static_cast<float>(params.width) * params.cs;
    const float tilesAcross = 2.0f * _radius / tileSize + 1.0f;
    const bool fits = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
                      std::isfinite(_height) && _radius >= 0.0f && tilesAcross * tilesAcross <= params.maxTiles;
    if (!fits && !_refusalLogged) {
        log("NavMeshObstacle: a place or size that is not finite, or a footprint wider than the tile cache holds; "
            "the obstacle waits outside");
    }
    _refusalLogged = !fits;
    return fits;
}

bool NavMeshObstacle::removeFrom(dtTileCache* tileCache)
{
    bool removed = true;
    if (tileCache != nullptr && _obstacleID != 0xFFFFFFFFu) {
        removed = dtStatusSucceed(tileCache->removeObstacle(_obstacleID));
    }
    _tileCache = nullptr;
    _navMesh = nullptr;
    _obstacleID = 0xFFFFFFFFu;
    return removed;
}

void NavMeshObstacle::preUpdate(float /*delta*/)
{
    if ((_syncFlag & NODE_TO_OBSTACLE) != 0) {
        syncToObstacle();
    }
}

void NavMeshObstacle::postUpdate(float /*delta*/)
{
    if ((_syncFlag & OBSTACLE_TO_NODE) != 0) {
        syncToNode();
    }
}

void NavMeshObstacle::syncToObstacle()
{
    if (_tileCache == nullptr) {
        return;
    }
    // Outside a mesh, an obstacle that the tile cache could not take yet asks again here; in a mesh the mesh does.
    if (_obstacleID == 0xFFFFFFFFu && _navMesh == nullptr) {
        addTo(_tileCache);
        return;
    }
    const dtTileCacheObstacle* record = _tileCache->getObstacleByRef(_obstacleID);
    if (record == nullptr) {
        return;
    }
    const Vec3 position = ownerWorldPosition();
    const float* recorded = record->cylinder.pos;
    // The float round trip through a parent transform moves a resting node by rounding errors; re-creating the
    // obstacle for those would rebuild its tiles every frame and can overflow the tile cache's request queue.
    if (std::fabs(position.x - recorded[0]) <= kMoveTolerance && std::fabs(position.y - recorded[1]) <= kMoveTolerance &&
        std::fabs(position.z - recorded[2]) <= kMoveTolerance && record->cylinder.radius == _radius &&
        record->cylinder.height == _height) {
        return;
    }
    // Re-created: the old obstacle goes and a new one comes. Through the mesh, a request the tile cache's queue
    // cannot take now waits in the mesh for a later frame, so that neither the old obstacle stays for good nor the
    // new one is lost; meanwhile the reference is -1 (nothing to sync).
    const dtObstacleRef old = _obstacleID;
    if (_navMesh != nullptr) {
        _obstacleID = 0xFFFFFFFFu;
        _navMesh->retireObstacle(old);
        _navMesh->placeObstacle(this);
        return;
    }
    // Outside a mesh: the old one stays until the queue takes its removal, at a later frame, and a refused new one
    // asks again at the next.
    if (dtStatusFailed(_tileCache->removeObstacle(old))) {
        return;
    }
    _obstacleID = 0xFFFFFFFFu;
    addTo(_tileCache);
}

void NavMeshObstacle::syncToNode()
{
    if (_tileCache == nullptr || _owner == nullptr) {
        return;
    }
    const dtTileCacheObstacle* record = _tileCache->getObstacleByRef(_obstacleID);
    if (record == nullptr) {
        return;
    }
    const Node* parent = _owner->getParent();
    const Mat4 toParent = parent != nullptr ? parent->getWorldToNodeTransform() : Mat4::IDENTITY;
    Vec3 position;
    toParent.transformPoint(Vec3(record->cylinder.pos[0], record->cylinder.pos[1], record->cylinder.pos[2]),
                            &position);
    // Read before the node's setter runs: an overridden setter may reload the mesh, freeing the record.
    _radius = record->cylinder.radius;
    _height = record->cylinder.height;
    Node* owner = _owner;
    owner->retain();
    owner->setPosition3D(position);
    owner->release();
}

Vec3 NavMeshObstacle::ownerWorldPosition() const
{
    if (_owner == nullptr) {
        return Vec3::ZERO;
    }
    Vec3 position;
    _owner->getNodeToWorldTransform().getTranslation(&position);
    return position;
}

} // namespace engine
