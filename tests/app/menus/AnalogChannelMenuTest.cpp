// The analog channel menu: what each button does to the scope state and the device, the demo and device copies
// of probe and coupling, the shown titles and looks, label editing, and the math pickers with their codes.
#include "MenusStage.h"

#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/DigitalChannelMenu.h"
#include "app/menus/MeasureMenu.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using menustest::ended;
using Id = AnalogChannelMenu::ButtonId;

// Each test opens the analog channel menu at index 0. `press` feeds a touch phase to one of its
// buttons, ended by default. The cases also use phase 0 (began) and phase 3 (cancelled).
class AnalogMenu : public menustest::MenusStage
{
protected:
    AnalogChannelMenu* openMenu() { return open<AnalogChannelMenu>(0); }

    void press(AnalogChannelMenu* menu, Id id, int32_t phase = ended)
    {
        menu->onButtonTouch(menu->getButton(id), phase);
    }

    static bool looksDisabled(engine::ui::Button* button)
    {
        // A disabled look needs all three: not enabled, not bright, and a grey 64, 64, 64 title.
        return !button->isEnabled() && !button->isBright() && button->getTitleColor() == engine::Color3B(64, 64, 64);
    }
    static bool looksSelected(engine::ui::Button* button)
    {
        // A selected look needs the button enabled, in the highlight style, with a white title.
        return button->isEnabled() && button->getBrightStyle() == engine::ui::Widget::BrightStyle::HIGHLIGHT &&
               button->getTitleColor() == engine::Color3B(255, 255, 255);
    }
};

TEST_F(AnalogMenu, ButtonsChangeChannelsSelectionAndAskForReconfigurationOnlyForCoupling)
{
    struct Case
    {
        const char* name;
        // Before: channels A, B, D1, math enabled and the selected channel.
        uint8_t a, b, d1, math;
        int32_t selected;
        Id button;
        int32_t phase;
        // After.
        uint8_t aAfter, bAfter, mathAfter;
        int32_t selectedAfter;
        std::vector<std::string> calls;
    };
    // Selected channel codes in these cases are 0 for A, 1 for B, 2 for D1, 6 for math and -1 for
    // none. Switching off the selected channel falls back in the order the cases show: B, then D1,
    // then math, then none. `calls` lists the control object's calls, and only the coupling
    // buttons add one, "reconfigure 10".
    const Case cases[] = {
        {"A off while selected moves to B", 1, 1, 0, 0, 0, Id::ChannelAOff, ended, 0, 1, 0, 1, {}},
        {"A off while selected, only D1 left", 1, 0, 1, 0, 0, Id::ChannelAOff, ended, 0, 0, 0, 2, {}},
        {"A off while selected, only math left", 1, 0, 0, 1, 0, Id::ChannelAOff, ended, 0, 0, 1, 6, {}},
        {"A off while selected, nothing left", 1, 0, 0, 0, 0, Id::ChannelAOff, ended, 0, 0, 0, -1, {}},
        {"A off while B is selected keeps B", 1, 1, 0, 0, 1, Id::ChannelAOff, ended, 0, 1, 0, 1, {}},
        {"A on selects A", 0, 1, 0, 0, 1, Id::ChannelAOn, ended, 1, 1, 0, 0, {}},
        {"A on when on changes nothing", 1, 1, 0, 0, 1, Id::ChannelAOn, ended, 1, 1, 0, 1, {}},
        {"B on selects B", 1, 0, 0, 0, 0, Id::ChannelBOn, ended, 1, 1, 0, 1, {}},
        {"B off while selected moves to A", 1, 1, 0, 0, 1, Id::ChannelBOff, ended, 1, 0, 0, 0, {}},
        {"math on selects math", 1, 1, 0, 0, 0, Id::MathOn, ended, 1, 1, 1, 6, {}},
        {"math off while selected moves to A", 1, 0, 0, 1, 6, Id::MathOff, ended, 1, 0, 0, 0, {}},
        {"math off while A is selected keeps A", 1, 0, 0, 1, 0, Id::MathOff, ended, 1, 0, 0, 0, {}},
        {"a touch that began does nothing", 1, 1, 0, 0, 0, Id::ChannelAOff, 0, 1, 1, 0, 0, {}},
        {"a cancelled touch does nothing", 1, 1, 0, 0, 0, Id::CouplingDC, 3, 1, 1, 0, 0, {}},
        {"probe asks nothing of the device", 1, 1, 0, 0, 0, Id::ProbeA1x, ended, 1, 1, 0, 0, {}},
        {"DC asks for a reconfiguration even unchanged",
         1,
         1,
         0,
         0,
         0,
         Id::CouplingDC,
         ended,
         1,
         1,
         0,
         0,
         {"reconfigure 10"}},
        {"AC in demo mode asks too", 1, 1, 0, 0, 0, Id::CouplingAC, ended, 1, 1, 0, 0, {"reconfigure 10"}},
    };
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->channelA.enabled = c.a;
        state->channelB.enabled = c.b;
        // Only D1 of the four digital channels can be on, so the fall-back to code 2 depends on
        // `c.d1` alone.
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i].enabled = i == 0 ? c.d1 : 0;
        }
        state->mathChannel.enabled = c.math;
        state->common.selectedChannel = c.selected;
        control.calls.clear();
        // Drawing first consumes any pending update, so the `needsUpdate` check after the press
        // sees only what the press asked for.
        draw();
        EXPECT_FALSE(menu->needsUpdate());

        press(menu, c.button, c.phase);
        EXPECT_EQ(state->channelA.enabled, c.aAfter);
        EXPECT_EQ(state->channelB.enabled, c.bAfter);
        EXPECT_EQ(state->mathChannel.enabled, c.mathAfter);
        EXPECT_EQ(state->common.selectedChannel, c.selectedAfter);
        EXPECT_EQ(control.calls, c.calls);
        // Every ended touch asks for an update, changed or not; a cancelled one too, to show the looks again.
        EXPECT_EQ(menu->needsUpdate(), c.phase == ended || c.phase == 3);
    }

    // Without a control object the coupling still changes and nothing breaks.
    controller->setAcquisitionControl(nullptr);
    state->connected.store(1);
    // Connected, with no control object, AC still lands in the device copy, index 1.
    press(menu, Id::CouplingAC);
    EXPECT_EQ(state->channelA.coupling[1], 1);
}

