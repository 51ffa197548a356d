// The scope screen's touch, key and wheel control against a recording control object, with the real popover, over
// a director with a recording backend.
#include "app/acquisition/ScopeState.h"
#include "app/screen/ScalingPopoverLayer.h"
#include "app/screen/UIAndTouchLayer.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/renderer/TextureCache.h"
#include "engine/base/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Scale9Sprite.h"

#include "app/screen/ScreenTestState.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using engine::Vec2;
using Key = engine::EventKeyboard::KeyCode;
using screen_test::kHeight;
using screen_test::kWidth;

namespace {

// Each argument is evaluated once into a local, so a getter call passed in runs one time, and each
// component must lie within 1e-3 of the wanted value. The stringified first argument labels any
// failure. The do/while(false) wrapper lets the macro stand as one statement, for example after an
// unbraced if.
#define EXPECT_VEC2_EQ(a, b)                                                                                           \
    do {                                                                                                               \
        const Vec2 gotVec2 = (a);                                                                                          \
        const Vec2 wantVec2 = (b);                                                                                         \
        EXPECT_NEAR(gotVec2.x, wantVec2.x, 1e-3f) << #a;                                                                       \
        EXPECT_NEAR(gotVec2.y, wantVec2.y, 1e-3f) << #a;                                                                       \
    } while (false)

// Builds the test's resource folder from the running executable's own path, read through the Linux
// /proc/self/exe link, so image and font lookups work from any working directory.
std::string bundleFolder()
{
    // readlink writes no terminator, so the string is built from the returned length and at most
    // sizeof(path) - 1 bytes are read.
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // If readlink fails it returns -1 and the folder is empty; find_last_of then gives npos,
    // substr(0, npos) stays empty, and the result is just "/resources/".
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/";
}

// Fixture giving each test a fresh ScopeState, a retained popover and a retained layer over the
// director and view that DirectorStage supplies. The layer's request callback records every
// (resend, clear) pair in requests, and its clock callback returns now, so a test controls elapsed
// time by adding to now before a release.
class TouchLayer : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        // The search path is added before the popover and the layer are created, so any file they
        // load by name while being created is looked up in the bundle folder.
        engine::FileUtils::getInstance()->addSearchPath(bundleFolder());
        state = screen_test::makeState();
        // Layout 3 sets how far a pinch must travel to step a scale; the pinch test shows 400
        // points horizontally and 300 vertically in this layout.
        state->screenLayout.store(3);
        state->channelA = AnalogChannelSettings::factoryDefaults(0);
        state->channelB = AnalogChannelSettings::factoryDefaults(1);
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i] = DigitalChannelSettings::factoryDefaults(i);
        }
        state->mathChannel = MathChannelSettings::factoryDefaults();
        state->channelA.enabled = 1;
        state->channelB.enabled = 1;
        // Marker heights in layer points: A at 350.625, B at 280.5, and the four digitals from
        // 210.375 down in steps of 70.125, so D4 ends at 210.375 - 3 * 70.125 = 0.
        state->channelA.position = 350.625f;
        state->channelB.position = 280.5f;
        for (int i = 0; i < 4; ++i) {
            state->digitalChannels[i].enabled = 1;
            state->digitalChannels[i].position = 210.375f - 70.125f * i;
        }
        // An analog trigger on source 0 (channel A) at 1 V with no delay is the baseline that the
        // level and delay tests measure from.
        state->common.analogTrigger = 1;
        state->common.triggerSource = 0;
        state->common.analogTriggers[0].triggerLevel = 1.0f;
        state->common.triggerDelay = 0.0f;
        state->common.selectedChannel = 0;
        // Kind -1 marks an empty slot; the measurement test shows such slots yield no row.
        for (MeasurementSlot& slot : state->common.measurementSlots) {
            slot.kind = -1;
        }

        // Both objects are retained so they outlive the autorelease pool that TearDown clears;
        // TearDown drops these references.
        popover = ScalingPopoverLayer::create(state.get());
        ASSERT_NE(popover, nullptr);
        popover->retain();
        // The first callback records each reconfiguration request; the second lets the layer read
        // time from the fixture, so tap durations are exact.
        layer = UIAndTouchLayer::create(
            state.get(), [this](bool resend, bool clear) { requests.emplace_back(resend, clear); },
            [this] { return now; });
        ASSERT_NE(layer, nullptr);
        layer->retain();
        // The layer's size is the screen the tests reason about: hit tests, edge clamps and the 1
        // ms span all use kWidth and kHeight.
        layer->setContentSize(engine::Size(kWidth, kHeight));
        // Linking the popover lets key, pinch and wheel steps show it and fill in its steps.
        layer->setScalingPopover(popover);
        // Lays out markers, bubbles and icons once, so hit tests on the first press find them at
        // their positions.
        layer->updateReadouts();
    }

    void TearDown() override
    {
        // Touches from press are created with new and freed here by dropping their single
        // reference, before the layer goes.
        for (engine::Touch* touch : touches) {
            touch->release();
        }
        if (layer != nullptr) {
            // A running move holds the delay label.
            layer->getDelayLabel()->stopAllActions();
            layer->release();
        }
        if (popover != nullptr) {
            popover->release();
        }
        // The font atlases the labels made stay cached until purged, once no label is left to remake them.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
        engine::FontAtlasCache::purgeCachedData();
        // The base class tears down last because the director must outlive every node released
        // above.
        DirectorStage::TearDown();
    }

    // A new finger at a point of the layer (y up); whether the layer claimed it.
    engine::Touch* press(float x, float y, bool* claimed = nullptr)
    {
        // Ids follow the vector's length, so fingers get 0, 1, … in press order. setTouchInfo
        // takes window coordinates with y down in a 640-point-tall window, so 640 - y turns a
        // layer height into one.
        auto* touch = new engine::Touch();
        touch->setTouchInfo(static_cast<int>(touches.size()), x, 640.0f - y);
        touches.push_back(touch);
        // The return value from onTouchBegan says whether the layer claimed the finger; callers
        // that care pass claimed to receive it.
        const bool taken = layer->onTouchBegan(touch, nullptr);
        if (claimed != nullptr) {
            *claimed = taken;
        }
        return touch;
    }

    // Keeps the finger's id and moves it to an absolute layer point, flipped into window
    // coordinates as in press.
    void move(engine::Touch* touch, float x, float y)
    {
        touch->setTouchInfo(touch->getID(), x, 640.0f - y);
        layer->onTouchMoved(touch, nullptr);
    }

    void moveBy(engine::Touch* touch, float dx, float dy)
    {
        // getLocation reports y up, so adding the deltas and passing them back through move's flip
        // keeps a positive dy moving the finger up.
        const Vec2 at = touch->getLocation();
        move(touch, at.x + dx, at.y + dy);
    }

    // Both fingers of one move event: the dispatcher updates both touches, then calls the listener for each.
    void pinchMove(engine::Touch* a, Vec2 da, engine::Touch* b, Vec2 db)
    {
        const Vec2 at = a->getLocation();
        const Vec2 bt = b->getLocation();
        // Both touches are updated before either callback runs, so each callback sees the full
        // spread of this event; that is why the pinch test counts each event's travel twice.
        a->setTouchInfo(a->getID(), at.x + da.x, 640.0f - (at.y + da.y));
        b->setTouchInfo(b->getID(), bt.x + db.x, 640.0f - (bt.y + db.y));
        layer->onTouchMoved(a, nullptr);
        layer->onTouchMoved(b, nullptr);
    }

    // Ends the gesture only; the touch object stays in touches until TearDown frees it.
    void release(engine::Touch* touch) { layer->onTouchEnded(touch, nullptr); }

    std::unique_ptr<ScopeState> state;
    ScalingPopoverLayer* popover = nullptr;
    UIAndTouchLayer* layer = nullptr;
    // Each pair is (resend, clear) as passed to the request callback, in call order.
    std::vector<std::pair<bool, bool>> requests;
    std::vector<engine::Touch*> touches;
    // Starts at 1000 ms; tests add the time a finger is held before releasing it.
    int64_t now = 1000;
};

