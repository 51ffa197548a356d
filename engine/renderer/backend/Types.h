// Enumerations the renderer backend describes GPU state and pixel formats with; their values are fixed because
// records store them.
#pragma once

#include <cstdint>
#include <string>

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

enum class VertexFormat : int32_t {
    FLOAT4 = 0,
    FLOAT3 = 1,
    FLOAT2 = 2,
    FLOAT = 3,
    INT4 = 4,
    INT3 = 5,
    INT2 = 6,
    INT = 7,
    USHORT4 = 8,
    USHORT2 = 9,
    // Read as 0..1 fractions when the attribute is normalised, as integers otherwise.
    UBYTE4 = 10,
};

enum class PrimitiveType : int32_t {
    POINT = 0,
    LINE = 1,
    LINE_STRIP = 2,
    TRIANGLE = 3,
    TRIANGLE_STRIP = 4,
};

enum class IndexFormat : int32_t {
    U_SHORT = 0,
    U_INT = 1,
};

// The faces that are discarded.
enum class CullMode : int32_t {
    NONE = 0,
    BACK = 1,
    FRONT = 2,
};

// The winding of front faces.
enum class Winding : int32_t {
    CLOCK_WISE = 0,
    COUNTER_CLOCK_WISE = 1,
};

enum class BlendOperation : int32_t {
    ADD = 0,
    SUBTRACT = 1,
    REVERSE_SUBTRACT = 2,
};

// Bits of the colour channels a draw writes.
enum class ColorWriteMask : uint32_t {
    NONE = 0,
    RED = 1,
    GREEN = 2,
    BLUE = 4,
    ALPHA = 8,
    ALL = 15,
};

enum class StencilOperation : int32_t {
    KEEP = 0,
    ZERO = 1,
    REPLACE = 2,
    INVERT = 3,
    INCREMENT_WRAP = 4,
    DECREMENT_WRAP = 5,
};

enum class TextureType : int32_t {
    TEXTURE_2D = 0,
    TEXTURE_CUBE = 1,
};

// Every value but RENDER_TARGET is an ordinary texture that is uploaded and sampled.
enum class TextureUsage : int32_t {
    READ = 0,
    RENDER_TARGET = 2,
};

enum class ShaderStage : int32_t {
    VERTEX = 0,
    FRAGMENT = 1,
    VERTEX_AND_FRAGMENT = 2,
};

enum class BufferType : int32_t {
    VERTEX = 0,
    INDEX = 1,
};

enum class BufferUsage : int32_t {
    // One GPU buffer, written in place.
    STATIC = 0,
    // Refilled every frame.
    DYNAMIC = 1,
};

// Any value other than VERTEX advances per instance.
enum class VertexStepMode : int32_t {
    VERTEX = 0,
    INSTANCE = 1,
};

// Bits per pixel of a format; 0 for NONE, AUTO and anything outside the table.
uint8_t getBitsPerPixel(PixelFormat format);

struct SamplerDescriptor
{
    SamplerFilter magFilter = SamplerFilter::LINEAR;
    SamplerFilter minFilter = SamplerFilter::LINEAR;
    SamplerAddressMode sAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
    SamplerAddressMode tAddressMode = SamplerAddressMode::CLAMP_TO_EDGE;
};

struct TextureDescriptor
{
    TextureType textureType = TextureType::TEXTURE_2D;
    PixelFormat textureFormat = PixelFormat::RGBA8888;
    TextureUsage textureUsage = TextureUsage::READ;
    // For a cube texture, the edge of every face.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    SamplerDescriptor samplerDescriptor;
};

struct StencilDescriptor
{
    StencilOperation stencilFailureOperation = StencilOperation::KEEP;
    StencilOperation depthFailureOperation = StencilOperation::KEEP;
    StencilOperation depthStencilPassOperation = StencilOperation::KEEP;
    CompareFunction stencilCompareFunction = CompareFunction::ALWAYS;
    uint32_t readMask = 0;
    uint32_t writeMask = 0;

    bool operator==(const StencilDescriptor&) const = default;
};

struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = CompareFunction::LESS;
    bool depthWriteEnabled = false;
    bool depthTestEnabled = false;
    bool stencilTestEnabled = false;
    StencilDescriptor backFaceStencil;
    StencilDescriptor frontFaceStencil;
};

struct BlendDescriptor
{
    ColorWriteMask writeMask = ColorWriteMask::ALL;
    bool blendEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::ADD;
    BlendOperation alphaBlendOperation = BlendOperation::ADD;
    BlendFactor sourceRGBBlendFactor = BlendFactor::ONE;
    BlendFactor destinationRGBBlendFactor = BlendFactor::ZERO;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::ONE;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::ZERO;
};

class TextureBackend;

struct RenderPassDescriptor
{
    float clearDepthValue = 0.0f;
    // Truncated to an unsigned integer where it is used.
    float clearStencilValue = 0.0f;
    float clearColorValue[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool needColorAttachment = true;
    bool depthTestEnabled = false;
    bool stencilTestEnabled = false;
    bool needClearColor = false;
    bool needClearDepth = false;
    bool needClearStencil = false;
    TextureBackend* depthAttachmentTexture = nullptr;
    TextureBackend* stencilAttachmentTexture = nullptr;
    // Null is the window's current drawable.
    TextureBackend* colorAttachmentsTexture = nullptr;

    // Floats by value (so a NaN never compares equal), flags, and textures by identity.
    bool operator==(const RenderPassDescriptor& other) const;
};

// Where a uniform or texture lives: with Metal a byte offset in the stage's uniform block, or a texture index.
// Below 0 the name was not found and every operation that takes the location ignores it.
struct UniformLocation
{
    int location = -1;
    ShaderStage shaderStage = ShaderStage::VERTEX;

    bool operator==(const UniformLocation&) const = default;
    // The location shifted left by four as a signed 32-bit value, sign-widened, OR the stage's low four bits.
    int64_t hash() const;
};

struct UniformLocationHash
{
    size_t operator()(const UniformLocation& location) const { return static_cast<size_t>(location.hash()); }
};

// The reflection of one uniform or texture of a shader stage.
struct UniformInfo
{
    // Array length, at least 1 for uniforms.
    int count = 0;
    int location = -1;
    // 0 float, 1 integer, 2 boolean; 0 for textures.
    int type = 0;
    bool isArray = false;
    // Bytes the uniform occupies in its block; 0 for textures.
    unsigned int size = 0;
    // More than one matrix column.
    bool isMatrix = false;
    // Three-component vectors and 3 x 3 matrices, which the block stores with a fourth component per column.
    bool needConvert = false;
};

// The reflection of one vertex input.
struct AttributeBindInfo
{
    std::string attributeName;
    int location = -1;
    int size = 0;
    int type = 0;
};

} // namespace engine::backend
