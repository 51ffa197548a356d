/*
 * Base UI node. It switches looks between normal, pressed and disabled, and routes touches from a
 * swallowing one-by-one listener to virtual handlers and user callbacks. A widget's size and
 * position are either absolute or a fraction of its parent's, and each resize pushes
 * updateSizeAndPosition down to child widgets. Before drawing, visit calls adaptRenderers so
 * subclasses refit their renderers. Focus lives in two statics shared by the whole process: the
 * focused widget and one D-pad navigation controller. requestFocus leads through
 * dispatchFocusEvent and the onFocusChanged handlers to setFocused, which updates those statics.
 * Cloning copies common properties, then subclass ones, then child widgets.
 */
#include "engine/ui/Widget.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/ScriptSupport.h"
#include "engine/base/Touch.h"
#include "engine/scene/Camera.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/LayoutParameter.h"

#include <new>

namespace engine::ui {

namespace {

// Script event codes of the two life-cycle operations a widget offers first.
constexpr int32_t kScriptOnEnter = 0;
constexpr int32_t kScriptOnExit = 1;

// A widget without a parent is measured against a zero size, which fractionOf turns into zero
// fractions.
Size parentSizeOf(const Node* node)
{
    const Node* parent = node->getParent();
    return parent != nullptr ? parent->getContentSize() : Size::ZERO;
}

// Each axis as a fraction of the parent's, 0 where the parent's is not positive.
Vec2 fractionOf(float width, float height, const Size& parentSize)
{
    // Example: 50x20 in a 200x0 parent gives (0.25, 0).
    return {parentSize.width > 0.0f ? width / parentSize.width : 0.0f,
            parentSize.height > 0.0f ? height / parentSize.height : 0.0f};
}

} // namespace

// Shared by every widget: at most one focused widget and one navigation controller exist at a
// time.
Widget* Widget::_focusedWidget = nullptr;
Widget::FocusNavigationController* Widget::_focusNavigationController = nullptr;

Widget* Widget::create()
{
    auto* widget = new (std::nothrow) Widget();
    if (widget != nullptr && widget->init()) {
        widget->autorelease();
        return widget;
    }
    delete widget;
    return nullptr;
}

Widget::Widget() = default;

Widget::~Widget()
{
    cleanupWidget();
}

void Widget::cleanupWidget()
{
    // The listener's handlers capture this widget, so it must leave the dispatcher before the
    // widget is gone.
    if (_touchListener != nullptr) {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
    if (_focusedWidget == this) {
        // When the focused widget goes away, the shared controller goes with it, and D-pad
        // navigation stays off until enableDpadNavigation is called again.
        delete _focusNavigationController;
        _focusNavigationController = nullptr;
        _focusedWidget = nullptr;
    } else if (_focusNavigationController != nullptr && _focusNavigationController->getFirstFocusedWidget() == this) {
        // A layout may have moved navigation here without giving focus: the next key press must not reach a
        // widget that is gone.
        _focusNavigationController->setFirstFocusedWidget(nullptr);
    }
}

bool Widget::init()
{
    if (!ProtectedNode::init()) {
        return false;
    }
    // Runs before setBright, so the subclass renderer exists when the press-state hooks first run.
    initRenderer();
    setBright(true);
    onFocusChanged = [this](Widget* losing, Widget* getting) { onFocusChange(losing, getting); };
    onNextFocusedWidget = nullptr;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    // New widgets start sized by their renderer rather than by a custom size.
    ignoreContentAdaptWithSize(true);
    return true;
}

std::string Widget::getDescription() const
{
    return "Widget";
}

// ---- Looks -------------------------------------------------------------------------------------------------------

void Widget::setEnabled(bool enabled)
{
    _enabled = enabled;
    // Disabling a widget also gives it the disabled look.
    setBright(enabled);
}

void Widget::setBright(bool bright)
{
    _bright = bright;
    if (_bright) {
        // The normal look is shown again even when it is the current one.
        _brightStyle = BrightStyle::NONE;
        setBrightStyle(BrightStyle::NORMAL);
    } else {
        onPressStateChangedToDisabled();
    }
}

void Widget::setBrightStyle(BrightStyle style)
{
    // Setting the current style again is a no-op; setBright resets the style to NONE first to get
    // past this check.
    if (_brightStyle == style) {
        return;
    }
    _brightStyle = style;
    switch (_brightStyle) {
    case BrightStyle::NORMAL:
        onPressStateChangedToNormal();
        break;
    case BrightStyle::HIGHLIGHT:
        onPressStateChangedToPressed();
        break;
    // NONE and any other style call no hook.
    default:
        break;
    }
}

void Widget::setHighlighted(bool highlight)
{
    if (highlight == _highlight) {
        return;
    }
    _highlight = highlight;
    if (_bright) {
        setBrightStyle(_highlight ? BrightStyle::HIGHLIGHT : BrightStyle::NORMAL);
    } else {
        // While not bright, highlight changes keep the disabled look but still record _highlight.
        onPressStateChangedToDisabled();
    }
}

// ---- Touch -------------------------------------------------------------------------------------------------------

void Widget::setTouchEnabled(bool enabled)
{
    if (enabled == _touchEnabled) {
        return;
    }
    _touchEnabled = enabled;
    if (_touchEnabled) {
        _touchListener = EventListenerTouchOneByOne::create();
        // Retained so the listener outlives the autorelease pool; cleanupWidget or disabling touch
        // releases it.
        _touchListener->retain();
        // Swallows by default. Re-enabling touch builds a new listener, so an earlier
        // setSwallowTouches(false) does not carry over.
        _touchListener->setSwallowTouches(true);
        _touchListener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
        _touchListener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
        _touchListener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
        _touchListener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
        _eventDispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        _eventDispatcher->removeEventListener(_touchListener);
        _touchListener->release();
        _touchListener = nullptr;
    }
}

void Widget::setSwallowTouches(bool swallow)
{
    if (_touchListener != nullptr) {
        _touchListener->setSwallowTouches(swallow);
    }
}

bool Widget::isSwallowTouches() const
{
    // Reports false while touch is disabled, since there is no listener then.
    return _touchListener != nullptr && _touchListener->isSwallowTouches();
}

bool Widget::hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const
{
    // The rectangle is in node space, from the origin to the content size.
    const Rect rect(0.0f, 0.0f, _contentSize.width, _contentSize.height);
    return isScreenPointInRect(point, camera, getWorldToNodeTransform(), rect, hitPoint);
}

// Walks up to the nearest clipping ancestor widget, tests the point against it, and then continues
// upward from that ancestor with its own hit camera. Returns true once no clipping ancestor is
// left, so a widget without clipping ancestors is never rejected here.
bool Widget::isClippingParentContainsPoint(const Vec2& point)
{
    const Camera* camera = _hitCamera;
    Node* from = this;
    for (;;) {
        Widget* clipping = nullptr;
        for (Node* ancestor = from->getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
            auto* widget = dynamic_cast<Widget*>(ancestor);
            if (widget != nullptr && widget->isClippingEnabled()) {
                clipping = widget;
                break;
            }
        }
        if (clipping == nullptr) {
            return true;
        }
        const Camera* visiting = Camera::getVisitingCamera();
        // The camera being visited takes priority; the stored hit camera is used only when no
        // camera is being visited.
        if (!clipping->hitTest(point, visiting != nullptr ? visiting : camera, nullptr)) {
            return false;
        }
        camera = clipping->_hitCamera;
        from = clipping;
    }
}

bool Widget::onTouchBegan(Touch* touch, Event* /*event*/)
{
    // Cleared first, so a rejected touch leaves _hit false for onTouchBegan overrides such as
    // TextField's.
    _hit = false;
    if (isVisible() && isEnabled() && isAncestorsEnabled() && isAncestorsVisible(this)) {
        _touchBeganPosition = touch->getLocation();
        const Camera* camera = Camera::getVisitingCamera();
        if (hitTest(_touchBeganPosition, camera, nullptr)) {
            // The hit camera is kept only when the clipping check passes; otherwise the previous
            // one is put back.
            const Camera* previous = _hitCamera;
            _hitCamera = camera;
            _hit = isClippingParentContainsPoint(_touchBeganPosition);
            if (!_hit) {
                _hitCamera = previous;
            }
        }
    }
    if (!_hit) {
        // Returning false leaves the touch unclaimed, so this widget gets no moved or ended calls
        // for it.
        return false;
    }
    setHighlighted(true);
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::BEGAN, this, touch);
    }
    pushDownEvent();
    return true;
}

