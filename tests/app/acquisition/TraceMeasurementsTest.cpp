/*
 * Checks the trace statistics routine and the frame and cursor measurements built on it.
 * computeTraceStatistics fills 15 result slots indexed by MeasurementKind. The tests compare those
 * slots with analytic values for squares, ramps and sines, and compare them bit for bit with
 * referenceTraceStatistics, a plain two-pass version, across a large set of edge sequences,
 * strides, a zero sample interval, and two channels measured together by
 * computeTraceStatisticsPair. The ScopeState tests identify a device from a demo packet of either
 * protocol generation. They then check which timebase, which samples and which sample interval
 * feed the whole-frame slots (0 to 14) and the cursor slots (15 to 29).
 */
#include "app/acquisition/TraceMeasurements.h"

#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/MeasurementResults.h"
#include "app/acquisition/ScopeState.h"
#include "support/AcqTestPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The closed-form references build their sines in double.
constexpr double kPi = 3.14159265358979323846;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

using K = MeasurementKind;

// Fifteen slots prefilled with the sentinel -12345, so any slot the routine never wrote stands
// out. Indexing by kind casts the enumerator to a slot number.
struct Results
{
    float values[15];
    Results() { std::fill(std::begin(values), std::end(values), -12345.0f); }
    float operator[](K kind) const { return values[static_cast<int>(kind)]; }
};

// Measures one channel with stride 1, so the sample count is the vector's size.
Results measure(const std::vector<float>& samples, float dt)
{
    Results results;
    computeTraceStatistics(results.values, samples.data(), samples.size(), 1, dt);
    return results;
}

// Concatenates the pattern the given number of times; for example {0, 1} twice gives 0, 1, 0, 1.
std::vector<float> repeat(std::initializer_list<float> pattern, int times)
{
    std::vector<float> samples;
    for (int i = 0; i < times; ++i) {
        samples.insert(samples.end(), pattern);
    }
    return samples;
}

// A square of the given period and high samples, low first, between low and high volts.
std::vector<float> square(size_t count, int period, int highSamples, float low, float high, int shift = 0)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) {
        // Shifting the index moves the wave earlier. With period 10 and 3 high samples, phases 7
        // to 9 are high, so an unshifted wave begins with 7 low samples.
        const int phase = static_cast<int>((i + static_cast<size_t>(shift)) % static_cast<size_t>(period));
        samples[i] = phase >= period - highSamples ? high : low;
    }
    return samples;
}

// Expected values; NaN where the kind is not measurable.
struct Expected
{
    K kind;
    double value;
    double tolerance;
};

// NaN never compares equal, so an expected NaN is checked with isnan and not with EXPECT_NEAR.
void expectResults(const Results& results, std::initializer_list<Expected> expected)
{
    for (const Expected& e : expected) {
        SCOPED_TRACE(static_cast<int>(e.kind));
        const float actual = results[e.kind];
        if (std::isnan(e.value)) {
            EXPECT_TRUE(std::isnan(actual)) << actual;
        } else {
            EXPECT_NEAR(actual, e.value, e.tolerance);
        }
    }
}

// Fills the device tables by decoding the demo packet with the first-generation or
// second-generation protocol, the way a real identification would.
std::unique_ptr<ScopeState> identifiedState(bool firstGeneration)
{
    auto state = std::make_unique<ScopeState>();
    if (firstGeneration) {
        AccessoryProtocolQelt codec;
        acqtest::identifyWithDemoPacket(codec, *state);
    } else {
        AccessoryProtocolQelt2 codec;
        acqtest::identifyWithDemoPacket(codec, *state);
    }
    return state;
}

// A vertex list (x in points, y in volts) with x = 0, 1, 2, … and the given y values.
std::vector<float> vertices(const std::vector<float>& ys)
{
    // Interleaves x and y, so vertex k sits at list[2k] and list[2k + 1].
    std::vector<float> list;
    for (size_t i = 0; i < ys.size(); ++i) {
        list.push_back(static_cast<float>(i));
        list.push_back(ys[i]);
    }
    return list;
}

// y equals the index, so an extreme or mean measured over a span of a ramp reveals which vertexes
// the span covered.
std::vector<float> ramp(size_t count)
{
    std::vector<float> ys(count);
    for (size_t i = 0; i < count; ++i) {
        ys[i] = static_cast<float>(i);
    }
    return ys;
}

// The statistics as two plain passes, the first for the extremes and sums and the second for the rest: the
// routine must give the same bits, however it sweeps.
float& at2(float* results, MeasurementKind kind)
{
    // Returns a reference to the slot, so the caller can assign a result by kind.
    return results[static_cast<int>(kind)];
}

