// The connection popover: caption and panel sized by the screen layout, every touch taken while shown, keys passed.
#include "app/shell/ConnectionPopoverLayer.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

#include "app/shell/ShellStage.h"

namespace {

using shelltest::Size;
using shelltest::Vec2;

// The fixture adds nothing; the scene, the director and tap all come from ShellStage.
class Popover : public shelltest::ShellStage
{
};

TEST_F(Popover, CaptionAndPanelFollowTheLayoutAndTheScreenCentre)
{
    ConnectionPopoverLayer* popover = ConnectionPopoverLayer::create();
    ASSERT_NE(nullptr, popover);
    // The popover is added at z-order 99, the same order the touch test below uses.
    scene->addChild(popover, 99);
    EXPECT_FLOAT_EQ(24.0f, popover->getPadding());
    ASSERT_NE(nullptr, popover->getCaptionLabel());
    EXPECT_EQ("Connecting to Accessory", popover->getCaptionLabel()->getString());
    EXPECT_FLOAT_EQ(24.0f, popover->getCaptionLabel()->getTTFConfig().fontSize);
    const Size caption = popover->getCaptionLabel()->getContentSize();
    ASSERT_NE(nullptr, popover->getBackground());
    // The panel is the caption plus the 24-point padding in each dimension, and it is centred on
    // the 960 by 640 screen.
    EXPECT_FLOAT_EQ(caption.width + 24.0f, popover->getBackground()->getContentSize().width);
    EXPECT_FLOAT_EQ(caption.height + 24.0f, popover->getBackground()->getContentSize().height);
    EXPECT_FLOAT_EQ(480.0f, popover->getBackground()->getPositionX());
    EXPECT_FLOAT_EQ(320.0f, popover->getBackground()->getPositionY());
    EXPECT_FLOAT_EQ(480.0f, popover->getCaptionLabel()->getPositionX());
}

TEST_F(Popover, TakesEveryTouchWhileShownAndLetsKeysPass)
{
    auto* below = engine::ui::Button::create();
    below->ignoreContentAdaptWithSize(false);
    below->setContentSize(Size(960.0f, 640.0f));
    below->setAnchorPoint(Vec2::ZERO);
    int clicks = 0;
    below->addClickEventListener([&clicks](engine::Ref*) { ++clicks; });
    // The button sits at z-order 70, below the popover's 99, and covers the screen, so any touch
    // the popover lets through would click it.
    scene->addChild(below, 70);
    int keys = 0;
    auto* keyListener = engine::EventListenerKeyboard::create();
    keyListener->onKeyPressed = [&keys](engine::EventKeyboard::KeyCode, engine::Event*) { ++keys; };
    // The key listener is attached to the button, so a key that reaches it shows that the popover
    // does not take keyboard events.
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyListener, below);

    ConnectionPopoverLayer* popover = ConnectionPopoverLayer::create();
    popover->retain();
    scene->addChild(popover, 99);
    // A frame is run before tapping, because touches go to what the last frame drew.
    director->mainLoop();
    // The points include two corners and a spot near the top left, all outside the small centred
    // panel, so the whole screen is shown to be blocked.
    const Vec2 points[] = {{1.0f, 1.0f}, {480.0f, 320.0f}, {959.0f, 639.0f}, {20.0f, 600.0f}};
    for (const Vec2& point : points) {
        SCOPED_TRACE(testing::Message() << point.x << ", " << point.y);
        tap(point);
        EXPECT_EQ(0, clicks);
    }
    engine::EventKeyboard key(engine::EventKeyboard::KeyCode::KEY_SPACE, true);
    director->getEventDispatcher()->dispatchEvent(&key);
    EXPECT_EQ(1, keys);

    // Hidden: the screen answers again, and showing it again takes the touches again.
    popover->removeFromParent();
    director->mainLoop();
    tap(Vec2(480.0f, 320.0f));
    EXPECT_EQ(1, clicks);
    // The same retained popover is added again at 99, and after one frame it takes the centre tap
    // once more.
    scene->addChild(popover, 99);
    director->mainLoop();
    tap(Vec2(480.0f, 320.0f));
    EXPECT_EQ(1, clicks);
    popover->removeFromParent();
    popover->release();
}

} // namespace
