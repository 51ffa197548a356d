// The GPU as the renderer sees it: answers what it supports and makes every other object of the layer. It works
// over the OpenGL context current on the thread that creates it, and every object it makes must be used on that
// thread, except where a class says otherwise.
#pragma once

#include "compat/metal/Types.h"

#include <memory>
#include <string>
#include <string_view>

namespace compat::mtl {

class Buffer;
class CommandQueue;
class DepthStencilState;
class GlContext;
class Library;
class RenderPipelineState;
class SamplerState;
class Texture;
struct DepthStencilDescriptor;
struct RenderPipelineDescriptor;
struct SamplerDescriptor;
struct TextureDescriptor;

class Device
{
public:
    // Null (with a log line) when the current context is not OpenGL 4.5 core with clip control.
    static std::shared_ptr<Device> createSystemDefaultDevice();

    const std::string& name() const;
    bool isDepth24Stencil8PixelFormatSupported() const { return true; }
    // Every macOS feature set; no iOS one.
    bool supportsFeatureSet(FeatureSet featureSet) const;
    bool supportsBCTextureCompression() const;
    // Limits of the GL driver underneath, which are lower than Metal's: vertex attributes (16 where Metal has 31),
    // the largest texture edge, textures one stage can sample (at most the layer's table per stage) and samples
    // per pixel.
    int maxVertexAttributes() const;
    int maxTextureSize() const;
    int maxTexturesPerStage() const;
    int maxSamples() const;

    std::shared_ptr<CommandQueue> newCommandQueue();
    // The options are accepted for Metal's sake: every buffer's contents are CPU-visible.
    std::shared_ptr<Buffer> newBufferWithLength(size_t length, uint32_t options = 0);
    std::shared_ptr<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor);
    std::shared_ptr<SamplerState> newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    std::shared_ptr<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
    // Source is GLSL as the translator writes it; *error gets the compiler's log on failure.
    std::shared_ptr<Library> newLibraryWithSource(std::string_view source, std::string* error);
    std::shared_ptr<RenderPipelineState>
    newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor, std::string* error);

    const std::shared_ptr<GlContext>& glContext() const { return context_; }

private:
    explicit Device(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}
    bool onGlThread(const char* operation) const;

    std::shared_ptr<GlContext> context_;
};

} // namespace compat::mtl
