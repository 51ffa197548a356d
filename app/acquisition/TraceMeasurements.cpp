#include "app/acquisition/TraceMeasurements.h"

#include "app/acquisition/MeasurementResults.h"
#include "app/acquisition/ScopeState.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float& result(float* results, MeasurementKind kind)
{
    return results[static_cast<int>(kind)];
}

// Time per division at an index of the device's table, clamped into it.
float timeAt(const DeviceInfo& info, int32_t index)
{
    return readClampedTable(info.timePerDivisionTable, index);
}

// Samples per frame stretched by how much faster the displayed timebase runs than one whole frame.
float interpolationRatio(const DeviceInfo& info, float timePerDivision)
{
    if (info.fullFrameTimebaseIndex < 0) {
        return 1.0f;
    }
    return timePerDivision / timeAt(info, info.fullFrameTimebaseIndex);
}

// A sample interval that cannot be known (an empty table, a zero frame length) gives NaN times, never infinite ones.
float sampleInterval(float span, float samples)
{
    const float dt = span / samples;
    return std::isfinite(dt) ? dt : kNaN;
}

// Smallest and largest sample as a running std::min / std::max from the first sample gives them, bit for bit.
// Running extremes in several lanes take the samples in any order: NaN samples are skipped as the running form
// skips them (a NaN first sample sticks in every lane). Only +0 and -0 compare equal with different bits; the
// running form keeps the first zero it meets, so a zero extreme is taken from the first zero sample.
template <typename At> void findExtremes(At at, const float* contiguous, size_t count, float& minimum, float& maximum)
{
    size_t i = 1;
#if defined(__SSE2__)
    if (contiguous != nullptr && count >= 9) {
        // minps(v, m) is v < m ? v : m and maxps(v, m) is v > m ? v : m: the running forms' choices.
        __m128 low0 = _mm_set1_ps(at(0));
        __m128 low1 = low0;
        __m128 high0 = low0;
        __m128 high1 = low0;
        for (; i + 8 <= count; i += 8) {
            const __m128 a = _mm_loadu_ps(contiguous + i);
            const __m128 b = _mm_loadu_ps(contiguous + i + 4);
            low0 = _mm_min_ps(a, low0);
            low1 = _mm_min_ps(b, low1);
            high0 = _mm_max_ps(a, high0);
            high1 = _mm_max_ps(b, high1);
        }
        float lows[8];
        float highs[8];
        _mm_storeu_ps(lows, low0);
        _mm_storeu_ps(lows + 4, low1);
        _mm_storeu_ps(highs, high0);
        _mm_storeu_ps(highs + 4, high1);
        minimum = lows[0];
        maximum = highs[0];
        for (size_t lane = 1; lane < 8; ++lane) {
            minimum = std::min(minimum, lows[lane]);
            maximum = std::max(maximum, highs[lane]);
        }
    } else
#endif
    {
        (void)contiguous;
        minimum = at(0);
        maximum = at(0);
    }
    for (; i < count; ++i) {
        minimum = std::min(minimum, at(i));
        maximum = std::max(maximum, at(i));
    }
    if (minimum == 0.0f || maximum == 0.0f) {
        for (size_t k = 0; k < count; ++k) {
            if (at(k) == 0.0f) {
                minimum = minimum == 0.0f ? at(k) : minimum;
                maximum = maximum == 0.0f ? at(k) : maximum;
                break;
            }
        }
    }
}

#if !defined(__SSE2__)
// The value, hidden from the optimiser: arithmetic on it stays arithmetic instead of becoming a branch that a
// wave crossing at random samples would mispredict.
size_t opaque(size_t value)
{
    asm("" : "+r"(value));
    return value;
}
#endif

// The running state of the cycle sweep between blocks of samples: the plain sums from the first sample and the
// sums of the open cycle (each as sample sum, square sum), the side of the last sample and whether the open
// cycle has had its first half.
struct CycleSweepState
{
    float plain[2];
    float cycle[2];
    bool previousBelow;
    bool halfCycle;
};

