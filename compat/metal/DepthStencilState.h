// The depth test, depth writes and per-face stencil test that draws use while the state is set on an encoder.
#pragma once

#include "compat/metal/GlContext.h"
#include "compat/metal/Types.h"

#include <memory>
#include <optional>

namespace compat::mtl {

struct StencilDescriptor
{
    StencilOperation stencilFailureOperation = StencilOperation::Keep;
    StencilOperation depthFailureOperation = StencilOperation::Keep;
    StencilOperation depthStencilPassOperation = StencilOperation::Keep;
    CompareFunction stencilCompareFunction = CompareFunction::Always;
    uint32_t readMask = 0xFFFFFFFFu;
    uint32_t writeMask = 0xFFFFFFFFu;
};

struct DepthStencilDescriptor
{
    CompareFunction depthCompareFunction = CompareFunction::Always;
    bool depthWriteEnabled = false;
    // No descriptor on either face leaves the stencil test off.
    std::optional<StencilDescriptor> frontFaceStencil;
    std::optional<StencilDescriptor> backFaceStencil;
};

class DepthStencilState
{
public:
    static std::shared_ptr<DepthStencilState> create(const DepthStencilDescriptor& descriptor);

    // The GL state, without the stencil reference values that the encoder adds.
    const GlDepthStencilState& glState() const { return state_; }

private:
    explicit DepthStencilState(const GlDepthStencilState& state) : state_(state) {}

    GlDepthStencilState state_;
};

GLenum glCompareFunction(CompareFunction function);

} // namespace compat::mtl
