// The layer of the trace area: every frame it turns the scope state's new samples into vertex lists, and when the
// scene is drawn it queues the visible traces (A, B, D1 to D4 and math, the selected channel last; or A against B
// in the XY view), writes where the selected trace crosses the vertical cursors and fades older traces. Within a
// channel the older, fading traces are blended into one picture (FadedTraces) queued before the newest trace, which
// is drawn on its own; without the picture's shaders every trace is its own draw. Every draw is cut to the pixels it
// can light within the trace area, so that a frame is drawn again only around what changed. Geometry is in the
// layer's own points, (0, 0) at its lower left corner. Main thread only.
#pragma once

#include "app/screen/FadedTraces.h"
#include "app/screen/TraceGeometry.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/scene/Layer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ScopeState;

namespace engine::backend {
class ProgramState;
}

// How a stopped trace is shown while it is zoomed or moved: x lands at width/2 + scale × (x − width/2) + scale ×
// shift.
struct HorizontalView
{
    float scale = 1.0f;
    float shift = 0.0f;
};

// The view of the displayed trace: the captured time/div over the one chosen since, and the captured delay minus
// the chosen one in points, while a held trace is captured and both indexes are set; otherwise scale 1 and shift 0.
// The caller holds the scope-state mutex (the device tables).
HorizontalView heldTraceView(const ScopeState& state, float width);

// The value of a trace under a cursor at layer x, for a vertex list of count vertices (x, y pairs) drawn with the
// view over a layer of the width: the fractional vertex index, clamped to the list, interpolated between its two
// neighbours.
struct CursorSample
{
    int32_t index = 0;
    float value = 0.0f;
};
CursorSample sampleUnderCursor(const float* vertices, size_t count, float cursorX, const HorizontalView& view,
                               float width);

// Drops from a line strip of count vertices (x, y pairs, in place) every vertex that lies inside a level run: the
// same y as both neighbours and x strictly between theirs. A strip lights the pixels its segments leave, so a run
// drawn as one segment lights what its pieces lit, for far fewer segments to set up (a steady digital line is two
// vertices). Returns the vertices left.
size_t dropRunInteriors(float* vertices, size_t count);

class WaveformsLayer : public engine::Layer
{
public:
    // Over the application's scope state.
    static WaveformsLayer* create();
    // Over a state that outlives the layer.
    static WaveformsLayer* create(ScopeState* state);

    ~WaveformsLayer() override;
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    void update(float dt) override;
    bool init() override;

    // The conversions of update without taking the lock; the caller holds it.
    void updateTraces();
    // A new program state of the waveform shaders (one reference, the caller's); null when none can be made.
    engine::backend::ProgramState* newProgramState() const;

    // The pool of trace commands, and how many of them the last draw used.
    size_t getTraceCommandCount() const { return _traceCommands.size(); }
    uint32_t getUsedTraceCommands() const { return _usedTraceCommands; }
    const engine::CustomCommand* getTraceCommand(size_t index) const;
    float getDeltaTime() const { return _deltaTime; }
    // The older traces blended into one picture per channel; null when its shaders were not found (every trace is
    // then drawn on its own).
    const FadedTraces* getFadedTraces() const { return _faded.get(); }
    const std::string& getVertexShaderSource() const { return _vertexShaderSource; }

protected:
    explicit WaveformsLayer(ScopeState& state);

private:
    // One list to draw: `count` vertices starting at `vertices`; laid out evenly across the width unless `asStored`.
    struct TraceDraw
    {
        const float* vertices = nullptr;
        size_t count = 0;
        bool asStored = false;
        // Stored y to layer points: y × scale, or (y > 0 ? level : 0) for a digital line.
        float scale = 1.0f;
        bool digital = false;
        float level = 0.0f;
        float position = 0.0f;
        float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    };

    void drawTraces(engine::Renderer* renderer, const engine::Mat4& transform);
    void drawChannel(engine::Renderer* renderer, const engine::Mat4& transform, int channel, bool selected, bool roll,
                     const HorizontalView& view);
    void drawAnalog(engine::Renderer* renderer, const engine::Mat4& transform, int channel, bool selected, bool roll,
                    const HorizontalView& view);
    void drawDigital(engine::Renderer* renderer, const engine::Mat4& transform, int line, bool selected, bool roll,
                     const HorizontalView& view);
    void drawXYTrace(engine::Renderer* renderer, const engine::Mat4& transform);
    // Writes the values under both vertical cursors from count vertices, scaled to layer points like the trace.
    void writeCursorValues(const float* vertices, size_t count, const HorizontalView& view, float scale, bool digital,
                           float level, float position);
    void submit(engine::Renderer* renderer, const engine::Mat4& transform, const HorizontalView& view,
                const TraceDraw& trace, engine::backend::PrimitiveType primitive);
    // The stored lists of one slot (FadedTraces' numbering), oldest first: all but the newest blended into the
    // slot's faded picture, the newest drawn on its own. `trace` gives the colour and the placement.
    void drawStored(engine::Renderer* renderer, const engine::Mat4& transform, const HorizontalView& view,
                    TraceDraw trace, engine::backend::PrimitiveType primitive, size_t slot,
                    const std::vector<FadedTrace>& lists);
    // The trace area in window pixels and the viewport; false when there is no view to ask.
    bool fadedRaster(engine::Renderer* renderer, FadedRaster& raster) const;
    // The model transform of a trace drawn with the view.
    engine::Mat4 modelOf(const engine::Mat4& transform, const HorizontalView& view, float position) const;
    // A command of the pool and the vertices its buffer holds, so that a trace that did not change since the last
    // frame is not written again.
    struct PooledTrace
    {
        std::unique_ptr<engine::CustomCommand> command;
        std::vector<float> written;
        // Sets the scissor to the pixels the trace can light before the command draws.
        std::unique_ptr<engine::CallbackCommand> scissor;
        PixelBox box;
    };

    // The next command of the pool, made when the pool is used up; null when one cannot be made.
    PooledTrace* nextTraceCommand();
    std::unique_ptr<engine::CustomCommand> createTraceCommand() const;
    void beginClip();
    void endClip();

    ScopeState& _state;
    uint32_t _usedTraceCommands = 0;
    std::string _vertexShaderSource;
    std::string _fragmentShaderSource;
    float _deltaTime = 0.0f;
    std::vector<PooledTrace> _traceCommands;
    engine::CallbackCommand _beginClipCommand;
    engine::CallbackCommand _endClipCommand;
    // Vertex bytes of the draw being queued; kept from draw to draw.
    std::vector<float> _scratch;
    std::unique_ptr<FadedTraces> _faded;
    // The lists of the slot being drawn; kept from draw to draw.
    std::vector<FadedTrace> _stored;
    std::vector<FadedTrace> _fadedLists;
    // The trace area and the viewport in window pixels for the draw being queued; unknown without a view.
    FadedRaster _area;
    bool _areaKnown = false;
};
