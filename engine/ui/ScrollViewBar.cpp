/*
 * Draws a capsule-shaped scroll indicator from three sprites: a stretched one-row body and two
 * half-disc caps, the lower cap a flipped copy of the upper. Each onScrolled call measures the
 * parent's inner container against the view along the bar's axis. It then sets the bar's length
 * from the visible fraction, shrunk further by any overshoot, and places it by the scrolled
 * fraction within a track inset by margins. The displayed opacity is kept apart from the stored
 * _opacity. It starts at zero, jumps to _opacity on each scroll, and fades to zero over
 * _autoHideTime in the per-frame update, except while a touch is held. A horizontal bar is laid
 * out like a vertical one and turned 90 degrees.
 */
#include "engine/ui/ScrollViewBar.h"

#include "engine/scene/SceneUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace engine::ui {

namespace {

// A white half disc, 12 × 6 pixels: its bottom row covered across the width, its top row only in the middle
// (scripts/make_scroll_bar_images.py).
const char* const kHalfCircleImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAAGCAMAAADAMI+zAAAAD1BMVEX///////////////////+Rd1MVAAAABXRSTlMAEHDP/6fjHXIAAAAq"
    "SURBVHjaTYpBDgAgDMIY8P83C8mi9lRSAICyRZSJFk3GelY+vvCFJn8cHbUA4zoPji8AAAAASUVORK5CYII=";
// One row of 12 opaque white pixels, stretched into the bar's body.
const char* const kBodyImage =
    "iVBORw0KGgoAAAANSUhEUgAAAAwAAAABCAMAAADdNb8LAAAAA1BMVEX///+nxBvIAAAAAXRSTlP/beQ36wAAAAtJREFUeNpjYEACAAANAAGj4vgZ"
    "AAAAAElFTkSuQmCC";

// Applied in init through setColor; the cascade enabled in the constructor carries it down to all
// three sprites.
const Color3B kDefaultColor(52, 65, 87);

} // namespace

ScrollViewBar::ScrollViewBar(ScrollView* parent, int direction) : _parent(parent), _direction(direction)
{
    // Cascading lets setColor and the fades applied through ProtectedNode::setOpacity on the bar
    // reach the body and both caps.
    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);
}

ScrollViewBar* ScrollViewBar::create(ScrollView* parent, int direction)
{
    // The object is returned autoreleased. On allocation or init failure the result is nullptr,
    // and deleting a null pointer does nothing.
    auto* bar = new (std::nothrow) ScrollViewBar(parent, direction);
    if (bar != nullptr && bar->init()) {
        bar->autorelease();
        return bar;
    }
    delete bar;
    return nullptr;
}

bool ScrollViewBar::init()
{
    if (!ProtectedNode::init()) {
        return false;
    }
    _upperHalfCircle = utils::createSpriteFromBase64Cached(kHalfCircleImage, "/__halfCircleImage");
    _body = utils::createSpriteFromBase64Cached(kBodyImage, "/__bodyImage");
    // If either sprite fails to load, init fails and create returns nullptr.
    if (_upperHalfCircle == nullptr || _body == nullptr) {
        return false;
    }
    _upperHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_upperHalfCircle);

    // The lower cap shares the upper cap's texture and rect, so both caps always match. Its
    // negative y scale with a bottom anchor makes it hang below the body's base at y 0, while the
    // upper cap sits on the body's top end.
    _lowerHalfCircle = Sprite::createWithTexture(_upperHalfCircle->getTexture(), _upperHalfCircle->getTextureRect(),
                                                 _upperHalfCircle->isTextureRectRotated());
    if (_lowerHalfCircle == nullptr) {
        return false;
    }
    _lowerHalfCircle->setScaleY(-1.0f);
    _lowerHalfCircle->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_lowerHalfCircle);

    // With the body anchored at its bottom centre, the bar's position is its lower end and length
    // grows upward from there.
    _body->setAnchorPoint(Vec2(0.5f, 0.0f));
    addProtectedChild(_body);

    setColor(kDefaultColor);
    // onScrolled dereferences _parent and its inner container, so a bar can only be made once the
    // parent's container exists. With auto-hide on, onScrolled also shows the bar and starts a
    // fade; the next two lines undo that, so the bar starts invisible with nothing pending.
    onScrolled(Vec2::ZERO);
    // Hidden until the first scroll step.
    ProtectedNode::setOpacity(0);
    _autoHideRemainingTime = 0.0f;

    if (_direction == static_cast<int>(ScrollView::Direction::HORIZONTAL)) {
        setRotation(90.0f);
    }
    return true;
}

