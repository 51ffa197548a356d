/*
 * Draws the scope's traces into a clipped layer each frame from the shared ScopeState: analog A
 * and B, math, four digital lines, or the XY points. The scheduled update refreshes trace data and
 * records the frame time under the state lock. visit brackets the layer's commands with scissor
 * begin and end callbacks. draw works out the framebuffer area, then drawTraces, again under the
 * lock, draws every channel with the selected one last, writes cursor values and fades the traces.
 * Each channel's vertex lists go through drawStored, which hands older lists to the faded-trace
 * raster when it exists and submits the newest through submit. submit turns vertices into layer
 * points, takes a pooled command that draw rewinds each frame, refreshes its vertex buffer only on
 * change and, when the area is known, adds a scissor limited to the trace's lit pixels.
 */
#include "app/screen/WaveformsLayer.h"

#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/MathChannel.h"
#include "app/screen/TraceGeometry.h"
#include "app/screen/TracePersistence.h"
#include "app/screen/XYView.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

namespace {

// Paths are resolved through FileUtils in init; without the waveform pair the trace programs are
// built from empty sources.
constexpr const char* kVertexShaderFile = "shaders/WaveformShader.vsh";
constexpr const char* kFragmentShaderFile = "shaders/WaveformShader.fsh";
constexpr const char* kFadedVertexShaderFile = "shaders/FadedTracesShader.vsh";
constexpr const char* kFadedFragmentShaderFile = "shaders/FadedTracesShader.fsh";
// Side of the dots and XY points in pixels, as the waveform shader draws them.
constexpr float kPointSize = 2.0f;
// Faded-raster slot of the XY points, one past the time-trace slots: 0 and 1 for A and B, 2 to 5
// for the digital lines and 6 for math, as drawAnalog and drawDigital pass them.
constexpr size_t kXYSlot = 7;
// Two floats per vertex.
constexpr uint32_t kVertexStride = 8;
// Divisions across the width of the time traces.
constexpr float kHorizontalDivisions = 10.0f;
// A vertex buffer is never made smaller than this many vertices, so most traces fit the first one.
constexpr uint32_t kMinimumVertexCapacity = 1024;
// Index of math in the channel loop of drawTraces; 0 and 1 are A and B and 2 to 5 the digital
// lines, which drawChannel maps to the draw methods.
constexpr int kMathChannel = 6;

// The newest `limit` vertices of a list of count vertices.
const float* newestVertices(const std::vector<float>& list, size_t limit, size_t& count)
{
    // Each vertex is two floats: for 5 vertices (10 floats) and a limit of 3, count is 3 and the
    // pointer starts at vertex 2. An empty list gives count 0, which the cursor code skips.
    const size_t all = list.size() / 2;
    count = std::min(all, limit);
    return list.data() + 2 * (all - count);
}

// Display samples of a roll sweep that the cursor reads; a negative setting counts as 0, which
// leaves no vertices for the cursor.
size_t rollWindow(const ScopeState& state)
{
    return static_cast<size_t>(std::max(state.deviceInfo.rollDisplaySamples, 0));
}

} // namespace

// Horizontal stretch and shift that place a held trace, captured at another timebase and trigger
// delay, on the current display. It returns the unchanged view when no trace is held, an index is
// negative or the table is empty. For 1 ms/div held and 2 ms/div shown, scale is 0.5, so the held
// trace covers half the width about the centre.
HorizontalView heldTraceView(const ScopeState& state, float width)
{
    HorizontalView view;
    const std::vector<float>& table = state.deviceInfo.timePerDivisionTable;
    const int32_t held = state.capturedTimebaseIndex.load(std::memory_order_relaxed);
    if (!state.isHeldTraceCaptured() || held < 0 || table.empty() || state.displayTimebaseIndex < 0) {
        return view;
    }
    const float heldPerDivision = readClampedTable(table, held);
    const float shownPerDivision = readClampedTable(table, state.displayTimebaseIndex);
    // A table without a usable entry leaves the trace as acquired rather than dividing by nothing.
    if (!(heldPerDivision > 0.0f) || !(shownPerDivision > 0.0f)) {
        return view;
    }
    view.scale = heldPerDivision / shownPerDivision;
    // The delay difference over the held time per division gives divisions, and width/10 turns
    // divisions into points: a 1 ms difference at 1 ms/div on a 1000-point width shifts by 100
    // points, in held-trace units before the stretch of modelOf.
    view.shift = (state.capturedTriggerDelay.load(std::memory_order_relaxed) - state.displayTriggerDelay) * width /
                 (kHorizontalDivisions * heldPerDivision);
    return view;
}

