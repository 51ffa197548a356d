// The measurement menu: the kind picker's rows and codes, the names shown, and the slots written when a picker
// closes.
#include "MenusStage.h"

#include "app/menus/MeasureMenu.h"

#include "engine/ui/Button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Adds nothing to MenusStage; its setup, teardown and helpers are all it needs.
class MeasureMenus : public menustest::MenusStage
{
};

TEST(MeasureKinds, EveryRowListsItsKindAndEveryKindFindsItsRow)
{
    // The picker's whole list: "None", the whole-trace kinds, then the same kinds between the cursors.
    struct Row
    {
        int32_t kind;
        const char* title;
    };
    // Rows 1 to 15 hold codes 0 to 14 for the whole trace. Rows 16 to 30 repeat the same order
    // with each code 15 higher, for the span between the cursors: Min is code 10 at row 1 and code
    // 25 at row 16.
    const Row rows[MeasureMenu::kindRowCount] = {
        {-1, "None"},
        {10, "Min"},
        {9, "Max"},
        {11, "Mean"},
        {8, "Peak To Peak"},
        {13, "RMS"},
        {4, "Duty Cycle (+)"},
        {5, "Duty Cycle (-)"},
        {6, "Pulse Width (+)"},
        {7, "Pulse Width (-)"},
        {12, "Cycle Mean"},
        {14, "Cycle RMS"},
        {1, "Frequency"},
        {0, "Period"},
        {2, "Rise Time"},
        {3, "Fall Time"},
        {25, "Min"},
        {24, "Max"},
        {26, "Mean"},
        {23, "Peak To Peak"},
        {28, "RMS"},
        {19, "Duty Cycle (+)"},
        {20, "Duty Cycle (-)"},
        {21, "Pulse Width (+)"},
        {22, "Pulse Width (-)"},
        {27, "Cycle Mean"},
        {29, "Cycle RMS"},
        {16, "Frequency"},
        {15, "Period"},
        {17, "Rise Time"},
        {18, "Fall Time"},
    };
    // Checks the mapping both ways, so every row and its code must round-trip.
    for (uint32_t row = 0; row < MeasureMenu::kindRowCount; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(MeasureMenu::rowToKind(row), rows[row].kind);
        EXPECT_EQ(MeasureMenu::kindToRow(rows[row].kind), row);
        // Only rows 16 to 30 carry the cursor suffix; row 15, "Fall Time" for the whole trace, has
        // none.
        const std::string title = std::string(rows[row].title) + (row > 15 ? " |\u2194\uFE0E|" : "");
        EXPECT_EQ(MeasureMenu::getMeasurementName(rows[row].kind), title);
    }
    // Past the list, and codes that name no kind.
    EXPECT_EQ(MeasureMenu::rowToKind(31), -1);
    // Codes outside -1 to 29, such as 30 and -7, fall back to row 0, "None".
    EXPECT_EQ(MeasureMenu::kindToRow(30), 0u);
    EXPECT_EQ(MeasureMenu::kindToRow(-7), 0u);
}

