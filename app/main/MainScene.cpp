#include "app/main/MainScene.h"

#include "app/acquisition/ScopeState.h"
#include "app/menus/InstrumentMenus.h"
#include "app/screen/CursorsLayer.h"
#include "app/screen/GridLayer.h"
#include "app/screen/ScalingPopoverLayer.h"
#include "app/screen/WaveformsLayer.h"
#include "app/shell/AcquisitionControl.h"
#include "app/shell/ConnectionPopoverLayer.h"
#include "app/shell/MenuController.h"
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Layer.h"
#include "engine/text/Label.h"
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

template <typename T> void releaseAndClear(T*& member)
{
    if (member != nullptr) {
        member->release();
        member = nullptr;
    }
}

template <typename T> void removeAndRelease(T*& member)
{
    if (member != nullptr) {
        member->removeFromParentAndCleanup(true);
        member->release();
        member = nullptr;
    }
}

void clampPair(float* pair, float limit)
{
    for (int i = 0; i < 2; ++i) {
        pair[i] = std::clamp(pair[i], 0.0f, limit);
    }
}

} // namespace

MainScene* MainScene::create(ScopeState* state, AcquisitionControl* control)
{
    MainScene* scene =
        new (std::nothrow) MainScene(state != nullptr ? *state : *ScopeState::getInstance(), control);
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
    return screenLayout == 0 ? 49.0f : 75.0f;
}

float MainScene::bar() const
{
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
    buildScreenLayers();

    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const engine::Size size = director->getVisibleSize();
    if (_scalingPopover == nullptr) {
        _scalingPopover = ScalingPopoverLayer::create(&_state);
        if (_scalingPopover != nullptr) {
            _scalingPopover->retain();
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
            _connectionPopover->setLocalZOrder(99);
        }
    }
    if (_demoImage == nullptr) {
        _demoImage = engine::ui::ImageView::create("demo.png");
        if (_demoImage != nullptr) {
            _demoImage->retain();
            _demoImage->setPosition(
                engine::Vec2(origin.x + size.width / 2.0f, origin.y + bar() / 2.0f + size.height / 2.0f));
            _demoImage->setLocalZOrder(demoImageZOrder);
            _demoImage->setOpacity(64);
            addChild(_demoImage);
        }
    }
}