// Value of a vertex list at a screen x, inverting the stretch and shift of modelOf and assuming
// vertices spread evenly in x from the first to the last. It returns the default sample for a null
// or empty list.
CursorSample sampleUnderCursor(const float* vertices, size_t count, float cursorX, const HorizontalView& view,
                               float width)
{
    CursorSample sample;
    if (vertices == nullptr || count == 0) {
        return sample;
    }
    const float last = static_cast<float>(count - 1);
    const float x0 = vertices[0];
    const float xl = vertices[2 * (count - 1)];
    const float inverse = 1.0f / view.scale;
    // u is the fractional vertex index: with 5 vertices from x 0 to 1000, no stretch or shift and
    // the cursor at 300, u = 300·4/1000 = 1.2, so the value is 0.8 of vertex 1 plus 0.2 of vertex
    // 2. An infinite u from a zero extent is clamped below.
    float u = (cursorX * inverse + (1.0f - inverse) * width / 2.0f - view.shift - x0) * last / (xl - x0);
    // A list without extent (or a cursor at no number) reads its first vertex.
    if (std::isnan(u)) {
        u = 0.0f;
    }
    u = std::clamp(u, 0.0f, last);
    const size_t i = static_cast<size_t>(u);
    sample.index = static_cast<int32_t>(i);
    // A cursor at or past the last vertex has no right neighbour to blend with, so it reads the
    // last value.
    if (i + 1 >= count) {
        sample.value = vertices[2 * (count - 1) + 1];
        return sample;
    }
    const float f = u - static_cast<float>(i);
    sample.value = (1.0f - f) * vertices[2 * i + 1] + f * vertices[2 * (i + 1) + 1];
    return sample;
}

// Removes, in place, the inner vertices of level runs of a line strip and returns the new count;
// lists of fewer than 3 vertices come back unchanged. The first and last vertices are always kept.
// For (0,1),(1,1),(2,1),(3,5) vertex 1 lies level and between (0,1) and (2,1) and is dropped,
// vertex 2 is kept against (3,5), giving (0,1),(2,1),(3,5) and 3.
size_t dropRunInteriors(float* vertices, size_t count)
{
    if (vertices == nullptr || count < 3) {
        return count;
    }
    // Vertices 0 … kept − 1 are kept; a vertex is measured against the last of them, so a run shrinks to its ends.
    size_t kept = 1;
    for (size_t j = 1; j + 1 < count; ++j) {
        const float* before = vertices + 2 * (kept - 1);
        const float* at = vertices + 2 * j;
        const float* after = at + 2;
        const bool level = before[1] == at[1] && at[1] == after[1];
        // x must move strictly one way through the vertex, so a point where the strip turns back
        // or repeats its x is kept even on a level.
        const bool between = (before[0] < at[0] && at[0] < after[0]) || (before[0] > at[0] && at[0] > after[0]);
        if (level && between) {
            continue;
        }
        // Writes stay at or behind index j, so no vertex still to be read is overwritten.
        vertices[2 * kept] = at[0];
        vertices[2 * kept + 1] = at[1];
        ++kept;
    }
    // The last vertex has no neighbour after it and is copied unconditionally.
    vertices[2 * kept] = vertices[2 * (count - 1)];
    vertices[2 * kept + 1] = vertices[2 * (count - 1) + 1];
    return kept + 1;
}

WaveformsLayer* WaveformsLayer::create()
{
    // Uses the singleton scope state.
    return create(ScopeState::getInstance());
}

// Returns an autoreleased layer, or null when the state is null, allocation fails or init fails; a
// layer whose init failed is deleted.
WaveformsLayer* WaveformsLayer::create(ScopeState* state)
{
    if (state == nullptr) {
        engine::log("WaveformsLayer::create: no scope state");
        return nullptr;
    }
    auto* layer = new (std::nothrow) WaveformsLayer(*state);
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

WaveformsLayer::WaveformsLayer(ScopeState& state) : _state(state)
{
    // The clip callbacks capture this and run when the renderer reaches them in its queue.
    _beginClipCommand.func = [this] { beginClip(); };
    _endClipCommand.func = [this] { endClip(); };
}

WaveformsLayer::~WaveformsLayer()
{
    // Unschedules the update that init scheduled.
    unscheduleUpdate();
    // Each pooled command holds the program state newProgramState made for it in
    // createTraceCommand, released here; the commands themselves go with their unique_ptrs.
    for (PooledTrace& pooled : _traceCommands) {
        if (auto* programState = pooled.command->getPipelineDescriptor().programState) {
            programState->release();
        }
    }
}

bool WaveformsLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    // Zero until the first update, so a draw before it fades traces with a step of 0.
    _deltaTime = 0.0f;
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::string vertexPath = files->fullPathForFilename(kVertexShaderFile);
    const std::string fragmentPath = files->fullPathForFilename(kFragmentShaderFile);
    if (!vertexPath.empty() && !fragmentPath.empty()) {
        _vertexShaderSource = files->getStringFromFile(vertexPath);
        _fragmentShaderSource = files->getStringFromFile(fragmentPath);
        // Builds the program once through the program cache, so every pooled command finds it compiled.
        if (engine::backend::ProgramState* warm = newProgramState()) {
            warm->release();
        }
    } else {
        engine::log("WaveformsLayer::init: %s or %s not found; traces are drawn with empty programs", kVertexShaderFile,
                    kFragmentShaderFile);
    }
    const std::string fadedVertexPath = files->fullPathForFilename(kFadedVertexShaderFile);
    const std::string fadedFragmentPath = files->fullPathForFilename(kFadedFragmentShaderFile);
    // Without both faded shaders _faded stays null and drawStored draws each list as its own
    // command.
    if (!fadedVertexPath.empty() && !fadedFragmentPath.empty()) {
        _faded = std::make_unique<FadedTraces>(files->getStringFromFile(fadedVertexPath),
                                               files->getStringFromFile(fadedFragmentPath));
    }
    // Starts update(), which refreshes trace data every frame.
    scheduleUpdate();
    return true;
}

