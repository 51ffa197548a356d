// The picker: the nearest-row rule, taps above and below the band, preselection before and after the first
// layout, the idle snap and the report on close.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/PickerViewMenu.h"

#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;

// Rows serves as both data source and delegate. Each didChangeSelection call appends the picker's
// current rows to reports, so a test can see how many reports were made and what each one held.
class Rows : public PickerViewDataSource, public PickerViewDelegate
{
public:
    explicit Rows(std::vector<uint32_t> counts) : counts(std::move(counts)) {}
    uint32_t numberOfColumns() override { return static_cast<uint32_t>(counts.size()); }
    uint32_t numberOfRows(uint32_t column) override { return counts[column]; }
    std::string titleForRow(uint32_t column, uint32_t row) override
    {
        return std::to_string(column) + ":" + std::to_string(row);
    }
    void didChangeSelection(PickerViewMenu* picker) override { reports.push_back(picker->getSelectedRows()); }

    std::vector<uint32_t> counts;
    // Holds one entry per didChangeSelection call, oldest first.
    std::vector<std::vector<uint32_t>> reports;
};

// The expected rows put row r of n at y = -(n - 1 - r) * p, so the top row sits lowest and the
// bottom row at 0. For ten rows, -4.5p is a tie between rows 4 and 5 and yields 4, while -12p and
// 3p lie past the ends and clamp to 0 and 9.
TEST(PickerRows, NearestRowFollowsTheContainerHeight)
{
    // The row pitch the picker tests pair with this font. The wheel height of 135 checked later is
    // five of these pitches.
    const float p = 27.0f; // font size 16
    struct Case
    {
        const char* name;
        uint32_t n;
        float y;
        uint32_t row;
    };
    // Each y is the inner container's y. The two-row pair shows that an exact half-way point goes
    // to the smaller row index, while -0.49p already goes to row 1.
    const Case cases[] = {
        {"one row", 1, 0.0f, 0},
        {"one row, moved", 1, -50.0f, 0},
        {"two rows, top", 2, -p, 0},
        {"two rows, bottom", 2, 0.0f, 1},
        {"two rows, half-way takes the upper", 2, -0.5f * p, 0},
        {"two rows, just past half-way", 2, -0.49f * p, 1},
        {"ten rows, top", 10, -9.0f * p, 0},
        {"ten rows, bottom", 10, 0.0f, 9},
        {"ten rows, half-way between 4 and 5", 10, -4.5f * p, 4},
        {"ten rows, bounced above the top", 10, -12.0f * p, 0},
        {"ten rows, bounced below the bottom", 10, 3.0f * p, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t row = PickerViewMenu::nearestRow(c.y, c.n, p);
        EXPECT_EQ(row, c.row);
        // The round trip from aligned height to row and back is checked only for cases that sit
        // exactly on a row. The float comparison is exact, so it holds for cases such as -p with
        // two rows.
        if (c.y == PickerViewMenu::alignedHeight(c.row, c.n, p)) {
            EXPECT_EQ(PickerViewMenu::nearestRow(PickerViewMenu::alignedHeight(row, c.n, p), c.n, p), row);
        }
    }
    // With ten rows, row 0 lies nine pitches below zero.
    EXPECT_FLOAT_EQ(PickerViewMenu::alignedHeight(0, 10, p), -9.0f * p);
    // A row past the end of a one-row column is placed where row 0 is, at 0.
    EXPECT_FLOAT_EQ(PickerViewMenu::alignedHeight(3, 1, p), 0.0f);
}

class Pickers : public shelltest::MenuStage
{
protected:
    // A picker laid out as the controller would: font 16, margins 5, 288 wide.
    PickerViewMenu* build(Rows& rows, const std::vector<uint32_t>& preselect = {})
    {
        auto* picker = PickerViewMenu::create();
        scene->addChild(picker);
        picker->setDataSource(&rows);
        picker->setDelegate(&rows);
        // The picker reads time only through this lambda, so its clock stands still unless a test
        // changes clock.
        picker->setClock([this] { return clock; });
        // A preselection is applied before the font, margins and first draw, which tests the path
        // where rows are chosen before layout.
        if (!preselect.empty()) {
            picker->selectRows(preselect);
        }
        picker->setFontSize(16.0f);
        picker->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        picker->setItemSpacing(2.5f);
        const float height = picker->getMenuHeight();
        // The size is taken from the picker's own menu width and height after the font, margin and
        // spacing are set.
        picker->setContentSize(Size(picker->getMenuWidth(), height));
        // The first draw lays the picker out.
        picker->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
        return picker;
    }

    float containerY(PickerViewMenu* picker, uint32_t column)
    {
        // This is the vertical offset of the column's scroll container, the same quantity that
        // nearestRow and alignedHeight work on.
        return picker->getColumns()[column]->getInnerContainerPosition().y;
    }

    // The value is in milliseconds and changes only by hand, as the snap test's "one millisecond"
    // step shows.
    uint64_t clock = 5000;
};

TEST_F(Pickers, WheelsFillThePanelAndStartAtTheSelection)
{
    Rows rows({10, 4});
    // The 20 lies past the ten rows of column 0.
    PickerViewMenu* picker = build(rows, {20, 2});
    EXPECT_FLOAT_EQ(picker->getWheelHeight(), 135.0f);
    // The 145 is the 135 wheel plus the top and bottom margins of 5 each.
    EXPECT_FLOAT_EQ(picker->getMenuHeight(), 145.0f);
    ASSERT_EQ(picker->getColumns().size(), 2u);
    const auto* first = picker->getColumns()[0];
    const auto* second = picker->getColumns()[1];
    EXPECT_FLOAT_EQ(first->getContentSize().width, second->getContentSize().width);
    // Edges 12 wide, the middle edge 8: (288 − 10 − 24 − 8) / 2.
    EXPECT_FLOAT_EQ(first->getContentSize().width, 123.0f);
    // 5 + 12 + 123 + 8 = 148: the left margin, the left edge, the first column and the middle
    // edge.
    EXPECT_FLOAT_EQ(second->getPositionX(), 5.0f + 12.0f + 123.0f + 8.0f);
    // (10 - 1) * 27 + 135 = 378: the span from the first row to the last, plus one wheel height.
    EXPECT_FLOAT_EQ(first->getInnerContainerSize().height, 10.0f * 27.0f - 27.0f + 135.0f);
    // Preselected before the first layout: clamped to the last row, shown without animation.
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{9, 2}));
    // Row 9 of 10 is the bottom row, so its aligned height is 0.
    EXPECT_FLOAT_EQ(containerY(picker, 0), PickerViewMenu::alignedHeight(9, 10, 27.0f));
    EXPECT_FLOAT_EQ(containerY(picker, 1), PickerViewMenu::alignedHeight(2, 4, 27.0f));

    // After the layout: values beyond a column are ignored, others scroll there.
    picker->selectRows({7, 9});
    // Column 1 has only four rows, so the 9 is dropped and row 2 stays. The selection changes at
    // once, but the scroll needs time to run.
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{7, 2}));
    // The 0.7 s runs as seven scheduler steps of 0.1 s, which is enough for the scroll to settle
    // within 0.01.
    advance(0.7f);
    EXPECT_NEAR(containerY(picker, 0), PickerViewMenu::alignedHeight(7, 10, 27.0f), 0.01f);

    // Without a data source: one empty wheel and no columns.
    Rows none({});
    PickerViewMenu* empty = build(none);
    EXPECT_TRUE(empty->getColumns().empty());
    // The frame row keeps three children even though no column exists.
    EXPECT_EQ(empty->getFrameRow()->getChildrenCount(), 3u);
    // The pickers report to their owners as they leave, while the owners still exist.
    scene->removeAllChildren();
}

