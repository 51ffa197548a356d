#include "app/acquisition/DemoSynthesis.h"

#include "app/acquisition/ScopeState.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

float fractionalPart(float x)
{
    return x - std::floor(x);
}

// Samples per period, or 0 when the generator never completes a period.
float samplesPerPeriod(float frequency, float interval)
{
    if (!(frequency > 0.0f)) {
        return 0.0f;
    }
    const float period = 1.0f / (frequency * interval);
    return (std::isfinite(period) && period > 0.0f) ? period : 0.0f;
}

// Phase 0 … 1 of sample k.
float phaseOf(int64_t k, float startCycles, float period)
{
    return std::fmod(static_cast<float>(k) + startCycles * period, period) / period;
}

float triangleShape(float phase)
{
    return 2.0f * (phase <= 0.5f ? phase : 1.0f - phase);
}

// Samples searched in the window, or 0 when the interval cannot cover it.
int64_t searchLength(float window, float interval)
{
    if (!(interval > 0.0f) || !std::isfinite(interval)) {
        return 0;
    }
    const double samples = std::ceil(static_cast<double>(window) / static_cast<double>(interval));
    if (!std::isfinite(samples) || samples > static_cast<double>(INT32_MAX)) {
        return 0;
    }
    return static_cast<int64_t>(samples);
}

bool reachable(float level, float low, float high)
{
    return level >= std::round(low) && level < std::round(high);
}

// Walks k = 1 … N − 1 and stops at the first crossing of level in the asked direction.
template <typename Sample>
bool findCrossing(uint8_t rising, float* crossingTime, float level, float interval, float startTime, float window,
                  Sample sample)
{
    const int64_t count = searchLength(window, interval);
    if (count < 2) {
        return false;
    }
    float previous = sample(0);
    for (int64_t k = 1; k < count; ++k) {
        const float current = sample(k);
        const bool crossed = rising ? (previous <= level && level < current) : (previous > level && level >= current);
        if (crossed) {
            if (crossingTime != nullptr) {
                *crossingTime = static_cast<float>(k) * interval + startTime;
            }
            return true;
        }
        previous = current;
    }
    return false;
}

bool usablePair(float slope, float offset)
{
    return slope != 0.0f && std::isfinite(slope) && std::isfinite(offset);
}

} // namespace

uint8_t clampDemoCode(float value)
{
    if (std::isnan(value) || value < 0.0f) {
        return 0;
    }
    if (value > 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(std::round(value));
}

int32_t generateConstant(uint8_t* buffer, int32_t len, float level)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    const uint8_t code = clampDemoCode(level);
    for (int32_t k = 0; k < len; ++k) {
        buffer[k] = code;
    }
    return len;
}

int32_t generateSine(uint8_t* buffer, int32_t len, float amplitude, float frequency, float phase, float offset,
                     float interval, float startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    if (amplitude == 0.0f || !(frequency > 0.0f)) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = fractionalPart(startTime * frequency);
    for (int32_t k = 0; k < len; ++k) {
        const float cycles = static_cast<float>(k) * interval * frequency + startCycles;
        buffer[k] = clampDemoCode(std::sin(cycles * kTwoPi + phase) * amplitude + offset);
    }
    return len;
}

