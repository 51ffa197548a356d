/*
 * Keeps the Metal layer, its current drawable and the live DeviceMTL in file-level statics, and
 * makes every backend GPU object from the stored GPU handle. The calls must come in order:
 * setCAMetalLayer first, then create, which reads the layer's device and opens one command queue.
 * A later change of layer releases that device. Drawables are fetched lazily and cleared by
 * resetCurrentDrawable or a layer change.
 */
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include "engine/base/Log.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/metal/BlendStateMTL.h"
#include "engine/renderer/backend/metal/BufferMTL.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"
#include "engine/renderer/backend/metal/DepthStencilStateMTL.h"
#include "engine/renderer/backend/metal/DeviceInfoMTL.h"
#include "engine/renderer/backend/metal/ProgramMTL.h"
#include "engine/renderer/backend/metal/RenderPipelineMTL.h"
#include "engine/renderer/backend/metal/ShaderModuleMTL.h"
#include "engine/renderer/backend/metal/TextureMTL.h"
#include "engine/renderer/backend/metal/UtilsMTL.h"

#include "compat/metal/CommandQueue.h"
#include "compat/metal/Device.h"
#include "compat/metal/MetalLayer.h"

#include <new>

namespace engine::backend {

namespace {

std::shared_ptr<compat::mtl::MetalLayer> s_layer;
std::shared_ptr<compat::mtl::Drawable> s_currentDrawable;
// Holds the last device create made; it is cleared when that device is destroyed or its layer is
// replaced.
DeviceMTL* s_deviceMTL = nullptr;

} // namespace

void DeviceMTL::setCAMetalLayer(std::shared_ptr<compat::mtl::MetalLayer> layer)
{
    // Setting the same layer again keeps the device; only a different layer, or null, tears it
    // down.
    if (layer != s_layer && s_deviceMTL != nullptr) {
        // The device's GPU objects belong to the old layer's GL context.
        DeviceMTL* device = s_deviceMTL;
        // The global instance is cleared only when it is this device, so an installed device of
        // another kind is left alone.
        if (Device::getInstance() == device) {
            Device::setInstance(nullptr);
        }
        s_deviceMTL = nullptr;
        device->release();
    }
    // The drawable came from the old layer, so the next frame has to ask the new one.
    s_currentDrawable.reset();
    Utils::resetDefaultAttachments();
    s_layer = std::move(layer);
}

const std::shared_ptr<compat::mtl::MetalLayer>& DeviceMTL::getCAMetalLayer()
{
    return s_layer;
}

std::shared_ptr<compat::mtl::Drawable> DeviceMTL::getCurrentDrawable()
{
    // The cached drawable is returned until resetCurrentDrawable or a layer change clears it. A
    // null answer is not cached, so the next call asks the layer again.
    if (s_currentDrawable == nullptr && s_layer != nullptr) {
        s_currentDrawable = s_layer->nextDrawable();
    }
    return s_currentDrawable;
}

void DeviceMTL::resetCurrentDrawable()
{
    s_currentDrawable.reset();
}

DeviceMTL* DeviceMTL::create()
{
    if (s_layer == nullptr || s_layer->device() == nullptr) {
        return nullptr;
    }
    auto* device = new (std::nothrow) DeviceMTL();
    if (device == nullptr) {
        return nullptr;
    }
    device->_mtlDevice = s_layer->device();
    device->_mtlCommandQueue = device->_mtlDevice->newCommandQueue();
    // If the info allocation or init fails, _deviceInfo is left null, but the device is still
    // returned.
    auto* info = new (std::nothrow) DeviceInfoMTL(device->_mtlDevice);
    if (info != nullptr && !info->init()) {
        delete info;
        info = nullptr;
    }
    device->_deviceInfo = info;
    // Recorded but not installed; getInstanceMTL returns it only once Device::setInstance has
    // installed it.
    s_deviceMTL = device;
    return device;
}

DeviceMTL* DeviceMTL::getInstanceMTL()
{
    return s_deviceMTL != nullptr && Device::getInstance() == s_deviceMTL ? s_deviceMTL : nullptr;
}

DeviceMTL::~DeviceMTL()
{
    ProgramCache::destroyInstance();
    delete _deviceInfo;
    _deviceInfo = nullptr;
    // Clears the pointer only when it still refers to this device, since a later create may have
    // replaced it.
    if (s_deviceMTL == this) {
        s_deviceMTL = nullptr;
    }
}

CommandBuffer* DeviceMTL::newCommandBuffer()
{
    return new (std::nothrow) CommandBufferMTL(this);
}

Buffer* DeviceMTL::newBuffer(uint32_t size, BufferType type, BufferUsage usage)
{
    return new (std::nothrow) BufferMTL(_mtlDevice, size, type, usage);
}

TextureBackend* DeviceMTL::newTexture(const TextureDescriptor& descriptor)
{
    switch (descriptor.textureType) {
    case TextureType::TEXTURE_2D:
        return new (std::nothrow) TextureMTL(_mtlDevice, descriptor);
    case TextureType::TEXTURE_CUBE:
        return new (std::nothrow) TextureCubeMTL(_mtlDevice, descriptor);
    default:
        return nullptr;
    }
}

DepthStencilState* DeviceMTL::createDepthStencilState(const DepthStencilDescriptor& descriptor)
{
    auto* state = new (std::nothrow) DepthStencilStateMTL(_mtlDevice, descriptor);
    if (state != nullptr) {
        // States come back autoreleased, unlike the new* objects, which the caller receives with
        // their initial reference.
        state->autorelease();
    }
    return state;
}

BlendState* DeviceMTL::createBlendState(const BlendDescriptor& descriptor)
{
    auto* state = new (std::nothrow) BlendStateMTL(descriptor);
    if (state != nullptr) {
        state->autorelease();
    }
    return state;
}

RenderPipeline* DeviceMTL::newRenderPipeline(const RenderPipelineDescriptor& descriptor)
{
    return new (std::nothrow) RenderPipelineMTL(_mtlDevice, descriptor);
}

void DeviceMTL::setFrameBufferOnly(bool frameBufferOnly)
{
    // Without a layer the call does nothing.
    if (s_layer != nullptr) {
        s_layer->setFramebufferOnly(frameBufferOnly);
    }
}

ShaderModule* DeviceMTL::newShaderModule(ShaderStage stage, const std::string& source)
{
    return new (std::nothrow) ShaderModuleMTL(_mtlDevice, stage, source);
}

Program* DeviceMTL::newProgram(const std::string& vertexShader, const std::string& fragmentShader)
{
    return new (std::nothrow) ProgramMTL(vertexShader, fragmentShader);
}

} // namespace engine::backend
