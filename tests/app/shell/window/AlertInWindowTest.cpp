// The disconnect alert drawn into the window: the dimmed screen, the spotlight, the panel and the three buttons in
// two rows, and the screen clear again once it has been dismissed and faded.
#include "app/acquisition/ScopeState.h"
#include "app/shell/AlertViewLayer.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"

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

// Writes flat single-colour PNGs into a temporary home and adds it to the search paths, so each
// picture the alert loads has a known colour; it also sets the shared screen layout to 3, and
// TearDown restores both.
class AlertInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        image("AlertViewBackground.png", background);
        image("AlertViewSpotlight.png", spotlight);
        // A selected and an unselected picture get one colour, so a sampled button pixel matches
        // in either state.
        image("ButtonUnselected.png", cancelButton);
        image("ButtonSelected.png", cancelButton);
        image("AlertButtonUnselected.png", button);
        image("AlertButtonSelected.png", button);
        // Saved before the home is added, so TearDown can put the list back exactly as other tests
        // expect.
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(home.path(), true);
        // screenLayout lives in a singleton shared by every test, so its value is kept and
        // restored in TearDown.
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
    }

    void TearDown() override
    {
        UiWindowStage::TearDown();
        ScopeState::getInstance()->screenLayout = savedLayout;
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    // A solid 24 × 24 RGB image file.
    void image(const std::string& name, Pixel colour)
    {
        testsupport::PngPicture picture;
        picture.width = 24;
        picture.height = 24;
        // 24 × 24 = 576 pixels of three bytes each, 1728 bytes in all, with no alpha channel.
        for (int i = 0; i < 24 * 24; ++i) {
            picture.pixels.push_back(static_cast<unsigned char>(colour.r));
            picture.pixels.push_back(static_cast<unsigned char>(colour.g));
            picture.pixels.push_back(static_cast<unsigned char>(colour.b));
        }
        // The encoded bytes are copied into a string because writeFile takes the file content as a
        // string.
        const testsupport::Bytes png = testsupport::makePng(picture);
        home.writeFile(name, std::string(png.begin(), png.end()));
    }

    // A button's rectangle on the screen.
    static Rect onScreen(engine::Node* content, int tag)
    {
        // Only direct children of the content node are searched, matching both the Button type and
        // the tag.
        for (engine::Node* child : content->getChildren()) {
            if (dynamic_cast<engine::ui::Button*>(child) != nullptr && child->getTag() == tag) {
                // The bounding box is in the content node's space, so only its origin is converted
                // to world space; the size is taken unchanged.
                const Rect box = child->getBoundingBox();
                const Vec2 origin = content->convertToWorldSpace(box.origin);
                return Rect(origin.x, origin.y, box.size.width, box.size.height);
            }
        }
        // Records a failure but goes on with an empty rectangle, so later checks report their own
        // mismatches.
        ADD_FAILURE() << "no button " << tag;
        return Rect();
    }

    const Pixel background{200, 200, 210, 255};
    const Pixel spotlight{90, 90, 140, 255};
    const Pixel cancelButton{160, 40, 40, 255};
    const Pixel button{40, 110, 200, 255};
    qelt::test::TempHome home;
    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
};

TEST_F(AlertInWindow, DisconnectAlertOverADimmedScreen)
{
    step(); // the scene starts running
    // The empty string gives no cancel button, so the three titles get tags 0, 1 and 2 in order.
    AlertViewLayer* alert = AlertViewLayer::create("Accessory Disconnected", "Qelt will enter demo mode.", "",
                                                   {"Tooltips", "Online Store", "OK"});
    ASSERT_NE(nullptr, alert);
    alert->show();
    ASSERT_NE(nullptr, alert->getParent());
    // Four steps of 0.2 s, 0.8 s in all, let the show animation finish before the capture.
    for (int i = 0; i < 3; ++i) {
        step(0.2f);
    }
    const uitest::Capture shown = step(0.2f);
    saveIfAsked(shown, "alert_shown");

    engine::Node* content = alert->getChildByTag(AlertViewLayer::kContentTag);
    ASSERT_NE(nullptr, content);
    const Rect tooltips = onScreen(content, 0);
    const Rect store = onScreen(content, 1);
    const Rect ok = onScreen(content, 2);
    // Two buttons share the first row; "OK" takes the row below at full width.
    EXPECT_FLOAT_EQ(tooltips.origin.y, store.origin.y);
    // The OK row sits 36 points below the shared first row.
    EXPECT_FLOAT_EQ(tooltips.origin.y - 36.0f, ok.origin.y);
    EXPECT_FLOAT_EQ(354.0f, ok.size.width);

    // Used to sample 4 points below the panel's top edge, measured from the screen centre at y
    // 320.
    const float panelHalfHeight = alert->getChildByTag(AlertViewLayer::kBackgroundTag)->getContentSize().height / 2;
    // Black at alpha 127 over the clear colour (0, 0, 64).
    const Pixel dimmed{0, 0, 32, 255};
    const PixelCase cases[] = {
        {"dimmed corner", 20, 20, dimmed},
        {"spotlight left of the panel", 250, 320, spotlight},
        {"panel's left margin", 295, 320, background},
        {"panel above the title", 480, static_cast<int>(320 + panelHalfHeight - 4), background},
        {"Tooltips, left edge", static_cast<int>(tooltips.origin.x + 3), static_cast<int>(tooltips.getMidY()), button},
        {"Online Store, right edge", static_cast<int>(store.getMaxX() - 3), static_cast<int>(store.getMidY()),
         button},
        {"OK, left edge", static_cast<int>(ok.origin.x + 3), static_cast<int>(ok.getMidY()), button},
        {"gap between the rows", 400, static_cast<int>(ok.getMaxY() + 2), background},
    };
    expectPixels(shown, cases, std::size(cases), 3);

    // Three more 0.2 s steps follow, so the fade has run before the screen is checked for the
    // clear colour.
    alert->dismiss(2);
    step(0.2f);
    step(0.2f);
    const uitest::Capture gone = step(0.2f);
    saveIfAsked(gone, "alert_gone");
    const PixelCase clear[] = {
        {"corner", 20, 20, kClear},
        {"centre", 480, 320, kClear},
    };
    expectPixels(gone, clear, std::size(clear), 2);
}

} // namespace
