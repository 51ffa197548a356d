// A compiled render pipeline: the linked vertex and fragment functions, how vertex buffers feed their inputs, and
// the blending and write mask of colour attachment 0.
#pragma once

#include "compat/metal/GlContext.h"
#include "compat/metal/Types.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace compat::mtl {

class Function;
class GlProgram;

constexpr size_t kMaxVertexAttributes = 31;
constexpr size_t kMaxVertexBuffers = 31;

struct VertexAttributeDescriptor
{
    VertexFormat format = VertexFormat::Invalid;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};

struct VertexBufferLayoutDescriptor
{
    uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunction::PerVertex;
    uint32_t stepRate = 1;
};

struct VertexDescriptor
{
    std::array<VertexAttributeDescriptor, kMaxVertexAttributes> attributes;
    std::array<VertexBufferLayoutDescriptor, kMaxVertexBuffers> layouts;
};

struct RenderPipelineColorAttachmentDescriptor
{
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = BlendFactor::One;
    BlendFactor destinationRGBBlendFactor = BlendFactor::Zero;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendFactor sourceAlphaBlendFactor = BlendFactor::One;
    BlendFactor destinationAlphaBlendFactor = BlendFactor::Zero;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    ColorWriteMask writeMask = ColorWriteMask::All;
};

struct RenderPipelineDescriptor
{
    std::shared_ptr<Function> vertexFunction;
    std::shared_ptr<Function> fragmentFunction;
    VertexDescriptor vertexDescriptor;
    std::array<RenderPipelineColorAttachmentDescriptor, 1> colorAttachments;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormat::Invalid;
};

class RenderPipelineState
{
public:
    // GL thread; null with *error set when the functions are missing or do not link, or the vertex descriptor does
    // not feed every vertex input.
    static std::shared_ptr<RenderPipelineState> create(const std::shared_ptr<GlContext>& context,
                                                       const RenderPipelineDescriptor& descriptor, std::string* error);
    ~RenderPipelineState();
    RenderPipelineState(const RenderPipelineState&) = delete;
    RenderPipelineState& operator=(const RenderPipelineState&) = delete;

    struct BufferBinding
    {
        uint32_t bufferIndex;
        uint32_t stride;
    };

    GlProgram& program() const { return *program_; }
    GLuint glVertexArray() const { return vertexArray_; }
    const std::vector<BufferBinding>& bufferBindings() const { return bufferBindings_; }
    const GlBlendState& blend() const { return blend_; }
    PixelFormat colorPixelFormat() const { return colorPixelFormat_; }

    // Buffer ids and offsets bound to the vertex array, so draws rebind only what changed.
    std::array<std::pair<uint64_t, size_t>, kMaxVertexBuffers> boundBuffers{};
    uint64_t boundIndexBuffer = 0;

private:
    RenderPipelineState() = default;

    std::shared_ptr<GlContext> context_;
    std::shared_ptr<GlProgram> program_;
    GLuint vertexArray_ = 0;
    std::vector<BufferBinding> bufferBindings_;
    GlBlendState blend_;
    PixelFormat colorPixelFormat_ = PixelFormat::Invalid;
};

} // namespace compat::mtl