TEST_F(TouchLayer, ArrowKeysStepTheScaleOfTheAxisAndTheSelectedChannelAndReconfigure)
{
    // Selected channel indices in these cases: 0 A, 1 B, 2 to 5 D1 to D4, 6 math.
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
    // Right raises the timebase index and left lowers it, with 6 as the last entry; up and down
    // step a range index or, for a digital channel, timeZoomIndex 0, 1, 2 (x1, x2, x5). With B
    // selected the keys step rangeIndexA and with math they step rangeIndexB. In XY mode right
    // steps range A, while up still follows the selected channel.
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
        // Hiding without animation and clearing opacity resets the popover, so isShowing below
        // reflects this key alone.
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
        // A step that hits the end of a table changes nothing; such a key must make no request and
        // must not show the popover.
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
    // Run modes by case name: 0 running, 1 stopped, 2 armed single shot, 3 single shot done. Clear
    // is asked only in modes 0 and 2 with triggerInRoll set.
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
        // Every step asks for a resend, whatever its clear flag.
        EXPECT_TRUE(requests[0].first);
        EXPECT_EQ(requests[0].second, c.clear);
    }
}

TEST_F(TouchLayer, AKeyOnAStoppedScopeHoldsTheTraceAtItsOldScalesAndShowsTheNewOnes)
{
    // Mode 1 is stopped: the trace on screen must keep the settings it was taken with while the
    // readouts show the new ones.
    state->runMode.store(1);
    state->common.triggerDelay = 2e-4f;
    state->common.timebaseIndex = 3;
    state->common.rangeIndexA = 1;
    // Two keys with a drawn frame between them; the captured values must still be those from
    // before the first key (timebase 3, range 1), not those after the right step.
    layer->onKeyPressed(Key::KEY_RIGHT, nullptr);
    popover->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);
    layer->onKeyPressed(Key::KEY_UP, nullptr);
    EXPECT_EQ(state->heldTraceCaptured.load(), 1);
    EXPECT_EQ(state->capturedTimebaseIndex.load(), 3);
    EXPECT_EQ(state->capturedRangeIndexA.load(), 1);
    EXPECT_FLOAT_EQ(state->capturedTriggerDelay.load(), 2e-4f);
    // The display copies follow the live settings: timebase 3 + 1 = 4 and range 1 + 1 = 2, with
    // the delay unchanged.
    EXPECT_EQ(state->displayTimebaseIndex, 4);
    EXPECT_EQ(state->displayRangeIndexA, 2);
    EXPECT_FLOAT_EQ(state->displayTriggerDelay, 2e-4f);

    // Once up, the popover keeps the step before the first key as its start; a release hides it.
    EXPECT_EQ(popover->getHorizontalStep(), 4);
    EXPECT_EQ(popover->getHorizontalStartStep(), 3);
    // Seven horizontal steps match timebase indices 0 to 6 seen in the first test; three vertical
    // steps match range indices 0 to 2.
    EXPECT_EQ(popover->getHorizontalStepCount(), 7);
    EXPECT_EQ(popover->getVerticalStep(), 2);
    EXPECT_EQ(popover->getVerticalStartStep(), 1);
    EXPECT_EQ(popover->getVerticalStepCount(), 3);
    layer->onKeyReleased(Key::KEY_UP, nullptr);
    EXPECT_FALSE(popover->isShowing());
}

