/*
 * Builds and runs the instrument's main screen from the shared ScopeState. The scene holds its own
 * retain on each layer it keeps: the background, graticule, waveforms, cursors, touch layer,
 * popovers, demo picture, disconnect alert and screen log. The destructor drops those retains, and
 * buildScreenLayers recreates the screen layers for the visible area above the menu bar. onEnter
 * hooks the shared MenuController to this scene and its control object, and onExit unhooks them.
 * Each frame, visit notices a changed design size and rescales the stored positions before
 * drawing, while update drives the connection indicator, popover, disconnect alert, position
 * clamping and graticule from the state.
 */
#include "app/main/MainScene.h"

#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/main/ProductPage.h"
#include "app/main/TrimmedPicture.h"
#include "app/menus/InstrumentMenus.h"
#include "app/screen/CursorsLayer.h"
#include "app/screen/GridLayer.h"
#include "app/screen/ScalingPopoverLayer.h"
#include "app/screen/WaveformsLayer.h"
#include "app/shell/AcquisitionControl.h"
#include "app/shell/ConnectionPopoverLayer.h"
#include "app/shell/MenuController.h"
#include "app/shell/ScreenLog.h"
#include "app/shell/ToolTipLayer.h"
#include "compat/foundation/Workspace.h"
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/Application.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/GLView.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/scene/Layer.h"
#include "engine/text/Label.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {

// Index of each pair in the cursor settings' positions: x values (time cursors, time references) and y values
// (voltage cursors, voltage references).
constexpr int timeCursorPair = 0;
constexpr int voltageCursorPair = 2;
constexpr int voltageReferencePair = 4;
constexpr int timeReferencePair = 6;

// The screen layers keep this far inside the graticule on every side.
constexpr float kAreaInset = 2.0f;
// The widest panel the menus open: the help pages, kept 2 points off either edge.
constexpr float kHelpPageWidth = 672.0f;
// Together with kHelpPageWidth, this gives the minimum window width: 672 + 2 × 2 = 676 points.
constexpr float kMenuEdgeMargin = 2.0f;
// Height of a channel marker (the picture groundLabel.png) and the trace area's divisions.
constexpr float kChannelMarkerHeight = 24.0f;
constexpr float kVerticalDivisions = 8.0f;

// Drops the retain taken when the pointer was stored, but leaves the node wherever it is in the
// tree. Setting the pointer to null makes a second call harmless.
template <typename T> void releaseAndClear(T*& member)
{
    if (member != nullptr) {
        member->release();
        member = nullptr;
    }
}

// Detaches the node (stopping its actions) before dropping the scene's retain, so a rebuilt layer
// never sits beside the old one in the tree.
template <typename T> void removeAndRelease(T*& member)
{
    if (member != nullptr) {
        member->removeFromParentAndCleanup(true);
        member->release();
        member = nullptr;
    }
}

// Clamps both values of a pair into [0, limit]. For example, with limit 500, {-3, 620} becomes {0,
// 500}.
void clampPair(float* pair, float limit)
{
    for (int i = 0; i < 2; ++i) {
        pair[i] = std::clamp(pair[i], 0.0f, limit);
    }
}

} // namespace

// Set at build time. openProductPage treats an empty value as no page and only reports it.
const char* const MainScene::productPageUrl = QELT_PRODUCT_PAGE_URL;

