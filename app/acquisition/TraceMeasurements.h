// The statistics routine behind the automatic measurements: two passes over a sample sequence giving the 15
// measurement kinds, NaN where the sequence does not allow a value.
#pragma once

#include <cstddef>

// Writes the 15 values of one span into results. samples points at the first sample; stride is the distance
// between samples in floats (2 for vertex lists, whose y values are taken); dt is the time between samples in
// seconds. Writes nothing without results, without samples or for a count of 0.
void computeTraceStatistics(float* results, const float* samples, size_t count, size_t stride, float dt);
// The values of two channels' spans of contiguous samples, each exactly as computeTraceStatistics gives it; a
// channel without results, samples or count is left alone.
void computeTraceStatisticsPair(float* resultsA, const float* samplesA, size_t countA, float* resultsB,
                                const float* samplesB, size_t countB, float dt);
