#include "engine/renderer/backend/metal/DepthStencilStateMTL.h"

#include "compat/metal/DepthStencilState.h"
#include "compat/metal/Device.h"

namespace engine::backend {

namespace mtl = compat::mtl;

namespace {

mtl::StencilDescriptor toMTLStencil(const StencilDescriptor& d)
{
    mtl::StencilDescriptor stencil;
    stencil.stencilFailureOperation = DepthStencilStateMTL::toMTLStencilOperation(d.stencilFailureOperation);
    stencil.depthFailureOperation = DepthStencilStateMTL::toMTLStencilOperation(d.depthFailureOperation);
    stencil.depthStencilPassOperation = DepthStencilStateMTL::toMTLStencilOperation(d.depthStencilPassOperation);
    stencil.stencilCompareFunction = DepthStencilStateMTL::toMTLCompareFunction(d.stencilCompareFunction);
    stencil.readMask = d.readMask;
    stencil.writeMask = d.writeMask;
    return stencil;
}

} // namespace

DepthStencilStateMTL::DepthStencilStateMTL(const std::shared_ptr<mtl::Device>& device,
                                           const DepthStencilDescriptor& descriptor)
    : DepthStencilState(descriptor)
{
    if (!descriptor.depthTestEnabled && !descriptor.depthWriteEnabled && !descriptor.stencilTestEnabled) {
        return;
    }
    mtl::DepthStencilDescriptor d;
    d.depthCompareFunction = descriptor.depthTestEnabled ? toMTLCompareFunction(descriptor.depthCompareFunction)
                                                         : mtl::CompareFunction::Always;
    d.depthWriteEnabled = descriptor.depthWriteEnabled;
    if (descriptor.stencilTestEnabled) {
        d.frontFaceStencil = toMTLStencil(descriptor.frontFaceStencil);
        d.backFaceStencil = toMTLStencil(descriptor.backFaceStencil);
    }
    _mtlDepthStencilState = device->newDepthStencilStateWithDescriptor(d);
}

mtl::CompareFunction DepthStencilStateMTL::toMTLCompareFunction(CompareFunction function)
{
    switch (function) {
    case CompareFunction::LESS:
        return mtl::CompareFunction::Less;
    case CompareFunction::LESS_EQUAL:
        return mtl::CompareFunction::LessEqual;
    case CompareFunction::GREATER:
        return mtl::CompareFunction::Greater;
    case CompareFunction::GREATER_EQUAL:
        return mtl::CompareFunction::GreaterEqual;
    case CompareFunction::EQUAL:
        return mtl::CompareFunction::Equal;
    case CompareFunction::NOT_EQUAL:
        return mtl::CompareFunction::NotEqual;
    case CompareFunction::ALWAYS:
        return mtl::CompareFunction::Always;
    default:
        return mtl::CompareFunction::Never;
    }
}

mtl::StencilOperation DepthStencilStateMTL::toMTLStencilOperation(StencilOperation operation)
{
    switch (operation) {
    case StencilOperation::ZERO:
        return mtl::StencilOperation::Zero;
    case StencilOperation::REPLACE:
        return mtl::StencilOperation::Replace;
    case StencilOperation::INVERT:
        return mtl::StencilOperation::Invert;
    case StencilOperation::INCREMENT_WRAP:
        return mtl::StencilOperation::IncrementWrap;
    case StencilOperation::DECREMENT_WRAP:
        return mtl::StencilOperation::DecrementWrap;
    default:
        return mtl::StencilOperation::Keep;
    }
}

} // namespace engine::backend