MainScene* MainScene::create(ScopeState* state, AcquisitionControl* control)
{
    // A null state falls back to the singleton. The scene keeps only a reference, so the state
    // must outlive it.
    MainScene* scene =
        new (std::nothrow) MainScene(state != nullptr ? *state : *ScopeState::getInstance(), control);
    // init does no more than the base scene does. The layers are built in onEnter, so a freshly
    // created scene has no children until it enters.
    if (scene != nullptr && scene->init()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

MainScene::MainScene(ScopeState& state, AcquisitionControl* control) : _state(state), _control(control)
{
}

MainScene::~MainScene()
{
    releaseAndClear(_backgroundLayer);
    releaseAndClear(_gridLayer);
    releaseAndClear(_waveformsLayer);
    releaseAndClear(_cursorsLayer);
    releaseAndClear(_touchLayer);
    releaseAndClear(_scalingPopover);
    releaseAndClear(_connectionPopover);
    releaseAndClear(_demoImage);
    releaseAndClear(_disconnectAlert);
    releaseAndClear(_screenLog);
    for (engine::Label*& label : _statusLabels) {
        releaseAndClear(label);
    }
}

bool MainScene::init()
{
    return engine::Scene::init();
}

float MainScene::menuBarHeight(int32_t screenLayout)
{
    // Layout 0 gets a 49-point bar and every other layout 75, so the desktop layout 3 gives 75.
    return screenLayout == 0 ? 49.0f : 75.0f;
}

engine::Size MainScene::minimumWindowSize(int32_t screenLayout)
{
    // For layout 3 this is 676 × (75 + 4 + 8 × 24) = 676 × 271, which leaves room for one channel
    // marker per vertical division.
    return engine::Size(kHelpPageWidth + 2.0f * kMenuEdgeMargin,
                        menuBarHeight(screenLayout) + 2.0f * kAreaInset + kVerticalDivisions * kChannelMarkerHeight);
}

float MainScene::bar() const
{
    // A relaxed load is enough here: only the single value is read, and no other data is ordered
    // by it.
    return menuBarHeight(_state.screenLayout.load(std::memory_order_relaxed));
}

void MainScene::onEnter()
{
    engine::Scene::onEnter();
    MenuController* menus = MenuController::getInstance();
    menus->setMenuFactory(createInstrumentMenu);
    menus->setAcquisitionControl(_control);
    menus->setMenuBarHost(this);
    // Builds the menu bar along the bottom, above the screen layers.
    menus->setParentNode(this);
    scheduleUpdateWithPriority(0);
    // The null check keeps a repeated onEnter from adding a second listener. onExit removes the
    // listener and resets the pointer.
    if (_windowResizedListener == nullptr) {
        _windowResizedListener = _eventDispatcher->addCustomEventListener(
            engine::GLViewImpl::EVENT_WINDOW_RESIZED, [this](engine::EventCustom*) { followWindowSize(); });
    }
    // The layers are built before the scaling popover exists on the first entry, so the touch
    // layer receives the popover below, once it has been made.
    buildScreenLayers();

    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    if (_scalingPopover == nullptr) {
        _scalingPopover = ScalingPopoverLayer::create(&_state);
        if (_scalingPopover != nullptr) {
            _scalingPopover->retain();
            // The popover sits above the screen layers at z-order 0 and starts fully transparent,
            // so it stays invisible until it is faded in.
            _scalingPopover->setLocalZOrder(100);
            _scalingPopover->setOpacity(0);
            addChild(_scalingPopover);
            if (_touchLayer != nullptr) {
                _touchLayer->setScalingPopover(_scalingPopover);
            }
        }
    }
    createStatusLabels();
    if (_connectionPopover == nullptr) {
        _connectionPopover = ConnectionPopoverLayer::create();
        if (_connectionPopover != nullptr) {
            _connectionPopover->retain();
            // The connection popover is only retained here. showConnectionPopover adds it to the
            // scene and the hide callback removes it, so the retain keeps it alive between
            // showings.
            _connectionPopover->setLocalZOrder(99);
        }
    }
    if (_demoImage == nullptr) {
        _demoImage = TrimmedPicture::create("demo.png");
        if (_demoImage != nullptr) {
            _demoImage->retain();
            _demoImage->setPosition(
                engine::Vec2(origin.x + size.width / 2.0f, origin.y + bar() / 2.0f + size.height / 2.0f));
            _demoImage->setLocalZOrder(demoImageZOrder);
            // This is only the starting opacity: update sets 0 or demoImageOpacity on every frame
            // afterwards.
            _demoImage->setOpacity(64);
            addChild(_demoImage);
        }
    }
}

void MainScene::onExit()
{
    engine::Scene::onExit();
    if (_windowResizedListener != nullptr) {
        _eventDispatcher->removeEventListener(_windowResizedListener);
        _windowResizedListener = nullptr;
    }
    MenuController* menus = MenuController::getInstance();
    menus->setParentNode(nullptr);
    // The bar and the menus must not reach this scene or its control object once it has left.
    menus->setMenuBarHost(nullptr);
    // The control is only cleared when it is still this scene's, so a control installed by another
    // owner is left in place.
    if (menus->getAcquisitionControl() == _control) {
        menus->setAcquisitionControl(nullptr);
    }
    unscheduleUpdate();
}

void MainScene::followWindowSize()
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (view == nullptr) {
        return;
    }
    const engine::Size frame = view->getFrameSize();
    if (frame.width > 0.0f && frame.height > 0.0f) {
        // Making the design size equal to the frame size lays the screen out in window points
        // instead of scaling it. visit then sees the new size and rebuilds. A zero frame, such as
        // a minimised window, is ignored.
        view->setDesignResolutionSize(frame.width, frame.height, view->getResolutionPolicy());
    }
}

void MainScene::buildScreenLayers()
{
    removeAndRelease(_backgroundLayer);
    removeAndRelease(_gridLayer);
    removeAndRelease(_waveformsLayer);
    removeAndRelease(_cursorsLayer);
    removeAndRelease(_touchLayer);

    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    const float barHeight = bar();
    // For example, with a visible area of 960×640 at origin 0 and a 75-point bar, the grid is at
    // (0, 75) and 960×565, and the inner layers are at (2, 77) and 956×561.
    const engine::Vec2 gridPosition(origin.x, origin.y + barHeight);
    const engine::Size gridSize(size.width, size.height - barHeight);
    const engine::Vec2 innerPosition(origin.x + kAreaInset, origin.y + barHeight + kAreaInset);
    const engine::Size innerSize(size.width - 2.0f * kAreaInset, size.height - barHeight - 2.0f * kAreaInset);

    _backgroundLayer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255));
    if (_backgroundLayer != nullptr) {
        _backgroundLayer->retain();
        // Children with equal z-order draw in the order they were added, so the layers added after
        // the background draw over it.
        addChild(_backgroundLayer, 0);
    }
    _gridLayer = GridLayer::create();
    if (_gridLayer != nullptr) {
        _gridLayer->retain();
        _gridLayer->setPosition(gridPosition);
        _gridLayer->setContentSize(gridSize);
        // The grid is redrawn only after its final size is set, so its lines fit the new area.
        _gridLayer->redraw();
        addChild(_gridLayer, 0);
    }
    _waveformsLayer = WaveformsLayer::create(&_state);
    _cursorsLayer = CursorsLayer::create(&_state);
    for (engine::Layer* layer :
         {static_cast<engine::Layer*>(_waveformsLayer), static_cast<engine::Layer*>(_cursorsLayer)}) {
        if (layer != nullptr) {
            layer->retain();
            layer->setPosition(innerPosition);
            layer->setContentSize(innerSize);
            addChild(layer, 0);
        }
    }
    AcquisitionControl* control = _control;
    // The callback captures the control pointer rather than the scene, and it tolerates a null
    // control.
    _touchLayer = UIAndTouchLayer::create(&_state, [control](bool resend, bool clearTraces) {
        if (control != nullptr) {
            control->requestReconfigure(resend, clearTraces);
        }
    });
    if (_touchLayer != nullptr) {
        _touchLayer->retain();
        _touchLayer->setPosition(innerPosition);
        _touchLayer->setContentSize(innerSize);
        _touchLayer->setCursorsLayer(_cursorsLayer);
        // On the first build this still passes null. onEnter hands over the popover once it
        // exists.
        _touchLayer->setScalingPopover(_scalingPopover);
        addChild(_touchLayer, 0);
    }
}

