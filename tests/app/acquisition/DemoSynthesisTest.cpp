/*
 * Checks the demo signal generators, their trigger finders and the two device generations' demo
 * packet synthesis against independent reference computations. The free functions at the top are
 * the references: a double-precision formula for each waveform, a sample-by-sample trigger walk in
 * the generators' float arithmetic, and a decoder for second-generation packet bytes. DemoScope
 * identifies one protocol with a demo packet against its own ScopeState, and the tests then set
 * that state's generators, ranges and timebase before asking for packets. The last test loads a
 * damaged settings image and checks the values it is clamped to before a packet is built from it.
 */
#include "app/acquisition/DemoSynthesis.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using acqtest::kDemo1;
using acqtest::kDemo2A;
using acqtest::kDemo2B;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The generators' definitions evaluated in double precision.
double referencePhase(int k, double frequency, double interval, double startTime)
{
    // Period in samples, not seconds: for example, 8 Hz at 1/1024 s per sample gives 1 / (8 /
    // 1024) = 128 samples.
    const double period = 1.0 / (frequency * interval);
    // Only the fractional cycle of the start time matters, so a start 4.99 s into an 8 Hz signal
    // begins at the same phase as one 0.99 s in.
    const double startCycles = startTime * frequency - std::floor(startTime * frequency);
    // The result lies in [0, 1). With a period of 128, a start time of 0 and k = 32, it is
    // fmod(32, 128) / 128 = 0.25.
    return std::fmod(k + startCycles * period, period) / period;
}

// Gives the code each generator should produce for sample k. A sine swings on both sides of the
// offset o, while square, triangle and sawtooth stay between o and o + a. Ground is the offset
// alone.
double referenceCode(DemoWaveform waveform, int k, double a, double f, double o, double d, double s, double t)
{
    double value = o;
    switch (waveform) {
    case DemoWaveform::Sine: {
        const double startCycles = t * f - std::floor(t * f);
        // The phase is k·s·f cycles past the start's fractional cycle. Sine phase is computed
        // directly here, not through referencePhase.
        value = std::sin((k * s * f + startCycles) * 2.0 * kPi) * a + o;
        break;
    }
    case DemoWaveform::Square:
        // The square is high for every phase up to and including the duty, so duty 0.3 at a
        // 128-sample period is high for samples 0 to 38.
        value = (referencePhase(k, f, s, t) <= d ? 1.0 : 0.0) * a + o;
        break;
    case DemoWaveform::Triangle: {
        const double ph = referencePhase(k, f, s, t);
        // The triangle peaks at a + o when the phase is 0.5 and falls back to o as the phase
        // returns to 0.
        value = 2.0 * (ph <= 0.5 ? ph : 1.0 - ph) * a + o;
        break;
    }
    case DemoWaveform::Sawtooth:
        value = referencePhase(k, f, s, t) * a + o;
        break;
    case DemoWaveform::Ground:
        break;
    }
    // Codes are whole numbers in 0..255. For example, a sine with a = 200 around 128 reaches −72
    // and 328, which clip to 0 and 255.
    return std::clamp(std::round(value), 0.0, 255.0);
}

// Runs the generator for one waveform and checks that it reports writing all len codes. The phase
// argument is always 0 here.
std::vector<uint8_t> generate(DemoWaveform waveform, int len, float a, float f, float o, float d, float s, float t)
{
    // The buffer is pre-filled with 0xEE, so any byte the generator skips keeps that value and
    // shows up in the comparisons.
    std::vector<uint8_t> codes(static_cast<size_t>(len), 0xEE);
    int32_t written = 0;
    switch (waveform) {
    case DemoWaveform::Sine:
        written = generateSine(codes.data(), len, a, f, 0.0f, o, s, t);
        break;
    case DemoWaveform::Square:
        written = generateSquare(codes.data(), len, a, f, 0.0f, o, d, s, t);
        break;
    case DemoWaveform::Triangle:
        written = generateTriangle(codes.data(), len, a, f, 0.0f, o, s, t);
        break;
    case DemoWaveform::Sawtooth:
        written = generateSawtooth(codes.data(), len, a, f, 0.0f, o, s, t);
        break;
    case DemoWaveform::Ground:
        // The constant generator takes only the offset, so amplitude, frequency, duty and timing
        // play no part in Ground.
        written = generateConstant(codes.data(), len, o);
        break;
    }
    EXPECT_EQ(written, len);
    return codes;
}

// Decodes the A (and B) codes a second-generation packet carries.
void unpackQelt2(const std::vector<uint8_t>& packet, std::vector<int>* a, std::vector<int>* b)
{
    // A packet body is 1000 three-byte groups after an 8-byte header, which gives the 3008-byte
    // packets DemoScope requests.
    for (size_t i = 0; i < 1000; ++i) {
        // A is the first byte times four plus the top two bits of the second. For bytes 0x17,
        // 0xC5, 0x60, A = 23·4 + 3 = 95.
        a->push_back(packet[8 + 3 * i] * 4 + (packet[9 + 3 * i] >> 6));
        // B is the low six bits of the second byte above the high nibble of the third. For the
        // same bytes, B = (5 << 4) | 6 = 86.
        b->push_back(((packet[9 + 3 * i] & 0x3F) << 4) | (packet[10 + 3 * i] >> 4));
    }
}

// Pairs one ScopeState with both protocol objects so a test can identify either generation and
// then ask it for demo packets built from that state.
struct DemoScope
{
    // The state is held behind a pointer so the tests can pass state.get() to the synthesiser and
    // assign its fields through state->.
    std::unique_ptr<ScopeState> state = std::make_unique<ScopeState>();
    AccessoryProtocolQelt2 second;
    AccessoryProtocolQelt first;

