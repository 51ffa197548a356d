// The scroll view: events of a drag, inertia and bounce timed by an injected clock and frame times, the take-over
// of a child's touch, the scroll bars and the mouse wheel.
#include "engine/base/EventMouse.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/ScrollViewBar.h"

#include "engine/ui/UiExpect.h"
#include "engine/ui/WidgetStage.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {

using engine::ui::ScrollView;
using engine::ui::ScrollViewBar;
using testing::ElementsAre;
using testing::ElementsAreArray;
using uitest::Size;
using uitest::Vec2;
using EventType = ScrollView::EventType;

// Shows what an automatic scroll was started with.
class ProbeScrollView : public ScrollView
{
public:
    static ProbeScrollView* make()
    {
        auto* view = new (std::nothrow) ProbeScrollView();
        view->init();
        view->autorelease();
        return view;
    }
    // Expose the protected auto-scroll state so the tests can check how long and how far inertia
    // or bounce scrolls.
    bool autoScrolling() const { return _autoScrolling; }
    float autoScrollTime() const { return _autoScrollTotalTime; }
    Vec2 autoScrollDelta() const { return _autoScrollTargetDelta; }
};

// The bar's length and place.
class ProbeBar : public ScrollViewBar
{
public:
    static ProbeBar* make(ScrollView* owner)
    {
        auto* bar = new (std::nothrow) ProbeBar(owner);
        bar->init();
        bar->autorelease();
        return bar;
    }
    // The bar's length is the vertical distance from its body to its upper half-circle end cap.
    float length() const { return _upperHalfCircle->getPositionY() - _body->getPositionY(); }
    // Displayed opacity of the body. This is what the fade tests read as visibility.
    uint8_t shown() const { return _body->getDisplayedOpacity(); }

private:
    // The only constructor is private, so make is the only way to obtain a bar. The direction is
    // passed as an int.
    explicit ProbeBar(ScrollView* owner) : ScrollViewBar(owner, static_cast<int>(ScrollView::Direction::VERTICAL)) {}
};

// A vertical 100 × 100 view at (100, 100) over 400 points of content, its events written as their codes.
class ScrollViewStage : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        view = ProbeScrollView::make();
        // The view reads the injected clock, so touch times come from the fixture's now rather
        // than real time.
        view->setClock([this] { return now; });
        // With anchor zero the view covers screen x and y 100 to 200. The inner container then
        // starts scrolled to the top at y 100 − 400 = −300.
        view->setAnchorPoint(Vec2::ZERO);
        view->setPosition(Vec2(100.0f, 100.0f));
        view->setContentSize(Size(100.0f, 100.0f));
        view->setInnerContainerSize(Size(100.0f, 400.0f));
        // Each event is recorded by its numeric code, so expectations are written as lists of
        // ints.
        view->addEventListener([this](engine::Ref*, EventType type) { codes.push_back(static_cast<int>(type)); });
        scene->addChild(view);
    }

    // Finger steps at the given times (ms) and y offsets from the press at (150, 105).
    void drag(const std::vector<std::pair<int64_t, float>>& steps)
    {
        // The press happens at time 0, so each step's time is measured from it.
        now = 0;
        press(Vec2(150.0f, 105.0f));
        for (const auto& [time, y] : steps) {
            now = time;
            move(Vec2(150.0f, 105.0f + y));
        }
        // Releases at the last step's offset, so steps must not be empty.
        release(Vec2(150.0f, 105.0f + steps.back().second));
    }

    // Frames of dt until the automatic scroll ends or the limit; the time it ran.
    float runFrames(float dt, int limit = 1000)
    {
        float elapsed = 0.0f;
        // Stops as soon as the automatic scroll ends. The returned time is therefore the number of
        // frames run times dt.
        for (int i = 0; i < limit && view->autoScrolling(); ++i) {
            view->update(dt);
            elapsed += dt;
        }
        return elapsed;
    }

    ProbeScrollView* view = nullptr;
    int64_t now = 0;
    std::vector<int> codes;
};

TEST_F(ScrollViewStage, DragStepsFireTheirEventsInOrder)
{
    EXPECT_VEC2(Vec2(0.0f, -300.0f), view->getInnerContainerPosition());
    now = 0;
    press(Vec2(150.0f, 150.0f));
    // A 10-point upward move scrolls the container towards its end, to −290.
    move(Vec2(150.0f, 160.0f));
    EXPECT_THAT(codes, ElementsAre(9, 10, 4)); // moved, began, scrolling
    codes.clear();
    move(Vec2(150.0f, 170.0f));
    EXPECT_THAT(codes, ElementsAre(9, 4));
    codes.clear();
    // 30 points down from 20 below the top: stops exactly at the top edge without bouncing.
    move(Vec2(150.0f, 140.0f));
    EXPECT_THAT(codes, ElementsAre(9, 4, 0));
    EXPECT_VEC2(Vec2(0.0f, -300.0f), view->getInnerContainerPosition());
    codes.clear();
    // Release after the stop fires only code 11.
    release(Vec2(150.0f, 140.0f));
    EXPECT_THAT(codes, ElementsAre(11));
}

