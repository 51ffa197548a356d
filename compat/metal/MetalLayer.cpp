#include "compat/metal/MetalLayer.h"

#include "compat/metal/Device.h"
#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"
#include "compat/metal/Texture.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstring>

namespace compat::mtl {

namespace {

// Enough that a drawable still read back by the previous frame's capture is not drawn over.
constexpr size_t kDrawableCount = 3;

// Whether the current context's window buffers hold what an offscreen drawable and the engine's depth-stencil
// attachment hold, so that drawing into them gives the same picture.
bool windowBuffersMatchDrawables()
{
    GLint doubleBuffered = 0;
    GLint samples = 0;
    glGetNamedFramebufferParameteriv(0, GL_DOUBLEBUFFER, &doubleBuffered);
    glGetNamedFramebufferParameteriv(0, GL_SAMPLES, &samples);
    const GLenum color = doubleBuffered != 0 ? GL_BACK_LEFT : GL_FRONT_LEFT;
    auto bits = [](GLenum attachment, GLenum size) {
        GLint value = 0;
        glGetNamedFramebufferAttachmentParameteriv(0, attachment, size, &value);
        return value;
    };
    return samples == 0 && bits(color, GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE) == 8 &&
           bits(color, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE) == 8 &&
           bits(color, GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE) == 8 &&
           bits(color, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE) == 8 &&
           bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE) >= 24 &&
           bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE) == 8;
}

} // namespace

void Drawable::present(const ScissorRect* changed)
{
    if (auto layer = layer_.lock()) {
        layer->present(*texture_, changed);
    }
}

std::shared_ptr<MetalLayer> MetalLayer::create(GLFWwindow* window, std::shared_ptr<Device> device)
{
    if (window == nullptr || device == nullptr) {
        logFailure("MetalLayer::create", "a window and a device are needed");
        return nullptr;
    }
    std::shared_ptr<MetalLayer> layer(new MetalLayer());
    layer->window_ = window;
    layer->device_ = std::move(device);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    layer->drawableSize_ = Size{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1};
    layer->windowWidth_ = width;
    layer->windowHeight_ = height;
    layer->boundWidth_ = width;
    layer->boundHeight_ = height;
    if (glfwGetCurrentContext() != window) {
        logFailure("MetalLayer::create", "the window's context is not current; frames are drawn offscreen and copied");
    } else {
        layer->windowSurfaceUsable_ = windowBuffersMatchDrawables();
        // The window's context is current: its GLX display and drawable are the current ones.
        Display* display = glXGetCurrentDisplay();
        const GLXDrawable drawable = glXGetCurrentDrawable();
        const char* extensions =
            display != nullptr ? glXQueryExtensionsString(display, DefaultScreen(display)) : nullptr;
        const auto copy = reinterpret_cast<CopySubBuffer>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
        if (extensions != nullptr && std::strstr(extensions, "GLX_MESA_copy_sub_buffer") != nullptr &&
            copy != nullptr && drawable != 0) {
            layer->copySubBuffer_ = copy;
            layer->display_ = display;
            layer->glxDrawable_ = drawable;
            layer->presentsByCopy_ = true;
        }
    }
    return layer;
}

void MetalLayer::setDrawableSize(Size size)
{
    drawableSize_ = Size{size.width, size.height, 1};
}

void MetalLayer::setWindowFramebufferSize(int width, int height)
{
    windowWidth_ = width;
    windowHeight_ = height;
}

