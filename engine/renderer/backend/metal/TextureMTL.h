// 2D and cube textures in Metal terms, with their sampler states. A format without a Metal format has no GPU
// texture: uploads, mipmaps and read-backs of it do nothing.
#pragma once

#include "engine/renderer/backend/Texture.h"

#include "compat/metal/Types.h"

#include <memory>

namespace compat::mtl {
class Device;
class SamplerState;
class Texture;
} // namespace compat::mtl

namespace engine::backend {

// The Metal sampler settings a texture remembers, so that UNCHANGED members keep them.
struct SamplerSettingsMTL
{
    compat::mtl::SamplerAddressMode sAddressMode = compat::mtl::SamplerAddressMode::ClampToEdge;
    compat::mtl::SamplerAddressMode tAddressMode = compat::mtl::SamplerAddressMode::ClampToEdge;
    compat::mtl::SamplerMinMagFilter minFilter = compat::mtl::SamplerMinMagFilter::Nearest;
    compat::mtl::SamplerMinMagFilter magFilter = compat::mtl::SamplerMinMagFilter::Nearest;

    // Applies a descriptor over these settings and makes the sampler state.
    std::shared_ptr<compat::mtl::SamplerState> update(compat::mtl::Device& device, const SamplerDescriptor& sampler);
};

class TextureMTL : public Texture2DBackend
{
public:
    TextureMTL(std::shared_ptr<compat::mtl::Device> device, const TextureDescriptor& descriptor);
    ~TextureMTL() override;

    void updateData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t level) override;
    void updateCompressedData(const uint8_t* data, uint32_t width, uint32_t height, uint32_t dataLength,
                              uint32_t level) override;
    void updateSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height, uint32_t level,
                       const uint8_t* data) override;
    void updateCompressedSubData(uint32_t xoffset, uint32_t yoffset, uint32_t width, uint32_t height,
                                 uint32_t dataLength, uint32_t level, const uint8_t* data) override;
    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void getBytes(int x, int y, int width, int height, bool flipImage, ReadPixelsCallback callback) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor) override;

    // Null when the format has no Metal format.
    const std::shared_ptr<compat::mtl::Texture>& getMTLTexture() const { return _mtlTexture; }
    const std::shared_ptr<compat::mtl::SamplerState>& getMTLSamplerState() const { return _mtlSamplerState; }
    const SamplerSettingsMTL& getSamplerSettings() const { return _samplerSettings; }

private:
    void createTexture(const TextureDescriptor& descriptor);

    std::shared_ptr<compat::mtl::Device> _mtlDevice;
    std::shared_ptr<compat::mtl::Texture> _mtlTexture;
    std::shared_ptr<compat::mtl::SamplerState> _mtlSamplerState;
    SamplerSettingsMTL _samplerSettings;
    uint32_t _bytesPerRow = 0;
};

class TextureCubeMTL : public TextureCubemapBackend
{
public:
    TextureCubeMTL(std::shared_ptr<compat::mtl::Device> device, const TextureDescriptor& descriptor);
    ~TextureCubeMTL() override;

    void updateFaceData(int side, const void* data) override;
    void updateSamplerDescriptor(const SamplerDescriptor& sampler) override;
    void getBytes(int x, int y, int width, int height, bool flipImage, ReadPixelsCallback callback) override;
    void generateMipmaps() override;
    void updateTextureDescriptor(const TextureDescriptor& descriptor) override;

    const std::shared_ptr<compat::mtl::Texture>& getMTLTexture() const { return _mtlTexture; }
    const std::shared_ptr<compat::mtl::SamplerState>& getMTLSamplerState() const { return _mtlSamplerState; }

private:
    void createTexture(const TextureDescriptor& descriptor);

    std::shared_ptr<compat::mtl::Device> _mtlDevice;
    std::shared_ptr<compat::mtl::Texture> _mtlTexture;
    std::shared_ptr<compat::mtl::SamplerState> _mtlSamplerState;
    SamplerSettingsMTL _samplerSettings;
    uint32_t _bytesPerRow = 0;
    uint32_t _bytesPerImage = 0;
};

// The Metal texture and sampler of a backend texture of either kind; null for null or another type.
std::shared_ptr<compat::mtl::Texture> mtlTextureOf(const TextureBackend* texture);
std::shared_ptr<compat::mtl::SamplerState> mtlSamplerOf(const TextureBackend* texture);

} // namespace engine::backend
