/*
 * Implements the Metal helpers as static functions sharing two file-level textures. The default
 * depth-stencil attachment is cached and remade by getDefaultDepthStencilTexture whenever the
 * drawable size or the chosen depth format changes; the default colour texture is only stored and
 * cleared here. A read-back runs in two phases: getTextureBytes records a blit copy through
 * encodeTextureCopy on the calling thread, then, once that command buffer completes,
 * readTextureCopy copies the bytes out, swizzles BGRA to RGBA and calls the caller's function.
 */
#include "engine/renderer/backend/metal/UtilsMTL.h"

#include "engine/base/Configuration.h"
#include "engine/base/Log.h"
#include "engine/renderer/backend/metal/DeviceMTL.h"

#include "compat/metal/BlitCommandEncoder.h"
#include "compat/metal/CommandBuffer.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/Device.h"
#include "compat/metal/MetalLayer.h"
#include "compat/metal/Texture.h"

#include <new>
#include <utility>

namespace engine::backend {

namespace mtl = compat::mtl;

namespace {

// Shared by every caller and dropped together by resetDefaultAttachments.
std::shared_ptr<mtl::Texture> s_defaultDepthStencil;
std::shared_ptr<mtl::Texture> s_defaultColor;

} // namespace

mtl::PixelFormat Utils::toMTLPixelFormat(PixelFormat format)
{
    switch (format) {
    case PixelFormat::AUTO:
    case PixelFormat::BGRA8888:
        return mtl::PixelFormat::BGRA8Unorm;
    case PixelFormat::RGBA8888:
    // RGB888 shares the 4-byte RGBA format; TextureMTL widens its pixels to fit.
    case PixelFormat::RGB888:
        return mtl::PixelFormat::RGBA8Unorm;
    case PixelFormat::A8:
        return mtl::PixelFormat::A8Unorm;
    case PixelFormat::S3TC_DXT1:
        return mtl::PixelFormat::BC1_RGBA;
    case PixelFormat::S3TC_DXT3:
        return mtl::PixelFormat::BC2_RGBA;
    case PixelFormat::S3TC_DXT5:
        return mtl::PixelFormat::BC3_RGBA;
    case PixelFormat::D24S8:
        // Depth-stencil textures take the same format as the default depth-stencil attachment.
        return getDefaultDepthStencilAttachmentPixelFormat();
    default:
        return mtl::PixelFormat::Invalid;
    }
}

mtl::PixelFormat Utils::getDefaultColorAttachmentPixelFormat()
{
    return mtl::PixelFormat::BGRA8Unorm;
}

mtl::PixelFormat Utils::getDefaultDepthStencilAttachmentPixelFormat()
{
    Configuration* configuration = Configuration::getInstance();
    // Without a configuration instance, the 32-bit float depth format is chosen.
    return configuration != nullptr && configuration->supportsOESPackedDepthStencil()
               ? mtl::PixelFormat::Depth24Unorm_Stencil8
               : mtl::PixelFormat::Depth32Float_Stencil8;
}

std::shared_ptr<mtl::Texture> Utils::getDefaultDepthStencilTexture()
{
    const auto& layer = DeviceMTL::getCAMetalLayer();
    if (layer == nullptr) {
        return nullptr;
    }
    const mtl::Size size = layer->drawableSize();
    // Checked on every call: for example, after the drawable grows from 800×600 to 1024×768 the
    // width no longer matches and a new texture is made.
    if (s_defaultDepthStencil == nullptr || s_defaultDepthStencil->width() != size.width ||
        s_defaultDepthStencil->height() != size.height ||
        s_defaultDepthStencil->pixelFormat() != getDefaultDepthStencilAttachmentPixelFormat()) {
        // When the drawable has zero size this stores null, so the next call tries again.
        s_defaultDepthStencil = resizeDefaultAttachmentTexture();
    }
    return s_defaultDepthStencil;
}

std::shared_ptr<mtl::Texture> Utils::resizeDefaultAttachmentTexture()
{
    const auto& layer = DeviceMTL::getCAMetalLayer();
    if (layer == nullptr || layer->drawableSize().width == 0 || layer->drawableSize().height == 0) {
        return nullptr;
    }
    const mtl::Size size = layer->drawableSize();
    auto descriptor = mtl::TextureDescriptor::texture2DDescriptor(getDefaultDepthStencilAttachmentPixelFormat(),
                                                                  size.width, size.height, false);
    // Private storage with render-target usage only.
    descriptor.storageMode = mtl::StorageMode::Private;
    descriptor.usage = mtl::TextureUsage::RenderTarget;
    return layer->device()->newTextureWithDescriptor(descriptor);
}

void Utils::updateDefaultColorAttachmentTexture(std::shared_ptr<mtl::Texture> texture)
{
    s_defaultColor = std::move(texture);
}

void Utils::resetDefaultAttachments()
{
    s_defaultDepthStencil.reset();
    s_defaultColor.reset();
}

void Utils::generateMipmaps(const std::shared_ptr<mtl::Texture>& texture)
{
    DeviceMTL* device = DeviceMTL::getInstanceMTL();
    if (device == nullptr || texture == nullptr) {
        return;
    }
    // A command buffer of its own, committed at once; nothing waits for the blit to finish.
    auto commandBuffer = device->getMTLCommandQueue()->commandBuffer();
    if (commandBuffer == nullptr) {
        return;
    }
    auto blit = commandBuffer->blitCommandEncoder();
    blit->generateMipmapsForTexture(texture);
    blit->endEncoding();
    commandBuffer->commit();
}

std::shared_ptr<mtl::Texture> Utils::encodeTextureCopy(mtl::CommandBuffer& commandBuffer,
                                                       const std::shared_ptr<mtl::Texture>& texture)
{
    DeviceMTL* device = DeviceMTL::getInstanceMTL();
    if (device == nullptr || texture == nullptr) {
        return nullptr;
    }
    auto copy = device->getMTLDevice()->newTextureWithDescriptor(mtl::TextureDescriptor::texture2DDescriptor(
        texture->pixelFormat(), texture->width(), texture->height(), false));
    // No encoder is asked for when the copy could not be made; either failure returns null and
    // leaves the buffer for the caller to commit.
    auto blit = copy != nullptr ? commandBuffer.blitCommandEncoder() : nullptr;
    if (blit == nullptr) {
        return nullptr;
    }
    // Copies level 0, slice 0 of the whole texture; the requested rectangle is cut out later by
    // readTextureCopy.
    blit->copyFromTexture(texture, 0, 0, mtl::Origin{0, 0, 0}, mtl::Size{texture->width(), texture->height(), 1}, copy,
                          0, 0, mtl::Origin{0, 0, 0});
    // synchronizeResource makes the GPU's writes to the copy visible to the CPU when its storage
    // is managed, which the later getBytes reads rely on.
    blit->synchronizeResource(copy);
    blit->endEncoding();
    return copy;
}

void Utils::readTextureCopy(const mtl::Texture& copy, std::size_t x, std::size_t y, std::size_t width,
                            std::size_t height, const ReadPixelsCallback& callback)
{
    const std::size_t bitsPerPixel = getBitsPerPixelForReadBack(copy.pixelFormat());
    // Example: a 4×2 RGBA8 region has 32 bits per pixel, 16 bytes per row and 32 bytes in all. A
    // format getBitsPerPixelForReadBack doesn't know gives size 0, so no buffer is made and the
    // callback gets null.
    const std::size_t bytesPerRow = width * bitsPerPixel / 8;
    const std::size_t size = bytesPerRow * height;
    unsigned char* image = size != 0 ? new (std::nothrow) unsigned char[size] : nullptr;
    if (image != nullptr &&
        copy.getBytes(image, bytesPerRow,
                      mtl::Region::make2D(static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                          static_cast<uint32_t>(width), static_cast<uint32_t>(height)),
                      0)) {
        swizzleImage(image, width, height, copy.pixelFormat());
        callback(image, width, height);
    } else {
        callback(nullptr, width, height);
    }
    // Freed after the callback, so the pixels are valid only during that call; deleting null is a
    // no-op when no buffer was made.
    delete[] image;
}

void Utils::getTextureBytes(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                            const std::shared_ptr<mtl::Texture>& texture, ReadPixelsCallback callback)
{
    DeviceMTL* device = DeviceMTL::getInstanceMTL();
    if (device == nullptr || texture == nullptr || callback == nullptr) {
        return;
    }
    auto commandBuffer = device->getMTLCommandQueue()->commandBuffer();
    if (commandBuffer == nullptr) {
        return;
    }
    // Enqueue reserves the buffer's place in the queue before anything is encoded into it.
    commandBuffer->enqueue();
    auto copy = encodeTextureCopy(*commandBuffer, texture);
    if (copy == nullptr) {
        // Committed even though nothing was copied, so the enqueued buffer does not stay pending;
        // the callback is not called in this case.
        commandBuffer->commit();
        return;
    }
    // Completion thread: only the byte read, the swap and the caller's function.
    commandBuffer->addCompletedHandler([copy, x, y, width, height, callback = std::move(callback)] {
        // The handler holds the copy's shared pointer, keeping the copy alive until its bytes have
        // been read.
        readTextureCopy(*copy, x, y, width, height, callback);
    });
    commandBuffer->commit();
}

void Utils::swizzleImage(unsigned char* image, std::size_t width, std::size_t height, mtl::PixelFormat format)
{
    if (image == nullptr || format != mtl::PixelFormat::BGRA8Unorm) {
        return;
    }
    const std::size_t pixels = width * height;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Swapping bytes 0 and 2 turns B, G, R, A into R, G, B, A: bytes 1, 2, 3, 4 become 3, 2,
        // 1, 4.
        std::swap(image[i * 4], image[i * 4 + 2]);
    }
}

std::size_t Utils::getBitsPerPixelForReadBack(mtl::PixelFormat format)
{
    switch (format) {
    case mtl::PixelFormat::A8Unorm:
    case mtl::PixelFormat::R8Unorm:
        return 8;
    case mtl::PixelFormat::RGBA8Unorm:
    case mtl::PixelFormat::BGRA8Unorm:
    case mtl::PixelFormat::Depth32Float:
    case mtl::PixelFormat::Depth24Unorm_Stencil8:
        return 32;
    case mtl::PixelFormat::Depth32Float_Stencil8:
        // Depth32Float_Stencil8 is counted as 64 bits per pixel in a read-back.
        return 64;
    default:
        return 0;
    }
}

} // namespace engine::backend
