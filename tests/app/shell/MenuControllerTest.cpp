// The menu controller: opening and closing by type, the stack of sub-menus, placement and the order in which menus
// leave, so that a pop-up can still tell the menu below it its result.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/MenuBar.h"
#include "app/shell/MenuLayer.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;

// A panel of one row of the given height whose exit and destruction run the given callbacks.
class PlainMenu : public MenuLayer
{
public:
    // The menu is made with new, initialised and autoreleased. Until something retains it, the
    // current pool holds its only reference. It gets one 50-wide row whose height sets the menu's
    // content height, and the callbacks let a test see when it leaves the scene and when it is
    // destroyed.
    static PlainMenu* make(float rowHeight, std::function<void()> onExit = {}, std::function<void()> onDelete = {})
    {
        auto* menu = new PlainMenu();
        menu->init();
        menu->autorelease();
        auto* row = createRowLayout();
        auto* widget = engine::ui::Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(50.0f, rowHeight));
        row->addChild(widget);
        menu->addToContent(row);
        menu->_onExit = std::move(onExit);
        menu->_onDelete = std::move(onDelete);
        return menu;
    }
    // Running the delete callback here tells a test when the last reference went away.
    ~PlainMenu() override
    {
        if (_onDelete) {
            _onDelete();
        }
    }
    // The exit callback runs before the base exit, while the menu is still fully set up.
    void onExit() override
    {
        if (_onExit) {
            _onExit();
        }
        MenuLayer::onExit();
    }

private:
    std::function<void()> _onExit;
    std::function<void()> _onDelete;
};

// The factory records each type it is asked for and always returns a 40-high plain menu, so a test
// can tell which types the controller actually built.
class MenuControllers : public shelltest::MenuStage
{
protected:
    void SetUp() override
    {
        MenuStage::SetUp();
        controller = MenuController::getInstance();
        controller->setParentNode(scene);
        controller->setMenuFactory([this](int32_t type) {
            made.push_back(type);
            return PlainMenu::make(40.0f);
        });
    }

    // A tap at a point of the window (y up).
    void tap(Vec2 point)
    {
        // Widgets hit-test through the camera of the last drawn frame.
        scene->render(director->getRenderer(), engine::Mat4::IDENTITY, nullptr);
        press(point);
        release(point);
    }

    MenuController* controller = nullptr;
    std::vector<int32_t> made;
    const Rect analogAnchor{Rect(31.25f, 0.0f, 75.0f, 75.0f)};
};

// Type 9 makes nothing and leaves no menu open. Type 0 builds a menu under a dimming layer in the
// scene, together with the info button. The 50-high content is 10 more than the 40-high row. After
// a 0.6 s fade the dimming reaches 217 and the menu 255.
TEST_F(MenuControllers, OpensByTypeAndClosesOnASecondPressOrAnOutsideTouch)
{
    ASSERT_NE(controller->getMenuBar(), nullptr);
    EXPECT_FLOAT_EQ(controller->getMenuBarHeight(), 75.0f);

    controller->showMenu(9, analogAnchor);
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(controller->getOpenMenuType(), MenuController::noMenu);

    controller->showMenu(0, analogAnchor);
    EXPECT_EQ(made, std::vector<int32_t>{0});
    EXPECT_EQ(controller->getOpenMenuType(), 0);
    ASSERT_EQ(controller->getMenus().size(), 1u);
    MenuLayer* menu = controller->getMenus().front();
    auto* dimming = controller->getDimmingLayer();
    ASSERT_NE(dimming, nullptr);
    EXPECT_EQ(dimming->getParent(), scene);
    EXPECT_EQ(menu->getParent(), dimming);
    EXPECT_EQ(controller->getInfoButton()->getParent(), dimming);
    EXPECT_FLOAT_EQ(menu->getFontSize(), 16.0f);
    EXPECT_FLOAT_EQ(menu->getRowSpacing(), 8.0f);
    EXPECT_FLOAT_EQ(menu->getItemSpacing(), 2.5f);
    EXPECT_SIZE(Size(384.0f, 50.0f), menu->getContentSize());
    advance(0.6f);
    EXPECT_EQ(dimming->getOpacity(), 217);
    EXPECT_EQ(menu->getOpacity(), 255);

    // A second press on the bar closes everything and opens nothing.
    controller->showMenu(3, analogAnchor);
    EXPECT_EQ(made, std::vector<int32_t>{0});
    advance(0.6f);
    EXPECT_TRUE(controller->getMenus().empty());
    EXPECT_EQ(controller->getDimmingLayer(), nullptr);
    EXPECT_EQ(controller->getInfoButton(), nullptr);
    EXPECT_EQ(controller->getOpenMenuType(), MenuController::noMenu);

    // A touch outside the only menu closes it; during the opening fade it is not taken.
    controller->showMenu(4, analogAnchor);
    // This first tap lands during the opening fade and is ignored, so the menu stays. The same tap
    // after 0.6 s closes it.
    tap(Vec2(900.0f, 600.0f));
    EXPECT_EQ(controller->getMenus().size(), 1u);
    advance(0.6f);
    tap(Vec2(900.0f, 600.0f));
    advance(0.6f);
    EXPECT_TRUE(controller->getMenus().empty());
    EXPECT_EQ(controller->getOpenMenuType(), MenuController::noMenu);
}

