/*
 * Builds the demo generator menu as one row layout per RowId, in enum order. Separator rows hold
 * only an image, and every other row holds a bold label and a button. A button's touch goes to
 * buttonAction, which stores the picker type and generator index and then opens a picker that this
 * menu feeds as data source and delegate. updateMenu rewrites every title and enabled state from
 * the demo settings of the ScopeState singleton. Writes go through lambdas passed to
 * menus::editScopeState, and the setters capture a pointer straight into those shared settings.
 */
#include "app/menus/DemoMenu.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuSupport.h"

#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <new>

using engine::ui::Button;
using engine::ui::Layout;

namespace {

// Returns a reference rather than a copy, so the setters' pointers and updateMenu's reads all
// address the singleton's live demo settings.
DemoSettings& demo()
{
    return ScopeState::getInstance()->demo;
}

// The generator of an index, or null for an index other than 0 and 1.
DemoGenerator* generatorAt(int32_t index)
{
    // Only two generators exist. For example, index -1 (the value _generatorIndex has after a
    // selection) or 2 yields null, and the getters then answer 0.
    return (index == 0 || index == 1) ? &demo().generators[index] : nullptr;
}

bool isSeparator(int32_t row)
{
    // These three rows get only a separator image, so their entries in _labels and _buttons stay
    // null from the value-initialised arrays.
    return row == DemoMenu::SeparatorAboveA || row == DemoMenu::SeparatorAboveB ||
           row == DemoMenu::SeparatorAbovePhase;
}

const char* labelText(int32_t row)
{
    // The A and B rows share their label texts. Separators and any out-of-range row get an empty
    // label.
    switch (row) {
    case DemoMenu::HardwareRow:
        return "HARDWARE: ";
    case DemoMenu::WaveformARow:
        return "CH A: ";
    case DemoMenu::WaveformBRow:
        return "CH B: ";
    case DemoMenu::AmplitudeARow:
    case DemoMenu::AmplitudeBRow:
        return "AMPLITUDE: ";
    case DemoMenu::FrequencyARow:
    case DemoMenu::FrequencyBRow:
        return "FREQUENCY: ";
    case DemoMenu::OffsetARow:
    case DemoMenu::OffsetBRow:
        return "DC OFFSET: ";
    case DemoMenu::DutyCycleARow:
    case DemoMenu::DutyCycleBRow:
        return "DUTY CYCLE: ";
    case DemoMenu::PhaseRow:
        return "CHA - CHB \nSINE PHASE: ";
    default:
        return "";
    }
}

} // namespace

// Returns null when allocation or init fails, deleting the half-made menu in the second case. On
// success the menu is autoreleased before it is returned.
DemoMenu* DemoMenu::create()
{
    auto* menu = new (std::nothrow) DemoMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

bool DemoMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // Rows are added in RowId order, so the screen order is the enum order. Every entry of _rows
    // is filled, which formatLayout's search relies on to turn a layout back into its RowId.
    for (int32_t row = 0; row < RowCount; ++row) {
        Layout* layout = keep(createRowLayout());
        _rows[row] = layout;
        addToContent(layout);
        if (isSeparator(row)) {
            engine::ui::ImageView* separator = keep(menus::createSeparator());
            if (separator != nullptr) {
                _separators[row] = separator;
                layout->addChild(separator);
            }
            continue;
        }
        engine::ui::Text* label = keep(createBoldLabel(labelText(row), getFontSize()));
        _labels[row] = label;
        layout->addChild(label);
        // Every button starts titled "OFF" until updateMenu writes its real value. The lambda
        // captures the row id, so one handler serves all rows.
        Button* button = keep(createButton("OFF", getFontSize()));
        if (button != nullptr) {
            _buttons[row] = button;
            const auto id = static_cast<RowId>(row);
            button->addTouchEventListener([this, id](engine::Ref*, Phase phase) { buttonAction(id, phase); });
            layout->addChild(button);
        }
    }
    return true;
}

float DemoMenu::getMenuWidth()
{
    return menus::menuWidth(ScopeState::getInstance()->screenLayout.load(), 0.5f, 0.4f, 0.3f, 288.0f);
}

