// The configuration slots of the settings menu: slot names, SAVE with its naming, LOAD and RESET CONFIG through
// the settings store, and what the device control object is asked afterwards.
#include "app/menus/SettingsMenu.h"

#include "../shell/MenuStage.h"
#include "support/RecordingControl.h"

#include "app/shell/LabelInputMenu.h"

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using engine::Size;

// Fixture that saves the common settings, graticule flags and config names, then sets known values
// and wires in a recording control object. Teardown restores those values, marks the device
// disconnected and clears the traces under the state lock.
class ConfigSlots : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        savedCommon = state->common;
        savedGraticule = state->graticuleFlags;
        savedNames = state->configNames;
        state->common = CommonSettings::factoryDefaults();
        // 31 is the graticule value that RESET CONFIG is later expected to give.
        state->graticuleFlags = 31;
        state->configNames = {"CONFIG 1", "CONFIG 2", "CONFIG 3"};
        MenuController::getInstance()->setAcquisitionControl(&control);
    }

    void TearDown() override
    {
        state->common = savedCommon;
        state->graticuleFlags = savedGraticule;
        state->configNames = savedNames;
        state->connected.store(0);
        // Clearing the traces is wrapped in lock and unlock, the same way putTrace adds a frame.
        state->lockState();
        state->resetTraces();
        state->unlockState();
        MenuStage::TearDown();
    }

    // Builds a settings menu outside the controller with a fixed font, margins and a 600-unit
    // height, then visits it once so that its layout and labels exist.
    SettingsMenu* build()
    {
        SettingsMenu* menu = SettingsMenu::create();
        scene->addChild(menu);
        menu->setFontSize(16.0f);
        menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setContentSize(Size(menu->getMenuWidth(), 600.0f));
        menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
        return menu;
    }

    // Adds a frame to trace A so that a test can check whether an action cleared the traces.
    void putTrace()
    {
        state->lockState();
        state->traceA.frames.push_back({1.0f, 2.0f});
        state->unlockState();
    }

    // Used as the menu factory; it returns a settings menu whatever the type code.
    static MenuLayer* createSettings(int32_t) { return SettingsMenu::create(); }

    RecordingControl control;
    CommonSettings savedCommon;
    int32_t savedGraticule = 31;
    std::vector<std::string> savedNames;
};

TEST_F(ConfigSlots, NamesOfSlots)
{
    struct Get
    {
        int32_t slot;
        const char* name;
    };
    state->configNames = {"Bench", "CONFIG 2"};
    for (const Get& g : {Get{-1, "??"}, Get{0, "CONFIG 0"}, Get{1, "Bench"}, Get{2, "CONFIG 2"}, Get{3, "UNKNOWN 3"}}) {
        SCOPED_TRACE(g.slot);
        EXPECT_EQ(SettingsMenu::getConfigName(g.slot), g.name);
    }

    struct Set
    {
        const char* name;
        const char* text;
        int32_t slot;
        std::vector<std::string> after;
    };
    // Slot 0 and negative slots are ignored, and empty text restores "CONFIG n". A slot one past
    // the list appends; a slot further out changes nothing.
    const Set sets[] = {
        {"slot 0 is never named", "x", 0, {"Bench", "CONFIG 2"}},
        {"negative slot", "x", -2, {"Bench", "CONFIG 2"}},
        {"rename", "Probe test", 2, {"Bench", "Probe test"}},
        {"empty text takes the default", "", 1, {"CONFIG 1", "CONFIG 2"}},
        {"the next slot is appended", "Third", 3, {"Bench", "CONFIG 2", "Third"}},
        {"a gap is not filled", "Fourth", 4, {"Bench", "CONFIG 2"}},
    };
    for (const Set& s : sets) {
        SCOPED_TRACE(s.name);
        // Each case starts again from the same two names.
        state->configNames = {"Bench", "CONFIG 2"};
        SettingsMenu::setConfigName(s.text, s.slot);
        EXPECT_EQ(state->configNames, s.after);
    }

    // The labels show the names with a colon; a slot without an entry reads UNKNOWN.
    state->configNames = {"Bench", "CONFIG 2"};
    SettingsMenu* menu = build();
    // Each slot label is its name followed by a colon.
    EXPECT_EQ(menu->getSlotLabel(1)->getString(), "Bench:");
    EXPECT_EQ(menu->getSlotLabel(2)->getString(), "CONFIG 2:");
    EXPECT_EQ(menu->getSlotLabel(3)->getString(), "UNKNOWN 3:");
}

