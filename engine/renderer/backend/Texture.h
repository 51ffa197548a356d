// GPU textures: the common part, 2D textures and cube maps.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace engine::backend {

class TextureBackend : public Ref
{
public:
    // Receives the pixels (valid only during the call), their width and height.
    using ReadPixelsCallback = std::function<void(const unsigned char* pixels, std::size_t width, std::size_t height)>;

    // UNCHANGED members keep their setting.
    virtual void updateSamplerDescriptor(const SamplerDescriptor& sampler) = 0;
    // Reads a rectangle back asynchronously.
    virtual void getBytes(int x, int y, int width, int height, bool flipImage, ReadPixelsCallback callback) = 0;
    // At most once per texture, never for render targets.
    virtual void generateMipmaps() = 0;
    // Stores type, format, usage, size and bits per pixel; backends also remake their GPU texture.
    virtual void updateTextureDescriptor(const TextureDescriptor& descriptor);

    uint8_t getBitsPerPixel() const { return _bitsPerElement; }
    bool hasMipmaps() const { return _hasMipmaps; }
    uint32_t getWidth() const { return _width; }
    uint32_t getHeight() const { return _height; }
    TextureType getTextureType() const { return _textureType; }
    PixelFormat getTextureFormat() const { return _textureFormat; }
    TextureUsage getTextureUsage() const { return _textureUsage; }

protected:
    explicit TextureBackend(const TextureDescriptor& descriptor);

    uint8_t _bitsPerElement = 0;
    bool _hasMipmaps = false;
    uint32_t _width = 0;
    uint32_t _height = 0;
    TextureType _textureType = TextureType::TEXTURE_2D;
    PixelFormat _textureFormat = PixelFormat::NONE;
    TextureUsage _textureUsage = TextureUsage::READ;
};

class Texture2DBackend : public TextureBackend
{
public:
    // The whole-level upload at 0, 0.
    virtual void updateData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t level) = 0;
    virtual void updateCompressedData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t dataLength,
                                      uint32_t level) = 0;
    virtual void updateSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height, uint32_t level,
                               const uint8_t* data) = 0;
    virtual void updateCompressedSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height,
                                         uint32_t dataLength, uint32_t level, const uint8_t* data) = 0;

protected:
    explicit Texture2DBackend(const TextureDescriptor& descriptor) : TextureBackend(descriptor) {}
};

class TextureCubemapBackend : public TextureBackend
{
public:
    // One whole face (0 to 5) at mip level 0.
    virtual void updateFaceData(int side, const void* data) = 0;

protected:
    explicit TextureCubemapBackend(const TextureDescriptor& descriptor) : TextureBackend(descriptor) {}
};

} // namespace engine::backend