TEST_F(TouchLayer, AKeysReleaseHidesThePopoverHoweverSoonItFollowsThePress)
{
    struct Case
    {
        const char* name;
        // Frames drawn between the press and the release.
        int framesHeld;
    };
    const Case cases[] = {
        {"press and release in one frame", 0},
        {"released one frame into the fade-in", 1},
        {"released once fully shown", 10},
    };
    // isShowing falls as soon as hide is called, while isShown stays true until the fade-out ends;
    // each case checks both.
    engine::Renderer* renderer = director->getRenderer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting to 3 each round makes every right press a real step to 4, so the popover is
        // actually shown before the release.
        state->common.timebaseIndex = 3;
        layer->onKeyPressed(Key::KEY_RIGHT, nullptr);
        ASSERT_EQ(state->common.timebaseIndex, 4);
        for (int i = 0; i < c.framesHeld; ++i) {
            popover->visit(renderer, engine::Mat4::IDENTITY, 0);
        }
        layer->onKeyReleased(Key::KEY_RIGHT, nullptr);
        EXPECT_FALSE(popover->isShowing());
        // The fade-out takes at most 43 frames.
        for (int i = 0; i < 50; ++i) {
            popover->visit(renderer, engine::Mat4::IDENTITY, 0);
        }
        EXPECT_FALSE(popover->isShown()) << "opacity " << int(popover->getOpacity());
    }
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
    // Each pinchMove spreads the fingers by twice perFinger, and the listener counts that for each
    // finger. With 26 points that is 104 per event: 4 events (416) pass 400, 3 (312) pass 300, 2
    // (208) pass 175. With 13 points it is 52 per event, and 3 events (156) pass 125.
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
        // The second finger turns the gesture into a pinch; the live settings are captured and
        // gestureActive is raised as it starts.
        engine::Touch* left = press(400, 250);
        engine::Touch* right = press(500, 300);
        ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::Pinch);
        EXPECT_EQ(state->gestureActive.load(), 1);
        EXPECT_EQ(state->liveSettingsCaptured.load(), 1);
        for (int i = 1; i <= c.movesToStep; ++i) {
            pinchMove(left, -c.perFinger, right, c.perFinger);
            const bool stepped = i == c.movesToStep;
            // A horizontal pinch steps the timebase and a vertical one steps the selected
            // channel's range (A here); spreading steps to a finer index, and nothing changes
            // before the threshold.
            EXPECT_EQ(state->common.timebaseIndex, c.horizontal && stepped ? 3 : 2) << "move " << i;
            EXPECT_EQ(state->common.rangeIndexA, !c.horizontal && stepped ? 1 : 0) << "move " << i;
        }
        EXPECT_TRUE(popover->isShowing());
        // Closing fingers step back.
        for (int i = 1; i <= c.movesToStep; ++i) {
            // Closing by the same distance undoes the step, so the indices return to 2 and 0.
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
    // A press in open trace area away from any marker or bubble starts a delay drag.
    engine::Touch* finger = press(300, 200);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::DelayDrag);
    // Dragging left raises the delay: a quarter of the width is a quarter of the 1 ms span, 2.5e-4
    // s.
    moveBy(finger, -kWidth / 4, 0);
    EXPECT_NEAR(layer->getDragDelay(), 2.5e-4f, 1e-8f);
    // The drag is applied per move and clamped: 2.5e-4 - 1e-3 = -7.5e-4 is stopped at -5e-4, half
    // the span, and a further move right stays there.
    moveBy(finger, kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), -5e-4f, 1e-8f);
    moveBy(finger, kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), -5e-4f, 1e-8f);
    // Since the clamp is applied per move, the left drag starts from -5e-4: -5e-4 + 3e-3 = 2.5e-3,
    // with no clamp on that side at this size.
    moveBy(finger, -3 * kWidth, 0);
    EXPECT_NEAR(layer->getDragDelay(), 2.5e-3f, 1e-7f);
    // A second held down keeps the release from counting as a short tap, which would reset the
    // delay to zero.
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
    // A tap resets only when held under 250 ms and within half an icon width of the icon: width /
    // 2 - 1 beside it still counts, a full width does not.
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
        // A tap and a plain release each make exactly one request, whether or not the delay was
        // reset.
        EXPECT_EQ(requests.size(), 1u);
    }
}

