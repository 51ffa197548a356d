// The base of every control: touch claiming and phases, looks, sizes relative to the parent, flips, layout
// parameters, cloning and keyboard focus.
#pragma once

#include "engine/base/Map.h"
#include "engine/scene/ProtectedNode.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Camera;
class Event;
class EventListenerKeyboard;
class EventListenerTouchOneByOne;
class Touch;

namespace ui {

class LayoutParameter;

// What layout managers ask of a widget they place.
class LayoutParameterProtocol
{
public:
    virtual ~LayoutParameterProtocol() = default;
    virtual LayoutParameter* getLayoutParameter() const = 0;
};

// Main thread only.
class Widget : public ProtectedNode, public LayoutParameterProtocol
{
public:
    enum class FocusDirection : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };
    enum class PositionType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class SizeType : int32_t { ABSOLUTE = 0, PERCENT = 1 };
    enum class TouchEventType : int32_t { BEGAN = 0, MOVED = 1, ENDED = 2, CANCELLED = 3 };
    // Where a widget image comes from: an image file or a frame of the sprite-frame cache.
    enum class TextureResType : int32_t { LOCAL = 0, PLIST = 1 };
    enum class BrightStyle : int32_t { NONE = -1, NORMAL = 0, HIGHLIGHT = 1 };

    using TouchEventCallback = std::function<void(Ref*, TouchEventType)>;
    using ClickEventCallback = std::function<void(Ref*)>;
    using WidgetEventCallback = std::function<void(Ref*, int)>;

    // Moves focus between widgets with the direction-pad keys while it is switched on.
    class FocusNavigationController
    {
    public:
        FocusNavigationController() = default;
        ~FocusNavigationController();
        FocusNavigationController(const FocusNavigationController&) = delete;
        FocusNavigationController& operator=(const FocusNavigationController&) = delete;

        void enableFocusNavigation(bool flag);
        void setFirstFocusedWidget(Widget* widget) { _firstFocusedWidget = widget; }
        Widget* getFirstFocusedWidget() const { return _firstFocusedWidget; }
        void onKeypressed(int keyCode, Event* event);

    protected:
        void addKeyboardEventListener();
        void removeKeyboardEventListener();

    private:
        // Retained while registered with the director's dispatcher.
        EventListenerKeyboard* _keyboardListener = nullptr;
        Widget* _firstFocusedWidget = nullptr;
        bool _enableFocusNavigation = false;
        const int _keyboardEventPriority = 1;
    };

    static Widget* create();

    // Looks and state.
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    void setBright(bool bright);
    bool isBright() const { return _bright; }
    void setBrightStyle(BrightStyle style);
    BrightStyle getBrightStyle() const { return _brightStyle; }
    void setHighlighted(bool highlight);
    bool isHighlighted() const { return _highlight; }

    // Touch.
    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // Handed to the touch listener when there is one.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const;
    void setPropagateTouchEvents(bool propagate) { _propagateTouchEvents = propagate; }
    bool isPropagateTouchEvents() const { return _propagateTouchEvents; }

    // Callbacks; each replaces the one before, an empty function clears it.
    void addTouchEventListener(const TouchEventCallback& callback) { _touchEventCallback = callback; }
    void addClickEventListener(const ClickEventCallback& callback) { _clickEventCallback = callback; }
    virtual void addWidgetEventListener(const WidgetEventCallback& callback) { _widgetEventCallback = callback; }

    // Positions of the last phases of a touch on this widget, in world coordinates.
    const Vec2& getTouchBeganPosition() const { return _touchBeganPosition; }
    const Vec2& getTouchMovePosition() const { return _touchMovePosition; }
    const Vec2& getTouchEndPosition() const { return _touchEndPosition; }