engine::backend::ProgramState* WaveformsLayer::newProgramState() const
{
    // Each call makes a fresh state from the stored sources; the caller owns it and must release
    // it.
    return new (std::nothrow) engine::backend::ProgramState(_vertexShaderSource, _fragmentShaderSource);
}

const engine::CustomCommand* WaveformsLayer::getTraceCommand(size_t index) const
{
    // Null for an index past the pool, which holds every command made so far, including ones
    // unused this frame.
    return index < _traceCommands.size() ? _traceCommands[index].command.get() : nullptr;
}

void WaveformsLayer::update(float dt)
{
    Node::update(dt);
    {
        // PollingLockGuard takes the same stateMutex as drawTraces, so trace data is not rewritten
        // while it is being drawn.
        PollingLockGuard lock(_state.stateMutex);
        updateTraces();
    }
    // The frame time is kept for fadeTraces in the next drawTraces.
    _deltaTime = dt;
}

void WaveformsLayer::updateTraces()
{
    // Trace updates get the layer width, the same width submit spreads time traces over.
    const float width = getContentSize().width;
    updateAnalogTraces(_state, width);
    updateDigitalTraces(_state, width);
    updateMathTrace(_state, width);
}

void WaveformsLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    // The begin command goes in before the layer and its children add theirs and the end command
    // after, so the scissor from beginClip covers everything in between at this global Z order.
    _beginClipCommand.init(_globalZOrder);
    renderer->addCommand(&_beginClipCommand);
    Layer::visit(renderer, parentTransform, parentFlags);
    _endClipCommand.init(_globalZOrder);
    renderer->addCommand(&_endClipCommand);
}

void WaveformsLayer::beginClip()
{
    if (engine::Renderer* renderer = _director->getRenderer()) {
        renderer->setScissorTest(true);
    }
    if (engine::GLView* view = _director->getOpenGLView()) {
        // In points; fadedRaster works out the same rectangle in framebuffer pixels.
        view->setScissorInPoints(_position.x, _position.y, _contentSize.width, _contentSize.height);
    }
}

void WaveformsLayer::endClip()
{
    if (engine::Renderer* renderer = _director->getRenderer()) {
        renderer->setScissorTest(false);
    }
}

void WaveformsLayer::draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t)
{
    // Rewinds the command pool so this frame reuses commands from the first one.
    _usedTraceCommands = 0;
    // _area feeds the per-trace scissors in submit; when it cannot be found they are left out and
    // only the layer clip applies.
    _areaKnown = fadedRaster(renderer, _area);
    drawTraces(renderer, transform);
}

void WaveformsLayer::drawTraces(engine::Renderer* renderer, const engine::Mat4& transform)
{
    PollingLockGuard lock(_state.stateMutex);
    const bool roll = _state.isDisplayedRollMode();
    // Display mode 1 draws the XY points instead of the time traces, and no cursor values are
    // written then.
    if (_state.common.displayMode == 1) {
        drawXYTrace(renderer, transform);
    } else {
        const HorizontalView view = heldTraceView(_state, _contentSize.width);
        const int32_t selected = _state.common.selectedChannel;
        // A selected index outside 0 to 6 draws every channel as unselected, so no trace writes
        // cursor values.
        const bool known = selected >= 0 && selected <= kMathChannel;
        // The selected channel comes last, so that it lies on top of the others.
        for (int channel = 0; channel <= kMathChannel; ++channel) {
            if (!known || channel != selected) {
                drawChannel(renderer, transform, channel, false, roll, view);
            }
        }
        if (known) {
            drawChannel(renderer, transform, selected, true, roll, view);
        }
        // Runs after the channels, so it sees the cursor values the selected channel wrote this
        // frame.
        _state.computeCursorMeasurements(view.scale, view.shift, _contentSize.width);
    }
    // Fades with the frame time of the last update.
    fadeTraces(_state, _deltaTime);
}