// Sweeps samples [begin, end) from the state. Each sum is added in sample order in single precision, exactly as
// a float variable would be. A cycle closing at sample i leaves its sums at closedSums[2 × c] and
// [2 × c + 1] and i at closedAt[c]; returns how many closed. The bookkeeping is arithmetic on masks, never a
// branch: a wave near the sampling rate crosses mid at nearly every sample, in no predictable pattern.
template <typename At>
size_t sweepCycles(At at, size_t begin, size_t end, float mid, CycleSweepState& state, float* closedSums,
                   size_t* closedAt)
{
    size_t closed = 0;
#if defined(__SSE2__)
    // Lanes 0 and 1 carry a sum and its square sum; lanes 2 and 3 repeat them and are never read. Every step of
    // the open cycle's chain stays in one register: an add and a mask.
    __m128 plain = _mm_setr_ps(state.plain[0], state.plain[1], 0.0f, 0.0f);
    __m128 cycle = _mm_setr_ps(state.cycle[0], state.cycle[1], 0.0f, 0.0f);
    const __m128 allOnes = _mm_castsi128_ps(_mm_set1_epi32(-1));
    const __m128 midLanes = _mm_set1_ps(mid);
    __m128 previousBelow = state.previousBelow ? allOnes : _mm_setzero_ps();
    __m128 halfCycle = state.halfCycle ? allOnes : _mm_setzero_ps();
    for (size_t i = begin; i < end; ++i) {
        const __m128 v = _mm_set1_ps(at(i));
        const __m128 terms = _mm_unpacklo_ps(v, _mm_mul_ps(v, v));
        plain = _mm_add_ps(plain, terms);
        cycle = _mm_add_ps(cycle, terms);
        const __m128 below = _mm_cmple_ps(v, midLanes);
        const __m128 crossing = _mm_xor_ps(below, previousBelow);
        previousBelow = below;
        const __m128 closes = _mm_and_ps(crossing, halfCycle);
        halfCycle = _mm_xor_ps(halfCycle, crossing);
        _mm_storel_pi(reinterpret_cast<__m64*>(closedSums + 2 * closed), cycle);
        closedAt[closed] = i;
        closed -= static_cast<size_t>(static_cast<int64_t>(_mm_cvtsi128_si32(_mm_castps_si128(closes))));
        cycle = _mm_andnot_ps(closes, cycle);
    }
    float lanes[4];
    _mm_storeu_ps(lanes, plain);
    state.plain[0] = lanes[0];
    state.plain[1] = lanes[1];
    _mm_storeu_ps(lanes, cycle);
    state.cycle[0] = lanes[0];
    state.cycle[1] = lanes[1];
    state.previousBelow = _mm_movemask_ps(previousBelow) != 0;
    state.halfCycle = _mm_movemask_ps(halfCycle) != 0;
#else
    bool previousBelow = state.previousBelow;
    size_t halfCycle = state.halfCycle ? 1 : 0;
    for (size_t i = begin; i < end; ++i) {
        const float v = at(i);
        const float square = v * v;
        state.plain[0] += v;
        state.plain[1] += square;
        state.cycle[0] += v;
        state.cycle[1] += square;
        const bool below = v <= mid;
        const size_t crossing = below != previousBelow ? 1 : 0;
        previousBelow = below;
        const size_t closes = opaque(crossing & halfCycle);
        halfCycle ^= crossing;
        closedSums[2 * closed] = state.cycle[0];
        closedSums[2 * closed + 1] = state.cycle[1];
        closedAt[closed] = i;
        closed += closes;
        const uint32_t keep = static_cast<uint32_t>(closes) - 1u;
        state.cycle[0] = std::bit_cast<float>(std::bit_cast<uint32_t>(state.cycle[0]) & keep);
        state.cycle[1] = std::bit_cast<float>(std::bit_cast<uint32_t>(state.cycle[1]) & keep);
    }
    state.previousBelow = previousBelow;
    state.halfCycle = halfCycle != 0;
#endif
    return closed;
}

// What the sweeps over a sequence find; results() turns it into the 15 values.
struct Sweep;

// Samples swept between two passes over the cycles closed among them.
constexpr size_t kCycleBlock = 256;

// Adds the means and RMS values of closed cycles (sums and end samples as sweepCycles leaves them; lastStart is
// the sample that started the first of them) to the cycle totals in cycle order. The divisions and roots are
// independent of each other and done a pair of cycles at a time; only the two totals are chains.
void addCycleTerms(const float* closedSums, const size_t* closedAt, size_t closed, size_t& lastStart, Sweep& s);

