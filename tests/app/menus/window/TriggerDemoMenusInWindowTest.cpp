// The trigger and demo menus and their value pickers drawn into the window: the looks of available and
// unavailable buttons, and the unit signs (the Greek mu of the pickers, the micro sign of the value titles, the
// degree sign) drawn by the bundled font.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/menus/DemoMenu.h"
#include "app/menus/InstrumentMenus.h"
#include "app/menus/TriggerMenu.h"
#include "app/shell/MenuController.h"
#include "app/shell/PickerViewMenu.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

#include "engine/ui/window/UiWindowStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Vec2;
using uitest::Pixel;

class TriggerDemoMenusInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        state = ScopeState::getInstance();
        savedLayout = state->screenLayout.load();
        state->screenLayout = 3;
        state->resetToDefaults();
        state->deviceInfo.analogChannelCount = 2;
        step();
        MenuController::getInstance()->setParentNode(scene);
        MenuController::getInstance()->setMenuFactory(createInstrumentMenu);
    }

    void TearDown() override
    {
        MenuController::removeAllMenus();
        MenuController::getInstance()->setParentNode(nullptr);
        MenuController::getInstance()->setMenuFactory({});
        UiWindowStage::TearDown();
        state->screenLayout = savedLayout;
        state->resetToDefaults();
        state->deviceInfo = DeviceInfo();
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }

    uitest::Capture settle()
    {
        for (int i = 0; i < 6; ++i) {
            step(0.2f);
        }
        return step(0.1f);
    }


    // Pixels of a box whose grey level is at least light (title text).
    static int lightPixels(const uitest::Capture& capture, const Rect& box, int light)
    {
        int count = 0;
        for (int y = static_cast<int>(box.getMinY()) + 1; y < static_cast<int>(box.getMaxY()) - 1; ++y) {
            for (int x = static_cast<int>(box.getMinX()) + 1; x < static_cast<int>(box.getMaxX()) - 1; ++x) {
                const Pixel p = atPoint(capture, x, y);
                count += (p.r >= light && p.g >= light && p.b >= light) ? 1 : 0;
            }
        }
        return count;
    }

    ScopeState* state = nullptr;
    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
};

TEST_F(TriggerDemoMenusInWindow, DemoMenuShowsAvailableAndUnavailableValues)
{
    MenuController::getInstance()->showMenu(5, Rect(400.0f, 0.0f, 75.0f, 75.0f));
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "demo_menu");
    auto* menu = dynamic_cast<DemoMenu*>(MenuController::getInstance()->getMenus().front());
    ASSERT_NE(menu, nullptr);

    // Available titles are grey (127), unavailable ones dark grey (64): only the first reach 110.
    const Rect dutyA = onScreen(menu->getButton(DemoMenu::DutyCycleARow));
    const Rect dutyB = onScreen(menu->getButton(DemoMenu::DutyCycleBRow));
    const Rect phase = onScreen(menu->getButton(DemoMenu::PhaseRow));
    EXPECT_EQ(lightPixels(shown, dutyA, 110), 0);
    EXPECT_GT(lightPixels(shown, dutyB, 110), 10);
    // "45°": the degree sign adds to the ink of "45" (dark title, so a lower bar).
    EXPECT_GT(lightPixels(shown, phase, 50), 10);
    // Every row lies inside the panel.
    const Rect panel = onScreen(menu);
    for (DemoMenu::RowId row : {DemoMenu::HardwareRow, DemoMenu::PhaseRow}) {
        const Rect box = onScreen(menu->getButton(row));
        EXPECT_GE(box.getMinX(), panel.getMinX());
        EXPECT_LE(box.getMaxX(), panel.getMaxX());
        EXPECT_GE(box.getMinY(), panel.getMinY());
        EXPECT_LE(box.getMaxY(), panel.getMaxY());
    }
}

