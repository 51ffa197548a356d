/*
 * A sliding bar of menu buttons. recreateMenuBar builds one horizontal row: a drag handle, five
 * menu buttons, a spacer and a separate Settings button only in the wide layout, Demo, Run, and a
 * status button holding the connection icon. The bar retains every button and frees them in
 * releaseButtons. updateMenuBar picks images and captions from the shared ScopeState (runMode,
 * connected) and the bar's own flags, and runs after each state change and after each slide.
 * Touches on the handle drag, peek or slide the bar; menu buttons open MenuController menus
 * anchored at the button; Run toggles acquisition or, when held, switches the run mode.
 */
#include "app/shell/MenuBar.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "app/shell/MenuController.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/Touch.h"
#include "engine/platform/Device.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <new>

using engine::Vec2;
using engine::ui::Button;
using engine::ui::Widget;

namespace {

const char* const captionFont = "fonts/roboto/Roboto-Bold.ttf";
const engine::Color3B captionColour(127, 127, 127);
const char* const runLongPressKey = "runLongPress";
const char* const demoLongPressKey = "demoLongPress";
const char* const refreshKey = "refreshAfterSlide";
// The handle is timed with millisecond clock readings instead of a scheduler, so it needs the same
// one second as a millisecond count.
constexpr float longPressSeconds = 1.0f;
constexpr int64_t longPressMilliseconds = 1000;

} // namespace

