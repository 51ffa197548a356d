// The status labels along the menu bar in the running main scene: hidden while the bar is fully shown, their
// texts from the scope state once it is slid away, and the cursor readouts.
#include "app/acquisition/ScopeState.h"
#include "app/main/MainScene.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuController.h"
#include "engine/text/Label.h"

#include "app/main/gui/AppWindowStage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using apptest::brightness;
using apptest::Capture;
using apptest::Pixel;

class StatusTexts : public apptest::AppWindowStage
{
protected:
    void SetUp() override
    {
        AppWindowStage::SetUp();
        ScopeState::getInstance()->screenLayout = 3;
        state.screenLayout = 3;
        state.alertFlags = 0;
        state.deviceInfo.timePerDivisionTable = {1e-3f, 1e-4f, 1e-5f};
        state.deviceInfo.voltsPerDivisionTable = {2.0f, 1.0f, 0.1f};
        state.common.timebaseIndex = 2;
        state.common.rangeIndexA = 0;
        scene = MainScene::create(&state);
        ASSERT_NE(scene, nullptr);
        runScene(scene);
        run(2.0f / 60.0f);
    }

    std::string text(MainScene::StatusLabel which) const
    {
        engine::Label* label = scene->getStatusLabel(which);
        return label != nullptr ? label->getString() : "<none>";
    }

    uint8_t opacity(MainScene::StatusLabel which) const
    {
        engine::Label* label = scene->getStatusLabel(which);
        return label != nullptr ? label->getOpacity() : 255;
    }

    // Slides the bar out of the way, so the labels show, and runs a frame.
    void slideBarOut()
    {
        MenuBar* bar = MenuController::getInstance()->getMenuBar();
        ASSERT_NE(nullptr, bar);
        bar->slideOut(false);
        run(2.0f / 60.0f);
    }

    ScopeState state;
    MainScene* scene = nullptr;
};

TEST_F(StatusTexts, HiddenUnderTheShownBarExceptTheTriggerLevelText)
{
    for (int i = 0; i < MainScene::StatusLabelCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, scene->getStatusLabel(static_cast<MainScene::StatusLabel>(i)));
        EXPECT_EQ(0, opacity(static_cast<MainScene::StatusLabel>(i)));
        EXPECT_EQ(MainScene::statusLabelZOrder,
                  scene->getStatusLabel(static_cast<MainScene::StatusLabel>(i))->getLocalZOrder());
    }
    // Texts written before the first layout hid the labels stay as they are.
    const std::string scale = text(MainScene::ScaleLabelA);
    const std::string timebase = text(MainScene::TimebaseLabel);
    state.common.rangeIndexA = 2;
    state.common.timebaseIndex = 0;
    state.common.analogTriggers[0].triggerLevel = 0.25f;
    run(2.0f / 60.0f);
    EXPECT_EQ(scale, text(MainScene::ScaleLabelA));
    EXPECT_EQ(timebase, text(MainScene::TimebaseLabel));
    EXPECT_EQ("\u2191: 250 mV", text(MainScene::TriggerLevelLabel));
}

TEST_F(StatusTexts, ScalesTimebaseAndTriggerOnceTheBarIsAway)
{
    slideBarOut();
    for (auto which : {MainScene::ScaleLabelA, MainScene::ScaleLabelB, MainScene::TimebaseLabel,
                       MainScene::TriggerStatusLabel, MainScene::TriggerLevelLabel}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(255, opacity(which));
    }
    // No cursors: their labels stay hidden.
    EXPECT_EQ(0, opacity(MainScene::CursorTimeValue));
    EXPECT_EQ("A: 2 V", text(MainScene::ScaleLabelA));
    EXPECT_EQ("B: 2 V", text(MainScene::ScaleLabelB));
    EXPECT_EQ("T: 10 \u00B5s", text(MainScene::TimebaseLabel));
    EXPECT_EQ("TRIG?", text(MainScene::TriggerStatusLabel));
    const engine::Color4B colour = scene->getStatusLabel(MainScene::ScaleLabelA)->getTextColor();
    EXPECT_EQ(state.channelA.color[0], colour.r);
    EXPECT_EQ(state.channelA.color[1], colour.g);
    EXPECT_EQ(state.channelA.color[2], colour.b);

    // Both channels use A's scale, each with its own probe.
    state.common.rangeIndexA = 2;
    state.channelA.probe[0] = 1;
    state.acquisitionStatus = 0;
    run(1.0f / 60.0f);
    EXPECT_EQ("A: 1 V", text(MainScene::ScaleLabelA));
    EXPECT_EQ("B: 100 mV", text(MainScene::ScaleLabelB));
    EXPECT_EQ("TRIG", text(MainScene::TriggerStatusLabel));

    // The two rows share their right edge, 4 points left of the bar's handle.
    const Capture capture = frame();
    saveIfAsked(capture, "status_texts");
    engine::Label* level = scene->getStatusLabel(MainScene::TriggerLevelLabel);
    engine::Label* timebase = scene->getStatusLabel(MainScene::TimebaseLabel);
    const float handle = MenuController::getInstance()->getMenuBar()->getHandleWidth();
    EXPECT_NEAR(960.0f - handle - 4.0f, level->getBoundingBox().getMaxX(), 0.5f);
    EXPECT_NEAR(960.0f - handle - 4.0f, timebase->getBoundingBox().getMaxX(), 0.5f);
    EXPECT_FLOAT_EQ(56.25f, level->getPositionY());
    EXPECT_FLOAT_EQ(18.75f, timebase->getPositionY());
    // Drawn: light text where the timebase label lies.
    const engine::Rect box = timebase->getBoundingBox();
    int lit = 0;
    for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
        for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y) {
            lit += brightness(at(capture, x, y)) > 150 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 10);
}

