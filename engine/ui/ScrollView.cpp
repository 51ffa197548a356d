/*
 * Implements a clipping scroll view whose children all live in one inner container; scrolling
 * moves that container against boundaries taken from the view's own size. Touches on the view,
 * touches forwarded from child widgets, and mouse-wheel notches all feed scrollChildren, which
 * moves the container at once. On release a bounce-back or inertia animation may start, and
 * update() advances it each frame through processAutoScrolling. Position changes go through
 * setInnerContainerPosition, which marks the cached out-of-boundary amount stale and emits bounce
 * and container-moved events, and the scroll bars are told of each move. Scroll-to and jump-to
 * helpers compute a target container position and either animate or move straight to it; every
 * event reaches both callbacks through dispatchEvent.
 */
#include "engine/ui/ScrollView.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/platform/Device.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Camera.h"
#include "engine/ui/ScrollViewBar.h"
#include "engine/util/TweenFunction.h"
#include "engine/util/Utils.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace engine::ui {

namespace {

// Tag and z-order of the inner container among the view's protected children. The scroll bars use
// a higher z-order so they draw over the content.
constexpr int kInnerContainerTag = 1;
constexpr int kInnerContainerZOrder = 1;
constexpr int kScrollBarZOrder = 2;
// Share of the drag velocity that an inertia scroll covers.
constexpr float kInertiaDeltaRatio = 0.7f;
// Seconds a bounce-back scroll takes to return the container to the boundary.
constexpr float kBounceBackDuration = 1.0f;
// While braking beyond an edge, the container covers only this share of the remaining path.
constexpr float kOutOfBoundaryBreakingFactor = 0.05f;
// Amounts below this count as inside the boundary.
constexpr float kBoundaryTolerance = 0.0001f;
// Only this many of the latest drag samples feed the release velocity; gatherTouchMove drops older
// ones.
constexpr int kMaxTouchMoveSamples = 5;
// Points moved per notch of the mouse wheel.
constexpr float kMouseWheelStep = 20.0f;

// True when both components are within kBoundaryTolerance, so tiny float leftovers from boundary
// math count neither as being out of bounds nor as a pending bounce.
bool fuzzyZero(const Vec2& v)
{
    return std::fabs(v.x) <= kBoundaryTolerance && std::fabs(v.y) <= kBoundaryTolerance;
}

} // namespace

// Registers the type name with the object factory so a ScrollView can be built by name through
// createInstance.
ObjectFactory::TInfo ScrollView::__Type("ScrollView", &ScrollView::createInstance);

// The millisecond clock is stored as a callable, and drag timing reads it only through _clock;
// clones copy it in copySpecialProperties. The view handles touches itself and does not pass them
// on to its parent.
ScrollView::ScrollView() : _clock(&utils::getTimeInMilliseconds)
{
    setTouchEnabled(true);
    setPropagateTouchEvents(false);
}

ScrollView::~ScrollView()
{
    _eventCallback = nullptr;
    // onEnter retained the wheel listener and onExit only removes it from the dispatcher, so this
    // drops the view's own reference.
    if (_mouseListener != nullptr) {
        _mouseListener->release();
    }
}

ScrollView* ScrollView::create()
{
    // Two-phase creation: a failed allocation or init returns null, and a successful object is
    // handed back autoreleased.
    auto* view = new (std::nothrow) ScrollView();
    if (view != nullptr && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

// Factory hook for the registered type name; returns the same autoreleased view as create.
Ref* ScrollView::createInstance()
{
    return create();
}

bool ScrollView::init()
{
    // Layout::init must succeed first. The inner container used below is the one initRenderer
    // creates. Clipping hides content outside the view's rectangle, the container ignores touches
    // so drags land on the view, and scroll bars are made only when enabled.
    if (!Layout::init()) {
        return false;
    }
    setClippingEnabled(true);
    _innerContainer->setTouchEnabled(false);
    if (_scrollBarEnabled) {
        initScrollBar();
    }
    return true;
}

void ScrollView::initRenderer()
{
    // Creates the container that holds every user child. Cascading color and opacity let tinting
    // or fading the container reach all children. It is a protected child, so the overridden child
    // accessors below never return it.
    Layout::initRenderer();
    _innerContainer = Layout::create();
    _innerContainer->setColor(Color3B::WHITE);
    _innerContainer->setOpacity(255);
    _innerContainer->setCascadeColorEnabled(true);
    _innerContainer->setCascadeOpacityEnabled(true);
    addProtectedChild(_innerContainer, kInnerContainerZOrder, kInnerContainerTag);
}

std::string ScrollView::getDescription() const
{
    return "ScrollView";
}

void ScrollView::onEnter()
{
    // scheduleUpdate makes update() run each frame for automatic scrolling. The wheel listener is
    // made once and kept by retain; it is registered again on every enter because onExit removes
    // it.
    Layout::onEnter();
    scheduleUpdate();
    // The desktop's mouse wheel scrolls the view under the pointer.
    if (_mouseListener == nullptr) {
        _mouseListener = EventListenerMouse::create();
        _mouseListener->retain();
        _mouseListener->onMouseScroll = [this](EventMouse* event) { onMouseScroll(event); };
    }
    _eventDispatcher->addEventListenerWithSceneGraphPriority(_mouseListener, this);
}

void ScrollView::onExit()
{
    // Removes the wheel listener but keeps it for a later onEnter, then ends any drag or automatic
    // scroll, which dispatches their ending events.
    if (_mouseListener != nullptr) {
        _eventDispatcher->removeEventListener(_mouseListener);
    }
    Layout::onExit();
    stopOverallScroll();
}

// ---- Children go to the inner container ------------------------------------------------------------------------

void ScrollView::addChild(Node* child)
{
    if (child == nullptr) {
        log("ScrollView::addChild: the child is null; not added");
        return;
    }
    // Null children are logged and dropped. Otherwise the child keeps its own z-order and tag and
    // goes through the tagged overload into the inner container.
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder)
{
    if (child == nullptr) {
        log("ScrollView::addChild: the child is null; not added");
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

void ScrollView::addChild(Node* child, int localZOrder, int tag)
{
    if (child == nullptr) {
        log("ScrollView::addChild: the child is null; not added");
        return;
    }
    // Each added child takes the view's global z-order so it sorts with the view when rendered,
    // then lands in the inner container, where it moves with scrolling.
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, tag);
}

void ScrollView::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (child == nullptr) {
        log("ScrollView::addChild: the child is null; not added");
        return;
    }
    // Same as the tagged overload, except that the child is keyed by name inside the inner
    // container.
    child->setGlobalZOrder(_globalZOrder);
    _innerContainer->addChild(child, localZOrder, name);
}

void ScrollView::removeAllChildren()
{
    // Removal, lookup and counting all act on the inner container, so these calls never remove or
    // return the container or the scroll bars.
    removeAllChildrenWithCleanup(true);
}

void ScrollView::removeAllChildrenWithCleanup(bool cleanup)
{
    _innerContainer->removeAllChildrenWithCleanup(cleanup);
}

void ScrollView::removeChild(Node* child, bool cleanup)
{
    _innerContainer->removeChild(child, cleanup);
}

Vector<Node*>& ScrollView::getChildren()
{
    return _innerContainer->getChildren();
}

const Vector<Node*>& ScrollView::getChildren() const
{
    // The cast selects the container's const getChildren overload.
    return static_cast<const Layout*>(_innerContainer)->getChildren();
}

size_t ScrollView::getChildrenCount() const
{
    return _innerContainer->getChildrenCount();
}

Node* ScrollView::getChildByTag(int tag) const
{
    return _innerContainer->getChildByTag(tag);
}

Node* ScrollView::getChildByName(const std::string& name) const
{
    return _innerContainer->getChildByName(name);
}

void ScrollView::setLayoutType(Type type)
{
    // The layout type belongs to the inner container, which arranges the scrolled children.
    _innerContainer->setLayoutType(type);
}

Layout::Type ScrollView::getLayoutType() const
{
    return _innerContainer->getLayoutType();
}

void ScrollView::doLayout()
{
    // The inner container lays out its own children.
    _doLayoutDirty = false;
}

Widget* ScrollView::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    // Vertical and horizontal layouts let the inner container walk focus through its children in
    // order. Other layout types use the base search.
    const Type type = getLayoutType();
    if (type == Type::VERTICAL || type == Type::HORIZONTAL) {
        return _innerContainer->findNextFocusedWidget(direction, current);
    }
    return Layout::findNextFocusedWidget(direction, current);
}

// ---- Size and position -------------------------------------------------------------------------------------------

void ScrollView::onSizeChanged()
{
    // After the base resize, the view's top and right boundaries become its new height and width.
    // The container grows to at least the view's size and is placed at x 0 and y view height minus
    // container height. That puts its top edge at the view's top when its anchor is the lower-left
    // corner: a 200-tall view with a 500-tall container gives y -300.
    Layout::onSizeChanged();
    _topBoundary = _contentSize.height;
    _rightBoundary = _contentSize.width;
    const Size innerSize = _innerContainer->getContentSize();
    _innerContainer->setContentSize(
        Size(std::max(_contentSize.width, innerSize.width), std::max(_contentSize.height, innerSize.height)));
    setInnerContainerPosition(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height));
    updateScrollBar(getHowMuchOutOfBoundary());
}