TEST_F(AnalogMenu, ProbeAndCouplingWriteOnlyTheCopyOfTheCurrentMode)
{
    struct Case
    {
        const char* name;
        bool connected;
        Id button;
        // [demo, device] before and after, of probe A (probe buttons) or of both couplings (coupling buttons).
        uint8_t before[2];
        uint8_t after[2];
    };
    // Index 0 of before and after is the demo copy and index 1 is the device copy. In demo mode
    // the 10x and AC buttons leave both copies as they were.
    const Case cases[] = {
        {"demo 1x writes the demo copy", false, Id::ProbeA1x, {1, 1}, {0, 1}},
        {"demo 10x writes nothing", false, Id::ProbeA10x, {0, 0}, {0, 0}},
        {"device 10x writes the device copy", true, Id::ProbeA10x, {0, 0}, {0, 1}},
        {"device 1x writes the device copy", true, Id::ProbeA1x, {1, 1}, {1, 0}},
        {"demo DC writes the demo copies", false, Id::CouplingDC, {1, 1}, {0, 1}},
        {"demo AC writes nothing", false, Id::CouplingAC, {0, 0}, {0, 0}},
        {"device AC writes the device copies", true, Id::CouplingAC, {0, 0}, {0, 1}},
        {"device DC keeps the demo copy", true, Id::CouplingDC, {1, 1}, {1, 0}},
    };
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->connected.store(c.connected ? 1 : 0);
        // The flag decides which fields take the before values. The others are zeroed, so a write
        // to the wrong field shows up as a non-zero value.
        const bool probe = c.button == Id::ProbeA1x || c.button == Id::ProbeA10x;
        for (int copy = 0; copy < 2; ++copy) {
            state->channelA.probe[copy] = probe ? c.before[copy] : 0;
            state->channelA.coupling[copy] = probe ? 0 : c.before[copy];
            state->channelB.coupling[copy] = probe ? 0 : c.before[copy];
            // Channel B's probe starts at 0 and is checked to stay 0, so a channel A probe button
            // must leave B alone.
            state->channelB.probe[copy] = 0;
        }
        press(menu, c.button);
        for (int copy = 0; copy < 2; ++copy) {
            SCOPED_TRACE(copy);
            if (probe) {
                EXPECT_EQ(state->channelA.probe[copy], c.after[copy]);
                EXPECT_EQ(state->channelB.probe[copy], 0);
            } else {
                EXPECT_EQ(state->channelA.coupling[copy], c.after[copy]);
                EXPECT_EQ(state->channelB.coupling[copy], c.after[copy]);
            }
        }
    }

    // The setters follow the same rule.
    state->connected.store(0);
    state->channelB.probe[0] = 0;
    AnalogChannelMenu::setProbeB(1);
    // In demo mode, asking for 10x on B reads back 1x, as the 10x button does.
    EXPECT_EQ(AnalogChannelMenu::getProbeB(), 0);
    state->connected.store(1);
    state->channelB.coupling[0] = 0;
    AnalogChannelMenu::setCouplingB(1);
    EXPECT_EQ(AnalogChannelMenu::getCouplingB(), 1);
    // Connected, the setter writes the device copy and the getter reads it, while the demo copy at
    // index 0 stays 0.
    EXPECT_EQ(state->channelB.coupling[0], 0);
    AnalogChannelMenu::setOperandA(2);
    // Operand 2 reads back as 0.
    EXPECT_EQ(AnalogChannelMenu::getOperandA(), 0);
}

