// The settings menu: the graticule and alert choosers, the persistence slider and its time, the looks that
// follow the display mode, the data-log buttons, and the 1 kHz output request.
#include "app/menus/SettingsMenu.h"

#include "../shell/MenuStage.h"
#include "support/RecordingControl.h"

#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using engine::Size;
using engine::ui::Button;

// Fixture on a menu stage that saves the shared settings the menu writes, gives each test known
// values, and puts the saved values back afterwards so presses in one test can't carry into the
// next.
class Settings : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        // The saved copies are taken before anything is overwritten, because TearDown writes them
        // back as they are.
        savedCommon = state->common;
        savedGraticule = state->graticuleFlags;
        savedAlerts = state->alertFlags;
        savedNames = state->configNames;
        state->common = CommonSettings::factoryDefaults();
        // Each of the five graticule bits (1, 2, 4, 8, 16) is on, and both alert bits (1, 2) are
        // on, so every test starts from the same masks.
        state->graticuleFlags = 31;
        state->alertFlags = 3;
        state->configNames = {"CONFIG 1", "CONFIG 2", "CONFIG 3"};
        state->dataLogState.store(0);
        // Installs the recording control so that tests can read back each request the menu sends;
        // an empty `control.calls` means nothing was sent.
        MenuController::getInstance()->setAcquisitionControl(&control);
    }

    void TearDown() override
    {
        state->common = savedCommon;
        state->graticuleFlags = savedGraticule;
        state->alertFlags = savedAlerts;
        state->configNames = savedNames;
        // The data-log state is not saved in SetUp, so it is set back to 0 here instead of
        // restored.
        state->dataLogState.store(0);
        MenuStage::TearDown();
    }

    // Builds the menu with a fixed layout and runs one frame before returning, so its titles,
    // selections and slider are filled in before a test reads them.
    SettingsMenu* build()
    {
        SettingsMenu* menu = SettingsMenu::create();
        scene->addChild(menu);
        menu->setFontSize(16.0f);
        menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setItemSpacing(2.5f);
        menu->setRowSpacing(8.0f);
        menu->setContentSize(Size(menu->getMenuWidth(), 600.0f));
        draw(menu);
        return menu;
    }

    // One frame: visiting the menu with the identity transform.
    void draw(SettingsMenu* menu) { menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); }

    // Calls the menu's touch handler directly with event code 2, skipping the dispatcher. A
    // disabled button gets no call, the same as with a real finger. A frame is drawn afterwards so
    // the looks follow the new state.
    void press(SettingsMenu* menu, Button* button)
    {
        if (button->isEnabled()) {
            menu->onTouch(button, 2);
        }
        draw(menu);
    }

    // Counts as chosen only when the button is enabled and highlighted, so a greyed button with a
    // highlight left over does not count.
    static bool selected(Button* button)
    {
        return button->isEnabled() && button->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT;
    }

    // The widget's centre in world space, which is where the dispatcher helpers expect a touch
    // point.
    static engine::Vec2 centreOf(engine::ui::Widget* widget)
    {
        const Size size = widget->getContentSize();
        return widget->convertToWorldSpace(engine::Vec2(size.width * 0.5f, size.height * 0.5f));
    }

    // A finger on the widget through the event dispatcher, as a user gives it, then the next frame.
    void tapOn(SettingsMenu* menu, engine::ui::Widget* widget)
    {
        // Written as `WidgetStage::press` because the fixture's own two-argument `press` hides the
        // base class overload.
        WidgetStage::press(centreOf(widget));
        release(centreOf(widget));
        draw(menu);
    }

    // The control passed to the controller in SetUp; it records each reconfigure request.
    RecordingControl control;
    CommonSettings savedCommon;
    // These are overwritten in SetUp before TearDown reads them, so their initial values only
    // matter if SetUp stops early.
    int32_t savedGraticule = 31;
    int32_t savedAlerts = 3;
    std::vector<std::string> savedNames;
};

