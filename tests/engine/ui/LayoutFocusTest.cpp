// The arrow keys inside layouts: stepping, skipping, wrapping, leaving at the edges and entering from outside.
#include "WidgetStage.h"

#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::Widget;
using Direction = engine::ui::Widget::FocusDirection;
using uitest::JournalWidget;

// A layout whose searches can be asked directly.
class FocusLayout : public Layout
{
public:
    static FocusLayout* make(const std::string& name, Type type, Vec2 position = Vec2::ZERO)
    {
        auto* layout = new FocusLayout();
        layout->init();
        layout->autorelease();
        layout->setName(name);
        layout->setLayoutType(type);
        layout->setPosition(position);
        layout->setContentSize(Size(300.0f, 300.0f));
        return layout;
    }
    using Layout::findFarthestChildWidgetIndex;
    using Layout::findNearestChildWidgetIndex;
    using Layout::getLayoutAccumulatedSize;
};

class LayoutFocus : public uitest::WidgetStage
{
protected:
    JournalWidget* widget(Layout* parent, const std::string& name, Vec2 position, bool focusable = true)
    {
        JournalWidget* made = JournalWidget::make(&events, name, Size(20.0f, 20.0f), position);
        made->setFocusEnabled(focusable);
        parent->addChild(made);
        return made;
    }

    static Widget* step(Widget* from, Direction direction) { return from->findNextFocusedWidget(direction, from); }
};

TEST_F(LayoutFocus, StepsSkipsWrapsAndStaysInALine)
{
    FocusLayout* row = FocusLayout::make("row", Layout::Type::HORIZONTAL);
    scene->addChild(row);
    JournalWidget* first = widget(row, "first", Vec2(0, 0));
    JournalWidget* second = widget(row, "second", Vec2(100, 0));
    JournalWidget* third = widget(row, "third", Vec2(200, 0));

    second->requestFocus();
    EXPECT_EQ(step(second, Direction::RIGHT), third);
    EXPECT_TRUE(third->isFocused());
    EXPECT_FALSE(second->isFocused());
    EXPECT_EQ(step(third, Direction::LEFT), second);
    EXPECT_EQ(step(second, Direction::LEFT), first);
    // At the end, with nothing that wraps above: focus stays.
    third->requestFocus();
    EXPECT_EQ(step(third, Direction::RIGHT), third);
    row->setLoopFocus(true);
    EXPECT_EQ(step(third, Direction::RIGHT), first);
    EXPECT_EQ(step(first, Direction::LEFT), third);

    // A column passes over a child that takes no focus.
    FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL, Vec2(400, 0));
    scene->addChild(column);
    JournalWidget* top = widget(column, "top", Vec2(0, 200));
    widget(column, "middle", Vec2(0, 100), false);
    JournalWidget* bottom = widget(column, "bottom", Vec2(0, 0));
    top->requestFocus();
    EXPECT_EQ(step(top, Direction::DOWN), bottom);
    EXPECT_EQ(step(bottom, Direction::UP), top);
}

TEST_F(LayoutFocus, TheEdgeWalkKeepsFocusOnTheLastChildWhenNothingLoops)
{
    FocusLayout* row = FocusLayout::make("row", Layout::Type::HORIZONTAL);
    scene->addChild(row);
    FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL);
    row->addChild(column);
    widget(column, "upper", Vec2(0, 100));
    JournalWidget* lower = widget(column, "lower", Vec2(0, 0));
    lower->requestFocus();
    // Down always passes a horizontal parent; the walk ends at the scene, which is no layout.
    EXPECT_EQ(step(lower, Direction::DOWN), lower);
    EXPECT_TRUE(lower->isFocused());
}

