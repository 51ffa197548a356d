/*
 * Turns touches, arrow keys and the mouse wheel into changes of the shared scope state and asks
 * the control object to reconfigure when a gesture ends or a step is taken. The first finger picks
 * one gesture by hit order: the trigger-level bubble, then a channel marker, then the cursors,
 * then a delay drag. A second finger turns it into a pinch. Moves update the drag values or step
 * scales, and lifting the finger commits level and delay under the state mutex. When the scope is
 * stopped, the held values record the scales the shown trace was taken with, while the display
 * values follow the user's changes.
 */
#include "app/screen/UIAndTouchLayer.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/CursorsLayer.h"
#include "app/screen/ScalingPopoverLayer.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

using engine::Vec2;

// Summed finger travel, in points, that makes one pinch step, by screen layout 0-3.
constexpr float kPinchHorizontal[] = {175.0f, 350.0f, 400.0f, 400.0f};
// Indexed by the same layout as kPinchHorizontal. A layout outside 0-3 gets a threshold of 0 in
// onTouchMoved, so every pinch move there takes a step.
constexpr float kPinchVertical[] = {125.0f, 250.0f, 300.0f, 300.0f};
// A wheel step keeps the popover up this long.
constexpr float kWheelPopoverSeconds = 0.6f;

// Edges count as inside, so a point on the rectangle's border is a hit.
bool pointIn(const engine::Rect& box, const Vec2& point)
{
    return point.x >= box.getMinX() && point.x <= box.getMaxX() && point.y >= box.getMinY() &&
           point.y <= box.getMaxY();
}

} // namespace

UIAndTouchLayer* UIAndTouchLayer::create(Reconfigure reconfigure)
{
    // Uses the process-wide scope state; if that is null the overload below logs and returns
    // nullptr.
    return create(ScopeState::getInstance(), std::move(reconfigure));
}

