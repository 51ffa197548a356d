// The setting records of the scope state. Each is stored as its raw byte image, so field order, widths and
// padding are a file format: the static_asserts at the end of this file pin them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Kind code of a demo generator's waveform byte.
enum class DemoWaveform : uint8_t {
    Ground = 0,
    Sine = 1,
    Square = 2,
    Triangle = 3,
    Sawtooth = 4,
};

// Channel settings keep a zero-terminated label of this many bytes; the last byte is always 0.
constexpr size_t kChannelLabelSize = 128;

struct AnalogChannelSettings
{
    uint8_t color[3] = {};
    uint8_t enabled = 0;
    float position = 0.0f;
    char label[kChannelLabelSize] = {};
    // [0] applies in demo mode, [1] while an accessory is connected.
    uint8_t coupling[2] = {};
    uint8_t probe[2] = {};

    // channel 0 is A, 1 is B.
    static AnalogChannelSettings factoryDefaults(int channel);
    // Restores the invariants a stored image may break: the label always ends in a zero byte.
    void sanitizeLoaded();
};

struct DigitalChannelSettings
{
    uint8_t color[3] = {};
    uint8_t enabled = 0;
    float position = 0.0f;
    char label[kChannelLabelSize] = {};

    // line 0 to 3 is D1 to D4.
    static DigitalChannelSettings factoryDefaults(int line);
    void sanitizeLoaded();
};

struct MathChannelSettings
{
    uint8_t color[3] = {};
    uint8_t enabled = 0;
    uint8_t mathOperator = 0;
    uint8_t mathFunction = 0;
    uint8_t sourceA = 0;
    uint8_t sourceB = 0;
    uint8_t useScalar = 0;
    uint8_t unused9[3] = {};
    float scalar = 0.0f;
    float position = 0.0f;

    static MathChannelSettings factoryDefaults();
    void sanitizeLoaded() {}
};

struct CursorSettings
{
    uint8_t cursorsOn = 0;
    uint8_t cursorTracking = 0;
    uint8_t cursorVertical = 0;
    uint8_t fftUnitDbv = 0;
    uint8_t cursorUnitMode = 0;
    uint8_t cursorBytes[7] = {};
    // Four pairs of positions in layer points; the first pair are the vertical cursors.
    float cursorPositions[8] = {};

    static CursorSettings factoryDefaults();
    void sanitizeLoaded() {}

    // The named bytes and pairs of the record the scope screen works with.
    uint8_t& selectedCursor() { return cursorBytes[6]; }
    uint8_t selectedCursor() const { return cursorBytes[6]; }
    float* timeCursorX() { return cursorPositions; }
    const float* timeCursorX() const { return cursorPositions; }
    float* voltageCursorY() { return cursorPositions + 2; }
    const float* voltageCursorY() const { return cursorPositions + 2; }
};

struct DemoGenerator
{
    // What the demo menu's wheels reach: volts of amplitude (0 up) and of offset (either sign), hertz.
    static constexpr float largestAmplitude = 99.99f;
    static constexpr float largestOffset = 99.99f;
    static constexpr float lowestFrequency = 0.01f;
    static constexpr float highestFrequency = 99.99e6f;

    uint8_t waveform = 0;
    uint8_t unused1[3] = {};
    float amplitude = 0.0f;
    float frequency = 0.0f;
    float offset = 0.0f;
    float duty = 0.0f;
};

struct DemoSettings
{
    // Channel A, then channel B.
    DemoGenerator generators[2] = {};
    uint8_t phaseIndex = 0;
    // 0 first generation, 1 second generation.
    uint8_t demoGeneration = 0;
    uint8_t unused42[2] = {};

    static DemoSettings factoryDefaults();
    // A generation the demo cannot run would leave the instrument blank: it loads as the second generation. The
    // generators load within what the demo menu can set (a value that is no number takes the factory one), so
    // that a damaged or foreign settings file cannot make a signal the demo menu cannot.
    void sanitizeLoaded();
};