struct Sweep
{
    float minimum = 0.0f;
    float maximum = 0.0f;
    float sum = 0.0f;
    float sumOfSquares = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
    float mid = 0.0f;
    bool riseEnded = false;
    size_t riseStart = 0;
    size_t riseEnd = 0;
    bool fallEnded = false;
    size_t fallStart = 0;
    size_t fallEnd = 0;
    size_t firstCrossing = 0;
    size_t firstClosing = 0;
    size_t cycles = 0;
    float cycleMeanTotal = 0.0f;
    float cycleRmsTotal = 0.0f;
    bool dutyEnded = false;
    size_t dutyTotal = 0;
    size_t dutyHigh = 0;
};

// Every statistic in one sample-by-sample walk: the definition, the way for waves that seldom cross mid, and
// the way for sequences with NaN or infinite samples, whose comparisons the branch-free sweep does not follow.
template <typename At> void walkStatistics(At at, size_t count, Sweep& s)
{
    const float low = s.low;
    const float high = s.high;
    const float mid = s.mid;
    float sum = at(0);
    float sumOfSquares = at(0) * at(0);
    bool riseStarted = false;
    bool fallStarted = false;
    float cycleSum = 0.0f;
    float cycleSumOfSquares = 0.0f;
    size_t cycleCount = 0;
    bool crossingSeen = false;
    bool halfCycle = false;
    bool dutyStarted = false;

    for (size_t i = 1; i < count; ++i) {
        const float previous = at(i - 1);
        const float v = at(i);
        sum += v;
        sumOfSquares += v * v;

        if (!riseStarted) {
            if (previous < low && low <= v) {
                riseStarted = true;
                s.riseStart = i;
            }
        } else if (!s.riseEnded && v >= high) {
            s.riseEnded = true;
            s.riseEnd = i;
        }

        if (!fallStarted) {
            if (previous > high && high >= v) {
                fallStarted = true;
                s.fallStart = i;
            }
        } else if (!s.fallEnded && v <= low) {
            s.fallEnded = true;
            s.fallEnd = i;
        }

        cycleSum += v;
        cycleSumOfSquares += v * v;
        ++cycleCount;

        const bool crossing = (v <= mid) != (previous <= mid);
        if (crossing) {
            if (!crossingSeen) {
                // The first crossing starts the first cycle and belongs to none.
                crossingSeen = true;
                s.firstCrossing = i;
                cycleSum = 0.0f;
                cycleSumOfSquares = 0.0f;
                cycleCount = 0;
            } else if (halfCycle) {
                const float n = static_cast<float>(cycleCount);
                s.cycleMeanTotal += cycleSum / n;
                s.cycleRmsTotal += std::sqrt(cycleSumOfSquares / n);
                if (s.cycles == 0) {
                    s.firstClosing = i;
                }
                ++s.cycles;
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
        } else if (!s.dutyEnded && previous <= mid && mid < v) {
            s.dutyEnded = true;
        }
        if (dutyStarted && !s.dutyEnded) {
            ++s.dutyTotal;
            if (v > mid) {
                ++s.dutyHigh;
            }
        }
    }
    s.sum = sum;
    s.sumOfSquares = sumOfSquares;
}

// The same statistics for a sequence of finite samples, where "above mid" is "not at or below mid". The sums
// must be added in sample order, so the walk is bound by their chains of additions; the cycle bookkeeping runs
// beside them without branches (a wave near the sampling rate crosses mid at almost every sample), and the edges
// and the duty cycle, which only need their first occurrences, are found by short searches afterwards. Returns
// false, having found nothing, when a sample is not finite.
template <typename At> bool sweepFiniteStatistics(At at, size_t count, Sweep& s)
{
    const float mid = s.mid;
    // Up to and with the first crossing, which starts the first cycle, only the plain sums count.
    CycleSweepState state{{at(0), at(0) * at(0)}, {0.0f, 0.0f}, at(0) <= mid, false};
    size_t i = 1;
    for (; i < count; ++i) {
        const float v = at(i);
        state.plain[0] += v;
        state.plain[1] += v * v;
        const bool below = v <= mid;
        if (below != state.previousBelow) {
            state.previousBelow = below;
            s.firstCrossing = i;
            ++i;
            break;
        }
    }
    // From there every second crossing closes a cycle and starts the next; a cycle's sample count is the
    // distance between its ends.
    size_t lastStart = s.firstCrossing;
    constexpr size_t block = kCycleBlock;
    float closedSums[2 * block];
    size_t closedAt[block];
    while (i < count) {
        const size_t end = std::min(count, i + block);
        const size_t closed = sweepCycles(at, i, end, mid, state, closedSums, closedAt);
        i = end;
        addCycleTerms(closedSums, closedAt, closed, lastStart, s);
    }
    const float sum = state.plain[0];
    const float sumOfSquares = state.plain[1];
    if (!std::isfinite(sum) || !std::isfinite(sumOfSquares)) {
        return false;
    }
    s.sum = sum;
    s.sumOfSquares = sumOfSquares;

    const float low = s.low;
    const float high = s.high;
    // Rise: the first step up through low, then the first sample after it at or above high.
    for (size_t i = 1; i < count; ++i) {
        if (at(i - 1) < low && low <= at(i)) {
            s.riseStart = i;
            for (size_t j = i + 1; j < count; ++j) {
                if (at(j) >= high) {
                    s.riseEnded = true;
                    s.riseEnd = j;
                    break;
                }
            }
            break;
        }
    }
    for (size_t i = 1; i < count; ++i) {
        if (at(i - 1) > high && high >= at(i)) {
            s.fallStart = i;
            for (size_t j = i + 1; j < count; ++j) {
                if (at(j) <= low) {
                    s.fallEnded = true;
                    s.fallEnd = j;
                    break;
                }
            }
            break;
        }
    }
    // Duty: from the first rising mid crossing to the next one, which is not counted.
    auto risesThroughMid = [&](size_t i) { return at(i - 1) <= mid && mid < at(i); };
    for (size_t i = 1; i < count; ++i) {
        if (risesThroughMid(i)) {
            for (size_t j = i + 1; j < count; ++j) {
                if (risesThroughMid(j)) {
                    s.dutyEnded = true;
                    s.dutyTotal = j - i;
                    size_t highCount = 0;
                    for (size_t k = i; k < j; ++k) {
                        highCount += mid < at(k) ? 1 : 0;
                    }
                    s.dutyHigh = highCount;
                    break;
                }
            }
            break;
        }
    }
    return true;
}

void addCycleTerms(const float* closedSums, const size_t* closedAt, size_t closed, size_t& lastStart, Sweep& s)
{
    if (closed == 0) {
        return;
    }
    if (s.cycles == 0) {
        s.firstClosing = closedAt[0];
    }
    float counts[2 * kCycleBlock];
    for (size_t c = 0; c < closed; ++c) {
        const float n = static_cast<float>(closedAt[c] - lastStart);
        lastStart = closedAt[c];
        counts[2 * c] = n;
        counts[2 * c + 1] = n;
    }
    // Per cycle: the mean, then the mean square and its root.
    float terms[2 * kCycleBlock];
    size_t c = 0;
#if defined(__SSE2__)
    for (; c + 2 <= closed; c += 2) {
        const __m128 quotients = _mm_div_ps(_mm_loadu_ps(closedSums + 2 * c), _mm_loadu_ps(counts + 2 * c));
        const __m128 roots = _mm_sqrt_ps(quotients);
        // Lanes 0 and 2 from the quotients (means), 1 and 3 from the roots.
        const __m128 mask = _mm_castsi128_ps(_mm_setr_epi32(0, -1, 0, -1));
        _mm_storeu_ps(terms + 2 * c, _mm_or_ps(_mm_andnot_ps(mask, quotients), _mm_and_ps(mask, roots)));
    }
#endif
    for (; c < closed; ++c) {
        terms[2 * c] = closedSums[2 * c] / counts[2 * c];
        terms[2 * c + 1] = std::sqrt(closedSums[2 * c + 1] / counts[2 * c + 1]);
    }
    for (c = 0; c < closed; ++c) {
        s.cycleMeanTotal += terms[2 * c];
        s.cycleRmsTotal += terms[2 * c + 1];
    }
    s.cycles += closed;
}

template <typename At> void traceStatistics(float* results, At at, const float* contiguous, size_t count, float dt)
{
    Sweep s;
    findExtremes(at, contiguous, count, s.minimum, s.maximum);
    const float amplitude = std::fabs(s.maximum - s.minimum);
    s.low = s.minimum + 0.1f * amplitude;
    s.high = s.minimum + 0.9f * amplitude;
    s.mid = (s.maximum + s.minimum) * 0.5f;
    // A wave that crosses mid now and then is walked with branches the processor predicts; one crossing at
    // many samples (near the sampling rate, or noise around mid) goes to the branch-free sweep.
    size_t crossings = 0;
    for (size_t i = 1; i < count; ++i) {
        crossings += (at(i) <= s.mid) != (at(i - 1) <= s.mid) ? 1 : 0;
    }
    if (crossings < count / 16) {
        walkStatistics(at, count, s);
    } else if (!sweepFiniteStatistics(at, count, s)) {
        Sweep walked;
        walked.minimum = s.minimum;
        walked.maximum = s.maximum;
        walked.low = s.low;
        walked.high = s.high;
        walked.mid = s.mid;
        s = walked;
        walkStatistics(at, count, s);
    }

    const float n = static_cast<float>(count);
    result(results, MeasurementKind::Maximum) = s.maximum;
    result(results, MeasurementKind::Minimum) = s.minimum;
    result(results, MeasurementKind::Mean) = s.sum / n;
    result(results, MeasurementKind::PeakToPeak) = amplitude;
    result(results, MeasurementKind::Rms) = std::sqrt(s.sumOfSquares / n);

    // A duty period that never closed (a single step) tells nothing about a duty cycle.
    if (s.dutyEnded && s.dutyTotal > 0) {
        const float share = static_cast<float>(s.dutyHigh) / static_cast<float>(s.dutyTotal);
        result(results, MeasurementKind::DutyPositive) = share * 100.0f;
        result(results, MeasurementKind::DutyNegative) = (1.0f - share) * 100.0f;
        result(results, MeasurementKind::PulsePositive) = static_cast<float>(s.dutyHigh) * dt;
        result(results, MeasurementKind::PulseNegative) = static_cast<float>(s.dutyTotal - s.dutyHigh) * dt;
    } else {
        result(results, MeasurementKind::DutyPositive) = kNaN;
        result(results, MeasurementKind::DutyNegative) = kNaN;
        result(results, MeasurementKind::PulsePositive) = kNaN;
        result(results, MeasurementKind::PulseNegative) = kNaN;
    }

    if (s.cycles > 0) {
        const float period = static_cast<float>(s.firstClosing - s.firstCrossing) * dt;
        const float frequency = 1.0f / period;
        result(results, MeasurementKind::Period) = period;
        // A period of 0 (no known sample interval) has no frequency to show.
        result(results, MeasurementKind::Frequency) = std::isfinite(frequency) ? frequency : kNaN;
        result(results, MeasurementKind::CycleMean) = s.cycleMeanTotal / static_cast<float>(s.cycles);
        result(results, MeasurementKind::CycleRms) = s.cycleRmsTotal / static_cast<float>(s.cycles);
    } else {
        result(results, MeasurementKind::Period) = kNaN;
        result(results, MeasurementKind::Frequency) = kNaN;
        result(results, MeasurementKind::CycleMean) = kNaN;
        result(results, MeasurementKind::CycleRms) = kNaN;
    }

    result(results, MeasurementKind::RiseTime) =
        s.riseEnded ? static_cast<float>(s.riseEnd - s.riseStart) * dt : kNaN;
    result(results, MeasurementKind::FallTime) =
        s.fallEnded ? static_cast<float>(s.fallEnd - s.fallStart) * dt : kNaN;
}

} // namespace