void referenceTraceStatistics(float* results, const float* samples, size_t count, size_t stride, float dt)
{
    // With no output, no samples or zero samples, it writes nothing; the untouched-slot tests rely
    // on this.
    if (results == nullptr || samples == nullptr || count == 0) {
        return;
    }
    // Sample i is read at i * stride, so stride 2 measures every other sample of the buffer.
    auto at = [samples, stride](size_t i) { return samples[i * stride]; };

    // std::min and std::max keep the running value when the new sample is equal or NaN. So among
    // equal values such as 0.0 and -0.0 the first one stays, a NaN later in the sequence is passed
    // over, and a NaN first sample stays as the extreme. The sums take in NaN and infinity as they
    // come.
    float minimum = at(0);
    float maximum = at(0);
    float sum = at(0);
    float sumOfSquares = at(0) * at(0);
    for (size_t i = 1; i < count; ++i) {
        const float v = at(i);
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
        sum += v;
        sumOfSquares += v * v;
    }
    // The thresholds lie at 10 %, 90 % and 50 % of the swing. For example, between -1 and 2.3 the
    // amplitude is 3.3, low is -0.67, high is 1.97 and mid is 0.65.
    const float amplitude = std::fabs(maximum - minimum);
    const float low = minimum + 0.1f * amplitude;
    const float high = minimum + 0.9f * amplitude;
    const float mid = (maximum + minimum) * 0.5f;

    bool riseStarted = false;
    bool riseEnded = false;
    size_t riseStart = 0;
    size_t riseEnd = 0;
    bool fallStarted = false;
    bool fallEnded = false;
    size_t fallStart = 0;
    size_t fallEnd = 0;
    float cycleSum = 0.0f;
    float cycleSumOfSquares = 0.0f;
    size_t cycleCount = 0;
    bool crossingSeen = false;
    bool halfCycle = false;
    size_t firstCrossing = 0;
    size_t firstClosing = 0;
    size_t cycles = 0;
    float cycleMeanTotal = 0.0f;
    float cycleRmsTotal = 0.0f;
    bool dutyStarted = false;
    bool dutyEnded = false;
    size_t dutyTotal = 0;
    size_t dutyHigh = 0;

    // One pass over neighbouring pairs, so a single sample gives no edges and no cycles.
    for (size_t i = 1; i < count; ++i) {
        const float previous = at(i - 1);
        const float v = at(i);

        // Only the first rise is timed. It starts at the first sample that reaches low from below,
        // and ends at a later sample at or above high. The end check runs only on later
        // iterations, so a one-sample step from 0 to 1 V ends on the next sample and times as one
        // interval. On the 25-step ramp to 4 V, low 0.4 is first reached at step 3 and high 3.6 at
        // step 23, giving 20 samples.
        if (!riseStarted) {
            if (previous < low && low <= v) {
                riseStarted = true;
                riseStart = i;
            }
        } else if (!riseEnded && v >= high) {
            riseEnded = true;
            riseEnd = i;
        }

        // The fall mirrors the rise: it starts at the first sample that reaches high from above,
        // and ends at a later sample at or below low.
        if (!fallStarted) {
            if (previous > high && high >= v) {
                fallStarted = true;
                fallStart = i;
            }
        } else if (!fallEnded && v <= low) {
            fallEnded = true;
            fallEnd = i;
        }

        // Every sample is added to the running cycle sums. The first crossing throws them away,
        // and so does each closed cycle, so each total covers exactly the samples of one cycle.
        cycleSum += v;
        cycleSumOfSquares += v * v;
        ++cycleCount;

        // A sample equal to mid counts as below it, so a sample that only touches mid from below,
        // or a move between 0.0 and -0.0 sitting at mid, is no crossing.
        const bool crossing = (v <= mid) != (previous <= mid);
        if (crossing) {
            if (!crossingSeen) {
                // The first crossing starts the first cycle and belongs to none.
                crossingSeen = true;
                firstCrossing = i;
                cycleSum = 0.0f;
                cycleSumOfSquares = 0.0f;
                cycleCount = 0;
            } else if (halfCycle) {
                const float n = static_cast<float>(cycleCount);
                cycleMeanTotal += cycleSum / n;
                cycleRmsTotal += std::sqrt(cycleSumOfSquares / n);
                // The period is taken from the first cycle only, from the first crossing to the
                // crossing that closes it.
                if (cycles == 0) {
                    firstClosing = i;
                }
                ++cycles;
                cycleSum = 0.0f;
                cycleSumOfSquares = 0.0f;
                cycleCount = 0;
                halfCycle = false;
            } else {
                halfCycle = true;
            }
        }

        // Duty: from the first rising mid crossing to the next one, which is not counted.
        if (!dutyStarted) {
            if (crossing && v > mid) {
                dutyStarted = true;
            }
        } else if (!dutyEnded && previous <= mid && mid < v) {
            dutyEnded = true;
        }
        if (dutyStarted && !dutyEnded) {
            ++dutyTotal;
            if (v > mid) {
                ++dutyHigh;
            }
        }
    }

    const float n = static_cast<float>(count);
    at2(results, MeasurementKind::Maximum) = maximum;
    at2(results, MeasurementKind::Minimum) = minimum;
    at2(results, MeasurementKind::Mean) = sum / n;
    at2(results, MeasurementKind::PeakToPeak) = amplitude;
    at2(results, MeasurementKind::Rms) = std::sqrt(sumOfSquares / n);

    // A duty period that never closed (a single step) tells nothing about a duty cycle.
    if (dutyEnded && dutyTotal > 0) {
        const float share = static_cast<float>(dutyHigh) / static_cast<float>(dutyTotal);
        at2(results, MeasurementKind::DutyPositive) = share * 100.0f;
        at2(results, MeasurementKind::DutyNegative) = (1.0f - share) * 100.0f;
        at2(results, MeasurementKind::PulsePositive) = static_cast<float>(dutyHigh) * dt;
        at2(results, MeasurementKind::PulseNegative) = static_cast<float>(dutyTotal - dutyHigh) * dt;
    } else {
        at2(results, MeasurementKind::DutyPositive) = kNaN;
        at2(results, MeasurementKind::DutyNegative) = kNaN;
        at2(results, MeasurementKind::PulsePositive) = kNaN;
        at2(results, MeasurementKind::PulseNegative) = kNaN;
    }

    if (cycles > 0) {
        // For five low then five high samples at 1 ms, the first crossing is at 5, the next at 10
        // opens a half cycle, and 15 closes the cycle: 10 samples, or 0.010 s.
        const float period = static_cast<float>(firstClosing - firstCrossing) * dt;
        const float frequency = 1.0f / period;
        at2(results, MeasurementKind::Period) = period;
        // A period of 0 (no known sample interval) has no frequency to show.
        at2(results, MeasurementKind::Frequency) = std::isfinite(frequency) ? frequency : kNaN;
        at2(results, MeasurementKind::CycleMean) = cycleMeanTotal / static_cast<float>(cycles);
        at2(results, MeasurementKind::CycleRms) = cycleRmsTotal / static_cast<float>(cycles);
    } else {
        at2(results, MeasurementKind::Period) = kNaN;
        at2(results, MeasurementKind::Frequency) = kNaN;
        at2(results, MeasurementKind::CycleMean) = kNaN;
        at2(results, MeasurementKind::CycleRms) = kNaN;
    }

    // A rise or fall that started but never reached its far threshold reads NaN.
    at2(results, MeasurementKind::RiseTime) = riseEnded ? static_cast<float>(riseEnd - riseStart) * dt : kNaN;
    at2(results, MeasurementKind::FallTime) = fallEnded ? static_cast<float>(fallEnd - fallStart) * dt : kNaN;
}

} // namespace

