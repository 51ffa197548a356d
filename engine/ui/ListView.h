// A scroll view whose widget children form one line of items, top to bottom or left to right. It gives every item
// a linear layout parameter carrying the list's gravity, item gap and paddings, sizes the inner container to the
// items, jumps or scrolls so that an item sits at a chosen point of the view, snaps to the nearest item after a
// drag (magnetic scrolling) and reports which item was touched.
#pragma once

#include "engine/ui/ScrollView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine::ui {

// Declared only so the private fit helpers can take it by pointer.
class LayoutParameter;

// Main thread only.
class ListView : public ScrollView
{
public:
    // The first three values place items across a vertical list and the last three across a
    // horizontal one. _gravity starts at CENTER_VERTICAL.
    enum class Gravity : int {
        LEFT = 0,
        RIGHT = 1,
        CENTER_HORIZONTAL = 2,
        TOP = 3,
        BOTTOM = 4,
        CENTER_VERTICAL = 5,
    };
    // Where the list settles after a drag. _magneticType starts at NONE, and PageView::init
    // switches it to CENTER so that the nearest page settles at the middle of the view.
    enum class MagneticType : int {
        NONE = 0,
        CENTER = 1,
        BOTH_END = 2,
        LEFT = 3,
        RIGHT = 4,
        TOP = 5,
        BOTTOM = 6,
    };
    // Passed to the callback stored by the ccListViewCallback overload of addEventListener.
    enum class EventType : int {
        ON_SELECTED_ITEM_START = 0,
        ON_SELECTED_ITEM_END = 1,
    };
    using ccListViewCallback = std::function<void(Ref*, EventType)>;

    // The constructor is protected, so instances come from these static functions and are then
    // managed by reference counting.
    static ListView* create();
    static Ref* createInstance();

    // Items.
    void setItemModel(Widget* model);
    void pushBackDefaultItem();
    void insertDefaultItem(int64_t index);
    void pushBackCustomItem(Widget* item);
    void insertCustomItem(Widget* item, int64_t index);
    void removeItem(int64_t index);
    void removeLastItem();
    void removeAllItems();
    Widget* getItem(int64_t index) const;
    // Returns a reference to the member vector itself, so it changes under the caller whenever
    // items are inserted or removed.
    const std::vector<Widget*>& getItems() const { return _items; }
    int64_t getIndex(Widget* item) const;

    // Placement.
    void setGravity(Gravity gravity);
    Gravity getGravity() const { return _gravity; }
    void setItemsMargin(float margin);
    float getItemsMargin() const { return _itemsMargin; }
    void setPadding(float left, float top, float right, float bottom);
    void setLeftPadding(float padding);
    void setTopPadding(float padding);
    void setRightPadding(float padding);
    void setBottomPadding(float padding);
    float getLeftPadding() const { return _leftPadding; }
    float getTopPadding() const { return _topPadding; }
    float getRightPadding() const { return _rightPadding; }
    float getBottomPadding() const { return _bottomPadding; }

    // Scrolling to items and snapping.
    void setScrollDuration(float seconds);
    float getScrollDuration() const { return _scrollTime; }
    void setMagneticType(MagneticType type);
    MagneticType getMagneticType() const { return _magneticType; }
    void setMagneticAllowedOutOfBoundary(bool allowed) { _magneticAllowedOutOfBoundary = allowed; }
    bool getMagneticAllowedOutOfBoundary() const { return _magneticAllowedOutOfBoundary; }
    void jumpToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint);
    void scrollToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                      float timeInSec);

    // Items near a point: the position is in the inner container, the ratio of the view.
    Widget* getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const;
    Widget* getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView, const Vec2& itemAnchorPoint) const;
    Widget* getCenterItemInCurrentView() const;
    Widget* getLeftmostItemInCurrentView() const;
    Widget* getRightmostItemInCurrentView() const;
    Widget* getTopmostItemInCurrentView() const;
    Widget* getBottommostItemInCurrentView() const;

    // Selection.
    int64_t getSelectedIndex() const { return _curSelectedIndex; }
    void setSelectedIndex(int64_t index);
    // Assigns the callback, so a second call replaces the first. The using line below keeps
    // ScrollView's overloads callable, because declaring this one would otherwise hide them.
    void addEventListener(const ccListViewCallback& callback) { _eventCallback = callback; }
    using ScrollView::addEventListener;

    std::string getDescription() const override;
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    // A default argument on a virtual function comes from the static type at the call. A call
    // through a base pointer uses the base's default, not this one.
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    bool init() override;
    void interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch) override;
    void requestDoLayout() override;
    void doLayout() override;
    void setDirection(Direction direction) override;
    void jumpToBottom() override;
    void jumpToTop() override;
    void jumpToLeft() override;
    void jumpToRight() override;
    void jumpToTopLeft() override;
    void jumpToTopRight() override;
    void jumpToBottomLeft() override;
    void jumpToBottomRight() override;
    void jumpToPercentVertical(float percent) override;
    void jumpToPercentHorizontal(float percent) override;
    void jumpToPercentBothDirection(const Vec2& percent) override;

protected:
    // Protected together with the destructor, so a list is never built or deleted directly.
    ListView();
    ~ListView() override;

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;
    // As with removeChild, the default addition is taken from the declaration seen at the call,
    // not from the override that runs.
    Vec2 getHowMuchOutOfBoundary(const Vec2& addition = Vec2::ZERO) override;
    void startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity) override;
    void handleReleaseLogic(Touch* touch) override;
    // Hooks that PageView overrides. It resets its dot count after the base's itemListChanged, and
    // it gives each page the view's size before the base's fitItemParameter.
    virtual void itemListChanged();
    virtual void fitItemParameter(Widget* item);

    // The container position that puts the item's anchor point on the ratio point of the view.
    Vec2 getItemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& itemAnchorPoint) const;
    // PageView calls this on release to settle on the nearest item whenever it does not turn a
    // page.
    void startMagneticScroll();
    void updateInnerContainerSize();
    void selectedItemEvent(TouchEventType event);

    Widget* _model = nullptr;
    std::vector<Widget*> _items; // each retained
    Gravity _gravity = Gravity::CENTER_VERTICAL;
    MagneticType _magneticType = MagneticType::NONE;
    bool _magneticAllowedOutOfBoundary = true;
    float _itemsMargin = 0.0f;
    float _leftPadding = 0.0f;
    float _topPadding = 0.0f;
    float _rightPadding = 0.0f;
    float _bottomPadding = 0.0f;
    // Seconds. PageView also uses it when it is given no duration, or a negative or NaN one.
    float _scrollTime = 1.0f;
    // Starts at -1, which is not an item index.
    int64_t _curSelectedIndex = -1;
    // Starts true so the first layout runs. PageView::doLayout does nothing while it is false and
    // clears it after laying out, and PageView only recomputes its current page from the view
    // while it is set.
    bool _innerContainerDoLayoutDirty = true;
    ccListViewCallback _eventCallback;

private:
    void fitVerticalItemParameter(LayoutParameter* parameter, int64_t index) const;
    void fitHorizontalItemParameter(LayoutParameter* parameter, int64_t index) const;
    void insertItem(Widget* item, int64_t index);

    static ObjectFactory::TInfo __Type;
};

} // namespace engine::ui