MenuBar* MenuBar::create(int32_t screenLayout)
{
    auto* bar = new (std::nothrow) MenuBar();
    if (bar == nullptr) {
        return nullptr;
    }
    if (!bar->initWithScreenLayout(screenLayout)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

bool MenuBar::initWithScreenLayout(int32_t screenLayout)
{
    if (!Layer::init()) {
        return false;
    }
    // _state falls back to the shared instance here and in setScopeState, so _state is never null.
    if (_state == nullptr) {
        _state = ScopeState::getInstance();
    }
    _screenLayout = screenLayout;
    // The buttons are sized from the layer's content size at this point.
    recreateMenuBar();
    return true;
}

MenuBar::~MenuBar()
{
    // An alert still on screen must not report to a bar that is gone.
    if (_hardwareAlert != nullptr) {
        _hardwareAlert->setDelegate(nullptr);
        _hardwareAlert->release();
    }
    // The bar drops its extra references to the row and buttons; the layer's own children go with
    // it.
    releaseButtons();
}

void MenuBar::setScopeState(ScopeState* state)
{
    _state = state != nullptr ? state : ScopeState::getInstance();
}

void MenuBar::setClock(std::function<int64_t()> clock)
{
    // When set, _clock replaces currentTimeMilliseconds for timing handle presses; an empty
    // function means the system clock is used.
    _clock = std::move(clock);
}

void MenuBar::releaseButtons()
{
    for (Button** button : {&_handleButton, &_analogButton, &_digitalButton, &_cursorsButton, &_measureButton,
                            &_triggerButton, &_spacerButton, &_demoButton, &_settingsButton, &_runButton,
                            &_statusButton}) {
        // Each member is nulled after its release, so a second call, including one from the
        // destructor after a rebuild, finds nothing left to release.
        if (*button != nullptr) {
            (*button)->release();
            *button = nullptr;
        }
    }
    if (_connectionIcon != nullptr) {
        _connectionIcon->release();
        _connectionIcon = nullptr;
    }
    if (_buttonRow != nullptr) {
        _buttonRow->release();
        _buttonRow = nullptr;
    }
}

// Example: image 64x80 in a 120-high bar gives scale 1.5, a 96x120 button, x advanced by 96, and a
// caption of size 24.
Button* MenuBar::addIconButton(const std::string& normal, const std::string& pressed, const std::string& title,
                               float scale, float& x)
{
    auto* button = Button::create(normal, pressed);
    button->retain();
    button->ignoreContentAdaptWithSize(false);
    const engine::Size image = button->getNormalTextureSize();
    button->setContentSize(engine::Size(image.width * scale, image.height * scale));
    _buttonRow->addChild(button);
    if (!title.empty()) {
        setButtonTitle(button, title, captionFont, captionColour, getContentSize().height / 5.0f);
    }
    x += button->getContentSize().width;
    return button;
}

void MenuBar::recreateMenuBar()
{
    if (_buttonRow != nullptr) {
        // The old row is detached before its buttons are released, so no old button stays in the
        // scene.
        _buttonRow->removeFromParentAndCleanup(true);
    }
    releaseButtons();

    const engine::Size size = getContentSize();
    _buttonRow = engine::ui::Layout::create();
    _buttonRow->retain();
    _buttonRow->setContentSize(size);
    _buttonRow->setPosition(Vec2::ZERO);
    _buttonRow->setLayoutType(engine::ui::Layout::Type::HORIZONTAL);
    addChild(_buttonRow);
    float x = 0.0f;

    _handleButton = Button::create("FlyinUnselected.png");
    _handleButton->retain();
    const engine::Size handleImage = _handleButton->getNormalTextureSize();
    // Every icon shares this scale, so all buttons are as high as the bar. An image of zero height
    // gives 0 instead of dividing by zero.
    const float scale = handleImage.height > 0.0f ? size.height / handleImage.height : 0.0f;
    _handleButton->ignoreContentAdaptWithSize(false);
    _handleButton->setContentSize(engine::Size(handleImage.width * scale, handleImage.height * scale));
    // The handle's own button touch is turned off. A separate one-by-one listener, bound to the
    // handle node, handles drags and swallows them so touches do not reach what lies beneath.
    _handleButton->setTouchEnabled(false);
    _buttonRow->addChild(_handleButton);
    x = _handleButton->getContentSize().width;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onHandleTouchBegan(t, e); };
    listener->onTouchMoved = [this](engine::Touch* t, engine::Event* e) { onHandleTouchMoved(t, e); };
    listener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onHandleTouchEnded(t, e); };
    listener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onHandleTouchCancelled(t, e); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, _handleButton);

    struct MenuButton
    {
        Button** member;
        const char* normal;
        const char* pressed;
        const char* title;
        int32_t type;
    };
    // The type numbers are passed to MenuController.showMenu; 5 (demo) and 6 (settings) are used
    // further down.
    const MenuButton menuButtons[] = {
        {&_analogButton, "AnalogIconUnselected.png", "AnalogIconSelected.png", "Analog", 0},
        {&_digitalButton, "DigitalIconUnselected.png", "DigitalIconSelected.png", "Digital", 1},
        {&_cursorsButton, "CursorIconUnselected.png", "CursorIconSelected.png", "Cursors", 2},
        {&_measureButton, "MeasureIconUnselected.png", "MeasureIconSelected.png", "Measure", 3},
        {&_triggerButton, "TriggerIconUnselected.png", "TriggerIconSelected.png", "Trigger", 4},
    };
    for (const auto& entry : menuButtons) {
        Button* button = addIconButton(entry.normal, entry.pressed, entry.title, scale, x);
        *entry.member = button;
        const int32_t type = entry.type;
        // The button and type are captured by value, so each lambda opens its own menu, and only
        // when the touch is released.
        button->addTouchEventListener([this, button, type](engine::Ref*, Widget::TouchEventType phase) {
            if (phase == Widget::TouchEventType::ENDED) {
                openMenuFrom(button, type);
            }
        });
    }

    _connectionIcon = engine::Sprite::create("connectedIcon.png");
    if (_connectionIcon == nullptr) {
        // An empty sprite keeps the later code working. Its zero height then gives iconScale 0.
        _connectionIcon = engine::Sprite::create();
    }
    _connectionIcon->retain();
    const float iconHeight = _connectionIcon->getContentSize().height;
    const float iconScale = iconHeight > 0.0f ? size.height * 0.25f / iconHeight : 0.0f;
    _connectionIcon->setScale(iconScale);
    // The wide layout needs room for the handle, eight button widths (five menus, Demo, Settings,
    // Run) and 1.5 scaled icon widths. Example: handle 60, analog 96, icon 40 at scale 0.5 gives
    // need 858; a bar 1000 wide is wide.
    const double need = static_cast<double>(_connectionIcon->getContentSize().width) * iconScale * 1.5 +
                        _handleButton->getContentSize().width + 8.0 * _analogButton->getContentSize().width;
    if (size.width >= need) {
        _wideLayout = true;
    }

    if (_wideLayout) {
        _spacerButton = Button::create("BlankIcon.png");
        _spacerButton->retain();
        _spacerButton->ignoreContentAdaptWithSize(false);
        // With the numbers above the spacer is 142 wide. The status button later takes size.width
        // - x, which then equals 1.5 scaled icon widths (30).
        _spacerButton->setContentSize(engine::Size(
            static_cast<float>(std::max(0.0, size.width - need)), _spacerButton->getNormalTextureSize().height * scale));
        _spacerButton->setEnabled(false);
        _buttonRow->addChild(_spacerButton);
        x += _spacerButton->getContentSize().width;
    }

    _demoButton = addIconButton("DemoIconUnselected.png", "DemoIconSelected.png", "Demo", scale, x);
    if (_wideLayout) {
        _demoButton->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType phase) {
            // In the wide layout Demo opens only while nothing is connected; updateMenuBar blanks
            // it once connected.
            if (phase == Widget::TouchEventType::ENDED && _state->connected.load() == 0) {
                openMenuFrom(_demoButton, 5);
            }
        });
        _settingsButton = addIconButton("SettingsIconUnselected.png", "SettingsIconSelected.png", "Settings", scale, x);
        _settingsButton->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType phase) {
            if (phase == Widget::TouchEventType::ENDED) {
                openMenuFrom(_settingsButton, 6);
            }
        });
    } else {
        // In the narrow layout the Demo button also stands for Settings, and a touch first passes
        // the hint check.
        _demoButton->addTouchEventListener(
            [this](engine::Ref* sender, Widget::TouchEventType phase) { narrowDemoAction(sender, phase); });
    }

    _runButton = addIconButton("PauseIconUnselected.png", "PauseIconSelected.png", "Pause", scale, x);
    _runButton->addTouchEventListener(
        [this](engine::Ref* sender, Widget::TouchEventType phase) { runButtonAction(sender, phase); });

    _statusButton = Button::create("BlankIcon.png", "BlankIcon.png");
    _statusButton->retain();
    _statusButton->ignoreContentAdaptWithSize(false);
    // The status button takes whatever width is left, and never less than zero.
    _statusButton->setContentSize(
        engine::Size(std::max(0.0f, size.width - x), _statusButton->getNormalTextureSize().height * scale));
    _connectionIcon->setPosition(
        Vec2(_statusButton->getContentSize().width / 2.0f, _statusButton->getContentSize().height / 2.0f));
    _statusButton->addChild(_connectionIcon);
    _buttonRow->addChild(_statusButton);
    _statusButton->addTouchEventListener([this](engine::Ref*, Widget::TouchEventType phase) {
        // The hardware alert is offered only while a device is connected.
        if (phase == Widget::TouchEventType::ENDED && _state->connected.load() != 0) {
            showHardwareInfoAlert();
        }
    });

    // This brings the initial images and captions in line with the current state.
    updateMenuBar();
}

