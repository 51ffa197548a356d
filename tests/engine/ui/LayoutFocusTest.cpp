// The arrow keys inside layouts: stepping, skipping, wrapping, leaving at the edges and entering from outside.
#include "WidgetStage.h"

#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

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
    // Set only while focus is being handed into the layout.
    bool isFocusPassing() const { return _isFocusPassing; }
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

TEST_F(LayoutFocus, ASearchThatWouldGoRoundForEverLeavesFocusWhereItWas)
{
    struct Case
    {
        const char* name;
        bool childPassesFocus;
        bool childHoldsAWidget;
    };
    // In both the column picks its only child, which hands the question back to the column.
    const Case cases[] = {
        {"an empty child layout", true, false},
        {"a child layout that keeps focus from its widget", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL);
        scene->addChild(column);
        FocusLayout* child = FocusLayout::make("child", Layout::Type::VERTICAL);
        child->setPassFocusToChild(c.childPassesFocus);
        column->addChild(child);
        if (c.childHoldsAWidget) {
            widget(child, "button", Vec2(0, 0));
        }
        column->setFocused(true);
        for (int press = 0; press < 2; ++press) {
            SCOPED_TRACE(press);
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(column->findNextFocusedWidget(Direction::DOWN, column), column);
            EXPECT_NE(::testing::internal::GetCapturedStdout().find("Layout::findNextFocusedWidget"),
                      std::string::npos);
            EXPECT_TRUE(column->isFocused());
            EXPECT_EQ(Widget::getCurrentFocusedWidget(), column);
            EXPECT_FALSE(column->isFocusPassing());
            EXPECT_FALSE(child->isFocusPassing());
        }
        column->setFocused(false);
        scene->removeChild(column);
    }
}

// Random trees of lines, free layouts, scroll views, widgets and plain nodes, with every focus flag at random.
class FocusTreeMaker
{
public:
    explicit FocusTreeMaker(unsigned seed) : _random(seed) {}

    FocusLayout* makeRoot()
    {
        FocusLayout* root = makeLayout(0);
        fill(root, 0);
        return root;
    }

    const std::vector<Widget*>& widgets() const { return _widgets; }
    const std::vector<FocusLayout*>& layouts() const { return _layouts; }

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }

private:
    bool chance(int percent) { return below(100) < percent; }

    Vec2 somewhere() { return Vec2(float(below(600)), float(below(600))); }

    FocusLayout* makeLayout(int depth)
    {
        static const Layout::Type types[] = {Layout::Type::VERTICAL, Layout::Type::HORIZONTAL, Layout::Type::ABSOLUTE,
                                             Layout::Type::RELATIVE};
        FocusLayout* layout = FocusLayout::make("layout " + std::to_string(_layouts.size()), types[below(4)],
                                                depth == 0 ? Vec2::ZERO : somewhere());
        layout->setContentSize(Size(float(below(300)), float(below(300))));
        layout->setFocusEnabled(chance(70));
        layout->setLoopFocus(chance(30));
        layout->setPassFocusToChild(chance(70));
        _layouts.push_back(layout);
        _widgets.push_back(layout);
        return layout;
    }

    void fill(Layout* parent, int depth)
    {
        const int children = below(5);
        for (int i = 0; i < children; ++i) {
            const int kind = below(100);
            if (kind < 35 && depth < 4) {
                FocusLayout* layout = makeLayout(depth + 1);
                parent->addChild(layout);
                fill(layout, depth + 1);
            } else if (kind < 45 && depth < 4) {
                engine::ui::ScrollView* scroll = engine::ui::ScrollView::create();
                scroll->setDirection(static_cast<engine::ui::ScrollView::Direction>(below(4)));
                scroll->setContentSize(Size(float(below(300)), float(below(300))));
                scroll->setPosition(somewhere());
                scroll->setFocusEnabled(chance(70));
                scroll->setLoopFocus(chance(30));
                scroll->setPassFocusToChild(chance(70));
                parent->addChild(scroll);
                _widgets.push_back(scroll);
                _widgets.push_back(scroll->getInnerContainer());
                fill(scroll->getInnerContainer(), depth + 1);
            } else if (kind < 90) {
                Widget* plain = Widget::create();
                plain->ignoreContentAdaptWithSize(false);
                plain->setContentSize(Size(float(1 + below(60)), float(1 + below(60))));
                plain->setPosition(somewhere());
                plain->setFocusEnabled(chance(70));
                parent->addChild(plain);
                _widgets.push_back(plain);
            } else {
                parent->addChild(engine::Node::create());
            }
        }
    }

    std::mt19937 _random;
    std::vector<Widget*> _widgets;
    std::vector<FocusLayout*> _layouts;
};

TEST_F(LayoutFocus, EveryNavigationInRandomTreesEndsOnAWidgetOfTheTree)
{
    const Direction directions[] = {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN};
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        FocusTreeMaker maker(seed);
        FocusLayout* root = maker.makeRoot();
        scene->addChild(root);
        const std::vector<Widget*>& widgets = maker.widgets();
        auto inTree = [&widgets](Widget* w) { return std::find(widgets.begin(), widgets.end(), w) != widgets.end(); };
        ::testing::internal::CaptureStdout();
        for (int start = 0; start < 3; ++start) {
            Widget* from = widgets[size_t(maker.below(int(widgets.size())))];
            from->setFocused(true);
            for (Direction direction : directions) {
                Widget* got = from->findNextFocusedWidget(direction, from);
                EXPECT_TRUE(got == nullptr || inTree(got)) << "an answer outside the tree";
                Widget* focused = Widget::getCurrentFocusedWidget();
                ASSERT_TRUE(inTree(focused)) << "focus left the tree";
                for (FocusLayout* layout : maker.layouts()) {
                    EXPECT_FALSE(layout->isFocusPassing()) << layout->getName() << " kept its hand-over flag";
                }
                from = got != nullptr ? got : focused;
            }
            Widget::getCurrentFocusedWidget()->setFocused(false);
        }
        ::testing::internal::GetCapturedStdout();
        scene->removeChild(root);
    }
}

} // namespace
