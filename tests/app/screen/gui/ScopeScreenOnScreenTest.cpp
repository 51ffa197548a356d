// The scope screen's graticule, traces and cursors drawn by the real director into the window over a scope state of
// known samples, checked on the captured frame.
#include "app/acquisition/ScopeState.h"
#include "app/screen/CursorsLayer.h"
#include "app/screen/GridLayer.h"
#include "app/screen/TraceGeometry.h"
#include "app/screen/WaveformsLayer.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

using engine::Director;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;
// The trace area of the main scene at 960 x 640: the graticule from the top of the 75-point menu bar, the trace
// layers 2 points inside it.
constexpr float kGridY = 75.0f;
constexpr float kGridHeight = 565.0f;
constexpr float kAreaX = 2.0f;
constexpr float kAreaY = 77.0f;
constexpr float kAreaWidth = 956.0f;
constexpr float kAreaHeight = 561.0f;
// Points per volt at 2 V/div over 8 divisions of 561 points.
constexpr float kPointsPerVolt = kAreaHeight / 16.0f;

const Pixel kBlack{0, 0, 0, 255};

int distance(const Pixel& a, const Pixel& b)
{
    return qelt::test::colourDistance(a, b);
}

Pixel colourOf(const uint8_t* rgb)
{
    return Pixel{rgb[0], rgb[1], rgb[2], 255};
}

std::vector<float> sineFrame(size_t n, double cycles, float amplitude)
{
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles * i / n));
    }
    return values;
}

class ScopeScreen : public qelt::test::WindowStage
{
protected:
    ScopeScreen() : WindowStage(engine::ResolutionPolicy::NoBorder) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        if (HasFatalFailure()) {
            return;
        }

        state = std::make_unique<ScopeState>();
        DeviceInfo& info = state->deviceInfo;
        info.packetsPerFrame = 1;
        info.samplesPerFrame = 1000;
        info.rollDisplaySamples = 4000;
        info.packetInterval = 0.1f;
        info.timePerDivisionTable = {1e-3f, 5e-4f, 1e-5f};
        info.voltsPerDivisionTable = {2.0f, 1.0f};
        info.calibration = {{-10.0f, 10.0f, -5.0f, 5.0f}, {-10.0f, 10.0f, -5.0f, 5.0f}};
        CommonSettings& common = state->common;
        common.timebaseIndex = 2;
        common.rangeIndexA = 0;
        common.rangeIndexB = 0;
        common.selectedChannel = 0;
        common.persistenceTime = 2.0f;
        common.displayMode = 0;
        state->channelB.enabled = 0;
        for (DigitalChannelSettings& line : state->digitalChannels) {
            line.enabled = 0;
        }
        state->mathChannel.enabled = 0;
        state->cursors.cursorsOn = 0;
        state->resetTraces();

        scene = engine::Scene::create();
        grid = GridLayer::create();
        grid->setPosition(Vec2(0.0f, kGridY));
        grid->setContentSize(engine::Size(static_cast<float>(kWidth), kGridHeight));
        grid->redraw();
        waveforms = WaveformsLayer::create(state.get());
        ASSERT_NE(waveforms, nullptr);
        cursors = CursorsLayer::create(state.get());
        ASSERT_NE(cursors, nullptr);
        for (engine::Layer* layer : {static_cast<engine::Layer*>(waveforms), static_cast<engine::Layer*>(cursors)}) {
            layer->setPosition(Vec2(kAreaX, kAreaY));
            layer->setContentSize(engine::Size(kAreaWidth, kAreaHeight));
        }
        scene->addChild(grid);
        scene->addChild(waveforms);
        scene->addChild(cursors);
        runScene(scene);
    }

    Capture step(float seconds = 1.0f / 60.0f) { return frame(seconds); }

    // Two frames: the scene starts in the first, the traces are converted in the second.
    Capture settle()
    {
        step();
        return step();
    }

    // Stores frames for channel A (0) or B (1) as the acquisition core does.
    void storeFrames(int channel, const std::vector<std::vector<float>>& frames)
    {
        TraceBuffer<float>& trace = channel == 0 ? state->traceA : state->traceB;
        std::lock_guard lock(state->stateMutex);
        for (const auto& frame : frames) {
            trace.frames.push_back(frame);
        }
        trace.dirty = 1;
    }

    static void savePng(const Capture& capture, const std::string& name) { saveIfAsked(capture, name); }

    // Window x of the columns of a colour in one window row.
    static std::vector<int> columnsOf(const Capture& capture, int y, const Pixel& colour, int tolerance = 2)
    {
        std::vector<int> found;
        for (int x = 0; x < kWidth; ++x) {
            if (distance(at(capture, x, y), colour) <= tolerance) {
                found.push_back(x);
            }
        }
        return found;
    }

    // Whether the colour appears within `reach` pixels of a window point.
    static bool near(const Capture& capture, float x, float y, const Pixel& colour, int reach = 2, int tolerance = 2)
    {
        const int cx = static_cast<int>(std::floor(x));
        const int cy = static_cast<int>(std::floor(y));
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const int px = cx + dx;
                const int py = cy + dy;
                if (px >= 0 && px < kWidth && py >= 0 && py < kHeight &&
                    distance(at(capture, px, py), colour) <= tolerance) {
                    return true;
                }
            }
        }
        return false;
    }

    std::unique_ptr<ScopeState> state;
    engine::Scene* scene = nullptr;
    GridLayer* grid = nullptr;
    WaveformsLayer* waveforms = nullptr;
    CursorsLayer* cursors = nullptr;
};

