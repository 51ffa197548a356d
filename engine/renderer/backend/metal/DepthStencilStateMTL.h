// A depth-stencil state in Metal terms; no Metal state at all when the descriptor uses neither the depth test,
// depth writes nor the stencil test.
#pragma once

#include "engine/renderer/backend/RenderPipeline.h"

#include <memory>

namespace compat::mtl {
class DepthStencilState;
class Device;
enum class CompareFunction : uint32_t;
enum class StencilOperation : uint32_t;
} // namespace compat::mtl

namespace engine::backend {

class DepthStencilStateMTL : public DepthStencilState
{
public:
    DepthStencilStateMTL(const std::shared_ptr<compat::mtl::Device>& device, const DepthStencilDescriptor& descriptor);

    const std::shared_ptr<compat::mtl::DepthStencilState>& getMTLDepthStencilState() const
    {
        return _mtlDepthStencilState;
    }

    static compat::mtl::CompareFunction toMTLCompareFunction(CompareFunction function);
    static compat::mtl::StencilOperation toMTLStencilOperation(StencilOperation operation);

private:
    std::shared_ptr<compat::mtl::DepthStencilState> _mtlDepthStencilState;
};

} // namespace engine::backend
