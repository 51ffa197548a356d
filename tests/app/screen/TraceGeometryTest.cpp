#include "app/screen/TraceGeometry.h"

#include "app/screen/ScreenTestState.h"
#include "app/screen/TraceCoverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace screen_test;

TEST(TraceGeometry, ShortFramesAreSplinedAndLongOnesDrawnStraight)
{
    struct Case
    {
        const char* name;
        size_t samples;
        size_t vertices;
    };
    const Case cases[] = {
        {"no samples", 0, 0},       {"one sample", 1, 0},          {"two samples", 2, 5},
        {"first generation", 240, 957}, {"at the limit", 400, 1597}, {"one above the limit", 401, 401},
        {"second generation", 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = sine(c.samples, 3.0, 1.5f);
        const std::vector<float> vertices = frameVertices(samples.data(), samples.size(), kWidth);
        ASSERT_EQ(vertices.size(), 2 * c.vertices);
        if (c.vertices == 0) {
            continue;
        }
        EXPECT_EQ(vertices[0], 0.0f);
        EXPECT_FLOAT_EQ(vertices[vertices.size() - 2], kWidth);
        // Every sample is a vertex: each one in a polyline, every fourth one in a spline.
        const size_t stride = c.samples > kSplineSampleLimit ? 1 : kSplinePointsPerInterval;
        for (size_t j = 0; j < c.samples; ++j) {
            ASSERT_NEAR(vertices[2 * stride * j + 1], samples[j], 1e-5f) << "sample " << j;
            ASSERT_NEAR(vertices[2 * stride * j], j * kWidth / (c.samples - 1), 1e-3f) << "sample " << j;
        }
    }
}

TEST(TraceGeometry, TwoSamplesMakeAStraightLineOfFiveVertices)
{
    const float samples[] = {1.0f, 3.0f};
    const std::vector<float> vertices = splineVertices(samples, 2, 100.0f);
    const std::vector<float> expected = {0.0f, 1.0f, 25.0f, 1.5f, 50.0f, 2.0f, 75.0f, 2.5f, 100.0f, 3.0f};
    ASSERT_EQ(vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(vertices[i], expected[i]) << i;
    }
}

TEST(TraceGeometry, OvershootingSegmentsAreDrawnStraight)
{
    // The middle segment's cubic rises to about 1.02 V on its way from 1 V down to 0.9 V: more than a tenth of
    // its fall above its higher end.
    const float overshoot[] = {0.0f, 1.0f, 0.9f, 10.0f};
    std::vector<float> y = levels(splineVertices(overshoot, 4, 300.0f));
    ASSERT_EQ(y.size(), 13u);
    EXPECT_NEAR(y[5], 0.975f, 1e-6f);
    EXPECT_NEAR(y[6], 0.95f, 1e-6f);
    EXPECT_NEAR(y[7], 0.925f, 1e-6f);
    // The outer segments keep their cubics: they are not the straight lines between their ends.
    EXPECT_GT(std::fabs(y[2] - 0.5f), 0.05f);
    EXPECT_GT(std::fabs(y[10] - 5.45f), 0.5f);
    EXPECT_FLOAT_EQ(y[12], 10.0f);

    // A step between flat stretches keeps every cubic: the rise stays within its ends, and the flat segments keep a
    // small ripple.
    const float step[] = {0.0f, 0.0f, 1.0f, 1.0f};
    y = levels(splineVertices(step, 4, 300.0f));
    ASSERT_EQ(y.size(), 13u);
    for (size_t i = 4; i <= 8; ++i) {
        EXPECT_GE(y[i], 0.0f) << i;
        EXPECT_LE(y[i], 1.0f) << i;
    }
    EXPECT_NE(y[2], 0.0f);
    EXPECT_LT(std::fabs(y[2]), 0.08f);
    EXPECT_NE(y[10], 1.0f);
    EXPECT_LT(std::fabs(y[10] - 1.0f), 0.08f);
}

TEST(TraceGeometry, ClippingBitsMarkSamplesAtTheRangeLimits)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        size_t samples;
        float special;
        int32_t rangeIndex;
        uint8_t flags;
    };
    // Range 0 of channel A reports -10 V to 10 V; range 1 reports -5 V to 5 V.
    const Case cases[] = {
        {"inside the range", 1000, 9.99f, 0, 0},
        {"at the highest value", 1000, 10.0f, 0, kClipHigh},
        {"at the lowest value", 1000, -10.0f, 0, kClipLow},
        {"beyond the highest value", 1000, 12.0f, 0, kClipHigh},
        {"not a number", 1000, nan, 0, 0},
        {"a narrower range", 1000, -5.0f, 1, kClipLow},
        {"no limits for the range", 1000, 50.0f, 3, 0},
        {"a short spline frame", 400, 10.0f, 0, kClipHigh},
        {"a first-generation frame", 240, -11.0f, 0, kClipLow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        state->common.rangeIndexA = c.rangeIndex;
        std::vector<float> frame = sine(c.samples, 2.0, 1.0f);
        frame[c.samples / 3] = c.special;
        state->traceA.frames.push_back(frame);
        state->traceA.dirty = 1;
        updateAnalogTraces(*state, kWidth);
        EXPECT_EQ(state->traceA.clipped, c.flags);
    }

    auto state = makeState();
    std::vector<float> both = constant(1000, 0.0f);
    both[10] = 10.0f;
    both[20] = -10.0f;
    state->traceB.frames.push_back(both);
    state->traceB.dirty = 1;
    updateAnalogTraces(*state, kWidth);
    // Channel B's own limits at range 0 are ±8 V.
    EXPECT_EQ(state->traceB.clipped, kClipLow | kClipHigh);
}