struct AnalogTrigger
{
    float triggerLevel = 0.0f;
    uint8_t risingEdge = 0;
    uint8_t unused5[3] = {};
};

struct MeasurementSlot
{
    int8_t kind = 0;
    uint8_t channel = 0;
};

constexpr int kMeasurementSlotCount = 6;

struct CommonSettings
{
    int32_t selectedChannel = 0;
    uint8_t drawStyle = 0;
    uint8_t displayMode = 0;
    uint8_t unused6[2] = {};
    float persistenceTime = 0.0f;
    uint8_t digitalPersistence = 0;
    uint8_t unused13[3] = {};
    int32_t timebaseIndex = 0;
    int32_t rangeIndexA = 0;
    int32_t rangeIndexB = 0;
    float triggerDelay = 0.0f;
    float triggerHoldoff = 0.0f;
    uint8_t triggerAuto = 0;
    uint8_t output1kHz = 0;
    uint8_t analogTrigger = 0;
    uint8_t timeZoomIndex = 0;
    uint8_t triggerSource = 0;
    uint8_t unused41[3] = {};
    AnalogTrigger analogTriggers[2] = {};
    uint8_t digitalCombination = 0;
    uint8_t digitalLineA = 0;
    uint8_t digitalLineB = 0;
    uint8_t digitalRisingA = 0;
    uint8_t digitalRisingB = 0;
    MeasurementSlot measurementSlots[kMeasurementSlotCount] = {};
    uint8_t triggerInRoll = 0;
    uint8_t unused78[2] = {};

    static CommonSettings factoryDefaults();
    void sanitizeLoaded() {}
};

struct AppSettings
{
    uint8_t playPauseHint = 1;
    uint8_t demoHint = 1;

    void sanitizeLoaded() {}
};

// Replaces record with the first copyLength bytes of a stored image (the rest of the record keeps its
// content), then restores the record's invariants. An image that is missing or shorter than the record
// changes nothing and answers false.
template <typename Record>
bool loadRecordImage(Record& record, const void* image, size_t imageLength, size_t copyLength = sizeof(Record))
{
    if (image == nullptr || imageLength < sizeof(Record) || copyLength > sizeof(Record)) {
        return false;
    }
    std::memcpy(static_cast<void*>(&record), image, copyLength);
    record.sanitizeLoaded();
    return true;
}

// The stored images are those of a little-endian machine with IEEE-754 32-bit floats.
static_assert(std::endian::native == std::endian::little);
static_assert(std::is_trivially_copyable_v<AnalogChannelSettings> &&
              std::is_trivially_copyable_v<DigitalChannelSettings> &&
              std::is_trivially_copyable_v<MathChannelSettings> && std::is_trivially_copyable_v<CursorSettings> &&
              std::is_trivially_copyable_v<DemoSettings> && std::is_trivially_copyable_v<CommonSettings> &&
              std::is_trivially_copyable_v<AppSettings>);

static_assert(sizeof(AnalogChannelSettings) == 140);
static_assert(offsetof(AnalogChannelSettings, color) == 0);
static_assert(offsetof(AnalogChannelSettings, enabled) == 3);
static_assert(offsetof(AnalogChannelSettings, position) == 4);
static_assert(offsetof(AnalogChannelSettings, label) == 8);
static_assert(offsetof(AnalogChannelSettings, coupling) == 136);
static_assert(offsetof(AnalogChannelSettings, probe) == 138);

static_assert(sizeof(DigitalChannelSettings) == 136);
static_assert(offsetof(DigitalChannelSettings, color) == 0);
static_assert(offsetof(DigitalChannelSettings, enabled) == 3);
static_assert(offsetof(DigitalChannelSettings, position) == 4);
static_assert(offsetof(DigitalChannelSettings, label) == 8);