void ScrollView::setInnerContainerSize(const Size& size)
{
    // The container is never smaller than the view on either axis, so no scroll range is negative.
    _innerContainer->setContentSize(
        Size(std::max(size.width, _contentSize.width), std::max(size.height, _contentSize.height)));

    // Keep the container's left and top edges where they meet the view.
    Vec2 position = _innerContainer->getPosition();
    const Vec2& anchor = _innerContainer->getAnchorPoint();
    const Size& innerSize = _innerContainer->getContentSize();
    // Snaps only an edge that has drifted. The left edge sits at x - anchor.x * width, so setting
    // x to anchor.x * width puts it at 0. Likewise the top edge lands on the view's height: with
    // anchor (0, 0), a 500-tall container in a 200-tall view gets y -300.
    if (_innerContainer->getLeftBoundary() != 0.0f) {
        position.x = anchor.x * innerSize.width;
    }
    if (_innerContainer->getTopBoundary() != _contentSize.height) {
        position.y = _contentSize.height - (1.0f - anchor.y) * innerSize.height;
    }
    setInnerContainerPosition(position);
    // The bars are refreshed as if nothing were out of bounds.
    updateScrollBar(Vec2::ZERO);
}

const Size& ScrollView::getInnerContainerSize() const
{
    return _innerContainer->getContentSize();
}

void ScrollView::setInnerContainerPosition(const Vec2& position)
{
    // An unchanged position returns at once, so no events fire. Otherwise the cached boundary
    // amount is marked stale before anything reads it. With bounce on, every move sends a bounce
    // event for each side currently out of bounds, followed by CONTAINER_MOVED.
    if (position.equals(_innerContainer->getPosition())) {
        return;
    }
    _innerContainer->setPosition(position);
    _outOfBoundaryAmountDirty = true;
    if (_bounceEnabled) {
        for (MoveDirection dir : {MoveDirection::TOP, MoveDirection::BOTTOM, MoveDirection::LEFT, MoveDirection::RIGHT}) {
            if (isOutOfBoundary(dir)) {
                processScrollEvent(dir, true);
            }
        }
    }
    dispatchEvent(EventType::CONTAINER_MOVED);
}

const Vec2& ScrollView::getInnerContainerPosition() const
{
    return _innerContainer->getPosition();
}

Vec2 ScrollView::getHowMuchOutOfBoundary(const Vec2& addition)
{
    // Returns the shift that would bring the container, offset by addition, back inside the
    // boundaries, or zero when it is inside. In a 100-wide view, a container spanning 20 to 320
    // gives x -20 and one spanning -250 to 50 gives x 50. A gap at the top gives positive y, and a
    // gap at the bottom gives negative y. Only the zero-addition result is cached, until
    // setInnerContainerPosition marks it stale.
    if (addition.equals(Vec2::ZERO) && !_outOfBoundaryAmountDirty) {
        return _outOfBoundaryAmount;
    }
    Vec2 amount;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    const float right = _innerContainer->getRightBoundary() + addition.x;
    const float top = _innerContainer->getTopBoundary() + addition.y;
    const float bottom = _innerContainer->getBottomBoundary() + addition.y;
    if (left > _leftBoundary) {
        amount.x = _leftBoundary - left;
    } else if (right < _rightBoundary) {
        amount.x = _rightBoundary - right;
    }
    if (top < _topBoundary) {
        amount.y = _topBoundary - top;
    } else if (bottom > _bottomBoundary) {
        amount.y = _bottomBoundary - bottom;
    }
    if (addition.equals(Vec2::ZERO)) {
        _outOfBoundaryAmount = amount;
        _outOfBoundaryAmountDirty = false;
    }
    return amount;
}

