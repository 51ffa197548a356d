// Touch claiming, phases, looks, propagation and focus of widgets in a running scene.
#include "WidgetStage.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/scene/Node.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/TextField.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::EventTouch;
using engine::Size;
using engine::Vec2;
using engine::ui::Widget;
using testing::ElementsAre;
using testing::ElementsAreArray;
using uitest::Journal;
using uitest::JournalWidget;

// Fixture for every test below: an 800 × 600 container at the scene's origin that is not
// touch-enabled, holding a touch-enabled 100 × 100 button that also writes its touch and click
// callbacks. Both journal into the stage's events, so widget lines and focus lines interleave in
// one ordered list. A press that misses the button is claimed by nothing.
class WidgetTouch : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first: it creates the scene and the running director that the
        // widgets are added to.
        WidgetStage::SetUp();
        // A container widget over most of the window with a touchable button at (100, 100)-(200, 200).
        container = JournalWidget::make(&events, "container", Size(800.0f, 600.0f));
        scene->addChild(container);
        button = JournalWidget::make(&events, "button", Size(100.0f, 100.0f), Vec2(100.0f, 100.0f));
        button->setTouchEnabled(true);
        button->journalCallbacks();
        container->addChild(button);
        // Drops anything written while the tree was built, so each test's expectations start from
        // an empty journal.
        events.clear();
    }

    // Kept alive by the scene tree through their parents; the fixture only points at them.
    JournalWidget* container = nullptr;
    JournalWidget* button = nullptr;
};

TEST_F(WidgetTouch, UserActionsGiveTheirCallbackSequences)
{
    // Both inside points fall in the button's (100, 100)-(200, 200) square. The outside point is
    // still on the container, which does not claim touches.
    const Vec2 inside(150.0f, 150.0f);
    const Vec2 inside2(160.0f, 170.0f);
    const Vec2 outside(300.0f, 300.0f);
    struct Case
    {
        const char* name;
        std::function<void(WidgetTouch*)> actions;
        std::vector<std::string> expected;
    };
    // The expected lists fix the order. On a press the look changes first, then the parent is
    // told, then the widget's own callback. On a release inside, the parent hears first, then the
    // look, the focus change, the touch callback and the click. Leaving the square restores the
    // normal look before the move is reported. A release outside ends as "touch cancelled", with
    // no focus change and no click.
    const Case cases[] = {
        {"press and release inside",
         [&](WidgetTouch* t) {
             t->press(inside);
             // The release point differs from the press point but is still inside, so it counts as
             // a click.
             t->release(inside2);
         },
         {"button: pressed look", "container: intercept began from button", "button: touch began",
          "container: intercept ended from button", "button: normal look", "focus nobody -> button",
          "button: touch ended", "button: click"}},
        {"press, move inside, release inside",
         [&](WidgetTouch* t) {
             t->press(inside);
             t->move(inside2);
             t->release(inside2);
         },
         {"button: pressed look", "container: intercept began from button", "button: touch began",
          "container: intercept moved from button", "button: touch moved", "container: intercept ended from button",
          "button: normal look", "focus nobody -> button", "button: touch ended", "button: click"}},
        {"press, move out, release outside",
         [&](WidgetTouch* t) {
             t->press(inside);
             // Leaving the square writes the normal look, yet the touch stays with the button and
             // its moves keep coming.
             t->move(outside);
             t->release(outside);
         },
         {"button: pressed look", "container: intercept began from button", "button: touch began",
          "button: normal look", "container: intercept moved from button", "button: touch moved",
          "container: intercept ended from button", "button: touch cancelled"}},
        {"press, move out and back, release inside",
         [&](WidgetTouch* t) {
             t->press(inside);
             t->move(outside);
             // Coming back inside shows the pressed look again, so the later release still clicks.
             t->move(inside2);
             t->release(inside2);
         },
         {"button: pressed look", "container: intercept began from button", "button: touch began",
          "button: normal look", "container: intercept moved from button", "button: touch moved",
          "button: pressed look", "container: intercept moved from button", "button: touch moved",
          "container: intercept ended from button", "button: normal look", "focus nobody -> button",
          "button: touch ended", "button: click"}},
        {"press, cancelled by the system",
         [&](WidgetTouch* t) {
             t->press(inside);
             // A system cancel restores the look but neither gives focus nor clicks.
             t->cancel(inside);
         },
         {"button: pressed look", "container: intercept began from button", "button: touch began",
          "container: intercept cancelled from button", "button: normal look", "button: touch cancelled"}},
        {"press outside", [&](WidgetTouch* t) { t->press(outside); }, {}},
    };
    // Focus rests on a widget outside the scene before each case.
    JournalWidget* nobody = JournalWidget::make(&events, "nobody");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // After a click, focus sits on the button. A second click would then send no focus event,
        // so focus is moved back to nobody before each case. Clearing afterwards drops the "focus
        // button -> nobody" line this writes.
        nobody->requestFocus();
        events.clear();
        c.actions(this);
        EXPECT_THAT(events, ElementsAreArray(c.expected));
        // Whatever path a case took, the button is left without its highlight.
        EXPECT_FALSE(button->isHighlighted());
    }
}

