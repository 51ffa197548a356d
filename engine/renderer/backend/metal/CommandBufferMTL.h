// Records one frame at a time into a Metal command buffer through one render command encoder at a time, keeps at
// most three frames queued or executing on the GPU, uploads each draw's uniforms and textures, presents the
// window's drawable and reads finished frames back. Main thread only; completed handlers run on the completion
// thread.
//
// A frame that would draw exactly what the last presented frame drew is neither drawn nor presented: the window
// already shows it. So is a frame whose draws all match the presented frame's though its calls differ: the frame
// after one that wrote new vertices or changed a texture binds the same contents without writing them again (a
// texture is signed by the version of its contents, a buffer read without writing by what the presented frame
// left in it); such a frame is left out only when it writes no buffer and changes no texture. Every call of the frame and every buffer write in it is added to the frame's signature; while
// the signature still matches the presented frame's, the recorded GPU work is held back (buffer writes included,
// in their order). At the first difference, at a change of a texture the held work binds or of anything else the
// signature does not cover, or at a pass into a texture, the held work runs and the frame draws as usual; a texture
// changed before the held work binds it is signed as changed where the frame binds it. A frame that ends matching is
// dropped, its buffer writes applied.
//
// The start of a frame that stays the same while its end changes (the clear and the graticule under moving traces)
// is drawn once: when held frames have twice in a row first differed at the same point, after the same draws, the
// window's picture at that point is copied into a snapshot. A later held frame that matches through that point
// leaves out its colour clears and those draws and gets the snapshot copied into the window in their place; every
// other command (depth and stencil clears, state, buffer writes, uniforms) still runs. A presented frame that was not
// held through that point (drawn whatever its signature, or differing earlier, a resize among others) drops the
// snapshot: only held frames show that the start is unchanged.
//
// A frame that differs from the presented one only in draws cut to scissor rectangles is drawn only there. Every
// draw is recorded with the state it draws with, its own signature bytes and the buffer writes it reads; a held
// frame that differs stays held to its end. Its draws are compared with the presented frame's in place; when the
// passes or draw counts differ, or a draw without scissor differs in place (a draw that came or went moves the later
// ones), they are matched from both ends instead, each draw known by the encoder it draws in, and both frames must
// open the same encoders (where clears run). When every draw that differs or is left unmatched (in its state or
// bytes, or reading a buffer written otherwise or a texture changed) is scissored, the damage is the bounding box of
// those scissor rectangles, in both frames. The window's picture, kept at the end of every presented frame, is
// copied back first and the frame's clears and draws are cut to the damage (a start copied from its snapshot too):
// outside it every draw is the presented frame's, in the same order, so are the pixels. Anything else (a differing
// or unmatched draw without scissor, other encoders, a pass into a texture, a texture changed after the held work
// bound it, a frame that takes the start's snapshot) runs the held work and draws the whole frame.
#pragma once

#include "engine/renderer/backend/CommandBuffer.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace compat::mtl {
class Buffer;
class CommandBuffer;
class CommandQueue;
class DepthStencilState;
class RenderCommandEncoder;
class SurfaceSnapshot;
class Texture;
} // namespace compat::mtl

namespace engine::backend {

class DeviceMTL;
class RenderPipelineMTL;

// A counting semaphore that completed handlers signal from their own thread.
class FrameSemaphore
{
public:
    explicit FrameSemaphore(int count) : _count(count) {}
    // Blocks while no count is left.
    void wait();
    // Any thread.
    void signal();
    int available() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    int _count;
};

class CommandBufferMTL : public CommandBuffer
{
public:
    static constexpr int kMaxFramesInFlight = 3;

    explicit CommandBufferMTL(DeviceMTL* device);
    ~CommandBufferMTL() override;

    void beginFrame() override;
    void beginRenderPass(const RenderPassDescriptor& descriptor) override;
    void setRenderPipeline(RenderPipeline* renderPipeline) override;
    void setViewport(int x, int y, unsigned int width, unsigned int height) override;
    void setCullMode(CullMode mode) override;
    void setWinding(Winding winding) override;
    void setVertexBuffer(unsigned int index, Buffer* buffer) override;
    void setProgramState(ProgramState* programState) override;
    void setIndexBuffer(Buffer* buffer) override;
    void drawArrays(PrimitiveType primitiveType, unsigned int start, unsigned int count) override;
    void drawElements(PrimitiveType primitiveType, IndexFormat indexType, unsigned int count,
                      unsigned int offset) override;
    void endRenderPass() override;
    void endFrame() override;
    void setLineWidth(float) override {}
    void setScissorRect(bool isEnabled, float x, float y, float width, float height) override;
    void setDepthStencilState(DepthStencilState* depthStencilState) override;
    // The frame being recorded (or, between frames, the next one) is read back once it executed: the pixels reach
    // the callback on the completion thread, RGBA, top row first.
    void captureScreen(CaptureCallback callback) override;
    bool getDrawableTarget(uint32_t* width, uint32_t* height, PixelFormat* format) override;

