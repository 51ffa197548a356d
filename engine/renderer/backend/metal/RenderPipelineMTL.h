// A compiled render pipeline for a program, a vertex layout, a blend state and the attachment formats. A pipeline
// that failed to compile is logged and draws nothing.
#pragma once

#include "engine/renderer/backend/RenderPipeline.h"

#include "engine/renderer/backend/metal/BlendStateMTL.h"

#include <memory>
#include <vector>

namespace compat::mtl {
class Device;
class RenderPipelineState;
struct RenderPipelineDescriptor;
} // namespace compat::mtl

namespace engine::backend {

class RenderPipelineMTL : public RenderPipeline
{
public:
    RenderPipelineMTL(const std::shared_ptr<compat::mtl::Device>& device, const RenderPipelineDescriptor& descriptor);
    ~RenderPipelineMTL() override;

    // Null when compilation failed.
    const std::shared_ptr<compat::mtl::RenderPipelineState>& getMTLRenderPipelineState() const
    {
        return _mtlRenderPipelineState;
    }
    // The modules' uniform blocks, filled by the command buffer before every draw; null for a stage without uniforms.
    const std::shared_ptr<std::vector<uint8_t>>& getVertexUniformBlock() const { return _vertexUniformBuffer; }
    const std::shared_ptr<std::vector<uint8_t>>& getFragmentUniformBlock() const { return _fragmentUniformBuffer; }

private:
    void takeShaderFunctions(const RenderPipelineDescriptor& descriptor, compat::mtl::RenderPipelineDescriptor& out);
    static void fillVertexDescriptor(const RenderPipelineDescriptor& descriptor,
                                     compat::mtl::RenderPipelineDescriptor& out);
    void fillAttachments(const RenderPipelineDescriptor& descriptor, compat::mtl::RenderPipelineDescriptor& out) const;

    std::shared_ptr<compat::mtl::RenderPipelineState> _mtlRenderPipelineState;
    std::shared_ptr<std::vector<uint8_t>> _vertexUniformBuffer;
    std::shared_ptr<std::vector<uint8_t>> _fragmentUniformBuffer;
    BlendStateMTL::BlendDescriptorMTL _blendDescriptor;
};

} // namespace engine::backend