void WaveformsLayer::drawChannel(engine::Renderer* renderer, const engine::Mat4& transform, int channel, bool selected,
                                 bool roll, const HorizontalView& view)
{
    if (channel <= 1) {
        drawAnalog(renderer, transform, channel, selected, roll, view);
    } else if (channel < kMathChannel) {
        drawDigital(renderer, transform, channel - 2, selected, roll, view);
    } else {
        drawAnalog(renderer, transform, 2, selected, roll, view);
    }
}

void WaveformsLayer::drawAnalog(engine::Renderer* renderer, const engine::Mat4& transform, int channel, bool selected,
                                bool roll, const HorizontalView& view)
{
    // Math is channel 2 here, not 6.
    const bool math = channel == 2;
    TraceBuffer<float>& trace = math ? _state.traceMath : channel == 0 ? _state.traceA : _state.traceB;
    const uint8_t* color = math           ? _state.mathChannel.color
                           : channel == 0 ? _state.channelA.color
                                          : _state.channelB.color;
    const bool enabled = math ? _state.mathChannel.enabled != 0
                              : (channel == 0 ? _state.channelA.enabled : _state.channelB.enabled) != 0;
    // Without a volts-per-division table there is no vertical scale, so the trace is skipped.
    if (!enabled || _state.deviceInfo.voltsPerDivisionTable.empty()) {
        return;
    }
    TraceDraw draw;
    // A and B share the one range the accessory is set to; math has its own scale.
    draw.scale =
        analogPointsPerVolt(_contentSize.height, math ? _state.getVoltsPerDivisionB() : _state.getVoltsPerDivisionA());
    draw.position =
        math ? _state.mathChannel.position : (channel == 0 ? _state.channelA.position : _state.channelB.position);
    // Colour bytes 0 to 255 become 0 to 1, so 128 gives about 0.502; alpha is set per list later.
    for (int k = 0; k < 3; ++k) {
        draw.color[k] = static_cast<float>(color[k]) / 255.0f;
    }
    // Any nonzero drawStyle draws dots; zero draws a connected line.
    const engine::backend::PrimitiveType primitive = _state.common.drawStyle != 0
                                                         ? engine::backend::PrimitiveType::POINT
                                                         : engine::backend::PrimitiveType::LINE_STRIP;
    // The loop below reads trace.lives[i] for every list, and alignLives is called first with the
    // same roll flag that picks the lists.
    alignLives(trace, roll);
    const std::vector<std::vector<float>>& lists = roll ? trace.displayVertices : trace.frameVertices;
    const uint64_t* marks = trace.marksOf(roll);
    // _stored is shared by all channels and holds pointers into the trace's vectors, which stay
    // put while drawTraces holds the state lock.
    _stored.clear();
    for (size_t i = 0; i < lists.size(); ++i) {
        _stored.push_back(
            FadedTrace{lists[i].data(), lists[i].size() / 2, trace.lives[i], marks != nullptr ? marks[i] : 0});
    }
    // Slot 6 keeps math apart from A and B in the faded raster.
    drawStored(renderer, transform, view, draw, primitive, math ? 6 : static_cast<size_t>(channel), _stored);
    // A sweep still running in roll with auto trigger, before any display list exists, is drawn
    // too at its intensity; it needs at least 2 vertices (4 floats), and its x values are used as
    // stored.
    const bool running = roll && _state.common.triggerAuto != 0 && trace.displayVertices.empty() &&
                         trace.intensity > 0.0f && trace.rollVertices.size() >= 4;
    if (running) {
        draw.vertices = trace.rollVertices.data();
        draw.count = trace.rollVertices.size() / 2;
        draw.asStored = true;
        draw.color[3] = trace.intensity;
        submit(renderer, transform, view, draw, primitive);
    }

    // Only the selected trace writes cursor values, and only with the cursors on and vertical.
    if (!selected || _state.cursors.cursorsOn == 0 || _state.cursors.cursorVertical == 0) {
        return;
    }
    const float* source = nullptr;
    size_t count = 0;
    // Outside roll the cursor reads the newest frame.
    if (!roll) {
        if (!trace.frameVertices.empty()) {
            source = trace.frameVertices.back().data();
            count = trace.frameVertices.back().size() / 2;
        }
    } else {
        // In roll a fully bright running sweep is read, math only while no display list exists;
        // otherwise the newest display list is used.
        const bool useRunning =
            math ? trace.intensity >= 1.0f && trace.displayVertices.empty() : trace.intensity >= 1.0f;
        if (useRunning) {
            // A running spectrum spans the width with all of its bins.
            const bool spectrum = math && _state.mathChannel.mathFunction == static_cast<uint8_t>(MathFunction::Fft);
            source =
                newestVertices(trace.rollVertices, spectrum ? trace.rollVertices.size() : rollWindow(_state), count);
        } else if (!trace.displayVertices.empty()) {
            source = trace.displayVertices.back().data();
            count = trace.displayVertices.back().size() / 2;
        }
    }
    // A single vertex gives no extent to interpolate over.
    if (source != nullptr && count >= 2) {
        writeCursorValues(source, count, view, draw.scale, false, 0.0f, draw.position);
    }
}

