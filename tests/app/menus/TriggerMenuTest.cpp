// The trigger menu: what it shows, what each button stores and sends, pattern browsing, the group swap, and the
// value picker for delay, holdoff and level at the probe tip.
#include "app/menus/TriggerMenu.h"

#include "MenuStageWithControl.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Phase = engine::ui::Widget::TouchEventType;
using Calls = std::vector<std::string>;

// Fixture that opens the trigger menu, presses buttons by calling the button handler with the end
// of a touch and then a frame, and reads titles.
class TriggerMenus : public menutest::MenuStageWithControl
{
protected:
    TriggerMenu* openTrigger() { return open<TriggerMenu>(4); }

    void press(TriggerMenu* menu, TriggerMenu::ButtonId button)
    {
        menu->buttonAction(button, Phase::ENDED);
        draw();
    }

    std::string title(TriggerMenu* menu, TriggerMenu::ButtonId button)
    {
        // A row that was not built has no button. It reads as "(none)" so that an expectation
        // fails with a readable title.
        return menu->getButton(button) != nullptr ? menu->getButton(button)->getTitleText() : "(none)";
    }
};

// The factory settings: auto mode, zero delay and holdoff, analog trigger on channel A at 1.00 V,
// rising edge.
TEST_F(TriggerMenus, FactoryDefaultsShowAutoZeroTimesAndARisingOneVoltAnalogTrigger)
{
    TriggerMenu* menu = openTrigger();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::AutoButton)));
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::NormalButton)));
    EXPECT_EQ(title(menu, TriggerMenu::DelayButton), "0.00 s");
    EXPECT_EQ(title(menu, TriggerMenu::HoldoffButton), "0.00 s");
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::RollOnButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::AnalogButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::SourceAButton)));
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::SourceBButton)));
    EXPECT_EQ(title(menu, TriggerMenu::LevelButton), "1.00 V");
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::GroundButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::RisingButton)));
    // With an analog trigger, the combination row is not built, so its button is null.
    EXPECT_EQ(menu->getButton(TriggerMenu::CombinationAButton), nullptr);
    EXPECT_EQ(menu->getContentChildren().size(), 9u);
    // Every row fits the panel.
    for (engine::Node* row : menu->getContentChildren()) {
        EXPECT_LE(row->getContentSize().width, menu->getContentSize().width) << row->getContentSize().width;
    }
    // Opening the menu sends no request.
    EXPECT_TRUE(control.calls.empty());
}