UIAndTouchLayer* UIAndTouchLayer::create(ScopeState* state, Reconfigure reconfigure, Clock clock)
{
    if (state == nullptr) {
        engine::log("UIAndTouchLayer::create: no scope state");
        return nullptr;
    }
    // Allocates with nothrow so a failed allocation also ends in nullptr. After a successful init
    // the layer is autoreleased, and the engine's ownership rules take over.
    auto* layer = new (std::nothrow) UIAndTouchLayer(*state, std::move(reconfigure), std::move(clock));
    if (layer != nullptr && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

UIAndTouchLayer::UIAndTouchLayer(ScopeState& state, Reconfigure reconfigure, Clock clock)
    : _state(state), _reconfigure(std::move(reconfigure)), _clock(std::move(clock))
{
    // An empty clock is replaced here, so _clock can always be called, for example in the tap test
    // of onTouchEnded.
    if (!_clock) {
        _clock = [] { return currentTimeMilliseconds(); };
    }
}

bool UIAndTouchLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    // Layout 0 gives 14-point text and 1-3 give 16. Any other value keeps the 10-point default
    // from the header.
    const int32_t layout = _state.screenLayout.load(std::memory_order_relaxed);
    if (layout == 0) {
        _fontSize = 14.0f;
    } else if (layout >= 1 && layout <= 3) {
        _fontSize = 16.0f;
    }
    buildReadouts();

    auto* touches = engine::EventListenerTouchOneByOne::create();
    // Not swallowing lets other touch listeners still receive the same touch, even when this layer
    // claims it.
    touches->setSwallowTouches(false);
    touches->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) { return onTouchBegan(touch, event); };
    touches->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) { onTouchMoved(touch, event); };
    touches->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); };
    touches->onTouchCancelled = [this](engine::Touch* touch, engine::Event* event) { onTouchCancelled(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(touches, this);

    auto* keys = engine::EventListenerKeyboard::create();
    keys->onKeyPressed = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        onKeyPressed(code, event);
    };
    keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event* event) {
        onKeyReleased(code, event);
    };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(keys, this);

    auto* mouse = engine::EventListenerMouse::create();
    mouse->onMouseScroll = [this](engine::EventMouse* event) { onMouseScroll(event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(mouse, this);
    return true;
}

void UIAndTouchLayer::onEnter()
{
    Layer::onEnter();
    scheduleUpdate();
}

void UIAndTouchLayer::onExit()
{
    Layer::onExit();
    // Releases every retained touch, because touches still down when the layer leaves the scene
    // would get no end or cancel event here.
    forgetTouches();
    unscheduleUpdate();
}

void UIAndTouchLayer::update(float dt)
{
    Layer::update(dt);
    _deltaTime = dt;
    // Counts down the popover time set by a wheel step; at 60 frames per second, 0.6 s is about 36
    // frames. The popover is hidden only when fewer than two fingers are down, so a pinch in
    // progress keeps it up.
    if (_wheelPopoverTime > 0.0f) {
        _wheelPopoverTime -= dt;
        if (_wheelPopoverTime <= 0.0f && _touches.size() < 2) {
            if (ScalingPopoverLayer* popover = scalingPopover()) {
                popover->hide(true);
            }
        }
    }
}

void UIAndTouchLayer::forgetTouches()
{
    // Each stored touch was retained in onTouchBegan, so each is released exactly once here or in
    // the end and cancel handlers.
    for (engine::Touch* touch : _touches) {
        touch->release();
    }
    _touches.clear();
}

bool UIAndTouchLayer::isChannelEnabled(int32_t channel) const
{
    // Channel indices are 0 for A, 1 for B, 2-5 for the four digital channels and 6 for math. Any
    // other index reads as disabled here, as position 0 below, as white in getChannelColor, and is
    // ignored by setChannelPosition.
    if (channel == 0) {
        return _state.channelA.enabled != 0;
    }
    if (channel == 1) {
        return _state.channelB.enabled != 0;
    }
    if (channel >= 2 && channel <= 5) {
        return _state.digitalChannels[channel - 2].enabled != 0;
    }
    if (channel == 6) {
        return _state.mathChannel.enabled != 0;
    }
    return false;
}

float UIAndTouchLayer::getChannelPosition(int32_t channel) const
{
    if (channel == 0) {
        return _state.channelA.position;
    }
    if (channel == 1) {
        return _state.channelB.position;
    }
    if (channel >= 2 && channel <= 5) {
        return _state.digitalChannels[channel - 2].position;
    }
    if (channel == 6) {
        return _state.mathChannel.position;
    }
    return 0.0f;
}

void UIAndTouchLayer::setChannelPosition(int32_t channel, float position)
{
    if (channel == 0) {
        _state.channelA.position = position;
    } else if (channel == 1) {
        _state.channelB.position = position;
    } else if (channel >= 2 && channel <= 5) {
        _state.digitalChannels[channel - 2].position = position;
    } else if (channel == 6) {
        _state.mathChannel.position = position;
    }
}

engine::Color3B UIAndTouchLayer::getChannelColor(int32_t channel) const
{
    const uint8_t* rgb = nullptr;
    if (channel == 0) {
        rgb = _state.channelA.color;
    } else if (channel == 1) {
        rgb = _state.channelB.color;
    } else if (channel >= 2 && channel <= 5) {
        rgb = _state.digitalChannels[channel - 2].color;
    } else if (channel == 6) {
        rgb = _state.mathChannel.color;
    }
    return rgb == nullptr ? engine::Color3B(255, 255, 255) : engine::Color3B(rgb[0], rgb[1], rgb[2]);
}

bool UIAndTouchLayer::stopped() const
{
    const int32_t mode = _state.runMode.load(std::memory_order_relaxed);
    // Run modes 1 and 3 count as stopped; every other value counts as running.
    return mode == 1 || mode == 3;
}

bool UIAndTouchLayer::running() const
{
    return !stopped();
}

bool UIAndTouchLayer::levelDragAllowed() const
{
    // The cheap checks come first without the lock. Only analog triggering on source 0 or 1 has a
    // draggable level, and in the displayed roll mode only when triggering in roll is on.
    if (_state.common.analogTrigger == 0 || _state.common.triggerSource > 1) {
        return false;
    }
    PollingLockGuard lock(_state.stateMutex);
    return !_state.isDisplayedRollMode() || _state.common.triggerInRoll != 0;
}

bool UIAndTouchLayer::delayHidden() const
{
    // Display mode 1 is the XY view, where no delay marker applies.
    if (_state.common.displayMode == 1) {
        return true;
    }
    PollingLockGuard lock(_state.stateMutex);
    return _state.isDisplayedRollMode() && running() && _state.common.triggerInRoll == 0;
}

Vec2 UIAndTouchLayer::locationOf(engine::Touch* touch, bool previous) const
{
    return convertToNodeSpace(previous ? touch->getPreviousLocation() : touch->getLocation());
}

CursorsLayer* UIAndTouchLayer::cursorsLayer() const
{
    // An injected layer wins. Otherwise the running scene's direct children are searched on every
    // call, and the first CursorsLayer found is returned without being cached.
    if (_cursorsLayer != nullptr) {
        return _cursorsLayer;
    }
    if (engine::Scene* scene = _director->getRunningScene()) {
        for (engine::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<CursorsLayer*>(child)) {
                return layer;
            }
        }
    }
    return nullptr;
}

