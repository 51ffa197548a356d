// The director's one renderer. Nodes queue render commands during the visit; render() sorts the queues, batches
// consecutive triangles of one material, draws custom commands, runs callbacks and descends into groups, all as
// calls on the backend command buffer. It also holds the render state that callbacks change at their place in the
// order: depth and stencil tests, scissor, viewport, render targets and clear values. Main thread only.
#pragma once

#include "engine/renderer/RenderCommand.h"
#include "engine/renderer/VertexTypes.h"
#include "engine/renderer/backend/Types.h"
#include "engine/util/Color.h"
#include "engine/util/Mat4.h"
#include "engine/util/Rect.h"
#include "engine/util/Size.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

class CallbackCommand;
class CustomCommand;
class GroupCommand;
class GroupCommandManager;
class Texture2D;
class TrianglesCommand;

namespace backend {
class BlendState;
class Buffer;
class CommandBuffer;
class Program;
class RenderPipeline;
struct RenderPipelineDescriptor;
}

// What a clear touches.
enum class ClearFlag : uint8_t {
    NONE = 0,
    COLOR = 1,
    DEPTH = 2,
    STENCIL = 4,
    ALL = 7,
};

// Which attachments a render target has.
enum class RenderTargetFlag : uint8_t {
    COLOR = 1,
    DEPTH = 2,
    STENCIL = 4,
    ALL = 7,
};

// Five sub-queues of command pointers (not owned), walked in this order.
class RenderQueue
{
public:
    enum class QUEUE_GROUP : int32_t {
        // Global order below 0, sorted ascending.
        GLOBALZ_NEG = 0,
        // Global order 0, 3D and not transparent, in order of arrival.
        OPAQUE_3D = 1,
        // Global order 0, 3D and transparent, farthest first.
        TRANSPARENT_3D = 2,
        // Global order 0 (or not a number), not 3D, in order of arrival.
        GLOBALZ_ZERO = 3,
        // Global order above 0, sorted ascending.
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    void push_back(RenderCommand* command);
    // Stable: equal keys keep their order of arrival.
    void sort();
    // Empties the sub-queues and keeps their storage.
    void clear();
    // Drops everything and reserves the capacity in each sub-queue.
    void realloc(size_t reserveSize);
    size_t size() const;
    // Over the five sub-queues in order; null past the end.
    RenderCommand* operator[](size_t index) const;
    std::vector<RenderCommand*>& getSubQueue(QUEUE_GROUP group) { return _commands[static_cast<size_t>(group)]; }
    size_t getSubQueueSize(QUEUE_GROUP group) const { return _commands[static_cast<size_t>(group)].size(); }

private:
    std::array<std::vector<RenderCommand*>, static_cast<size_t>(QUEUE_GROUP::QUEUE_COUNT)> _commands;
};

class Renderer
{
public:
    // Staging capacity of one flush and size of one buffer pair.
    static constexpr uint32_t VBO_SIZE = 65536;
    static constexpr uint32_t INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr uint32_t BATCH_TRIAGCOMMAND_RESERVED_SIZE = 64;
    static constexpr int DEFAULT_BATCH_CAPACITY = 500;
    static constexpr size_t PIPELINE_KEY_SIZE = 184;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Makes the first buffer pair and the command buffer; done when the director gets its window view.
    void init();

    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueueID);
    void pushGroup(int renderQueueID);
    void popGroup();
    // A new empty render queue; answers its id.
    int createRenderQueue();
    // Sorts the queues, draws everything queued since the previous render and empties the queues.
    void render();
    void beginFrame();
    // Ends the command buffer's frame and rewinds the buffer pool to its first pair.
    void endFrame();

    // Queues, at the global order, a command that clears the current render target's attachments named by flags.
    void clear(ClearFlag flags, const Color4F& color, float depth, uint32_t stencil, float globalOrder);
    const Color4F& getClearColor() const { return _clearColor; }
    ClearFlag getClearFlag() const { return _clearFlag; }

    void setRenderTarget(RenderTargetFlag flags, Texture2D* colorAttachment, Texture2D* depthAttachment,
                         Texture2D* stencilAttachment);
    RenderTargetFlag getRenderTargetFlag() const { return _renderTargetFlag; }
    Texture2D* getColorAttachment() const { return _colorAttachment; }
    Texture2D* getDepthAttachment() const { return _depthAttachment; }
    Texture2D* getStencilAttachment() const { return _stencilAttachment; }