bool ScrollView::isOutOfBoundary(MoveDirection dir)
{
    // Reads the sign of the correction. TOP means the container's top edge sits below the view's
    // top, BOTTOM that its bottom edge sits above the view's bottom, LEFT that its left edge is
    // right of the view's left, and RIGHT that its right edge is left of the view's right.
    const Vec2 amount = getHowMuchOutOfBoundary();
    switch (dir) {
    case MoveDirection::TOP:
        return amount.y > 0.0f;
    case MoveDirection::BOTTOM:
        return amount.y < 0.0f;
    case MoveDirection::LEFT:
        return amount.x < 0.0f;
    case MoveDirection::RIGHT:
        return amount.x > 0.0f;
    }
    return false;
}

bool ScrollView::isOutOfBoundary()
{
    return !fuzzyZero(getHowMuchOutOfBoundary());
}

Vec2 ScrollView::flattenVectorByDirection(const Vec2& vector) const
{
    // Zeroes the axis the view does not scroll on. BOTH and NONE pass the vector through
    // unchanged.
    Vec2 result = vector;
    if (_direction == Direction::VERTICAL) {
        result.x = 0.0f;
    } else if (_direction == Direction::HORIZONTAL) {
        result.y = 0.0f;
    }
    return result;
}

void ScrollView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack)
{
    // Moves by the flattened delta and gives the bars the new out-of-bounds amount. A bounce-back
    // starts only when the caller allows it; drags pass false, so the content stays overscrolled
    // while the finger is down.
    const Vec2 adjusted = flattenVectorByDirection(deltaMove);
    setInnerContainerPosition(getInnerContainerPosition() + adjusted);
    updateScrollBar(getHowMuchOutOfBoundary());
    if (_bounceEnabled && canStartBounceBack) {
        startBounceBackIfNeeded();
    }
}

void ScrollView::updateScrollBar(const Vec2& outOfBoundary)
{
    // Each existing bar receives the current overscroll amount.
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->onScrolled(outOfBoundary);
    }
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->onScrolled(outOfBoundary);
    }
}

// ---- Automatic scrolling -----------------------------------------------------------------------------------------

float ScrollView::getAutoScrollStopEpsilon() const
{
    return FLT_EPSILON;
}

Vec2 ScrollView::calculateTouchMoveVelocity() const
{
    // Average drag velocity over the kept samples, in points per second. It is zero when no time
    // has passed, or when the samples span _touchTotalTimeThreshold or more, so a slow or paused
    // drag leaves no inertia. Example: moves totalling (0, 60) over 0.1 s give (0, 600).
    float totalTime = 0.0f;
    for (float t : _touchMoveTimeDeltas) {
        totalTime += t;
    }
    if (totalTime == 0.0f || totalTime >= _touchTotalTimeThreshold) {
        return Vec2::ZERO;
    }
    Vec2 totalMovement;
    for (const Vec2& displacement : _touchMoveDisplacements) {
        totalMovement += displacement;
    }
    return totalMovement / totalTime;
}

void ScrollView::startInertiaScroll(const Vec2& touchMoveVelocity)
{
    // The inertia scroll covers 70% of one second at the release velocity: (0, 600) gives a (0,
    // 420) move.
    startAttenuatingAutoScroll(touchMoveVelocity * kInertiaDeltaRatio, touchMoveVelocity);
}

void ScrollView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity)
{
    // Duration grows with the fourth root of speed: 600 points per second gives (600 / 5)^0.25,
    // about 3.31 s.
    const float time = std::pow(initialVelocity.length() / 5.0f, 0.25f);
    startAutoScroll(deltaMove, time, true);
}

void ScrollView::startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated)
{
    // Sets up the state that processAutoScrolling advances from update(), with the move first
    // flattened to the scroll axis. If the container is already out of bounds and the move would
    // leave it out on the same side (same sign of correction on an axis), braking starts at once.
    const Vec2 adjusted = flattenVectorByDirection(deltaMove);
    _autoScrolling = true;
    _autoScrollTargetDelta = adjusted;
    _autoScrollAttenuate = attenuated;
    _autoScrollStartPosition = getInnerContainerPosition();
    _autoScrollTotalTime = timeInSec;
    _autoScrollAccumulatedTime = 0.0f;
    _autoScrollBraking = false;
    _autoScrollBrakingStartPosition = Vec2::ZERO;

    const Vec2 current = getHowMuchOutOfBoundary();
    if (!fuzzyZero(current)) {
        _autoScrollCurrentlyOutOfBoundary = true;
        const Vec2 after = getHowMuchOutOfBoundary(adjusted);
        if (current.x * after.x > 0.0f || current.y * after.y > 0.0f) {
            _autoScrollBraking = true;
        }
    }
}

void ScrollView::startAutoScrollToDestination(const Vec2& destination, float timeInSec, bool attenuated)
{
    // Converts an absolute container position into a delta from where the container is now.
    startAutoScroll(destination - getInnerContainerPosition(), timeInSec, attenuated);
}

void ScrollView::jumpToDestination(const Vec2& destination)
{
    // Cancels any automatic scroll without sending AUTOSCROLL_ENDED, moves straight to the
    // destination, and lets a bounce-back start if that destination is out of bounds.
    _autoScrolling = false;
    moveInnerContainer(destination - getInnerContainerPosition(), true);
}

bool ScrollView::startBounceBackIfNeeded()
{
    // With bounce on and the container out of bounds, animates the correction amount over one
    // second with easing. The return value tells the release logic whether to skip inertia.
    if (!_bounceEnabled) {
        return false;
    }
    const Vec2 bounceBackAmount = getHowMuchOutOfBoundary();
    if (fuzzyZero(bounceBackAmount)) {
        return false;
    }
    startAutoScroll(bounceBackAmount, kBounceBackDuration, true);
    return true;
}

bool ScrollView::isNecessaryAutoScrollBrake()
{
    // Once on, braking lasts until the next startAutoScroll resets it. Otherwise it starts the
    // first time the container crosses out of bounds during the scroll, and that position becomes
    // the point the rest of the path is scaled from.
    if (_autoScrollBraking) {
        return true;
    }
    if (isOutOfBoundary()) {
        if (!_autoScrollCurrentlyOutOfBoundary) {
            _autoScrollCurrentlyOutOfBoundary = true;
            _autoScrollBraking = true;
            _autoScrollBrakingStartPosition = getInnerContainerPosition();
            return true;
        }
    } else {
        _autoScrollCurrentlyOutOfBoundary = false;
    }
    return false;
}

