// The menu bar: the run button against a recording control object, the first-use hints, the handle's gestures,
// the wide and narrow layouts and the hardware-information alert's JTAG toggle.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/MenuBar.h"
#include "support/RecordingControl.h"

#include "engine/base/Touch.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Vec2;
using engine::ui::Widget;
using Phase = Widget::TouchEventType;

// Keeps every tooltip set the bar asks for, in call order, so a test can compare the whole
// sequence of hints shown rather than only the last one.
class RecordingHost : public MenuBarHost
{
public:
    void showTooltips(int32_t set) override { sets.push_back(set); }
    std::vector<int32_t> sets;
};

// Each test starts with both hint flags cleared, so presses act at once. The singleton controller
// is wired to the recording control and host and parented to the scene, and the bar reads time
// from `now`, which tests move by hand.
class MenuBars : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        // With a flag at 1 the first press shows a hint and does nothing else, as the hint test
        // below shows. Zero here lets every other test's first press reach the control.
        state->appSettings.playPauseHint = 0;
        state->appSettings.demoHint = 0;
        auto* controller = MenuController::getInstance();
        controller->setAcquisitionControl(&control);
        controller->setMenuBarHost(&host);
        controller->setParentNode(scene);
        bar = controller->getMenuBar();
        // The handle test adds each case's held time to `now` to set how long a press lasted,
        // independently of the animation time that advance() moves.
        bar->setClock([this] { return now; });
    }

    std::string runCaption() { return bar->getRunButton()->getTitleText(); }

    RecordingControl control;
    RecordingHost host;
    MenuBar* bar = nullptr;
    int64_t now = 1000000;
};