void MenuBar::setButtonTitle(Button* button, const std::string& text, const std::string& fontFile,
                             const engine::Color3B& colour, float size)
{
    if (button == nullptr) {
        return;
    }
    button->setTitleText(text);
    button->setTitleFontName(fontFile);
    // Drawn at twice the size and half the scale, so the caption stays sharp when the bar is scaled up.
    button->setTitleFontSize(size * 2.0f);
    if (auto* label = button->getTitleLabel()) {
        label->setScale(0.5f);
    }
    // The colour is copied one channel at a time into a new Color3B.
    button->setTitleColor(engine::Color3B(colour.r, colour.g, colour.b));
    placeTitle(button);
}

void MenuBar::placeTitle(Button* button)
{
    if (auto* label = button->getTitleLabel()) {
        const engine::Size size = button->getContentSize();
        // The caption is centred across the button and placed a quarter of the way up, below the
        // icon.
        label->setPosition(Vec2(size.width / 2.0f, size.height / 4.0f));
    }
}

void MenuBar::setButtonImages(Button* button, const std::string& normal, const std::string& pressed)
{
    button->loadTextureNormal(normal);
    button->loadTexturePressed(pressed);
}

void MenuBar::updateMenuBar()
{
    if (_buttonRow == nullptr) {
        return;
    }
    auto* director = engine::Director::getInstance();
    const Vec2 origin = director->getVisibleOrigin();
    const engine::Size visible = director->getVisibleSize();

    // One handle image is used while the bar's left edge is left of the visible middle, the other
    // once it is further right.
    _handleButton->loadTextureNormal(getPositionX() < origin.x + visible.width / 2.0f ? "FlyinUnselected.png"
                                                                                       : "FlyoutUnselected.png");
    // The sprite keeps its size and scale; only the picture changes.
    _connectionIcon->setTexture(_connected ? "connectedIcon.png" : "disconnectedIcon.png");

    if (_triggerButton != nullptr) {
        _triggerButton->setTitleText("Trigger");
        setButtonImages(_triggerButton, "TriggerIconUnselected.png", "TriggerIconSelected.png");
        placeTitle(_triggerButton);
    }

    // runMode 0 shows Pause, 1 Play, and 2 or 3 Single; any other value leaves the button as it
    // was.
    switch (_state->runMode.load()) {
    case 0:
        setButtonImages(_runButton, "PauseIconUnselected.png", "PauseIconSelected.png");
        _runButton->setTitleText("Pause");
        break;
    case 1:
        setButtonImages(_runButton, "PlayIconUnselected.png", "PlayIconSelected.png");
        _runButton->setTitleText("Play");
        break;
    case 2:
    case 3:
        setButtonImages(_runButton, "SingleShotIconUnselected.png", "SingleShotIconSelected.png");
        _runButton->setTitleText("Single");
        break;
    default:
        break;
    }
    placeTitle(_runButton);

    const bool connected = _state->connected.load() != 0;
    // The early return skips placeTitle for the blanked Demo button. Run was already handled
    // above.
    if (_wideLayout && connected) {
        setButtonImages(_demoButton, "BlankIcon.png", "BlankIcon.png");
        _demoButton->setTitleText("");
        return;
    }
    // In the narrow layout the button shows Settings after a long-press toggle or while connected.
    if (!_wideLayout && (_demoShowsSettings || connected)) {
        setButtonImages(_demoButton, "SettingsIconUnselected.png", "SettingsIconSelected.png");
        _demoButton->setTitleText("Settings");
    } else {
        setButtonImages(_demoButton, "DemoIconUnselected.png", "DemoIconSelected.png");
        _demoButton->setTitleText("Demo");
    }
    placeTitle(_demoButton);
}