void DemoMenu::formatLayout(Layout* layout)
{
    // The base formatting always runs first. Only layouts found in _rows get the widths set below,
    // and any other layout keeps the base result.
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    const auto found = std::find(_rows.begin(), _rows.end(), layout);
    if (found == _rows.end()) {
        return;
    }
    // The position in _rows equals the RowId because init fills the array in row order.
    const int32_t row = static_cast<int32_t>(found - _rows.begin());
    const float w = getContentSize().width - (getMargin().left + getMargin().right);
    const float s = getItemSpacing();
    if (isSeparator(row)) {
        setWidgetWidth(_separators[row], w);
        return;
    }
    engine::ui::Text* label = _labels[row];
    // The three selector rows let the button take everything right of its own label. For example,
    // w 200, label 60 and spacing 8 give a 132-wide button.
    if (row == HardwareRow || row == WaveformARow || row == WaveformBRow) {
        setWidgetWidth(_buttons[row], w - ((label != nullptr ? label->getContentSize().width : 0.0f) + s));
        return;
    }
    // One label width for all value rows, so that their buttons line up.
    const float common = createBoldLabel("XXXXXXXXX: ", getFontSize())->getContentSize().width;
    if (label != nullptr) {
        // Turning off content adaptation lets the label keep the width set next instead of
        // shrinking back to its own text.
        label->ignoreContentAdaptWithSize(false);
        setWidgetWidth(label, common);
    }
    setWidgetWidth(_buttons[row], w - (common + s));
}

void DemoMenu::updateMenu()
{
    MenuLayer::updateMenu();
    const DemoSettings& settings = demo();
    if (_buttons[HardwareRow] != nullptr) {
        _buttons[HardwareRow]->setTitleText(getModelTitle(settings.demoGeneration));
    }
    // Generator 0 is always available; generator 1's rows are all disabled while generation 0 is
    // chosen.
    updateGenerator(0, true);
    // The first generation has channel A only.
    updateGenerator(1, settings.demoGeneration != 0);

    Button* phase = _buttons[PhaseRow];
    if (phase != nullptr) {
        phase->setTitleText(getPhaseTitle(settings.phaseIndex));
        // Waveform 1 is SINE in the title table. The phase button is enabled only for two sines on
        // the second generation whose frequencies compare exactly equal as floats; in every other
        // case it is disabled.
        const bool sines = settings.generators[0].waveform == 1 && settings.generators[1].waveform == 1;
        if (sines && settings.demoGeneration != 0 &&
            settings.generators[0].frequency == settings.generators[1].frequency) {
            setButtonSelected(phase, false);
        } else {
            setButtonDisabled(phase);
        }
    }
}

void DemoMenu::updateGenerator(int32_t generator, bool available)
{
    const DemoGenerator& values = demo().generators[generator];
    // The four rows after the waveform row are read as amplitude, frequency, offset and duty. This
    // depends on the enum keeping the A and B blocks in that order.
    const int32_t first = generator == 0 ? WaveformARow : WaveformBRow;
    Button* waveform = _buttons[first];
    Button* amplitude = _buttons[first + 1];
    Button* frequency = _buttons[first + 2];
    Button* offset = _buttons[first + 3];
    Button* duty = _buttons[first + 4];
    // If any of the five buttons is missing, nothing is updated, not even the titles.
    if (waveform == nullptr || amplitude == nullptr || frequency == nullptr || offset == nullptr || duty == nullptr) {
        return;
    }
    // Titles are written before the availability check, so disabled buttons still show the stored
    // values.
    waveform->setTitleText(getWaveformTitle(values.waveform));
    amplitude->setTitleText(formatWithPrefix(2, values.amplitude) + "V");
    frequency->setTitleText(formatWithPrefix(2, values.frequency) + "Hz");
    offset->setTitleText(formatWithPrefix(2, values.offset) + "V");
    duty->setTitleText(formatFixed(2, values.duty));

    // An unavailable generator has all five buttons disabled, its waveform button included.
    if (!available) {
        for (Button* button : {waveform, amplitude, frequency, offset, duty}) {
            setButtonDisabled(button);
        }
        return;
    }
    // Channel A's waveform button keeps the look it was made with; B's comes back with the second generation.
    if (generator == 1) {
        setButtonSelected(waveform, false);
    }
    // Waveform 0 is NONE, and with it amplitude, frequency and offset are disabled.
    const bool running = values.waveform != 0;
    for (Button* button : {amplitude, frequency, offset}) {
        if (running) {
            setButtonSelected(button, false);
        } else {
            setButtonDisabled(button);
        }
    }
    // Only a square wave has a duty cycle.
    if (running && values.waveform == 2) {
        setButtonSelected(duty, false);
    } else {
        setButtonDisabled(duty);
    }
}

void DemoMenu::buttonAction(RowId row, Phase phase)
{
    // Only the end of a touch opens a picker; the began, moved and cancelled phases are ignored.
    if (phase != Phase::ENDED) {
        return;
    }
    switch (row) {
    case HardwareRow:
        // The hardware and phase pickers do not use the generator, so the current _generatorIndex
        // is passed along unchanged.
        openPicker(HardwarePicker, _generatorIndex);
        break;
    case PhaseRow:
        openPicker(PhasePicker, _generatorIndex);
        break;
    case WaveformARow:
    case AmplitudeARow:
    case FrequencyARow:
    case OffsetARow:
    case DutyCycleARow:
        // The picker type comes from the row's offset within its block. For example, AmplitudeARow
        // 3 minus WaveformARow 2 is 1, which gives AmplitudePicker 3. For B, FrequencyBRow 10
        // minus WaveformBRow 8 gives FrequencyPicker 4.
        openPicker(static_cast<PickerType>(WaveformPicker + (row - WaveformARow)), 0);
        break;
    case WaveformBRow:
    case AmplitudeBRow:
    case FrequencyBRow:
    case OffsetBRow:
    case DutyCycleBRow:
        openPicker(static_cast<PickerType>(WaveformPicker + (row - WaveformBRow)), 1);
        break;
    default:
        break;
    }
}