void ScrollViewBar::setPositionFromCorner(const Vec2& positionFromCorner)
{
    if (_direction == static_cast<int>(ScrollView::Direction::VERTICAL)) {
        _marginFromBoundary = positionFromCorner.x;
        _marginForLength = positionFromCorner.y;
    } else {
        _marginForLength = positionFromCorner.x;
        _marginFromBoundary = positionFromCorner.y;
    }
}

Vec2 ScrollViewBar::getPositionFromCorner() const
{
    if (_direction == static_cast<int>(ScrollView::Direction::VERTICAL)) {
        return Vec2(_marginFromBoundary, _marginForLength);
    }
    return Vec2(_marginForLength, _marginFromBoundary);
}

void ScrollViewBar::setWidth(float width)
{
    // Scales against the body texture's width. For example, a body 12 pixels wide and a width of 6
    // give scale 0.5: the body becomes 6 wide and each cap 6 wide and 3 tall.
    const float scale = width / _body->getContentSize().width;
    _body->setScaleX(scale);
    _upperHalfCircle->setScale(scale);
    // setScale changes both axes, replacing init's y scale of -1; the negative value keeps the
    // lower cap flipped.
    _lowerHalfCircle->setScale(-scale);
}

float ScrollViewBar::getWidth() const
{
    return _body->getBoundingBox().size.width;
}

void ScrollViewBar::setAutoHideEnabled(bool autoHideEnabled)
{
    _autoHideEnabled = autoHideEnabled;
    // Turning auto-hide off shows the bar at once only if no touch is held and no fade is pending;
    // otherwise, and whenever it is turned on, the bar is hidden.
    if (!_autoHideEnabled && !_touching && _autoHideRemainingTime <= 0.0f) {
        ProtectedNode::setOpacity(_opacity);
    } else {
        ProtectedNode::setOpacity(0);
    }
}

void ScrollViewBar::onEnter()
{
    ProtectedNode::onEnter();
    scheduleUpdate();
}

void ScrollViewBar::update(float deltaTime)
{
    processAutoHide(deltaTime);
}

void ScrollViewBar::processAutoHide(float deltaTime)
{
    // No fade runs while auto-hide is off, once the countdown has reached zero, or while a touch
    // is held.
    if (!_autoHideEnabled || _autoHideRemainingTime <= 0.0f || _touching) {
        return;
    }
    _autoHideRemainingTime -= deltaTime;
    // Opacity falls linearly with the time left. With _autoHideTime 0.2 and _opacity 102, a 0.05 s
    // frame leaves 0.15 and gives 102 × 0.75, truncated to 76. Clamping at zero makes the last
    // step exactly transparent and stops later calls.
    if (_autoHideRemainingTime <= _autoHideTime) {
        _autoHideRemainingTime = std::max(0.0f, _autoHideRemainingTime);
        ProtectedNode::setOpacity(static_cast<uint8_t>(_opacity * (_autoHideRemainingTime / _autoHideTime)));
    }
}

void ScrollViewBar::onTouchBegan()
{
    if (_autoHideEnabled) {
        // _touching is recorded only with auto-hide on; it pauses processAutoHide until
        // onTouchEnded.
        _touching = true;
    }
}

void ScrollViewBar::onTouchEnded()
{
    if (!_autoHideEnabled) {
        return;
    }
    _touching = false;
    if (_autoHideRemainingTime <= 0.0f) {
        // Already hidden: stays hidden.
        return;
    }
    // Releasing a touch while the bar is still visible restarts the full fade window.
    _autoHideRemainingTime = _autoHideTime;
}

