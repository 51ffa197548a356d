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

namespace {

// The sine the demo writes, sample k (k >= 1) as its 8-bit code. Shared by the generator's search and its check
// so that both compute it with the same float operations.
struct SineSamples
{
    float amplitude;
    float frequency;
    float phase;
    float offset;
    float interval;
    float startCycles;

    float value(int64_t k) const
    {
        const float cycles = static_cast<float>(k) * interval * frequency + startCycles;
        return std::sin(cycles * kTwoPi + phase) * amplitude + offset;
    }
};

// Finds the first crossing without computing every sample. A code is at least threshold + 0.5 exactly when it is
// above the level, so a crossing is where "value >= threshold" changes. The exact sine (in double) bounds the
// float samples of a block to within the float evaluation's error; a block that lies wholly on one side of the
// threshold holds no crossing inside, and only blocks near the threshold are computed sample by sample.
class SineCrossingSolver
{
public:
    SineCrossingSolver(const SineSamples& samples, uint8_t rising, float threshold)
        : _samples(samples), _rising(rising != 0), _threshold(threshold)
    {
        constexpr double u = 1.0 / 16777216.0;
        const double amplitude = std::fabs(static_cast<double>(samples.amplitude));
        _rate = static_cast<double>(samples.interval) * static_cast<double>(samples.frequency);
        _start = static_cast<double>(samples.startCycles);
        // Rounding of k, k × interval, × frequency and + startCycles, the float 2π and the phase sum, with room.
        _phaseErrorPerCycle = 2.0 * (2.0 * kPi * 5.0 * u + std::fabs(static_cast<double>(kTwoPi) - 2.0 * kPi) +
                                     2.0 * kPi * 3.0 * u);
        _phaseErrorFixed = 2.0 * (2.0 * kPi * 5.0 * u * std::fabs(_start) + 3.0 * u * std::fabs(samples.phase));
        _valueErrorFixed =
            4.0 * (amplitude * 4.0 * u + u * (amplitude + std::fabs(static_cast<double>(samples.offset)))) + 1e-30;
        _amplitude = static_cast<double>(samples.amplitude);
    }

    // The first k in [first, end) where the side changes in the asked direction, given the side of first - 1.
    bool search(int64_t first, int64_t end, bool above, int64_t* crossing)
    {
        _above = above;
        for (int64_t k = first; k < end; k += kTopBlock) {
            if (block(k, std::min(end, k + kTopBlock), crossing)) {
                return true;
            }
        }
        return false;
    }

    bool sideOf(int64_t k) const { return _samples.value(k) >= _threshold; }

private:
    static constexpr double kPi = 3.14159265358979323846;
    static constexpr int64_t kTopBlock = int64_t{1} << 16;
    static constexpr int64_t kLeafBlock = 32;

    bool block(int64_t first, int64_t end, int64_t* crossing)
    {
        int side = provenSide(first, end - 1);
        if (side >= 0) {
            const bool above = side == 1;
            if (above != _above) {
                _above = above;
                if (above == _rising) {
                    *crossing = first;
                    return true;
                }
            }
            return false;
        }
        if (end - first <= kLeafBlock) {
            for (int64_t k = first; k < end; ++k) {
                const bool above = sideOf(k);
                if (above != _above) {
                    _above = above;
                    if (above == _rising) {
                        *crossing = k;
                        return true;
                    }
                }
            }
            return false;
        }
        const int64_t middle = first + (end - first) / 2;
        return block(first, middle, crossing) || block(middle, end, crossing);
    }