TEST_F(StatusTexts, TriggerLevelOfEitherSourceAtItsOwnProbe)
{
    struct Case
    {
        const char* name;
        uint8_t source;
        float level;
        uint8_t rising;
        uint8_t probeA;
        uint8_t probeB;
        const char* expected;
    };
    const Case cases[] = {
        {"A at x1", 0, 1.0f, 1, 0, 1, "\u2191: 1.00 V"},
        {"A at x10", 0, 0.5f, 0, 1, 0, "\u2193: 5.00 V"},
        {"B at x10", 1, 0.5f, 1, 0, 1, "\u2191: 5.00 V"},
        {"B at x1, level 1", 1, 1.0f, 1, 1, 0, "\u2191: 1.00 V"},
        {"B at x10, level 1", 1, 1.0f, 0, 0, 1, "\u2193: 10.0 V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.common.analogTrigger = 1;
        state.common.triggerSource = c.source;
        state.common.analogTriggers[c.source].triggerLevel = c.level;
        state.common.analogTriggers[c.source].risingEdge = c.rising;
        state.channelA.probe[0] = c.probeA;
        state.channelB.probe[0] = c.probeB;
        run(1.0f / 60.0f);
        EXPECT_EQ(c.expected, text(MainScene::TriggerLevelLabel));
    }

    struct Pattern
    {
        uint8_t combination;
        const char* expected;
    };
    const Pattern patterns[] = {{0, "DA\u2191"},
                                {1, "DA\u2191 & DB\u2193"},
                                {2, "DA\u2191 | DB\u2193"},
                                {3, "DA\u2191 \u2192 DB\u2193"},
                                {4, "Unknown"}};
    state.common.analogTrigger = 0;
    state.common.digitalRisingA = 1;
    state.common.digitalRisingB = 0;
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.expected);
        state.common.digitalCombination = p.combination;
        run(1.0f / 60.0f);
        EXPECT_EQ(p.expected, text(MainScene::TriggerLevelLabel));
    }
}

TEST_F(StatusTexts, RollModeWithoutTriggerHidesTriggerTexts)
{
    state.deviceInfo.rollThresholdIndex = 1;
    state.common.timebaseIndex = 0;
    state.common.triggerInRoll = 0;
    slideBarOut();
    EXPECT_EQ(0, opacity(MainScene::TriggerStatusLabel));
    EXPECT_EQ(0, opacity(MainScene::TriggerLevelLabel));
    EXPECT_EQ(255, opacity(MainScene::TimebaseLabel));
    EXPECT_EQ("", text(MainScene::TriggerLevelLabel));
}

