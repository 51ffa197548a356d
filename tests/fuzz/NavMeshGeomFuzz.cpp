// Arbitrary bytes as a navigation geometry file (rows of off-mesh connections: "c" and ten numbers), loaded beside
// a fixed, sound tile-cache set file of four tiles. What loads is stepped with an obstacle, so that the tile cache
// rebuilds its tiles with the connections in them, and paths are asked for over each connection and across the mesh.
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/physics/NavMeshTileCache.h"
#include "engine/scene/Node.h"
#include "tests/fuzz/FuzzNavMeshSet.h"
#include "tests/fuzz/FuzzScratch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string setPath = [] {
        const std::string path = fuzz::scratchFile("set.bin");
        fuzz::writeFile(path, fuzz::kFourTileNavSet, sizeof(fuzz::kFourTileNavSet));
        return path;
    }();
    static const std::string geomPath = fuzz::scratchFile("geometry.txt");
    fuzz::writeFile(geomPath, data, size);

    engine::NavMesh* mesh = engine::NavMesh::create(setPath, geomPath);
    if (mesh != nullptr) {
        engine::Node* node = engine::Node::create();
        node->setPosition3D(engine::Vec3(4.8f, 0.0f, 4.8f));
        engine::NavMeshObstacle* obstacle = engine::NavMeshObstacle::create(1.0f, 2.0f);
        node->addComponent(obstacle);
        mesh->addNavMeshObstacle(obstacle);
        mesh->update(0.1f);

        std::vector<engine::Vec3> points;
        mesh->findPath(engine::Vec3(0.5f, 0.0f, 0.5f), engine::Vec3(9.1f, 0.0f, 9.1f), points);
        if (const engine::OffMeshConnectionSet* geometry = mesh->getGeometry()) {
            for (int i = 0; i < std::min(geometry->count, 4); ++i) {
                const float* ends = &geometry->vertices[i * 6];
                mesh->findPath(engine::Vec3(ends[0], ends[1], ends[2]), engine::Vec3(ends[3], ends[4], ends[5]),
                               points);
            }
        }
        mesh->removeNavMeshObstacle(obstacle);
        mesh->update(0.1f);
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
