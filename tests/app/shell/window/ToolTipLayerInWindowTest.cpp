// The help overlay drawn into the window: the screen darkened everywhere but in an ellipse and a rectangle cut
// over the controls, a bubble beside them, and the screen clear again after one tap.
#include "app/shell/ToolTipLayer.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/platform/FileUtils.h"

#include "engine/ui/window/UiWindowStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Vec2;
using uitest::Pixel;

// Writes a flat green 60 × 30 bubble picture into a temporary home added to the search paths, and
// sends touches straight to the director's dispatcher.
class ToolTipLayerInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        testsupport::PngPicture picture;
        picture.width = 60;
        picture.height = 30;
        // 60 × 30 = 1800 pixels of three bytes, 5400 bytes in all.
        for (int i = 0; i < 60 * 30; ++i) {
            picture.pixels.insert(picture.pixels.end(), {static_cast<unsigned char>(bubble.r),
                                                   static_cast<unsigned char>(bubble.g),
                                                   static_cast<unsigned char>(bubble.b)});
        }
        const testsupport::Bytes png = testsupport::makePng(picture);
        home.writeFile("bubble.png", std::string(png.begin(), png.end()));
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(home.path(), true);
    }

    void TearDown() override
    {
        UiWindowStage::TearDown();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    void touch(engine::EventTouch::EventCode code, Vec2 point)
    {
        // Touch y counts down from the top, so it is flipped: a point at y 250 becomes kHeight −
        // 250.
        finger.setTouchInfo(0, point.x, static_cast<float>(uitest::kHeight) - point.y);
        engine::EventTouch event;
        event.setEventCode(code);
        // One finger with id 0 is reused, so a BEGAN and an ENDED form a single tap.
        event.setTouches({&finger});
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // Must match the LayerColor added in the test, so holes can be checked against it.
    const Pixel screen{200, 100, 50, 255};
    const Pixel bubble{40, 200, 90, 255};
    qelt::test::TempHome home;
    std::vector<std::string> savedSearchPaths;
    // A member, so the touch outlives each event that points at it.
    engine::Touch finger;
};

TEST_F(ToolTipLayerInWindow, DarkensAllButTheHolesAndGoesAtTheFirstTap)
{
    scene->addChild(engine::LayerColor::create(engine::Color4B(200, 100, 50, 255)), 0);
    ToolTipLayer* layer = ToolTipLayer::create();
    ASSERT_NE(nullptr, layer);
    // Rectangle hole from (100, 100) to (300, 200), with the bubble placed at (700, 500) and a
    // zero offset.
    layer->addTooltipImage("bubble.png", ToolTipLayer::kHoleRectangle, Rect(100, 100, 200, 100), Vec2(700, 500),
                           Vec2::ZERO);
    // An ellipse hole filling the rectangle from (500, 200) to (700, 300), with no node of its
    // own.
    layer->addTooltipNode(nullptr, ToolTipLayer::kHoleEllipse, Rect(500, 200, 200, 100));
    scene->addChild(layer, 99);
    step();
    const uitest::Capture shown = step();
    saveIfAsked(shown, "tooltips_shown");

    // (25, 25, 25) at alpha 217 over the screen colour.
    const auto dim = [](int c) { return static_cast<int>(25.0f * 217.0f / 255.0f + c * 38.0f / 255.0f + 0.5f); };
    // dim(200) = 21.27 + 29.80 + 0.5 → 51, dim(100) → 36 and dim(50) → 29.
    const Pixel dimmed{dim(200), dim(100), dim(50), 255};
    // (505, 205) and (695, 295) lie inside the ellipse's rectangle but outside the ellipse, so
    // they stay dimmed, while the tips at 503 and 297 are still inside.
    const PixelCase cases[] = {
        {"far corner", 10, 10, dimmed},
        {"inside the rectangle", 110, 110, screen},
        {"rectangle's far corner", 295, 195, screen},
        {"just right of the rectangle", 305, 150, dimmed},
        {"just above the rectangle", 200, 205, dimmed},
        {"ellipse centre", 600, 250, screen},
        {"ellipse's left tip", 503, 250, screen},
        {"ellipse's top", 600, 297, screen},
        {"rectangle corner outside the ellipse", 505, 205, dimmed},
        {"rectangle corner outside the ellipse, top right", 695, 295, dimmed},
        {"bubble", 730, 515, bubble},
        {"beside the bubble", 765, 515, dimmed},
    };
    expectPixels(shown, cases, std::size(cases), 3);

    // A tap at the ellipse centre, inside a hole, still removes the overlay.
    touch(engine::EventTouch::EventCode::BEGAN, Vec2(600, 250));
    touch(engine::EventTouch::EventCode::ENDED, Vec2(600, 250));
    // Two steps let the removal reach the drawn frame before the capture.
    step();
    const uitest::Capture gone = step();
    saveIfAsked(gone, "tooltips_gone");
    const PixelCase clear[] = {
        {"far corner", 10, 10, screen},
        {"where the bubble was", 730, 515, screen},
    };
    expectPixels(gone, clear, std::size(clear), 2);
}

} // namespace