int32_t generateSquare(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                       float duty, float interval, float startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    if (duty <= 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    if (duty >= 1.0f) {
        return generateConstant(buffer, len, amplitude + offset);
    }
    const float period = samplesPerPeriod(frequency, interval);
    if (period == 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = fractionalPart(startTime * frequency);
    for (int32_t k = 0; k < len; ++k) {
        const float high = phaseOf(k, startCycles, period) <= duty ? 1.0f : 0.0f;
        buffer[k] = clampDemoCode(high * amplitude + offset);
    }
    return len;
}

int32_t generateTriangle(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                         float interval, float startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    const float period = samplesPerPeriod(frequency, interval);
    if (period == 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = fractionalPart(startTime * frequency);
    for (int32_t k = 0; k < len; ++k) {
        buffer[k] = clampDemoCode(triangleShape(phaseOf(k, startCycles, period)) * amplitude + offset);
    }
    return len;
}

int32_t generateSawtooth(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                         float interval, float startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    const float period = samplesPerPeriod(frequency, interval);
    if (period == 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = fractionalPart(startTime * frequency);
    for (int32_t k = 0; k < len; ++k) {
        buffer[k] = clampDemoCode(phaseOf(k, startCycles, period) * amplitude + offset);
    }
    return len;
}

bool findSineTrigger(uint8_t rising, float* crossingTime, float amplitude, float frequency, float phase, float offset,
                     float interval, float level, float startTime, float window)
{
    if (amplitude == 0.0f || !(frequency > 0.0f) || !reachable(level, offset - amplitude, offset + amplitude)) {
        return false;
    }
    const float startCycles = fractionalPart(startTime * frequency);
    auto sample = [&](int64_t k) {
        const float cycles = static_cast<float>(k) * interval * frequency + startCycles;
        const float value = std::sin(cycles * kTwoPi + phase) * amplitude + offset;
        // The first sample is compared as computed, the others as the codes the generator writes.
        return k == 0 ? value : static_cast<float>(clampDemoCode(value));
    };
    return findCrossing(rising, crossingTime, level, interval, startTime, window, sample);
}

bool findSquareTrigger(uint8_t rising, float* crossingTime, float amplitude, float frequency, float /*phase*/,
                       float offset, float duty, float interval, float level, float startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !(duty > 0.0f && duty < 1.0f) ||
        !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    const float startCycles = fractionalPart(startTime * frequency);
    // Compared as low (0) and high (1) against a level between them: low then high is a rising edge.
    auto sample = [&](int64_t k) { return phaseOf(k, startCycles, period) <= duty ? 1.0f : 0.0f; };
    return findCrossing(rising, crossingTime, 0.5f, interval, startTime, window, sample);
}

bool findTriangleTrigger(uint8_t rising, float* crossingTime, float amplitude, float frequency, float /*phase*/,
                         float offset, float interval, float level, float startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    const float startCycles = fractionalPart(startTime * frequency);
    auto sample = [&](int64_t k) {
        return static_cast<float>(clampDemoCode(triangleShape(phaseOf(k, startCycles, period)) * amplitude + offset));
    };
    return findCrossing(rising, crossingTime, level, interval, startTime, window, sample);
}

bool findSawtoothTrigger(uint8_t rising, float* crossingTime, float amplitude, float frequency, float /*phase*/,
                         float offset, float interval, float level, float startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    const float startCycles = fractionalPart(startTime * frequency);
    auto sample = [&](int64_t k) {
        return static_cast<float>(clampDemoCode(phaseOf(k, startCycles, period) * amplitude + offset));
    };
    return findCrossing(rising, crossingTime, level, interval, startTime, window, sample);
}

DemoTiming demoTiming(const ScopeState& state)
{
    DemoTiming timing;
    timing.roll = state.isDisplayedRollMode();
    timing.timePerDivision = state.getDisplayedTimePerDivision();
    timing.delay = state.common.triggerDelay;
    if (timing.delay < -5.0f * timing.timePerDivision) {
        timing.delay = 5.0f * timing.timePerDivision;
    }
    return timing;
}

int32_t demoRangeIndex(const ScopeState& state, size_t conversionCount)
{
    const bool captured = state.liveSettingsCaptured.load(std::memory_order_relaxed) != 0 ||
                          state.heldTraceCaptured.load(std::memory_order_relaxed) != 0;
    const int32_t index =
        captured ? state.capturedRangeIndexA.load(std::memory_order_relaxed) : state.common.rangeIndexA;
    if (index < 0 || conversionCount == 0) {
        return 0;
    }
    if (static_cast<size_t>(index) >= conversionCount) {
        return static_cast<int32_t>(conversionCount) - 1;
    }
    return index;
}

void synthesizeDemoChannel(uint8_t* codes, int32_t count, const DemoGenerator& generator, float slope, float offset,
                           float interval, float startTime)
{
    if (!usablePair(slope, offset)) {
        generateConstant(codes, count, 0.0f);
        return;
    }
    const float amplitude = generator.amplitude / slope;
    const float offsetCodes = (generator.offset - offset) / slope;
    switch (static_cast<DemoWaveform>(generator.waveform)) {
    case DemoWaveform::Sine:
        generateSine(codes, count, amplitude, generator.frequency, 0.0f, offsetCodes, interval, startTime);
        break;
    case DemoWaveform::Square:
        generateSquare(codes, count, amplitude, generator.frequency, 0.0f, offsetCodes, generator.duty, interval,
                       startTime);
        break;
    case DemoWaveform::Triangle:
        generateTriangle(codes, count, amplitude, generator.frequency, 0.0f, offsetCodes, interval, startTime);
        break;
    case DemoWaveform::Sawtooth:
        generateSawtooth(codes, count, amplitude, generator.frequency, 0.0f, offsetCodes, interval, startTime);
        break;
    default:
        // Ground, and any waveform the demo does not know, is the code of 0 V with this channel's pair.
        generateConstant(codes, count, (0.0f - offset) / slope);
        break;
    }
}

bool searchDemoTrigger(const DemoGenerator& generator, const AnalogTrigger& trigger, float slope, float offset,
                       float interval, float startTime, float* crossingTime)
{
    if (!usablePair(slope, offset)) {
        return false;
    }
    const float amplitude = generator.amplitude / slope;
    const float offsetCodes = (generator.offset - offset) / slope;
    const float level = (trigger.triggerLevel - offset) / slope;
    const uint8_t rising = trigger.risingEdge != 0 ? 1 : 0;
    switch (static_cast<DemoWaveform>(generator.waveform)) {
    case DemoWaveform::Sine:
        return findSineTrigger(rising, crossingTime, amplitude, generator.frequency, 0.0f, offsetCodes, interval, level,
                               startTime, triggerSearchWindow);
    case DemoWaveform::Square:
        return findSquareTrigger(rising, crossingTime, amplitude, generator.frequency, 0.0f, offsetCodes,
                                 generator.duty, interval, level, startTime, triggerSearchWindow);
    case DemoWaveform::Triangle:
        return findTriangleTrigger(rising, crossingTime, amplitude, generator.frequency, 0.0f, offsetCodes, interval,
                                   level, startTime, triggerSearchWindow);
    case DemoWaveform::Sawtooth:
        return findSawtoothTrigger(rising, crossingTime, amplitude, generator.frequency, 0.0f, offsetCodes, interval,
                                   level, startTime, triggerSearchWindow);
    default:
        return false;
    }
}