void MainScene::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    if (view != nullptr) {
        const engine::Size designSize = view->getDesignResolutionSize();
        const engine::Size oldSize = getContentSize();
        // The comparison runs on every frame, but the work below happens only when the design size
        // differs from the scene's current size.
        if (!designSize.equals(oldSize)) {
            MenuController* menus = MenuController::getInstance();
            // The slide state is read before the bar is rebuilt below, so a bar that was hidden
            // can be hidden again afterwards.
            const float slide = menus->getMenuBar() != nullptr ? menus->getMenuBar()->getVisiblePercent() : 100.0f;
            const engine::Rect visible = view->getVisibleRect();
            setContentSize(designSize);
            if (_demoImage != nullptr) {
                _demoImage->setPosition(engine::Vec2(visible.origin.x + visible.size.width / 2.0f,
                                                     visible.origin.y + visible.size.height / 2.0f));
            }
            if (oldSize.width > 0.0f && oldSize.height > 0.0f) {
                // Rescaling needs a nonzero old size to divide by, so a scene that had no size yet
                // keeps its stored positions.
                rescaleCursors(oldSize, visible.size);
                rescaleTracePositions(oldSize, visible.size);
            }
            // The bar is rebuilt at the new width; a bar that was slid away stays away.
            if (menus->getParentNode() == this) {
                menus->setParentNode(nullptr);
                menus->setParentNode(this);
                if (slide != 100.0f && menus->getMenuBar() != nullptr) {
                    menus->getMenuBar()->slideOut(false);
                }
            }
            // The holes were cut for the old places.
            for (engine::Node* child : getChildren()) {
                if (dynamic_cast<ToolTipLayer*>(child) != nullptr) {
                    // Only the first tooltip layer found is removed, matching showTooltips, which
                    // keeps at most one. The next call to showTooltips makes a fresh one.
                    child->removeFromParentAndCleanup(true);
                    break;
                }
            }
            // The screen layers are made for the new size before this frame draws, so that no frame shows the
            // traces moved to the new places inside the old area.
            buildScreenLayers();
            // The layers were just built, so a pending layout request from update would only
            // repeat that work.
            _needsLayout = false;
        }
    }
    engine::Scene::visit(renderer, parentTransform, parentFlags);
}

