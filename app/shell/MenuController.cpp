/*
 * Keeps one controller that owns the menu bar inside a parent node handed to it, and a stack of
 * pop-up menus shown over a dimming layer. showMenu asks the registered factory for a menu of a
 * type and passes it to addMenu. On the first menu, addMenu builds the dimming layer, its touch
 * listener and the info button; on later ones it fades the menu beneath out of the scene but keeps
 * it in _menus. Closing runs the other way: hideTopMenu fades the top menu and popTopMenu restores
 * the next, while hideAllMenus fades the dimming layer and removeAllMenus releases everything
 * through getInstance.
 */
#include "app/shell/MenuController.h"

#include "app/acquisition/ScopeState.h"
#include "app/shell/MenuBar.h"
#include "app/shell/MenuInfo.h"
#include "app/shell/MenuLayer.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Touch.h"
#include "engine/scene/Layer.h"
#include "engine/ui/Button.h"

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

// Opacity of the dimming layer while menus are open: it is faded to this value, and
// showMenusAfterScreenshot restores it.
constexpr uint8_t dimmedOpacity = 217;

// Per-screenLayout sizes: bar height, menu font size and spacing between menu rows.
struct LayoutValues
{
    float barHeight;
    float fontSize;
    float rowSpacing;
};

// Reads the shared screen layout on every call, so a changed layout applies to the next menu or
// bar. An unknown layout gives all zeros, which makes a bar of height 0.
LayoutValues layoutValues()
{
    switch (ScopeState::getInstance()->screenLayout.load()) {
    case 0:
        return {49.0f, 16.0f, 5.0f};
    case 1:
        return {75.0f, 20.0f, 5.0f};
    case 2:
        return {75.0f, 18.0f, 8.0f};
    case 3:
        return {75.0f, 16.0f, 8.0f};
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

} // namespace

MenuController* MenuController::getInstance()
{
    // Lives until the process ends: menus and actions may still refer to it while statics are destroyed.
    static MenuController* instance = new MenuController();
    return instance;
}

// Stored so that a bar made later by createMenuBar gets it; an existing bar is updated at once.
void MenuController::setAcquisitionControl(AcquisitionControl* control)
{
    _control = control;
    if (_menuBar != nullptr) {
        _menuBar->setControl(control);
    }
}

void MenuController::setMenuBarHost(MenuBarHost* host)
{
    _menuBarHost = host;
    if (_menuBar != nullptr) {
        _menuBar->setHost(host);
    }
}

// Moving to a new node tears down first: open menus start their fade, the bar is removed and
// released, and the old node's retain is dropped. The new node is then retained and gets a fresh
// bar. Passing null only tears down, and passing the same node again does nothing, so the bar is
// not rebuilt.
void MenuController::setParentNode(engine::Node* node)
{
    if (node == _parentNode) {
        return;
    }
    if (_parentNode != nullptr) {
        hideAllMenus(true);
        if (_menuBar != nullptr) {
            _menuBar->removeFromParentAndCleanup(true);
            _menuBar->release();
            _menuBar = nullptr;
        }
        _parentNode->release();
        _parentNode = nullptr;
    }
    if (node != nullptr) {
        node->retain();
        _parentNode = node;
        createMenuBar();
    }
}

float MenuController::getMenuBarHeight() const
{
    return layoutValues().barHeight;
}

// Does nothing without a parent or when a bar already exists. The bar spans the visible width at
// the visible origin, with z-order 70, below the dimming layer (75), the menus (80) and the info
// button (81).
void MenuController::createMenuBar()
{
    if (_parentNode == nullptr || _menuBar != nullptr) {
        return;
    }
    auto* director = engine::Director::getInstance();
    const float height = getMenuBarHeight();
    _menuBar = MenuBar::create(ScopeState::getInstance()->screenLayout.load());
    if (_menuBar == nullptr) {
        return;
    }
    // Retained so the controller's pointer outlives the autoreleased bar; removeMenuBar and
    // setParentNode release it.
    _menuBar->retain();
    _menuBar->setControl(_control);
    _menuBar->setHost(_menuBarHost);
    _menuBar->setLocalZOrder(70);
    _menuBar->setContentSize(Size(director->getVisibleSize().width, height));
    _menuBar->setPosition(director->getVisibleOrigin());
    _menuBar->recreateMenuBar();
    _parentNode->addChild(_menuBar);
}

void MenuController::removeMenuBar()
{
    if (_parentNode == nullptr || _menuBar == nullptr) {
        return;
    }
    _menuBar->removeFromParentAndCleanup(true);
    _menuBar->release();
    _menuBar = nullptr;
}

// Acts as a toggle: if any menu is open, the call closes all menus and opens nothing, whatever the
// type.
void MenuController::showMenu(int32_t type, Rect anchor)
{
    if (_openMenuType != noMenu) {
        hideAllMenus(true);
        return;
    }
    // The unsigned cast also rejects negative types: -1 becomes 4294967295, which is above 6.
    // Without a factory nothing opens.
    if (static_cast<uint32_t>(type) > 6 || !_menuFactory) {
        return;
    }
    MenuLayer* menu = _menuFactory(type);
    if (menu == nullptr) {
        return;
    }
    // Recorded before addMenu so that an info page opened later reads this menu's type.
    _openMenuType = type;
    addMenu(menu, anchor, true);
}

void MenuController::addMenu(MenuLayer* menu, Rect anchor, bool showInfoButton)
{
    if (menu == nullptr || _parentNode == nullptr) {
        return;
    }
    auto* director = engine::Director::getInstance();
    // The first menu of a stack creates the dimming layer; later menus are pushed onto it and
    // never get the info button.
    const bool first = _menus.empty();
    if (first) {
        _dimmingLayer = engine::LayerColor::create(engine::Color4B(25, 25, 25, dimmedOpacity));
        _dimmingLayer->retain();
        _dimmingLayer->setPosition(Vec2::ZERO);
        _dimmingLayer->setContentSize(_parentNode->getContentSize());
        _dimmingLayer->setOpacity(0);
        _dimmingLayer->setCascadeOpacityEnabled(true);
        _dimmingLayer->setLocalZOrder(75);
        // The listener swallows touches that start inside the dimming layer, and a touch that ends
        // there closes the top menu.
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onDimmingTouchBegan(t, e); };
        listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onDimmingTouchEnded(t, e); };
        _dimmingLayer->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, _dimmingLayer);
        _parentNode->addChild(_dimmingLayer);
    } else {
        showInfoButton = false;
    }

    const float width = menu->getMenuWidth();
    const Vec2 origin = director->getVisibleOrigin();
    const Size visible = director->getVisibleSize();
    const float available = visible.height - (_menuBar != nullptr ? _menuBar->getContentSize().height : 0.0f);

    // Rect::ZERO as the anchor means: open where the previous menu opened.
    if (anchor.equals(Rect::ZERO)) {
        anchor = _lastAnchorRect;
    }
    // Centres the menu above the anchor and keeps it 2 points from either screen edge. Example:
    // origin 0, visible width 320, menu width 240 and anchor midX 300 give x 180; 180 + 240
    // exceeds 318, so x becomes 78.
    float x = anchor.getMidX() - width / 2.0f;
    const float y = anchor.getMaxY();
    if (x < origin.x + 2.0f) {
        x = origin.x + 2.0f;
    } else if (x + width > origin.x + visible.width - 2.0f) {
        x = origin.x + visible.width - 2.0f - width;
    }
    _lastAnchorRect = anchor;

    // Font size and row spacing follow the layout on every add, so a caller that wants other
    // values sets them after this call.
    const LayoutValues values = layoutValues();
    menu->setFontSize(values.fontSize);
    menu->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
    menu->setItemSpacing(2.5f);
    menu->setRowSpacing(values.rowSpacing);

    // The menu's own height is capped to the visible height above the bar; taller content scrolls
    // in its scroll view.
    const float height = std::min(menu->getMenuHeight(), available);
    menu->setContentSize(Size(width, height));
    menu->setPosition(Vec2(x, y));
    menu->setLocalZOrder(80);
    _dimmingLayer->addChild(menu);
    _menus.push_back(menu);
    // The controller's retain keeps the menu alive while it is out of the scene beneath a newer
    // menu.
    menu->retain();

    if (first && showInfoButton) {
        // A button kept from an earlier stack is detached and then reattached to the new dimming
        // layer.
        if (_infoButton != nullptr) {
            _infoButton->removeFromParentAndCleanup(true);
        } else {
            _infoButton = engine::ui::Button::create("InfoButton.png");
            _infoButton->retain();
            _infoButton->setCascadeOpacityEnabled(true);
            _infoButton->addTouchEventListener([this](engine::Ref* sender, engine::ui::Widget::TouchEventType type) {
                onInfoButtonTouch(sender, static_cast<int32_t>(type));
            });
        }
        _infoButton->setLocalZOrder(81);
        _infoButton->setOpacity(255);
        _dimmingLayer->addChild(_infoButton);
        const Rect box = menu->getBoundingBox();
        const Size button = _infoButton->getContentSize();
        // Tries these spots in order: right and above, left and above, right below the top edge,
        // left below it, above at the screen's right edge, and last the screen's top-right corner.
        const bool roomRight = origin.x + visible.width >= box.getMaxX() + button.width;
        const bool roomLeft = box.getMinX() - button.width >= origin.x;
        const bool roomAbove = origin.y + visible.height > box.getMaxY() + button.height;
        if (roomRight && roomAbove) {
            _infoButton->setAnchorPoint(Vec2(0.0f, 0.0f));
            _infoButton->setPosition(Vec2(box.getMaxX(), box.getMaxY()));
        } else if (roomLeft && roomAbove) {
            _infoButton->setAnchorPoint(Vec2(1.0f, 0.0f));
            _infoButton->setPosition(Vec2(box.getMinX(), box.getMaxY()));
        } else if (roomRight) {
            _infoButton->setAnchorPoint(Vec2(0.0f, 1.0f));
            _infoButton->setPosition(Vec2(box.getMaxX(), box.getMaxY()));
        } else if (roomLeft) {
            _infoButton->setAnchorPoint(Vec2(1.0f, 1.0f));
            _infoButton->setPosition(Vec2(box.getMinX(), box.getMaxY()));
        } else if (roomAbove) {
            _infoButton->setAnchorPoint(Vec2(1.0f, 0.0f));
            _infoButton->setPosition(Vec2(origin.x + visible.width, box.getMaxY()));
        } else {
            _infoButton->setAnchorPoint(Vec2(1.0f, 1.0f));
            _infoButton->setPosition(Vec2(origin.x + visible.width, origin.y + visible.height));
        }
    }

    // For the first menu, the dimming layer and the menu fade in together.
    const float d = _animationDuration;
    if (first) {
        _dimmingLayer->runAction(engine::FadeTo::create(d, dimmedOpacity));
        menu->setOpacity(0);
        menu->runAction(engine::FadeTo::create(d, 255));
        return;
    }
    // The menu beneath fades out and removes itself from the scene, but it stays retained in
    // _menus so popTopMenu can add it back. The info button fades out, so it shows only while the
    // first menu is on top.
    MenuLayer* below = _menus[_menus.size() - 2];
    below->runAction(engine::Sequence::create(engine::FadeTo::create(d, 0), engine::RemoveSelf::create(true), nullptr));
    menu->setOpacity(0);
    menu->runAction(engine::FadeTo::create(d, 255));
    if (_infoButton != nullptr && _infoButton->getOpacity() != 0) {
        _infoButton->runAction(engine::FadeTo::create(d, 0));
    }
}