TEST_F(ScopeScreen, GraticuleLinesLieOnTheComputedPixels)
{
    state->channelA.enabled = 0;
    const Capture capture = settle();
    ASSERT_FALSE(capture.pixels.empty());
    savePng(capture, "scope_graticule");

    const Pixel edge{128, 128, 128, 255};
    const Pixel major{38, 38, 38, 255};
    const Pixel minor{26, 26, 26, 255};
    // Columns every 95.6 points from x = 2; rows every 70.125 points from y = 77. Each line is two pixels wide, so
    // the pixel holding the line's centre and the one after it are lit. Columns are read in a row between two minor
    // rows, rows in a column between two minor columns.
    const int betweenRows = 98;
    const int betweenColumns = 11;
    for (int k = 0; k <= 10; ++k) {
        SCOPED_TRACE("column " + std::to_string(k));
        const float x = 2.0f + 95.6f * static_cast<float>(k);
        const Pixel expected = k == 0 || k == 10 || k == 5 ? edge : major;
        const int px = static_cast<int>(std::floor(x));
        EXPECT_LE(distance(at(capture, px, betweenRows), expected), 2) << at(capture, px, betweenRows);
        EXPECT_LE(distance(at(capture, px + (x - px < 0.5f ? -1 : 1), betweenRows), expected), 2);
    }
    for (int k = 0; k <= 8; ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        const float y = kAreaY + 70.125f * static_cast<float>(k);
        const Pixel expected = k == 0 || k == 8 || k == 4 ? edge : major;
        const int py = static_cast<int>(std::floor(y));
        EXPECT_LE(distance(at(capture, betweenColumns, py), expected), 2) << at(capture, betweenColumns, py);
    }
    struct Case
    {
        const char* name;
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        {"minor column 1", 21, betweenRows, minor},      {"minor row 1 (y = 91.0)", betweenColumns, 91, minor},
        {"between grid lines", 11, betweenRows, kBlack}, {"crosshair centre", 480, 357, edge},
        {"major tic on the bottom edge", 97, 80, edge},  {"under the graticule", 480, 70, kBlack},
        {"border, top left corner", 1, 638, edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(distance(at(capture, c.x, c.y), c.expected), 2) << at(capture, c.x, c.y);
    }
}

TEST_F(ScopeScreen, CentreAxisTicsStandOutTheirWholeLengthOnBothSides)
{
    // Minor tics stand 2 points and major tics 4 points out on either side of each centre axis, each two pixels
    // thick. The vertical axis lies on x = 480, so its tics end on pixel edges: a minor one lights x = 478..481, a
    // major one x = 476..483. The horizontal axis lies on y = 357.5: a major tic lights rows 354..360.
    state->channelA.enabled = 0;
    const Capture capture = settle();
    ASSERT_FALSE(capture.pixels.empty());
    savePng(capture, "scope_graticule_centre_tics");

    const Pixel edge{128, 128, 128, 255};
    const Pixel major{38, 38, 38, 255};
    const Pixel minor{26, 26, 26, 255};
    struct Case
    {
        const char* name;
        int x, y;
        Pixel expected;
    };
    const Case cases[] = {
        // The first minor row (y = 91.0) across the vertical axis.
        {"minor tic, left end", 478, 91, edge},
        {"minor tic, right end", 481, 91, edge},
        {"minor row left of the tic", 477, 91, minor},
        {"minor row right of the tic", 482, 91, minor},
        // The first major row (y = 147.1).
        {"major tic, left end", 476, 147, edge},
        {"major tic, right end", 483, 147, edge},
        {"major row left of the tic", 475, 147, major},
        {"major row right of the tic", 484, 147, major},
        // The first major column (x = 97.6) across the horizontal axis.
        {"major tic, bottom end", 97, 354, edge},
        {"major tic, top end", 97, 360, edge},
        {"major column under the tic", 97, 352, major},
        {"major column over the tic", 97, 362, major},
        // The first minor column (x = 21.1): its tic stays inside rows 355..360.
        {"minor column under the tic", 21, 354, minor},
        {"minor column over the tic", 21, 360, minor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LE(distance(at(capture, c.x, c.y), c.expected), 2) << at(capture, c.x, c.y);
    }
}

TEST_F(ScopeScreen, GraticuleFlagsAndDivisionsRedrawOnlyOnChange)
{
    state->channelA.enabled = 0;
    const uint32_t before = grid->getRedrawCount();
    grid->setMajorGridVisible(true);
    grid->setHorizontalDivisions(10);
    EXPECT_EQ(before, grid->getRedrawCount()) << "setting a value it has already draws nothing anew";

    // Everything off: only the border is left.
    grid->setCrosshairsVisible(false);
    grid->setMajorTicsVisible(false);
    grid->setMinorTicsVisible(false);
    grid->setMajorGridVisible(false);
    grid->setMinorGridVisible(false);
    EXPECT_EQ(before + 5, grid->getRedrawCount());
    Capture capture = settle();
    savePng(capture, "scope_graticule_border_only");
    EXPECT_EQ(4 * 2 * 3, grid->getDrawNode()->getTriangleCount()) << "four lines of two triangles";
    EXPECT_LE(distance(at(capture, 480, 357), kBlack), 2) << "no crosshairs";
    EXPECT_LE(distance(at(capture, 97, 98), kBlack), 2) << "no grid";
    EXPECT_LE(distance(at(capture, 2, 300), Pixel{128, 128, 128, 255}), 2) << "the border stays";

    // The XY view's eight columns of 119.5 points.
    grid->setMajorGridVisible(true);
    grid->setHorizontalDivisions(8);
    capture = step();
    savePng(capture, "scope_graticule_xy_columns");
    for (int k = 1; k < 8; ++k) {
        SCOPED_TRACE("column " + std::to_string(k));
        const int px = static_cast<int>(std::floor(2.0f + 119.5f * static_cast<float>(k)));
        EXPECT_LE(distance(at(capture, px, 98), Pixel{38, 38, 38, 255}), 2) << at(capture, px, 98);
    }
    EXPECT_LE(distance(at(capture, static_cast<int>(2 + 95.6f), 98), kBlack), 2) << "no tenth column";
}

TEST_F(ScopeScreen, GraticuleOfAnotherSizeSpacesItsMajorLinesEvenly)
{
    // 804 x 604 points: major columns every 80 points from x = 2, rows every 75 from y = 2.
    GridLayer* other = GridLayer::create();
    other->setContentSize(engine::Size(804.0f, 604.0f));
    other->redraw();
    const engine::Color4B major(engine::Color4F(0.15f, 0.15f, 0.15f, 1.0f));
    const std::vector<engine::DrawNode::Vertex>& vertices = other->getDrawNode()->getTriangleVertices();
    std::vector<float> columns, rows;
    // Each line is two triangles, six vertices, in drawing order.
    for (int first = 0; first + 6 <= other->getDrawNode()->getTriangleCount(); first += 6) {
        if (!(vertices[first].color == major)) {
            continue;
        }
        float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
        for (int k = first; k < first + 6; ++k) {
            minX = std::min(minX, vertices[k].position.x);
            maxX = std::max(maxX, vertices[k].position.x);
            minY = std::min(minY, vertices[k].position.y);
            maxY = std::max(maxY, vertices[k].position.y);
        }
        EXPECT_FLOAT_EQ(2.0f, std::min(maxX - minX, maxY - minY)) << "two points wide";
        (maxY - minY > maxX - minX ? columns : rows)
            .push_back(maxY - minY > maxX - minX ? (minX + maxX) / 2.0f : (minY + maxY) / 2.0f);
    }
    ASSERT_EQ(11u, columns.size());
    ASSERT_EQ(9u, rows.size());
    for (size_t k = 0; k < columns.size(); ++k) {
        EXPECT_NEAR(2.0f + 80.0f * static_cast<float>(k), columns[k], 1e-3f);
    }
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_NEAR(2.0f + 75.0f * static_cast<float>(k), rows[k], 1e-3f);
    }

    // A division count of 0 or less draws as one division: the major grid is then the frame's two lines each way.
    other->setHorizontalDivisions(0);
    other->setVerticalDivisions(-3);
    other->setMinorGridVisible(false);
    other->setMinorTicsVisible(false);
    other->setMajorTicsVisible(false);
    other->setCrosshairsVisible(false);
    // Major grid 2 + 2 lines and the border's 4.
    EXPECT_EQ((4 + 4) * 6, other->getDrawNode()->getTriangleCount());
}

TEST_F(ScopeScreen, SineTraceIsDrawnInItsColourAndCutAtTheTraceArea)
{
    // 9 V at 2 V/div swings 315.6 points about A's position of 350.6: beyond the top of the 561-point area.
    state->channelA.position = 350.625f;
    state->deviceInfo.calibration = {{-8.0f, 8.0f}, {-8.0f, 8.0f}};
    storeFrames(0, {sineFrame(1000, 5.0, 9.0f)});
    const Capture capture = settle();
    ASSERT_FALSE(capture.pixels.empty());
    savePng(capture, "scope_sine_cut");
    const Pixel green = colourOf(state->channelA.color);

    // A trough (sample 150, -9 V) and the zero crossing in the middle (sample 500).
    const float xTrough = kAreaX + 150.0f * kAreaWidth / 999.0f;
    const float yTrough = kAreaY + 350.625f - 9.0f * kPointsPerVolt;
    EXPECT_TRUE(near(capture, xTrough, yTrough, green)) << "trough at " << xTrough << ", " << yTrough;
    const float xMiddle = kAreaX + 500.0f * kAreaWidth / 999.0f;
    EXPECT_TRUE(near(capture, xMiddle, kAreaY + 350.625f, green));

    // Cut at the top of the trace area (window y 638), and present just under it.
    for (int y = 638; y < kHeight; ++y) {
        EXPECT_TRUE(columnsOf(capture, y, green).empty()) << "green above the trace area in row " << y;
    }
    EXPECT_FALSE(columnsOf(capture, 636, green).empty()) << "the peaks reach the top";
    // Five periods: five separate runs of green where the peaks are cut.
    std::vector<int> top = columnsOf(capture, 636, green);
    int runs = 0;
    for (size_t i = 0; i < top.size(); ++i) {
        runs += i == 0 || top[i] != top[i - 1] + 1 ? 1 : 0;
    }
    EXPECT_EQ(10, runs) << "five periods, each peak crossing the top row going up and coming down";
    for (int y = 0; y < kHeight; ++y) {
        EXPECT_NE(green, at(capture, 0, y));
        EXPECT_NE(green, at(capture, 959, y));
    }
    EXPECT_EQ(kClipLow | kClipHigh, state->traceA.clipped) << "the range reports ±8 V at most";
}

TEST_F(ScopeScreen, EveryChannelLiesAtItsPositionAndLevel)
{
    // The demo's picture: a sine on A, a square on B, four digital lines and the spectrum of A.
    const float positions[7] = {350.625f, 280.5f, 210.375f, 140.25f, 70.125f, 0.0f, 420.75f};
    state->channelA.position = positions[0];
    state->channelB.position = positions[1];
    state->channelB.enabled = 1;
    for (int line = 0; line < 4; ++line) {
        state->digitalChannels[line].enabled = 1;
        state->digitalChannels[line].position = positions[2 + line];
    }
    state->mathChannel.enabled = 1;
    state->mathChannel.mathFunction = 2;
    state->mathChannel.position = positions[6];
    state->common.rangeIndexB = 1;
    std::vector<float> square(1000);
    for (size_t i = 0; i < square.size(); ++i) {
        square[i] = (i / 100) % 2 == 0 ? 3.0f : 0.0f;
    }
    storeFrames(0, {sineFrame(1000, 5.0, 3.0f)});
    storeFrames(1, {square});
    // Line k is high in the (k + 1)-th fifth of the frame.
    std::vector<uint8_t> digital(1000);
    for (size_t i = 0; i < digital.size(); ++i) {
        digital[i] = static_cast<uint8_t>(i / 200 < 4 ? 1 << (i / 200) : 0);
    }
    {
        std::lock_guard lock(state->stateMutex);
        state->traceDigital.frames.push_back(digital);
        state->traceDigital.dirty = 1;
    }
    state->common.selectedChannel = 6;
    const Capture capture = settle();
    savePng(capture, "scope_all_channels");

    const float level = kAreaHeight / 40.0f;
    struct Case
    {
        const char* name;
        const uint8_t* color;
        float x, y; // layer points
    };
    const Case cases[] = {
        {"A crosses its position rising at the start", state->channelA.color, 0.5f, positions[0]},
        {"B high", state->channelB.color, 50.0f, positions[1] + 3.0f * kPointsPerVolt},
        {"B low", state->channelB.color, 150.0f, positions[1]},
        {"D1 high in the first fifth", state->digitalChannels[0].color, 100.0f, positions[2] + level},
        {"D1 low after it", state->digitalChannels[0].color, 500.0f, positions[2]},
        {"D2 high in the second fifth", state->digitalChannels[1].color, 290.0f, positions[3] + level},
        {"D3 low in the first fifth", state->digitalChannels[2].color, 100.0f, positions[4]},
        {"D4 high in the fourth fifth, on the bottom edge", state->digitalChannels[3].color, 670.0f, level},
        // The spectrum of 5 periods in 1,000 samples (padded to 1,024) is 0 away from its peak near bin 5.
        {"math spectrum at rest at the right", state->mathChannel.color, 900.0f, positions[6]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(capture, kAreaX + c.x, kAreaY + c.y, colourOf(c.color), 2, 3));
    }
    // The spectrum's peak rises above its position near the left edge; it is drawn last, as it is selected.
    const std::vector<int> peak =
        columnsOf(capture, static_cast<int>(kAreaY + positions[6] + 30.0f), colourOf(state->mathChannel.color));
    ASSERT_FALSE(peak.empty());
    EXPECT_LT(peak.front(), 30);
}

TEST_F(ScopeScreen, SelectedChannelIsDrawnOnTop)
{
    // A and B draw the same flat line at 1 V over one another.
    state->channelB.enabled = 1;
    state->channelA.position = 280.5f;
    state->channelB.position = 280.5f;
    storeFrames(0, {std::vector<float>(1000, 1.0f)});
    storeFrames(1, {std::vector<float>(1000, 1.0f)});
    const float y = kAreaY + 280.5f + kPointsPerVolt;
    struct Case
    {
        const char* name;
        int32_t selected;
        const uint8_t* onTop;
    };
    const Case cases[] = {
        {"A selected", 0, state->channelA.color},
        {"B selected", 1, state->channelB.color},
        // Not a channel: all in order, so B (drawn after A) lies on top.
        {"nothing selected", -1, state->channelB.color},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.selectedChannel = c.selected;
        const Capture capture = settle();
        savePng(capture, std::string("scope_selected_") + std::to_string(c.selected + 1));
        EXPECT_TRUE(near(capture, 480.0f, y, colourOf(c.onTop), 1, 0));
        const uint8_t* under = c.onTop == state->channelA.color ? state->channelB.color : state->channelA.color;
        EXPECT_FALSE(near(capture, 480.0f, y, colourOf(under), 1, 0));
    }
}

TEST_F(ScopeScreen, HeldTraceIsStretchedAboutTheCentreAndShifted)
{
    // A step from 0 to 2 V at sample 600 of 1000: its rising edge at 60 % of the width.
    std::vector<float> frame(1000, 0.0f);
    std::fill(frame.begin() + 600, frame.end(), 2.0f);
    state->channelA.position = 280.5f;
    storeFrames(0, {frame});
    const float edge = (599.5f * kAreaWidth / 999.0f);
    const float middleRow = kAreaY + 280.5f + kPointsPerVolt;
    struct Case
    {
        const char* name;
        bool held;
        int32_t capturedIndex, displayIndex;
        float capturedDelay, displayDelay;
        float expectedX; // layer points
    };
    const Case cases[] = {
        {"not held", false, 0, 1, 0.0f, 0.0f, edge},
        {"held at 1 ms/div, viewed at 0.5 ms/div", true, 0, 1, 0.0f, 0.0f, 478.0f + 2.0f * (edge - 478.0f)},
        {"held, delay moved by 0.5 ms at 1 ms/div", true, 0, 0, 0.5e-3f, 0.0f, edge + 47.8f},
        {"display index unset", true, 0, -1, 0.5e-3f, 0.0f, edge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->heldTraceCaptured = c.held ? 1 : 0;
        state->capturedTimebaseIndex = c.capturedIndex;
        state->displayTimebaseIndex = c.displayIndex;
        state->capturedTriggerDelay = c.capturedDelay;
        state->displayTriggerDelay = c.displayDelay;
        const Capture capture = settle();
        savePng(capture, std::string("scope_held_") + std::to_string(&c - cases));
        const std::vector<int> columns =
            columnsOf(capture, static_cast<int>(middleRow), colourOf(state->channelA.color));
        ASSERT_FALSE(columns.empty());
        float mean = 0.0f;
        for (int x : columns) {
            mean += static_cast<float>(x) + 0.5f;
        }
        mean /= static_cast<float>(columns.size());
        EXPECT_NEAR(kAreaX + c.expectedX, mean, 1.5f);
    }
}

TEST_F(ScopeScreen, RunningRollSweepEndsAtTheRightEdge)
{
    // Roll mode at the slowest timebase: 100 samples of a 600-sample screen fill its right 99/599.
    state->deviceInfo.rollThresholdIndex = 1;
    state->deviceInfo.rollDisplaySamples = 600;
    state->common.timebaseIndex = 0;
    state->common.triggerAuto = 1;
    state->channelA.position = 280.5f;
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 1;
    state->cursors.timeCursorX()[0] = 100.0f;
    state->cursors.timeCursorX()[1] = 955.0f;
    {
        std::lock_guard lock(state->stateMutex);
        for (int i = 0; i < 100; ++i) {
            state->traceA.rollSamples.push_back(i < 99 ? 1.0f : 2.0f);
        }
        state->traceA.dirty = 1;
    }
    const Capture capture = settle();
    savePng(capture, "scope_roll");
    const Pixel green = colourOf(state->channelA.color);
    const float y = kAreaY + 280.5f + kPointsPerVolt;
    const float start = kAreaWidth * 500.0f / 599.0f;
    EXPECT_TRUE(near(capture, kAreaX + start + 10.0f, y, green, 1, 0));
    EXPECT_TRUE(near(capture, kAreaX + kAreaWidth - 10.0f, y, green, 1, 0));
    EXPECT_FALSE(near(capture, kAreaX + start - 10.0f, y, green, 2, 60)) << "nothing left of the sweep";
    // Left of the sweep a cursor reads its oldest sample; near the right end, between the last two.
    EXPECT_EQ(0, state->cursorSampleIndex[0]);
    EXPECT_FLOAT_EQ(1.0f, state->cursorTraceValues[0]);
    EXPECT_EQ(98, state->cursorSampleIndex[1]);
    EXPECT_GT(state->cursorTraceValues[1], 1.0f);
    EXPECT_LT(state->cursorTraceValues[1], 2.0f);
    EXPECT_EQ(100, state->cursorVertexCount);
}

TEST_F(ScopeScreen, XYViewPutsRedPointsWhereAAndBSayAndFadesOlderTraces)
{
    state->common.displayMode = 1;
    state->channelB.enabled = 1;
    // Pairs (2 V, -1 V), older, and (1 V, 1 V), newer.
    storeFrames(0, {std::vector<float>(1000, 2.0f), std::vector<float>(1000, 1.0f)});
    storeFrames(1, {std::vector<float>(1000, -1.0f), std::vector<float>(1000, 1.0f)});
    const float sx = kAreaWidth / 16.0f;
    const float sy = kAreaHeight / 16.0f;
    auto point = [&](float a, float b) {
        return Vec2(kAreaX + a * sx + kAreaWidth / 2.0f, kAreaY + b * sy + kAreaHeight / 2.0f);
    };
    const Pixel red{255, 0, 0, 255};
    const Capture capture = settle();
    savePng(capture, "scope_xy");
    const Vec2 older = point(2.0f, -1.0f);
    const Vec2 newer = point(1.0f, 1.0f);
    // The older pair is drawn with its life, which has started to fall.
    EXPECT_TRUE(near(capture, newer.x, newer.y, red, 1, 0)) << newer.x << ", " << newer.y;
    EXPECT_TRUE(near(capture, older.x, older.y, red, 1, 8)) << older.x << ", " << older.y;
    EXPECT_FALSE(near(capture, kAreaX + kAreaWidth / 2.0f, kAreaY + kAreaHeight / 2.0f, red, 3, 60));
    EXPECT_EQ(0, state->cursorVertexCount) << "the XY view writes no cursor values";

    // A sine against a cosine of the same frequency traces an ellipse through the four axis points.
    {
        std::lock_guard lock(state->stateMutex);
        state->resetTraces();
    }
    std::vector<float> cosine = sineFrame(1000, 1.0, 2.0f);
    std::rotate(cosine.begin(), cosine.begin() + 250, cosine.end());
    storeFrames(0, {sineFrame(1000, 1.0, 2.0f)});
    storeFrames(1, {cosine});
    const Capture ellipse = settle();
    savePng(ellipse, "scope_xy_lissajous");
    const struct
    {
        float a, b;
    } axisPoints[] = {{0.0f, 2.0f}, {2.0f, 0.0f}, {0.0f, -2.0f}, {-2.0f, 0.0f}};
    for (const auto& p : axisPoints) {
        const Vec2 at = point(p.a, p.b);
        EXPECT_TRUE(near(ellipse, at.x, at.y, red, 2, 0)) << p.a << " V, " << p.b << " V";
    }
}

TEST_F(ScopeScreen, OlderTracesFadeWithTheirLives)
{
    state->channelA.position = 280.5f;
    storeFrames(0, {std::vector<float>(1000, 1.0f), std::vector<float>(1000, -1.0f)});
    const Pixel green = colourOf(state->channelA.color);
    const int olderRow = static_cast<int>(kAreaY + 280.5f + kPointsPerVolt);
    const int newerRow = static_cast<int>(kAreaY + 280.5f - kPointsPerVolt);
    // Frames of 0.25 s with a persistence of 2 s: the older trace loses an eighth per frame.
    step(0.25f);
    step(0.25f);
    bool faded = false;
    for (int frame = 0; frame < 12; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        float life = 1.0f;
        bool gone = false;
        {
            std::lock_guard lock(state->stateMutex);
            gone = state->traceA.frameVertices.size() < 2;
            if (!state->traceA.lives.empty() && !gone) {
                life = state->traceA.lives.front();
            }
        }
        const Capture capture = step(0.25f);
        if (frame == 4) {
            savePng(capture, "scope_persistence");
        }
        const int expected = gone || life <= 0.0f ? 0 : static_cast<int>(std::lround(255.0f * life));
        // Between grid lines, so that the trace blends over black.
        const Pixel newer = at(capture, 430, newerRow);
        EXPECT_EQ(green, newer) << "the newest trace stays at full strength";
        int strongest = 0;
        for (int y = olderRow - 1; y <= olderRow + 1; ++y) {
            strongest = std::max(strongest, at(capture, 430, y).g);
        }
        EXPECT_NEAR(expected, strongest, 2) << "life " << life;
        faded = faded || (life > 0.3f && life < 0.7f);
    }
    EXPECT_TRUE(faded) << "the older trace passed through half strength";
    std::lock_guard lock(state->stateMutex);
    EXPECT_EQ(1u, state->traceA.frames.size()) << "the faded frame is removed";
}

TEST_F(ScopeScreen, FadedTracesLightThePixelsTheirOwnDrawLit)
{
    // A trace drawn as the newest, then, once a newer one (far above the area) has come, blended among the older
    // ones at its full first life: both pictures light the same pixels in the same colour, but for the odd column.
    state->channelA.position = 280.5f;
    struct Case
    {
        const char* name;
        uint8_t drawStyle;
        std::vector<float> frame;
    };
    std::vector<float> steps(1000);
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i] = static_cast<float>((i / 90) % 5) - 2.0f;
    }
    const Case cases[] = {
        {"a sine as a line", 0, sineFrame(1000, 2.0, 2.0f)},
        {"steps as a line", 0, steps},
        {"a sine in dots", 1, sineFrame(1000, 3.0, 3.0f)},
    };
    const Pixel green = colourOf(state->channelA.color);
    auto lit = [&](const Capture& capture) {
        std::vector<bool> pixels(static_cast<size_t>(kWidth) * kHeight, false);
        for (int y = 78; y < 637; ++y) {
            for (int x = 3; x < 957; ++x) {
                pixels[static_cast<size_t>(y) * kWidth + x] = distance(at(capture, x, y), green) <= 2;
            }
        }
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(state->stateMutex);
            state->resetTraces();
        }
        state->common.drawStyle = c.drawStyle;
        storeFrames(0, {c.frame});
        const Capture own = settle();
        storeFrames(0, {std::vector<float>(1000, 20.0f)});
        const Capture blended = step();
        savePng(blended, std::string("scope_faded_") + std::to_string(&c - cases));
        ASSERT_EQ(1u, waveforms->getFadedTraces()->getBlendedTraces(0));
        const std::vector<bool> before = lit(own);
        const std::vector<bool> after = lit(blended);
        size_t count = 0;
        size_t differ = 0;
        std::string where;
        for (size_t p = 0; p < before.size(); ++p) {
            count += before[p] ? 1 : 0;
            if (before[p] != after[p]) {
                ++differ;
                where += " (" + std::to_string(p % kWidth) + ", " + std::to_string(p / kWidth) + ")" +
                         (before[p] ? " only drawn" : " only blended");
            }
        }
        EXPECT_GT(count, 900u);
        // The driver places the vertices through its own float arithmetic first, so a column whose line passes
        // within a rounding of a row boundary may choose the other row.
        EXPECT_LE(differ, count / 200) << "of " << count << " lit pixels:" << where;
    }
    state->common.drawStyle = 0;
}