void WaveformsLayer::drawDigital(engine::Renderer* renderer, const engine::Mat4& transform, int line, bool selected,
                                 bool roll, const HorizontalView& view)
{
    if (line < 0 || line > 3) {
        return;
    }
    const DigitalChannelSettings& settings = _state.digitalChannels[line];
    if (settings.enabled == 0) {
        return;
    }
    TraceBuffer<uint8_t>& trace = _state.traceDigital;
    TraceDraw draw;
    draw.digital = true;
    // All four lines share one level height, from the content height and the time zoom.
    draw.level = digitalLevelHeight(_contentSize.height, _state.common.timeZoomIndex);
    draw.position = settings.position;
    for (int k = 0; k < 3; ++k) {
        draw.color[k] = static_cast<float>(settings.color[k]) / 255.0f;
    }
    const engine::backend::PrimitiveType primitive = _state.common.drawStyle != 0
                                                         ? engine::backend::PrimitiveType::POINT
                                                         : engine::backend::PrimitiveType::LINE_STRIP;
    // Each list holds the four lines one after the other, n vertices each.
    auto block = [line](const std::vector<float>& list, size_t& count) {
        count = list.size() / 8;
        return list.data() + 2 * count * static_cast<size_t>(line);
    };
    // As for analog traces, lives are read per list below.
    alignLives(trace, roll);
    const std::vector<std::vector<float>>& lists = roll ? trace.displayVertices : trace.frameVertices;
    const uint64_t* marks = trace.marksOf(roll);
    _stored.clear();
    for (size_t i = 0; i < lists.size(); ++i) {
        size_t count = 0;
        const float* vertices = block(lists[i], count);
        _stored.push_back(FadedTrace{vertices, count, trace.lives[i], marks != nullptr ? marks[i] : 0});
    }
    drawStored(renderer, transform, view, draw, primitive, 2 + static_cast<size_t>(line), _stored);
    if (roll && _state.common.triggerAuto != 0 && trace.displayVertices.empty() && trace.intensity > 0.0f) {
        size_t count = 0;
        const float* vertices = block(trace.rollVertices, count);
        // Unlike the analog sweep, the two-vertex minimum is checked on this line's block, not on
        // the whole list.
        if (count >= 2) {
            draw.vertices = vertices;
            draw.count = count;
            draw.asStored = true;
            draw.color[3] = trace.intensity;
            submit(renderer, transform, view, draw, primitive);
        }
    }

    if (!selected || _state.cursors.cursorsOn == 0 || _state.cursors.cursorVertical == 0) {
        return;
    }
    const float* source = nullptr;
    size_t count = 0;
    if (!roll) {
        if (!trace.frameVertices.empty()) {
            source = block(trace.frameVertices.back(), count);
        }
    } else if (trace.intensity >= 1.0f) {
        size_t blockCount = 0;
        const float* start = block(trace.rollVertices, blockCount);
        count = std::min(blockCount, rollWindow(_state));
        source = start + 2 * (blockCount - count);
    } else if (!trace.displayVertices.empty()) {
        source = block(trace.displayVertices.back(), count);
    }
    if (source != nullptr && count >= 2) {
        // Digital values are placed by the level height, so the vertical scale passed is 1.
        writeCursorValues(source, count, view, 1.0f, true, draw.level, draw.position);
    }
}

void WaveformsLayer::writeCursorValues(const float* vertices, size_t count, const HorizontalView& view, float scale,
                                       bool digital, float level, float position)
{
    const float* cursorX = _state.cursors.timeCursorX();
    for (int c = 0; c < 2; ++c) {
        const CursorSample sample = sampleUnderCursor(vertices, count, cursorX[c], view, _contentSize.width);
        _state.cursorSampleIndex[c] = sample.index;
        _state.cursorTraceValues[c] = sample.value;
        // Digital: value / kDigitalHighLevel × level; analog: value × scale, the y that submit
        // draws; both plus the channel position that modelOf adds.
        _state.cursorTraceY[c] =
            digital ? sample.value / kDigitalHighLevel * level + position : sample.value * scale + position;
    }
    _state.cursorVertexCount = static_cast<int32_t>(count);
}