TEST_F(WidgetTouch, PositionsOfThePhasesAreWorldPoints)
{
    // touch() hands the finger 640 − y, so this press reaches the view as (110, 520). The widget
    // must turn it back into (110, 120).
    press(Vec2(110.0f, 120.0f));
    move(Vec2(130.0f, 140.0f));
    release(Vec2(150.0f, 160.0f));
    // Through the view's conversion, to a thousandth of a point.
    auto near = [](Vec2 expected, Vec2 actual) { return expected.distance(actual) < 0.005f; };
    EXPECT_TRUE(near(Vec2(110.0f, 120.0f), button->getTouchBeganPosition()));
    EXPECT_TRUE(near(Vec2(130.0f, 140.0f), button->getTouchMovePosition()));
    EXPECT_TRUE(near(Vec2(150.0f, 160.0f), button->getTouchEndPosition()));
}

// A press left unclaimed by the widgets must reach a listener registered on the dispatcher.
TEST_F(WidgetTouch, UnclaimedTouchesReachLaterListeners)
{
    // A plain node between the container and a second button, to hide it by an ancestor that is no widget.
    engine::Node* holder = engine::Node::create();
    container->addChild(holder);
    // At (400, 100)-(500, 200), away from the fixture's button. Only its plain-node parent stands
    // between it and the container.
    JournalWidget* inner = JournalWidget::make(&events, "inner", Size(100.0f, 100.0f), Vec2(400.0f, 100.0f));
    inner->setTouchEnabled(true);
    inner->journalCallbacks();
    holder->addChild(inner);
    // A clipping layout whose window (300, 300)-(350, 350) shows the top left quarter of a clipped button.
    engine::ui::Layout* clip = engine::ui::Layout::create();
    clip->setContentSize(Size(50.0f, 50.0f));
    clip->setPosition(Vec2(300.0f, 300.0f));
    clip->setClippingEnabled(true);
    container->addChild(clip);
    // At (0, −50) inside the 50 × 50 layout it spans world (300, 250)-(400, 350). Only the part
    // overlapping the layout's window is visible.
    JournalWidget* clipped = JournalWidget::make(&events, "clipped", Size(100.0f, 100.0f), Vec2(0.0f, -50.0f));
    clipped->setTouchEnabled(true);
    clipped->journalCallbacks();
    clip->addChild(clipped);

    // Written only by the fallback listener, so widget lines and fallback lines can be counted
    // apart.
    Journal later;
    auto* fallback = engine::EventListenerTouchOneByOne::create();
    fallback->onTouchBegan = [&later](engine::Touch*, engine::Event*) {
        later.push_back("later");
        // Returning false leaves the touch unclaimed here too. Each press that gets this far
        // writes exactly one line.
        return false;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(fallback, 1);

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        Vec2 point;
        bool claimed;
    };
    const Case cases[] = {
        {"enabled button", [] {}, {150.0f, 150.0f}, true},
        {"disabled button", [&] { button->setEnabled(false); }, {150.0f, 150.0f}, false},
        {"invisible button", [&] { button->setVisible(false); }, {150.0f, 150.0f}, false},
        {"inside a disabled widget", [&] { container->setEnabled(false); }, {150.0f, 150.0f}, false},
        {"inside an invisible widget", [&] { container->setVisible(false); }, {150.0f, 150.0f}, false},
        {"under a visible plain node", [] {}, {450.0f, 150.0f}, true},
        {"under an invisible plain node", [&] { holder->setVisible(false); }, {450.0f, 150.0f}, false},
        {"inside the clipping window", [] {}, {325.0f, 325.0f}, true},
        {"inside the button, outside the clipping window", [] {}, {375.0f, 275.0f}, false},
        {"outside every button", [] {}, {600.0f, 500.0f}, false},
    };
    // Each case starts from the same state, because the previous case's arrange may have disabled
    // or hidden something.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (Widget* widget : {static_cast<Widget*>(container), static_cast<Widget*>(button)}) {
            widget->setEnabled(true);
            widget->setVisible(true);
        }
        holder->setVisible(true);
        c.arrange();
        events.clear();
        later.clear();
        // (325, 325) lies inside both the clipped button and the window. (375, 275) lies inside
        // the button but right of and below the window, so it must not count.
        press(c.point);
        release(c.point);
        // Any claim writes at least the pressed look, so an empty journal means no widget took the
        // press.
        EXPECT_EQ(c.claimed, !events.empty()) << testing::PrintToString(events);
        // Only onTouchBegan is set, so an unclaimed press and release add one line, and a claimed
        // one adds none.
        EXPECT_EQ(c.claimed ? 0u : 1u, later.size());
    }
}