    // Frames that may still be begun without waiting for the GPU.
    int getAvailableFrameSlots() const { return _frameBoundarySemaphore->available(); }
    // The texture of the drawable the last endFrame presented.
    const std::shared_ptr<compat::mtl::Texture>& getDrawableTexture() const { return _drawableTexture; }
    uint32_t getRenderTargetWidth() const { return _renderTargetWidth; }
    uint32_t getRenderTargetHeight() const { return _renderTargetHeight; }
    // Frames dropped because they matched the frame on screen, since the command buffer was made.
    uint64_t getSkippedFrameCount() const { return _skippedFrames; }
    // Snapshots of a frame's settled start taken, and presented frames whose start was copied from one.
    uint64_t getStartSnapshotCount() const { return _startSnapshots; }
    uint64_t getReusedStartCount() const { return _reusedStarts; }
    // On by default; off, every frame draws its start (and the snapshot is freed).
    void setStartSnapshotsEnabled(bool enabled);
    // Presented frames drawn only where they differ from the frame before.
    uint64_t getDamageLimitedCount() const { return _damageLimited; }
    // On by default; off, every frame that differs is drawn whole (and the kept picture is freed).
    void setDamageLimitEnabled(bool enabled);

    // The contents of a texture (or anything else the signature does not cover) are about to change, or be read:
    // the frame being recorded runs its held work and is drawn; between frames, the next frame is drawn.
    static void contentWillChange();
    // The contents of this texture are about to change. While the frame's held work has not bound it, the work
    // stays held and the frame's later binds of the texture sign the change, so that only draws that sample it
    // differ from the frame on screen; otherwise as contentWillChange().
    static void contentWillChange(const compat::mtl::Texture* texture);
    // Writes bytes into a buffer in the order of the frame's GPU work; answers false when the caller writes them
    // itself at once.
    // The buffer is named by the id of its BufferMTL: a dynamic buffer writes a different copy each frame, and
    // draws read only what the frame wrote.
    static bool writeBuffer(uint64_t bufferId, const std::shared_ptr<compat::mtl::Buffer>& buffer, uint32_t offset,
                            const void* data, uint32_t size);

private:
    struct HeldWrite;

    // A rectangle of target pixels, row 0 at the top, as the encoder's scissor takes it.
    struct Box
    {
        uint32_t x = 0;
        uint32_t y = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        bool operator==(const Box&) const = default;
    };
    // What a draw draws with besides its own bytes: the state set since its encoder began.
    struct DrawState
    {
        uint32_t pass = 0;
        const void* pipeline = nullptr;
        int64_t viewport[4] = {};
        uint32_t cullMode = 0;
        uint32_t winding = 0;
        uint64_t vertexBuffer = 0;
        uint64_t indexBuffer = 0;
        uint32_t scissorSet = 0; // 0 not set, 1 off, 2 on
        Box scissor;
        uint32_t depthStencil[17] = {};
        bool operator==(const DrawState&) const = default;
    };
    struct DrawRecord
    {
        DrawState state;
        // The draw's own signature bytes: its call, uniforms, textures and stencil references.
        std::size_t begin = 0;
        std::size_t end = 0;
        // Writes to its vertex and index buffers before it in the frame.
        uint32_t vertexWrites = 0;
        uint32_t indexWrites = 0;
    };
    struct PassRecord
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        // Whether it began a new encoder (its clears run, the state starts anew) or went on with the last one.
        bool opened = false;
    };
    struct WriteRecord
    {
        uint64_t buffer = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // What a frame drew, over its signature.
    struct FrameRecord
    {
        std::vector<PassRecord> passes;
        std::vector<DrawRecord> draws;
        std::vector<WriteRecord> writes;
        // (buffer, index into writes) in buffer order, each buffer's writes in frame order; made when presented.
        std::vector<std::pair<uint64_t, uint32_t>> writesByBuffer;
        void clear();
    };
    // A buffer written in this frame: its writes so far and the first that differs from the presented frame's.
    struct BufferTrack
    {
        uint64_t buffer = 0;
        uint32_t writes = 0;
        uint32_t firstDifferent = UINT32_MAX;
    };

