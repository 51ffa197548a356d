// The list view: item margins and the inner container size, selection upkeep, the closest-item search, jumps to an
// item and magnetic snapping after a drag timed by an injected clock.
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ListView.h"

#include "engine/ui/UiExpect.h"
#include "engine/ui/WidgetStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

namespace {

using engine::ui::LinearLayoutParameter;
using engine::ui::ListView;
using engine::ui::Margin;
using engine::ui::Widget;
using uitest::Size;
using uitest::Vec2;
using Direction = ListView::Direction;

// Exposes the protected auto-scroll flag so tests can step frames until a scroll ends.
class ProbeListView : public ListView
{
public:
    static ProbeListView* make()
    {
        auto* view = new (std::nothrow) ProbeListView();
        view->init();
        view->autorelease();
        return view;
    }
    bool autoScrolling() const { return _autoScrolling; }
};

// Items keep the given size and are anchored at their lower-left corner, so an item's position is
// its lower-left corner in the inner container.
Widget* makeItem(float width, float height)
{
    auto* item = Widget::create();
    item->ignoreContentAdaptWithSize(false);
    item->setAnchorPoint(Vec2::ZERO);
    item->setContentSize(Size(width, height));
    return item;
}

// Where the item's centre is in the view.
Vec2 centreInView(ListView* list, Widget* item)
{
    return list->getInnerContainerPosition() + item->getPosition() +
           Vec2(item->getContentSize().width / 2.0f, item->getContentSize().height / 2.0f);
}

class ListViewStage : public uitest::WidgetStage
{
protected:
    // The list is 100 x 100 at (100, 100) with a zero anchor, so a scene point minus (100, 100) is
    // the point inside the view. The clock returns the fixture's now, letting a test set the time
    // of each touch sample.
    void SetUp() override
    {
        WidgetStage::SetUp();
        list = ProbeListView::make();
        list->setClock([this] { return now; });
        list->setAnchorPoint(Vec2::ZERO);
        list->setPosition(Vec2(100.0f, 100.0f));
        list->setContentSize(Size(100.0f, 100.0f));
        scene->addChild(list);
    }

    void addItems(int count, float width, float height)
    {
        for (int i = 0; i < count; ++i) {
            list->pushBackCustomItem(makeItem(width, height));
        }
    }

    // Steps at 60 frames per second while an automatic scroll runs, capped at 2000 frames so a
    // scroll that never ends cannot hang the test.
    void runFrames()
    {
        for (int i = 0; i < 2000 && list->autoScrolling(); ++i) {
            list->update(1.0f / 60.0f);
        }
    }

    ProbeListView* list = nullptr;
    // Milliseconds handed out by the list's clock; tests set it before each touch.
    int64_t now = 0;
};

TEST_F(ListViewStage, NewListIsVerticalWithCentreGravity)
{
    EXPECT_EQ(Direction::VERTICAL, list->getDirection());
    EXPECT_EQ(ListView::Gravity::CENTER_VERTICAL, list->getGravity());
    EXPECT_EQ(-1, list->getSelectedIndex());
    EXPECT_EQ("ListView", list->getDescription());
    // A negative duration is not kept: the getter reports 1 afterwards.
    list->setScrollDuration(-1.0f);
    EXPECT_FLOAT_EQ(1.0f, list->getScrollDuration());
    // With no items there is no leftmost item to return.
    EXPECT_EQ(nullptr, list->getLeftmostItemInCurrentView());
}

TEST_F(ListViewStage, ItemsGetPaddingsAndTheGapAsMargins)
{
    struct Case {
        Direction direction;
        Margin first, middle, last;
    };
    // Paddings left 1, top 2, right 3, bottom 4; a gap of 5.
    const Case cases[] = {
        {Direction::VERTICAL, Margin(1, 2, 3, 0), Margin(1, 5, 3, 0), Margin(1, 5, 3, 4)},
        {Direction::HORIZONTAL, Margin(1, 2, 0, 4), Margin(5, 2, 0, 4), Margin(5, 2, 3, 4)},
    };
    // Vertical lists give every item the left and right paddings, the first item the top padding,
    // the last the bottom padding, and every later item the gap as top margin. Horizontal lists do
    // the same along x, with the top and bottom paddings on every item.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        // removeAllItems resets the list so each direction starts from three fresh items.
        list->removeAllItems();
        list->setDirection(c.direction);
        list->setPadding(1.0f, 2.0f, 3.0f, 4.0f);
        list->setItemsMargin(5.0f);
        addItems(3, 10.0f, 10.0f);
        list->doLayout();
        EXPECT_TRUE(list->getItem(0)->getLayoutParameter()->getMargin() == c.first);
        EXPECT_TRUE(list->getItem(1)->getLayoutParameter()->getMargin() == c.middle);
        EXPECT_TRUE(list->getItem(2)->getLayoutParameter()->getMargin() == c.last);
    }
}

