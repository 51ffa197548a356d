// Encodes texture copies, mipmap generation and the synchronisation that makes a texture readable on the CPU.
#pragma once

#include "compat/metal/Types.h"

#include <memory>

namespace compat::mtl {

class CommandBuffer;
class Texture;

class BlitCommandEncoder
{
public:
    explicit BlitCommandEncoder(std::shared_ptr<CommandBuffer> commandBuffer);

    // Fills levels 1 and up from level 0; compressed and depth-stencil textures are left as they are (logged).
    void generateMipmapsForTexture(const std::shared_ptr<Texture>& texture);
    // Both textures must have the same pixel format. The window surface can be the source (a capture of the frame
    // drawn so far), never the destination.
    void copyFromTexture(const std::shared_ptr<Texture>& source, uint32_t sourceSlice, uint32_t sourceLevel,
                         Origin sourceOrigin, Size sourceSize, const std::shared_ptr<Texture>& destination,
                         uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin);
    // Once executed, the texture's getBytes works on any thread, with the contents it had at this point.
    void synchronizeResource(const std::shared_ptr<Texture>& texture);
    void endEncoding();

private:
    std::shared_ptr<CommandBuffer> commandBuffer_;
    bool ended_ = false;
};

} // namespace compat::mtl
