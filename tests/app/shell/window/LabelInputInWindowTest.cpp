// The text-entry pop-up drawn into the window over the dimmed screen: the caption, the white edit box that fills the
// rest of the row, and the label's text in black inside it.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuController.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include "engine/ui/window/UiWindowStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Vec2;
using uitest::Pixel;

class LabelInputInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
        step();
        MenuController::getInstance()->setParentNode(scene);
    }

    void TearDown() override
    {
        MenuController::removeAllMenus();
        MenuController::getInstance()->setParentNode(nullptr);
        UiWindowStage::TearDown();
        ScopeState::getInstance()->screenLayout = savedLayout;
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }


    // Pixels of the rectangle for which the test holds.
    static int count(const uitest::Capture& frame, const Rect& area, const std::function<bool(const Pixel&)>& test)
    {
        int n = 0;
        for (int y = static_cast<int>(area.getMinY()); y < static_cast<int>(area.getMaxY()); ++y) {
            for (int x = static_cast<int>(area.getMinX()); x < static_cast<int>(area.getMaxX()); ++x) {
                n += test(atPoint(frame, x, y)) ? 1 : 0;
            }
        }
        return n;
    }

    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
};

TEST_F(LabelInputInWindow, CaptionAndTheLabelInItsBox)
{
    LabelInputMenu* menu = LabelInputMenu::create();
    ASSERT_NE(menu, nullptr);
    MenuController::getInstance()->addMenu(menu, Rect(300.0f, 0.0f, 75.0f, 75.0f), false);
    menu->setTitle("LABEL:");
    menu->setText("PROBE 1");
    menu->setPlaceholder("CH A");
    for (int i = 0; i < 4; ++i) {
        step(0.2f);
    }
    const uitest::Capture shown = step(0.1f);
    saveIfAsked(shown, "label_input_shown");

    const Rect panel = onScreen(menu);
    const Rect caption = onScreen(menu->getCaption());
    const Rect box = onScreen(menu->getEditBox());
    // The box fills the row beside the caption, 10 short of the panel's inner right edge.
    EXPECT_NEAR(box.getMaxX(), panel.getMaxX() - 5.0f - 10.0f, 0.5f);
    EXPECT_NEAR(caption.getMaxX() + 2.5f, box.getMinX(), 0.5f);
    EXPECT_FLOAT_EQ(box.size.height, 16.0f + 15.0f);

    // The menus stand in the dimming layer, whose opacity (217) they share: the white box shows a light grey.
    const auto white = [](const Pixel& p) { return p.r > 210 && p.g > 210 && p.b > 210; };
    const auto black = [](const Pixel& p) { return p.r < 60 && p.g < 60 && p.b < 60; };
    // The background of the box, right of the text.
    const Rect free(box.getMaxX() - 40.0f, box.getMinY() + 6.0f, 30.0f, box.size.height - 12.0f);
    EXPECT_EQ(count(shown, free, white), static_cast<int>(free.size.width) * static_cast<int>(free.size.height));
    // "PROBE 1" in black at the left of the box; the grey placeholder is not shown beside a text.
    const Rect text(box.getMinX() + 4.0f, box.getMinY() + 4.0f, 70.0f, box.size.height - 8.0f);
    EXPECT_GT(count(shown, text, black), 60);
    EXPECT_EQ(count(shown, text, [](const Pixel& p) { return p.r > 150 && p.r < 180 && p.g > 150 && p.g < 180; }), 0);
    // The caption in light letters on the dark panel.
    EXPECT_GT(count(shown, caption, [](const Pixel& p) { return p.r > 180; }), 40);
}

} // namespace