TEST_F(AnalogMenu, TheUpdateShowsTheStateOfTheCurrentMode)
{
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // Demo mode: 10x and AC cannot be chosen.
    EXPECT_TRUE(looksSelected(menu->getButton(Id::ChannelAOn)));
    EXPECT_FALSE(looksSelected(menu->getButton(Id::ChannelAOff)));
    EXPECT_TRUE(looksSelected(menu->getButton(Id::ProbeA1x)));
    EXPECT_TRUE(looksDisabled(menu->getButton(Id::ProbeA10x)));
    EXPECT_TRUE(looksDisabled(menu->getButton(Id::ProbeB10x)));
    EXPECT_TRUE(looksSelected(menu->getButton(Id::CouplingDC)));
    EXPECT_TRUE(looksDisabled(menu->getButton(Id::CouplingAC)));
    EXPECT_TRUE(looksSelected(menu->getButton(Id::MathOff)));
    // The default expression: 1(A), source B unavailable and showing the constant.
    EXPECT_EQ(menu->getButton(Id::FunctionButton)->getTitleText(), "1");
    EXPECT_EQ(menu->getButton(Id::ExpressionButton)->getTitleText(), "A");
    EXPECT_EQ(menu->getButton(Id::SourceAButton)->getTitleText(), "CH A");
    EXPECT_EQ(menu->getButton(Id::SourceBButton)->getTitleText(), "1.00 V");
    EXPECT_TRUE(looksDisabled(menu->getButton(Id::SourceBButton)));
    EXPECT_EQ(menu->getButton(Id::LabelA)->getTitleText(), "CH A");

    // Connected: the device copy shows, a value out of range selects neither button.
    state->connected.store(1);
    state->channelA.probe[1] = 1;
    // Probe value 7 is neither 1x nor 10x, so neither B probe button looks selected, yet 10x stays
    // enabled because the scope is connected.
    state->channelB.probe[1] = 7;
    state->channelA.coupling[1] = 1;
    std::strcpy(state->channelA.label, "Scope input 1");
    state->channelB.label[0] = 0;
    state->mathChannel.mathOperator = 1;
    state->mathChannel.useScalar = 0;
    state->mathChannel.sourceB = 1;
    state->mathChannel.mathFunction = 1;
    menu->setNeedsUpdate();
    draw();
    EXPECT_FALSE(looksSelected(menu->getButton(Id::ProbeA1x)));
    EXPECT_TRUE(looksSelected(menu->getButton(Id::ProbeA10x)));
    EXPECT_FALSE(looksSelected(menu->getButton(Id::ProbeB1x)));
    EXPECT_FALSE(looksSelected(menu->getButton(Id::ProbeB10x)));
    EXPECT_TRUE(menu->getButton(Id::ProbeB10x)->isEnabled());
    EXPECT_TRUE(looksSelected(menu->getButton(Id::CouplingAC)));
    // The 13-character label "Scope input 1" is cut to its first three and last three characters
    // around "...".
    EXPECT_EQ(menu->getButton(Id::LabelA)->getTitleText(), "Sco...t 1");
    EXPECT_EQ(menu->getButton(Id::LabelB)->getTitleText(), "CH B");
    // Function code 1 shows the integral sign. `rowToFunction` below swaps codes 1 and 2 against
    // the picker rows.
    EXPECT_EQ(menu->getButton(Id::FunctionButton)->getTitleText(), "\u222B");
    EXPECT_EQ(menu->getButton(Id::ExpressionButton)->getTitleText(), "A + B");
    EXPECT_EQ(menu->getButton(Id::SourceBButton)->getTitleText(), "CH B");
    EXPECT_TRUE(menu->getButton(Id::SourceBButton)->isEnabled());
}