// The constant 2 V trace has zero swing, so low, high and mid are all 2 V and no sample crosses
// them strictly; every timing and cycle kind is NaN. The single sample never enters the pair loop,
// so its RMS is the absolute value of the sample and everything periodic is NaN.
TEST(TraceMeasurements, StatisticsOfTheProtocolExamples)
{
    const float nan = kNaN;
    // Five samples low, five high, three times, at 1 ms.
    expectResults(measure(repeat({0, 0, 0, 0, 0, 1, 1, 1, 1, 1}, 3), 0.001f), {{K::Period, 0.010, 1e-9},
                                                                               {K::Frequency, 100.0, 1e-3},
                                                                               {K::RiseTime, 0.001, 1e-9},
                                                                               {K::FallTime, 0.001, 1e-9},
                                                                               {K::DutyPositive, 50.0, 1e-5},
                                                                               {K::DutyNegative, 50.0, 1e-5},
                                                                               {K::PulsePositive, 0.005, 1e-9},
                                                                               {K::PulseNegative, 0.005, 1e-9},
                                                                               {K::PeakToPeak, 1.0, 0},
                                                                               {K::Maximum, 1.0, 0},
                                                                               {K::Minimum, 0.0, 0},
                                                                               {K::Mean, 0.5, 1e-7},
                                                                               {K::CycleMean, 0.5, 1e-7},
                                                                               {K::Rms, std::sqrt(0.5), 1e-6},
                                                                               {K::CycleRms, std::sqrt(0.5), 1e-6}});
    // A constant 2 V: only the level kinds.
    expectResults(measure(std::vector<float>(50, 2.0f), 0.001f), {{K::Maximum, 2, 0},
                                                                  {K::Minimum, 2, 0},
                                                                  {K::Mean, 2, 1e-6},
                                                                  {K::Rms, 2, 1e-6},
                                                                  {K::PeakToPeak, 0, 0},
                                                                  {K::Period, nan, 0},
                                                                  {K::Frequency, nan, 0},
                                                                  {K::RiseTime, nan, 0},
                                                                  {K::FallTime, nan, 0},
                                                                  {K::DutyPositive, nan, 0},
                                                                  {K::DutyNegative, nan, 0},
                                                                  {K::PulsePositive, nan, 0},
                                                                  {K::PulseNegative, nan, 0},
                                                                  {K::CycleMean, nan, 0},
                                                                  {K::CycleRms, nan, 0}});
    // One step from 0 to 1 V: a rise and nothing periodic.
    std::vector<float> step(10, 0.0f);
    step.insert(step.end(), 10, 1.0f);
    expectResults(measure(step, 0.001f), {{K::RiseTime, 0.001, 1e-9},
                                          {K::FallTime, nan, 0},
                                          {K::Period, nan, 0},
                                          {K::Frequency, nan, 0},
                                          {K::DutyPositive, nan, 0},
                                          {K::DutyNegative, nan, 0},
                                          {K::PulsePositive, nan, 0},
                                          {K::PulseNegative, nan, 0},
                                          {K::CycleMean, nan, 0},
                                          {K::Mean, 0.5, 1e-7}});
    // A single sample.
    expectResults(measure({-0.75f}, 0.001f), {{K::Maximum, -0.75, 0},
                                              {K::Minimum, -0.75, 0},
                                              {K::Mean, -0.75, 0},
                                              {K::Rms, 0.75, 0},
                                              {K::PeakToPeak, 0, 0},
                                              {K::Period, nan, 0},
                                              {K::RiseTime, nan, 0},
                                              {K::FallTime, nan, 0},
                                              {K::DutyPositive, nan, 0},
                                              {K::CycleRms, nan, 0}});
}

// Each sine is built in double and stored as float. The level references are computed from those
// same float samples, so maximum and minimum must match exactly.
TEST(TraceMeasurements, SineMeasuresAgainstItsAnalyticValues)
{
    struct Case
    {
        const char* name;
        double periodSamples, amplitude, offset, phase;
        size_t count;
    };
    const Case cases[] = {
        {"long period", 1234.5678, 1.7, 0.3, 0.4, 5000},
        {"negative offset, late phase", 1987.654, 0.25, -1.1, 2.9, 8000},
        {"short period", 123.4567, 3.0, 0.0, 5.5, 20000},
    };
    const float dt = 1e-6f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.count);
        for (size_t i = 0; i < c.count; ++i) {
            samples[i] =
                static_cast<float>(c.offset + c.amplitude * std::sin(2.0 * kPi * i / c.periodSamples + c.phase));
        }
        // References over the very samples measured.
        double sum = 0.0;
        double sumOfSquares = 0.0;
        for (float v : samples) {
            sum += v;
            sumOfSquares += static_cast<double>(v) * v;
        }
        const double maximum = *std::max_element(samples.begin(), samples.end());
        const double minimum = *std::min_element(samples.begin(), samples.end());
        // The analytic frequency in hertz: one period lasts periodSamples × dt seconds.
        const double frequency = 1.0 / (c.periodSamples * dt);
        // One sample of timing resolution over one period; frequencies are held to 0.1 % where a period spans
        // more than 1000 samples.
        const double oneSample = 1.0 / c.periodSamples;
        // 10 % to 90 % of a sine's swing: from asin(-0.8) to asin(0.8).
        const double riseSamples = 2.0 * std::asin(0.8) / (2.0 * kPi) * c.periodSamples;

        const Results r = measure(samples, dt);
        expectResults(r, {{K::Maximum, maximum, 0},
                          {K::Minimum, minimum, 0},
                          {K::PeakToPeak, maximum - minimum, 1e-6},
                          {K::Mean, sum / c.count, 1e-4},
                          {K::Rms, std::sqrt(sumOfSquares / c.count), 1e-4},
                          {K::Frequency, frequency, frequency * std::max(0.001, oneSample)},
                          {K::Period, c.periodSamples * dt, c.periodSamples * dt * std::max(0.001, oneSample)},
                          {K::RiseTime, riseSamples * dt, 1.5 * dt},
                          {K::FallTime, riseSamples * dt, 1.5 * dt},
                          {K::DutyPositive, 50.0, 100.0 * 1.5 * oneSample},
                          {K::CycleMean, c.offset, 2.0 * c.amplitude * oneSample + 1e-4},
                          {K::CycleRms, std::sqrt(c.offset * c.offset + c.amplitude * c.amplitude / 2.0),
                           2.0 * c.amplitude * oneSample + 1e-4}});
    }
}

