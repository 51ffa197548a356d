#include "compat/metal/SurfaceSnapshot.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"
#include "compat/metal/Texture.h"

namespace compat::mtl {

SurfaceSnapshot::~SurfaceSnapshot()
{
    context_->release(GlObject::Texture, texture_);
}

void SurfaceSnapshot::take(const Texture& surface)
{
    if (!surface.isWindowSurface()) {
        logFailure("takeSnapshot", "only the window surface is copied");
        return;
    }
    const uint32_t width = surface.width();
    const uint32_t height = surface.height();
    if (texture_ == 0 || width != width_ || height != height_) {
        context_->release(GlObject::Texture, texture_);
        texture_ = 0;
        // glTexImage2D needs a binding; the state cache binds by unit and must not see this one.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_BGRA,
                     GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        width_ = width;
        height_ = height;
    }
    const GLuint framebuffer = context_->framebufferFor(texture_, 0, 0);
    if (framebuffer == 0) {
        context_->release(GlObject::Texture, texture_);
        texture_ = 0;
        return;
    }
    // Blits obey the scissor test.
    context_->setScissor(false, {0, 0, 0, 0});
    const auto w = static_cast<GLint>(width);
    const auto h = static_cast<GLint>(height);
    glBlitNamedFramebuffer(0, framebuffer, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

bool SurfaceSnapshot::restore(const Texture& surface)
{
    if (!surface.isWindowSurface() || !holds(surface.width(), surface.height())) {
        return false;
    }
    const GLuint framebuffer = context_->framebufferFor(texture_, 0, 0);
    if (framebuffer == 0) {
        return false;
    }
    context_->setScissor(false, {0, 0, 0, 0});
    const auto w = static_cast<GLint>(width_);
    const auto h = static_cast<GLint>(height_);
    glBlitNamedFramebuffer(framebuffer, 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return true;
}

} // namespace compat::mtl