void WaveformsLayer::drawXYTrace(engine::Renderer* renderer, const engine::Mat4& transform)
{
    // _stored points into these local lists, which stay alive until drawStored returns.
    const std::vector<XYPointList> lists = xyPointLists(_state, _contentSize.width, _contentSize.height);
    TraceDraw draw;
    // XY points keep their own x; only the first colour component is set here, and each list's
    // alpha comes from its own value.
    draw.asStored = true;
    draw.color[0] = 1.0f;
    _stored.clear();
    for (const XYPointList& list : lists) {
        _stored.push_back(FadedTrace{list.points.data(), list.points.size() / 2, list.alpha});
    }
    // No horizontal stretch or shift applies to XY.
    drawStored(renderer, transform, HorizontalView{}, draw, engine::backend::PrimitiveType::POINT, kXYSlot, _stored);
}

void WaveformsLayer::drawStored(engine::Renderer* renderer, const engine::Mat4& transform, const HorizontalView& view,
                                TraceDraw trace, engine::backend::PrimitiveType primitive, size_t slot,
                                const std::vector<FadedTrace>& lists)
{
    const bool points = primitive == engine::backend::PrimitiveType::POINT;
    // A point list draws from one vertex; a line from two.
    const size_t fewest = points && trace.asStored ? 1 : 2;
    auto drawOwn = [&](const FadedTrace& list) {
        // Lists whose life has run out or that are too short are skipped.
        if (list.life > 0.0f && list.count >= fewest) {
            trace.vertices = list.vertices;
            trace.count = list.count;
            trace.color[3] = list.life;
            submit(renderer, transform, view, trace, primitive);
        }
    };
    FadedRaster raster;
    // With no faded renderer, or no usable raster, each list is drawn as its own command with its
    // life as alpha.
    if (lists.empty() || _faded == nullptr || !fadedRaster(renderer, raster)) {
        for (const FadedTrace& list : lists) {
            drawOwn(list);
        }
        return;
    }
    // The older lists, oldest first, then the newest on top of them.
    _fadedLists.clear();
    // Every list but the newest that has enough vertices; their life is not checked here.
    for (size_t i = 0; i + 1 < lists.size(); ++i) {
        if (lists[i].count >= fewest) {
            _fadedLists.push_back(lists[i]);
        }
    }
    if (_fadedLists.empty()) {
        // No older list: the slot is cleared, so nothing older shows for this channel.
        _faded->clear(slot);
    } else {
        // Layer points to pixels of the raster: the trace's own transform, the projection, the viewport, less the
        // raster's corner.
        engine::Mat4 viewport;
        // With a 1920-wide viewport at 0 and the raster at x 100, clip x 0 lands at 960 − 100 =
        // 860 pixels from the raster's left edge.
        engine::Mat4::createTranslation(static_cast<float>(raster.viewportX - raster.x) +
                                            static_cast<float>(raster.viewportWidth) / 2.0f,
                                        static_cast<float>(raster.viewportY - raster.y) +
                                            static_cast<float>(raster.viewportHeight) / 2.0f,
                                        0.0f, &viewport);
        engine::Mat4 half;
        engine::Mat4::createScale(static_cast<float>(raster.viewportWidth) / 2.0f,
                                  static_cast<float>(raster.viewportHeight) / 2.0f, 1.0f, &half);
        const engine::Mat4 toPixels = viewport * half *
                                      _director->getMatrix(engine::Director::MatrixStackType::PROJECTION) *
                                      modelOf(transform, view, trace.position);
        FadedPlacement placement;
        std::copy(std::begin(toPixels.m), std::end(toPixels.m), placement.toPixels.begin());
        placement.width = _contentSize.width;
        placement.asStored = trace.asStored;
        placement.scale = trace.scale;
        placement.digital = trace.digital;
        placement.level = trace.level;
        // Point size only matters for dots; lines get 0.
        placement.pointSize = points ? kPointSize : 0.0f;
        // The newest is drawn next at full strength (its life held at 1) over the same pixels as any older list
        // with its vertices; at a lower life (a fading roll sweep) the older ones show through it.
        const FadedTrace& newest = lists.back();
        const bool opaque = newest.life >= 1.0f && newest.count >= fewest;
        _faded->draw(renderer, _globalZOrder, slot, raster, placement, _fadedLists, trace.color,
                     opaque ? &newest : nullptr);
    }
    // The newest list is submitted as its own command over the raster, subject to the life and
    // length checks.
    drawOwn(lists.back());
}

