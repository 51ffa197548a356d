#include "app/acquisition/TraceMeasurements.h"

#include "app/acquisition/MeasurementResults.h"
#include "app/acquisition/ScopeState.h"

#include <algorithm>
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
// Eight running extremes let the compiler use vector compares; NaN samples are skipped as the running form
// skips them. Only +0 and -0 compare equal with different bits, so a zero extreme is found again in order.
template <typename At> void findExtremes(At at, size_t count, float& minimum, float& maximum)
{
    constexpr size_t lanes = 8;
    float low[lanes];
    float high[lanes];
    for (size_t lane = 0; lane < lanes; ++lane) {
        low[lane] = at(0);
        high[lane] = at(0);
    }
    size_t i = 1;
    for (; i + lanes <= count; i += lanes) {
        for (size_t lane = 0; lane < lanes; ++lane) {
            const float v = at(i + lane);
            low[lane] = v < low[lane] ? v : low[lane];
            high[lane] = high[lane] < v ? v : high[lane];
        }
    }
    minimum = low[0];
    maximum = high[0];
    for (size_t lane = 1; lane < lanes; ++lane) {
        minimum = std::min(minimum, low[lane]);
        maximum = std::max(maximum, high[lane]);
    }
    for (; i < count; ++i) {
        minimum = std::min(minimum, at(i));
        maximum = std::max(maximum, at(i));
    }
    if (minimum == 0.0f || maximum == 0.0f) {
        minimum = at(0);
        maximum = at(0);
        for (size_t k = 1; k < count; ++k) {
            minimum = std::min(minimum, at(k));
            maximum = std::max(maximum, at(k));
        }
    }
}

// One sweep after the extremes: the plain sums run in the same order as the cycle sums, so the four chains of
// additions overlap instead of taking a pass each.
template <typename At> void traceStatistics(float* results, At at, size_t count, float dt)
{
    float minimum;
    float maximum;
    findExtremes(at, count, minimum, maximum);
    float sum = at(0);
    float sumOfSquares = at(0) * at(0);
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

    bool previousAtOrBelow = at(0) <= mid;
    float previous = at(0);
    for (size_t i = 1; i < count; ++i) {
        const float v = at(i);
        const float square = v * v;
        sum += v;
        sumOfSquares += square;

        if (!riseEnded) {
            if (!riseStarted) {
                if (previous < low && low <= v) {
                    riseStarted = true;
                    riseStart = i;
                }
            } else if (v >= high) {
                riseEnded = true;
                riseEnd = i;
            }
        }

        if (!fallEnded) {
            if (!fallStarted) {
                if (previous > high && high >= v) {
                    fallStarted = true;
                    fallStart = i;
                }
            } else if (v <= low) {
                fallEnded = true;
                fallEnd = i;
            }
        }

        cycleSum += v;
        cycleSumOfSquares += square;
        ++cycleCount;

        const bool atOrBelow = v <= mid;
        const bool above = mid < v;
        const bool crossing = atOrBelow != previousAtOrBelow;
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
            if (crossing && above) {
                dutyStarted = true;
            }
        } else if (!dutyEnded && previousAtOrBelow && above) {
            dutyEnded = true;
        }
        if (dutyStarted && !dutyEnded) {
            ++dutyTotal;
            dutyHigh += above ? 1 : 0;
        }
        previous = v;
        previousAtOrBelow = atOrBelow;
    }

    const float n = static_cast<float>(count);
    result(results, MeasurementKind::Maximum) = maximum;
    result(results, MeasurementKind::Minimum) = minimum;
    result(results, MeasurementKind::Mean) = sum / n;
    result(results, MeasurementKind::PeakToPeak) = amplitude;
    result(results, MeasurementKind::Rms) = std::sqrt(sumOfSquares / n);

    // A duty period that never closed (a single step) tells nothing about a duty cycle.
    if (dutyEnded && dutyTotal > 0) {
        const float share = static_cast<float>(dutyHigh) / static_cast<float>(dutyTotal);
        result(results, MeasurementKind::DutyPositive) = share * 100.0f;
        result(results, MeasurementKind::DutyNegative) = (1.0f - share) * 100.0f;
        result(results, MeasurementKind::PulsePositive) = static_cast<float>(dutyHigh) * dt;
        result(results, MeasurementKind::PulseNegative) = static_cast<float>(dutyTotal - dutyHigh) * dt;
    } else {
        result(results, MeasurementKind::DutyPositive) = kNaN;
        result(results, MeasurementKind::DutyNegative) = kNaN;
        result(results, MeasurementKind::PulsePositive) = kNaN;
        result(results, MeasurementKind::PulseNegative) = kNaN;
    }

    if (cycles > 0) {
        const float period = static_cast<float>(firstClosing - firstCrossing) * dt;
        const float frequency = 1.0f / period;
        result(results, MeasurementKind::Period) = period;
        // A period of 0 (no known sample interval) has no frequency to show.
        result(results, MeasurementKind::Frequency) = std::isfinite(frequency) ? frequency : kNaN;
        result(results, MeasurementKind::CycleMean) = cycleMeanTotal / static_cast<float>(cycles);
        result(results, MeasurementKind::CycleRms) = cycleRmsTotal / static_cast<float>(cycles);
    } else {
        result(results, MeasurementKind::Period) = kNaN;
        result(results, MeasurementKind::Frequency) = kNaN;
        result(results, MeasurementKind::CycleMean) = kNaN;
        result(results, MeasurementKind::CycleRms) = kNaN;
    }

    result(results, MeasurementKind::RiseTime) = riseEnded ? static_cast<float>(riseEnd - riseStart) * dt : kNaN;
    result(results, MeasurementKind::FallTime) = fallEnded ? static_cast<float>(fallEnd - fallStart) * dt : kNaN;
}

} // namespace

void computeTraceStatistics(float* results, const float* samples, size_t count, size_t stride, float dt)
{
    if (results == nullptr || samples == nullptr || count == 0) {
        return;
    }
    if (stride == 1) {
        traceStatistics(results, [samples](size_t i) { return samples[i]; }, count, dt);
    } else {
        traceStatistics(results, [samples, stride](size_t i) { return samples[i * stride]; }, count, dt);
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