ScalingPopoverLayer* UIAndTouchLayer::scalingPopover() const
{
    // Same lookup as cursorsLayer: the injected popover first, then the first matching child of
    // the running scene.
    if (_scalingPopover != nullptr) {
        return _scalingPopover;
    }
    if (engine::Scene* scene = _director->getRunningScene()) {
        for (engine::Node* child : scene->getChildren()) {
            if (auto* popover = dynamic_cast<ScalingPopoverLayer*>(child)) {
                return popover;
            }
        }
    }
    return nullptr;
}

UIAndTouchLayer::OldScales UIAndTouchLayer::currentScales() const
{
    // The digital zoom index fills digitalScale, so one snapshot can restore any of the popover's
    // start steps.
    return {_state.common.timebaseIndex, _state.common.rangeIndexA, _state.common.rangeIndexB,
            _state.common.timeZoomIndex};
}

// The held values keep the scales and delay a stopped trace was taken with, so that it can be redrawn at the ones
// chosen since.
void UIAndTouchLayer::captureHeldValues(const OldScales& scales)
{
    // The delay is always captured. The scales are captured only when no pinch has already stored
    // them in onTouchBegan, so a pinch keeps the scales from the moment its second finger landed.
    _state.heldTraceCaptured.store(1, std::memory_order_relaxed);
    _state.capturedTriggerDelay.store(_state.common.triggerDelay, std::memory_order_relaxed);
    _state.displayTriggerDelay = _state.common.triggerDelay;
    if (_state.liveSettingsCaptured.load(std::memory_order_relaxed) == 0) {
        _state.capturedTimebaseIndex.store(scales.timebaseIndex, std::memory_order_relaxed);
        _state.capturedRangeIndexA.store(scales.rangeIndexA, std::memory_order_relaxed);
        _state.capturedRangeIndexB.store(scales.rangeIndexB, std::memory_order_relaxed);
        _state.displayTimebaseIndex = scales.timebaseIndex;
        _state.displayRangeIndexA = scales.rangeIndexA;
        _state.displayRangeIndexB = scales.rangeIndexB;
    }
}

