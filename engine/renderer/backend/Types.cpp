/*
 * Out-of-line parts of the backend types: a bits-per-pixel lookup keyed by pixel-format value,
 * member-wise equality of render pass descriptors, the key UniformLocationHash hashes by, and the
 * two VertexLayout setters.
 */
#include "engine/renderer/backend/Types.h"

#include "engine/renderer/backend/VertexLayout.h"

namespace engine::backend {

uint8_t getBitsPerPixel(PixelFormat format)
{
    // Indexed by format value 1 to 24.
    static constexpr uint8_t kBits[] = {32, 32, 24, 16, 8, 8, 16, 16, 16, 4, 4, 2, 2, 4, 4, 8, 8, 4, 8, 8, 16, 16, 16, 32};
    const int value = static_cast<int>(format);
    // The range test keeps the index inside the table: NONE (-1), AUTO (0) and any value above 24
    // return 0, while format value 1 reads kBits[0].
    return value >= 1 && value <= 24 ? kBits[value - 1] : 0;
}

bool RenderPassDescriptor::operator==(const RenderPassDescriptor& other) const
{
    return clearDepthValue == other.clearDepthValue && clearStencilValue == other.clearStencilValue &&
           clearColorValue[0] == other.clearColorValue[0] && clearColorValue[1] == other.clearColorValue[1] &&
           clearColorValue[2] == other.clearColorValue[2] && clearColorValue[3] == other.clearColorValue[3] &&
           needColorAttachment == other.needColorAttachment && depthTestEnabled == other.depthTestEnabled &&
           stencilTestEnabled == other.stencilTestEnabled && needClearColor == other.needClearColor &&
           needClearDepth == other.needClearDepth && needClearStencil == other.needClearStencil &&
           depthAttachmentTexture == other.depthAttachmentTexture &&
           stencilAttachmentTexture == other.stencilAttachmentTexture &&
           colorAttachmentsTexture == other.colorAttachmentsTexture;
}

int64_t UniformLocation::hash() const
{
    // The shift is done on the unsigned pattern so that negative locations keep their two's-complement bits.
    const auto shifted = static_cast<int32_t>(static_cast<uint32_t>(location) << 4);
    // Only four bits of the stage survive the mask, so location 2 in FRAGMENT (1) gives 32 | 1 =
    // 33, and location -1 in VERTEX gives 0xFFFFFFF0 as int32, which is -16, then -16 | 0 = -16.
    return static_cast<int64_t>(shifted) | (static_cast<int64_t>(shaderStage) & 0xF);
}

void VertexLayout::setAttribute(const std::string& name, int location, VertexFormat format, uint32_t offset,
                                bool needToBeNormallized)
{
    // The braces must follow the member order of Attribute (name, format, offset, location, flag),
    // not the parameter order.
    _attributes[name] = Attribute{name, format, offset, location, needToBeNormallized};
}

void VertexLayout::setLayout(uint32_t stride, VertexStepMode stepMode)
{
    // Passing a stride of 0 makes isValid report the layout as unset again.
    _stride = stride;
    _stepMode = stepMode;
}

} // namespace engine::backend