TEST_F(Pickers, TapsAboveAndBelowTheBandPickTheNeighbours)
{
    Rows rows({10});
    PickerViewMenu* picker = build(rows, {4});
    auto* column = picker->getColumns()[0];
    // The band's y is 67.5, the middle of the 135-high column, measured in the column's own space.
    const float band = 135.0f / 2.0f;
    struct Case
    {
        const char* name;
        float touchY; // in the column's space
        uint32_t row;
    };
    // With row 4 centred, a touch one pitch below the band picks row 5, and two pitches above
    // picks row 2, so rows count down as y rises.
    const Case cases[] = {
        {"in the band", band, 4},
        {"one row below the band", band - 27.0f, 5},
        {"two rows above the band", band + 54.0f, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts from row 4 settled, so the touch offsets are measured from the same
        // position.
        picker->selectRows({4});
        advance(0.7f);
        const Vec2 world = column->convertToWorldSpace(Vec2(50.0f, c.touchY));
        // A BEGAN and an ENDED at one point form a tap. The event type goes in as the int32_t that
        // onColumnTouch takes.
        picker->onColumnTouch(column, static_cast<int32_t>(engine::ui::Widget::TouchEventType::BEGAN), world);
        picker->onColumnTouch(column, static_cast<int32_t>(engine::ui::Widget::TouchEventType::ENDED), world);
        EXPECT_EQ(picker->getSelectedRows(), std::vector<uint32_t>{c.row});
        advance(0.7f);
        EXPECT_NEAR(containerY(picker, 0), PickerViewMenu::alignedHeight(c.row, 10, 27.0f), 0.01f);
    }
    scene->removeAllChildren();
}

TEST_F(Pickers, AnIdleColumnSnapsAndTheCloseReportsTheRows)
{
    Rows rows({10, 3});
    PickerViewMenu* picker = build(rows);
    auto* column = picker->getColumns()[0];
    // One call draws one frame, and the picker's idle check runs during that draw.
    const auto visit = [&] { picker->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); };

    // A drag leaves the container between rows 6 and 7, nearer 6.
    picker->onColumnTouch(column, static_cast<int32_t>(engine::ui::Widget::TouchEventType::BEGAN), Vec2::ZERO);
    // The MOVED event marks the touch as a drag, not a tap.
    picker->onColumnTouch(column, static_cast<int32_t>(engine::ui::Widget::TouchEventType::MOVED), Vec2::ZERO);
    // Row 7 lies one pitch of 27 above row 6, so an offset of 10 is under the half-way point of
    // 13.5 and rounds to row 6.
    column->setInnerContainerPosition(Vec2(0.0f, PickerViewMenu::alignedHeight(6, 10, 27.0f) + 10.0f));
    visit(); // still held
    picker->onColumnTouch(column, static_cast<int32_t>(engine::ui::Widget::TouchEventType::ENDED), Vec2::ZERO);
    picker->onColumnScroll(column, static_cast<int32_t>(engine::ui::ScrollView::EventType::CONTAINER_MOVED));
    // The clock now reads 5001.
    ++clock;
    visit(); // the container moved since the last frame
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{0, 0}));
    visit(); // one millisecond since the finger left
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{0, 0}));
    // At 5002 the column has sat still for long enough, so row 6 is picked. Column 1, never
    // touched, stays 0.
    ++clock;
    visit();
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{6, 0}));
    advance(0.7f);
    EXPECT_NEAR(containerY(picker, 0), PickerViewMenu::alignedHeight(6, 10, 27.0f), 0.01f);

    // Closing while the second column glides snaps it and reports both rows, once.
    auto* second = picker->getColumns()[1];
    // The second column is left 5 short of row 2, which is still its nearest row.
    second->setInnerContainerPosition(Vec2(0.0f, PickerViewMenu::alignedHeight(2, 3, 27.0f) - 5.0f));
    picker->removeFromParent();
    // The single entry shows that picking row 6 earlier made no report. Only the close reported,
    // and it reported column 1 already snapped to row 2.
    EXPECT_EQ(rows.reports, (std::vector<std::vector<uint32_t>>{{6, 2}}));
}

} // namespace
