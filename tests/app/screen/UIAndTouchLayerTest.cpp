// The scope screen's touch, key and wheel control against a recording control object, with the real popover, over
// a director with a recording backend.
#include "app/acquisition/ScopeState.h"
#include "app/screen/ScalingPopoverLayer.h"
#include "app/screen/UIAndTouchLayer.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Scale9Sprite.h"

#include "app/screen/ScreenTestState.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <utility>
#include <vector>

using engine::Vec2;
using Key = engine::EventKeyboard::KeyCode;
using screen_test::kHeight;
using screen_test::kWidth;

namespace {

std::string bundleFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/";
}

class TouchLayer : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        engine::FileUtils::getInstance()->addSearchPath(bundleFolder());
        state = screen_test::makeState();
        state->screenLayout.store(3);
        state->channelA = AnalogChannelSettings::factoryDefaults(0);
        state->channelB = AnalogChannelSettings::factoryDefaults(1);
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i] = DigitalChannelSettings::factoryDefaults(i);
        }
        state->mathChannel = MathChannelSettings::factoryDefaults();
        state->channelA.enabled = 1;
        state->channelB.enabled = 1;
        state->channelA.position = 350.625f;
        state->channelB.position = 280.5f;
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i].enabled = 1;
            state->digitalChannels[i].position = 210.375f - 70.125f * i;
        }
        state->common.analogTrigger = 1;
        state->common.triggerSource = 0;
        state->common.analogTriggers[0].triggerLevel = 1.0f;
        state->common.triggerDelay = 0.0f;
        state->common.selectedChannel = 0;
        for (MeasurementSlot& slot : state->common.measurementSlots) {
            slot.kind = -1;
        }

        popover = ScalingPopoverLayer::create(state.get());
        ASSERT_NE(popover, nullptr);
        popover->retain();
        layer = UIAndTouchLayer::create(
            state.get(), [this](bool resend, bool clear) { requests.emplace_back(resend, clear); },
            [this] { return now; });
        ASSERT_NE(layer, nullptr);
        layer->retain();
        layer->setContentSize(engine::Size(kWidth, kHeight));
        layer->setScalingPopover(popover);
        layer->updateReadouts();
    }

    void TearDown() override
    {
        for (engine::Touch* touch : touches) {
            touch->release();
        }
        if (layer != nullptr) {
            layer->release();
        }
        if (popover != nullptr) {
            popover->release();
        }
        DirectorStage::TearDown();
    }

    // A new finger at a point of the layer (y up); whether the layer claimed it.
    engine::Touch* press(float x, float y, bool* claimed = nullptr)
    {
        auto* touch = new engine::Touch();
        touch->setTouchInfo(static_cast<int>(touches.size()), x, 640.0f - y);
        touches.push_back(touch);
        const bool taken = layer->onTouchBegan(touch, nullptr);
        if (claimed != nullptr) {
            *claimed = taken;
        }
        return touch;
    }

    void move(engine::Touch* touch, float x, float y)
    {
        touch->setTouchInfo(touch->getID(), x, 640.0f - y);
        layer->onTouchMoved(touch, nullptr);
    }

    void moveBy(engine::Touch* touch, float dx, float dy)
    {
        const Vec2 at = touch->getLocation();
        move(touch, at.x + dx, at.y + dy);
    }

    // Both fingers of one move event: the dispatcher updates both touches, then calls the listener for each.
    void pinchMove(engine::Touch* a, Vec2 da, engine::Touch* b, Vec2 db)
    {
        const Vec2 at = a->getLocation();
        const Vec2 bt = b->getLocation();
        a->setTouchInfo(a->getID(), at.x + da.x, 640.0f - (at.y + da.y));
        b->setTouchInfo(b->getID(), bt.x + db.x, 640.0f - (bt.y + db.y));
        layer->onTouchMoved(a, nullptr);
        layer->onTouchMoved(b, nullptr);
    }

    void release(engine::Touch* touch) { layer->onTouchEnded(touch, nullptr); }

    std::unique_ptr<ScopeState> state;
    ScalingPopoverLayer* popover = nullptr;
    UIAndTouchLayer* layer = nullptr;
    std::vector<std::pair<bool, bool>> requests;
    std::vector<engine::Touch*> touches;
    int64_t now = 1000;
};

