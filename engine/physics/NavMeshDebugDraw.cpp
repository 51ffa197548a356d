/*
 * Turns the begin, vertex and end calls of Recast/Detour's debug-draw interface into renderer
 * commands. begin opens a primitive that records the current depth mask and its first index into a
 * shared vertex list. vertex appends coloured vertices only while a primitive is open, and end
 * records the index one past its last. draw uploads the list into one device buffer that only
 * grows, and queues one custom command per line or triangle primitive over its slice of that
 * buffer. Those commands sit between a before command that saves the renderer's depth and cull
 * state and an after command that restores it; clear empties the lists but keeps the buffer and
 * commands for reuse.
 */
#include "engine/physics/NavMeshDebugDraw.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/util/Mat4.h"

#include <cstddef>
#include <new>

namespace engine {

namespace {

// The vertex inputs of the position-colour program where reflection does not name them.
constexpr int kPositionLocation = 0;
constexpr int kColorLocation = 1;

} // namespace

NavMeshDebugDraw::NavMeshDebugDraw()
{
    // Allocated without throwing, so it may be null; every later use checks it, and draw queues no
    // primitive commands without it.
    _programState = new (std::nothrow) backend::ProgramState(shaders::positionColor_vert, shaders::positionColor_frag);
    int positionLocation = kPositionLocation;
    int colorLocation = kColorLocation;
    // The fixed locations stay in use when there is no program or reflection does not report an
    // attribute.
    if (_programState != nullptr && _programState->getProgram() != nullptr) {
        _uniformMVPLocation = _programState->getUniformLocation("u_MVPMatrix");
        const auto attributes = _programState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        if (position != attributes.end()) {
            positionLocation = position->second.location;
        }
        const auto color = attributes.find("a_color");
        if (color != attributes.end()) {
            colorLocation = color->second.location;
        }
    }
    // The offsets come from the struct itself, so the padding float after the position is skipped.
    // The stride is the whole struct, 32 bytes by the header's assertion.
    _vertexLayout.setAttribute("a_position", positionLocation, backend::VertexFormat::FLOAT3,
                               offsetof(V3F_C4F, position), false);
    _vertexLayout.setAttribute("a_color", colorLocation, backend::VertexFormat::FLOAT4, offsetof(V3F_C4F, color),
                               false);
    _vertexLayout.setLayout(sizeof(V3F_C4F), backend::VertexStepMode::VERTEX);

    // Both lambdas capture this, so the object must outlive any frame in which these commands are
    // queued.
    _beforeCommand.func = [this] { saveRenderState(); };
    _afterCommand.func = [this] { restoreRenderState(); };
    // These get the same 3D and transparent settings that initCustomCommand gives every draw
    // command.
    for (CallbackCommand* command : {&_beforeCommand, &_afterCommand}) {
        command->set3D(true);
        command->setTransparent(true);
    }
}

NavMeshDebugDraw::~NavMeshDebugDraw()
{
    // Releases the program state made in the constructor and the buffer made in draw.
    if (_programState != nullptr) {
        _programState->release();
    }
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->release();
    }
}

void NavMeshDebugDraw::depthMask(bool state)
{
    _currentDepthMask = state;
}

void NavMeshDebugDraw::texture(bool /*state*/) {}

void NavMeshDebugDraw::begin(duDebugDrawPrimitives prim, float size)
{
    // A nested begin is dropped, so the vertices that follow go to the primitive already open.
    if (_isPrimitiveOpen) {
        return;
    }
    // The depth mask is copied here, so a depthMask call between begin and end only affects
    // primitives begun later.
    _currentPrimitive = Primitive{};
    _currentPrimitive.type = getPrimitiveType(prim);
    _currentPrimitive.depthMask = _currentDepthMask;
    // For example, with 12 vertices already collected, this primitive starts at index 12.
    _currentPrimitive.start = static_cast<uint32_t>(_vertices.size());
    _currentPrimitive.size = size;
    _isPrimitiveOpen = true;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color)
{
    vertex(pos[0], pos[1], pos[2], color);
}

