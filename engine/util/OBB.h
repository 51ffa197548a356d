// An oriented box: a centre, three unit axes and the half extents along them.
#pragma once

#include <cstddef>

#include "engine/util/Vec3.h"

namespace engine {

class OBB
{
public:
    Vec3 _center;
    Vec3 _xAxis = Vec3::UNIT_X;
    Vec3 _yAxis = Vec3::UNIT_Y;
    Vec3 _zAxis = Vec3::UNIT_Z;
    // The axes scaled by their half extents.
    Vec3 _extentX;
    Vec3 _extentY;
    Vec3 _extentZ;
    // Half extents along the x, y and z axes.
    Vec3 _extents;
};

// Culling reads the centre and axes at the front of the record and the half extents at its end.
static_assert(offsetof(OBB, _zAxis) == 3 * sizeof(Vec3));
static_assert(offsetof(OBB, _extents) == 7 * sizeof(Vec3));

} // namespace engine