void MenuBar::_updateMenuBar(float)
{
    // This has the float signature the scheduler needs; moveBar schedules it after a slide.
    updateMenuBar();
}

void MenuBar::setConnected(bool connected)
{
    // Setting the same value does nothing. Without a row the whole bar is rebuilt.
    if (connected == _connected) {
        return;
    }
    _connected = connected;
    if (_buttonRow != nullptr) {
        updateMenuBar();
    } else {
        recreateMenuBar();
    }
}

int32_t MenuBar::getRunMode() const
{
    return _state->runMode.load();
}

void MenuBar::setRunMode(int32_t runMode)
{
    if (runMode == _state->runMode.load()) {
        return;
    }
    // This writes to the shared state, so every reader of runMode sees the new mode.
    _state->runMode.store(runMode);
    if (_buttonRow != nullptr) {
        updateMenuBar();
    } else {
        recreateMenuBar();
    }
}

void MenuBar::openMenuFrom(Button* button, int32_t type)
{
    // The bounding box is in row space. Only its origin is converted to world space; its size is
    // kept.
    engine::Rect anchor = button->getBoundingBox();
    anchor.origin = _buttonRow->convertToWorldSpace(anchor.origin);
    MenuController::getInstance()->showMenu(type, anchor);
    // The button stays highlighted until deselectAllButtons clears it. Run and status are not on
    // that list.
    button->setHighlighted(true);
}

void MenuBar::deselectAllButtons()
{
    for (Button* button : {_analogButton, _digitalButton, _cursorsButton, _measureButton, _triggerButton, _demoButton,
                           _settingsButton}) {
        if (button != nullptr) {
            button->setHighlighted(false);
        }
    }
}