void MainScene::onExit()
{
    engine::Scene::onExit();
    MenuController* menus = MenuController::getInstance();
    menus->setParentNode(nullptr);
    // The bar and the menus must not reach this scene or its control object once it has left.
    menus->setMenuBarHost(nullptr);
    if (menus->getAcquisitionControl() == _control) {
        menus->setAcquisitionControl(nullptr);
    }
    unscheduleUpdate();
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
    const engine::Vec2 gridPosition(origin.x, origin.y + barHeight);
    const engine::Size gridSize(size.width, size.height - barHeight);
    const engine::Vec2 innerPosition(origin.x + 2.0f, origin.y + barHeight + 2.0f);
    const engine::Size innerSize(size.width - 4.0f, size.height - barHeight - 4.0f);

    _backgroundLayer = engine::LayerColor::create(engine::Color4B(0, 0, 0, 255));
    if (_backgroundLayer != nullptr) {
        _backgroundLayer->retain();
        addChild(_backgroundLayer, 0);
    }
    _gridLayer = GridLayer::create();
    if (_gridLayer != nullptr) {
        _gridLayer->retain();
        _gridLayer->setPosition(gridPosition);
        _gridLayer->setContentSize(gridSize);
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
        if (!designSize.equals(oldSize)) {
            MenuController* menus = MenuController::getInstance();
            const float slide = menus->getMenuBar() != nullptr ? menus->getMenuBar()->getVisiblePercent() : 100.0f;
            const engine::Rect visible = view->getVisibleRect();
            setContentSize(designSize);
            if (_demoImage != nullptr) {
                _demoImage->setPosition(engine::Vec2(visible.origin.x + visible.size.width / 2.0f,
                                                     visible.origin.y + visible.size.height / 2.0f));
            }
            if (oldSize.width > 0.0f && oldSize.height > 0.0f) {
                rescaleCursors(oldSize, visible.size);
            }
            // The bar is rebuilt at the new width; a bar that was slid away stays away.
            if (menus->getParentNode() == this) {
                menus->setParentNode(nullptr);
                menus->setParentNode(this);
                if (slide != 100.0f && menus->getMenuBar() != nullptr) {
                    menus->getMenuBar()->slideOut(false);
                }
            }
            _needsLayout = true;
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

void MainScene::update(float delta)
{
    _lastDelta = delta;
    engine::Scene::update(delta);
    const bool connected = _state.connected.load(std::memory_order_relaxed) != 0;
    if (MenuBar* menuBar = MenuController::getInstance()->getMenuBar()) {
        menuBar->setConnected(connected);
    }
    if (_demoImage != nullptr) {
        _demoImage->setOpacity(connected ? 0 : demoImageOpacity);
    }
    if (_needsLayout) {
        buildScreenLayers();
        _needsLayout = false;
    }
    applyRelayoutRequest();
    clampPositions();
    updateConnectionPopover();
    updateDisconnectAlert(delta);
    updateGraticule();
    updateStatusTexts();
    MenuBar* menuBar = MenuController::getInstance()->getMenuBar();
    layoutStatusTexts(1.0f - (menuBar != nullptr ? menuBar->getVisiblePercent() : 100.0f) / 100.0f);
}

void MainScene::updateConnectionPopover()
{
    const bool requested = _state.showConnectingPopover.load(std::memory_order_relaxed) != 0;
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
        if (_alertPending && _connectionTimer > alertThreshold) {
            if (connected) {
                if (_disconnectAlert != nullptr) {
                    _disconnectAlert->dismiss(2);
                }
            } else if ((_state.alertFlags & 2) != 0 && _disconnectAlert == nullptr) {
                _disconnectAlert = AlertViewLayer::create("Accessory Disconnected", "Qelt will enter demo mode.", "",
                                                          {"Tooltips", "Online Store", "OK"});
                if (_disconnectAlert != nullptr) {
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
    if (buttonIndex == 1) {
        if (engine::Application* application = engine::Application::getInstance()) {
            application->openURL(productPageUrl);
        }
    }
    if (buttonIndex == 0) {
        showTooltips(0);
    }
    _disconnectAlert->release();
    _disconnectAlert = nullptr;
}

void MainScene::applyRelayoutRequest()
{
    if (_state.relayoutRequest.load(std::memory_order_relaxed) == 0 || _waveformsLayer == nullptr) {
        return;
    }
    const float f = _waveformsLayer->getContentSize().height * 0.125f;
    _state.channelA.position = 5.0f * f;
    _state.channelB.position = 4.0f * f;
    for (int line = 0; line < 4; ++line) {
        _state.digitalChannels[line].position = static_cast<float>(3 - line) * f;
    }
    _state.mathChannel.position = 6.0f * f;
    _state.relayoutRequest.store(0, std::memory_order_relaxed);
}

void MainScene::clampPositions()
{
    if (_waveformsLayer == nullptr) {
        return;
    }
    const engine::Size area = _waveformsLayer->getContentSize();
    auto clampTrace = [&area](uint8_t enabled, float& position) {
        if (enabled == 0) {
            return;
        }
        // A trace pushed above the top stays just under it, where it can still be grabbed.
        if (position > area.height) {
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
    const int32_t flags = _state.graticuleFlags;
    _gridLayer->setVerticalDivisions(8);
    _gridLayer->setHorizontalDivisions(_state.common.displayMode == 1 ? 8 : 10);
    _gridLayer->setCrosshairsVisible((flags & 1) != 0);
    _gridLayer->setMajorTicsVisible((flags & 2) != 0);
    _gridLayer->setMinorTicsVisible((flags & 4) != 0);
    _gridLayer->setMajorGridVisible((flags & 8) != 0);
    _gridLayer->setMinorGridVisible((flags & 16) != 0);
}

void MainScene::showTooltips(int32_t set)
{
    // The tooltip layer is not part of the application yet: the hints are not shown.
    (void)set;
}