TEST_F(TouchLayer, ALevelDragMovesTheSourcesLevelAndArmsTheSingleShotAgain)
{
    // Mode 3 is single shot done; releasing a level drag must arm it again (mode 2).
    state->runMode.store(3);
    // 2 V/div: 561 / 16 points per volt; the bubble sits at the right edge.
    const float pointsPerVolt = kHeight / 16.0f;
    // The bubble for the 1 V level sits one volt's worth of points above channel A's zero line, at
    // 350.625 + 561 / 16.
    const float y = state->channelA.position + 1.0f * pointsPerVolt;
    engine::Touch* finger = press(kWidth - 5, y);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::LevelDrag);
    // Half a volt upward gives 1 + 0.5 = 1.5 V, shown as the drag level while the stored level
    // stays unchanged until release.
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
    // Marker A at 100 and B at 104 both cover the press at y 110. The later channel (B) wins
    // unless the selected channel is among those hit.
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
        // Selecting a channel and a position drag without movement ask for no reconfiguration.
        EXPECT_TRUE(requests.empty());
    }
}

TEST_F(TouchLayer, APositionDragStaysBetweenTheBottomAndHalfAMarkerBelowTheTop)
{
    state->common.selectedChannel = 1;
    engine::Touch* finger = press(5, state->channelB.position + 5);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::PositionDrag);
    moveBy(finger, 0, 40);
    // Position follows the finger point for point: 280.5 + 40.
    EXPECT_NEAR(state->channelB.position, 280.5f + 40, 0.01f);
    // Moving far down clamps at 0, and moving far up clamps at kHeight minus half the marker's
    // height, so the marker stays fully on screen.
    moveBy(finger, 0, -1000);
    EXPECT_FLOAT_EQ(state->channelB.position, 0.0f);
    moveBy(finger, 0, 5000);
    const float markerHeight = layer->getGroundLabel(1)->getContentSize().height;
    EXPECT_FLOAT_EQ(state->channelB.position, kHeight - markerHeight / 2);
    release(finger);
    // Channel positions change without asking for a reconfiguration.
    EXPECT_TRUE(requests.empty());
}

TEST_F(TouchLayer, PressesOutsideTheLayerOrInTheXYViewTakeNoGesture)
{
    // claimed starts true, so the first check proves the layer wrote false for a press left of x
    // 0.
    bool claimed = true;
    press(-3, 200, &claimed);
    EXPECT_FALSE(claimed);
    // Display mode 1 (XY) still claims the finger but starts no gesture and leaves gestureActive
    // clear.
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
    // The press starts a delay drag, as in the delay drag test; the cancel must drop the 100-point
    // move entirely.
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
        // A request is expected only when an index actually moved.
        EXPECT_EQ(requests.size(), c.wantTimebase != 3 || c.wantRangeA != 0 ? 1u : 0u);
    }
    // The popover a wheel step showed goes after a moment without one.
    layer->update(1.0f);
    EXPECT_FALSE(popover->isShowing());
}


