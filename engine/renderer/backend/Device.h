// The process-wide maker of every GPU object. Operations named new… hand the caller one reference; create… hand
// back an autoreleased object. A failed allocation gives null.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <string>

namespace engine::backend {

class BlendState;
class Buffer;
class CommandBuffer;
class DepthStencilState;
class DeviceInfo;
class Program;
class RenderPipeline;
class ShaderModule;
class TextureBackend;
struct RenderPipelineDescriptor;

class Device : public Ref
{
public:
    // The installed device; made as the Metal device on first use when the window's layer is known, else null.
    static Device* getInstance();
    // Installs the process-wide device without taking a reference (null removes it); answers the previous one.
    static Device* setInstance(Device* device);

    DeviceInfo* getDeviceInfo() const { return _deviceInfo; }

    virtual CommandBuffer* newCommandBuffer() = 0;
    // Contents undefined until written.
    virtual Buffer* newBuffer(uint32_t size, BufferType type, BufferUsage usage) = 0;
    // A 2D or cube texture by the descriptor's type; null for any other type.
    virtual TextureBackend* newTexture(const TextureDescriptor& descriptor) = 0;
    virtual DepthStencilState* createDepthStencilState(const DepthStencilDescriptor& descriptor) = 0;
    virtual BlendState* createBlendState(const BlendDescriptor& descriptor) = 0;
    virtual RenderPipeline* newRenderPipeline(const RenderPipelineDescriptor& descriptor) = 0;
    // False is required before a frame is read back.
    virtual void setFrameBufferOnly(bool frameBufferOnly) = 0;
    // Only the shader cache and the program cache call these.
    virtual ShaderModule* newShaderModule(ShaderStage stage, const std::string& source) = 0;
    virtual Program* newProgram(const std::string& vertexShader, const std::string& fragmentShader) = 0;

protected:
    // Owned by the device's implementation.
    DeviceInfo* _deviceInfo = nullptr;
};

} // namespace engine::backend
