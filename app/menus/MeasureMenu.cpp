/*
 * Shows one row per measurement slot, with a kind button and a channel button whose titles come
 * from the slot settings in the shared scope state. A touch opens a PickerViewMenu for which this
 * menu is both data source and delegate. _pickerTarget records which slot and which field the
 * picker edits, and numberOfRows, titleForRow and didChangeSelection all answer from it. Kind rows
 * follow rowKinds, with row 0 as None; rowToKind and kindToRow translate between rows and stored
 * kinds. Writes go through setSlotKind and setSlotChannel under the state mutex, then
 * setNeedsUpdate redraws.
 */
#include "app/menus/MeasureMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuTexts.h"
#include "app/shell/MenuController.h"

#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <new>
#include <string>
#include <vector>

using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

using StateLock = PollingLockGuard<std::mutex>;

ScopeState* state()
{
    return ScopeState::getInstance();
}

// Valid slots are 0-5.
bool validSlot(int32_t slot)
{
    return slot >= 0 && slot < MeasureMenu::slotCount;
}

// Names of kinds 0-14; kinds 15-29 reuse them with the betweenCursors suffix.
const char* const kindNames[15] = {
    "Period",          "Frequency",    "Rise Time", "Fall Time", "Duty Cycle (+)", "Duty Cycle (-)", "Pulse Width (+)",
    "Pulse Width (-)", "Peak To Peak", "Max",       "Min",       "Mean",           "Cycle Mean",     "RMS",
    "Cycle RMS",
};

// Codes 15-29 are the same measurements taken between the vertical cursors: a blank, a bar, the left-right arrow
// in its text presentation, and a bar.
const char* const betweenCursors = " |\u2194\uFE0E|";

// The kinds of rows 1-30 of the kind picker, in the order the picker lists them.
const int8_t rowKinds[30] = {10, 9,  11, 8,  13, 4,  5,  6,  7,  12, 14, 1,  0,  2,  3,
                             25, 24, 26, 23, 28, 19, 20, 21, 22, 27, 29, 16, 15, 17, 18};

} // namespace

MeasureMenu* MeasureMenu::create()
{
    auto* menu = new (std::nothrow) MeasureMenu();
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

bool MeasureMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // One listener serves all twelve buttons; onButtonTouch tells them apart by the sender.
    auto listener = [this](engine::Ref* sender, Widget::TouchEventType type) {
        onButtonTouch(sender, static_cast<int32_t>(type));
    };
    for (SlotRow& slot : _slots) {
        slot.row = keep(createRowLayout());
        addToContent(slot.row);
        // "NONE" and "A" are only the first titles; updateMenu replaces them from the state.
        slot.kind = keep(createButton("NONE", _fontSize));
        slot.kind->addTouchEventListener(listener);
        slot.channel = keep(createButton("A", _fontSize));
        slot.channel->addTouchEventListener(listener);
        slot.row->addChild(slot.kind);
        slot.row->addChild(slot.channel);
    }
    return true;
}

float MeasureMenu::getMenuWidth()
{
    return menus::menuWidth(state()->screenLayout.load(), 0.65f, 0.4f, 0.35f, 336.0f);
}

void MeasureMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    for (SlotRow& slot : _slots) {
        if (slot.row != layout) {
            continue;
        }
        const float w = getContentSize().width - _margin.left - _margin.right;
        // The kind button is as wide as 21 bold X's, and the channel button takes the rest minus
        // one gap; for w 300, wK 200 and spacing 10 that is 90.
        const float wK = createBoldLabel(std::string(21, 'X'), _fontSize)->getContentSize().width;
        setWidgetWidth(slot.kind, wK);
        setWidgetWidth(slot.channel, w - (_itemSpacing + wK));
    }
}

void MeasureMenu::layoutMenu()
{
    MenuLayer::layoutMenu();
}

void MeasureMenu::updateMenu()
{
    MenuLayer::updateMenu();
    for (int32_t i = 0; i < slotCount; ++i) {
        if (_slots[i].kind != nullptr) {
            _slots[i].kind->setTitleText(getMeasurementName(getSlotKind(i)));
            // These buttons never keep a chosen look, since they only open pickers.
            setButtonSelected(_slots[i].kind, false);
        }
    }
    for (int32_t i = 0; i < slotCount; ++i) {
        if (_slots[i].channel != nullptr) {
            _slots[i].channel->setTitleText(shortenTitle(getChannelName(getSlotChannel(i))));
            setButtonSelected(_slots[i].channel, false);
        }
    }
}

Button* MeasureMenu::getKindButton(int32_t slot) const
{
    return validSlot(slot) ? _slots[slot].kind : nullptr;
}

Button* MeasureMenu::getChannelButton(int32_t slot) const
{
    return validSlot(slot) ? _slots[slot].channel : nullptr;
}

void MeasureMenu::onButtonTouch(engine::Ref* sender, int32_t phase)
{
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED) || sender == nullptr) {
        return;
    }
    // The target encodes slot and field: the kind button of slot index i gives i+1, and its
    // channel button gives i+1+slotCount, so slot index 2's channel gives 9.
    for (int32_t i = 0; i < slotCount; ++i) {
        if (_slots[i].kind == sender) {
            openPicker(i + 1);
            return;
        }
        if (_slots[i].channel == sender) {
            openPicker(i + 1 + slotCount);
            return;
        }
    }
}

