// Enumerations the renderer backend describes GPU state and pixel formats with; their values are fixed because
// records store them.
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

enum class PixelFormat : int32_t {
    NONE = -1,
    AUTO = 0,
    BGRA8888 = 1,
    RGBA8888 = 2,
    RGB888 = 3,
    RGB565 = 4,
    A8 = 5,
    I8 = 6,
    AI88 = 7,
    RGBA4444 = 8,
    RGB5A1 = 9,
    PVRTC4 = 10,
    PVRTC4A = 11,
    PVRTC2 = 12,
    PVRTC2A = 13,
    ETC = 14,
    S3TC_DXT1 = 15,
    S3TC_DXT3 = 16,
    S3TC_DXT5 = 17,
    ATC_RGB = 18,
    ATC_EXPLICIT_ALPHA = 19,
    ATC_INTERPOLATED_ALPHA = 20,
    MTL_RGB565 = 21,
    MTL_BGR5A1 = 22,
    MTL_ABGR4 = 23,
    D24S8 = 24,
};

enum class CompareFunction : int32_t {
    NEVER = 0,
    LESS = 1,
    LESS_EQUAL = 2,
    GREATER = 3,
    GREATER_EQUAL = 4,
    EQUAL = 5,
    NOT_EQUAL = 6,
    ALWAYS = 7,
};

// A question asked of the device information; the engine configuration stores each answer under its own key.
enum class FeatureType : int32_t {
    ETC1 = 0,
    S3TC = 1,
    ATITC = 2,
    PVRTC = 3,
    BGRA8888 = 4,
    DISCARD_FRAMEBUFFER = 5,
    OES_PACKED_DEPTH_STENCIL = 6,
    VERTEX_ARRAY_OBJECT = 7,
    OES_MAP_BUFFER = 8,
    OES_DEPTH24 = 9,
};

} // namespace engine::backend