TEST(TraceGeometry, ConversionTakesOnlyNewFramesAndFlagsTheMathTrace)
{
    auto state = makeState();
    state->traceA.frames = {sine(1000, 5.0, 1.0f), constant(1, 0.5f)};
    state->traceA.dirty = 1;
    updateAnalogTraces(*state, kWidth);
    ASSERT_EQ(state->traceA.frameVertices.size(), 2u);
    EXPECT_EQ(state->traceA.frameVertices[0].size(), 2000u);
    // A frame too short to draw still gets its (empty) list, so frames and lists stay aligned.
    EXPECT_TRUE(state->traceA.frameVertices[1].empty());
    EXPECT_EQ(state->traceA.lives, (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(state->traceA.dirty, 0);
    EXPECT_EQ(state->traceMath.dirty, 1);
    EXPECT_TRUE(state->traceB.frameVertices.empty());

    // A list already made is not made again, even when its life was changed since.
    state->traceA.lives = {0.25f, 0.5f};
    state->traceA.frameVertices[0] = {1.0f, 2.0f};
    state->traceA.frames.push_back(constant(300, 1.0f));
    state->traceA.dirty = 1;
    state->traceMath.dirty = 0;
    updateAnalogTraces(*state, kWidth);
    ASSERT_EQ(state->traceA.frameVertices.size(), 3u);
    EXPECT_EQ(state->traceA.frameVertices[0], (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(state->traceA.frameVertices[2].size(), 2 * 1197u);
    EXPECT_EQ(state->traceA.lives, (std::vector<float>{0.25f, 0.5f, 1.0f}));

    // Nothing happens to a buffer without new data.
    state->traceMath.dirty = 0;
    state->traceA.frames.push_back(constant(10, 1.0f));
    updateAnalogTraces(*state, kWidth);
    EXPECT_EQ(state->traceA.frameVertices.size(), 3u);
    EXPECT_EQ(state->traceMath.dirty, 0);
}

TEST(TraceGeometry, RollSweepIsRightAligned)
{
    auto state = makeState(true);
    std::vector<float> samples = ramp(700, 0.01f);
    samples[650] = -10.0f;
    state->traceA.rollSamples.assign(samples.begin(), samples.begin() + 100);
    state->traceB.rollSamples = samples;
    state->traceB.displayFrames.push_back(constant(600, 10.0f));
    state->traceA.dirty = 1;
    state->traceB.dirty = 1;
    updateAnalogTraces(*state, kWidth);

    // 100 samples of a 600-sample window fill the right 99/599 of the width, the newest at the right edge.
    const std::vector<float>& a = state->traceA.rollVertices;
    ASSERT_EQ(a.size(), 200u);
    EXPECT_FLOAT_EQ(a[0], 500.0f * kWidth / 599.0f);
    EXPECT_FLOAT_EQ(a[198], kWidth);
    EXPECT_FLOAT_EQ(a[199], samples[99]);
    EXPECT_EQ(state->traceA.clipped, 0);
    EXPECT_TRUE(state->traceA.displayVertices.empty());

    // A full window shows the newest 600 samples across the whole width.
    const std::vector<float>& b = state->traceB.rollVertices;
    ASSERT_EQ(b.size(), 1200u);
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_FLOAT_EQ(b[1], samples[100]);
    EXPECT_FLOAT_EQ(b[1199], samples[699]);
    // The completed sweep is converted straight, and its bits are the ones that count.
    ASSERT_EQ(state->traceB.displayVertices.size(), 1u);
    EXPECT_EQ(state->traceB.displayVertices[0].size(), 1200u);
    EXPECT_EQ(state->traceB.lives, (std::vector<float>{1.0f}));
    EXPECT_EQ(state->traceB.clipped, kClipHigh);
    EXPECT_EQ(state->traceMath.dirty, 1);

    const float one[] = {1.0f};
    EXPECT_TRUE(rollSweepVertices(one, 1, 600, kWidth).empty());
    EXPECT_TRUE(rollSweepVertices(samples.data(), 10, 1, kWidth).empty());
}

TEST(TraceGeometry, DigitalSamplesBecomeFourLevelBlocks)
{
    auto state = makeState();
    state->traceDigital.frames.push_back({0x05, 0x0A, 0x0F, 0x00});
    state->traceDigital.dirty = 1;
    updateDigitalTraces(*state, 300.0f);
    ASSERT_EQ(state->traceDigital.frameVertices.size(), 1u);
    const std::vector<float>& v = state->traceDigital.frameVertices[0];
    ASSERT_EQ(v.size(), 2u * 16u);
    const float expected[4][4] = {
        {10, 0, 10, 0}, // D1
        {0, 10, 10, 0}, // D2
        {10, 0, 10, 0}, // D3
        {0, 10, 10, 0}, // D4
    };
    for (int line = 0; line < 4; ++line) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(v[2 * (4 * line + j)], 100.0f * j) << "D" << line + 1 << " sample " << j;
            EXPECT_EQ(v[2 * (4 * line + j) + 1], expected[line][j]) << "D" << line + 1 << " sample " << j;
        }
    }
    EXPECT_EQ(state->traceDigital.lives, (std::vector<float>{1.0f}));
    // The digital buffer stays flagged: its conversion does not consume the flag.
    EXPECT_EQ(state->traceDigital.dirty, 1);

    auto roll = makeState(true);
    roll->traceDigital.rollSamples = std::vector<uint8_t>(50, 0x08);
    roll->traceDigital.displayFrames.push_back(std::vector<uint8_t>(600, 0x01));
    roll->traceDigital.dirty = 1;
    updateDigitalTraces(*roll, kWidth);
    const std::vector<float>& running = roll->traceDigital.rollVertices;
    ASSERT_EQ(running.size(), 2u * 4u * 50u);
    EXPECT_FLOAT_EQ(running[0], 550.0f * kWidth / 599.0f);
    EXPECT_EQ(running[1], 0.0f);
    EXPECT_FLOAT_EQ(running[2 * (3 * 50 + 49)], kWidth);
    EXPECT_EQ(running[2 * (3 * 50 + 49) + 1], 10.0f);
    ASSERT_EQ(roll->traceDigital.displayVertices.size(), 1u);
    EXPECT_EQ(roll->traceDigital.displayVertices[0].size(), 2u * 4u * 600u);
    EXPECT_EQ(roll->traceDigital.displayVertices[0][1], 10.0f);
}

TEST(TraceGeometry, DrawingScales)
{
    EXPECT_FLOAT_EQ(analogPointsPerVolt(kHeight, 2.0f), 35.0625f);
    struct Case
    {
        uint8_t scale;
        float height;
    };
    const Case cases[] = {{0, 14.025f}, {1, 28.05f}, {2, 70.125f}, {3, 14.025f}, {255, 14.025f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.scale));
        EXPECT_FLOAT_EQ(digitalLevelHeight(kHeight, c.scale), c.height);
    }
}

TEST(TraceGeometry, LitPixelBoxHoldsEveryPixelTheDrawLightsAndLittleMore)
{
    // Window pixels of a 300 x 200 area at (20, 10); the vertices go through a scale and a shift into it.
    const PixelBox area{20, 10, 300, 200};
    const std::array<float, 16> toPixels = {1.5f, 0, 0, 0, 0, 2.0f, 0, 0, 0, 0, 1, 0, 20.25f, 10.5f, 0, 1};
    struct Case
    {
        const char* name;
        std::vector<float> vertices;
        float pointSize;
    };
    std::vector<float> wave;
    for (int j = 0; j < 200; ++j) {
        wave.push_back(static_cast<float>(j));
        wave.push_back(40.0f + 25.0f * std::sin(static_cast<float>(j) * 0.21f));
    }
    const Case cases[] = {
        {"a wave", wave, 0.0f},
        {"the wave's points", wave, 2.0f},
        {"a flat line through pixel centres", {10.0f, 30.0f, 90.0f, 30.0f}, 0.0f},
        {"a steep diagonal", {120.33f, 2.0f, 121.1f, 95.7f, 60.0f, 4.0f}, 0.0f},
        {"large points", {50.0f, 50.0f, 51.0f, 49.0f}, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = c.vertices.size() / 2;
        const PixelBox box = litPixelBox(c.vertices.data(), count, toPixels, c.pointSize, area);
        // What the draw lights, in area pixels, as the driver rasterises it.
        std::vector<float> pixels;
        float low[2] = {1e9f, 1e9f};
        float high[2] = {-1e9f, -1e9f};
        for (size_t j = 0; j < count; ++j) {
            const float x = c.vertices[2 * j] * toPixels[0] + toPixels[12] - static_cast<float>(area.x);
            const float y = c.vertices[2 * j + 1] * toPixels[5] + toPixels[13] - static_cast<float>(area.y);
            pixels.push_back(x);
            pixels.push_back(y);
            low[0] = std::min(low[0], x);
            low[1] = std::min(low[1], y);
            high[0] = std::max(high[0], x);
            high[1] = std::max(high[1], y);
        }
        std::vector<uint32_t> lit;
        const CoverageRaster raster{area.width, area.height};
        if (c.pointSize > 0.0f) {
            pointCoverage(pixels.data(), count, c.pointSize, raster, lit);
        } else {
            lineStripCoverage(pixels.data(), count, raster, lit);
        }
        ASSERT_FALSE(lit.empty());
        for (uint32_t pixel : lit) {
            const int x = area.x + static_cast<int>(pixel) % area.width;
            const int y = area.y + static_cast<int>(pixel) / area.width;
            ASSERT_TRUE(x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height)
                << "pixel " << x << ", " << y << " outside " << box.x << ", " << box.y << ", " << box.width << " x "
                << box.height;
        }
        // A few pixels beyond the vertices' own box, no more.
        const float reach = c.pointSize / 2.0f + 3.0f;
        EXPECT_LE(static_cast<float>(box.width), high[0] - low[0] + 2 * reach);
        EXPECT_LE(static_cast<float>(box.height), high[1] - low[1] + 2 * reach);
    }

    // Cut to the area; the whole area when a vertex is not a number or lies behind the eye.
    const float across[] = {-500.0f, 20.0f, 900.0f, 30.0f};
    EXPECT_EQ(litPixelBox(across, 2, toPixels, 0.0f, area).x, area.x);
    EXPECT_EQ(litPixelBox(across, 2, toPixels, 0.0f, area).width, area.width);
    const float notANumber[] = {10.0f, 20.0f, std::numeric_limits<float>::quiet_NaN(), 30.0f};
    EXPECT_EQ(litPixelBox(notANumber, 2, toPixels, 0.0f, area), area);
    std::array<float, 16> behind = toPixels;
    behind[15] = -1.0f;
    EXPECT_EQ(litPixelBox(across + 2, 1, behind, 2.0f, area), area);
}