TEST(MeasureKinds, NamesOfTheWholeTraceAndBetweenTheCursors)
{
    struct Case
    {
        int32_t kind;
        std::string name;
    };
    const Case cases[] = {
        {-1, "None"},
        {0, "Period"},
        {8, "Peak To Peak"},
        {14, "Cycle RMS"},
        {15, "Period |\u2194\uFE0E|"},
        {23, "Peak To Peak |\u2194\uFE0E|"},
        {29, "Cycle RMS |\u2194\uFE0E|"},
        {30, "????"},
        {-2, "????"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(MeasureMenu::getMeasurementName(c.kind), c.name);
    }
    // Every row's title is the name of its code; the arrow is U+2194 with the text presentation selector.
    EXPECT_EQ(MeasureMenu::getMeasurementName(MeasureMenu::rowToKind(30)), "Fall Time |\xE2\x86\x94\xEF\xB8\x8E|");
}

TEST_F(MeasureMenus, PickersOpenAtTheSlotAndStoreTheChoiceOnClose)
{
    // A long channel B label checks how names are shortened in both the slot button and the
    // picker.
    std::strcpy(state->channelB.label, "Differential probe xyz");
    // Slot 1 holds Peak To Peak between the cursors (23), slot 2 Mean between the cursors (26),
    // and slot 3 an unknown code (77); slot 4 reads channel B (1).
    state->common.measurementSlots[1].kind = 23;
    state->common.measurementSlots[2].kind = 26;
    state->common.measurementSlots[3].kind = 77;
    state->common.measurementSlots[4].channel = 1;
    MeasureMenu* menu = open<MeasureMenu>(3);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getKindButton(0)->getTitleText(), "None");
    EXPECT_EQ(menu->getKindButton(3)->getTitleText(), "????");
    EXPECT_EQ(menu->getChannelButton(0)->getTitleText(), "CH A");
    // The channel button shortens the label to its first and last three characters around "...".
    EXPECT_EQ(menu->getChannelButton(4)->getTitleText(), "Dif...xyz");

    struct Case
    {
        const char* name;
        int32_t slot;
        bool kind;
        uint32_t opened;
        uint32_t choose;
    };
    // Fields: the slot, whether the kind picker (true) or the channel picker is opened, the row it
    // must open at, and the row then chosen.
    const Case cases[] = {
        {"Peak To Peak between the cursors opens at row 19", 1, true, 19, 13},
        {"Mean between the cursors opens at row 18", 2, true, 18, 0},
        {"an unknown kind opens at None", 3, true, 0, 4},
        {"no measurement opens at None", 0, true, 0, 0},
        {"channel B opens at row 1", 4, false, 1, 0},
        {"channel A opens at row 0", 5, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu->onButtonTouch(c.kind ? menu->getKindButton(c.slot) : menu->getChannelButton(c.slot), menustest::ended);
        // Kind pickers have targets 1 to 6 for slots 0 to 5, and channel pickers 7 to 12. For
        // example, slot 4's channel picker gives 4 + 1 + 6 = 11.
        EXPECT_EQ(menu->getPickerTarget(), c.slot + 1 + (c.kind ? 0 : 6));
        PickerViewMenu* picker = topPicker();
        ASSERT_NE(picker, nullptr);
        draw();
        EXPECT_EQ(picker->getColumns().size(), 1u);
        EXPECT_EQ(picker->getSelectedRows(), std::vector<uint32_t>{c.opened});
        // The choice is stored only when the picker closes, after the wheel has had time to
        // settle.
        picker->selectRows({c.choose});
        advance(0.7f);
        closeTop();
    }
    // Row 13 stores code 0 (Period) for slot 1, row 0 stores -1 for slot 2, and row 4 stores code
    // 8 for slot 3. Channel rows 0 and 1 store A (0) and B (1).
    EXPECT_EQ(state->common.measurementSlots[1].kind, 0);
    // "None" is held in a byte, so the stored -1 reads back as 255.
    EXPECT_EQ(static_cast<uint8_t>(state->common.measurementSlots[2].kind), 255);
    EXPECT_EQ(state->common.measurementSlots[3].kind, 8);
    EXPECT_EQ(state->common.measurementSlots[4].channel, 0);
    EXPECT_EQ(state->common.measurementSlots[5].channel, 1);
    draw();
    // After a redraw the buttons show the stored names: code 0 as "Period" and -1 as "None".
    EXPECT_EQ(menu->getKindButton(1)->getTitleText(), "Period");
    EXPECT_EQ(menu->getKindButton(2)->getTitleText(), "None");
    EXPECT_EQ(menu->getKindButton(3)->getTitleText(), "Peak To Peak");
    EXPECT_EQ(menu->getChannelButton(5)->getTitleText(), "Dif...xyz");
    EXPECT_EQ(menu->getChannelButton(4)->getTitleText(), "CH A");
    // Choosing measurements sends no request to the control object.
    EXPECT_TRUE(control.calls.empty());

    // The channel picker's titles are shortened to 23 characters.
    menu->onButtonTouch(menu->getChannelButton(0), menustest::ended);
    // Row 1 of the channel picker is channel B, whose label the picker shows shortened.
    EXPECT_EQ(menu->titleForRow(0, 1), "Differenti... probe xyz");
    // The channel picker has two rows, channel A and channel B.
    EXPECT_EQ(menu->numberOfRows(0), 2u);
    advance(0.6f);
    closeTop();
}

TEST_F(MeasureMenus, SlotAccessorsRejectWhatTheRecordCannotHold)
{
    // Channel 5 is rejected, so slot 0 keeps channel 0.
    MeasureMenu::setSlotChannel(0, 5);
    EXPECT_EQ(MeasureMenu::getSlotChannel(0), 0);
    // Slot 6 is past the last slot (5): the write is dropped, and the reads give kind -1 and
    // channel 0.
    MeasureMenu::setSlotKind(6, 3);
    EXPECT_EQ(MeasureMenu::getSlotKind(6), -1);
    EXPECT_EQ(MeasureMenu::getSlotChannel(6), 0);
    // Slot 5, the last one, takes a kind normally.
    MeasureMenu::setSlotKind(5, 12);
    EXPECT_EQ(state->common.measurementSlots[5].kind, 12);
    // The byte before the slots belongs to the trigger and stays.
    EXPECT_EQ(state->common.digitalRisingB, 0);
}

} // namespace
