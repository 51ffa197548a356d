// Encodes draws into one render pass: pipeline, fixed-function state, buffers, inline uniform bytes, textures and
// samplers, then the draws themselves, executed in the order they are encoded.
#pragma once

#include "compat/metal/Types.h"

#include <cstddef>
#include <memory>

namespace compat::mtl {

class Buffer;
class CommandBuffer;
class DepthStencilState;
class RenderPass;
class RenderPipelineState;
class SamplerState;
class Texture;

class RenderCommandEncoder
{
public:
    RenderCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer, RenderPass* pass);

    void setRenderPipelineState(const std::shared_ptr<RenderPipelineState>& state);
    void setViewport(const Viewport& viewport);
    void setCullMode(CullMode mode);
    void setFrontFacingWinding(Winding winding);
    void setVertexBuffer(const std::shared_ptr<Buffer>& buffer, size_t offset, uint32_t index);
    // The bytes are copied at the call, as Metal does.
    void setVertexBytes(const void* bytes, size_t length, uint32_t index);
    void setFragmentBytes(const void* bytes, size_t length, uint32_t index);
    void setVertexTexture(const std::shared_ptr<Texture>& texture, uint32_t index);
    void setFragmentTexture(const std::shared_ptr<Texture>& texture, uint32_t index);
    void setVertexSamplerState(const std::shared_ptr<SamplerState>& sampler, uint32_t index);
    void setFragmentSamplerState(const std::shared_ptr<SamplerState>& sampler, uint32_t index);
    // Null turns depth and stencil testing off.
    void setDepthStencilState(const std::shared_ptr<DepthStencilState>& state);
    void setStencilReferenceValues(uint32_t front, uint32_t back);
    // Clamped to the render target.
    void setScissorRect(const ScissorRect& rect);
    void drawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount);
    void drawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType,
                               const std::shared_ptr<Buffer>& indexBuffer, size_t indexBufferOffset);
    void endEncoding();

private:
    std::shared_ptr<CommandBuffer> commandBuffer_;
    RenderPass* pass_; // owned by the command buffer until it completes
    bool ended_ = false;
};

} // namespace compat::mtl
