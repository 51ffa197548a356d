// The digital channel menu: switching D1 to D4 moves the selection as the analog menu does, labels are stored for
// the channel the editor was opened for, and the label buttons show the names shortened.
#include "MenusStage.h"

#include "app/menus/DigitalChannelMenu.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using menustest::ended;
using Kind = DigitalChannelMenu::ButtonKind;

// Fixture that adds one helper to MenusStage, whose setup and teardown put back the channel and
// common setting records around each test.
class DigitalMenu : public menustest::MenusStage
{
protected:
    // Looks up the button for a channel index (0 to 3 for D1 to D4) and a kind, then passes it to
    // the menu's own touch handler. The default phase, ended (2), stands for a finished tap.
    void press(DigitalChannelMenu* menu, int32_t channel, Kind kind, int32_t phase = ended)
    {
        menu->onButtonTouch(menu->getButton(channel, kind), phase);
    }
};

TEST_F(DigitalMenu, SwitchingChannelsMovesTheSelection)
{
    // Selection codes in these cases are 0 for channel A, 2 to 5 for D1 to D4, and -1 when nothing
    // is left to select.
    struct Case
    {
        const char* name;
        // Before: D1-D4 enabled as bits 0-3, A enabled, selected channel.
        int mask;
        uint8_t a;
        int32_t selected;
        int32_t channel;
        Kind button;
        int32_t phase;
        int maskAfter;
        int32_t selectedAfter;
    };
    // For example, "selected D2 off, A off, moves to D4" starts with mask 0xA (D2 and D4) and D2
    // selected (3). OFF on index 1 clears bit 1, leaving 0x8, and the selection moves to D4 (5).
    const Case cases[] = {
        {"D3 on selects it", 0x0, 1, 0, 2, Kind::OnButton, ended, 0x4, 4},
        {"D3 on when on changes nothing", 0x4, 1, 0, 2, Kind::OnButton, ended, 0x4, 0},
        {"selected D2 off moves to A", 0x2, 1, 3, 1, Kind::OffButton, ended, 0x0, 0},
        {"selected D2 off, A off, moves to D4", 0xA, 0, 3, 1, Kind::OffButton, ended, 0x8, 5},
        {"selected D1 off, nothing left", 0x1, 0, 2, 0, Kind::OffButton, ended, 0x0, -1},
        {"D4 off while D1 is selected keeps D1", 0x9, 0, 2, 3, Kind::OffButton, ended, 0x1, 2},
        {"a touch that moved does nothing", 0x0, 1, 0, 0, Kind::OnButton, 1, 0x0, 0},
    };
    DigitalChannelMenu* menu = open<DigitalChannelMenu>(1);
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Channel B is off in every case, so the selection can only fall back to A or to a digital
        // channel.
        state->channelA.enabled = c.a;
        state->channelB.enabled = 0;
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i].enabled = (c.mask >> i) & 1;
        }
        state->common.selectedChannel = c.selected;
        // The menu redraws before the press so that its buttons show this case's state.
        menu->setNeedsUpdate();
        draw();
        press(menu, c.channel, c.button, c.phase);
        int mask = 0;
        for (int i = 0; i < 4; ++i) {
            // Rebuilds the mask from the enabled flags, counting any nonzero flag as on.
            mask |= state->digitalChannels[i].enabled != 0 ? 1 << i : 0;
        }
        EXPECT_EQ(mask, c.maskAfter);
        EXPECT_EQ(state->common.selectedChannel, c.selectedAfter);
        // Only an ended touch marks the menu for update; a moved touch (phase 1) leaves the flag
        // clear.
        EXPECT_EQ(menu->needsUpdate(), c.phase == ended);
        // A redraw after the press lets each ON/OFF pair show the new state: exactly one button of
        // the pair is highlighted.
        menu->setNeedsUpdate();
        draw();
        for (int i = 0; i < 4; ++i) {
            const bool on = ((c.maskAfter >> i) & 1) != 0;
            EXPECT_EQ(
                menu->getButton(i, Kind::OnButton)->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT, on);
            EXPECT_EQ(menu->getButton(i, Kind::OffButton)->getBrightStyle() ==
                          engine::ui::Widget::BrightStyle::HIGHLIGHT,
                      !on);
        }
    }
    // Switching channels on or off records no reconfiguration request across all cases.
    EXPECT_TRUE(control.calls.empty());
}

TEST_F(DigitalMenu, LabelsGoToTheChannelTheEditorWasOpenedFor)
{
    DigitalChannelMenu* menu = open<DigitalChannelMenu>(1);
    ASSERT_NE(menu, nullptr);
    // Before any label is set, the label button shows the channel name.
    EXPECT_EQ(menu->getButton(2, Kind::LabelButton)->getTitleText(), "D3");

    // With no editor open, a finish stores nothing, so D1 keeps its default label.
    menu->finishLabelEdit("ignored");
    EXPECT_STREQ(state->digitalChannels[0].label, "D1");

    // The press records target 2 and pushes a text entry on top, filled with the current label.
    press(menu, 2, Kind::LabelButton);
    EXPECT_EQ(menu->getLabelTarget(), 2);
    auto* input = dynamic_cast<LabelInputMenu*>(controller->getMenus().back());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getText(), "D3");
    EXPECT_EQ(input->getTitle(), "LABEL:");
    input->setText("SPI clock line");
    // Closing the entry reports its text to the menu, which stores it for target 2 and resets the
    // target to -1.
    advance(0.6f);
    closeTop();
    EXPECT_EQ(menu->getLabelTarget(), -1);
    EXPECT_STREQ(state->digitalChannels[2].label, "SPI clock line");
    // An empty finish on D1 leaves its button showing "D1".
    press(menu, 0, Kind::LabelButton);
    menu->finishLabelEdit("");
    draw();
    // A long label shows its first three characters, "...", and its last three: "SPI clock line"
    // becomes "SPI" + "..." + "ine".
    EXPECT_EQ(menu->getButton(2, Kind::LabelButton)->getTitleText(), "SPI...ine");
    EXPECT_EQ(menu->getButton(0, Kind::LabelButton)->getTitleText(), "D1");
    EXPECT_EQ(DigitalChannelMenu::getChannelName(3), "D4");
    // Index 4 is past D4, so the name is empty.
    EXPECT_EQ(DigitalChannelMenu::getChannelName(4), "");

    // A 300-character label is cut to 127 characters.
    menu->setChannelLabel(1, std::string(300, 'k'));
    EXPECT_EQ(DigitalChannelMenu::getChannelLabel(1), std::string(127, 'k'));
    // An index outside D1 to D4 reads as disabled.
    EXPECT_FALSE(DigitalChannelMenu::isChannelEnabled(9));
}

} // namespace