void Widget::onTouchMoved(Touch* touch, Event* /*event*/)
{
    _touchMovePosition = touch->getLocation();
    // The highlight follows whether the finger is still inside, measured with the camera stored
    // when the touch began.
    setHighlighted(hitTest(_touchMovePosition, _hitCamera, nullptr));
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::MOVED, this, touch);
    }
    moveEvent();
}

void Widget::onTouchEnded(Touch* touch, Event* /*event*/)
{
    _touchEndPosition = touch->getLocation();
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::ENDED, this, touch);
    }
    // The state is read before it is reset: a touch that ends inside gives ENDED and a click, and
    // one that ends outside gives CANCELLED.
    const bool highlighted = _highlight;
    setHighlighted(false);
    if (highlighted) {
        releaseUpEvent();
    } else {
        cancelUpEvent();
    }
}

void Widget::onTouchCancelled(Touch* touch, Event* /*event*/)
{
    if (_propagateTouchEvents) {
        propagateTouchEvent(TouchEventType::CANCELLED, this, touch);
    }
    setHighlighted(false);
    cancelUpEvent();
}

void Widget::pushDownEvent()
{
    // Keeps the widget alive while the callback runs, and calls a copy so the callback may replace
    // itself.
    ScopedRetain hold(this);
    if (const auto callback = _touchEventCallback) {
        callback(this, TouchEventType::BEGAN);
    }
}

