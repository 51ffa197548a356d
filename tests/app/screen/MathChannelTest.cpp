/*
 * Checks the math channel that updateMathTrace derives from the scope state. Each case fills A and
 * B with newest frames, or with roll samples and completed sweeps, marks traceMath dirty, runs the
 * update and reads back the samples, vertex lists and lives left in traceMath. The cases cover the
 * four operators against a channel or a scalar with probe factors, clamping, missing operands and
 * short traces, the integral, derivative and FFT functions, and roll mode. States come from
 * makeState, whose second-generation tables give 1000 samples per frame and a 600-sample roll
 * screen.
 */
#include "app/screen/MathChannel.h"

#include "app/screen/ScreenTestState.h"
#include "app/screen/TraceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace screen_test;

namespace {

// Operator codes as the math channel reads them: 0 means no operator, and the cases below show
// that a code outside 1..4, such as 9, leaves A unchanged.
enum : uint8_t { kPlus = 1, kMinus = 2, kTimes = 3, kDivide = 4 };

// The math result of one newest frame of A and of B under the given settings.
std::vector<float> mathOf(ScopeState& state, const std::vector<float>& a, const std::vector<float>& b)
{
    state.traceA.frames.push_back(a);
    state.traceB.frames.push_back(b);
    // Each test sets dirty before the update and checks afterwards that it was cleared; an empty
    // return means no math frame was produced.
    state.traceMath.dirty = 1;
    updateMathTrace(state, kWidth);
    return state.traceMath.frames.empty() ? std::vector<float>() : state.traceMath.frames.back();
}

} // namespace

TEST(MathChannel, OperatorsCombineChannelsAndScalarWithProbeFactors)
{
    struct Case
    {
        const char* name;
        uint8_t op;
        bool scalar;
        bool connected;
        float expected;
    };
    // A is 0.3 V on a ×10 probe (the demo copy), B is -0.5 V on a ×1 probe; the scalar is 2.
    const Case cases[] = {
        {"A + B", kPlus, false, false, 3.0f - 0.5f},
        {"A - B", kMinus, false, false, 3.0f + 0.5f},
        {"A x B", kTimes, false, false, 3.0f * -0.5f},
        {"A / B", kDivide, false, false, 3.0f / -0.5f},
        {"unknown operator passes A", 9, false, false, 3.0f},
        {"A + 2", kPlus, true, false, 5.0f},
        {"A - 2", kMinus, true, false, 1.0f},
        {"A x 2", kTimes, true, false, 6.0f},
        {"A / 2", kDivide, true, false, 1.5f},
        {"no operator with the scalar", 0, true, false, 3.0f},
        // While connected the device's copy of the probe byte counts: both probes are ×1 there.
        {"A + B connected", kPlus, false, true, 0.3f - 0.5f},
    };
    // Each case starts from a fresh state, so probe and connection settings never carry over
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        // Index 0 of probe counts while disconnected and index 1 while connected: a 1 in A's index
        // 0 scales 0.3 V to 3.0 V, and B's index 1 set to 0 keeps B at ×1 when connected.
        state->channelA.probe[0] = 1;
        state->channelB.probe[1] = 0;
        state->connected = c.connected ? 1 : 0;
        state->mathChannel.mathOperator = c.op;
        state->mathChannel.mathFunction = 0;
        state->mathChannel.sourceA = 0;
        state->mathChannel.sourceB = 1;
        state->mathChannel.useScalar = c.scalar ? 1 : 0;
        // The scalar replaces B only when useScalar is set; with operator 0 the scalar case still
        // yields A times its probe factor, 3.0.
        state->mathChannel.scalar = 2.0f;
        const std::vector<float> result = mathOf(*state, constant(1000, 0.3f), constant(1000, -0.5f));
        ASSERT_EQ(result.size(), 1000u);
        EXPECT_FLOAT_EQ(result.front(), c.expected);
        EXPECT_FLOAT_EQ(result.back(), c.expected);
        ASSERT_EQ(state->traceMath.frameVertices.size(), 1u);
        // One vertex list of 2000 floats, an x and y pair for each of the 1000 samples.
        EXPECT_EQ(state->traceMath.frameVertices[0].size(), 2000u);
        EXPECT_EQ(state->traceMath.lives, (std::vector<float>{1.0f}));
        EXPECT_EQ(state->traceMath.dirty, 0);
    }
}