// Which probe factor applies. When not connected, `probe[0]` of the source's channel is used; when
// connected, `probe[1]`. Code 1 means 10x, and any other code gives 1x. The stored level of 0.5 V
// is shown at the tip: 5.00 V at 10x and 500.00 mV at 1x. A source above 1 uses factor 1 and shows
// 0.00 V.
TEST_F(TriggerMenus, ProbeFactorComesFromTheCopyOfTheCurrentMode)
{
    struct Case
    {
        const char* name;
        uint8_t connected;
        uint8_t source;
        uint8_t demoProbe;
        uint8_t deviceProbe;
        float factor;
        const char* levelTitle;
    };
    const Case cases[] = {
        {"demo 1x", 0, 0, 0, 1, 1.0f, "500.00 mV"},
        {"demo 10x", 0, 0, 1, 0, 10.0f, "5.00 V"},
        {"demo unknown code", 0, 0, 2, 1, 1.0f, "500.00 mV"},
        {"connected 10x", 1, 0, 0, 1, 10.0f, "5.00 V"},
        {"connected 1x", 1, 0, 1, 0, 1.0f, "500.00 mV"},
        {"channel B 10x", 0, 1, 1, 0, 10.0f, "5.00 V"},
        {"source above 1", 0, 2, 1, 1, 1.0f, "0.00 V"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, with the level set on both triggers so that whichever trigger is
        // read shows 0.5.
        state->resetToDefaults();
        state->connected.store(c.connected);
        state->common.triggerSource = c.source;
        AnalogChannelSettings& channel = c.source == 1 ? state->channelB : state->channelA;
        channel.probe[0] = c.demoProbe;
        channel.probe[1] = c.deviceProbe;
        state->common.analogTriggers[0].triggerLevel = 0.5f;
        state->common.analogTriggers[1].triggerLevel = 0.5f;
        TriggerMenu* menu = openTrigger();
        ASSERT_NE(menu, nullptr);
        EXPECT_FLOAT_EQ(menu->getProbeFactor(), c.factor);
        EXPECT_EQ(title(menu, TriggerMenu::LevelButton), c.levelTitle);
        // Closes the menu so that the next case opens a new one.
        MenuController::removeAllMenus();
    }
}

// Each button either sends one reconfigure request or sends nothing. GROUND sends only when the
// level is not already 0, and NaN counts as not 0. A source above 1 sends nothing. CH A sends even
// when it is already chosen. AUTO, RISING and ANALOG send nothing when they are already set, and
// roll OFF never sends.
TEST_F(TriggerMenus, ButtonsSendTheConfigurationOnlyWhenTheDeviceMustSeeAChange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        TriggerMenu::ButtonId button;
        float level;
        uint8_t source;
        Calls calls;
    };
    const Case cases[] = {
        {"GROUND with level 0 sends nothing", TriggerMenu::GroundButton, 0.0f, 0, {}},
        {"GROUND with a level sends", TriggerMenu::GroundButton, 1.0f, 0, {"reconfigure 10"}},
        {"GROUND with a NaN level sends", TriggerMenu::GroundButton, nan, 0, {"reconfigure 10"}},
        {"GROUND with a source above 1 sends nothing", TriggerMenu::GroundButton, 1.0f, 2, {}},
        {"CH A sends even when unchanged", TriggerMenu::SourceAButton, 1.0f, 0, {"reconfigure 10"}},
        {"CH B sends", TriggerMenu::SourceBButton, 1.0f, 0, {"reconfigure 10"}},
        {"AUTO when already automatic", TriggerMenu::AutoButton, 1.0f, 0, {}},
        {"NORMAL sends", TriggerMenu::NormalButton, 1.0f, 0, {"reconfigure 10"}},
        {"RISING when already rising", TriggerMenu::RisingButton, 1.0f, 0, {}},
        {"FALLING sends", TriggerMenu::FallingButton, 1.0f, 0, {"reconfigure 10"}},
        {"FALLING with a source above 1", TriggerMenu::FallingButton, 1.0f, 2, {}},
        {"roll OFF stays on the host", TriggerMenu::RollOffButton, 1.0f, 0, {}},
        {"DIGITAL sends", TriggerMenu::DigitalButton, 1.0f, 0, {"reconfigure 10"}},
        {"ANALOG when already analog", TriggerMenu::AnalogButton, 1.0f, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->resetToDefaults();
        state->common.triggerSource = c.source;
        state->common.analogTriggers[0].triggerLevel = c.level;
        TriggerMenu* menu = openTrigger();
        ASSERT_NE(menu, nullptr);
        // Calls made while opening are cleared, so only the press is counted.
        control.calls.clear();
        // Only the end of a touch acts.
        for (Phase phase : {Phase::BEGAN, Phase::MOVED, Phase::CANCELLED}) {
            menu->buttonAction(c.button, phase);
        }
        EXPECT_TRUE(control.calls.empty());
        press(menu, c.button);
        EXPECT_EQ(control.calls, c.calls);
        MenuController::removeAllMenus();
    }

    // What the presses stored.
    state->resetToDefaults();
    TriggerMenu* menu = openTrigger();
    press(menu, TriggerMenu::NormalButton);
    press(menu, TriggerMenu::RollOffButton);
    press(menu, TriggerMenu::FallingButton);
    press(menu, TriggerMenu::SourceBButton);
    press(menu, TriggerMenu::GroundButton);
    EXPECT_EQ(state->common.triggerAuto, 0);
    EXPECT_EQ(state->common.triggerInRoll, 0);
    EXPECT_EQ(state->common.analogTriggers[0].risingEdge, 0);
    EXPECT_EQ(state->common.triggerSource, 1);
    // CH B comes before GROUND, so GROUND zeroes trigger 1's level and leaves trigger 0 at 1.0.
    EXPECT_EQ(state->common.analogTriggers[1].triggerLevel, 0.0f);
    EXPECT_EQ(state->common.analogTriggers[0].triggerLevel, 1.0f);
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::NormalButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::GroundButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::SourceBButton)));
    // RISING shows as chosen even though trigger 0 was set to falling. After CH B, the shown edge
    // is trigger 1's, which is still rising.
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::RisingButton)));
}