// Table test of the mask toggle. When the choice is the whole mask, the result is the whole mask,
// unless every bit is already on, in which case it is 0. For example, 6 goes to 31 and 31 goes to
// 0. A single-bit choice flips that bit: 31 with 1 gives 30, and 30 with 1 gives 31.
TEST(SettingsChoices, GraticuleAndAlertMasksToggle)
{
    struct Case
    {
        const char* name;
        uint32_t current;
        uint32_t choice;
        uint32_t all;
        uint32_t after;
    };
    const Case cases[] = {
        {"all on, all chosen: off", 31, 31, 31, 0},
        {"all off, all chosen: on", 0, 31, 31, 31},
        {"some on, all chosen: all on", 6, 31, 31, 31},
        {"crosshairs off", 31, 1, 31, 30},
        {"crosshairs back on", 30, 1, 31, 31},
        {"minor grid on", 0, 16, 31, 16},
        {"one alert, all chosen: both", 1, 3, 3, 3},
        {"both alerts, all chosen: none", 3, 3, 3, 0},
        {"disconnect alert off", 3, 2, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsMenu::toggledMask(c.current, c.choice, c.all), c.after);
    }
    // The graticule rows in chooser order: row 0 is the whole mask and rows 1 to 5 are one bit
    // each, from 1 up to 16.
    const char* const graticule[] = {"GRATICULE", "CROSSHAIRS", "MAJOR TICS", "MINOR TICS", "MAJOR GRID", "MINOR GRID"};
    const uint32_t graticuleMasks[] = {31, 1, 2, 4, 8, 16};
    // Maps each row to its mask and then each mask back to its title, so row, mask and title stay
    // in step.
    for (uint32_t row = 0; row < SettingsMenu::getGraticuleRowCount(); ++row) {
        EXPECT_EQ(SettingsMenu::graticuleRowToMask(row), graticuleMasks[row]);
        EXPECT_EQ(SettingsMenu::graticuleMaskToTitle(graticuleMasks[row]), graticule[row]);
    }
    // Row 6 lies past the last row and maps to no bits. A mixed mask such as 3, which is two bits,
    // has no row, so its title is "NONE".
    EXPECT_EQ(SettingsMenu::graticuleRowToMask(6), 0u);
    EXPECT_EQ(SettingsMenu::graticuleMaskToTitle(3), "NONE");
    // The alert chooser follows the same scheme: row 1 is bit 1, and mask 2 is titled "ON
    // DISCONNECT".
    EXPECT_EQ(SettingsMenu::alertRowToMask(1), 1u);
    EXPECT_EQ(SettingsMenu::alertMaskToTitle(2), "ON DISCONNECT");
    EXPECT_EQ(SettingsMenu::alertMaskToTitle(0), "NONE");
}

// Percent to time and back must return the same percent for each of 0 to 100, so each slider stop
// stores a time that shows that same stop when the menu is reopened.
TEST(SettingsPersistence, EveryPercentRoundTrips)
{
    for (int32_t p = 0; p <= 100; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(SettingsMenu::persistenceTimeToPercent(SettingsMenu::percentToPersistenceTime(p)), p);
    }
    // The slider's ends are 0.1 s and 10 s. Percents above 100 clamp to 10 s.
    EXPECT_FLOAT_EQ(SettingsMenu::percentToPersistenceTime(0), 0.1f);
    EXPECT_FLOAT_EQ(SettingsMenu::percentToPersistenceTime(100), 10.0f);
    EXPECT_FLOAT_EQ(SettingsMenu::percentToPersistenceTime(150), 10.0f);
    // 2.0 s is not a grid time and lands on stop 19. Stop 19 maps back to about 1.981 s, as the
    // persistence test below checks.
    EXPECT_EQ(SettingsMenu::persistenceTimeToPercent(2.0f), 19);
    // Times below the range give 0, times above it give 100, and NaN gives 0 instead of an
    // undefined cast.
    EXPECT_EQ(SettingsMenu::persistenceTimeToPercent(0.0f), 0);
    EXPECT_EQ(SettingsMenu::persistenceTimeToPercent(60.0f), 100);
    EXPECT_EQ(SettingsMenu::persistenceTimeToPercent(std::nanf("")), 0);
}