void DemoMenu::openPicker(PickerType type, int32_t generator)
{
    // Both members are set before currentRows() is evaluated and before the picker opens. The
    // picker's column, row and title queries, and the starting rows, all depend on them.
    _demoPickerType = type;
    _generatorIndex = generator;
    menus::openPicker(this, this, currentRows(), "demo generator");
    setNeedsUpdate();
}

uint8_t DemoMenu::getDemoGeneration() const
{
    return demo().demoGeneration;
}

void DemoMenu::setDemoGeneration(uint8_t generation)
{
    menus::editScopeState([generation](ScopeState& state) { state.demo.demoGeneration = generation; });
}

uint8_t DemoMenu::getWaveform(int32_t generator) const
{
    const DemoGenerator* values = generatorAt(generator);
    return values != nullptr ? values->waveform : 0;
}

void DemoMenu::setWaveform(int32_t generator, uint8_t waveform)
{
    if (DemoGenerator* values = generatorAt(generator)) {
        // The lambda ignores its ScopeState argument and writes through the pointer it captured
        // from generatorAt. The same pattern is used by the other per-generator setters.
        menus::editScopeState([values, waveform](ScopeState&) { values->waveform = waveform; });
    }
}

float DemoMenu::getAmplitude(int32_t generator) const
{
    const DemoGenerator* values = generatorAt(generator);
    return values != nullptr ? values->amplitude : 0.0f;
}

void DemoMenu::setAmplitude(int32_t generator, float amplitude)
{
    if (DemoGenerator* values = generatorAt(generator)) {
        menus::editScopeState([values, amplitude](ScopeState&) { values->amplitude = amplitude; });
    }
}

float DemoMenu::getFrequency(int32_t generator) const
{
    const DemoGenerator* values = generatorAt(generator);
    return values != nullptr ? values->frequency : 0.0f;
}

void DemoMenu::setFrequency(int32_t generator, float frequency)
{
    if (DemoGenerator* values = generatorAt(generator)) {
        menus::editScopeState([values, frequency](ScopeState&) { values->frequency = frequency; });
    }
}

float DemoMenu::getOffset(int32_t generator) const
{
    const DemoGenerator* values = generatorAt(generator);
    return values != nullptr ? values->offset : 0.0f;
}

void DemoMenu::setOffset(int32_t generator, float offset)
{
    if (DemoGenerator* values = generatorAt(generator)) {
        menus::editScopeState([values, offset](ScopeState&) { values->offset = offset; });
    }
}

float DemoMenu::getDutyCycle(int32_t generator) const
{
    const DemoGenerator* values = generatorAt(generator);
    return values != nullptr ? values->duty : 0.0f;
}

void DemoMenu::setDutyCycle(int32_t generator, float dutyCycle)
{
    if (DemoGenerator* values = generatorAt(generator)) {
        // For example, 1.5 is stored as 1.0 and -0.2 as 0.0.
        const float clamped = std::clamp(dutyCycle, 0.0f, 1.0f);
        menus::editScopeState([values, clamped](ScopeState&) { values->duty = clamped; });
    }
}

uint8_t DemoMenu::getPhase() const
{
    return demo().phaseIndex;
}

void DemoMenu::setPhase(uint8_t phase)
{
    menus::editScopeState([phase](ScopeState& state) { state.demo.phaseIndex = phase; });
}

std::string DemoMenu::getModelTitle(uint8_t generation)
{
    // Only generations 0 and 1 have model names; any other value shows "?".
    switch (generation) {
    case 0:
        return "Qelt-K1";
    case 1:
        return "Qelt-K2";
    default:
        return "?";
    }
}

std::string DemoMenu::getWaveformTitle(uint8_t waveform)
{
    static const char* const titles[] = {"NONE", "SINE", "SQUARE", "TRIANGLE", "SAWTOOTH"};
    // Indices 0 to 4 name a waveform; anything above shows UNKNOWN.
    return waveform <= 4 ? titles[waveform] : "UNKNOWN";
}

std::string DemoMenu::getPhaseTitle(uint8_t phase)
{
    // Phases come in 45-degree steps, so index 3 shows "135°" and 7 shows "315°". An index above 7
    // shows "?".
    return phase <= 7 ? std::to_string(45 * phase) + "\u00B0" : "?";
}