void ScrollView::processAutoScrolling(float deltaTime)
{
    // While braking, time runs 20 times faster (1 / 0.05): a 0.016 s frame adds 0.32 s. The scroll
    // therefore ends within a few frames, while the position moves only 5% as far from the braking
    // start.
    const float brakingFactor = isNecessaryAutoScrollBrake() ? kOutOfBoundaryBreakingFactor : 1.0f;
    _autoScrollAccumulatedTime += deltaTime * (1.0f / brakingFactor);

    // A zero total time still yields 1, because std::min returns its first argument when the
    // quotient is infinite or NaN, so such a scroll finishes on its first frame.
    float percentage = std::min(1.0f, _autoScrollAccumulatedTime / _autoScrollTotalTime);
    if (_autoScrollAttenuate) {
        // Quintic ease-out: fast at the start, slow near the target.
        percentage = tweenfunc::quintEaseOut(percentage);
    }

    // Within FLT_EPSILON of the end, the position snaps exactly to the target so rounding leaves
    // no gap.
    bool reachedEnd = std::fabs(percentage - 1.0f) <= getAutoScrollStopEpsilon();
    Vec2 newPosition = _autoScrollStartPosition + _autoScrollTargetDelta * percentage;
    if (reachedEnd) {
        newPosition = _autoScrollStartPosition + _autoScrollTargetDelta;
    }

    if (_bounceEnabled) {
        // Without braking the factor is 1, and this leaves the position unchanged.
        newPosition = _autoScrollBrakingStartPosition + (newPosition - _autoScrollBrakingStartPosition) * brakingFactor;
    } else {
        // Without bounce the container may not leave the boundary: the overshoot is cut off and
        // the scroll ends there.
        const Vec2 moveDelta = newPosition - getInnerContainerPosition();
        const Vec2 outOfBoundary = getHowMuchOutOfBoundary(moveDelta);
        if (!fuzzyZero(outOfBoundary)) {
            newPosition += outOfBoundary;
            reachedEnd = true;
        }
    }

    // The flag is cleared and the event sent before the final move, so that move may start a
    // bounce-back that begins a new automatic scroll.
    if (reachedEnd) {
        _autoScrolling = false;
        dispatchEvent(EventType::AUTOSCROLL_ENDED);
    }
    moveInnerContainer(newPosition - getInnerContainerPosition(), reachedEnd);
}

void ScrollView::update(float dt)
{
    // Runs every frame once onEnter schedules it, but does nothing unless an automatic scroll is
    // active.
    if (_autoScrolling) {
        processAutoScrolling(dt);
    }
}

// ---- Scroll-to and jump-to ---------------------------------------------------------------------------------------

void ScrollView::scrollToBottom(float timeInSec, bool attenuated)
{
    // Container y 0 puts its bottom edge on the view's bottom for a lower-left anchor, and x keeps
    // its value. Single-axis helpers do not check the direction; the flattening in startAutoScroll
    // drops any axis the view does not scroll on.
    startAutoScrollToDestination(Vec2(_innerContainer->getPositionX(), 0.0f), timeInSec, attenuated);
}

void ScrollView::scrollToTop(float timeInSec, bool attenuated)
{
    // The target y is view height minus container height, which is zero or negative and lines up
    // the top edges.
    startAutoScrollToDestination(
        Vec2(_innerContainer->getPositionX(), _contentSize.height - _innerContainer->getContentSize().height),
        timeInSec, attenuated);
}

void ScrollView::scrollToLeft(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(Vec2(0.0f, _innerContainer->getPositionY()), timeInSec, attenuated);
}

void ScrollView::scrollToRight(float timeInSec, bool attenuated)
{
    startAutoScrollToDestination(
        Vec2(_contentSize.width - _innerContainer->getContentSize().width, _innerContainer->getPositionY()),
        timeInSec, attenuated);
}

void ScrollView::scrollToTopLeft(float timeInSec, bool attenuated)
{
    // Corner targets need both axes, so views that scroll on one axis or none ignore them.
    if (_direction != Direction::BOTH) {
        return;
    }
    startAutoScrollToDestination(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height),
                                 timeInSec, attenuated);
}

void ScrollView::scrollToTopRight(float timeInSec, bool attenuated)
{
    if (_direction != Direction::BOTH) {
        return;
    }
    startAutoScrollToDestination(Vec2(_contentSize.width - _innerContainer->getContentSize().width,
                                      _contentSize.height - _innerContainer->getContentSize().height),
                                 timeInSec, attenuated);
}

void ScrollView::scrollToBottomLeft(float timeInSec, bool attenuated)
{
    if (_direction != Direction::BOTH) {
        return;
    }
    startAutoScrollToDestination(Vec2::ZERO, timeInSec, attenuated);
}

void ScrollView::scrollToBottomRight(float timeInSec, bool attenuated)
{
    if (_direction != Direction::BOTH) {
        return;
    }
    startAutoScrollToDestination(Vec2(_contentSize.width - _innerContainer->getContentSize().width, 0.0f), timeInSec,
                                 attenuated);
}

void ScrollView::scrollToPercentVertical(float percent, float timeInSec, bool attenuated)
{
    // minY is the top position, zero or negative. 0% gives minY (top) and 100% gives 0 (bottom): a
    // 200-tall view with a 500-tall container at 50% gives -300 + 150 = -150.
    const float minY = _contentSize.height - _innerContainer->getContentSize().height;
    startAutoScrollToDestination(Vec2(_innerContainer->getPositionX(), minY - percent * minY / 100.0f), timeInSec,
                                 attenuated);
}

void ScrollView::scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated)
{
    // w is how far the container can move left. 0% gives x 0 (left edge) and 100% gives -w (right
    // edge): a 100-wide view with a 300-wide container at 25% gives -50.
    const float w = _innerContainer->getContentSize().width - _contentSize.width;
    startAutoScrollToDestination(Vec2(-(percent * w / 100.0f), _innerContainer->getPositionY()), timeInSec,
                                 attenuated);
}

void ScrollView::scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated)
{
    if (_direction != Direction::BOTH) {
        return;
    }
    // Combines the two single-axis formulas, with x from percent.x and y from percent.y.
    const float minY = _contentSize.height - _innerContainer->getContentSize().height;
    const float w = _innerContainer->getContentSize().width - _contentSize.width;
    startAutoScrollToDestination(Vec2(-(percent.x * w / 100.0f), minY - percent.y * minY / 100.0f), timeInSec,
                                 attenuated);
}

