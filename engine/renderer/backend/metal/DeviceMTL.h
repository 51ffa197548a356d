// The Metal device: wraps the window's layer, the GPU and one command queue, and makes every GPU object of the
// backend. Main thread only, except where said.
#pragma once

#include "engine/renderer/backend/Device.h"

#include <memory>

namespace compat::mtl {
class CommandQueue;
class Device;
class Drawable;
class MetalLayer;
} // namespace compat::mtl

namespace engine::backend {

class DeviceMTL : public Device
{
public:
    // Stores the window's layer for the device to draw into; the window view calls it when it made the window.
    // Null forgets the layer and ends the device made over it (the window and its GL context are going away).
    static void setCAMetalLayer(std::shared_ptr<compat::mtl::MetalLayer> layer);
    static const std::shared_ptr<compat::mtl::MetalLayer>& getCAMetalLayer();
    // The drawable of the frame being drawn, asked of the layer when there is none; null when the layer has none
    // (no layer, or an empty drawable size while the window is minimised).
    static std::shared_ptr<compat::mtl::Drawable> getCurrentDrawable();
    // Forgets the current drawable; at the end of every frame and when the window's size changed.
    static void resetCurrentDrawable();

    // A new device over the stored layer's GPU; null without a layer.
    static DeviceMTL* create();
    // The installed device when it is the Metal one.
    static DeviceMTL* getInstanceMTL();

    ~DeviceMTL() override;

    CommandBuffer* newCommandBuffer() override;
    Buffer* newBuffer(uint32_t size, BufferType type, BufferUsage usage) override;
    TextureBackend* newTexture(const TextureDescriptor& descriptor) override;
    DepthStencilState* createDepthStencilState(const DepthStencilDescriptor& descriptor) override;
    BlendState* createBlendState(const BlendDescriptor& descriptor) override;
    RenderPipeline* newRenderPipeline(const RenderPipelineDescriptor& descriptor) override;
    // Any thread: a read-back turns it on again when it finished.
    void setFrameBufferOnly(bool frameBufferOnly) override;
    ShaderModule* newShaderModule(ShaderStage stage, const std::string& source) override;
    Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) override;

    const std::shared_ptr<compat::mtl::Device>& getMTLDevice() const { return _mtlDevice; }
    const std::shared_ptr<compat::mtl::CommandQueue>& getMTLCommandQueue() const { return _mtlCommandQueue; }

private:
    DeviceMTL() = default;

    std::shared_ptr<compat::mtl::Device> _mtlDevice;
    std::shared_ptr<compat::mtl::CommandQueue> _mtlCommandQueue;
};

} // namespace engine::backend
