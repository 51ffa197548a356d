/*
 * Converts a backend blend descriptor into Metal terms once, when the state is built, through
 * three static mappers; the result is read back through getBlendDescriptorMTL and does not change
 * afterwards. Each mapper lists the values it knows and sends every other value to a fixed
 * default.
 */
#include "engine/renderer/backend/metal/BlendStateMTL.h"

namespace engine::backend {

namespace mtl = compat::mtl;

// Every field of the Metal descriptor is assigned here, so the in-class defaults of
// BlendDescriptorMTL never survive construction; the blending switch is copied as is.
BlendStateMTL::BlendStateMTL(const BlendDescriptor& descriptor)
{
    _blendDescriptorMTL.writeMask = toMTLColorWriteMask(descriptor.writeMask);
    _blendDescriptorMTL.blendEnabled = descriptor.blendEnabled;
    _blendDescriptorMTL.rgbBlendOperation = toMTLBlendOperation(descriptor.rgbBlendOperation);
    _blendDescriptorMTL.alphaBlendOperation = toMTLBlendOperation(descriptor.alphaBlendOperation);
    _blendDescriptorMTL.sourceRGBBlendFactor = toMTLBlendFactor(descriptor.sourceRGBBlendFactor);
    _blendDescriptorMTL.destinationRGBBlendFactor = toMTLBlendFactor(descriptor.destinationRGBBlendFactor);
    _blendDescriptorMTL.sourceAlphaBlendFactor = toMTLBlendFactor(descriptor.sourceAlphaBlendFactor);
    _blendDescriptorMTL.destinationAlphaBlendFactor = toMTLBlendFactor(descriptor.destinationAlphaBlendFactor);
}

mtl::ColorWriteMask BlendStateMTL::toMTLColorWriteMask(ColorWriteMask mask)
{
    // The cases compare whole values rather than testing bits, so for example RED | GREEN, value
    // 3, matches none of them.
    switch (mask) {
    case ColorWriteMask::RED:
        return mtl::ColorWriteMask::Red;
    case ColorWriteMask::GREEN:
        return mtl::ColorWriteMask::Green;
    case ColorWriteMask::BLUE:
        return mtl::ColorWriteMask::Blue;
    case ColorWriteMask::ALPHA:
        return mtl::ColorWriteMask::Alpha;
    case ColorWriteMask::ALL:
        return mtl::ColorWriteMask::All;
    // NONE also lands here and maps to None.
    default:
        return mtl::ColorWriteMask::None;
    }
}

mtl::BlendOperation BlendStateMTL::toMTLBlendOperation(BlendOperation operation)
{
    // ADD is not listed; it and any value outside the enumeration reach the default Add, the same
    // operation BlendDescriptor starts with.
    switch (operation) {
    case BlendOperation::SUBTRACT:
        return mtl::BlendOperation::Subtract;
    case BlendOperation::REVERSE_SUBTRACT:
        return mtl::BlendOperation::ReverseSubtract;
    default:
        return mtl::BlendOperation::Add;
    }
}

mtl::BlendFactor BlendStateMTL::toMTLBlendFactor(BlendFactor factor)
{
    // Each listed factor maps to the Metal factor of the same meaning, so the descriptor's default
    // pair ONE and ZERO becomes One and Zero.
    switch (factor) {
    case BlendFactor::ONE:
        return mtl::BlendFactor::One;
    case BlendFactor::SRC_COLOR:
        return mtl::BlendFactor::SourceColor;
    case BlendFactor::ONE_MINUS_SRC_COLOR:
        return mtl::BlendFactor::OneMinusSourceColor;
    case BlendFactor::SRC_ALPHA:
        return mtl::BlendFactor::SourceAlpha;
    case BlendFactor::ONE_MINUS_SRC_ALPHA:
        return mtl::BlendFactor::OneMinusSourceAlpha;
    case BlendFactor::DST_COLOR:
        return mtl::BlendFactor::DestinationColor;
    case BlendFactor::ONE_MINUS_DST_COLOR:
        return mtl::BlendFactor::OneMinusDestinationColor;
    case BlendFactor::DST_ALPHA:
        return mtl::BlendFactor::DestinationAlpha;
    case BlendFactor::ONE_MINUS_DST_ALPHA:
        return mtl::BlendFactor::OneMinusDestinationAlpha;
    case BlendFactor::SRC_ALPHA_SATURATE:
        return mtl::BlendFactor::SourceAlphaSaturated;
    case BlendFactor::BLEND_COLOR:
        return mtl::BlendFactor::BlendColor;
    default:
        // ZERO, and the constant-alpha factors, which have no Metal counterpart.
        return mtl::BlendFactor::Zero;
    }
}

} // namespace engine::backend
