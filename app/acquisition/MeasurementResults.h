// The automatic measurements of one analog channel: 15 kinds over the whole frame, then the same 15 between
// the vertical cursors. NaN marks a value that is not measurable.
#pragma once

#include <cstdint>
#include <limits>

// Index of a result within one span of 15 values; a measurement slot's kind + 15 names the cursor span.
enum class MeasurementKind : int8_t {
    Period = 0,
    Frequency = 1,
    RiseTime = 2,
    FallTime = 3,
    DutyPositive = 4,
    DutyNegative = 5,
    PulsePositive = 6,
    PulseNegative = 7,
    PeakToPeak = 8,
    Maximum = 9,
    Minimum = 10,
    Mean = 11,
    CycleMean = 12,
    Rms = 13,
    CycleRms = 14,
};

constexpr int kMeasurementKindCount = 15;
// Offset of the cursor span within a block.
constexpr int kCursorMeasurementOffset = kMeasurementKindCount;

struct MeasurementResults
{
    float values[2 * kMeasurementKindCount];

    MeasurementResults() { setAllNaN(); }

    void setAllNaN() { setRangeNaN(0, 2 * kMeasurementKindCount); }
    void setRangeNaN(int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            values[i] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    float value(MeasurementKind kind, bool betweenCursors = false) const
    {
        return values[static_cast<int>(kind) + (betweenCursors ? kCursorMeasurementOffset : 0)];
    }
};