// For example, the 30 % case is 30 high samples in each 100 at 2 µs: a positive pulse of 60 µs, a
// period of 200 µs, and a cycle mean of -1 + 3.3 × 0.3 = -0.01 V. A step between levels takes one
// sample, so both edges time as one dt.
TEST(TraceMeasurements, SquareDutyCyclesAndEdges)
{
    struct Case
    {
        const char* name;
        int period;
        int high;
        int shift;
    };
    const Case cases[] = {
        {"30 %", 100, 30, 0},
        {"50 %", 64, 32, 10},
        {"75 %", 80, 60, 71},
        {"two high samples in nine", 9, 2, 3},
    };
    const float dt = 2e-6f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Results r = measure(square(1000, c.period, c.high, -1.0f, 2.3f, c.shift), dt);
        const double duty = 100.0 * c.high / c.period;
        expectResults(r, {{K::DutyPositive, duty, 1e-4},
                          {K::DutyNegative, 100.0 - duty, 1e-4},
                          {K::PulsePositive, c.high * dt, 1e-9},
                          {K::PulseNegative, (c.period - c.high) * dt, 1e-9},
                          {K::Period, c.period * dt, 1e-9},
                          {K::Frequency, 1.0 / (c.period * dt), 1.0},
                          {K::RiseTime, dt, 1e-9},
                          {K::FallTime, dt, 1e-9},
                          {K::PeakToPeak, 3.3, 1e-6},
                          {K::CycleMean, -1.0 + 3.3 * c.high / c.period, 1e-5}});
    }
}

TEST(TraceMeasurements, RampEdgesTakeTenToNinetyPercent)
{
    // 10 flat samples, a 25-sample ramp, 10 flat samples: 10 % to 90 % of the ramp is 20 samples.
    std::vector<float> rising(10, 0.0f);
    for (int k = 1; k <= 25; ++k) {
        rising.push_back(static_cast<float>(k) / 25.0f * 4.0f);
    }
    rising.insert(rising.end(), 10, 4.0f);
    // The reversed copy turns the rise into a fall of the same 20 samples.
    std::vector<float> falling(rising.rbegin(), rising.rend());
    const float dt = 1e-3f;
    expectResults(measure(rising, dt), {{K::RiseTime, 20 * dt, 1e-7}});
    expectResults(measure(falling, dt), {{K::FallTime, 20 * dt, 1e-7}});
}

// Twenty samples of a four-sample square at dt 0 still close a cycle, so the period is 0 and not
// NaN, and only the frequency becomes NaN.
TEST(TraceMeasurements, StatisticsNeverReportInfiniteValues)
{
    // Without a known sample interval there is no period in seconds, and so no frequency.
    const Results unknown = measure(repeat({0, 0, 1, 1}, 5), 0.0f);
    EXPECT_EQ(unknown[K::Period], 0.0f);
    EXPECT_TRUE(std::isnan(unknown[K::Frequency]));

    // Zero samples, null samples or a null result array must each leave every slot at the
    // sentinel.
    Results untouched;
    const float sample = 1.0f;
    computeTraceStatistics(untouched.values, &sample, 0, 1, 1.0f);
    computeTraceStatistics(untouched.values, nullptr, 5, 1, 1.0f);
    computeTraceStatistics(nullptr, &sample, 1, 1, 1.0f);
    for (float value : untouched.values) {
        EXPECT_EQ(value, -12345.0f);
    }
}

// A named sample sequence for the bit-for-bit comparisons.
struct StatisticsCase
{
    std::string name;
    std::vector<float> samples;
};