    explicit DemoScope(bool firstGeneration)
    {
        // Only the protocol chosen here is identified against the state. The packet helpers for
        // the other generation are not meant for that scope.
        acqtest::identifyWithDemoPacket(firstGeneration ? static_cast<AccessoryProtocol&>(first) : second, *state);
    }
    std::vector<uint8_t> secondPacket(double demoTime)
    {
        // 3008 bytes is exactly the size the second-generation synthesiser must fill. Any other
        // return value fails the EXPECT.
        std::vector<uint8_t> packet(3008, 0xEE);
        // The counter is always 0 for the second generation. One packet carries the whole
        // 1000-sample trace.
        EXPECT_EQ(second.synthesizeDemoSamplePacket(packet.data(), packet.size(), state.get(), 0, demoTime), 3008);
        return packet;
    }
    std::vector<uint8_t> firstPacket(uint8_t counter, double demoTime)
    {
        // A first-generation packet is 62 bytes, and counter selects which of a frame's packets is
        // built.
        std::vector<uint8_t> packet(62, 0xEE);
        EXPECT_EQ(first.synthesizeDemoSamplePacket(packet.data(), packet.size(), state.get(), counter, demoTime), 62);
        return packet;
    }
};


// The trigger search as a walk over every sample of the window, in the generators' float operations: what the
// finders computed before they learnt to skip the samples far from the level.
bool walkTrigger(DemoWaveform waveform, uint8_t rising, double* crossingTime, float amplitude, float frequency,
                 float phase, float offset, float duty, float interval, float level, double startTime, float window)
{
    const bool sine = waveform == DemoWaveform::Sine;
    // The sine's lowest value is offset − amplitude, but the other waveforms never fall below the
    // offset. With a negative amplitude, high drops below low, no level can pass the check below,
    // and the walk reports no crossing.
    const float low = sine ? offset - amplitude : offset;
    const float high = offset + amplitude;
    // A level is reachable only between the rounded lowest code (inclusive) and the rounded
    // highest code (exclusive). Levels at the crest, or above it, find nothing.
    if (amplitude == 0.0f || !(frequency > 0.0f) || !(level >= std::round(low)) || !(level < std::round(high)) ||
        !(interval > 0.0f) || !std::isfinite(interval)) {
        return false;
    }
    if (waveform == DemoWaveform::Square && !(duty > 0.0f && duty < 1.0f)) {
        return false;
    }
    // The float period can overflow to infinity when frequency·interval underflows. That rejection
    // applies to every waveform but the sine, which never uses the period.
    const float period = 1.0f / (frequency * interval);
    if (!sine && !(std::isfinite(period) && period > 0.0f)) {
        return false;
    }
    // The window is covered by ceil(window / interval) samples. For example, 1 s at 1/1024 s gives
    // 1024 samples.
    const double samples = std::ceil(static_cast<double>(window) / static_cast<double>(interval));
    if (!std::isfinite(samples) || samples > static_cast<double>(INT32_MAX)) {
        return false;
    }
    const int64_t count = static_cast<int64_t>(samples);
    const double cycles = startTime * static_cast<double>(frequency);
    // Rounding the fractional cycle to float can produce exactly 1.0. The next line folds that
    // case back to 0 so phases stay in [0, 1).
    float startCycles = static_cast<float>(cycles - std::floor(cycles));
    startCycles = startCycles < 1.0f ? startCycles : 0.0f;
    auto phaseOf = [&](int64_t k) {
        return std::fmod(static_cast<float>(k) + startCycles * period, period) / period;
    };
    auto sample = [&](int64_t k) {
        switch (waveform) {
        case DemoWaveform::Sine: {
            const float at = static_cast<float>(k) * interval * frequency + startCycles;
            const float value = std::sin(at * 6.28318530717958647692f + phase) * amplitude + offset;
            // Sample 0 of the sine is compared unrounded, while every later sample is a clamped
            // code. A start exactly on the level therefore counts as at or below it.
            return k == 0 ? value : static_cast<float>(clampDemoCode(value));
        }
        case DemoWaveform::Square:
            // A square is tested as a 0/1 indicator of the high part, not as codes, so the level
            // only gates reachability and crossings are the edges themselves.
            return phaseOf(k) <= duty ? 1.0f : 0.0f;
        case DemoWaveform::Triangle: {
            const float ph = phaseOf(k);
            return static_cast<float>(clampDemoCode(2.0f * (ph <= 0.5f ? ph : 1.0f - ph) * amplitude + offset));
        }
        default:
            return static_cast<float>(clampDemoCode(phaseOf(k) * amplitude + offset));
        }
    };
    // Square edges are found by comparing the indicator with 0.5. Every other waveform is compared
    // with the level itself.
    const float compared = waveform == DemoWaveform::Square ? 0.5f : level;
    // A crossing needs a previous and a current sample, so a window shorter than two samples never
    // finds one.
    if (count < 2) {
        return false;
    }
    float previous = sample(0);
    for (int64_t k = 1; k < count; ++k) {
        const float current = sample(k);
        // Rising means the previous value is at or below the level and the current one above it.
        // Falling is the mirror: above, then at or below. The reported time is that of the second
        // sample.
        if (rising ? (previous <= compared && compared < current) : (previous > compared && compared >= current)) {
            *crossingTime = static_cast<double>(k) * static_cast<double>(interval) + startTime;
            return true;
        }
        previous = current;
    }
    return false;
}

// Passes each waveform's arguments to its finder, giving duty only to the square. Ground and any
// other value have no finder and report no crossing.
bool findTrigger(DemoWaveform waveform, uint8_t rising, double* crossingTime, float amplitude, float frequency,
                 float phase, float offset, float duty, float interval, float level, double startTime, float window)
{
    switch (waveform) {
    case DemoWaveform::Sine:
        return findSineTrigger(rising, crossingTime, amplitude, frequency, phase, offset, interval, level, startTime,
                               window);
    case DemoWaveform::Square:
        return findSquareTrigger(rising, crossingTime, amplitude, frequency, phase, offset, duty, interval, level,
                                 startTime, window);
    case DemoWaveform::Triangle:
        return findTriangleTrigger(rising, crossingTime, amplitude, frequency, phase, offset, interval, level,
                                   startTime, window);
    case DemoWaveform::Sawtooth:
        return findSawtoothTrigger(rising, crossingTime, amplitude, frequency, phase, offset, interval, level,
                                   startTime, window);
    default:
        return false;
    }
}

} // namespace

