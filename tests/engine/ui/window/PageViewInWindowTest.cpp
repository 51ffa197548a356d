// A page view of three coloured pages with its dots in the real window, dragged by real X mouse events: the drag
// brings the second page to the middle and the selection dot moves over the second dot.
#include "engine/ui/PageView.h"
#include "engine/ui/PageViewIndicator.h"

#include "engine/ui/window/XInputWindowStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::PageView;
using uitest::Pixel;

using uitest::runCommand;

class PageViewInWindow : public uitest::XInputWindowStage
{
};

TEST_F(PageViewInWindow, DragShowsTheSecondPageAndMovesTheSelectionDot)
{
    const Pixel red{220, 40, 40, 255};
    const Pixel green{40, 160, 60, 255};
    const Pixel blue{40, 80, 230, 255};
    const Pixel selected{100, 100, 255, 255};
    // A 300 × 200 view at (100, 100); its dots sit 20 points above its bottom, centred: (195, 250, 305) × 136.
    PageView* view = PageView::create();
    ASSERT_NE(nullptr, view);
    view->setContentSize(Size(300.0f, 200.0f));
    view->setAnchorPoint(Vec2::ZERO);
    view->setPosition(Vec2(100.0f, 100.0f));
    for (const Pixel& colour : {red, green, blue}) {
        Layout* page = Layout::create();
        page->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        page->setBackGroundColor(engine::Color3B(static_cast<uint8_t>(colour.r), static_cast<uint8_t>(colour.g),
                                                 static_cast<uint8_t>(colour.b)));
        view->addPage(page);
    }
    view->setIndicatorEnabled(true);
    bool released = false;
    view->addTouchEventListener([&released](engine::Ref*, engine::ui::Widget::TouchEventType type) {
        if (type == engine::ui::Widget::TouchEventType::ENDED || type == engine::ui::Widget::TouchEventType::CANCELLED) {
            released = true;
        }
    });
    scene->addChild(view);
    step();

    const uitest::Capture before = step();
    saveIfAsked(before, "page_view_before");
    const PixelCase first[] = {
        {"first page", 250, 250, red},
        {"selection over the first dot", 195, 136, selected},
        {"beside the view", 90, 200, kClear},
    };
    expectPixels(before, first, std::size(first), 6);

    // A real drag of 200 points to the left: the second page is nearer the middle, whether it snaps or turns.
    runCommand("xdotool " + at(350, 200) + " mousedown 1 " + at(300, 200) + " " + at(250, 200) + " " + at(200, 200) + " " +
        at(150, 200) + " mouseup 1");
    ASSERT_TRUE(pumpUntil([&] { return released; })) << "the drag never ended";
    ASSERT_TRUE(pumpUntil([&] { return std::fabs(view->getInnerContainerPosition().x + 300.0f) < 0.5f; }))
        << "the second page never came to rest; the container is at " << view->getInnerContainerPosition().x;
    step();
    EXPECT_EQ(1, view->getCurrentPageIndex());
    const uitest::Capture after = step();
    saveIfAsked(after, "page_view_second_page");
    const PixelCase second[] = {
        {"second page, left", 110, 250, green},
        {"second page, right", 390, 250, green},
        {"selection over the second dot", 250, 136, selected},
        {"beside the view", 410, 200, kClear},
    };
    expectPixels(after, second, std::size(second), 6);
    // The first dot shows again, white and faint over the page.
    const Pixel dot = atPoint(after, 195, 136);
    EXPECT_GT(dot.r, green.r + 40);
    EXPECT_GT(dot.b, green.b + 40);
}

} // namespace