TEST_F(TouchLayer, ChannelNamesFallBackToTheirDefaultsAndMathDescribesItsFormula)
{
    struct Case
    {
        const char* name;
        int32_t channel;
        uint8_t function, op, sourceA, sourceB, useScalar;
        float scalar;
        const char* want;
    };
    // Channel 7 has no name. Math is described by its function (2 FFT of source A, 1 integral) and
    // operator (1 plus, 2 minus, 3 times), with the scalar printed to two decimals in volts when
    // useScalar is set.
    const Case cases[] = {
        {"empty B label", 1, 0, 0, 0, 0, 0, 0, "CH B"},
        {"empty D3 label", 4, 0, 0, 0, 0, 0, 0, "D3"},
        {"FFT of A", 6, 2, 0, 0, 0, 0, 0, "MATH FFT(CH A)"},
        {"A plus B", 6, 0, 1, 0, 1, 0, 0, "MATH (CH A + CH B)"},
        {"A times the scalar 2", 6, 0, 3, 0, 0, 1, 2.0f, "MATH (CH A x 2.00 V)"},
        {"integral of B minus A", 6, 1, 2, 1, 0, 0, 0, "MATH \u222B(CH B - CH A)"},
        {"no such channel", 7, 0, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Labels are cleared every round so the fallback names are what is checked;
        // digitalChannels[2] is D3, channel index 4.
        state->channelB.label[0] = '\0';
        state->digitalChannels[2].label[0] = '\0';
        MathChannelSettings& math = state->mathChannel;
        math.mathFunction = c.function;
        math.mathOperator = c.op;
        math.sourceA = c.sourceA;
        math.sourceB = c.sourceB;
        math.useScalar = c.useScalar;
        math.scalar = c.scalar;
        EXPECT_EQ(layer->channelLabelText(c.channel), c.want);
    }
    // A non-empty label replaces the fallback name.
    std::snprintf(state->channelA.label, kChannelLabelSize, "%s", "Clock");
    EXPECT_EQ(layer->channelLabelText(0), "Clock");
}

TEST_F(TouchLayer, TheMeasurementListNamesValuesAndColoursItsSlots)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slots are {kind, channel}; the empty slot 1 is skipped, so six slots give five rows.
    state->common.measurementSlots[0] = {1, 0};
    state->common.measurementSlots[1] = {-1, 0};
    state->common.measurementSlots[2] = {4, 0};
    state->common.measurementSlots[3] = {3, 1};
    state->common.measurementSlots[4] = {8, 0};
    state->common.measurementSlots[5] = {23, 1};
    // Values are indexed by kind. Frequency 1000 shows as 1.00 kHz, a NaN duty as Low Freq and a
    // NaN fall time as --. A's 0.5 V peak-to-peak times the x10 probe shows as 5.00 V; B has no
    // probe, so 0.25 shows as 250.00 mV.
    state->measurementsA.values[1] = 1000.0f;
    state->measurementsA.values[4] = nan;
    state->measurementsB.values[3] = nan;
    state->measurementsA.values[8] = 0.5f;
    state->measurementsB.values[23] = 0.25f;
    // A x10 probe on A (the demo's copy counts while disconnected); B is clipping.
    state->channelA.probe[0] = 1;
    state->traceB.clipped = 2;

    const std::vector<std::string> names = {"CH A -> Freq:", "CH A -> Duty (+):", "CH B -> Fall Time:",
                                            "CH A -> P-P:", "CH B -> P-P |\u2194\uFE0E|:"};
    EXPECT_EQ(layer->measurementNames(), names);
    const std::vector<std::string> values = {"1.00 kHz", "Low Freq", "--", "5.00 V", "250.00 mV"};
    EXPECT_EQ(layer->measurementValues(), values);
    const engine::Color3B a = layer->getChannelColor(0);
    const engine::Color3B b = layer->getChannelColor(1);
    const engine::Color3B red(255, 0, 0);
    const std::vector<engine::Color3B> plain = {a, a, b, a, b};
    const std::vector<engine::Color3B> clipAware = {a, a, red, a, red};
    // Only the clip-aware colours paint the clipping channel's rows red; names keep the channel
    // colour.
    EXPECT_EQ(layer->measurementColors(false), plain);
    EXPECT_EQ(layer->measurementColors(true), clipAware);

    // The rows: names right-aligned and values left-aligned on one column, values of the clipping channel red.
    layer->updateReadouts();
    ASSERT_EQ(layer->getMeasurementNameLabels().size(), 5u);
    ASSERT_NE(layer->getMeasurementBox(), nullptr);
    const engine::Label* name = layer->getMeasurementNameLabels()[2];
    const engine::Label* value = layer->getMeasurementValueLabels()[2];
    // Names anchor at their top right and values start at the same x, so both columns meet on one
    // vertical line.
    EXPECT_EQ(name->getPosition().x, value->getPosition().x);
    EXPECT_VEC2_EQ(name->getAnchorPoint(), Vec2(1, 1));
    EXPECT_EQ(value->getTextColor(), engine::Color4B(255, 0, 0, 255));
    EXPECT_EQ(name->getTextColor(), engine::Color4B(b.r, b.g, b.b, 255));
    // Rows go downward: the second row sits lower than the first.
    EXPECT_LT(layer->getMeasurementNameLabels()[1]->getPosition().y, layer->getMeasurementNameLabels()[0]->getPosition().y);

    // Emptied slots take the rows and the box away.
    for (MeasurementSlot& slot : state->common.measurementSlots) {
        slot.kind = -1;
    }
    // Clearing every slot must remove the labels and the surrounding box, not just empty their
    // text.
    layer->updateReadouts();
    EXPECT_TRUE(layer->getMeasurementNameLabels().empty());
    EXPECT_EQ(layer->getMeasurementBox(), nullptr);
}

TEST_F(TouchLayer, MarkersSitOnTheirZeroLinesWithTheSelectedOneOnTop)
{
    state->common.selectedChannel = 1;
    // Math is disabled, so its marker (index 6) must be transparent while the other six show.
    state->mathChannel.enabled = 0;
    layer->updateReadouts();
    for (int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const engine::ui::Scale9Sprite* marker = layer->getGroundLabel(i);
        const engine::Label* label = layer->getChannelLabel(i);
        EXPECT_VEC2_EQ(marker->getPosition(), Vec2(0, layer->getChannelPosition(i)));
        EXPECT_EQ(marker->getOpacity(), i == 6 ? 0 : 255);
        // The selected marker B gets z-order 8, above every other marker's own index, with its
        // text white against grey for the rest.
        EXPECT_EQ(marker->getLocalZOrder(), i == 1 ? 8 : i);
        EXPECT_EQ(label->getTextColor(), i == 1 ? engine::Color4B(255, 255, 255, 255)
                                                : engine::Color4B(192, 192, 192, 255));
        // Each marker stretches to fit its label plus both insets, and the label starts at the
        // left inset.
        EXPECT_GE(marker->getContentSize().width,
                  marker->getInsetLeft() + marker->getInsetRight() + label->getContentSize().width);
        EXPECT_EQ(label->getPosition().x, marker->getInsetLeft());
    }
    EXPECT_EQ(layer->getChannelLabel(4)->getString(), "D3");
    // XY mode hides channel A's marker and the centre delay icon.
    state->common.displayMode = 1;
    layer->updateReadouts();
    EXPECT_EQ(layer->getGroundLabel(0)->getOpacity(), 0);
    EXPECT_EQ(layer->getDelayIcon(0)->getOpacity(), 0);
}

