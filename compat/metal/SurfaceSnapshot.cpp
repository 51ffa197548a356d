/*
 * Keeps a copy of the window's picture in a GL texture, or records that the window's back buffer
 * already holds it, and copies rectangles back and forth with framebuffer blits. take sizes the
 * texture to the surface and copies the whole picture. The rectangle overloads fall back to a full
 * take, or refuse, when no picture of that size is held. texture_ and inWindow_ are alternatives:
 * standForWindow drops the texture and sets the flag, and every take clears it.
 */
#include "compat/metal/SurfaceSnapshot.h"

#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"
#include "compat/metal/Texture.h"

#include <algorithm>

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
    inWindow_ = false;
    // The texture is recreated only when none exists or the window's size changed; a same-sized
    // snapshot reuses its storage.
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
    // A failed copy drops the texture, so holds reports no picture and a later restore returns
    // false instead of copying stale pixels.
    if (!copy(false, ScissorRect{0, 0, width, height})) {
        context_->release(GlObject::Texture, texture_);
        texture_ = 0;
    }
}

void SurfaceSnapshot::standForWindow(const Texture& surface)
{
    context_->release(GlObject::Texture, texture_);
    texture_ = 0;
    inWindow_ = surface.keepsPresentedPicture();
    width_ = surface.width();
    height_ = surface.height();
}

void SurfaceSnapshot::take(const Texture& surface, const ScissorRect& rect)
{
    // A snapshot standing for the window, or one of another size, has no texture to update in
    // part, so the whole picture is taken instead.
    if (inWindow_ || !holds(surface.width(), surface.height())) {
        take(surface);
        return;
    }
    copy(false, rect);
}

bool SurfaceSnapshot::restore(const Texture& surface)
{
    return restore(surface, ScissorRect{0, 0, surface.width(), surface.height()});
}

bool SurfaceSnapshot::restore(const Texture& surface, const ScissorRect& rect)
{
    if (!surface.isWindowSurface() || !holds(surface.width(), surface.height())) {
        return false;
    }
    if (inWindow_) {
        return true; // the back buffer holds the picture already: nothing has swapped it since
    }
    return copy(true, rect);
}

bool SurfaceSnapshot::copy(bool intoWindow, const ScissorRect& rect)
{
    const GLuint framebuffer = context_->framebufferFor(texture_, 0, 0);
    if (framebuffer == 0) {
        return false;
    }
    // Each edge is clamped into the snapshot, and width and height are clamped before the
    // addition. For example, rect {90, 0, 20, 10} on a 100-wide snapshot gives x0 = 90 and x1 =
    // min(90 + 20, 100) = 100.
    const auto x0 = static_cast<GLint>(std::min(rect.x, width_));
    const auto y0 = static_cast<GLint>(std::min(rect.y, height_));
    const auto x1 = static_cast<GLint>(std::min(rect.x + std::min(rect.width, width_), width_));
    const auto y1 = static_cast<GLint>(std::min(rect.y + std::min(rect.height, height_), height_));
    if (x1 <= x0 || y1 <= y0) {
        return true;
    }
    // Blits obey the scissor test.
    context_->setScissor(false, {0, 0, 0, 0});
    // Texture row r is the window's row r from the top, which GL counts from the bottom.
    const auto h = static_cast<GLint>(height_);
    if (intoWindow) {
        glBlitNamedFramebuffer(framebuffer, 0, x0, y0, x1, y1, x0, h - y0, x1, h - y1, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
    } else {
        glBlitNamedFramebuffer(0, framebuffer, x0, h - y1, x1, h - y0, x0, y1, x1, y0, GL_COLOR_BUFFER_BIT,
                               GL_NEAREST);
    }
    return true;
}

} // namespace compat::mtl