TEST_F(TouchLayer, ArrowKeysStepTheScaleOfTheAxisAndTheSelectedChannelAndReconfigure)
{
    struct Case
    {
        const char* name;
        int32_t selected;
        uint8_t displayMode;
        Key key;
        int32_t timebase, rangeA, rangeB;
        uint8_t zoom;
        int32_t wantTimebase, wantRangeA, wantRangeB;
        uint8_t wantZoom;
    };
    const Case cases[] = {
        {"right: finer timebase", 0, 0, Key::KEY_RIGHT, 5, 0, 1, 0, 6, 0, 1, 0},
        {"left: coarser timebase", 0, 0, Key::KEY_LEFT, 5, 0, 1, 0, 4, 0, 1, 0},
        {"right at the table's end stays", 0, 0, Key::KEY_RIGHT, 6, 0, 1, 0, 6, 0, 1, 0},
        {"up with A selected: range A", 0, 0, Key::KEY_UP, 5, 0, 1, 0, 5, 1, 1, 0},
        {"down with B selected: range A", 1, 0, Key::KEY_DOWN, 5, 1, 1, 0, 5, 0, 1, 0},
        {"up with D3 selected: x1 to x2", 4, 0, Key::KEY_UP, 5, 0, 1, 0, 5, 0, 1, 1},
        {"up with D1 at x5 stays", 2, 0, Key::KEY_UP, 5, 0, 1, 2, 5, 0, 1, 2},
        {"down with D4 at x1 stays", 5, 0, Key::KEY_DOWN, 5, 0, 1, 0, 5, 0, 1, 0},
        {"down with D2 at x5: x2", 3, 0, Key::KEY_DOWN, 5, 0, 1, 2, 5, 0, 1, 1},
        {"up with math selected: range B", 6, 0, Key::KEY_UP, 5, 0, 1, 0, 5, 0, 2, 0},
        {"right in XY: range A", 0, 1, Key::KEY_RIGHT, 5, 0, 1, 0, 5, 1, 1, 0},
        {"up in XY goes by the channel: math", 6, 1, Key::KEY_UP, 5, 0, 1, 0, 5, 0, 2, 0},
        {"another key does nothing", 0, 0, Key::KEY_A, 5, 0, 1, 0, 5, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        popover->hide(false);
        popover->setOpacity(0);
        CommonSettings& common = state->common;
        common.selectedChannel = c.selected;
        common.displayMode = c.displayMode;
        common.timebaseIndex = c.timebase;
        common.rangeIndexA = c.rangeA;
        common.rangeIndexB = c.rangeB;
        common.timeZoomIndex = c.zoom;
        layer->onKeyPressed(c.key, nullptr);
        EXPECT_EQ(common.timebaseIndex, c.wantTimebase);
        EXPECT_EQ(common.rangeIndexA, c.wantRangeA);
        EXPECT_EQ(common.rangeIndexB, c.wantRangeB);
        EXPECT_EQ(common.timeZoomIndex, c.wantZoom);
        const bool changed = c.wantTimebase != c.timebase || c.wantRangeA != c.rangeA || c.wantRangeB != c.rangeB ||
                             c.wantZoom != c.zoom;
        EXPECT_EQ(requests.size(), changed ? 1u : 0u);
        EXPECT_EQ(popover->isShowing(), changed);
    }
}

TEST_F(TouchLayer, AStepAsksToClearTracesOnlyWhenRunningWithTriggerInRoll)
{
    struct Case
    {
        const char* name;
        int32_t runMode;
        uint8_t triggerInRoll;
        bool clear;
    };
    const Case cases[] = {
        {"running, trigger in roll", 0, 1, true},
        {"armed single shot, trigger in roll", 2, 1, true},
        {"running, no trigger in roll", 0, 0, false},
        {"stopped, trigger in roll", 1, 1, false},
        {"single shot done, trigger in roll", 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        state->runMode.store(c.runMode);
        state->common.triggerInRoll = c.triggerInRoll;
        state->common.timebaseIndex = 3;
        layer->onKeyPressed(Key::KEY_RIGHT, nullptr);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].first);
        EXPECT_EQ(requests[0].second, c.clear);
    }
}