void ScrollViewBar::onScrolled(const Vec2& outOfBoundary)
{
    if (_autoHideEnabled) {
        _autoHideRemainingTime = _autoHideTime;
        ProtectedNode::setOpacity(_opacity);
    }

    Layout* innerContainer = _parent->getInnerContainer();
    float innerContainerMeasure = 0.0f;
    float scrollViewMeasure = 0.0f;
    float outOfBoundaryValue = 0.0f;
    float innerContainerPosition = 0.0f;
    if (_direction == static_cast<int>(ScrollView::Direction::VERTICAL)) {
        innerContainerMeasure = innerContainer->getContentSize().height;
        scrollViewMeasure = _parent->getContentSize().height;
        outOfBoundaryValue = outOfBoundary.y;
        // The position is negated so that a container moved down by its overflow reads as fully
        // scrolled. For example, a container 1000 tall in a view 400 tall at y -600 gives 600,
        // ratio 600 / 600 = 1, and puts the bar at the top of its track; y 0 puts it at the
        // bottom.
        innerContainerPosition = -innerContainer->getPositionY();
    } else {
        innerContainerMeasure = innerContainer->getContentSize().width;
        scrollViewMeasure = _parent->getContentSize().width;
        outOfBoundaryValue = outOfBoundary.x;
        innerContainerPosition = -innerContainer->getPositionX();
    }

    const float length = calculateLength(innerContainerMeasure, scrollViewMeasure, outOfBoundaryValue);
    const float along = calculatePosition(innerContainerMeasure, scrollViewMeasure, innerContainerPosition,
                                          outOfBoundaryValue, length);
    updateLength(length);
    if (_direction == static_cast<int>(ScrollView::Direction::VERTICAL)) {
        // A vertical bar stands _marginFromBoundary in from the view's right edge; a horizontal
        // one, after its rotation, stands that far up from the bottom edge.
        setPosition(Vec2(_parent->getContentSize().width - _marginFromBoundary, along));
    } else {
        setPosition(Vec2(along, _marginFromBoundary));
    }
}

void ScrollViewBar::updateLength(float length)
{
    // The body texture is one pixel tall, so the y scale equals the length in points. The upper
    // cap is then moved to the body's new top end.
    _body->setScaleY(length / _body->getTextureRect().size.height);
    _upperHalfCircle->setPositionY(_body->getPositionY() + length);
}

float ScrollViewBar::calculateLength(float innerContainerMeasure, float scrollViewMeasure,
                                     float outOfBoundaryValue) const
{
    // Pulling beyond an edge shrinks the bar quickly.
    float denominator = innerContainerMeasure;
    if (outOfBoundaryValue != 0.0f) {
        // Each point of overshoot counts as twenty points of content. For example, a view 400 tall
        // with margin 20 over content 1000 gives 360 × 400 / 1000 = 144; an overshoot of 10 raises
        // the denominator to 1200 and the length to 120.
        denominator += std::fabs(outOfBoundaryValue) * 20.0f;
    }
    return std::fabs(scrollViewMeasure - 2.0f * _marginForLength) * scrollViewMeasure / denominator;
}

float ScrollViewBar::calculatePosition(float innerContainerMeasure, float scrollViewMeasure,
                                       float innerContainerPosition, float outOfBoundaryValue, float length) const
{
    float denominator = innerContainerMeasure - scrollViewMeasure;
    if (outOfBoundaryValue != 0.0f) {
        denominator += std::fabs(outOfBoundaryValue);
    }
    float ratio = 0.0f;
    // When the content is exactly the view's size with no overshoot, the denominator is zero and
    // the ratio stays 0, leaving the bar at the near margin.
    if (denominator != 0.0f) {
        ratio = std::clamp(innerContainerPosition / denominator, 0.0f, 1.0f);
    }
    // The ratio is mapped onto the free track between the margins. For example, with view 400,
    // length 144, margin 20 and ratio 0.5, the result is (400 − 144 − 40) × 0.5 + 20 = 128; the
    // range runs from 20 to 236.
    return (scrollViewMeasure - length - 2.0f * _marginForLength) * ratio + _marginForLength;
}

} // namespace engine::ui
