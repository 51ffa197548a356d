// The configuration slots of the settings menu: SAVE with its naming, LOAD, RESET CONFIG and the slot names.
#include "app/menus/SettingsMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/ScopeState.h"
#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"

namespace {

// After the settings changed under the device: without a device the demo is identified again (it takes its model
// from the loaded settings); a connected device must be sent the loaded configuration, or it would go on
// acquiring with the old coupling, trigger and 1 kHz output while the screen shows the new ones.
void applyLoadedSettings(bool wasConnected)
{
    if (wasConnected) {
        menus::requestReconfigure(true, true);
    } else {
        menus::setAcquisitionState(3);
    }
}

} // namespace

std::string SettingsMenu::getConfigName(int32_t slot)
{
    if (slot < 0) {
        return "??";
    }
    if (slot == 0) {
        return "CONFIG 0";
    }
    const std::vector<std::string>& names = ScopeState::getInstance()->configNames;
    if (static_cast<size_t>(slot) > names.size()) {
        return "UNKNOWN " + std::to_string(slot);
    }
    return names[static_cast<size_t>(slot) - 1];
}

void SettingsMenu::setConfigName(const std::string& text, int32_t slot)
{
    if (slot <= 0) {
        return;
    }
    const std::string name = text.empty() ? "CONFIG " + std::to_string(slot) : text;
    std::vector<std::string>& names = ScopeState::getInstance()->configNames;
    const auto n = static_cast<size_t>(slot);
    if (names.size() >= n) {
        names[n - 1] = name;
    } else if (names.size() == n - 1) {
        names.push_back(name);
    }
}

void SettingsMenu::saveConfigurationSlot(int32_t slot)
{
    ScopeState* s = ScopeState::getInstance();
    s->lockState();
    s->saveConfiguration(slot);
    s->resetTraces();
    s->unlockState();
}

void SettingsMenu::loadConfigurationSlot(int32_t slot)
{
    ScopeState* s = ScopeState::getInstance();
    s->lockState();
    s->loadConfiguration(slot);
    s->resetTraces();
    const bool connected = s->connected.load() != 0;
    s->unlockState();
    // Outside the lock: the control object takes its own lock, which the device side holds while it waits for ours.
    applyLoadedSettings(connected);
}

void SettingsMenu::resetConfiguration()
{
    ScopeState* s = ScopeState::getInstance();
    s->lockState();
    s->resetToDefaults();
    s->resetTraces();
    const bool connected = s->connected.load() != 0;
    s->unlockState();
    applyLoadedSettings(connected);
}

void SettingsMenu::finishRename(const std::string& text)
{
    ScopeState* s = ScopeState::getInstance();
    if (_renameSlotIndex != noSlot && _renameSlotIndex < s->configNames.size()) {
        setConfigName(text, static_cast<int32_t>(_renameSlotIndex) + 1);
        s->saveConfigurationNames();
        setNeedsUpdate();
    }
    _renameSlotIndex = noSlot;
}

void SettingsMenu::labelInputMenuDidFinish(LabelInputMenu* menu)
{
    finishRename(menu != nullptr ? menu->getText() : std::string());
}

void SettingsMenu::openNameEntry(int32_t slot)
{
    if (menus::openTextEntry(this, getConfigName(slot), "CONFIG NAME:", "Enter config name") == nullptr) {
        // The configuration is saved already; it keeps its name.
        engine::log("SettingsMenu::saveConfigurationSlot: no text entry for the name of slot %d", slot);
        _renameSlotIndex = noSlot;
    }
}