void NavMeshDebugDraw::vertex(float x, float y, float z, unsigned int color)
{
    if (!_isPrimitiveOpen) {
        return;
    }
    _vertices.push_back(V3F_C4F{Vec3(x, y, z), 0.0f, getColor(color)});
    // Marks the list for upload at the next draw.
    _dirtyVertices = true;
}

void NavMeshDebugDraw::vertex(const float* pos, unsigned int color, const float* uv)
{
    vertex(pos[0], pos[1], pos[2], color, uv[0], uv[1]);
}

// Textured vertices are discarded rather than drawn untextured.
void NavMeshDebugDraw::vertex(float, float, float, unsigned int, float, float) {}

void NavMeshDebugDraw::end()
{
    if (!_isPrimitiveOpen) {
        return;
    }
    // A begin followed by end with no vertices gives end equal to start, and draw skips it.
    _currentPrimitive.end = static_cast<uint32_t>(_vertices.size());
    _primitives.push_back(_currentPrimitive);
    _isPrimitiveOpen = false;
}

void NavMeshDebugDraw::clear()
{
    _vertices.clear();
    _primitives.clear();
    // An open primitive starts again at the front of the emptied list.
    if (_isPrimitiveOpen) {
        // Without this, the open primitive's start would point past the emptied list.
        _currentPrimitive.start = 0;
    }
}

backend::PrimitiveType NavMeshDebugDraw::getPrimitiveType(duDebugDrawPrimitives prim)
{
    switch (prim) {
    case DU_DRAW_LINES:
        return backend::PrimitiveType::LINE;
    case DU_DRAW_TRIS:
        return backend::PrimitiveType::TRIANGLE;
    default:
        return backend::PrimitiveType::POINT;
    }
}

Color4F NavMeshDebugDraw::getColor(unsigned int color)
{
    // For example, 0x80FF0000 gives red 0, green 0, blue 255 × 0.003921569 ≈ 1.0 and alpha 128 ×
    // 0.003921569 ≈ 0.502.
    constexpr float kByteToUnit = 0.003921569f;
    return Color4F(static_cast<float>(color & 0xFFu) * kByteToUnit,
                   static_cast<float>((color >> 8) & 0xFFu) * kByteToUnit,
                   static_cast<float>((color >> 16) & 0xFFu) * kByteToUnit,
                   static_cast<float>((color >> 24) & 0xFFu) * kByteToUnit);
}