// While the hint flag is nonzero, every phase of the touch is consumed, so the button's own action
// never runs. On release it shows tooltip set `set`, clears the flag and saves the settings, so
// the hint appears only once.
bool MenuBar::takeHint(uint8_t& flag, int32_t set, Widget::TouchEventType type)
{
    if (flag == 0) {
        return false;
    }
    if (type == Widget::TouchEventType::ENDED) {
        if (_host != nullptr) {
            _host->showTooltips(set);
        }
        flag = 0;
        _state->saveAppSettings();
    }
    return true;
}

void MenuBar::narrowDemoAction(engine::Ref* sender, Widget::TouchEventType type)
{
    if (takeHint(_state->appSettings.demoHint, 2, type)) {
        return;
    }
    onDemoButtonTouch(sender, type);
}

void MenuBar::runButtonAction(engine::Ref* sender, Widget::TouchEventType type)
{
    if (takeHint(_state->appSettings.playPauseHint, 1, type)) {
        return;
    }
    onRunButtonTouch(sender, type);
}

void MenuBar::onDemoButtonTouch(engine::Ref*, Widget::TouchEventType type)
{
    // Only the narrow layout uses this path; the wide Demo button has its own listener.
    if (_wideLayout) {
        return;
    }
    switch (type) {
    case Widget::TouchEventType::BEGAN:
        startDemoLongPress();
        break;
    case Widget::TouchEventType::CANCELLED:
        cancelDemoLongPress();
        break;
    case Widget::TouchEventType::ENDED:
        cancelDemoLongPress();
        // A hold that already flipped _demoShowsSettings still opens a menu on release, of the
        // type the button now shows.
        openMenuFrom(_demoButton, _demoShowsSettings || _state->connected.load() != 0 ? 6 : 5);
        break;
    case Widget::TouchEventType::MOVED:
        break;
    }
}

void MenuBar::onDemoLongPress(float)
{
    _demoShowsSettings = !_demoShowsSettings;
    updateMenuBar();
}

void MenuBar::startDemoLongPress()
{
    scheduleOnce([this](float elapsed) { onDemoLongPress(elapsed); }, longPressSeconds, demoLongPressKey);
}

void MenuBar::cancelDemoLongPress()
{
    unschedule(demoLongPressKey);
}

void MenuBar::onRunButtonTouch(engine::Ref*, Widget::TouchEventType type)
{
    switch (type) {
    case Widget::TouchEventType::BEGAN:
        // The flag is cleared on every press, so only a hold in this press counts at release.
        _runLongPressed = false;
        startRunLongPress();
        return;
    case Widget::TouchEventType::CANCELLED:
        cancelRunLongPress();
        return;
    case Widget::TouchEventType::MOVED:
        return;
    case Widget::TouchEventType::ENDED:
        break;
    }
    cancelRunLongPress();
    const int32_t mode = _state->runMode.load();
    // Tap: Pause (0) stores 1 and stops; Play (1) stores 0 and starts continuous acquisition;
    // Single (2 or 3) stores 2 and starts a single shot.
    if (!_runLongPressed) {
        if (mode == 0) {
            _state->runMode.store(1);
            if (_control != nullptr) {
                _control->stopAcquisition();
            }
        } else if (mode == 1) {
            _state->runMode.store(0);
            if (_control != nullptr) {
                _control->startAcquisition(false, false);
            }
        } else if (mode == 2 || mode == 3) {
            _state->runMode.store(2);
            if (_control != nullptr) {
                _control->startAcquisition(true, true);
            }
        }
        updateMenuBar();
        return;
    }
    // The hold already switched the mode; the release starts what the button now shows.
    if (_control == nullptr) {
        return;
    }
    // Example: hold while mode is 0; onRunLongPress stores 2 and shows Single, and this release
    // starts a single shot. No updateMenuBar is needed here, because the hold already ran it.
    if (mode == 0) {
        _control->startAcquisition(false, false);
    } else if (mode == 1) {
        _control->stopAcquisition();
    } else if (mode == 2 || mode == 3) {
        _state->runMode.store(2);
        _control->startAcquisition(true, true);
    }
}

