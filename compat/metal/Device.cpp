/*
 * Creates the device over the OpenGL context current on the calling thread. It answers capability
 * queries from the values that context read once, and it builds the layer's objects. Each factory
 * that touches GL first checks that it runs on the context's thread, logging and returning null if
 * not. When the check passes, it first deletes the GL objects that other threads released, then
 * creates the new one. Depth-stencil states make no GL call, so they skip the check.
 */
#include "compat/metal/Device.h"

#include "compat/metal/Buffer.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/DepthStencilState.h"
#include "compat/metal/GlContext.h"
#include "compat/metal/GlProgram.h"
#include "compat/metal/Library.h"
#include "compat/metal/Log.h"
#include "compat/metal/RenderPipelineState.h"
#include "compat/metal/SamplerState.h"
#include "compat/metal/Texture.h"

#include <algorithm>

namespace compat::mtl {

std::shared_ptr<Device> Device::createSystemDefaultDevice()
{
    // Null when no context is current or the context lacks what the layer needs; that function
    // logs the reason.
    auto context = GlContext::createForCurrentContext();
    if (context == nullptr) {
        return nullptr;
    }
    return std::shared_ptr<Device>(new Device(std::move(context)));
}

const std::string& Device::name() const
{
    return context_->renderer();
}

bool Device::supportsFeatureSet(FeatureSet featureSet) const
{
    // Any enum value between macOS GPU family 1 v1 and family 2 v1, both ends included, counts as
    // supported.
    const auto value = static_cast<int32_t>(featureSet);
    return value >= static_cast<int32_t>(FeatureSet::macOS_GPUFamily1_v1) &&
           value <= static_cast<int32_t>(FeatureSet::macOS_GPUFamily2_v1);
}

bool Device::supportsBCTextureCompression() const
{
    return context_->hasS3tc();
}

int Device::maxVertexAttributes() const
{
    // Clamped to the layer's own attribute table, so a driver that reports more attributes than
    // kMaxVertexAttributes still yields kMaxVertexAttributes.
    return std::min<int>(context_->maxVertexAttributes(), static_cast<int>(kMaxVertexAttributes));
}

int Device::maxTextureSize() const
{
    return context_->maxTextureSize();
}

int Device::maxTexturesPerStage() const
{
    // The driver's fragment texture units, capped at the layer's per-stage table size
    // kTexturesPerStage.
    return std::min<int>(context_->maxFragmentTextures(), static_cast<int>(kTexturesPerStage));
}

int Device::maxSamples() const
{
    return context_->maxSamples();
}

bool Device::onGlThread(const char* operation) const
{
    if (!context_->onGlThread()) {
        logFailure(operation, "called off the thread that owns the OpenGL context");
        return false;
    }
    // Every checked call also empties the queue of names released off-thread, so those deletions
    // happen on the owning thread soon after.
    context_->collectGarbage();
    return true;
}

std::shared_ptr<CommandQueue> Device::newCommandQueue()
{
    if (!onGlThread("newCommandQueue")) {
        return nullptr;
    }
    return std::make_shared<CommandQueue>(context_);
}

std::shared_ptr<Buffer> Device::newBufferWithLength(size_t length, uint32_t /*options*/)
{
    return onGlThread("newBufferWithLength") ? Buffer::create(context_, length) : nullptr;
}

std::shared_ptr<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& descriptor)
{
    return onGlThread("newTextureWithDescriptor") ? Texture::create(context_, descriptor) : nullptr;
}

std::shared_ptr<SamplerState> Device::newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor)
{
    return onGlThread("newSamplerStateWithDescriptor") ? SamplerState::create(context_, descriptor) : nullptr;
}

std::shared_ptr<DepthStencilState> Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor)
{
    // No thread check: create only fills a plain struct and makes no GL call.
    return DepthStencilState::create(descriptor);
}

std::shared_ptr<Library> Device::newLibraryWithSource(std::string_view source, std::string* error)
{
    if (!onGlThread("newLibraryWithSource")) {
        // *error gets the same reason the log line gives, so a caller that passes one learns why
        // it got null.
        if (error != nullptr) {
            *error = "called off the thread that owns the OpenGL context";
        }
        return nullptr;
    }
    return Library::create(context_, source, error);
}

std::shared_ptr<RenderPipelineState>
Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor, std::string* error)
{
    if (!onGlThread("newRenderPipelineStateWithDescriptor")) {
        // Same off-thread handling as newLibraryWithSource.
        if (error != nullptr) {
            *error = "called off the thread that owns the OpenGL context";
        }
        return nullptr;
    }
    return RenderPipelineState::create(context_, descriptor, error);
}

} // namespace compat::mtl