    // Flips keep the scale that callers see unflipped.
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }

    // Sizes and positions, absolute or as fractions of the parent.
    virtual void setSizePercent(const Vec2& percent);
    const Vec2& getSizePercent();
    void setSizeType(SizeType type);
    SizeType getSizeType() const { return _sizeType; }
    void setPositionPercent(const Vec2& percent);
    const Vec2& getPositionPercent();
    void setPositionType(PositionType type);
    PositionType getPositionType() const { return _positionType; }
    const Size& getCustomSize() const { return _customSize; }
    virtual Size getLayoutSize() { return _contentSize; }
    virtual void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }
    void setUnifySizeEnabled(bool enabled) { _unifySize = enabled; }
    bool isUnifySizeEnabled() const { return _unifySize; }
    void setLayoutComponentEnabled(bool enabled) { _usingLayoutComponent = enabled; }
    bool isLayoutComponentEnabled() const { return _usingLayoutComponent; }
    void updateSizeAndPosition();
    void updateSizeAndPosition(const Size& parentSize);

    // Edges of the bounding box in the parent's space.
    float getLeftBoundary() const;
    float getBottomBoundary() const;
    float getRightBoundary() const;
    float getTopBoundary() const;
    Vec2 getWorldPosition() const;

    // Hit test of a world point through a camera against (0, 0, content size).
    virtual bool hitTest(const Vec2& point, const Camera* camera, Vec3* hitPoint) const;
    // Whether the point lies inside every clipping layout above this widget.
    bool isClippingParentContainsPoint(const Vec2& point);
    // Layouts that clip their children answer true; no other widget clips.
    virtual bool isClippingEnabled() const { return false; }

    // The touch listener's handlers; subclasses override them.
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // Layout parameters, one per kind; the last stored kind is the current one.
    void setLayoutParameter(LayoutParameter* parameter);
    LayoutParameter* getLayoutParameter() const override;

    virtual Node* getVirtualRenderer() { return this; }
    virtual Size getVirtualRendererSize() const { return _contentSize; }

    // Focus.
    bool isFocused() const { return _focused; }
    void setFocused(bool focus);
    bool isFocusEnabled() const { return _focusEnabled; }
    void setFocusEnabled(bool enable) { _focusEnabled = enable; }
    virtual Widget* findNextFocusedWidget(FocusDirection direction, Widget* current);
    void requestFocus();
    static Widget* getCurrentFocusedWidget();
    static void enableDpadNavigation(bool enable);
    // Called on both widgets of a focus change: (widget losing focus, widget getting focus).
    std::function<void(Widget*, Widget*)> onFocusChanged;
    // Optional override of focus navigation.
    std::function<Widget*(FocusDirection)> onNextFocusedWidget;

    // Hands a touch phase of a child up the widget chain; containers override it to take the touch over.
    virtual void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch);
    void propagateTouchEvent(TouchEventType event, Widget* sender, Touch* touch);

    // Tree helpers.
    Widget* getWidgetParent();
    Widget* getAncestorWidget(Node* node);
    bool isAncestorsVisible(Node* node);
    bool isAncestorsEnabled();
    void updateChildrenDisplayedRGBA();

    Widget* clone();
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }

    // Node overrides.
    std::string getDescription() const override;
    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    using Node::setPosition;
    void setPosition(const Vec2& position) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;
    bool init() override;

protected:
    Widget();
    ~Widget() override;

    virtual void onSizeChanged();
    virtual void initRenderer() {}
    virtual void onPressStateChangedToNormal() {}
    virtual void onPressStateChangedToPressed() {}
    virtual void onPressStateChangedToDisabled() {}
    virtual void releaseUpEvent();
    virtual void cancelUpEvent();
    // Fits the renderers to the content size before each visit; nothing in the base.
    virtual void adaptRenderers() {}
    virtual Widget* createCloneInstance();
    virtual void copySpecialProperties(Widget* /*model*/) {}
    virtual void copyClonedWidgetChildren(Widget* model);
    // Layouts answer true: focus searches defer to the nearest layout.
    virtual bool isLayoutContainer() const { return false; }

    void pushDownEvent();
    void moveEvent();
    void copyProperties(Widget* model);
    void updateContentSizeWithTextureSize(const Size& size);
    void dispatchFocusEvent(Widget* widgetLoseFocus, Widget* widgetGetFocus);
    // The default focus-changed callback.
    void onFocusChange(Widget* widgetLostFocus, Widget* widgetGetFocus);
    void cleanupWidget();

    bool _usingLayoutComponent = false;
    bool _unifySize = false;
    bool _enabled = true;
    bool _bright = true;
    bool _touchEnabled = false;
    bool _highlight = false;
    bool _ignoreSize = false;
    bool _propagateTouchEvents = true;
    BrightStyle _brightStyle = BrightStyle::NONE;
    SizeType _sizeType = SizeType::ABSOLUTE;
    PositionType _positionType = PositionType::ABSOLUTE;
    int _actionTag = 0;
    Size _customSize;
    Vec2 _sizePercent;
    Vec2 _positionPercent;
    bool _hit = false;
    // The camera through which the current touch hit; not owned.
    const Camera* _hitCamera = nullptr;
    EventListenerTouchOneByOne* _touchListener = nullptr;
    Vec2 _touchBeganPosition;
    Vec2 _touchMovePosition;
    Vec2 _touchEndPosition;
    bool _flippedX = false;
    bool _flippedY = false;
    Map<int, LayoutParameter*> _layoutParameterDictionary;
    int _layoutParameterType = 0;
    bool _focused = false;
    bool _focusEnabled = true;
    TouchEventCallback _touchEventCallback;
    ClickEventCallback _clickEventCallback;
    WidgetEventCallback _widgetEventCallback;

    static Widget* _focusedWidget;
    static FocusNavigationController* _focusNavigationController;
};

} // namespace ui
} // namespace engine
