// The page indicator: dots centred on its origin along its direction, the selection sprite over the current page's
// dot, and what a page count of zero leaves.
#include "engine/scene/Sprite.h"
#include "engine/ui/PageViewIndicator.h"

#include "engine/ui/UiExpect.h"
#include "engine/ui/WidgetStage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::ui::PageViewIndicator;
using engine::ui::ScrollView;
using uitest::Size;
using uitest::Vec2;

// Each test gets a new indicator, created and added to the stage's scene after the base set-up,
// before any page count is set.
class PageViewIndicatorStage : public uitest::WidgetStage
{
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        indicator = PageViewIndicator::create();
        // An assert in SetUp ends the test if creation fails, so the test bodies use the indicator
        // without checking it.
        ASSERT_NE(nullptr, indicator);
        scene->addChild(indicator);
    }

    // Positions keep the order of getDots, so entry i is compared against page i's expected dot.
    std::vector<Vec2> dotPositions() const
    {
        std::vector<Vec2> positions;
        for (engine::Sprite* dot : indicator->getDots()) {
            positions.push_back(dot->getPosition());
        }
        return positions;
    }

    PageViewIndicator* indicator = nullptr;
};

TEST_F(PageViewIndicatorStage, DotsSitAboutTheOriginAlongTheDirection)
{
    struct Case {
        ScrollView::Direction direction;
        std::vector<Vec2> expected;
    };
    // Dots are spaced 55 apart and centred on the origin, so three dots fall at -55, 0 and 55
    // along the direction. Horizontal dots run left to right at y 16, and vertical dots run top to
    // bottom at x 16, so dot 0 is the highest.
    const Case cases[] = {
        {ScrollView::Direction::HORIZONTAL, {Vec2(-55.0f, 16.0f), Vec2(0.0f, 16.0f), Vec2(55.0f, 16.0f)}},
        {ScrollView::Direction::VERTICAL, {Vec2(16.0f, 55.0f), Vec2(16.0f, 0.0f), Vec2(16.0f, -55.0f)}},
    };
    EXPECT_FALSE(indicator->getSelectionSprite()->isVisible());
    indicator->setPageCount(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        indicator->setDirection(c.direction);
        const std::vector<Vec2> positions = dotPositions();
        ASSERT_EQ(3u, positions.size());
        // The dot size stays 32 × 32 whichever direction is set.
        EXPECT_SIZE(Size(32.0f, 32.0f), indicator->getDots()[0]->getContentSize());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_VEC2(c.expected[i], positions[i]);
        }
    }
    // A scale of 2 draws bigger dots at the same places.
    indicator->setDotScale(2.0f);
    // The loop ends on the vertical case, so dot 2 is the bottom one at (16, -55).
    EXPECT_VEC2(Vec2(16.0f, -55.0f), indicator->getDots()[2]->getPosition());
    EXPECT_FLOAT_EQ(2.0f, indicator->getDots()[2]->getScale());
}

TEST_F(PageViewIndicatorStage, SelectionCoversOneDotAndIgnoresIndexesOutside)
{
    indicator->setPageCount(3);
    engine::Sprite* selection = indicator->getSelectionSprite();
    EXPECT_TRUE(selection->isVisible());
    indicator->selectPage(2);
    EXPECT_VEC2(Vec2(55.0f, 16.0f), selection->getPosition());
    EXPECT_FALSE(indicator->getDots()[2]->isVisible());
    // With three pages the valid range is 0 to 2. The indexes -1 and 3 fall just outside it, and
    // each must leave the selection over dot 2.
    for (int64_t outside : {-1, 3}) {
        indicator->selectPage(outside);
        EXPECT_VEC2(Vec2(55.0f, 16.0f), selection->getPosition());
    }
    indicator->selectPage(0);
    EXPECT_TRUE(indicator->getDots()[2]->isVisible());
    EXPECT_FALSE(indicator->getDots()[0]->isVisible());

    // Dot colour and opacity leave the selection sprite alone.
    selection->setColor(engine::Color3B(100, 100, 255));
    // The selection colour set just above must survive the dot colour change, which the red
    // channel check below confirms.
    indicator->setDotColor(engine::Color3B(10, 20, 30));
    indicator->setDotOpacity(200);
    EXPECT_EQ(200, indicator->getDots()[1]->getOpacity());
    EXPECT_EQ(100, selection->getColor().r);
    EXPECT_EQ(255, selection->getOpacity());

    // Growing lays all the dots out again; a count of 0 removes them and hides the selection.
    indicator->setPageCount(5);
    // Five dots centred on the origin put dot 0 at -2 × 55 = -110.
    EXPECT_VEC2(Vec2(-110.0f, 16.0f), indicator->getDots()[0]->getPosition());
    // A dot added by the new count takes the colour set earlier, with red 10.
    EXPECT_EQ(10, indicator->getDots()[4]->getColor().r);
    indicator->setPageCount(0);
    EXPECT_TRUE(indicator->getDots().empty());
    EXPECT_FALSE(selection->isVisible());
    // The dots are taken out of the protected children, not only out of getDots.
    EXPECT_EQ(1u, indicator->getProtectedChildren().size());
}

} // namespace