TEST_F(AnalogMenu, ShortenedTitlesKeepBothEnds)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string button;
        std::string picker;
    };
    // Button titles keep up to 7 characters, and from 8 on become first 3 + "..." + last 3, for
    // example "Input 08" to "Inp... 08". Picker titles keep up to 21, and from 22 on become first
    // 10 + "..." + last 10. Characters are counted as whole UTF-8 sequences, not bytes.
    const Case cases[] = {
        {"7 characters", "Input 7", "Input 7", "Input 7"},
        {"8 characters", "Input 08", "Inp... 08", "Input 08"},
        {"13 characters", "Scope input 1", "Sco...t 1", "Scope input 1"},
        {"21 characters", "abcdefghijklmnopqrstu", "abc...stu", "abcdefghijklmnopqrstu"},
        {"22 characters", "abcdefghijklmnopqrstuv", "abc...tuv", "abcdefghij...mnopqrstuv"},
        {"26 characters", "CH A: 0123456789abcdefghij", "CH ...hij", "CH A: 0123...abcdefghij"},
        {"multi-byte characters count once", "\u00B5V \u2194 \u00B0C", "\u00B5V \u2194 \u00B0C",
         "\u00B5V \u2194 \u00B0C"},
        {"and are cut whole", "\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5",
         "\u00B5\u00B5\u00B5...\u00B5\u00B5\u00B5", "\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5\u00B5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalogChannelMenu::shortenTitle(c.text), c.button);
        // The digital channel and measure menus must shorten button titles exactly as this menu
        // does. The measure menu shares the picker rule too.
        EXPECT_EQ(DigitalChannelMenu::shortenTitle(c.text), c.button);
        EXPECT_EQ(MeasureMenu::shortenTitle(c.text), c.button);
        EXPECT_EQ(AnalogChannelMenu::shortenPickerTitle(c.text), c.picker);
        EXPECT_EQ(MeasureMenu::shortenPickerTitle(c.text), c.picker);
    }
}