void MainScene::rescaleCursors(const engine::Size& oldSize, const engine::Size& newSize)
{
    const float barHeight = bar();
    const float oldHeight = oldSize.height - barHeight;
    if (oldHeight == 0.0f) {
        return;
    }
    const float sx = newSize.width / oldSize.width;
    // Time values scale with the width and voltage values with the height above the bar. For
    // example, going from 960×640 to 1920×1000 with a 75-point bar gives sx = 2 and sy = 925 / 565
    // ≈ 1.64.
    const float sy = (newSize.height - barHeight) / oldHeight;
    float* positions = _state.cursors.cursorPositions;
    for (int pair : {timeCursorPair, timeReferencePair}) {
        positions[pair] *= sx;
        positions[pair + 1] *= sx;
    }
    for (int pair : {voltageCursorPair, voltageReferencePair}) {
        positions[pair] *= sy;
        positions[pair + 1] *= sy;
    }
}

void MainScene::rescaleTracePositions(const engine::Size& oldSize, const engine::Size& newSize)
{
    // Trace heights are measured inside the inner area, which is the bar plus both insets. For
    // example, heights of 640 and then 1000 give 561 and 921, so the scale is about 1.64.
    const float inset = bar() + 2.0f * kAreaInset;
    const float oldHeight = oldSize.height - inset;
    const float newHeight = newSize.height - inset;
    // A window too low for any trace area keeps the places for when it grows again.
    if (!(oldHeight > 0.0f) || !(newHeight > 0.0f)) {
        return;
    }
    const float scale = newHeight / oldHeight;
    _state.channelA.position *= scale;
    _state.channelB.position *= scale;
    for (DigitalChannelSettings& line : _state.digitalChannels) {
        line.position *= scale;
    }
    _state.mathChannel.position *= scale;
}