void computeTraceStatistics(float* results, const float* samples, size_t count, size_t stride, float dt)
{
    if (results == nullptr || samples == nullptr || count == 0) {
        return;
    }
    if (stride == 1) {
        traceStatistics(results, [samples](size_t i) { return samples[i]; }, samples, count, dt);
    } else {
        traceStatistics(results, [samples, stride](size_t i) { return samples[i * stride]; }, nullptr, count, dt);
    }
}

void ScopeState::computeFrameMeasurements()
{
    measurementsA.setRangeNaN(0, kMeasurementKindCount);
    measurementsB.setRangeNaN(0, kMeasurementKindCount);
    const float tdiv = getDisplayedTimePerDivision();
    const bool roll = isDisplayedRollMode();
    const bool interpolated = isInterpolatedTimebase();
    const size_t rollLength =
        deviceInfo.rollDisplaySamples > 0 ? static_cast<size_t>(deviceInfo.rollDisplaySamples) : 0;

    float dt;
    if (roll) {
        dt = sampleInterval(10.0f * tdiv, static_cast<float>(deviceInfo.rollDisplaySamples));
    } else if (interpolated) {
        dt = sampleInterval(10.0f * tdiv,
                            static_cast<float>(deviceInfo.samplesPerFrame) * interpolationRatio(deviceInfo, tdiv));
    } else {
        dt = sampleInterval(10.0f * tdiv, static_cast<float>(deviceInfo.samplesPerFrame));
    }

    auto measure = [&](const TraceBuffer<float>& trace, MeasurementResults& results) {
        if (roll) {
            const size_t count = std::min(rollLength, trace.rollSamples.size());
            if (count > 0) {
                computeTraceStatistics(results.values, trace.rollSamples.data() + (trace.rollSamples.size() - count),
                                       count, 1, dt);
            }
        } else if (!trace.frames.empty()) {
            const std::vector<float>& frame = trace.frames.back();
            computeTraceStatistics(results.values, frame.data(), frame.size(), 1, dt);
        }
    };
    measure(traceA, measurementsA);
    measure(traceB, measurementsB);
}