// Walks the graticule chooser and toggles its rows against a mask that starts with all 31 bits on.
TEST_F(Settings, GraticuleChooserWalksAndToggles)
{
    SettingsMenu* menu = build();
    Button* middle = menu->getGraticuleButton();
    EXPECT_EQ(middle->getTitleText(), "GRATICULE");
    // With all bits on, the whole-mask row shows as chosen. Pressing it clears every bit (31 to
    // 0), and pressing again sets them all (0 to 31).
    EXPECT_TRUE(selected(middle));
    press(menu, middle);
    EXPECT_EQ(state->graticuleFlags, 0);
    EXPECT_FALSE(selected(middle));
    press(menu, middle);
    EXPECT_EQ(state->graticuleFlags, 31);

    // Next moves to CROSSHAIRS. Pressing it clears bit 1, so 31 becomes 30 and the row is no
    // longer chosen.
    press(menu, menu->getGraticuleNext());
    EXPECT_EQ(middle->getTitleText(), "CROSSHAIRS");
    press(menu, middle);
    EXPECT_EQ(state->graticuleFlags, 30);
    EXPECT_FALSE(selected(middle));
    // Back on GRATICULE, the row is not chosen, because 30 is not the whole mask 31.
    press(menu, menu->getGraticulePrevious());
    EXPECT_EQ(middle->getTitleText(), "GRATICULE");
    EXPECT_FALSE(selected(middle));
    // Previous from row 0 wraps to the last row, MINOR GRID. Its bit 16 is still set in 30, so it
    // shows as chosen.
    press(menu, menu->getGraticulePrevious());
    EXPECT_EQ(middle->getTitleText(), "MINOR GRID");
    EXPECT_TRUE(selected(middle));
    press(menu, menu->getGraticuleNext());
    EXPECT_EQ(middle->getTitleText(), "GRATICULE");
    // Six steps forward and six back over the six rows never land on a title of "NONE", so walking
    // reaches only real rows.
    for (int i = 0; i < 12; ++i) {
        press(menu, i < 6 ? menu->getGraticuleNext() : menu->getGraticulePrevious());
        EXPECT_NE(middle->getTitleText(), "NONE");
    }

    // The alerts: one of two on and "ALERTS" chosen turns both on.
    state->alertFlags = 1;
    // The flags are written directly here, so the alert button is refreshed before the check. With
    // only bit 1 on, ALERTS (mask 3) is not chosen.
    menu->updateAlertButton();
    EXPECT_FALSE(selected(menu->getAlertButton()));
    // Pressing ALERTS with one of the two bits on sets both: 1 becomes 3.
    press(menu, menu->getAlertButton());
    EXPECT_EQ(state->alertFlags, 3);
    // Previous from ALERTS wraps to ON DISCONNECT (mask 2). Pressing it flips that bit: 3 becomes
    // 1.
    press(menu, menu->getAlertPrevious());
    EXPECT_EQ(menu->getAlertButton()->getTitleText(), "ON DISCONNECT");
    press(menu, menu->getAlertButton());
    EXPECT_EQ(state->alertFlags, 1);
    // These choices are the menu's own: another opening starts at "GRATICULE" and "ALERTS" again.
    SettingsMenu* again = build();
    EXPECT_EQ(again->getGraticuleButton()->getTitleText(), "GRATICULE");
    EXPECT_EQ(again->getAlertButton()->getTitleText(), "ALERTS");
    // Graticule and alert changes record no requests on the control.
    EXPECT_TRUE(control.calls.empty());
}