bool WaveformsLayer::fadedRaster(engine::Renderer* renderer, FadedRaster& raster) const
{
    // Fills in the renderer's viewport and the layer's rectangle in framebuffer pixels; false when
    // the view or renderer is missing or either rectangle has no area.
    engine::GLView* view = _director->getOpenGLView();
    if (view == nullptr || renderer == nullptr) {
        return false;
    }
    unsigned int width = 0;
    unsigned int height = 0;
    renderer->getViewPort(&raster.viewportX, &raster.viewportY, &width, &height);
    raster.viewportWidth = static_cast<int>(width);
    raster.viewportHeight = static_cast<int>(height);
    // The scissor rectangle of the trace area, as beginClip sets it.
    const engine::Rect& port = view->getViewPortRect();
    // Points times the view scale plus the viewport origin, truncated toward zero: at scale 2 and
    // origin 0, x 50 becomes pixel 100.
    raster.x = static_cast<int>(_position.x * view->getScaleX() + port.origin.x);
    raster.y = static_cast<int>(_position.y * view->getScaleY() + port.origin.y);
    raster.width = static_cast<int>(_contentSize.width * view->getScaleX());
    raster.height = static_cast<int>(_contentSize.height * view->getScaleY());
    return raster.viewportWidth > 0 && raster.viewportHeight > 0 && raster.width > 0 && raster.height > 0;
}

engine::Mat4 WaveformsLayer::modelOf(const engine::Mat4& transform, const HorizontalView& view, float position) const
{
    // Stretched about the horizontal centre, moved by the shift, raised to the channel's position.
    const float s = view.scale;
    const float width = _contentSize.width;
    engine::Mat4 scale;
    engine::Mat4::createScale(s, 1.0f, 1.0f, &scale);
    engine::Mat4 translation;
    // The translation applies first, giving x' = s·x + (1 − s)·w/2 + s·shift, so without a shift
    // the centre w/2 stays put. With s = 0.5 and w = 1000, x 0 goes to 250 and x 1000 to 750.
    engine::Mat4::createTranslation((1.0f / s - 1.0f) * width / 2.0f + view.shift, position, 0.0f, &translation);
    return transform * scale * translation;
}

