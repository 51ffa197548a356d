// How a texture is filtered and addressed when sampled; there is no mip filter, so only level 0 is ever sampled.
#pragma once

#include "compat/metal/GlApi.h"
#include "compat/metal/Types.h"

#include <memory>

namespace compat::mtl {

class GlContext;

struct SamplerDescriptor
{
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::Nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::Nearest;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::ClampToEdge;
};

class SamplerState
{
public:
    // GL thread.
    static std::shared_ptr<SamplerState> create(const std::shared_ptr<GlContext>& context,
                                                const SamplerDescriptor& descriptor);
    ~SamplerState();
    SamplerState(const SamplerState&) = delete;
    SamplerState& operator=(const SamplerState&) = delete;

    GLuint glSampler() const { return sampler_; }

private:
    SamplerState() = default;

    std::shared_ptr<GlContext> context_;
    GLuint sampler_ = 0;
};

} // namespace compat::mtl
