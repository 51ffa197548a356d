/*
 * Implements the render commands and the camera queries their depth comes from. A built-in query
 * object answers from the scene graph's visiting camera and the director's running scene, and
 * CameraQueries::setInstance can put another in its place. RenderCommand::init uses it to give 3D
 * commands a depth. CustomCommand holds reference-counted vertex and index buffers made through
 * the backend device, and callback commands run a stored function. Group commands borrow
 * render-queue IDs from a retained GroupCommandManager, which hands released IDs back out before
 * asking the renderer for new queues.
 */
#include "engine/renderer/RenderCommand.h"

#include "engine/base/Director.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CameraQueries.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

#include <cstdio>

namespace engine {

namespace {

// The scene graph's own answers: the visiting camera and the running scene of the director.
class SceneCameraQueries : public CameraQueries
{
public:
    bool hasVisitingCamera() const override { return Camera::getVisitingCamera() != nullptr; }
    float getVisitingCameraDepthInView(const Mat4& transform) const override
    {
        // Dereferences the visiting camera unchecked, so callers test hasVisitingCamera first, as
        // RenderCommand::init does.
        return Camera::getVisitingCamera()->getDepthInView(transform);
    }
    bool hasRunningScene() const override
    {
        Director* director = Director::getInstanceIfMade();
        return director != nullptr && director->getRunningScene() != nullptr;
    }
    bool isVisitingCameraDefault() const override
    {
        const Camera* visiting = Camera::getVisitingCamera();
        return visiting != nullptr && visiting == Camera::getDefaultCamera();
    }
    Vec2 projectGL(const Vec3& point) const override
    {
        const Camera* visiting = Camera::getVisitingCamera();
        // Without a visiting camera the point's x and y pass through unprojected.
        return visiting != nullptr ? visiting->projectGL(point) : Vec2(point.x, point.y);
    }
};

SceneCameraQueries s_sceneCameraQueries;
// Null selects the scene-graph answers; setInstance swaps in another implementation.
CameraQueries* s_cameraQueries = nullptr;

} // namespace

CameraQueries* CameraQueries::getInstance()
{
    return s_cameraQueries != nullptr ? s_cameraQueries : &s_sceneCameraQueries;
}

// Returns the previous override so a caller can restore it later; passing nullptr goes back to the
// scene-graph answers.
CameraQueries* CameraQueries::setInstance(CameraQueries* queries)
{
    CameraQueries* previous = s_cameraQueries;
    s_cameraQueries = queries;
    return previous;
}

void RenderCommand::init(float globalOrder, const Mat4& modelViewTransform, uint32_t flags)
{
    _globalOrder = globalOrder;
    if ((flags & FLAGS_RENDER_AS_3D) != 0) {
        CameraQueries* cameras = CameraQueries::getInstance();
        // Without a visiting camera the depth keeps whatever value the command held before.
        if (cameras->hasVisitingCamera()) {
            _depth = cameras->getVisitingCameraDepthInView(modelViewTransform);
        }
        _is3D = true;
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

void RenderCommand::printOrder() const
{
    std::printf("Command Depth: %f\n", static_cast<double>(_globalOrder));
}

// ---- Custom command ----

CustomCommand::CustomCommand()
{
    _type = Type::CUSTOM_COMMAND;
}

CustomCommand::~CustomCommand()
{
    // The command holds one reference on each buffer it created or was given, and drops it here.
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->release();
    }
    if (_indexBuffer != nullptr) {
        _indexBuffer->release();
    }
}

void CustomCommand::init(float globalZOrder)
{
    // Only the order and the fill flag change; the 3D flag and depth keep their earlier values.
    _globalOrder = globalZOrder;
    _hasSolidFill = false;
}

void CustomCommand::init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags)
{
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
    _hasSolidFill = false;
}

void CustomCommand::init(float globalZOrder, const BlendFunc& blendFunc)
{
    _globalOrder = globalZOrder;
    _hasSolidFill = false;
    backend::BlendDescriptor& blend = _pipelineDescriptor.blendDescriptor;
    // The same source and destination factors serve both colour and alpha.
    blend.blendEnabled = true;
    blend.sourceRGBBlendFactor = blendFunc.src;
    blend.destinationRGBBlendFactor = blendFunc.dst;
    blend.sourceAlphaBlendFactor = blendFunc.src;
    blend.destinationAlphaBlendFactor = blendFunc.dst;
}

void CustomCommand::createVertexBuffer(uint32_t vertexSize, uint32_t capacity, backend::BufferUsage usage)
{
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->release();
        _vertexBuffer = nullptr;
    }
    _vertexCapacity = capacity;
    // Drawing covers the whole new capacity until a smaller count is set.
    _vertexDrawCount = capacity;
    if (backend::Device* device = backend::Device::getInstance()) {
        // The byte size is vertexSize × capacity, e.g. 24 × 1000 = 24000. With no device the
        // buffer stays null and the update calls do nothing.
        _vertexBuffer = device->newBuffer(vertexSize * capacity, backend::BufferType::VERTEX, usage);
    }
}