void MenuBar::onRunLongPress(float)
{
    _runLongPressed = true;
    // Indexed by the old mode: 0 or 1 becomes 2, and 2 or 3 becomes 0. Values outside 0-3 are left
    // unchanged.
    static const int32_t held[] = {2, 2, 0, 0};
    const int32_t mode = _state->runMode.load();
    if (mode >= 0 && mode <= 3) {
        _state->runMode.store(held[mode]);
    }
    updateMenuBar();
}

void MenuBar::startRunLongPress()
{
    scheduleOnce([this](float elapsed) { onRunLongPress(elapsed); }, longPressSeconds, runLongPressKey);
}

void MenuBar::cancelRunLongPress()
{
    unschedule(runLongPressKey);
}

float MenuBar::getHandleWidth() const
{
    // The bounding box includes any scale applied to the handle.
    return _handleButton != nullptr ? _handleButton->getBoundingBox().size.width : 0.0f;
}

float MenuBar::getVisiblePercent() const
{
    auto* director = engine::Director::getInstance();
    const float ox = director->getVisibleOrigin().x;
    const float width = director->getVisibleSize().width;
    // Example: visible width 1000, handle 60. The bar at the origin gives 100; at origin + 940,
    // with only the handle showing, it gives 0.
    return (getBoundingBox().getMinX() - ox) * (-100.0f / (width - getHandleWidth())) + 100.0f;
}

void MenuBar::moveBar(float x, float duration, bool refresh)
{
    const Vec2 target(x, getPositionY());
    if (duration > 0.0f) {
        runAction(engine::MoveTo::create(duration, target));
    } else {
        setPosition(target);
    }
    if (refresh) {
        // The refresh runs once the move is done, so the handle image matches the side the bar
        // ends on; with duration 0 it runs on a later frame.
        scheduleOnce([this](float elapsed) { _updateMenuBar(elapsed); }, duration, refreshKey);
    }
}

void MenuBar::slideOut(bool animated)
{
    auto* director = engine::Director::getInstance();
    const float handle = _handleButton != nullptr ? _handleButton->getContentSize().width : 0.0f;
    // This leaves only the handle showing at the right edge of the visible area.
    moveBar(director->getVisibleOrigin().x + director->getVisibleSize().width - handle, animated ? 0.2f : 0.0f, true);
}

void MenuBar::slideIn(bool animated)
{
    moveBar(engine::Director::getInstance()->getVisibleOrigin().x, animated ? 0.2f : 0.0f, true);
}

void MenuBar::peekFromShown()
{
    auto* director = engine::Director::getInstance();
    const float ox = director->getVisibleOrigin().x;
    const float width = director->getVisibleSize().width;
    const float y = getPositionY();
    // The bar moves a quarter of the way across and back in 0.9 s; it ends where it began, so no
    // refresh is scheduled.
    runAction(engine::Sequence::create(engine::MoveTo::create(0.4f, Vec2(ox + 0.25f * width, y)),
                                       engine::DelayTime::create(0.1f), engine::MoveTo::create(0.4f, Vec2(ox, y)),
                                       nullptr));
}

void MenuBar::peekFromHidden()
{
    auto* director = engine::Director::getInstance();
    const float ox = director->getVisibleOrigin().x;
    const float width = director->getVisibleSize().width;
    const float handle = _handleButton != nullptr ? _handleButton->getContentSize().width : 0.0f;
    const float y = getPositionY();
    runAction(engine::Sequence::create(engine::MoveTo::create(0.4f, Vec2(ox + 0.75f * width, y)),
                                       engine::DelayTime::create(0.1f),
                                       engine::MoveTo::create(0.4f, Vec2(ox + width - handle, y)), nullptr));
}