// CH B is disabled unless the device reports two analog channels. CH A stays chosen either way.
TEST_F(TriggerMenus, ChannelBIsOfferedOnlyWithTwoAnalogChannels)
{
    const struct
    {
        int32_t count;
        bool disabled;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        state->deviceInfo.analogChannelCount = c.count;
        TriggerMenu* menu = openTrigger();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(isDisabled(menu->getButton(TriggerMenu::SourceBButton)), c.disabled);
        EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::SourceAButton)));
        MenuController::removeAllMenus();
    }
}

// With a source above 1, the menu shows level 0.00 V, GROUND, FALLING and CH B as chosen.
TEST_F(TriggerMenus, SourceAboveOneShowsGroundFallingAndChannelB)
{
    state->common.triggerSource = 2;
    TriggerMenu* menu = openTrigger();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(title(menu, TriggerMenu::LevelButton), "0.00 V");
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::GroundButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::FallingButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::SourceBButton)));
    // The accessors write nothing for it either.
    menu->setTriggerLevel(3.0f);
    menu->setRisingEdge(false);
    menu->setTriggerSource(5);
    EXPECT_EQ(state->common.triggerSource, 2);
    EXPECT_EQ(menu->getTriggerLevel(), 0.0f);
    EXPECT_FALSE(menu->isRisingEdge());
    EXPECT_EQ(state->common.analogTriggers[0].triggerLevel, 1.0f);
}

