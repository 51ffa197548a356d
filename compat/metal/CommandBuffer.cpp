/*
 * Records encoder work as commands in a CommandList and runs them on the GL thread in the order
 * its CommandQueue gives. The queue, a friend, calls startExecuting when the buffer reaches its
 * head. That runs the deferred commands, and from then on run executes each new command at once.
 * complete presents the drawables, waits on a GL fence and hands the handlers to the completion
 * thread. Command storage and render passes move between buffers through the queue's spare lists.
 * surfaceFromStart_ and onlySurface_ track whether the snapshot and limited-drawing shortcuts
 * still apply, and replacing_ and limitPicture_ change how recorded commands run.
 */
#include "compat/metal/CommandBuffer.h"

#include "compat/metal/BlitCommandEncoder.h"
#include "compat/metal/CommandQueue.h"
#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"
#include "compat/metal/MetalLayer.h"
#include "compat/metal/RenderCommandEncoder.h"
#include "compat/metal/RenderPass.h"
#include "compat/metal/SurfaceSnapshot.h"
#include "compat/metal/Texture.h"

namespace compat::mtl {

CommandBuffer::CommandBuffer(std::shared_ptr<CommandQueue> queue, std::shared_ptr<GlContext> context)
    : queue_(std::move(queue)), context_(std::move(context))
{
    // Takes the room a previous buffer left in the queue's spare list; the queue keeps this
    // buffer's empty list in exchange.
    deferred_.swap(queue_->spareCommands_);
}

void CommandBuffer::recycleCommands(CommandList& commands)
{
    commands.clear();
    // Only the larger list becomes the spare, so the spare keeps the most storage seen. Example: a
    // list of three 32 KiB blocks replaces a one-block spare, while a smaller list stays with this
    // buffer.
    if (commands.reservedBytes() > queue_->spareCommands_.reservedBytes()) {
        commands.swap(queue_->spareCommands_);
    }
}

RenderPass* CommandBuffer::newPass()
{
    auto& spare = queue_->sparePasses_;
    if (spare.empty()) {
        // Each pass has its own heap allocation, so the RenderPass pointer handed to an encoder
        // stays valid while passes_ grows.
        passes_.push_back(std::make_unique<std::optional<RenderPass>>());
    } else {
        passes_.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    // emplace builds a fresh RenderPass in the reused optional.
    return &passes_.back()->emplace(*context_);
}

CommandBuffer::~CommandBuffer()
{
    // Tells the queue that this enqueued buffer will never commit.
    if (enqueued_ && !committed_) {
        queue_->abandoned(this);
    }
}

void CommandBuffer::enqueue()
{
    // A repeated enqueue is ignored, so the buffer takes only one place in the queue.
    if (enqueued_) {
        return;
    }
    enqueued_ = true;
    queue_->enqueue(this);
}

void CommandBuffer::unhold()
{
    if (!held_) {
        return;
    }
    held_ = false;
    // Only an enqueued buffer has a place in the queue that could have waited on the hold.
    if (enqueued_) {
        queue_->advance();
    }
}

void CommandBuffer::discardRecorded()
{
    // held() turns false once executing_ is set, so commands that already ran cannot be dropped.
    if (!held()) {
        logFailure("discardRecorded", "the buffer is not held; its commands already executed");
        return;
    }
    recycleCommands(deferred_);
    drawables_.clear();
    // Handlers and retained objects are kept. replacing_ is reset because the dropped replacement
    // command would have been the one to clear it.
    replacing_ = false;
}

void CommandBuffer::commit()
{
    if (!context_->onGlThread()) {
        logFailure("commit", "called off the thread that owns the OpenGL context");
        return;
    }
    if (committed_) {
        logFailure("commit", "the command buffer was already committed");
        return;
    }
    if (encoderOpen_) {
        logFailure("commit", "an encoder was still open; it is ended here");
        encoderOpen_ = false;
    }
    // The hold is cleared before enqueueing, so committed work never waits for an unhold.
    held_ = false;
    enqueue();
    committed_ = true;
    queue_->committed(this);
}

void CommandBuffer::addCompletedHandler(std::function<void()> handler)
{
    if (committed_) {
        logFailure("addCompletedHandler", "the command buffer was already committed");
        return;
    }
    handlers_.push_back(std::move(handler));
}

void CommandBuffer::presentDrawable(const std::shared_ptr<Drawable>& drawable)
{
    if (committed_ || drawable == nullptr) {
        logFailure("presentDrawable", committed_ ? "the command buffer was already committed" : "no drawable");
        return;
    }
    drawables_.push_back(drawable);
}

bool CommandBuffer::beginEncoder(const char* operation)
{
    if (!context_->onGlThread()) {
        logFailure(operation, "called off the thread that owns the OpenGL context");
        return false;
    }
    if (committed_) {
        logFailure(operation, "the command buffer was already committed");
        return false;
    }
    // Nothing is ended here; encoderOpen_ simply stays true.
    if (encoderOpen_) {
        logFailure(operation, "the previous encoder was not ended; it is ended here");
    }
    encoderOpen_ = true;
    return true;
}

std::shared_ptr<RenderCommandEncoder>
CommandBuffer::renderCommandEncoderWithDescriptor(const RenderPassDescriptor& descriptor)
{
    if (!beginEncoder("renderCommandEncoderWithDescriptor")) {
        return nullptr;
    }
    const auto& color = descriptor.colorAttachments[0];
    const bool intoSurface = color.texture != nullptr && color.texture->isWindowSurface();
    // A depth or stencil clear still runs where the snapshot stands in; draws that test against them would not.
    drawsNeedDepthStencil_ =
        descriptor.depthAttachment.texture != nullptr || descriptor.stencilAttachment.texture != nullptr;
    // The first encoder decides the starting state, and later passes can only reset it. Example:
    // pass 1 clears the window and pass 2 loads the window, so both fields stay set. If pass 2
    // instead draws into an offscreen texture, both fields reset for good.
    if (!anyEncoder_) {
        surfaceFromStart_ = intoSurface && color.loadAction == LoadAction::Clear ? color.texture : nullptr;
        onlySurface_ = intoSurface ? color.texture : nullptr;
    } else {
        if (!intoSurface || color.texture != surfaceFromStart_) {
            surfaceFromStart_.reset();
        }
        if (!intoSurface || color.texture != onlySurface_) {
            onlySurface_.reset();
        }
    }
    anyEncoder_ = true;
    RenderPass* raw = newPass();
    // replacing_ and limitPicture_ are read when the command runs, so a later
    // replaceRecordedDrawing or limitDrawing still changes how this pass begins.
    run([this, raw, descriptor] {
        const ScissorRect* limit = limitPicture_ != nullptr ? &limit_ : nullptr;
        if (!replacing_) {
            raw->begin(descriptor, limit);
            return;
        }
        RenderPassDescriptor kept = descriptor;
        kept.colorAttachments[0].loadAction = LoadAction::Load; // the snapshot stands for what the clear began
        raw->begin(kept, limit);
    });
    // The encoder gets a raw pointer; passes_ owns the pass until complete.
    return std::make_shared<RenderCommandEncoder>(shared_from_this(), raw);
}

std::shared_ptr<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    if (!beginEncoder("blitCommandEncoder")) {
        return nullptr;
    }
    anyEncoder_ = true;
    // Any blit turns off both shortcuts for the rest of the buffer.
    surfaceFromStart_.reset();
    onlySurface_.reset();
    return std::make_shared<BlitCommandEncoder>(shared_from_this());
}

bool CommandBuffer::snapshotSurface(std::shared_ptr<SurfaceSnapshot>& snapshot)
{
    // After completion, run drops commands, so a snapshot recorded then would never be taken.
    if (surfaceFromStart_ == nullptr || completed_ || committed_) {
        return false;
    }
    if (snapshot == nullptr) {
        snapshot = std::make_shared<SurfaceSnapshot>(context_);
    }
    // A recorded snapshot makes every later limitDrawing call fail.
    surfaceSnapshotRecorded_ = true;
    run([snapshot, surface = surfaceFromStart_] { snapshot->take(*surface); });
    return true;
}

bool CommandBuffer::keepSurface(const std::shared_ptr<Texture>& surface, std::shared_ptr<SurfaceSnapshot>& picture,
                                const ScissorRect* rect)
{
    if (surface == nullptr || !surface->isWindowSurface() || completed_ || committed_) {
        return false;
    }
    if (picture == nullptr) {
        picture = std::make_shared<SurfaceSnapshot>(context_);
    }
    if (surface->keepsPresentedPicture()) {
        // Presenting copies from the back buffer and leaves it as it was: it keeps the picture itself.
        run([picture, surface] { picture->standForWindow(*surface); });
    } else if (rect != nullptr) {
        run([picture, surface, rect = *rect] { picture->take(*surface, rect); });
    } else {
        run([picture, surface] { picture->take(*surface); });
    }
    return true;
}

bool CommandBuffer::limitDrawing(const ScissorRect& rect, const std::shared_ptr<SurfaceSnapshot>& picture)
{
    // limitPicture_ already set means this call fails, so only one limit applies per buffer.
    if (onlySurface_ == nullptr || picture == nullptr || !held() || surfaceSnapshotRecorded_ ||
        limitPicture_ != nullptr || !picture->holds(onlySurface_->width(), onlySurface_->height())) {
        return false;
    }
    limitPicture_ = picture;
    limit_ = rect;
    return true;
}

bool CommandBuffer::replaceRecordedDrawing(const std::shared_ptr<SurfaceSnapshot>& snapshot)
{
    // replacing_ means a replacement is still pending; a second one is refused until the first
    // runs.
    if (surfaceFromStart_ == nullptr || snapshot == nullptr || !held() || replacing_ ||
        !snapshot->holds(surfaceFromStart_->width(), surfaceFromStart_->height())) {
        return false;
    }
    replacing_ = true;
    run([this, snapshot, surface = surfaceFromStart_] {
        // Clearing replacing_ as this command runs lets draws recorded after it execute, while
        // those recorded before it were skipped.
        replacing_ = false;
        if (!(limitPicture_ != nullptr ? snapshot->restore(*surface, limit_) : snapshot->restore(*surface))) {
            logFailure("replaceRecordedDrawing", "the snapshot no longer fits the window; its part is missing");
        }
    });
    return true;
}

void CommandBuffer::startExecuting()
{
    executing_ = true;
    // The limit picture is restored before any deferred command runs, as limitDrawing requires.
    if (limitPicture_ != nullptr && !limitPicture_->restore(*onlySurface_)) {
        logFailure("limitDrawing", "the kept picture no longer fits the window; only the changed part is drawn");
    }
    CommandList deferred;
    deferred.swap(deferred_);
    // Once the local list has run, its storage goes back to the queue.
    executedCommands_ = executedCommands_ || !deferred.empty();
    deferred.runAll();
    recycleCommands(deferred);
}

void CommandBuffer::complete()
{
    // A frame drawn only where it differs changed nothing outside that rectangle.
    for (const auto& drawable : drawables_) {
        drawable->present(limitPicture_ != nullptr ? &limit_ : nullptr);
    }
    // Everything above is submitted; wait until GL has executed it, as Metal calls handlers after the GPU finished.
    // A buffer that gave GL nothing has nothing to wait for: the buffers before it completed after their own work.
    if (executedCommands_ || !drawables_.empty()) {
        // The fence follows the presents, so waiting on it also covers them.
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (fence != nullptr) {
            GLenum result = GL_TIMEOUT_EXPIRED;
            while (result == GL_TIMEOUT_EXPIRED) {
                // Waits in one-second steps until the fence signals or the wait fails.
                result = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
            }
            if (result == GL_WAIT_FAILED) {
                logFailure("commit", "waiting for the GL fence failed");
            }
            glDeleteSync(fence);
        } else {
            // If no fence could be made, glFinish blocks until GL has finished instead.
            glFinish();
        }
    }
    // With completed_ set, run drops commands from any encoder still held, so none reaches the
    // resources released below.
    completed_ = true;
    // Resources are released here, on the GL thread, before the handlers leave for the completion thread.
    drawables_.clear();
    retained_.clear();
    deferred_.clear();
    // Each pass is destroyed and its allocation is handed to the queue for the next buffer.
    for (auto& pass : passes_) {
        pass->reset();
        queue_->sparePasses_.push_back(std::move(pass));
    }
    passes_.clear();
    context_->collectGarbage();
    if (!handlers_.empty()) {
        context_->completionThread().post([handlers = std::move(handlers_)]() {
            for (const auto& handler : handlers) {
                handler();
            }
        });
        // Clearing leaves handlers_ empty in a defined state after the move.
        handlers_.clear();
    }
}

} // namespace compat::mtl