// Compares 1000 generated codes per case with referenceCode. The cases cover clipping, start times
// before zero and mid-cycle, uneven intervals and the constant.
TEST(DemoSynthesis, GeneratorsFollowTheirWaveforms)
{
    struct Case
    {
        const char* name;
        DemoWaveform waveform;
        float amplitude, frequency, offset, duty, interval, startTime;
    };
    // Field order is name, waveform, amplitude, frequency, offset, duty, interval, startTime. The
    // constant case's offset of 97.4 rounds to 97 on every sample.
    const Case cases[] = {
        {"sine", DemoWaveform::Sine, 36.0f, 50000.0f, 95.0f, 0.5f, 1e-7f, 0.0f},
        {"sine, late start", DemoWaveform::Sine, 100.0f, 1234.0f, 120.0f, 0.5f, 2e-6f, 0.37f},
        {"sine clipped at both ends", DemoWaveform::Sine, 200.0f, 3000.0f, 128.0f, 0.5f, 1e-5f, 0.0f},
        {"square 30 % duty", DemoWaveform::Square, 100.0f, 8.0f, 50.0f, 0.3f, 1.0f / 1024, 0.0f},
        {"square, negative start", DemoWaveform::Square, 80.0f, 1000.0f, 20.0f, 0.7f, 1.3e-5f, -0.00041f},
        {"triangle", DemoWaveform::Triangle, 100.0f, 8.0f, 50.0f, 0.5f, 1.0f / 1024, 0.01f},
        {"sawtooth", DemoWaveform::Sawtooth, 150.0f, 777.0f, 10.0f, 0.5f, 1.1e-5f, 0.2f},
        {"constant", DemoWaveform::Ground, 0.0f, 0.0f, 97.4f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> codes =
            generate(c.waveform, 1000, c.amplitude, c.frequency, c.offset, c.duty, c.interval, c.startTime);
        int differing = 0;
        for (int k = 0; k < 1000; ++k) {
            const double expected =
                referenceCode(c.waveform, k, c.amplitude, c.frequency, c.offset, c.duty, c.interval, c.startTime);
            // Single-precision phases may land a sample on the other side of an edge or a rounding boundary.
            if (codes[k] != expected) {
                ++differing;
                // A square sample on the wrong side of an edge differs by the whole amplitude. Any
                // other waveform may differ by only one code.
                EXPECT_NEAR(codes[k], expected, c.waveform == DemoWaveform::Square ? c.amplitude : 1.0) << k;
            }
        }
        // At most 10 of 1000 samples may differ in each case, so a systematic offset or phase
        // error still fails.
        EXPECT_LE(differing, 10);
    }
}

// Checks settings that must give a flat line: out-of-range duties, no or negative frequency, no
// amplitude, offsets outside 0..255, NaN inputs, a null buffer and a zero length.
TEST(DemoSynthesis, GeneratorEdgeCasesHoldALevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        DemoWaveform waveform;
        float amplitude, frequency, offset, duty;
        uint8_t level;
    };
    // A duty of 0 or below holds the offset and a duty of 1 or above holds offset + amplitude. A
    // NaN offset or amplitude gives code 0, and 96.5 rounds up to 97.
    const Case cases[] = {
        {"square duty 0 is the offset", DemoWaveform::Square, 100.0f, 1000.0f, 40.0f, 0.0f, 40},
        {"square negative duty", DemoWaveform::Square, 100.0f, 1000.0f, 40.0f, -0.5f, 40},
        {"square duty 1 is offset + amplitude", DemoWaveform::Square, 100.0f, 1000.0f, 40.0f, 1.0f, 140},
        {"square duty above 1", DemoWaveform::Square, 100.0f, 1000.0f, 40.0f, 3.0f, 140},
        {"sine without amplitude", DemoWaveform::Sine, 0.0f, 1000.0f, 77.0f, 0.5f, 77},
        {"sine without frequency", DemoWaveform::Sine, 50.0f, 0.0f, 77.0f, 0.5f, 77},
        {"sine with negative frequency", DemoWaveform::Sine, 50.0f, -10.0f, 77.0f, 0.5f, 77},
        {"triangle without frequency", DemoWaveform::Triangle, 50.0f, 0.0f, 60.0f, 0.5f, 60},
        {"sawtooth with negative frequency", DemoWaveform::Sawtooth, 50.0f, -5.0f, 60.0f, 0.5f, 60},
        {"square without frequency", DemoWaveform::Square, 50.0f, 0.0f, 60.0f, 0.5f, 60},
        {"below the lowest code", DemoWaveform::Ground, 0.0f, 0.0f, -12.0f, 0.0f, 0},
        {"above the highest code", DemoWaveform::Ground, 0.0f, 0.0f, 300.0f, 0.0f, 255},
        {"half rounds away from zero", DemoWaveform::Ground, 0.0f, 0.0f, 96.5f, 0.0f, 97},
        {"NaN level", DemoWaveform::Ground, 0.0f, 0.0f, nan, 0.0f, 0},
        {"NaN amplitude", DemoWaveform::Sine, nan, 1000.0f, 50.0f, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> codes =
            generate(c.waveform, 300, c.amplitude, c.frequency, c.offset, c.duty, 1e-5f, 0.25f);
        // All 300 samples must equal the level, so a single sample that moved with time would fail
        // the case.
        EXPECT_EQ(codes, std::vector<uint8_t>(300, c.level));
    }
    // With a null buffer the generators write nothing and report 0 samples.
    EXPECT_EQ(generateSine(nullptr, 10, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(generateConstant(nullptr, 10, 1.0f), 0);
    uint8_t one = 5;
    // A zero length reports 0 and leaves the buffer untouched: the byte set to 5 just above is
    // still 5 afterwards.
    EXPECT_EQ(generateSquare(&one, 0, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f), 0);
    EXPECT_EQ(one, 5);
}

// Checks each finder's first crossing in the asked direction against hand-worked samples on a
// 128-sample period, and that the generator's codes agree.
TEST(DemoSynthesis, TriggerFindersStopAtTheFirstCrossingInTheAskedDirection)
{
    // Intervals of 1/1024 s and 8 Hz make periods of exactly 128 samples.
    const float s = 1.0f / 1024;
    struct Case
    {
        const char* name;
        DemoWaveform waveform;
        uint8_t rising;
        float amplitude, offset, duty, level, startTime;
        int sample;
    };
    // Worked with offset 100 and amplitude 50: sample 0 is 100 and sample 1 is round(100 +
    // 50·sin(2π/128)) = 102, so the rising crossing is at 1. Sample 63 is 102 and sample 64 is
    // 100, so the falling crossing is at 64. With the sawtooth started 120 samples into its ramp,
    // sample 7 is 177, sample 8 drops to 50 and sample 9 is 51.
    const Case cases[] = {
        {"sine rising through the offset", DemoWaveform::Sine, 1, 50.0f, 100.0f, 0.5f, 100.0f, 0.0f, 1},
        {"sine falling through the offset", DemoWaveform::Sine, 0, 50.0f, 100.0f, 0.5f, 100.0f, 0.0f, 64},
        {"sine rising high up", DemoWaveform::Sine, 1, 50.0f, 100.0f, 0.5f, 140.0f, 0.0f, 20},
        {"square falls after its duty", DemoWaveform::Square, 0, 100.0f, 50.0f, 0.25f, 80.0f, 0.0f, 33},
        {"square rises at the next period", DemoWaveform::Square, 1, 100.0f, 50.0f, 0.25f, 80.0f, 0.0f, 128},
        {"triangle rising", DemoWaveform::Triangle, 1, 100.0f, 50.0f, 0.5f, 100.0f, 0.0f, 33},
        {"triangle falling", DemoWaveform::Triangle, 0, 100.0f, 50.0f, 0.5f, 100.0f, 0.0f, 96},
        {"sawtooth rising at its offset", DemoWaveform::Sawtooth, 1, 128.0f, 50.0f, 0.5f, 50.0f, 0.0f, 1},
        // Started near the top of the ramp: the drop is not a rising crossing; the next ramp is.
        {"sawtooth ignores its drop", DemoWaveform::Sawtooth, 1, 128.0f, 50.0f, 0.5f, 50.0f, 120.0f / 1024, 9},
        {"sawtooth falling at its drop", DemoWaveform::Sawtooth, 0, 128.0f, 50.0f, 0.5f, 100.0f, 120.0f / 1024, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double crossing = -1.0;
        // Frequency 8 Hz and phase 0 are the same for every case, and a 1 s window spans 1024
        // samples, eight full periods.
        const bool found = findTrigger(c.waveform, c.rising, &crossing, c.amplitude, 8.0f, 0.0f, c.offset, c.duty, s,
                                       c.level, c.startTime, 1.0f);
        ASSERT_TRUE(found);
        // The crossing time is the sample index times the interval plus the start time, for
        // example 33 / 1024 s for the square's fall.
        EXPECT_DOUBLE_EQ(crossing, c.sample * static_cast<double>(s) + c.startTime);
        // The crossing agrees with the generator: the sample before it is on one side of the level, it on the other.
        const std::vector<uint8_t> codes =
            generate(c.waveform, c.sample + 1, c.amplitude, 8.0f, c.offset, c.duty, s, c.startTime);
        // Only the non-square cases check the level against the generated codes before and at the
        // crossing.
        if (c.waveform != DemoWaveform::Square) {
            const float before = codes[c.sample - 1];
            const float at = codes[c.sample];
            EXPECT_TRUE(c.rising ? (before <= c.level && c.level < at) : (before > c.level && c.level >= at))
                << before << " " << at;
        }
    }
}

// The finders solve for their crossing instead of walking the window; they must name the very sample the walk
// stops at, over the demo's settings and the awkward ones: levels at the crests, levels between codes, tiny and
// negative amplitudes, start times deep into the signal and frequencies where float phases lose precision.
TEST(DemoSynthesis, TriggerFindersFindTheSampleAWalkOverEverySampleFinds)
{
    struct Setting
    {
        float amplitude, frequency, phase, offset, duty;
    };
    // Each Setting is amplitude, frequency, phase, offset and duty. They include a negative
    // amplitude, an amplitude below one code, an offset below 0, frequencies up to 2.5e7 Hz and
    // duties near 0 and 1.
    const Setting settings[] = {
        {40.0f, 1.0f, 0.0f, 97.0f, 0.5f},      {50.0f, 8.0f, 0.0f, 100.0f, 0.25f},
        {127.5f, 1000.0f, 0.0f, 127.5f, 0.5f}, {300.0f, 1000.0f, 0.0f, 128.0f, 0.01f},
        {-60.0f, 50.0f, 0.0f, 120.0f, 0.5f},   {0.6f, 440.0f, 0.0f, 100.2f, 0.99f},
        {3.0f, 123456.0f, 0.3f, 60.0f, 0.3f},  {20.0f, 1e6f, 0.0f, 200.0f, 0.5f},
        {80.0f, 2.5e7f, 1.0f, 128.0f, 0.7f},   {100.0f, 0.37f, -2.0f, 150.0f, 0.5f},
        {10.0f, 5e5f, 0.0f, -3.0f, 0.5f},      {200.0f, 7.0f, 0.0f, 250.0f, 0.5f},
    };
    const DemoWaveform waveforms[] = {DemoWaveform::Sine, DemoWaveform::Square, DemoWaveform::Triangle,
                                      DemoWaveform::Sawtooth};
    const float intervals[] = {2e-8f, 1e-6f, 2e-5f, 1.0f / 1024, 0.01f};
    const double starts[] = {0.0, 0.3, 4.99, 123.456, 4.9000000001};
    for (DemoWaveform waveform : waveforms) {
        SCOPED_TRACE(static_cast<int>(waveform));
        const bool sine = waveform == DemoWaveform::Sine;
        uint32_t seed = 99u;
        // A linear congruential generator with a fixed seed yields the same levels on every run.
        // It restarts at 99 for each waveform, so all four waveforms see the same random levels.
        auto next = [&seed] {
            // The top 24 bits of the 32-bit state, divided by 2^24, give a float in [0, 1).
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        int compared = 0;
        int found = 0;
        for (const Setting& setting : settings) {
            const float low = sine ? setting.offset - std::fabs(setting.amplitude) : setting.offset;
            const float high = setting.offset + std::fabs(setting.amplitude);
            // The fixed levels sit at the bottom code, one code and half a code below the top, at
            // the offset and half a code above it, just under the crest, and just under the next
            // whole code above the bottom.
            std::vector<float> levels = {std::round(low), std::round(high) - 1.0f, std::round(high) - 0.5f,
                                         setting.offset, setting.offset + 0.5f, std::floor(high) - 0.001f,
                                         std::round(low) + 0.999f};
            for (int i = 0; i < 4; ++i) {
                levels.push_back(low + (high - low) * next());
            }
            for (float interval : intervals) {
                for (double start : starts) {
                    for (float level : levels) {
                        for (uint8_t rising : {uint8_t{0}, uint8_t{1}}) {
                            // The walk takes a while over the finest intervals; a narrower window keeps it short.
                            const float window = interval < 1e-6f ? 0.0002f : (interval < 1e-5f ? 0.01f : 0.1f);
                            double expectedTime = -1.0;
                            double actualTime = -1.0;
                            // The window shrinks as the interval gets finer. 2e-8 s over 0.0002 s
                            // and 1e-6 s over 0.01 s are each 10000 samples, and 2e-5 s over 0.1 s
                            // is 5000.
                            const bool expected =
                                walkTrigger(waveform, rising, &expectedTime, setting.amplitude, setting.frequency,
                                            setting.phase, setting.offset, setting.duty, interval, level, start, window);
                            const bool actual =
                                findTrigger(waveform, rising, &actualTime, setting.amplitude, setting.frequency,
                                            setting.phase, setting.offset, setting.duty, interval, level, start, window);
                            ++compared;
                            found += expected ? 1 : 0;
                            const std::string where = std::to_string(setting.amplitude) + " " +
                                                      std::to_string(setting.frequency) + " " +
                                                      std::to_string(setting.offset) + " " + std::to_string(interval) +
                                                      " " + std::to_string(start) + " " + std::to_string(level) + " " +
                                                      std::to_string(rising);
                            ASSERT_EQ(actual, expected) << where;
                            if (expected) {
                                // Comparing the bit patterns requires the finder to give exactly
                                // the double the walk gives, with no tolerance of even one unit in
                                // the last place.
                                ASSERT_EQ(std::bit_cast<uint64_t>(actualTime), std::bit_cast<uint64_t>(expectedTime))
                                    << actualTime << " instead of " << expectedTime << " for " << where;
                            }
                        }
                    }
                }
            }
        }
        // The table must exercise both outcomes.
        EXPECT_GT(found, compared / 4);
        // Over a quarter of the comparisons must find a crossing and at least one must not, or the
        // table is not testing both outcomes.
        EXPECT_LT(found, compared);
    }
}

// Each case must report no crossing and leave the output untouched. Arguments run rising, time,
// amplitude, frequency, phase, offset, [duty,] interval, level, start and window.
TEST(DemoSynthesis, TriggerFindersNeedAReachableLevel)
{
    const float s = 1.0f / 1024;
    struct Case
    {
        const char* name;
        std::function<bool(double*)> find;
    };
    // The last case falls through the offset at half a period, 1/16 s = 0.0625 s, which lies past
    // its 0.05 s window. A 0.9-sample window gives ceil(0.9) = 1 sample, too few for a crossing.
    const Case cases[] = {
        {"sine level at its top", [s](double* t) { return findSineTrigger(1, t, 50, 8, 0, 100, s, 150, 0, 1); }},
        {"sine level below its bottom", [s](double* t) { return findSineTrigger(0, t, 50, 8, 0, 100, s, 49, 0, 1); }},
        {"sine without amplitude", [s](double* t) { return findSineTrigger(1, t, 0, 8, 0, 100, s, 100, 0, 1); }},
        {"sine without frequency", [s](double* t) { return findSineTrigger(1, t, 50, 0, 0, 100, s, 100, 0, 1); }},
        {"square duty 0", [s](double* t) { return findSquareTrigger(1, t, 50, 8, 0, 100, 0, s, 120, 0, 1); }},
        {"square duty 1", [s](double* t) { return findSquareTrigger(1, t, 50, 8, 0, 100, 1, s, 120, 0, 1); }},
        {"square level below its low",
         [s](double* t) { return findSquareTrigger(1, t, 50, 8, 0, 100, .5, s, 99, 0, 1); }},
        {"triangle level at its top", [s](double* t) { return findTriangleTrigger(1, t, 50, 8, 0, 100, s, 150, 0, 1); }},
        {"sawtooth below its offset",
         [s](double* t) { return findSawtoothTrigger(1, t, 50, 8, 0, 100, s, 99.4f, 0, 1); }},
        {"window shorter than one sample",
         [s](double* t) { return findSineTrigger(1, t, 50, 8, 0, 100, s, 100, 0, 0.9f * s); }},
        {"no interval", [](double* t) { return findSineTrigger(1, t, 50, 8, 0, 100, 0.0f, 100, 0, 1); }},
        {"a window with no crossing", [s](double* t) { return findSineTrigger(0, t, 50, 8, 0, 100, s, 100, 0, 0.05f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double crossing = -1.0;
        // The time keeps its −1 sentinel, so a finder that wrote a time and then reported failure
        // would also be caught.
        EXPECT_FALSE(c.find(&crossing));
        EXPECT_EQ(crossing, -1.0);
    }
    // The crossing time may be absent.
    EXPECT_TRUE(findSineTrigger(1, nullptr, 50, 8, 0, 100, s, 100, 0, 1));
}

TEST(DemoSynthesis, FirstGenerationSineSwingsThroughItsCodes)
{
    // Channel A sine of 3 V at range 0 (m = 1/12): amplitude 36 codes around 95.
    DemoScope scope(true);
    // Setting analogTrigger to 0 here gives a frame whose samples match the generator started at
    // the demo time itself.
    scope.state->common.analogTrigger = 0;
    std::vector<uint8_t> frame(240);
    for (uint8_t counter = 0; counter < 6; ++counter) {
        const std::vector<uint8_t> packet = scope.firstPacket(counter, 0.3f);
        EXPECT_EQ(packet[1], 0x20 | counter);
        for (int i = 0; i < 40; ++i) {
            // Packet counter c carries samples c, c + 6, c + 12 and so on, so six packets of 40
            // interleave into one 240-sample frame.
            frame[counter + 6 * i] = packet[2 + i];
        }
        // Only bytes 2 to 41 carry samples. The 20 bytes after them must be zero, not the 0xEE
        // fill.
        EXPECT_EQ(std::vector<uint8_t>(packet.begin() + 42, packet.end()), std::vector<uint8_t>(20, 0));
    }
    // With amplitude 36 around 95, the sine's codes run from 95 − 36 = 59 to 95 + 36 = 131.
    EXPECT_EQ(*std::min_element(frame.begin(), frame.end()), 59);
    EXPECT_EQ(*std::max_element(frame.begin(), frame.end()), 131);
    // The six packets of a frame together carry 240 consecutive samples of one generator run.
    const float interval = 10.0f * 2e-6f / 240.0f;
    // The trace's span, ten times 2e-6 s, split into 240 samples. Dividing by the range's slope
    // turns volts into codes, and the offset is the code of 0 V.
    const float amplitude = 3.0f / kDemo1[0].slope;
    const float offset = (0.0f - kDemo1[0].offset) / kDemo1[0].slope;
    EXPECT_EQ(frame, generate(DemoWaveform::Sine, 240, amplitude, 50000.0f, offset, 0.5f, interval, 0.3f));

    // Each call below must fail with −1: a buffer one byte too short, a null state, and counter 6,
    // one past the six packets of a frame.
    std::vector<uint8_t> tooSmall(61);
    EXPECT_EQ(scope.first.synthesizeDemoSamplePacket(tooSmall.data(), tooSmall.size(), scope.state.get(), 0, 0), -1);
    std::vector<uint8_t> packet(62);
    EXPECT_EQ(scope.first.synthesizeDemoSamplePacket(packet.data(), packet.size(), nullptr, 0, 0), -1);
    EXPECT_EQ(scope.first.synthesizeDemoSamplePacket(packet.data(), packet.size(), scope.state.get(), 6, 0), -1);
}

TEST(DemoSynthesis, FirstGenerationRollAndTriggerFlags)
{
    DemoScope scope(true);
    // Index 2 lies below the roll threshold 4: one packet per frame, counter ignored, no trigger search.
    scope.state->common.timebaseIndex = 2;
    // In roll mode the counter passed is 3, yet the flag byte carries counter 0.
    const std::vector<uint8_t> roll = scope.firstPacket(3, 0.0f);
    EXPECT_EQ(roll[1], 0x20);

    scope.state->common.timebaseIndex = 12;
    // With the default trigger and timebase 12, the flag byte has 0x10 set alongside the counter.
    EXPECT_EQ(scope.firstPacket(2, 0.0f)[1], 0x20 | 0x10 | 2);
    scope.state->common.analogTriggers[0].triggerLevel = 5.0f;
    // Raising the channel-A trigger level to 5 V drops the 0x10 bit while the counter stays.
    EXPECT_EQ(scope.firstPacket(2, 0.0f)[1], 0x20 | 2);
}

TEST(DemoSynthesis, SecondGenerationPacksCodesTheDecoderReadsBack)
{
    DemoScope scope(false);
    // Generator fields are waveform, an unused group, amplitude and frequency in volts and hertz,
    // offset in volts, and duty.
    scope.state->demo.generators[0] = {static_cast<uint8_t>(DemoWaveform::Sine), {}, 2.0f, 12345.0f, 0.5f, 0.5f};
    scope.state->demo.generators[1] = {static_cast<uint8_t>(DemoWaveform::Sawtooth), {}, 4.0f, 7000.0f, -1.0f, 0.5f};
    scope.state->common.analogTrigger = 0;
    scope.state->common.rangeIndexA = 1;
    scope.state->common.rangeIndexB = 5;
    scope.state->common.timebaseIndex = 15;
    const float demoTime = 0.7f;
    const std::vector<uint8_t> packet = scope.secondPacket(demoTime);
    // The header bytes checked here stay the same across both generators' settings. Byte 6 is 0x02
    // as in the free-running tests, where the triggered test expects 0x03.
    EXPECT_EQ(packet[0], 0xAA);
    EXPECT_EQ(packet[1], 0x01);
    EXPECT_EQ(packet[6], 0x02);
    EXPECT_EQ(packet[4], 0);
    EXPECT_EQ(packet[5], 0);
    // The low nibble of each group's third byte is left zero, so B uses exactly its ten bits.
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(packet[10 + 3 * i] & 0x0F, 0) << i;
    }

    // Both channels run on channel A's range; the codes come from one start time.
    const float interval = 10.0f * 1e-4f / 1000.0f;
    // Channel B is converted with kDemo2B[1], channel A's range, even though rangeIndexB is 5.
    const std::vector<uint8_t> expectedA =
        generate(DemoWaveform::Sine, 1000, 2.0f / kDemo2A[1].slope, 12345.0f,
                 (0.5f - kDemo2A[1].offset) / kDemo2A[1].slope, 0.5f, interval, demoTime);
    const std::vector<uint8_t> expectedB =
        generate(DemoWaveform::Sawtooth, 1000, 4.0f / kDemo2B[1].slope, 7000.0f,
                 (-1.0f - kDemo2B[1].offset) / kDemo2B[1].slope, 0.5f, interval, demoTime);

    std::vector<std::vector<float>> analog;
    // The packet is parsed with channel A's range index, and 0 means the parse succeeded.
    ASSERT_EQ(scope.second.parseSamplePacket(packet.data(), packet.size(), &analog, nullptr, nullptr, nullptr, nullptr,
                                             scope.state->common.rangeIndexA),
              0);
    for (size_t i = 0; i < 1000; ++i) {
        // Volts back to codes with the same pair: the packing loses nothing.
        const double codeA = (analog[0][i] - kDemo2A[1].offset) / static_cast<double>(kDemo2A[1].slope);
        // Volts are turned back into codes with the pair used to make them, so each code must come
        // back within 1e-3.
        const double codeB = (analog[1][i] - kDemo2B[1].offset) / static_cast<double>(kDemo2B[1].slope);
        ASSERT_NEAR(codeA, expectedA[i], 1e-3) << i;
        ASSERT_NEAR(codeB, expectedB[i], 1e-3) << i;
    }
}

TEST(DemoSynthesis, SecondGenerationGroundIsTheCodeOfZeroVolts)
{
    struct Case
    {
        const char* name;
        uint8_t waveformB;
        int range;
        int codeB;
    };
    // Each case sets channel B's waveform (0, or 9, which no waveform uses) and channel A's range
    // index. Ranges 0 and 2 both round 0 V to code 97.
    const Case cases[] = {
        {"ground at range 0", 0, 0, 97},
        {"ground at range 2", 0, 2, 97},
        {"unknown waveform is ground", 9, 0, 97},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoScope scope(false);
        scope.state->demo.generators[1].waveform = c.waveformB;
        scope.state->common.rangeIndexA = c.range;
        std::vector<int> a;
        std::vector<int> b;
        unpackQelt2(scope.secondPacket(0.0f), &a, &b);
        // The code of 0 V is −offset / slope for the range. The first check ties the expected 97
        // to the calibration table itself.
        const double zeroVolts = -kDemo2B[c.range].offset / static_cast<double>(kDemo2B[c.range].slope);
        EXPECT_EQ(std::lround(zeroVolts), c.codeB);
        // All 1000 B codes must equal that code, so channel B is flat at ground.
        EXPECT_EQ(b, std::vector<int>(1000, c.codeB));
    }
}

TEST(DemoSynthesis, SecondGenerationTriggeredTraceStandsStill)
{
    // A rising 1 V trigger on the default sine: the crossing lies at the trace's centre whatever the demo clock.
    DemoScope scope(false);
    scope.state->demo.generators[0].frequency = 1234.0f;
    scope.state->common.timebaseIndex = 12;
    // The code of a 1 V level on range 0, used as the rising trigger's level.
    const double level = (1.0 - kDemo2A[0].offset) / kDemo2A[0].slope;
    std::vector<int> first;
    for (float demoTime : {0.0f, 0.1f, 0.35f, 2.7f}) {
        SCOPED_TRACE(demoTime);
        const std::vector<uint8_t> packet = scope.secondPacket(demoTime);
        EXPECT_EQ(packet[6], 0x03);
        std::vector<int> a;
        std::vector<int> b;
        unpackQelt2(packet, &a, &b);
        // The crossing must sit between samples 499 and 500, the middle of the 1000-sample trace.
        // Each check allows one code of slack.
        EXPECT_LE(a[499], level + 1);
        EXPECT_GE(a[500], level - 1);
        // Codes rising from sample 490 to 510 confirm the trace crosses the level going up.
        EXPECT_LT(a[490], a[510]);
        if (first.empty()) {
            first = a;
        }
        // Counts the samples that differ by more than 4 codes from the first packet. None may, at
        // any of the four demo times.
        int far = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            // Crossings fall on the sample grid, so a steep slope may shift a code by up to one sample step.
            far += std::abs(a[i] - first[i]) > 4 ? 1 : 0;
        }
        EXPECT_EQ(far, 0);
    }
}

TEST(DemoSynthesis, SecondGenerationUntriggeredTraceRunsFree)
{
    DemoScope scope(false);
    scope.state->demo.generators[0].frequency = 1234.0f;
    scope.state->demo.generators[0].amplitude = 1.0f;
    // At 1 V amplitude the sine never reaches a 2 V level, so no crossing exists and byte 6 stays
    // 0x02.
    scope.state->common.analogTriggers[0].triggerLevel = 2.0f;
    std::vector<int> a0;
    std::vector<int> a1;
    std::vector<int> b;
    const std::vector<uint8_t> early = scope.secondPacket(0.0f);
    const std::vector<uint8_t> late = scope.secondPacket(0.1f);
    EXPECT_EQ(early[6], 0x02);
    EXPECT_EQ(late[6], 0x02);
    unpackQelt2(early, &a0, &b);
    unpackQelt2(late, &a1, &b);
    // Without a trigger the trace starts at the demo time, so packets at 0 s and 0.1 s differ.
    EXPECT_NE(a0, a1);
}

TEST(DemoSynthesis, DelayBeyondTheTraceIsReplacedByHalfATrace)
{
    // −1 s at 1 ms/div becomes +5 ms: the trace starts at the crossing.
    DemoScope scope(false);
    // At timebase 12 the trace spans 10 ms, so half a trace is 5 ms.
    scope.state->demo.generators[0].frequency = 1234.0f;
    scope.state->common.timebaseIndex = 12;
    // A −1 s delay lies beyond the trace and is replaced, giving the same packet as an explicit 5
    // ms delay.
    scope.state->common.triggerDelay = -1.0f;
    const std::vector<uint8_t> replaced = scope.secondPacket(0.25f);
    scope.state->common.triggerDelay = 5.0f * 0.001f;
    const std::vector<uint8_t> explicitDelay = scope.secondPacket(0.25f);
    // Both packets are built at the same demo time, so they must be byte for byte the same.
    EXPECT_EQ(replaced, explicitDelay);
    std::vector<int> a;
    std::vector<int> b;
    unpackQelt2(replaced, &a, &b);
    const double level = (1.0 - kDemo2A[0].offset) / kDemo2A[0].slope;
    // The trace begins at the crossing: sample 0 is at the 1 V level, and later samples rise.
    EXPECT_GE(a[0], level - 1);
    EXPECT_LT(a[0], a[20]);
}

// Checks the sample interval used in each mode by matching channel A's codes exactly against the
// generator run at that interval.
TEST(DemoSynthesis, SecondGenerationTimingFollowsTheMode)
{
    struct Case
    {
        const char* name;
        int32_t timebaseIndex;
        // The interval of the synthesised samples in seconds.
        float interval;
    };
    // Index 3 is in roll mode and uses 0.01 s per division, and index 22 is interpolated and uses
    // 2e-6 s. Each interval spreads ten divisions over 1000 samples.
    const Case cases[] = {
        {"roll samples at the reference timebase", 3, 10.0f * 0.01f / 1000.0f},
        {"triggered", 15, 10.0f * 1e-4f / 1000.0f},
        {"interpolated runs the fastest hardware timebase", 22, 10.0f * 2e-6f / 1000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoScope scope(false);
        scope.state->common.analogTrigger = 0;
        scope.state->common.timebaseIndex = c.timebaseIndex;
        // A sawtooth of 10 V at 777 Hz with a −5 V offset, so the ramp covers a wide band of
        // codes.
        scope.state->demo.generators[0] = {
            static_cast<uint8_t>(DemoWaveform::Sawtooth), {}, 10.0f, 777.0f, -5.0f, 0.5f};
        std::vector<int> a;
        std::vector<int> b;
        unpackQelt2(scope.secondPacket(1.5f), &a, &b);
        const std::vector<uint8_t> expected =
            generate(DemoWaveform::Sawtooth, 1000, 10.0f / kDemo2A[0].slope, 777.0f,
                     (-5.0f - kDemo2A[0].offset) / kDemo2A[0].slope, 0.5f, c.interval, 1.5f);
        // Channel A's 10-bit values must equal the 8-bit codes exactly, with no tolerance.
        EXPECT_EQ(a, std::vector<int>(expected.begin(), expected.end()));
    }
}

TEST(DemoSynthesis, RangesWithoutCalibrationSynthesiseZeroVolts)
{
    // The first-generation demo device stores ranges 6 and 7 as (0, 0); a stored range index may still reach them.
    struct Case
    {
        const char* name;
        int32_t rangeIndexA;
    };
    // Ranges 6 and 7 have a (0, 0) calibration, and 40 lies past the list. All three must decode
    // to 0 V.
    const Case cases[] = {{"range 6", 6}, {"range 7", 7}, {"past the list", 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoScope scope(true);
        scope.state->common.rangeIndexA = c.rangeIndexA;
        scope.state->common.timebaseIndex = 12;
        const std::vector<uint8_t> packet = scope.firstPacket(0, 0.0f);
        // The flag byte holds only 0x20 with counter 0, so no 0x10 bit is set at these ranges.
        EXPECT_EQ(packet[1], 0x20);
        std::vector<std::vector<float>> analog;
        ASSERT_EQ(scope.first.parseSamplePacket(packet.data(), packet.size(), &analog, nullptr, nullptr, nullptr,
                                                nullptr, c.rangeIndexA),
                  0);
        // All 40 parsed samples of channel A are exactly 0 V.
        EXPECT_EQ(analog[0], std::vector<float>(40, 0.0f));
    }
}

TEST(DemoSynthesis, DamagedStoredDemoRecordLoadsWithinTheDemoMenusReach)
{
    // The stored common settings (200 ns/div, the trigger on A at 1 V) followed by a demo record whose generators
    // no demo menu can make: 124 bytes as a damaged or foreign settings file holds them.
    CommonSettings common = CommonSettings::factoryDefaults();
    // Timebase index 23 is the 200 ns/div the test's own comment names.
    common.timebaseIndex = 23;
    DemoSettings demo = DemoSettings::factoryDefaults();
    demo.demoGeneration = 1;
    demo.phaseIndex = 200;
    demo.generators[0] = {static_cast<uint8_t>(DemoWaveform::Sine), {}, 3.0e9f, 1e-30f, -4.0e12f, 0.5f};
    // Channel B's record holds waveform 9, NaN amplitude, 7e20 Hz, an offset of 1e30 and duty −3.
    demo.generators[1] = {9, {}, std::numeric_limits<float>::quiet_NaN(), 7.0e20f, 1e30f, -3.0f};
    std::vector<uint8_t> image(sizeof(CommonSettings) + sizeof(DemoSettings));
    // The two records make up the 124-byte image. A size change would break this layout and the
    // offsets used below.
    ASSERT_EQ(image.size(), 124u);
    std::memcpy(image.data(), &common, sizeof(common));
    std::memcpy(image.data() + sizeof(common), &demo, sizeof(demo));

    DemoScope scope(false);
    // Each record loads from its own slice of the image, common first and demo right after it.
    ASSERT_TRUE(loadRecordImage(scope.state->common, image.data(), sizeof(CommonSettings)));
    ASSERT_TRUE(loadRecordImage(scope.state->demo, image.data() + sizeof(CommonSettings), sizeof(DemoSettings)));
    const DemoSettings& loaded = scope.state->demo;
    // A phaseIndex of 200 loads as 0. The out-of-range frequency, amplitude and offset load as the
    // limits of their own sign.
    EXPECT_EQ(loaded.phaseIndex, 0);
    EXPECT_EQ(loaded.generators[0].waveform, static_cast<uint8_t>(DemoWaveform::Sine));
    EXPECT_EQ(loaded.generators[0].amplitude, DemoGenerator::largestAmplitude);
    EXPECT_EQ(loaded.generators[0].frequency, DemoGenerator::lowestFrequency);
    EXPECT_EQ(loaded.generators[0].offset, -DemoGenerator::largestOffset);
    EXPECT_EQ(loaded.generators[0].duty, 0.5f);
    // An unknown waveform is the flat line; a value that is no number takes the factory one.
    EXPECT_EQ(loaded.generators[1].waveform, static_cast<uint8_t>(DemoWaveform::Ground));
    // A NaN amplitude takes the factory amplitude of the same generator, while an out-of-range
    // frequency and offset clamp to the highest limits.
    EXPECT_EQ(loaded.generators[1].amplitude, DemoSettings::factoryDefaults().generators[1].amplitude);
    EXPECT_EQ(loaded.generators[1].frequency, DemoGenerator::highestFrequency);
    EXPECT_EQ(loaded.generators[1].offset, DemoGenerator::largestOffset);
    // A negative duty loads as 0. Channel A's duty of 0.5 was already valid and is kept.
    EXPECT_EQ(loaded.generators[1].duty, 0.0f);

    // The sine at its lowest frequency sits wholly below the trigger level: the search finds nothing and the
    // packet runs free.
    EXPECT_EQ(scope.secondPacket(0.3)[6], 0x02);
}
