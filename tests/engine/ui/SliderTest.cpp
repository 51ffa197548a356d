// Percent clamping and events, touches that set the percent, the release order and the zero-length bar.
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Slider.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Slider;
using engine::ui::Widget;
using Journal = std::vector<std::string>;

// Maps the four slider event types to the words the journal records; "?" is reached only by a
// value outside those four.
const char* eventName(Slider::EventType type)
{
    switch (type) {
    case Slider::EventType::ON_PERCENTAGE_CHANGED:
        return "percent";
    case Slider::EventType::ON_SLIDEBALL_DOWN:
        return "down";
    case Slider::EventType::ON_SLIDEBALL_UP:
        return "up";
    case Slider::EventType::ON_SLIDEBALL_CANCEL:
        return "cancel";
    }
    return "?";
}

// A 200 × 20 slider at (100, 100), its bar a 200 × 20 image, in a running scene; every callback writes a line.
class Sliders : public testsupport::TextureCacheStage
{
protected:
    // Listeners are added only after the slider is loaded, placed and fitted, so none of that
    // setup reaches the journal.
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
        slider = Slider::create(writePng("bar.png", 200, 20, 10), writePng("ball.png", 10, 10, 20));
        ASSERT_NE(slider, nullptr);
        slider->loadProgressBarTexture(writePng("progress.png", 200, 20, 30));
        slider->setAnchorPoint(Vec2::ZERO);
        slider->setPosition(Vec2(100.0f, 100.0f));
        scene->addChild(slider);
        fit();
        // One journal takes slider events, widget events as their integer code, touch events as
        // their enum's integer value, and clicks, so a test can check the order in which they
        // arrive.
        slider->addEventListener([this](engine::Ref*, Slider::EventType type) { journal.push_back(eventName(type)); });
        slider->addWidgetEventListener([this](engine::Ref*, int code) { journal.push_back("widget " + std::to_string(code)); });
        slider->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType type) {
            journal.push_back("touch " + std::to_string(static_cast<int>(type)));
        });
        slider->addClickEventListener([this](engine::Ref*) { journal.push_back("click"); });
        finger = std::make_unique<engine::Touch>();
    }

    // A visit fits the bar and the progress bar to the slider: bar length = width.
    void fit() { slider->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); }

    // x counts from the slider's left edge at 100. The y is written as 640 − 110 so that it lands
    // at 110, midway up the bar's 100 to 120. Reusing one Touch with id 0 makes successive calls
    // one finger's gesture.
    void touch(engine::EventTouch::EventCode code, float x)
    {
        finger->setTouchInfo(0, 100.0f + x, 640.0f - 110.0f);
        engine::EventTouch event;
        event.setEventCode(code);
        event.setTouches({finger.get()});
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    engine::Scene* scene = nullptr;
    Slider* slider = nullptr;
    Journal journal;
    std::unique_ptr<engine::Touch> finger;
};

TEST_F(Sliders, SetPercentClampsAndFiresOncePerChange)
{
    // The percent-to-position numbers below assume a 200 bar; the failure message prints both
    // widths to show whether fit() resized the bar.
    ASSERT_FLOAT_EQ(slider->getBarLength(), 200.0f) << slider->getContentSize().width << " bar "
                                                     << slider->getBarRenderer()->getContentSize().width;
    struct Case
    {
        int request;
        int stored;
        Journal events;
    };
    // The cases share one slider, so the second 150 meets the 100 already stored and fires
    // nothing; each real change fires the slider event, then widget code 0.
    const Case cases[] = {
        {150, 100, {"percent", "widget 0"}},
        {150, 100, {}},
        {-5, 0, {"percent", "widget 0"}},
        {30, 30, {"percent", "widget 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        journal.clear();
        slider->setPercent(c.request);
        EXPECT_EQ(slider->getPercent(), c.stored);
        EXPECT_EQ(journal, c.events);
    }
    // 30 % of the 200 bar puts the ball at x 60, and the progress image keeps 60 of its width.
    EXPECT_FLOAT_EQ(slider->getSlidBallRenderer()->getPositionX(), 60.0f);
    EXPECT_FLOAT_EQ(slider->getProgressBarRenderer()->getTextureRect().size.width, 60.0f)
        << "the progress image is cropped from the right";
}

TEST_F(Sliders, TouchesTruncateAndReleaseFiresAfterClick)
{
    using Code = engine::EventTouch::EventCode;
    struct Case
    {
        const char* name;
        std::vector<std::pair<Code, float>> touches;
        int percent;
        Journal events;
    };
    // Case one: 199.9 / 200 × 100 = 99.95, stored as 99; the percent events come before "down",
    // and on release the click comes before "up". Case two: 50.5 gives 25.25, so 25, the current
    // value, and the press only fires "down"; 51 still gives 25, 250 gives 125, clamped to 100,
    // and a cancel fires no click.
    const Case cases[] = {
        {"press at 199.9 truncates to 99",
         {{Code::BEGAN, 199.9f}, {Code::ENDED, 199.9f}},
         99,
         {"touch 0", "percent", "widget 0", "down", "widget 0", "touch 2", "click", "up", "widget 0"}},
        {"press at the current value only presses; drag past the end gives 100",
         {{Code::BEGAN, 50.5f}, {Code::MOVED, 51.0f}, {Code::MOVED, 250.0f}, {Code::CANCELLED, 250.0f}},
         100,
         {"touch 0", "down", "widget 0", "percent", "widget 0", "touch 3", "cancel", "widget 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from 25 with the reset's events cleared; 25 is what the 50.5 press maps
        // to.
        slider->setPercent(25);
        journal.clear();
        for (const auto& [code, x] : c.touches) {
            touch(code, x);
        }
        EXPECT_EQ(slider->getPercent(), c.percent);
        EXPECT_EQ(journal, c.events);
    }
}

// With content adaptation off and nine-slice on, the 0-wide content gives a bar length of 0; the
// press still fires "down", but neither it nor the move changes the stored 40.
TEST_F(Sliders, ZeroLengthBarLeavesThePercentUnchanged)
{
    slider->setPercent(40);
    slider->ignoreContentAdaptWithSize(false);
    slider->setScale9Enabled(true);
    slider->setContentSize(Size(0.0f, 20.0f));
    fit();
    ASSERT_FLOAT_EQ(slider->getBarLength(), 0.0f);
    journal.clear();
    touch(engine::EventTouch::EventCode::BEGAN, 0.0f); // on the ball
    touch(engine::EventTouch::EventCode::MOVED, 3.0f);
    EXPECT_EQ(slider->getPercent(), 40);
    EXPECT_EQ(journal, (Journal{"touch 0", "down", "widget 0"}));
    slider->setContentSize(Size(200.0f, 20.0f));
    slider->setScale9Enabled(false);
    EXPECT_FALSE(slider->isIgnoreContentAdaptWithSize()) << "restores the flag held before nine-slice";
}

} // namespace