void WaveformsLayer::submit(engine::Renderer* renderer, const engine::Mat4& transform, const HorizontalView& view,
                            const TraceDraw& trace, engine::backend::PrimitiveType primitive)
{
    PooledTrace* pooled = nextTraceCommand();
    // No command means the allocation failed, and the trace is skipped this frame.
    if (pooled == nullptr) {
        return;
    }
    engine::CustomCommand* command = pooled->command.get();
    const size_t n = trace.count;
    _scratch.resize(2 * n);
    const float width = _contentSize.width;
    // Computed x spreads vertices evenly: 5 vertices on 1000 points give step 250 and x 0, 250,
    // 500, 750, 1000; one vertex sits at 0.
    const float step = n > 1 ? width / static_cast<float>(n - 1) : 0.0f;
    for (size_t j = 0; j < n; ++j) {
        const float y = trace.vertices[2 * j + 1];
        _scratch[2 * j] = trace.asStored ? trace.vertices[2 * j] : static_cast<float>(j) * step;
        // Digital y is a level, the level height for any positive value and 0 otherwise. Analog y
        // is scaled to points; the channel position comes from modelOf.
        _scratch[2 * j + 1] = trace.digital ? (y > 0.0f ? trace.level : 0.0f) : y * trace.scale;
    }
    // Only line strips lose level-run interiors; dots keep every vertex.
    const size_t drawn =
        primitive == engine::backend::PrimitiveType::LINE_STRIP ? dropRunInteriors(_scratch.data(), n) : n;
    _scratch.resize(2 * drawn);

    command->init(_globalZOrder, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    command->setPrimitiveType(primitive);
    const auto vertexCount = static_cast<uint32_t>(drawn);
    if (command->getVertexBuffer() == nullptr || command->getVertexCapacity() < vertexCount) {
        // A new buffer holds at least 1024 vertices, and written is cleared so the new buffer is
        // always filled below.
        command->createVertexBuffer(kVertexStride, std::max(vertexCount, kMinimumVertexCapacity),
                                    engine::backend::BufferUsage::DYNAMIC);
        pooled->written.clear();
    }
    // A command mostly draws the same trace as in the last frame, and a steady or stopped trace has the same
    // vertices: the buffer already holds them.
    if (command->getVertexBuffer() != nullptr && pooled->written != _scratch) {
        // Byte count is vertexCount × 8.
        command->updateVertexBuffer(_scratch.data(), vertexCount * kVertexStride);
        pooled->written = _scratch;
    }
    command->setVertexDrawInfo(0, vertexCount);

    const engine::Mat4 model = modelOf(transform, view, trace.position);
    const engine::Mat4 mvp = _director->getMatrix(engine::Director::MatrixStackType::PROJECTION) * model;
    // A command without a program state is left without these uniforms.
    if (engine::backend::ProgramState* programState = command->getPipelineDescriptor().programState) {
        programState->setUniform(programState->getUniformLocation("u_MVPMatrix"), mvp.m, sizeof(mvp.m));
        programState->setUniform(programState->getUniformLocation("u_color"), trace.color, sizeof(trace.color));
    }
    // Only with a known area does the trace get its own scissor command, queued just before it.
    if (_areaKnown) {
        // Clip space to window pixels over the viewport.
        engine::Mat4 viewport;
        engine::Mat4::createTranslation(static_cast<float>(_area.viewportX) +
                                            static_cast<float>(_area.viewportWidth) / 2.0f,
                                        static_cast<float>(_area.viewportY) +
                                            static_cast<float>(_area.viewportHeight) / 2.0f,
                                        0.0f, &viewport);
        engine::Mat4 half;
        engine::Mat4::createScale(static_cast<float>(_area.viewportWidth) / 2.0f,
                                  static_cast<float>(_area.viewportHeight) / 2.0f, 1.0f, &half);
        const engine::Mat4 toPixels = viewport * half * mvp;
        std::array<float, 16> matrix{};
        std::copy(std::begin(toPixels.m), std::end(toPixels.m), matrix.begin());
        // The scissor box is the trace's lit pixels, widened by the point size for dots, inside
        // the layer area.
        pooled->box = litPixelBox(_scratch.data(), drawn, matrix,
                                  primitive == engine::backend::PrimitiveType::POINT ? kPointSize : 0.0f,
                                  PixelBox{_area.x, _area.y, _area.width, _area.height});
        // The scissor callback reads box when the renderer runs it, so it sees the box written
        // just above.
        pooled->scissor->init(_globalZOrder);
        renderer->addCommand(pooled->scissor.get());
    }
    renderer->addCommand(command);
}

WaveformsLayer::PooledTrace* WaveformsLayer::nextTraceCommand()
{
    // Hands out the next pooled command, growing the pool by one when all are in use; the pool
    // never shrinks.
    if (_usedTraceCommands >= _traceCommands.size()) {
        std::unique_ptr<engine::CustomCommand> command = createTraceCommand();
        if (command == nullptr) {
            engine::log("WaveformsLayer::nextTraceCommand: cannot allocate a trace command");
            return nullptr;
        }
        auto scissor = std::make_unique<engine::CallbackCommand>();
        const size_t index = _traceCommands.size();
        // The callback captures the index, not a pointer, because push_back may move the
        // PooledTrace entries; the commands themselves stay put behind their unique_ptrs, so the
        // renderer's pointers to them remain valid.
        scissor->func = [this, index] {
            const PixelBox& box = _traceCommands[index].box;
            if (engine::Renderer* renderer = _director->getRenderer()) {
                renderer->setScissorRect(static_cast<float>(box.x), static_cast<float>(box.y),
                                         static_cast<float>(box.width), static_cast<float>(box.height));
            }
        };
        _traceCommands.push_back(PooledTrace{std::move(command), {}, std::move(scissor), {}});
    }
    // The returned pointer is only valid until the pool grows again.
    return &_traceCommands[_usedTraceCommands++];
}

std::unique_ptr<engine::CustomCommand> WaveformsLayer::createTraceCommand() const
{
    // Builds a command with its own program state, drawing arrays of two-float positions; null
    // only when the command cannot be allocated.
    std::unique_ptr<engine::CustomCommand> command(new (std::nothrow) engine::CustomCommand());
    if (command == nullptr) {
        return nullptr;
    }
    engine::PipelineDescriptor& pipeline = command->getPipelineDescriptor();
    pipeline.programState = newProgramState();
    command->setDrawType(engine::CustomCommand::DrawType::ARRAY);
    command->setPrimitiveType(engine::backend::PrimitiveType::LINE_STRIP);
    command->init(_globalZOrder, engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // The a_position attribute is bound only when the program exists and has it; the stride is set
    // either way.
    if (pipeline.programState != nullptr && pipeline.programState->getProgram() != nullptr) {
        const auto attributes = pipeline.programState->getProgram()->getActiveAttributes();
        const auto position = attributes.find("a_position");
        if (position != attributes.end()) {
            pipeline.vertexLayout.setAttribute("a_position", position->second.location,
                                               engine::backend::VertexFormat::FLOAT2, 0, false);
        }
    }
    pipeline.vertexLayout.setLayout(kVertexStride);
    return command;
}