void ScopeState::computeCursorMeasurements(float horizontalScale, float horizontalOffset, float width)
{
    measurementsA.setRangeNaN(kCursorMeasurementOffset, kMeasurementKindCount);
    measurementsB.setRangeNaN(kCursorMeasurementOffset, kMeasurementKindCount);
    const float tdiv = getDisplayedTimePerDivision();
    const bool roll = isDisplayedRollMode();
    const int32_t samplesPerFrame = deviceInfo.samplesPerFrame;

    // The scope screen's spline puts three points between the samples of a short frame.
    float basis;
    if (roll) {
        basis = static_cast<float>(deviceInfo.rollDisplaySamples);
    } else if (isDisplayedInterpolated()) {
        const float points = static_cast<float>(samplesPerFrame) * interpolationRatio(deviceInfo, tdiv);
        basis = points > 400.0f ? points : 4.0f * points + 1.0f;
    } else {
        basis = static_cast<float>(samplesPerFrame > 400 ? samplesPerFrame : 4 * samplesPerFrame - 3);
    }
    const float dt = sampleInterval(10.0f * tdiv, basis);
    const size_t rollLength =
        deviceInfo.rollDisplaySamples > 0 ? static_cast<size_t>(deviceInfo.rollDisplaySamples) : 0;

    auto measure = [&](const TraceBuffer<float>& trace, MeasurementResults& results) {
        const float* vertices = nullptr;
        size_t count = 0;
        if (roll) {
            count = std::min(trace.rollVertices.size() / 2, rollLength);
            vertices = trace.rollVertices.data() + 2 * (trace.rollVertices.size() / 2 - count);
        } else if (!trace.frameVertices.empty()) {
            count = trace.frameVertices.back().size() / 2;
            vertices = trace.frameVertices.back().data();
        }
        if (count < 3) {
            return;
        }
        const float first = vertices[0];
        const float last = vertices[2 * (count - 1)];
        const float lastIndex = static_cast<float>(count - 1);
        auto indexOf = [&](float cursor) {
            const float x =
                cursor / horizontalScale + (1.0f - 1.0f / horizontalScale) * width / 2.0f - horizontalOffset;
            const float index = (x - first) * lastIndex / (last - first);
            // A trace without horizontal extent, or a cursor that cannot be placed, sits at the first vertex.
            if (std::isnan(index)) {
                return 0.0f;
            }
            return std::clamp(index, 0.0f, lastIndex);
        };
        const float a = indexOf(cursors.cursorPositions[0]);
        const float b = indexOf(cursors.cursorPositions[1]);
        const float lo = std::min(a, b);
        const float hi = std::max(a, b);
        const size_t start = static_cast<size_t>(lo);
        size_t end = static_cast<size_t>(hi);
        if (hi - std::trunc(hi) >= 0.5f && end < count - 1) {
            end += 1;
        }
        if (end <= start) {
            return;
        }
        computeTraceStatistics(results.values + kCursorMeasurementOffset, vertices + 2 * start + 1, end - start, 2, dt);
    };
    measure(traceA, measurementsA);
    measure(traceB, measurementsB);
}
