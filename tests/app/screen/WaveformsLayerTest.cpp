// The waveform layer's arithmetic without a window: the view of a held trace and the values under the cursors.
#include "app/screen/WaveformsLayer.h"

#include "app/screen/ScreenTestState.h"

#include <gtest/gtest.h>

#include <limits>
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

} // namespace
