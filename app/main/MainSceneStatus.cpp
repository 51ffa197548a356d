// The main scene's status labels along the menu bar: their texts from the scope state and their two-row layout.
#include "app/main/MainScene.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/MathChannel.h"
#include "app/shell/MenuController.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/text/Label.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Start-up text, colour and row of one status label. Top-row labels sit at 0.75 of the bar height
// and bottom-row labels at 0.25. Only createStatusLabels reads these.
struct LabelSpec
{
    const char* text;
    engine::Color4B colour;
    bool topRow;
};

// These colours apply only at creation: the scale and cursor labels are later recoloured from the
// channel colours.
const engine::Color4B white(255, 255, 255, 255);
const engine::Color4B red(255, 0, 0, 255);
const engine::Color4B orange(255, 127, 0, 255);
const engine::Color4B cyan(0, 255, 255, 255);

// In the order of MainScene::StatusLabel.
const LabelSpec labelSpecs[MainScene::StatusLabelCount] = {
    {"A:100mV", white, true},       {"A:100mV", white, false},     {"@V: ", red, true},
    {"@t: ", red, false},           {"-400mV", red, true},         {"400ms", red, false},
    {"TRIG?", cyan, true},          {"\u0394V: ", orange, true},   {"\u0394t: ", orange, false},
    {"-400mV", orange, true},       {"400ms", orange, false},      {"\u0394: -20.0mV", white, true},
    {"T: 400ms", white, false},
};

// Columns of the first placement, before the first layout: each starts after the widest label of the one before.
const int initialColumns[][2] = {
    {MainScene::ScaleLabelA, MainScene::ScaleLabelB},
    {MainScene::CursorVoltageCaption, MainScene::CursorTimeCaption},
    {MainScene::CursorVoltageValue, MainScene::CursorTimeValue},
    {MainScene::TriggerStatusLabel, MainScene::TriggerStatusLabel},
    {MainScene::CursorVoltageDeltaCaption, MainScene::CursorTimeDeltaCaption},
    {MainScene::CursorVoltageDeltaValue, MainScene::CursorTimeDeltaValue},
    {MainScene::TriggerLevelLabel, MainScene::TimebaseLabel},
};

// Widths of the template texts that space the columns; measured once, the font never changes.
struct TemplateWidths
{
    // This is set once measureTemplates has filled the widths. Nothing in this file clears it, so
    // the widths stay those of the font and size first passed in.
    bool measured = false;
    // Width of the scale column; both scale labels are centred in it.
    float wA = 0.0f;
    // Width of the trigger status column; the label is centred in it.
    float wAt = 0.0f;
    // Width of the last column; the trigger level and timebase are right-aligned at its end.
    float m1 = 0.0f;
    // Room for the cursor values after their captions.
    float m2 = 0.0f;
    // Room for the cursor delta values after their captions.
    float m3 = 0.0f;
    // Width of the cursor captions; captions end here and the values start here.
    float m4 = 0.0f;
    // Width of the cursor delta captions; they end where the delta values start.
    float m5 = 0.0f;
};

// A single instance for the whole file, shared by every scene that lays out its labels.
TemplateWidths templateWidths;

// Lays the text out in a throwaway label to read its width. When the label cannot be made it
// returns 0, which narrows that column.
float measure(const std::string& text, const std::string& font, float size)
{
    engine::Label* label = engine::Label::createWithTTF(text, font, size);
    return label != nullptr ? label->getContentSize().width : 0.0f;
}

