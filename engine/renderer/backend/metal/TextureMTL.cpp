/*
 * Backs 2D and cube textures with Metal textures and sampler states. Construction and
 * updateTextureDescriptor both go through createTexture, which makes the GPU texture when the
 * format maps to a Metal format, rebuilds the sampler from the descriptor and derives the row
 * pitch. Uploads pass through updateSubData or updateFaceData, read-backs through
 * Utils::getTextureBytes wrapped by flippingCallback, and mipmaps through Utils::generateMipmaps.
 * Each of these methods first calls CommandBufferMTL::contentWillChange. Sampler settings are kept
 * per texture in SamplerSettingsMTL, so UNCHANGED descriptor members fall back to what the
 * previous update chose.
 */
#include "engine/renderer/backend/metal/TextureMTL.h"

#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "engine/renderer/backend/metal/UtilsMTL.h"

#include "compat/metal/Device.h"
#include "compat/metal/SamplerState.h"
#include "compat/metal/Texture.h"

#include <cstring>
#include <new>
#include <vector>

namespace engine::backend {

namespace mtl = compat::mtl;

namespace {

// UNCHANGED returns the remembered mode; every mode not named here, apart from UNCHANGED, becomes
// Repeat.
mtl::SamplerAddressMode toMTLAddressMode(SamplerAddressMode mode, mtl::SamplerAddressMode remembered)
{
    switch (mode) {
    case SamplerAddressMode::MIRROR_REPEAT:
        return mtl::SamplerAddressMode::MirrorRepeat;
    case SamplerAddressMode::CLAMP_TO_EDGE:
        return mtl::SamplerAddressMode::ClampToEdge;
    case SamplerAddressMode::UNCHANGED:
        return remembered;
    default:
        return mtl::SamplerAddressMode::Repeat;
    }
}

mtl::SamplerMinMagFilter toMTLFilter(SamplerFilter filter, mtl::SamplerMinMagFilter remembered)
{
    const auto value = static_cast<uint32_t>(filter);
    if (filter == SamplerFilter::UNCHANGED) {
        return remembered;
    }
    // Filter values 3 through 5 give Linear and every other value gives Nearest, so the result
    // depends on the numeric order of SamplerFilter; reordering that enum changes this mapping.
    return value >= 3 && value <= 5 ? mtl::SamplerMinMagFilter::Linear : mtl::SamplerMinMagFilter::Nearest;
}

// Wraps the caller's function so that, unless flipImage, it receives the rows bottom first.
TextureBackend::ReadPixelsCallback flippingCallback(bool flipImage, uint8_t bitsPerPixel,
                                                    TextureBackend::ReadPixelsCallback callback)
{
    // The caller's function is moved into the lambda, which Utils::getTextureBytes later runs on
    // the completion thread.
    return [flipImage, bitsPerPixel, callback = std::move(callback)](const unsigned char* pixels, std::size_t width,
                                                                     std::size_t height) {
        // Null pixels mean the read failed, so there is nothing to flip and the null is passed on
        // unchanged.
        if (flipImage || pixels == nullptr) {
            callback(pixels, width, height);
            return;
        }
        // Example: width 4 at 32 bits per pixel gives 16 bytes per row; with height 3, output row
        // 0 copies source row 2 and output row 2 copies source row 0.
        const std::size_t rowBytes = width * bitsPerPixel / 8;
        // If this allocation fails the caller still gets exactly one call, with null pixels, as
        // with a failed read.
        auto* flipped = new (std::nothrow) unsigned char[rowBytes * height];
        if (flipped == nullptr) {
            callback(nullptr, width, height);
            return;
        }
        for (std::size_t row = 0; row < height; ++row) {
            std::memcpy(flipped + row * rowBytes, pixels + (height - 1 - row) * rowBytes, rowBytes);
        }
        callback(flipped, width, height);
        // The flipped buffer is freed right after the call, so the callback must copy any pixels
        // it wants to keep.
        delete[] flipped;
    };
}

// Only textures of these formats get mipmaps from generateMipmaps; any other format keeps just the
// levels uploaded to it.
bool canGenerateMipmaps(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888:
    case PixelFormat::RGB888:
    case PixelFormat::RGB565:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1:
    case PixelFormat::MTL_RGB565:
    case PixelFormat::MTL_BGR5A1:
    case PixelFormat::MTL_ABGR4:
        return true;
    default:
        return false;
    }
}

} // namespace