TEST_F(ScrollViewStage, BouncingDragGoesBeyondAtHalfSpeedAndBouncesBackInOneSecond)
{
    view->setBounceEnabled(true);
    now = 0;
    press(Vec2(150.0f, 150.0f));
    // With bounce enabled the first step down already passes the top edge, so the bounce-top event
    // comes first.
    move(Vec2(150.0f, 140.0f));
    // bounce top, moved, began, scrolling, to top
    EXPECT_THAT(codes, ElementsAre(5, 9, 10, 4, 0));
    move(Vec2(150.0f, 130.0f));
    EXPECT_NEAR(-315.0f, view->getInnerContainerPosition().y, 0.01f); // the second step at half speed
    // The 2000 ms hold before release still bounces back over a fixed 1 s.
    now = 2000;
    release(Vec2(150.0f, 130.0f));
    ASSERT_TRUE(view->autoScrolling());
    EXPECT_FLOAT_EQ(1.0f, view->autoScrollTime());

    codes.clear();
    // Three quarter-second frames leave the container still below −300. The fourth completes the
    // second.
    for (int i = 0; i < 3; ++i) {
        view->update(0.25f);
    }
    EXPECT_TRUE(view->autoScrolling());
    EXPECT_LT(view->getInnerContainerPosition().y, -300.0f);
    codes.clear();
    view->update(0.25f);
    EXPECT_FALSE(view->autoScrolling());
    EXPECT_VEC2(Vec2(0.0f, -300.0f), view->getInnerContainerPosition());
    EXPECT_THAT(codes, ElementsAre(12, 9)); // the end comes before its last move
}

