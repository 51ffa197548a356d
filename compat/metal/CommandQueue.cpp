/*
 * Hands out command buffers on the GL thread and completes them strictly in the order they were
 * enqueued. Buffers report enqueue, commit and abandonment through the friend calls, and each
 * report re-runs advance. advance starts the head buffer unless it is held, and pops and completes
 * it only once it is committed. Committed entries keep an owning reference to their buffer until
 * it is popped, so the buffer outlives its own complete().
 */
#include "compat/metal/CommandQueue.h"

#include "compat/metal/CommandBuffer.h"
#include "compat/metal/GlContext.h"
#include "compat/metal/Log.h"
#include "compat/metal/RenderPass.h"

#include <algorithm>

namespace compat::mtl {

CommandQueue::CommandQueue(std::shared_ptr<GlContext> context) : context_(std::move(context)) {}

CommandQueue::~CommandQueue() = default;

std::shared_ptr<CommandBuffer> CommandQueue::commandBuffer()
{
    if (!context_->onGlThread()) {
        logFailure("commandBuffer", "called off the thread that owns the OpenGL context");
        return nullptr;
    }
    // shared_from_this needs the queue itself to be owned by a shared_ptr, as
    // Device::newCommandQueue makes it.
    return std::make_shared<CommandBuffer>(shared_from_this(), context_);
}

void CommandQueue::enqueue(CommandBuffer* buffer)
{
    // An entry starts with no owning reference; the queue takes ownership only at commit.
    order_.push_back(Entry{buffer, nullptr});
    advance();
}

void CommandQueue::committed(CommandBuffer* buffer)
{
    const auto entry = std::find_if(order_.begin(), order_.end(), [&](const Entry& e) { return e.buffer == buffer; });
    if (entry != order_.end()) {
        // From here on the queue keeps the buffer alive even if the caller drops its last
        // reference.
        entry->keptUntilComplete = buffer->shared_from_this();
    }
    advance();
}

void CommandQueue::abandoned(CommandBuffer* buffer)
{
    // Enqueued but destroyed before commit: it must not hold back the buffers behind it.
    const auto entry = std::find_if(order_.begin(), order_.end(), [&](const Entry& e) { return e.buffer == buffer; });
    if (entry != order_.end()) {
        order_.erase(entry);
        advance();
    }
}

void CommandQueue::advance()
{
    if (advancing_) {
        return; // completing a buffer may release others; the running loop picks them up
    }
    advancing_ = true;
    while (!order_.empty()) {
        CommandBuffer* head = order_.front().buffer;
        // A buffer starts executing only once it reaches the head and is not held; a held head
        // ends the loop without starting.
        if (!head->executing_) {
            if (head->held_) {
                break;
            }
            head->startExecuting();
        }
        // An executing but uncommitted head blocks every buffer behind it, even ones already
        // committed.
        if (!head->committed_) {
            break;
        }
        // The reference is moved out before the pop so the buffer stays alive through complete(),
        // while order_ no longer lists it.
        std::shared_ptr<CommandBuffer> keep = std::move(order_.front().keptUntilComplete);
        order_.pop_front();
        head->complete();
    }
    advancing_ = false;
}

} // namespace compat::mtl
