// What the instrument menus share: edits of the scope state under its mutex, the requests to the device control
// object, the separator row, and the opening of a value picker above the menu shown last.
#pragma once

#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine::ui {
class ImageView;
} // namespace engine::ui

class LabelInputMenu;
class LabelInputMenuDelegate;
class PickerViewDataSource;
class PickerViewDelegate;
class PickerViewMenu;

namespace menus {

// Runs edit with the scope state locked: the control thread reads the settings while it builds packets.
template <typename Edit> void editScopeState(Edit&& edit)
{
    ScopeState* state = ScopeState::getInstance();
    PollingLockGuard<std::mutex> lock(state->stateMutex);
    edit(*state);
}

// The number of analog channels of the identified device (or the demo), read under the state mutex.
int32_t analogChannelCount();

// Asks the device control object to send the configuration again (resend) and/or drop the stored traces. Without
// a control object (no device side yet) the settings still change and go out with the next configuration.
void requestReconfigure(bool resend, bool clear);
// Moves the control state machine; 3 identifies the device again.
void setAcquisitionState(int32_t state);

// The width of a menu panel: a share of the visible width on the screen layouts 0-2, a fixed width on the others
// (the desktop).
float menuWidth(int32_t screenLayout, float share0, float share1, float share2, float fixedWidth);

// Opens the text-entry menu over the menus, hanging from the top centre of the visible area, with its caption,
// text and placeholder; the delegate hears the edited text when it closes. Null when it cannot be made.
LabelInputMenu* openTextEntry(LabelInputMenuDelegate* delegate, const std::string& text, const char* title,
                              const char* placeholder);

// A separator image two window pixels high; its row gives it its width.
engine::ui::ImageView* createSeparator();

// Opens a picker fed by source and delegate above the menu shown last and selects rows in it. Null (and a log
// line naming what) when the picker cannot be made.
PickerViewMenu* openPicker(PickerViewDataSource* source, PickerViewDelegate* delegate,
                           const std::vector<uint32_t>& rows, const char* what);

} // namespace menus