TEST_F(WidgetTouch, PhasesTravelUpThroughEveryWidgetAncestorUnlessPropagationIsOff)
{
    // container > middle > leaf; the leaf's phases reach both, each told the leaf is the sender.
    JournalWidget* middle = JournalWidget::make(&events, "middle", Size(300.0f, 300.0f), Vec2(300.0f, 100.0f));
    container->addChild(middle);
    // The leaf has no journalled callbacks, so only looks, intercepts and focus lines appear.
    JournalWidget* leaf = JournalWidget::make(&events, "leaf", Size(50.0f, 50.0f), Vec2(10.0f, 10.0f));
    leaf->setTouchEnabled(true);
    middle->addChild(leaf);
    // A widget directly under the scene has no widget parent: nothing to hand a phase to.
    JournalWidget* orphan = JournalWidget::make(&events, "orphan", Size(50.0f, 50.0f), Vec2(850.0f, 10.0f));
    orphan->setTouchEnabled(true);
    scene->addChild(orphan);

    events.clear();
    press(Vec2(320.0f, 120.0f));
    release(Vec2(320.0f, 120.0f));
    // Intercepts go nearest ancestor first. Both ancestors hear the ended phase before the leaf
    // returns to its normal look. Before this nothing had focus, hence "null".
    EXPECT_THAT(events, ElementsAre("leaf: pressed look", "middle: intercept began from leaf",
                                    "container: intercept began from leaf", "middle: intercept ended from leaf",
                                    "container: intercept ended from leaf", "leaf: normal look", "focus null -> leaf"));

    events.clear();
    leaf->setPropagateTouchEvents(false);
    press(Vec2(320.0f, 120.0f));
    release(Vec2(320.0f, 120.0f));
    // With propagation off, no ancestor hears the phases. No focus line appears either, because
    // the leaf already holds focus.
    EXPECT_THAT(events, ElementsAre("leaf: pressed look", "leaf: normal look"));

    events.clear();
    press(Vec2(860.0f, 20.0f));
    release(Vec2(860.0f, 20.0f));
    // The orphan takes focus from the leaf, though no ancestor saw its phases.
    EXPECT_THAT(events, ElementsAre("orphan: pressed look", "orphan: normal look", "focus leaf -> orphan"));
}