// Each case is a press, an optional hold past the threshold, a mode forced just before the
// release, and then the release. For example, "held, stopped": the hold turns single shot (2) into
// 0 and shows "Pause". The mode is then set to 1, so the release calls stop and keeps mode 1. The
// caption stays "Pause" because a release after a hold refreshes nothing.
TEST_F(MenuBars, RunButtonFollowsItsTable)
{
    struct Case
    {
        const char* name;
        // True when the press lasts past the hold threshold before the release.
        bool held;
        int32_t mode; // at the release
        int32_t after;
        // The one call the control should record; an empty string means no call at all.
        const char* call;
        const char* caption; // after the release
    };
    const Case cases[] = {
        {"tap while running stops", false, 0, 1, "stop", "Play"},
        {"tap while stopped starts", false, 1, 0, "start 00", "Pause"},
        {"tap re-arms an armed single shot", false, 2, 2, "start 11", "Single"},
        {"tap re-arms a finished single shot", false, 3, 2, "start 11", "Single"},
        {"tap in another mode", false, 9, 9, "", "Single"},
        // The hold turned the armed single shot into running; the release refreshes nothing.
        {"held, running", true, 0, 0, "start 00", "Pause"},
        {"held, stopped", true, 1, 1, "stop", "Pause"},
        {"held, single shot", true, 3, 2, "start 11", "Pause"},
        {"held, another mode", true, 9, 9, "", "Pause"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        control.calls.clear();
        // Every press starts from single-shot looks, so a refresh shows in the caption.
        state->runMode.store(2);
        // Refreshing at mode 2 makes the caption "Single", so any caption other than "Single"
        // after the release shows that a refresh or hold happened.
        bar->updateMenuBar();
        bar->runButtonAction(bar->getRunButton(), Phase::BEGAN);
        if (c.held) {
            // 1.15 s passes the hold threshold, which the next test places between 0.95 s and 1.2
            // s, so the hold fires and switches the mode before the release.
            advance(1.15f);
        }
        // Overwriting the mode after the hold lets the release be checked against each mode,
        // whatever the hold left.
        state->runMode.store(c.mode);
        bar->runButtonAction(bar->getRunButton(), Phase::ENDED);
        EXPECT_EQ(state->runMode.load(), c.after);
        // An empty call string in the table stands for no call, so the expected list is then empty
        // instead of holding one empty string.
        EXPECT_EQ(control.calls, c.call[0] != '\0' ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(runCaption(), c.caption);
        // The timer went with the release.
        advance(1.15f);
        EXPECT_EQ(state->runMode.load(), c.after);
    }
}

// The hold acts between 0.95 s and 1.2 s after the press. Running (0) and stopped (1) switch to
// single shot (2), and both single-shot modes (2, 3) switch to running (0). The caption reads
// "Single" only for mode 2.
TEST_F(MenuBars, HoldingTheRunButtonSwitchesTheModeBeforeTheRelease)
{
    const int32_t held[][2] = {{0, 2}, {1, 2}, {2, 0}, {3, 0}};
    for (const auto& pair : held) {
        SCOPED_TRACE(pair[0]);
        state->runMode.store(pair[0]);
        bar->runButtonAction(bar->getRunButton(), Phase::BEGAN);
        advance(0.95f);
        EXPECT_EQ(state->runMode.load(), pair[0]);
        advance(0.25f);
        EXPECT_EQ(state->runMode.load(), pair[1]);
        EXPECT_EQ(runCaption(), pair[1] == 2 ? "Single" : "Pause");
        // Cancelling ends each held press before the next pair starts from its own mode.
        bar->runButtonAction(bar->getRunButton(), Phase::CANCELLED);
    }
}

// The first press of each button spends its flag on a hint: the run button shows tooltip set 1 and
// the demo button set 2. Neither calls the control, changes the mode or opens a menu. Both flags
// are then written to storage as 0.
TEST_F(MenuBars, FirstPressesShowTheHintsOnceAndSaveTheFlags)
{
    // The narrow layout, whose demo button has a hint.
    bar = MenuBar::create(3);
    // At 600 wide the bar uses its narrow layout, which the assertion below depends on; the
    // fixture's bar is 960 wide and wide.
    bar->setContentSize(engine::Size(600.0f, 75.0f));
    bar->recreateMenuBar();
    bar->setControl(&control);
    bar->setHost(&host);
    scene->addChild(bar);
    ASSERT_FALSE(bar->isWideLayout());
    state->appSettings.playPauseHint = 1;
    state->appSettings.demoHint = 1;

    bar->runButtonAction(bar->getRunButton(), Phase::BEGAN);
    bar->runButtonAction(bar->getRunButton(), Phase::ENDED);
    bar->narrowDemoAction(bar->getDemoButton(), Phase::BEGAN);
    bar->narrowDemoAction(bar->getDemoButton(), Phase::ENDED);
    EXPECT_EQ(host.sets, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(control.calls.empty());
    EXPECT_EQ(state->runMode.load(), 0);
    EXPECT_EQ(MenuController::getInstance()->getOpenMenuType(), MenuController::noMenu);

    // A fresh state read back from storage shows that the cleared flags were saved and not only
    // changed in memory.
    ScopeState stored;
    ASSERT_TRUE(stored.loadAppSettings());
    EXPECT_EQ(stored.appSettings.playPauseHint, 0);
    EXPECT_EQ(stored.appSettings.demoHint, 0);

    // Later presses act.
    bar->runButtonAction(bar->getRunButton(), Phase::BEGAN);
    bar->runButtonAction(bar->getRunButton(), Phase::ENDED);
    EXPECT_EQ(control.calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(host.sets.size(), 2u);
}

// The fixture's wide bar has spacer and settings buttons, and its button widths add up to exactly
// 960. A 600-wide bar drops both buttons and lets the demo button stand in for settings. Its
// caption reads "Demo" while disconnected, "Settings" while connected, or after a hold.
TEST_F(MenuBars, WideAndNarrowLayouts)
{
    EXPECT_TRUE(bar->isWideLayout());
    EXPECT_NE(bar->getSpacerButton(), nullptr);
    EXPECT_NE(bar->getSettingsButton(), nullptr);
    // Every image shares the handle's height, so every button is as high as the bar; the row fills the width.
    float width = 0.0f;
    for (auto* child : bar->getButtonRow()->getChildren()) {
        EXPECT_FLOAT_EQ(child->getContentSize().height, 75.0f);
        width += child->getContentSize().width;
    }
    // The widths of all buttons in the row sum to 960, so the row leaves no gap.
    EXPECT_FLOAT_EQ(width, 960.0f);

    auto* narrow = MenuBar::create(3);
    scene->addChild(narrow);
    narrow->setContentSize(engine::Size(600.0f, 75.0f));
    narrow->recreateMenuBar();
    EXPECT_FALSE(narrow->isWideLayout());
    EXPECT_EQ(narrow->getSpacerButton(), nullptr);
    EXPECT_EQ(narrow->getSettingsButton(), nullptr);
    EXPECT_EQ(narrow->getDemoButton()->getTitleText(), "Demo");
    state->connected.store(1);
    narrow->updateMenuBar();
    EXPECT_EQ(narrow->getDemoButton()->getTitleText(), "Settings");
    bar->updateMenuBar();
    // When connected, the wide bar's demo button shows no caption, since that layout has its own
    // settings button.
    EXPECT_EQ(bar->getDemoButton()->getTitleText(), "");
    state->connected.store(0);
    narrow->updateMenuBar();
    // A hold of 1.15 s passes the hold threshold, so even while disconnected the narrow demo
    // button switches to show settings.
    narrow->onDemoButtonTouch(nullptr, Phase::BEGAN);
    advance(1.15f);
    EXPECT_TRUE(narrow->demoShowsSettings());
    EXPECT_EQ(narrow->getDemoButton()->getTitleText(), "Settings");
    narrow->onDemoButtonTouch(nullptr, Phase::CANCELLED);
}

// Here `out` is where only the handle stays on screen. Long presses snap to whichever side of the
// middle the bar stands on: 400 is left of 480 and snaps in, 500 snaps out. Taps peek and come
// back: from 0 the bar reaches 240, a quarter of 960, and from `out` it reaches 720, three
// quarters. A 50-pixel drag within 300 ms goes the way it moved.
TEST_F(MenuBars, HandleGestures)
{
    const float handle = bar->getHandleWidth();
    const float out = 960.0f - handle;
    struct Case
    {
        const char* name;
        float startX;       // where the bar stands
        float endX;         // where the touch ends, relative to where it began on the handle
        int64_t heldMs;
        float farthest;     // the farthest the bar gets from where it stood
        float end;          // where it comes to rest
    };
    const Case cases[] = {
        {"long press left of the middle snaps in", 400.0f, 0.0f, 1000, 0.0f, 0.0f},
        {"long press right of the middle snaps out", 500.0f, 0.0f, 1500, out, out},
        {"tap while in peeks a quarter out", 0.0f, 0.5f, 100, 240.0f, 0.0f},
        {"tap while out peeks in to three quarters", out, 0.0f, 100, 720.0f, out},
        {"quick drag to the right goes out", 100.0f, 50.0f, 300, out, out},
        {"quick drag to the left comes in", 800.0f, -50.0f, 300, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->stopAllActions();
        bar->setPositionX(c.startX);
        // Widgets hit-test through the camera of the last drawn frame, so the bar is drawn at its
        // new position before it is pressed.
        scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
        // 10 pixels into the bar from its left edge, at its current position.
        const float pressX = c.startX + 10.0f;
        // A new finger for each touch, as the window gives, so its start point is this press's.
        finger = std::make_unique<engine::Touch>();
        press(Vec2(pressX, 30.0f));
        // The press lasts as long as the bar's clock says, not as long as advance() moves, so the
        // held time is set through `now`.
        now += c.heldMs;
        release(Vec2(pressX + c.endX, 30.0f));
        float farthest = c.startX;
        // Forty steps of 0.05 s give 2 s of animation. Keeping the position farthest from the
        // start catches a peek that goes out and comes back before the loop ends.
        for (int step = 0; step < 40; ++step) {
            advance(0.05f);
            const float x = bar->getPositionX();
            if (std::fabs(x - c.startX) > std::fabs(farthest - c.startX)) {
                farthest = x;
            }
        }
        EXPECT_NEAR(farthest, c.farthest, 0.5f);
        EXPECT_NEAR(bar->getPositionX(), c.end, 0.5f);
    }
    // Dragging moves the bar with the finger, kept between in and out.
    bar->setPositionX(0.0f);
    scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
    finger = std::make_unique<engine::Touch>();
    // Pressing at 10 and moving to 110 moves the bar by the finger's 100 pixels. Moving to -500
    // would pass the inner end, so the bar stops at 0.
    press(Vec2(10.0f, 30.0f));
    move(Vec2(110.0f, 30.0f));
    EXPECT_NEAR(bar->getPositionX(), 100.0f, 0.01f);
    move(Vec2(-500.0f, 30.0f));
    EXPECT_FLOAT_EQ(bar->getPositionX(), 0.0f);
    cancel(Vec2(-500.0f, 30.0f));

    bar->setPositionX(0.0f);
    // The visible share runs from 100 at 0 down to 0 at `out`, where only the handle is left.
    EXPECT_FLOAT_EQ(bar->getVisiblePercent(), 100.0f);
    bar->setPositionX(out);
    EXPECT_NEAR(bar->getVisiblePercent(), 0.0f, 1e-3);
}

// The alert is parented to the scene with the bar as its delegate. Button 1 toggles JTAG once per
// alert, and a repeated dismissal of the same alert is ignored. About 0.7 s later a fresh alert
// appears, and the control's report count is then 2. Dismissing with button 0 toggles nothing, and
// then no further alert follows.
TEST_F(MenuBars, HardwareInfoAlertTogglesJtagOncePerAlert)
{
    bar->showHardwareInfoAlert();
    AlertViewLayer* first = bar->getHardwareInfoAlert();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getParent(), scene);
    EXPECT_EQ(first->getDelegate(), bar);
    // A second report of the same alert is ignored: one toggle, one new alert.
    bar->alertViewLayerDidDismiss(first, 1);
    bar->alertViewLayerDidDismiss(first, 1);
    EXPECT_EQ(control.calls, std::vector<std::string>{"jtag"});
    EXPECT_EQ(bar->getHardwareInfoAlert(), nullptr);
    // Nothing appears at 0.4 s; the new alert appears between 0.4 s and 0.7 s after the dismissal.
    advance(0.4f);
    EXPECT_EQ(bar->getHardwareInfoAlert(), nullptr);
    advance(0.3f);
    AlertViewLayer* second = bar->getHardwareInfoAlert();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(control.reports, 2);
    // After dismissal with button 0, the later button-1 report for the same alert is ignored, so
    // JTAG is not toggled a second time.
    bar->alertViewLayerDidDismiss(second, 0);
    bar->alertViewLayerDidDismiss(second, 1);
    advance(0.7f);
    EXPECT_EQ(control.calls, std::vector<std::string>{"jtag"});
    EXPECT_EQ(bar->getHardwareInfoAlert(), nullptr);
}

} // namespace