void Widget::moveEvent()
{
    ScopedRetain hold(this);
    if (const auto callback = _touchEventCallback) {
        callback(this, TouchEventType::MOVED);
    }
}

void Widget::releaseUpEvent()
{
    ScopedRetain hold(this);
    if (_focusEnabled) {
        // Focus moves before the callbacks run, so they already see the new focus.
        requestFocus();
    }
    if (const auto callback = _touchEventCallback) {
        callback(this, TouchEventType::ENDED);
    }
    if (const auto callback = _clickEventCallback) {
        callback(this);
    }
}

void Widget::cancelUpEvent()
{
    ScopedRetain hold(this);
    if (const auto callback = _touchEventCallback) {
        callback(this, TouchEventType::CANCELLED);
    }
}

void Widget::propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    Widget* widgetParent = getWidgetParent();
    if (widgetParent != nullptr) {
        // The parent borrows the sender's hit camera only while it intercepts the event; the
        // camera is cleared afterwards. With the default interceptTouchEvent the event climbs
        // until the next parent is not a widget.
        widgetParent->_hitCamera = _hitCamera;
        widgetParent->interceptTouchEvent(event, sender, touch);
        widgetParent->_hitCamera = nullptr;
    }
}

void Widget::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    propagateTouchEvent(event, sender, touch);
}

// ---- Tree helpers ------------------------------------------------------------------------------------------------

Widget* Widget::getWidgetParent()
{
    return dynamic_cast<Widget*>(getParent());
}

// Skips non-widget nodes in between; the node itself is not considered.
Widget* Widget::getAncestorWidget(Node* node)
{
    if (node == nullptr) {
        return nullptr;
    }
    for (Node* parent = node->getParent(); parent != nullptr; parent = parent->getParent()) {
        if (auto* widget = dynamic_cast<Widget*>(parent)) {
            return widget;
        }
    }
    return nullptr;
}

bool Widget::isAncestorsVisible(Node* node)
{
    // Only ancestors are checked; the node's own visibility is left to the caller. A null node
    // counts as visible.
    if (node == nullptr) {
        return true;
    }
    for (Node* parent = node->getParent(); parent != nullptr; parent = parent->getParent()) {
        if (!parent->isVisible()) {
            return false;
        }
    }
    return true;
}