bool UIAndTouchLayer::onTouchBegan(engine::Touch* touch, engine::Event*)
{
    const Vec2 point = locationOf(touch);
    // Refusing a touch while the layer runs actions, or outside its content rectangle, means this
    // listener gets no moves or end for that touch.
    if (getNumberOfRunningActions() > 0 ||
        !pointIn(engine::Rect(0, 0, _contentSize.width, _contentSize.height), point)) {
        return false;
    }
    // Retained because the touch pointer is kept in _touches across events and compared in later
    // callbacks.
    touch->retain();
    _touches.push_back(touch);
    const size_t n = _touches.size();
    CommonSettings& common = _state.common;

    // The second finger replaces any one-finger gesture with a pinch and captures the live scales
    // as the origin of the pinch. A third finger changes nothing, and onTouchMoved ignores three
    // or more touches.
    if (n == 2) {
        _gesture = Pinch;
        _pinchTravel = Vec2(0, 0);
        _state.gestureActive.store(1, std::memory_order_relaxed);
        _state.liveSettingsCaptured.store(1, std::memory_order_relaxed);
        _state.capturedTimebaseIndex.store(common.timebaseIndex, std::memory_order_relaxed);
        _state.capturedRangeIndexA.store(common.rangeIndexA, std::memory_order_relaxed);
        _state.capturedRangeIndexB.store(common.rangeIndexB, std::memory_order_relaxed);
        _state.displayTimebaseIndex = common.timebaseIndex;
        _state.displayRangeIndexA = common.rangeIndexA;
        _state.displayRangeIndexB = common.rangeIndexB;
    } else if (n == 1) {
        const bool normal = common.displayMode != 1;
        int32_t markerHit = -1;
        if (normal) {
            const int32_t selected = common.selectedChannel;
            // The selected channel's marker is tried first, so it wins where markers overlap.
            // Otherwise the loop does not stop early, and the last enabled channel hit in index
            // order wins.
            if (selected >= 0 && selected < kChannelCount && isChannelEnabled(selected) &&
                pointIn(_groundLabels[selected]->getBoundingBox(), point)) {
                markerHit = selected;
            } else {
                for (int32_t i = 0; i < kChannelCount; ++i) {
                    if (isChannelEnabled(i) && pointIn(_groundLabels[i]->getBoundingBox(), point)) {
                        markerHit = i;
                    }
                }
            }
            if (markerHit >= 0) {
                common.selectedChannel = markerHit;
            }
        }
        bool claimedForCursors = false;
        // Hit order: level bubble, channel marker, cursors, then delay drag. A marker hit still
        // selects its channel even when the level bubble takes the drag.
        if (levelDragAllowed() && _levelBubbles[0] != nullptr &&
            pointIn(_levelBubbles[0]->getBoundingBox(), point)) {
            // levelDragAllowed has already limited triggerSource to 0 or 1, so this index stays in
            // range.
            _dragLevel = common.analogTriggers[common.triggerSource].triggerLevel;
            _gesture = LevelDrag;
        } else if (markerHit >= 0) {
            _gesture = PositionDrag;
        } else if (CursorsLayer* cursors = normal ? cursorsLayer() : nullptr;
                   cursors != nullptr && cursors->hitTest(cursors->convertToNodeSpace(touch->getLocation()))) {
            claimedForCursors = true;
        } else {
            bool rollRunning = false;
            if (normal) {
                PollingLockGuard lock(_state.stateMutex);
                rollRunning = _state.isDisplayedRollMode() && running() && common.triggerInRoll == 0;
            }
            // In the XY view, or a running roll without trigger, there is no delay to drag. The
            // touch is left to the cursors and _gesture stays None.
            if (!normal || rollRunning) {
                claimedForCursors = true;
            } else {
                _dragStartMs = _clock();
                _dragDelay = common.triggerDelay;
                _gesture = DelayDrag;
            }
        }
        if (claimedForCursors) {
            // gestureActive is 1 only while this layer owns a drag or pinch.
            _state.gestureActive.store(0, std::memory_order_relaxed);
        } else {
            _state.gestureActive.store(1, std::memory_order_relaxed);
        }
    }
    // The first gesture on a stopped trace captures the held values once. Later gestures find
    // heldTraceCaptured set and leave them alone.
    if (n <= 2 && _gesture != None && stopped() && _state.heldTraceCaptured.load(std::memory_order_relaxed) == 0) {
        captureHeldValues(currentScales());
    }
    return true;
}