    void setDepthTest(bool value);
    void setDepthWrite(bool value);
    void setDepthCompareFunction(backend::CompareFunction func);
    bool getDepthTest() const;
    bool getDepthWrite() const;
    backend::CompareFunction getDepthCompareFunction() const;

    void setStencilTest(bool value);
    void setStencilCompareFunction(backend::CompareFunction func, unsigned int ref, unsigned int readMask);
    void setStencilOperation(backend::StencilOperation stencilFailureOp, backend::StencilOperation depthFailureOp,
                             backend::StencilOperation stencilDepthPassOp);
    void setStencilWriteMask(unsigned int mask);
    bool getStencilTest() const;
    backend::StencilOperation getStencilFailureOperation() const;
    backend::StencilOperation getStencilPassDepthFailureOperation() const;
    backend::StencilOperation getStencilDepthPassOperation() const;
    backend::CompareFunction getStencilCompareFunction() const;
    unsigned int getStencilReadMask() const;
    unsigned int getStencilWriteMask() const;
    unsigned int getStencilReferenceValue() const { return _stencilRefValue; }

    void setViewPort(int x, int y, unsigned int w, unsigned int h);
    // The viewport last set, so that a pass into another target can put it back.
    void getViewPort(int* x, int* y, unsigned int* w, unsigned int* h) const
    {
        *x = _viewport.x;
        *y = _viewport.y;
        *w = _viewport.w;
        *h = _viewport.h;
    }
    void setScissorTest(bool enabled) { _scissorState.isEnabled = enabled; }
    bool getScissorTest() const { return _scissorState.isEnabled; }
    void setScissorRect(float x, float y, float width, float height);
    const Rect& getScissorRect() const { return _scissorState.rect; }

    // Whether a box of the size under the model-view transform can be seen by the running scene's default camera;
    // every other camera sees everything.
    bool checkVisibility(const Mat4& transform, const Size& size);

    void setCullMode(backend::CullMode mode) { _cullMode = mode; }
    backend::CullMode getCullMode() const { return _cullMode; }
    void setWinding(backend::Winding winding) { _winding = winding; }
    backend::Winding getWinding() const { return _winding; }

    // Drawn since the counts were last cleared; the director clears them before it renders the scene.
    uint32_t getDrawnBatches() const { return _drawnBatches; }
    uint32_t getDrawnVertices() const { return _drawnVertices; }
    void clearDrawStats()
    {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }

    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }
    backend::CommandBuffer* getCommandBuffer() const { return _commandBuffer; }
    const backend::RenderPassDescriptor& getRenderPassDescriptor() const { return _renderPassDescriptor; }

    // The pipeline made for the descriptor's key, made and cached on first use.
    backend::RenderPipeline* getRenderPipeline(const backend::RenderPipelineDescriptor& descriptor,
                                               const backend::BlendDescriptor& blendDescriptor);
    // The 184-byte record the pipeline cache hashes.
    static std::array<uint8_t, PIPELINE_KEY_SIZE> makePipelineKey(const backend::RenderPipelineDescriptor& descriptor,
                                                                  const backend::BlendDescriptor& blendDescriptor);

    // Buffer pairs of the triangle pool, and the one the batcher fills now.
    size_t getBufferPairCount() const { return _vertexBufferPool.size(); }
    int getCurrentBufferPair() const { return _currentBufferPair; }
    int getBatchCapacity() const { return _triBatchesToDrawCapacity; }

