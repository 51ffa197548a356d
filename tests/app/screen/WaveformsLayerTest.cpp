// The waveform layer without a window: the view of a held trace, the values under the cursors, and the trace
// commands' vertex buffers on the recording backend.
#include "app/screen/WaveformsLayer.h"

#include "app/screen/ScreenTestState.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Scene.h"

#include "support/FakeGLView.h"
#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

using screen_test::kWidth;
using screen_test::makeState;

namespace {

// n vertices evenly over the width with the given levels.
std::vector<float> evenly(const std::vector<float>& levels, float width = kWidth)
{
    std::vector<float> vertices;
    const float last = static_cast<float>(levels.size() - 1);
    for (size_t j = 0; j < levels.size(); ++j) {
        vertices.push_back(static_cast<float>(j) * width / last);
        vertices.push_back(levels[j]);
    }
    return vertices;
}

TEST(WaveformsLayer, HeldTraceViewScalesByTheTimebasesAndShiftsByTheDelays)
{
    // Table: 1, 0.5, 0.2, 0.1 s, 1 ms, 0.1 ms, 10 µs per division.
    struct Case
    {
        const char* name;
        bool held;
        int32_t captured, shown;
        float capturedDelay, shownDelay;
        float scale, shift;
    };
    const Case cases[] = {
        {"not held", false, 4, 5, 0.0f, 0.0f, 1.0f, 0.0f},
        {"held at 1 ms/div, viewed at 0.1 ms/div", true, 4, 5, 0.0f, 0.0f, 10.0f, 0.0f},
        {"held at 1 s/div, viewed at 0.5 s/div", true, 0, 1, 0.0f, 0.0f, 2.0f, 0.0f},
        {"viewed slower: shrunk", true, 1, 0, 0.0f, 0.0f, 0.5f, 0.0f},
        {"delay moved by one division", true, 4, 4, 1e-3f, 0.0f, 1.0f, kWidth / 10.0f},
        {"delay moved back by half a division", true, 4, 4, 0.0f, 0.5e-3f, 1.0f, -kWidth / 20.0f},
        {"no captured index", true, -1, 5, 1e-3f, 0.0f, 1.0f, 0.0f},
        {"no display index", true, 4, -1, 1e-3f, 0.0f, 1.0f, 0.0f},
        {"indexes past the table read its last entry", true, 40, 6, 0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        state->heldTraceCaptured = c.held ? 1 : 0;
        state->capturedTimebaseIndex = c.captured;
        state->displayTimebaseIndex = c.shown;
        state->capturedTriggerDelay = c.capturedDelay;
        state->displayTriggerDelay = c.shownDelay;
        const HorizontalView view = heldTraceView(*state, kWidth);
        EXPECT_FLOAT_EQ(c.scale, view.scale);
        EXPECT_NEAR(c.shift, view.shift, 1e-3f);
    }

    // A table without a usable time/div leaves the trace as acquired.
    auto state = makeState();
    state->deviceInfo.timePerDivisionTable = {0.0f, 1e-3f};
    state->heldTraceCaptured = 1;
    state->capturedTimebaseIndex = 1;
    state->displayTimebaseIndex = 0;
    const HorizontalView view = heldTraceView(*state, kWidth);
    EXPECT_EQ(1.0f, view.scale);
    EXPECT_EQ(0.0f, view.shift);
    state->deviceInfo.timePerDivisionTable.clear();
    EXPECT_EQ(1.0f, heldTraceView(*state, kWidth).scale);
}

TEST(WaveformsLayer, ValuesUnderTheCursorsAreInterpolatedAndClamped)
{
    // Five vertices 0, 10, 20, 30, 40 V across the width: one vertex every quarter.
    const std::vector<float> ramp = evenly({0.0f, 10.0f, 20.0f, 30.0f, 40.0f});
    const float quarter = kWidth / 4.0f;
    struct Case
    {
        const char* name;
        float cursorX;
        HorizontalView view;
        int32_t index;
        float value;
    };
    const Case cases[] = {
        {"on a vertex", quarter, {}, 1, 10.0f},
        {"between two vertices", 1.5f * quarter, {}, 1, 15.0f},
        {"three quarters of the way", 2.75f * quarter, {}, 2, 27.5f},
        {"at the left edge", 0.0f, {}, 0, 0.0f},
        {"at the right edge: the last vertex", kWidth, {}, 4, 40.0f},
        {"left of the trace: clamped to the first vertex", -50.0f, {}, 0, 0.0f},
        {"right of the trace: clamped to the last vertex", kWidth + 50.0f, {}, 4, 40.0f},
        // Stretched twice about the centre: the centre stays, a quarter of the width from it reads an eighth.
        {"zoomed, at the centre", kWidth / 2.0f, {2.0f, 0.0f}, 2, 20.0f},
        {"zoomed, a quarter right of the centre", 0.75f * kWidth, {2.0f, 0.0f}, 2, 25.0f},
        // Shifted right by a quarter: what was at the first quarter now lies at the centre.
        {"shifted", kWidth / 2.0f, {1.0f, quarter}, 1, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CursorSample sample = sampleUnderCursor(ramp.data(), 5, c.cursorX, c.view, kWidth);
        EXPECT_EQ(c.index, sample.index);
        EXPECT_NEAR(c.value, sample.value, 1e-3f);
    }

    // A right-aligned running sweep: the stored x of its ends, not the width, span the vertices.
    std::vector<float> sweep = {kWidth / 2.0f, 1.0f, kWidth, 3.0f};
    EXPECT_NEAR(2.0f, sampleUnderCursor(sweep.data(), 2, 0.75f * kWidth, {}, kWidth).value, 1e-5f);
    EXPECT_EQ(1.0f, sampleUnderCursor(sweep.data(), 2, 0.0f, {}, kWidth).value);

    // A list without extent, or a cursor at no number, reads the first vertex.
    std::vector<float> point = {5.0f, 7.0f, 5.0f, 9.0f};
    EXPECT_EQ(7.0f, sampleUnderCursor(point.data(), 2, 5.0f, {}, kWidth).value);
    EXPECT_EQ(0, sampleUnderCursor(ramp.data(), 5, std::numeric_limits<float>::quiet_NaN(), {}, kWidth).index);
}

TEST(WaveformsLayer, LevelRunsShrinkToTheirEnds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<float> in;
        std::vector<float> out;
    };
    const Case cases[] = {
        {"a steady line: its two ends", {0, 5, 1, 5, 2, 5, 3, 5}, {0, 5, 3, 5}},
        {"runs between steps keep the vertices at the steps",
         {0, 0, 1, 0, 2, 0, 3, 10, 4, 10, 5, 10, 6, 0},
         {0, 0, 2, 0, 3, 10, 5, 10, 6, 0}},
        {"no run: unchanged", {0, 1, 1, 2, 2, 1, 3, 2}, {0, 1, 1, 2, 2, 1, 3, 2}},
        {"leftwards runs shrink too", {3, 4, 2, 4, 1, 4, 0, 4}, {3, 4, 0, 4}},
        // A vertex that turns back along the level is a pixel the strip lights again: kept.
        {"turning back along the level", {0, 4, 2, 4, 1, 4, 3, 4}, {0, 4, 2, 4, 1, 4, 3, 4}},
        {"a vertex at no number and its neighbours stay",
         {0, 4, 1, 4, 2, nan, 3, 4, 4, 4},
         {0, 4, 1, 4, 2, nan, 3, 4, 4, 4}},
        {"two vertices", {0, 4, 1, 4}, {0, 4, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> vertices = c.in;
        const size_t left = dropRunInteriors(vertices.data(), vertices.size() / 2);
        ASSERT_EQ(c.out.size() / 2, left);
        for (size_t i = 0; i < c.out.size(); ++i) {
            if (std::isnan(c.out[i])) {
                EXPECT_TRUE(std::isnan(vertices[i])) << i;
            } else {
                EXPECT_EQ(c.out[i], vertices[i]) << i;
            }
        }
    }
}

TEST(WaveformsLayer, TraceBufferIsKeptAndWrittenOnlyWhenItsVerticesChange)
{
    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    auto state = makeState();
    state->common.persistenceTime = 2.0f;
    state->channelB.enabled = 0;
    for (DigitalChannelSettings& line : state->digitalChannels) {
        line.enabled = 0;
    }
    state->mathChannel.enabled = 0;
    engine::Director* director = engine::Director::getInstance();
    testsupport::FakeGLView* view = testsupport::FakeGLView::create(nullptr);
    view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    director->setOpenGLView(view);
    engine::Scene* scene = engine::Scene::create();
    WaveformsLayer* layer = WaveformsLayer::create(state.get());
    ASSERT_NE(layer, nullptr);
    layer->setContentSize(engine::Size(kWidth, screen_test::kHeight));
    scene->addChild(layer);
    director->runWithScene(scene);

    // Only this trace is shown: the one before is taken away first.
    auto show = [&](const std::vector<float>& frame) {
        std::lock_guard lock(state->stateMutex);
        state->resetTraces();
        state->traceA.frames.push_back(frame);
        state->traceA.dirty = 1;
    };
    auto vertices = [](const testsupport::RecordingBuffer* buffer, size_t count) {
        std::vector<float> out(2 * count);
        std::memcpy(out.data(), buffer->contents.data(), out.size() * sizeof(float));
        return out;
    };
    const std::vector<float> first = screen_test::sine(1000, 2.0, 1.5f);
    show(first);
    for (int i = 0; i < 2; ++i) {
        director->mainLoop(1.0f / 60.0f);
    }
    ASSERT_EQ(1u, layer->getUsedTraceCommands());
    const auto* buffer = static_cast<const testsupport::RecordingBuffer*>(layer->getTraceCommand(0)->getVertexBuffer());
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(1u, buffer->updates.size());
    EXPECT_EQ(1000u, layer->getTraceCommand(0)->getVertexDrawCount());
    const std::vector<float> written = vertices(buffer, 1000);

    // Frames that draw the same trace (it only fades) keep the buffer and write nothing.
    for (int i = 0; i < 3; ++i) {
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(buffer, layer->getTraceCommand(0)->getVertexBuffer());
        EXPECT_EQ(1u, buffer->updates.size());
    }

    // A trace of as many vertices, twice as high: the same buffer, written once with the new vertices.
    std::vector<float> twice = first;
    for (float& value : twice) {
        value *= 2.0f;
    }
    show(twice);
    for (int i = 0; i < 2; ++i) {
        director->mainLoop(1.0f / 60.0f);
    }
    ASSERT_EQ(1u, layer->getUsedTraceCommands());
    EXPECT_EQ(buffer, layer->getTraceCommand(0)->getVertexBuffer());
    ASSERT_EQ(2u, buffer->updates.size());
    EXPECT_EQ(0u, buffer->updates.back().first);
    EXPECT_EQ(1000u * 8u, buffer->updates.back().second);
    const std::vector<float> rewritten = vertices(buffer, 1000);
    size_t doubled = 0;
    for (size_t j = 0; j < 1000; ++j) {
        EXPECT_EQ(written[2 * j], rewritten[2 * j]) << j;
        doubled += rewritten[2 * j + 1] == 2.0f * written[2 * j + 1] ? 1 : 0;
    }
    EXPECT_EQ(1000u, doubled);
    EXPECT_NE(written, rewritten);

    director->end();
    director->mainLoop();
}

} // namespace
