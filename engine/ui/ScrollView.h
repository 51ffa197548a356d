// A clipped view onto a larger inner container that the user drags, with inertia after a release, optional
// bouncing beyond the content edges, animated and immediate scrolls to edges and percentages, scroll bars and
// scroll events. It takes a touch over from a child widget once the finger has moved far enough, so that buttons
// inside it can be pressed and the view can still be dragged from them. The mouse wheel scrolls it too.
#pragma once

#include "engine/ui/Layout.h"
#include "engine/util/Color.h"
#include "engine/util/ObjectFactory.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace engine {
class EventListenerMouse;
class EventMouse;
} // namespace engine

namespace engine::ui {

class ScrollViewBar;

// Main thread only; automatic scrolling advances in the per-frame update.
class ScrollView : public Layout
{
public:
    // BOTH is VERTICAL and HORIZONTAL combined bitwise (1 | 2 = 3). ScrollViewBar takes these
    // values as an int. When it measures and places a bar, it treats any value other than VERTICAL
    // as horizontal, but it rotates the bar only for HORIZONTAL.
    enum class Direction : int32_t {
        NONE = 0,
        VERTICAL = 1,
        HORIZONTAL = 2,
        BOTH = 3,
    };
    // These values equal those of SCROLL_TO_TOP through SCROLL_TO_RIGHT, and are five less than
    // BOUNCE_TOP through BOUNCE_RIGHT, edge for edge.
    enum class MoveDirection : int32_t {
        TOP = 0,
        BOTTOM = 1,
        LEFT = 2,
        RIGHT = 3,
    };
    // The explicit numbers fix each kind's integer value. Events reach the single callback held in
    // _eventCallback, together with a Ref*.
    enum class EventType : int32_t {
        SCROLL_TO_TOP = 0,
        SCROLL_TO_BOTTOM = 1,
        SCROLL_TO_LEFT = 2,
        SCROLL_TO_RIGHT = 3,
        SCROLLING = 4,
        BOUNCE_TOP = 5,
        BOUNCE_BOTTOM = 6,
        BOUNCE_LEFT = 7,
        BOUNCE_RIGHT = 8,
        CONTAINER_MOVED = 9,
        SCROLLING_BEGAN = 10,
        SCROLLING_ENDED = 11,
        AUTOSCROLL_ENDED = 12,
    };
    using ccScrollViewCallback = std::function<void(Ref*, EventType)>;
    // Wall-clock milliseconds; the drag samples are timed with it.
    using Clock = std::function<int64_t()>;

    // The constructor is protected, so instances come only from create or createInstance;
    // createInstance returns the same kind of object typed as a plain Ref*.
    static ScrollView* create();
    static Ref* createInstance();

    // ScrollViewBar::onScrolled reads this container's content size and position on every call,
    // and a bar's init calls onScrolled. The container must therefore exist before any bar is
    // created.
    Layout* getInnerContainer() const { return _innerContainer; }
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    virtual void setDirection(Direction direction);
    Direction getDirection() const { return _direction; }
    void setBounceEnabled(bool enabled) { _bounceEnabled = enabled; }
    bool isBounceEnabled() const { return _bounceEnabled; }
    void setInertiaScrollEnabled(bool enabled) { _inertiaScrollEnabled = enabled; }
    bool isInertiaScrollEnabled() const { return _inertiaScrollEnabled; }
    // Measured in seconds, unlike the milliseconds that Clock returns.
    void setTouchTotalTimeThreshold(float seconds) { _touchTotalTimeThreshold = seconds; }
    float getTouchTotalTimeThreshold() const { return _touchTotalTimeThreshold; }

    virtual void stopScroll();
    virtual void stopAutoScroll();
    virtual void stopOverallScroll();

