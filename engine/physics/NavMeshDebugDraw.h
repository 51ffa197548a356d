// Recast/Detour's debug-draw interface turned into render commands: the primitives that Detour's drawing helpers
// and the navigation mesh's debug layers describe during a frame are drawn with the position-colour program in the
// 3D pass of the camera that draws them, between two commands that save and restore the renderer's depth and cull
// state.
#pragma once

#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/util/Color.h"
#include "engine/util/Vec3.h"

#include <recastnavigation/DebugDraw.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace engine {

class Renderer;

namespace backend {
class Buffer;
class ProgramState;
} // namespace backend

// Main thread only. Held by its navigation mesh.
class NavMeshDebugDraw : public duDebugDraw
{
public:
    // One begin … end run of vertices. Points are collected but never drawn.
    struct Primitive
    {
        backend::PrimitiveType type = backend::PrimitiveType::POINT;
        // Depth writes while this primitive is drawn.
        bool depthMask = true;
        // First vertex and one past the last in the frame's vertex list.
        uint32_t start = 0;
        uint32_t end = 0;
        // Line width of a line primitive.
        float size = 1.0f;
    };

    // The GPU vertex: position, four unused bytes, colour.
    struct V3F_C4F
    {
        Vec3 position;
        float padding = 0.0f;
        Color4F color;
    };
    static_assert(sizeof(V3F_C4F) == 32, "a debug vertex is 32 bytes");

    NavMeshDebugDraw();
    ~NavMeshDebugDraw() override;
    NavMeshDebugDraw(const NavMeshDebugDraw&) = delete;
    NavMeshDebugDraw& operator=(const NavMeshDebugDraw&) = delete;

    // Depth writes of the primitives begun from now on.
    void depthMask(bool state) override;
    // Textures are not drawn.
    void texture(bool state) override;
    // Ignored while a primitive is open.
    void begin(duDebugDrawPrimitives prim, float size = 1.0f) override;
    // Ignored without an open primitive.
    void vertex(const float* pos, unsigned int color) override;
    void vertex(float x, float y, float z, unsigned int color) override;
    // Textured vertices are dropped.
    void vertex(const float* pos, unsigned int color, const float* uv) override;
    void vertex(float x, float y, float z, unsigned int color, float u, float v) override;
    // Closes the open primitive; ignored without one.
    void end() override;

    // Queues the frame's primitives, one draw each, under the director's projection, between the commands that save
    // and restore the render state. The before and after commands are queued even when nothing is drawn.
    void draw(Renderer* renderer);
    // Drops the frame's vertices and closed primitives; an open primitive stays open.
    void clear();
    // The set-up shared by every draw command: 3D, transparent, arrays, the program, the layout, alpha blending.
    void initCustomCommand(CustomCommand& command);

    // Lines and triangles as they are; points, quads and anything else become points, which are not drawn.
    static backend::PrimitiveType getPrimitiveType(duDebugDrawPrimitives prim);
    // A colour packed with red in the lowest byte and alpha in the highest.
    static Color4F getColor(unsigned int color);

    // Run by the renderer when it reaches the before command, each draw and the after command.
    void saveRenderState();
    void restoreRenderState();
    void applyDepthWrite(bool depthWrite);

    const std::vector<V3F_C4F>& getVertices() const { return _vertices; }
    const std::vector<Primitive>& getPrimitives() const { return _primitives; }
    bool hasOpenPrimitive() const { return _isPrimitiveOpen; }
    backend::Buffer* getVertexBuffer() const { return _vertexBuffer; }
    const backend::VertexLayout& getVertexLayout() const { return _vertexLayout; }
    CallbackCommand& getBeforeCommand() { return _beforeCommand; }
    CallbackCommand& getAfterCommand() { return _afterCommand; }
    // Made as the primitives of a frame first need them and reused from then on.
    size_t getCommandCount() const { return _commands.size(); }

private:
    Primitive _currentPrimitive;
    bool _isPrimitiveOpen = false;
    backend::ProgramState* _programState = nullptr;
    bool _currentDepthMask = true;
    bool _dirtyVertices = true;
    backend::Buffer* _vertexBuffer = nullptr;
    backend::VertexLayout _vertexLayout;
    std::vector<V3F_C4F> _vertices;
    std::vector<Primitive> _primitives;
    backend::UniformLocation _uniformMVPLocation;
    // A deque keeps queued commands where they are while it grows.
    std::deque<CustomCommand> _commands;
    CallbackCommand _beforeCommand;
    CallbackCommand _afterCommand;
    Renderer* _renderer = nullptr;

    bool _savedDepthTest = true;
    backend::CompareFunction _savedDepthCompare = backend::CompareFunction::LESS;
    backend::CullMode _savedCullMode = backend::CullMode::BACK;
    backend::Winding _savedWinding = backend::Winding::COUNTER_CLOCK_WISE;
    bool _savedDepthWrite = false;
};

} // namespace engine