// Each call builds and returns a new sampler state; the four settings are overwritten first, so
// the next descriptor's UNCHANGED members see these values.
std::shared_ptr<mtl::SamplerState> SamplerSettingsMTL::update(mtl::Device& device, const SamplerDescriptor& sampler)
{
    sAddressMode = toMTLAddressMode(sampler.sAddressMode, sAddressMode);
    tAddressMode = toMTLAddressMode(sampler.tAddressMode, tAddressMode);
    minFilter = toMTLFilter(sampler.minFilter, minFilter);
    magFilter = toMTLFilter(sampler.magFilter, magFilter);
    mtl::SamplerDescriptor descriptor;
    descriptor.sAddressMode = sAddressMode;
    descriptor.tAddressMode = tAddressMode;
    descriptor.minFilter = minFilter;
    descriptor.magFilter = magFilter;
    return device.newSamplerStateWithDescriptor(descriptor);
}

// ---- 2D ----

TextureMTL::TextureMTL(std::shared_ptr<mtl::Device> device, const TextureDescriptor& descriptor)
    : Texture2DBackend(descriptor), _mtlDevice(std::move(device))
{
    createTexture(descriptor);
}

TextureMTL::~TextureMTL() = default;

void TextureMTL::updateTextureDescriptor(const TextureDescriptor& descriptor)
{
    TextureBackend::updateTextureDescriptor(descriptor);
    createTexture(descriptor);
}

void TextureMTL::createTexture(const TextureDescriptor& descriptor)
{
    CommandBufferMTL::contentWillChange();
    const mtl::PixelFormat format = Utils::toMTLPixelFormat(descriptor.textureFormat);
    if (format != mtl::PixelFormat::Invalid) {
        auto d = mtl::TextureDescriptor::texture2DDescriptor(format, descriptor.width, descriptor.height, true);
        // Only render targets get ShaderRead plus RenderTarget usage; other textures keep the
        // descriptor's default usage.
        if (descriptor.textureUsage == TextureUsage::RENDER_TARGET) {
            d.usage = mtl::TextureUsage::ShaderRead | mtl::TextureUsage::RenderTarget;
            // Of 2D render targets, only the depth-stencil format gets private storage; colour
            // render targets keep the default storage mode.
            if (descriptor.textureFormat == PixelFormat::D24S8) {
                d.storageMode = mtl::StorageMode::Private;
            }
        }
        _mtlTexture = _mtlDevice->newTextureWithDescriptor(d);
    }
    updateSamplerDescriptor(descriptor.samplerDescriptor);
    // RGB888 is stored as RGBA8Unorm, so each texel takes 32 bits on the GPU and updateSubData
    // widens incoming 3-byte pixels to match.
    if (descriptor.textureFormat == PixelFormat::RGB888) {
        _bitsPerElement = 32;
    }
    // Example: a 256-wide texture at 32 bits per element gives 1024 bytes per row.
    _bytesPerRow = static_cast<uint32_t>(_bitsPerElement) * descriptor.width / 8;
}

void TextureMTL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    CommandBufferMTL::contentWillChange();
    _mtlSamplerState = _samplerSettings.update(*_mtlDevice, sampler);
}

void TextureMTL::updateData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t level)
{
    updateSubData(0, 0, width, height, level, data);
}

void TextureMTL::updateCompressedData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t, uint32_t level)
{
    updateSubData(0, 0, width, height, level, data);
}

void TextureMTL::updateCompressedSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height, uint32_t,
                                         uint32_t level, const uint8_t* data)
{
    updateSubData(xoffset, yoffset, width, height, level, data);
}