    virtual void scrollToBottom(float timeInSec, bool attenuated);
    virtual void scrollToTop(float timeInSec, bool attenuated);
    virtual void scrollToLeft(float timeInSec, bool attenuated);
    virtual void scrollToRight(float timeInSec, bool attenuated);
    virtual void scrollToTopLeft(float timeInSec, bool attenuated);
    virtual void scrollToTopRight(float timeInSec, bool attenuated);
    virtual void scrollToBottomLeft(float timeInSec, bool attenuated);
    virtual void scrollToBottomRight(float timeInSec, bool attenuated);
    virtual void scrollToPercentVertical(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentHorizontal(float percent, float timeInSec, bool attenuated);
    virtual void scrollToPercentBothDirection(const Vec2& percent, float timeInSec, bool attenuated);
    virtual void jumpToBottom();
    virtual void jumpToTop();
    virtual void jumpToLeft();
    virtual void jumpToRight();
    virtual void jumpToTopLeft();
    virtual void jumpToTopRight();
    virtual void jumpToBottomLeft();
    virtual void jumpToBottomRight();
    virtual void jumpToPercentVertical(float percent);
    virtual void jumpToPercentHorizontal(float percent);
    virtual void jumpToPercentBothDirection(const Vec2& percent);

    // Only one callback is held: a second call replaces the first rather than adding to it.
    virtual void addEventListener(const ccScrollViewCallback& callback) { _eventCallback = callback; }

    float getScrolledPercentVertical() const;
    float getScrolledPercentHorizontal() const;
    // (horizontal, vertical).
    Vec2 getScrolledPercentBothDirection() const;

    // Scroll bars.
    void setScrollBarEnabled(bool enabled);
    bool isScrollBarEnabled() const { return _scrollBarEnabled; }
    void setScrollBarPositionFromCorner(const Vec2& positionFromCorner);
    void setScrollBarPositionFromCornerForVertical(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForVertical() const;
    void setScrollBarPositionFromCornerForHorizontal(const Vec2& positionFromCorner);
    Vec2 getScrollBarPositionFromCornerForHorizontal() const;
    void setScrollBarWidth(float width);
    float getScrollBarWidth() const;
    void setScrollBarColor(const Color3B& color);
    Color3B getScrollBarColor() const;
    void setScrollBarOpacity(uint8_t opacity);
    uint8_t getScrollBarOpacity() const;
    void setScrollBarAutoHideEnabled(bool enabled);
    bool isScrollBarAutoHideEnabled() const;
    void setScrollBarAutoHideTime(float seconds);
    float getScrollBarAutoHideTime() const;
    // Each bar keeps a pointer back to this view and reads its content size and inner container
    // whenever it is told it has scrolled.
    ScrollViewBar* getVerticalScrollBar() const { return _verticalScrollBar; }
    ScrollViewBar* getHorizontalScrollBar() const { return _horizontalScrollBar; }

    // Replaces the wall clock that times the drag samples.
    void setClock(Clock clock) { _clock = std::move(clock); }

    // Children go to the inner container.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void removeChild(Node* child, bool cleanup = true) override;
    Vector<Node*>& getChildren() override;
    const Vector<Node*>& getChildren() const override;
    size_t getChildrenCount() const override;
    Node* getChildByTag(int tag) const override;
    Node* getChildByName(const std::string& name) const override;

    bool onTouchBegan(Touch* touch, Event* event) override;
    void onTouchMoved(Touch* touch, Event* event) override;
    void onTouchEnded(Touch* touch, Event* event) override;
    void onTouchCancelled(Touch* touch, Event* event) override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;

    // Automatic scrolling advances here. The bars schedule their own per-frame update for fading,
    // separately from this one.
    void update(float dt) override;
    void onEnter() override;
    void onExit() override;
    bool init() override;
    std::string getDescription() const override;

    void setLayoutType(Type type) override;
    Type getLayoutType() const override;
    void doLayout() override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;

    bool isOutOfBoundary(MoveDirection dir);
    bool isOutOfBoundary();

protected:
    ScrollView();
    ~ScrollView() override;

    virtual void initScrollBar();
    virtual void removeScrollBar();
    // The result has the layout ScrollViewBar::onScrolled reads: x is the horizontal overshoot and
    // y the vertical one. A component of exactly zero tells the bar that side is not beyond an
    // edge.
    virtual Vec2 getHowMuchOutOfBoundary(const Vec2& addition = Vec2::ZERO);
    virtual void moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack);
    virtual void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity);
    virtual void scrollChildren(const Vec2& deltaMove);
    virtual void handlePressLogic(Touch* touch);
    virtual void handleMoveLogic(Touch* touch);
    virtual void handleReleaseLogic(Touch* touch);
    virtual float getAutoScrollStopEpsilon() const;

