/*
 * Collects the lines Bullet's debug drawing reports into a CPU vertex list, then uploads them to a
 * dynamic GPU buffer and queues them as one line-list command. init, run from the constructor,
 * sets up the program state, the vertex layout and the before/after callbacks once. drawLine and
 * drawContactPoint append vertex pairs and mark the list dirty. draw sets the MVP uniform and the
 * blend state, grows the GPU buffer only when it is too small, and uploads only when the list is
 * dirty. The callbacks turn depth testing on for the draw and restore it afterwards, using the
 * renderer that draw remembered.
 */
#include "engine/physics/Physics3DDebugDrawer.h"

#include "engine/base/Director.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <cstddef>
#include <new>

namespace engine {

namespace {

// Room for a few boxes' worth of lines before the list first grows.
constexpr size_t kReservedVertices = 512;

} // namespace

Physics3DDebugDrawer::Physics3DDebugDrawer()
{
    // All pipeline setup happens here once; the per-frame work is in draw.
    init();
}

Physics3DDebugDrawer::~Physics3DDebugDrawer()
{
    if (_programState != nullptr) {
        // Releases the reference that init took.
        _programState->release();
    }
}

void Physics3DDebugDrawer::init()
{
    // Drops any previous program state, so a repeated init does not hold two.
    if (_programState != nullptr) {
        _programState->release();
        _programState = nullptr;
    }
    // The built-in position-and-colour program: a_position and a_color in, u_MVPMatrix, the colour passed through.
    _programState =
        new (std::nothrow) backend::ProgramState(shaders::positionColor_vert, shaders::positionColor_frag);
    // The pipeline is given the state even if allocation failed; draw then returns early on a null
    // _programState.
    auto& pipeline = _customCommand.getPipelineDescriptor();
    pipeline.programState = _programState;
    // The MVP location and the attributes are looked up only with a working program; an attribute
    // the program lacks is left out of the layout rather than failing.
    if (_programState != nullptr && _programState->getProgram() != nullptr) {
        _uniformMVPLocation = _programState->getUniformLocation("u_MVPMatrix");
        const auto attributes = _programState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        if (position != attributes.end()) {
            pipeline.vertexLayout.setAttribute("a_position", position->second.location, backend::VertexFormat::FLOAT3,
                                               0, false);
        }
        const auto color = attributes.find("a_color");
        if (color != attributes.end()) {
            // offsetof ties this offset to the struct, so the colour is read after the position
            // and its padding.
            pipeline.vertexLayout.setAttribute("a_color", color->second.location, backend::VertexFormat::FLOAT4,
                                               offsetof(V3F_V4F, color), false);
        }
    }
    // The stride is the whole 32-byte vertex, padding included.
    pipeline.vertexLayout.setLayout(sizeof(V3F_V4F));
    // 512 vertices make room for 256 lines before the first reallocation.
    _buffer.reserve(kReservedVertices);
    _customCommand.setDrawType(CustomCommand::DrawType::ARRAY);
    _customCommand.setPrimitiveType(CustomCommand::PrimitiveType::LINE);
    // Both callbacks capture this, so the drawer must outlive any command it has queued.
    _customCommand.setBeforeCallback([this] { onBeforeDraw(); });
    _customCommand.setAfterCallback([this] { onAfterDraw(); });
}

void Physics3DDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
{
    const Vec3 colour = convertBtVector3ToVec3(color);
    // Bullet passes the colour as three components; alpha is fixed at 1.
    const Vec4 rgba(colour.x, colour.y, colour.z, 1.0f);
    // Each line becomes two vertices of a LINE list, so n lines make 2n vertices.
    _buffer.push_back(V3F_V4F{convertBtVector3ToVec3(from), 0.0f, rgba});
    _buffer.push_back(V3F_V4F{convertBtVector3ToVec3(to), 0.0f, rgba});
    // Marks the list for re-upload on the next draw.
    _dirty = true;
}

void Physics3DDebugDrawer::drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance,
                                            int, const btVector3& color)
{
    // The lifetime argument is unused. For example, point (0,0,0), normal (0,1,0) and distance 0.5
    // give a line ending at (0,0.5,0).
    drawLine(pointOnB, pointOnB + normalOnB * distance, color);
}

// Warnings and 3D text are ignored.
void Physics3DDebugDrawer::reportErrorWarning(const char*) {}

void Physics3DDebugDrawer::draw3dText(const btVector3&, const char*) {}

void Physics3DDebugDrawer::clear()
{
    // Keeps the capacity and does not set _dirty; any later drawLine sets it, and an empty list
    // never reaches the upload.
    _buffer.clear();
}

void Physics3DDebugDrawer::draw(Renderer* renderer)
{
    // Nothing drawn, nothing queued: a buffer of no vertices is not worth a draw call.
    if (_buffer.empty() || renderer == nullptr || _programState == nullptr) {
        return;
    }
    // Stored for the before and after callbacks, which run when the renderer executes the command.
    _renderer = renderer;
    // The projection matrix alone serves as the MVP; the command's own transform is the identity.
    const Mat4& viewProjection = Director::getInstance()->getMatrix(Director::MatrixStackType::PROJECTION);
    _programState->setUniform(_uniformMVPLocation, viewProjection.m, sizeof(viewProjection.m));
    _customCommand.init(0.0f, Mat4::IDENTITY, 0);

    // ONE and ZERO: the lines overwrite what is below them.
    auto& blend = _customCommand.getPipelineDescriptor().blendDescriptor;
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = _blendFunc.src;
    blend.sourceAlphaBlendFactor = _blendFunc.src;
    blend.destinationRGBBlendFactor = _blendFunc.dst;
    blend.destinationAlphaBlendFactor = _blendFunc.dst;

    const auto count = static_cast<uint32_t>(_buffer.size());
    // The GPU buffer is recreated only when it is missing or too small. With room for 100
    // vertices, 120 force a new buffer of 120; a later frame with 80 reuses it.
    if (_customCommand.getVertexBuffer() == nullptr || count > _customCommand.getVertexCapacity()) {
        _customCommand.createVertexBuffer(sizeof(V3F_V4F), count, backend::BufferUsage::DYNAMIC);
        // A new buffer holds nothing yet, so the upload below must run.
        _dirty = true;
    }
    if (_dirty && _customCommand.getVertexBuffer() != nullptr) {
        // The size is in bytes: 20 vertices, which is 10 lines, upload 640 bytes.
        _customCommand.updateVertexBuffer(_buffer.data(), count * static_cast<uint32_t>(sizeof(V3F_V4F)));
        _dirty = false;
    }
    _customCommand.setVertexDrawInfo(0, count);
    // The renderer is given a pointer to the member command, so the command must stay unchanged
    // until the frame is rendered.
    renderer->addCommand(&_customCommand);
}

void Physics3DDebugDrawer::onBeforeDraw()
{
    // Saves the current setting so onAfterDraw can restore it; the two callbacks run as a pair
    // around the draw.
    _oldDepthTestEnabled = _renderer->getDepthTest();
    _renderer->setDepthTest(true);
}

void Physics3DDebugDrawer::onAfterDraw()
{
    _renderer->setDepthTest(_oldDepthTestEnabled);
}

} // namespace engine