bool Widget::isAncestorsEnabled()
{
    // Every widget ancestor must be enabled; non-widget nodes in between are ignored.
    for (Widget* ancestor = getAncestorWidget(this); ancestor != nullptr; ancestor = getAncestorWidget(ancestor)) {
        if (!ancestor->isEnabled()) {
            return false;
        }
    }
    return true;
}

void Widget::updateChildrenDisplayedRGBA()
{
    // Re-setting the current color and opacity pushes them through again.
    setColor(getColor());
    setOpacity(getOpacity());
}

float Widget::getLeftBoundary() const
{
    // Boundaries come from the bounding box in the parent's space, so scale and rotation are
    // included.
    return getBoundingBox().origin.x;
}

float Widget::getBottomBoundary() const
{
    return getBoundingBox().origin.y;
}

float Widget::getRightBoundary() const
{
    const Rect box = getBoundingBox();
    return box.origin.x + box.size.width;
}

float Widget::getTopBoundary() const
{
    const Rect box = getBoundingBox();
    return box.origin.y + box.size.height;
}

Vec2 Widget::getWorldPosition() const
{
    // The anchor point in node space, converted to world space.
    return convertToWorldSpace(Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height));
}

// ---- Flips and scale ---------------------------------------------------------------------------------------------

void Widget::setFlippedX(bool flippedX)
{
    // The flip is stored as the sign of the base scale. The unflipped scale is read first and set
    // again, so the sign follows the new flag. Example: scale 2, flip X on: the base scale becomes
    // -2 and getScaleX still answers 2.
    const float realScale = getScaleX();
    _flippedX = flippedX;
    setScaleX(realScale);
}

void Widget::setFlippedY(bool flippedY)
{
    const float realScale = getScaleY();
    _flippedY = flippedY;
    setScaleY(realScale);
}

void Widget::setScaleX(float scaleX)
{
    ProtectedNode::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Widget::getScaleX() const
{
    const float scale = ProtectedNode::getScaleX();
    return _flippedX ? -scale : scale;
}

void Widget::setScaleY(float scaleY)
{
    ProtectedNode::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Widget::getScaleY() const
{
    const float scale = ProtectedNode::getScaleY();
    return _flippedY ? -scale : scale;
}

void Widget::setScale(float scale)
{
    setScaleX(scale);
    setScaleY(scale);
    // Z has no flip, so it goes straight to the base class. getScale answers with the X scale
    // only.
    ProtectedNode::setScaleZ(scale);
}

float Widget::getScale() const
{
    return getScaleX();
}

void Widget::setScale(float scaleX, float scaleY)
{
    setScaleX(scaleX);
    setScaleY(scaleY);
}

// ---- Sizes and positions -----------------------------------------------------------------------------------------

void Widget::setContentSize(const Size& contentSize)
{
    // Equal sizes return early, so _customSize stays as it was.
    if (contentSize.equals(_contentSize)) {
        return;
    }
    ProtectedNode::setContentSize(contentSize);
    // The requested size is always recorded, even when it is about to be replaced by the
    // renderer's size.
    _customSize = contentSize;
    if (!_unifySize && _ignoreSize) {
        ProtectedNode::setContentSize(getVirtualRendererSize());
    }
    if (!_usingLayoutComponent && _running) {
        // Example: a custom size of 100x50 in a 400x200 parent gives a fraction of (0.25, 0.25).
        _sizePercent = fractionOf(_customSize.width, _customSize.height, parentSizeOf(this));
    }
    onSizeChanged();
}

void Widget::ignoreContentAdaptWithSize(bool ignore)
{
    // With unified size, a change of ignore mode only reapplies the custom size.
    if (_unifySize) {
        setContentSize(_customSize);
        return;
    }
    if (_ignoreSize == ignore) {
        return;
    }
    _ignoreSize = ignore;
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    } else {
        setContentSize(_customSize);
    }
}

void Widget::updateContentSizeWithTextureSize(const Size& size)
{
    // Called by subclasses after their renderer changes; TextField::resize goes through it.
    if (_unifySize || _ignoreSize) {
        setContentSize(size);
    } else {
        setContentSize(_customSize);
    }
}

void Widget::setSizePercent(const Vec2& percent)
{
    // With a layout component, the component holds the fraction and does the layout.
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            component->setUsingPercentContentSize(true);
            component->setPercentContentSize(percent);
            component->refreshLayout();
        }
        return;
    }
    _sizePercent = percent;
    Size size = _customSize;
    if (_running) {
        const Size parentSize = parentSizeOf(this);
        // Example: parent 300x100 and fraction (0.5, 0.2) give 150x20. Before the widget runs, the
        // custom size stays.
        size = Size(parentSize.width * percent.x, parentSize.height * percent.y);
    }
    if (_ignoreSize) {
        setContentSize(getVirtualRendererSize());
    } else {
        setContentSize(size);
    }
    // When the size is ignored, setContentSize stored the renderer's size as the custom size; this
    // puts the computed size back.
    _customSize = size;
}