void TextureMTL::updateSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height, uint32_t level,
                               const uint8_t* data)
{
    CommandBufferMTL::contentWillChange(_mtlTexture.get());
    // The upload is skipped without notice when the format had no Metal texture or no data was
    // given.
    if (_mtlTexture == nullptr || data == nullptr) {
        return;
    }
    std::vector<uint8_t> widened;
    // Example: source bytes 10, 20, 30 become 10, 20, 30, 255, an opaque pixel in the 4-byte
    // layout; the widened buffer lives to the end of the function, past replaceRegion.
    if (_textureFormat == PixelFormat::RGB888) {
        widened.resize(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0, pixels = static_cast<std::size_t>(width) * height; i < pixels; ++i) {
            widened[i * 4] = data[i * 3];
            widened[i * 4 + 1] = data[i * 3 + 1];
            widened[i * 4 + 2] = data[i * 3 + 2];
            widened[i * 4 + 3] = 255;
        }
        data = widened.data();
    }
    std::size_t bytesPerRow = 0;
    switch (_textureFormat) {
    // These formats pass 0 bytes per row to replaceRegion.
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
    case PixelFormat::ETC:
        bytesPerRow = 0;
        break;
    // DXT1 rows are counted in 4-pixel-wide blocks of 8 bytes: width 10 rounds up to 3 blocks, 24
    // bytes.
    case PixelFormat::S3TC_DXT1:
        bytesPerRow = 8 * ((static_cast<std::size_t>(width) + 3) / 4);
        break;
    // DXT3 and DXT5 blocks take 16 bytes each: width 10 gives 3 blocks, 48 bytes.
    case PixelFormat::S3TC_DXT3:
    case PixelFormat::S3TC_DXT5:
        bytesPerRow = 16 * ((static_cast<std::size_t>(width) + 3) / 4);
        break;
    // Uncompressed rows: width 10 at 32 bits gives 40 bytes; RGB888 data was widened above, so its
    // 32 bits per element match the buffer.
    default:
        bytesPerRow = static_cast<std::size_t>(width) * _bitsPerElement / 8;
        break;
    }
    _mtlTexture->replaceRegion(mtl::Region::make2D(xoffset, yoffset, width, height), level, data, bytesPerRow);
    // Uploading any level above 0 marks the texture as having mipmaps, so a later generateMipmaps
    // call leaves the supplied levels alone.
    if (level > 0 && !_hasMipmaps) {
        _hasMipmaps = true;
    }
}

void TextureMTL::getBytes(int x, int y, int width, int height, bool flipImage, ReadPixelsCallback callback)
{
    CommandBufferMTL::contentWillChange();
    // Negative coordinates and empty sizes are rejected before the casts to size_t would turn them
    // into huge values; a rejected request never calls the callback.
    if (_mtlTexture == nullptr || callback == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0) {
        return;
    }
    Utils::getTextureBytes(static_cast<std::size_t>(x), static_cast<std::size_t>(y), static_cast<std::size_t>(width),
                           static_cast<std::size_t>(height), _mtlTexture,
                           flippingCallback(flipImage, _bitsPerElement, std::move(callback)));
}

void TextureMTL::generateMipmaps()
{
    CommandBufferMTL::contentWillChange();
    // Render targets, formats outside canGenerateMipmaps, textures without a Metal texture and
    // textures already holding mipmaps are left as they are.
    if (_textureUsage == TextureUsage::RENDER_TARGET || !canGenerateMipmaps(_textureFormat) || _mtlTexture == nullptr ||
        _hasMipmaps) {
        return;
    }
    // Set before the GPU work is submitted; generation is not waited for, so a repeated call
    // returns early even if the first has not run yet.
    _hasMipmaps = true;
    Utils::generateMipmaps(_mtlTexture);
}

// ---- Cube ----

TextureCubeMTL::TextureCubeMTL(std::shared_ptr<mtl::Device> device, const TextureDescriptor& descriptor)
    : TextureCubemapBackend(descriptor), _mtlDevice(std::move(device))
{
    createTexture(descriptor);
}

TextureCubeMTL::~TextureCubeMTL() = default;

void TextureCubeMTL::updateTextureDescriptor(const TextureDescriptor& descriptor)
{
    TextureBackend::updateTextureDescriptor(descriptor);
    createTexture(descriptor);
}