TEST_F(TouchLayer, AKeyOnAStoppedScopeHoldsTheTraceAtItsOldScalesAndShowsTheNewOnes)
{
    state->runMode.store(1);
    state->common.triggerDelay = 2e-4f;
    state->common.timebaseIndex = 3;
    state->common.rangeIndexA = 1;
    layer->onKeyPressed(Key::KEY_RIGHT, nullptr);
    popover->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    layer->onKeyPressed(Key::KEY_UP, nullptr);
    EXPECT_EQ(state->heldTraceCaptured.load(), 1);
    EXPECT_EQ(state->capturedTimebaseIndex.load(), 3);
    EXPECT_EQ(state->capturedRangeIndexA.load(), 1);
    EXPECT_FLOAT_EQ(state->capturedTriggerDelay.load(), 2e-4f);
    EXPECT_EQ(state->displayTimebaseIndex, 4);
    EXPECT_EQ(state->displayRangeIndexA, 2);
    EXPECT_FLOAT_EQ(state->displayTriggerDelay, 2e-4f);

    // Once up, the popover keeps the step before the first key as its start; a release hides it.
    EXPECT_EQ(popover->getHorizontalStep(), 4);
    EXPECT_EQ(popover->getHorizontalStartStep(), 3);
    EXPECT_EQ(popover->getHorizontalStepCount(), 7);
    EXPECT_EQ(popover->getVerticalStep(), 2);
    EXPECT_EQ(popover->getVerticalStartStep(), 1);
    EXPECT_EQ(popover->getVerticalStepCount(), 3);
    layer->onKeyReleased(Key::KEY_UP, nullptr);
    EXPECT_FALSE(popover->isShowing());
}

TEST_F(TouchLayer, APinchStepsAfterTheLayoutsFingerTravel)
{
    struct Case
    {
        const char* name;
        int32_t layout;
        // Each finger moves this far outwards per event; the listener sees both fingers' travel once per finger.
        Vec2 perFinger;
        int movesToStep;
        bool horizontal;
    };
    const Case cases[] = {
        {"layout 3 horizontal: 400 points", 3, Vec2(26, 0), 4, true},
        {"layout 3 vertical: 300 points", 3, Vec2(0, 26), 3, false},
        {"layout 0 horizontal: 175 points", 0, Vec2(26, 0), 2, true},
        {"layout 0 vertical: 125 points", 0, Vec2(0, 13), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->screenLayout.store(c.layout);
        state->common.timebaseIndex = 2;
        state->common.rangeIndexA = 0;
        state->common.selectedChannel = 0;
        requests.clear();
        engine::Touch* left = press(400, 250);
        engine::Touch* right = press(500, 300);
        ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::Pinch);
        EXPECT_EQ(state->gestureActive.load(), 1);
        EXPECT_EQ(state->liveSettingsCaptured.load(), 1);
        for (int i = 1; i <= c.movesToStep; ++i) {
            pinchMove(left, -c.perFinger, right, c.perFinger);
            const bool stepped = i == c.movesToStep;
            EXPECT_EQ(state->common.timebaseIndex, c.horizontal && stepped ? 3 : 2) << "move " << i;
            EXPECT_EQ(state->common.rangeIndexA, !c.horizontal && stepped ? 1 : 0) << "move " << i;
        }
        EXPECT_TRUE(popover->isShowing());
        // Closing fingers step back.
        for (int i = 1; i <= c.movesToStep; ++i) {
            pinchMove(left, c.perFinger, right, -c.perFinger);
        }
        EXPECT_EQ(state->common.timebaseIndex, 2);
        EXPECT_EQ(state->common.rangeIndexA, 0);

        // One finger up hides the popover; only the last one asks for the reconfiguration.
        release(left);
        EXPECT_FALSE(popover->isShowing());
        EXPECT_TRUE(requests.empty());
        release(right);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(layer->getGesture(), UIAndTouchLayer::None);
        EXPECT_EQ(state->gestureActive.load(), 0);
    }
}