void ScrollView::jumpToBottom()
{
    // The jump helpers use the same targets as the scroll-to helpers but move at once through
    // jumpToDestination.
    jumpToDestination(Vec2(_innerContainer->getPositionX(), 0.0f));
}

void ScrollView::jumpToTop()
{
    jumpToDestination(
        Vec2(_innerContainer->getPositionX(), _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToLeft()
{
    jumpToDestination(Vec2(0.0f, _innerContainer->getPositionY()));
}

void ScrollView::jumpToRight()
{
    jumpToDestination(
        Vec2(_contentSize.width - _innerContainer->getContentSize().width, _innerContainer->getPositionY()));
}

void ScrollView::jumpToTopLeft()
{
    if (_direction != Direction::BOTH) {
        return;
    }
    jumpToDestination(Vec2(0.0f, _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToTopRight()
{
    if (_direction != Direction::BOTH) {
        return;
    }
    jumpToDestination(Vec2(_contentSize.width - _innerContainer->getContentSize().width,
                           _contentSize.height - _innerContainer->getContentSize().height));
}

void ScrollView::jumpToBottomLeft()
{
    if (_direction != Direction::BOTH) {
        return;
    }
    jumpToDestination(Vec2::ZERO);
}

void ScrollView::jumpToBottomRight()
{
    if (_direction != Direction::BOTH) {
        return;
    }
    jumpToDestination(Vec2(_contentSize.width - _innerContainer->getContentSize().width, 0.0f));
}

void ScrollView::jumpToPercentVertical(float percent)
{
    const float minY = _contentSize.height - _innerContainer->getContentSize().height;
    jumpToDestination(Vec2(_innerContainer->getPositionX(), minY - percent * minY / 100.0f));
}

void ScrollView::jumpToPercentHorizontal(float percent)
{
    const float w = _innerContainer->getContentSize().width - _contentSize.width;
    jumpToDestination(Vec2(-(percent * w / 100.0f), _innerContainer->getPositionY()));
}

void ScrollView::jumpToPercentBothDirection(const Vec2& percent)
{
    if (_direction != Direction::BOTH) {
        return;
    }
    const float minY = _contentSize.height - _innerContainer->getContentSize().height;
    const float w = _innerContainer->getContentSize().width - _contentSize.width;
    jumpToDestination(Vec2(-(percent.x * w / 100.0f), minY - percent.y * minY / 100.0f));
}

float ScrollView::getScrolledPercentVertical() const
{
    // Inverts the percent formulas: y -150 with minY -300 gives (1 - 0.5) * 100 = 50.
    const float minY = _contentSize.height - _innerContainer->getContentSize().height;
    // Content no taller than the view is shown whole: scrolled to the top.
    if (minY == 0.0f) {
        return 0.0f;
    }
    return (1.0f - _innerContainer->getPositionY() / minY) * 100.0f;
}

float ScrollView::getScrolledPercentHorizontal() const
{
    // minX is zero or negative, so x -200 with minX -200 gives 100. A container no wider than the
    // view reports 0.
    const float minX = _contentSize.width - _innerContainer->getContentSize().width;
    if (minX == 0.0f) {
        return 0.0f;
    }
    return _innerContainer->getPositionX() / minX * 100.0f;
}

Vec2 ScrollView::getScrolledPercentBothDirection() const
{
    // x holds the horizontal percentage and y the vertical one.
    return Vec2(getScrolledPercentHorizontal(), getScrolledPercentVertical());
}

void ScrollView::stopScroll()
{
    // Ends a drag from outside, and only while a drag is scrolling. It tells the bars the touch
    // ended, releases the press so later moves are ignored, may start a bounce-back, and sends
    // SCROLLING_ENDED.
    if (!_scrolling) {
        return;
    }
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->onTouchEnded();
    }
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->onTouchEnded();
    }
    _scrolling = false;
    _isPressed = false;
    startBounceBackIfNeeded();
    dispatchEvent(EventType::SCROLLING_ENDED);
}

void ScrollView::stopAutoScroll()
{
    // Halts an automatic scroll where it stands and restores the timing fields to their defaults.
    // AUTOSCROLL_ENDED fires only when a scroll was running.
    if (!_autoScrolling) {
        return;
    }
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->onTouchEnded();
    }
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->onTouchEnded();
    }
    _autoScrolling = false;
    _autoScrollAttenuate = true;
    _autoScrollTotalTime = 0.0f;
    _autoScrollAccumulatedTime = 0.0f;
    dispatchEvent(EventType::AUTOSCROLL_ENDED);
}

void ScrollView::stopOverallScroll()
{
    // onExit calls this so no drag or animation outlives leaving the scene.
    stopScroll();
    stopAutoScroll();
}

// ---- Drag --------------------------------------------------------------------------------------------------------

void ScrollView::scrollChildren(const Vec2& deltaMove)
{
    // Moves the container for one drag or wheel step and sends the matching events. The bounce
    // test below uses the overscroll from before the move.
    Vec2 realMove = deltaMove;
    if (_bounceEnabled) {
        // Beyond an edge the content follows the finger at half speed.
        const Vec2 outOfBoundary = getHowMuchOutOfBoundary();
        if (outOfBoundary.x != 0.0f) {
            realMove.x *= 0.5f;
        }
        if (outOfBoundary.y != 0.0f) {
            realMove.y *= 0.5f;
        }
    } else {
        // Without bounce the correction is added, so the container stops exactly on the edge. A
        // left edge at -10 moved by +30 would reach 20, the correction is -20, and the real move
        // is 10.
        realMove += getHowMuchOutOfBoundary(realMove);
    }
    realMove = flattenVectorByDirection(realMove);

    // Edge hits are judged from the container's edges before the move plus the move itself. For
    // example, moving up until the bottom edge reaches or passes the view's bottom sets
    // scrolledToBottom.
    bool scrolledToBottom = false;
    bool scrolledToTop = false;
    bool scrolledToLeft = false;
    bool scrolledToRight = false;
    if (realMove.y > 0.0f && _innerContainer->getBottomBoundary() + realMove.y >= _bottomBoundary) {
        scrolledToBottom = true;
    } else if (realMove.y < 0.0f && _innerContainer->getTopBoundary() + realMove.y <= _topBoundary) {
        scrolledToTop = true;
    }
    if (realMove.x < 0.0f && _innerContainer->getRightBoundary() + realMove.x <= _rightBoundary) {
        scrolledToRight = true;
    } else if (realMove.x > 0.0f && _innerContainer->getLeftBoundary() + realMove.x >= _leftBoundary) {
        scrolledToLeft = true;
    }

    // Drags never start a bounce-back here; it waits for the release or the wheel handler.
    moveInnerContainer(realMove, false);

    // Scrolling events fire only for a real move. Edge events follow as plain, non-bounce scroll
    // events.
    if (realMove.x != 0.0f || realMove.y != 0.0f) {
        processScrollingEvent();
    }
    if (scrolledToBottom) {
        processScrollEvent(MoveDirection::BOTTOM, false);
    }
    if (scrolledToTop) {
        processScrollEvent(MoveDirection::TOP, false);
    }
    if (scrolledToLeft) {
        processScrollEvent(MoveDirection::LEFT, false);
    }
    if (scrolledToRight) {
        processScrollEvent(MoveDirection::RIGHT, false);
    }
}

bool ScrollView::calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt)
{
    // Converts both the current and previous screen points into the view's local space through the
    // camera that hit-tested the touch. It fails when there is no such camera or either point lies
    // outside the view, and the caller then ignores that step.
    if (_hitCamera == nullptr) {
        return false;
    }
    const Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    const Mat4 worldToNode = getWorldToNodeTransform();
    return isScreenPointInRect(touch->getLocation(), _hitCamera, worldToNode, rect, currPt) &&
           isScreenPointInRect(touch->getPreviousLocation(), _hitCamera, worldToNode, rect, prevPt);
}

void ScrollView::gatherTouchMove(const Vec2& delta)
{
    // Keeps at most kMaxTouchMoveSamples displacement and time pairs, dropping the oldest. The
    // time is seconds since the previous sample: clock readings of 100 and 116 ms give 0.016.
    while (_touchMoveDisplacements.size() >= static_cast<size_t>(kMaxTouchMoveSamples)) {
        _touchMoveDisplacements.pop_front();
        _touchMoveTimeDeltas.pop_front();
    }
    _touchMoveDisplacements.push_back(delta);
    const int64_t now = _clock();
    _touchMoveTimeDeltas.push_back(static_cast<float>(now - _touchMovePreviousTimestamp) / 1000.0f);
    _touchMovePreviousTimestamp = now;
}

// Starts a drag: resets the velocity samples and their base time, and tells the bars a touch
// began. The cancelled animation gets no AUTOSCROLL_ENDED event.
void ScrollView::handlePressLogic(Touch* /*touch*/)
{
    _isPressed = true;
    // A new touch catches an automatic scroll where it is.
    _autoScrolling = false;
    _touchMovePreviousTimestamp = _clock();
    _touchMoveDisplacements.clear();
    _touchMoveTimeDeltas.clear();
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->onTouchBegan();
    }
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->onTouchBegan();
    }
}