TEST_F(ScrollViewStage, OnlyAQuickFlickScrollsOnWithInertia)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, float>> steps;
        bool inertia;
    };
    const Case cases[] = {
        {"three steps in 0.3 s", {{100, 10.0f}, {200, 20.0f}, {300, 30.0f}}, true},
        {"three steps in 0.6 s", {{200, 10.0f}, {400, 20.0f}, {600, 30.0f}}, false},
        {"seven steps, only the last five count", {{1000, 1.0f}, {1100, 2.0f}, {1200, 12.0f}, {1300, 22.0f},
                                                   {1400, 32.0f}, {1500, 42.0f}, {1600, 52.0f}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns to the top and clears codes, so each case starts from −300 regardless of the
        // previous one.
        view->jumpToTop();
        codes.clear();
        drag(c.steps);
        // The container followed the finger, so it sits at −300 plus the last offset.
        const float released = -300.0f + c.steps.back().second;
        // Points found by casting rays through the view carry a little rounding.
        EXPECT_NEAR(released, view->getInnerContainerPosition().y, 0.01f);
        ASSERT_EQ(c.inertia, view->autoScrolling());
        if (!c.inertia) {
            continue;
        }
        // 100 points per second: 70 points further, over (100 / 5)^(1/4) seconds.
        EXPECT_NEAR(70.0f, view->autoScrollDelta().y, 0.01f);
        // 20^(1/4) is about 2.115 s.
        const float duration = std::pow(20.0f, 0.25f);
        EXPECT_NEAR(duration, view->autoScrollTime(), 1e-4f);
        codes.clear();
        const float dt = 1.0f / 64.0f;
        const float ran = runFrames(dt);
        // The eased scroll ends once the rest of its path rounds away, at 96 % of its time.
        EXPECT_GT(ran, 0.95f * duration - dt);
        EXPECT_LE(ran, duration);
        EXPECT_NEAR(released + 70.0f, view->getInnerContainerPosition().y, 0.02f);
        ASSERT_GE(codes.size(), 2u);
        // The last two events are the auto-scroll end followed by its final move.
        EXPECT_THAT(std::vector<int>(codes.end() - 2, codes.end()), ElementsAre(12, 9));
    }
}

TEST_F(ScrollViewStage, TakesAChildsTouchOverOnlyBeyondTheCancelOffset)
{
    // 96 dots per inch and a view scale of 1: 0.04 inch is 3.84 points, 0.05 inch 4.8 points.
    struct Case {
        const char* name;
        float offset;
        std::vector<std::string> callbacks;
        bool scrolled;
    };
    const Case cases[] = {
        {"0.04 inch", 3.84f, {"began", "moved", "ended", "click"}, false},
        {"0.05 inch", 4.8f, {"began", "moved", "cancelled"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->removeAllChildren();
        view->jumpToTop();
        auto* button = engine::ui::Button::create();
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize(Size(80.0f, 40.0f));
        button->setAnchorPoint(Vec2::ZERO);
        // With the container at −300, the button's y of 330 lands at 100 − 300 + 330 = 130 on
        // screen.
        button->setPosition(Vec2(10.0f, 330.0f)); // at (110..190, 130..170) on the screen
        std::vector<std::string> seen;
        button->addTouchEventListener([&seen](engine::Ref*, engine::ui::Widget::TouchEventType type) {
            seen.push_back(uitest::phaseName(type));
        });
        button->addClickEventListener([&seen](engine::Ref*) { seen.push_back("click"); });
        view->addChild(button);

        press(Vec2(150.0f, 150.0f));
        move(Vec2(150.0f, 150.0f + c.offset));
        // Below the offset the button keeps its highlight. Beyond it, the view takes the touch and
        // the button loses the highlight.
        EXPECT_EQ(!c.scrolled, button->isHighlighted());
        release(Vec2(150.0f, 150.0f + c.offset));
        EXPECT_EQ(c.callbacks, seen);
        // Only the case where the touch is taken over moves the container, by exactly the finger's
        // offset.
        EXPECT_NEAR(c.scrolled ? -300.0f + c.offset : -300.0f, view->getInnerContainerPosition().y, 0.01f);
    }
}

TEST_F(ScrollViewStage, HorizontalFingerMovementDoesNotCountInAVerticalView)
{
    // The child covers the press point, as the button does in the test above.
    auto* child = uitest::JournalWidget::make(&events, "child", Size(80.0f, 40.0f), Vec2(10.0f, 330.0f));
    child->setTouchEnabled(true);
    view->addChild(child);
    press(Vec2(150.0f, 150.0f));
    // Only the 1-point vertical part counts, so the child keeps its touch and highlight and the
    // container stays put.
    move(Vec2(160.0f, 151.0f));
    EXPECT_TRUE(child->isHighlighted());
    EXPECT_FLOAT_EQ(-300.0f, view->getInnerContainerPosition().y);
    release(Vec2(160.0f, 151.0f));
}

TEST_F(ScrollViewStage, CornerScrollsNeedBothDirections)
{
    // A vertical-only view starts no automatic scroll for a corner target.
    view->scrollToTopLeft(1.0f, false);
    EXPECT_FALSE(view->autoScrolling());
    view->scrollToBottom(1.0f, false);
    EXPECT_TRUE(view->autoScrolling());
    // Two half-second frames finish the 1 s scroll at the bottom, y 0, which reads as 100 %.
    runFrames(0.5f);
    EXPECT_VEC2(Vec2::ZERO, view->getInnerContainerPosition());
    EXPECT_FLOAT_EQ(100.0f, view->getScrolledPercentVertical());
    view->jumpToPercentVertical(50.0f);
    // 50 % of the −300 range is −150.
    EXPECT_FLOAT_EQ(-150.0f, view->getInnerContainerPosition().y);
    EXPECT_FLOAT_EQ(50.0f, view->getScrolledPercentVertical());
    // A container smaller than the view takes the view's size.
    view->setInnerContainerSize(Size(50.0f, 50.0f));
    EXPECT_SIZE(Size(100.0f, 100.0f), view->getInnerContainerSize());
}

TEST_F(ScrollViewStage, BarLengthFollowsTheContentAndShrinksWhenPulledBeyond)
{
    auto* bar = ProbeBar::make(view);
    // The vertical margins appear to total 40, since 100 − 2 × 20 = 60 is the usable track.
    EXPECT_FLOAT_EQ(15.0f, bar->length()) << "60 × 100 / 400";
    // Being pulled 10 points beyond the edge adds 10 × 20 to the content length the bar divides
    // by.
    bar->onScrolled(Vec2(0.0f, 10.0f));
    EXPECT_FLOAT_EQ(10.0f, bar->length()) << "60 × 100 / (400 + 10 × 20)";

    // Content as large as the view: the bar spans the view less both margins, from the near margin.
    view->setInnerContainerSize(Size(100.0f, 100.0f));
    view->jumpToTop();
    bar->onScrolled(Vec2::ZERO);
    EXPECT_FLOAT_EQ(60.0f, bar->length());
    // The bar sits 20 points in from the view's right edge (100 − 20 = 80) and from its near
    // bottom margin.
    EXPECT_VEC2(Vec2(80.0f, 20.0f), bar->getPosition());
}

TEST_F(ScrollViewStage, BarShowsOnEachStepAndFadesOutUnlessTouched)
{
    auto* bar = ProbeBar::make(view);
    scene->addChild(bar);
    EXPECT_EQ(0, bar->shown());
    bar->setOpacity(200);
    // setOpacity only sets what the next scroll step shows.
    EXPECT_EQ(0, bar->shown()) << "a new opacity waits for the next step";
    bar->setOpacity(102);
    bar->onScrolled(Vec2::ZERO);
    EXPECT_EQ(102, bar->shown());
    bar->update(0.1f);
    // 0.1 s of fade halves 102 to 51. A second uninterrupted 0.1 s reaches 0.
    EXPECT_EQ(51, bar->shown());
    bar->onTouchBegan();
    bar->update(0.1f);
    EXPECT_EQ(51, bar->shown()) << "held while a finger is down";
    bar->onTouchEnded();
    bar->update(0.1f);
    // After the finger lifts, the fade starts over from 51 instead of continuing where it left
    // off.
    EXPECT_EQ(51, bar->shown()) << "the fade restarts when the finger lifts";
    bar->update(0.1f);
    EXPECT_EQ(0, bar->shown());
}

TEST_F(ScrollViewStage, TheViewsBarsFollowItsDirectionAndSettings)
{
    ASSERT_NE(nullptr, view->getVerticalScrollBar());
    // A vertical view owns only a vertical bar.
    EXPECT_EQ(nullptr, view->getHorizontalScrollBar());
    view->setScrollBarColor(engine::Color3B(192, 192, 192));
    view->setScrollBarWidth(2.0f);
    EXPECT_FLOAT_EQ(2.0f, view->getScrollBarWidth());
    EXPECT_EQ(engine::Color3B(192, 192, 192), view->getScrollBarColor());
    view->setDirection(ScrollView::Direction::BOTH);
    EXPECT_NE(nullptr, view->getVerticalScrollBar());
    EXPECT_NE(nullptr, view->getHorizontalScrollBar());
    view->setScrollBarEnabled(false);
    EXPECT_EQ(nullptr, view->getVerticalScrollBar());
    // Disabling removes the bars. The getters then fall back to white and 0.
    EXPECT_EQ(engine::Color3B::WHITE, view->getScrollBarColor());
    EXPECT_FLOAT_EQ(0.0f, view->getScrollBarWidth());
}

TEST_F(ScrollViewStage, NullChildIsRefusedByEveryAddForm)
{
    // Children live in the inner container, so its count is the one that must stay unchanged.
    const size_t before = view->getInnerContainer()->getChildrenCount();
    const std::vector<std::pair<const char*, std::function<void()>>> forms = {
        {"child", [&] { view->addChild(nullptr); }},
        {"child, z", [&] { view->addChild(nullptr, 1); }},
        {"child, z, tag", [&] { view->addChild(nullptr, 1, 4); }},
        {"child, z, name", [&] { view->addChild(nullptr, 1, "none"); }},
    };
    for (const auto& [name, add] : forms) {
        SCOPED_TRACE(name);
        // Each form's log line is captured separately, so every overload must report the refusal
        // itself.
        testing::internal::CaptureStdout();
        add();
        EXPECT_THAT(testing::internal::GetCapturedStdout(), testing::HasSubstr("ScrollView::addChild"));
        EXPECT_EQ(view->getInnerContainer()->getChildrenCount(), before);
    }
}

TEST_F(ScrollViewStage, MouseWheelScrollsTheViewUnderThePointer)
{
    auto wheel = [this](Vec2 at, float notches) {
        engine::EventMouse event(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
        // Only the vertical scroll amount is set. The cursor position picks which view receives
        // the wheel.
        event.setScrollData(0.0f, notches);
        event.setCursorPosition(at.x, at.y);
        director->getEventDispatcher()->dispatchEvent(&event);
    };
    wheel(Vec2(150.0f, 150.0f), 1.0f);
    // One notch moves the container 20 points, firing the same begin, scroll and end codes as a
    // drag.
    EXPECT_FLOAT_EQ(-280.0f, view->getInnerContainerPosition().y) << "towards the content's end";
    EXPECT_THAT(codes, ElementsAre(9, 10, 4, 11));
    wheel(Vec2(150.0f, 150.0f), -3.0f);
    // Three notches back would reach −340, but the container stops at the top, −300.
    EXPECT_FLOAT_EQ(-300.0f, view->getInnerContainerPosition().y) << "stops at the top";
    wheel(Vec2(500.0f, 500.0f), 1.0f);
    EXPECT_FLOAT_EQ(-300.0f, view->getInnerContainerPosition().y) << "a pointer elsewhere scrolls nothing";
}

} // namespace
