/*
 * Computes the scope state's math trace from channel A and B data. operandOf points each source at
 * its data, with its probe factor: the newest frame in normal mode, or in roll mode the last
 * window of running samples plus the newest completed sweep. combineMathOperands applies the
 * operator value by value, applyMathFunction may turn that into an integral, a first difference or
 * a magnitude spectrum, and updateMathTrace runs these only while the math buffer is marked dirty,
 * then stores samples and vertices and clears the mark. Output values pass through clampMathValue.
 */
#include "app/screen/MathChannel.h"

#include "app/acquisition/ScopeState.h"
#include "app/screen/SignalNumerics.h"
#include "app/screen/TraceGeometry.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace {

// Longest transform the math channel makes (2^22 complex values, 32 MB): far beyond any device's trace.
constexpr int kMaxFftLog2 = 22;

// One operand: the running values and the newest completed sweep (roll mode), or the newest frame.
struct Operand
{
    // Pointers into the state's trace buffers, valid only while those buffers are unchanged; a
    // count of 0 means no data.
    const float* values = nullptr;
    size_t count = 0;
    const float* sweep = nullptr;
    size_t sweepCount = 0;
    float factor = 1.0f;
};

// Sources other than 0 (A) and 1 (B) give no operand. In normal mode a trace with no frames leaves
// values null, which combineMathOperands then refuses.
std::optional<Operand> operandOf(const ScopeState& state, uint8_t source, bool roll)
{
    if (source > 1) {
        return std::nullopt;
    }
    const TraceBuffer<float>& trace = source == 0 ? state.traceA : state.traceB;
    const AnalogChannelSettings& settings = source == 0 ? state.channelA : state.channelB;
    Operand operand;
    operand.factor = probeFactor(settings, state.connected.load(std::memory_order_relaxed) != 0);
    if (!roll) {
        if (!trace.frames.empty()) {
            operand.values = trace.frames.back().data();
            operand.count = trace.frames.back().size();
        }
        return operand;
    }
    const size_t window = static_cast<size_t>(std::max(state.deviceInfo.rollDisplaySamples, 0));
    operand.count = std::min(window, trace.rollSamples.size());
    // Points at the newest count running samples: with 1000 samples and a window of 600, values
    // starts at index 400.
    operand.values = trace.rollSamples.data() + (trace.rollSamples.size() - operand.count);
    if (!trace.displayFrames.empty()) {
        operand.sweep = trace.displayFrames.back().data();
        operand.sweepCount = trace.displayFrames.back().size();
    }
    return operand;
}

} // namespace

float clampMathValue(float value)
{
    // NaN becomes 0 while ±infinity clamps to ±kMathLimit, so 0 ÷ 0 gives 0 and 1 ÷ 0 gives
    // 1000000.
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, -kMathLimit, kMathLimit);
}

float probeFactor(const AnalogChannelSettings& channel, bool connected)
{
    return channel.probe[connected ? 1 : 0] == 1 ? 10.0f : 1.0f;
}

bool combineMathOperands(const MathChannelSettings& settings, const float* x, float p1, const float* y, float p2,
                         size_t n, std::vector<float>& out)
{
    out.clear();
    const bool scalar = settings.useScalar != 0;
    if (n < kMathMinimumValues || x == nullptr || (!scalar && y == nullptr)) {
        return false;
    }
    out.resize(n);
    const float s = settings.scalar;
    for (size_t i = 0; i < n; ++i) {
        const float a = p1 * x[i];
        float r = a;
        if (scalar) {
            // Operator codes other than 1 to 4 leave each result as the scaled first operand.
            switch (settings.mathOperator) {
            case 1: r = a + s; break;
            case 2: r = a - s; break;
            case 3: r = a * s; break;
            case 4: r = a / s; break;
            default: break;
            }
        } else {
            const float b = p2 * y[i];
            switch (settings.mathOperator) {
            case 1: r = a + b; break;
            case 2: r = a - b; break;
            case 3: r = a * b; break;
            case 4: r = a / b; break;
            default: break;
            }
        }
        out[i] = clampMathValue(r);
    }
    return true;
}

size_t mathFftLength(int32_t samples)
{
    if (samples <= 1) {
        return 0;
    }
    // The shift is done in 64 bits; 1000 samples give 1024, 2 give 2, and anything above 2^22
    // leaves the loop and gives 0.
    for (int k = 1; k <= kMaxFftLog2; ++k) {
        if ((int64_t{1} << k) >= samples) {
            return size_t{1} << k;
        }
    }
    return 0;
}

