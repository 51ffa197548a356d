// An axis-aligned box given by its minimum and maximum corners.
#pragma once

#include <cstddef>

#include "engine/util/Vec3.h"

namespace engine {

class AABB
{
public:
    AABB() = default;
    AABB(const Vec3& min, const Vec3& max) : _min(min), _max(max) {}

    Vec3 _min;
    Vec3 _max;
};

// The two corners open the record, minimum first.
static_assert(offsetof(AABB, _min) == 0 && offsetof(AABB, _max) == sizeof(Vec3));

} // namespace engine