TEST_F(WidgetTouch, TouchListenerFollowsTouchEnabledAndSwallows)
{
    // Never added to the scene; it is used only for its defaults.
    JournalWidget* other = JournalWidget::make(&events, "other");
    EXPECT_FALSE(other->isTouchEnabled());
    EXPECT_FALSE(other->isSwallowTouches());
    other->setSwallowTouches(true); // without a listener: ignored
    EXPECT_FALSE(other->isSwallowTouches());

    // Turning touch on in the fixture also made the button swallow touches.
    EXPECT_TRUE(button->isSwallowTouches());
    button->setSwallowTouches(false);
    EXPECT_FALSE(button->isSwallowTouches());
    // With touch off, the button's listener no longer sees presses, even inside its square.
    button->setTouchEnabled(false);
    EXPECT_FALSE(button->isTouchEnabled());
    events.clear();
    press(Vec2(150.0f, 150.0f));
    release(Vec2(150.0f, 150.0f));
    EXPECT_TRUE(events.empty());
}

TEST_F(WidgetTouch, LooksFollowBrightHighlightAndStyle)
{
    struct Case
    {
        const char* name;
        std::function<void(Widget*)> action;
        std::vector<std::string> expected;
        Widget::BrightStyle style;
    };
    // The cases run in order on one button, each from the state the previous one left. A repeated
    // highlight writes nothing, while setBright(true) always writes the normal look. The value
    // cast from 5 is stored as the style without any look. Disabling shows the disabled look but
    // keeps the HIGHLIGHT style. Unhighlighting a dark widget also shows the disabled look.
    // Enabling restores the normal look and NORMAL.
    const Case cases[] = {
        {"highlight a bright widget",
         [](Widget* w) { w->setHighlighted(true); },
         {"button: pressed look"},
         Widget::BrightStyle::HIGHLIGHT},
        {"highlight it again", [](Widget* w) { w->setHighlighted(true); }, {}, Widget::BrightStyle::HIGHLIGHT},
        {"bright again shows the normal look",
         [](Widget* w) { w->setBright(true); },
         {"button: normal look"},
         Widget::BrightStyle::NORMAL},
        {"and again, even when already normal",
         [](Widget* w) { w->setBright(true); },
         {"button: normal look"},
         Widget::BrightStyle::NORMAL},
        {"an unknown style is only stored",
         [](Widget* w) {
             w->setHighlighted(false);
             w->setBrightStyle(static_cast<Widget::BrightStyle>(5));
         },
         {},
         static_cast<Widget::BrightStyle>(5)},
        {"then a highlight shows the pressed look",
         [](Widget* w) { w->setHighlighted(true); },
         {"button: pressed look"},
         Widget::BrightStyle::HIGHLIGHT},
        {"disabling shows the disabled look",
         [](Widget* w) { w->setEnabled(false); },
         {"button: disabled look"},
         Widget::BrightStyle::HIGHLIGHT},
        {"a dark widget's highlight shows the disabled look",
         [](Widget* w) { w->setHighlighted(false); },
         {"button: disabled look"},
         Widget::BrightStyle::HIGHLIGHT},
        {"enabling shows the normal look",
         [](Widget* w) { w->setEnabled(true); },
         {"button: normal look"},
         Widget::BrightStyle::NORMAL},
    };
    // Not reset between cases, so the order of the array matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        c.action(button);
        EXPECT_THAT(events, ElementsAreArray(c.expected));
        EXPECT_EQ(c.style, button->getBrightStyle());
    }
    // The last case leaves the button enabled and bright for the fixture.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->isBright());
}

