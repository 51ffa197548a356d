// The cursors menu: its rows per orientation and readout mode, the record each control writes, the reference span
// that "CURSOR" freezes, and the disabled panel in XY mode.
#include "app/menus/CursorsMenu.h"

#include "../shell/MenuStage.h"

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using engine::Size;
using engine::ui::Button;

class Cursors : public shelltest::MenuStage
{
protected:
    // The menu reads and writes the shared state record directly, so the cursor settings and
    // display mode are saved here and put back in TearDown; without that, one test's presses would
    // leak into the next.
    void SetUp() override
    {
        MenuStage::SetUp();
        saved = state->cursors;
        savedDisplayMode = state->common.displayMode;
        // Each test starts from factory cursor settings and display mode 0; the XY test later sets
        // 1 to get the disabled panel.
        state->cursors = CursorSettings::factoryDefaults();
        state->common.displayMode = 0;
    }

    void TearDown() override
    {
        state->cursors = saved;
        state->common.displayMode = savedDisplayMode;
        MenuStage::TearDown();
    }

    // Laid out as the controller would in screen layout 3: font 16, margins 5, spacing 2.5, 384 wide.
    CursorsMenu* build()
    {
        CursorsMenu* menu = CursorsMenu::create();
        scene->addChild(menu);
        menu->setFontSize(16.0f);
        menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setItemSpacing(2.5f);
        menu->setRowSpacing(8.0f);
        // The width comes from the menu itself and the height of 600 leaves room for every row; W
        // below assumes the width stays at 384.
        menu->setContentSize(Size(menu->getMenuWidth(), 600.0f));
        draw(menu);
        return menu;
    }

    // Tests call this after every change, because the rows are rebuilt or resized during the
    // visit; the XY test relies on it after setNeedsLayout.
    void draw(CursorsMenu* menu) { menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); }

    // A tap as the widget would deliver it: nothing reaches a disabled button or one outside its row.
    void press(CursorsMenu* menu, Button* button)
    {
        if (button->isEnabled() && button->getParent() != nullptr) {
            menu->onTouch(button, 0);
            menu->onTouch(button, 2);
        }
        draw(menu);
    }

    // A highlighted but disabled button does not count as selected, so in XY mode no segment reads
    // as chosen.
    static bool selected(Button* button)
    {
        return button->isEnabled() && button->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT;
    }

    // The row width inside the margins: 384 minus 5 on each side gives 374, which every row
    // divides among its segments.
    static constexpr float W = 384.0f - 10.0f;
    CursorSettings saved;
    uint8_t savedDisplayMode = 0;
};