    // 1 when every sample of [first, last] is at or above the threshold, 0 when every one is below, -1 when the
    // bound cannot tell.
    int provenSide(int64_t first, int64_t last) const
    {
        const double cyclesFirst = static_cast<double>(first) * _rate + _start;
        const double cyclesLast = static_cast<double>(last) * _rate + _start;
        const double phase = static_cast<double>(_samples.phase);
        const double thetaFirst = 2.0 * kPi * cyclesFirst + phase;
        const double thetaLast = 2.0 * kPi * cyclesLast + phase;
        double sineLow;
        double sineHigh;
        if (!(thetaLast - thetaFirst < 2.0 * kPi)) {
            sineLow = -1.0;
            sineHigh = 1.0;
        } else {
            const double a = std::sin(thetaFirst);
            const double b = std::sin(thetaLast);
            sineLow = std::min(a, b);
            sineHigh = std::max(a, b);
            // A crest (π/2 + 2πn) or trough (−π/2 + 2πn) between the ends.
            const double crest = std::ceil((thetaFirst - kPi / 2.0) / (2.0 * kPi)) * 2.0 * kPi + kPi / 2.0;
            if (crest <= thetaLast) {
                sineHigh = 1.0;
            }
            const double trough = std::ceil((thetaFirst + kPi / 2.0) / (2.0 * kPi)) * 2.0 * kPi - kPi / 2.0;
            if (trough <= thetaLast) {
                sineLow = -1.0;
            }
        }
        const double maxCycles = std::max(std::fabs(cyclesFirst), std::fabs(cyclesLast)) + 1.0;
        const double phaseError = _phaseErrorPerCycle * maxCycles + _phaseErrorFixed + 1e-12;
        const double error = std::fabs(_amplitude) * (phaseError + 1e-6) + _valueErrorFixed;
        const double valueA = _amplitude * sineLow + static_cast<double>(_samples.offset);
        const double valueB = _amplitude * sineHigh + static_cast<double>(_samples.offset);
        const double low = std::min(valueA, valueB) - error;
        const double high = std::max(valueA, valueB) + error;
        const double threshold = static_cast<double>(_threshold);
        if (!std::isfinite(low) || !std::isfinite(high)) {
            return -1;
        }
        if (low > threshold) {
            return 1;
        }
        if (high < threshold) {
            return 0;
        }
        return -1;
    }

    SineSamples _samples;
    bool _rising;
    float _threshold;
    double _rate = 0.0;
    double _start = 0.0;
    double _amplitude = 0.0;
    double _phaseErrorPerCycle = 0.0;
    double _phaseErrorFixed = 0.0;
    double _valueErrorFixed = 0.0;
    bool _above = false;
};

} // namespace

bool findSineTrigger(uint8_t rising, float* crossingTime, float amplitude, float frequency, float phase, float offset,
                     float interval, float level, float startTime, float window)
{
    if (amplitude == 0.0f || !(frequency > 0.0f) || !reachable(level, offset - amplitude, offset + amplitude)) {
        return false;
    }
    const int64_t count = searchLength(window, interval);
    if (count < 2) {
        return false;
    }
    const SineSamples samples{amplitude, frequency, phase, offset, interval, fractionalPart(startTime * frequency)};
    auto report = [&](int64_t k) {
        if (crossingTime != nullptr) {
            *crossingTime = static_cast<float>(k) * interval + startTime;
        }
        return true;
    };
    // The first sample is compared as computed, the others as the codes the generator writes.
    const float first = samples.value(0);
    const float second = static_cast<float>(clampDemoCode(samples.value(1)));
    if (rising ? (first <= level && level < second) : (first > level && level >= second)) {
        return report(1);
    }
    // Codes are whole numbers: one is above the level exactly when it is at least the next whole number, which
    // a sample reaches from that number − 0.5 on. Levels outside the codes' range are never crossed between codes.
    const float nextCode = std::floor(level) + 1.0f;
    if (!(nextCode >= 1.0f && nextCode <= 255.0f) || count < 3) {
        return false;
    }
    SineCrossingSolver solver(samples, rising, nextCode - 0.5f);
    int64_t crossing = 0;
    if (solver.search(2, count, solver.sideOf(1), &crossing)) {
        return report(crossing);
    }
    return false;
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
