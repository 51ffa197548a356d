// The pickers of the demo generator menu: model, waveform and phase lists, and the value wheels of amplitude,
// frequency, offset and duty cycle.
#include "app/menus/DemoMenu.h"

#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuSupport.h"

#include <cmath>

namespace {

const UnitValuePicker* valueCodec(int32_t type)
{
    // Amplitude, frequency and offset use the shared UnitValuePicker wheels. Duty cycle and the
    // list pickers get null, which sends callers to their own branches.
    switch (type) {
    case DemoMenu::AmplitudePicker:
        return &UnitValuePicker::magnitude();
    case DemoMenu::FrequencyPicker:
        return &UnitValuePicker::frequency();
    case DemoMenu::OffsetPicker:
        return &UnitValuePicker::voltage();
    default:
        return nullptr;
    }
}

std::vector<uint32_t> toVector(const UnitValuePicker::Rows& rows)
{
    // Converts the fixed-size rows into the vector form that selectRows and the picker callbacks
    // use.
    return {rows.begin(), rows.end()};
}

bool accessoryConnected()
{
    // A nonzero connected flag means an accessory is attached. The read is relaxed, so it orders
    // nothing else.
    return ScopeState::getInstance()->connected.load(std::memory_order_relaxed) != 0;
}

} // namespace

uint32_t DemoMenu::generationToRow(uint8_t generation)
{
    // Only generation 1 maps to row 1; every other value falls to row 0, as rowToGeneration does
    // in reverse.
    return generation == 1 ? 1 : 0;
}

uint8_t DemoMenu::rowToGeneration(uint32_t row)
{
    return row == 1 ? 1 : 0;
}

uint32_t DemoMenu::waveformToRow(uint8_t waveform)
{
    // Waveforms 1 to 4 keep their number as the row, and anything else maps to row 0, which is
    // NONE.
    return (waveform >= 1 && waveform <= 4) ? waveform : 0;
}

uint8_t DemoMenu::rowToWaveform(uint32_t row)
{
    return (row >= 1 && row <= 4) ? static_cast<uint8_t>(row) : 0;
}

uint32_t DemoMenu::phaseToRow(uint8_t phase)
{
    // Phase indices 1 to 7 map to the same row, and every other value maps to row 0, which shows
    // 0°.
    return (phase >= 1 && phase <= 7) ? phase : 0;
}

uint8_t DemoMenu::rowToPhase(uint32_t row)
{
    return (row >= 1 && row <= 7) ? static_cast<uint8_t>(row) : 0;
}

UnitValuePicker::Rows DemoMenu::dutyCycleRows(float dutyCycle)
{
    // The sign is dropped because the first wheel only ever offers "+".
    const float a = std::fabs(dutyCycle);
    // NaN would reach the truncations below, whose result is undefined for it: it shows as zero. The smallest step
    // is compared as stored: 0.01 dialled is the float just below the double 0.01 and must reopen as 0.01.
    if (std::isnan(a) || a < 0.01f) {
        return {0, 0, 0, 0};
    }
    // Values at or above 1.99 show the wheels' maximum of 1.99.
    if (a >= 1.99f) {
        return {0, 1, 9, 9};
    }
    // Adding half a hundredth rounds to the nearest hundredth before the truncations. For example,
    // 0.37 gives s near 0.375, so units 0, tenths trunc(3.75) = 3 and hundredths trunc(0.75 × 10)
    // = 7, giving rows {0, 0, 3, 7}.
    const float s = a + 0.005f;
    const float units = std::trunc(s);
    const float tenths = std::trunc((s - units) * 10.0f);
    const float hundredths = std::trunc((s * 10.0f - std::trunc(s * 10.0f)) * 10.0f);
    return {0, static_cast<uint32_t>(units), static_cast<uint32_t>(tenths), static_cast<uint32_t>(hundredths)};
}

float DemoMenu::dutyCycleForRows(const std::vector<uint32_t>& rows)
{
    // With too few selected rows, the result is 0.
    if (rows.size() < UnitValuePicker::columnCount) {
        return 0.0f;
    }
    // Rows 1 to 3 are units, tenths and hundredths. For example, {0, 0, 4, 2} gives 0.42, while
    // {0, 1, 2, 5} gives 1.25 and is then capped to 1.0.
    const float dialled = static_cast<float>(100 * rows[1] + 10 * rows[2] + rows[3]) / 100.0f;
    // The wheels reach 1.99; a duty cycle is at most the whole period.
    return std::fmin(dialled, 1.0f);
}

