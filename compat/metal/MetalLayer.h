// The window's layer: hands out drawables and shows a presented drawable in the GLFW window. When the drawable size is
// the window's framebuffer size, the drawable's texture is the window surface: frames are drawn straight into the
// window's back buffer, and presenting copies the back buffer (or only the part a frame drew) to the window where
// GLX can copy part of it (GLX_MESA_copy_sub_buffer), which leaves the back buffer holding the picture shown;
// elsewhere presenting swaps, after which the back buffer holds nothing defined. Otherwise (a drawable size of its
// own, or a window whose buffers differ from the drawables' format) drawables are offscreen BGRA textures, blitted
// to the window with a vertical flip and scaled to it.
#pragma once

#include "compat/metal/Types.h"

#include <atomic>
#include <memory>
#include <vector>

struct GLFWwindow;

namespace compat::mtl {

class Device;
class MetalLayer;
class Texture;

class Drawable
{
public:
    Drawable(std::weak_ptr<MetalLayer> layer, std::shared_ptr<Texture> texture)
        : layer_(std::move(layer)), texture_(std::move(texture))
    {
    }

    const std::shared_ptr<Texture>& texture() const { return texture_; }
    // Shows the texture in the layer's window. A window surface that keeps its presented picture shows only the
    // rectangle given (target pixels, row 0 at the top; null: all of it), which must hold every pixel the frame
    // changed. GL thread.
    void present(const ScissorRect* changed = nullptr);

private:
    std::weak_ptr<MetalLayer> layer_;
    std::shared_ptr<Texture> texture_;
};

class MetalLayer : public std::enable_shared_from_this<MetalLayer>
{
public:
    // The window must own the device's GL context, current on the calling thread. The drawable size starts as the
    // window's framebuffer size.
    static std::shared_ptr<MetalLayer> create(GLFWwindow* window, std::shared_ptr<Device> device);

    const std::shared_ptr<Device>& device() const { return device_; }
    PixelFormat pixelFormat() const { return PixelFormat::BGRA8Unorm; }
    // Any thread: completion handlers turn it back on.
    bool framebufferOnly() const { return framebufferOnly_.load(std::memory_order_relaxed); }
    void setFramebufferOnly(bool value) { framebufferOnly_.store(value, std::memory_order_relaxed); }
    Size drawableSize() const { return drawableSize_; }
    void setDrawableSize(Size size);
    // The window's framebuffer size as its framebuffer-size event last gave it (the window's owner passes it on).
    // Kept so that a frame does not ask the X server for it: asking is a round trip every frame.
    void setWindowFramebufferSize(int width, int height);

    // The window surface when the drawable size is the window's framebuffer size, otherwise the next of a small
    // ring of offscreen drawables, remade when the drawable size changed; null for an empty size (a minimised
    // window). GL thread.
    std::shared_ptr<Drawable> nextDrawable();

    // Whether presenting copies from the window's back buffer, which then keeps the picture shown: on where GLX
    // offers the copy of part of the back buffer. Turning it on where GLX lacks the copy leaves it off. GL thread.
    bool presentsByCopy() const { return presentsByCopy_; }
    void setPresentsByCopy(bool value) { presentsByCopy_ = value && copySubBuffer_ != nullptr; }
    // The part of the window the last present of the window surface put there (target pixels, row 0 at the top):
    // all of it after a swap.
    ScissorRect lastPresented() const { return lastPresented_; }

private:
    friend class Drawable;
    // glXCopySubBufferMESA: display, GLX drawable, and the rectangle with its origin at the lower left.
    using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);

    MetalLayer() = default;
    void present(const Texture& texture, const ScissorRect* changed);
    // Software drivers size the window's buffers when the context is bound to it: after a resize, drawing or a blit
    // would otherwise land in buffers of the old size. True when it bound the context again.
    bool fitContextToWindow(int width, int height);

    GLFWwindow* window_ = nullptr;
    std::shared_ptr<Device> device_;
    std::atomic<bool> framebufferOnly_{true};
    Size drawableSize_;
    // The window's buffers hold what a BGRA8 drawable with a 24-bit depth and 8-bit stencil attachment holds, and
    // are not multisampled, so drawing into them gives the offscreen drawable's picture.
    bool windowSurfaceUsable_ = false;
    // The window's framebuffer size, from its events.
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    // The window size the context was last bound at.
    int boundWidth_ = 0;
    int boundHeight_ = 0;
    // The copy of part of the back buffer to the window, and what it is called with; null where GLX lacks it.
    CopySubBuffer copySubBuffer_ = nullptr;
    void* display_ = nullptr;
    unsigned long glxDrawable_ = 0;
    bool presentsByCopy_ = false;
    ScissorRect lastPresented_;
    std::shared_ptr<Drawable> surface_;
    std::vector<std::shared_ptr<Drawable>> drawables_;
    size_t next_ = 0;
};

} // namespace compat::mtl