TEST_F(ScopeScreen, FadedTracesThatHoldStillAreNotBlendedAgain)
{
    // A frame of no time (a stopped scope once its traces are steady) leaves every life as it was: the picture is
    // neither blended nor uploaded again, and the screen is the same. A frame that ages the lives blends anew.
    state->channelA.position = 280.5f;
    settle();
    storeFrames(0, {std::vector<float>(1000, 1.0f), std::vector<float>(1000, -1.0f)});
    step(0.25f);
    step(0.25f);
    // Lives age after each frame is drawn, by the frame's time: this frame still shows the last quarter second.
    const Capture before = step(0.0f);
    ASSERT_EQ(1u, waveforms->getFadedTraces()->getBlendedTraces(0));
    const uint64_t uploads = waveforms->getFadedTraces()->getUploads();
    const Capture still = step(0.0f);
    EXPECT_EQ(uploads, waveforms->getFadedTraces()->getUploads());
    const int olderRow = static_cast<int>(kAreaY + 280.5f + kPointsPerVolt);
    for (int y = olderRow - 1; y <= olderRow + 1; ++y) {
        EXPECT_EQ(at(before, 430, y), at(still, 430, y)) << "row " << y;
    }
    step(0.25f);
    const Capture aged = step(0.25f);
    EXPECT_EQ(uploads + 1, waveforms->getFadedTraces()->getUploads());
    int strongestBefore = 0;
    int strongestAged = 0;
    for (int y = olderRow - 1; y <= olderRow + 1; ++y) {
        strongestBefore = std::max(strongestBefore, at(before, 430, y).g);
        strongestAged = std::max(strongestAged, at(aged, 430, y).g);
    }
    EXPECT_LT(strongestAged, strongestBefore) << "the aged trace is fainter";
}