// Checks that building the menu snaps the stored time onto the slider grid, and that moving the
// slider writes the time and its label.
TEST_F(Settings, PersistenceSliderStoresItsGridTime)
{
    // 2.0 s opens at stop 19, and building writes that stop's time, about 1.981 s, back to the
    // state. The label, rounded to one decimal, still reads "2.0s".
    state->common.persistenceTime = 2.0f;
    SettingsMenu* menu = build();
    EXPECT_EQ(menu->getPersistenceSlider()->getPercent(), 19);
    EXPECT_FLOAT_EQ(state->common.persistenceTime, SettingsMenu::percentToPersistenceTime(19));
    EXPECT_NEAR(state->common.persistenceTime, 1.981f, 1e-6f);
    EXPECT_EQ(menu->getPersistenceValueLabel()->getString(), "2.0s");
    // Reopening keeps the stored time.
    build();
    EXPECT_FLOAT_EQ(state->common.persistenceTime, SettingsMenu::percentToPersistenceTime(19));

    struct Case
    {
        int32_t percent;
        const char* label;
    };
    for (const Case& c : {Case{0, "0.1s"}, Case{100, "10.0s"}, Case{50, "5.0s"}}) {
        SCOPED_TRACE(c.percent);
        // Setting the percent alone, with no press or frame, already stores the time and relabels
        // the slider.
        menu->getPersistenceSlider()->setPercent(c.percent);
        EXPECT_FLOAT_EQ(state->common.persistenceTime, SettingsMenu::percentToPersistenceTime(c.percent));
        EXPECT_EQ(menu->getPersistenceValueLabel()->getString(), c.label);
    }
    // The slider writes the state itself, so it leaves no menu update pending.
    EXPECT_FALSE(menu->needsUpdate());
}

// The display mode, draw style, digital persistence and 1 kHz output buttons.
TEST_F(Settings, DisplayModeAndDrawingButtons)
{
    SettingsMenu* menu = build();
    EXPECT_TRUE(selected(menu->getLinesButton()));
    // DOTS stores draw style 1. Then LINES is pressed to go back to 0, and XY stores display mode
    // 1.
    press(menu, menu->getDotsButton());
    EXPECT_EQ(state->common.drawStyle, 1);
    EXPECT_TRUE(selected(menu->getDotsButton()));
    press(menu, menu->getLinesButton());
    press(menu, menu->getXyButton());
    EXPECT_EQ(state->common.displayMode, 1);
    // XY draws dots whatever is stored.
    EXPECT_FALSE(menu->getLinesButton()->isEnabled());
    EXPECT_TRUE(selected(menu->getDotsButton()));
    EXPECT_EQ(state->common.drawStyle, 0);
    EXPECT_TRUE(selected(menu->getXyButton()));
    // Touching the XY button that is already chosen leaves no update pending. The same holds for
    // the ON button at 246.
    menu->onTouch(menu->getXyButton(), 2);
    EXPECT_FALSE(menu->needsUpdate());
    press(menu, menu->getYtButton());
    EXPECT_TRUE(menu->getLinesButton()->isEnabled());

    press(menu, menu->getPersistenceOnButton());
    EXPECT_EQ(state->common.digitalPersistence, 1);
    EXPECT_TRUE(selected(menu->getPersistenceOnButton()));
    menu->onTouch(menu->getPersistenceOnButton(), 2);
    EXPECT_FALSE(menu->needsUpdate());

    // The output button toggles the stored flag: 0 to 1, then back to 0.
    press(menu, menu->getOutputButton());
    EXPECT_EQ(state->common.output1kHz, 1);
    EXPECT_TRUE(selected(menu->getOutputButton()));
    press(menu, menu->getOutputButton());
    EXPECT_EQ(state->common.output1kHz, 0);
    // Exactly two requests are recorded over all the presses in this test.
    EXPECT_EQ(control.calls, (std::vector<std::string>{"reconfigure 10", "reconfigure 10"}));
}

