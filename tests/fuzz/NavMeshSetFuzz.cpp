// Arbitrary bytes as a navigation tile-cache set file, loaded beside a fixed geometry file with one off-mesh
// connection. What loads is stepped with an obstacle, so that the tile cache rebuilds the tiles it decompresses.
#include "engine/base/AutoreleasePool.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/scene/Node.h"
#include "tests/fuzz/FuzzScratch.h"

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string geomPath = [] {
        const std::string path = fuzz::scratchFile("geometry.txt");
        const char text[] = "c 1 0 1  4 0 4 0.5 1 0 1\n";
        fuzz::writeFile(path, text, sizeof(text) - 1);
        return path;
    }();
    static const std::string setPath = fuzz::scratchFile("set.bin");
    fuzz::writeFile(setPath, data, size);

    engine::NavMesh* mesh = engine::NavMesh::create(setPath, geomPath);
    if (mesh != nullptr) {
        // Just inside the first tile of the tile cache.
        float origin[3];
        std::memcpy(origin, data + 40, sizeof(origin));
        engine::Node* node = engine::Node::create();
        node->setPosition3D(engine::Vec3(origin[0] + 1.0f, origin[1], origin[2] + 1.0f));
        engine::NavMeshObstacle* obstacle = engine::NavMeshObstacle::create(1.0f, 2.0f);
        node->addComponent(obstacle);
        mesh->addNavMeshObstacle(obstacle);
        mesh->update(0.1f);
        mesh->removeNavMeshObstacle(obstacle);
        mesh->update(0.1f);
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
