// The math channel: channel A or B, each times its probe factor, combined by +, −, × or ÷ with the other channel or
// with a number, then optionally replaced by its running integral, its magnitude spectrum or its first difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ScopeState;
struct AnalogChannelSettings;
struct MathChannelSettings;

// Results are held within ±kMathLimit; a result that is not a number becomes 0.
constexpr float kMathLimit = 1000000.0f;
// Operands of fewer values than this give no math trace.
constexpr size_t kMathMinimumValues = 5;

enum class MathFunction : uint8_t {
    None = 0,
    Integral = 1,
    Fft = 2,
    Derivative = 3,
};

float clampMathValue(float value);
// 10 for a ×10 probe (probe byte 1), else 1; the device's copy of the byte counts while connected, the demo's else.
float probeFactor(const AnalogChannelSettings& channel, bool connected);

// The operator of settings applied to the first n values of x (times p1) and of y (times p2), or of x and the scalar
// when the settings' scalar flag is set (y is then not read), each result clamped. False, with out empty, when n is
// below kMathMinimumValues or there is neither a second channel (y null) nor the scalar.
bool combineMathOperands(const MathChannelSettings& settings, const float* x, float p1, const float* y, float p2,
                         size_t n, std::vector<float>& out);

// Length of the transform for traces of `samples` values: the smallest power of two at or above it; 0 when there is
// no spectrum (samples ≤ 1, or too long to transform).
size_t mathFftLength(int32_t samples);
// The magnitude spectrum: the values zero-padded (or cut) to P = mathFftLength(samples) complex values, transformed,
// and |X_j| ÷ (P / 2) for the P / 2 bins j, clamped. Empty when there is no spectrum.
std::vector<float> mathSpectrum(const std::vector<float>& values, int32_t samples);
// The function of the settings (any unknown code counts as none) applied to one result; samples is the trace length
// that sizes the transform.
std::vector<float> applyMathFunction(uint8_t function, const std::vector<float>& values, int32_t samples);

// Recomputes the math trace buffer from the newest analog data when it is dirty: its one result as samples (a frame
// in normal mode; the running sweep and one completed sweep in roll mode) and their vertex lists, each with a life of
// 1.0. Follows the current timebase's roll mode. The caller holds the scope-state mutex.
void updateMathTrace(ScopeState& state, float width);
