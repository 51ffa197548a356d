// The alert and the connection popover drawn with the application's own pictures, as a user sees them: every
// picture they name is in the bundle, the panels are opaque and framed, and the buttons stand out from the panel.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/shell/AlertViewLayer.h"
#include "app/shell/ConnectionPopoverLayer.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

#include "engine/ui/window/UiWindowStage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Vec2;
using uitest::Pixel;

const std::string kPictures = qelt::test::sourcePath("resources/res");

// Adds the real resource folder to the search paths, forces layout 3, and puts a grey layer behind
// everything; TearDown restores the layout and paths.
class DialogPicturesInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        // The resource folder must be searchable before any dialog is created, or its pictures
        // fail to load.
        engine::FileUtils::getInstance()->addSearchPath(kPictures, true);
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
        // A grey screen behind, so the dimming and the panels' edges show.
        scene->addChild(engine::LayerColor::create(engine::Color4B(90, 90, 90, 255)), 0);
    }

    void TearDown() override
    {
        UiWindowStage::TearDown();
        ScopeState::getInstance()->screenLayout = savedLayout;
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }


    // How far a pixel stands from another, by its brightest channel difference.
    static int contrast(const Pixel& a, const Pixel& b) { return uitest::distance(a, b); }

    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
};

TEST_F(DialogPicturesInWindow, EveryPictureTheDialogsNameIsInTheBundle)
{
    // The files are checked on disk directly, so this test does not rely on the search paths.
    for (const char* name : {"AlertViewBackground.png", "AlertViewSpotlight.png", "ButtonUnselected.png",
                             "ButtonSelected.png", "AlertButtonUnselected.png", "AlertButtonSelected.png",
                             "ConnectionPopoverBackground.png"}) {
        // Names the picture in any failure, so a missing file can be told apart from the others.
        SCOPED_TRACE(name);
        // is_regular_file is false for a missing path and for a directory.
        EXPECT_TRUE(std::filesystem::is_regular_file(kPictures + "/" + name));
    }
}

TEST_F(DialogPicturesInWindow, AlertShowsAFramedPanelWithItsButtons)
{
    step();
    // With "Cancel" given, a cancel button appears as well, found below by tag -1.
    AlertViewLayer* alert = AlertViewLayer::create("Accessory Disconnected", "Qelt will enter demo mode.", "Cancel",
                                                   {"Tooltips", "Online Store", "OK"});
    ASSERT_NE(nullptr, alert);
    alert->show();
    for (int i = 0; i < 3; ++i) {
        step(0.2f);
    }
    const uitest::Capture shown = step(0.2f);
    saveIfAsked(shown, "alert_with_pictures");

    engine::Node* panel = alert->getChildByTag(AlertViewLayer::kBackgroundTag);
    engine::Node* content = alert->getChildByTag(AlertViewLayer::kContentTag);
    ASSERT_NE(nullptr, panel);
    ASSERT_NE(nullptr, content);
    const Rect box = onScreen(panel);
    engine::ui::Button* cancel = nullptr;
    engine::ui::Button* ok = nullptr;
    for (engine::Node* child : content->getChildren()) {
        // Tag -1 is assigned to cancel and tag 2 to ok; any other tag assigns the button to
        // itself, which changes nothing.
        if (auto* button = dynamic_cast<engine::ui::Button*>(child)) {
            (button->getTag() == -1 ? cancel : button->getTag() == 2 ? ok : button) = button;
        }
    }
    ASSERT_NE(nullptr, cancel);
    ASSERT_NE(nullptr, ok);

    // The dimmed screen outside, the panel's dark face inside its frame, the buttons on it.
    const Pixel dimmed = atPoint(shown, 20, 20);
    // The face is read 8 points inside the panel's left edge at mid height, and the frame right on
    // that edge.
    const Pixel face = atPoint(shown, static_cast<int>(box.origin.x + 8), static_cast<int>(box.getMidY()));
    const Pixel frame = atPoint(shown, static_cast<int>(box.origin.x), static_cast<int>(box.getMidY()));
    const Rect okBox = onScreen(ok);
    const Rect cancelBox = onScreen(cancel);
    // Each button is read 12 points in from its left edge at mid height.
    const Pixel okFace = atPoint(shown, static_cast<int>(okBox.origin.x + 12), static_cast<int>(okBox.getMidY()));
    const Pixel cancelFace =
        atPoint(shown, static_cast<int>(cancelBox.origin.x + 12), static_cast<int>(cancelBox.getMidY()));
    // The grey 90 behind is dimmed to about 45.
    EXPECT_LE(contrast(dimmed, Pixel{45, 45, 45, 255}), 3) << dimmed;
    EXPECT_LE(contrast(face, Pixel{34, 36, 42, 255}), 4) << face;
    // A difference of at least 30 between edge and face shows that the panel has a visible frame.
    EXPECT_GE(contrast(frame, face), 30) << frame << " against " << face;
    // OK shows the blue picture and cancel the dark grey one, both within 4 per channel.
    EXPECT_LE(contrast(okFace, Pixel{0, 122, 204, 255}), 4) << okFace;
    EXPECT_LE(contrast(cancelFace, Pixel{52, 52, 58, 255}), 4) << cancelFace;
}

TEST_F(DialogPicturesInWindow, PopoverShowsAFramedPanelBehindItsCaption)
{
    step();
    ConnectionPopoverLayer* popover = ConnectionPopoverLayer::create();
    ASSERT_NE(nullptr, popover);
    // Z-order 99 puts the popover above the grey layer at 0.
    scene->addChild(popover, 99);
    step();
    const uitest::Capture shown = step();
    saveIfAsked(shown, "popover_with_pictures");

    const Rect box = onScreen(popover->getBackground());
    const Pixel face = atPoint(shown, static_cast<int>(box.origin.x + 5), static_cast<int>(box.getMidY()));
    const Pixel frame = atPoint(shown, static_cast<int>(box.origin.x), static_cast<int>(box.getMidY()));
    EXPECT_LE(contrast(face, Pixel{34, 36, 42, 255}), 4) << face;
    EXPECT_GE(contrast(frame, face), 30) << frame << " against " << face;
    // The corner keeps the grey 90 within 2, so the popover does not dim the screen.
    EXPECT_LE(contrast(atPoint(shown, 20, 20), Pixel{90, 90, 90, 255}), 2);
}

} // namespace
