// 2D and cube textures with a full chain of mip levels, written and read by region with row 0 at the top; and the
// window surface, a texture that stands for the window's own framebuffer.
#pragma once

#include "compat/metal/GlApi.h"
#include "compat/metal/Types.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace compat::mtl {

class GlContext;
struct GlFormat;

struct TextureDescriptor
{
    TextureType textureType = TextureType::Type2D;
    PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t mipmapLevelCount = 1;
    TextureUsage usage = TextureUsage::ShaderRead;
    StorageMode storageMode = StorageMode::Managed;

    // A mipmapped descriptor asks for every level down to 1 x 1.
    static TextureDescriptor texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
    static TextureDescriptor textureCubeDescriptor(PixelFormat format, uint32_t size, bool mipmapped);
};

class Texture
{
public:
    // Null (with a log line) for an invalid format, size or level count. GL thread.
    static std::shared_ptr<Texture> create(const std::shared_ptr<GlContext>& context,
                                           const TextureDescriptor& descriptor);
    // The window's own framebuffer (GL framebuffer 0) as a BGRA8 render target of its size: passes draw straight
    // into the window, so presenting needs no copy. It is read (getBytes, synchronize, a blit's copy source) from the
    // buffer drawn to, before the swap that presents it; it is never sampled, uploaded to or copied into, as a
    // framebuffer-only drawable on Metal. GL thread.
    static std::shared_ptr<Texture> createWindowSurface(const std::shared_ptr<GlContext>& context, uint32_t width,
                                                        uint32_t height);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    TextureType textureType() const { return descriptor_.textureType; }
    PixelFormat pixelFormat() const { return descriptor_.pixelFormat; }
    uint32_t width() const { return descriptor_.width; }
    uint32_t height() const { return descriptor_.height; }
    uint32_t mipmapLevelCount() const { return descriptor_.mipmapLevelCount; }
    TextureUsage usage() const { return descriptor_.usage; }
    StorageMode storageMode() const { return descriptor_.storageMode; }
    bool isWindowSurface() const { return windowSurface_; }
    // A window surface whose back buffer holds the picture last presented (its layer presents by copying from it)
    // until the next frame draws over it. The layer sets it before handing the surface out.
    bool keepsPresentedPicture() const { return windowSurface_ && keepsPresentedPicture_; }
    void setKeepsPresentedPicture(bool value) { keepsPresentedPicture_ = value; }
    // What every pixel of the window's own depth and stencil buffers holds, when known (a window surface stands for
    // them): a pass that clears one to the value it holds leaves that clear out, which spares the software
    // rasteriser a pass over the whole window. Drawing that may write them, a swap or a new size forgets it.
    std::optional<float> knownDepth() const { return knownDepth_; }
    std::optional<uint32_t> knownStencil() const { return knownStencil_; }
    void setKnownDepth(std::optional<float> value) { knownDepth_ = value; }
    void setKnownStencil(std::optional<uint32_t> value) { knownStencil_ = value; }

    // Uploads a region of a 2D texture's level; bytesPerRow is a row of pixels, or a row of 4 x 4 blocks for
    // compressed formats. GL thread; false (with a log line) when the region or rows do not fit.
    bool replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow);
    // The same for one slice (a cube face, 0 to 5).
    bool replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage);
    // Reads a region of a level (slice 0) into bytes, top row first, in the format's memory byte order. On the GL
    // thread it reads the texture itself; on any other thread it reads what the last synchronizeResource of a blit
    // copied, and fails when there was none.
    bool getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // 0 for the window surface. A depth-stencil texture gets its storage here, when first attached or read: passes
    // into the window use the window's own depth and stencil buffers, and a window-sized buffer cleared for nothing
    // would cost the start a few milliseconds. GL thread.
    GLuint glTexture() const
    {
        if (texture_ == 0 && !windowSurface_) {
            makeStorage();
        }
        return texture_;
    }
    // Copies every level of slice 0 into CPU memory for getBytes off the GL thread. GL thread.
    void synchronize();

private:
    Texture() = default;
    void makeStorage() const;
    bool checkRegion(const char* operation, const Region& region, uint32_t level, uint32_t slice) const;
    bool upload(const char* operation, const Region& region, uint32_t level, uint32_t slice, const void* bytes,
                size_t bytesPerRow);
    bool readLevel(uint32_t level, const Region& region, uint8_t* bytes, size_t bytesPerRow) const;
    void readWindow(const Region& region, uint8_t* bytes, size_t bytesPerRow) const;

    std::shared_ptr<GlContext> context_;
    TextureDescriptor descriptor_;
    const GlFormat* format_ = nullptr;
    mutable GLuint texture_ = 0;
    bool windowSurface_ = false;
    bool keepsPresentedPicture_ = false;
    std::optional<float> knownDepth_;
    std::optional<uint32_t> knownStencil_;

    mutable std::mutex shadowMutex_;
    std::vector<std::vector<uint8_t>> shadow_; // tightly packed levels of slice 0
};

} // namespace compat::mtl
