// A scroll view in the real window, driven by real X mouse events: a drag moves the content by the distance
// dragged, the wheel moves it by one step a notch, and the frame shows the content moved and cut at the view.
#include "engine/scene/Layer.h"
#include "engine/ui/ScrollView.h"

#include "engine/ui/window/XInputWindowStage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::ScrollView;
using uitest::Pixel;

using uitest::runCommand;

class ScrollViewInWindow : public uitest::XInputWindowStage
{
};

TEST_F(ScrollViewInWindow, DragAndWheelMoveTheContentWithinTheView)
{
    // A view (100, 100, 200 × 300) over content 900 high in three bands, red at the bottom, green, blue on top.
    const Pixel red{220, 40, 40, 255};
    const Pixel green{40, 200, 60, 255};
    const Pixel blue{40, 80, 230, 255};
    ScrollView* view = ScrollView::create();
    ASSERT_NE(nullptr, view);
    view->setDirection(ScrollView::Direction::VERTICAL);
    view->setContentSize(Size(200.0f, 300.0f));
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(Vec2(100.0f, 100.0f));
    view->setClippingEnabled(true);
    view->setBounceEnabled(false);
    view->setInertiaScrollEnabled(false);
    view->setInnerContainerSize(Size(200.0f, 900.0f));
    const Pixel bands[] = {red, green, blue};
    for (int i = 0; i < 3; ++i) {
        auto* band = engine::LayerColor::create(
            engine::Color4B(static_cast<uint8_t>(bands[i].r), static_cast<uint8_t>(bands[i].g),
                            static_cast<uint8_t>(bands[i].b), 255),
            200.0f, 300.0f);
        band->setPosition(Vec2(0.0f, 300.0f * static_cast<float>(i)));
        view->addChild(band);
    }
    bool released = false;
    view->addTouchEventListener([&released](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (type == engine::ui::Widget::TouchEventType::ENDED || type == engine::ui::Widget::TouchEventType::CANCELLED) {
            released = true;
        }
    });
    scene->addChild(view);
    step();

    // The content starts at its top: the blue band fills the view, and nothing shows beyond the view.
    const uitest::Capture before = step();
    saveIfAsked(before, "scroll_view_before");
    EXPECT_FLOAT_EQ(-600.0f, view->getInnerContainerPosition().y);
    const PixelCase atTop[] = {
        {"view, low", 200, 110, blue}, {"view, high", 200, 390, blue},
        {"below the view", 200, 90, kClear}, {"above the view", 200, 410, kClear},
    };
    expectPixels(before, atTop, std::size(atTop));

    // A real drag of 200 points upwards, in steps, lifts the content by as much.
    runCommand("xdotool " + at(200, 150) + " mousedown 1 " + at(200, 200) + " " + at(200, 250) + " " + at(200, 300) + " " +
        at(200, 350) + " mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return released; })) << "the drag never ended";
    EXPECT_NEAR(-400.0f, view->getInnerContainerPosition().y, 0.5f);
    const uitest::Capture dragged = step();
    saveIfAsked(dragged, "scroll_view_dragged");
    // Content 400 to 700 shows now: green in the lower two thirds, blue above y 300.
    const PixelCase afterDrag[] = {
        {"green, low", 200, 110, green},  {"green below the seam", 200, 296, green},
        {"blue above the seam", 200, 304, blue}, {"blue, high", 200, 390, blue},
        {"below the view", 200, 90, kClear}, {"above the view", 200, 410, kClear},
    };
    expectPixels(dragged, afterDrag, std::size(afterDrag));

    // One notch of the wheel down reveals 20 points more of the lower content.
    runCommand("xdotool " + at(200, 250) + " click 5");
    ASSERT_TRUE(pumpUntil([&] { return view->getInnerContainerPosition().y > -399.0f; }))
        << "the wheel never reached the view";
    EXPECT_NEAR(-380.0f, view->getInnerContainerPosition().y, 0.5f);
    const uitest::Capture wheeled = step();
    const PixelCase afterWheel[] = {
        {"green below the lifted seam", 200, 316, green},
        {"blue above the lifted seam", 200, 324, blue},
    };
    expectPixels(wheeled, afterWheel, std::size(afterWheel));
}

} // namespace