TEST_F(StatusTexts, CursorReadouts)
{
    state.cursors.cursorsOn = 1;
    state.cursors.cursorVertical = 1;
    slideBarOut();
    ASSERT_EQ(255, opacity(MainScene::CursorTimeValue));
    const float width = 958.0f; // the visible width less 2
    struct Case
    {
        const char* name;
        uint8_t vertical;
        uint8_t kind;
        uint8_t mode;
        int32_t channel;
        float first;
        float second;
        float traceFirst;
        float traceSecond;
        const char* value;
        const char* difference;
        const char* voltageValue;
        const char* voltageDifference;
    };
    const Case cases[] = {
        // Time cursors read the time from the trigger point and the trace values under them.
        {"time, equal cursors, frequency", 1, 0, 1, 0, 100.0f, 100.0f, 0.5f, 0.5f, nullptr, "\u221EHz", "500 mV",
         "0 V"},
        {"time on the trigger point, frequency", 1, 0, 1, 0, 479.0f, 300.0f, 1.0f, -1.0f, "0 Hz", nullptr,
         "1.00 V", "2.00 V"},
        // Phase runs from -360 at the left edge to +360 at the right; half a width apart reads 360.
        {"phase across the screen", 1, 1, 0, 0, 0.0f, width / 2.0f + 0.01f, 0.0f, 0.0f, "-360 \u00B0", "360 \u00B0",
         nullptr, nullptr},
        {"digital levels", 1, 0, 0, 2, 10.0f, 20.0f, 5.0f, 4.9f, nullptr, nullptr, "HIGH", "LOW"},
        {"no channel", 1, 0, 0, -1, 10.0f, 20.0f, 5.0f, 4.9f, nullptr, nullptr, "--", "--"},
        // Each analog channel reads at its own probe: B's is x10, A's x1. The math trace holds volts at the tip.
        {"channel A at x1", 1, 0, 0, 0, 10.0f, 20.0f, 0.25f, 0.05f, nullptr, nullptr, "250 mV", "200 mV"},
        {"channel B at x10", 1, 0, 0, 1, 10.0f, 20.0f, 0.25f, 0.05f, nullptr, nullptr, "2.50 V", "2.00 V"},
        {"math channel", 1, 0, 0, 6, 10.0f, 20.0f, 0.25f, 0.05f, nullptr, nullptr, "250 mV", "200 mV"},
    };
    state.channelA.probe[0] = 0;
    state.channelB.probe[0] = 1;
    state.mathChannel.mathFunction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.cursors.cursorsOn = 1;
        state.cursors.cursorVertical = c.vertical;
        state.cursors.cursorUnitMode = c.kind;
        state.cursors.cursorBytes[0] = c.mode;
        state.cursors.selectedCursor() = 0;
        state.common.selectedChannel = c.channel;
        state.common.triggerDelay = 0.0f;
        state.cursors.timeCursorX()[0] = c.first;
        state.cursors.timeCursorX()[1] = c.second;
        // The drawing of each frame writes the trace values; they are set again just before the update reads them.
        state.cursorTraceValues[0] = c.traceFirst;
        state.cursorTraceValues[1] = c.traceSecond;
        scene->updateStatusTexts();
        if (c.value != nullptr) {
            EXPECT_EQ(c.value, text(MainScene::CursorTimeValue));
        }
        if (c.difference != nullptr) {
            EXPECT_EQ(c.difference, text(MainScene::CursorTimeDeltaValue));
        }
        if (c.voltageValue != nullptr) {
            EXPECT_EQ(c.voltageValue, text(MainScene::CursorVoltageValue));
            EXPECT_EQ(c.voltageDifference, text(MainScene::CursorVoltageDeltaValue));
        }
    }

    // Voltage cursors a quarter of the height apart read two divisions: of channel A's range for A and B alike, of
    // the math channel's own range (rangeIndexB) for the math trace; no probe factor.
    const float height = 640.0f - 75.0f - 2.0f;
    const float quantum = height / 800.0f;
    state.cursors.cursorVertical = 0;
    state.cursors.cursorBytes[1] = 0;
    state.common.rangeIndexA = 0;
    state.common.rangeIndexB = 2;
    state.channelA.position = 100.0f;
    state.channelB.position = 100.0f;
    state.mathChannel.position = 100.0f;
    state.cursors.voltageCursorY()[0] = 100.0f + height / 4.0f + quantum / 2.0f;
    state.cursors.voltageCursorY()[1] = 100.0f + quantum / 2.0f;
    const struct
    {
        int32_t channel;
        const char* reading;
    } voltageCases[] = {{0, "4.00 V"}, {1, "4.00 V"}, {6, "200 mV"}};
    for (const auto& c : voltageCases) {
        SCOPED_TRACE(c.channel);
        state.common.selectedChannel = c.channel;
        scene->updateStatusTexts();
        EXPECT_EQ("@V: ", text(MainScene::CursorVoltageCaption));
        EXPECT_EQ(c.reading, text(MainScene::CursorVoltageValue));
        EXPECT_EQ(c.reading, text(MainScene::CursorVoltageDeltaValue));
    }

    // Voltage cursors over a digital line at x5 zoom read HIGH from H / 40 x 5 / 2 above its position.
    state.common.selectedChannel = 3;
    state.common.timeZoomIndex = 2;
    state.digitalChannels[1].position = 100.0f;
    state.cursors.voltageCursorY()[0] = 100.0f + height / 40.0f * 2.5f + 0.01f;
    state.cursors.voltageCursorY()[1] = 100.0f + height / 40.0f * 2.5f - 0.5f;
    scene->updateStatusTexts();
    EXPECT_EQ("@SEL: ", text(MainScene::CursorVoltageCaption));
    EXPECT_EQ("HIGH", text(MainScene::CursorVoltageValue));
    EXPECT_EQ("LOW", text(MainScene::CursorVoltageDeltaValue));
    // The time row hides while the cursors are horizontal.
    run(1.0f / 60.0f);
    EXPECT_EQ(0, opacity(MainScene::CursorTimeValue));
    EXPECT_EQ(255, opacity(MainScene::CursorVoltageValue));
}

} // namespace