// With two or more menus, the top one fades before popTopMenu runs from the action; with one, the
// whole stack closes, dimming layer included. Durations are 0.5 s or 0.
void MenuController::hideTopMenu(bool animated)
{
    const float d = animated ? 0.5f : 0.0f;
    if (_menus.size() >= 2) {
        _menus.back()->runAction(engine::Sequence::create(
            engine::FadeTo::create(d, 0), engine::CallFunc::create([animated]() { popTopMenu(animated); }), nullptr));
    } else if (_menus.size() == 1) {
        hideAllMenus(animated);
    }
}

// Static because it runs from a CallFunc after the fade, so it fetches the instance again. addMenu
// took the next menu out of the scene, so it is added back to the dimming layer and faded in. The
// info button fades back only when that menu is the first of the stack.
void MenuController::popTopMenu(bool animated)
{
    MenuController* controller = getInstance();
    auto& menus = controller->_menus;
    if (menus.empty()) {
        return;
    }
    const float d = animated ? 0.5f : 0.0f;
    MenuLayer* top = menus.back();
    menus.pop_back();
    top->removeFromParentAndCleanup(true);
    top->release();
    if (menus.empty()) {
        return;
    }
    MenuLayer* next = menus.back();
    next->setOpacity(0);
    controller->_dimmingLayer->addChild(next);
    next->runAction(engine::FadeTo::create(d, 255));
    if (menus.size() == 1 && controller->_infoButton != nullptr) {
        controller->_infoButton->runAction(engine::FadeTo::create(d, 255));
    }
}