void DemoMenu::selectAmplitudeRows(PickerViewMenu* picker, float amplitude)
{
    if (picker != nullptr) {
        // Moves a picker's wheels to a value's rows; a null picker is ignored.
        picker->selectRows(toVector(UnitValuePicker::magnitude().rowsForValue(amplitude)));
    }
}

void DemoMenu::selectFrequencyRows(PickerViewMenu* picker, float frequency)
{
    if (picker != nullptr) {
        picker->selectRows(toVector(UnitValuePicker::frequency().rowsForValue(frequency)));
    }
}

void DemoMenu::selectOffsetRows(PickerViewMenu* picker, float offset)
{
    if (picker != nullptr) {
        picker->selectRows(toVector(UnitValuePicker::voltage().rowsForValue(offset)));
    }
}

void DemoMenu::selectDutyCycleRows(PickerViewMenu* picker, float dutyCycle)
{
    if (picker != nullptr) {
        picker->selectRows(toVector(dutyCycleRows(dutyCycle)));
    }
}

std::vector<uint32_t> DemoMenu::currentRows() const
{
    const DemoSettings& settings = ScopeState::getInstance()->demo;
    // Before any picker has opened, or after a selection has reset the index to -1, a default
    // DemoGenerator supplies the values.
    const bool known = _generatorIndex == 0 || _generatorIndex == 1;
    const DemoGenerator none{};
    const DemoGenerator& values = known ? settings.generators[_generatorIndex] : none;
    switch (_demoPickerType) {
    case HardwarePicker:
        // The hardware and phase pickers read menu-wide settings, not a generator.
        return {generationToRow(settings.demoGeneration)};
    case WaveformPicker:
        return {waveformToRow(values.waveform)};
    case AmplitudePicker:
        return toVector(UnitValuePicker::magnitude().rowsForValue(values.amplitude));
    case FrequencyPicker:
        return toVector(UnitValuePicker::frequency().rowsForValue(values.frequency));
    case OffsetPicker:
        return toVector(UnitValuePicker::voltage().rowsForValue(values.offset));
    case DutyCyclePicker:
        return toVector(dutyCycleRows(values.duty));
    case PhasePicker:
        return {phaseToRow(settings.phaseIndex)};
    default:
        return {};
    }
}

uint32_t DemoMenu::numberOfColumns()
{
    switch (_demoPickerType) {
    case HardwarePicker:
    case WaveformPicker:
    case PhasePicker:
        return 1;
    case AmplitudePicker:
    case FrequencyPicker:
    case OffsetPicker:
    case DutyCyclePicker:
        return UnitValuePicker::columnCount;
    default:
        return 0;
    }
}

uint32_t DemoMenu::numberOfRows(uint32_t column)
{
    // Value-wheel pickers take their row counts from the shared codec. The list pickers have only
    // column 0, while the duty cycle checks its own four columns.
    if (const UnitValuePicker* codec = valueCodec(_demoPickerType)) {
        return codec->numberOfRows(column);
    }
    if (column != 0 && _demoPickerType != DutyCyclePicker) {
        return 0;
    }
    switch (_demoPickerType) {
    case HardwarePicker:
        return 2;
    case WaveformPicker:
        return 5;
    case PhasePicker:
        return 8;
    case DutyCyclePicker: {
        // The duty wheels are "+" (one row), units 0 to 1, tenths 0 to 9 and hundredths 0 to 9;
        // column 4 or above has no rows.
        const uint32_t rows[] = {1, 2, 10, 10};
        return column < 4 ? rows[column] : 0;
    }
    default:
        return 0;
    }
}