void CustomCommand::createIndexBuffer(backend::IndexFormat format, uint32_t capacity, backend::BufferUsage usage)
{
    if (_indexBuffer != nullptr) {
        _indexBuffer->release();
        _indexBuffer = nullptr;
    }
    _indexFormat = format;
    // Set after _indexFormat, which it derives from: 600 U_INT indices take 2400 bytes, and any
    // other format takes 1200.
    _indexSize = getIndexSize();
    _indexCapacity = capacity;
    _indexDrawCount = capacity;
    if (backend::Device* device = backend::Device::getInstance()) {
        _indexBuffer = device->newBuffer(capacity * _indexSize, backend::BufferType::INDEX, usage);
    }
}

void CustomCommand::updateVertexBuffer(const void* data, uint32_t length)
{
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->updateData(data, length);
    }
}

void CustomCommand::updateVertexBuffer(const void* data, uint32_t offset, uint32_t length)
{
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->updateSubData(data, offset, length);
    }
}

void CustomCommand::updateIndexBuffer(const void* data, uint32_t length)
{
    if (_indexBuffer != nullptr) {
        _indexBuffer->updateData(data, length);
    }
}

void CustomCommand::updateIndexBuffer(const void* data, uint32_t offset, uint32_t length)
{
    if (_indexBuffer != nullptr) {
        _indexBuffer->updateSubData(data, offset, length);
    }
}

void CustomCommand::setVertexBuffer(backend::Buffer* vertexBuffer)
{
    // Returning early keeps the reference count unchanged when the same buffer is set again.
    if (vertexBuffer == _vertexBuffer) {
        return;
    }
    // Takes a reference on the new buffer before dropping the old one; nullptr just drops the old
    // one.
    if (vertexBuffer != nullptr) {
        vertexBuffer->retain();
    }
    if (_vertexBuffer != nullptr) {
        _vertexBuffer->release();
    }
    _vertexBuffer = vertexBuffer;
}

void CustomCommand::setIndexBuffer(backend::Buffer* indexBuffer, backend::IndexFormat indexFormat)
{
    // The same buffer with a new format still goes through. It is retained and released once each,
    // so only the format and index size change.
    if (indexBuffer == _indexBuffer && indexFormat == _indexFormat) {
        return;
    }
    if (indexBuffer != nullptr) {
        indexBuffer->retain();
    }
    if (_indexBuffer != nullptr) {
        _indexBuffer->release();
    }
    _indexBuffer = indexBuffer;
    _indexFormat = indexFormat;
    _indexSize = getIndexSize();
}

uint32_t CustomCommand::getIndexSize() const
{
    return _indexFormat == backend::IndexFormat::U_INT ? 4 : 2;
}

// ---- Callback commands ----

CallbackCommand::CallbackCommand()
{
    _type = Type::CALLBACK_COMMAND;
}

void CallbackCommand::init(float globalZOrder)
{
    _globalOrder = globalZOrder;
}

void CallbackCommand::init(float globalZOrder, const Mat4& modelViewTransform, uint32_t flags)
{
    RenderCommand::init(globalZOrder, modelViewTransform, flags);
}

void CallbackCommand::execute()
{
    // An empty callback is skipped.
    if (func) {
        func();
    }
}

CaptureScreenCallbackCommand::CaptureScreenCallbackCommand()
{
    _type = Type::CAPTURE_SCREEN_COMMAND;
}

void CaptureScreenCallbackCommand::init(float globalZOrder)
{
    // Frame-buffer-only mode is switched off on the device, if there is one, every time this
    // command is initialised.
    if (backend::Device* device = backend::Device::getInstance()) {
        device->setFrameBufferOnly(false);
    }
    _globalOrder = globalZOrder;
}

// ---- Group command ----

int GroupCommandManager::getGroupID()
{
    // Released IDs are reused last in, first out; only when none are left is a new render queue
    // created.
    if (!_unusedIDs.empty()) {
        const int id = _unusedIDs.back();
        _unusedIDs.pop_back();
        return id;
    }
    return _renderer->createRenderQueue();
}

void GroupCommandManager::releaseGroupID(int groupID)
{
    _unusedIDs.push_back(groupID);
}

namespace {

GroupCommandManager* directorGroupManager()
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    // Null when the director has no renderer, which leaves the group command without a manager or
    // ID.
    return renderer != nullptr ? renderer->getGroupCommandManager() : nullptr;
}

} // namespace

// Delegates with no renderer, so the director's manager is used.
GroupCommand::GroupCommand() : GroupCommand(static_cast<Renderer*>(nullptr))
{
}

GroupCommand::GroupCommand(Renderer* renderer)
{
    _type = Type::GROUP_COMMAND;
    _manager = renderer != nullptr ? renderer->getGroupCommandManager() : directorGroupManager();
    if (_manager != nullptr) {
        // Each group command retains the manager so the manager outlives the ID it handed out.
        _manager->retain();
        _renderQueueID = _manager->getGroupID();
    }
}

GroupCommand::~GroupCommand()
{
    if (_manager != nullptr) {
        // The ID goes back before the release, since that release may be the manager's last
        // reference.
        _manager->releaseGroupID(_renderQueueID);
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder)
{
    _globalOrder = globalOrder;
    // Re-initialising gives the ID back and takes one again; because reuse is last in, first out,
    // the same ID comes straight back.
    if (_manager != nullptr) {
        _manager->releaseGroupID(_renderQueueID);
        _renderQueueID = _manager->getGroupID();
    }
}

} // namespace engine