std::vector<float> mathSpectrum(const std::vector<float>& values, int32_t samples)
{
    const size_t length = mathFftLength(samples);
    if (length == 0) {
        if (samples > 1) {
            engine::log("mathSpectrum: no spectrum of traces of %d samples", samples);
        }
        return {};
    }
    // Interleaved real and imaginary parts with every imaginary part zero; values past the length
    // are dropped and a shorter trace is zero-padded.
    std::vector<float> buffer(2 * length, 0.0f);
    const size_t used = std::min(values.size(), length);
    for (size_t k = 0; k < used; ++k) {
        buffer[2 * k] = values[k];
    }
    // The length is a power of two, so its count of trailing zeros is its base-2 logarithm, e.g.
    // 10 for 1024.
    fft_in_place(-1, buffer.data(), std::countr_zero(length));
    // Only the first half of the bins is kept; dividing by P / 2 makes a cosine of amplitude A
    // that falls on a bin read A, as that bin's magnitude is A × P / 2.
    const size_t bins = length / 2;
    const float scale = static_cast<float>(bins);
    std::vector<float> out(bins);
    for (size_t j = 0; j < bins; ++j) {
        const float re = buffer[2 * j];
        const float im = buffer[2 * j + 1];
        out[j] = clampMathValue(std::sqrt(re * re + im * im) / scale);
    }
    return out;
}

std::vector<float> applyMathFunction(uint8_t function, const std::vector<float>& values, int32_t samples)
{
    const size_t n = values.size();
    switch (static_cast<MathFunction>(function)) {
    case MathFunction::Integral: {
        // Running trapezoid over one screen width: the last value is the mean of the trace.
        std::vector<float> out(n, 0.0f);
        // Each step adds the trapezoid's area divided by n − 1: five values of 2 add 0.5 per step
        // and end at 2. With one value or none the loop does not run.
        const float widthSteps = static_cast<float>(n - 1);
        for (size_t k = 1; k < n; ++k) {
            out[k] = out[k - 1] + (values[k - 1] + values[k]) * 0.5f / widthSteps;
        }
        for (float& value : out) {
            value = clampMathValue(value);
        }
        return out;
    }
    case MathFunction::Derivative: {
        // First difference per sample, not divided by the sample interval.
        std::vector<float> out(n, 0.0f);
        for (size_t k = 1; k < n; ++k) {
            out[k] = clampMathValue(values[k] - values[k - 1]);
        }
        return out;
    }
    case MathFunction::Fft:
        return mathSpectrum(values, samples);
    case MathFunction::None:
    default:
        return values;
    }
}

void updateMathTrace(ScopeState& state, float width)
{
    TraceBuffer<float>& math = state.traceMath;
    // A clean buffer is left as it is; the mark is cleared at the end even when no trace was made,
    // so failing input is not retried until marked again.
    if (math.dirty == 0) {
        return;
    }
    math.clear();
    const MathChannelSettings& settings = state.mathChannel;
    const bool roll = state.isRollMode();
    const std::optional<Operand> first = operandOf(state, settings.sourceA, roll);
    // With the scalar flag no second operand is looked up, so y stays null and combineMathOperands
    // uses the scalar.
    const std::optional<Operand> second =
        settings.useScalar != 0 ? std::nullopt : operandOf(state, settings.sourceB, roll);
    if (first) {
        const float* y = second ? second->values : nullptr;
        const float* ySweep = second ? second->sweep : nullptr;
        const float p2 = second ? second->factor : 1.0f;
        // Two channels of different length are combined over the shorter one.
        const size_t n = second ? std::min(first->count, second->count) : first->count;
        const size_t sweepCount = second ? std::min(first->sweepCount, second->sweepCount) : first->sweepCount;
        const bool fft = settings.mathFunction == static_cast<uint8_t>(MathFunction::Fft);
        std::vector<float> result;
        if (!roll) {
            if (combineMathOperands(settings, first->values, first->factor, y, p2, n, result)) {
                math.frames.push_back(
                    applyMathFunction(settings.mathFunction, result, state.deviceInfo.samplesPerFrame));
                // An empty result, a spectrum that could not be made, removes the frame again, so
                // frames, vertices and lives stay in step.
                if (math.frames.back().empty()) {
                    math.frames.clear();
                } else {
                    const std::vector<float>& out = math.frames.back();
                    math.addFrameVertices(frameVertices(out.data(), out.size(), width));
                    math.lives.push_back(1.0f);
                }
            }
        } else {
            // In roll mode the window size, not the frame length, sizes any transform.
            const int32_t window = state.deviceInfo.rollDisplaySamples;
            if (combineMathOperands(settings, first->values, first->factor, y, p2, n, result)) {
                math.rollSamples = applyMathFunction(settings.mathFunction, result, window);
                // A running spectrum spans the whole width; a running trace fills a screen of window samples.
                const size_t span = fft ? math.rollSamples.size() : static_cast<size_t>(std::max(window, 0));
                math.rollVertices = rollSweepVertices(math.rollSamples.data(), math.rollSamples.size(), span, width);
            }
            // The sweep is combined only when each operand in use has one; otherwise only the
            // running trace is updated.
            if (first->sweep != nullptr && (!second || ySweep != nullptr) &&
                combineMathOperands(settings, first->sweep, first->factor, ySweep, p2, sweepCount, result)) {
                std::vector<float> out = applyMathFunction(settings.mathFunction, result, window);
                if (!out.empty()) {
                    math.addDisplayVertices(frameVertices(out.data(), out.size(), width));
                    math.displayFrames.push_back(std::move(out));
                    math.lives.push_back(1.0f);
                }
            }
        }
    }
    math.dirty = 0;
}
