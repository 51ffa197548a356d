// The window's layer: hands out drawables (offscreen BGRA textures of the drawable size) and shows a presented
// drawable in the GLFW window, flipped so that row 0 appears at the top.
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
    // The window must own the device's GL context. The drawable size starts as the window's framebuffer size.
    static std::shared_ptr<MetalLayer> create(GLFWwindow* window, std::shared_ptr<Device> device);

    const std::shared_ptr<Device>& device() const { return device_; }
    PixelFormat pixelFormat() const { return PixelFormat::BGRA8Unorm; }
    // Any thread: completion handlers turn it back on.
    bool framebufferOnly() const { return framebufferOnly_.load(std::memory_order_relaxed); }
    void setFramebufferOnly(bool value) { framebufferOnly_.store(value, std::memory_order_relaxed); }
    Size drawableSize() const { return drawableSize_; }
    void setDrawableSize(Size size);

    // The next of a small ring of drawables, remade when the drawable size changed; null for an empty size (a
    // minimised window). GL thread.
    std::shared_ptr<Drawable> nextDrawable();

private:
    friend class Drawable;

    MetalLayer() = default;
    void present(const Texture& texture);

    GLFWwindow* window_ = nullptr;
    std::shared_ptr<Device> device_;
    std::atomic<bool> framebufferOnly_{true};
    Size drawableSize_;
    // The window size of the last present; the context is made current again when it changes.
    int presentedWidth_ = 0;
    int presentedHeight_ = 0;
    std::vector<std::shared_ptr<Drawable>> drawables_;
    size_t next_ = 0;
};

} // namespace compat::mtl
