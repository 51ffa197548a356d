// The main scene run by the real director in a window: the per-frame spreading and clamping of the trace
// positions, the disconnect alert's timing, and the menu bar with the menus it opens.
#include "app/acquisition/ScopeState.h"
#include "app/main/MainScene.h"
#include "app/screen/WaveformsLayer.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuController.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/ScreenLog.h"
#include "app/shell/ToolTipLayer.h"
#include "compat/foundation/Workspace.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"

#include "app/main/gui/AppWindowStage.h"
#include "support/RecordingControl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using apptest::brightness;
using apptest::Capture;
using apptest::Pixel;
using engine::Rect;
using engine::Vec2;

class MainSceneFrames : public apptest::AppWindowStage
{
protected:
    void SetUp() override
    {
        AppWindowStage::SetUp();
        ScopeState::getInstance()->screenLayout = 3;
        state.screenLayout = 3;
        scene = MainScene::create(&state, &control);
        ASSERT_NE(scene, nullptr);
        runScene(scene);
    }

    ScopeState state;
    RecordingControl control;
    MainScene* scene = nullptr;
};


TEST_F(MainSceneFrames, SpreadsThePositionsOnceThenKeepsEnabledTracesInTheArea)
{
    run(2.0f / 60.0f);
    ASSERT_NE(scene->getWaveformsLayer(), nullptr);
    ASSERT_FLOAT_EQ(561.0f, scene->getWaveformsLayer()->getContentSize().height);
    EXPECT_FLOAT_EQ(350.625f, state.channelA.position);
    EXPECT_FLOAT_EQ(280.5f, state.channelB.position);
    EXPECT_FLOAT_EQ(210.375f, state.digitalChannels[0].position);
    EXPECT_FLOAT_EQ(0.0f, state.digitalChannels[3].position);
    EXPECT_FLOAT_EQ(420.75f, state.mathChannel.position);

    state.channelA.enabled = 1;
    state.channelA.position = 561.1f;
    state.channelB.enabled = 1;
    state.channelB.position = 561.0f;
    state.digitalChannels[0].enabled = 1;
    state.digitalChannels[0].position = -0.1f;
    state.mathChannel.enabled = 0;
    state.mathChannel.position = 1000.0f;
    run(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(551.0f, state.channelA.position);
    EXPECT_FLOAT_EQ(561.0f, state.channelB.position);
    EXPECT_FLOAT_EQ(0.0f, state.digitalChannels[0].position);
    EXPECT_FLOAT_EQ(1000.0f, state.mathChannel.position);
}

TEST_F(MainSceneFrames, DisconnectAlertRisesAfterHalfASecondAndGoesWhenTheAccessoryComes)
{
    state.alertFlags = 2;
    run(0.4f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
    run(0.2f);
    ASSERT_NE(nullptr, scene->getDisconnectAlert());
    EXPECT_EQ(scene, scene->getDisconnectAlert()->getParent());

    // A connection starts the timer half-way, so the alert goes about a quarter of a second later.
    state.connected = 1;
    run(0.2f);
    EXPECT_NE(nullptr, scene->getDisconnectAlert());
    run(0.1f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
}

TEST_F(MainSceneFrames, NoAlertWhenTheSettingsTurnItOff)
{
    state.alertFlags = 1;
    run(1.0f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
}

TEST_F(MainSceneFrames, MenuBarAlongTheBottomOverTheScreenLayers)
{
    run(2.0f / 60.0f);
    MenuController* menus = MenuController::getInstance();
    ASSERT_EQ(scene, menus->getParentNode());
    MenuBar* bar = menus->getMenuBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(scene, bar->getParent());
    EXPECT_EQ(&control, menus->getAcquisitionControl());
    EXPECT_FLOAT_EQ(75.0f, bar->getContentSize().height);
    // Above the screen layers and the status texts, below the popovers and the tooltips.
    EXPECT_EQ(70, bar->getLocalZOrder());
    EXPECT_GT(bar->getLocalZOrder(), scene->getWaveformsLayer()->getLocalZOrder());

    const Capture capture = frame();
    saveIfAsked(capture, "main_scene_bar");
    // The analog button's icon is drawn inside the bottom 75 points; the trace area above it stays black.
    ASSERT_NE(nullptr, bar->getAnalogButton());
    const Rect analog = onScreen(bar->getAnalogButton());
    EXPECT_LE(analog.getMaxY(), 75.5f);
    EXPECT_GE(analog.getMinY(), -0.5f);
    int lit = 0;
    for (int x = static_cast<int>(analog.getMinX()); x < static_cast<int>(analog.getMaxX()); ++x) {
        for (int y = 2; y < 73; y += 2) {
            lit += brightness(at(capture, x, y)) > 60 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 20) << "no icon drawn in the bar";
    for (const auto& [x, y] : {std::pair{150, 130}, {850, 480}}) {
        SCOPED_TRACE(testing::Message() << "background at " << x << "," << y);
        EXPECT_LT(brightness(at(capture, x, y)), 20) << at(capture, x, y);
    }
}

TEST_F(MainSceneFrames, BarButtonOpensItsMenuOverTheDimmedScreen)
{
    // No disconnect alert: it would take the taps.
    state.alertFlags = 0;
    run(2.0f / 60.0f);
    MenuController* menus = MenuController::getInstance();
    MenuBar* bar = menus->getMenuBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_NE(nullptr, bar->getAnalogButton());
    const Rect analog = onScreen(bar->getAnalogButton());
    tap(Vec2(analog.getMidX(), analog.getMidY()));
    run(0.7f, 0.1f);
    ASSERT_EQ(1u, menus->getMenus().size());
    EXPECT_EQ(0, menus->getOpenMenuType());
    MenuLayer* menu = menus->getMenus().front();
    const Rect panel = onScreen(menu);
    // Opened above the button it came from.
    EXPECT_NEAR(analog.getMaxY(), panel.getMinY(), 0.5f);

    const Capture capture = frame();
    saveIfAsked(capture, "main_scene_menu");
    // The graticule's centre line shows through the dimming, much darker; the panel stands out from the dimming.
    const Pixel dimmed = at(capture, 900, 500);
    EXPECT_LT(brightness(dimmed), 40) << dimmed;
    EXPECT_GT(dimmed.a, 0);
    const Pixel inside = at(capture, static_cast<int>(panel.getMidX()), static_cast<int>(panel.getMinY()) + 3);
    EXPECT_NE(dimmed, inside);

    // A tap outside the menu closes it.
    tap(Vec2(700.0f, 500.0f));
    run(0.7f, 0.1f);
    EXPECT_TRUE(menus->getMenus().empty());
    EXPECT_EQ(MenuController::noMenu, menus->getOpenMenuType());
}

TEST_F(MainSceneFrames, DeviceRequestsOfTheScreenGoToTheControlObject)
{
    run(2.0f / 60.0f);
    UIAndTouchLayer* touch = scene->getTouchLayer();
    ASSERT_NE(nullptr, touch);
    state.deviceInfo.timePerDivisionTable = {1e-3f, 1e-4f, 1e-5f};
    state.common.timebaseIndex = 1;
    // An arrow key steps the timebase, which the device must be told.
    touch->onKeyPressed(engine::EventKeyboard::KeyCode::KEY_RIGHT, nullptr);
    touch->onKeyReleased(engine::EventKeyboard::KeyCode::KEY_RIGHT, nullptr);
    ASSERT_EQ(1u, control.calls.size());
    EXPECT_EQ(0u, control.calls.front().rfind("reconfigure 1", 0)) << control.calls.front();

    // Once the scene has left, neither the bar nor the menus reach it or its control object.
    endDirector();
    EXPECT_EQ(nullptr, MenuController::getInstance()->getParentNode());
    EXPECT_EQ(nullptr, MenuController::getInstance()->getAcquisitionControl());
    EXPECT_EQ(nullptr, MenuController::getInstance()->getMenuBar());
}

ToolTipLayer* tooltipLayerOf(engine::Node* scene)
{
    for (engine::Node* child : scene->getChildren()) {
        if (auto* layer = dynamic_cast<ToolTipLayer*>(child)) {
            return layer;
        }
    }
    return nullptr;
}

TEST_F(MainSceneFrames, AlertTooltipsButtonExplainsTheScreenAndATouchEndsIt)
{
    state.alertFlags = 2;
    state.common.analogTrigger = 1;
    run(0.7f);
    AlertViewLayer* alert = scene->getDisconnectAlert();
    ASSERT_NE(nullptr, alert);
    alert->dismiss(0);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
    ToolTipLayer* tooltips = tooltipLayerOf(scene);
    ASSERT_NE(nullptr, tooltips);
    EXPECT_EQ(99, tooltips->getLocalZOrder());
    // The delay marker, the level bubble, the bar handle and the screen's gestures.
    EXPECT_EQ(4u, tooltips->getTooltips().size());
    run(0.6f, 0.1f);
    const Capture capture = frame();
    saveIfAsked(capture, "main_scene_tooltips");
    // Darkened away from the holes; the bubble over the bar shows its light panel.
    EXPECT_LT(brightness(at(capture, 300, 500)), 40) << at(capture, 300, 500);

    // A second call reuses the layer; the run button's hint replaces the screen's.
    scene->showTooltips(1);
    EXPECT_EQ(tooltips, tooltipLayerOf(scene));
    EXPECT_EQ(1u, tooltips->getTooltips().size());

    tap(Vec2(300.0f, 300.0f));
    run(0.6f, 0.1f);
    EXPECT_EQ(nullptr, tooltipLayerOf(scene));
}

// The texts of the on-screen log's lines, oldest first; empty while the scene has no log.
std::vector<std::string> screenLogTexts(MainScene* scene)
{
    std::vector<std::string> texts;
    if (ScreenLog* log = scene->getScreenLog()) {
        for (engine::Label* label : log->getLabels()) {
            texts.push_back(label != nullptr ? label->getString() : std::string());
        }
    }
    return texts;
}

TEST_F(MainSceneFrames, OnlineStoreWithoutAProductPageSaysSoOnScreen)
{
    if (MainScene::productPageUrl[0] != '\0') {
        GTEST_SKIP() << "this build names a product page";
    }
    state.alertFlags = 2;
    run(0.7f);
    AlertViewLayer* alert = scene->getDisconnectAlert();
    ASSERT_NE(nullptr, alert);
    alert->dismiss(1);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
    run(1.0f / 60.0f);
    EXPECT_EQ(std::vector<std::string>{"No product page is set in this build."}, screenLogTexts(scene));
}

TEST_F(MainSceneFrames, ABrowserThatFailsAfterItStartedIsReportedOnScreen)
{
    // An xdg-open that starts and then finds no browser for the address.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qelt-main-scene-opener-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(folder / "xdg-open", std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
    compat::foundation::takeFailedURLs();
    const bool started = compat::foundation::openURL("https://example.com/k2");
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(started);

    const std::vector<std::string> expected = {
        "Could not open https://example.com/k2: xdg-open reported a failure."};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (screenLogTexts(scene) != expected && std::chrono::steady_clock::now() < end) {
        run(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(expected, screenLogTexts(scene));
    std::filesystem::remove_all(folder);
}

TEST_F(MainSceneFrames, LargerDesignAreaLaysTheScreenOutAgain)
{
    state.alertFlags = 0;
    state.cursors.cursorsOn = 1;
    run(2.0f / 60.0f);
    float* cursors = state.cursors.cursorPositions;
    const float before[8] = {100.0f, 200.0f, 56.5f, 113.0f, 20.0f, 40.0f, 300.0f, 400.0f};
    std::copy(std::begin(before), std::end(before), cursors);
    MenuController* menus = MenuController::getInstance();
    ASSERT_NE(nullptr, menus->getMenuBar());
    menus->getMenuBar()->slideOut(false);
    scene->showTooltips(1);
    run(1.0f / 60.0f);
    ASSERT_NE(nullptr, tooltipLayerOf(scene));

    // A window of 1200 x 800 design points; the director draws that area from now on. The frame that first draws
    // it already has the screen layers at the new size.
    view->setDesignResolutionSize(1200.0f, 800.0f, engine::ResolutionPolicy::NoBorder);
    EXPECT_TRUE(director->getWinSize().equals(engine::Size(1200.0f, 800.0f)));
    run(1.0f / 60.0f);
    EXPECT_TRUE(scene->getContentSize().equals(engine::Size(1200.0f, 800.0f)));
    ASSERT_NE(nullptr, scene->getWaveformsLayer());
    EXPECT_TRUE(scene->getWaveformsLayer()->getContentSize().equals(engine::Size(1196.0f, 721.0f)));
    EXPECT_TRUE(scene->getWaveformsLayer()->getPosition().equals(Vec2(2.0f, 77.0f)));
    // The traces keep their divisions of the taller area: A on the fifth of eight, math on the sixth, D4 on the
    // bottom edge.
    EXPECT_FLOAT_EQ(5.0f * 721.0f / 8.0f, state.channelA.position);
    EXPECT_FLOAT_EQ(4.0f * 721.0f / 8.0f, state.channelB.position);
    EXPECT_FLOAT_EQ(3.0f * 721.0f / 8.0f, state.digitalChannels[0].position);
    EXPECT_FLOAT_EQ(0.0f, state.digitalChannels[3].position);
    EXPECT_FLOAT_EQ(6.0f * 721.0f / 8.0f, state.mathChannel.position);
    run(1.0f / 60.0f);
    // x values scale with the width, y values with the height above the bar.
    const float sx = 1200.0f / 960.0f;
    const float sy = (800.0f - 75.0f) / (640.0f - 75.0f);
    const float after[8] = {100.0f * sx, 200.0f * sx, 56.5f * sy, 113.0f * sy,
                            20.0f * sy,  40.0f * sy,  300.0f * sx, 400.0f * sx};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(after[i], cursors[i], 1e-3f);
    }
    // A new bar across the new width, still slid away; the hints cut for the old places are gone.
    MenuBar* bar = menus->getMenuBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(scene, bar->getParent());
    EXPECT_FLOAT_EQ(1200.0f, bar->getContentSize().width);
    EXPECT_LT(bar->getVisiblePercent(), 1.0f);
    EXPECT_EQ(nullptr, tooltipLayerOf(scene));

    // The 960 x 640 window shows the whole area at 0.8: the crosshair's centre line at x = 480.
    const Capture capture = frame();
    saveIfAsked(capture, "main_scene_resized");
    bool crosshair = false;
    for (int x = 478; x <= 481; ++x) {
        crosshair = crosshair || (brightness(at(capture, x, 200)) > 90 && brightness(at(capture, x, 200)) < 170);
    }
    EXPECT_TRUE(crosshair);
    view->setDesignResolutionSize(960.0f, 640.0f, engine::ResolutionPolicy::NoBorder);
}

} // namespace