TEST_F(ListViewStage, InnerContainerFitsTheItemsAndPlacesThemTopDown)
{
    list->setContentSize(Size(50.0f, 40.0f));
    list->setItemsMargin(5.0f);
    list->setPadding(2.0f, 2.0f, 2.0f, 2.0f);
    list->setGravity(ListView::Gravity::LEFT);
    for (float height : {10.0f, 20.0f, 30.0f}) {
        list->pushBackCustomItem(makeItem(20.0f, height));
    }
    list->jumpToTop();
    // Height traced: padding 2 + 10 + gap 5 + 20 + gap 5 + 30 + padding 2 = 74, width stays the
    // view's 50. Item 2 sits on the bottom padding at y = 2, item 1 at 2 + 30 + 5 = 37 and item 0
    // at 37 + 20 + 5 = 62, all at x = left padding 2 under LEFT gravity.
    EXPECT_SIZE(Size(50.0f, 74.0f), list->getInnerContainerSize());
    EXPECT_VEC2(Vec2(2.0f, 62.0f), list->getItem(0)->getPosition());
    EXPECT_VEC2(Vec2(2.0f, 37.0f), list->getItem(1)->getPosition());
    EXPECT_VEC2(Vec2(2.0f, 2.0f), list->getItem(2)->getPosition());
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(list->getItem(0)->getLayoutParameter());
    ASSERT_NE(nullptr, parameter);
    // The list's gravity reaches each item's linear parameter.
    EXPECT_EQ(LinearLayoutParameter::LinearGravity::LEFT, parameter->getGravity());

    // Never smaller than the view.
    list->removeAllItems();
    list->doLayout();
    // Removing every item shrinks the container back too.
    EXPECT_SIZE(Size(50.0f, 40.0f), list->getInnerContainerSize());
}

