// A scope state with second-generation device tables for the scope-screen computation tests.
#pragma once

#include "app/acquisition/ScopeState.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace screen_test {

constexpr float kWidth = 956.0f;
constexpr float kHeight = 561.0f;

inline std::unique_ptr<ScopeState> makeState(bool roll = false)
{
    auto state = std::make_unique<ScopeState>();
    DeviceInfo& info = state->deviceInfo;
    info.packetsPerFrame = 1;
    info.samplesPerFrame = 1000;
    info.rollDisplaySamples = 600;
    info.packetInterval = 0.1f;
    info.timePerDivisionTable = {1.0f, 0.5f, 0.2f, 0.1f, 1e-3f, 1e-4f, 1e-5f};
    info.voltsPerDivisionTable = {2.0f, 1.0f, 0.5f};
    // Index 4 onwards is normal mode; the test chooses.
    info.rollThresholdIndex = 4;
    info.calibration = {{-10.0f, 10.0f, -5.0f, 5.0f, -2.5f, 2.5f}, {-8.0f, 8.0f, -4.0f, 4.0f, -2.0f, 2.0f}};
    state->common.timebaseIndex = roll ? 0 : 5;
    state->common.rangeIndexA = 0;
    state->common.rangeIndexB = 1;
    state->traceA.dirty = 0;
    state->traceB.dirty = 0;
    state->traceDigital.dirty = 0;
    state->traceMath.dirty = 0;
    return state;
}

inline std::vector<float> constant(size_t n, float value)
{
    return std::vector<float>(n, value);
}

inline std::vector<float> ramp(size_t n, float step)
{
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = step * static_cast<float>(i);
    }
    return values;
}

// amplitude × sin of `cycles` whole periods over n samples.
inline std::vector<float> sine(size_t n, double cycles, float amplitude)
{
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles * i / n));
    }
    return values;
}

// The y values of a vertex list.
inline std::vector<float> levels(const std::vector<float>& vertices)
{
    std::vector<float> y;
    for (size_t i = 1; i < vertices.size(); i += 2) {
        y.push_back(vertices[i]);
    }
    return y;
}

} // namespace screen_test