TEST_F(ScopeScreen, ASteadySignalWhoseOlderTracesFadeUnderTheNewestIsNotDrawnAgain)
{
    // A triggered steady signal, as the demo gives it: a new trace every 0.1 s lighting the pixels of the ones
    // before it. Two seconds of persistence keep twenty of them, and the older ones fade every frame, but their
    // blend stays at full strength under the newest: the screen does not change and its frames are not drawn.
    state->channelA.position = 280.5f;
    settle();
    const std::vector<float> steady = sineFrame(1000, 3.0, 2.0f);
    for (int i = 0; i < 20; ++i) {
        storeFrames(0, {steady});
        step(0.1f);
    }
    const Capture before = step();
    director->getEventDispatcher()->removeEventListener(captureListener);
    captureListener = nullptr;
    auto* frames = static_cast<engine::backend::CommandBufferMTL*>(director->getRenderer()->getCommandBuffer());
    const uint64_t skipped = frames->getSkippedFrameCount();
    float oldest = 0.0f;
    {
        std::lock_guard lock(state->stateMutex);
        oldest = state->traceA.lives.back() - state->traceA.lives.front();
    }
    for (int i = 0; i < 60; ++i) {
        if (i % 6 == 5) {
            storeFrames(0, {steady});
        }
        director->mainLoop(1.0f / 60.0f);
    }
    {
        std::lock_guard lock(state->stateMutex);
        EXPECT_GT(state->traceA.lives.back() - state->traceA.lives.front(), oldest - 0.01f);
        EXPECT_GE(state->traceA.lives.size(), 19u);
    }
    EXPECT_EQ(skipped + 60, frames->getSkippedFrameCount());

    // A trace elsewhere changes the screen: drawn, with the steady one still there.
    storeFrames(0, {sineFrame(1000, 3.0, -1.0f)});
    runScene(scene);
    const Capture changed = step();
    const int crest = static_cast<int>(kAreaY + 280.5f + 2.0f * kPointsPerVolt);
    const int lowCrest = static_cast<int>(kAreaY + 280.5f - 1.0f * kPointsPerVolt);
    int steadyBefore = 0;
    int steadyAfter = 0;
    int newAfter = 0;
    for (int x = 0; x < kWidth; ++x) {
        steadyBefore += at(before, x, crest).g > 100 ? 1 : 0;
        steadyAfter += at(changed, x, crest).g > 100 ? 1 : 0;
        newAfter += at(changed, x, lowCrest).g > 100 ? 1 : 0;
    }
    EXPECT_GT(steadyBefore, 0);
    EXPECT_EQ(steadyBefore, steadyAfter);
    EXPECT_GT(newAfter, 0);
}

