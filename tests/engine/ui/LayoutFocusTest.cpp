// The arrow keys inside layouts: stepping, skipping, wrapping, leaving at the edges and entering from outside.
#include "WidgetStage.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::Widget;
using Direction = engine::ui::Widget::FocusDirection;
using uitest::Journal;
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

TEST_F(LayoutFocus, ASearchStartedByAFocusCallbackSeesTheTreeAsTheCallbackLeftIt)
{
    FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL);
    scene->addChild(column);
    JournalWidget* top = widget(column, "top", Vec2(300, 500));
    FocusLayout* box = FocusLayout::make("box", Layout::Type::HORIZONTAL);
    box->setFocusEnabled(true);
    column->addChild(box);
    JournalWidget* a = widget(box, "a", Vec2(300, 0));
    JournalWidget* b = widget(box, "b", Vec2(600, 0));
    JournalWidget* bottom = widget(column, "bottom", Vec2(300, -300));
    // As a is given focus, b moves between a and bottom, and focus goes to bottom and up again: b is nearest now.
    Widget* again = nullptr;
    a->onFocusChanged = [&](Widget*, Widget* getting) {
        if (getting != a || again != nullptr) {
            return;
        }
        b->setPosition(Vec2(300, -100));
        bottom->setFocused(true);
        again = step(bottom, Direction::UP);
    };
    top->requestFocus();
    EXPECT_EQ(uitest::nameOf(step(top, Direction::DOWN)), "a");
    EXPECT_EQ(uitest::nameOf(again), "b");
    Widget::getCurrentFocusedWidget()->setFocused(false);
}

