/*
 * Turns blit requests into GL commands that are queued on a command buffer through its run method,
 * so they execute when that buffer does. Each method checks its arguments while recording, and a
 * request that fails a check is logged and records nothing. Copies between textures use
 * glCopyImageSubData, except when the source is the window surface: its pixels are read into
 * memory and then written into the destination. endEncoding tells the buffer, once only, that the
 * encoder closed, so the buffer's next encoder opens without a logged warning.
 */
#include "compat/metal/BlitCommandEncoder.h"

#include "compat/metal/CommandBuffer.h"
#include "compat/metal/GlFormat.h"
#include "compat/metal/Log.h"
#include "compat/metal/Texture.h"

#include <algorithm>
#include <vector>

namespace compat::mtl {

BlitCommandEncoder::BlitCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer)
    : commandBuffer_(std::move(commandBuffer))
{
}

void BlitCommandEncoder::generateMipmapsForTexture(const std::shared_ptr<Texture>& texture)
{
    if (texture == nullptr) {
        logFailure("generateMipmapsForTexture", "no texture");
        return;
    }
    const GlFormat* format = glFormat(texture->pixelFormat());
    if (format->blockBytes != 0 || format->depthStencil) {
        logFailure("generateMipmapsForTexture", "compressed and depth-stencil textures get no generated mipmaps");
        return;
    }
    // The format is checked while recording, but the level count is read when the command runs, so
    // a texture with a single level records a command that does nothing.
    commandBuffer_->run([texture] {
        if (texture->mipmapLevelCount() > 1) {
            glGenerateTextureMipmap(texture->glTexture());
        }
    });
}

void BlitCommandEncoder::copyFromTexture(const std::shared_ptr<Texture>& source, uint32_t sourceSlice,
                                         uint32_t sourceLevel, Origin sourceOrigin, Size sourceSize,
                                         const std::shared_ptr<Texture>& destination, uint32_t destinationSlice,
                                         uint32_t destinationLevel, Origin destinationOrigin)
{
    // Holds the first check that failed. The checks run in order, so a null texture is caught
    // before any of its members is read.
    const char* why = nullptr;
    if (source == nullptr || destination == nullptr) {
        why = "a texture is missing";
    } else if (destination->isWindowSurface()) {
        why = "the window surface is drawn to, never copied into";
    } else if (source->pixelFormat() != destination->pixelFormat()) {
        why = "the textures have different pixel formats";
    } else if (sourceLevel >= source->mipmapLevelCount() || destinationLevel >= destination->mipmapLevelCount()) {
        why = "a level does not exist";
    } else {
        // Each level's size is the base size shifted right by the level, but never less than 1.
        // Sums are taken in 64 bits so a large origin cannot wrap. Example: width 100 at level 3
        // is 12, so origin.x 10 with width 3 reaches 13 and fails. Only one slice deep is
        // accepted.
        auto fits = [](const Texture& t, uint32_t level, Origin origin, Size size) {
            const uint64_t w = std::max(t.width() >> level, 1u);
            const uint64_t h = std::max(t.height() >> level, 1u);
            return origin.x + static_cast<uint64_t>(size.width) <= w &&
                   origin.y + static_cast<uint64_t>(size.height) <= h && size.depth == 1;
        };
        // The destination is checked against sourceSize because the copied region has the same
        // size in both textures.
        if (!fits(*source, sourceLevel, sourceOrigin, sourceSize) ||
            !fits(*destination, destinationLevel, destinationOrigin, sourceSize)) {
            why = "the region lies outside a texture";
        }
    }
    if (why != nullptr) {
        logFailure("copyFromTexture", why);
        return;
    }
    if (source->isWindowSurface()) {
        // The window's framebuffer is no texture GL can copy from: its pixels go through memory, top row first.
        commandBuffer_->run([=] {
            const Region region = Region::make2D(sourceOrigin.x, sourceOrigin.y, sourceSize.width, sourceSize.height);
            // Rows are packed at 4 bytes a pixel. The destination is written only if the read from
            // the window succeeded.
            const size_t rowBytes = static_cast<size_t>(sourceSize.width) * 4;
            std::vector<uint8_t> pixels(rowBytes * sourceSize.height);
            if (source->getBytes(pixels.data(), rowBytes, region, 0)) {
                destination->replaceRegion(
                    Region::make2D(destinationOrigin.x, destinationOrigin.y, sourceSize.width, sourceSize.height),
                    destinationLevel, destinationSlice, pixels.data(), rowBytes, 0);
            }
        });
        return;
    }
    commandBuffer_->run([=] {
        // A cube texture is named GL_TEXTURE_CUBE_MAP so that the slice argument selects the face
        // as the z coordinate. Every other texture type is passed as GL_TEXTURE_2D.
        const GLenum sourceTarget =
            source->textureType() == TextureType::TypeCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        const GLenum destinationTarget =
            destination->textureType() == TextureType::TypeCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        glCopyImageSubData(source->glTexture(), sourceTarget, static_cast<GLint>(sourceLevel),
                           static_cast<GLint>(sourceOrigin.x), static_cast<GLint>(sourceOrigin.y),
                           static_cast<GLint>(sourceSlice), destination->glTexture(), destinationTarget,
                           static_cast<GLint>(destinationLevel), static_cast<GLint>(destinationOrigin.x),
                           static_cast<GLint>(destinationOrigin.y), static_cast<GLint>(destinationSlice),
                           static_cast<GLsizei>(sourceSize.width), static_cast<GLsizei>(sourceSize.height), 1);
    });
}

void BlitCommandEncoder::synchronizeResource(const std::shared_ptr<Texture>& texture)
{
    if (texture == nullptr) {
        logFailure("synchronizeResource", "no texture");
        return;
    }
    // Running in the buffer's order means the synchronisation sees the writes of the commands
    // recorded before it.
    commandBuffer_->run([texture] { texture->synchronize(); });
}

void BlitCommandEncoder::endEncoding()
{
    // ended_ makes repeated calls harmless: the buffer is told only once.
    if (!ended_) {
        ended_ = true;
        commandBuffer_->encoderEnded();
    }
}

} // namespace compat::mtl
