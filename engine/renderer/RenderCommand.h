// One unit of drawing work a node hands the renderer during the visit, with the pipeline record it is drawn with.
// Commands are owned by whoever queues them and must live until the renderer's render of that frame is done.
#pragma once

#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/util/Mat4.h"

#include <cstdint>

namespace engine {

namespace backend {
class ProgramState;
}

// What the renderer reads to build a pipeline for a command.
struct PipelineDescriptor
{
    // Not owned.
    backend::ProgramState* programState = nullptr;
    backend::BlendDescriptor blendDescriptor;
    backend::VertexLayout vertexLayout;
};

class RenderCommand
{
public:
    enum class Type : int32_t {
        UNKNOWN_COMMAND = 0,
        CUSTOM_COMMAND = 2,
        GROUP_COMMAND = 3,
        MESH_COMMAND = 4,
        TRIANGLES_COMMAND = 5,
        CALLBACK_COMMAND = 6,
        CAPTURE_SCREEN_COMMAND = 7,
    };

    // The render flag that asks for a 3D command.
    static constexpr uint32_t FLAGS_RENDER_AS_3D = 8;

    virtual ~RenderCommand() = default;

    // Stores the global order; with the 3D flag the depth becomes the visiting camera's depth of the matrix.
    void init(float globalOrder, const Mat4& modelViewTransform, uint32_t flags);

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    float getDepth() const { return _depth; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool isTransparent) { _isTransparent = isTransparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool value) { _skipBatching = value; }
    bool is3D() const { return _is3D; }
    void set3D(bool value) { _is3D = value; }
    PipelineDescriptor& getPipelineDescriptor() { return _pipelineDescriptor; }
    const PipelineDescriptor& getPipelineDescriptor() const { return _pipelineDescriptor; }

    // Prints "Command Depth: %f\n" with the global order.
    void printOrder() const;

protected:
    RenderCommand() = default;
    RenderCommand(const RenderCommand&) = default;
    RenderCommand& operator=(const RenderCommand&) = default;

    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    // Only consulted for 3D commands of global order 0.
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    // In view of the visiting camera, for 3D commands.
    float _depth = 0.0f;
    PipelineDescriptor _pipelineDescriptor;
};

} // namespace engine