void UIAndTouchLayer::onTouchMoved(engine::Touch* touch, engine::Event*)
{
    // Touches this layer refused in onTouchBegan are ignored.
    if (std::find(_touches.begin(), _touches.end(), touch) == _touches.end()) {
        return;
    }
    CommonSettings& common = _state.common;
    // Scales before any pinch step, so the popover can show where the change started.
    const OldScales before = currentScales();
    if (_touches.size() == 1) {
        const Vec2 delta = locationOf(touch) - locationOf(touch, true);
        if (_gesture == PositionDrag) {
            const int32_t channel = common.selectedChannel;
            if (channel >= 0 && channel < kChannelCount) {
                // Keeps the marker's centre inside the layer: with height 400 and a 20-point
                // marker, the position is clamped to 0-390. The outer max stops a tiny layer from
                // making the range inverted.
                const float top = _contentSize.height - _groundLabels[channel]->getContentSize().height / 2;
                setChannelPosition(channel, std::clamp(getChannelPosition(channel) + delta.y, 0.0f,
                                                       std::max(top, 0.0f)));
            }
        } else if (_gesture == LevelDrag) {
            float volts;
            {
                PollingLockGuard lock(_state.stateMutex);
                volts = _state.getVoltsPerDivisionA();
            }
            // The screen height spans 8 divisions. With height 400 and 1 V per division, a
            // 50-point drag moves the level 1 V. The NaN check covers a zero height, and the level
            // reaches the state only in onTouchEnded.
            const float step = delta.y * 8.0f * volts / _contentSize.height;
            if (!std::isnan(step)) {
                _dragLevel += step;
            }
        } else if (_gesture == DelayDrag) {
            float span;
            {
                PollingLockGuard lock(_state.stateMutex);
                span = 10.0f * _state.getTimePerDivision();
            }
            // A zero time per division would freeze the drag, so a span of 1 stands in.
            if (span == 0.0f) {
                span = 1.0f;
            }
            // The width spans 10 divisions, and dragging right lowers the delay. Width 800 and a
            // span of 10 ms make an 80-point drag right equal -1 ms.
            const float step = -delta.x * span / _contentSize.width;
            if (!std::isnan(step)) {
                _dragDelay += step;
            }
            // The delay may not go below minus half the span, -5 ms in that example.
            _dragDelay = std::max(_dragDelay, -span / 2);
        }
    } else if (_touches.size() == 2 && _gesture == Pinch) {
        const Vec2 a = locationOf(_touches[0]);
        const Vec2 b = locationOf(_touches[1]);
        const Vec2 a0 = locationOf(_touches[0], true);
        const Vec2 b0 = locationOf(_touches[1], true);
        // Travel sums both fingers' movement per axis, whatever the direction. Whether the fingers
        // spread or pinch comes only from their change in distance. In layout 1, two fingers
        // moving 10 points sideways each per event reach the 350 threshold after 18 events.
        _pinchTravel.x += std::fabs(a.x - a0.x) + std::fabs(b.x - b0.x);
        _pinchTravel.y += std::fabs(a.y - a0.y) + std::fabs(b.y - b0.y);
        const bool spreading = (a - b).lengthSquared() > (a0 - b0).lengthSquared();
        const int32_t layout = _state.screenLayout.load(std::memory_order_relaxed);
        const bool known = layout >= 0 && layout <= 3;
        const float horizontal = known ? kPinchHorizontal[layout] : 0.0f;
        const float vertical = known ? kPinchVertical[layout] : 0.0f;
        bool changed = false;
        if (_pinchTravel.x >= horizontal) {
            // stepHorizontal comes first in the expression, so it runs even when changed is
            // already true. Each threshold crossed takes one step and resets that axis's travel.
            changed = stepHorizontal(spreading) || changed;
            _pinchTravel.x = 0.0f;
        }
        if (_pinchTravel.y >= vertical) {
            changed = stepVertical(spreading, true) || changed;
            _pinchTravel.y = 0.0f;
        }
        if (changed) {
            loadPopover(before);
        }
    }
    // While stopped, the display values follow the gesture so the held trace is redrawn at the new
    // scales or delay. The first such move captures the held values if onTouchBegan did not.
    if (_touches.size() <= 2 && stopped() && _gesture != None) {
        if (_state.heldTraceCaptured.load(std::memory_order_relaxed) == 0) {
            _state.heldTraceCaptured.store(1, std::memory_order_relaxed);
            _state.capturedTriggerDelay.store(common.triggerDelay, std::memory_order_relaxed);
            _state.capturedRangeIndexA.store(common.rangeIndexA, std::memory_order_relaxed);
            _state.capturedRangeIndexB.store(common.rangeIndexB, std::memory_order_relaxed);
            _state.capturedTimebaseIndex.store(common.timebaseIndex, std::memory_order_relaxed);
        }
        if (_gesture == Pinch) {
            _state.displayTimebaseIndex = common.timebaseIndex;
            _state.displayRangeIndexA = common.rangeIndexA;
            _state.displayRangeIndexB = common.rangeIndexB;
        } else if (_gesture == DelayDrag) {
            _state.displayTriggerDelay = _dragDelay;
        }
    }
}