TEST_F(Cursors, UnitRowFollowsModeAndOrientation)
{
    struct Case
    {
        const char* name;
        uint8_t orientation;
        uint8_t mode;
        uint8_t unit;
        const char* label;
        const char* first;
        const char* second; // null: a single segment
        bool secondSelected;
    };
    const Case cases[] = {
        {"vertical base", 1, 0, 0, "UNIT: ", "s", "Hz", false},
        {"vertical base in hertz", 1, 0, 1, "UNIT: ", "s", "Hz", true},
        {"vertical phase", 1, 1, 0, "360° WITHIN: ", "5 DIV", "CURSOR", false},
        {"vertical ratio on the cursors", 1, 2, 1, "100% WITHIN: ", "5 DIV", "CURSOR", true},
        {"horizontal base", 0, 0, 0, "UNIT: ", "Volts", nullptr, false},
        {"horizontal ratio", 0, 2, 0, "100% WITHIN: ", "GRID", "CURSOR", false},
        {"horizontal ratio on the cursors", 0, 2, 1, "100% WITHIN: ", "GRID", "CURSOR", true},
    };
    // Settings are reset per case so a unit or mode chosen in one case does not show up in the
    // next one's expectations.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->cursors = CursorSettings::factoryDefaults();
        // The static setters write the shared record before the menu exists, so build() lays out
        // straight from those values.
        CursorsMenu::setOrientation(c.orientation);
        CursorsMenu::setReadoutMode(c.mode);
        CursorsMenu::setUnit(c.unit);
        CursorsMenu* menu = build();

        EXPECT_EQ(menu->getUnitLabel()->getString(), c.label);
        EXPECT_EQ(menu->getUnitSegment1()->getTitleText(), c.first);
        // The unit segments share what the label leaves: for example, with a label 60 wide, 374 -
        // (60 + 2.5) = 311.5, so two segments get 155.75 each and a single one gets all 311.5.
        const float room = W - (menu->getUnitLabel()->getContentSize().width + 2.5f);
        if (c.second != nullptr) {
            ASSERT_EQ(menu->getUnitSegment2()->getParent(), menu->getUnitRow());
            EXPECT_EQ(menu->getUnitSegment2()->getTitleText(), c.second);
            EXPECT_FLOAT_EQ(menu->getUnitSegment1()->getContentSize().width, room / 2.0f);
            EXPECT_FLOAT_EQ(menu->getUnitSegment2()->getContentSize().width, room / 2.0f);
            EXPECT_EQ(selected(menu->getUnitSegment2()), c.secondSelected);
        } else {
            // With one segment the second button is taken out of the row entirely, not just
            // hidden, and the first fills the room alone.
            EXPECT_EQ(menu->getUnitSegment2()->getParent(), nullptr);
            EXPECT_FLOAT_EQ(menu->getUnitSegment1()->getContentSize().width, room);
        }
        EXPECT_EQ(selected(menu->getUnitSegment1()), !c.secondSelected);

        // Vertical cursors offer BASE, PHASE, RATIO at a third each; horizontal ones BASE and RATIO at half.
        const size_t segments = c.orientation != 0 ? 3u : 2u;
        // Vertical rows give each mode segment 374 / 3 (about 124.67); horizontal rows drop PHASE
        // and give 187 each.
        EXPECT_EQ(menu->getModeRow()->getChildrenCount(), segments);
        EXPECT_EQ(menu->getPhaseSegment()->getParent() != nullptr, c.orientation != 0);
        EXPECT_FLOAT_EQ(menu->getBaseSegment()->getContentSize().width, W / static_cast<float>(segments));
        EXPECT_FLOAT_EQ(menu->getRatioSegment()->getContentSize().width, W / static_cast<float>(segments));
        Button* modeSegment = c.mode == 0 ? menu->getBaseSegment()
                                          : (c.mode == 1 ? menu->getPhaseSegment() : menu->getRatioSegment());
        EXPECT_TRUE(selected(modeSegment));
        // The menu is removed so the next case builds a fresh one instead of stacking menus in the
        // scene.
        menu->removeFromParent();
    }
}

TEST_F(Cursors, EachControlWritesItsField)
{
    CursorsMenu* menu = build();
    press(menu, menu->getOnButton());
    EXPECT_TRUE(CursorsMenu::isCursorsOn());
    EXPECT_TRUE(selected(menu->getOnButton()));
    EXPECT_FALSE(selected(menu->getOffButton()));
    press(menu, menu->getTrackingButton());
    EXPECT_TRUE(CursorsMenu::isTracking());
    press(menu, menu->getDbvButton());
    EXPECT_EQ(CursorsMenu::getFftUnit(), 1);
    EXPECT_TRUE(selected(menu->getDbvButton()));

    // Each orientation keeps its own mode and unit.
    press(menu, menu->getRatioSegment());
    press(menu, menu->getUnitSegment2());
    // Switching to horizontal reads back mode 0 and the "Volts" unit, showing the vertical choices
    // were not carried over.
    press(menu, menu->getHorizontalButton());
    EXPECT_EQ(CursorsMenu::getOrientation(), 0);
    EXPECT_EQ(CursorsMenu::getReadoutMode(), 0);
    EXPECT_EQ(menu->getUnitSegment1()->getTitleText(), "Volts");
    press(menu, menu->getRatioSegment());
    // The horizontal RATIO choice lands in byte 1 of the record, separate from the vertical one.
    EXPECT_EQ(state->cursors.cursorBytes[1], 2);
    // Coming back to vertical restores RATIO and unit 1, which the record also shows as unit mode
    // 2 and byte 0 set to 1.
    press(menu, menu->getVerticalButton());
    EXPECT_EQ(CursorsMenu::getReadoutMode(), 2);
    EXPECT_EQ(CursorsMenu::getUnit(), 1);
    EXPECT_EQ(state->cursors.cursorUnitMode, 2);
    EXPECT_EQ(state->cursors.cursorBytes[0], 1);

    press(menu, menu->getOffButton());
    EXPECT_FALSE(CursorsMenu::isCursorsOn());
    // Only the end of a touch acts.
    menu->onTouch(menu->getOnButton(), 0);
    menu->onTouch(menu->getOnButton(), 3);
    EXPECT_FALSE(CursorsMenu::isCursorsOn());
}

