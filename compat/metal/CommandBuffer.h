// A command buffer: encoders record into it, and its commands execute on the GL thread in the queue's enqueue order.
// A buffer executes as it is encoded once it is at the head of its queue (enqueued, every buffer enqueued before it
// completed); until then its commands wait. Commit completes it: a GL fence is waited for, its drawables are
// presented, and its completed handlers run on the device's completion thread, never on the GL thread.
#pragma once

#include "compat/metal/CommandList.h"
#include "compat/metal/Types.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace compat::mtl {

class BlitCommandEncoder;
class CommandQueue;
class Drawable;
class GlContext;
class RenderCommandEncoder;
class RenderPass;
class SurfaceSnapshot;
class Texture;
struct RenderPassDescriptor;

class CommandBuffer : public std::enable_shared_from_this<CommandBuffer>
{
public:
    CommandBuffer(std::shared_ptr<CommandQueue> queue, std::shared_ptr<GlContext> context);
    ~CommandBuffer();
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    // Reserves the buffer's place in its queue's execution order.
    void enqueue();
    // While held, a buffer at the head of its queue keeps its commands waiting instead of executing them; commit
    // or an unhold lets them run. This lets a recorder decide at the end whether the recorded work is needed.
    void hold() { held_ = true; }
    void unhold();
    bool held() const { return held_ && !executing_; }
    // Drops the commands and drawables recorded so far without executing them; only while held.
    void discardRecorded();
    // Ends recording (enqueueing first when needed). GL thread.
    void commit();
    // Runs on the completion thread after the buffer's commands have executed, in the order added.
    void addCompletedHandler(std::function<void()> handler);
    // Shows the drawable's texture in its layer's window once the buffer's commands have executed.
    void presentDrawable(const std::shared_ptr<Drawable>& drawable);

    // Null (with a log line) after commit or off the GL thread; an encoder still open is ended first (logged).
    std::shared_ptr<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor);
    std::shared_ptr<BlitCommandEncoder> blitCommandEncoder();

    // A frame's settled start drawn once (SurfaceSnapshot.h). Both answer false, and do nothing, unless the work
    // recorded so far alone makes the window's colour: every pass into the window surface, the first clearing its
    // colour, no draw in a pass with depth or stencil attachments (their clears still run), and no blit.
    // Copies the window's picture, as the work recorded so far leaves it, into the snapshot (made when null) once
    // that work has executed.
    bool snapshotSurface(std::shared_ptr<SurfaceSnapshot>& snapshot);
    // Only while held, with a snapshot of the surface's size: when the held work executes, its colour clears and
    // draws recorded so far are left out (every other command still runs, so later draws find the same state) and
    // the snapshot is copied into the window in their place, before any draw recorded later.
    bool replaceRecordedDrawing(const std::shared_ptr<SurfaceSnapshot>& snapshot);
    // A frame drawn only where it differs from the last presented one. Keeps the window's picture, as the work
    // recorded so far leaves it, in `picture` once that work has executed (made when null); with `rect`, only that
    // rectangle (the rest of the picture is the window's already). A surface that keeps its presented picture
    // itself is not copied: the picture stands for it. False when the surface is not the window's.
    bool keepSurface(const std::shared_ptr<Texture>& surface, std::shared_ptr<SurfaceSnapshot>& picture,
                     const ScissorRect* rect = nullptr);
    // Only while held, when every encoder so far is a render pass into one window surface, no draw in a pass with
    // depth or stencil attachments (their clears run whole), no surface snapshot was recorded and the picture is of the surface's size: when the held work
    // executes, the picture is copied into the window first, then every colour clear and draw (and a start copied
    // from a snapshot) is cut to the rectangle (target pixels, row 0 at the top), draws wholly outside it left out;
    // the drawable presents only that rectangle.
    bool limitDrawing(const ScissorRect& rect, const std::shared_ptr<SurfaceSnapshot>& picture);
    // Draws recorded into the buffer so far.
    uint32_t recordedDraws() const { return recordedDraws_; }

    // For the encoders: run the command now when the buffer is executing, otherwise when it starts to.
    template <typename Command> void run(Command&& command)
    {
        if (completed_) {
            return; // an encoder used after its buffer completed draws nothing
        }
        if (executing_) {
            executedCommands_ = true;
            command();
        } else {
            deferred_.push(std::forward<Command>(command));
        }
    }
    // As run, for a command called with a copy of the bytes as they are now: (const uint8_t*, size_t).
    template <typename Command> void runWithBytes(const void* bytes, size_t length, Command&& command)
    {
        if (completed_) {
            return;
        }
        if (executing_) {
            executedCommands_ = true;
            command(static_cast<const uint8_t*>(bytes), length);
        } else {
            deferred_.pushWithBytes(bytes, length, std::forward<Command>(command));
        }
    }
    // A draw: counted, and left out when it executes before a replacement point (replaceRecordedDrawing).
    template <typename Command> void runDraw(Command&& command)
    {
        ++recordedDraws_;
        if (drawsNeedDepthStencil_) {
            surfaceFromStart_.reset();
            onlySurface_.reset();
        }
        run([this, command = std::forward<Command>(command)]() mutable {
            if (!replacing_) {
                command();
            }
        });
    }
    bool executing() const { return executing_; }
    GlContext& context() { return *context_; }
    // Keeps an object alive until the buffer completes.
    void retain(std::shared_ptr<void> object) { retained_.push_back(std::move(object)); }
    void encoderEnded() { encoderOpen_ = false; }

private:
    friend class CommandQueue;

    bool beginEncoder(const char* operation);
    void startExecuting(); // the queue made it the head
    void complete();       // committed and at the head: finish and hand the handlers over
    // Empties a command list run or dropped and gives its room to the queue's next buffer. GL thread.
    void recycleCommands(CommandList& commands);
    // A new pass, in room a completed buffer gave back when there is some; it lives until the buffer completes.
    RenderPass* newPass();

    std::shared_ptr<CommandQueue> queue_;
    std::shared_ptr<GlContext> context_;
    bool enqueued_ = false;
    bool committed_ = false;
    bool executing_ = false;
    bool held_ = false;
    bool completed_ = false;
    bool encoderOpen_ = false;
    CommandList deferred_;
    // Whether any recorded command ran: a buffer whose commands were all dropped, presenting nothing, gave GL no
    // work to wait for.
    bool executedCommands_ = false;
    std::vector<std::function<void()>> handlers_;
    std::vector<std::shared_ptr<Drawable>> drawables_;
    std::vector<std::shared_ptr<void>> retained_;
    std::vector<std::unique_ptr<std::optional<RenderPass>>> passes_;
    // The window surface every pass recorded so far drew into, as snapshotSurface asks; null otherwise.
    std::shared_ptr<Texture> surfaceFromStart_;
    bool anyEncoder_ = false;
    bool drawsNeedDepthStencil_ = false;
    uint32_t recordedDraws_ = 0;
    // Commands recorded before the replacement point execute without their clears and draws.
    bool replacing_ = false;
    // The window surface every encoder so far drew into, no draw with depth or stencil, as limitDrawing asks.
    std::shared_ptr<Texture> onlySurface_;
    bool surfaceSnapshotRecorded_ = false;
    // Set by limitDrawing: the picture restored before the held work, and the rectangle its drawing is cut to.
    std::shared_ptr<SurfaceSnapshot> limitPicture_;
    ScissorRect limit_;
};

} // namespace compat::mtl