bool UIAndTouchLayer::stepHorizontal(bool up)
{
    PollingLockGuard lock(_state.stateMutex);
    // In the XY view the horizontal axis is channel A, so the step goes to range A instead of the
    // timebase.
    if (_state.common.displayMode == 1) {
        return up ? _state.incrementRangeIndexA() : _state.decrementRangeIndexA();
    }
    return up ? _state.incrementTimebaseIndex() : _state.decrementTimebaseIndex();
}

bool UIAndTouchLayer::stepVertical(bool up, bool xyRangeA)
{
    CommonSettings& common = _state.common;
    // Only a pinch passes xyRangeA true; the keys and wheel step by the selected channel even in
    // the XY view.
    if (xyRangeA && common.displayMode == 1) {
        PollingLockGuard lock(_state.stateMutex);
        return up ? _state.incrementRangeIndexA() : _state.decrementRangeIndexA();
    }
    const int32_t channel = common.selectedChannel;
    if (channel == 0 || channel == 1) {
        PollingLockGuard lock(_state.stateMutex);
        return up ? _state.incrementRangeIndexA() : _state.decrementRangeIndexA();
    }
    if (channel >= 2 && channel <= 5) {
        // The digital zoom: x1, x2, x5.
        const int next = std::clamp(common.timeZoomIndex + (up ? 1 : -1), 0, 2);
        if (next == common.timeZoomIndex) {
            return false;
        }
        common.timeZoomIndex = static_cast<uint8_t>(next);
        return true;
    }
    if (channel == 6) {
        PollingLockGuard lock(_state.stateMutex);
        return up ? _state.incrementRangeIndexB() : _state.decrementRangeIndexB();
    }
    return false;
}

void UIAndTouchLayer::loadPopover(const OldScales& before)
{
    ScalingPopoverLayer* popover = scalingPopover();
    if (popover == nullptr) {
        return;
    }
    const CommonSettings& common = _state.common;
    size_t voltsSteps;
    size_t timeSteps;
    {
        PollingLockGuard lock(_state.stateMutex);
        // The table sizes are read under the lock. A table with fewer than two entries gives a
        // step count of 0; a table of 12 gives 12.
        voltsSteps = _state.deviceInfo.voltsPerDivisionTable.size();
        timeSteps = _state.deviceInfo.timePerDivisionTable.size();
    }
    const int32_t volts = voltsSteps < 2 ? 0 : static_cast<int32_t>(voltsSteps);
    const int32_t times = timeSteps < 2 ? 0 : static_cast<int32_t>(timeSteps);
    int32_t verticalStart = before.rangeIndexA;
    if (common.displayMode == 1) {
        popover->setVerticalStepCount(volts);
        popover->setVerticalStep(common.rangeIndexA);
        popover->setHorizontalStepCount(volts);
        popover->setHorizontalStep(common.rangeIndexA);
    } else {
        const int32_t channel = common.selectedChannel;
        if (channel == 0 || channel == 1) {
            popover->setVerticalStepCount(volts);
            popover->setVerticalStep(common.rangeIndexA);
        } else if (channel >= 2 && channel <= 5) {
            popover->setVerticalStepCount(3);
            popover->setVerticalStep(common.timeZoomIndex);
            verticalStart = before.digitalScale;
        } else if (channel == 6) {
            popover->setVerticalStepCount(volts);
            popover->setVerticalStep(common.rangeIndexB);
            verticalStart = before.rangeIndexB;
        } else {
            // With no valid selected channel the vertical scale has no steps.
            popover->setVerticalStepCount(0);
        }
        popover->setHorizontalStepCount(times);
        popover->setHorizontalStep(common.timebaseIndex);
    }
    // Start steps are set only when the popover first appears, so a continuing pinch or run of key
    // steps keeps its original starting point.
    if (!popover->isShown()) {
        popover->setHorizontalStartStep(common.displayMode == 1 ? before.rangeIndexA : before.timebaseIndex);
        popover->setVerticalStartStep(verticalStart);
    }
    popover->show(true);
}

