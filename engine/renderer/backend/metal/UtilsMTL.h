// Helpers the Metal classes share: the pixel-format map, the default attachments, mipmap generation and reading a
// texture back to memory.
#pragma once

#include "engine/renderer/backend/Types.h"

#include "compat/metal/Types.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace compat::mtl {
class CommandBuffer;
class Texture;
} // namespace compat::mtl

namespace engine::backend {

class Utils
{
public:
    // Receives RGBA pixels (valid only during the call), top row first; null pixels when no memory was left.
    using ReadPixelsCallback = std::function<void(const unsigned char* pixels, std::size_t width, std::size_t height)>;

    // Invalid for every format without a GPU texture.
    static compat::mtl::PixelFormat toMTLPixelFormat(PixelFormat format);
    static compat::mtl::PixelFormat getDefaultColorAttachmentPixelFormat();
    static compat::mtl::PixelFormat getDefaultDepthStencilAttachmentPixelFormat();

    // The window-sized depth-stencil attachment of passes that bring none; remade when the drawable size changed,
    // since attachments of different sizes would clip drawing to their overlap.
    static std::shared_ptr<compat::mtl::Texture> getDefaultDepthStencilTexture();
    // A new depth-stencil texture at the current drawable size.
    static std::shared_ptr<compat::mtl::Texture> resizeDefaultAttachmentTexture();
    static void updateDefaultColorAttachmentTexture(std::shared_ptr<compat::mtl::Texture> texture);
    // Forgets the default attachments (the device is going away).
    static void resetDefaultAttachments();

    // Fills the levels below the first in a command buffer of its own; nothing waits for it.
    static void generateMipmaps(const std::shared_ptr<compat::mtl::Texture>& texture);
    // Copies the texture and reads the rectangle back once the copy has executed; the callback runs on the
    // completion thread.
    static void getTextureBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                                const std::shared_ptr<compat::mtl::Texture>& texture, ReadPixelsCallback callback);

    // The two halves of a read-back. Encoding records the copy into a command buffer that is still being recorded
    // (main thread) and answers the copy; reading runs once that buffer completed (completion thread).
    static std::shared_ptr<compat::mtl::Texture>
    encodeTextureCopy(compat::mtl::CommandBuffer& commandBuffer, const std::shared_ptr<compat::mtl::Texture>& texture);
    static void readTextureCopy(const compat::mtl::Texture& copy, std::size_t x, std::size_t y, std::size_t width,
                                std::size_t height, const ReadPixelsCallback& callback);

    // Swaps the first and third byte of each pixel when the format is BGRA 8-bit.
    static void swizzleImage(unsigned char* image, std::size_t width, std::size_t height,
                             compat::mtl::PixelFormat format);
    // Bits of one pixel as read back; 0 for formats that are not read back.
    static std::size_t getBitsPerPixelForReadBack(compat::mtl::PixelFormat format);
};

} // namespace engine::backend