void ScrollView::handleMoveLogic(Touch* touch)
{
    // Ignored unless a press started the drag. The scroll is applied before the sample is
    // recorded.
    if (!_isPressed) {
        return;
    }
    Vec3 currPt;
    Vec3 prevPt;
    if (!calculateCurrAndPrevTouchPoints(touch, &currPt, &prevPt)) {
        return;
    }
    const Vec2 delta(currPt.x - prevPt.x, currPt.y - prevPt.y);
    scrollChildren(delta);
    gatherTouchMove(delta);
}

void ScrollView::handleReleaseLogic(Touch* touch)
{
    // Records the final step when it lies inside the view, then ends the press. Bounce-back takes
    // priority, so inertia starts only when the container is inside bounds and the drag had a
    // velocity. SCROLLING_ENDED fires only if the drag actually scrolled.
    if (!_isPressed) {
        return;
    }
    Vec3 currPt;
    Vec3 prevPt;
    if (calculateCurrAndPrevTouchPoints(touch, &currPt, &prevPt)) {
        gatherTouchMove(Vec2(currPt.x - prevPt.x, currPt.y - prevPt.y));
    }
    _isPressed = false;
    if (!startBounceBackIfNeeded() && _inertiaScrollEnabled) {
        const Vec2 velocity = calculateTouchMoveVelocity();
        if (!velocity.equals(Vec2::ZERO)) {
            startInertiaScroll(velocity);
        }
    }
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->onTouchEnded();
    }
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->onTouchEnded();
    }
    if (_scrolling) {
        processScrollingEndedEvent();
    }
}

bool ScrollView::onTouchBegan(Touch* touch, Event* event)
{
    // The base class decides the hit and the return value. Press logic runs only for a hit on a
    // touch not already intercepted from a child, since that path called handlePressLogic itself.
    const bool pass = Layout::onTouchBegan(touch, event);
    if (!_isInterceptTouch && _hit) {
        handlePressLogic(touch);
    }
    return pass;
}

void ScrollView::onTouchMoved(Touch* touch, Event* event)
{
    Layout::onTouchMoved(touch, event);
    if (!_isInterceptTouch) {
        handleMoveLogic(touch);
    }
}

void ScrollView::onTouchEnded(Touch* touch, Event* event)
{
    Layout::onTouchEnded(touch, event);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    // Intercepted touches get their release through interceptTouchEvent. Clearing the flag here
    // readies the view for the next touch.
    _isInterceptTouch = false;
}

void ScrollView::onTouchCancelled(Touch* touch, Event* event)
{
    Layout::onTouchCancelled(touch, event);
    if (!_isInterceptTouch) {
        handleReleaseLogic(touch);
    }
    _isInterceptTouch = false;
}