    void sign(const void* bytes, std::size_t size);
    template <typename T> void signValue(const T& value) { sign(&value, sizeof value); }
    void signOperation(uint8_t operation) { signValue(operation); }
    // Lets the held work execute; the frame is drawn.
    void runHeldWork();
    // The frame first differed at signature byte `at`: its held work has run; snapshots its start when settled.
    void differedAt(std::size_t at);
    void dropStartSnapshot();
    // The frame no longer matches the presented one from byte `at`: held on when it may still be drawn limited.
    void stopMatching(std::size_t at);
    // Keeps the frame from being drawn limited; its held work runs.
    void drawWhole();
    BufferTrack& track(uint64_t buffer);
    uint32_t presentedWrites(uint64_t buffer) const;
    bool sameBytes(std::size_t begin, std::size_t end, std::size_t presentedBegin, std::size_t presentedEnd) const;
    void recordPass(std::size_t begin, bool opened);
    void recordWrite(uint64_t buffer, std::size_t begin);
    void recordDraw(std::size_t begin);
    bool readsSameBuffer(uint64_t buffer, uint32_t writes, uint32_t presentedWrites);
    void addDamage(const Box& box);
    // Matches the frame's draws to the presented frame's from both ends; true when the two frames open the same
    // encoders and every draw between the matched ends is scissored, their scissors making the damage.
    bool alignDraws();
    Box scissorBox(float x, float y, float width, float height) const;
    std::shared_ptr<compat::mtl::RenderCommandEncoder> openRenderEncoder(const RenderPassDescriptor& descriptor);
    void prepareDrawing();
    void uploadUniforms();
    void bindTextures();
    void signTexture(const compat::mtl::Texture* texture);
    void encodeCaptures(const std::shared_ptr<compat::mtl::Texture>& drawableTexture);

    std::shared_ptr<compat::mtl::CommandBuffer> _mtlCommandBuffer;
    std::shared_ptr<compat::mtl::CommandQueue> _mtlCommandQueue;
    std::shared_ptr<compat::mtl::RenderCommandEncoder> _mtlRenderEncoder;
    std::shared_ptr<compat::mtl::Buffer> _mtlIndexBuffer;
    std::shared_ptr<compat::mtl::Texture> _drawableTexture;
    RenderPipelineMTL* _renderPipelineMTL = nullptr;
    ProgramState* _programState = nullptr;
    std::shared_ptr<compat::mtl::DepthStencilState> _mtlDepthStencilState;
    uint32_t _renderTargetWidth = 0;
    uint32_t _renderTargetHeight = 0;
    std::shared_ptr<FrameSemaphore> _frameBoundarySemaphore;
    RenderPassDescriptor _prevRenderPassDescriptor;
    std::vector<CaptureCallback> _captureCallbacks;

    // This frame's signature so far, and the presented frame's (valid when every change of that frame came before
    // its first draw, so that its signature alone says what it drew).
    std::vector<uint8_t> _signature;
    std::vector<uint8_t> _presentedSignature;
    bool _signatureValid = false;
    bool _presentedSignatureValid = false;
    // Whether the frame's GPU work is still held back, and whether the frame must be drawn whatever its signature.
    bool _holding = false;
    bool _mustDraw = true;
    uint32_t _drawsRecorded = 0;
    std::vector<std::shared_ptr<HeldWrite>> _heldWrites;
    uint64_t _skippedFrames = 0;
    // Textures the held work binds, and textures changed since the presented frame with the number of their last
    // change (unique in the process, so that no other frame signs it); a frame left out keeps them for the next.
    std::vector<const compat::mtl::Texture*> _boundWhileHolding;
    std::vector<std::pair<const compat::mtl::Texture*, uint64_t>> _changedTextures;

    // Where a held frame first differed from the presented one: signature bytes that matched, and draws recorded.
    struct Difference
    {
        bool found = false;
        std::size_t at = 0;
        uint32_t draws = 0;
        bool operator==(const Difference&) const = default;
    };
    Difference _difference;
    Difference _presentedDifference;
    // Whether the frame began held, and how many signature bytes were signed while it was.
    bool _beganHeld = false;
    std::size_t _heldThrough = 0;
    // The settled start: its picture, signature and draws; and whether this frame's start is drawn from it.
    bool _startSnapshotsEnabled = true;
    std::shared_ptr<compat::mtl::SurfaceSnapshot> _startSnapshot;
    std::vector<uint8_t> _startSignature;
    uint32_t _startDraws = 0;
    bool _startReplaced = false;
    uint64_t _startSnapshots = 0;
    uint64_t _reusedStarts = 0;

    // Whether the signature still matches the presented frame's, and whether the frame, held past its first
    // difference, may still be drawn only where it differs.
    bool _matching = false;
    bool _limiting = false;
    // Whether a pass or draw did not match its like in the presented frame in place: the draws are matched from
    // both ends when the frame ends.
    bool _aligning = false;
    DrawState _state;
    // The depth-stencil state the next draw applies (its first value says whether there is one).
    uint32_t _depthStencilValues[17] = {};
    uint32_t _passes = 0;
    bool _passDepthStencil = false;
    bool _drawsWithoutDepthStencil = true;
    FrameRecord _record;
    FrameRecord _presentedRecord;
    std::vector<BufferTrack> _bufferTracks;
    bool _hasDamage = false;
    Box _damage;
    // The picture the last presented frame left in the window.
    bool _damageLimitEnabled = true;
    std::shared_ptr<compat::mtl::SurfaceSnapshot> _presentedPicture;
    bool _presentedPictureValid = false;
    uint64_t _damageLimited = 0;
};

} // namespace engine::backend
