// Value types of the Metal-shaped layer: pixel formats, enumerations and small geometry records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compat::mtl {

// The numeric values are Metal's, so that code comparing or logging them reads the same as on macOS.
enum class PixelFormat : uint32_t {
    Invalid = 0,
    A8Unorm = 1,
    R8Unorm = 10,
    RGBA8Unorm = 70,
    BGRA8Unorm = 80,
    // BC1, BC2 and BC3 are the S3TC block formats, stored as 4 x 4 pixel blocks; textures of these
    // formats need the driver's S3TC support.
    BC1_RGBA = 130,
    BC2_RGBA = 132,
    BC3_RGBA = 134,
    Depth32Float = 252,
    Depth24Unorm_Stencil8 = 255,
    Depth32Float_Stencil8 = 260,
};

enum class FeatureSet : int32_t {
    macOS_GPUFamily1_v1 = 10000,
    macOS_GPUFamily1_v2 = 10001,
    macOS_ReadWriteTextureTier2 = 10002,
    macOS_GPUFamily1_v3 = 10003,
    macOS_GPUFamily1_v4 = 10004,
    macOS_GPUFamily2_v1 = 10005,
};

// Only the two types that Texture::create accepts exist: 2D and cube.
enum class TextureType : uint32_t {
    Type2D = 2,
    TypeCube = 5,
};

// Each usage is a single bit, so usages combine with operator|; for example, ShaderRead |
// RenderTarget is 5.
enum class TextureUsage : uint32_t {
    Unknown = 0,
    ShaderRead = 1,
    ShaderWrite = 2,
    RenderTarget = 4,
};

constexpr TextureUsage operator|(TextureUsage a, TextureUsage b)
{
    return static_cast<TextureUsage>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// The window surface is described as Private; textures from a default descriptor are Managed.
enum class StorageMode : uint32_t {
    Shared = 0,
    Managed = 1,
    Private = 2,
};

enum class LoadAction : uint32_t {
    DontCare = 0,
    Load = 1,
    Clear = 2,
};

enum class StoreAction : uint32_t {
    DontCare = 0,
    Store = 1,
};

enum class PrimitiveType : uint32_t {
    Point = 0,
    Line = 1,
    LineStrip = 2,
    Triangle = 3,
    TriangleStrip = 4,
};

enum class IndexType : uint32_t {
    UInt16 = 0,
    UInt32 = 1,
};

enum class CullMode : uint32_t {
    None = 0,
    Front = 1,
    Back = 2,
};

enum class Winding : uint32_t {
    Clockwise = 0,
    CounterClockwise = 1,
};

enum class CompareFunction : uint32_t {
    Never = 0,
    Less = 1,
    Equal = 2,
    LessEqual = 3,
    Greater = 4,
    NotEqual = 5,
    GreaterEqual = 6,
    Always = 7,
};

enum class StencilOperation : uint32_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementClamp = 3,
    DecrementClamp = 4,
    Invert = 5,
    IncrementWrap = 6,
    DecrementWrap = 7,
};

enum class BlendFactor : uint32_t {
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    SourceAlpha = 4,
    OneMinusSourceAlpha = 5,
    DestinationColor = 6,
    OneMinusDestinationColor = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
    SourceAlphaSaturated = 10,
    BlendColor = 11,
    OneMinusBlendColor = 12,
    BlendAlpha = 13,
    OneMinusBlendAlpha = 14,
};

enum class BlendOperation : uint32_t {
    Add = 0,
    Subtract = 1,
    ReverseSubtract = 2,
    Min = 3,
    Max = 4,
};

// One bit per channel: All is 15, which is Red | Green | Blue | Alpha, that is 8 + 4 + 2 + 1.
enum class ColorWriteMask : uint32_t {
    None = 0,
    Alpha = 1,
    Blue = 2,
    Green = 4,
    Red = 8,
    All = 15,
};

constexpr ColorWriteMask operator|(ColorWriteMask a, ColorWriteMask b)
{
    return static_cast<ColorWriteMask>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

// True when any bit of channel is set in mask, so hasChannel(mask, All) asks whether any channel
// is written, not whether all are.
constexpr bool hasChannel(ColorWriteMask mask, ColorWriteMask channel)
{
    return (static_cast<uint32_t>(mask) & static_cast<uint32_t>(channel)) != 0;
}

// The members after Invalid are numbered 1 to 12 in declaration order, so inserting one renumbers
// every member after it.
enum class VertexFormat : uint32_t {
    Invalid = 0,
    UChar4,
    UChar4Normalized,
    UShort2,
    UShort4,
    Float,
    Float2,
    Float3,
    Float4,
    Int,
    Int2,
    Int3,
    Int4,
};

enum class VertexStepFunction : uint32_t {
    Constant = 0,
    PerVertex = 1,
    PerInstance = 2,
};

enum class SamplerMinMagFilter : uint32_t {
    Nearest = 0,
    Linear = 1,
};

enum class SamplerAddressMode : uint32_t {
    ClampToEdge = 0,
    MirrorClampToEdge = 1,
    Repeat = 2,
    MirrorRepeat = 3,
};

struct Origin
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

struct Size
{
    uint32_t width = 0;
    uint32_t height = 0;
    // depth defaults to 1, the only depth Texture's region checks accept, so a 2D size needs no
    // depth set.
    uint32_t depth = 1;
};

struct Region
{
    Origin origin;
    Size size;

    // z is fixed at 0 and depth at 1, the only values Texture::checkRegion accepts.
    static constexpr Region make2D(uint32_t x, uint32_t y, uint32_t width, uint32_t height)
    {
        return Region{Origin{x, y, 0}, Size{width, height, 1}};
    }
};

// Origin at the top-left of the render target, y growing downwards.
struct Viewport
{
    double originX = 0.0;
    double originY = 0.0;
    double width = 0.0;
    double height = 0.0;
    double znear = 0.0;
    double zfar = 1.0;
};

// Origin at the top-left of the render target, y growing downwards.
struct ScissorRect
{
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct ClearColor
{
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    // alpha defaults to 1, so a default ClearColor is opaque black.
    double alpha = 1.0;
};

} // namespace compat::mtl