// The enabled state of START and STOP for each combination of connection and data-log state.
TEST_F(Settings, DataLogButtonsFollowConnectionAndState)
{
    struct Case
    {
        const char* name;
        uint8_t connected;
        int32_t logState;
        bool startEnabled;
        bool stopEnabled;
    };
    // START is offered only when a device is connected and the state is 0. STOP is offered in
    // states 1 and 2. In state 3 neither is offered.
    const Case cases[] = {
        {"no device", 0, 0, false, false},
        {"no device, logging", 0, 2, false, false},
        {"off", 1, 0, true, false},
        {"start requested", 1, 1, false, true},
        {"logging", 1, 2, false, true},
        {"stop pending: a start would write into the closing file", 1, 3, false, false},
    };
    SettingsMenu* menu = build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->connected.store(c.connected);
        state->dataLogState.store(c.logState);
        // The state is written directly, so the menu is refreshed before the buttons are read.
        menu->updateMenu();
        EXPECT_EQ(menu->getStartButton()->isEnabled(), c.startEnabled);
        EXPECT_EQ(menu->getStopButton()->isEnabled(), c.stopEnabled);
    }
    state->connected.store(1);
    state->dataLogState.store(0);
    menu->updateMenu();
    // START moves the state from 0 to 1. STOP moves it from 1 to 3, which leaves START disabled.
    press(menu, menu->getStartButton());
    EXPECT_EQ(state->dataLogState.load(), 1);
    EXPECT_FALSE(menu->getStartButton()->isEnabled());
    press(menu, menu->getStopButton());
    EXPECT_EQ(state->dataLogState.load(), 3);
    EXPECT_FALSE(menu->getStartButton()->isEnabled());
    // Managing files stays available while a stop is pending.
    EXPECT_TRUE(menu->getManageFilesButton()->isEnabled());
}

// The receiving thread moves the data log on without telling the menu (1 -> 2, 3 -> 0, to 0 when writing fails or
// the accessory goes): the open menu's row follows at its next draw, so that START is offered again once a stop has
// closed the file. A row that stands still is left alone, so a held button keeps its pressed look.
TEST_F(Settings, DataLogRowFollowsTheStateWhileTheMenuIsOpen)
{
    // Who moves the data-log state in a step: the state written directly from outside, or a tap on
    // one of the menu's own buttons.
    enum By {
        Outside, // the receiving side or the link
        Start,   // the menu's START
        Stop,    // the menu's STOP
    };
    struct Step
    {
        const char* name;
        By by;
        uint8_t connected;
        int32_t logState;
        bool startEnabled;
        bool stopEnabled;
    };
    // Each step is applied on top of the one before it, so the order of the steps matters.
    const Step steps[] = {
        {"opened, connected", Outside, 1, 0, true, false},
        {"START", Start, 1, 1, false, true},
        {"a frame opened the file", Outside, 1, 2, false, true},
        {"STOP", Stop, 1, 3, false, false},
        {"a frame closed the file", Outside, 1, 0, true, false},
        {"START again", Start, 1, 1, false, true},
        {"a frame opened the second file", Outside, 1, 2, false, true},
        {"writing failed", Outside, 1, 0, true, false},
        {"START once more", Start, 1, 1, false, true},
        {"the accessory went", Outside, 0, 0, false, false},
        {"it came back", Outside, 1, 0, true, false},
    };
    // The grey of an offered title and the dark grey of an unavailable one.
    const int offered = 127;
    // Only the green channel of the title colour is compared: 127 for an offered button and 64 for
    // an unavailable one.
    const int unavailable = 64;
    state->connected.store(1);
    SettingsMenu* menu = build();
    Button* start = menu->getStartButton();
    Button* stop = menu->getStopButton();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Outside steps write the state and only draw a frame. That frame alone has to bring the
        // row up to date.
        if (s.by == Outside) {
            state->connected.store(s.connected);
            state->dataLogState.store(s.logState);
            draw(menu);
        } else {
            // Menu steps tap through the dispatcher, the way a finger does.
            tapOn(menu, s.by == Start ? start : stop);
        }
        // An ASSERT, because the later steps would be meaningless once the state has drifted from
        // the table.
        ASSERT_EQ(state->dataLogState.load(), s.logState);
        EXPECT_EQ(start->isEnabled(), s.startEnabled);
        EXPECT_EQ(stop->isEnabled(), s.stopEnabled);
        EXPECT_EQ(start->getTitleColor().g, s.startEnabled ? offered : unavailable);
        EXPECT_EQ(stop->getTitleColor().g, s.stopEnabled ? offered : unavailable);
    }

    // Logging, and a finger held on STOP over several frames: its pressed look stays until it is let go.
    state->dataLogState.store(2);
    draw(menu);
    WidgetStage::press(centreOf(stop));
    for (int frame = 0; frame < 3; ++frame) {
        draw(menu);
        EXPECT_EQ(stop->getBrightStyle(), engine::ui::Widget::BrightStyle::HIGHLIGHT) << "frame " << frame;
    }
    release(centreOf(stop));
    draw(menu);
    EXPECT_EQ(state->dataLogState.load(), 3);
    EXPECT_FALSE(stop->isEnabled());
}