    void onSizeChanged() override;
    void initRenderer() override;
    Widget* createCloneInstance() override;
    // Together with createCloneInstance, this makes up the cloning pair: one makes a blank view,
    // the other copies this class's own settings onto it from the model.
    void copySpecialProperties(Widget* model) override;

    void startAutoScroll(const Vec2& deltaMove, float timeInSec, bool attenuated);
    void startAutoScrollToDestination(const Vec2& destination, float timeInSec, bool attenuated);
    void jumpToDestination(const Vec2& destination);
    bool startBounceBackIfNeeded();
    Vec2 flattenVectorByDirection(const Vec2& vector) const;
    Vec2 calculateTouchMoveVelocity() const;
    void startInertiaScroll(const Vec2& touchMoveVelocity);
    bool isNecessaryAutoScrollBrake();
    void processAutoScrolling(float deltaTime);
    // The Vec2 here has the same layout that each bar's onScrolled takes. A nonzero x shrinks the
    // horizontal bar and a nonzero y the vertical one.
    void updateScrollBar(const Vec2& outOfBoundary);
    void processScrollEvent(MoveDirection dir, bool bounce);
    void processScrollingEvent();
    void processScrollingEndedEvent();
    void dispatchEvent(EventType event);
    void gatherTouchMove(const Vec2& delta);
    bool calculateCurrAndPrevTouchPoints(Touch* touch, Vec3* currPt, Vec3* prevPt);
    void onMouseScroll(EventMouse* event);

    Layout* _innerContainer = nullptr;
    // The defaults are vertical scrolling with inertia on, bounce off, and scroll bars enabled.
    Direction _direction = Direction::VERTICAL;
    float _topBoundary = 0.0f;
    float _bottomBoundary = 0.0f;
    float _leftBoundary = 0.0f;
    float _rightBoundary = 0.0f;
    bool _isPressed = false;
    float _childFocusCancelOffsetInInch = 0.04375f;
    // The displacements and the time deltas are two parallel queues of drag samples.
    // _touchMovePreviousTimestamp has Clock's int64 millisecond type, while the deltas are kept as
    // float.
    std::deque<Vec2> _touchMoveDisplacements;
    std::deque<float> _touchMoveTimeDeltas;
    int64_t _touchMovePreviousTimestamp = 0;
    // Half a second by default, in the same unit as the setter.
    float _touchTotalTimeThreshold = 0.5f;
    bool _scrolling = false;
    bool _autoScrolling = false;
    bool _autoScrollAttenuate = true;
    Vec2 _autoScrollStartPosition;
    Vec2 _autoScrollTargetDelta;
    float _autoScrollTotalTime = 0.0f;
    float _autoScrollAccumulatedTime = 0.0f;
    bool _autoScrollCurrentlyOutOfBoundary = false;
    bool _autoScrollBraking = false;
    Vec2 _autoScrollBrakingStartPosition;
    bool _inertiaScrollEnabled = true;
    bool _bounceEnabled = false;
    Vec2 _outOfBoundaryAmount;
    bool _outOfBoundaryAmountDirty = true;
    bool _scrollBarEnabled = true;
    // Both bars stay null until they are made. Each is a ScrollViewBar that keeps this view as its
    // parent.
    ScrollViewBar* _verticalScrollBar = nullptr;
    ScrollViewBar* _horizontalScrollBar = nullptr;
    ccScrollViewCallback _eventCallback;
    Clock _clock;
    EventListenerMouse* _mouseListener = nullptr;

private:
    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