TEST_F(WidgetTouch, FocusEventsCarryThePreviousAndTheNewWidget)
{
    // Inside the container, right of the button, with no journalled callbacks.
    JournalWidget* other = JournalWidget::make(&events, "other", Size(100.0f, 100.0f), Vec2(300.0f, 100.0f));
    other->setTouchEnabled(true);
    container->addChild(other);

    press(Vec2(150.0f, 150.0f));
    // Focus starts with nothing, so the first click gives the button focus.
    release(Vec2(150.0f, 150.0f));
    EXPECT_TRUE(button->isFocused());
    EXPECT_EQ(button, Widget::getCurrentFocusedWidget());

    events.clear();
    press(Vec2(350.0f, 150.0f));
    release(Vec2(350.0f, 150.0f));
    // The click on the other widget writes a single focus line naming both ends: the one losing
    // focus and the one gaining it.
    EXPECT_THAT(events,
                ElementsAre("other: pressed look", "container: intercept began from other",
                            "container: intercept ended from other", "other: normal look", "focus button -> other"));
    EXPECT_FALSE(button->isFocused());
    EXPECT_TRUE(other->isFocused());
    EXPECT_EQ(other, Widget::getCurrentFocusedWidget());

    // Asking for focus that the widget has sends nothing; nor does a release on a widget with focus off.
    events.clear();
    other->requestFocus();
    // The button still claims the press below; only the focus move on release is withheld.
    button->setFocusEnabled(false);
    press(Vec2(150.0f, 150.0f));
    release(Vec2(150.0f, 150.0f));
    EXPECT_THAT(events, testing::Not(testing::Contains(testing::StartsWith("focus"))));
    // Focus stays where it was, though the last click landed on the button.
    EXPECT_TRUE(other->isFocused());

    // A next-focus callback decides first, and the move is announced.
    events.clear();
    // Answers LEFT with the button and every other direction with null.
    other->onNextFocusedWidget = [this](Widget::FocusDirection direction) {
        return direction == Widget::FocusDirection::LEFT ? static_cast<Widget*>(button) : nullptr;
    };
    // The search both returns the callback's answer and moves focus there, announcing the move.
    EXPECT_EQ(button, other->findNextFocusedWidget(Widget::FocusDirection::LEFT, other));
    EXPECT_THAT(events, ElementsAre("focus other -> button"));
    // Without an answer and without layouts the current widget stays.
    EXPECT_EQ(button, button->findNextFocusedWidget(Widget::FocusDirection::RIGHT, button));
    // Given no current widget, the same search returns null.
    EXPECT_EQ(nullptr, button->findNextFocusedWidget(Widget::FocusDirection::RIGHT, nullptr));
}

