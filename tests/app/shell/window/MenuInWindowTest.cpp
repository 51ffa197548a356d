// A menu and a picker drawn into the window over the dimmed screen, with the menu bar below: the panel, the looks
// of a selected and an unselected button, and the picker's selection band.
#include "app/acquisition/ScopeState.h"
#include "support/SourceTree.h"
#include "app/shell/MenuController.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"
#include "engine/platform/FileUtils.h"
#include "engine/ui/Button.h"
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

// Data source for the picker: column 0 has ten rows titled "ROW n" and any other column has three
// titled "CH n".
class Columns : public PickerViewDataSource
{
public:
    uint32_t numberOfColumns() override { return 2; }
    uint32_t numberOfRows(uint32_t column) override { return column == 0 ? 10 : 3; }
    std::string titleForRow(uint32_t column, uint32_t row) override
    {
        return (column == 0 ? "ROW " : "CH ") + std::to_string(row);
    }
};

// Forces layout 3, adds the real resources and makes the scene the parent of every menu; TearDown
// undoes each of these.
class MenuInWindow : public uitest::UiWindowStage
{
protected:
    void SetUp() override
    {
        UiWindowStage::SetUp();
        savedSearchPaths = engine::FileUtils::getInstance()->getSearchPaths();
        engine::FileUtils::getInstance()->addSearchPath(qelt::test::sourcePath("resources/res"));
        savedLayout = ScopeState::getInstance()->screenLayout.load();
        ScopeState::getInstance()->screenLayout = 3;
        // One step first, so the scene is running before it becomes the menus' parent.
        step(); // the scene starts running
        MenuController::getInstance()->setParentNode(scene);
    }

    void TearDown() override
    {
        // Menus are removed before the parent is detached, then the factory is reset to empty,
        // because a test's factory captures that test's locals by reference.
        MenuController::removeAllMenus();
        MenuController::getInstance()->setParentNode(nullptr);
        MenuController::getInstance()->setMenuFactory({});
        UiWindowStage::TearDown();
        ScopeState::getInstance()->screenLayout = savedLayout;
        engine::FileUtils::getInstance()->setSearchPaths(savedSearchPaths);
    }


    std::vector<std::string> savedSearchPaths;
    int savedLayout = 0;
};

// The clear colour under the dimming layer (25, 25, 25) at 217 of 255.
const Pixel dimmed{21, 21, 31, 255};

TEST_F(MenuInWindow, MenuWithSelectedAndUnselectedButtons)
{
    engine::ui::Button* on = nullptr;
    engine::ui::Button* off = nullptr;
    // The test reads on and off after showMenu, so it relies on the menu for id 0 being built
    // here; the id itself is ignored.
    MenuController::getInstance()->setMenuFactory([&](int32_t) -> MenuLayer* {
        auto* menu = new MenuLayer();
        menu->init();
        menu->autorelease();
        auto* row = MenuLayer::createRowLayout();
        row->addChild(MenuLayer::createBoldLabel("CH A: ", 16.0f));
        // Start and end segments form the two halves of one switch, OFF on the left and ON on the
        // right.
        off = MenuLayer::createSegmentButton("OFF", MenuLayer::SegmentStart, 16.0f);
        on = MenuLayer::createSegmentButton("ON", MenuLayer::SegmentEnd, 16.0f);
        MenuLayer::setSegmentSelected(off, false);
        MenuLayer::setSegmentSelected(on, true);
        row->addChild(off);
        row->addChild(on);
        menu->addToContent(row);
        return menu;
    });
    // Four 0.2 s steps and a final 0.1 s step, 0.9 s in all, let the menu settle before the
    // capture.
    MenuController::getInstance()->showMenu(0, Rect(31.0f, 0.0f, 75.0f, 75.0f));
    for (int i = 0; i < 4; ++i) {
        step(0.2f);
    }
    const uitest::Capture shown = step(0.1f);
    saveIfAsked(shown, "menu_shown");

    // The shown menu is the first in the controller's list.
    MenuLayer* menu = MenuController::getInstance()->getMenus().front();
    const Rect panel = onScreen(menu);
    const Rect offBox = onScreen(off);
    const Rect onBox = onScreen(on);
    // Neighbouring controls in a row stand 2.5 points apart.
    EXPECT_FLOAT_EQ(offBox.getMaxX() + 2.5f, onBox.getMinX());
    const PixelCase cases[] = {
        {"dimmed screen", 900, 500, dimmed},
        {"dimmed menu bar", 900, 30, Pixel{27, 27, 28, 255}},
        {"panel below its row", static_cast<int>(panel.getMidX()), static_cast<int>(panel.getMinY() + 3) + 1,
         Pixel{30, 30, 34, 255}},
        {"unselected segment", static_cast<int>(offBox.getMinX() + 4), static_cast<int>(offBox.getMidY()),
         Pixel{52, 52, 58, 255}},
    };
    // The unselected segment must show the dark grey picture, while the panel just inside its
    // bottom edge and the bar below show dimmed tones.
    expectPixels(shown, cases, std::size(cases), 6);
    // The selected segment shows its pressed picture: blue, with a white title.
    const Pixel selected = atPoint(shown, static_cast<int>(onBox.getMinX() + 3), static_cast<int>(onBox.getMidY()));
    // A blue lead of more than 150 over red shows the pressed picture, and green above 90 keeps
    // that blue close to the OK button's.
    EXPECT_GT(selected.b, selected.r + 150) << selected;
    EXPECT_GT(selected.g, 90) << selected;
}

TEST_F(MenuInWindow, PickerBandAcrossTwoWheels)
{
    Columns columns;
    auto* picker = PickerViewMenu::create();
    picker->setDataSource(&columns);
    // Row 3 of column 0 and row 1 of column 1 are selected before the picker is shown.
    picker->selectRows({3, 1});
    MenuController::getInstance()->addMenu(picker, Rect(400.0f, 0.0f, 160.0f, 75.0f), false);
    for (int i = 0; i < 4; ++i) {
        step(0.2f);
    }
    const uitest::Capture shown = step(0.1f);
    saveIfAsked(shown, "picker_shown");

    const Rect panel = onScreen(picker);
    // The band's height is read halfway up the first wheel, inside the panel's 5-point inset.
    const int middle = static_cast<int>(panel.getMinY() + 5.0f + picker->getWheelHeight() / 2.0f);
    // 6 points below the wheel's top edge lies outside the selection band.
    const int above = static_cast<int>(panel.getMinY() + 5.0f + picker->getWheelHeight() - 6.0f);
    // Just inside the left edge of the first wheel, clear of the text.
    const int x = static_cast<int>(panel.getMinX() + 5.0f + 12.0f + 3.0f);
    const Pixel band = uitest::UiWindowStage::atPoint(shown, x, middle);
    const Pixel wheel = uitest::UiWindowStage::atPoint(shown, x, above);
    // The band is clearly blue, with a lead of more than 80, while the wheel outside it is not.
    EXPECT_GT(band.b, band.r + 80) << band;
    EXPECT_LT(wheel.b, wheel.r + 40) << wheel;
    // Drawing does not change the rows chosen before the picker was shown.
    EXPECT_EQ(picker->getSelectedRows(), (std::vector<uint32_t>{3, 1}));
}

} // namespace