void MainScene::update(float delta)
{
    _lastDelta = delta;
    engine::Scene::update(delta);
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    if (MenuBar* menuBar = MenuController::getInstance()->getMenuBar()) {
        menuBar->setConnected(connected);
    }
    if (_demoImage != nullptr) {
        // The demo picture is invisible while a device is connected and dimmed to demoImageOpacity
        // otherwise.
        _demoImage->setOpacity(connected ? 0 : demoImageOpacity);
    }
    if (_needsLayout) {
        buildScreenLayers();
        _needsLayout = false;
    }
    // The relayout preset is applied before clamping, so preset positions are also kept inside the
    // area.
    applyRelayoutRequest();
    clampPositions();
    updateConnectionPopover();
    updateDisconnectAlert(delta);
    reportFailedOpenings();
    updateGraticule();
    updateStatusTexts();
    MenuBar* menuBar = MenuController::getInstance()->getMenuBar();
    // This passes the hidden fraction of the bar: a fully shown bar (100) gives 0, and a bar slid
    // fully away (0) gives 1.
    layoutStatusTexts(1.0f - (menuBar != nullptr ? menuBar->getVisiblePercent() : 100.0f) / 100.0f);
}

void MainScene::updateConnectionPopover()
{
    const bool requested = _state.showConnectingPopover.load(std::memory_order_relaxed) != 0;
    // Nothing changes while a fade runs. A request that flips during the fade is taken up on a
    // later frame, once the fade's callback clears _popoverAnimating.
    if (requested && !_popoverShown && !_popoverAnimating) {
        showConnectionPopover(true);
    } else if (!requested && _popoverShown && !_popoverAnimating) {
        hideConnectionPopover(true);
    }
}

void MainScene::showConnectionPopover(bool animated)
{
    if (_connectionPopover == nullptr || _popoverShown) {
        return;
    }
    _popoverShown = true;
    _popoverAnimating = true;
    // The popover is added on each showing because the hide callback removes it from the scene.
    addChild(_connectionPopover);
    _connectionPopover->setOpacity(0);
    _connectionPopover->runAction(engine::Sequence::createWithTwoActions(
        engine::FadeTo::create(animated ? 0.5f : 0.0f, 255),
        engine::CallFunc::create([this] { _popoverAnimating = false; })));
}

void MainScene::hideConnectionPopover(bool animated)
{
    if (_connectionPopover == nullptr || !_popoverShown) {
        return;
    }
    _popoverShown = false;
    _popoverAnimating = true;
    _connectionPopover->runAction(engine::Sequence::createWithTwoActions(
        engine::FadeTo::create(animated ? 0.5f : 0.0f, 0), engine::CallFunc::create([this] {
            _connectionPopover->removeFromParentAndCleanup(true);
            _popoverAnimating = false;
        })));
}

void MainScene::updateDisconnectAlert(float delta)
{
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    if (_firstUpdate || connected != _lastConnected) {
        // The start counts as a change, so starting without an accessory raises the alert too.
        _connectionTimer = connected ? 0.5f : 0.0f;
        _lastConnected = connected;
        _firstUpdate = false;
        _alertPending = true;
    } else {
        _connectionTimer += delta;
        // Each change acts at most once, because _alertPending is cleared after the threshold is
        // passed, whichever branch runs.
        if (_alertPending && _connectionTimer > alertThreshold) {
            if (connected) {
                if (_disconnectAlert != nullptr) {
                    _disconnectAlert->dismiss(2);
                }
            } else if ((_state.alertFlags & 2) != 0 && _disconnectAlert == nullptr) {
                _disconnectAlert = AlertViewLayer::create("Accessory Disconnected", "Qelt will enter demo mode.", "",
                                                          {"Tooltips", "Online Store", "OK"});
                if (_disconnectAlert != nullptr) {
                    // The retain keeps the pointer valid until alertViewLayerDidDismiss releases
                    // it.
                    _disconnectAlert->retain();
                    _disconnectAlert->setDelegate(this);
                    _disconnectAlert->show();
                }
            }
            _alertPending = false;
        }
    }
    _connectionTimer += delta;
}

