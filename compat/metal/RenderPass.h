// What a render encoder's commands do when they execute: the pass's framebuffer, its clears and the encoder state
// that every draw applies through the context's state cache.
#pragma once

#include "compat/metal/GlContext.h"
#include "compat/metal/RenderPassDescriptor.h"
#include "compat/metal/RenderPipelineState.h"
#include "compat/metal/Types.h"

#include <array>
#include <memory>
#include <vector>

namespace compat::mtl {

class Buffer;
class DepthStencilState;
class SamplerState;
class Texture;

class RenderPass
{
public:
    static constexpr size_t kTextureSlots = 16;
    static constexpr size_t kBytesSlots = 4;

    explicit RenderPass(GlContext& context) : context_(context) {}

    // With `limit` (target pixels, row 0 at the top), the colour clear and every draw are cut to that rectangle and
    // draws whose scissor lies wholly outside it are left out: the pass redraws only there.
    void begin(const RenderPassDescriptor& descriptor, const ScissorRect* limit = nullptr);
    void setRenderPipelineState(std::shared_ptr<RenderPipelineState> state) { pipeline_ = std::move(state); }
    void setViewport(const Viewport& viewport);
    void setCullMode(CullMode mode) { cullMode_ = mode; }
    void setFrontFacingWinding(Winding winding) { winding_ = winding; }
    void setVertexBuffer(std::shared_ptr<Buffer> buffer, size_t offset, uint32_t index);
    void setBytes(bool vertexStage, const void* bytes, size_t length, uint32_t index);
    void setTexture(bool vertexStage, std::shared_ptr<Texture> texture, uint32_t index);
    void setSamplerState(bool vertexStage, std::shared_ptr<SamplerState> sampler, uint32_t index);
    void setDepthStencilState(std::shared_ptr<DepthStencilState> state) { depthStencil_ = std::move(state); }
    void setStencilReferenceValues(uint32_t front, uint32_t back);
    void setScissorRect(const ScissorRect& rect);
    void drawPrimitives(PrimitiveType type, size_t vertexStart, size_t vertexCount);
    void drawIndexedPrimitives(PrimitiveType type, size_t indexCount, IndexType indexType,
                               std::shared_ptr<Buffer> indexBuffer, size_t indexBufferOffset);

private:
    struct StageResources
    {
        std::array<std::vector<uint8_t>, kBytesSlots> bytes;
        std::array<std::shared_ptr<Texture>, kTextureSlots> textures;
        std::array<std::shared_ptr<SamplerState>, kTextureSlots> samplers;
        size_t textureSlotsUsed = 0;
    };

    bool prepareDraw(const char* operation);
    // A draw into the window that may write its depth or stencil buffer makes what they hold unknown.
    void forgetWrittenBuffers(const GlDepthStencilState& state);
    // The scissor a draw gets (target pixels, row 0 at the top), and whether it is cut to anything.
    std::array<GLint, 4> drawScissor() const;
    bool outsideLimit() const;
    // A rectangle of target pixels as GL counts them on this target.
    std::array<GLint, 4> toGl(std::array<GLint, 4> box) const;
    void bindStage(bool vertexStage, StageResources& stage);

    GlContext& context_;
    RenderPassDescriptor descriptor_;
    GLuint framebuffer_ = 0;
    bool usable_ = false;
    // Drawing into the window's own framebuffer; the pass's depth and stencil attachments are then the window's.
    bool windowSurface_ = false;
    bool hasDepth_ = false;
    bool hasStencil_ = false;
    uint32_t targetWidth_ = 0;
    uint32_t targetHeight_ = 0;
    bool failureLogged_ = false;

    std::shared_ptr<RenderPipelineState> pipeline_;
    std::array<std::shared_ptr<Buffer>, kMaxVertexBuffers> vertexBuffers_;
    std::array<size_t, kMaxVertexBuffers> vertexOffsets_{};
    std::shared_ptr<Buffer> indexBuffer_;
    StageResources vertexStage_;
    StageResources fragmentStage_;
    std::shared_ptr<DepthStencilState> depthStencil_;
    uint32_t stencilFront_ = 0;
    uint32_t stencilBack_ = 0;
    CullMode cullMode_ = CullMode::None;
    Winding winding_ = Winding::Clockwise;
    std::array<float, 6> viewport_{};
    bool scissorEnabled_ = false;
    std::array<GLint, 4> scissor_{};
    bool limited_ = false;
    std::array<GLint, 4> limit_{};
};

} // namespace compat::mtl
