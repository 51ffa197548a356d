// The window's layer: hands out drawables and shows a presented drawable in the GLFW window. When the drawable size is
// the window's framebuffer size, the drawable's texture is the window surface: frames are drawn straight into the
// window's back buffer and presenting only swaps. Otherwise (a drawable size of its own, or a window whose buffers
// differ from the drawables' format) drawables are offscreen BGRA textures, blitted to the window with a vertical
// flip and scaled to it.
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
    // Shows the texture in the layer's window and swaps its buffers. GL thread.
    void present();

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

private:
    friend class Drawable;

    MetalLayer() = default;
    void present(const Texture& texture);
    // Software drivers size the window's buffers when the context is bound to it: after a resize, drawing or a blit
    // would otherwise land in buffers of the old size.
    void fitContextToWindow(int width, int height);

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
    std::shared_ptr<Drawable> surface_;
    std::vector<std::shared_ptr<Drawable>> drawables_;
    size_t next_ = 0;
};

} // namespace compat::mtl