TEST_F(TriggerDemoMenusInWindow, BundledFontDrawsBothMicroSignsAndTheDegreeSign)
{
    // One label per sign, large enough to compare ink; a character the font lacks draws the font's empty box, so
    // a sign the font has must draw something else.
    const char* const texts[] = {"\uE000", "\u03BC", "\u00B5", "\u00B0"};
    float x = 100.0f;
    for (const char* text : texts) {
        auto* label = MenuLayer::createBoldLabel(text, 60.0f);
        label->setPosition(Vec2(x, 320.0f));
        scene->addChild(label);
        x += 200.0f;
    }
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "unit_signs");
    // The lit pixels of the 80-point box around label i.
    auto ink = [&shown](int i) {
        std::vector<bool> lit;
        for (int y = 280; y < 360; ++y) {
            for (int x = 60 + 200 * i; x < 140 + 200 * i; ++x) {
                const Pixel p = atPoint(shown, x, y);
                lit.push_back(p.r > 200 && p.g > 200 && p.b > 200);
            }
        }
        return lit;
    };
    const std::vector<bool> missing = ink(0);
    EXPECT_GT(std::count(missing.begin(), missing.end(), true), 20);
    const char* const names[] = {"", "Greek small mu", "micro sign", "degree sign"};
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        const std::vector<bool> sign = ink(i);
        int differing = 0;
        for (size_t k = 0; k < sign.size(); ++k) {
            differing += sign[k] != missing[k] ? 1 : 0;
        }
        EXPECT_GT(std::count(sign.begin(), sign.end(), true), 20);
        EXPECT_GT(differing, 40);
    }
}

TEST_F(TriggerDemoMenusInWindow, TriggerDelayPickerShowsTimeUnits)
{
    state->common.triggerDelay = -2.5e-6f;
    MenuController::getInstance()->showMenu(4, Rect(400.0f, 0.0f, 75.0f, 75.0f));
    settle();
    auto* menu = dynamic_cast<TriggerMenu*>(MenuController::getInstance()->getMenus().front());
    ASSERT_NE(menu, nullptr);
    menu->buttonAction(TriggerMenu::DelayButton, engine::ui::Widget::TouchEventType::ENDED);
    const uitest::Capture shown = settle();
    saveIfAsked(shown, "trigger_delay_picker");
    auto* picker = dynamic_cast<PickerViewMenu*>(MenuController::getInstance()->getMenus().back());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{0, 2, 50, 1}));
    ASSERT_EQ(picker->getColumns().size(), 4u);
    // The unit wheel shows its selected row in the band with white text.
    const Rect unit = onScreen(picker->getColumns()[3]);
    const float middle = unit.getMidY();
    const Rect band(unit.getMinX(), middle - 10.0f, unit.size.width, 20.0f);
    EXPECT_GT(lightPixels(shown, band, 200), 20);

    MenuController::popTopMenu(false);
    const uitest::Capture closed = settle();
    saveIfAsked(closed, "trigger_menu");
    EXPECT_EQ(menu->getButton(TriggerMenu::DelayButton)->getTitleText(), "-2.50 \u00B5s");

    // The separator under the type row: a grey line two pixels high across the row.
    ASSERT_GE(menu->getContentChildren().size(), 6u);
    engine::Node* separatorRow = menu->getContentChildren()[5];
    ASSERT_EQ(separatorRow->getChildrenCount(), 1u);
    const Rect line = onScreen(separatorRow->getChildren().at(0));
    EXPECT_FLOAT_EQ(line.size.height, 2.0f);
    EXPECT_NEAR(line.size.width, menu->getContentSize().width - 10.0f, 0.5f);
    const Pixel grey = atPoint(closed, static_cast<int>(line.getMidX()), static_cast<int>(line.getMinY()));
    EXPECT_GT(grey.r, 90) << grey;
    EXPECT_LT(std::abs(grey.r - grey.g), 10) << grey;
}

} // namespace
