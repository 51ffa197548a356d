/*
 * Wraps the OpenGL context current at creation. It checks that the context is 4.5 core with clip
 * control, records its limits and sets Metal's clip and pixel-store conventions. It then shadows
 * bindings and fixed-function state, so each setter issues GL calls only when the value changes.
 * Names released off the owning thread are queued under a mutex and deleted by collectGarbage on
 * that thread. Deleting a name also clears every cached binding of it, so a later bind of a reused
 * name is not skipped. Framebuffers are cached by their attachment triple, and programs by their
 * pair of compiled stages, held weakly.
 */
#include "compat/metal/GlContext.h"

#include "compat/metal/GlProgram.h"
#include "compat/metal/Library.h"
#include "compat/metal/Log.h"

#include <cstdio>
#include <cstring>

namespace compat::mtl {

namespace {

// Core profile offers the extension list only by index, so the names are compared one at a time;
// each call rescans the whole list.
bool hasExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<GlContext> GlContext::createForCurrentContext()
{
    // A null version string means no context is current on this thread.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr) {
        logFailure("createSystemDefaultDevice", "no current OpenGL context on this thread");
        return nullptr;
    }
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // For example, 4.6 core passes, as does any 5.x, while 4.5 with only the compatibility bit set
    // fails.
    const bool core45 = (major > 4 || (major == 4 && minor >= 5)) && (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    if (!core45) {
        logFailure("createSystemDefaultDevice",
                   std::string("OpenGL 4.5 core profile is required, the context is ") + version);
        return nullptr;
    }
    // Core 4.5 includes glClipControl, but the driver must still report it for the depth range and origin to hold.
    if (!hasExtension("GL_ARB_clip_control")) {
        logFailure("createSystemDefaultDevice", "the OpenGL driver lacks ARB_clip_control");
        return nullptr;
    }

    std::shared_ptr<GlContext> context(new GlContext());
    // Recorded so onGlThread can later tell whether a caller is on the thread that created the
    // context.
    context->thread_ = std::this_thread::get_id();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null renderer string becomes empty, so name() always has a string to return.
    context->renderer_ = renderer != nullptr ? renderer : "";
    context->hasS3tc_ = hasExtension("GL_EXT_texture_compression_s3tc");
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &context->maxVertexAttributes_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &context->maxTextureSize_);
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &context->maxFragmentTextures_);
    glGetIntegerv(GL_MAX_SAMPLES, &context->maxSamples_);
    // Every unit starts as kUnknown, meaning the cache does not yet know what GL has bound there.
    context->textures_.fill(kUnknown);
    context->samplers_.fill(kUnknown);

    // Metal's conventions: clip z in 0..1, and NDC y = +1 on row 0, which is the first row in texture memory.
    context->setClipOrigin(GL_UPPER_LEFT);
    // Pixel rows are treated as tightly packed, with no padding, in both uploads and readbacks.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Shaders that write gl_PointSize (point drawing) need this in core profile.
    glEnable(GL_PROGRAM_POINT_SIZE);
    // Cube maps filter across face edges.
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    return context;
}

GlContext::~GlContext()
{
    if (!onGlThread()) {
        return; // the context is not current here; its objects go with it
    }
    collectGarbage();
    // Only the framebuffers this cache created are deleted here.
    for (const auto& entry : framebuffers_) {
        glDeleteFramebuffers(1, &entry.second);
    }
}

// Name 0 is ignored. On the owning thread the name is deleted at once; on any other thread it
// waits in garbage_ for the next collectGarbage.
void GlContext::release(GlObject kind, GLuint name)
{
    if (name == 0) {
        return;
    }
    if (onGlThread()) {
        deleteNow(kind, name);
        return;
    }
    std::lock_guard lock(garbageMutex_);
    garbage_.emplace_back(kind, name);
}

void GlContext::collectGarbage()
{
    std::vector<std::pair<GlObject, GLuint>> garbage;
    {
        std::lock_guard lock(garbageMutex_);
        // Swapping under the lock and deleting outside it keeps the GL calls out of the critical
        // section, so other threads can keep queueing meanwhile.
        garbage.swap(garbage_);
    }
    for (const auto& [kind, name] : garbage) {
        deleteNow(kind, name);
    }
}

void GlContext::deleteNow(GlObject kind, GLuint name)
{
    switch (kind) {
    case GlObject::Texture:
        // The caches are cleared before the delete, because GL may hand the same name to a new
        // texture and a stale cache entry would skip its bind.
        forgetTexture(name);
        glDeleteTextures(1, &name);
        break;
    case GlObject::Buffer:
        glDeleteBuffers(1, &name);
        break;
    case GlObject::Sampler:
        // Every unit that holds this sampler is reset, not just the first one found.
        for (GLuint& bound : samplers_) {
            if (bound == name) {
                bound = kUnknown;
            }
        }
        glDeleteSamplers(1, &name);
        break;
    case GlObject::Program:
        if (program_ == name) {
            program_ = kUnknown;
        }
        glDeleteProgram(name);
        break;
    case GlObject::Shader:
        glDeleteShader(name);
        break;
    case GlObject::VertexArray:
        if (vertexArray_ == name) {
            vertexArray_ = kUnknown;
        }
        glDeleteVertexArrays(1, &name);
        break;
    }
}

