// The corridor steps of NavMesh::findPath, free functions so that each can be checked on its own.
#pragma once

#include "engine/util/Vec3.h"

#include <recastnavigation/DetourNavMesh.h>

class dtNavMeshQuery;

namespace engine {

// True when b lies within radius of a horizontally and within height of it vertically.
bool inRange(const Vec3& a, const Vec3& b, float radius, float height);

// The next point to steer towards along the corridor: the first straight-path corner not yet reached, or an
// off-mesh connection's start; its height is the start's.
bool getSteerTarget(dtNavMeshQuery* query, const float* startPos, const float* endPos, float minTargetDist,
                    const dtPolyRef* path, int pathSize, float* steerPos, unsigned char& steerPosFlag,
                    dtPolyRef& steerPosRef, float* outPoints = nullptr, int* outPointCount = nullptr);

// Merges the polygons a surface move visited into the front of the corridor; returns the new size.
int fixupCorridor(dtPolyRef* path, int npath, int maxPath, const dtPolyRef* visited, int nvisited);

// Drops a detour around the first polygon when one of the next few corridor polygons is its neighbour; returns the
// new size.
int fixupShortcuts(dtPolyRef* path, int npath, dtNavMeshQuery* navQuery);

} // namespace engine