const Vec2& Widget::getSizePercent()
{
    // The component is the source of truth, so the cached fraction is refreshed from it.
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            _sizePercent = component->getPercentContentSize();
        }
    }
    return _sizePercent;
}

void Widget::setSizeType(SizeType type)
{
    _sizeType = type;
    // Without a component, the type is only read later, by updateSizeAndPosition.
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            component->setUsingPercentContentSize(_sizeType == SizeType::PERCENT);
        }
    }
}

void Widget::setPositionPercent(const Vec2& percent)
{
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            component->setPositionPercentX(percent.x);
            component->setPositionPercentY(percent.y);
            component->refreshLayout();
        }
        return;
    }
    _positionPercent = percent;
    // Before the widget runs, only the fraction is stored; onEnter applies it through
    // updateSizeAndPosition.
    if (_running) {
        if (Widget* widgetParent = getWidgetParent()) {
            const Size parentSize = widgetParent->getContentSize();
            setPosition(Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y));
        }
    }
}

const Vec2& Widget::getPositionPercent()
{
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            _positionPercent = Vec2(component->getPositionPercentX(), component->getPositionPercentY());
        }
    }
    return _positionPercent;
}

void Widget::setPositionType(PositionType type)
{
    _positionType = type;
    if (_usingLayoutComponent) {
        if (LayoutComponent* component = LayoutComponent::bindLayoutComponent(this)) {
            // Any type other than ABSOLUTE turns on percent positioning in both axes.
            const bool percent = _positionType != PositionType::ABSOLUTE;
            component->setPositionPercentXEnabled(percent);
            component->setPositionPercentYEnabled(percent);
        }
    }
}

void Widget::setPosition(const Vec2& position)
{
    // Keeps the position fraction in step with absolute moves; a parent with a zero side gives a
    // fraction of zero.
    if (!_usingLayoutComponent && _running) {
        if (Widget* widgetParent = getWidgetParent()) {
            const Size parentSize = widgetParent->getContentSize();
            if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
                _positionPercent = Vec2::ZERO;
            } else {
                _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
            }
        }
    }
    ProtectedNode::setPosition(position);
}

void Widget::updateSizeAndPosition()
{
    updateSizeAndPosition(parentSizeOf(this));
}

void Widget::updateSizeAndPosition(const Size& parentSize)
{
    // Example for PERCENT: a 400x300 parent with a size fraction of (0.5, 0.1) gives 200x30.
    // ABSOLUTE keeps the custom size and recomputes the fraction.
    switch (_sizeType) {
    case SizeType::ABSOLUTE:
        setContentSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
        _sizePercent = fractionOf(_customSize.width, _customSize.height, parentSize);
        break;
    case SizeType::PERCENT: {
        const Size size(parentSize.width * _sizePercent.x, parentSize.height * _sizePercent.y);
        setContentSize(_ignoreSize ? getVirtualRendererSize() : size);
        _customSize = size;
        break;
    }
    }
    Vec2 position = getPosition();
    switch (_positionType) {
    // ABSOLUTE keeps the current position and derives the fraction. PERCENT derives the position,
    // so (0.25, 0.5) in 400x300 gives (100, 150).
    case PositionType::ABSOLUTE:
        if (parentSize.width <= 0.0f || parentSize.height <= 0.0f) {
            _positionPercent = Vec2::ZERO;
        } else {
            _positionPercent = Vec2(position.x / parentSize.width, position.y / parentSize.height);
        }
        break;
    case PositionType::PERCENT:
        position = Vec2(parentSize.width * _positionPercent.x, parentSize.height * _positionPercent.y);
        break;
    }
    setPosition(position);
}

