// The value picker of the trigger menu: delay and holdoff in ns to s, the level at the probe tip in nV to V.
#include "app/menus/TriggerMenu.h"

#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuSupport.h"
#include "app/menus/UnitValuePicker.h"

namespace {

// Every value picker reads state through this accessor, which gives the shared settings of the one
// ScopeState instance.
CommonSettings& common()
{
    return ScopeState::getInstance()->common;
}

// Returns null for NoPicker and any unknown type, so the picker then shows no columns, no rows and
// "UNKNOWN" titles.
const UnitValuePicker* pickerCodec(int32_t type)
{
    switch (type) {
    case TriggerMenu::DelayPicker:
    case TriggerMenu::HoldoffPicker:
        return &UnitValuePicker::time();
    case TriggerMenu::LevelPicker:
        return &UnitValuePicker::level();
    default:
        return nullptr;
    }
}

} // namespace

void TriggerMenu::openValuePicker(PickerType type)
{
    // Set before the picker opens, because the picker's data-source callbacks choose their codec
    // from this field.
    _triggerPickerType = type;
    float value = 0.0f;
    switch (type) {
    case DelayPicker:
        value = common().triggerDelay;
        break;
    case HoldoffPicker:
        value = common().triggerHoldoff;
        break;
    // LevelPicker and any other type land here.
    default:
        // The level is dialled at the probe tip.
        value = getTriggerLevel() * getProbeFactor();
        break;
    }
    // The menu is both the picker's data source and its delegate.
    PickerViewMenu* picker = menus::openPicker(this, this, {}, "trigger value");
    if (picker != nullptr) {
        selectRowsForValue(picker, value);
    }
    setNeedsUpdate();
}

void TriggerMenu::selectRowsForValue(PickerViewMenu* picker, float value)
{
    if (picker == nullptr) {
        return;
    }
    // The time codec's rows serve the level too: both are signed, with four units and the plain
    // unit last, which is all rowsForValue depends on.
    const UnitValuePicker::Rows rows = UnitValuePicker::time().rowsForValue(value);
    picker->selectRows({rows.begin(), rows.end()});
}

uint32_t TriggerMenu::numberOfColumns()
{
    return pickerCodec(_triggerPickerType) != nullptr ? UnitValuePicker::columnCount : 0;
}

uint32_t TriggerMenu::numberOfRows(uint32_t column)
{
    const UnitValuePicker* codec = pickerCodec(_triggerPickerType);
    return codec != nullptr ? codec->numberOfRows(column) : 0;
}

std::string TriggerMenu::titleForRow(uint32_t column, uint32_t row)
{
    const UnitValuePicker* codec = pickerCodec(_triggerPickerType);
    return codec != nullptr ? codec->titleForRow(column, row) : "UNKNOWN";
}

void TriggerMenu::didChangeSelection(PickerViewMenu* picker)
{
    if (picker == nullptr) {
        return;
    }
    const UnitValuePicker* codec = pickerCodec(_triggerPickerType);
    float value = 0.0f;
    // Fewer than four selected rows, or no codec, leaves the settings untouched and only refreshes
    // the menu.
    if (codec == nullptr || !codec->valueForRows(picker->getSelectedRows(), value)) {
        setNeedsUpdate();
        return;
    }
    switch (_triggerPickerType) {
    case DelayPicker:
        menus::editScopeState([value](ScopeState& state) { state.common.triggerDelay = value; });
        break;
    case HoldoffPicker:
        menus::editScopeState([value](ScopeState& state) { state.common.triggerHoldoff = value; });
        break;
    default:
        // Stored at the channel input; a source above 1 has no level to store.
        if (const uint8_t source = common().triggerSource; source <= 1) {
            // Dialled at the probe tip, stored at the input: 1 V dialled with a 10x probe stores
            // 0.1 V.
            const float level = value / getProbeFactor();
            menus::editScopeState(
                [source, level](ScopeState& state) { state.common.analogTriggers[source].triggerLevel = level; });
        }
        break;
    }
    menus::requestReconfigure(true, false);
    setNeedsUpdate();
}