void NavMeshDebugDraw::initCustomCommand(CustomCommand& command)
{
    command.set3D(true);
    command.setTransparent(true);
    // The model matrix is the identity; the whole transform comes from the MVP uniform that draw
    // sets.
    command.init(0.0f, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
    command.setDrawType(CustomCommand::DrawType::ARRAY);
    PipelineDescriptor& pipeline = command.getPipelineDescriptor();
    // All commands share one program state, so the single MVP uniform set in draw applies to every
    // primitive of the frame.
    pipeline.programState = _programState;
    pipeline.vertexLayout = _vertexLayout;
    backend::BlendDescriptor& blend = pipeline.blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = backend::BlendFactor::SRC_ALPHA;
    blend.sourceAlphaBlendFactor = backend::BlendFactor::SRC_ALPHA;
    blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    blend.destinationAlphaBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
}

void NavMeshDebugDraw::draw(Renderer* renderer)
{
    if (renderer == nullptr) {
        return;
    }
    // Kept for the callbacks, which run later when the renderer reaches their commands.
    _renderer = renderer;
    // The director's projection matrix is uploaded as the whole MVP; vertices are taken as already
    // in world space.
    const Mat4& viewProjection = Director::getInstance()->getMatrix(Director::MatrixStackType::PROJECTION);
    _beforeCommand.init(0.0f, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
    _afterCommand.init(0.0f, Mat4::IDENTITY, RenderCommand::FLAGS_RENDER_AS_3D);
    if (_programState != nullptr) {
        _programState->setUniform(_uniformMVPLocation, viewProjection.m, sizeof(viewProjection.m));
    }
    // Queued first so that the state is saved before any primitive changes depth writes.
    renderer->addCommand(&_beforeCommand);

    // A frame without vertices needs no buffer; one of no bytes is not worth asking the device for.
    const auto vertexBytes = static_cast<uint32_t>(_vertices.size() * sizeof(V3F_C4F));
    // The buffer only grows. For example, 100 vertices need 3200 bytes; a later frame with 50
    // vertices reuses the same buffer, while one with 200 replaces it.
    if (vertexBytes > 0 && (_vertexBuffer == nullptr || _vertexBuffer->getSize() < vertexBytes)) {
        if (_vertexBuffer != nullptr) {
            _vertexBuffer->release();
            _vertexBuffer = nullptr;
        }
        // Without a device no buffer is made, and canDraw stays false.
        if (backend::Device* device = backend::Device::getInstance()) {
            _vertexBuffer = device->newBuffer(vertexBytes, backend::BufferType::VERTEX, backend::BufferUsage::STATIC);
        }
        // A fresh buffer is empty, so the whole list must be uploaded.
        _dirtyVertices = true;
    }
    // Uploads only after vertices changed or the buffer was replaced.
    if (_dirtyVertices && _vertexBuffer != nullptr && vertexBytes > 0) {
        _vertexBuffer->updateData(_vertices.data(), vertexBytes);
        _dirtyVertices = false;
    }

    const bool canDraw = _vertexBuffer != nullptr && _vertexBuffer->getSize() >= vertexBytes && vertexBytes > 0 &&
                         _programState != nullptr && _programState->getProgram() != nullptr;
    if (canDraw) {
        // The pool grows to the number of primitives and never shrinks; points and empty
        // primitives leave some commands unused.
        while (_commands.size() < _primitives.size()) {
            _commands.emplace_back();
        }
        size_t next = 0;
        for (const Primitive& primitive : _primitives) {
            // Points and empty runs take no command.
            if (primitive.type == backend::PrimitiveType::POINT || primitive.end <= primitive.start) {
                continue;
            }
            // next counts only the primitives drawn, so the commands in use stay packed at the
            // front of the pool.
            CustomCommand& command = _commands[next++];
            initCustomCommand(command);
            const bool depthWrite = primitive.depthMask;
            // The depth flag is copied per primitive and applied only when the renderer reaches
            // this command.
            command.setBeforeCallback([this, depthWrite] { applyDepthWrite(depthWrite); });
            if (primitive.type == backend::PrimitiveType::LINE) {
                command.setLineWidth(primitive.size);
            }
            command.setVertexBuffer(_vertexBuffer);
            command.setPrimitiveType(primitive.type);
            // For example, start 6 and end 12 draw 6 vertices beginning at vertex 6.
            command.setVertexDrawInfo(primitive.start, primitive.end - primitive.start);
            renderer->addCommand(&command);
        }
    }
    // Queued even when nothing was drawn, so the state saved by the before command is always
    // restored.
    renderer->addCommand(&_afterCommand);
}

void NavMeshDebugDraw::saveRenderState()
{
    if (_renderer == nullptr) {
        return;
    }
    // All five settings are saved before two of them are forced; depth writes are then set by each
    // primitive's command.
    _savedDepthTest = _renderer->getDepthTest();
    _savedDepthCompare = _renderer->getDepthCompareFunction();
    _savedCullMode = _renderer->getCullMode();
    _savedDepthWrite = _renderer->getDepthWrite();
    _savedWinding = _renderer->getWinding();
    // Culling is turned off and depth testing on for the debug geometry that follows.
    _renderer->setCullMode(backend::CullMode::NONE);
    _renderer->setDepthTest(true);
}

void NavMeshDebugDraw::restoreRenderState()
{
    if (_renderer == nullptr) {
        return;
    }
    _renderer->setDepthTest(_savedDepthTest);
    _renderer->setDepthCompareFunction(_savedDepthCompare);
    _renderer->setCullMode(_savedCullMode);
    _renderer->setDepthWrite(_savedDepthWrite);
    _renderer->setWinding(_savedWinding);
}

void NavMeshDebugDraw::applyDepthWrite(bool depthWrite)
{
    // Before the first draw there is no renderer, and the call does nothing.
    if (_renderer != nullptr) {
        _renderer->setDepthWrite(depthWrite);
    }
}

} // namespace engine