void Widget::onSizeChanged()
{
    // A layout component sizes the children itself, so they are not pushed here.
    if (_usingLayoutComponent) {
        return;
    }
    for (Node* child : getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            widget->updateSizeAndPosition();
        }
    }
}

// ---- Life cycle and drawing --------------------------------------------------------------------------------------

void Widget::onEnter()
{
    // When a script handler takes the event, the whole native entry is skipped, including the
    // layout and the base onEnter.
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnEnter)) {
        return;
    }
    if (!_usingLayoutComponent) {
        // Size and position are resolved against the parent before the base class enters.
        updateSizeAndPosition();
    }
    ProtectedNode::onEnter();
}

void Widget::onExit()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScript(this, kScriptOnExit)) {
        return;
    }
    // Stops the update that subclasses schedule on entry, such as TextField's.
    unscheduleUpdate();
    ProtectedNode::onExit();
}

void Widget::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // An invisible widget neither refits its renderers nor draws; adaptRenderers runs before the
    // base visit so renderers match the current size.
    if (!_visible) {
        return;
    }
    adaptRenderers();
    ProtectedNode::visit(renderer, parentTransform, parentFlags);
}

// ---- Layout parameters -------------------------------------------------------------------------------------------

void Widget::setLayoutParameter(LayoutParameter* parameter)
{
    if (parameter == nullptr) {
        return;
    }
    // Stored under its layout type, and that type becomes the one getLayoutParameter answers for.
    const int kind = static_cast<int>(parameter->getLayoutType());
    _layoutParameterDictionary.insert(kind, parameter);
    _layoutParameterType = kind;
}

LayoutParameter* Widget::getLayoutParameter() const
{
    return _layoutParameterDictionary.at(_layoutParameterType);
}

// ---- Clone -------------------------------------------------------------------------------------------------------

Widget* Widget::createCloneInstance()
{
    return Widget::create();
}

Widget* Widget::clone()
{
    // createCloneInstance is virtual, so the clone has the model's subclass. Properties are copied
    // before children are cloned.
    Widget* clonedWidget = createCloneInstance();
    if (clonedWidget == nullptr) {
        return nullptr;
    }
    clonedWidget->copyProperties(this);
    clonedWidget->copyClonedWidgetChildren(this);
    return clonedWidget;
}

void Widget::copyClonedWidgetChildren(Widget* model)
{
    for (Node* child : model->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) {
            // A child whose clone fails is skipped, not treated as a failure of the whole clone.
            if (Widget* copy = widget->clone()) {
                addChild(copy);
            }
        }
    }
}

