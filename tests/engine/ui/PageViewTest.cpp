// The page view: pages sized to the view, the page-turn rule at 500 points per second timed by the scroll view's
// injected clock, clamping at the first and last page, one TURNING report per turn, and the indicator it drives.
#include "engine/scene/Sprite.h"
#include "engine/ui/PageView.h"
#include "engine/ui/PageViewIndicator.h"

#include "engine/ui/UiExpect.h"
#include "engine/ui/WidgetStage.h"

#include <gtest/gtest.h>

#include <new>

namespace {

using engine::ui::PageView;
using engine::ui::Widget;
using uitest::Size;
using uitest::Vec2;

class ProbePageView : public PageView
{
public:
    static ProbePageView* make()
    {
        auto* view = new (std::nothrow) ProbePageView();
        view->init();
        view->autorelease();
        return view;
    }
    bool autoScrolling() const { return _autoScrolling; }
    float autoScrollTime() const { return _autoScrollTotalTime; }
};

Widget* makePage()
{
    auto* page = Widget::create();
    page->ignoreContentAdaptWithSize(false);
    page->setAnchorPoint(Vec2::ZERO);
    page->setContentSize(Size(10.0f, 10.0f));
    return page;
}

// A 300 × 200 page view at (100, 100) with three pages; its page turns are counted.
class PageViewStage : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        view = ProbePageView::make();
        view->setClock([this] { return now; });
        view->setAnchorPoint(Vec2::ZERO);
        view->setPosition(Vec2(100.0f, 100.0f));
        view->setContentSize(Size(300.0f, 200.0f));
        for (int i = 0; i < 3; ++i) {
            view->addPage(makePage());
        }
        view->addEventListener([this](engine::Ref* sender, PageView::EventType type) {
            EXPECT_EQ(view, sender);
            EXPECT_EQ(PageView::EventType::TURNING, type);
            ++turnings;
        });
        scene->addChild(view);
    }

    // A horizontal finger move of dx points in the given milliseconds, then the frames until the view rests.
    void swipe(float dx, int64_t milliseconds)
    {
        now = 0;
        press(Vec2(250.0f, 200.0f));
        now = milliseconds;
        move(Vec2(250.0f + dx, 200.0f));
        release(Vec2(250.0f + dx, 200.0f));
        runFrames();
    }

    void runFrames()
    {
        for (int i = 0; i < 2000 && view->autoScrolling(); ++i) {
            view->update(1.0f / 60.0f);
        }
    }

    // Where the page's centre is in the view.
    Vec2 centreOf(int64_t index)
    {
        Widget* page = view->getItem(index);
        return view->getInnerContainerPosition() + page->getPosition() + Vec2(150.0f, 100.0f);
    }

    ProbePageView* view = nullptr;
    int64_t now = 0;
    int turnings = 0;
};

TEST_F(PageViewStage, NewPageViewIsHorizontalCentredAndSizesItsPages)
{
    EXPECT_EQ(PageView::Direction::HORIZONTAL, view->getDirection());
    EXPECT_EQ(PageView::MagneticType::CENTER, view->getMagneticType());
    EXPECT_FALSE(view->isScrollBarEnabled());
    EXPECT_EQ("PageView", view->getDescription());
    EXPECT_SIZE(Size(300.0f, 200.0f), view->getItem(2)->getContentSize());
    EXPECT_VEC2(Vec2(0.5f, 0.1f), view->getIndicatorPositionRatio());
    view->setDirection(PageView::Direction::VERTICAL);
    EXPECT_VEC2(Vec2(0.1f, 0.5f), view->getIndicatorPositionRatio());

    // Without an indicator the setters do nothing and the getters give the defaults.
    view->setIndicatorSpacing(40.0f);
    EXPECT_FLOAT_EQ(23.0f, view->getIndicatorSpacing());
    EXPECT_EQ(76, view->getIndicatorDotOpacity());
    EXPECT_VEC2(Vec2::ZERO, view->getIndicatorPosition());
}

TEST_F(PageViewStage, ScrollToPageWithoutAValidTimeTakesTheScrollDuration)
{
    view->setScrollDuration(0.25f);
    view->scrollToPage(2, -1.0f);
    ASSERT_TRUE(view->autoScrolling());
    EXPECT_FLOAT_EQ(0.25f, view->autoScrollTime());
    runFrames();
    EXPECT_EQ(2, view->getCurrentPageIndex());
    EXPECT_VEC2(Vec2(150.0f, 100.0f), centreOf(2));
}

struct TurnCase {
    const char* what;
    int64_t start;
    float dx;
    int64_t expected;
    int turnings;
};

// Test listings name a case by what it does, not by its bytes.
void PrintTo(const TurnCase& c, std::ostream* out)
{
    *out << c.what;
}

class PageTurns : public PageViewStage, public testing::WithParamInterface<TurnCase>
{
};

TEST_P(PageTurns, FastReleasesTurnOnePageWithinTheEnds)
{
    const TurnCase& c = GetParam();
    view->setCurrentPageIndex(c.start);
    EXPECT_EQ(c.start, view->getCurrentPageIndex());
    swipe(c.dx, 100);
    EXPECT_EQ(c.expected, view->getCurrentPageIndex());
    EXPECT_VEC2(Vec2(150.0f, 100.0f), centreOf(c.expected));
    EXPECT_EQ(c.turnings, turnings);
    // Nothing more is reported once the view rests.
    runFrames();
    view->update(1.0f);
    EXPECT_EQ(c.turnings, turnings);
}

// 49.9 or 50.1 points in 100 ms: 499 or 501 points per second.
INSTANTIATE_TEST_SUITE_P(, PageTurns,
                         testing::Values(TurnCase{"499 to the left snaps back", 0, -49.9f, 0, 0},
                                         TurnCase{"501 to the left turns to the next", 0, -50.1f, 1, 1},
                                         TurnCase{"501 to the right turns to the previous", 1, 50.1f, 0, 1},
                                         TurnCase{"499 to the right snaps back", 1, 49.9f, 1, 0},
                                         TurnCase{"before the first page", 0, 50.1f, 0, 0},
                                         TurnCase{"after the last page", 2, -50.1f, 2, 0}),
                         [](const testing::TestParamInfo<TurnCase>& info) { return std::to_string(info.index); });

TEST_F(PageViewStage, EachTurnIsReportedOnceAndTheIndicatorFollows)
{
    view->setIndicatorEnabled(true);
    engine::ui::PageViewIndicator* indicator = view->getIndicator();
    ASSERT_NE(nullptr, indicator);
    EXPECT_VEC2(Vec2(150.0f, 20.0f), indicator->getPosition());
    ASSERT_EQ(3u, indicator->getDots().size());
    EXPECT_EQ(100, view->getIndicatorSelectedDotColor().r);
    view->setIndicatorSpacing(40.0f);
    EXPECT_FLOAT_EQ(40.0f, view->getIndicatorSpacing());

    swipe(-60.0f, 100);
    swipe(-60.0f, 100);
    EXPECT_EQ(2, turnings);
    EXPECT_EQ(2, view->getCurrentPageIndex());
    EXPECT_VEC2(indicator->getDots()[2]->getPosition(), indicator->getSelectionSprite()->getPosition());
    EXPECT_FALSE(indicator->getDots()[2]->isVisible());

    view->removePageAtIndex(0);
    EXPECT_EQ(2u, indicator->getDots().size());
    view->setIndicatorEnabled(false);
    EXPECT_EQ(nullptr, view->getIndicator());
}

} // namespace