TEST_F(ListViewStage, SelectionFollowsRemovalsAndInsertions)
{
    enum class Change { Remove, Insert, RemoveAWidgetThatIsNoItem };
    struct Case {
        const char* what;
        int64_t selected;
        Change change;
        int64_t at;
        int64_t expected;
    };
    // Removing before the selection shifts it down one, removing it clears it to -1, and inserting
    // at or before it shifts it up. An out-of-range insert counts as its clamped index: -7 acts as
    // 0 and moves selection 0 to 1, while 99 acts as 4 and leaves selection 3.
    const Case cases[] = {
        {"remove before", 2, Change::Remove, 0, 1},
        {"remove the selected", 2, Change::Remove, 2, -1},
        {"remove after", 2, Change::Remove, 3, 2},
        {"insert before", 2, Change::Insert, 1, 3},
        {"insert at", 2, Change::Insert, 2, 3},
        {"insert after", 2, Change::Insert, 3, 2},
        {"insert below zero", 0, Change::Insert, -7, 1},
        {"insert past the end", 3, Change::Insert, 99, 3},
        {"remove a widget that is no item", 2, Change::RemoveAWidgetThatIsNoItem, 0, 2},
        {"remove a widget that is no item, first selected", 0, Change::RemoveAWidgetThatIsNoItem, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->removeAllItems();
        EXPECT_EQ(-1, list->getSelectedIndex());
        addItems(4, 100.0f, 30.0f);
        list->setSelectedIndex(c.selected);
        switch (c.change) {
        case Change::Remove:
            list->removeItem(c.at);
            EXPECT_EQ(3u, list->getItems().size());
            break;
        case Change::Insert: {
            Widget* added = makeItem(100.0f, 30.0f);
            list->insertCustomItem(added, c.at);
            ASSERT_EQ(5u, list->getItems().size());
            // Out of range goes to the nearer end.
            const int64_t at = c.at < 0 ? 0 : (c.at > 4 ? 4 : c.at);
            EXPECT_EQ(at, list->getIndex(added));
            // The inserted widget also becomes a child of the inner container, matching the item
            // count.
            EXPECT_EQ(5u, list->getInnerContainer()->getChildrenCount());
            break;
        }
        case Change::RemoveAWidgetThatIsNoItem:
            // A fresh widget never added to the list; removing it leaves the items and the
            // selection alone.
            list->removeChild(makeItem(100.0f, 30.0f), true);
            EXPECT_EQ(4u, list->getItems().size());
            break;
        }
        EXPECT_EQ(c.expected, list->getSelectedIndex());
    }
    // After the last case four items remain; removing index 17, past the end, leaves all four, and
    // the selection is then set to -1.
    list->removeItem(17);
    list->setSelectedIndex(-1);
    EXPECT_EQ(4u, list->getItems().size());
}

TEST_F(ListViewStage, ClosestItemMatchesALinearScanAndTiesGoToTheFirst)
{
    // Five items 20 high: centres at y = 90, 70, 50, 30, 10.
    addItems(5, 100.0f, 20.0f);
    // The five items fill the 100-high view exactly, so the container sits at offset 0 and item
    // positions are also view positions, which the scan below relies on.
    list->jumpToTop();
    const Vec2 anchor(0.5f, 0.5f);
    EXPECT_EQ(list->getItem(0), list->getClosestItemToPosition(Vec2(50.0f, 80.0f), anchor));
    EXPECT_EQ(list->getItem(2), list->getClosestItemToPosition(Vec2(50.0f, 40.0f), anchor));
    EXPECT_EQ(list->getItem(4), list->getClosestItemToPosition(Vec2(50.0f, -300.0f), anchor));
    EXPECT_EQ(list->getItem(0), list->getClosestItemToPosition(Vec2(50.0f, 300.0f), anchor));
    // The reference scan keeps the first item on a strict less-than, so at midpoints such as y =
    // 80, equally near items 0 and 1, item 0 must win. Steps of 0.5 are exact in float, so y never
    // drifts.
    for (float y = -20.0f; y <= 120.0f; y += 0.5f) {
        Widget* nearest = nullptr;
        float best = 1e9f;
        for (Widget* item : list->getItems()) {
            const float d = std::fabs(item->getPositionY() + 10.0f - y);
            if (d < best) {
                best = d;
                nearest = item;
            }
        }
        EXPECT_EQ(nearest, list->getClosestItemToPosition(Vec2(50.0f, y), anchor)) << "y " << y;
    }
    // Item 2's centre, 50, is the view's centre, and item 0 is the highest.
    EXPECT_EQ(list->getItem(2), list->getCenterItemInCurrentView());
    EXPECT_EQ(list->getItem(0), list->getTopmostItemInCurrentView());
    list->removeAllItems();
    // An empty list yields no closest item.
    EXPECT_EQ(nullptr, list->getClosestItemToPosition(Vec2::ZERO, anchor));
}

TEST_F(ListViewStage, JumpToItemPutsItsAnchorOnTheRatioPointWithinTheEdges)
{
    addItems(10, 100.0f, 40.0f); // 400 high
    // Item 5 spans 160 to 200 in the 400-high container, so centring it needs the container at y =
    // 50 - 180 = -130, inside the range -300 to 0.
    list->jumpToItem(5, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_VEC2(Vec2(50.0f, 50.0f), centreInView(list, list->getItem(5)));
    // The first item cannot come to the centre without leaving the top edge.
    list->jumpToItem(0, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    // Centring item 0 (centre 380) would need y = -330, so it stops at 100 - 400 = -300.
    EXPECT_VEC2(Vec2(0.0f, -300.0f), list->getInnerContainerPosition());
    // Index 10 is one past the last item; the container stays where it was.
    list->jumpToItem(10, Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
    EXPECT_VEC2(Vec2(0.0f, -300.0f), list->getInnerContainerPosition());
}

TEST_F(ListViewStage, MagneticCentreSnapsAnItemToTheMiddleAfterAFlingOrASlowDrag)
{
    // The view spans scene y 100 to 200, so the touches at 110 to 140 below fall inside it.
    addItems(20, 100.0f, 40.0f); // 800 high
    list->jumpToTop();
    // Switching the type on snaps at once: item 1 (centre 30 points below the view's) comes to the middle.
    list->setMagneticType(ListView::MagneticType::CENTER);
    runFrames();
    EXPECT_VEC2(Vec2(50.0f, 50.0f), centreInView(list, list->getItem(1)));

    struct Case {
        const char* what;
        int64_t step; // ms between finger samples
    };
    // Each case starts from where the previous one snapped and resets the clock. It drags 30
    // points upward in three samples step milliseconds apart; the slow drag moves 10 points per
    // 400 ms, 25 points per second.
    for (const Case& c : {Case{"fling", 20}, Case{"slow drag", 400}}) {
        SCOPED_TRACE(c.what);
        const float before = list->getInnerContainerPosition().y;
        now = 0;
        press(Vec2(150.0f, 110.0f));
        for (int i = 1; i <= 3; ++i) {
            now += c.step;
            move(Vec2(150.0f, 110.0f + 10.0f * static_cast<float>(i)));
        }
        release(Vec2(150.0f, 140.0f));
        // Release must start an automatic scroll in both cases, or runFrames would return at once.
        ASSERT_TRUE(list->autoScrolling());
        runFrames();
        const float after = list->getInnerContainerPosition().y;
        EXPECT_GT(after, before + 25.0f); // moved up with the finger, beyond the drag for a fling
        // Exactly one item may end with its centre within 0.01 of the view's middle, y = 50.
        int centred = 0;
        for (Widget* item : list->getItems()) {
            if (std::fabs(centreInView(list, item).y - 50.0f) < 0.01f) {
                ++centred;
            }
        }
        EXPECT_EQ(1, centred);
        if (c.step == 20) { // 500 points per second carry it about 350 points
            EXPECT_GT(after - before, 60.0f);
        }
    }
}

TEST_F(ListViewStage, CloneCopiesItemsGapAndGravityButNotPaddings)
{
    list->setItemsMargin(7.0f);
    list->setGravity(ListView::Gravity::RIGHT);
    list->setLeftPadding(3.0f);
    addItems(3, 100.0f, 20.0f);
    // The cast checks that the clone is a ListView.
    auto* copy = dynamic_cast<ListView*>(list->clone());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3u, copy->getItems().size());
    // Items are copied into the copy's own inner container as new widgets, which the last check
    // confirms by comparing pointers.
    EXPECT_EQ(3u, copy->getInnerContainer()->getChildrenCount());
    EXPECT_FLOAT_EQ(7.0f, copy->getItemsMargin());
    EXPECT_EQ(ListView::Gravity::RIGHT, copy->getGravity());
    // The left padding 3 is not carried over; the copy reports 0.
    EXPECT_FLOAT_EQ(0.0f, copy->getLeftPadding());
    EXPECT_NE(list->getItem(0), copy->getItem(0));
}

} // namespace