// Besides clearing texture units, this deletes each cached framebuffer that uses the texture as
// color, depth or stencil. If that framebuffer is the bound one, the bound framebuffer is marked
// unknown.
void GlContext::forgetTexture(GLuint texture)
{
    for (GLuint& bound : textures_) {
        if (bound == texture) {
            bound = kUnknown;
        }
    }
    for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
        const auto& [color, depth, stencil] = it->first;
        if (color == texture || depth == texture || stencil == texture) {
            if (framebuffer_ == it->second) {
                framebuffer_ = kUnknown;
            }
            glDeleteFramebuffers(1, &it->second);
            // erase returns the next iterator, so the walk continues without skipping an entry.
            it = framebuffers_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlContext::bindFramebuffer(GLuint framebuffer)
{
    // Each bind setter below issues its GL call only when the name differs from the one last
    // bound.
    if (framebuffer_ != framebuffer) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        framebuffer_ = framebuffer;
    }
}

void GlContext::useProgram(GLuint program)
{
    if (program_ != program) {
        glUseProgram(program);
        program_ = program;
    }
}

void GlContext::bindVertexArray(GLuint vertexArray)
{
    if (vertexArray_ != vertexArray) {
        glBindVertexArray(vertexArray);
        vertexArray_ = vertexArray;
    }
}

void GlContext::bindTextureUnit(GLuint unit, GLuint texture)
{
    // Units at kUnits or above are neither bound nor cached.
    if (unit < kUnits && textures_[unit] != texture) {
        glBindTextureUnit(unit, texture);
        textures_[unit] = texture;
    }
}

void GlContext::bindSampler(GLuint unit, GLuint sampler)
{
    if (unit < kUnits && samplers_[unit] != sampler) {
        glBindSampler(unit, sampler);
        samplers_[unit] = sampler;
    }
}

void GlContext::setBlend(const GlBlendState& blend)
{
    // While blendKnown_ is false the whole state is applied; after that, only a changed state
    // reaches GL.
    if (blendKnown_ && blend_ == blend) {
        return;
    }
    // Only draw buffer 0 is touched, matching the single color attachment framebufferFor creates.
    if (blend.enabled) {
        glEnablei(GL_BLEND, 0);
        glBlendEquationSeparatei(0, blend.rgbEquation, blend.alphaEquation);
        glBlendFuncSeparatei(0, blend.srcRgb, blend.dstRgb, blend.srcAlpha, blend.dstAlpha);
    } else {
        glDisablei(GL_BLEND, 0);
    }
    // The color mask is applied whether or not blending is enabled.
    glColorMaski(0, blend.colorMask[0], blend.colorMask[1], blend.colorMask[2], blend.colorMask[3]);
    blend_ = blend;
    blendKnown_ = true;
}

void GlContext::setDepthStencil(const GlDepthStencilState& state)
{
    if (depthStencilKnown_ && depthStencil_ == state) {
        return;
    }
    if (state.depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(state.depthFunc);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(state.depthWrite ? GL_TRUE : GL_FALSE);
    if (state.stencilTest) {
        glEnable(GL_STENCIL_TEST);
        // Both faces get the same three calls, each with its own fields.
        const std::pair<GLenum, const GlStencilFace*> faces[] = {{GL_FRONT, &state.front}, {GL_BACK, &state.back}};
        for (const auto& [face, s] : faces) {
            glStencilFuncSeparate(face, s->func, s->ref, s->readMask);
            glStencilOpSeparate(face, s->fail, s->depthFail, s->pass);
            glStencilMaskSeparate(face, s->writeMask);
        }
    } else {
        glDisable(GL_STENCIL_TEST);
        // With the test off, the write mask goes back to all bits, so a later stencil clear is not
        // limited by an earlier face mask.
        glStencilMask(0xFFFFFFFFu);
    }
    depthStencil_ = state;
    depthStencilKnown_ = true;
}

void GlContext::setCullFace(GLenum face)
{
    if (cullFace_ == face) {
        return;
    }
    // A face of 0 means culling is off.
    if (face == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        // Culling is enabled only when leaving the off or unknown state. For example, going from
        // GL_BACK to GL_FRONT only calls glCullFace.
        if (cullFace_ == 0 || cullFace_ == kUnknown) {
            glEnable(GL_CULL_FACE);
        }
        glCullFace(face);
    }
    cullFace_ = face;
}

void GlContext::setFrontFace(GLenum mode)
{
    if (frontFace_ != mode) {
        glFrontFace(mode);
        frontFace_ = mode;
    }
}

void GlContext::setViewport(const std::array<float, 6>& viewport)
{
    if (viewportKnown_ && viewport_ == viewport) {
        return;
    }
    // The six values are x, y, width and height, then the near and far depth.
    glViewportIndexedf(0, viewport[0], viewport[1], viewport[2], viewport[3]);
    // GL clamps the depth range to 0..1, where Metal would accept -1..1; only depth-tested 3D content could differ.
    glDepthRangef(viewport[4], viewport[5]);
    viewport_ = viewport;
    viewportKnown_ = true;
}

void GlContext::setClipOrigin(GLenum origin)
{
    if (clipOrigin_ != origin) {
        // The depth range is always zero to one; only the origin varies, so only the origin is
        // tracked.
        glClipControl(origin, GL_ZERO_TO_ONE);
        clipOrigin_ = origin;
    }
}

void GlContext::setScissor(bool enabled, const std::array<GLint, 4>& box)
{
    if (scissorEnabled_ != static_cast<int>(enabled)) {
        if (enabled) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        scissorEnabled_ = enabled ? 1 : 0;
    }
    // The box is applied only while the test is enabled; disabling it keeps scissor_ as the last
    // box set.
    if (enabled && scissor_ != box) {
        glScissor(box[0], box[1], box[2], box[3]);
        scissor_ = box;
    }
}

// glClear obeys the scissor, color mask, depth mask and stencil write mask, so all of these are
// opened while the rest of the state is kept. For example, a pass that drew with depth writes off
// would otherwise have its depth clear ignored.
void GlContext::prepareForClear()
{
    setScissor(false, scissor_);
    // With nothing known yet, the defaults are used and setBlend then applies them in full.
    GlBlendState blend = blendKnown_ ? blend_ : GlBlendState{};
    blend.colorMask = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    setBlend(blend);
    GlDepthStencilState depthStencil = depthStencilKnown_ ? depthStencil_ : GlDepthStencilState{};
    depthStencil.depthWrite = true;
    // When the stencil test is off, setDepthStencil already resets the write mask to all bits.
    if (depthStencil.stencilTest) {
        depthStencil.front.writeMask = 0xFFFFFFFFu;
        depthStencil.back.writeMask = 0xFFFFFFFFu;
    }
    setDepthStencil(depthStencil);
}

GLuint GlContext::framebufferFor(GLuint color, GLuint depth, GLuint stencil)
{
    // The key is color, depth, stencil in that order, with 0 meaning no attachment.
    const auto key = std::make_tuple(color, depth, stencil);
    const auto found = framebuffers_.find(key);
    if (found != framebuffers_.end()) {
        return found->second;
    }
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    if (color != 0) {
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, color, 0);
        glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    } else {
        // With no color attachment, the draw and read buffers are set to none so a depth-only
        // framebuffer can be complete.
        glNamedFramebufferDrawBuffer(framebuffer, GL_NONE);
        glNamedFramebufferReadBuffer(framebuffer, GL_NONE);
    }
    // The same texture named for depth and stencil is attached once, as a combined depth-stencil
    // attachment.
    if (depth != 0 && depth == stencil) {
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
    } else {
        if (depth != 0) {
            glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, depth, 0);
        }
        if (stencil != 0) {
            glNamedFramebufferTexture(framebuffer, GL_STENCIL_ATTACHMENT, stencil, 0);
        }
    }
    const GLenum status = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    // An incomplete framebuffer is deleted and not cached, and 0 is returned. A later call with
    // the same triple builds and checks it again.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char text[96];
        std::snprintf(text, sizeof(text), "attachments give an incomplete framebuffer (status 0x%04x)", status);
        logFailure("renderCommandEncoderWithDescriptor", text);
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    framebuffers_.emplace(key, framebuffer);
    return framebuffer;
}

std::shared_ptr<GlProgram> GlContext::programFor(const std::shared_ptr<Function>& vertex,
                                                 const std::shared_ptr<Function>& fragment, std::string* error)
{
    // The key is the pair of compiled-stage pointers, so functions that share compiled stages
    // share one program; a missing fragment stage keys as null.
    const auto key = std::make_pair<const void*, const void*>(
        vertex->compiledStage().get(), fragment != nullptr ? fragment->compiledStage().get() : nullptr);
    const auto found = programs_.find(key);
    if (found != programs_.end()) {
        // The map holds weak references. An expired entry is erased and the program is linked
        // afresh.
        if (auto program = found->second.lock()) {
            return program;
        }
        programs_.erase(found);
    }
    auto program = GlProgram::link(shared_from_this(), vertex, fragment, error);
    if (program != nullptr) {
        // Only a successful link is cached; on failure GlProgram::link is passed error, and null
        // is returned.
        programs_.emplace(key, program);
    }
    return program;
}

} // namespace compat::mtl
