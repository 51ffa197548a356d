// Records the GPU work of one frame at a time. The renderer calls, for every draw: beginRenderPass; viewport, cull
// mode, winding and scissor; render pipeline and depth-stencil state; stencil references; vertex buffer, program
// state and line width; then the index buffer and drawElements, or drawArrays; then endRenderPass.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <cstdint>
#include <functional>

namespace engine::backend {

class Buffer;
class DepthStencilState;
class ProgramState;
class RenderPipeline;

class CommandBuffer : public Ref
{
public:
    // Receives the finished frame's pixels (valid only during the call), width and height, on the completion thread.
    using CaptureCallback = std::function<void(const unsigned char* pixels, int width, int height)>;

    // May wait for an earlier frame; starts a new recording.
    virtual void beginFrame() = 0;
    // A descriptor equal to the open pass continues that pass without a clear or reload.
    virtual void beginRenderPass(const RenderPassDescriptor& descriptor) = 0;
    virtual void setRenderPipeline(RenderPipeline* renderPipeline) = 0;
    // y up from the bottom of the target.
    virtual void setViewport(int x, int y, unsigned int width, unsigned int height) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setWinding(Winding winding) = 0;
    // The index is not used: the buffer becomes vertex buffer 0.
    virtual void setVertexBuffer(unsigned int index, Buffer* buffer) = 0;
    virtual void setProgramState(ProgramState* programState) = 0;
    virtual void setIndexBuffer(Buffer* buffer) = 0;
    virtual void drawArrays(PrimitiveType primitiveType, unsigned int start, unsigned int count) = 0;
    virtual void drawElements(PrimitiveType primitiveType, IndexFormat indexType, unsigned int count,
                              unsigned int offset) = 0;
    // Drops the index buffer and program state; the pass stays open for the next beginRenderPass.
    virtual void endRenderPass() = 0;
    // Closes the open pass, presents and hands the frame to the GPU.
    virtual void endFrame() = 0;
    virtual void setLineWidth(float lineWidth) = 0;
    // Disabled is the whole target; y up from the bottom.
    virtual void setScissorRect(bool isEnabled, float x, float y, float width, float height) = 0;
    // Null for none.
    virtual void setDepthStencilState(DepthStencilState* depthStencilState) = 0;
    virtual void captureScreen(CaptureCallback callback) = 0;
    // Size in pixels and format of the window's drawable that a pass without a colour texture draws into, as the
    // next such pass will find it. False when there is none or the backend cannot tell.
    virtual bool getDrawableTarget(uint32_t* width, uint32_t* height, PixelFormat* format)
    {
        (void)width;
        (void)height;
        (void)format;
        return false;
    }

    // Applied with the depth-stencil state at every draw.
    void setStencilReferenceValue(uint32_t value);
    void setStencilReferenceValue(uint32_t frontRef, uint32_t backRef);
    uint32_t getStencilReferenceValueFront() const { return _stencilReferenceValueFront; }
    uint32_t getStencilReferenceValueBack() const { return _stencilReferenceValueBack; }

protected:
    uint32_t _stencilReferenceValueFront = 0;
    uint32_t _stencilReferenceValueBack = 0;
};

} // namespace engine::backend