// Each pair shows exactly the stored choice, whatever the finger does on the chosen button or on the slider: the
// button's own touch end drops its pressed look, which is also the chosen look.
TEST_F(Settings, ButtonPairsKeepShowingTheStoredChoice)
{
    using Pick = Button* (SettingsMenu::*)() const;
    // `field` is a pointer to the setting the pair stores. `chosen` and `other` are pointers to
    // the menu's const button getters.
    struct Case
    {
        const char* name;
        uint8_t CommonSettings::*field;
        uint8_t value;
        Pick chosen;
        Pick other;
    };
    const Case cases[] = {
        {"LINES", &CommonSettings::drawStyle, 0, &SettingsMenu::getLinesButton, &SettingsMenu::getDotsButton},
        {"DOTS", &CommonSettings::drawStyle, 1, &SettingsMenu::getDotsButton, &SettingsMenu::getLinesButton},
        {"DIG. PERSIST OFF", &CommonSettings::digitalPersistence, 0, &SettingsMenu::getPersistenceOffButton,
         &SettingsMenu::getPersistenceOnButton},
        {"DIG. PERSIST ON", &CommonSettings::digitalPersistence, 1, &SettingsMenu::getPersistenceOnButton,
         &SettingsMenu::getPersistenceOffButton},
        {"YT", &CommonSettings::displayMode, 0, &SettingsMenu::getYtButton, &SettingsMenu::getXyButton},
        {"XY", &CommonSettings::displayMode, 1, &SettingsMenu::getXyButton, &SettingsMenu::getYtButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from factory settings with only its own field set, and builds a new
        // menu. That menu is removed at the end of the case.
        state->common = CommonSettings::factoryDefaults();
        state->common.*c.field = c.value;
        SettingsMenu* menu = build();
        Button* chosen = (menu->*c.chosen)();
        Button* other = (menu->*c.other)();
        auto showsStoredChoice = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(state->common.*c.field, c.value);
            EXPECT_TRUE(selected(chosen));
            EXPECT_FALSE(selected(other));
        };
        showsStoredChoice("opening");

        // Two taps on the chosen button leave the value as it is, and that button must still show
        // as chosen.
        tapOn(menu, chosen);
        showsStoredChoice("a tap on the chosen button");
        tapOn(menu, chosen);
        showsStoredChoice("a second tap");

        engine::ui::Slider* slider = menu->getPersistenceSlider();
        // The drag starts 10 px in from the slider's left edge at mid height. It moves 40 px and
        // is released 60 px to the right.
        const engine::Vec2 start =
            slider->convertToWorldSpace(engine::Vec2(10.0f, slider->getContentSize().height * 0.5f));
        const int32_t percentBefore = slider->getPercent();
        WidgetStage::press(start);
        move(start + engine::Vec2(40.0f, 0.0f));
        draw(menu);
        release(start + engine::Vec2(60.0f, 0.0f));
        draw(menu);
        // Checks that the drag really moved the slider, so the pair check after it is not vacuous.
        EXPECT_NE(slider->getPercent(), percentBefore);
        showsStoredChoice("a slider drag");

        // Pressed, then slid off and let go elsewhere: the touch is cancelled.
        WidgetStage::press(centreOf(chosen));
        move(centreOf(chosen) + engine::Vec2(0.0f, 300.0f));
        release(centreOf(chosen) + engine::Vec2(0.0f, 300.0f));
        draw(menu);
        showsStoredChoice("a press slid off the button");

        // The other button still switches the choice, and the pair follows.
        tapOn(menu, other);
        EXPECT_NE(state->common.*c.field, c.value);
        EXPECT_TRUE(selected(other));
        EXPECT_FALSE(selected(chosen));
        scene->removeChild(menu);
    }
}

} // namespace
