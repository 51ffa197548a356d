/*
 * Exercises ScopeState's defaults, its reads through the device's time-per-division and
 * volts-per-division tables, the step functions that move the indexes, the displayed reads while
 * settings are captured, channel selection, and the trace and factory resets. Most tests first
 * call identifyAsSecondGeneration to fill the device tables, since with empty tables every read
 * gives zero and every step is refused. Each case builds a fresh state on the heap, so nothing set
 * by one case carries into the next.
 */
#include "app/acquisition/ScopeState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Tables shaped like a second-generation device's: 24 timebases, roll below 7, interpolated from 21.
void identifyAsSecondGeneration(ScopeState& state)
{
    // Seconds per division, slowest first: index 0 is 10 s and index 23 is 0.2 µs, so a higher
    // index means a faster timebase.
    state.deviceInfo.timePerDivisionTable = {10.0f, 4.0f,  2.0f,  1.0f,  0.4f,  0.2f,  0.1f,  0.04f,
                                             0.02f, 0.01f, 4e-3f, 2e-3f, 1e-3f, 4e-4f, 2e-4f, 1e-4f,
                                             4e-5f, 2e-5f, 1e-5f, 4e-6f, 2e-6f, 1e-6f, 4e-7f, 2e-7f};
    // Six ranges, so valid range indexes run from 0 to 5 and index 0 is the widest at 2 V per
    // division.
    state.deviceInfo.voltsPerDivisionTable = {2.0f, 1.0f, 0.5f, 0.2f, 0.1f, 0.05f};
    // Timebase indexes 0 to 6 count as roll; index 6 (0.1 s) is the last roll index and index 7
    // (40 ms) the first triggered one.
    state.deviceInfo.rollThresholdIndex = 7;
    // Timebase indexes 21 to 23 count as interpolated, so index 20 (2 µs) is the last one read
    // straight from the hardware.
    state.deviceInfo.interpolationThresholdIndex = 21;
}

// True only when every buffer of the trace is empty and the flags hold their reset values: dirty
// 1, intensity 1, traceFlag 0 and clipped 0. The reset test uses it to check that a reset clears
// the trace.
template <typename T> bool isEmptyAndDirty(const TraceBuffer<T>& trace)
{
    return trace.frames.empty() && trace.frameVertices.empty() && trace.lives.empty() && trace.xyVertices.empty() &&
           trace.rollSamples.empty() && trace.rollVertices.empty() && trace.displayFrames.empty() &&
           trace.displayVertices.empty() && trace.dirty == 1 && trace.intensity == 1.0f && trace.traceFlag == 0 &&
           trace.clipped == 0;
}

} // namespace

// These numbers are the values a new state is expected to hold before any device is identified.
TEST(ScopeState, ConstructionSetsRunTimeStateAndFactoryDefaults)
{
    auto state = std::make_unique<ScopeState>();
    EXPECT_EQ(state->graticuleFlags, 31);
    EXPECT_EQ(state->alertFlags, 3);
    // acquisitionStatus, relayoutRequest and the captured indexes are atomics, so they are read
    // through load().
    EXPECT_EQ(state->acquisitionStatus.load(), 2);
    EXPECT_EQ(state->relayoutRequest.load(), 1);
    // A captured index of -1 means nothing is captured, so the displayed reads fall back to the
    // current settings.
    EXPECT_EQ(state->capturedTimebaseIndex.load(), -1);
    EXPECT_EQ(state->capturedRangeIndexA.load(), -1);
    EXPECT_EQ(state->gestureStartTimebaseIndex, -1);
    EXPECT_EQ(state->cursorSampleIndex[0], -1);
    EXPECT_EQ(state->cursorSampleIndex[1], -1);
    EXPECT_EQ(state->cursorVertexCount, 0);
    EXPECT_EQ(state->cursorTraceValues[0], 0.0f);
    EXPECT_EQ(state->cursorTraceY[1], 0.0f);
    EXPECT_EQ(state->displayTimebaseIndex, -1);
    EXPECT_EQ(state->appSettings.playPauseHint, 1);
    EXPECT_EQ(state->appSettings.demoHint, 1);
    // The frame shape is set before identification, while both tables stay empty.
    EXPECT_EQ(state->deviceInfo.samplesPerFrame, 240);
    EXPECT_EQ(state->deviceInfo.packetsPerFrame, 1);
    EXPECT_TRUE(state->deviceInfo.timePerDivisionTable.empty());
    // The default timebase index is 18 even though the timebase table is still empty.
    EXPECT_EQ(state->common.timebaseIndex, 18);
    EXPECT_STREQ(state->channelB.label, "CH B");
    EXPECT_STREQ(state->digitalChannels[3].label, "D4");
    // Each measurement set holds 30 values, and every one starts as NaN, which marks it as not
    // measured.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(std::isnan(state->measurementsA.values[i]));
        EXPECT_TRUE(std::isnan(state->measurementsB.values[i]));
    }
    // Two calls to getInstance return the same pointer.
    EXPECT_EQ(ScopeState::getInstance(), ScopeState::getInstance());
}