TEST_F(ScopeScreen, OlderTracesWithTheNewestsVerticesAreHiddenAtAnyPersistence)
{
    // A steady signal at a short persistence: the one older trace fades from full life to none between packets,
    // under the newest, which paints the same pixels opaque. Nothing of it shows, so its fading draws no frame; the
    // screen is the newest trace's alone. A newest trace that is not the same lets the older one show and fade.
    struct Case
    {
        const char* name;
        float persistence;
        bool steady;
    };
    const Case cases[] = {
        {"the shortest persistence", 0.0f, true},
        {"half a second", 0.5f, true},
        {"the default", 2.0f, true},
        {"a moving signal", 0.5f, false},
    };
    state->channelA.position = 280.5f;
    const std::vector<float> steady = sineFrame(1000, 3.0, 2.0f);
    const std::vector<float> other = sineFrame(1000, 3.0, -1.0f);
    auto* frames = static_cast<engine::backend::CommandBufferMTL*>(director->getRenderer()->getCommandBuffer());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->getEventDispatcher()->removeEventListener(captureListener);
        {
            std::lock_guard lock(state->stateMutex);
            state->resetTraces();
        }
        state->common.persistenceTime = c.persistence;
        runScene(scene);
        // The newest trace alone, as the screen must show it.
        storeFrames(0, {steady});
        const Capture alone = settle();
        for (int i = 0; i < 3; ++i) {
            storeFrames(0, {c.steady ? steady : (i % 2 == 0 ? other : steady)});
            step(0.05f);
        }
        director->getEventDispatcher()->removeEventListener(captureListener);
        captureListener = nullptr;
        const uint64_t skipped = frames->getSkippedFrameCount();
        // Six frames a packet, as at 60 frames a second with a packet every 0.1 s.
        for (int i = 0; i < 24; ++i) {
            if (i % 6 == 5) {
                storeFrames(0, {c.steady ? steady : (i % 12 == 5 ? other : steady)});
            }
            director->mainLoop(1.0f / 60.0f);
        }
        if (!c.steady) {
            EXPECT_LT(frames->getSkippedFrameCount(), skipped + 12) << "the older trace fades on the screen";
            continue;
        }
        EXPECT_EQ(skipped + 24, frames->getSkippedFrameCount());
        EXPECT_EQ(0u, waveforms->getFadedTraces()->getBlendedTraces(0));
        EXPECT_GE(waveforms->getFadedTraces()->getHiddenTraces(0), 1u);
        runScene(scene);
        const Capture now = step();
        size_t differ = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                differ += at(now, x, y) == at(alone, x, y) ? 0 : 1;
            }
        }
        EXPECT_EQ(0u, differ) << "the screen shows the newest trace alone";
    }
}