void UIAndTouchLayer::onTouchEnded(engine::Touch* touch, engine::Event*)
{
    const auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it == _touches.end()) {
        return;
    }
    CommonSettings& common = _state.common;
    bool due = false;
    bool clearTraces = false;
    // Computed before the gesture is cleared: traces are cleared only when running with trigger in
    // roll.
    const bool clearIfRolling = running() && common.triggerInRoll != 0;
    if (_gesture == LevelDrag) {
        {
            // The control thread reads the level when it configures the device.
            PollingLockGuard lock(_state.stateMutex);
            // The source index is capped at 1 to match the two analog triggers.
            common.analogTriggers[std::min<int>(common.triggerSource, 1)].triggerLevel = _dragLevel;
        }
        int32_t done = 3;
        // Run mode 3 becomes 2 on a level change; any other mode is left as it is.
        _state.runMode.compare_exchange_strong(done, 2, std::memory_order_relaxed);
        due = true;
        clearTraces = true;
    } else if (_gesture == DelayDrag) {
        // A short tap counts only on the delay icon grown by half its size on each side. A 20x20
        // icon at (100,100) becomes the box (90,90) to (130,130).
        if (_touches.size() == 1 && _clock() - _dragStartMs < kTapMilliseconds && _delayIcons[0] != nullptr) {
            engine::Rect icon = _delayIcons[0]->getBoundingBox();
            const float dx = icon.size.width / 2;
            const float dy = icon.size.height / 2;
            icon = engine::Rect(icon.origin.x - dx, icon.origin.y - dy, icon.size.width + 2 * dx,
                                icon.size.height + 2 * dy);
            if (pointIn(icon, locationOf(touch))) {
                _dragDelay = 0.0f;
                PollingLockGuard lock(_state.stateMutex);
                _state.displayTriggerDelay = 0.0f;
            }
        }
        {
            PollingLockGuard lock(_state.stateMutex);
            // Written under the lock because the control thread reads the delay when it configures
            // the device.
            common.triggerDelay = _dragDelay;
        }
        due = true;
        clearTraces = clearIfRolling;
    }
    (*it)->release();
    _touches.erase(it);
    // Once fewer than two fingers remain, no pinch can continue, so the popover goes.
    if (_touches.size() <= 1) {
        if (ScalingPopoverLayer* popover = scalingPopover()) {
            popover->hide(true);
        }
    }
    if (_touches.empty()) {
        // A pinch reconfigures only when the last finger lifts. After one of its two fingers
        // lifts, _gesture stays Pinch, and moves of the remaining finger do nothing.
        if (_gesture == Pinch) {
            due = true;
            clearTraces = clearIfRolling;
        }
        _gesture = None;
        _state.gestureActive.store(0, std::memory_order_relaxed);
    }
    if (due && _reconfigure) {
        _reconfigure(true, clearTraces);
    }
}

void UIAndTouchLayer::onTouchCancelled(engine::Touch* touch, engine::Event*)
{
    // A cancel commits nothing and asks for no reconfiguration. Positions moved by a marker drag
    // were already written during the moves and stay.
    const auto it = std::find(_touches.begin(), _touches.end(), touch);
    if (it == _touches.end()) {
        return;
    }
    (*it)->release();
    _touches.erase(it);
    if (_touches.empty()) {
        _gesture = None;
        _state.gestureActive.store(0, std::memory_order_relaxed);
    }
}