// With no device tables, every read gives 0 or false, and every step returns false and leaves its
// index at the default (timebase 18, range A 0, range B 3), even the timebase index of 18, which
// lies past the end of an empty table.
TEST(ScopeState, EmptyDeviceTablesReadZeroAndRefuseSteps)
{
    auto state = std::make_unique<ScopeState>();
    EXPECT_EQ(state->getTimePerDivision(), 0.0f);
    EXPECT_EQ(state->getVoltsPerDivisionA(), 0.0f);
    EXPECT_EQ(state->getVoltsPerDivisionB(), 0.0f);
    EXPECT_EQ(state->getDisplayedTimePerDivision(), 0.0f);
    EXPECT_EQ(state->getDisplayedVoltsPerDivisionA(), 0.0f);
    EXPECT_FALSE(state->isRollMode());
    EXPECT_FALSE(state->isInterpolatedTimebase());
    EXPECT_FALSE(state->isDisplayedRollMode());
    EXPECT_FALSE(state->isDisplayedInterpolated());
    EXPECT_FALSE(state->incrementTimebaseIndex());
    EXPECT_FALSE(state->decrementTimebaseIndex());
    EXPECT_FALSE(state->incrementRangeIndexA());
    EXPECT_FALSE(state->decrementRangeIndexA());
    EXPECT_FALSE(state->incrementRangeIndexB());
    EXPECT_FALSE(state->decrementRangeIndexB());
    EXPECT_EQ(state->common.timebaseIndex, 18);
    EXPECT_EQ(state->common.rangeIndexA, 0);
    EXPECT_EQ(state->common.rangeIndexB, 3);
}