TEST_F(WidgetTouch, AFocusHandOverFinishesWhateverItsCallbacksDo)
{
    struct Case
    {
        const char* name;
        // Whose callback acts, and what it does: takes the getting or the losing widget off the stage, or clears
        // or replaces its own handler.
        bool gettingActs;
        const char* action;
    };
    const Case cases[] = {
        {"the getting widget takes itself off", true, "remove getting"},
        {"the getting widget takes the losing one off", true, "remove losing"},
        {"the losing widget takes the getting one off", false, "remove getting"},
        {"the getting widget clears its own handler", true, "clear"},
        {"the losing widget clears its own handler", false, "clear"},
        {"the getting widget replaces its own handler", true, "replace"},
        {"the losing widget replaces its own handler", false, "replace"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh widgets for each case under their own holder, so one case's removals cannot reach
        // the next.
        JournalWidget* holder = JournalWidget::make(&events, "holder");
        scene->addChild(holder);
        JournalWidget* losing = JournalWidget::make(&events, "losing", Size(10.0f, 10.0f));
        JournalWidget* getting = JournalWidget::make(&events, "getting", Size(10.0f, 10.0f));
        holder->addChild(losing);
        holder->addChild(getting);
        // This focus line is written before the clear below; only the hand-over under test is
        // checked.
        losing->requestFocus();
        // Held by their parent alone: a widget taken off goes at once, unless the hand-over keeps it.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        events.clear();
        // The handler goes on the widget's own onFocusChanged, separate from the stage's
        // dispatcher listener that writes the focus line.
        JournalWidget* actor = c.gettingActs ? getting : losing;
        const std::string action = c.action;
        // The handler holds more than the function keeps in itself, and reads it again after it acted: a handler
        // that let go of itself still runs on what it holds.
        std::string done;
        actor->onFocusChanged = [actor, action, &done](Widget* from, Widget* to) {
            if (action == "remove getting") {
                // After the pool clear, removal drops the last outside reference the test knows
                // of.
                to->removeFromParent();
            } else if (action == "remove losing") {
                from->removeFromParent();
            } else if (action == "clear") {
                actor->onFocusChanged = nullptr;
            } else {
                actor->onFocusChanged = [](Widget*, Widget*) {};
            }
            // Written last, so a match below shows the handler ran to its end after it removed a
            // widget or cleared or replaced itself.
            done = action;
        };
        getting->requestFocus();
        // Whatever the handler did, the stage's listener reports the hand-over exactly once.
        EXPECT_THAT(events, ElementsAre("focus losing -> getting"));
        EXPECT_EQ(done, c.action);
        // The widgets of the case go, and focus with them.
        scene->removeChild(holder);
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(Widget::getCurrentFocusedWidget(), nullptr);
    }
}

TEST_F(WidgetTouch, CallbacksThatClearOrReplaceThemselvesFinishOnWhatTheyHold)
{
    const Vec2 inside(150.0f, 150.0f);
    // What ran, in order: "held" where the first callback read what it holds, after it let go of itself.
    struct Case
    {
        const char* name;
        const char* callback;
        bool replace;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {"the touch callback clears itself", "touch", false, {"held"}},
        {"the touch callback replaces itself", "touch", true, {"held", "replacement"}},
        {"the click callback clears itself", "click", false, {"held"}},
        {"the click callback replaces itself", "click", true, {"held", "replacement"}},
        // Asked twice in one search: the second question goes to the callback that was asked first.
        {"the next-focus callback clears itself", "next focus", false, {"held", "held"}},
        {"the next-focus callback replaces itself", "next focus", true, {"held", "held", "replacement"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string callback = c.callback;
        // Placed over the same square as the fixture's button, directly under the scene. It is
        // removed at the end of each case.
        JournalWidget* widget = JournalWidget::make(&events, "widget", Size(100.0f, 100.0f), Vec2(100.0f, 100.0f));
        widget->setTouchEnabled(true);
        // With focus off, the clicks below add no focus lines and leave focus alone.
        widget->setFocusEnabled(false);
        scene->addChild(widget);
        // Longer than any short-string buffer: the callback reads memory it holds after it let go of itself.
        const std::string held = "what the " + callback + " callback holds, read after it acted";
        std::vector<std::string> ran;
        const bool replace = c.replace;
        // Press then release gives two phases. The original callback runs on the press; a
        // replacement, if any, runs once on the release. That yields {"held", "replacement"} or
        // just {"held"}.
        if (callback == "touch") {
            widget->addTouchEventListener([widget, held, replace, &ran](engine::Ref*, Widget::TouchEventType) {
                widget->addTouchEventListener(
                    replace ? Widget::TouchEventCallback(
                                  [&ran](engine::Ref*, Widget::TouchEventType) { ran.push_back("replacement"); })
                            : Widget::TouchEventCallback());
                ran.push_back(held);
            });
            press(inside);
            release(inside);
        } else if (callback == "click") {
            widget->addClickEventListener([widget, held, replace, &ran](engine::Ref*) {
                widget->addClickEventListener(
                    replace ? Widget::ClickEventCallback([&ran](engine::Ref*) { ran.push_back("replacement"); })
                            : Widget::ClickEventCallback());
                ran.push_back(held);
            });
            // Two clicks: the first runs the original, which swaps itself out; the second runs the
            // replacement, or nothing once cleared.
            press(inside);
            release(inside);
            press(inside);
            release(inside);
        } else {
            // Captures this only to return the fixture's button as its answer.
            widget->onNextFocusedWidget = [this, widget, held, replace, &ran](Widget::FocusDirection) {
                if (replace) {
                    widget->onNextFocusedWidget = [&ran](Widget::FocusDirection) -> Widget* {
                        ran.push_back("replacement");
                        return nullptr;
                    };
                } else {
                    widget->onNextFocusedWidget = nullptr;
                }
                ran.push_back(held);
                return static_cast<Widget*>(button);
            };
            // The first search returns the callback's answer, even though the callback replaced or
            // cleared itself while answering.
            EXPECT_EQ(widget->findNextFocusedWidget(Widget::FocusDirection::LEFT, widget), button);
            // The result is not checked; the second search only shows whether a replacement is
            // asked.
            widget->findNextFocusedWidget(Widget::FocusDirection::LEFT, widget);
        }
        std::vector<std::string> expected = c.ran;
        // The cases name the long string by the placeholder "held"; it is swapped in before
        // comparing.
        std::replace(expected.begin(), expected.end(), std::string("held"), held);
        EXPECT_EQ(ran, expected);
        // Taken off the scene so the next case's widget is the only one added by this loop.
        widget->removeFromParent();
    }
}

TEST_F(WidgetTouch, EventCallbacksThatReplaceThemselvesFinishOnWhatTheyHold)
{
    struct Case
    {
        const char* name;
        std::function<Widget*()> make;
        // Makes the widget report one event.
        std::function<void(Widget*)> trigger;
    };
    // Each trigger makes one kind of widget report through its widget event listener.
    const Case cases[] = {
        {"a slider's percentage", [] { return engine::ui::Slider::create(); },
         [](Widget* w) { static_cast<engine::ui::Slider*>(w)->setPercent(50); }},
        {"a scroll view's container moving", [] { return engine::ui::ScrollView::create(); },
         [](Widget* w) { static_cast<engine::ui::ScrollView*>(w)->setInnerContainerPosition(Vec2(0.0f, -10.0f)); }},
        {"a text field's insertion", [] { return engine::ui::TextField::create(); },
         [](Widget* w) {
             auto* field = static_cast<engine::ui::TextField*>(w);
             field->setInsertText(true);
             // Update is called with zero elapsed time so the field acts on the insertion flag set
             // above.
             field->update(0.0f);
         }},
        {"a list view's selection",
         [] {
             engine::ui::ListView* list = engine::ui::ListView::create();
             // The list needs an item, or index 0 would select nothing.
             list->pushBackCustomItem(Widget::create());
             return list;
         },
         [](Widget* w) { static_cast<engine::ui::ListView*>(w)->setSelectedIndex(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Widget* widget = c.make();
        scene->addChild(widget);
        const std::string held = std::string("what the callback of ") + c.name + " holds, read after it acted";
        std::vector<std::string> ran;
        // The first call swaps in a replacement, then reads its held copy of the string.
        widget->addWidgetEventListener([widget, held, &ran](engine::Ref*, int) {
            widget->addWidgetEventListener([&ran](engine::Ref*, int) { ran.push_back("replacement"); });
            ran.push_back(held);
        });
        c.trigger(widget);
        // Asserted so front() is never read from an empty list.
        ASSERT_FALSE(ran.empty());
        // Only the first entry is checked, since a trigger may report more than one event.
        EXPECT_EQ(ran.front(), held);
        widget->removeFromParent();
    }
}

// A layout-like container that writes the searches it is asked to answer.
class SearchingContainer : public JournalWidget
{
public:
    // Unlike JournalWidget::make, it leaves anchor, size and position at their defaults. It is
    // used only for focus searches, not touches.
    static SearchingContainer* make(Journal* journal, const std::string& name)
    {
        auto* widget = new SearchingContainer(journal);
        widget->init();
        widget->autorelease();
        widget->setName(name);
        widget->_recording = true;
        return widget;
    }
    // Returned by every search, whatever the direction; null answers nothing.
    Widget* answer = nullptr;
    // Notes which widget the search started from, then answers without looking at the direction.
    Widget* findNextFocusedWidget(FocusDirection, Widget* current) override
    {
        note("asked about " + uitest::nameOf(current));
        return answer;
    }

protected:
    using JournalWidget::JournalWidget;
    // Declaring itself a layout container lets a focused child hand its search to this widget.
    bool isLayoutContainer() const override { return true; }
};

TEST_F(WidgetTouch, FocusSearchDefersToTheParentLayout)
{
    SearchingContainer* layout = SearchingContainer::make(&events, "layout");
    scene->addChild(layout);
    JournalWidget* first = JournalWidget::make(&events, "first");
    JournalWidget* second = JournalWidget::make(&events, "second");
    layout->addChild(first);
    layout->addChild(second);
    layout->answer = second;
    // A callback that always answers null, so the decision falls to the layout.
    first->onNextFocusedWidget = [](Widget::FocusDirection) { return nullptr; };

    // Not focused: the widget keeps to itself.
    events.clear();
    // An unfocused widget returns itself without asking its callback's layout.
    EXPECT_EQ(first, first->findNextFocusedWidget(Widget::FocusDirection::DOWN, first));
    EXPECT_TRUE(events.empty());
    // Focused: a callback giving null lets the layout decide.
    first->setFocused(true);
    EXPECT_EQ(second, first->findNextFocusedWidget(Widget::FocusDirection::DOWN, first));
    EXPECT_THAT(events, ElementsAre("layout: asked about first"));

    // The d-pad follows the layout's answer even without a focus change; once that widget is gone, keys do nothing.
    Widget::enableDpadNavigation(true);
    auto key = [this] {
        engine::EventKeyboard event(engine::EventKeyboard::KeyCode::KEY_DPAD_DOWN, true);
        director->getEventDispatcher()->dispatchEvent(&event);
    };
    events.clear();
    // The key starts a search from the focused widget, which asks the layout again. The layout
    // answers with second, and no focus line follows.
    key();
    EXPECT_THAT(events, ElementsAre("layout: asked about first"));
    director->mainLoop(); // the pool lets go of the widgets
    // The layout's last answer is gone from the tree and the answer is cleared, so a key finds no
    // widget to search from or move to.
    second->removeFromParent();
    layout->answer = nullptr;
    events.clear();
    // Not even the layout is asked any more.
    key();
    EXPECT_TRUE(events.empty());
}

TEST_F(WidgetTouch, DpadMovesFocusAndDiesWithTheFocusedWidget)
{
    // Inside the container but away from the button, and not touch-enabled; only the button's
    // callback leads to it.
    JournalWidget* left = JournalWidget::make(&events, "left", Size(10.0f, 10.0f), Vec2(700.0f, 500.0f));
    container->addChild(left);
    button->onNextFocusedWidget = [left](Widget::FocusDirection direction) {
        return direction == Widget::FocusDirection::LEFT ? static_cast<Widget*>(left) : nullptr;
    };
    // The click gives the button focus, so the d-pad searches start from it.
    press(Vec2(150.0f, 150.0f));
    release(Vec2(150.0f, 150.0f));
    Widget::enableDpadNavigation(true);

    auto key = [this](engine::EventKeyboard::KeyCode code) {
        engine::EventKeyboard event(code, true);
        director->getEventDispatcher()->dispatchEvent(&event);
    };
    events.clear();
    key(engine::EventKeyboard::KeyCode::KEY_LEFT); // the desktop's arrow keys are not the d-pad
    EXPECT_TRUE(events.empty());
    // Only the d-pad's left key runs the search, and the button's callback answers with left.
    key(engine::EventKeyboard::KeyCode::KEY_DPAD_LEFT);
    EXPECT_THAT(events, ElementsAre("focus button -> left"));
    EXPECT_EQ(left, Widget::getCurrentFocusedWidget());

    // The focused widget goes: focus and navigation go with it.
    director->mainLoop();
    // After the main loop drained the pool, removal takes away the focused widget itself.
    left->removeFromParent();
    EXPECT_EQ(nullptr, Widget::getCurrentFocusedWidget());
    events.clear();
    // With no focused widget, a d-pad key finds nothing to search from and writes nothing.
    key(engine::EventKeyboard::KeyCode::KEY_DPAD_RIGHT);
    EXPECT_TRUE(events.empty());
}

} // namespace