TEST_F(TouchLayer, ADelayDragStopsHalfASpanRightOfTheCentreAndReconfigures)
{
    // 0.1 ms/div: a span of 1 ms over the width.
    state->common.timebaseIndex = 5;
    state->common.triggerInRoll = 1;
    engine::Touch* finger = press(300, 200);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::DelayDrag);
    moveBy(finger, -kWidth / 4, 0);
    EXPECT_NEAR(layer->getDragDelay(), 2.5e-4f, 1e-8f);
    moveBy(finger, kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), -5e-4f, 1e-8f);
    moveBy(finger, kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), -5e-4f, 1e-8f);
    moveBy(finger, -3 * kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), 2.5e-3f, 1e-7f);
    now += 1000;
    release(finger);
    EXPECT_NEAR(state->common.triggerDelay, 2.5e-3f, 1e-7f);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_pair(true, true));
}

TEST_F(TouchLayer, AShortTapOnTheCentreIconResetsTheDelay)
{
    struct Case
    {
        const char* name;
        int64_t held;
        Vec2 at;
        bool reset;
    };
    // The centre icon hangs from the top centre; a tap counts half an icon around it too.
    const engine::Rect icon = layer->getDelayIcon(0)->getBoundingBox();
    const Case cases[] = {
        {"249 ms on the icon", 249, Vec2(icon.getMidX(), icon.getMidY()), true},
        {"250 ms on the icon", 250, Vec2(icon.getMidX(), icon.getMidY()), false},
        {"249 ms half an icon beside it", 249, Vec2(icon.getMaxX() + icon.size.width / 2 - 1, icon.getMidY()), true},
        {"249 ms well beside it", 249, Vec2(icon.getMaxX() + icon.size.width, icon.getMidY()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.triggerDelay = 3e-4f;
        requests.clear();
        engine::Touch* finger = press(c.at.x, c.at.y);
        ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::DelayDrag);
        now += c.held;
        release(finger);
        EXPECT_FLOAT_EQ(state->common.triggerDelay, c.reset ? 0.0f : 3e-4f);
        EXPECT_EQ(requests.size(), 1u);
    }
}

TEST_F(TouchLayer, ALevelDragMovesTheSourcesLevelAndArmsTheSingleShotAgain)
{
    state->runMode.store(3);
    // 2 V/div: 561 / 16 points per volt; the bubble sits at the right edge.
    const float pointsPerVolt = kHeight / 16.0f;
    const float y = state->channelA.position + 1.0f * pointsPerVolt;
    engine::Touch* finger = press(kWidth - 5, y);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::LevelDrag);
    moveBy(finger, 0, pointsPerVolt / 2);
    EXPECT_NEAR(layer->getDragLevel(), 1.5f, 1e-3f);
    // The held trace keeps the delay it was taken with while the scope is stopped.
    EXPECT_EQ(state->heldTraceCaptured.load(), 1);
    release(finger);
    EXPECT_NEAR(state->common.analogTriggers[0].triggerLevel, 1.5f, 1e-3f);
    EXPECT_EQ(state->runMode.load(), 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], std::make_pair(true, true));
}