TEST_F(TriggerMenus, PatternsAreBrowsedWithWrapAndStoredByTheCentreButton)
{
    state->common.analogTrigger = 0;
    TriggerMenu* menu = openTrigger();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getButton(TriggerMenu::SourceAButton), nullptr);
    EXPECT_EQ(menu->getContentChildren().size(), 9u);
    EXPECT_EQ(title(menu, TriggerMenu::PatternACentreButton), "A:D1");
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::PatternACentreButton)));

    // Previous from D1 wraps to D4. Browsing alone stores nothing, sends nothing, and the browsed
    // line does not show as chosen.
    press(menu, TriggerMenu::PatternAPreviousButton);
    EXPECT_EQ(title(menu, TriggerMenu::PatternACentreButton), "A:D4");
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::PatternACentreButton)));
    EXPECT_EQ(state->common.digitalLineA, 0);
    EXPECT_TRUE(control.calls.empty());

    // The centre button stores the browsed line (index 3) and sends one request. Pressing it again
    // with that line stored sends nothing more.
    press(menu, TriggerMenu::PatternACentreButton);
    EXPECT_EQ(state->common.digitalLineA, 3);
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::PatternACentreButton)));
    EXPECT_EQ(control.calls, Calls{"reconfigure 10"});
    // Pressing it again changes nothing.
    press(menu, TriggerMenu::PatternACentreButton);
    EXPECT_EQ(control.calls.size(), 1u);

    // Next wraps from D4 to D1, then goes on to D2.
    press(menu, TriggerMenu::PatternANextButton);
    EXPECT_EQ(title(menu, TriggerMenu::PatternACentreButton), "A:D1");
    press(menu, TriggerMenu::PatternANextButton);
    EXPECT_EQ(title(menu, TriggerMenu::PatternACentreButton), "A:D2");

    // Pattern A alone: the whole B row is unavailable until a combination uses it.
    for (int32_t b = TriggerMenu::PatternBPreviousButton; b <= TriggerMenu::PatternBRiseButton; ++b) {
        EXPECT_TRUE(isDisabled(menu->getButton(static_cast<TriggerMenu::ButtonId>(b))));
    }
    EXPECT_EQ(title(menu, TriggerMenu::PatternBCentreButton), "B:D2");
    control.calls.clear();
    // The AND combination (1) sends one request and enables the B row. The B row shows its stored
    // line D2 and the falling edge.
    press(menu, TriggerMenu::CombinationAndButton);
    EXPECT_EQ(state->common.digitalCombination, 1);
    EXPECT_EQ(control.calls, Calls{"reconfigure 10"});
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::CombinationAndButton)));
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::CombinationAButton)));
    EXPECT_FALSE(isDisabled(menu->getButton(TriggerMenu::PatternBPreviousButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::PatternBCentreButton)));
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::PatternBFallButton)));

    control.calls.clear();
    // RISE stores 1 for B's edge, moves the selection from FALL to RISE, and sends one request.
    press(menu, TriggerMenu::PatternBRiseButton);
    EXPECT_EQ(state->common.digitalRisingB, 1);
    EXPECT_TRUE(isSelected(menu->getButton(TriggerMenu::PatternBRiseButton)));
    EXPECT_FALSE(isSelected(menu->getButton(TriggerMenu::PatternBFallButton)));
    EXPECT_EQ(control.calls, Calls{"reconfigure 10"});
}

// Pressing the other type rebuilds the row groups inside the same menu, which stays at the front
// of the menu stack.
TEST_F(TriggerMenus, ChangingTheTypeSwapsTheRowGroupsWithoutReopening)
{
    state->common.analogTrigger = 0;
    TriggerMenu* menu = openTrigger();
    ASSERT_NE(menu, nullptr);
    press(menu, TriggerMenu::AnalogButton);
    EXPECT_EQ(state->common.analogTrigger, 1);
    EXPECT_EQ(menu->getButton(TriggerMenu::CombinationAButton), nullptr);
    EXPECT_EQ(menu->getButton(TriggerMenu::PatternBRiseButton), nullptr);
    ASSERT_NE(menu->getButton(TriggerMenu::LevelButton), nullptr);
    // The new rows show the settings in the frame that builds them, not their placeholders.
    EXPECT_EQ(title(menu, TriggerMenu::LevelButton), "1.00 V");
    EXPECT_EQ(menu->getContentChildren().size(), 9u);
    EXPECT_EQ(controller->getMenus().front(), menu);

    // Going back to digital removes the level row and shows the stored A and B lines again.
    press(menu, TriggerMenu::DigitalButton);
    EXPECT_EQ(menu->getButton(TriggerMenu::LevelButton), nullptr);
    EXPECT_EQ(title(menu, TriggerMenu::PatternACentreButton), "A:D1");
    EXPECT_EQ(title(menu, TriggerMenu::PatternBCentreButton), "B:D2");
}

