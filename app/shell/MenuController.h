// Opens, stacks and closes the pop-up menus over a dimming layer, with an info button beside the first menu; owns
// the menu bar in the node the main scene hands to it.
#pragma once

#include "engine/util/Rect.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {
class Event;
class LayerColor;
class Node;
class Ref;
class Touch;
namespace ui {
class Button;
}
} // namespace engine

class AcquisitionControl;
class MenuBar;
class MenuBarHost;
class MenuLayer;

class MenuController
{
public:
    // The instrument menus by type: 0 analog, 1 digital, 2 cursors, 3 measure, 4 trigger, 5 demo, 6 settings; 7 none.
    static constexpr int32_t noMenu = 7;
    // Makes the initialised instrument menu of a type (autoreleased), or null when it cannot be made.
    using MenuFactory = std::function<MenuLayer*(int32_t type)>;

    static MenuController* getInstance();

    void setParentNode(engine::Node* node);
    engine::Node* getParentNode() const { return _parentNode; }
    MenuBar* getMenuBar() const { return _menuBar; }
    void createMenuBar();
    void removeMenuBar();
    float getMenuBarHeight() const;

    void showMenu(int32_t type, engine::Rect anchor);
    void addMenu(MenuLayer* menu, engine::Rect anchor, bool showInfoButton);
    void hideTopMenu(bool animated);
    void hideAllMenus(bool animated);
    static void popTopMenu(bool animated);
    static void removeAllMenus();
    void showInfo();
    void hideMenusForScreenshot();
    void showMenusAfterScreenshot();

    bool onDimmingTouchBegan(engine::Touch* touch, engine::Event* event);
    void onDimmingTouchEnded(engine::Touch* touch, engine::Event* event);

    // The instrument menus live above the shell; the application registers how they are made.
    void setMenuFactory(MenuFactory factory) { _menuFactory = std::move(factory); }
    // Passed on to the menu bar, now and whenever it is rebuilt.
    void setAcquisitionControl(AcquisitionControl* control);
    // The control object the instrument menus send their reconfiguration requests to; null when none is set.
    AcquisitionControl* getAcquisitionControl() const { return _control; }
    void setMenuBarHost(MenuBarHost* host);

    int32_t getOpenMenuType() const { return _openMenuType; }
    const std::vector<MenuLayer*>& getMenus() const { return _menus; }
    engine::LayerColor* getDimmingLayer() const { return _dimmingLayer; }
    engine::ui::Button* getInfoButton() const { return _infoButton; }
    const engine::Rect& getLastAnchorRect() const { return _lastAnchorRect; }
    float getAnimationDuration() const { return _animationDuration; }

private:
    MenuController() = default;
    void onInfoButtonTouch(engine::Ref* sender, int32_t phase);
    void openInfoPage();

    std::vector<MenuLayer*> _menus;
    engine::Node* _parentNode = nullptr;
    engine::LayerColor* _dimmingLayer = nullptr;
    engine::ui::Button* _infoButton = nullptr;
    MenuBar* _menuBar = nullptr;
    int32_t _openMenuType = noMenu;
    engine::Rect _lastAnchorRect;
    float _animationDuration = 0.5f;
    MenuFactory _menuFactory;
    AcquisitionControl* _control = nullptr;
    MenuBarHost* _menuBarHost = nullptr;
};
