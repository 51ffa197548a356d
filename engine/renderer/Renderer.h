// The renderer as the director drives it: frames, a clear, the draw of the queued commands and draw counts.
#pragma once

#include "engine/renderer/backend/Types.h"
#include "engine/util/Color.h"

#include <cstdint>

namespace engine {

// What a clear touches.
enum class ClearFlag : uint8_t {
    NONE = 0,
    COLOR = 1,
    DEPTH = 2,
    STENCIL = 4,
    ALL = 7,
};

class Renderer
{
public:
    virtual ~Renderer() = default;

    // Makes the first vertex and index buffers and the command buffer; done each time a window view is attached.
    virtual void init() = 0;
    virtual void beginFrame() = 0;
    // Queues, at the global order, a command that sets what the render pass clears and to which values.
    virtual void clear(ClearFlag flags, const Color4F& color, float depth, uint32_t stencil, float globalOrder) = 0;
    // Sorts the queues, draws every queued command in order and empties the queues.
    virtual void render() = 0;
    // Submits the frame for display and rewinds the per-frame buffers.
    virtual void endFrame() = 0;
    // Batches and vertices drawn since the counts were last cleared.
    virtual uint32_t getDrawnBatches() const = 0;
    virtual uint32_t getDrawnVertices() const = 0;
    virtual void clearDrawStats() = 0;
    virtual void setDepthTest(bool enabled) = 0;
    virtual void setDepthCompareFunction(backend::CompareFunction function) = 0;
    // The viewport of the draws that follow, in drawable pixels.
    virtual void setViewPort(int x, int y, unsigned int width, unsigned int height) = 0;
};

} // namespace engine
