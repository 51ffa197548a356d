// Backend enumerations of pixel formats, depth comparisons and GPU feature questions, with fixed values.
#pragma once

#include <cstdint>

namespace engine::backend {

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