TEST_F(ScopeScreen, OverlappingFadedTracesBlendAsOneDrawAfterAnother)
{
    // Three flat traces on one row, then a newer one elsewhere: the row shows green × (1 − Π(1 − life)).
    // Frames of 0.25 s with a persistence of 2 s: an older trace loses an eighth per frame.
    state->channelA.position = 280.5f;
    settle();
    storeFrames(0, {std::vector<float>(1000, 1.0f), std::vector<float>(1000, 1.0f)});
    step(0.25f);
    step(0.25f);
    storeFrames(0, {std::vector<float>(1000, 1.0f)});
    step(0.25f);
    step(0.25f);
    storeFrames(0, {std::vector<float>(1000, -1.0f)});
    step(0.25f);
    step(0.25f);
    const int row = static_cast<int>(kAreaY + 280.5f + kPointsPerVolt);
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        float keep = 1.0f;
        {
            std::lock_guard lock(state->stateMutex);
            ASSERT_EQ(4u, state->traceA.lives.size());
            for (size_t i = 0; i + 1 < state->traceA.lives.size(); ++i) {
                keep *= 1.0f - std::max(state->traceA.lives[i], 0.0f);
            }
        }
        const Capture capture = step(0.25f);
        int strongest = 0;
        for (int y = row - 1; y <= row + 1; ++y) {
            strongest = std::max(strongest, at(capture, 430, y).g);
        }
        EXPECT_NEAR(std::lround(255.0f * (1.0f - keep)), strongest, 2) << "keeps " << keep;
        EXPECT_GT(keep, 0.05f) << "the test wants traces still visibly faded";
    }
}