void ScrollView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    // Child widgets forward their touch phases here, so a drag that starts on a child can still
    // scroll the view. A view with touch disabled defers to the base class, and a view with no
    // direction ignores these touches.
    if (!_touchEnabled) {
        Layout::interceptTouchEvent(event, sender, touch);
        return;
    }
    if (_direction == Direction::NONE) {
        return;
    }
    const Vec2 touchPoint = touch->getLocation();
    switch (event) {
    case TouchEventType::BEGAN:
        // The flag makes the view's own touch handlers skip this touch, so the press is not
        // handled twice.
        _isInterceptTouch = true;
        _touchBeganPosition = touchPoint;
        handlePressLogic(touch);
        break;
    case TouchEventType::MOVED: {
        _touchMovePosition = touchPoint;
        // How far the finger is from where the child's touch began, in inches of the screen.
        GLView* view = Director::getInstance()->getOpenGLView();
        const float scaleX = view != nullptr ? view->getScaleX() : 1.0f;
        const float scaleY = view != nullptr ? view->getScaleY() : 1.0f;
        const float dpi = static_cast<float>(Device::getDPI());
        const Vec2& began = sender->getTouchBeganPosition();
        // Example: at scale 1 and 160 DPI, a 32-point move is 0.2 inch. Single-axis views count
        // only their scroll axis. Past _childFocusCancelOffsetInInch the child loses its highlight
        // and the move scrolls the view; steps below that distance are not applied.
        float offsetX = scaleX * std::fabs(touchPoint.x - began.x) / dpi;
        float offsetY = scaleY * std::fabs(touchPoint.y - began.y) / dpi;
        if (_direction == Direction::VERTICAL) {
            offsetX = 0.0f;
        } else if (_direction == Direction::HORIZONTAL) {
            offsetY = 0.0f;
        }
        const float offsetInInch = std::sqrt(offsetX * offsetX + offsetY * offsetY);
        if (offsetInInch > _childFocusCancelOffsetInInch) {
            sender->setHighlighted(false);
            handleMoveLogic(touch);
        }
        break;
    }
    case TouchEventType::ENDED:
    case TouchEventType::CANCELLED:
        _touchEndPosition = touchPoint;
        handleReleaseLogic(touch);
        // When the child swallows touches the flag is cleared here. Otherwise it is left for the
        // view's own onTouchEnded or onTouchCancelled, which clear it.
        if (sender->isSwallowTouches()) {
            _isInterceptTouch = false;
        }
        break;
    }
}

void ScrollView::onMouseScroll(EventMouse* event)
{
    // Only a visible, enabled view with visible ancestors and a scroll direction reacts to the
    // wheel.
    if (_direction == Direction::NONE || !isVisible() || !isEnabled() || !isAncestorsVisible(this)) {
        return;
    }
    // The window reports the wheel's pointer in design points with y up already.
    const Camera* camera = Camera::getVisitingCamera();
    if (camera == nullptr || !hitTest(event->getLocationInView(), camera, nullptr)) {
        return;
    }
    // One notch moves the content by a fixed step; a view that scrolls only sideways takes the vertical wheel.
    Vec2 delta(-event->getScrollX() * kMouseWheelStep, event->getScrollY() * kMouseWheelStep);
    // One notch up gives (0, 20); a horizontal-only view turns that into (-20, 0).
    if (_direction == Direction::HORIZONTAL && delta.x == 0.0f) {
        delta = Vec2(-delta.y, 0.0f);
    }
    // A running animation is stopped, with its ending event, so the wheel step starts from the
    // current position.
    if (_autoScrolling) {
        stopAutoScroll();
    }
    scrollChildren(delta);
    // A notch that moves the container is a complete scroll, so SCROLLING_BEGAN, SCROLLING and
    // SCROLLING_ENDED all fire within this call.
    if (_scrolling) {
        processScrollingEndedEvent();
    }
    // With bounce on, any overscroll from the wheel starts to be corrected at once.
    // stopPropagation keeps later listeners from handling the same wheel event.
    startBounceBackIfNeeded();
    event->stopPropagation();
}

// ---- Events ------------------------------------------------------------------------------------------------------

void ScrollView::processScrollEvent(MoveDirection dir, bool bounce)
{
    // Bounce events are the plain direction events offset by BOUNCE_TOP's value, so the
    // MoveDirection values must match the order of both event groups.
    const int code = static_cast<int>(dir) + (bounce ? static_cast<int>(EventType::BOUNCE_TOP) : 0);
    dispatchEvent(static_cast<EventType>(code));
}

void ScrollView::processScrollingEvent()
{
    if (!_scrolling) {
        _scrolling = true;
        dispatchEvent(EventType::SCROLLING_BEGAN);
    }
    dispatchEvent(EventType::SCROLLING);
}

void ScrollView::processScrollingEndedEvent()
{
    _scrolling = false;
    dispatchEvent(EventType::SCROLLING_ENDED);
}

void ScrollView::dispatchEvent(EventType event)
{
    // Holding a reference keeps the view alive if a callback removes or releases it. Each callback
    // is copied before it is called.
    ScopedRetain hold(this);
    if (const auto callback = _eventCallback) {
        callback(this, event);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, static_cast<int>(event));
    }
}

// ---- Scroll bars -------------------------------------------------------------------------------------------------

void ScrollView::initScrollBar()
{
    // The vertical bar exists unless the view is horizontal-only, and the horizontal bar unless it
    // is vertical-only, so BOTH and NONE get both. Existing bars are kept, and a failed create
    // leaves the pointer null.
    if (_direction != Direction::HORIZONTAL && _verticalScrollBar == nullptr) {
        _verticalScrollBar = ScrollViewBar::create(this, static_cast<int>(Direction::VERTICAL));
        if (_verticalScrollBar != nullptr) {
            addProtectedChild(_verticalScrollBar, kScrollBarZOrder);
        }
    }
    if (_direction != Direction::VERTICAL && _horizontalScrollBar == nullptr) {
        _horizontalScrollBar = ScrollViewBar::create(this, static_cast<int>(Direction::HORIZONTAL));
        if (_horizontalScrollBar != nullptr) {
            addProtectedChild(_horizontalScrollBar, kScrollBarZOrder);
        }
    }
}

void ScrollView::removeScrollBar()
{
    // Detaches the bars from the view and forgets them.
    if (_verticalScrollBar != nullptr) {
        removeProtectedChild(_verticalScrollBar);
        _verticalScrollBar = nullptr;
    }
    if (_horizontalScrollBar != nullptr) {
        removeProtectedChild(_horizontalScrollBar);
        _horizontalScrollBar = nullptr;
    }
}

void ScrollView::setDirection(Direction direction)
{
    // The bars are rebuilt to match the new direction.
    _direction = direction;
    if (_scrollBarEnabled) {
        removeScrollBar();
        initScrollBar();
    }
}

void ScrollView::setScrollBarEnabled(bool enabled)
{
    // Does nothing when the setting is unchanged. Otherwise the bars are removed before the flag
    // is cleared, or created after it is set.
    if (_scrollBarEnabled == enabled) {
        return;
    }
    if (_scrollBarEnabled) {
        removeScrollBar();
    }
    _scrollBarEnabled = enabled;
    if (_scrollBarEnabled) {
        initScrollBar();
    }
}

void ScrollView::setScrollBarPositionFromCorner(const Vec2& positionFromCorner)
{
    // Applies the corner offset to each bar the direction uses.
    if (_direction != Direction::HORIZONTAL) {
        setScrollBarPositionFromCornerForVertical(positionFromCorner);
    }
    if (_direction != Direction::VERTICAL) {
        setScrollBarPositionFromCornerForHorizontal(positionFromCorner);
    }
}

