// The demo device's signals: waveform generators writing 8-bit sample codes, the trigger finders that keep a
// triggered demo trace still, and the set-up both generations share.
#pragma once

#include "app/acquisition/ScopeSettings.h"

#include <cstdint>

class ScopeState;

// Length of signal, in seconds, that the trigger finders search.
constexpr float triggerSearchWindow = 0.1f;

// A code clamped into 0 … 255 and rounded half away from zero; NaN gives 0.
uint8_t clampDemoCode(float value);

// Each writes len codes and returns len (0 without a buffer). Amplitude, offset and level are in codes,
// frequency in hertz, interval and startTime in seconds, phase in radians. A generator whose frequency is not
// above 0 holds its offset. startTime is a double: the demo clock runs for seconds while the fraction of a period
// that places the trace is a few nanoseconds of it.
int32_t generateConstant(uint8_t* buffer, int32_t len, float level);
int32_t generateSine(uint8_t* buffer, int32_t len, float amplitude, float frequency, float phase, float offset,
                     float interval, double startTime);
int32_t generateSquare(uint8_t* buffer, int32_t len, float amplitude, float frequency, float phase, float offset,
                       float duty, float interval, double startTime);
int32_t generateTriangle(uint8_t* buffer, int32_t len, float amplitude, float frequency, float phase, float offset,
                         float interval, double startTime);
int32_t generateSawtooth(uint8_t* buffer, int32_t len, float amplitude, float frequency, float phase, float offset,
                         float interval, double startTime);

// Each answers whether the simulated signal crosses level (in codes) in the direction asked (rising 1, falling 0)
// within window seconds from startTime, and when (crossingTime may be absent). The first crossing is found without
// computing every sample; where the samples near the level cannot be told apart in a bounded amount of work (a
// waveform whose period aliases with the sample interval), the finder gives up and the trace runs free.
bool findSineTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float phase, float offset,
                     float interval, float level, double startTime, float window);
bool findSquareTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float phase, float offset,
                       float duty, float interval, float level, double startTime, float window);
bool findTriangleTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float phase,
                         float offset, float interval, float level, double startTime, float window);
bool findSawtoothTrigger(uint8_t rising, double* crossingTime, float amplitude, float frequency, float phase,
                         float offset, float interval, float level, double startTime, float window);

// The set-up both generations share, read from the scope state.
struct DemoTiming
{
    bool roll = false;
    float timePerDivision = 0.0f;
    // triggerDelay, or 5 × tdiv when it lies below −5 × tdiv.
    float delay = 0.0f;
};
DemoTiming demoTiming(const ScopeState& state);
// The range index the demo converts with, clamped into a conversion list of conversionCount pairs.
int32_t demoRangeIndex(const ScopeState& state, size_t conversionCount);
// The codes of one generator for a channel whose range converts as volts = slope × code + offset. A pair that
// cannot convert volts to codes (slope 0 or not finite) gives code 0 throughout.
void synthesizeDemoChannel(uint8_t* codes, int32_t count, const DemoGenerator& generator, float slope, float offset,
                           float interval, double startTime);
// Runs the finder of the generator's waveform for an analog trigger; Ground, unknown waveforms and an
// unconvertible pair find nothing.
bool searchDemoTrigger(const DemoGenerator& generator, const AnalogTrigger& trigger, float slope, float offset,
                       float interval, double startTime, double* crossingTime);
