// Records one frame at a time into a Metal command buffer through one render command encoder at a time, keeps at
// most three frames queued or executing on the GPU, uploads each draw's uniforms and textures, presents the
// window's drawable and reads finished frames back. Main thread only; completed handlers run on the completion
// thread.
#pragma once

#include "engine/renderer/backend/CommandBuffer.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace compat::mtl {
class Buffer;
class CommandBuffer;
class CommandQueue;
class DepthStencilState;
class RenderCommandEncoder;
class Texture;
} // namespace compat::mtl

namespace engine::backend {

class DeviceMTL;
class RenderPipelineMTL;

// A counting semaphore that completed handlers signal from their own thread.
class FrameSemaphore
{
public:
    explicit FrameSemaphore(int count) : _count(count) {}
    // Blocks while no count is left.
    void wait();
    // Any thread.
    void signal();
    int available() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _count;
};

class CommandBufferMTL : public CommandBuffer
{
public:
    static constexpr int kMaxFramesInFlight = 3;

    explicit CommandBufferMTL(DeviceMTL* device);
    ~CommandBufferMTL() override;

    void beginFrame() override;
    void beginRenderPass(const RenderPassDescriptor& descriptor) override;
    void setRenderPipeline(RenderPipeline* renderPipeline) override;
    void setViewport(int x, int y, unsigned int width, unsigned int height) override;
    void setCullMode(CullMode mode) override;
    void setWinding(Winding winding) override;
    void setVertexBuffer(unsigned int index, Buffer* buffer) override;
    void setProgramState(ProgramState* programState) override;
    void setIndexBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType primitiveType, unsigned int start, unsigned int count) override;
    void drawElements(PrimitiveType primitiveType, IndexFormat indexType, unsigned int count,
                      unsigned int offset) override;
    void endRenderPass() override;
    void endFrame() override;
    void setLineWidth(float) override {}
    void setScissorRect(bool isEnabled, float x, float y, float width, float height) override;
    void setDepthStencilState(DepthStencilState* depthStencilState) override;
    // The frame being recorded (or, between frames, the next one) is read back once it executed: the pixels reach
    // the callback on the completion thread, RGBA, top row first.
    void captureScreen(CaptureCallback callback) override;

    // Frames that may still be begun without waiting for the GPU.
    int getAvailableFrameSlots() const { return _frameBoundarySemaphore->available(); }
    // The texture of the drawable the last endFrame presented.
    const std::shared_ptr<compat::mtl::Texture>& getDrawableTexture() const { return _drawableTexture; }
    uint32_t getRenderTargetWidth() const { return _renderTargetWidth; }
    uint32_t getRenderTargetHeight() const { return _renderTargetHeight; }

private:
    std::shared_ptr<compat::mtl::RenderCommandEncoder> openRenderEncoder(const RenderPassDescriptor& descriptor);
    void prepareDrawing() const;
    void uploadUniforms() const;
    void bindTextures() const;
    void encodeCaptures(const std::shared_ptr<compat::mtl::Texture>& drawableTexture);

    std::shared_ptr<compat::mtl::CommandBuffer> _mtlCommandBuffer;
    std::shared_ptr<compat::mtl::CommandQueue> _mtlCommandQueue;
    std::shared_ptr<compat::mtl::RenderCommandEncoder> _mtlRenderEncoder;
    std::shared_ptr<compat::mtl::Buffer> _mtlIndexBuffer;
    std::shared_ptr<compat::mtl::Texture> _drawableTexture;
    RenderPipelineMTL* _renderPipelineMTL = nullptr;
    ProgramState* _programState = nullptr;
    std::shared_ptr<compat::mtl::DepthStencilState> _mtlDepthStencilState;
    uint32_t _renderTargetWidth = 0;
    uint32_t _renderTargetHeight = 0;
    std::shared_ptr<FrameSemaphore> _frameBoundarySemaphore;
    RenderPassDescriptor _prevRenderPassDescriptor;
    std::vector<CaptureCallback> _captureCallbacks;
};

} // namespace engine::backend
