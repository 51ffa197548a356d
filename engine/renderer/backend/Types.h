// Enumerations the renderer backend describes GPU state with; their values are fixed because records store them.
#pragma once

#include <cstdint>

namespace engine::backend {

enum class BlendFactor : uint32_t
{
    ZERO = 0,
    ONE = 1,
    SRC_COLOR = 2,
    ONE_MINUS_SRC_COLOR = 3,
    SRC_ALPHA = 4,
    ONE_MINUS_SRC_ALPHA = 5,
    DST_COLOR = 6,
    ONE_MINUS_DST_COLOR = 7,
    DST_ALPHA = 8,
    ONE_MINUS_DST_ALPHA = 9,
    CONSTANT_ALPHA = 10,
    SRC_ALPHA_SATURATE = 11,
    ONE_MINUS_CONSTANT_ALPHA = 12,
    BLEND_COLOR = 13,
};

enum class SamplerFilter : uint32_t
{
    NEAREST = 0,
    NEAREST_MIPMAP_NEAREST = 1,
    LINEAR = 3,
    LINEAR_MIPMAP_NEAREST = 5,
    UNCHANGED = 6,
};

enum class SamplerAddressMode : uint32_t
{
    REPEAT = 0,
    MIRROR_REPEAT = 1,
    CLAMP_TO_EDGE = 2,
    UNCHANGED = 3,
};

} // namespace engine::backend