// Fading the dimming layer is what hides the menus, since they are its children; removeAllMenus
// runs when the fade ends. Does nothing when there are no menus or no dimming layer.
void MenuController::hideAllMenus(bool animated)
{
    if (_menus.empty() || _dimmingLayer == nullptr) {
        return;
    }
    const float d = animated ? 0.5f : 0.0f;
    _dimmingLayer->runAction(
        engine::Sequence::create(engine::FadeTo::create(d, 0), engine::CallFunc::create([]() { removeAllMenus(); }),
                                 nullptr));
}

void MenuController::removeAllMenus()
{
    MenuController* controller = getInstance();
    // Top down: a pop-up that tells the menu below it its result when it leaves the scene finds that menu alive.
    while (!controller->_menus.empty()) {
        MenuLayer* menu = controller->_menus.back();
        controller->_menus.pop_back();
        menu->removeFromParentAndCleanup(true);
        menu->release();
    }
    // The info button leaves the scene with the dimming layer, so only the controller's retain is
    // dropped here.
    if (controller->_infoButton != nullptr) {
        controller->_infoButton->release();
        controller->_infoButton = nullptr;
    }
    if (controller->_dimmingLayer != nullptr) {
        // The field is cleared before the layer leaves the scene, so the controller no longer
        // points at the layer being released.
        engine::LayerColor* dimming = controller->_dimmingLayer;
        controller->_dimmingLayer = nullptr;
        dimming->removeFromParentAndCleanup(true);
        dimming->release();
    }
    // Resets the state that showMenu checks and clears the highlighted bar button.
    controller->_openMenuType = noMenu;
    if (controller->_menuBar != nullptr) {
        controller->_menuBar->deselectAllButtons();
    }
}