void MeasureMenu::openPicker(int32_t target)
{
    // Set before the picker exists, because the picker asks numberOfColumns, numberOfRows and
    // titleForRow, which answer from it.
    _pickerTarget = target;
    PickerViewMenu* picker = PickerViewMenu::create();
    if (picker == nullptr) {
        return;
    }
    picker->setDataSource(this);
    picker->setDelegate(this);
    MenuController::getInstance()->addMenu(picker, engine::Rect::ZERO, false);
    // The preselected row is the slot's kind through kindToRow (0, None, for an unlisted kind), or
    // the channel index 0 or 1 used directly as the row.
    if (target <= slotCount) {
        picker->selectRows({kindToRow(getSlotKind(target - 1))});
    } else {
        picker->selectRows({getSlotChannel(target - 1 - slotCount)});
    }
    setNeedsUpdate();
}

uint32_t MeasureMenu::numberOfColumns()
{
    // One column while a slot field is targeted, none otherwise.
    return _pickerTarget >= 1 && _pickerTarget <= 2 * slotCount ? 1 : 0;
}

uint32_t MeasureMenu::numberOfRows(uint32_t)
{
    if (_pickerTarget >= 1 && _pickerTarget <= slotCount) {
        return kindRowCount;
    }
    if (_pickerTarget > slotCount && _pickerTarget <= 2 * slotCount) {
        // Two channel rows: channel 0 and channel 1.
        return 2;
    }
    return 0;
}

std::string MeasureMenu::titleForRow(uint32_t, uint32_t row)
{
    if (_pickerTarget >= 1 && _pickerTarget <= slotCount) {
        return getMeasurementName(rowToKind(row));
    }
    if (_pickerTarget > slotCount && _pickerTarget <= 2 * slotCount) {
        // Channel rows use the longer picker shortening (22, 10) rather than the button shortening
        // (8, 3).
        return shortenPickerTitle(getChannelName(static_cast<int32_t>(row)));
    }
    return "UNKNOWN";
}

void MeasureMenu::didChangeSelection(PickerViewMenu* picker)
{
    // A null picker yields no rows, so nothing is stored, but the menu still redraws.
    const std::vector<uint32_t> rows = picker != nullptr ? picker->getSelectedRows() : std::vector<uint32_t>();
    if (!rows.empty()) {
        if (_pickerTarget >= 1 && _pickerTarget <= slotCount) {
            setSlotKind(_pickerTarget - 1, rowToKind(rows[0]));
        } else if (_pickerTarget > slotCount && _pickerTarget <= 2 * slotCount) {
            // A row past 1 falls back to channel 0.
            setSlotChannel(_pickerTarget - 1 - slotCount, rows[0] <= 1 ? static_cast<uint8_t>(rows[0]) : 0);
        }
    }
    setNeedsUpdate();
}

std::string MeasureMenu::getMeasurementName(int32_t kind)
{
    if (kind == -1) {
        return "None";
    }
    if (kind >= 0 && kind < 15) {
        return kindNames[kind];
    }
    if (kind >= 15 && kind < 30) {
        // Kind 16, for example, gives "Frequency" followed by the suffix.
        return std::string(kindNames[kind - 15]) + betweenCursors;
    }
    return "????";
}

int32_t MeasureMenu::rowToKind(uint32_t row)
{
    // Row 0 and rows above 30 give -1 (None); row r otherwise reads rowKinds[r - 1].
    return row >= 1 && row <= 30 ? rowKinds[row - 1] : -1;
}

uint32_t MeasureMenu::kindToRow(int32_t kind)
{
    // A linear search; -1 and any kind missing from the table give row 0, the None row.
    for (uint32_t row = 1; row <= 30; ++row) {
        if (rowKinds[row - 1] == kind) {
            return row;
        }
    }
    return 0;
}

std::string MeasureMenu::getChannelName(int32_t channel)
{
    if (channel != 0 && channel != 1) {
        return {};
    }
    // Only channels 0 and 1 exist here; any other value gives an empty name.
    const AnalogChannelSettings& settings = channel == 0 ? state()->channelA : state()->channelB;
    const std::string label = menutexts::readLabel(settings.label, sizeof(settings.label));
    // An empty label falls back to "CH A" or "CH B".
    return label.empty() ? std::string("CH ") + static_cast<char>('A' + channel) : label;
}

std::string MeasureMenu::shortenTitle(const std::string& text)
{
    return menutexts::shortenMiddle(text, 8, 3);
}

std::string MeasureMenu::shortenPickerTitle(const std::string& text)
{
    return menutexts::shortenMiddle(text, 22, 10);
}

int32_t MeasureMenu::getSlotKind(int32_t slot)
{
    // An invalid slot reads as -1, which getMeasurementName shows as "None".
    return validSlot(slot) ? state()->common.measurementSlots[slot].kind : -1;
}

void MeasureMenu::setSlotKind(int32_t slot, int32_t kind)
{
    if (validSlot(slot)) {
        StateLock lock(state()->stateMutex);
        // Stored as int8_t; the kinds -1 to 29 fit.
        state()->common.measurementSlots[slot].kind = static_cast<int8_t>(kind);
    }
}

uint8_t MeasureMenu::getSlotChannel(int32_t slot)
{
    return validSlot(slot) ? state()->common.measurementSlots[slot].channel : 0;
}

void MeasureMenu::setSlotChannel(int32_t slot, uint8_t channel)
{
    if (validSlot(slot)) {
        StateLock lock(state()->stateMutex);
        // A channel above 1 is stored as 0, a second guard after the one in didChangeSelection.
        state()->common.measurementSlots[slot].channel = channel <= 1 ? channel : 0;
    }
}