TEST_F(AnalogMenu, LabelsAreStoredForTheChannelTheEditorWasOpenedFor)
{
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // A finish without an open editor stores nothing.
    menu->finishLabelEdit("lost");
    EXPECT_STREQ(state->channelA.label, "CH A");
    EXPECT_STREQ(state->channelB.label, "CH B");

    press(menu, Id::LabelB);
    // Target 1 means channel B's editor is open. After the close it returns to -1, meaning no
    // target.
    EXPECT_EQ(menu->getLabelTarget(), 1);
    auto* input = dynamic_cast<LabelInputMenu*>(controller->getMenus().back());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->getText(), "CH B");
    EXPECT_EQ(input->getTitle(), "LABEL:");
    EXPECT_EQ(input->getPlaceholder(), "Enter Channel Label");
    // Centred at the top of the screen.
    EXPECT_FLOAT_EQ(input->getBoundingBox().getMaxY(), director->getVisibleSize().height);
    EXPECT_FLOAT_EQ(input->getBoundingBox().getMidX(), director->getVisibleSize().width * 0.5f);
    input->setText("Probe 2");
    // Time is advanced before the top menu closes, and the close is what stores the edited text
    // into channel B only.
    advance(0.6f);
    closeTop();
    EXPECT_EQ(menu->getLabelTarget(), -1);
    EXPECT_STREQ(state->channelB.label, "Probe 2");
    EXPECT_STREQ(state->channelA.label, "CH A");
    draw();
    EXPECT_EQ(menu->getButton(Id::LabelB)->getTitleText(), "Probe 2");

    // Closed without editing: the label it was opened with stays.
    press(menu, Id::LabelA);
    advance(0.6f);
    closeTop();
    EXPECT_STREQ(state->channelA.label, "CH A");

    // An empty label shows the channel's name.
    press(menu, Id::LabelA);
    menu->finishLabelEdit("");
    draw();
    // The empty label is stored as empty, while the button falls back to the channel's name. Index
    // 2 has no name.
    EXPECT_EQ(state->channelA.label[0], 0);
    EXPECT_EQ(menu->getButton(Id::LabelA)->getTitleText(), "CH A");
    EXPECT_EQ(AnalogChannelMenu::getChannelName(0), "CH A");
    EXPECT_EQ(AnalogChannelMenu::getChannelName(2), "");
    // Label editing never calls the control object.
    EXPECT_TRUE(control.calls.empty());
}

TEST_F(AnalogMenu, LongLabelsKeep127BytesAndWholeCharacters)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string stored;
    };
    // The stored limit is 127 bytes plus a terminator at index 127.
    const std::string ascii(200, 'x');
    // 126 ASCII bytes, then a two-byte character that would straddle the last byte.
    const std::string straddling = std::string(126, 'y') + "\u00B5" + "z";
    // 125 ASCII bytes, then a two-byte character that just fits.
    const std::string fitting = std::string(125, 'y') + "\u00B5" + "z";
    const Case cases[] = {
        {"ASCII", ascii, std::string(127, 'x')},
        {"a character across the end is dropped", straddling, std::string(126, 'y')},
        {"a character that fits stays", fitting, std::string(125, 'y') + "\u00B5"},
        {"short", "CH 1", "CH 1"},
    };
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling the buffer with 'q' makes a missing terminator or leftover bytes from an earlier
        // case visible in the read-back.
        std::memset(state->channelA.label, 'q', sizeof(state->channelA.label));
        menu->setChannelLabel(0, c.text);
        EXPECT_EQ(AnalogChannelMenu::getChannelLabel(0), c.stored);
        EXPECT_EQ(state->channelA.label[127], 0);
    }
}

TEST_F(AnalogMenu, FunctionAndOperationRowsRoundTripToTheirCodes)
{
    const std::string functionTitles[4] = {"1", "FFT", "\u222B", "\u2202/\u2202t"};
    for (uint32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const uint8_t code = AnalogChannelMenu::rowToFunction(row);
        EXPECT_EQ(AnalogChannelMenu::functionToRow(code), row);
        // The row shows the title of the code it stores.
        EXPECT_EQ(AnalogChannelMenu::getFunctionTitle(code), functionTitles[row]);
    }
    // Rows 1 and 2 map to codes 2 and 1 and back, so FFT is stored as 2 and the integral as 1. Row
    // 9 and code 7 fall back to 0, and code 4 has only the title "?".
    EXPECT_EQ(AnalogChannelMenu::rowToFunction(1), 2);
    EXPECT_EQ(AnalogChannelMenu::rowToFunction(2), 1);
    EXPECT_EQ(AnalogChannelMenu::rowToFunction(9), 0);
    EXPECT_EQ(AnalogChannelMenu::functionToRow(7), 0u);
    EXPECT_EQ(AnalogChannelMenu::getFunctionTitle(4), "?");

    const std::string expressions[9] = {"A",          "A + B",      "A - B",      "A x B",     "A / B",
                                        "A + scalar", "A - scalar", "A x scalar", "A / scalar"};
    for (uint32_t row = 0; row < 9; ++row) {
        SCOPED_TRACE(row);
        const AnalogChannelMenu::Operation op = AnalogChannelMenu::rowToOperation(row);
        // Row 0 is the bare "A". Rows 1 to 4 are operations 1 to 4 without a scalar, and rows 5 to
        // 8 repeat them with one. For row 6, (6 - 1) % 4 + 1 = 2 with a scalar gives "A - scalar".
        EXPECT_EQ(op.operation, row == 0 ? 0 : (row - 1) % 4 + 1);
        EXPECT_EQ(op.useScalar, row >= 5 ? 1 : 0);
        EXPECT_EQ(AnalogChannelMenu::operationToRow(op.operation, op.useScalar), row);
        EXPECT_EQ(AnalogChannelMenu::getExpressionTitle(op.operation, op.useScalar), expressions[row]);
    }
    const AnalogChannelMenu::Operation beyond = AnalogChannelMenu::rowToOperation(9);
    EXPECT_EQ(beyond.operation, 0);
    EXPECT_EQ(beyond.useScalar, 0);
    // Combinations no row stands for, a scalar with no operation or operation 5, map to row 0, and
    // their title is "A".
    EXPECT_EQ(AnalogChannelMenu::operationToRow(0, 1), 0u);
    EXPECT_EQ(AnalogChannelMenu::operationToRow(5, 0), 0u);
    EXPECT_EQ(AnalogChannelMenu::getExpressionTitle(9, 1), "A");
}