static_assert(sizeof(MathChannelSettings) == 20);
static_assert(offsetof(MathChannelSettings, color) == 0);
static_assert(offsetof(MathChannelSettings, enabled) == 3);
static_assert(offsetof(MathChannelSettings, mathOperator) == 4);
static_assert(offsetof(MathChannelSettings, mathFunction) == 5);
static_assert(offsetof(MathChannelSettings, sourceA) == 6);
static_assert(offsetof(MathChannelSettings, sourceB) == 7);
static_assert(offsetof(MathChannelSettings, useScalar) == 8);
static_assert(offsetof(MathChannelSettings, scalar) == 12);
static_assert(offsetof(MathChannelSettings, position) == 16);

static_assert(sizeof(CursorSettings) == 44);
static_assert(offsetof(CursorSettings, cursorsOn) == 0);
static_assert(offsetof(CursorSettings, cursorTracking) == 1);
static_assert(offsetof(CursorSettings, cursorVertical) == 2);
static_assert(offsetof(CursorSettings, fftUnitDbv) == 3);
static_assert(offsetof(CursorSettings, cursorUnitMode) == 4);
static_assert(offsetof(CursorSettings, cursorBytes) == 5);
static_assert(offsetof(CursorSettings, cursorPositions) == 12);

static_assert(sizeof(DemoGenerator) == 20);
static_assert(offsetof(DemoGenerator, waveform) == 0);
static_assert(offsetof(DemoGenerator, amplitude) == 4);
static_assert(offsetof(DemoGenerator, frequency) == 8);
static_assert(offsetof(DemoGenerator, offset) == 12);
static_assert(offsetof(DemoGenerator, duty) == 16);

static_assert(sizeof(DemoSettings) == 44);
static_assert(offsetof(DemoSettings, generators) == 0);
static_assert(offsetof(DemoSettings, phaseIndex) == 40);
static_assert(offsetof(DemoSettings, demoGeneration) == 41);

static_assert(sizeof(AnalogTrigger) == 8);
static_assert(offsetof(AnalogTrigger, triggerLevel) == 0);
static_assert(offsetof(AnalogTrigger, risingEdge) == 4);

static_assert(sizeof(MeasurementSlot) == 2);
static_assert(offsetof(MeasurementSlot, kind) == 0);
static_assert(offsetof(MeasurementSlot, channel) == 1);

static_assert(sizeof(CommonSettings) == 80);
static_assert(offsetof(CommonSettings, selectedChannel) == 0);
static_assert(offsetof(CommonSettings, drawStyle) == 4);
static_assert(offsetof(CommonSettings, displayMode) == 5);
static_assert(offsetof(CommonSettings, persistenceTime) == 8);
static_assert(offsetof(CommonSettings, digitalPersistence) == 12);
static_assert(offsetof(CommonSettings, timebaseIndex) == 16);
static_assert(offsetof(CommonSettings, rangeIndexA) == 20);
static_assert(offsetof(CommonSettings, rangeIndexB) == 24);
static_assert(offsetof(CommonSettings, triggerDelay) == 28);
static_assert(offsetof(CommonSettings, triggerHoldoff) == 32);
static_assert(offsetof(CommonSettings, triggerAuto) == 36);
static_assert(offsetof(CommonSettings, output1kHz) == 37);
static_assert(offsetof(CommonSettings, analogTrigger) == 38);
static_assert(offsetof(CommonSettings, timeZoomIndex) == 39);
static_assert(offsetof(CommonSettings, triggerSource) == 40);
static_assert(offsetof(CommonSettings, analogTriggers) == 44);
static_assert(offsetof(CommonSettings, digitalCombination) == 60);
static_assert(offsetof(CommonSettings, digitalLineA) == 61);
static_assert(offsetof(CommonSettings, digitalLineB) == 62);
static_assert(offsetof(CommonSettings, digitalRisingA) == 63);
static_assert(offsetof(CommonSettings, digitalRisingB) == 64);
static_assert(offsetof(CommonSettings, measurementSlots) == 65);
static_assert(offsetof(CommonSettings, triggerInRoll) == 77);

static_assert(sizeof(AppSettings) == 2);
static_assert(offsetof(AppSettings, playPauseHint) == 0);
static_assert(offsetof(AppSettings, demoHint) == 1);
