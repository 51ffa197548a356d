/*
 * Tests a touch menu and its alignment helpers through the engine's public calls. The Menus
 * fixture runs a scene holding a four-item menu and a fallback touch listener. touch() feeds
 * single-finger steps into the GL view in window points. Item selection changes, activations and
 * unclaimed touches all land in one shared journal, and each case compares that journal's order.
 * Table cases clear the journal, or rerun TearDown and SetUp for a fresh stage, before each row;
 * MenuAlignment builds a detached menu of sized, scaled items, runs one alignment call and returns
 * the child positions in order.
 */
#include "engine/scene/Menu.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Touch.h"
#include "engine/platform/GLView.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::Menu;
using engine::MenuItem;
using engine::Node;
using engine::Size;
using engine::Vec2;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Journal = std::vector<std::string>;

// Turns a size into a pair so EXPECT_EQ can compare and print both parts at once; the comparison
// is exact, which the whole-number values here allow.
std::pair<float, float> wh(const Size& size)
{
    return {size.width, size.height};
}

std::pair<float, float> xy(const Vec2& point)
{
    return {point.x, point.y};
}

// A base item that writes its selection changes and activations as "<name>.<what>".
class JournalItem : public MenuItem
{
public:
    // Allocates through the private constructor and then autoreleases, so callers never delete an
    // item; the callback captures the journal pointer and the name by value and writes
    // "<name>.callback" on activation.
    static JournalItem* create(const std::string& name, Journal* journal, Size size)
    {
        auto* item = new JournalItem(name, journal);
        item->initWithCallback([journal, name](engine::Ref*) { journal->push_back(name + ".callback"); });
        item->setContentSize(size);
        item->autorelease();
        return item;
    }

    // The base call runs first, so the item's own selected state has changed before the entry is
    // written.
    void selected() override
    {
        MenuItem::selected();
        _journal->push_back(_name + ".selected");
    }
    void unselected() override
    {
        MenuItem::unselected();
        _journal->push_back(_name + ".unselected");
    }

private:
    // Private, so items come only from create, which also installs the callback, the size and the
    // autorelease.
    JournalItem(std::string name, Journal* journal) : _name(std::move(name)), _journal(journal) {}

    std::string _name;
    // Not owned: the item writes into the caller's journal for as long as it lives.
    Journal* _journal;
};

// One value per GL view handler; touch() maps each phase to its call.
enum class Phase { BEGAN, MOVED, ENDED, CANCELLED };

struct Step
{
    Phase phase;
    Vec2 at; // window points, y up
    // Touch id handed to the view; single-touch cases use the default 1, and TearDown cancels ids
    // 1 and 2.
    intptr_t finger = 1;
};