// Later calls return at once, whatever font and size they pass.
void measureTemplates(const std::string& font, float size)
{
    if (templateWidths.measured) {
        return;
    }
    // A column must fit the widest text it can show; for example, m1 fits either "TRIG?" or "T:
    // XXX ms".
    auto wider = [&](const char* a, const char* b) { return std::max(measure(a, font, size), measure(b, font, size)); };
    templateWidths.wA = measure("A: XXX mV", font, size);
    templateWidths.wAt = measure("@:-XXX mV", font, size);
    templateWidths.m1 = wider("TRIG?", "T: XXX ms");
    templateWidths.m2 = wider("-XXX.X mHz", "-XXX.X mdBv");
    // Same texts as m2 but with a leading space, so the delta value column gets slightly more
    // room.
    templateWidths.m3 = wider(" -XXX.X mHz", "-XXX.X mdBv");
    templateWidths.m4 = wider("@t: ", "@SEL: ");
    templateWidths.m5 = wider("\u0394t: ", "\u0394SEL: ");
    templateWidths.measured = true;
}

// Turns a channel's three colour bytes into a fully opaque text colour. Fading is done through the
// label's opacity instead.
engine::Color4B opaque(const uint8_t colour[3])
{
    return engine::Color4B(colour[0], colour[1], colour[2], 255);
}

// A reading that is not a number shows as "--" before its unit.
std::string reading(float value, const char* unit)
{
    return (std::isnan(value) ? std::string("--") : formatThreeDigits(0, value)) + unit;
}

// Any non-zero flag counts as rising and gives the up arrow; 0 gives the down arrow.
const char* edgeArrow(uint8_t rising)
{
    return rising != 0 ? "\u2191" : "\u2193";
}