// A table read clamps the index into the table and does not reject it. For example, timebase -5
// reads entry 0 (10 s, roll), and timebase 99 reads entry 23 (0.2 µs, interpolated). Range 6 reads
// entry 5 (0.05 V). The roll and interpolation flags are judged on the clamped index.
TEST(ScopeState, TableReadsClampTheIndex)
{
    struct Case
    {
        const char* name;
        int32_t timebaseIndex;
        int32_t rangeIndex;
        float timePerDivision;
        float voltsPerDivision;
        bool roll;
        bool interpolated;
    };
    const Case cases[] = {
        {"slowest", 0, 0, 10.0f, 2.0f, true, false},
        {"last roll index", 6, 1, 0.1f, 1.0f, true, false},
        {"first triggered index", 7, 2, 0.04f, 0.5f, false, false},
        {"last hardware index", 20, 5, 2e-6f, 0.05f, false, false},
        {"first interpolated index", 21, 5, 1e-6f, 0.05f, false, true},
        {"negative reads the first", -5, -1, 10.0f, 2.0f, true, false},
        {"past the end reads the last", 99, 6, 2e-7f, 0.05f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        identifyAsSecondGeneration(*state);
        state->common.timebaseIndex = c.timebaseIndex;
        state->common.rangeIndexA = c.rangeIndex;
        state->common.rangeIndexB = c.rangeIndex;
        EXPECT_EQ(state->getTimePerDivision(), c.timePerDivision);
        EXPECT_EQ(state->getVoltsPerDivisionA(), c.voltsPerDivision);
        EXPECT_EQ(state->getVoltsPerDivisionB(), c.voltsPerDivision);
        EXPECT_EQ(state->isRollMode(), c.roll);
        EXPECT_EQ(state->isInterpolatedTimebase(), c.interpolated);
    }
}

// A threshold of -1 turns off roll and interpolation for the whole table; the checks cover the
// first index, the old roll threshold and the last index.
TEST(ScopeState, NegativeThresholdsDisableRollAndInterpolation)
{
    auto state = std::make_unique<ScopeState>();
    identifyAsSecondGeneration(*state);
    state->deviceInfo.rollThresholdIndex = -1;
    state->deviceInfo.interpolationThresholdIndex = -1;
    for (int32_t index : {0, 7, 23}) {
        state->common.timebaseIndex = index;
        EXPECT_FALSE(state->isRollMode()) << index;
        EXPECT_FALSE(state->isInterpolatedTimebase()) << index;
    }
}

// Each case names a step function and the index field it moves, through member pointers, so one
// loop drives all six steps. A step returns true only when it moved the index by one. At either
// end of the table it returns false, and also when the index already lies outside the table (below
// 0 or past the last entry). In those cases the value is left as it was and is not clamped.
TEST(ScopeState, StepsStopAtTheEndsOfTheTables)
{
    struct Case
    {
        const char* name;
        // A pointer to a ScopeState member function that takes no arguments and returns whether
        // the index changed.
        bool (ScopeState::*step)();
        // A pointer to the int32_t field in CommonSettings that this step moves.
        int32_t CommonSettings::*index;
        int32_t start;
        bool changed;
        int32_t end;
    };
    const Case cases[] = {
        {"timebase up", &ScopeState::incrementTimebaseIndex, &CommonSettings::timebaseIndex, 22, true, 23},
        {"timebase up at the last", &ScopeState::incrementTimebaseIndex, &CommonSettings::timebaseIndex, 23, false, 23},
        {"timebase down", &ScopeState::decrementTimebaseIndex, &CommonSettings::timebaseIndex, 1, true, 0},
        {"timebase down at 0", &ScopeState::decrementTimebaseIndex, &CommonSettings::timebaseIndex, 0, false, 0},
        {"timebase down below 0", &ScopeState::decrementTimebaseIndex, &CommonSettings::timebaseIndex, -3, false, -3},
        {"range A up", &ScopeState::incrementRangeIndexA, &CommonSettings::rangeIndexA, 4, true, 5},
        {"range A up at the last", &ScopeState::incrementRangeIndexA, &CommonSettings::rangeIndexA, 5, false, 5},
        {"range A down at 0", &ScopeState::decrementRangeIndexA, &CommonSettings::rangeIndexA, 0, false, 0},
        {"range B up", &ScopeState::incrementRangeIndexB, &CommonSettings::rangeIndexB, 3, true, 4},
        {"range B down", &ScopeState::decrementRangeIndexB, &CommonSettings::rangeIndexB, 3, true, 2},
        {"range B up past the end", &ScopeState::incrementRangeIndexB, &CommonSettings::rangeIndexB, 9, false, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        identifyAsSecondGeneration(*state);
        // Writes the start value into the field picked out by the member pointer.
        state->common.*c.index = c.start;
        // Calls the step function through its member pointer on this state.
        EXPECT_EQ(((*state).*c.step)(), c.changed);
        EXPECT_EQ(state->common.*c.index, c.end);
    }
}

// While liveSettingsCaptured or heldTraceCaptured is nonzero, the displayed reads use the captured
// indexes 22 and 4, giving 0.4 µs, 0.1 V and interpolation. With neither flag set, they use the
// current indexes 9 and 0, giving 10 ms and 2 V. isHeldTraceCaptured reflects only the held flag.
TEST(ScopeState, DisplayedReadsUseCapturedIndexesWhileCaptured)
{
    struct Case
    {
        const char* name;
        uint8_t live;
        uint8_t held;
        float timePerDivision;
        float voltsPerDivision;
        bool roll;
        bool interpolated;
    };
    // Current settings: index 9 (10 ms, triggered), range 0; captured: index 22 (interpolated), range 4.
    const Case cases[] = {
        {"not captured", 0, 0, 0.01f, 2.0f, false, false},
        {"live settings captured", 1, 0, 4e-7f, 0.1f, false, true},
        {"held trace captured", 0, 1, 4e-7f, 0.1f, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        identifyAsSecondGeneration(*state);
        state->common.timebaseIndex = 9;
        state->common.rangeIndexA = 0;
        // Assigning to the atomic captured indexes stores the value directly.
        state->capturedTimebaseIndex = 22;
        state->capturedRangeIndexA = 4;
        state->liveSettingsCaptured = c.live;
        state->heldTraceCaptured = c.held;
        EXPECT_EQ(state->getDisplayedTimePerDivision(), c.timePerDivision);
        EXPECT_EQ(state->getDisplayedVoltsPerDivisionA(), c.voltsPerDivision);
        EXPECT_EQ(state->isDisplayedRollMode(), c.roll);
        EXPECT_EQ(state->isDisplayedInterpolated(), c.interpolated);
        EXPECT_EQ(state->isHeldTraceCaptured(), c.held != 0);
        // The plain reads always follow the current settings.
        EXPECT_EQ(state->getTimePerDivision(), 0.01f);
        EXPECT_EQ(state->getVoltsPerDivisionA(), 2.0f);
    }
}

// The first enabled channel is taken in the order A=0, B=1, D1 to D4 = 2 to 5, math=6, and -1
// means none is enabled. For example, with only D2 and math on, the result is 3. The selection
// starts at 5, so any other result shows that the call wrote a new value.
TEST(ScopeState, SelectFirstVisibleChannelFollowsChannelOrder)
{
    struct Case
    {
        const char* name;
        bool a, b, d1, d2, d3, d4, math;
        int32_t selected;
    };
    const Case cases[] = {
        {"everything on", true, true, true, true, true, true, true, 0},
        {"A off", false, true, true, true, true, true, false, 1},
        {"only D3", false, false, false, false, true, false, false, 4},
        {"D2 and math", false, false, false, true, false, false, true, 3},
        {"only math", false, false, false, false, false, false, true, 6},
        {"nothing", false, false, false, false, false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = std::make_unique<ScopeState>();
        state->channelA.enabled = c.a;
        state->channelB.enabled = c.b;
        state->digitalChannels[0].enabled = c.d1;
        state->digitalChannels[1].enabled = c.d2;
        state->digitalChannels[2].enabled = c.d3;
        state->digitalChannels[3].enabled = c.d4;
        state->mathChannel.enabled = c.math;
        state->common.selectedChannel = 5;
        state->selectFirstVisibleChannel();
        EXPECT_EQ(state->common.selectedChannel, c.selected);
    }
}

TEST(ScopeState, ResettingTracesEmptiesBuffersAndMeasurements)
{
    // Puts data into every buffer of the three float traces and flips each of their flags away
    // from its reset value. It also gives the digital trace a frame, and sets every measurement to
    // a number.
    auto fill = [](ScopeState& state) {
        for (TraceBuffer<float>* trace : {&state.traceA, &state.traceB, &state.traceMath}) {
            trace->frames.push_back({1.0f, 2.0f});
            trace->rollSamples = {1.0f};
            trace->displayFrames.push_back({3.0f});
            trace->rollVertices = {0.0f, 1.0f};
            trace->lives = {0.5f};
            trace->intensity = 0.25f;
            trace->dirty = 0;
            trace->clipped = 1;
            trace->traceFlag = 1;
        }
        state.traceDigital.frames.push_back({1, 2});
        state.traceDigital.rollSamples = {5};
        state.traceDigital.dirty = 0;
        for (int i = 0; i < 30; ++i) {
            state.measurementsA.values[i] = 1.0f;
            state.measurementsB.values[i] = 2.0f;
        }
    };
    // True when every value in the set is NaN, which is the reset state of a measurement.
    auto allNaN = [](const MeasurementResults& results) {
        for (float value : results.values) {
            if (!std::isnan(value)) {
                return false;
            }
        }
        return true;
    };

    auto state = std::make_unique<ScopeState>();
    fill(*state);
    // resetTraces is bracketed by lockState and unlockState here.
    state->lockState();
    // resetTraces clears all four traces and sets both measurement sets back to NaN.
    state->resetTraces();
    state->unlockState();
    EXPECT_TRUE(isEmptyAndDirty(state->traceA));
    EXPECT_TRUE(isEmptyAndDirty(state->traceB));
    EXPECT_TRUE(isEmptyAndDirty(state->traceDigital));
    EXPECT_TRUE(isEmptyAndDirty(state->traceMath));
    EXPECT_TRUE(allNaN(state->measurementsA));
    EXPECT_TRUE(allNaN(state->measurementsB));

    fill(*state);
    // resetTracesAB clears only traces A and B and both measurement sets. The digital and math
    // traces keep the single frame that fill gave them.
    state->resetTracesAB();
    EXPECT_TRUE(isEmptyAndDirty(state->traceA));
    EXPECT_TRUE(isEmptyAndDirty(state->traceB));
    EXPECT_TRUE(allNaN(state->measurementsA));
    EXPECT_TRUE(allNaN(state->measurementsB));
    EXPECT_EQ(state->traceDigital.frames.size(), 1u);
    EXPECT_EQ(state->traceMath.frames.size(), 1u);
}

// resetToDefaults puts the user settings back to their factory values, and sets relayoutRequest
// back to 1, graticuleFlags to 31, the timebase index to 18 and demoGeneration to 1. It leaves
// alone the device info, traces, measurements, app hints, config names, connection state and run
// mode.
TEST(ScopeState, FactoryResetKeepsDeviceTracesAndRunTimeState)
{
    auto state = std::make_unique<ScopeState>();
    identifyAsSecondGeneration(*state);
    state->deviceInfo.productId = 8;
    state->traceA.frames.push_back({1.0f});
    state->measurementsA.values[0] = 5.0f;
    state->appSettings.demoHint = 0;
    state->configNames = {"one"};
    state->connected = 1;
    state->runMode = 1;
    state->relayoutRequest = 0;
    state->graticuleFlags = 0;
    state->channelA.coupling[0] = 1;
    state->channelA.coupling[1] = 1;
    state->channelB.probe[1] = 1;
    // A long label fills more of the label buffer, so any of its bytes left behind would show up
    // in the byte-wise comparison below.
    std::strcpy(state->channelA.label, "PROBE ON PIN 7 OF THE CONNECTOR");
    state->common.timebaseIndex = 3;
    state->demo.demoGeneration = 0;

    state->resetToDefaults();

    EXPECT_EQ(state->deviceInfo.productId, 8);
    EXPECT_EQ(state->deviceInfo.timePerDivisionTable.size(), 24u);
    EXPECT_EQ(state->traceA.frames.size(), 1u);
    EXPECT_EQ(state->measurementsA.values[0], 5.0f);
    EXPECT_EQ(state->appSettings.demoHint, 0);
    EXPECT_EQ(state->configNames.size(), 1u);
    EXPECT_EQ(state->connected.load(), 1);
    EXPECT_EQ(state->runMode.load(), 1);
    EXPECT_EQ(state->relayoutRequest.load(), 1);
    EXPECT_EQ(state->graticuleFlags, 31);
    EXPECT_EQ(state->common.timebaseIndex, 18);
    EXPECT_EQ(state->demo.demoGeneration, 1);
    // Both coupling and probe copies back to DC and 1x, and no tail of the old label left in the record.
    const AnalogChannelSettings defaultsA = AnalogChannelSettings::factoryDefaults(0);
    const AnalogChannelSettings defaultsB = AnalogChannelSettings::factoryDefaults(1);
    // memcmp compares every byte of each channel record, label bytes included, with a freshly
    // built factory record, so the check holds only if the reset rewrote the whole record.
    EXPECT_EQ(std::memcmp(&state->channelA, &defaultsA, sizeof(defaultsA)), 0);
    EXPECT_EQ(std::memcmp(&state->channelB, &defaultsB, sizeof(defaultsB)), 0);
}