// Each picker opens on the stored value as four column rows and stores what is dialled. Column 0
// is the sign (row 1 positive), then come two number columns, then the unit. A delay of -2.5 µs
// opens as {0, 2, 50, 1}. With a 10x probe, a stored 0.5 V opens as 5.00 V, and dialling 1.00 V
// stores 0.1.
TEST_F(TriggerMenus, ValuePickersOpenOnTheValueAndStoreWhatIsDialled)
{
    struct Case
    {
        const char* name;
        TriggerMenu::ButtonId button;
        float delay;
        uint8_t levelProbe;
        std::vector<uint32_t> opensOn;
        std::vector<uint32_t> dialled;
        float* stored;
        float expected;
    };
    float& delay = state->common.triggerDelay;
    float& holdoff = state->common.triggerHoldoff;
    float& level = state->common.analogTriggers[0].triggerLevel;
    const Case cases[] = {
        {"delay at 0", TriggerMenu::DelayButton, 0.0f, 0, {1, 0, 0, 0}, {1, 12, 34, 2}, &delay, 0.01234f},
        {"delay -2.5 us", TriggerMenu::DelayButton, -2.5e-6f, 0, {0, 2, 50, 1}, {0, 1, 0, 3}, &delay, -1.0f},
        {"holdoff", TriggerMenu::HoldoffButton, 0.0f, 0, {1, 0, 0, 0}, {1, 0, 15, 3}, &holdoff, 0.15f},
        {"level at a 10x tip", TriggerMenu::LevelButton, 0.0f, 1, {1, 5, 0, 3}, {1, 1, 0, 3}, &level, 0.1f},
        {"level 1x", TriggerMenu::LevelButton, 0.0f, 0, {1, 0, 50, 3}, {0, 20, 0, 2}, &level, -0.02f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->resetToDefaults();
        state->common.triggerDelay = c.delay;
        state->common.analogTriggers[0].triggerLevel = 0.5f;
        state->channelA.probe[0] = c.levelProbe;
        TriggerMenu* menu = openTrigger();
        ASSERT_NE(menu, nullptr);
        control.calls.clear();
        press(menu, c.button);
        // The picker opens on top of the trigger menu, so there are two menus.
        PickerViewMenu* picker = topPicker();
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(controller->getMenus().size(), 2u);
        EXPECT_EQ(picker->getSelectedRows(), c.opensOn);
        dialAndClose(c.dialled);
        EXPECT_FLOAT_EQ(*c.stored, c.expected);
        // Closing the picker sends exactly one request.
        EXPECT_EQ(control.calls, Calls{"reconfigure 10"});
        MenuController::removeAllMenus();
    }
}

// With no picker open, the data source reports zero columns and the title "UNKNOWN". The delay
// picker has four columns, and its unit column has four rows.
TEST_F(TriggerMenus, PickerColumnsFollowWhatItEdits)
{
    TriggerMenu* menu = openTrigger();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->numberOfColumns(), 0u);
    EXPECT_EQ(menu->titleForRow(0, 0), "UNKNOWN");
    press(menu, TriggerMenu::DelayButton);
    EXPECT_EQ(menu->getPickerType(), TriggerMenu::DelayPicker);
    EXPECT_EQ(menu->numberOfColumns(), 4u);
    EXPECT_EQ(menu->numberOfRows(3), 4u);
    EXPECT_EQ(menu->titleForRow(3, 1), "\xCE\xBCs");
    MenuController::popTopMenu(false);
    press(menu, TriggerMenu::LevelButton);
    // The unit titles follow the picker type: the level picker's unit column reads volts where the
    // delay picker's reads seconds.
    EXPECT_EQ(menu->titleForRow(3, 1), "\xCE\xBCV");
    EXPECT_EQ(menu->titleForRow(3, 3), "V");
    MenuController::popTopMenu(false);
    // Closing the picker leaves the last picker type set.
    EXPECT_EQ(menu->getPickerType(), TriggerMenu::LevelPicker);

    // A level dialled for a source above 1 is not stored, but the configuration still goes out.
    state->common.triggerSource = 2;
    control.calls.clear();
    press(menu, TriggerMenu::LevelButton);
    dialAndClose({1, 3, 0, 3});
    EXPECT_EQ(state->common.analogTriggers[0].triggerLevel, 1.0f);
    EXPECT_EQ(state->common.analogTriggers[1].triggerLevel, 1.0f);
    EXPECT_EQ(control.calls, Calls{"reconfigure 10"});
}

} // namespace