// Sequences that take every way through the statistics: waves crossing mid seldom and at nearly every sample,
// steps, signed zeros at the extremes, NaN and infinite samples, at lengths around the vector widths.
std::vector<StatisticsCase> statisticsCases()
{
    // A fixed seed makes every sequence the same from run to run. The update is a 32-bit linear
    // congruential step that wraps modulo 2^32, and the low 8 bits are dropped because they repeat
    // with short periods.
    uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // Uniform values in [-scale, scale], in 2001 steps of scale / 1000.
    auto noise = [&next](float scale) { return (static_cast<float>(next() % 2001u) - 1000.0f) / 1000.0f * scale; };
    std::vector<StatisticsCase> cases;
    // Lengths 1 and 2 have no pair or only one pair; the rest put the end of the data at different
    // points of the sweep.
    for (size_t count : {1u, 2u, 7u, 9u, 17u, 1000u, 4000u}) {
        std::vector<float> sine(count);
        std::vector<float> noisy(count);
        std::vector<float> steps(count);
        for (size_t i = 0; i < count; ++i) {
            sine[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / 97.3)) * 1.7f - 0.2f;
            noisy[i] = sine[i] + noise(0.3f);
            steps[i] = static_cast<float>(next() % 5u) * 0.25f - 0.5f;
        }
        std::vector<float> alternating(count);
        for (size_t i = 0; i < count; ++i) {
            const float swing = noise(0.4f);
            const float jitter = noise(0.1f);
            // Alternates sign at every sample, with a random size and a small jitter, so nearly
            // every pair crosses mid.
            alternating[i] = (i % 2 == 0 ? 1.0f : -1.0f) * (0.5f + swing) + jitter;
        }
        // Crossing at nearly every sample, as a wave near the sampling rate does.
        cases.push_back({"alternating", alternating});
        cases.push_back({"sine", sine});
        cases.push_back({"noisy sine", noisy});
        cases.push_back({"steps", steps});
    }
    cases.push_back({"square", square(1000, 50, 20, -1.0f, 2.0f, 7)});
    cases.push_back({"constant", std::vector<float>(1000, 0.75f)});
    // Zeros of both signs at the extremes: the running minimum keeps the first of equal values.
    cases.push_back({"signed zeros", repeat({0.0f, -0.0f, 1.0f, -0.0f, 0.0f, 2.0f, 0.0f}, 40)});
    cases.push_back({"negative zero first", repeat({-0.0f, 0.0f, 0.5f, 0.0f, -0.0f, -0.5f, 0.0f, -0.0f, 0.0f}, 30)});
    cases.push_back({"zero maximum", repeat({-1.0f, 0.0f, -0.0f, -2.0f, -0.0f, 0.0f, -3.0f, 0.0f, -0.5f}, 30)});
    std::vector<float> base(1000);
    for (size_t i = 0; i < base.size(); ++i) {
        base[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / 61.0));
    }
    std::vector<float> withNaN = base;
    // A NaN first sample becomes both extremes; the bit comparison checks that the routine does
    // the same.
    withNaN[0] = kNaN;
    cases.push_back({"NaN first", withNaN});
    withNaN = base;
    for (size_t i = 3; i < withNaN.size(); i += 37) {
        withNaN[i] = kNaN;
    }
    cases.push_back({"NaN inside", withNaN});
    std::vector<float> infinite = base;
    // The infinities make the amplitude infinite, and the thresholds built from it with them.
    infinite[500] = std::numeric_limits<float>::infinity();
    infinite[600] = -std::numeric_limits<float>::infinity();
    cases.push_back({"infinities", infinite});
    // Finite samples whose sums overflow.
    cases.push_back({"overflowing sums", repeat({3e38f, 3e38f, -1e38f, 3e38f, -3e38f}, 20)});
    // A first crossing far into the sequence.
    std::vector<float> late(1000, -1.0f);
    for (size_t i = 700; i < late.size(); ++i) {
        late[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / 13.0));
    }
    cases.push_back({"late crossing", late});
    // A slow wave with a burst of noise around mid: stretches that seldom cross beside ones that cross at almost
    // every sample.
    std::vector<float> burst(3000);
    for (size_t i = 0; i < burst.size(); ++i) {
        burst[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / 211.0));
        if (i >= 1100 && i < 1700) {
            burst[i] = noise(0.5f);
        }
    }
    cases.push_back({"burst", burst});
    // Waves that seldom cross mid, of odd lengths: swept a cycle at a time. Zeros of both signs sit at mid.
    for (size_t count : {241u, 2001u, 4099u}) {
        std::vector<float> slow(count);
        std::vector<float> zeros(count);
        for (size_t i = 0; i < count; ++i) {
            slow[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / 401.7)) * 3.1f + noise(0.01f);
            const int phase = static_cast<int>(i / 37 % 4);
            // Stretches of 37 samples at 1, at ±0.0, at -1 and at ±0.0 again. The zeros sit at mid
            // (0), and mid counts as below, so only the moves into and out of 1 count as
            // crossings.
            zeros[i] = phase == 0 ? 1.0f : phase == 2 ? -1.0f : (i % 2 == 0 ? 0.0f : -0.0f);
        }
        cases.push_back({"slow wave", slow});
        cases.push_back({"signed zeros at mid", zeros});
    }
    // Waves near the sampling rate that cross mid regularly (crossings alternately two and four samples apart,
    // or slipping a sample now and then), and one whose crossings turn random partway through a block.
    for (size_t count : {240u, 1001u}) {
        std::vector<float> sixSamples(count);
        std::vector<float> slipping(count);
        std::vector<float> turningRandom(count);
        for (size_t i = 0; i < count; ++i) {
            const double x = static_cast<double>(i);
            sixSamples[i] = static_cast<float>(std::sin(2.0 * kPi * x / 6.0 + 0.3)) * 2.5f;
            slipping[i] = static_cast<float>(std::sin(2.0 * kPi * x / 6.3 + 0.3));
            // Each 256-sample block starts with 150 samples of the six-sample wave and then turns
            // to noise.
            turningRandom[i] = i % 256 < 150 ? sixSamples[i] : noise(2.0f);
        }
        cases.push_back({"six samples a period", sixSamples});
        cases.push_back({"6.3 samples a period", slipping});
        cases.push_back({"regular turning random", turningRandom});
    }
    // A wave that crosses seldom, then at every sample, then seldom again, within one block of samples.
    std::vector<float> mixed(700);
    for (size_t i = 0; i < mixed.size(); ++i) {
        // Forty samples alternating at every sample, inside a slow square of 60-sample halves with
        // a little noise.
        mixed[i] = i >= 300 && i < 340 ? (i % 2 == 0 ? 1.5f : -1.5f) : (i / 60 % 2 == 0 ? 1.0f : -1.0f) + noise(0.2f);
    }
    cases.push_back({"seldom and often", mixed});
    for (StatisticsCase& c : cases) {
        // Appends the length, for example "sine of 1000", which a later test finds by that name.
        c.name += " of " + std::to_string(c.samples.size());
    }
    return cases;
}