TEST(MathChannel, ResultsAreClampedAndNotANumberBecomesZero)
{
    auto state = makeState();
    state->mathChannel.mathOperator = kDivide;
    state->mathChannel.sourceA = 0;
    state->mathChannel.sourceB = 1;
    state->mathChannel.useScalar = 0;
    const std::vector<float> result =
        mathOf(*state, {2.0f, -2.0f, 0.0f, 3e6f, -5e7f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    // Traced: 2/0 and −2/0 are infinite and clamp to ±kMathLimit, 0/0 is NaN and becomes 0, 3e6
    // and −5e7 exceed the limit, and 1/1 passes as 1.
    EXPECT_EQ(result, (std::vector<float>{kMathLimit, -kMathLimit, 0.0f, kMathLimit, -kMathLimit, 1.0f}));

    EXPECT_EQ(clampMathValue(std::numeric_limits<float>::infinity()), kMathLimit);
    EXPECT_EQ(clampMathValue(-std::numeric_limits<float>::infinity()), -kMathLimit);
    EXPECT_EQ(clampMathValue(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // −999999 passes unchanged, so the limit lies above 999999.
    EXPECT_EQ(clampMathValue(-999999.0f), -999999.0f);
}

TEST(MathChannel, MissingOperandsOrShortTracesGiveNoTrace)
{
    struct Case
    {
        const char* name;
        uint8_t first;
        uint8_t second;
        bool scalar;
        size_t samplesA;
        size_t samplesB;
        size_t expected;
    };
    // Source codes 0 and 1 pick A and B, while 2 and 3 give no operand. Traces under five samples
    // give no result, and a result is as long as the shorter operand, 7 against 1000.
    const Case cases[] = {
        {"four samples", 0, 1, false, 4, 1000, 0},
        {"five samples", 0, 1, false, 5, 1000, 5},
        {"shorter second operand", 0, 1, false, 1000, 7, 7},
        {"no second operand and no scalar", 0, 2, false, 1000, 1000, 0},
        {"no first operand", 2, 1, false, 1000, 1000, 0},
        {"no first operand with the scalar", 3, 1, true, 1000, 1000, 0},
        {"the same channel twice", 1, 1, false, 1000, 1000, 1000},
        {"scalar ignores the second operand", 0, 2, true, 6, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        state->mathChannel.mathOperator = kPlus;
        state->mathChannel.sourceA = c.first;
        state->mathChannel.sourceB = c.second;
        state->mathChannel.useScalar = c.scalar ? 1 : 0;
        // A stale result goes: the buffer holds the new result or nothing.
        state->traceMath.frames.push_back(constant(3, 9.0f));
        state->traceMath.frameVertices.push_back({});
        std::vector<float> a = constant(c.samplesA, 1.0f);
        std::vector<float> b = constant(c.samplesB, 2.0f);
        const std::vector<float> result = mathOf(*state, a, b);
        EXPECT_EQ(result.size(), c.expected);
        // frameVertices is replaced, not appended: it holds one list when a result exists and none
        // otherwise, so the stale list pushed above is gone.
        EXPECT_EQ(state->traceMath.frameVertices.size(), c.expected == 0 ? 0u : 1u);
        EXPECT_EQ(state->traceMath.dirty, 0);
    }
}

TEST(MathChannel, IntegralAndDerivativeOfKnownSignals)
{
    auto state = makeState();
    state->mathChannel.mathOperator = 0;
    state->mathChannel.sourceA = 0;
    state->mathChannel.useScalar = 1;

    // The integral of a constant 1 V over the screen is a straight ramp from 0 to 1.
    state->mathChannel.mathFunction = static_cast<uint8_t>(MathFunction::Integral);
    // B is empty: with useScalar set and no operator, the function applies to A alone.
    std::vector<float> result = mathOf(*state, constant(1000, 1.0f), {});
    ASSERT_EQ(result.size(), 1000u);
    for (size_t k = 0; k < result.size(); ++k) {
        // Sample k holds k/999: the 1000 samples span 999 steps, and each step adds 1/999 of a
        // volt.
        ASSERT_NEAR(result[k], k / 999.0f, 1e-4f) << k;
    }
    EXPECT_EQ(result[0], 0.0f);

    // The derivative of a ramp rising 1 V per sample: 0, then 1 everywhere.
    state->mathChannel.mathFunction = static_cast<uint8_t>(MathFunction::Derivative);
    result = mathOf(*state, ramp(1000, 1.0f), {});
    ASSERT_EQ(result.size(), 1000u);
    EXPECT_EQ(result[0], 0.0f);
    for (size_t k = 1; k < result.size(); ++k) {
        ASSERT_EQ(result[k], 1.0f) << k;
    }

    // Differences beyond the limit are clamped too.
    result = mathOf(*state, {1e6f, -1e6f, 1e6f, 0.0f, 0.0f}, {});
    // Traced: the first sample gives 0, the differences −2e6, 2e6 and −1e6 clamp to the limit, and
    // 0 − 0 stays 0.
    EXPECT_EQ(result, (std::vector<float>{0.0f, -kMathLimit, kMathLimit, -kMathLimit, 0.0f}));

    // An unknown function code counts as none.
    state->mathChannel.mathFunction = 7;
    result = mathOf(*state, constant(5, 0.5f), {});
    EXPECT_EQ(result, constant(5, 0.5f));
}

TEST(MathChannel, FftMagnitudesAreScaledByHalfTheTransform)
{
    struct Case
    {
        const char* name;
        int32_t samplesPerFrame;
        std::vector<float> trace;
        size_t bins;
        size_t bin;
        float magnitude;
    };
    const Case cases[] = {
        // 1000 samples transform as 1024 with zeros: the 1000 V·samples of a constant over 512 in bin 0.
        {"constant 1 V, second generation", 1000, constant(1000, 1.0f), 512, 0, 1000.0f / 512.0f},
        {"sine of 2.5 V on bin 37", 1024, sine(1024, 37.0, 2.5f), 512, 37, 2.5f},
        {"sine of 0.8 V on bin 5, first generation", 256, sine(256, 5.0, 0.8f), 128, 5, 0.8f},
        {"first generation trace", 240, constant(240, 0.5f), 128, 0, 0.5f * 240.0f / 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState();
        // samplesPerFrame sets the transform: 1000 and 1024 samples give 512 bins, and 256 and 240
        // give 128.
        state->deviceInfo.samplesPerFrame = c.samplesPerFrame;
        state->mathChannel.mathOperator = 0;
        state->mathChannel.sourceA = 0;
        state->mathChannel.useScalar = 1;
        state->mathChannel.mathFunction = static_cast<uint8_t>(MathFunction::Fft);
        const std::vector<float> spectrum = mathOf(*state, c.trace, {});
        ASSERT_EQ(spectrum.size(), c.bins);
        // A sine of amplitude a on a whole bin reads back as a, because its transform magnitude
        // a·N/2 is divided by N/2.
        EXPECT_NEAR(spectrum[c.bin], c.magnitude, 1e-4f * c.magnitude);
        // A constant padded with zeros leaks into neighbouring bins, so only the pure sines check
        // that every other bin stays below 1e-4.
        if (c.bin != 0) {
            for (size_t j = 0; j < c.bins; ++j) {
                if (j != c.bin) {
                    ASSERT_LT(spectrum[j], 1e-4f) << "bin " << j;
                }
            }
        }
        // The spectrum is drawn like any trace: 512 bins straight, 128 through the spline.
        ASSERT_EQ(state->traceMath.frameVertices.size(), 1u);
        // Drawn straight, each bin gives one x,y pair, 1024 floats for 512 bins; the spline path
        // puts 4 points per segment, 4·128 − 3 = 509 pairs for 128 bins.
        EXPECT_EQ(state->traceMath.frameVertices[0].size(), 2 * (c.bins > 400 ? c.bins : 4 * c.bins - 3));
    }
    // mathFftLength rounds up to a power of two, 600 to 1024 and 4000 to 4096, and gives 0 for a
    // single sample.
    EXPECT_EQ(mathFftLength(1), 0u);
    EXPECT_EQ(mathFftLength(2), 2u);
    EXPECT_EQ(mathFftLength(600), 1024u);
    EXPECT_EQ(mathFftLength(4000), 4096u);
    EXPECT_TRUE(mathSpectrum(constant(10, 1.0f), 1).empty());
}

TEST(MathChannel, RollModeComputesTheRunningAndTheCompletedSweep)
{
    // makeState(true) picks timebase index 0, below the roll threshold index 4, so the math works
    // on roll samples and display frames rather than frames.
    auto state = makeState(true);
    state->mathChannel.mathOperator = kMinus;
    state->mathChannel.sourceA = 0;
    state->mathChannel.sourceB = 1;
    state->mathChannel.useScalar = 0;
    state->mathChannel.mathFunction = 0;
    // 700 running samples of A (the newest 600 count) against 100 of B: 100 values.
    state->traceA.rollSamples = ramp(700, 1.0f);
    state->traceB.rollSamples = constant(100, 1.0f);
    state->traceA.displayFrames = {constant(600, 9.0f), constant(600, 5.0f)};
    state->traceB.displayFrames = {constant(590, 2.0f)};
    state->traceMath.dirty = 1;
    updateMathTrace(*state, kWidth);

    const TraceBuffer<float>& math = state->traceMath;
    ASSERT_EQ(math.rollSamples.size(), 100u);
    EXPECT_EQ(math.rollSamples.front(), 99.0f);
    // A's newest 600 samples are indices 100..699, and the first 100 of them pair with B's 100,
    // giving 100 − 1 = 99 up to 199 − 1 = 198.
    EXPECT_EQ(math.rollSamples.back(), 198.0f);
    // The running result lies at the right of a 600-sample screen.
    ASSERT_EQ(math.rollVertices.size(), 200u);
    // The 100 results take screen positions 500..599 of 600, so the first x is 500·W/599 and the
    // last falls on W.
    EXPECT_FLOAT_EQ(math.rollVertices[0], 500.0f * kWidth / 599.0f);
    EXPECT_FLOAT_EQ(math.rollVertices[198], kWidth);
    // The newest completed sweeps, cut to the shorter one.
    ASSERT_EQ(math.displayFrames.size(), 1u);
    // The newest sweep of A (5 V) minus the newest of B (2 V), cut to 590 samples.
    EXPECT_EQ(math.displayFrames[0], constant(590, 3.0f));
    ASSERT_EQ(math.displayVertices.size(), 1u);
    EXPECT_EQ(math.displayVertices[0].size(), 2 * 590u);
    EXPECT_EQ(math.lives, (std::vector<float>{1.0f}));
    // Roll mode leaves frames empty.
    EXPECT_TRUE(math.frames.empty());

    // A running spectrum spans the whole width.
    state->mathChannel.mathFunction = static_cast<uint8_t>(MathFunction::Fft);
    state->traceMath.dirty = 1;
    updateMathTrace(*state, kWidth);
    ASSERT_EQ(math.rollSamples.size(), 512u);
    EXPECT_EQ(math.rollVertices[0], 0.0f);
    EXPECT_FLOAT_EQ(math.rollVertices[2 * 511], kWidth);
    ASSERT_EQ(math.displayFrames.size(), 1u);
    EXPECT_EQ(math.displayFrames[0].size(), 512u);
}