bool MenuBar::onHandleTouchBegan(engine::Touch* touch, engine::Event* event)
{
    // No drag starts while any action runs on the bar, such as a slide or peek, so the finger
    // never fights an animation.
    if (getNumberOfRunningActions() > 0) {
        return false;
    }
    engine::Node* target = event->getCurrentTarget();
    const Vec2 local = target->convertToNodeSpace(touch->getLocation());
    const engine::Size size = target->getContentSize();
    // The touch is taken only when it lands inside the handle's own rectangle.
    if (local.x < 0.0f || local.y < 0.0f || local.x > size.width || local.y > size.height) {
        return false;
    }
    _handlePressTime = _clock ? _clock() : currentTimeMilliseconds();
    return true;
}

void MenuBar::onHandleTouchMoved(engine::Touch* touch, engine::Event*)
{
    auto* director = engine::Director::getInstance();
    const float ox = director->getVisibleOrigin().x;
    const float width = director->getVisibleSize().width;
    const float handle = _handleButton != nullptr ? _handleButton->getContentSize().width : 0.0f;
    const float x = getPositionX() + (touch->getLocation().x - touch->getPreviousLocation().x);
    // The bar stays between fully shown and only the handle showing. The max keeps the bounds
    // ordered, as std::clamp needs, if the handle is wider than the screen.
    setPositionX(std::clamp(x, ox, std::max(ox, ox + width - handle)));
}

void MenuBar::onHandleTouchEnded(engine::Touch* touch, engine::Event*)
{
    auto* director = engine::Director::getInstance();
    const float middle = director->getVisibleOrigin().x + director->getVisibleSize().width / 2.0f;
    const float x = getPositionX();
    const int64_t held = (_clock ? _clock() : currentTimeMilliseconds()) - _handlePressTime;
    const Vec2 start = touch->getStartLocation();
    const Vec2 end = touch->getLocation();
    // A hold of a second or more snaps to the side the bar is nearer, whether or not the finger
    // moved.
    if (held >= longPressMilliseconds) {
        if (middle >= x) {
            slideIn(true);
        } else {
            slideOut(true);
        }
        return;
    }
    // Example: 326 DPI gives about 6.5; a release within that distance of the start on both axes
    // is a tap, which peeks.
    const float tolerance = static_cast<float>(engine::Device::getDPI()) * 0.02f;
    if (std::fabs(end.x - start.x) <= tolerance && std::fabs(end.y - start.y) <= tolerance) {
        if (middle >= x) {
            peekFromShown();
        } else {
            peekFromHidden();
        }
        return;
    }
    // Otherwise the swipe direction decides: rightward slides out, leftward slides in.
    if (end.x > start.x) {
        slideOut(true);
    } else {
        slideIn(true);
    }
}

// A cancelled drag leaves the bar where the finger left it.
void MenuBar::onHandleTouchCancelled(engine::Touch*, engine::Event*) {}

void MenuBar::showHardwareInfoAlert()
{
    std::string message = "App Version: ";
    if (_control != nullptr) {
        message += _control->getAppVersion();
        message += "\n";
        message += _control->getDeviceInfoText();
    } else {
        message += "\n";
    }
    AlertViewLayer* alert = AlertViewLayer::create("Hardware Info!!", message, "", {"OK", "JTAG TOGGLE"});
    if (alert == nullptr) {
        return;
    }
    // A newer alert replaces the one held. The old one loses its delegate first, so it cannot
    // report here.
    if (_hardwareAlert != nullptr) {
        _hardwareAlert->setDelegate(nullptr);
        _hardwareAlert->release();
    }
    _hardwareAlert = alert;
    _hardwareAlert->retain();
    _hardwareAlert->setDelegate(this);
    _hardwareAlert->show();
}

void MenuBar::alertViewLayerDidDismiss(AlertViewLayer* alert, int buttonIndex)
{
    // Only the alert this bar holds is answered, and it is let go whatever button closed it.
    if (alert == nullptr || alert != _hardwareAlert) {
        return;
    }
    _hardwareAlert->setDelegate(nullptr);
    _hardwareAlert->release();
    _hardwareAlert = nullptr;
    if (buttonIndex != 1 || _control == nullptr) {
        return;
    }
    _control->sendJtagToggle();
    // After 0.5 s the alert opens again, with its message built afresh from the control.
    runAction(engine::Sequence::create(engine::DelayTime::create(0.5f),
                                       engine::CallFunc::create([this]() { showHardwareInfoAlert(); }), nullptr));
}