// A running scene holding a menu of four 80 × 40 items around the window's centre (480, 320): A at (380, 320),
// B at (580, 320), a disabled C at (480, 420) and an invisible D at (480, 220). Behind the menu a listener of
// lower priority notes the touches that nobody claimed before it.
class Menus : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        // One frame makes the new scene the running one before the holder and menu are added to
        // it.
        director->mainLoop();

        a = JournalItem::create("A", &journal, {80.0f, 40.0f});
        b = JournalItem::create("B", &journal, {80.0f, 40.0f});
        c = JournalItem::create("C", &journal, {80.0f, 40.0f});
        d = JournalItem::create("D", &journal, {80.0f, 40.0f});
        // Item positions are in the menu's space; with the menu at the window centre and its
        // anchor ignored, (-100, 0) lands at (380, 320), so A spans x 340 to 420 and y 300 to 340.
        a->setPosition(-100.0f, 0.0f);
        b->setPosition(100.0f, 0.0f);
        c->setPosition(0.0f, 100.0f);
        d->setPosition(0.0f, -100.0f);
        c->setEnabled(false);
        d->setVisible(false);
        // The nullptr ends the item list; the order here sets child order, z order and which of
        // overlapping items wins.
        menu = Menu::create(a, b, c, d, nullptr);
        holder = Node::create();
        holder->addChild(menu);
        scene->addChild(holder);

        auto* behind = engine::EventListenerTouchOneByOne::create();
        // Returning false never claims a touch; a "behind.began" entry means the menu did not take
        // that BEGAN.
        behind->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            journal.push_back("behind.began");
            return false;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(behind, 1);
        // Drops anything logged while building the stage, so every test starts with an empty
        // journal.
        journal.clear();
    }

    void TearDown() override
    {
        // Touches are process-wide: end any left open so the next test starts clean.
        intptr_t ids[] = {1, 2};
        float xs[] = {0.0f, 0.0f};
        float ys[] = {0.0f, 0.0f};
        director->getOpenGLView()->handleTouchesCancel(2, ids, xs, ys);
        DirectorStage::TearDown();
    }

    void touch(const Step& step)
    {
        intptr_t ids[] = {step.finger};
        float xs[] = {step.at.x};
        // The view takes y down from the top of the 640-high window: a step at y 420 is sent as
        // 220.
        float ys[] = {640.0f - step.at.y};
        engine::GLView* view = director->getOpenGLView();
        switch (step.phase) {
        case Phase::BEGAN:
            view->handleTouchesBegin(1, ids, xs, ys);
            break;
        case Phase::MOVED:
            view->handleTouchesMove(1, ids, xs, ys);
            break;
        case Phase::ENDED:
            view->handleTouchesEnd(1, ids, xs, ys);
            break;
        case Phase::CANCELLED:
            view->handleTouchesCancel(1, ids, xs, ys);
            break;
        }
    }

    engine::Scene* scene = nullptr;
    Node* holder = nullptr;
    Menu* menu = nullptr;
    JournalItem* a = nullptr;
    JournalItem* b = nullptr;
    JournalItem* c = nullptr;
    JournalItem* d = nullptr;
};

const Vec2 kOnA{380.0f, 320.0f};
const Vec2 kOnB{580.0f, 320.0f};
const Vec2 kOnDisabled{480.0f, 420.0f};
const Vec2 kOnInvisible{480.0f, 220.0f};
// The window centre, which no item covers: A and B stop 60 points to either side, and C and D 80
// above and below.
const Vec2 kOnNothing{480.0f, 320.0f};

TEST_F(Menus, AreFullWindowLayersCentredOnTheWindowWithItemsInOrderOfAddition)
{
    // The menu fills the window and sits at its centre, so item positions are offsets from the
    // window centre.
    EXPECT_EQ(wh(menu->getContentSize()), wh(Size(960.0f, 640.0f)));
    EXPECT_EQ(xy(menu->getPosition()), xy(Vec2(480.0f, 320.0f)));
    EXPECT_EQ(xy(menu->getAnchorPoint()), xy(Vec2(0.5f, 0.5f)));
    EXPECT_TRUE(menu->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(menu->isEnabled());
    EXPECT_TRUE(menu->isCascadeColorEnabled());
    EXPECT_TRUE(menu->isCascadeOpacityEnabled());
    const JournalItem* items[] = {a, b, c, d};
    for (int i = 0; i < 4; ++i) {
        // Children keep insertion order, and each item's local z order equals its index: A 0, B 1,
        // C 2, D 3.
        EXPECT_EQ(menu->getChildren().at(static_cast<size_t>(i)), items[i]);
        EXPECT_EQ(items[i]->getLocalZOrder(), i);
    }
    menu->setTag(7);
    EXPECT_EQ(menu->getDescription(), "<Menu | Tag = 7>");

    // A menu with no items, or made from a single item, is still created.
    Menu* empty = Menu::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getChildrenCount(), 0u);
    Menu* single = Menu::createWithItem(MenuItem::create());
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getChildrenCount(), 1u);
}