std::string DemoMenu::titleForRow(uint32_t column, uint32_t row)
{
    // NoPicker, and any type outside the known range, shows UNKNOWN.
    if (_demoPickerType < HardwarePicker || _demoPickerType > PhasePicker) {
        return "UNKNOWN";
    }
    if (const UnitValuePicker* codec = valueCodec(_demoPickerType)) {
        return codec->titleForRow(column, row);
    }
    if (column > 3) {
        return "--";
    }
    switch (_demoPickerType) {
    case HardwarePicker:
        return getModelTitle(rowToGeneration(row));
    case WaveformPicker:
        return getWaveformTitle(rowToWaveform(row));
    case PhasePicker:
        return getPhaseTitle(rowToPhase(row));
    default:
        break;
    }
    // Duty cycle: "+", then one digit per wheel, the units followed by ".".
    if (column == 0) {
        return row == 0 ? "+" : "--";
    }
    if (row > 9) {
        return "-";
    }
    // For example, column 1 row 1 reads "1." and column 2 row 5 reads "5", so the wheels spell
    // "+1.5" followed by the hundredth.
    return std::to_string(row) + (column == 1 ? "." : "");
}

void DemoMenu::didChangeSelection(PickerViewMenu* picker)
{
    // A null picker yields no rows, so no case acts, but _generatorIndex is still reset below.
    const std::vector<uint32_t> rows = picker != nullptr ? picker->getSelectedRows() : std::vector<uint32_t>{};
    // The pointer stays null unless the index is 0 or 1. The hardware and phase cases never use
    // it.
    DemoGenerator* values = (_generatorIndex == 0 || _generatorIndex == 1)
                                ? &ScopeState::getInstance()->demo.generators[_generatorIndex]
                                : nullptr;
    bool reconfigure = false;
    switch (_demoPickerType) {
    case HardwarePicker:
        if (!rows.empty()) {
            const uint8_t generation = rowToGeneration(rows[0]);
            // Choosing the generation already in use changes nothing and starts no identification.
            if (generation != getDemoGeneration()) {
                setDemoGeneration(generation);
                // The demo device is identified again as the chosen generation; a connected accessory is left as it
                // is (identifying would start it over and clear its traces), and the demo takes the model when it
                // runs again.
                if (!accessoryConnected()) {
                    menus::setAcquisitionState(3);
                }
            }
        }
        break;
    case WaveformPicker:
        if (!rows.empty() && _generatorIndex >= 0) {
            const uint8_t waveform = rowToWaveform(rows[0]);
            if (values != nullptr) {
                menus::editScopeState([values, waveform](ScopeState&) { values->waveform = waveform; });
            }
            reconfigure = true;
        }
        break;
    case AmplitudePicker:
    case FrequencyPicker:
    case OffsetPicker:
    case DutyCyclePicker:
        if (rows.size() >= UnitValuePicker::columnCount && _generatorIndex >= 0) {
            const UnitValuePicker* codec = valueCodec(_demoPickerType);
            float value = 0.0f;
            if (codec != nullptr) {
                // The codec writes its result into value.
                codec->valueForRows(rows, value);
            } else {
                value = dutyCycleForRows(rows);
            }
            if (_demoPickerType == FrequencyPicker) {
                // A 0 Hz generator has no period: the wheels' smallest step stands in for it.
                value = std::fmax(value, UnitValuePicker::frequency().smallestStep());
            }
            if (values != nullptr) {
                // The picker type is copied so the edit uses the type at selection time, not
                // whatever the member holds when the lambda runs.
                const int32_t type = _demoPickerType;
                menus::editScopeState([values, value, type](ScopeState&) {
                    switch (type) {
                    case AmplitudePicker:
                        values->amplitude = value;
                        break;
                    case FrequencyPicker:
                        values->frequency = value;
                        break;
                    case OffsetPicker:
                        values->offset = value;
                        break;
                    // Here the default case is the duty cycle, the only remaining value picker.
                    default:
                        values->duty = value;
                        break;
                    }
                });
            }
            reconfigure = true;
        }
        break;
    case PhasePicker:
        if (!rows.empty()) {
            setPhase(rowToPhase(rows[0]));
            reconfigure = true;
        }
        break;
    default:
        break;
    }
    if (reconfigure && !accessoryConnected()) {
        // Old demo traces no longer match the generator: they are dropped. A connected accessory's traces and
        // configuration owe nothing to the demo settings.
        menus::requestReconfigure(true, true);
    }
    // Every selection clears the generator index, so later currentRows calls see default values
    // until openPicker sets the index again.
    _generatorIndex = -1;
    setNeedsUpdate();
}