private:
    struct TriBatchToDraw
    {
        TrianglesCommand* cmd = nullptr;
        unsigned int indicesToDraw = 0;
        unsigned int offset = 0;
    };

    struct StateBlock
    {
        bool depthTest = false;
        bool depthWrite = false;
        backend::CullMode cullMode = backend::CullMode::NONE;
    };

    struct ScissorState
    {
        Rect rect;
        bool isEnabled = false;
    };

    void processRenderCommand(RenderCommand* command);
    void visitRenderQueue(int queueID);
    void doVisitRenderQueue(int queueID, RenderQueue::QUEUE_GROUP group);
    void processGroupCommand(GroupCommand* command);
    void pushStateBlock();
    void popStateBlock();
    void queueTriangles(TrianglesCommand* command);
    void drawBatchedTriangles();
    void drawCustomCommand(CustomCommand* command);
    void beginRenderPass(RenderCommand* command);
    void setRenderPipeline(const PipelineDescriptor& pipelineDescriptor,
                           const backend::RenderPassDescriptor& renderPassDescriptor);
    // The attachment formats a pipeline is made for.
    struct PipelineFormats
    {
        backend::PixelFormat color = backend::PixelFormat::AUTO;
        backend::PixelFormat depth = backend::PixelFormat::NONE;
        backend::PixelFormat stencil = backend::PixelFormat::NONE;
    };
    static std::array<uint8_t, PIPELINE_KEY_SIZE> pipelineKey(backend::Program* program,
                                                              const backend::VertexLayout* layouts, size_t layoutCount,
                                                              const PipelineFormats& formats,
                                                              const backend::BlendDescriptor& blendDescriptor);
    // Makes the descriptor's pipeline and caches it under the hash of its key.
    backend::RenderPipeline* makeRenderPipeline(uint32_t hash, const backend::RenderPipelineDescriptor& descriptor);
    bool addBufferPair();
    void useBufferPair(int index);
    void runClear(ClearFlag flags, const Color4F& color, float depth, uint32_t stencil);
    void dropPendingClears();
    // Begins and ends the held clear's pass, if one is held.
    void flushHeldClear();
    // When the command, drawn now, would leave exactly the pixels of the held clear done in its fill colour, that
    // colour becomes the clear's and the answer is true: the draw is not needed.
    bool takeFillIntoHeldClear(const CustomCommand& command);

    std::unordered_map<uint32_t, backend::RenderPipeline*> _renderPipelineCache;
    struct
    {
        int x = 0;
        int y = 0;
        unsigned int w = 0;
        unsigned int h = 0;
    } _viewport;
    backend::CullMode _cullMode = backend::CullMode::NONE;
    backend::Winding _winding = backend::Winding::COUNTER_CLOCK_WISE;
    std::vector<int> _commandGroupStack;
    std::vector<RenderQueue> _renderGroups;

    std::vector<TrianglesCommand*> _queuedTriangleCommands;
    // The vertex staging is left unwritten until a frame fills it: a frame writes and uploads only what it fills,
    // and pages never written cost neither clearing nor memory.
    struct FreeStaging
    {
        void operator()(V3F_C4B_T2F* vertices) const { std::free(vertices); }
    };
    std::unique_ptr<V3F_C4B_T2F[], FreeStaging> _verts;
    std::unique_ptr<unsigned short[]> _indices;
    backend::Buffer* _vertexBuffer = nullptr;
    backend::Buffer* _indexBuffer = nullptr;
    int _currentBufferPair = 0;
    std::vector<backend::Buffer*> _vertexBufferPool;
    std::vector<backend::Buffer*> _indexBufferPool;
    std::vector<TriBatchToDraw> _triBatchesToDraw;
    int _triBatchesToDrawCapacity = DEFAULT_BATCH_CAPACITY;
    unsigned int _queuedTotalVertexCount = 0;
    unsigned int _queuedTotalIndexCount = 0;
    unsigned int _queuedVertexCount = 0;
    unsigned int _queuedIndexCount = 0;
    unsigned int _filledVertex = 0;
    unsigned int _filledIndex = 0;
    // Set when the pool could not grow: the rest of the frame's triangles are dropped.
    bool _poolExhausted = false;

    backend::CommandBuffer* _commandBuffer = nullptr;
    backend::RenderPassDescriptor _renderPassDescriptor;
    backend::DepthStencilDescriptor _depthStencilDescriptor;
    uint32_t _drawnBatches = 0;
    uint32_t _drawnVertices = 0;
    GroupCommandManager* _groupCommandManager = nullptr;
    unsigned int _stencilRefValue = 0;
    Texture2D* _colorAttachment = nullptr;
    Texture2D* _depthAttachment = nullptr;
    Texture2D* _stencilAttachment = nullptr;
    Color4F _clearColor = Color4F::BLACK;
    ClearFlag _clearFlag = ClearFlag::NONE;
    RenderTargetFlag _renderTargetFlag = RenderTargetFlag::COLOR;
    ScissorState _scissorState;
    std::vector<StateBlock> _stateBlockStack;
    // The render queues being walked, outermost first.
    std::vector<int> _visitingQueues;
    // Clear commands the renderer made and still owns; each is deleted when it runs or when its frame ends unrun.
    std::vector<CallbackCommand*> _pendingClears;
    // A colour clear that ran, held back until the next pass begins (or the render ends): a fill of the whole
    // target in one opaque colour drawn first after it only changes its colour. Software drivers pay for every
    // pixel of such a fill, while a clear costs them next to nothing.
    backend::RenderPassDescriptor _heldClear;
    bool _clearHeld = false;
};

} // namespace engine
