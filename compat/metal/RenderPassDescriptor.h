// The attachments a render pass draws into and what happens to each when the pass opens.
#pragma once

#include "compat/metal/Types.h"

#include <array>
#include <memory>

namespace compat::mtl {

// Each attachment below starts with DontCare for both its load and its store action, so a pass
// loads and stores nothing specific until those are set.
class Texture;

struct RenderPassColorAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    // Defaults to zero in the first three components and 1 in the last.
    ClearColor clearColor{0.0, 0.0, 0.0, 1.0};
};

struct RenderPassDepthAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    // Defaults to 1.0, the far end of the usual 0 to 1 depth range.
    double clearDepth = 1.0;
};

struct RenderPassStencilAttachmentDescriptor
{
    std::shared_ptr<Texture> texture;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    uint32_t clearStencil = 0;
};

struct RenderPassDescriptor
{
    // A one-element array, so colour attachment 0 is the only colour target a pass describes.
    std::array<RenderPassColorAttachmentDescriptor, 1> colorAttachments;
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
};

} // namespace compat::mtl
