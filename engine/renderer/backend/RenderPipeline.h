// Immutable GPU states a draw is made with: the render pipeline, the depth-stencil state and the blend state.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/VertexLayout.h"

#include <memory>
#include <vector>

namespace engine::backend {

class ProgramState;

class BlendState : public Ref
{
};

class DepthStencilState : public Ref
{
public:
    const DepthStencilDescriptor& getDepthStencilInfo() const { return _depthStencilInfo; }
    bool isBackFrontStencilEqual() const { return _isBackFrontStencilEqual; }

protected:
    explicit DepthStencilState(const DepthStencilDescriptor& descriptor)
        : _depthStencilInfo(descriptor),
          _isBackFrontStencilEqual(descriptor.backFaceStencil == descriptor.frontFaceStencil)
    {
    }

    DepthStencilDescriptor _depthStencilInfo;
    bool _isBackFrontStencilEqual = false;
};

struct RenderPipelineDescriptor
{
    // Neither is owned.
    ProgramState* programState = nullptr;
    BlendState* blendState = nullptr;
    // Shared between copies; the renderer puts exactly one layout in it.
    std::shared_ptr<std::vector<VertexLayout>> vertexLayouts = std::make_shared<std::vector<VertexLayout>>();
    // NONE is no colour attachment.
    PixelFormat colorAttachmentsFormat = PixelFormat::AUTO;
    PixelFormat depthAttachmentFormat = PixelFormat::NONE;
    PixelFormat stencilAttachmentFormat = PixelFormat::NONE;
};

class RenderPipeline : public Ref
{
};

} // namespace engine::backend