TEST_F(ConfigSlots, SaveThenLoadRestoresTheSlotAndRestartsTheDemo)
{
    SettingsMenu* menu = build();
    state->graticuleFlags = 5;
    state->common.output1kHz = 1;
    putTrace();
    // SAVE on slot 2 with phase 2 clears the traces and leaves zero-based rename index 1. It sends
    // no request.
    menu->onTouch(menu->getSaveButton(2), 2);
    EXPECT_TRUE(state->traceA.frames.empty());
    EXPECT_EQ(menu->getRenameSlotIndex(), 1u);
    EXPECT_TRUE(control.calls.empty());

    state->graticuleFlags = 7;
    state->common.output1kHz = 0;
    putTrace();
    // LOAD brings back the graticule flags and the 1 kHz output saved with slot 2 and clears the
    // traces again.
    menu->onTouch(menu->getLoadButton(2), 2);
    EXPECT_EQ(state->graticuleFlags, 5);
    EXPECT_EQ(state->common.output1kHz, 1);
    EXPECT_TRUE(state->traceA.frames.empty());
    // Without a device the demo device is identified again.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"state 3"}));

    // With a device connected the loaded settings are sent to it instead.
    control.calls.clear();
    // Marks a device as connected, so LOAD sends the settings instead of restarting the demo.
    state->connected.store(1);
    state->graticuleFlags = 7;
    menu->onTouch(menu->getLoadButton(2), 2);
    EXPECT_EQ(state->graticuleFlags, 5);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"reconfigure 11"}));

    // RESET CONFIG: factory defaults, traces cleared, the same requests; nothing is saved.
    for (uint8_t connected : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(static_cast<int>(connected));
        control.calls.clear();
        state->connected.store(connected);
        state->common.output1kHz = 1;
        putTrace();
        // RESET CONFIG brings back graticule 31 and output off, then makes the same request LOAD
        // would for the connection state.
        menu->onTouch(menu->getResetButton(), 2);
        EXPECT_EQ(state->graticuleFlags, 31);
        EXPECT_EQ(state->common.output1kHz, 0);
        EXPECT_TRUE(state->traceA.frames.empty());
        EXPECT_EQ(control.calls, (std::vector<std::string>{connected != 0 ? "reconfigure 11" : "state 3"}));
    }
    // No control object: nothing to ask, and nothing breaks.
    MenuController::getInstance()->setAcquisitionControl(nullptr);
    // With no control object, LOAD still applies the saved graticule flags.
    menu->onTouch(menu->getLoadButton(2), 2);
    EXPECT_EQ(state->graticuleFlags, 5);
}

TEST_F(ConfigSlots, NamingFollowsTheSave)
{
    SettingsMenu* menu = build();
    menu->onTouch(menu->getSaveButton(2), 2);
    // An empty name falls back to "CONFIG 2", and the rename index goes back to noSlot.
    menu->finishRename("");
    EXPECT_EQ(state->configNames[1], "CONFIG 2");
    EXPECT_EQ(menu->getRenameSlotIndex(), SettingsMenu::noSlot);

    menu->onTouch(menu->getSaveButton(1), 2);
    menu->finishRename("Bench setup");
    EXPECT_EQ(state->configNames[0], "Bench setup");
    // A second finish without a new SAVE stores nothing.
    menu->finishRename("Other");
    EXPECT_EQ(state->configNames[0], "Bench setup");
    // The menu is visited again so that the slot label picks up the new name.
    menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    EXPECT_EQ(menu->getSlotLabel(1)->getString(), "Bench setup:");

    // The names reached the store.
    state->configNames = {"x", "y", "z"};
    // Reading the names back from the store replaces the placeholder list, showing that the
    // renames were written there.
    ASSERT_TRUE(state->loadConfigurationNames());
    EXPECT_EQ(state->configNames[0], "Bench setup");
    EXPECT_EQ(state->configNames[1], "CONFIG 2");

    // A slot without an entry in the names takes no name.
    state->configNames = {"A", "B"};
    // Slot 3 has no entry in a two-name list, and finishing the rename leaves the list unchanged.
    menu->onTouch(menu->getSaveButton(3), 2);
    menu->finishRename("Gone");
    EXPECT_EQ(state->configNames, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ConfigSlots, SaveAsksForTheNameInTheTextEntry)
{
    MenuController* controller = MenuController::getInstance();
    controller->setParentNode(scene);
    controller->setMenuFactory(createSettings);
    // Opens type 6 through the controller so that SAVE can push its text entry onto the
    // controller's stack.
    controller->showMenu(6, engine::Rect(800.0f, 0.0f, 75.0f, 75.0f));
    ASSERT_EQ(controller->getMenus().size(), 1u);
    auto* menu = dynamic_cast<SettingsMenu*>(controller->getMenus().front());
    ASSERT_NE(menu, nullptr);

    // SAVE on slot 3 adds a second menu: a text entry filled with the slot's current name, "CONFIG
    // 3".
    menu->onTouch(menu->getSaveButton(3), 2);
    ASSERT_EQ(controller->getMenus().size(), 2u);
    auto* entry = dynamic_cast<LabelInputMenu*>(controller->getMenus().back());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getTitle(), "CONFIG NAME:");
    EXPECT_EQ(entry->getText(), "CONFIG 3");
    EXPECT_EQ(entry->getPlaceholder(), "Enter config name");
    EXPECT_FLOAT_EQ(entry->getPositionY(), 640.0f);

    // Closing the entry names the slot.
    entry->setText("Scope probe");
    // Hiding the entry takes a short time; after 0.2 s the stack is back to one menu, slot 3 is
    // named, and the rename index is cleared.
    controller->hideTopMenu(false);
    advance(0.2f);
    EXPECT_EQ(controller->getMenus().size(), 1u);
    EXPECT_EQ(state->configNames[2], "Scope probe");
    EXPECT_EQ(menu->getRenameSlotIndex(), SettingsMenu::noSlot);
}

} // namespace