void MainScene::alertViewLayerDidDismiss(AlertViewLayer* alertView, int buttonIndex)
{
    if (alertView == nullptr || alertView != _disconnectAlert) {
        return;
    }
    // The indices follow the button list: 0 is "Tooltips" and 1 is "Online Store". Any other index
    // only releases the alert.
    if (buttonIndex == 1) {
        openProductPage();
    }
    if (buttonIndex == 0) {
        showTooltips(0);
    }
    // Any dismissal of this scene's alert clears it, so a later disconnection can raise a new one.
    _disconnectAlert->release();
    _disconnectAlert = nullptr;
}

void MainScene::openProductPage()
{
    const std::string address = productPageUrl;
    if (address.empty()) {
        engine::log("MainScene: no product page was set at build time (QELT_PRODUCT_PAGE_URL); nothing to open");
        showOnScreen("No product page is set in this build.");
        return;
    }
    engine::Application* application = engine::Application::getInstance();
    // A missing application object or a refused openURL both fall through to the log line and the
    // on-screen message.
    if (application != nullptr && application->openURL(address)) {
        return;
    }
    engine::log("MainScene: could not open the product page %s (is xdg-open installed?)", address.c_str());
    showOnScreen("Could not open " + address + ": no web browser could be started (xdg-open).");
}

void MainScene::reportFailedOpenings()
{
    // The browser is started without waiting for it, so a failure comes frames after the button was pressed.
    for (const std::string& address : compat::foundation::takeFailedURLs()) {
        showOnScreen("Could not open " + address + ": xdg-open reported a failure.");
    }
}

void MainScene::showOnScreen(const std::string& text)
{
    // The screen log is made on the first message, then retained and kept for the scene's
    // lifetime.
    if (_screenLog == nullptr) {
        _screenLog = ScreenLog::create();
        if (_screenLog == nullptr) {
            return;
        }
        _screenLog->retain();
        _screenLog->setFontFile(statusFont);
        _screenLog->setLevelMask(screenLogErrorLevel);
        _screenLog->attachToScene(this);
    }
    _screenLog->log(screenLogErrorLevel, "%s", text.c_str());
}

void MainScene::applyRelayoutRequest()
{
    if (_state.relayoutRequest.load(std::memory_order_relaxed) == 0 || _waveformsLayer == nullptr) {
        return;
    }
    // f is one eighth of the trace area's height. With a height of 561, f is 70.125: A is set to
    // 350.6, B to 280.5, math to 420.75, and the four digital lines to 210.4, 140.3, 70.1 and 0.
    const float f = _waveformsLayer->getContentSize().height * 0.125f;
    _state.channelA.position = 5.0f * f;
    _state.channelB.position = 4.0f * f;
    for (int line = 0; line < 4; ++line) {
        _state.digitalChannels[line].position = static_cast<float>(3 - line) * f;
    }
    _state.mathChannel.position = 6.0f * f;
    // The request is cleared only once it has been applied. Without a waveform layer it stays set
    // for a later frame.
    _state.relayoutRequest.store(0, std::memory_order_relaxed);
}

void MainScene::clampPositions()
{
    if (_waveformsLayer == nullptr) {
        return;
    }
    const engine::Size area = _waveformsLayer->getContentSize();
    // Disabled traces keep whatever position they have.
    auto clampTrace = [&area](uint8_t enabled, float& position) {
        if (enabled == 0) {
            return;
        }
        // A trace pushed above the top stays just under it, where it can still be grabbed.
        if (position > area.height) {
            // For example, with an area height of 561, a position of 600 becomes 551.
            position = area.height - 10.0f;
        } else if (position < 0.0f) {
            position = 0.0f;
        }
    };
    clampTrace(_state.channelA.enabled, _state.channelA.position);
    clampTrace(_state.channelB.enabled, _state.channelB.position);
    for (DigitalChannelSettings& line : _state.digitalChannels) {
        clampTrace(line.enabled, line.position);
    }
    clampTrace(_state.mathChannel.enabled, _state.mathChannel.position);

    if (_state.cursors.cursorsOn == 0) {
        return;
    }
    float* positions = _state.cursors.cursorPositions;
    clampPair(positions + timeCursorPair, area.width);
    clampPair(positions + timeReferencePair, area.width);
    clampPair(positions + voltageCursorPair, area.height);
    clampPair(positions + voltageReferencePair, area.height);
    // Each reference pair is kept in order with the lower value first. Cursor pairs may be in
    // either order.
    for (int pair : {timeReferencePair, voltageReferencePair}) {
        if (positions[pair] > positions[pair + 1]) {
            std::swap(positions[pair], positions[pair + 1]);
        }
    }
}

