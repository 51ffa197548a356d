/*
 * Builds the factory value of each setting record and repairs records that a stored image has just
 * overwritten. Each factoryDefaults sets the record's named fields on a value-initialised record,
 * so padding and unset bytes stay zero. Each sanitizeLoaded runs after loadRecordImage copies
 * bytes in, and restores what those bytes may break: label termination, and the demo generators'
 * ranges and kind codes. The demo repair reads its fallback values from the demo factory defaults.
 */
#include "app/acquisition/ScopeSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void setLabel(char (&label)[kChannelLabelSize], const char* text)
{
    // The factory defaults clear the whole label area, so no trace of an older label survives.
    std::memset(label, 0, sizeof(label));
    // snprintf cuts text longer than 127 characters and always writes the terminator; passing text
    // through "%s" keeps it from being read as a format.
    std::snprintf(label, sizeof(label), "%s", text);
}

void setColor(uint8_t (&color)[3], uint8_t red, uint8_t green, uint8_t blue)
{
    color[0] = red;
    color[1] = green;
    color[2] = blue;
}

} // namespace

AnalogChannelSettings AnalogChannelSettings::factoryDefaults(int channel)
{
    AnalogChannelSettings settings;
    // Any channel other than 0, negative ones included, gets channel B's defaults.
    if (channel == 0) {
        setColor(settings.color, 0, 255, 0);
        settings.position = 375.0f;
        setLabel(settings.label, "CH A");
    } else {
        setColor(settings.color, 63, 63, 213);
        settings.position = 300.0f;
        setLabel(settings.label, "CH B");
    }
    settings.enabled = 1;
    // Both copies of coupling and probe return to DC and 1x.
    std::memset(settings.coupling, 0, sizeof(settings.coupling));
    std::memset(settings.probe, 0, sizeof(settings.probe));
    return settings;
}

void AnalogChannelSettings::sanitizeLoaded()
{
    // A stored image can fill all 128 label bytes without a zero; forcing the last one caps the
    // label at 127 characters and leaves the rest of the label as loaded.
    label[kChannelLabelSize - 1] = 0;
}

DigitalChannelSettings DigitalChannelSettings::factoryDefaults(int line)
{
    static const uint8_t colors[4][3] = {{255, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 127, 36}};
    static const char* const labels[4] = {"D1", "D2", "D3", "D4"};
    const int index = line < 0 ? 0 : (line > 3 ? 3 : line);
    DigitalChannelSettings settings;
    setColor(settings.color, colors[index][0], colors[index][1], colors[index][2]);
    settings.enabled = 1;
    // Positions step down by 75 from line to line: 225, 150, 75 and 0 for D1 to D4.
    settings.position = 225.0f - 75.0f * static_cast<float>(index);
    setLabel(settings.label, labels[index]);
    return settings;
}

void DigitalChannelSettings::sanitizeLoaded()
{
    label[kChannelLabelSize - 1] = 0;
}

MathChannelSettings MathChannelSettings::factoryDefaults()
{
    MathChannelSettings settings;
    setColor(settings.color, 255, 0, 0);
    settings.enabled = 0;
    settings.mathOperator = 0;
    settings.mathFunction = 0;
    settings.sourceA = 0;
    settings.sourceB = 0;
    settings.useScalar = 1;
    settings.scalar = 1.0f;
    settings.position = 450.0f;
    return settings;
}

CursorSettings CursorSettings::factoryDefaults()
{
    CursorSettings settings;
    settings.cursorsOn = 0;
    settings.cursorTracking = 0;
    settings.cursorVertical = 1;
    settings.fftUnitDbv = 0;
    settings.cursorUnitMode = 0;
    // selectedCursor() reads element 6 of these bytes, so it starts at 0.
    const uint8_t bytes[7] = {0, 0, 0, 0, 255, 0, 0};
    std::memcpy(settings.cursorBytes, bytes, sizeof(bytes));
    // Pair 0 is what timeCursorX() returns and pair 1 what voltageCursorY() returns; every pair
    // starts at 100 and 200.
    for (int pair = 0; pair < 4; ++pair) {
        settings.cursorPositions[2 * pair] = 100.0f;
        settings.cursorPositions[2 * pair + 1] = 200.0f;
    }
    return settings;
}