TEST_F(LayoutFocus, ASearchGoesOnWithTheTreeAsTheCodeItRanLeftIt)
{
    // The first arrow press, before anything has focus: the list's own child search (the application's) starts
    // from a widget it remembers. It asks which child is nearest to that widget, then gives the widget focus, and
    // the widget's focus callback scrolls or prunes the list. The search goes on into the chosen column, which must
    // choose as a search of the tree the callback left does: the near row has nothing near any more.
    struct Case
    {
        const char* name;
        bool removes;
    };
    const Case cases[] = {
        {"the callback moves the nearest widget away", false},
        {"the callback removes the nearest widget", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto search = [&](bool changedBefore) {
            FocusLayout* window = FocusLayout::make("window", Layout::Type::HORIZONTAL);
            scene->addChild(window);
            JournalWidget* remembered = JournalWidget::make(&events, "remembered", Size(20.0f, 20.0f), Vec2(0, 300));
            scene->addChild(remembered);
            FocusLayout* list = FocusLayout::make("list", Layout::Type::HORIZONTAL);
            FocusLayout* column = FocusLayout::make("column", Layout::Type::VERTICAL);
            FocusLayout* nearRow = FocusLayout::make("near row", Layout::Type::HORIZONTAL);
            FocusLayout* farRow = FocusLayout::make("far row", Layout::Type::HORIZONTAL);
            for (auto [parent, child] : {std::pair<Layout*, FocusLayout*>{window, list},
                                         {list, column},
                                         {column, nearRow},
                                         {column, farRow}}) {
                child->setFocusEnabled(true);
                parent->addChild(child);
            }
            JournalWidget* nearest = widget(nearRow, "p", Vec2(100, 300));
            widget(nearRow, "q", Vec2(800, 300));
            widget(farRow, "r", Vec2(300, 300));
            const auto change = [&] {
                if (c.removes) {
                    nearest->removeFromParent();
                } else {
                    nearest->setPosition(Vec2(900, 300));
                }
            };
            if (changedBefore) {
                change();
            } else {
                remembered->onFocusChanged = [&](Widget*, Widget* getting) {
                    if (getting == remembered) {
                        remembered->setFocused(true);
                        change();
                    }
                };
            }
            list->onPassFocusToChild = [list, remembered](Direction direction, Widget*) {
                const int index = list->findNearestChildWidgetIndex(direction, remembered);
                remembered->requestFocus();
                return index;
            };
            const std::string answer = uitest::nameOf(window->findNextFocusedWidget(Direction::RIGHT, window));
            scene->removeChild(window);
            scene->removeChild(remembered);
            // The focused widget goes, and focus with it: the next search starts with nothing focused again.
            engine::PoolManager::getInstance()->getCurrentPool()->clear();
            return answer;
        };
        const std::string fresh = search(true);
        EXPECT_EQ(fresh, "r");
        EXPECT_EQ(search(false), fresh);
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

    // Each value is drawn in a statement of its own: the order in which a call's arguments are worked out is the
    // compiler's choice, and the tree must not depend on it.
    Vec2 somewhere()
    {
        const float x = float(below(600));
        const float y = float(below(600));
        return Vec2(x, y);
    }

    Size someSize(int least, int range)
    {
        const float width = float(least + below(range));
        const float height = float(least + below(range));
        return Size(width, height);
    }

    FocusLayout* makeLayout(int depth)
    {
        static const Layout::Type types[] = {Layout::Type::VERTICAL, Layout::Type::HORIZONTAL, Layout::Type::ABSOLUTE,
                                             Layout::Type::RELATIVE};
        const Layout::Type type = types[below(4)];
        const Vec2 position = depth == 0 ? Vec2::ZERO : somewhere();
        FocusLayout* layout = FocusLayout::make("layout " + std::to_string(_layouts.size()), type, position);
        layout->setContentSize(someSize(0, 300));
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
                scroll->setContentSize(someSize(0, 300));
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
                plain->setContentSize(someSize(1, 60));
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

// Deep nestings of lines made from a seed of their own: each level holds a few plain widgets and the next level at a
// place among them. Whole-point positions and sizes keep every distance exact, so the answers are the same on any
// machine. Tame nestings let focus through everywhere; wild ones switch focus flags off and loops on at random.
class DeepNesting
{
public:
    DeepNesting(uint32_t seed, int depth, bool wild, Journal* journal) : _state(seed)
    {
        row = FocusLayout::make("row", Layout::Type::HORIZONTAL);
        const bool outsideFirst = below(2) == 0;
        outside = JournalWidget::make(journal, "outside", Size(20.0f, 20.0f),
                                      Vec2(outsideFirst ? 0.0f : 900.0f, float(below(600))));
        towardsTheNesting = outsideFirst ? Direction::RIGHT : Direction::LEFT;
        for (int level = 0; level < depth; ++level) {
            static const Layout::Type types[] = {Layout::Type::VERTICAL, Layout::Type::HORIZONTAL};
            // One value drawn per statement, in the order the recorded answers were made with.
            const Layout::Type type = types[below(2)];
            const float x = float(below(20));
            const float y = float(below(20));
            FocusLayout* layout = FocusLayout::make("L" + std::to_string(level), type, Vec2(x, y));
            const float width = float(20 + below(300));
            const float height = float(20 + below(300));
            layout->setContentSize(Size(width, height));
            layout->setFocusEnabled(!wild || below(10) != 0);
            layout->setLoopFocus(wild && below(8) == 0);
            layout->setPassFocusToChild(!wild || below(12) != 0);
            layouts.push_back(layout);
        }
        for (int level = 0; level < depth; ++level) {
            FocusLayout* layout = layouts[size_t(level)];
            const bool last = level + 1 == depth;
            const int plain = last ? 1 + below(3) : below(3);
            const int nextAt = below(plain + 1);
            for (int i = 0; i <= plain; ++i) {
                if (i == nextAt && !last) {
                    layout->addChild(layouts[size_t(level + 1)]);
                }
                if (i == plain) {
                    break;
                }
                const float width = float(1 + below(40));
                const float height = float(1 + below(40));
                const float x = float(below(400));
                const float y = float(below(400));
                JournalWidget* made = JournalWidget::make(
                    journal, "w" + std::to_string(level) + "." + std::to_string(i), Size(width, height), Vec2(x, y));
                made->setFocusEnabled(below(10) < 7);
                layout->addChild(made);
                widgets.push_back(made);
            }
        }
        if (outsideFirst) {
            row->addChild(outside);
            row->addChild(layouts.front());
        } else {
            row->addChild(layouts.front());
            row->addChild(outside);
        }
    }

    // Where each search ends: entering the nesting from the widget beside it, then every direction from the
    // outermost layout, from the deepest widget and from one half-way down. "<answer>" or "<answer>~<focused>" when
    // focus went elsewhere.
    std::string answers()
    {
        std::string all;
        auto search = [&all](Widget* from, Direction direction) {
            from->setFocused(true);
            Widget* got = from->findNextFocusedWidget(direction, from);
            Widget* focused = Widget::getCurrentFocusedWidget();
            all += uitest::nameOf(got);
            if (focused != got) {
                all += "~" + uitest::nameOf(focused);
            }
            all += " ";
            if (focused != nullptr) {
                focused->setFocused(false);
            }
        };
        search(outside, towardsTheNesting);
        for (Widget* from : {static_cast<Widget*>(layouts.front()), static_cast<Widget*>(widgets.back()),
                             static_cast<Widget*>(widgets[widgets.size() / 2])}) {
            for (Direction direction : {Direction::LEFT, Direction::RIGHT, Direction::UP, Direction::DOWN}) {
                search(from, direction);
            }
        }
        all.pop_back();
        return all;
    }

    FocusLayout* row = nullptr;
    JournalWidget* outside = nullptr;
    Direction towardsTheNesting = Direction::LEFT;
    std::vector<FocusLayout*> layouts;
    std::vector<JournalWidget*> widgets;

private:
    int below(int n)
    {
        _state = _state * 1664525u + 1013904223u;
        return int((_state >> 8) % uint32_t(n));
    }

    uint32_t _state;
};

TEST_F(LayoutFocus, DeepNestingsAnswerAsTheyAlwaysHave)
{
    struct Case
    {
        uint32_t seed;
        int depth;
        bool wild;
        const char* expected;
    };
    // Answers of the search before it remembered anything between its steps.
    const Case cases[] = {
        {1, 8, false, "w7.0 w7.0 w1.0 w1.0 w7.0 w1.0 w1.1 w6.0 w7.0 w1.0 w6.0 w2.0 w2.0"},
        {2, 40, false, "w38.0 w38.0 w1.0 w1.0 w10.0 w30.1 w36.1 w38.0 w33.1 w20.1 w23.0 w14.0 w19.0"},
        {3, 100, false, "w9.0 w95.1 w8.0 w8.0 w95.1 w99.0 w98.1 w95.0 w95.1 w49.1 w67.1 w51.0 w43.0"},
        {4, 300, false, "w26.1 w299.0 w6.0 w6.0 w299.0 w288.1 w285.1 w299.0 w298.1 w155.0 w171.0 w149.0 w134.1"},
        {5, 12, true, "outside outside L0 L0 outside w11.0 w8.0 w7.0 w11.0 w7.0 outside w6.1 w7.0"},
        {6, 60, true, "outside w0.0 w0.0 w0.0 w0.0 w50.0 w50.1 w57.1 w58.0 w32.0 w26.0 w18.0 w16.0"},
        {7, 150, true, "outside w0.0 w0.0 w0.0 w0.0 w149.0 w147.0 w148.0 w148.1 w80.1 w83.1 w77.1 w84.1"},
        {8, 300, true, "outside L0 L0 L0 L0 w299.1 w292.0 w297.0 w299.2 w150.0 w150.0 w149.0 w147.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        DeepNesting nesting(c.seed, c.depth, c.wild, &events);
        scene->addChild(nesting.row);
        ::testing::internal::CaptureStdout();
        const std::string got = nesting.answers();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(got, c.expected);
        for (FocusLayout* layout : nesting.layouts) {
            EXPECT_FALSE(layout->isFocusPassing()) << layout->getName() << " kept its hand-over flag";
        }
        scene->removeChild(nesting.row);
    }
}

} // namespace