TEST_F(Menus, ActivateTheItemUnderTheFingerWhenItIsLifted)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Journal expected;
    };
    // The callback comes last and only when the finger lifts on an enabled, visible item; a BEGAN
    // on a disabled or invisible item, on no item, or at x 420.5, half a point past A's right
    // edge, is refused and reaches the listener behind.
    const Case cases[] = {
        {"tap", {{Phase::BEGAN, kOnA}, {Phase::ENDED, kOnA}}, {"A.selected", "A.unselected", "A.callback"}},
        {"off and back on",
         {{Phase::BEGAN, kOnA}, {Phase::MOVED, kOnNothing}, {Phase::MOVED, kOnA}, {Phase::ENDED, kOnA}},
         {"A.selected", "A.unselected", "A.selected", "A.unselected", "A.callback"}},
        {"moved within the item",
         {{Phase::BEGAN, kOnA}, {Phase::MOVED, kOnA + Vec2(30.0f, 15.0f)}, {Phase::ENDED, kOnA}},
         {"A.selected", "A.unselected", "A.callback"}},
        {"lifted outside",
         {{Phase::BEGAN, kOnA}, {Phase::MOVED, kOnNothing}, {Phase::ENDED, kOnNothing}},
         {"A.selected", "A.unselected"}},
        {"slid to another item",
         {{Phase::BEGAN, kOnA}, {Phase::MOVED, kOnB}, {Phase::ENDED, kOnB}},
         {"A.selected", "A.unselected", "B.selected", "B.unselected", "B.callback"}},
        {"slid over a disabled item",
         {{Phase::BEGAN, kOnA}, {Phase::MOVED, kOnDisabled}, {Phase::ENDED, kOnDisabled}},
         {"A.selected", "A.unselected"}},
        {"cancelled", {{Phase::BEGAN, kOnA}, {Phase::CANCELLED, kOnA}}, {"A.selected", "A.unselected"}},
        {"disabled item", {{Phase::BEGAN, kOnDisabled}, {Phase::ENDED, kOnDisabled}}, {"behind.began"}},
        {"invisible item", {{Phase::BEGAN, kOnInvisible}, {Phase::ENDED, kOnInvisible}}, {"behind.began"}},
        {"no item", {{Phase::BEGAN, kOnNothing}, {Phase::ENDED, kOnNothing}}, {"behind.began"}},
        {"just outside an edge", {{Phase::BEGAN, kOnA + Vec2(40.5f, 0.0f)}, {Phase::ENDED, kOnA}}, {"behind.began"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one fixture, so each clears the journal; the checks below require every
        // sequence to leave the menu waiting with nothing selected, ready for the next case.
        journal.clear();
        for (const Step& step : c.steps) {
            touch(step);
        }
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(menu->getState(), Menu::State::WAITING);
        EXPECT_FALSE(a->isSelected());
        EXPECT_FALSE(b->isSelected());
    }
}

TEST_F(Menus, TrackOneTouchThroughWhatHappensWhileItIsDown)
{
    struct Case
    {
        const char* name;
        std::function<void()> whileDown;
        Journal expected;
    };
    // Each case runs between a BEGAN and an ENDED on A with finger 1; removing A, or every item,
    // leaves only "A.selected", with no unselect and no callback.
    const Case cases[] = {
        {"a second finger is refused",
         [&] {
             // Finger 2 begins while finger 1 is tracked: the menu refuses it, so it reaches the
             // listener behind, and A still fires when finger 1 lifts.
             touch({Phase::BEGAN, kOnB, 2});
             touch({Phase::ENDED, kOnB, 2});
         },
         {"A.selected", "behind.began", "A.unselected", "A.callback"}},
        {"disabling the menu lets the tracked touch end",
         [&] { menu->setEnabled(false); },
         {"A.selected", "A.unselected", "A.callback"}},
        {"removing the selected item", [&] { menu->removeChild(a, true); }, {"A.selected"}},
        {"removing every item", [&] { menu->removeAllChildren(); }, {"A.selected"}},
        {"the menu leaves the stage",
         [&] {
             // The retain keeps the menu alive between removal and re-adding; leaving the stage
             // unselects A, and the later ENDED activates nothing.
             menu->retain();
             menu->removeFromParent();
             holder->addChild(menu);
             menu->release();
         },
         {"A.selected", "A.unselected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stage is rebuilt per case because cases remove items, disable the menu or detach it.
        TearDown();
        SetUp();
        touch({Phase::BEGAN, kOnA});
        c.whileDown();
        touch({Phase::ENDED, kOnA});
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(menu->getState(), Menu::State::WAITING);
    }
}

TEST_F(Menus, RefuseTouchesWhenHiddenOrDisabled)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };
    // Each case leaves both A and B unreachable, so each of the two BEGANs falls through to the
    // listener behind.
    const Case cases[] = {
        {"menu disabled", [&] { menu->setEnabled(false); }},
        {"menu hidden", [&] { menu->setVisible(false); }},
        {"ancestor hidden", [&] { holder->setVisible(false); }},
        {"every item disabled or hidden",
         [&] {
             // With C and D already disabled or invisible from SetUp, this leaves no item that can
             // take a touch.
             a->setEnabled(false);
             b->setVisible(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.setUp();
        touch({Phase::BEGAN, kOnA});
        touch({Phase::ENDED, kOnA});
        touch({Phase::BEGAN, kOnB});
        touch({Phase::ENDED, kOnB});
        EXPECT_THAT(journal, ElementsAre("behind.began", "behind.began"));
    }
    // Outside a touch dispatch there is no camera to look through.
    journal.clear();
    engine::Touch outside;
    // Id 0 at A, with y flipped as in touch(); the touch goes straight to the menu, not through
    // the view.
    outside.setTouchInfo(0, kOnA.x, 640.0f - kOnA.y);
    holder->setVisible(true);
    // The lone item covers the whole window and its menu is never added to a scene, so the refusal
    // cannot come from where the touch falls.
    Menu* lone = Menu::createWithItem(JournalItem::create("lone", &journal, {960.0f, 640.0f}));
    EXPECT_FALSE(lone->onTouchBegan(&outside, nullptr));
}

TEST_F(Menus, PickTheFirstAddedOfOverlappingItems)
{
    // B moves to (-80, 0), spanning x 360 to 440; the touch at x 410 lies in both A and B.
    b->setPosition(a->getPosition() + Vec2(20.0f, 0.0f));
    touch({Phase::BEGAN, kOnA + Vec2(30.0f, 0.0f)});
    touch({Phase::ENDED, kOnA + Vec2(30.0f, 0.0f)});
    EXPECT_THAT(journal, ElementsAre("A.selected", "A.unselected", "A.callback"));

    // Scaled items are hit where they are drawn.
    journal.clear();
    b->setPosition(100.0f, 0.0f);
    // Scale 2 makes B 160 by 80 as drawn, spanning x 500 to 660; x 655 lies outside its unscaled
    // span of 540 to 620.
    b->setScale(2.0f);
    touch({Phase::BEGAN, kOnB + Vec2(75.0f, 0.0f)});
    touch({Phase::ENDED, kOnB + Vec2(75.0f, 0.0f)});
    EXPECT_THAT(journal, ElementsAre("B.selected", "B.unselected", "B.callback"));
}

// ----- alignment -----

struct Placed
{
    Size size;
    float scale = 1.0f;
};

class MenuAlignment : public testsupport::DirectorStage
{
protected:
    // The menu is never added to a scene; it takes the given window size, across which the column
    // and row layouts spread their items.
    std::vector<Vec2> align(const std::vector<Placed>& items, const std::function<void(Menu*)>& how,
                            Size window = {960.0f, 640.0f})
    {
        Menu* menu = Menu::create();
        menu->setContentSize(window);
        for (const Placed& placed : items) {
            MenuItem* item = MenuItem::create();
            item->setContentSize(placed.size);
            item->setScale(placed.scale);
            menu->addChild(item);
        }
        how(menu);
        std::vector<Vec2> positions;
        for (Node* child : menu->getChildren()) {
            positions.push_back(child->getPosition());
        }
        return positions;
    }
};

TEST_F(MenuAlignment, PlacesItemsInAColumnARowRowsOrColumns)
{
    const Placed h20{{50.0f, 20.0f}};
    const Placed w100h20{{100.0f, 20.0f}};
    struct Case
    {
        const char* name;
        std::vector<Placed> items;
        std::function<void(Menu*)> how;
        std::vector<Vec2> expected;
        Size window = {960.0f, 640.0f};
    };
    // The expected values fit a gap of 5: three 20-high items total 70, giving centres 35 - 10 =
    // 25, then 0 and -25, and widths 40 and 60 total 105, giving -32.5 and 22.5. For columns, the
    // 960 width is split into count plus one parts: two per row step by 320, giving -160 and 160;
    // three step by 240.
    const Case cases[] = {
        {"column", {h20, h20, h20}, [](Menu* m) { m->alignItemsVertically(); }, {{0, 25}, {0, 0}, {0, -25}}},
        {"column, scaled and padded",
         {{{50.0f, 20.0f}, 2.0f}, h20},
         [](Menu* m) { m->alignItemsVerticallyWithPadding(10.0f); },
         {{0, 15}, {0, -25}}},
        {"row", {{{40, 10}}, {{60, 10}}}, [](Menu* m) { m->alignItemsHorizontally(); }, {{-32.5f, 0}, {22.5f, 0}}},
        {"row, scaled",
         {{{40, 10}, 0.5f}, {{60, 10}}},
         [](Menu* m) { m->alignItemsHorizontallyWithPadding(0.0f); },
         {{-30, 0}, {10, 0}}},
        {"rows 2 and 2",
         {h20, h20, h20, h20},
         [](Menu* m) { m->alignItemsInColumns(2, 2, 0); },
         {{-160, 12}, {160, 12}, {-160, -13}, {160, -13}}},
        {"rows from a list 3",
         {h20, h20, h20},
         [](Menu* m) { m->alignItemsInColumns(3, 0); },
         {{-240, 0}, {0, 0}, {240, 0}}},
        {"rows of unequal heights",
         {{{10, 30}}, {{10, 10}}, {{10, 21}}},
         [](Menu* m) {
             // Two items in the first row and one in the second; each row is as tall as its
             // tallest item, 30 and then 21.
             m->alignItemsInColumnsWithArray({engine::Value(2), engine::Value(1)});
         },
         // Height -5 + 35 + 26 = 56; the first row is 30 high and the next starts 35 below.
         {{-160, 13}, {160, 23}, {0, -17.5f}}},
        {"one column",
         {w100h20, w100h20},
         [](Menu* m) { m->alignItemsInRows(2, 0); },
         {{0, -275}, {0, -305}},
         {960.0f, 640.0f}},
        {"columns 1 and 2",
         {{{40, 20}}, {{100, 20}}, {{60, 30}}},
         [](Menu* m) {
             // One item in the first column, two in the second. The y values fit each column
             // starting at -5 plus each height plus 5, then stepping down by height plus 10: 20 -
             // 320 = -300 for the first, and 55 - 320 = -265, then -295, for the second.
             m->alignItemsInRowsWithArray({engine::Value(1), engine::Value(2)});
         },
         // Widths 40 and 100 make a total of -10 + 50 + 110 = 150: x starts at -75, the second column at -30.
         {{-55, -300}, {20, -265}, {20, -295}}},
    };
    // For two rows of 20-high items, the expected 12 and -13 fit a total height of -5 + 25 + 25 =
    // 45 halved to 22, not 22.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Vec2> placed = align(c.items, c.how, c.window);
        ASSERT_EQ(placed.size(), c.expected.size());
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            // EXPECT_FLOAT_EQ allows a few units of float rounding, unlike the exact pair
            // comparisons in Menus.
            EXPECT_FLOAT_EQ(placed[i].x, c.expected[i].x);
            EXPECT_FLOAT_EQ(placed[i].y, c.expected[i].y);
        }
    }
}

TEST_F(MenuAlignment, ToleratesEmptyMenusAndShortCounts)
{
    // On an empty menu, the column layout and a columns call whose list holds only the 0
    // terminator place nothing.
    EXPECT_THAT(align({}, [](Menu* m) { m->alignItemsVertically(); }), IsEmpty());
    EXPECT_THAT(align({}, [](Menu* m) { m->alignItemsInColumns(0); }), IsEmpty());
    // Counts that do not cover the children are the caller's mistake; the items land somewhere, nothing is read
    // past the list.
    EXPECT_EQ(align({{{10, 10}}, {{10, 10}}, {{10, 10}}}, [](Menu* m) { m->alignItemsInColumns(1, 0); }).size(), 3u);
    EXPECT_EQ(align({{{10, 10}}, {{10, 10}}, {{10, 10}}}, [](Menu* m) { m->alignItemsInRows(2, 0); }).size(), 3u);
    // A rows list with no counts at all still keeps the single item.
    EXPECT_EQ(align({{{10, 10}}}, [](Menu* m) { m->alignItemsInRows(0); }).size(), 1u);
}

} // namespace
