/*
 * Keeps the one process-wide device pointer, making a device on first request when none is
 * installed, and holds the out-of-line bodies of the command buffer's stencil setters and the
 * texture base's descriptor copy.
 */
#include "engine/renderer/backend/Device.h"

#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

namespace engine::backend {

namespace {

Device* s_device = nullptr;

} // namespace

Device* Device::getInstance()
{
    // The Metal device is made on first use once the window view has handed over its layer.
    if (s_device == nullptr) {
        // A null answer leaves s_device null, so the next call tries to create a device again.
        s_device = DeviceMTL::create();
    }
    return s_device;
}

Device* Device::setInstance(Device* device)
{
    // No reference count changes here, so the previous device's lifetime is left to whoever holds
    // it.
    Device* previous = s_device;
    s_device = device;
    return previous;
}

void CommandBuffer::setStencilReferenceValue(uint32_t value)
{
    _stencilReferenceValueFront = value;
    _stencilReferenceValueBack = value;
}

void CommandBuffer::setStencilReferenceValue(uint32_t frontRef, uint32_t backRef)
{
    _stencilReferenceValueFront = frontRef;
    _stencilReferenceValueBack = backRef;
}

TextureBackend::TextureBackend(const TextureDescriptor& descriptor)
{
    // The qualified call runs this class's version, whatever a derived class overrides.
    TextureBackend::updateTextureDescriptor(descriptor);
}

void TextureBackend::updateTextureDescriptor(const TextureDescriptor& descriptor)
{
    _bitsPerElement = backend::getBitsPerPixel(descriptor.textureFormat);
    _textureType = descriptor.textureType;
    _textureFormat = descriptor.textureFormat;
    _textureUsage = descriptor.textureUsage;
    _width = descriptor.width;
    _height = descriptor.height;
}

} // namespace engine::backend