TEST_F(ScopeScreen, CursorsShowSolidAndDashedWithValuesOfTheSelectedTrace)
{
    state->channelA.position = 280.5f;
    const std::vector<float> frame = sineFrame(1000, 2.0, 2.0f);
    storeFrames(0, {frame});
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 1;
    state->cursors.timeCursorX()[0] = 100.0f;
    state->cursors.timeCursorX()[1] = 300.0f;
    state->cursors.selectedCursor() = 0;
    settle();
    const Capture capture = step();
    savePng(capture, "scope_cursors");
    const Pixel green = colourOf(state->channelA.color);
    auto litShare = [&](int x) {
        int lit = 0;
        for (int y = 78; y < 637; ++y) {
            lit += distance(at(capture, x, y), green) <= 2 ? 1 : 0;
        }
        return static_cast<float>(lit) / (637 - 78);
    };
    EXPECT_GT(litShare(102), 0.99f) << "the selected cursor is solid";
    EXPECT_GT(litShare(101), 0.99f) << "two pixels wide";
    EXPECT_NEAR(0.66f, litShare(302), 0.08f) << "the other is dashed";
    EXPECT_LT(litShare(104), 0.05f);

    // The values under the cursors come from the newest frame, interpolated, and mark where the trace crosses.
    std::vector<float> vertices;
    for (size_t j = 0; j < frame.size(); ++j) {
        vertices.push_back(static_cast<float>(j) * kAreaWidth / 999.0f);
        vertices.push_back(frame[j]);
    }
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const CursorSample expected =
            sampleUnderCursor(vertices.data(), 1000, state->cursors.timeCursorX()[c], HorizontalView{}, kAreaWidth);
        EXPECT_EQ(expected.index, state->cursorSampleIndex[c]);
        EXPECT_FLOAT_EQ(expected.value, state->cursorTraceValues[c]);
        EXPECT_FLOAT_EQ(expected.value * kPointsPerVolt + 280.5f, state->cursorTraceY[c]);
    }
    EXPECT_EQ(1000, state->cursorVertexCount);
}