TEST_F(LayoutFocus, EnteringALayoutPicksTheNearestOrTheFarthestChild)
{
    struct Case
    {
        const char* name;
        bool outsideFirst;
        const char* expected;
    };
    const Case cases[] = {
        // Left arrow from a widget right of the inner layout: its nearest child.
        {"from the right", false, "b"},
        // Left arrow wrapping round from a widget left of the inner layout: its farthest child.
        {"from the left", true, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusLayout* outer = FocusLayout::make("outer", Layout::Type::HORIZONTAL);
        outer->setLoopFocus(c.outsideFirst);
        scene->addChild(outer);
        FocusLayout* inner = FocusLayout::make("inner", Layout::Type::HORIZONTAL, Vec2(200, 0));
        inner->setFocusEnabled(true);
        JournalWidget* outside = nullptr;
        if (c.outsideFirst) {
            outside = widget(outer, "outside", Vec2(0, 0));
            outer->addChild(inner);
        } else {
            outer->addChild(inner);
            outside = widget(outer, "outside", Vec2(600, 0));
        }
        widget(inner, "a", Vec2(0, 0));
        widget(inner, "b", Vec2(100, 0));
        outside->requestFocus();
        Widget* got = step(outside, Direction::LEFT);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->getName(), c.expected);
        EXPECT_TRUE(got->isFocused());
        got->setFocused(false);
        scene->removeChild(outer);
    }
}

TEST_F(LayoutFocus, DistancesOfLayoutChildrenAreTruncatedBeforeTheyCompare)
{
    FocusLayout* parent = FocusLayout::make("parent", Layout::Type::ABSOLUTE);
    scene->addChild(parent);
    JournalWidget* base = JournalWidget::make(&events, "base", Size(20.0f, 20.0f), Vec2(500, 500));
    scene->addChild(base);
    // Plain children whose centres lie 10.9 and 10.2 from the base's centre (510, 510).
    widget(parent, "far", Vec2(500.0f + 10.9f, 500.0f));
    widget(parent, "near", Vec2(500.0f, 500.0f + 10.2f));
    EXPECT_EQ(parent->findNearestChildWidgetIndex(Direction::LEFT, base), 1);
    EXPECT_EQ(parent->findFarthestChildWidgetIndex(Direction::LEFT, base), 0);

    // The same distances inside two layouts: both are 10 there, and the earlier wins.
    FocusLayout* holder = FocusLayout::make("holder", Layout::Type::ABSOLUTE);
    scene->addChild(holder);
    for (auto [name, offset] : {std::pair<const char*, Vec2>{"far", Vec2(10.9f, 0)}, {"near", Vec2(0, 10.2f)}}) {
        FocusLayout* box = FocusLayout::make(name, Layout::Type::ABSOLUTE);
        box->setFocusEnabled(true);
        holder->addChild(box);
        widget(box, std::string(name) + " child", Vec2(500, 500) + offset);
    }
    EXPECT_EQ(holder->findNearestChildWidgetIndex(Direction::LEFT, base), 0);
    EXPECT_EQ(holder->findFarthestChildWidgetIndex(Direction::LEFT, base), 0);
    // No base, or the layout itself: the first child that takes focus.
    EXPECT_EQ(holder->findNearestChildWidgetIndex(Direction::LEFT, nullptr), 0);
    // A line of widgets without any counted: nothing is divided by zero.
    FocusLayout* empty = FocusLayout::make("empty", Layout::Type::VERTICAL);
    EXPECT_EQ(empty->getLayoutAccumulatedSize().width, 0.0f);
}

TEST_F(LayoutFocus, ALayoutAskedAboutItselfAnswers)
{
    // These used to hand the question back and forth without end.
    FocusLayout* lone = FocusLayout::make("lone", Layout::Type::HORIZONTAL);
    scene->addChild(lone);
    EXPECT_EQ(step(lone, Direction::RIGHT), lone);
    EXPECT_EQ(step(lone, Direction::UP), lone);

    engine::ui::ScrollView* scroll = engine::ui::ScrollView::create();
    scroll->setContentSize(Size(200, 200));
    scene->addChild(scroll);
    JournalWidget* inside = widget(scroll->getInnerContainer(), "inside", Vec2(0, 0), false);
    EXPECT_EQ(scroll->findNextFocusedWidget(Direction::DOWN, scroll), scroll);
    // A child that takes no focus among children that cannot wrap round: the walk ends.
    FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL);
    scene->addChild(column);
    JournalWidget* only = widget(column, "only", Vec2(0, 0));
    widget(column, "off", Vec2(0, 50), false);
    column->addChild(engine::Node::create());
    only->requestFocus();
    Widget* got = step(only, Direction::DOWN);
    EXPECT_NE(got, nullptr);
    (void)inside;
}

} // namespace
