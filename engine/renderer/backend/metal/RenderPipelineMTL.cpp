/*
 * Turns a backend-neutral pipeline descriptor into a compiled Metal pipeline state in four steps:
 * shader functions and uniform blocks from the program, the vertex descriptor from the layouts,
 * the blend settings, then the attachment formats. The blend descriptor is copied into a member
 * before fillAttachments runs, because that step reads it. The uniform-block pointers are copied
 * from the modules, so the pipeline and the modules refer to the same buffers.
 */
#include "engine/renderer/backend/metal/RenderPipelineMTL.h"

#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/metal/ProgramMTL.h"
#include "engine/renderer/backend/metal/ShaderModuleMTL.h"
#include "engine/renderer/backend/metal/UtilsMTL.h"

#include "compat/foundation/NSLog.h"
#include "compat/metal/Device.h"
#include "compat/metal/RenderPipelineState.h"

namespace engine::backend {

namespace mtl = compat::mtl;

namespace {

// Only UBYTE4 looks at normalized, and any format not listed falls back to Float4.
mtl::VertexFormat toMTLVertexFormat(VertexFormat format, bool normalized)
{
    switch (format) {
    case VertexFormat::FLOAT4:
        return mtl::VertexFormat::Float4;
    case VertexFormat::FLOAT3:
        return mtl::VertexFormat::Float3;
    case VertexFormat::FLOAT2:
        return mtl::VertexFormat::Float2;
    case VertexFormat::FLOAT:
        return mtl::VertexFormat::Float;
    case VertexFormat::INT4:
        return mtl::VertexFormat::Int4;
    case VertexFormat::INT3:
        return mtl::VertexFormat::Int3;
    case VertexFormat::INT2:
        return mtl::VertexFormat::Int2;
    case VertexFormat::INT:
        return mtl::VertexFormat::Int;
    case VertexFormat::USHORT4:
        return mtl::VertexFormat::UShort4;
    case VertexFormat::USHORT2:
        return mtl::VertexFormat::UShort2;
    case VertexFormat::UBYTE4:
        return normalized ? mtl::VertexFormat::UChar4Normalized : mtl::VertexFormat::UChar4;
    default:
        return mtl::VertexFormat::Float4;
    }
}

} // namespace

RenderPipelineMTL::RenderPipelineMTL(const std::shared_ptr<mtl::Device>& device,
                                     const RenderPipelineDescriptor& descriptor)
{
    // The frame signature names pipelines by address; a new one may reuse a freed one's.
    CommandBufferMTL::contentWillChange();
    mtl::RenderPipelineDescriptor mtlDescriptor;
    takeShaderFunctions(descriptor, mtlDescriptor);
    fillVertexDescriptor(descriptor, mtlDescriptor);
    // Without a blend state, _blendDescriptor keeps its default-constructed values, and
    // fillAttachments copies those.
    if (descriptor.blendState != nullptr) {
        _blendDescriptor = static_cast<const BlendStateMTL*>(descriptor.blendState)->getBlendDescriptorMTL();
    }
    fillAttachments(descriptor, mtlDescriptor);

    std::string error;
    // A null device skips compilation and counts as a failure, logged with an empty error string.
    _mtlRenderPipelineState =
        device != nullptr ? device->newRenderPipelineStateWithDescriptor(mtlDescriptor, &error) : nullptr;
    if (_mtlRenderPipelineState == nullptr) {
        compat::foundation::NSLog("Can not create renderpipeline state: %s", error.c_str());
    }
}

RenderPipelineMTL::~RenderPipelineMTL() = default;

void RenderPipelineMTL::takeShaderFunctions(const RenderPipelineDescriptor& descriptor,
                                            mtl::RenderPipelineDescriptor& out)
{
    // The cast presumes that the program state holds a ProgramMTL.
    const auto* program =
        descriptor.programState != nullptr ? static_cast<ProgramMTL*>(descriptor.programState->getProgram()) : nullptr;
    if (program == nullptr) {
        return;
    }
    // Each stage is filled only when its module exists; a missing module leaves that stage's
    // function unset and its uniform block null.
    if (const ShaderModuleMTL* vertex = program->getVertexShader()) {
        out.vertexFunction = vertex->getMTLFunction();
        _vertexUniformBuffer = vertex->getUniformBlock();
    }
    if (const ShaderModuleMTL* fragment = program->getFragmentShader()) {
        out.fragmentFunction = fragment->getMTLFunction();
        _fragmentUniformBuffer = fragment->getUniformBlock();
    }
}

void RenderPipelineMTL::fillVertexDescriptor(const RenderPipelineDescriptor& descriptor,
                                             mtl::RenderPipelineDescriptor& out)
{
    if (descriptor.vertexLayouts == nullptr) {
        return;
    }
    // layoutIndex counts only valid layouts, so invalid ones leave no gaps in the Metal layout
    // slots. For example, layouts [valid, invalid, valid] fill slots 0 and 1.
    std::size_t layoutIndex = 0;
    for (const VertexLayout& layout : *descriptor.vertexLayouts) {
        if (!layout.isValid()) {
            continue;
        }
        // Layouts beyond the Metal slot count are dropped.
        if (layoutIndex >= out.vertexDescriptor.layouts.size()) {
            break;
        }
        auto& mtlLayout = out.vertexDescriptor.layouts[layoutIndex];
        mtlLayout.stride = layout.getStride();
        mtlLayout.stepFunction = layout.getVertexStepMode() == VertexStepMode::VERTEX
                                     ? mtl::VertexStepFunction::PerVertex
                                     : mtl::VertexStepFunction::PerInstance;
        for (const auto& entry : layout.getAttributes()) {
            const VertexLayout::Attribute& attribute = entry.second;
            if (attribute.location < 0 ||
                static_cast<std::size_t>(attribute.location) >= out.vertexDescriptor.attributes.size()) {
                continue; // an input the program does not have
            }
            // Attributes are placed by shader location, so location 2 fills attributes[2] whatever
            // its order in the map.
            auto& mtlAttribute = out.vertexDescriptor.attributes[static_cast<std::size_t>(attribute.location)];
            mtlAttribute.format = toMTLVertexFormat(attribute.format, attribute.needToBeNormallized);
            mtlAttribute.offset = static_cast<uint32_t>(attribute.offset);
            // Every attribute is bound to buffer index 0.
            mtlAttribute.bufferIndex = 0;
        }
        ++layoutIndex;
    }
}

void RenderPipelineMTL::fillAttachments(const RenderPipelineDescriptor& descriptor,
                                        mtl::RenderPipelineDescriptor& out) const
{
    // With no color format, the first color attachment is left untouched, blending included.
    if (descriptor.colorAttachmentsFormat != PixelFormat::NONE) {
        auto& color = out.colorAttachments[0];
        color.pixelFormat = Utils::toMTLPixelFormat(descriptor.colorAttachmentsFormat);
        color.blendingEnabled = _blendDescriptor.blendEnabled;
        color.writeMask = _blendDescriptor.writeMask;
        color.rgbBlendOperation = _blendDescriptor.rgbBlendOperation;
        color.alphaBlendOperation = _blendDescriptor.alphaBlendOperation;
        color.sourceRGBBlendFactor = _blendDescriptor.sourceRGBBlendFactor;
        color.destinationRGBBlendFactor = _blendDescriptor.destinationRGBBlendFactor;
        color.sourceAlphaBlendFactor = _blendDescriptor.sourceAlphaBlendFactor;
        color.destinationAlphaBlendFactor = _blendDescriptor.destinationAlphaBlendFactor;
    }
    // Depth and stencil formats are always set; NONE goes through the same conversion.
    out.depthAttachmentPixelFormat = Utils::toMTLPixelFormat(descriptor.depthAttachmentFormat);
    out.stencilAttachmentPixelFormat = Utils::toMTLPixelFormat(descriptor.stencilAttachmentFormat);
}

} // namespace engine::backend
