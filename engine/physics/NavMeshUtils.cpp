/*
 * Helpers for steering an agent along a Detour polygon corridor. getSteerTarget asks the query for
 * up to three straight-path corners and returns the first one the agent has not yet reached, using
 * inRange as the reach test. After the agent moves across the surface, fixupCorridor merges the
 * polygons it visited into the front of the corridor, and fixupShortcuts cuts out a loop near the
 * start. No state is kept between calls; the caller owns every array.
 */
#include "engine/physics/NavMeshUtils.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

// Compares squared distances, so no square root is needed, and both tests are strict. For example,
// a=(0,0,0), b=(3,5,4) and radius 5 give 9+16=25, which is not below 25, so the result is false.
bool inRange(const Vec3& a, const Vec3& b, float radius, float height)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    return (dx * dx + dz * dz) < radius * radius && std::fabs(dy) < height;
}

bool getSteerTarget(dtNavMeshQuery* query, const float* startPos, const float* endPos, float minTargetDist,
                    const dtPolyRef* path, int pathSize, float* steerPos, unsigned char& steerPosFlag,
                    dtPolyRef& steerPosRef, float* outPoints, int* outPointCount)
{
    constexpr int kMaxSteerPoints = 3;
    float steerPath[kMaxSteerPoints * 3];
    unsigned char steerPathFlags[kMaxSteerPoints];
    dtPolyRef steerPathPolys[kMaxSteerPoints];
    int count = 0;
    // Options 0 and a capacity of three mean only the nearest corners come back, and count never
    // exceeds 3.
    query->findStraightPath(startPos, endPos, path, pathSize, steerPath, steerPathFlags, steerPathPolys, &count,
                            kMaxSteerPoints, 0);
    if (count == 0) {
        return false;
    }
    if (outPoints != nullptr && outPointCount != nullptr) {
        *outPointCount = count;
        // outPoints must hold count × 3 floats, at most 9.
        std::memcpy(outPoints, steerPath, sizeof(float) * 3 * static_cast<size_t>(count));
    }
    const Vec3 start(startPos[0], startPos[1], startPos[2]);
    int i = 0;
    while (i < count) {
        const bool offMesh = (steerPathFlags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) != 0;
        const Vec3 corner(steerPath[i * 3], steerPath[i * 3 + 1], steerPath[i * 3 + 2]);
        // The 1000 height makes the test almost purely horizontal; an off-mesh start is taken
        // however close it is.
        if (offMesh || !inRange(corner, start, minTargetDist, 1000.0f)) {
            break;
        }
        ++i;
    }
    // Every corner is within minTargetDist and none is off-mesh, so there is nothing left to steer
    // to.
    if (i >= count) {
        return false;
    }
    dtVcopy(steerPos, &steerPath[i * 3]);
    steerPos[1] = startPos[1];
    steerPosFlag = steerPathFlags[i];
    steerPosRef = steerPathPolys[i];
    return true;
}

int fixupCorridor(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited)
{
    int furthestPath = -1;
    int furthestVisited = -1;
    // Finds the highest corridor index that was visited. The inner loop has no break, so it keeps
    // the lowest visited index matching it.
    for (int i = npath - 1; i >= 0; --i) {
        bool found = false;
        for (int j = nvisited - 1; j >= 0; --j) {
            if (path[i] == visited[j]) {
                furthestPath = i;
                furthestVisited = j;
                found = true;
            }
        }
        if (found) {
            break;
        }
    }
    if (furthestPath == -1 || furthestVisited == -1) {
        return npath;
    }
    // Example: path [A,B,C] and visited [A,B,E] match at i=1, j=1, so req=2, orig=2 and size=1,
    // which gives [E,B,C] and returns 3.
    const int req = nvisited - furthestVisited;
    const int orig = std::min(furthestPath + 1, npath);
    int size = std::max(0, npath - orig);
    // Trims the kept tail so the result fits in maxPath.
    if (req + size > maxPath) {
        size = maxPath - req;
    }
    if (size > 0) {
        std::memmove(path + req, path + orig, static_cast<size_t>(size) * sizeof(dtPolyRef));
    }
    // Visited polygons go in reverse order, so the last one reached (where the agent stands) comes
    // first.
    for (int i = 0; i < req; ++i) {
        path[i] = visited[(nvisited - 1) - i];
    }
    return req + size;
}

int fixupShortcuts(dtPolyRef* path, int npath, dtNavMeshQuery* navQuery)
{
    // A corridor of two polygons has no middle to skip.
    if (npath < 3) {
        return npath;
    }
    constexpr int kMaxNeighbours = 16;
    dtPolyRef neighbours[kMaxNeighbours];
    int count = 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(navQuery->getAttachedNavMesh()->getTileAndPolyByRef(path[0], &tile, &poly))) {
        return npath;
    }
    // Walks the first polygon's link list, keeping at most 16 non-null neighbours.
    for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
        const dtLink* link = &tile->links[k];
        if (link->ref != 0 && count < kMaxNeighbours) {
            neighbours[count++] = link->ref;
        }
    }
    constexpr int kMaxLookAhead = 6;
    int cut = 0;
    // Searches down from index min(6, npath)−1 to 2, so the furthest neighbour in reach wins.
    for (int i = std::min(kMaxLookAhead, npath) - 1; i > 1 && cut == 0; --i) {
        for (int j = 0; j < count; ++j) {
            if (path[i] == neighbours[j]) {
                cut = i;
                break;
            }
        }
    }
    // Example: [P0,P1,P2,P3,P4] with P3 a neighbour of P0 gives cut=3 and offset=2, which shifts
    // the tail to give [P0,P3,P4] with size 3.
    if (cut > 1) {
        const int offset = cut - 1;
        npath -= offset;
        for (int i = 1; i < npath; ++i) {
            path[i] = path[i + offset];
        }
    }
    return npath;
}

} // namespace engine