TEST_F(ScopeScreen, VoltageCursorsAreHorizontalInTheSelectedChannelsColour)
{
    state->channelA.enabled = 0;
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 0;
    state->cursors.voltageCursorY()[0] = 100.0f;
    state->cursors.voltageCursorY()[1] = 300.0f;
    state->cursors.selectedCursor() = 1;
    struct Case
    {
        const char* name;
        int32_t selected;
        Pixel colour;
    };
    const Case cases[] = {
        {"no channel selected: white", -1, {255, 255, 255, 255}},
        {"D2 selected: its colour", 3, colourOf(state->digitalChannels[1].color)},
        {"beyond the channels: the layer's own green", 7, {0, 255, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.selectedChannel = c.selected;
        const Capture capture = settle();
        savePng(capture, "scope_voltage_cursors_" + std::to_string(c.selected + 1));
        auto litShare = [&](int y) {
            int lit = 0;
            for (int x = 3; x < 957; ++x) {
                lit += distance(at(capture, x, y), c.colour) <= 2 ? 1 : 0;
            }
            return static_cast<float>(lit) / (957 - 3);
        };
        // The selected (second) cursor is solid at y = 300, the other dashed at y = 100.
        EXPECT_GT(litShare(static_cast<int>(kAreaY) + 300), 0.99f);
        EXPECT_GT(litShare(static_cast<int>(kAreaY) + 299), 0.99f);
        EXPECT_NEAR(0.66f, litShare(static_cast<int>(kAreaY) + 100), 0.05f);
        EXPECT_LT(litShare(static_cast<int>(kAreaY) + 200), 0.05f);
    }
    // Hidden in the XY view.
    state->common.displayMode = 1;
    settle();
    EXPECT_FALSE(cursors->getDrawNode()->isVisible());
}

TEST_F(ScopeScreen, CursorToleranceFollowsDpiAndTheDesignScale)
{
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 1;
    state->cursors.timeCursorX()[0] = 100.0f;
    state->cursors.timeCursorX()[1] = 300.0f;
    struct Case
    {
        const char* name;
        float designWidth, designHeight;
    };
    const Case cases[] = {{"one point a pixel", 960.0f, 640.0f}, {"two pixels a point", 480.0f, 320.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->setDesignResolutionSize(c.designWidth, c.designHeight, engine::ResolutionPolicy::NoBorder);
        const float tolerance = cursors->getTouchTolerance();
        EXPECT_FLOAT_EQ(static_cast<float>(engine::Device::getDPI()) * 0.123f * c.designWidth / kWidth, tolerance);
        EXPECT_TRUE(cursors->hitTest(Vec2(100.0f + tolerance * 0.999f, 200.0f)));
        EXPECT_TRUE(cursors->hitTest(Vec2(300.0f - tolerance * 0.999f, 200.0f)));
        EXPECT_FALSE(cursors->hitTest(Vec2(100.0f + tolerance * 1.001f, 200.0f)));
        EXPECT_FALSE(cursors->hitTest(Vec2(100.0f, -tolerance * 1.001f))) << "beyond the grown rectangle";
        EXPECT_TRUE(cursors->hitTest(Vec2(100.0f, -tolerance * 0.999f)));
    }
    view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NoBorder);
    state->common.displayMode = 1;
    EXPECT_FALSE(cursors->hitTest(Vec2(100.0f, 200.0f))) << "no cursors in the XY view";
}

TEST_F(ScopeScreen, DraggingCursorsByTouch)
{
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 1;
    float* x = state->cursors.timeCursorX();
    settle();
    // Touches in window pixels from the top left; the trace area starts at (2, 77) from the bottom left.
    intptr_t id = 1;
    auto drag = [&](float fromX, std::vector<float> toX) {
        float xs[1] = {kAreaX + fromX};
        float ys[1] = {kHeight - (kAreaY + 300.0f)};
        view->handleTouchesBegin(1, &id, xs, ys);
        for (float to : toX) {
            xs[0] = kAreaX + to;
            view->handleTouchesMove(1, &id, xs, ys);
        }
        view->handleTouchesEnd(1, &id, xs, ys);
    };
    struct Case
    {
        const char* name;
        bool tracking;
        uint8_t gesture;
        float start0, start1;
        uint8_t selected;
        float from;
        std::vector<float> to;
        float end0, end1;
        uint8_t endSelected;
    };
    const Case cases[] = {
        {"the nearer cursor takes the drag", false, 0, 100.0f, 300.0f, 0, 295.0f, {350.0f}, 100.0f, 355.0f, 1},
        {"independent, stopped at the right edge",
         false,
         0,
         100.0f,
         300.0f,
         0,
         100.0f,
         {600.0f, 1100.0f},
         956.0f,
         300.0f,
         0},
        {"tracking, the pair stops at the right edge with its spacing",
         true,
         0,
         800.0f,
         900.0f,
         1,
         900.0f,
         {1000.0f, 1200.0f},
         856.0f,
         956.0f,
         1},
        {"tracking, then back past the left edge",
         true,
         0,
         800.0f,
         900.0f,
         1,
         900.0f,
         {1200.0f, -500.0f},
         0.0f,
         100.0f,
         1},
        {"equally near both: the active one stays active",
         false,
         0,
         100.0f,
         110.0f,
         1,
         105.0f,
         {125.0f},
         100.0f,
         130.0f,
         1},
        {"too far from both", false, 0, 100.0f, 300.0f, 0, 200.0f, {250.0f}, 100.0f, 300.0f, 0},
        {"a touch gesture runs", false, 1, 100.0f, 300.0f, 0, 100.0f, {200.0f}, 100.0f, 300.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->cursors.cursorTracking = c.tracking ? 1 : 0;
        state->gestureActive = c.gesture;
        x[0] = c.start0;
        x[1] = c.start1;
        state->cursors.selectedCursor() = c.selected;
        drag(c.from, c.to);
        // Moves add up in floats.
        EXPECT_NEAR(c.end0, x[0], 0.01f);
        EXPECT_NEAR(c.end1, x[1], 0.01f);
        EXPECT_EQ(c.endSelected, state->cursors.selectedCursor());
        EXPECT_FALSE(cursors->isDragging());
    }
    state->gestureActive = 0;
}

TEST_F(ScopeScreen, WithoutShaderFilesTheLayerStillQueuesItsDraws)
{
    // A layer whose programs are built from empty texts: nothing it draws shows, and nothing fails.
    engine::FileUtils* files = engine::FileUtils::getInstance();
    const std::vector<std::string> paths = files->getSearchPaths();
    const std::string root = files->getDefaultResourceRootPath();
    files->setDefaultResourceRootPath("/nonexistent/");
    files->setSearchPaths({""});
    files->purgeCachedEntries();
    WaveformsLayer* bare = WaveformsLayer::create(state.get());
    files->setDefaultResourceRootPath(root);
    files->setSearchPaths(paths);
    files->purgeCachedEntries();
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->getVertexShaderSource().empty());
    waveforms->removeFromParent();
    bare->setPosition(Vec2(kAreaX, kAreaY));
    bare->setContentSize(engine::Size(kAreaWidth, kAreaHeight));
    scene->addChild(bare);
    storeFrames(0, {sineFrame(1000, 5.0, 2.0f)});
    settle();
    EXPECT_EQ(1u, bare->getUsedTraceCommands());
    EXPECT_EQ(1u, bare->getTraceCommandCount());
}

} // namespace