void Widget::copyProperties(Widget* model)
{
    setEnabled(model->isEnabled());
    setVisible(model->isVisible());
    setBright(model->isBright());
    setTouchEnabled(model->isTouchEnabled());
    setLocalZOrder(model->getLocalZOrder());
    setTag(model->getTag());
    setName(model->getName());
    setActionTag(model->getActionTag());
    // Set before setContentSize, so any renderer-size replacement matches the model's mode.
    _ignoreSize = model->_ignoreSize;
    setContentSize(model->_contentSize);
    // Copied after setContentSize, which would otherwise overwrite it.
    _customSize = model->_customSize;
    _sizeType = model->getSizeType();
    _sizePercent = model->_sizePercent;
    _positionType = model->_positionType;
    _positionPercent = model->_positionPercent;
    setPosition(model->getPosition());
    setAnchorPoint(model->getAnchorPoint());
    // Scales are copied before the flips; setFlippedX and setFlippedY then reapply the sign to the
    // scale already copied.
    setScaleX(model->getScaleX());
    setScaleY(model->getScaleY());
    setRotation(model->getRotation());
    setRotationSkewX(model->getRotationSkewX());
    setRotationSkewY(model->getRotationSkewY());
    setFlippedX(model->isFlippedX());
    setFlippedY(model->isFlippedY());
    setColor(model->getColor());
    setOpacity(model->getOpacity());
    _cascadeColorEnabled = model->_cascadeColorEnabled;
    _cascadeOpacityEnabled = model->_cascadeOpacityEnabled;
    _touchEventCallback = model->_touchEventCallback;
    _clickEventCallback = model->_clickEventCallback;
    _focused = model->_focused;
    _focusEnabled = model->_focusEnabled;
    _propagateTouchEvents = model->_propagateTouchEvents;

    // Runs after the common properties, so subclasses can rely on size and flags being in place.
    copySpecialProperties(model);

    for (const auto& entry : model->_layoutParameterDictionary) {
        setLayoutParameter(entry.second->clone());
    }
    // The clone answers with the same kind of parameter as its model, whatever order the copies went in.
    _layoutParameterType = model->_layoutParameterType;
}

// ---- Focus -------------------------------------------------------------------------------------------------------

void Widget::setFocused(bool focus)
{
    // Only gaining focus touches the statics; losing it leaves _focusedWidget for the next gainer
    // to replace.
    _focused = focus;
    if (focus) {
        _focusedWidget = this;
        if (_focusNavigationController != nullptr) {
            _focusNavigationController->setFirstFocusedWidget(this);
        }
    }
}

void Widget::requestFocus()
{
    if (this == _focusedWidget) {
        return;
    }
    // The current static focused widget is the one that loses focus.
    dispatchFocusEvent(_focusedWidget, this);
}

Widget* Widget::getCurrentFocusedWidget()
{
    return _focusedWidget;
}

void Widget::onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus)
{
    if (widgetLostFocus != nullptr) {
        widgetLostFocus->setFocused(false);
    }
    if (widgetGetFocus != nullptr) {
        widgetGetFocus->setFocused(true);
    }
}

void Widget::dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus)
{
    // A named loser that is not actually focused is replaced by the widget that is. Example:
    // dispatchFocusEvent(stale, B) makes the current focused widget the loser.
    if (widgetLoseFocus != nullptr && !widgetLoseFocus->isFocused()) {
        widgetLoseFocus = _focusedWidget;
    }
    if (widgetGetFocus == widgetLoseFocus) {
        return;
    }
    // A focus callback may take either widget off the stage, or replace its own handler: each handler is called
    // through a copy, and both widgets stay alive until the current pool drains, so that the hand-over, and the
    // focus search that asked for it and answers with the widget, finish.
    for (Widget* widget : {widgetLoseFocus, widgetGetFocus}) {
        if (widget != nullptr) {
            widget->retain();
        }
    }
    // The gainer's handler runs first, then the loser's, then the EventFocus broadcast.
    if (widgetGetFocus != nullptr && widgetGetFocus->onFocusChanged) {
        const auto handler = widgetGetFocus->onFocusChanged;
        handler(widgetLoseFocus, widgetGetFocus);
    }
    if (widgetLoseFocus != nullptr && widgetLoseFocus->onFocusChanged) {
        const auto handler = widgetLoseFocus->onFocusChanged;
        handler(widgetLoseFocus, widgetGetFocus);
    }
    EventFocus event(widgetLoseFocus, widgetGetFocus);
    Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
    for (Widget* widget : {widgetGetFocus, widgetLoseFocus}) {
        if (widget != nullptr) {
            // Balances the retain above without releasing the widgets during the hand-over.
            widget->autorelease();
        }
    }
}