void MainScene::updateGraticule()
{
    if (_gridLayer == nullptr) {
        return;
    }
    // Flag bits: 1 shows crosshairs, 2 major tics, 4 minor tics, 8 the major grid and 16 the minor
    // grid.
    const int32_t flags = _state.graticuleFlags;
    _gridLayer->setVerticalDivisions(8);
    // Display mode 1 gives 8 horizontal divisions and every other mode gives 10.
    _gridLayer->setHorizontalDivisions(_state.common.displayMode == 1 ? 8 : 10);
    _gridLayer->setCrosshairsVisible((flags & 1) != 0);
    _gridLayer->setMajorTicsVisible((flags & 2) != 0);
    _gridLayer->setMinorTicsVisible((flags & 4) != 0);
    _gridLayer->setMajorGridVisible((flags & 8) != 0);
    _gridLayer->setMinorGridVisible((flags & 16) != 0);
}

void MainScene::showTooltips(int32_t set)
{
    ToolTipLayer* tooltips = nullptr;
    // An existing tooltip layer is reused, so repeated calls never stack layers.
    for (engine::Node* child : getChildren()) {
        if ((tooltips = dynamic_cast<ToolTipLayer*>(child)) != nullptr) {
            break;
        }
    }
    if (tooltips == nullptr) {
        tooltips = ToolTipLayer::create();
        if (tooltips == nullptr) {
            engine::log("MainScene::showTooltips: could not create the tooltip layer");
            return;
        }
        tooltips->setLocalZOrder(99);
        addChild(tooltips);
    }
    // A set outside 0 to 2 still leaves a tooltip layer in the scene, with its contents unchanged.
    if (set < 0 || set > 2) {
        return;
    }
    tooltips->clearTooltips();

    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    const float barHeight = bar();
    MenuBar* menuBar = MenuController::getInstance()->getMenuBar();
    // Bounding boxes are in their parents' coordinates. Shifting them by the visible origin, and
    // by the bar height for the touch layer's pictures, places the holes over them on screen.
    auto moved = [](engine::Rect r, float dx, float dy) {
        r.origin.x += dx;
        r.origin.y += dy;
        return r;
    };
    auto barBox = [&](engine::ui::Button* button) {
        // A missing button gives an empty rectangle, so its tooltip has a hole of zero size.
        return button != nullptr ? moved(button->getBoundingBox(), origin.x, origin.y) : engine::Rect();
    };

    if (set == 0) {
        bool roll = false;
        {
            // The roll threshold is in the device tables, which the device thread replaces under the lock.
            PollingLockGuard lock(_state.stateMutex);
            // In roll mode the delay-icon and trigger-level tooltips are left out.
            roll = _state.isRollMode();
        }
        if (!roll && _touchLayer != nullptr) {
            if (engine::Sprite* icon = _touchLayer->getDelayIcon(0)) {
                const engine::Rect r = moved(icon->getBoundingBox(), origin.x, origin.y + barHeight);
                tooltips->addTooltipImage("tooltip1.png", ToolTipLayer::kHoleEllipse, r,
                                          engine::Vec2(r.getMidX(), r.getMinY()), engine::Vec2(0.5f, 1.0f));
            }
            engine::Sprite* bubble = _touchLayer->getLevelBubble(0);
            if (_state.common.analogTrigger != 0 && bubble != nullptr) {
                const engine::Rect r2 = moved(bubble->getBoundingBox(), origin.x, origin.y + barHeight);
                engine::ui::ImageView* view = engine::ui::ImageView::create("tooltip2.png");
                if (view != nullptr) {
                    const float h2 = view->getContentSize().height;
                    view->setAnchorPoint(engine::Vec2(1.0f, 0.5f));
                    float y = r2.getMidY();
                    // The picture is kept on screen: when its lower half would fall below the top
                    // of the bar, it is raised to rest on the bar, and when the bubble reaches the
                    // top, it is pinned just below the top.
                    if (origin.y + barHeight > r2.getMinY() - h2 / 2.0f) {
                        y = origin.y + barHeight + h2 / 2.0f;
                    } else if (r2.getMaxY() >= origin.y + size.height) {
                        y = origin.y + size.height - h2 / 2.0f;
                    }
                    view->setPosition(engine::Vec2(r2.getMinX(), y));
                }
                tooltips->addTooltipNode(view, ToolTipLayer::kHoleEllipse, r2);
            }
        }
        engine::Rect handle = barBox(menuBar != nullptr ? menuBar->getHandleButton() : nullptr);
        // When the bar is fully shown, tooltip8 points at the handle. Otherwise the handle's box
        // is moved to the right edge and tooltip7 points there.
        if (menuBar != nullptr && menuBar->getVisiblePercent() > 99.0f) {
            tooltips->addTooltipImage("tooltip8.png", ToolTipLayer::kHoleRectangle, handle,
                                      engine::Vec2(handle.getMaxX(), handle.getMinY()), engine::Vec2(0.0f, 0.0f));
        } else {
            handle.origin.x = size.width - handle.size.width;
            tooltips->addTooltipImage("tooltip7.png", ToolTipLayer::kHoleRectangle, handle,
                                      engine::Vec2(handle.getMinX(), handle.getMinY()), engine::Vec2(1.0f, 0.0f));
        }
        const bool wide = menuBar != nullptr && menuBar->isWideLayout();
        // Style 0 with an empty rectangle cuts no hole. The picture is centred and sits on top of
        // the bar in the wide layout, or at the bottom edge otherwise.
        tooltips->addTooltipImage("tooltip5_6.png", 0, engine::Rect(),
                                  engine::Vec2(origin.x + size.width / 2.0f, wide ? origin.y + barHeight : origin.y),
                                  engine::Vec2(0.5f, 0.0f));
    } else if (set == 1) {
        const engine::Rect r = barBox(menuBar != nullptr ? menuBar->getRunButton() : nullptr);
        engine::ui::ImageView* view = engine::ui::ImageView::create("tooltip3.png");
        if (view != nullptr) {
            view->setAnchorPoint(engine::Vec2(1.0f, 0.0f));
            // The picture's right edge meets the screen's right edge, and its bottom rests on the
            // top of the run button.
            view->setPosition(engine::Vec2(origin.x + size.width, r.getMaxY()));
        }
        tooltips->addTooltipNode(view, ToolTipLayer::kHoleRectangle, r);
    } else {
        const engine::Rect r = barBox(menuBar != nullptr ? menuBar->getDemoButton() : nullptr);
        engine::ui::ImageView* view = engine::ui::ImageView::create("tooltip4.png");
        if (view != nullptr) {
            float x = r.getMidX();
            // The picture's centre is kept at least half a button width inside either edge, so a
            // button partly off screen still gets a visible tooltip.
            if (origin.x > r.getMinX()) {
                x = origin.x + r.size.width / 2.0f;
            } else if (r.getMaxX() > origin.x + size.width) {
                x = origin.x + size.width - r.size.width / 2.0f;
            }
            view->setAnchorPoint(engine::Vec2(0.5f, 0.0f));
            view->setPosition(engine::Vec2(x, r.getMaxY()));
        }
        tooltips->addTooltipNode(view, ToolTipLayer::kHoleRectangle, r);
    }
}