TEST_F(Cursors, CursorUnitFreezesTheSortedSpan)
{
    CursorsMenu* menu = build();
    // Vertical cursors in phase mode: the span between 120 and 250 becomes 360°.
    state->cursors.timeCursorX()[0] = 250.0f;
    state->cursors.timeCursorX()[1] = 120.0f;
    press(menu, menu->getPhaseSegment());
    press(menu, menu->getUnitSegment2());
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[6], 120.0f);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[7], 250.0f);
    // Moving the cursors later leaves the frozen span alone.
    state->cursors.timeCursorX()[0] = 10.0f;
    draw(menu);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[6], 120.0f);

    // Horizontal cursors in ratio mode freeze their own pair into the horizontal span.
    state->cursors.voltageCursorY()[0] = 300.0f;
    state->cursors.voltageCursorY()[1] = 50.0f;
    press(menu, menu->getHorizontalButton());
    press(menu, menu->getRatioSegment());
    press(menu, menu->getUnitSegment2());
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[4], 50.0f);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[5], 300.0f);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[6], 120.0f);

    // In base mode the second segment ("Hz") stores the unit only.
    state->cursors = CursorSettings::factoryDefaults();
    state->cursors.timeCursorX()[0] = 250.0f;
    draw(menu);
    press(menu, menu->getVerticalButton());
    press(menu, menu->getBaseSegment());
    press(menu, menu->getUnitSegment2());
    EXPECT_EQ(CursorsMenu::getUnit(), 1);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[6], 100.0f);
    EXPECT_FLOAT_EQ(state->cursors.cursorPositions[7], 200.0f);
}

TEST_F(Cursors, XYModeDisablesEveryControl)
{
    state->common.displayMode = 1;
    CursorsMenu* menu = build();
    // A copy taken before any press, so the byte comparison below proves that neither the presses
    // nor the redraws touched the record.
    const CursorSettings before = state->cursors;
    Button* buttons[] = {menu->getOffButton(),        menu->getOnButton(),         menu->getHorizontalButton(),
                         menu->getVerticalButton(),   menu->getIndependentButton(), menu->getTrackingButton(),
                         menu->getBaseSegment(),      menu->getPhaseSegment(),      menu->getRatioSegment(),
                         menu->getUnitSegment1(),     menu->getUnitSegment2(),      menu->getVoltsButton(),
                         menu->getDbvButton()};
    // press() skips disabled buttons just as the widget does, so each pass checks the button is
    // disabled and that drawing alone writes nothing.
    for (Button* button : buttons) {
        SCOPED_TRACE(button->getTitleText());
        EXPECT_FALSE(button->isEnabled());
        press(menu, button);
    }
    EXPECT_EQ(std::memcmp(&before, &state->cursors, sizeof(CursorSettings)), 0);

    // Leaving XY mode needs a new layout; once drawn, the buttons are enabled again and the stored
    // OFF choice shows as selected.
    state->common.displayMode = 0;
    menu->setNeedsLayout();
    draw(menu);
    EXPECT_TRUE(menu->getOnButton()->isEnabled());
    EXPECT_TRUE(selected(menu->getOffButton()));
}

} // namespace