TEST_F(MenuControllers, ASubMenuHidesTheMenuBelowUntilItIsClosed)
{
    controller->showMenu(2, analogAnchor);
    advance(0.6f);
    MenuLayer* lower = controller->getMenus().front();
    auto* info = controller->getInfoButton();
    PlainMenu* sub = PlainMenu::make(30.0f);
    controller->addMenu(sub, Rect::ZERO, true);
    advance(0.6f);
    ASSERT_EQ(controller->getMenus().size(), 2u);
    EXPECT_EQ(lower->getParent(), nullptr);
    EXPECT_EQ(sub->getParent(), controller->getDimmingLayer());
    EXPECT_EQ(info->getOpacity(), 0);
    // Opened at the anchor of the menu below.
    EXPECT_VEC2(lower->getPosition(), sub->getPosition());

    tap(Vec2(900.0f, 600.0f));
    // The sub-menu fades out, then the menu below fades back in.
    advance(1.3f);
    ASSERT_EQ(controller->getMenus().size(), 1u);
    EXPECT_EQ(lower->getParent(), controller->getDimmingLayer());
    EXPECT_EQ(lower->getOpacity(), 255);
    EXPECT_EQ(info->getOpacity(), 255);
    EXPECT_EQ(controller->getOpenMenuType(), 2);
}

// The menus here are 384 wide and stand on y 75, the top of the 75-high bar. Centred case: the
// anchor's middle is 400 + 40 = 440, and 440 − 192 = 248. Near the edges the menu keeps 2 from
// each side, so the right-hand case ends at 960 − 384 − 2 = 574. A 900-high row is cut down to
// 565.
TEST_F(MenuControllers, MenusStayInsideTheVisibleArea)
{
    struct Case
    {
        const char* name;
        Rect anchor;
        float rowHeight;
        Vec2 position;
        float height;
    };
    const Case cases[] = {
        {"centred on the anchor", Rect(400.0f, 0.0f, 80.0f, 75.0f), 40.0f, Vec2(248.0f, 75.0f), 50.0f},
        {"clamped at the left edge", Rect(0.0f, 0.0f, 40.0f, 75.0f), 40.0f, Vec2(2.0f, 75.0f), 50.0f},
        {"clamped at the right edge", Rect(900.0f, 0.0f, 60.0f, 75.0f), 40.0f, Vec2(574.0f, 75.0f), 50.0f},
        {"cut to the height above the bar", Rect(400.0f, 0.0f, 80.0f, 75.0f), 900.0f, Vec2(248.0f, 75.0f), 565.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Added with the last argument false, so no info button is made, as checked below.
        controller->addMenu(PlainMenu::make(c.rowHeight), c.anchor, false);
        MenuLayer* menu = controller->getMenus().front();
        EXPECT_VEC2(c.position, menu->getPosition());
        EXPECT_FLOAT_EQ(menu->getContentSize().height, c.height);
        EXPECT_EQ(controller->getInfoButton(), nullptr);
        // Clears the stack so that front() in the next case is that case's menu.
        MenuController::removeAllMenus();
    }
}

// The pop-up's exit notes whether its owner still exists, and the owner's destruction clears
// `ownerAlive`. Once the pool is emptied, only the controller's stack keeps both menus alive, so
// the journal shows whether the pop-up left while its owner was still there.
TEST_F(MenuControllers, APopUpLeavesBeforeTheMenuThatOpenedIt)
{
    std::vector<std::string> journal;
    bool ownerAlive = true;
    controller->addMenu(PlainMenu::make(40.0f, {}, [&] { ownerAlive = false; }), analogAnchor, false);
    controller->addMenu(PlainMenu::make(20.0f, [&] { journal.push_back(ownerAlive ? "owner told" : "owner gone"); }),
                        Rect::ZERO, false);
    advance(0.6f);
    // Only the stack holds the menus now.
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    // Within 0.1 s both menus are gone, the pop-up's exit having run first.
    controller->hideAllMenus(false);
    advance(0.1f);
    EXPECT_EQ(journal, std::vector<std::string>{"owner told"});
    EXPECT_FALSE(ownerAlive);
    EXPECT_TRUE(controller->getMenus().empty());
}

// For a screenshot the menu and the dimming layer go to opacity 0 and the bar moves out to show
// only its handle. Afterwards the opacities return to 255 and 217 and the bar comes back to 0.
TEST_F(MenuControllers, ScreenshotsHideTheMenusAndTheBar)
{
    controller->showMenu(6, analogAnchor);
    advance(0.6f);
    MenuBar* bar = controller->getMenuBar();
    controller->hideMenusForScreenshot();
    EXPECT_EQ(controller->getMenus().front()->getOpacity(), 0);
    EXPECT_EQ(controller->getDimmingLayer()->getOpacity(), 0);
    EXPECT_FLOAT_EQ(bar->getPositionX(), 960.0f - bar->getHandleWidth());
    controller->showMenusAfterScreenshot();
    EXPECT_EQ(controller->getMenus().front()->getOpacity(), 255);
    EXPECT_EQ(controller->getDimmingLayer()->getOpacity(), 217);
    EXPECT_FLOAT_EQ(bar->getPositionX(), 0.0f);
}

} // namespace