TEST_F(TouchLayer, OverlappingMarkersGiveTheLaterChannelUnlessTheSelectedOneIsHit)
{
    struct Case
    {
        const char* name;
        int32_t selected;
        int32_t want;
    };
    const Case cases[] = {
        {"another channel selected: the later one", 2, 1},
        {"A selected and hit: A", 0, 0},
        {"B selected: B", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->channelA.position = 100.0f;
        state->channelB.position = 104.0f;
        state->common.selectedChannel = c.selected;
        layer->updateReadouts();
        engine::Touch* finger = press(5, 110);
        EXPECT_EQ(state->common.selectedChannel, c.want);
        EXPECT_EQ(layer->getGesture(), UIAndTouchLayer::PositionDrag);
        release(finger);
        EXPECT_TRUE(requests.empty());
    }
}

TEST_F(TouchLayer, APositionDragStaysBetweenTheBottomAndHalfAMarkerBelowTheTop)
{
    state->common.selectedChannel = 1;
    engine::Touch* finger = press(5, state->channelB.position + 5);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::PositionDrag);
    moveBy(finger, 0, 40);
    EXPECT_NEAR(state->channelB.position, 280.5f + 40, 0.01f);
    moveBy(finger, 0, -1000);
    EXPECT_FLOAT_EQ(state->channelB.position, 0.0f);
    moveBy(finger, 0, 5000);
    const float markerHeight = layer->getGroundLabel(1)->getContentSize().height;
    EXPECT_FLOAT_EQ(state->channelB.position, kHeight - markerHeight / 2);
    release(finger);
    EXPECT_TRUE(requests.empty());
}

TEST_F(TouchLayer, PressesOutsideTheLayerOrInTheXYViewTakeNoGesture)
{
    bool claimed = true;
    press(-3, 200, &claimed);
    EXPECT_FALSE(claimed);
    state->common.displayMode = 1;
    engine::Touch* finger = press(300, 200, &claimed);
    EXPECT_TRUE(claimed);
    EXPECT_EQ(layer->getGesture(), UIAndTouchLayer::None);
    EXPECT_EQ(state->gestureActive.load(), 0);
    layer->onTouchCancelled(finger, nullptr);
    EXPECT_TRUE(requests.empty());
}

TEST_F(TouchLayer, ACancelledDragChangesNothing)
{
    engine::Touch* finger = press(300, 200);
    moveBy(finger, -100, 0);
    layer->onTouchCancelled(finger, nullptr);
    EXPECT_EQ(state->common.triggerDelay, 0.0f);
    EXPECT_EQ(layer->getGesture(), UIAndTouchLayer::None);
    EXPECT_TRUE(requests.empty());
}

TEST_F(TouchLayer, TheWheelStepsTheTimebaseOverTheTimeAxisAndTheSelectedScaleElsewhere)
{
    struct Case
    {
        const char* name;
        Vec2 at;
        float sideways, wheel;
        int32_t wantTimebase, wantRangeA;
    };
    // The window reports an upward wheel turn as a negative scroll.
    const Case cases[] = {
        {"wheel up over the traces: finer range", Vec2(400, 300), 0, -1, 3, 1},
        {"wheel down over the traces at the coarsest range stays", Vec2(400, 300), 0, 1, 3, 0},
        {"wheel up over the bottom division: finer timebase", Vec2(400, 30), 0, -1, 4, 0},
        {"wheel down over the bottom division", Vec2(400, 30), 0, 1, 2, 0},
        {"sideways scroll: timebase", Vec2(400, 300), 1, 0, 4, 0},
        {"outside the layer: nothing", Vec2(400, 600), 0, -1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        state->common.timebaseIndex = 3;
        state->common.rangeIndexA = 0;
        engine::EventMouse event(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
        event.setScrollData(c.sideways, c.wheel);
        event.setCursorPosition(c.at.x, c.at.y);
        layer->onMouseScroll(&event);
        EXPECT_EQ(state->common.timebaseIndex, c.wantTimebase);
        EXPECT_EQ(state->common.rangeIndexA, c.wantRangeA);
        EXPECT_EQ(requests.size(), c.wantTimebase != 3 || c.wantRangeA != 0 ? 1u : 0u);
    }
    // The popover a wheel step showed goes after a moment without one.
    layer->update(1.0f);
    EXPECT_FALSE(popover->isShowing());
}

} // namespace