DemoSettings DemoSettings::factoryDefaults()
{
    DemoSettings settings;
    for (int channel = 0; channel < 2; ++channel) {
        DemoGenerator& generator = settings.generators[channel];
        generator.waveform = static_cast<uint8_t>(channel == 0 ? DemoWaveform::Sine : DemoWaveform::Square);
        generator.amplitude = 3.0f;
        generator.frequency = 50000.0f;
        generator.offset = 0.0f;
        generator.duty = 0.5f;
    }
    settings.phaseIndex = 1;
    settings.demoGeneration = 1;
    return settings;
}

namespace {

// The NaN test comes first because max and min would pass NaN straight through (every comparison
// with it is false). Infinities clamp to the bounds: frequency +inf loads as 99.99e6.
float clampLoaded(float value, float low, float high, float fallback)
{
    if (std::isnan(value)) {
        return fallback;
    }
    return std::min(std::max(value, low), high);
}

} // namespace

void DemoSettings::sanitizeLoaded()
{
    // Only 0 and 1 survive; any larger byte, for example 9, loads as 1.
    if (demoGeneration > 1) {
        demoGeneration = 1;
    }
    // The phase wheel has rows 0 to 7.
    if (phaseIndex > 7) {
        // An out-of-range row loads as 0, not as the factory row 1.
        phaseIndex = 0;
    }
    // Built once for the fallbacks; only NaN values take them.
    const DemoSettings factory = factoryDefaults();
    for (int channel = 0; channel < 2; ++channel) {
        DemoGenerator& generator = generators[channel];
        const DemoGenerator& fallback = factory.generators[channel];
        // Codes past Sawtooth (4) load as Ground rather than as the channel's factory waveform.
        if (generator.waveform > static_cast<uint8_t>(DemoWaveform::Sawtooth)) {
            generator.waveform = static_cast<uint8_t>(DemoWaveform::Ground);
        }
        generator.amplitude =
            clampLoaded(generator.amplitude, 0.0f, DemoGenerator::largestAmplitude, fallback.amplitude);
        generator.frequency = clampLoaded(generator.frequency, DemoGenerator::lowestFrequency,
                                          DemoGenerator::highestFrequency, fallback.frequency);
        generator.offset = clampLoaded(generator.offset, -DemoGenerator::largestOffset, DemoGenerator::largestOffset,
                                       fallback.offset);
        generator.duty = clampLoaded(generator.duty, 0.0f, 1.0f, fallback.duty);
    }
}

// Every named field is set here; the padding bytes keep the zero of a value-initialised record, so
// the stored image of the defaults is fully determined.
CommonSettings CommonSettings::factoryDefaults()
{
    CommonSettings settings;
    settings.selectedChannel = 0;
    settings.drawStyle = 0;
    settings.displayMode = 0;
    settings.persistenceTime = 2.0f;
    settings.digitalPersistence = 0;
    settings.timebaseIndex = 18;
    settings.rangeIndexA = 0;
    settings.rangeIndexB = 3;
    settings.triggerDelay = 0.0f;
    settings.triggerHoldoff = 0.0f;
    settings.triggerAuto = 1;
    settings.output1kHz = 0;
    settings.analogTrigger = 1;
    settings.timeZoomIndex = 0;
    settings.triggerSource = 0;
    for (AnalogTrigger& trigger : settings.analogTriggers) {
        trigger.triggerLevel = 1.0f;
        trigger.risingEdge = 1;
    }
    settings.digitalCombination = 0;
    settings.digitalLineA = 0;
    settings.digitalLineB = 1;
    settings.digitalRisingA = 1;
    settings.digitalRisingB = 0;
    for (MeasurementSlot& slot : settings.measurementSlots) {
        slot.kind = -1;
        slot.channel = 0;
    }
    // A configuration of the older layout keeps whatever this byte already holds, so after a reset
    // it is this 1.
    settings.triggerInRoll = 1;
    return settings;
}