TEST_F(TouchLayer, TheLevelBubbleTakesTheCornerQuarterWhenTheLevelIsOffScreen)
{
    struct Case
    {
        const char* name;
        float level;
        Vec2 anchor;
        float y;
        Vec2 quarter;  // texture rectangle origin in halves of the picture
    };
    const float pointsPerVolt = kHeight / 16.0f;
    // A level of 1 V is on screen at A's zero line plus one volt. A level of 20 V (about 701
    // points above) or -20 V (below 0) pins the bubble to the top or bottom edge, with the anchor
    // moved so it stays inside. Each case selects a quarter of the texture, whose rect origin is
    // quarter times half the texture size.
    const Case cases[] = {
        {"on screen", 1.0f, Vec2(1, 0.5f), 350.625f + pointsPerVolt, Vec2(1, 1)},
        {"above", 20.0f, Vec2(1, 1), kHeight, Vec2(0, 0)},
        {"below", -20.0f, Vec2(1, 0), 0.0f, Vec2(1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.analogTriggers[0].triggerLevel = c.level;
        layer->updateReadouts();
        const engine::Sprite* bubble = layer->getLevelBubble(0);
        const engine::Size t = bubble->getTexture()->getContentSize();
        EXPECT_VEC2_EQ(bubble->getAnchorPoint(), c.anchor);
        // x is kWidth in every case: the bubble hangs from the right edge by its anchor x of 1.
        EXPECT_NEAR(bubble->getPosition().x, kWidth, 1e-3f);
        EXPECT_NEAR(bubble->getPosition().y, c.y, 1e-3f);
        EXPECT_VEC2_EQ(bubble->getTextureRect().origin, Vec2(c.quarter.x * t.width / 2, c.quarter.y * t.height / 2));
        EXPECT_EQ(bubble->getColor(), layer->getChannelColor(0));
        EXPECT_EQ(bubble->getOpacity(), 255);
    }
    // A digital trigger shows no bubble.
    state->common.analogTrigger = 0;
    layer->updateReadouts();
    EXPECT_EQ(layer->getLevelBubble(0)->getOpacity(), 0);
}

TEST_F(TouchLayer, TheLevelCalloutShowsTheDraggedLevelTimesTheProbeAndFadesInASecond)
{
    // With the x10 probe the 1 V level under the finger reads as 10.0 V.
    state->channelA.probe[0] = 1;
    engine::Touch* finger = press(kWidth - 5, 350.625f + kHeight / 16.0f);
    ASSERT_EQ(layer->getGesture(), UIAndTouchLayer::LevelDrag);
    layer->updateReadouts();
    EXPECT_EQ(layer->getLevelLabel()->getString(), "10.0 V");
    EXPECT_EQ(layer->getLevelBubble(1)->getOpacity(), 255);
    EXPECT_EQ(layer->getLevelBubble(1)->getColor(), engine::Color3B(255, 255, 255));
    release(finger);
    // Half a second after release the callout is at 127, half of 255 rounded down; the following
    // readout pass ends it at 0.
    layer->update(0.5f);
    layer->updateReadouts();
    EXPECT_EQ(layer->getLevelBubble(1)->getOpacity(), 127);
    layer->updateReadouts();
    EXPECT_EQ(layer->getLevelBubble(1)->getOpacity(), 0);
    EXPECT_EQ(layer->getLevelLabel()->getOpacity(), 0);
}

TEST_F(TouchLayer, TheDelayIconFollowsTheTriggerPointAndTurnsSidewaysOffTheLeftEdge)
{
    struct Case
    {
        const char* name;
        float delay;
        Vec2 at;
        Vec2 anchor;
        bool sideways;
    };
    // 1 ms across the width.
    const float iconHeight = layer->getDelayIcon(0)->getBoundingBox().size.height;
    const float y = kHeight - iconHeight;
    const Case cases[] = {
        {"at the centre", 0.0f, Vec2(kWidth / 2, y), Vec2(0.5f, 1), false},
        {"a quarter span", 2.5e-4f, Vec2(kWidth / 4, y), Vec2(0.5f, 1), false},
        {"left of the screen", 1e-3f, Vec2(0, y), Vec2(0, 0.5f), true},
        {"right of the screen", -1e-3f, Vec2(kWidth, y), Vec2(0.5f, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.triggerDelay = c.delay;
        layer->updateReadouts();
        const engine::Sprite* icon = layer->getDelayIcon(1);
        EXPECT_NEAR(icon->getPosition().x, c.at.x, 1e-2f);
        EXPECT_NEAR(icon->getPosition().y, c.at.y, 1e-3f);
        EXPECT_VEC2_EQ(icon->getAnchorPoint(), c.anchor);
        const bool sideways = icon->getTexture() ==
                              director->getTextureCache()->addImage("PositionAndDelayIconSideways.png");
        EXPECT_EQ(sideways, c.sideways);
    }
    // The centre icon stays at the top centre whatever the delay.
    EXPECT_VEC2_EQ(layer->getDelayIcon(0)->getPosition(), Vec2(kWidth / 2, kHeight));
}

TEST_F(TouchLayer, TheDraggedDelayShowsItsLabelAndFadesOutInHalfASecond)
{
    engine::Touch* finger = press(300, 200);
    // A quarter width to the left reads 250 μs in cyan, using the Greek mu (U+03BC), unlike the
    // popover's micro sign (U+00B5).
    moveBy(finger, -kWidth / 4, 0);
    layer->update(0.1f);
    layer->updateReadouts();
    EXPECT_EQ(layer->getDelayLabel()->getString(), "250 \u03BCs");
    EXPECT_EQ(layer->getDelayLabel()->getTextColor(), engine::Color4B(0, 255, 255, 255));
    EXPECT_EQ(layer->getDelayIcon(2)->getOpacity(), 255);
    // A long hold keeps the release from being a tap, so the label shows the dragged value rather
    // than a reset.
    now += 1000;
    release(finger);
    // A quarter second of update halves the opacity to 127, giving a half-second fade; the next
    // readout pass ends at 0.
    layer->update(0.25f);
    layer->updateReadouts();
    EXPECT_EQ(layer->getDelayIcon(2)->getOpacity(), 127);
    layer->updateReadouts();
    EXPECT_EQ(layer->getDelayIcon(2)->getOpacity(), 0);
    EXPECT_EQ(layer->getDelayLabel()->getOpacity(), 0);
}

TEST_F(TouchLayer, ClippingChannelsGetWarningRowsInTheirColours)
{
    // The clipped values map to text as the strings below show: 1 NEG., 2 POS., 3 POS./NEG.
    state->traceA.clipped = 3;
    state->traceB.clipped = 1;
    layer->updateReadouts();
    // rows is a reference to the layer's own list, so later checks see it change after each
    // updateReadouts without fetching it again.
    const auto& rows = layer->getClipLabels();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->getString(), "CLIPPING POS./NEG.");
    EXPECT_EQ(rows[1]->getString(), "CLIPPING NEG.");
    const engine::Color3B a = layer->getChannelColor(0);
    const engine::Color3B b = layer->getChannelColor(1);
    EXPECT_EQ(rows[0]->getTextColor(), engine::Color4B(a.r, a.g, a.b, 255));
    EXPECT_EQ(rows[1]->getTextColor(), engine::Color4B(b.r, b.g, b.b, 255));
    const engine::Sprite* icon = layer->getDelayIcon(0);
    // The first row starts beside the centre icon and below its height; each further row sits one
    // row height lower.
    EXPECT_VEC2_EQ(rows[0]->getPosition(), Vec2(icon->getContentSize().width, kHeight - icon->getContentSize().height));
    EXPECT_NEAR(rows[1]->getPosition().y, rows[0]->getPosition().y - rows[0]->getContentSize().height, 1e-3f);
    ASSERT_NE(layer->getClipBox(), nullptr);

    state->traceA.clipped = 0;
    state->traceB.clipped = 2;
    layer->updateReadouts();
    // Only clipping channels get a row, so B alone leaves one row, and no clipping removes the
    // box.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->getString(), "CLIPPING POS.");
    state->traceB.clipped = 0;
    layer->updateReadouts();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(layer->getClipBox(), nullptr);
}

TEST_F(TouchLayer, PopoverBoxesMarkTheCurrentStepTheStartAndTheStepsBetween)
{
    // Steps count horizontal boxes first and vertical boxes after, so 10 + 3 = 13. With step 3 and
    // start 7, boxes 3 to 6 are Current, 7 is Start and the rest Plain.
    popover->setHorizontalStepCount(10);
    popover->setHorizontalStep(3);
    popover->setHorizontalStartStep(7);
    popover->setVerticalStepCount(3);
    popover->setVerticalStep(2);
    popover->setVerticalStartStep(2);
    popover->layoutBoxes();
    const auto& boxes = popover->getBoxes();
    ASSERT_EQ(boxes.size(), 13u);
    const engine::Size t = popover->getBoxTextureSize();
    using Kind = ScalingPopoverLayer::BoxKind;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const Kind want = i >= 3 && i <= 6 ? Kind::Current : i == 7 ? Kind::Start : Kind::Plain;
        EXPECT_VEC2_EQ(boxes[i]->getTextureRect().origin, ScalingPopoverLayer::boxRect(want, t).origin);
        EXPECT_VEC2_EQ(boxes[i]->getAnchorPoint(), Vec2(0, 1));
    }
    // Vertical box 12 (10 + 2) is Current where step equals start; box 10 is before it and plain.
    EXPECT_VEC2_EQ(boxes[12]->getTextureRect().origin, ScalingPopoverLayer::boxRect(Kind::Current, t).origin);
    EXPECT_VEC2_EQ(boxes[10]->getTextureRect().origin, ScalingPopoverLayer::boxRect(Kind::Plain, t).origin);
    // Box kinds sit in quarters of one texture: Start at its top right origin (width / 2, 0) and
    // Current at (0, height / 2).
    EXPECT_VEC2_EQ(ScalingPopoverLayer::boxRect(Kind::Start, t).origin, Vec2(t.width / 2, 0));
    EXPECT_VEC2_EQ(ScalingPopoverLayer::boxRect(Kind::Current, t).origin, Vec2(0, t.height / 2));
    // The row runs under the icon, left to right, one box width and the gap apart.
    EXPECT_NEAR(boxes[1]->getPosition().x - boxes[0]->getPosition().x, t.width / 2 + 2, 1e-4f);
    EXPECT_EQ(boxes[0]->getPosition().y, popover->getIcon()->getBoundingBox().getMinY());

    // Fewer steps give the surplus boxes back.
    popover->setHorizontalStepCount(4);
    popover->layoutBoxes();
    EXPECT_EQ(popover->getBoxes().size(), 7u);
}

TEST_F(TouchLayer, PopoverLabelsGiveTheScalesPerDivision)
{
    struct Case
    {
        const char* name;
        int32_t selected;
        uint8_t probe;
        const char* vertical;
    };
    // A at range 1 reads 1 V per division, ten times that with the x10 probe. D2 at zoom 1 reads 2
    // x, and math follows range B, where index 2 reads 500 mV.
    const Case cases[] = {
        {"A at 1 V/div", 0, 0, "1 V"},
        {"A with the x10 probe", 0, 1, "10 V"},
        {"D2 at x2", 3, 0, "2 x"},
        {"math at 0.5 V/div", 6, 0, "500 mV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->common.selectedChannel = c.selected;
        state->common.rangeIndexA = 1;
        state->common.rangeIndexB = 2;
        state->common.timeZoomIndex = 1;
        state->channelA.probe[0] = c.probe;
        popover->updateTexts();
        EXPECT_EQ(popover->getVerticalLabel()->getString(), c.vertical);
        // The horizontal label is the same in every case: the timebase is not set here.
        EXPECT_EQ(popover->getHorizontalLabel()->getString(), "T: 100 \u00B5s");
    }
}

TEST_F(TouchLayer, ThePopoverFadesInInSevenFramesAndOutInFortyThree)
{
    engine::Renderer* renderer = director->getRenderer();
    popover->show(true);
    int frames = 0;
    // Both loops stop at 100 frames, so a fade that never ends fails the count rather than hanging
    // the test.
    while (popover->getOpacity() < 255 && frames < 100) {
        popover->visit(renderer, engine::Mat4::IDENTITY, 0);
        ++frames;
    }
    EXPECT_EQ(frames, 7);
    EXPECT_TRUE(popover->isShown());
    popover->hide(true);
    frames = 0;
    while (popover->isShown() && frames < 100) {
        popover->visit(renderer, engine::Mat4::IDENTITY, 0);
        ++frames;
    }
    EXPECT_EQ(frames, 43);
}

TEST_F(TouchLayer, TheWindowsMouseAndKeysReachTheLayerThroughTheDispatcher)
{
    // The window turns the left mouse button into touch 0; the layer must be running in a scene to hear it.
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(layer);
    director->runWithScene(scene);
    director->mainLoop();
    intptr_t id = 0;
    float x = 300.0f;
    // Window y is measured down in a 640-point window, so this is the same point as press(300,
    // 200).
    float y = 640.0f - 200.0f;
    view->handleTouchesBegin(1, &id, &x, &y);
    EXPECT_EQ(layer->getGesture(), UIAndTouchLayer::DelayDrag);
    x -= kWidth / 4;
    view->handleTouchesMove(1, &id, &x, &y);
    // The second held down keeps the release from counting as a tap, so the dragged 2.5e-4 s delay
    // stays.
    now += 1000;
    view->handleTouchesEnd(1, &id, &x, &y);
    EXPECT_NEAR(state->common.triggerDelay, 2.5e-4f, 1e-7f);
    EXPECT_EQ(requests.size(), 1u);

    state->common.timebaseIndex = 3;
    // The second argument marks a key press; the dispatcher routes it to the layer's keyboard
    // listener.
    engine::EventKeyboard right(Key::KEY_RIGHT, true);
    director->getEventDispatcher()->dispatchEvent(&right);
    EXPECT_EQ(state->common.timebaseIndex, 4);
    engine::EventMouse wheel(engine::EventMouse::MouseEventType::MOUSE_SCROLL);
    wheel.setScrollData(0.0f, -1.0f);
    // A negative scroll at y 20 lands over the bottom division, so it steps the timebase, as in
    // the wheel test.
    wheel.setCursorPosition(400.0f, 20.0f);
    director->getEventDispatcher()->dispatchEvent(&wheel);
    EXPECT_EQ(state->common.timebaseIndex, 5);
    // Three requests: the drag release, the key and the wheel, each making one.
    EXPECT_EQ(requests.size(), 3u);
    // The layer is detached from the scene so the fixture's release in TearDown is not left
    // competing with the running scene.
    layer->removeFromParent();
}

} // namespace