// Start value of the ratio readouts, so they show "--" when no reference span can be formed.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The labels are retained, added as children and given a first column layout. layoutStatusTexts
// later replaces their anchors and positions.
void MainScene::createStatusLabels()
{
    // The labels already exist once the first one is set; they are made only once per scene.
    if (_statusLabels[0] != nullptr) {
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const float barHeight = bar();
    for (int i = 0; i < StatusLabelCount; ++i) {
        // The font size is a fifth of the bar height, so two rows at 0.25 and 0.75 of the bar fit:
        // a 50-point bar gives 10-point text.
        engine::Label* label = engine::Label::createWithTTF(labelSpecs[i].text, statusFont, barHeight / 5.0f);
        // A label that cannot be made stays null. The helpers below check for null before touching
        // a label.
        if (label == nullptr) {
            engine::log("MainScene::createStatusLabels: could not create the label \"%s\"", labelSpecs[i].text);
            continue;
        }
        // The array keeps its own reference beside the one addChild takes.
        label->retain();
        label->setTextColor(labelSpecs[i].colour);
        // Left-anchored at mid-height for this first placement only; layoutStatusTexts re-anchors
        // each column at its left, centre or right.
        label->setAnchorPoint(engine::Vec2(0.0f, 0.5f));
        label->setPositionY(origin.y + (labelSpecs[i].topRow ? 0.75f : 0.25f) * barHeight);
        _statusLabels[i] = label;
        addChild(label, statusLabelZOrder);
    }
    // The first column at the left edge, every further one 4 points past the widest labels of those before it.
    float x = origin.x;
    // Sum of the widest label of each column placed so far. Example: widths 60 and 40 put the
    // second column at origin.x + 64 and the third at origin.x + 104.
    float used = 0.0f;
    for (const auto& column : initialColumns) {
        float widest = 0.0f;
        for (int which : column) {
            // Null labels are skipped and take no width. The trigger status column names the same
            // label twice, so it is placed twice but counted once.
            if (engine::Label* label = _statusLabels[which]) {
                label->setPositionX(x);
                widest = std::max(widest, label->getContentSize().width);
            }
        }
        used += widest;
        x = origin.x + 4.0f + used;
    }
}

// A missing label counts as hidden. Opacity 0 is what layoutStatusTexts sets to hide a label, and
// updateStatusTexts uses this check to skip hidden readouts.
bool MainScene::statusVisible(StatusLabel which) const
{
    return _statusLabels[which] != nullptr && _statusLabels[which]->getOpacity() != 0;
}

// The string is compared first so that an unchanged text does not make the label lay out its
// glyphs again every frame. A missing label is ignored.
void MainScene::setStatusText(StatusLabel which, const std::string& text)
{
    if (_statusLabels[which] != nullptr && _statusLabels[which]->getString() != text) {
        _statusLabels[which]->setString(text);
    }
}

// Channel 1 selects B and any other value selects A. The connected flag is read without the lock
// and passed on to probeFactor.
float MainScene::probeFactorOf(int32_t channel) const
{
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    return probeFactor(channel == 1 ? _state.channelB : _state.channelA, connected);
}

// The lock is held for the whole copy, so all five values come from the same device tables. Roll
// mode takes the roll sample count, other modes the samples per frame.
MainScene::DeviceReadings MainScene::readDeviceReadings()
{
    PollingLockGuard lock(_state.stateMutex);
    DeviceReadings readings;
    readings.roll = _state.isRollMode();
    readings.voltsPerDivisionA = _state.getVoltsPerDivisionA();
    readings.voltsPerDivisionB = _state.getVoltsPerDivisionB();
    readings.timePerDivision = _state.getTimePerDivision();
    readings.displaySamples = readings.roll ? _state.deviceInfo.rollDisplaySamples : _state.deviceInfo.samplesPerFrame;
    return readings;
}

// The device readings are copied once and handed to the cursor helpers, so every readout in a call
// uses one snapshot. The order is scales, timebase, trigger status, trigger level, then cursors.
void MainScene::updateStatusTexts()
{
    const CommonSettings& common = _state.common;
    const DeviceReadings readings = readDeviceReadings();
    const bool roll = readings.roll;
    // In roll mode without triggerInRoll the trigger status is blanked here, and layoutStatusTexts
    // hides both trigger labels.
    const bool rollHidesTrigger = roll && common.triggerInRoll == 0;

    // Scale label A's visibility gates both scale labels, because the layout fades them together.
    if (statusVisible(ScaleLabelA)) {
        const float vA = readings.voltsPerDivisionA;
        setStatusText(ScaleLabelA, "A: " + formatWithPrefix(0, vA * probeFactorOf(0)) + "V");
        setStatusText(ScaleLabelB, "B: " + formatWithPrefix(0, vA * probeFactorOf(1)) + "V");
        _statusLabels[ScaleLabelA]->setTextColor(opaque(_state.channelA.color));
        if (_statusLabels[ScaleLabelB] != nullptr) {
            _statusLabels[ScaleLabelB]->setTextColor(opaque(_state.channelB.color));
        }
    }
    if (statusVisible(TimebaseLabel)) {
        setStatusText(TimebaseLabel, "T: " + formatWithPrefix(0, readings.timePerDivision) + "s");
    }
    if (statusVisible(TriggerStatusLabel)) {
        if (rollHidesTrigger) {
            setStatusText(TriggerStatusLabel, "");
        } else {
            // Status 0 shows "TRIG"; 1 shows "AUTO" with auto trigger on, else "TRIG?"; 2 shows
            // "TRIG?". Any other value leaves the last text in place.
            switch (_state.acquisitionStatus.load(std::memory_order_relaxed)) {
            case 0:
                setStatusText(TriggerStatusLabel, "TRIG");
                break;
            case 1:
                setStatusText(TriggerStatusLabel, common.triggerAuto != 0 ? "AUTO" : "TRIG?");
                break;
            case 2:
                setStatusText(TriggerStatusLabel, "TRIG?");
                break;
            default:
                break;
            }
        }
    }

    // The trigger level is written whatever its opacity.
    if (common.analogTrigger != 0) {
        // An analog trigger in roll mode shows an empty level.
        if (roll) {
            setStatusText(TriggerLevelLabel, "");
        } else {
            // Both sources show the level at the probe tip, each with its own channel's probe factor.
            const int32_t source = common.triggerSource == 1 ? 1 : 0;
            const AnalogTrigger& trigger = common.analogTriggers[source];
            // The text is the edge arrow, ": ", then the stored level times the probe factor. For
            // example, a level of 0.05 on a x10 probe is formatted as 0.5 V.
            setStatusText(TriggerLevelLabel, std::string(edgeArrow(trigger.risingEdge)) + ": " +
                                                 formatThreeDigits(0, trigger.triggerLevel * probeFactorOf(source)) +
                                                 "V");
        }
    } else {
        // A digital trigger shows each input with its edge arrow. Combination 0 shows A alone, 1
        // joins A and B with "&", 2 with "|", and 3 with an arrow. Any other value shows
        // "Unknown".
        const std::string a = std::string("DA") + edgeArrow(common.digitalRisingA);
        const std::string b = std::string("DB") + edgeArrow(common.digitalRisingB);
        switch (common.digitalCombination) {
        case 0:
            setStatusText(TriggerLevelLabel, a);
            break;
        case 1:
            setStatusText(TriggerLevelLabel, a + " & " + b);
            break;
        case 2:
            setStatusText(TriggerLevelLabel, a + " | " + b);
            break;
        case 3:
            setStatusText(TriggerLevelLabel, a + " \u2192 " + b);
            break;
        default:
            setStatusText(TriggerLevelLabel, "Unknown");
            break;
        }
    }

    // The cursor readouts are skipped only when both value labels are hidden; cursorVertical then
    // picks the time or the voltage readouts.
    if (!statusVisible(CursorTimeValue) && !statusVisible(CursorVoltageValue)) {
        return;
    }
    if (_state.cursors.cursorVertical != 0) {
        updateTimeCursorTexts(readings);
    } else {
        updateVoltageCursorTexts(readings);
    }
}

// Index s is the selected cursor and o the other one. The value labels show the reading at s, and
// the delta labels show the difference between the two.
void MainScene::updateTimeCursorTexts(const DeviceReadings& readings)
{
    const CursorSettings& cursors = _state.cursors;
    const int32_t selected = _state.common.selectedChannel;
    const int s = cursors.selectedCursor() != 0 ? 1 : 0;
    const int o = 1 - s;

    // The voltages are the selected trace's values under the two cursors.
    setStatusText(CursorVoltageCaption, "@V: ");
    setStatusText(CursorVoltageDeltaCaption, "\u0394V: ");
    const float vs = _state.cursorTraceValues[s];
    const float vo = _state.cursorTraceValues[o];
    // A negative channel shows "--". Channels 0-1 are scaled by their probe factor, channels 2-5
    // read HIGH or LOW against 5, and channel 6 is the math trace. Larger numbers leave the
    // voltage values as they were.
    if (selected < 0) {
        setStatusText(CursorVoltageValue, "--");
        setStatusText(CursorVoltageDeltaValue, "--");
    } else if (selected <= 1) {
        const float p = probeFactorOf(selected);
        setStatusText(CursorVoltageValue, formatThreeDigits(0, p * vs) + "V");
        setStatusText(CursorVoltageDeltaValue, formatThreeDigits(0, p * std::fabs(vs - vo)) + "V");
    } else if (selected <= 5) {
        setStatusText(CursorVoltageCaption, "@SEL: ");
        setStatusText(CursorVoltageDeltaCaption, " ");
        // A digital channel shows its state under each cursor instead of a difference, so the
        // delta caption is blanked.
        setStatusText(CursorVoltageValue, vs >= 5.0f ? "HIGH" : "LOW");
        setStatusText(CursorVoltageDeltaValue, vo >= 5.0f ? "HIGH" : "LOW");
    } else if (selected == 6) {
        // With an FFT shown in dBV, the delta is the difference of the two decibel values, not of
        // the linear values.
        if (_state.mathChannel.mathFunction == static_cast<uint8_t>(MathFunction::Fft) && cursors.fftUnitDbv == 1) {
            const float ds = linearToDecibels(vs);
            setStatusText(CursorVoltageValue, formatFixed(2, ds) + "dBV");
            setStatusText(CursorVoltageDeltaValue, formatFixed(2, std::fabs(ds - linearToDecibels(vo))) + "dBV");
        } else {
            setStatusText(CursorVoltageValue, formatThreeDigits(0, vs) + "V");
            setStatusText(CursorVoltageDeltaValue, formatThreeDigits(0, std::fabs(vs - vo)) + "V");
        }
    }

    setStatusText(CursorTimeCaption, "@t: ");
    setStatusText(CursorTimeDeltaCaption, "\u0394t: ");
    const float visibleWidth = engine::Director::getInstance()->getVisibleSize().width;
    // wt is the visible width less 2 points, and qx is a thousandth of it. snap truncates toward
    // zero onto that grid: with a width of 1002, qx is 1 and snap(123.7) gives 123.
    const float wt = visibleWidth - 2.0f;
    const float qx = wt / 1000.0f;
    auto snap = [qx](float x) { return std::trunc(x / qx) * qx; };
    const float* x = cursors.timeCursorX();
    const float xs = x[s];
    const float xo = x[o];
    const uint8_t kind = cursors.cursorUnitMode;
    const uint8_t mode = cursors.cursorBytes[0];

    // cursorUnitMode 0 reads time or frequency, 1 reads degrees of 360 and 2 reads percent of 100.
    // Other values write no time readouts.
    if (kind == 0) {
        const float tpd = readings.timePerDivision;
        const float span = 10.0f * tpd;
        // x0 is the screen x of time zero: the middle of wt, moved by triggerDelay at wt / span
        // points per second, and capped at the visible width. Example: wt 1000, 1 ms/div gives a
        // 10 ms span; a 2 ms delay gives x0 = 500 - 100000 * 0.002 = 300.
        const float x0 = std::min(visibleWidth, wt / 2.0f - (wt / span) * _state.common.triggerDelay);
        // Snapped distance from x0, converted to seconds. Continuing the example, xs = 550 gives
        // 250 * 0.01 / 1000 = 2.5 ms.
        const float ts = snap(xs - x0) * span / wt;
        const float to = snap(xo - x0) * span / wt;
        // On the math trace, mode 0 reads frequency from the left edge (not from x0) up to half
        // the sample rate at wt. Example: 1000 samples over a 10 ms span give a 50 kHz limit, so
        // xs = 500 reads 25 kHz.
        if (mode == 0 && selected == 6) {
            const int32_t samples = readings.displaySamples;
            const float nyquist = static_cast<float>(samples) / span * 0.5f;
            const float fs = snap(xs) / wt * nyquist;
            setStatusText(CursorTimeValue, reading(fs, "Hz"));
            setStatusText(CursorTimeDeltaValue, formatThreeDigits(0, std::fabs(snap(xo) / wt * nyquist - fs)) + "Hz");
        } else if (mode == 0) {
            setStatusText(CursorTimeValue, formatThreeDigits(0, ts) + "s");
            setStatusText(CursorTimeDeltaValue, formatThreeDigits(0, std::fabs(to - ts)) + "s");
        } else if (mode == 1) {
            // Mode 1 reads the reciprocal of the time from x0: ts = 2.5 ms reads 400 Hz. A zero
            // time reads 0 Hz and equal cursors read infinity, so neither divides by zero.
            if (ts == 0.0f) {
                setStatusText(CursorTimeValue, formatThreeDigits(0, 0.0f) + "Hz");
            } else {
                setStatusText(CursorTimeValue, reading(std::fabs(1.0f / ts), "Hz"));
            }
            setStatusText(CursorTimeDeltaValue, ts == to ? std::string("\u221EHz")
                                                         : formatThreeDigits(0, std::fabs(1.0f / (to - ts))) + "Hz");
        }
    } else if (kind == 1 || kind == 2) {
        const float full = kind == 1 ? 360.0f : 100.0f;
        const char* unit = kind == 1 ? "\u00B0" : "%";
        float value = notANumber;
        float difference = notANumber;
        // Mode 1 measures against the reference cursors stored at positions 6 and 7. Example: r0
        // 100, r1 300 and xs 150 give 50 / 200 * 360 = 90 degrees. Equal references leave the
        // value at "--".
        if (mode == 1) {
            const float r0 = cursors.cursorPositions[6];
            const float r1 = cursors.cursorPositions[7];
            if (r0 != r1) {
                const float span = snap(r1 - r0);
                value = snap(xs - r0) / span * full;
                difference = std::fabs(snap(x[1] - x[0]) / span * full);
            }
        } else if (mode == 0) {
            // Mode 0 maps the width onto -full to +full, with 0 at the middle. Example: wt 1000,
            // xs 750 and degrees give 750 * 0.72 - 360 = 180 degrees.
            value = snap(xs) * (2.0f * full / wt) - full;
            difference = std::fabs(snap(x[1] - x[0]) * 2.0f * full / wt);
        } else {
            // Any other mode leaves both time labels unchanged.
            return;
        }
        setStatusText(CursorTimeValue, reading(value, unit));
        setStatusText(CursorTimeDeltaValue, formatThreeDigits(0, difference) + unit);
    }
}

void MainScene::updateVoltageCursorTexts(const DeviceReadings& readings)
{
    const CursorSettings& cursors = _state.cursors;
    const int32_t selected = _state.common.selectedChannel;
    const int s = cursors.selectedCursor() != 0 ? 1 : 0;
    const int o = 1 - s;
    setStatusText(CursorVoltageCaption, "@V: ");
    setStatusText(CursorVoltageDeltaCaption, "\u0394V: ");

    // The trace area's height is the visible height less the bar and 2 points; the readings snap
    // to an 800th of it.
    const float height = engine::Director::getInstance()->getVisibleSize().height - bar() - 2.0f;
    const float q = height / 800.0f;
    auto snap = [q](float y) { return std::trunc(y / q) * q; };
    const float* y = cursors.voltageCursorY();
    const float ys = y[s];
    const float yo = y[o];
    // Kind 0 reads volts and kind 2 reads percent; any other kind sets only the captions.
    const uint8_t kind = cursors.cursorBytes[1];
    const uint8_t mode = cursors.cursorBytes[2];

    if (kind == 0) {
        // A channel outside 0-6 sets only the captions.
        if (selected < 0 || selected > 6) {
            return;
        }
        // Digital channels compare each cursor's height above the channel position with a
        // threshold. Example: height 400 at zoom index 0 gives 400 / 40 * 1 * 0.5 = 5, so a cursor
        // 5 or more above reads HIGH. Zoom index 1 multiplies the threshold by 2 and index 2 by 5.
        if (selected >= 2 && selected <= 5) {
            setStatusText(CursorVoltageCaption, "@SEL: ");
            setStatusText(CursorVoltageDeltaCaption, " ");
            const uint8_t zoom = _state.common.timeZoomIndex;
            const float m = zoom == 1 ? 2.0f : (zoom == 2 ? 5.0f : 1.0f);
            const float threshold = (height / 40.0f) * m * 0.5f;
            const float position = _state.digitalChannels[selected - 2].position;
            setStatusText(CursorVoltageValue, ys - position >= threshold ? "HIGH" : "LOW");
            setStatusText(CursorVoltageDeltaValue, yo - position >= threshold ? "HIGH" : "LOW");
            return;
        }
        float position = 0.0f;
        float voltsPerDivision = 0.0f;
        if (selected == 6) {
            position = _state.mathChannel.position;
            voltsPerDivision = readings.voltsPerDivisionB;
        } else {
            position = selected == 0 ? _state.channelA.position : _state.channelB.position;
            voltsPerDivision = readings.voltsPerDivisionA;
        }
        // k is volts per point, with eight divisions over the height. Example: 0.1 V/div on a
        // 400-point height gives k = 0.002, so a cursor 50 points above the trace position reads
        // 0.1 V.
        const float k = voltsPerDivision * 8.0f / height;
        const float vs = snap(ys - position) * k;
        const float vo = snap(yo - position) * k;
        if (selected == 6 && _state.mathChannel.mathFunction == static_cast<uint8_t>(MathFunction::Fft) &&
            cursors.fftUnitDbv == 1) {
            // The spectrum is read in decibels, as the time cursors read it.
            const float ds = linearToDecibels(vs);
            // A decibel value that is not a number shows as "--".
            setStatusText(CursorVoltageValue, (std::isnan(ds) ? std::string("--") : formatFixed(2, ds)) + "dBV");
            const float difference = std::fabs(linearToDecibels(vo) - ds);
            setStatusText(CursorVoltageDeltaValue,
                          (std::isnan(difference) ? std::string("--") : formatFixed(2, difference)) + "dBV");
            return;
        }
        setStatusText(CursorVoltageValue, formatThreeDigits(0, vs) + "V");
        setStatusText(CursorVoltageDeltaValue, formatThreeDigits(0, std::fabs(vo - vs)) + "V");
    } else if (kind == 2) {
        float value = notANumber;
        float difference = notANumber;
        // Mode 1 measures against the reference cursors stored at positions 4 and 5. Other modes
        // give the share of the height from y = 0: height 400 and ys 100 read 25 percent.
        if (mode == 1) {
            const float r0 = cursors.cursorPositions[4];
            const float r1 = cursors.cursorPositions[5];
            if (r0 != r1) {
                const float span = snap(r1 - r0);
                value = snap(ys - r0) / span * 100.0f;
                difference = std::fabs(snap(y[1] - y[0]) / span * 100.0f);
            }
        } else {
            value = snap(ys) * 100.0f / height;
            difference = std::fabs(snap(y[1] - y[0]) * 100.0f / height);
        }
        setStatusText(CursorVoltageValue, reading(value, "%"));
        setStatusText(CursorVoltageDeltaValue, formatThreeDigits(0, difference) + "%");
    }
}

// Sets opacity and colours first, then places the labels from the template widths. Before the
// labels exist it does nothing.
void MainScene::layoutStatusTexts(float alpha)
{
    if (_statusLabels[ScaleLabelA] == nullptr) {
        return;
    }
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    // Opacity truncates: alpha 0.5 gives 127.
    const auto f = static_cast<uint8_t>(255.0f * alpha);
    bool roll = false;
    {
        // The lock is taken only for the roll-mode query.
        PollingLockGuard lock(_state.stateMutex);
        roll = _state.isRollMode();
    }
    const bool rollHidesTrigger = roll && _state.common.triggerInRoll == 0;
    // Laid out every frame: a label whose opacity stays is not recoloured quad by quad again.
    auto setOpacity = [this](StatusLabel which, uint8_t opacity) {
        if (_statusLabels[which] != nullptr && _statusLabels[which]->getOpacity() != opacity) {
            _statusLabels[which]->setOpacity(opacity);
        }
    };
    for (StatusLabel which : {ScaleLabelA, ScaleLabelB, TimebaseLabel}) {
        setOpacity(which, f);
    }
    for (StatusLabel which : {TriggerStatusLabel, TriggerLevelLabel}) {
        setOpacity(which, rollHidesTrigger ? 0 : f);
    }

    const StatusLabel voltageGroup[] = {CursorVoltageCaption, CursorVoltageValue, CursorVoltageDeltaCaption,
                                        CursorVoltageDeltaValue};
    const StatusLabel timeGroup[] = {CursorTimeCaption, CursorTimeValue, CursorTimeDeltaCaption,
                                     CursorTimeDeltaValue};
    const CursorSettings& cursors = _state.cursors;
    // The cursor labels are hidden in display mode 1, with cursors off, or when fully faded.
    // Otherwise they take the selected channel's colour, or white for other channels. The time
    // group is shown only with vertical cursors.
    if (_state.common.displayMode == 1 || cursors.cursorsOn == 0 || alpha == 0.0f) {
        for (StatusLabel which : voltageGroup) {
            setOpacity(which, 0);
        }
        for (StatusLabel which : timeGroup) {
            setOpacity(which, 0);
        }
    } else {
        const int32_t selected = _state.common.selectedChannel;
        engine::Color4B colour = white;
        if (selected == 0) {
            colour = opaque(_state.channelA.color);
        } else if (selected == 1) {
            colour = opaque(_state.channelB.color);
        } else if (selected >= 2 && selected <= 5) {
            colour = opaque(_state.digitalChannels[selected - 2].color);
        } else if (selected == 6) {
            colour = opaque(_state.mathChannel.color);
        }
        for (StatusLabel which : voltageGroup) {
            if (_statusLabels[which] != nullptr) {
                _statusLabels[which]->setTextColor(colour);
            }
            setOpacity(which, f);
        }
        for (StatusLabel which : timeGroup) {
            if (_statusLabels[which] != nullptr) {
                _statusLabels[which]->setTextColor(colour);
            }
            setOpacity(which, cursors.cursorVertical != 0 ? f : 0);
        }
    }

    // The template widths use the first label's font and size, measured only on the first layout.
    const engine::TTFConfig& font = _statusLabels[ScaleLabelA]->getTTFConfig();
    measureTemplates(font.fontFilePath, font.fontSize);
    const TemplateWidths& t = templateWidths;

    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    MenuBar* menuBar = MenuController::getInstance()->getMenuBar();
    // The menu bar's handle width is taken off the visible width when a menu bar exists.
    const float width = director->getVisibleSize().width - (menuBar != nullptr ? menuBar->getHandleWidth() : 0.0f);
    // gap is the width left after the margins and columns, shared four ways. Example: width 800
    // with columns summing 592 plus 8 gives 50. A window narrower than the columns gives a
    // negative gap, pulling the columns together.
    const float gap = (width - (t.wA + 8.0f + t.m4 + t.m2 + t.wAt + t.m5 + t.m3 + t.m1)) / 4.0f;
    const float barHeight = bar();
    const float top = origin.y + 0.75f * barHeight;
    const float bottom = origin.y + 0.25f * barHeight;
    auto place = [this](StatusLabel which, float anchorX, float x, float y) {
        if (_statusLabels[which] != nullptr) {
            _statusLabels[which]->setAnchorPoint(engine::Vec2(anchorX, 0.5f));
            _statusLabels[which]->setPosition(engine::Vec2(x, y));
        }
    };

    // The scale column is centred in wA after a 4-point margin. In the cursor columns, captions
    // are right-aligned and values left-aligned on the same x, so the two meet whatever their
    // lengths.
    place(ScaleLabelA, 0.5f, origin.x + 4.0f + t.wA / 2.0f, top);
    place(ScaleLabelB, 0.5f, origin.x + 4.0f + t.wA / 2.0f, bottom);
    const float x1 = 4.0f + t.wA + gap;
    place(CursorVoltageCaption, 1.0f, origin.x + x1 + t.m4, top);
    place(CursorTimeCaption, 1.0f, origin.x + x1 + t.m4, bottom);
    place(CursorVoltageValue, 0.0f, origin.x + x1 + t.m4, top);
    place(CursorTimeValue, 0.0f, origin.x + x1 + t.m4, bottom);
    const float x2 = x1 + t.m4 + t.m2 + gap;
    // The trigger status is centred in its column, in the top row only.
    place(TriggerStatusLabel, 0.5f, origin.x + x2 + t.wAt / 2.0f, top);
    const float x3 = x2 + t.wAt + gap;
    place(CursorVoltageDeltaCaption, 1.0f, origin.x + x3 + t.m5, top);
    place(CursorTimeDeltaCaption, 1.0f, origin.x + x3 + t.m5, bottom);
    place(CursorVoltageDeltaValue, 0.0f, origin.x + x3 + t.m5, top);
    place(CursorTimeDeltaValue, 0.0f, origin.x + x3 + t.m5, bottom);
    const float x4 = x3 + t.m5 + t.m3 + gap;
    // The trigger level and timebase are right-aligned at the end of the last column.
    place(TriggerLevelLabel, 1.0f, origin.x + x4 + t.m1, top);
    place(TimebaseLabel, 1.0f, origin.x + x4 + t.m1, bottom);
}