void UIAndTouchLayer::afterStep(const OldScales& before)
{
    // Loads the popover from the pre-step scales, then, while stopped, captures those same scales
    // as held values once and points the display values at the new ones.
    loadPopover(before);
    if (stopped()) {
        if (_state.heldTraceCaptured.load(std::memory_order_relaxed) == 0) {
            _state.heldTraceCaptured.store(1, std::memory_order_relaxed);
            _state.capturedTriggerDelay.store(_state.common.triggerDelay, std::memory_order_relaxed);
            _state.capturedTimebaseIndex.store(before.timebaseIndex, std::memory_order_relaxed);
            _state.capturedRangeIndexA.store(before.rangeIndexA, std::memory_order_relaxed);
            _state.capturedRangeIndexB.store(before.rangeIndexB, std::memory_order_relaxed);
        }
        _state.displayTriggerDelay = _state.common.triggerDelay;
        _state.displayTimebaseIndex = _state.common.timebaseIndex;
        _state.displayRangeIndexA = _state.common.rangeIndexA;
        _state.displayRangeIndexB = _state.common.rangeIndexB;
    }
    if (_reconfigure) {
        // Traces are cleared only when running with trigger in roll.
        _reconfigure(true, running() && _state.common.triggerInRoll != 0);
    }
}

void UIAndTouchLayer::onKeyPressed(engine::EventKeyboard::KeyCode code, engine::Event*)
{
    using Key = engine::EventKeyboard::KeyCode;
    const OldScales before = currentScales();
    bool changed = false;
    switch (code) {
    case Key::KEY_LEFT:
        changed = stepHorizontal(false);
        break;
    case Key::KEY_RIGHT:
        changed = stepHorizontal(true);
        break;
    case Key::KEY_UP:
        changed = stepVertical(true, false);
        break;
    case Key::KEY_DOWN:
        changed = stepVertical(false, false);
        break;
    default:
        // Keys other than the four arrows leave every value untouched.
        return;
    }
    if (changed) {
        afterStep(before);
    }
}

void UIAndTouchLayer::onKeyReleased(engine::EventKeyboard::KeyCode, engine::Event*)
{
    // A press and its release can come in one frame, before the popover's first fade-in step has left opacity 0:
    // a popover that is still only asked to show is hidden as well.
    ScalingPopoverLayer* popover = scalingPopover();
    if (popover != nullptr && (popover->isShown() || popover->isShowing())) {
        popover->hide(true);
    }
}

void UIAndTouchLayer::onMouseScroll(engine::EventMouse* event)
{
    const float sideways = event->getScrollX();
    const float wheel = event->getScrollY();
    // The window gives the pointer in design points with y up.
    const Vec2 point = convertToNodeSpace(Vec2(event->getCursorX(), event->getCursorY()));
    // A scroll outside the layer, or during a two-finger pinch, is ignored.
    if (!pointIn(engine::Rect(0, 0, _contentSize.width, _contentSize.height), point) || _touches.size() > 1) {
        return;
    }
    const OldScales before = currentScales();
    bool changed = false;
    // The bottom division is the time axis.
    const bool timeAxis = point.y <= _contentSize.height / 8;
    if (sideways != 0.0f) {
        changed = stepHorizontal(sideways > 0.0f);
    } else if (wheel != 0.0f) {
        // The window turns the wheel's upward turn into a negative scroll.
        const bool up = wheel < 0.0f;
        // The ternary binds after the ||, so the timebase axis or the XY view both take the
        // horizontal step.
        changed = timeAxis || _state.common.displayMode == 1 ? stepHorizontal(up) : stepVertical(up, false);
    }
    if (changed) {
        afterStep(before);
        // Restarts the countdown that update uses to hide the popover.
        _wheelPopoverTime = kWheelPopoverSeconds;
    }
}