// Compares bit patterns, so two NaNs with the same bits match, and 0.0 and -0.0 do not.
void expectSameBits(const float* actual, const float* expected)
{
    for (int kind = 0; kind < 15; ++kind) {
        EXPECT_EQ(std::bit_cast<uint32_t>(actual[kind]), std::bit_cast<uint32_t>(expected[kind]))
            << "kind " << kind << ": " << actual[kind] << " instead of " << expected[kind];
    }
}

TEST(TraceMeasurements, StatisticsAreBitForBitThoseOfTwoPlainPasses)
{
    const std::vector<StatisticsCase> cases = statisticsCases();
    for (const StatisticsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t stride : {1u, 2u, 3u}) {
            SCOPED_TRACE(stride);
            // The number of samples that can be read at this stride is the length divided by the
            // stride, rounded up. For example, 1000 samples at stride 3 give 334 samples, read at
            // indexes 0 to 999.
            const size_t count = (c.samples.size() + stride - 1) / stride;
            // dt 0 takes the branch that reports a NaN frequency.
            for (float dt : {1e-6f, 0.0f}) {
                // Both arrays are prefilled alike, so a slot one version leaves unwritten and the
                // other writes still shows a difference.
                float expected[15];
                float actual[15];
                std::fill(std::begin(expected), std::end(expected), -1.0f);
                std::fill(std::begin(actual), std::end(actual), -1.0f);
                referenceTraceStatistics(expected, c.samples.data(), count, stride, dt);
                computeTraceStatistics(actual, c.samples.data(), count, stride, dt);
                expectSameBits(actual, expected);
            }
        }
    }
}