// Acts only on ENDED, and not while the button is faded out: a transparent button stays in the
// scene and can still be touched while a deeper menu is on top.
void MenuController::onInfoButtonTouch(engine::Ref* sender, int32_t phase)
{
    if (phase != static_cast<int32_t>(engine::ui::Widget::TouchEventType::ENDED)) {
        return;
    }
    auto* widget = dynamic_cast<engine::ui::Widget*>(sender);
    if (widget == nullptr || widget->getOpacity() == 0) {
        return;
    }
    openInfoPage();
}

void MenuController::showInfo()
{
    openInfoPage();
}

// Pushes the help page for the open menu type onto the stack, anchored above the bar. Row spacing
// is set after addMenu because addMenu applies the layout's spacing.
void MenuController::openInfoPage()
{
    MenuInfo* page = MenuInfo::create(_openMenuType);
    if (page == nullptr) {
        return;
    }
    const Rect anchor = _menuBar != nullptr ? _menuBar->getBoundingBox() : Rect::ZERO;
    addMenu(page, anchor, false);
    page->setRowSpacing(0.0f);
}

// Makes the dimming layer and the first menu transparent and slides the bar out without animation.
// showMenusAfterScreenshot restores opacity 255 and dimmedOpacity and slides the bar back in.
void MenuController::hideMenusForScreenshot()
{
    if (!_menus.empty()) {
        _menus.front()->setOpacity(0);
        if (_dimmingLayer != nullptr) {
            _dimmingLayer->setOpacity(0);
        }
    }
    if (_menuBar != nullptr) {
        _menuBar->slideOut(false);
    }
}

void MenuController::showMenusAfterScreenshot()
{
    if (!_menus.empty()) {
        _menus.front()->setOpacity(255);
        if (_dimmingLayer != nullptr) {
            _dimmingLayer->setOpacity(dimmedOpacity);
        }
    }
    if (_menuBar != nullptr) {
        _menuBar->slideIn(false);
    }
}

// Declines touches while the dimming layer runs an action, so a tap during a fade does not close a
// menu. Otherwise it claims only touches that start inside the layer's bounds, and claiming is
// what makes onDimmingTouchEnded fire.
bool MenuController::onDimmingTouchBegan(engine::Touch* touch, engine::Event* event)
{
    if (_dimmingLayer == nullptr || _dimmingLayer->getNumberOfRunningActions() > 0) {
        return false;
    }
    engine::Node* target = event->getCurrentTarget();
    const Vec2 local = target->convertToNodeSpace(touch->getLocation());
    const Size size = target->getContentSize();
    return local.x >= 0.0f && local.y >= 0.0f && local.x <= size.width && local.y <= size.height;
}

// Each claimed touch closes only the top menu, so with stacked menus every tap goes back one
// level.
void MenuController::onDimmingTouchEnded(engine::Touch*, engine::Event*)
{
    hideTopMenu(true);
}
