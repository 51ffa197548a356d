// A blend state in Metal terms: write mask, blending switch, the two operations and the four factors.
#pragma once

#include "engine/renderer/backend/RenderPipeline.h"

#include "compat/metal/Types.h"

namespace engine::backend {

class BlendStateMTL : public BlendState
{
public:
    explicit BlendStateMTL(const BlendDescriptor& descriptor);

    struct BlendDescriptorMTL
    {
        compat::mtl::ColorWriteMask writeMask = compat::mtl::ColorWriteMask::All;
        bool blendEnabled = false;
        compat::mtl::BlendOperation rgbBlendOperation = compat::mtl::BlendOperation::Add;
        compat::mtl::BlendOperation alphaBlendOperation = compat::mtl::BlendOperation::Add;
        compat::mtl::BlendFactor sourceRGBBlendFactor = compat::mtl::BlendFactor::One;
        compat::mtl::BlendFactor destinationRGBBlendFactor = compat::mtl::BlendFactor::Zero;
        compat::mtl::BlendFactor sourceAlphaBlendFactor = compat::mtl::BlendFactor::One;
        compat::mtl::BlendFactor destinationAlphaBlendFactor = compat::mtl::BlendFactor::Zero;
    };

    const BlendDescriptorMTL& getBlendDescriptorMTL() const { return _blendDescriptorMTL; }

    // Exactly RED, GREEN, BLUE, ALPHA and ALL are known; any other combination writes no channel.
    static compat::mtl::ColorWriteMask toMTLColorWriteMask(ColorWriteMask mask);
    static compat::mtl::BlendOperation toMTLBlendOperation(BlendOperation operation);
    static compat::mtl::BlendFactor toMTLBlendFactor(BlendFactor factor);

private:
    BlendDescriptorMTL _blendDescriptorMTL;
};

} // namespace engine::backend