// Seeded random waves of every kind the sweeps tell apart (seldom crossing, crossing often at a steady or slipping
// spacing, noise, and mixtures within a block), at random lengths that put crossings at every place within the
// 16-sample and 64-sample steps of the crossing search: one channel, and two side by side.
TEST(TraceMeasurements, RandomWavesAreBitForBitThoseOfTwoPlainPasses)
{
    // A fixed seed makes the 300 runs repeat exactly.
    uint32_t seed = 777u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&next](double low, double high) { return low + (high - low) * (next() % 100000u) / 100000.0; };
    auto wave = [&](size_t count) {
        // Half the waves have periods of 2 to 12 samples, crossing often; the rest have periods up
        // to 600, crossing seldom.
        const double period = uniform(2.0, next() % 2 == 0 ? 12.0 : 600.0);
        const double phase = uniform(0.0, 2.0 * kPi);
        const float noise = next() % 3 == 0 ? static_cast<float>(uniform(0.0, 1.5)) : 0.0f;
        // Half the waves get no noisy tail, because the tail starts at the end of the wave; the
        // rest switch to full-scale noise from a random sample onward.
        const size_t noisyFrom = next() % 2 == 0 ? count : next() % (count + 1);
        std::vector<float> samples(count);
        for (size_t i = 0; i < count; ++i) {
            samples[i] = static_cast<float>(std::sin(2.0 * kPi * static_cast<double>(i) / period + phase));
            // Before the tail, the noise, if any, is scaled by noise; from the tail on, it spans
            // ±1.
            if (i >= noisyFrom || noise > 0.0f) {
                samples[i] += static_cast<float>(uniform(-1.0, 1.0)) * (i >= noisyFrom ? 1.0f : noise);
            }
        }
        return samples;
    };
    for (int run = 0; run < 300; ++run) {
        // Lengths run from 1 to 1100, so the two channels usually differ in length.
        const std::vector<float> a = wave(1 + next() % 1100);
        const std::vector<float> b = wave(1 + next() % 1100);
        SCOPED_TRACE(testing::Message() << "run " << run << ", lengths " << a.size() << " and " << b.size());
        float expectedA[15];
        float expectedB[15];
        referenceTraceStatistics(expectedA, a.data(), a.size(), 1, 1e-6f);
        referenceTraceStatistics(expectedB, b.data(), b.size(), 1, 1e-6f);
        float actualA[15];
        float actualB[15];
        computeTraceStatistics(actualA, a.data(), a.size(), 1, 1e-6f);
        expectSameBits(actualA, expectedA);
        // The pair call writes actualA again; it must match the single-channel result.
        computeTraceStatisticsPair(actualA, a.data(), a.size(), actualB, b.data(), b.size(), 1e-6f);
        expectSameBits(actualA, expectedA);
        expectSameBits(actualB, expectedB);
        // Stops at the first failing run, so one fault does not repeat 300 times in the output.
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

// Two channels measured side by side give each channel's own bits, whatever their lengths and wherever each
// first crosses mid; a missing channel is left alone.
TEST(TraceMeasurements, StatisticsOfTwoChannelsAreThoseOfEach)
{
    const std::vector<StatisticsCase> cases = statisticsCases();
    for (const StatisticsCase& a : cases) {
        for (const StatisticsCase& b : cases) {
            SCOPED_TRACE(a.name + " beside " + b.name);
            float expectedA[15];
            float expectedB[15];
            referenceTraceStatistics(expectedA, a.samples.data(), a.samples.size(), 1, 1e-6f);
            referenceTraceStatistics(expectedB, b.samples.data(), b.samples.size(), 1, 1e-6f);
            float actualA[15];
            float actualB[15];
            computeTraceStatisticsPair(actualA, a.samples.data(), a.samples.size(), actualB, b.samples.data(),
                                       b.samples.size(), 1e-6f);
            expectSameBits(actualA, expectedA);
            expectSameBits(actualB, expectedB);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    // The same sine is used to show that a channel with zero samples or null samples leaves its
    // slots at the sentinel, while the other channel gets its own full result.
    const auto sineCase =
        std::find_if(cases.begin(), cases.end(), [](const StatisticsCase& c) { return c.name == "sine of 1000"; });
    ASSERT_NE(sineCase, cases.end());
    const std::vector<float>& sine = sineCase->samples;
    float expected[15];
    referenceTraceStatistics(expected, sine.data(), sine.size(), 1, 1e-6f);
    MeasurementResults untouched;
    std::fill(std::begin(untouched.values), std::end(untouched.values), -12345.0f);
    float actual[15];
    computeTraceStatisticsPair(actual, sine.data(), sine.size(), untouched.values, sine.data(), 0, 1e-6f);
    expectSameBits(actual, expected);
    computeTraceStatisticsPair(untouched.values, nullptr, 5, actual, sine.data(), sine.size(), 1e-6f);
    expectSameBits(actual, expected);
    for (float value : untouched.values) {
        EXPECT_EQ(value, -12345.0f);
    }
}

// The expected interval is ten divisions of the timebase spread over the samples measured. For
// example, at 1 ms/div a 1000-sample frame gives 10 µs. A held trace uses its captured index 15
// (0.1 ms/div) in place of the current index 12. Roll at 1 s/div spreads the last 4000 samples,
// giving 2.5 ms.
TEST(TraceMeasurements, FrameMeasurementsUseTheDisplayedTimebase)
{
    struct Case
    {
        const char* name;
        bool firstGeneration;
        int32_t timebaseIndex;
        bool held;
        int32_t capturedTimebaseIndex;
        // Seconds between the measured samples.
        double dt;
        bool roll;
    };
    const Case cases[] = {
        {"second generation at 1 ms/div", false, 12, false, -1, 10 * 1e-3 / 1000, false},
        {"interpolated at 0.4 us/div", false, 22, false, -1, 10 * 4e-7 / (1000 * 0.2), false},
        {"held trace keeps its timebase", false, 12, true, 15, 10 * 1e-4 / 1000, false},
        {"first generation at 10 ms/div", true, 6, false, -1, 10 * 0.01 / 240, false},
        {"roll over the last screen", false, 3, false, -1, 10 * 1.0 / 4000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(c.firstGeneration);
        state->common.timebaseIndex = c.timebaseIndex;
        state->capturedTimebaseIndex = c.capturedTimebaseIndex;
        state->heldTraceCaptured = c.held ? 1 : 0;
        const int period = 40;
        if (c.roll) {
            // An older spike that lies outside the last screen of 4000 samples.
            std::vector<float> roll = square(5000, period, 10, 0.0f, 1.0f);
            // The spike at sample 100 lies in the first 1000 of 5000 samples; the expected maximum
            // of 1 shows it falls outside the measured last 4000.
            roll[100] = 50.0f;
            state->traceA.rollSamples = roll;
        } else {
            const size_t n = static_cast<size_t>(state->deviceInfo.samplesPerFrame);
            // The older frame is flat at 9 V, so a maximum of 1 shows that only the newest frame
            // is measured.
            state->traceA.frames.push_back(std::vector<float>(n, 9.0f));
            state->traceA.frames.push_back(square(n, period, 10, 0.0f, 1.0f));
        }
        // Slots 15 to 29 hold the cursor measurements, so these sentinels show whether a frame
        // measurement wrote past the first half.
        state->measurementsA.values[20] = 7.0f;
        state->measurementsB.values[3] = 7.0f;
        state->computeFrameMeasurements();

        EXPECT_NEAR(state->measurementsA.value(K::Period), period * c.dt, period * c.dt * 1e-5);
        EXPECT_EQ(state->measurementsA.value(K::Maximum), 1.0f);
        // Ten high samples in a period of 40 give 25 %.
        EXPECT_FLOAT_EQ(state->measurementsA.value(K::DutyPositive), 25.0f);
        // B has no samples: its whole-frame values are reset to NaN; the cursor values are left alone.
        for (int i = 0; i < 15; ++i) {
            EXPECT_TRUE(std::isnan(state->measurementsB.values[i])) << i;
        }
        EXPECT_EQ(state->measurementsA.values[20], 7.0f);
    }
}

TEST(TraceMeasurements, FrameMeasurementsOfBothChannels)
{
    auto state = identifiedState(false);
    state->common.timebaseIndex = 12;
    state->traceA.frames.push_back(std::vector<float>(1000, 1.5f));
    state->traceB.frames.push_back(square(1000, 50, 25, -2.0f, 2.0f));
    state->computeFrameMeasurements();
    EXPECT_EQ(state->measurementsA.value(K::Mean), 1.5f);
    EXPECT_TRUE(std::isnan(state->measurementsA.value(K::Period)));
    // At index 12, 1 ms/div over 1000 samples, each sample is 10 µs, so a 50-sample period reads
    // 0.5 ms.
    EXPECT_NEAR(state->measurementsB.value(K::Period), 50 * 1e-5, 1e-9);
    EXPECT_EQ(state->measurementsB.value(K::PeakToPeak), 4.0f);

    // No device tables: the sample interval is unknown, and no time value is infinite.
    auto blank = std::make_unique<ScopeState>();
    blank->traceA.frames.push_back(square(240, 20, 10, 0.0f, 1.0f));
    blank->computeFrameMeasurements();
    for (float value : blank->measurementsA.values) {
        EXPECT_FALSE(std::isinf(value));
    }
    EXPECT_EQ(blank->measurementsA.value(K::Maximum), 1.0f);
}

// The ramp's y equals the vertex index, so the cursor minimum and maximum name the first and last
// vertexes measured. The expected spans follow from the cases. Cursors at 100 and 200 cover
// vertexes 100 to 199. At scale 2 and offset 10, cursors at 100 and 300 cover vertexes 290 to 389.
// A right cursor at 200.5 reaches vertex 200, while one at 200.4 does not. Cursors beyond both
// ends cover 0 to 998.
TEST(TraceMeasurements, CursorMeasurementsSpanTheVerticalCursors)
{
    struct Case
    {
        const char* name;
        float cursor1, cursor2, scale, offset, width;
        // Vertex indexes measured: first and last (the y values are the indexes).
        float firstIndex, lastIndex;
    };
    const Case cases[] = {
        {"plain", 100.0f, 200.0f, 1.0f, 0.0f, 1000.0f, 100, 199},
        {"cursors in either order", 300.0f, 120.0f, 1.0f, 0.0f, 1000.0f, 120, 299},
        {"zoomed and panned", 100.0f, 300.0f, 2.0f, 10.0f, 1000.0f, 290, 389},
        {"fraction of a half reaches the next vertex", 100.0f, 200.5f, 1.0f, 0.0f, 1000.0f, 100, 200},
        {"smaller fraction does not", 100.0f, 200.4f, 1.0f, 0.0f, 1000.0f, 100, 199},
        {"beyond both ends", -50.0f, 5000.0f, 1.0f, 0.0f, 1000.0f, 0, 998},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(false);
        state->common.timebaseIndex = 12;
        state->traceA.frameVertices.push_back(vertices(std::vector<float>(1000, 5.0f)));
        // Only the newest frame of vertexes is measured; the older flat one at 5 V would otherwise
        // show as a minimum of 5.
        state->traceA.frameVertices.push_back(vertices(ramp(1000)));
        state->cursors.cursorPositions[0] = c.cursor1;
        state->cursors.cursorPositions[1] = c.cursor2;
        state->measurementsA.values[0] = 7.0f;
        state->computeCursorMeasurements(c.scale, c.offset, c.width);
        EXPECT_EQ(state->measurementsA.value(K::Minimum, true), c.firstIndex);
        EXPECT_EQ(state->measurementsA.value(K::Maximum, true), c.lastIndex);
        EXPECT_FLOAT_EQ(state->measurementsA.value(K::Mean, true), (c.firstIndex + c.lastIndex) / 2.0f);
        // The whole-frame slots are left alone by the cursor measurement.
        EXPECT_EQ(state->measurementsA.values[0], 7.0f);
        // Trace B has no vertexes, so its cursor half is expected to be NaN.
        for (int i = 15; i < 30; ++i) {
            EXPECT_TRUE(std::isnan(state->measurementsB.values[i])) << i;
        }
    }
}

// The expected interval is ten divisions of the timebase over the number of vertexes drawn across
// the screen. Full frames give 1000 vertexes. A first-generation 240-sample frame gives 4 × 240 -
// 3 = 957. An interpolated second-generation frame gives 4 × 200 + 1 = 801. Roll gives 4000. A
// 40-vertex period is measured in each case.
TEST(TraceMeasurements, CursorMeasurementsSampleIntervalFollowsTheDrawnVertices)
{
    struct Case
    {
        const char* name;
        bool firstGeneration;
        int32_t timebaseIndex;
        double dt;
    };
    const Case cases[] = {
        {"full frames draw one vertex per sample", false, 12, 10 * 1e-3 / 1000},
        {"short frames draw three more per sample", true, 12, 10 * 1e-4 / (4 * 240 - 3)},
        {"interpolated spans are short frames too", false, 22, 10 * 4e-7 / (4 * 200 + 1)},
        {"roll draws one screen", false, 3, 10 * 1.0 / 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(c.firstGeneration);
        state->common.timebaseIndex = c.timebaseIndex;
        const std::vector<float> list = vertices(square(4500, 40, 20, 0.0f, 1.0f));
        // Index 3 is a roll timebase, so its vertexes go into the roll list and not into a frame.
        if (c.timebaseIndex == 3) {
            state->traceA.rollVertices = list;
        } else {
            state->traceA.frameVertices.push_back(list);
        }
        state->cursors.cursorPositions[0] = 0.0f;
        state->cursors.cursorPositions[1] = 4499.0f;
        state->computeCursorMeasurements(1.0f, 0.0f, 1000.0f);
        EXPECT_NEAR(state->measurementsA.value(K::Period, true), 40 * c.dt, 40 * c.dt * 1e-5);
    }
}

// Two vertices, cursors on one vertex or within one vertex, and an empty list give no span to
// measure, so the whole cursor half is NaN. That includes slot 24, which is preset to 3 to show it
// was overwritten.
TEST(TraceMeasurements, CursorMeasurementsNeedAnExtent)
{
    struct Case
    {
        const char* name;
        std::vector<float> vertexList;
        float cursor1, cursor2;
    };
    const Case cases[] = {
        {"two vertices", vertices({1.0f, 2.0f}), 0.0f, 1.0f},
        {"cursors on one vertex", vertices(ramp(100)), 40.0f, 40.0f},
        {"cursors within one vertex", vertices(ramp(100)), 40.1f, 40.3f},
        {"no vertices", {}, 0.0f, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = identifiedState(false);
        state->traceA.frameVertices.push_back(c.vertexList);
        state->cursors.cursorPositions[0] = c.cursor1;
        state->cursors.cursorPositions[1] = c.cursor2;
        state->measurementsA.values[24] = 3.0f;
        state->computeCursorMeasurements(1.0f, 0.0f, 100.0f);
        for (int i = 15; i < 30; ++i) {
            EXPECT_TRUE(std::isnan(state->measurementsA.values[i])) << i;
        }
    }
    // All vertices at one x: the cursors sit on the first vertex.
    auto state = identifiedState(false);
    // Four vertexes that all share x = 5, so the span has no width in x.
    std::vector<float> stacked = {5.0f, 1.0f, 5.0f, 2.0f, 5.0f, 3.0f, 5.0f, 4.0f};
    state->traceA.frameVertices.push_back(stacked);
    state->cursors.cursorPositions[0] = 0.0f;
    state->cursors.cursorPositions[1] = 100.0f;
    state->computeCursorMeasurements(1.0f, 0.0f, 100.0f);
    for (int i = 15; i < 30; ++i) {
        // The cursor results may be NaN here, but none may be infinite.
        EXPECT_FALSE(std::isinf(state->measurementsA.values[i])) << i;
    }
}
