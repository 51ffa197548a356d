/*
 * Collects render commands into numbered queues, sorts them, and turns them into backend
 * command-buffer work once per render call. Each RenderQueue files a command into a sub-queue by
 * its global order and 3D flags. render walks queue 0 one sub-queue at a time, and group commands
 * recurse into other queues under a saved depth and cull state. Triangle commands are staged,
 * transformed on the CPU and merged by material into indexed draws in a pool of vertex and index
 * buffer pairs; every other command first draws the staged triangles, so submission order holds.
 * Pipelines are cached by a hash of a fixed-size key, and clears are renderer-owned callback
 * commands whose colour clear is held back so that a following opaque fill of the whole target can
 * become its clear colour. A frame runs init once, then beginFrame, the queued commands, render
 * and endFrame, which rewinds the buffer pool.
 */
#include "engine/renderer/Renderer.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CameraQueries.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Buffer.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/Device.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/RenderPipeline.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/util/Vec4.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace engine {

namespace {

// Material marker meaning no batch may continue. It is used before the first command and after one
// that skips batching, so the next command opens a new batch.
constexpr uint32_t kNoMaterial = 0xFFFFFFFFu;

bool hasFlag(uint8_t flags, uint8_t bit)
{
    return (flags & bit) != 0;
}

// Writes value in host byte order at byte offset at; memcpy has no alignment needs, so any offset
// into the key works.
void putU32(uint8_t* key, size_t at, uint32_t value)
{
    std::memcpy(key + at, &value, sizeof value);
}

// Whether a draw with this blending leaves exactly its source colour wherever the source alpha is 1.
bool writesSourceWhenOpaque(const backend::BlendDescriptor& blend)
{
    using backend::BlendFactor;
    // A mask that leaves a channel unwritten keeps the destination's value there, which a clear
    // would overwrite, so the result would differ.
    if (blend.writeMask != backend::ColorWriteMask::ALL) {
        return false;
    }
    if (!blend.blendEnabled) {
        return true;
    }
    // With source alpha 1, SRC_ALPHA weighs as ONE and ONE_MINUS_SRC_ALPHA as ZERO, so ADD gives
    // src × 1 + dst × 0 = src. Any other operation or factor is refused.
    auto isOne = [](BlendFactor factor) { return factor == BlendFactor::ONE || factor == BlendFactor::SRC_ALPHA; };
    auto isZero = [](BlendFactor factor) {
        return factor == BlendFactor::ZERO || factor == BlendFactor::ONE_MINUS_SRC_ALPHA;
    };
    return blend.rgbBlendOperation == backend::BlendOperation::ADD &&
           blend.alphaBlendOperation == backend::BlendOperation::ADD && isOne(blend.sourceRGBBlendFactor) &&
           isZero(blend.destinationRGBBlendFactor) && isOne(blend.sourceAlphaBlendFactor) &&
           isZero(blend.destinationAlphaBlendFactor);
}

// A channel an 8-bit target stores exactly, so that a clear and a draw of it cannot round apart.
bool isByteValue(float channel)
{
    // Example: 0.5 × 255 = 127.5 rounds to 128 under the default rounding mode, and 128 / 255 ≈
    // 0.50196 differs from 0.5, so 0.5 is refused while 128 / 255 passes. Values outside [0, 1]
    // and NaN fail the range tests.
    return channel >= 0.0f && channel <= 1.0f && std::nearbyint(channel * 255.0f) / 255.0f == channel;
}

// Whether the convex quadrilateral with these clip-space corners, drawn into a viewport of width × height pixels,
// covers the centre of every pixel, with a quarter pixel to spare for the GPU's own rounding, and lies wholly
// between the near and far planes (0 <= z <= w).
bool coversWholeViewport(const Vec4 (&corners)[4], uint32_t width, uint32_t height)
{
    // Depth must sit at least this fraction of w inside both planes, so GPU rounding cannot clip
    // the fill at the near or far plane.
    constexpr float kDepthMargin = 1e-5f;
    float x[4];
    float y[4];
    for (int i = 0; i < 4; ++i) {
        const Vec4& corner = corners[i];
        // The negated comparisons also reject NaN. w must be positive, because a corner behind the
        // eye cannot be divided into the viewport.
        if (!(corner.w > 0.0f) || !std::isfinite(corner.w) || !std::isfinite(corner.x) || !std::isfinite(corner.y) ||
            !(corner.z >= corner.w * kDepthMargin) || !(corner.z <= corner.w * (1.0f - kDepthMargin))) {
            return false;
        }
        // Perspective divide into normalised device coordinates, where the viewport spans -1 to 1
        // on each axis.
        x[i] = corner.x / corner.w;
        y[i] = corner.y / corner.w;
    }
    // The outermost pixel centres lie at ±(1 - 1/size) in normalised coordinates; test a quarter pixel beyond.
    const float reachX = 1.0f - 0.5f / static_cast<float>(width);
    const float reachY = 1.0f - 0.5f / static_cast<float>(height);
    // The test points are the corners of the inset rectangle, and a convex quadrilateral that
    // holds all four holds the whole rectangle between them. Example: width 800 gives reachX = 1 -
    // 0.5 / 800 = 0.999375.
    const float targetX[4] = {-reachX, reachX, reachX, -reachX};
    const float targetY[4] = {-reachY, -reachY, reachY, reachY};
    int turning = 0;
    // The first non-zero cross product fixes the winding for the whole test. A zero or NaN cross
    // product fails, so degenerate corners and a test point lying exactly on an edge both refuse
    // the shortcut.
    auto sameTurn = [&turning](float cross) {
        if (!(cross != 0.0f)) {
            return false;
        }
        const int sign = cross > 0.0f ? 1 : -1;
        if (turning == 0) {
            turning = sign;
        }
        return sign == turning;
    };
    for (int i = 0; i < 4; ++i) {
        // Corners j and k follow i around the quadrilateral; the first cross product below
        // measures the turn at j.
        const int j = (i + 1) % 4;
        const int k = (i + 2) % 4;
        const float edgeX = x[j] - x[i];
        const float edgeY = y[j] - y[i];
        // Convex: every corner turns the same way; inside: every test point lies on that side of every edge.
        if (!sameTurn(edgeX * (y[k] - y[j]) - edgeY * (x[k] - x[j]))) {
            return false;
        }
        for (int t = 0; t < 4; ++t) {
            // Cross product of edge i→j with the vector from corner i to the test point. It has
            // the winding's sign only when the point lies on the inner side.
            if (!sameTurn(edgeX * (targetY[t] - y[i]) - edgeY * (targetX[t] - x[i]))) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// ---- Render queue ----

void RenderQueue::push_back(RenderCommand* command)
{
    // Example: order -2 goes to GLOBALZ_NEG and 1.5 to GLOBALZ_POS whatever the 3D flag. At order
    // 0 a 3D command goes to TRANSPARENT_3D or OPAQUE_3D by its transparent flag, and any other
    // command goes to GLOBALZ_ZERO.
    const float z = command->getGlobalOrder();
    QUEUE_GROUP group;
    if (z < 0.0f) {
        group = QUEUE_GROUP::GLOBALZ_NEG;
    } else if (z > 0.0f) {
        group = QUEUE_GROUP::GLOBALZ_POS;
    } else if (command->is3D()) {
        group = command->isTransparent() ? QUEUE_GROUP::TRANSPARENT_3D : QUEUE_GROUP::OPAQUE_3D;
    } else {
        group = QUEUE_GROUP::GLOBALZ_ZERO;
    }
    _commands[static_cast<size_t>(group)].push_back(command);
}

void RenderQueue::sort()
{
    // Stable sorts keep submission order among equal keys. Negative and positive orders run
    // ascending, and transparent 3D commands run from greatest depth to least, far first.
    // OPAQUE_3D and GLOBALZ_ZERO stay in submission order.
    auto byGlobalOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(getSubQueue(QUEUE_GROUP::GLOBALZ_NEG).begin(), getSubQueue(QUEUE_GROUP::GLOBALZ_NEG).end(),
                     byGlobalOrder);
    std::stable_sort(getSubQueue(QUEUE_GROUP::GLOBALZ_POS).begin(), getSubQueue(QUEUE_GROUP::GLOBALZ_POS).end(),
                     byGlobalOrder);
    std::stable_sort(getSubQueue(QUEUE_GROUP::TRANSPARENT_3D).begin(),
                     getSubQueue(QUEUE_GROUP::TRANSPARENT_3D).end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
}

void RenderQueue::clear()
{
    for (auto& commands : _commands) {
        commands.clear();
    }
}

void RenderQueue::realloc(size_t reserveSize)
{
    for (auto& commands : _commands) {
        // Assigning a fresh vector frees the old storage, so capacity drops back to reserveSize
        // even after it had grown larger.
        commands = std::vector<RenderCommand*>();
        commands.reserve(reserveSize);
    }
}

size_t RenderQueue::size() const
{
    size_t total = 0;
    for (const auto& commands : _commands) {
        total += commands.size();
    }
    return total;
}

RenderCommand* RenderQueue::operator[](size_t index) const
{
    // Indexes the sub-queues as one sequence in array order. Example: sizes 2, 0 and 3 with index
    // 3 pass the first (3 - 2 = 1) and the empty second, then return element 1 of the third. An
    // index past the total gives nullptr.
    for (const auto& commands : _commands) {
        if (index < commands.size()) {
            return commands[index];
        }
        index -= commands.size();
    }
    return nullptr;
}

// ---- Renderer ----

Renderer::Renderer()
    : _verts(static_cast<V3F_C4B_T2F*>(std::malloc(sizeof(V3F_C4B_T2F) * VBO_SIZE))),
      _indices(new unsigned short[INDEX_VBO_SIZE])
{
    // The staging comes from malloc, which runs no constructors, so vertices exist only through
    // the memcpy copies made when a batch is drawn.
    static_assert(std::is_trivially_copyable_v<V3F_C4B_T2F> && std::is_trivially_destructible_v<V3F_C4B_T2F>,
                  "vertices are made by the copies into the staging");
    // Only malloc needs this test; new[] throws on its own.
    if (_verts == nullptr) {
        throw std::bad_alloc();
    }
    // Queue 0 is the main queue that render walks. It stays at the bottom of the group stack, so
    // addCommand always has a target.
    _renderGroups.emplace_back();
    _commandGroupStack.push_back(0);
    _queuedTriangleCommands.reserve(BATCH_TRIAGCOMMAND_RESERVED_SIZE);
    // Sized rather than reserved, because drawBatchedTriangles writes batch slots by index.
    _triBatchesToDraw.resize(static_cast<size_t>(_triBatchesToDrawCapacity));
    _renderPipelineCache.reserve(100);
    _groupCommandManager = new GroupCommandManager(this);
}

Renderer::~Renderer()
{
    // Clear commands the renderer created but never ran are deleted here; every other command
    // belongs to whoever queued it.
    dropPendingClears();
    _groupCommandManager->release();
    if (_commandBuffer != nullptr) {
        _commandBuffer->release();
    }
    // Each pipeline stays in the cache for the renderer's lifetime and is released only here.
    for (auto& entry : _renderPipelineCache) {
        if (entry.second != nullptr) {
            entry.second->release();
        }
    }
    for (backend::Buffer* buffer : _vertexBufferPool) {
        buffer->release();
    }
    for (backend::Buffer* buffer : _indexBufferPool) {
        buffer->release();
    }
}

void Renderer::init()
{
    // Repeated calls make only what is still missing. With no device nothing is made, and later
    // draws find null buffers and are dropped.
    backend::Device* device = backend::Device::getInstance();
    if (device == nullptr) {
        log("Renderer::init: no backend device, nothing will be drawn");
        return;
    }
    if (_vertexBufferPool.empty()) {
        if (addBufferPair()) {
            // Pair 0 is the one endFrame rewinds to at each frame.
            useBufferPair(0);
        } else {
            log("Renderer::init: the device made no triangle buffers");
        }
    }
    if (_commandBuffer == nullptr) {
        _commandBuffer = device->newCommandBuffer();
        if (_commandBuffer == nullptr) {
            log("Renderer::init: the device made no command buffer");
        }
    }
}

void Renderer::addCommand(RenderCommand* command)
{
    // Commands go to the queue on top of the group stack, which is queue 0 when no group is
    // pushed.
    addCommand(command, _commandGroupStack.back());
}

void Renderer::addCommand(RenderCommand* command, int renderQueueID)
{
    if (command == nullptr) {
        return;
    }
    // A null command is ignored, and an ID naming no queue is logged and dropped, so an ID pushed
    // through pushGroup cannot index past the queues.
    if (renderQueueID < 0 || static_cast<size_t>(renderQueueID) >= _renderGroups.size()) {
        log("Renderer::addCommand: no render queue %d", renderQueueID);
        return;
    }
    _renderGroups[static_cast<size_t>(renderQueueID)].push_back(command);
}

void Renderer::pushGroup(int renderQueueID)
{
    // The ID is not checked here; addCommand checks it when a command arrives.
    _commandGroupStack.push_back(renderQueueID);
}

void Renderer::popGroup()
{
    // The main queue stays at the bottom.
    if (_commandGroupStack.size() > 1) {
        _commandGroupStack.pop_back();
    }
}

int Renderer::createRenderQueue()
{
    // Queues are never removed, so the returned ID stays valid for the renderer's lifetime.
    _renderGroups.emplace_back();
    return static_cast<int>(_renderGroups.size() - 1);
}

void Renderer::beginFrame()
{
    if (_commandBuffer != nullptr) {
        _commandBuffer->beginFrame();
    }
}

void Renderer::endFrame()
{
    // A clear still held from the last render is recorded before the frame ends.
    flushHeldClear();
    if (_commandBuffer != nullptr) {
        _commandBuffer->endFrame();
    }
    // Rewinding to pair 0 and zeroing the totals lets the next frame reuse the pool from its
    // start. Lifting the exhausted flag lets the next frame draw triangles again.
    if (!_vertexBufferPool.empty()) {
        useBufferPair(0);
    }
    _queuedTotalVertexCount = 0;
    _queuedTotalIndexCount = 0;
    _poolExhausted = false;
}

void Renderer::render()
{
    // Every queue is sorted, but only queue 0 is walked directly; the others are reached through
    // group commands.
    for (RenderQueue& queue : _renderGroups) {
        queue.sort();
    }
    visitRenderQueue(0);
    // A clear that ran as the last command, possibly carrying a folded fill, is only recorded
    // here.
    flushHeldClear();
    for (RenderQueue& queue : _renderGroups) {
        queue.clear();
    }
    // The running totals are kept, so a second render in the same frame writes after the first
    // one's data in the current buffer pair.
    _queuedTriangleCommands.clear();
    _queuedVertexCount = 0;
    _queuedIndexCount = 0;
    // Clears filed into a queue that no processed group reached will never run.
    dropPendingClears();
}

void Renderer::visitRenderQueue(int queueID)
{
    using Group = RenderQueue::QUEUE_GROUP;
    // Marks this queue as being walked, so processGroupCommand can refuse a group that leads back
    // into it.
    _visitingQueues.push_back(queueID);
    doVisitRenderQueue(queueID, Group::GLOBALZ_NEG);
    // Staged triangles are drawn after every sub-queue, so a batch never spans the depth and cull
    // changes between them.
    drawBatchedTriangles();

    // Opaque 3D draws test and write depth with back faces culled. Transparent 3D draws then test
    // depth without writing it, so they do not hide one another. The saved state returns before
    // the 2D sub-queues.
    pushStateBlock();
    setDepthTest(true);
    setDepthWrite(true);
    _cullMode = backend::CullMode::BACK;
    doVisitRenderQueue(queueID, Group::OPAQUE_3D);
    drawBatchedTriangles();
    setDepthWrite(false);
    doVisitRenderQueue(queueID, Group::TRANSPARENT_3D);
    drawBatchedTriangles();
    popStateBlock();

    doVisitRenderQueue(queueID, Group::GLOBALZ_ZERO);
    drawBatchedTriangles();
    doVisitRenderQueue(queueID, Group::GLOBALZ_POS);
    drawBatchedTriangles();
    _visitingQueues.pop_back();
}

void Renderer::doVisitRenderQueue(int queueID, RenderQueue::QUEUE_GROUP group)
{
    // Indexed afresh each step: a callback may create queues or queue commands while this one is walked.
    for (size_t i = 0; i < _renderGroups[static_cast<size_t>(queueID)].getSubQueueSize(group); ++i) {
        processRenderCommand(_renderGroups[static_cast<size_t>(queueID)].getSubQueue(group)[i]);
    }
}

void Renderer::processRenderCommand(RenderCommand* command)
{
    // Triangle commands are only staged. Every other kind first draws the staged triangles, so
    // earlier commands reach the GPU before it.
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES_COMMAND:
        queueTriangles(static_cast<TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
    case RenderCommand::Type::MESH_COMMAND:
        drawBatchedTriangles();
        drawCustomCommand(static_cast<CustomCommand*>(command));
        break;
    case RenderCommand::Type::GROUP_COMMAND:
        drawBatchedTriangles();
        processGroupCommand(static_cast<GroupCommand*>(command));
        break;
    case RenderCommand::Type::CALLBACK_COMMAND: {
        drawBatchedTriangles();
        // A callback finds the work before it recorded, a held clear included.
        flushHeldClear();
        auto* callback = static_cast<CallbackCommand*>(command);
        // For a clear command, execute runs runClear.
        callback->execute();
        // A clear's command is the renderer's own and ends with its run.
        auto pending = std::find(_pendingClears.begin(), _pendingClears.end(), callback);
        if (pending != _pendingClears.end()) {
            _pendingClears.erase(pending);
            delete callback;
        }
        break;
    }
    case RenderCommand::Type::CAPTURE_SCREEN_COMMAND:
        drawBatchedTriangles();
        flushHeldClear();
        if (_commandBuffer != nullptr) {
            _commandBuffer->captureScreen(static_cast<CaptureScreenCallbackCommand*>(command)->func);
        }
        break;
    // UNKNOWN_COMMAND and any other type do nothing.
    default:
        break;
    }
}

void Renderer::processGroupCommand(GroupCommand* command)
{
    // An ID naming no queue skips the group without a log.
    const int queueID = command->getRenderQueueID();
    if (queueID < 0 || static_cast<size_t>(queueID) >= _renderGroups.size()) {
        return;
    }
    // A group queued into its own queue, directly or through others, would never end.
    if (std::find(_visitingQueues.begin(), _visitingQueues.end(), queueID) != _visitingQueues.end()) {
        log("Renderer: render queue %d is queued inside itself; the inner group is skipped", queueID);
        return;
    }
    // A group's queue draws with depth test, depth write and culling off, and the outer state
    // returns afterwards. Its own 3D sub-queues still switch depth on inside visitRenderQueue.
    pushStateBlock();
    setDepthTest(false);
    setDepthWrite(false);
    _cullMode = backend::CullMode::NONE;
    visitRenderQueue(queueID);
    popStateBlock();
}

void Renderer::pushStateBlock()
{
    // Each push must be matched by a popStateBlock, and the pairs nest along with the groups.
    _stateBlockStack.push_back(StateBlock{getDepthTest(), getDepthWrite(), _cullMode});
}

void Renderer::popStateBlock()
{
    // Requires an earlier pushStateBlock; the stack must not be empty.
    const StateBlock block = _stateBlockStack.back();
    _stateBlockStack.pop_back();
    setDepthTest(block.depthTest);
    setDepthWrite(block.depthWrite);
    _cullMode = block.cullMode;
}

// ---- Triangle batching ----

bool Renderer::addBufferPair()
{
    // Adds one vertex buffer and one index buffer sized to the staging arrays. Both are added or
    // neither, so the two pools keep equal length and one pair index fits both.
    backend::Device* device = backend::Device::getInstance();
    if (device == nullptr) {
        return false;
    }
    backend::Buffer* vertexBuffer = device->newBuffer(VBO_SIZE * sizeof(V3F_C4B_T2F), backend::BufferType::VERTEX,
                                                      backend::BufferUsage::DYNAMIC);
    if (vertexBuffer == nullptr) {
        return false;
    }
    backend::Buffer* indexBuffer = device->newBuffer(INDEX_VBO_SIZE * sizeof(unsigned short),
                                                     backend::BufferType::INDEX, backend::BufferUsage::DYNAMIC);
    if (indexBuffer == nullptr) {
        vertexBuffer->release();
        return false;
    }
    _vertexBufferPool.push_back(vertexBuffer);
    _indexBufferPool.push_back(indexBuffer);
    return true;
}

void Renderer::useBufferPair(int index)
{
    // index must name an existing pair; later triangle uploads go into its buffers.
    _currentBufferPair = index;
    _vertexBuffer = _vertexBufferPool[static_cast<size_t>(index)];
    _indexBuffer = _indexBufferPool[static_cast<size_t>(index)];
}

void Renderer::queueTriangles(TrianglesCommand* command)
{
    // Stages a command for the next batch draw without copying its data. The command's vertices
    // and indices must stay valid until drawBatchedTriangles runs.
    const unsigned int vertexCount = command->getVertexCount();
    const unsigned int indexCount = command->getIndexCount();
    // One command has to fit the staging arrays whole; the ones that do not are refused rather than overrun them.
    if (vertexCount > VBO_SIZE || indexCount > INDEX_VBO_SIZE) {
        log("Renderer: a triangles command of %u vertices and %u indices exceeds the %u and %u of one batch; "
            "not drawn",
            vertexCount, indexCount, VBO_SIZE, INDEX_VBO_SIZE);
        return;
    }
    if ((vertexCount > 0 && command->getVertices() == nullptr) || (indexCount > 0 && command->getIndices() == nullptr)) {
        log("Renderer: a triangles command without vertex or index data; not drawn");
        return;
    }
    // Once a frame has run out of buffer pairs, every later triangle command of that frame is
    // dropped until endFrame.
    if (_poolExhausted) {
        return;
    }
    // The totals count what the current pair already holds this frame. When this command would
    // overflow it, the staged batch is drawn and staging moves to the next pair at offset 0.
    // Example: if the pair held 900 of 1000 vertex slots, a 200-vertex command would move on to
    // the next pair.
    if (_queuedTotalVertexCount + vertexCount > VBO_SIZE || _queuedTotalIndexCount + indexCount > INDEX_VBO_SIZE) {
        drawBatchedTriangles();
        _queuedTotalVertexCount = 0;
        _queuedTotalIndexCount = 0;
        _queuedVertexCount = 0;
        _queuedIndexCount = 0;
        // An existing next pair is reused; a new pair is made only past the end of the pool.
        if (static_cast<size_t>(_currentBufferPair) + 1 >= _vertexBufferPool.size() && !addBufferPair()) {
            // Drawing on into a pair the GPU may still read would corrupt this frame; the rest of it is dropped.
            log("Renderer: no buffers for more triangles; the rest of this frame's triangles are dropped");
            _poolExhausted = true;
            return;
        }
        useBufferPair(_currentBufferPair + 1);
    }
    _queuedTriangleCommands.push_back(command);
    // The totals grow with the pair's use over the whole frame; the queued counts cover only the
    // batch not yet drawn.
    _queuedTotalVertexCount += vertexCount;
    _queuedTotalIndexCount += indexCount;
    _queuedVertexCount += vertexCount;
    _queuedIndexCount += indexCount;
}

void Renderer::drawBatchedTriangles()
{
    if (_queuedTriangleCommands.empty()) {
        return;
    }
    // Without a command buffer or buffers the staged commands are discarded, but the totals stay
    // as they are.
    if (_commandBuffer == nullptr || _vertexBuffer == nullptr || _indexBuffer == nullptr) {
        _queuedTriangleCommands.clear();
        _queuedVertexCount = 0;
        _queuedIndexCount = 0;
        return;
    }

    // vertexBase and indexBase are where this batch's data starts in the current pair, after what
    // earlier draws of the frame put there. Example: totals of 160 vertices with 60 queued give
    // vertexBase 100.
    const unsigned int vertexBase = _queuedTotalVertexCount - _queuedVertexCount;
    const unsigned int indexBase = _queuedTotalIndexCount - _queuedIndexCount;
    int batchesTotal = 0;
    // Batch 0 starts at indexBase; the first loop pass sets its command.
    _triBatchesToDraw[0] = TriBatchToDraw{nullptr, 0, indexBase};
    _filledVertex = 0;
    _filledIndex = 0;
    uint32_t prevMaterialID = kNoMaterial;
    bool firstCommand = true;

    for (TrianglesCommand* command : _queuedTriangleCommands) {
        const uint32_t currentMaterialID = command->getMaterialID();
        const bool batchable = !command->isSkipBatching();
        const unsigned int vertexCount = command->getVertexCount();
        const unsigned int indexCount = command->getIndexCount();

        // Staging starts at element 0 on every draw; only the upload places it at vertexBase in
        // the GPU buffer.
        V3F_C4B_T2F* vertices = _verts.get() + _filledVertex;
        std::memcpy(vertices, command->getVertices(), sizeof(V3F_C4B_T2F) * vertexCount);
        const Mat4& modelView = command->getModelView();
        for (unsigned int i = 0; i < vertexCount; ++i) {
            // Positions are moved by the modelview on the CPU, so commands with different
            // transforms can share one draw.
            modelView.transformPoint(&vertices[i].vertices);
        }

        const unsigned short* indices = command->getIndices();
        unsigned short* out = _indices.get() + _filledIndex;
        // Each command's local indices are shifted to where its vertices land in the GPU buffer.
        // Example: vertexBase 100 with 40 vertices already staged turns local index 2 into 142.
        const unsigned int rebase = vertexBase + _filledVertex;
        for (unsigned int i = 0; i < indexCount; ++i) {
            out[i] = static_cast<unsigned short>(rebase + indices[i]);
        }
        _filledVertex += vertexCount;
        _filledIndex += indexCount;

        TriBatchToDraw* batch = &_triBatchesToDraw[static_cast<size_t>(batchesTotal)];
        // A command joins the open batch when it is batchable and shares the previous material;
        // otherwise it opens a new batch at the index where the open one ends. Example: materials
        // 5, 5, 7 with 6, 6 and 3 indices and indexBase 0 give batch 0 of 12 indices at 0 and
        // batch 1 of 3 at 12. A batch draws with its last command's pipeline.
        if ((prevMaterialID == currentMaterialID || firstCommand) && batchable) {
            batch->indicesToDraw += indexCount;
            batch->cmd = command;
        } else {
            if (!firstCommand) {
                const unsigned int offset = batch->offset + batch->indicesToDraw;
                ++batchesTotal;
                batch = &_triBatchesToDraw[static_cast<size_t>(batchesTotal)];
                batch->offset = offset;
            }
            batch->cmd = command;
            batch->indicesToDraw = indexCount;
        }
        // Nothing merges into a command that skips batching.
        prevMaterialID = batchable ? currentMaterialID : kNoMaterial;
        firstCommand = false;

        // Grows by a factor of 1.4 when the next slot would reach capacity, keeping room for the
        // batch the next command may open. Example: capacity 10 becomes 14 once batchesTotal
        // reaches 9.
        if (batchesTotal + 1 >= _triBatchesToDrawCapacity) {
            _triBatchesToDrawCapacity = static_cast<int>(static_cast<int64_t>(_triBatchesToDrawCapacity) * 14 / 10);
            _triBatchesToDraw.resize(static_cast<size_t>(_triBatchesToDrawCapacity));
        }
    }

    // Uploads only the part this draw filled, at byte offsets past the data that earlier draws of
    // the frame left in the pair.
    _vertexBuffer->updateSubData(_verts.get(), vertexBase * sizeof(V3F_C4B_T2F),
                                 _filledVertex * sizeof(V3F_C4B_T2F));
    _indexBuffer->updateSubData(_indices.get(), indexBase * sizeof(unsigned short),
                                _filledIndex * sizeof(unsigned short));

    // Each batch is its own render pass, taking pipeline and program state from the batch's
    // command. The index offset is given in bytes.
    for (int i = 0; i <= batchesTotal; ++i) {
        const TriBatchToDraw& batch = _triBatchesToDraw[static_cast<size_t>(i)];
        beginRenderPass(batch.cmd);
        _commandBuffer->setVertexBuffer(0, _vertexBuffer);
        _commandBuffer->setIndexBuffer(_indexBuffer);
        _commandBuffer->setProgramState(batch.cmd->getPipelineDescriptor().programState);
        _commandBuffer->drawElements(backend::PrimitiveType::TRIANGLE, backend::IndexFormat::U_SHORT,
                                     batch.indicesToDraw, batch.offset * sizeof(unsigned short));
        _commandBuffer->endRenderPass();
        ++_drawnBatches;
        // For indexed draws this counts indices.
        _drawnVertices += batch.indicesToDraw;
    }

    _queuedTriangleCommands.clear();
    _queuedVertexCount = 0;
    _queuedIndexCount = 0;
}

// ---- Draws ----

void Renderer::beginRenderPass(RenderCommand* command)
{
    // A held clear is recorded first, so it comes before this pass. Viewport, cull mode, winding,
    // scissor, pipeline and stencil reference are set again from the renderer's current state on
    // every pass.
    flushHeldClear();
    _commandBuffer->beginRenderPass(_renderPassDescriptor);
    _commandBuffer->setViewport(_viewport.x, _viewport.y, _viewport.w, _viewport.h);
    _commandBuffer->setCullMode(_cullMode);
    _commandBuffer->setWinding(_winding);
    _commandBuffer->setScissorRect(_scissorState.isEnabled, _scissorState.rect.origin.x, _scissorState.rect.origin.y,
                                   _scissorState.rect.size.width, _scissorState.rect.size.height);
    setRenderPipeline(command->getPipelineDescriptor(), _renderPassDescriptor);
    _commandBuffer->setStencilReferenceValue(_stencilRefValue);
}

void Renderer::drawCustomCommand(CustomCommand* command)
{
    if (_commandBuffer == nullptr) {
        return;
    }
    if (command->getBeforeCallback()) {
        // The callback finds the work before the command recorded, the clear included.
        flushHeldClear();
        command->getBeforeCallback()();
    }
    // A before-callback has already flushed the held clear, so only commands without one can be
    // folded into it.
    if (_clearHeld && takeFillIntoHeldClear(*command)) {
        // Nothing reaches the GPU, so nothing is counted as drawn.
        if (command->getAfterCallback()) {
            command->getAfterCallback()();
        }
        return;
    }
    beginRenderPass(command);
    _commandBuffer->setVertexBuffer(0, command->getVertexBuffer());
    _commandBuffer->setProgramState(command->getPipelineDescriptor().programState);
    _commandBuffer->setLineWidth(command->getLineWidth());
    if (command->getDrawType() == CustomCommand::DrawType::ELEMENT) {
        _commandBuffer->setIndexBuffer(command->getIndexBuffer());
        _commandBuffer->drawElements(command->getPrimitiveType(), command->getIndexFormat(),
                                     command->getIndexDrawCount(), command->getIndexDrawOffset());
        _drawnVertices += command->getIndexDrawCount();
    } else {
        _commandBuffer->drawArrays(command->getPrimitiveType(), command->getVertexDrawStart(),
                                   command->getVertexDrawCount());
        _drawnVertices += command->getVertexDrawCount();
    }
    ++_drawnBatches;
    _commandBuffer->endRenderPass();
    if (command->getAfterCallback()) {
        command->getAfterCallback()();
    }
}

void Renderer::setRenderPipeline(const PipelineDescriptor& pipelineDescriptor,
                                 const backend::RenderPassDescriptor& renderPassDescriptor)
{
    backend::Device* device = backend::Device::getInstance();
    PipelineFormats formats;
    // Formats for the key: colour only from an attached texture; depth and stencil only when the
    // pass tests them, falling back to D24S8 when the attachment texture is missing. Otherwise the
    // PipelineFormats defaults stay.
    if (renderPassDescriptor.needColorAttachment && renderPassDescriptor.colorAttachmentsTexture != nullptr) {
        formats.color = renderPassDescriptor.colorAttachmentsTexture->getTextureFormat();
    }
    backend::DepthStencilState* depthStencilState = nullptr;
    if (renderPassDescriptor.depthTestEnabled || renderPassDescriptor.stencilTestEnabled) {
        if (device != nullptr) {
            // A depth-stencil state is requested on every pass that tests depth or stencil, and is
            // null otherwise.
            depthStencilState = device->createDepthStencilState(_depthStencilDescriptor);
        }
        formats.depth = renderPassDescriptor.depthAttachmentTexture != nullptr
                            ? renderPassDescriptor.depthAttachmentTexture->getTextureFormat()
                            : backend::PixelFormat::D24S8;
        formats.stencil = renderPassDescriptor.stencilAttachmentTexture != nullptr
                              ? renderPassDescriptor.stencilAttachmentTexture->getTextureFormat()
                              : backend::PixelFormat::D24S8;
    }
    // Every draw looks its pipeline up; the full descriptor (a copy of the vertex layout, a blend state) is only
    // built for a pipeline not made yet.
    backend::ProgramState* programState = pipelineDescriptor.programState;
    // The key covers the program rather than the program state, this command's single vertex
    // layout, the formats and the blend descriptor, so commands that differ only in program state
    // share a pipeline.
    const auto key = pipelineKey(programState != nullptr ? programState->getProgram() : nullptr,
                                 &pipelineDescriptor.vertexLayout, 1, formats, pipelineDescriptor.blendDescriptor);
    // XXH32 with seed 0, the same hashing getRenderPipeline uses, so each finds the pipelines the
    // other made.
    const uint32_t hash = XXH32(key.data(), key.size(), 0);
    backend::RenderPipeline* pipeline = nullptr;
    if (auto found = _renderPipelineCache.find(hash); found != _renderPipelineCache.end()) {
        pipeline = found->second;
    } else {
        backend::RenderPipelineDescriptor descriptor;
        descriptor.programState = programState;
        descriptor.vertexLayouts->push_back(pipelineDescriptor.vertexLayout);
        descriptor.blendState =
            device != nullptr ? device->createBlendState(pipelineDescriptor.blendDescriptor) : nullptr;
        descriptor.colorAttachmentsFormat = formats.color;
        descriptor.depthAttachmentFormat = formats.depth;
        descriptor.stencilAttachmentFormat = formats.stencil;
        // A pipeline the device fails to make is not cached, so the next draw with this key asks
        // the device again.
        pipeline = makeRenderPipeline(hash, descriptor);
    }
    _commandBuffer->setRenderPipeline(pipeline);
    _commandBuffer->setDepthStencilState(depthStencilState);
}

std::array<uint8_t, Renderer::PIPELINE_KEY_SIZE> Renderer::makePipelineKey(
    const backend::RenderPipelineDescriptor& descriptor, const backend::BlendDescriptor& blendDescriptor)
{
    // Builds the same key as setRenderPipeline from a full descriptor, taking every vertex layout
    // it holds.
    backend::Program* program = descriptor.programState != nullptr ? descriptor.programState->getProgram() : nullptr;
    const backend::VertexLayout* layouts = nullptr;
    size_t layoutCount = 0;
    if (descriptor.vertexLayouts) {
        layouts = descriptor.vertexLayouts->data();
        layoutCount = descriptor.vertexLayouts->size();
    }
    const PipelineFormats formats{descriptor.colorAttachmentsFormat, descriptor.depthAttachmentFormat,
                                  descriptor.stencilAttachmentFormat};
    return pipelineKey(program, layouts, layoutCount, formats, blendDescriptor);
}

std::array<uint8_t, Renderer::PIPELINE_KEY_SIZE> Renderer::pipelineKey(backend::Program* program,
                                                                      const backend::VertexLayout* layouts,
                                                                      size_t layoutCount,
                                                                      const PipelineFormats& formats,
                                                                      const backend::BlendDescriptor& blendDescriptor)
{
    // Zero-filled, so unused attribute words, padding bytes and the upper bytes of a pointer
    // narrower than eight bytes compare equal.
    std::array<uint8_t, PIPELINE_KEY_SIZE> key{};
    // The program's address fills bytes 0 to 7, so distinct program objects give distinct keys
    // even when their contents are equal.
    std::memcpy(key.data(), &program, sizeof program);

    size_t word = 0;
    for (size_t i = 0; i < layoutCount; ++i) {
        const backend::VertexLayout& layout = layouts[i];
        if (!layout.isValid()) {
            continue;
        }
        for (const auto& entry : layout.getAttributes()) {
            // At most 32 attribute words fit, in bytes 8 to 135. Attributes beyond that, counted
            // across all layouts, are left out of the key.
            if (word == 32) {
                break;
            }
            // The location is left out: it follows from the program, which is in the key.
            const backend::VertexLayout::Attribute& attribute = entry.second;
            // Bit 0 holds the normalise flag, bits 1 to 5 the format doubled and masked to five
            // bits, bits 6 to 15 the low ten bits of the offset, bits 16 to 30 the stride and bit
            // 31 the step mode. Example: format 3, offset 12, stride 24, not normalised, step mode
            // 0 give 0xC | 0x300 | 0x180000 = 0x18030C.
            const uint32_t value =
                (attribute.needToBeNormallized ? 1u : 0u) |
                ((static_cast<uint32_t>(attribute.format) * 2u & 0x1Fu) << 1) | (attribute.offset << 6 & 0xFFFFu) |
                ((layout.getStride() & 0x7FFFu) << 16) |
                ((static_cast<uint32_t>(layout.getVertexStepMode()) & 1u) << 31);
            putU32(key.data(), 8 + word * 4, value);
            ++word;
        }
    }
    // Formats occupy bytes 136 to 147 and the blend flag byte 148, with 149 to 151 left zero; the
    // blend operations and factors fill 152 to 179.
    putU32(key.data(), 136, static_cast<uint32_t>(formats.color));
    putU32(key.data(), 140, static_cast<uint32_t>(formats.depth));
    putU32(key.data(), 144, static_cast<uint32_t>(formats.stencil));
    key[148] = blendDescriptor.blendEnabled ? 1 : 0;
    putU32(key.data(), 152, static_cast<uint32_t>(blendDescriptor.writeMask));
    putU32(key.data(), 156, static_cast<uint32_t>(blendDescriptor.rgbBlendOperation));
    putU32(key.data(), 160, static_cast<uint32_t>(blendDescriptor.alphaBlendOperation));
    putU32(key.data(), 164, static_cast<uint32_t>(blendDescriptor.sourceRGBBlendFactor));
    putU32(key.data(), 168, static_cast<uint32_t>(blendDescriptor.destinationRGBBlendFactor));
    putU32(key.data(), 172, static_cast<uint32_t>(blendDescriptor.sourceAlphaBlendFactor));
    putU32(key.data(), 176, static_cast<uint32_t>(blendDescriptor.destinationAlphaBlendFactor));
    return key;
}

// Shares the cache with setRenderPipeline; a miss makes and caches a pipeline from descriptor as
// given.
backend::RenderPipeline* Renderer::getRenderPipeline(const backend::RenderPipelineDescriptor& descriptor,
                                                     const backend::BlendDescriptor& blendDescriptor)
{
    const auto key = makePipelineKey(descriptor, blendDescriptor);
    const uint32_t hash = XXH32(key.data(), key.size(), 0);
    auto found = _renderPipelineCache.find(hash);
    if (found != _renderPipelineCache.end()) {
        return found->second;
    }
    return makeRenderPipeline(hash, descriptor);
}

backend::RenderPipeline* Renderer::makeRenderPipeline(uint32_t hash, const backend::RenderPipelineDescriptor& descriptor)
{
    backend::Device* device = backend::Device::getInstance();
    // Only a pipeline the device made is cached, and the cache holds it until the destructor
    // releases it.
    backend::RenderPipeline* pipeline = device != nullptr ? device->newRenderPipeline(descriptor) : nullptr;
    if (pipeline != nullptr) {
        _renderPipelineCache.emplace(hash, pipeline);
    }
    return pipeline;
}

// ---- Clears and render targets ----

void Renderer::clear(ClearFlag flags, const Color4F& color, float depth, uint32_t stencil, float globalOrder)
{
    // _clearFlag is set at once, but the clear itself runs only when the walk reaches the command
    // at globalOrder in the queue on top of the group stack.
    _clearFlag = flags;
    // An allocation failure is logged and the clear is skipped rather than thrown.
    auto* command = new (std::nothrow) CallbackCommand();
    if (command == nullptr) {
        log("Renderer::clear: no memory for the clear command");
        return;
    }
    command->init(globalOrder);
    // Colour, depth and stencil are captured by value, so the caller's arguments need not outlive
    // this call.
    command->func = [this, flags, color, depth, stencil] { runClear(flags, color, depth, stencil); };
    // Listed as renderer-owned: processRenderCommand deletes it after it runs, and
    // dropPendingClears deletes it if it never runs.
    _pendingClears.push_back(command);
    addCommand(command);
}

void Renderer::runClear(ClearFlag flags, const Color4F& color, float depth, uint32_t stencil)
{
    backend::RenderPassDescriptor descriptor;
    // Only the attachments whose flags are set are cleared, each on the attachment texture of the
    // current render target.
    const auto bits = static_cast<uint8_t>(flags);
    if (hasFlag(bits, static_cast<uint8_t>(ClearFlag::COLOR))) {
        // _clearColor is recorded even when there is no command buffer.
        _clearColor = color;
        descriptor.clearColorValue[0] = color.r;
        descriptor.clearColorValue[1] = color.g;
        descriptor.clearColorValue[2] = color.b;
        descriptor.clearColorValue[3] = color.a;
        descriptor.needClearColor = true;
        descriptor.colorAttachmentsTexture = _renderPassDescriptor.colorAttachmentsTexture;
    }
    if (hasFlag(bits, static_cast<uint8_t>(ClearFlag::DEPTH))) {
        descriptor.clearDepthValue = depth;
        descriptor.needClearDepth = true;
        descriptor.depthTestEnabled = true;
        descriptor.depthAttachmentTexture = _renderPassDescriptor.depthAttachmentTexture;
    }
    if (hasFlag(bits, static_cast<uint8_t>(ClearFlag::STENCIL))) {
        // The descriptor carries the stencil clear value as a float.
        descriptor.clearStencilValue = static_cast<float>(stencil);
        descriptor.needClearStencil = true;
        descriptor.stencilTestEnabled = true;
        descriptor.stencilAttachmentTexture = _renderPassDescriptor.stencilAttachmentTexture;
    }
    if (_commandBuffer == nullptr) {
        return;
    }
    // An earlier held clear is recorded first, so two clears keep their order.
    flushHeldClear();
    if (descriptor.needClearColor) {
        // A clear with colour is held instead of recorded, so a following full-target opaque fill
        // can take its place as the clear colour. beginRenderPass, callbacks, captures, render and
        // endFrame record it.
        _heldClear = descriptor;
        _clearHeld = true;
        return;
    }
    // A depth or stencil clear alone is recorded at once as an empty pass whose load action
    // clears.
    _commandBuffer->beginRenderPass(descriptor);
    _commandBuffer->endRenderPass();
}

void Renderer::flushHeldClear()
{
    if (!_clearHeld) {
        return;
    }
    // The flag drops even without a command buffer, in which case the held clear is discarded.
    _clearHeld = false;
    if (_commandBuffer != nullptr) {
        _commandBuffer->beginRenderPass(_heldClear);
        _commandBuffer->endRenderPass();
    }
}

bool Renderer::takeFillIntoHeldClear(const CustomCommand& command)
{
    // Folds a solid fill into the held clear when the clear gives the same pixels. That needs an
    // opaque byte-exact colour, a blend that writes the source, the same colour target, no depth,
    // stencil or culling, and a viewport, scissor and quadrilateral that cover the whole target.
    // Any failed test returns false, and the fill is drawn normally.
    const CustomCommand::SolidFill* fill = command.getSolidFill();
    if (fill == nullptr || _commandBuffer == nullptr) {
        return false;
    }
    // Into the colour target just cleared, with no depth, stencil or culling that the draw would add.
    const backend::RenderPassDescriptor& pass = _renderPassDescriptor;
    if (!pass.needColorAttachment || pass.colorAttachmentsTexture != _heldClear.colorAttachmentsTexture ||
        pass.depthTestEnabled || pass.stencilTestEnabled || _cullMode != backend::CullMode::NONE) {
        return false;
    }
    const Color4F& color = fill->color;
    if (color.a != 1.0f || !isByteValue(color.r) || !isByteValue(color.g) || !isByteValue(color.b) ||
        !writesSourceWhenOpaque(command.getPipelineDescriptor().blendDescriptor)) {
        return false;
    }
    uint32_t width = 0;
    uint32_t height = 0;
    backend::PixelFormat format = backend::PixelFormat::NONE;
    // The target size comes from the attached texture or, when none is attached, from the command
    // buffer's drawable.
    if (pass.colorAttachmentsTexture != nullptr) {
        width = pass.colorAttachmentsTexture->getWidth();
        height = pass.colorAttachmentsTexture->getHeight();
        format = pass.colorAttachmentsTexture->getTextureFormat();
    } else if (!_commandBuffer->getDrawableTarget(&width, &height, &format)) {
        return false;
    }
    // Only 8-bit RGBA and BGRA targets qualify, the storage isByteValue assumes.
    if ((format != backend::PixelFormat::RGBA8888 && format != backend::PixelFormat::BGRA8888) || width == 0 ||
        height == 0) {
        return false;
    }
    // The clear reaches the whole target; the draw only its viewport and scissor.
    if (_viewport.x != 0 || _viewport.y != 0 || _viewport.w != width || _viewport.h != height) {
        return false;
    }
    if (_scissorState.isEnabled) {
        const Rect& scissor = _scissorState.rect;
        if (!(scissor.origin.x <= 0.0f) || !(scissor.origin.y <= 0.0f) ||
            !(scissor.origin.x + scissor.size.width >= static_cast<float>(width)) ||
            !(scissor.origin.y + scissor.size.height >= static_cast<float>(height))) {
            return false;
        }
    }
    // The fill's clip-space corners must cover every pixel centre with a quarter-pixel margin and
    // lie between the depth planes.
    if (!coversWholeViewport(fill->clipCorners, width, height)) {
        return false;
    }
    // The fill's colour replaces the clear colour, and the held clear is later recorded with it.
    _heldClear.clearColorValue[0] = color.r;
    _heldClear.clearColorValue[1] = color.g;
    _heldClear.clearColorValue[2] = color.b;
    _heldClear.clearColorValue[3] = color.a;
    return true;
}

void Renderer::dropPendingClears()
{
    // Deletes clears that never ran. render calls this after clearing the queues, which held the
    // only other pointers to them.
    for (CallbackCommand* command : _pendingClears) {
        delete command;
    }
    _pendingClears.clear();
}

void Renderer::setRenderTarget(RenderTargetFlag flags, Texture2D* colorAttachment, Texture2D* depthAttachment,
                               Texture2D* stencilAttachment)
{
    _renderTargetFlag = flags;
    const auto bits = static_cast<uint8_t>(flags);
    // Each attachment flag either sets the attachment texture, null when the given texture is
    // null, or removes it. The depth and stencil flags also switch the pass's tests, which
    // setDepthTest and setStencilTest set too; the later call wins.
    if (hasFlag(bits, static_cast<uint8_t>(RenderTargetFlag::COLOR))) {
        _renderPassDescriptor.needColorAttachment = true;
        _renderPassDescriptor.colorAttachmentsTexture =
            colorAttachment != nullptr ? colorAttachment->getBackendTexture() : nullptr;
        _colorAttachment = colorAttachment;
    } else {
        _renderPassDescriptor.needColorAttachment = false;
        _renderPassDescriptor.colorAttachmentsTexture = nullptr;
        _colorAttachment = nullptr;
    }
    if (hasFlag(bits, static_cast<uint8_t>(RenderTargetFlag::DEPTH))) {
        _renderPassDescriptor.depthTestEnabled = true;
        _renderPassDescriptor.depthAttachmentTexture =
            depthAttachment != nullptr ? depthAttachment->getBackendTexture() : nullptr;
        _depthAttachment = depthAttachment;
    } else {
        _renderPassDescriptor.depthTestEnabled = false;
        _renderPassDescriptor.depthAttachmentTexture = nullptr;
        _depthAttachment = nullptr;
    }
    if (hasFlag(bits, static_cast<uint8_t>(RenderTargetFlag::STENCIL))) {
        _renderPassDescriptor.stencilTestEnabled = true;
        _renderPassDescriptor.stencilAttachmentTexture =
            stencilAttachment != nullptr ? stencilAttachment->getBackendTexture() : nullptr;
        _stencilAttachment = stencilAttachment;
    } else {
        _renderPassDescriptor.stencilTestEnabled = false;
        _renderPassDescriptor.stencilAttachmentTexture = nullptr;
        _stencilAttachment = nullptr;
    }
}

// ---- Depth, stencil, viewport, scissor ----

void Renderer::setDepthTest(bool value)
{
    // Sets both the depth-stencil state and the pass flag that setRenderPipeline reads to choose
    // depth formats and a depth-stencil state.
    _depthStencilDescriptor.depthTestEnabled = value;
    _renderPassDescriptor.depthTestEnabled = value;
}

void Renderer::setDepthWrite(bool value)
{
    // Only the depth-stencil state carries depth writes; the pass descriptor is unchanged.
    _depthStencilDescriptor.depthWriteEnabled = value;
}

void Renderer::setDepthCompareFunction(backend::CompareFunction func)
{
    _depthStencilDescriptor.depthCompareFunction = func;
}

bool Renderer::getDepthTest() const
{
    return _depthStencilDescriptor.depthTestEnabled;
}

bool Renderer::getDepthWrite() const
{
    return _depthStencilDescriptor.depthWriteEnabled;
}

backend::CompareFunction Renderer::getDepthCompareFunction() const
{
    return _depthStencilDescriptor.depthCompareFunction;
}

void Renderer::setStencilTest(bool value)
{
    _depthStencilDescriptor.stencilTestEnabled = value;
    _renderPassDescriptor.stencilTestEnabled = value;
}

void Renderer::setStencilCompareFunction(backend::CompareFunction func, unsigned int ref, unsigned int readMask)
{
    // Both faces get the same function and masks, so the getters read the front face only.
    _depthStencilDescriptor.frontFaceStencil.stencilCompareFunction = func;
    _depthStencilDescriptor.backFaceStencil.stencilCompareFunction = func;
    _depthStencilDescriptor.frontFaceStencil.readMask = readMask;
    _depthStencilDescriptor.backFaceStencil.readMask = readMask;
    // The reference value is kept apart from the descriptor and applied by beginRenderPass.
    _stencilRefValue = ref;
}

void Renderer::setStencilOperation(backend::StencilOperation stencilFailureOp,
                                   backend::StencilOperation depthFailureOp,
                                   backend::StencilOperation stencilDepthPassOp)
{
    for (backend::StencilDescriptor* face :
         {&_depthStencilDescriptor.frontFaceStencil, &_depthStencilDescriptor.backFaceStencil}) {
        face->stencilFailureOperation = stencilFailureOp;
        face->depthFailureOperation = depthFailureOp;
        face->depthStencilPassOperation = stencilDepthPassOp;
    }
}

void Renderer::setStencilWriteMask(unsigned int mask)
{
    _depthStencilDescriptor.frontFaceStencil.writeMask = mask;
    _depthStencilDescriptor.backFaceStencil.writeMask = mask;
}

bool Renderer::getStencilTest() const
{
    return _depthStencilDescriptor.stencilTestEnabled;
}

backend::StencilOperation Renderer::getStencilFailureOperation() const
{
    return _depthStencilDescriptor.frontFaceStencil.stencilFailureOperation;
}

backend::StencilOperation Renderer::getStencilPassDepthFailureOperation() const
{
    return _depthStencilDescriptor.frontFaceStencil.depthFailureOperation;
}

backend::StencilOperation Renderer::getStencilDepthPassOperation() const
{
    return _depthStencilDescriptor.frontFaceStencil.depthStencilPassOperation;
}

backend::CompareFunction Renderer::getStencilCompareFunction() const
{
    return _depthStencilDescriptor.frontFaceStencil.stencilCompareFunction;
}

unsigned int Renderer::getStencilReadMask() const
{
    return _depthStencilDescriptor.frontFaceStencil.readMask;
}

unsigned int Renderer::getStencilWriteMask() const
{
    return _depthStencilDescriptor.frontFaceStencil.writeMask;
}

void Renderer::setViewPort(int x, int y, unsigned int w, unsigned int h)
{
    // Only stored. Each render pass applies it, and takeFillIntoHeldClear compares it with the
    // target size.
    _viewport.x = x;
    _viewport.y = y;
    _viewport.w = w;
    _viewport.h = h;
}

void Renderer::setScissorRect(float x, float y, float width, float height)
{
    // Only the rectangle changes; _scissorState.isEnabled decides whether it applies.
    _scissorState.rect = Rect(x, y, width, height);
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size)
{
    // Tests whether a box of the given size under transform may appear on screen, checking its
    // centre against the visible rectangle grown by the box's half extents.
    CameraQueries* cameras = CameraQueries::getInstance();
    // Only the default camera culls.
    if (!cameras->hasRunningScene() || !cameras->isVisitingCameraDefault()) {
        return true;
    }
    Director* director = Director::getInstance();
    Rect visibleRect(director->getVisibleOrigin(), director->getVisibleSize());

    const float hw = size.width / 2.0f;
    const float hh = size.height / 2.0f;
    // The box's local centre, half its size, is moved by transform and then projected to the
    // screen.
    Vec3 centre(hw, hh, 0.0f);
    transform.transformPoint(&centre);
    const Vec2 onScreen = cameras->projectGL(centre);

    const float* m = transform.m;
    // m[0], m[1] and m[4], m[5] are taken as the images of the local x and y axes, and the larger
    // of the two diagonals gives each half extent. Example: 100 × 50 unrotated gives 50 and 25;
    // turned 90 degrees it gives 25 and 50.
    const float extentX = std::max(std::fabs(hw * m[0] + hh * m[4]), std::fabs(hw * m[0] - hh * m[4]));
    const float extentY = std::max(std::fabs(hw * m[1] + hh * m[5]), std::fabs(hw * m[1] - hh * m[5]));
    visibleRect.origin.x -= extentX;
    visibleRect.origin.y -= extentY;
    visibleRect.size.width += extentX * 2.0f;
    visibleRect.size.height += extentY * 2.0f;
    // Growing the rectangle by the half extents reduces the box-against-rectangle test to a test
    // of the centre point alone.
    return visibleRect.containsPoint(onScreen);
}

} // namespace engine