Widget* Widget::findNextFocusedWidget(FocusDirection direction, Widget* current)
{
    // Through a copy: the callback may clear or replace itself, and it is asked twice.
    if (const auto nextFocused = onNextFocusedWidget; nextFocused && nextFocused(direction) != nullptr) {
        Widget* next = nextFocused(direction);
        dispatchFocusEvent(this, next);
        return next;
    }
    // A focused widget, or a container passed in as current, hands the search to a parent layout
    // container or to that container. Otherwise current comes back unchanged.
    if (_focused || (current != nullptr && current->isLayoutContainer())) {
        auto* parent = dynamic_cast<Widget*>(getParent());
        if (parent != nullptr && parent->isLayoutContainer()) {
            return parent->findNextFocusedWidget(direction, current);
        }
        if (current != nullptr && current->isLayoutContainer()) {
            return current->findNextFocusedWidget(direction, current);
        }
        return current;
    }
    return current;
}

void Widget::enableDpadNavigation(bool enable)
{
    if (enable) {
        if (_focusNavigationController == nullptr) {
            _focusNavigationController = new (std::nothrow) FocusNavigationController();
            // If the controller cannot be allocated, navigation simply stays off.
            if (_focusNavigationController == nullptr) {
                return;
            }
        }
        if (_focusedWidget != nullptr) {
            // Seeds navigation with the widget that already has focus, if any.
            _focusNavigationController->setFirstFocusedWidget(_focusedWidget);
        }
        _focusNavigationController->enableFocusNavigation(true);
    } else {
        // Deleting the controller also removes its keyboard listener.
        delete _focusNavigationController;
        _focusNavigationController = nullptr;
    }
}

Widget::FocusNavigationController::~FocusNavigationController()
{
    removeKeyboardEventListener();
}

void Widget::FocusNavigationController::enableFocusNavigation(bool flag)
{
    if (_enableFocusNavigation == flag) {
        return;
    }
    _enableFocusNavigation = flag;
    if (flag) {
        addKeyboardEventListener();
    } else {
        removeKeyboardEventListener();
    }
}

void Widget::FocusNavigationController::onKeypressed(int keyCode, Event* /*event*/)
{
    // No navigation happens until some widget has been given focus or seeded.
    if (!_enableFocusNavigation || _firstFocusedWidget == nullptr) {
        return;
    }
    FocusDirection direction;
    switch (static_cast<EventKeyboard::KeyCode>(keyCode)) {
    case EventKeyboard::KeyCode::KEY_DPAD_LEFT:
        direction = FocusDirection::LEFT;
        break;
    case EventKeyboard::KeyCode::KEY_DPAD_RIGHT:
        direction = FocusDirection::RIGHT;
        break;
    case EventKeyboard::KeyCode::KEY_DPAD_UP:
        direction = FocusDirection::UP;
        break;
    case EventKeyboard::KeyCode::KEY_DPAD_DOWN:
        direction = FocusDirection::DOWN;
        break;
    // Only the four D-pad keys move focus; every other key is ignored.
    default:
        return;
    }
    // The widget found becomes the starting point for the next key press.
    _firstFocusedWidget = _firstFocusedWidget->findNextFocusedWidget(direction, _firstFocusedWidget);
}

void Widget::FocusNavigationController::addKeyboardEventListener()
{
    // A controller has at most one keyboard listener, registered at a fixed priority.
    if (_keyboardListener != nullptr) {
        return;
    }
    _keyboardListener = EventListenerKeyboard::create();
    _keyboardListener->retain();
    _keyboardListener->onKeyPressed = [this](EventKeyboard::KeyCode keyCode, Event* event) {
        onKeypressed(static_cast<int>(keyCode), event);
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(_keyboardListener,
                                                                                     _keyboardEventPriority);
}

void Widget::FocusNavigationController::removeKeyboardEventListener()
{
    if (_keyboardListener == nullptr) {
        return;
    }
    // At shutdown the director may be gone; the listener is released either way.
    if (Director* director = Director::getInstanceIfMade()) {
        director->getEventDispatcher()->removeEventListener(_keyboardListener);
    }
    _keyboardListener->release();
    _keyboardListener = nullptr;
}

} // namespace engine::ui
