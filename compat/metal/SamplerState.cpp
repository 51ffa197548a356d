/*
 * Builds a GL sampler object from a SamplerDescriptor by turning each filter and address mode into
 * its GL enum. The sampler is created directly with glCreateSamplers and handed back to the
 * GlContext for release when the SamplerState is destroyed. The state keeps a shared_ptr to the
 * context, so the context outlives every sampler made from it.
 */
#include "compat/metal/SamplerState.h"

#include "compat/metal/GlContext.h"

namespace compat::mtl {

namespace {

GLint glWrap(SamplerAddressMode mode)
{
    switch (mode) {
    case SamplerAddressMode::Repeat:
        return GL_REPEAT;
    case SamplerAddressMode::MirrorRepeat:
        return GL_MIRRORED_REPEAT;
    case SamplerAddressMode::MirrorClampToEdge:
        return GL_MIRROR_CLAMP_TO_EDGE;
    case SamplerAddressMode::ClampToEdge:
        break;
    }
    // ClampToEdge, and any value outside the enumeration, falls through to clamping.
    return GL_CLAMP_TO_EDGE;
}

GLint glFilter(SamplerMinMagFilter filter)
{
    return filter == SamplerMinMagFilter::Linear ? GL_LINEAR : GL_NEAREST;
}

} // namespace

std::shared_ptr<SamplerState> SamplerState::create(const std::shared_ptr<GlContext>& context,
                                                   const SamplerDescriptor& descriptor)
{
    std::shared_ptr<SamplerState> state(new SamplerState());
    state->context_ = context;
    glCreateSamplers(1, &state->sampler_);
    const GLuint s = state->sampler_;
    // A non-mipmap minification filter samples the base level only, however many levels the texture has.
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, glFilter(descriptor.minFilter));
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, glFilter(descriptor.magFilter));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, glWrap(descriptor.sAddressMode));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, glWrap(descriptor.tAddressMode));
    glSamplerParameteri(s, GL_TEXTURE_WRAP_R, glWrap(descriptor.rAddressMode));
    return state;
}

SamplerState::~SamplerState()
{
    context_->release(GlObject::Sampler, sampler_);
}

} // namespace compat::mtl