void TextureCubeMTL::createTexture(const TextureDescriptor& descriptor)
{
    CommandBufferMTL::contentWillChange();
    const mtl::PixelFormat format = Utils::toMTLPixelFormat(descriptor.textureFormat);
    if (format != mtl::PixelFormat::Invalid) {
        // A cube texture uses descriptor.width as both the width and the height of every face.
        auto d = mtl::TextureDescriptor::textureCubeDescriptor(format, descriptor.width, true);
        if (descriptor.textureUsage == TextureUsage::RENDER_TARGET) {
            d.usage = mtl::TextureUsage::ShaderRead | mtl::TextureUsage::RenderTarget;
            // Unlike 2D textures, every cube render target gets private storage, whatever its
            // format.
            d.storageMode = mtl::StorageMode::Private;
        }
        _mtlTexture = _mtlDevice->newTextureWithDescriptor(d);
    }
    updateSamplerDescriptor(descriptor.samplerDescriptor);
    _bytesPerRow = static_cast<uint32_t>(_bitsPerElement) * descriptor.width / 8;
    // One face's byte size: width 512 at 32 bits gives 2048 bytes per row and 512 × 2048 =
    // 1,048,576 bytes per face.
    _bytesPerImage = descriptor.width * _bytesPerRow;
}

void TextureCubeMTL::updateSamplerDescriptor(const SamplerDescriptor& sampler)
{
    CommandBufferMTL::contentWillChange();
    _mtlSamplerState = _samplerSettings.update(*_mtlDevice, sampler);
}

void TextureCubeMTL::updateFaceData(int side, const void* data)
{
    CommandBufferMTL::contentWillChange();
    // Faces are numbered 0 through 5; any other side, or a missing texture or data, is ignored.
    if (_mtlTexture == nullptr || data == nullptr || side < 0 || side > 5) {
        return;
    }
    // Writes a whole face at level 0 into the slice chosen by side, using the pitches computed in
    // createTexture.
    _mtlTexture->replaceRegion(mtl::Region::make2D(0, 0, _width, _width), 0, static_cast<uint32_t>(side), data,
                               _bytesPerRow, _bytesPerImage);
}

void TextureCubeMTL::getBytes(int x, int y, int width, int height, bool flipImage, ReadPixelsCallback callback)
{
    CommandBufferMTL::contentWillChange();
    if (_mtlTexture == nullptr || callback == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0) {
        return;
    }
    Utils::getTextureBytes(static_cast<std::size_t>(x), static_cast<std::size_t>(y), static_cast<std::size_t>(width),
                           static_cast<std::size_t>(height), _mtlTexture,
                           flippingCallback(flipImage, _bitsPerElement, std::move(callback)));
}

void TextureCubeMTL::generateMipmaps()
{
    CommandBufferMTL::contentWillChange();
    if (_textureUsage == TextureUsage::RENDER_TARGET || !canGenerateMipmaps(_textureFormat) || _mtlTexture == nullptr ||
        _hasMipmaps) {
        return;
    }
    _hasMipmaps = true;
    Utils::generateMipmaps(_mtlTexture);
}

// The texture type picks the static_cast, so any TEXTURE_2D backend texture passed here must be a
// TextureMTL and any TEXTURE_CUBE one a TextureCubeMTL.
std::shared_ptr<mtl::Texture> mtlTextureOf(const TextureBackend* texture)
{
    if (texture == nullptr) {
        return nullptr;
    }
    switch (texture->getTextureType()) {
    case TextureType::TEXTURE_2D:
        return static_cast<const TextureMTL*>(texture)->getMTLTexture();
    case TextureType::TEXTURE_CUBE:
        return static_cast<const TextureCubeMTL*>(texture)->getMTLTexture();
    default:
        return nullptr;
    }
}

std::shared_ptr<mtl::SamplerState> mtlSamplerOf(const TextureBackend* texture)
{
    if (texture == nullptr) {
        return nullptr;
    }
    switch (texture->getTextureType()) {
    case TextureType::TEXTURE_2D:
        return static_cast<const TextureMTL*>(texture)->getMTLSamplerState();
    case TextureType::TEXTURE_CUBE:
        return static_cast<const TextureCubeMTL*>(texture)->getMTLSamplerState();
    default:
        return nullptr;
    }
}

} // namespace engine::backend