std::shared_ptr<Drawable> MetalLayer::nextDrawable()
{
    if (!device_->glContext()->onGlThread()) {
        logFailure("nextDrawable", "called off the thread that owns the OpenGL context");
        return nullptr;
    }
    if (drawableSize_.width == 0 || drawableSize_.height == 0) {
        return nullptr; // a minimised window: no drawable, as on Metal, and nothing worth a log line every frame
    }
    if (windowSurfaceUsable_ && windowWidth_ > 0 && windowHeight_ > 0) {
        if (static_cast<uint32_t>(windowWidth_) == drawableSize_.width &&
            static_cast<uint32_t>(windowHeight_) == drawableSize_.height) {
            if (fitContextToWindow(windowWidth_, windowHeight_) && presentsByCopy_) {
                // Software GL takes the window's new size for its back buffer only after a swap, and presenting by
                // copy never swaps: this one shows the last picture once more, and the frame is then drawn whole
                // into buffers of the new size.
                glfwSwapBuffers(window_);
                if (surface_ != nullptr) {
                    surface_->texture()->setKnownDepth(std::nullopt);
                    surface_->texture()->setKnownStencil(std::nullopt);
                }
            }
            if (surface_ == nullptr || surface_->texture()->width() != drawableSize_.width ||
                surface_->texture()->height() != drawableSize_.height) {
                auto texture =
                    Texture::createWindowSurface(device_->glContext(), drawableSize_.width, drawableSize_.height);
                surface_ =
                    texture != nullptr ? std::make_shared<Drawable>(weak_from_this(), std::move(texture)) : nullptr;
            }
            if (surface_ != nullptr) {
                surface_->texture()->setKeepsPresentedPicture(presentsByCopy_);
            }
            // The offscreen ring is not needed while the window is drawn into.
            drawables_.clear();
            next_ = 0;
            return surface_;
        }
    }
    surface_.reset();
    const auto& first = drawables_.empty() ? nullptr : drawables_.front();
    if (first != nullptr &&
        (first->texture()->width() != drawableSize_.width || first->texture()->height() != drawableSize_.height)) {
        drawables_.clear();
        next_ = 0;
    }
    if (drawables_.size() < kDrawableCount) {
        auto descriptor = TextureDescriptor::texture2DDescriptor(PixelFormat::BGRA8Unorm, drawableSize_.width,
                                                                 drawableSize_.height, false);
        descriptor.usage = TextureUsage::ShaderRead | TextureUsage::RenderTarget;
        auto texture = device_->newTextureWithDescriptor(descriptor);
        if (texture == nullptr) {
            return nullptr;
        }
        drawables_.push_back(std::make_shared<Drawable>(weak_from_this(), std::move(texture)));
        next_ = drawables_.size() - 1;
    }
    auto drawable = drawables_[next_];
    next_ = (next_ + 1) % kDrawableCount;
    return drawable;
}

bool MetalLayer::fitContextToWindow(int width, int height)
{
    if (width == boundWidth_ && height == boundHeight_) {
        return false;
    }
    glfwMakeContextCurrent(nullptr);
    glfwMakeContextCurrent(window_);
    boundWidth_ = width;
    boundHeight_ = height;
    return true;
}

void MetalLayer::present(const Texture& texture, const ScissorRect* changed)
{
    if (texture.isWindowSurface()) {
        // The frame is already in the back buffer.
        const auto width = static_cast<int>(texture.width());
        const auto height = static_cast<int>(texture.height());
        if (!texture.keepsPresentedPicture() || copySubBuffer_ == nullptr) {
            lastPresented_ = ScissorRect{0, 0, texture.width(), texture.height()};
            glfwSwapBuffers(window_);
            return;
        }
        int x0 = 0;
        int y0 = 0;
        int x1 = width;
        int y1 = height;
        if (changed != nullptr) {
            x0 = std::clamp(static_cast<int>(changed->x), 0, width);
            y0 = std::clamp(static_cast<int>(changed->y), 0, height);
            x1 = std::clamp(static_cast<int>(changed->x + changed->width), x0, width);
            y1 = std::clamp(static_cast<int>(changed->y + changed->height), y0, height);
        }
        lastPresented_ = ScissorRect{static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                                     static_cast<uint32_t>(x1 - x0), static_cast<uint32_t>(y1 - y0)};
        if (x1 > x0 && y1 > y0) {
            // Copying flushes the context first; its rows count from the bottom.
            copySubBuffer_(display_, glxDrawable_, x0, height - y1, x1 - x0, y1 - y0);
        }
        return;
    }
    GlContext& context = *device_->glContext();
    const GLuint source = context.framebufferFor(texture.glTexture(), 0, 0);
    if (source == 0) {
        return;
    }
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    fitContextToWindow(width, height);
    // Blits obey the scissor test; the whole window is redrawn.
    context.setScissor(false, {0, 0, 0, 0});
    const auto w = static_cast<GLint>(texture.width());
    const auto h = static_cast<GLint>(texture.height());
    const GLenum filter = (w == width && h == height) ? GL_NEAREST : GL_LINEAR;
    // Row 0 of the drawable is the top of the picture; the window's row 0 is its bottom.
    glBlitNamedFramebuffer(source, 0, 0, 0, w, h, 0, height, width, 0, GL_COLOR_BUFFER_BIT, filter);
    glfwSwapBuffers(window_);
}

} // namespace compat::mtl
