#include "app/acquisition/DemoSynthesis.h"

#include "app/acquisition/ScopeState.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The fraction of a period at which a generator starts, worked out in double: the start time is seconds long
// while the fraction that places the trace is nanoseconds of it.
float startCyclesOf(double startTime, float frequency)
{
    const double cycles = startTime * static_cast<double>(frequency);
    const double fraction = cycles - std::floor(cycles);
    // A fraction that rounds up to a whole period in float is the start of the next one.
    const float rounded = static_cast<float>(fraction);
    return (std::isfinite(rounded) && rounded < 1.0f) ? rounded : 0.0f;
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

constexpr double kPi = 3.14159265358979323846;
// One unit in the last place of a float of magnitude 1 … 2, halved: the largest relative rounding of one operation.
constexpr double kFloatRounding = 1.0 / 16777216.0;

// Finds the first k where the side of sample k (above the level or not) changes in the asked direction, without
// computing every sample. Samples supplies side(k), computed exactly as the generator's code is compared, and
// provenSide(first, last): 1 when every sample of the range is above, 0 when none is, -1 when it cannot tell.
// Only ranges the bound cannot settle are computed sample by sample, and those within a fixed amount of work: the
// search keeps the scope state's lock for well under a millisecond, and a waveform whose samples stay near the
// level for longer than that (its period aliasing with the interval) counts as not crossing.
template <typename Samples> class CrossingSolver
{
public:
    CrossingSolver(const Samples& samples, uint8_t rising) : _samples(samples), _rising(rising != 0) {}

    // The first k in [first, end) where the side changes in the asked direction, given the side of first - 1.
    bool search(int64_t first, int64_t end, bool above, int64_t* crossing)
    {
        _above = above;
        for (int64_t k = first; k < end && _work < kWorkBudget; k += kTopBlock) {
            if (block(k, std::min(end, k + kTopBlock), crossing)) {
                return true;
            }
        }
        return false;
    }

private:
    static constexpr int64_t kTopBlock = int64_t{1} << 16;
    static constexpr int64_t kLeafBlock = 32;
    // Samples computed one by one, and bounds (weighted as four samples), per search.
    static constexpr int64_t kWorkBudget = int64_t{1} << 14;
    static constexpr int64_t kBoundWork = 4;

    bool changeTo(bool above, int64_t k, int64_t* crossing)
    {
        if (above == _above) {
            return false;
        }
        _above = above;
        if (above == _rising) {
            *crossing = k;
            return true;
        }
        return false;
    }

    bool block(int64_t first, int64_t end, int64_t* crossing)
    {
        if (_work >= kWorkBudget) {
            return false;
        }
        _work += kBoundWork;
        const int side = _samples.provenSide(first, end - 1);
        if (side >= 0) {
            return changeTo(side == 1, first, crossing);
        }
        if (end - first <= kLeafBlock) {
            _work += end - first;
            for (int64_t k = first; k < end; ++k) {
                if (changeTo(_samples.side(k), k, crossing)) {
                    return true;
                }
            }
            return false;
        }
        const int64_t middle = first + (end - first) / 2;
        return block(first, middle, crossing) || block(middle, end, crossing);
    }

    Samples _samples;
    bool _rising;
    bool _above = false;
    int64_t _work = 0;
};

// The side of a value range against a threshold, each end widened by error: 1 at or above, 0 below, -1 unknown.
int sideOfRange(double low, double high, double error, double threshold)
{
    if (!std::isfinite(low) || !std::isfinite(high)) {
        return -1;
    }
    if (low - error >= threshold) {
        return 1;
    }
    if (high + error < threshold) {
        return 0;
    }
    return -1;
}

// The sine the demo writes, sample k (k >= 1) as its 8-bit code, on the side of the threshold its code takes. A
// code is at least threshold + 0.5 exactly when it is above the level, so a crossing is where "value >= threshold"
// changes. The exact sine (in double) bounds the float samples of a range to within the float evaluation's error.
struct SineSamples
{
    float amplitude;
    float frequency;
    float phase;
    float offset;
    float interval;
    float startCycles;
    float threshold;

    float value(int64_t k) const
    {
        const float cycles = static_cast<float>(k) * interval * frequency + startCycles;
        return std::sin(cycles * kTwoPi + phase) * amplitude + offset;
    }

    bool side(int64_t k) const { return value(k) >= threshold; }

    int provenSide(int64_t first, int64_t last) const
    {
        constexpr double u = kFloatRounding;
        const double rate = static_cast<double>(interval) * static_cast<double>(frequency);
        const double start = static_cast<double>(startCycles);
        const double a = static_cast<double>(amplitude);
        // Rounding of k, k × interval, × frequency and + startCycles, the float 2π and the phase sum, with room.
        const double phaseErrorPerCycle =
            2.0 * (2.0 * kPi * 5.0 * u + std::fabs(static_cast<double>(kTwoPi) - 2.0 * kPi) + 2.0 * kPi * 3.0 * u);
        const double phaseErrorFixed =
            2.0 * (2.0 * kPi * 5.0 * u * std::fabs(start) + 3.0 * u * std::fabs(static_cast<double>(phase)));
        const double valueErrorFixed =
            4.0 * (std::fabs(a) * 4.0 * u + u * (std::fabs(a) + std::fabs(static_cast<double>(offset)))) + 1e-30;

        const double cyclesFirst = static_cast<double>(first) * rate + start;
        const double cyclesLast = static_cast<double>(last) * rate + start;
        const double thetaFirst = 2.0 * kPi * cyclesFirst + static_cast<double>(phase);
        const double thetaLast = 2.0 * kPi * cyclesLast + static_cast<double>(phase);
        double sineLow = -1.0;
        double sineHigh = 1.0;
        if (thetaLast - thetaFirst < 2.0 * kPi) {
            const double atFirst = std::sin(thetaFirst);
            const double atLast = std::sin(thetaLast);
            sineLow = std::min(atFirst, atLast);
            sineHigh = std::max(atFirst, atLast);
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
        const double phaseError = phaseErrorPerCycle * maxCycles + phaseErrorFixed + 1e-12;
        const double error = std::fabs(a) * (phaseError + 1e-6) + valueErrorFixed;
        const double valueA = a * sineLow + static_cast<double>(offset);
        const double valueB = a * sineHigh + static_cast<double>(offset);
        return sideOfRange(std::min(valueA, valueB), std::max(valueA, valueB), error, static_cast<double>(threshold));
    }
};

enum class PeriodicShape { Square, Triangle, Sawtooth };

// The square, triangle and sawtooth samples as their finders compare them: the square's high or low, the others'
// codes against the level. Within one period each is monotonic on at most two pieces, so the exact phase of a
// range of samples (in double, widened by what float rounding of k, the start and the division can move it)
// bounds its values; a range that reaches a period's end is left to the samples themselves.
struct PeriodicSamples
{
    PeriodicShape shape;
    float amplitude;
    float offset;
    float duty;
    float period;
    float startCycles;
    float level;

    float sample(int64_t k) const
    {
        const float phase = phaseOf(k, startCycles, period);
        switch (shape) {
        case PeriodicShape::Square:
            return phase <= duty ? 1.0f : 0.0f;
        case PeriodicShape::Triangle:
            return static_cast<float>(clampDemoCode(triangleShape(phase) * amplitude + offset));
        case PeriodicShape::Sawtooth:
            break;
        }
        return static_cast<float>(clampDemoCode(phase * amplitude + offset));
    }

    bool side(int64_t k) const { return sample(k) > level; }

    int provenSide(int64_t first, int64_t last) const
    {
        constexpr double u = kFloatRounding;
        const double p = static_cast<double>(period);
        const double startSamples = static_cast<double>(startCycles) * p;
        // float(k), startCycles × period and their sum each round by at most half an ulp; a sample of room.
        const double error = 8.0 * u * (static_cast<double>(last) + 2.0 * p) + 1.0;
        const double low = static_cast<double>(first) + startSamples - error;
        const double high = static_cast<double>(last) + startSamples + error;
        const double cycle = std::floor(low / p);
        if (!std::isfinite(cycle) || high >= (cycle + 1.0) * p) {
            return -1;
        }
        // The division by the period rounds once more.
        const double phaseError = 4.0 * u;
        const double phaseLow = std::max(0.0, low / p - cycle - phaseError);
        const double phaseHigh = std::min(1.0, high / p - cycle + phaseError);
        const double a = static_cast<double>(amplitude);
        const double o = static_cast<double>(offset);
        const double valueError = 8.0 * u * (std::fabs(a) + std::fabs(o)) + 1e-30;
        // A code is above the level exactly when it is at least the next whole number, which a value reaches from
        // that number − 0.5 on.
        const double threshold = std::floor(static_cast<double>(level)) + 0.5;
        switch (shape) {
        case PeriodicShape::Square: {
            const double d = static_cast<double>(duty);
            if (phaseHigh < d) {
                return 1;
            }
            return phaseLow > d ? 0 : -1;
        }
        case PeriodicShape::Triangle: {
            auto shapeAt = [](double phase) { return 2.0 * (phase <= 0.5 ? phase : 1.0 - phase); };
            double shapeLow = std::min(shapeAt(phaseLow), shapeAt(phaseHigh));
            double shapeHigh = std::max(shapeAt(phaseLow), shapeAt(phaseHigh));
            if (phaseLow <= 0.5 && phaseHigh >= 0.5) {
                shapeHigh = 1.0;
            }
            const double valueA = shapeLow * a + o;
            const double valueB = shapeHigh * a + o;
            return sideOfRange(std::min(valueA, valueB), std::max(valueA, valueB), valueError + 2.0 * phaseError * std::fabs(a), threshold);
        }
        case PeriodicShape::Sawtooth:
            break;
        }
        const double valueA = phaseLow * a + o;
        const double valueB = phaseHigh * a + o;
        return sideOfRange(std::min(valueA, valueB), std::max(valueA, valueB), valueError, threshold);
    }
};

// Runs the search over the window from sample 1 on, the side of sample 0 given.
template <typename Samples>
bool solveCrossing(const Samples& samples, uint8_t rising, int64_t first, int64_t count, bool above, double interval,
                   double startTime, double* crossingTime)
{
    CrossingSolver<Samples> solver(samples, rising);
    int64_t crossing = 0;
    if (!solver.search(first, count, above, &crossing)) {
        return false;
    }
    if (crossingTime != nullptr) {
        *crossingTime = static_cast<double>(crossing) * interval + startTime;
    }
    return true;
}

bool findPeriodicCrossing(const PeriodicSamples& samples, uint8_t rising, double* crossingTime, float interval,
                          double startTime, float window)
{
    const int64_t count = searchLength(window, interval);
    if (count < 2) {
        return false;
    }
    // Codes lie in 0 … 255: a level at or past the top is never exceeded, one below 0 always is.
    const float nextCode = std::floor(samples.level) + 1.0f;
    if (samples.shape != PeriodicShape::Square && !(nextCode >= 1.0f && nextCode <= 255.0f)) {
        return false;
    }
    return solveCrossing(samples, rising, 1, count, samples.side(0), static_cast<double>(interval), startTime,
                         crossingTime);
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
                     float interval, double startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    if (amplitude == 0.0f || !(frequency > 0.0f)) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = startCyclesOf(startTime, frequency);
    for (int32_t k = 0; k < len; ++k) {
        const float cycles = static_cast<float>(k) * interval * frequency + startCycles;
        buffer[k] = clampDemoCode(std::sin(cycles * kTwoPi + phase) * amplitude + offset);
    }
    return len;
}

int32_t generateSquare(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                       float duty, float interval, double startTime)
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
    const float startCycles = startCyclesOf(startTime, frequency);
    for (int32_t k = 0; k < len; ++k) {
        const float high = phaseOf(k, startCycles, period) <= duty ? 1.0f : 0.0f;
        buffer[k] = clampDemoCode(high * amplitude + offset);
    }
    return len;
}

int32_t generateTriangle(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                         float interval, double startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    const float period = samplesPerPeriod(frequency, interval);
    if (period == 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = startCyclesOf(startTime, frequency);
    for (int32_t k = 0; k < len; ++k) {
        buffer[k] = clampDemoCode(triangleShape(phaseOf(k, startCycles, period)) * amplitude + offset);
    }
    return len;
}

int32_t generateSawtooth(uint8_t* buffer, int32_t len, float amplitude, float frequency, float /*phase*/, float offset,
                         float interval, double startTime)
{
    if (buffer == nullptr || len <= 0) {
        return 0;
    }
    const float period = samplesPerPeriod(frequency, interval);
    if (period == 0.0f) {
        return generateConstant(buffer, len, offset);
    }
    const float startCycles = startCyclesOf(startTime, frequency);
    for (int32_t k = 0; k < len; ++k) {
        buffer[k] = clampDemoCode(phaseOf(k, startCycles, period) * amplitude + offset);
    }
    return len;
}

bool findSineTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float phase, float offset,
                     float interval, float level, double startTime, float window)
{
    if (amplitude == 0.0f || !(frequency > 0.0f) || !reachable(level, offset - amplitude, offset + amplitude)) {
        return false;
    }
    const int64_t count = searchLength(window, interval);
    if (count < 2) {
        return false;
    }
    // Codes are whole numbers: one is above the level exactly when it is at least the next whole number, which
    // a sample reaches from that number − 0.5 on.
    const float nextCode = std::floor(level) + 1.0f;
    const SineSamples samples{amplitude, frequency, phase, offset, interval, startCyclesOf(startTime, frequency),
                              nextCode - 0.5f};
    const double step = static_cast<double>(interval);
    // The first sample is compared as computed, the others as the codes the generator writes.
    const float first = samples.value(0);
    const float second = static_cast<float>(clampDemoCode(samples.value(1)));
    if (rising ? (first <= level && level < second) : (first > level && level >= second)) {
        if (crossingTime != nullptr) {
            *crossingTime = step + startTime;
        }
        return true;
    }
    // Levels outside the codes' range are never crossed between codes.
    if (!(nextCode >= 1.0f && nextCode <= 255.0f) || count < 3) {
        return false;
    }
    return solveCrossing(samples, rising, 2, count, samples.side(1), step, startTime, crossingTime);
}

bool findSquareTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float /*phase*/,
                       float offset, float duty, float interval, float level, double startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !(duty > 0.0f && duty < 1.0f) ||
        !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    // Compared as low (0) and high (1) against a level between them: low then high is a rising edge.
    const PeriodicSamples samples{PeriodicShape::Square, amplitude, offset, duty, period,
                                  startCyclesOf(startTime, frequency), 0.5f};
    return findPeriodicCrossing(samples, rising, crossingTime, interval, startTime, window);
}

bool findTriangleTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float /*phase*/,
                         float offset, float interval, float level, double startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    const PeriodicSamples samples{PeriodicShape::Triangle, amplitude, offset, 0.0f, period,
                                  startCyclesOf(startTime, frequency), level};
    return findPeriodicCrossing(samples, rising, crossingTime, interval, startTime, window);
}

bool findSawtoothTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float /*phase*/,
                         float offset, float interval, float level, double startTime, float window)
{
    const float period = samplesPerPeriod(frequency, interval);
    if (amplitude == 0.0f || period == 0.0f || !reachable(level, offset, amplitude + offset)) {
        return false;
    }
    const PeriodicSamples samples{PeriodicShape::Sawtooth, amplitude, offset, 0.0f, period,
                                  startCyclesOf(startTime, frequency), level};
    return findPeriodicCrossing(samples, rising, crossingTime, interval, startTime, window);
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
                           float interval, double startTime)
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
                       float interval, double startTime, double* crossingTime)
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