TEST_F(AnalogMenu, ScalarRowsShowTheValue)
{
    struct Case
    {
        float value;
        std::vector<uint32_t> rows;
    };
    // The wheels are sign (0 minus, 1 plus), whole units, hundredths, and unit (0 mV, 1 V). So
    // -0.0235 V is - 23.50 mV and 12.5 is + 12.50 V. 0.1 shows as 0.10 V and 0.05 as 50.00 mV. 250
    // is held at 99.99 V, and zero shows as + 0.00 mV.
    const Case cases[] = {
        {-0.0235f, {0, 23, 50, 0}}, {12.5f, {1, 12, 50, 1}}, {0.1f, {1, 0, 10, 1}},     {0.05f, {1, 50, 0, 0}},
        {250.0f, {1, 99, 99, 1}},   {0.0f, {1, 0, 0, 0}},    {-250.0f, {0, 99, 99, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PickerViewMenu* picker = PickerViewMenu::create();
        AnalogChannelMenu::selectScalarRows(c.value, picker);
        EXPECT_EQ(picker->getSelectedRows(), c.rows);
    }
}

TEST_F(AnalogMenu, PickersOpenAtTheStoredValueAndWriteItBackOnClose)
{
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    state->mathChannel.useScalar = 1;
    state->mathChannel.scalar = -0.0235f;
    state->mathChannel.mathOperator = 1;
    menu->setNeedsUpdate();
    draw();

    // Source B with a constant: four wheels at - 23. 50 mV.
    press(menu, Id::SourceBButton);
    EXPECT_EQ(menu->getPickerType(), AnalogChannelMenu::SourceBPicker);
    PickerViewMenu* picker = topPicker();
    ASSERT_NE(picker, nullptr);
    draw();
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{0, 23, 50, 0}));
    EXPECT_EQ(picker->getColumns().size(), 4u);
    EXPECT_EQ(menu->titleForRow(1, 7), "07.");
    EXPECT_EQ(menu->titleForRow(2, 7), "07");
    EXPECT_EQ(menu->titleForRow(3, 1), "V");
    EXPECT_EQ(menu->titleForRow(0, 0), "-");
    // Minus, 5, 20, mV is -5.20 mV, stored as -0.0052 V.
    picker->selectRows({0, 5, 20, 0});
    // The wheels turn there before the picker is closed.
    advance(0.7f);
    closeTop();
    EXPECT_FLOAT_EQ(state->mathChannel.scalar, -0.0052f);
    // Zero volts, dialled with the "+" sign.
    press(menu, Id::SourceBButton);
    draw();
    advance(0.6f);
    topPicker()->selectRows({1, 0, 0, 1});
    advance(0.7f);
    EXPECT_EQ(topPicker()->getSelectedRows(), (std::vector<uint32_t>{1, 0, 0, 1}));
    closeTop();
    // Dialling "+" gives a positive zero with its sign bit clear, and the title shows "0 V".
    EXPECT_EQ(state->mathChannel.scalar, 0.0f);
    EXPECT_FALSE(std::signbit(state->mathChannel.scalar));
    draw();
    EXPECT_EQ(menu->getButton(Id::SourceBButton)->getTitleText(), "0 V");

    struct Case
    {
        const char* name;
        Id button;
        std::vector<uint32_t> opened;
        uint32_t choose;
    };
    state->mathChannel.mathFunction = 1;
    state->mathChannel.sourceA = 1;
    // The cases run in order and build on each other. Choosing A x B in the second case clears the
    // scalar, so the source B case opens a one-column channel picker instead of the four wheels.
    const Case cases[] = {
        {"function: the integral sits in row 2, FFT stored as 2", Id::FunctionButton, {2}, 1},
        {"expression: A + scalar is row 5, A x B stored", Id::ExpressionButton, {5}, 3},
        {"source A: channel B, back to A", Id::SourceAButton, {1}, 0},
        {"source B without constant: channel A, then B", Id::SourceBButton, {0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        press(menu, c.button);
        picker = topPicker();
        ASSERT_NE(picker, nullptr);
        draw();
        EXPECT_EQ(picker->getSelectedRows(), c.opened);
        picker->selectRows({c.choose});
        advance(0.7f);
        closeTop();
        draw();
    }
    EXPECT_EQ(state->mathChannel.mathFunction, 2);
    EXPECT_EQ(state->mathChannel.mathOperator, 3);
    EXPECT_EQ(state->mathChannel.useScalar, 0);
    EXPECT_EQ(state->mathChannel.sourceA, 0);
    EXPECT_EQ(state->mathChannel.sourceB, 1);
    EXPECT_EQ(menu->getButton(Id::FunctionButton)->getTitleText(), "FFT");
    EXPECT_EQ(menu->getButton(Id::ExpressionButton)->getTitleText(), "A x B");
    EXPECT_TRUE(control.calls.empty());
}

TEST_F(AnalogMenu, EveryMathPickerCloseClearsTheMathTrace)
{
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    std::strcpy(state->channelB.label, "Very long label for B");
    // All four math pickers clear the math trace frames on close, even when nothing was changed.
    for (Id button : {Id::FunctionButton, Id::ExpressionButton, Id::SourceAButton, Id::SourceBButton}) {
        SCOPED_TRACE(static_cast<int>(button));
        state->traceMath.frames.assign(1, std::vector<float>(16, 0.5f));
        press(menu, button);
        ASSERT_NE(topPicker(), nullptr);
        advance(0.6f);
        // Closed without a change: the trace is rebuilt all the same.
        closeTop();
        EXPECT_TRUE(state->traceMath.frames.empty());
    }
    // Channel titles carry the label, shortened.
    state->mathChannel.useScalar = 0;
    press(menu, Id::SourceAButton);
    EXPECT_EQ(menu->titleForRow(0, 0), "CH A: CH A");
    // The shortening covers the whole title, prefix included. "CH B: Very long label for B" is 27
    // characters, so it keeps its first 10 and last 10.
    EXPECT_EQ(menu->titleForRow(0, 1), "CH B: Very...abel for B");
    advance(0.6f);
    closeTop();
}

TEST_F(AnalogMenu, PickerAnswersWithoutAnOpenPicker)
{
    AnalogChannelMenu* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    // With no picker open there is one column of no rows, titled "?".
    EXPECT_EQ(menu->numberOfColumns(), 1u);
    EXPECT_EQ(menu->numberOfRows(0), 0u);
    EXPECT_EQ(menu->titleForRow(0, 0), "?");
    // A picker with nothing selected changes nothing.
    auto* empty = PickerViewMenu::create();
    state->traceMath.frames.assign(1, std::vector<float>(4, 1.0f));
    // A picker with no selected rows leaves the math trace as it was.
    menu->didChangeSelection(empty);
    EXPECT_FALSE(state->traceMath.frames.empty());
}

} // namespace
