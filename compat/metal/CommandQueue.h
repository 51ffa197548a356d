// A queue of command buffers that execute one after another in the order they were enqueued.
#pragma once

#include "compat/metal/CommandList.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace compat::mtl {

class CommandBuffer;
class GlContext;
class RenderPass;

class CommandQueue : public std::enable_shared_from_this<CommandQueue>
{
public:
    explicit CommandQueue(std::shared_ptr<GlContext> context);
    ~CommandQueue();

    // Null (with a log line) off the GL thread.
    std::shared_ptr<CommandBuffer> commandBuffer();

private:
    friend class CommandBuffer;

    struct Entry
    {
        CommandBuffer* buffer;
        std::shared_ptr<CommandBuffer> keptUntilComplete; // set at commit, as the queue owns committed work
    };

    void enqueue(CommandBuffer* buffer);
    void committed(CommandBuffer* buffer);
    void abandoned(CommandBuffer* buffer);
    void advance();

    std::shared_ptr<GlContext> context_;
    std::deque<Entry> order_;
    bool advancing_ = false;
    // Empty, with the room of the largest command list run so far: a new buffer records into it, so that a frame's
    // thousands of commands do not grow a fresh list every frame.
    CommandList spareCommands_;
    // Room for render passes of completed buffers, so that a pass does not cost a large allocation each frame.
    std::vector<std::unique_ptr<std::optional<RenderPass>>> sparePasses_;
};

} // namespace compat::mtl