// The one-bar setters and getters do nothing (or give zero) when that bar does not exist.
void ScrollView::setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner)
{
    if (_verticalScrollBar != nullptr) {
        _verticalScrollBar->setPositionFromCorner(positionFromCorner);
    }
}

Vec2 ScrollView::getScrollBarPositionFromCornerForVertical() const
{
    return _verticalScrollBar != nullptr ? _verticalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

void ScrollView::setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner)
{
    if (_horizontalScrollBar != nullptr) {
        _horizontalScrollBar->setPositionFromCorner(positionFromCorner);
    }
}

Vec2 ScrollView::getScrollBarPositionFromCornerForHorizontal() const
{
    return _horizontalScrollBar != nullptr ? _horizontalScrollBar->getPositionFromCorner() : Vec2::ZERO;
}

void ScrollView::setScrollBarWidth(float width)
{
    // The style setters apply to every existing bar. The getters read the vertical bar first, then
    // the horizontal one, and fall back to a fixed default.
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (bar != nullptr) {
            bar->setWidth(width);
        }
    }
}

float ScrollView::getScrollBarWidth() const
{
    if (_verticalScrollBar != nullptr) {
        return _verticalScrollBar->getWidth();
    }
    return _horizontalScrollBar != nullptr ? _horizontalScrollBar->getWidth() : 0.0f;
}

void ScrollView::setScrollBarColor(const Color3B& color)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (bar != nullptr) {
            bar->setColor(color);
        }
    }
}

Color3B ScrollView::getScrollBarColor() const
{
    if (_verticalScrollBar != nullptr) {
        return _verticalScrollBar->getColor();
    }
    return _horizontalScrollBar != nullptr ? _horizontalScrollBar->getColor() : Color3B::WHITE;
}

void ScrollView::setScrollBarOpacity(uint8_t opacity)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (bar != nullptr) {
            bar->setOpacity(opacity);
        }
    }
}

uint8_t ScrollView::getScrollBarOpacity() const
{
    if (_verticalScrollBar != nullptr) {
        return _verticalScrollBar->getOpacity();
    }
    return _horizontalScrollBar != nullptr ? _horizontalScrollBar->getOpacity() : 255;
}

void ScrollView::setScrollBarAutoHideEnabled(bool enabled)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (bar != nullptr) {
            bar->setAutoHideEnabled(enabled);
        }
    }
}

bool ScrollView::isScrollBarAutoHideEnabled() const
{
    if (_verticalScrollBar != nullptr) {
        return _verticalScrollBar->isAutoHideEnabled();
    }
    return _horizontalScrollBar != nullptr && _horizontalScrollBar->isAutoHideEnabled();
}

void ScrollView::setScrollBarAutoHideTime(float seconds)
{
    for (ScrollViewBar* bar : {_verticalScrollBar, _horizontalScrollBar}) {
        if (bar != nullptr) {
            bar->setAutoHideTime(seconds);
        }
    }
}

float ScrollView::getScrollBarAutoHideTime() const
{
    if (_verticalScrollBar != nullptr) {
        return _verticalScrollBar->getAutoHideTime();
    }
    return _horizontalScrollBar != nullptr ? _horizontalScrollBar->getAutoHideTime() : 0.0f;
}

// ---- Cloning -----------------------------------------------------------------------------------------------------

Widget* ScrollView::createCloneInstance()
{
    // Gives cloning a fresh, initialized view for copySpecialProperties to fill.
    return create();
}

void ScrollView::copySpecialProperties(Widget* widget)
{
    // Copies only from another ScrollView. Direction goes first, then geometry, boundaries, the
    // in-progress drag and automatic-scroll state, behavior flags, both callbacks and the clock.
    auto* model = dynamic_cast<ScrollView*>(widget);
    if (model == nullptr) {
        return;
    }
    Layout::copySpecialProperties(widget);
    setDirection(model->getDirection());
    setInnerContainerPosition(model->getInnerContainerPosition());
    setInnerContainerSize(model->getInnerContainerSize());
    _topBoundary = model->_topBoundary;
    _bottomBoundary = model->_bottomBoundary;
    _leftBoundary = model->_leftBoundary;
    _rightBoundary = model->_rightBoundary;
    _isPressed = model->_isPressed;
    _childFocusCancelOffsetInInch = model->_childFocusCancelOffsetInInch;
    _touchMoveDisplacements = model->_touchMoveDisplacements;
    _touchMoveTimeDeltas = model->_touchMoveTimeDeltas;
    _touchMovePreviousTimestamp = model->_touchMovePreviousTimestamp;
    _scrolling = model->_scrolling;
    _autoScrolling = model->_autoScrolling;
    _autoScrollAttenuate = model->_autoScrollAttenuate;
    _autoScrollStartPosition = model->_autoScrollStartPosition;
    _autoScrollTargetDelta = model->_autoScrollTargetDelta;
    _autoScrollTotalTime = model->_autoScrollTotalTime;
    _autoScrollAccumulatedTime = model->_autoScrollAccumulatedTime;
    _autoScrollCurrentlyOutOfBoundary = model->_autoScrollCurrentlyOutOfBoundary;
    _autoScrollBraking = model->_autoScrollBraking;
    _autoScrollBrakingStartPosition = model->_autoScrollBrakingStartPosition;
    setInertiaScrollEnabled(model->isInertiaScrollEnabled());
    setBounceEnabled(model->isBounceEnabled());
    _eventCallback = model->_eventCallback;
    _widgetEventCallback = model->_widgetEventCallback;
    _clock = model->_clock;

    // The bars are created before their settings are copied, and each corner offset is copied only
    // for a bar the direction uses.
    setScrollBarEnabled(model->isScrollBarEnabled());
    if (isScrollBarEnabled()) {
        if (_direction != Direction::HORIZONTAL) {
            setScrollBarPositionFromCornerForVertical(model->getScrollBarPositionFromCornerForVertical());
        }
        if (_direction != Direction::VERTICAL) {
            setScrollBarPositionFromCornerForHorizontal(model->getScrollBarPositionFromCornerForHorizontal());
        }
        setScrollBarWidth(model->getScrollBarWidth());
        setScrollBarColor(model->getScrollBarColor());
        setScrollBarAutoHideEnabled(model->isScrollBarAutoHideEnabled());
        setScrollBarAutoHideTime(model->getScrollBarAutoHideTime());
    }
}

} // namespace engine::ui
