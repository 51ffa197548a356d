/*
 * A scroll view that keeps its widget children in an ordered, retained item list and lays them out
 * as a vertical or horizontal linear layout, with scrolling to items, magnetic snapping and
 * selection events on top. Every way of adding a widget child ends in insertItem, which retains
 * it, and the removal paths release it again. Changes mark the out-of-boundary cache dirty and set
 * a layout-dirty flag. doLayout acts only on that flag: it reassigns z-orders and margins by
 * index, sizes the inner container and forces its layout. The jumps call it first. Magnetic
 * snapping finds the item nearest an anchor by a halving search and scrolls it onto that anchor.
 */
#include "engine/ui/ListView.h"

#include "engine/ui/LayoutParameter.h"

#include <algorithm>
#include <new>

namespace engine::ui {

namespace {

// Gives each magnetic type a point as fractions of a size, x from the left and y from the bottom,
// and NONE gives zero. BOTH_END maps to the top-left corner here, but startAttenuatingAutoScroll
// chooses its own anchor from the fling direction.
Vec2 anchorOfMagneticType(ListView::MagneticType type)
{
    switch (type) {
    case ListView::MagneticType::CENTER:
        return Vec2(0.5f, 0.5f);
    case ListView::MagneticType::BOTH_END:
        return Vec2(0.0f, 1.0f);
    case ListView::MagneticType::LEFT:
        return Vec2(0.0f, 0.5f);
    case ListView::MagneticType::RIGHT:
        return Vec2(1.0f, 0.5f);
    case ListView::MagneticType::TOP:
        return Vec2(0.5f, 1.0f);
    case ListView::MagneticType::BOTTOM:
        return Vec2(0.5f, 0.0f);
    case ListView::MagneticType::NONE:
        break;
    }
    return Vec2::ZERO;
}

// Example: an item with left boundary 10, bottom boundary 40 and size 100 by 20, with anchor (0.5,
// 0.5), gives (60, 50), in the same coordinates as the item's boundaries.
Vec2 itemAnchorPosition(Widget* item, const Vec2& anchor)
{
    const Size& size = item->getContentSize();
    return Vec2(item->getLeftBoundary() + anchor.x * size.width, item->getBottomBoundary() + anchor.y * size.height);
}

float distanceTo(const Vec2& target, Widget* item, const Vec2& anchor)
{
    return (target - itemAnchorPosition(item, anchor)).length();
}

} // namespace

// Pairs the class name with createInstance in the object factory.
ObjectFactory::TInfo ListView::__Type("ListView", &ListView::createInstance);

ListView::ListView()
{
    setTouchEnabled(true);
}

// The callback is dropped first. Each item then gives back the retain that insertItem took, and
// the model gives back the one setItemModel took.
ListView::~ListView()
{
    _eventCallback = nullptr;
    for (Widget* item : _items) {
        item->release();
    }
    _items.clear();
    if (_model != nullptr) {
        _model->release();
    }
}

// If init fails the view is deleted and null is returned. If allocation fails, deleting null does
// nothing.
ListView* ListView::create()
{
    auto* view = new (std::nothrow) ListView();
    if (view != nullptr && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Ref* ListView::createInstance()
{
    return create();
}

bool ListView::init()
{
    if (!ScrollView::init()) {
        return false;
    }
    // Vertical by default, which also sets the layout type to VERTICAL.
    setDirection(Direction::VERTICAL);
    return true;
}

std::string ListView::getDescription() const
{
    return "ListView";
}

// ---- Items -------------------------------------------------------------------------------------------------------

void ListView::setItemModel(Widget* model)
{
    // A null model is ignored and the old model kept. Retaining before releasing keeps the object
    // alive when the same model is set again.
    if (model == nullptr) {
        return;
    }
    model->retain();
    if (_model != nullptr) {
        _model->release();
    }
    _model = model;
}

void ListView::pushBackDefaultItem()
{
    if (_model == nullptr) {
        return;
    }
    // Adds a clone of the model, so the model itself never becomes an item.
    pushBackCustomItem(_model->clone());
}

void ListView::insertDefaultItem(int64_t index)
{
    if (_model == nullptr) {
        return;
    }
    insertCustomItem(_model->clone(), index);
}

void ListView::pushBackCustomItem(Widget* item)
{
    if (item == nullptr) {
        return;
    }
    // Fitted before it is an item, so getIndex returns -1. That index gets a middle item's margin,
    // or the last item's margin in an empty list where last is also -1. doLayout refits every item
    // by its real index.
    fitItemParameter(item);
    addChild(item);
    requestDoLayout();
}

void ListView::insertItem(Widget* item, int64_t index)
{
    // Past either end the item goes to that end.
    const auto count = static_cast<int64_t>(_items.size());
    // Example: with 5 items, index 9 becomes 5 and appends, and -3 becomes 0.
    index = std::clamp<int64_t>(index, 0, count);
    // This retain belongs to _items and is given back when the item is removed or the view is
    // destroyed.
    item->retain();
    _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(index), item);
}

void ListView::insertCustomItem(Widget* item, int64_t index)
{
    if (item == nullptr) {
        return;
    }
    // The selection moves up when the new item lands at or before it. Example: selection 2 and an
    // insertion at 1 make the selection 3.
    if (_curSelectedIndex != -1 && _curSelectedIndex >= index) {
        ++_curSelectedIndex;
    }
    // The item goes into _items before it is fitted, so fitItemParameter sees its real index.
    insertItem(item, index);
    itemListChanged();
    // The scroll view's own form, so that the item is not listed twice.
    ScrollView::addChild(item, item->getLocalZOrder(), item->getName());
    fitItemParameter(item);
    requestDoLayout();
}

void ListView::removeItem(int64_t index)
{
    // An index out of range gives null, and nothing is removed.
    if (Widget* item = getItem(index)) {
        removeChild(item, true);
    }
}

void ListView::removeLastItem()
{
    if (!_items.empty()) {
        removeChild(_items.back(), true);
    }
}

void ListView::removeAllItems()
{
    removeAllChildren();
}

// A negative index or one at or past the size gives null.
Widget* ListView::getItem(int64_t index) const
{
    if (index < 0 || index >= static_cast<int64_t>(_items.size())) {
        return nullptr;
    }
    return _items[static_cast<size_t>(index)];
}

// Linear search, giving -1 for null or for a widget that is not an item.
int64_t ListView::getIndex(Widget* item) const
{
    if (item == nullptr) {
        return -1;
    }
    const auto found = std::find(_items.begin(), _items.end(), item);
    return found == _items.end() ? -1 : static_cast<int64_t>(found - _items.begin());
}

// Goes through the name overload, which appends widget children to _items.
void ListView::addChild(Node* child)
{
    addChild(child, child->getLocalZOrder(), child->getName());
}

void ListView::addChild(Node* child, int localZOrder)
{
    addChild(child, localZOrder, child->getName());
}

void ListView::addChild(Node* child, int localZOrder, int tag)
{
    ScrollView::addChild(child, localZOrder, tag);
    // Only widgets become items, always appended at the end. Other nodes stay plain children.
    // Layout is not requested here; pushBackCustomItem and copyClonedWidgetChildren request it
    // themselves.
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        insertItem(widget, static_cast<int64_t>(_items.size()));
        itemListChanged();
    }
}

void ListView::addChild(Node* child, int localZOrder, const std::string& name)
{
    ScrollView::addChild(child, localZOrder, name);
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        insertItem(widget, static_cast<int64_t>(_items.size()));
        itemListChanged();
    }
}

void ListView::removeChild(Node* child, bool cleanup)
{
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        const int64_t removed = getIndex(widget);
        // A widget that is no item moves no item, so the selection stays.
        if (_curSelectedIndex != -1 && removed != -1) {
            // Example: removing item 1 turns selection 3 into 2, and removing item 3 clears it.
            if (_curSelectedIndex > removed) {
                --_curSelectedIndex;
            } else if (_curSelectedIndex == removed) {
                _curSelectedIndex = -1;
            }
        }
        const auto found = std::find(_items.begin(), _items.end(), widget);
        if (found != _items.end()) {
            _items.erase(found);
            // Kept alive until the container has let it go too.
            widget->retain();
            ScrollView::removeChild(child, cleanup);
            // The first release balances the retain above and the second the one insertItem took,
            // so the item goes away here unless something else holds it.
            widget->release();
            widget->release();
            itemListChanged();
            requestDoLayout();
            return;
        }
        // A widget child that is not an item still marks the boundary cache dirty, then is removed
        // as a plain child.
        itemListChanged();
    }
    ScrollView::removeChild(child, cleanup);
    requestDoLayout();
}

void ListView::removeAllChildren()
{
    removeAllChildrenWithCleanup(true);
}

void ListView::removeAllChildrenWithCleanup(bool cleanup)
{
    // The base removes the children first. The selection is then cleared, and the retains held by
    // _items are given back.
    ScrollView::removeAllChildrenWithCleanup(cleanup);
    _curSelectedIndex = -1;
    for (Widget* item : _items) {
        item->release();
    }
    _items.clear();
    itemListChanged();
    // As removing one item does, so that the container shrinks with the list.
    requestDoLayout();
}

void ListView::itemListChanged()
{
    // Only the boundary cache. Callers request layout on their own.
    _outOfBoundaryAmountDirty = true;
}

// ---- Placement ---------------------------------------------------------------------------------------------------

void ListView::setGravity(Gravity gravity)
{
    // Exact comparison: setting the same value causes no new layout.
    if (_gravity == gravity) {
        return;
    }
    _gravity = gravity;
    requestDoLayout();
}

void ListView::setItemsMargin(float margin)
{
    if (_itemsMargin == margin) {
        return;
    }
    _itemsMargin = margin;
    requestDoLayout();
}

void ListView::setPadding(float left, float top, float right, float bottom)
{
    if (left == _leftPadding && top == _topPadding && right == _rightPadding && bottom == _bottomPadding) {
        return;
    }
    _leftPadding = left;
    _topPadding = top;
    _rightPadding = right;
    _bottomPadding = bottom;
    requestDoLayout();
}

void ListView::setLeftPadding(float padding)
{
    if (padding != _leftPadding) {
        _leftPadding = padding;
        requestDoLayout();
    }
}

void ListView::setTopPadding(float padding)
{
    if (padding != _topPadding) {
        _topPadding = padding;
        requestDoLayout();
    }
}

void ListView::setRightPadding(float padding)
{
    if (padding != _rightPadding) {
        _rightPadding = padding;
        requestDoLayout();
    }
}

void ListView::setBottomPadding(float padding)
{
    if (padding != _bottomPadding) {
        _bottomPadding = padding;
        requestDoLayout();
    }
}

void ListView::setDirection(Direction direction)
{
    // NONE and BOTH keep the current layout type but still reach the base. Any other value returns
    // without changing anything. For NONE and BOTH, fitItemParameter leaves margins and gravity
    // untouched.
    switch (direction) {
    case Direction::VERTICAL:
        setLayoutType(Type::VERTICAL);
        break;
    case Direction::HORIZONTAL:
        setLayoutType(Type::HORIZONTAL);
        break;
    case Direction::NONE:
    case Direction::BOTH:
        break;
    default:
        return;
    }
    ScrollView::setDirection(direction);
}

// Only a flag; the work waits for the next doLayout.
void ListView::requestDoLayout()
{
    _innerContainerDoLayoutDirty = true;
}

void ListView::onSizeChanged()
{
    ScrollView::onSizeChanged();
    requestDoLayout();
}

void ListView::doLayout()
{
    if (!_innerContainerDoLayoutDirty) {
        return;
    }
    for (size_t i = 0; i < _items.size(); ++i) {
        // Z-order follows list order: item 0 gets 0, item 1 gets 1.
        _items[i]->setLocalZOrder(static_cast<int>(i));
        // Margins depend on the index, so every item is refit after any insertion or removal.
        fitItemParameter(_items[i]);
    }
    updateInnerContainerSize();
    // The container places the items from their refreshed parameters now. The flag is cleared only
    // afterwards.
    _innerContainer->forceDoLayout();
    _innerContainerDoLayoutDirty = false;
}

void ListView::fitItemParameter(Widget* item)
{
    // An item without a parameter gets a new LinearLayoutParameter, attached only after fitting. A
    // parameter of another class still gets its margin but no gravity.
    LayoutParameter* parameter = item->getLayoutParameter();
    const bool made = parameter == nullptr;
    if (made) {
        parameter = LinearLayoutParameter::create();
    }
    const int64_t index = getIndex(item);
    if (_direction == Direction::VERTICAL) {
        fitVerticalItemParameter(parameter, index);
    } else if (_direction == Direction::HORIZONTAL) {
        fitHorizontalItemParameter(parameter, index);
    }
    if (made) {
        item->setLayoutParameter(parameter);
    }
}

void ListView::fitVerticalItemParameter(LayoutParameter* parameter, int64_t index) const
{
    using LinearGravity = LinearLayoutParameter::LinearGravity;
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(parameter)) {
        // Only the horizontal gravity values act in a vertical list. Other values leave the item's
        // gravity as it was.
        if (_gravity == Gravity::LEFT) {
            linear->setGravity(LinearGravity::LEFT);
        } else if (_gravity == Gravity::RIGHT) {
            linear->setGravity(LinearGravity::RIGHT);
        } else if (_gravity == Gravity::CENTER_HORIZONTAL) {
            linear->setGravity(LinearGravity::CENTER_HORIZONTAL);
        }
    }
    // Example: 3 items, items margin 10, top padding 5, bottom padding 8. Item 0 gets top 5 and
    // bottom 0, item 1 gets top 10 and bottom 0, and item 2 gets top 10 and bottom 8. Left and
    // right padding apply to every item.
    const auto last = static_cast<int64_t>(_items.size()) - 1;
    if (index == 0) {
        parameter->setMargin(Margin(_leftPadding, _topPadding, _rightPadding, 0.0f));
    } else if (index == last) {
        parameter->setMargin(Margin(_leftPadding, _itemsMargin, _rightPadding, _bottomPadding));
    } else {
        parameter->setMargin(Margin(_leftPadding, _itemsMargin, _rightPadding, 0.0f));
    }
}

void ListView::fitHorizontalItemParameter(LayoutParameter* parameter, int64_t index) const
{
    using LinearGravity = LinearLayoutParameter::LinearGravity;
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(parameter)) {
        if (_gravity == Gravity::TOP) {
            linear->setGravity(LinearGravity::TOP);
        } else if (_gravity == Gravity::BOTTOM) {
            linear->setGravity(LinearGravity::BOTTOM);
        } else if (_gravity == Gravity::CENTER_VERTICAL) {
            linear->setGravity(LinearGravity::CENTER_VERTICAL);
        }
    }
    // The horizontal mirror: the first item takes the left padding, later items take the items
    // margin on their left, and the last takes the right padding.
    const auto last = static_cast<int64_t>(_items.size()) - 1;
    if (index == 0) {
        parameter->setMargin(Margin(_leftPadding, _topPadding, 0.0f, _bottomPadding));
    } else if (index == last) {
        parameter->setMargin(Margin(_itemsMargin, _topPadding, _rightPadding, _bottomPadding));
    } else {
        parameter->setMargin(Margin(_itemsMargin, _topPadding, 0.0f, _bottomPadding));
    }
}

void ListView::updateInnerContainerSize()
{
    const size_t count = _items.size();
    if (_direction == Direction::VERTICAL) {
        // Example: heights 40, 50 and 60 with margin 10, top padding 5 and bottom padding 8 give 5
        // + 8 + 2 × 10 + 150 = 183. An empty list gives 0. Across the axis the container takes the
        // view's own size.
        float height = count == 0 ? 0.0f
                                  : _topPadding + _bottomPadding + static_cast<float>(count - 1) * _itemsMargin;
        for (Widget* item : _items) {
            height += item->getContentSize().height;
        }
        setInnerContainerSize(Size(_contentSize.width, height));
    } else if (_direction == Direction::HORIZONTAL) {
        float width = count == 0 ? 0.0f
                                 : _leftPadding + _rightPadding + static_cast<float>(count - 1) * _itemsMargin;
        for (Widget* item : _items) {
            width += item->getContentSize().width;
        }
        setInnerContainerSize(Size(width, _contentSize.height));
    }
}

// ---- Jumps see the final container size --------------------------------------------------------------------------

void ListView::jumpToBottom()
{
    doLayout();
    ScrollView::jumpToBottom();
}

void ListView::jumpToTop()
{
    doLayout();
    ScrollView::jumpToTop();
}

void ListView::jumpToLeft()
{
    doLayout();
    ScrollView::jumpToLeft();
}

void ListView::jumpToRight()
{
    doLayout();
    ScrollView::jumpToRight();
}

void ListView::jumpToTopLeft()
{
    doLayout();
    ScrollView::jumpToTopLeft();
}

void ListView::jumpToTopRight()
{
    doLayout();
    ScrollView::jumpToTopRight();
}

void ListView::jumpToBottomLeft()
{
    doLayout();
    ScrollView::jumpToBottomLeft();
}

void ListView::jumpToBottomRight()
{
    doLayout();
    ScrollView::jumpToBottomRight();
}

void ListView::jumpToPercentVertical(float percent)
{
    doLayout();
    ScrollView::jumpToPercentVertical(percent);
}

void ListView::jumpToPercentHorizontal(float percent)
{
    doLayout();
    ScrollView::jumpToPercentHorizontal(percent);
}

void ListView::jumpToPercentBothDirection(const Vec2& percent)
{
    doLayout();
    ScrollView::jumpToPercentBothDirection(percent);
}

// ---- Scrolling to items ------------------------------------------------------------------------------------------

void ListView::setScrollDuration(float seconds)
{
    // Negative durations are ignored, and zero is accepted.
    if (seconds >= 0.0f) {
        _scrollTime = seconds;
    }
}

Vec2 ListView::getItemDestination(const Vec2& positionRatioInView, Widget* item, const Vec2& itemAnchorPoint) const
{
    // Example: a view of 300 by 400 and ratio (0.5, 0.5) give (150, 200). An item anchor at (60,
    // 500) then gives the container position (90, -300).
    const Vec2 target(_contentSize.width * positionRatioInView.x, _contentSize.height * positionRatioInView.y);
    return target - itemAnchorPosition(item, itemAnchorPoint);
}

void ListView::jumpToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    Widget* item = getItem(itemIndex);
    if (item == nullptr) {
        return;
    }
    // Laid out before the destination is taken, so the item's boundaries are current.
    doLayout();
    Vec2 destination = getItemDestination(positionRatioInView, item, itemAnchorPoint);
    if (!_bounceEnabled) {
        // Without bounce, the destination is pulled back inside the boundaries by the amount the
        // move from the current position would overshoot.
        destination += getHowMuchOutOfBoundary(destination - getInnerContainerPosition());
    }
    jumpToDestination(destination);
}

void ListView::scrollToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint)
{
    scrollToItem(itemIndex, positionRatioInView, itemAnchorPoint, _scrollTime);
}

void ListView::scrollToItem(int64_t itemIndex, const Vec2& positionRatioInView, const Vec2& itemAnchorPoint,
                            float timeInSec)
{
    Widget* item = getItem(itemIndex);
    if (item == nullptr) {
        return;
    }
    // No doLayout here: the destination uses the item's boundaries as they stand.
    const Vec2 destination = getItemDestination(positionRatioInView, item, itemAnchorPoint);
    startAutoScrollToDestination(destination, timeInSec, true);
}

Widget* ListView::getClosestItemToPosition(const Vec2& targetPosition, const Vec2& itemAnchorPoint) const
{
    if (_items.empty()) {
        return nullptr;
    }
    // Distances fall and then rise along the list, so the range halves towards the nearer end.
    size_t first = 0;
    size_t last = _items.size() - 1;
    float firstDistance = distanceTo(targetPosition, _items[first], itemAnchorPoint);
    float lastDistance = distanceTo(targetPosition, _items[last], itemAnchorPoint);
    while (true) {
        if (first == last) {
            return _items[first];
        }
        if (last - first == 1) {
            // With two candidates left, the nearer wins, and a tie goes to first.
            return lastDistance < firstDistance ? _items[last] : _items[first];
        }
        const size_t mid = (first + last) / 2;
        const float midDistance = distanceTo(targetPosition, _items[mid], itemAnchorPoint);
        // The farther end is replaced by mid, and a tie moves last. Example: first 100 away and
        // last 20 away, so first becomes mid.
        if (lastDistance >= firstDistance) {
            last = mid;
            lastDistance = midDistance;
        } else {
            first = mid;
            firstDistance = midDistance;
        }
    }
}

Widget* ListView::getClosestItemToPositionInCurrentView(const Vec2& positionRatioInView,
                                                        const Vec2& itemAnchorPoint) const
{
    // Converts the view point into container coordinates. Example: a view of 300 by 400, ratio
    // (0.5, 1) and container at (0, -600) give (150, 1000).
    const Vec2 target =
        Vec2(_contentSize.width * positionRatioInView.x, _contentSize.height * positionRatioInView.y) -
        getInnerContainerPosition();
    return getClosestItemToPosition(target, itemAnchorPoint);
}

Widget* ListView::getCenterItemInCurrentView() const
{
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getLeftmostItemInCurrentView() const
{
    // Leftmost and rightmost apply to horizontal lists only, and topmost and bottommost to
    // vertical ones. Otherwise the result is null.
    if (_direction != Direction::HORIZONTAL) {
        return nullptr;
    }
    return getClosestItemToPositionInCurrentView(Vec2(0.0f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getRightmostItemInCurrentView() const
{
    if (_direction != Direction::HORIZONTAL) {
        return nullptr;
    }
    return getClosestItemToPositionInCurrentView(Vec2(1.0f, 0.5f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getTopmostItemInCurrentView() const
{
    if (_direction != Direction::VERTICAL) {
        return nullptr;
    }
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 1.0f), Vec2(0.5f, 0.5f));
}

Widget* ListView::getBottommostItemInCurrentView() const
{
    if (_direction != Direction::VERTICAL) {
        return nullptr;
    }
    return getClosestItemToPositionInCurrentView(Vec2(0.5f, 0.0f), Vec2(0.5f, 0.5f));
}

// ---- Magnetic snapping -------------------------------------------------------------------------------------------

void ListView::setMagneticType(MagneticType type)
{
    _magneticType = type;
    // The widened boundaries depend on the type, so the cache is marked dirty and the list snaps
    // at once.
    _outOfBoundaryAmountDirty = true;
    startMagneticScroll();
}

void ListView::startMagneticScroll()
{
    if (_items.empty() || _magneticType == MagneticType::NONE) {
        return;
    }
    const Vec2 anchor = anchorOfMagneticType(_magneticType);
    const Vec2 target =
        Vec2(_contentSize.width * anchor.x, _contentSize.height * anchor.y) - getInnerContainerPosition();
    Widget* item = getClosestItemToPosition(target, anchor);
    // The nearest item's anchor is scrolled onto the same anchor of the view over _scrollTime.
    scrollToItem(getIndex(item), anchor, anchor, _scrollTime);
}

void ListView::handleReleaseLogic(Touch* touch)
{
    ScrollView::handleReleaseLogic(touch);
    // Snaps only when the release started no auto-scroll. A fling snaps through
    // startAttenuatingAutoScroll.
    if (!_autoScrolling) {
        startMagneticScroll();
    }
}

void ListView::startAttenuatingAutoScroll(const Vec2& deltaMove, const Vec2& initialVelocity)
{
    Vec2 adjustedDelta = deltaMove;
    if (!_items.empty() && _magneticType != MagneticType::NONE) {
        // Reduced to the scroll direction before any boundary test.
        adjustedDelta = flattenVectorByDirection(deltaMove);
        // A fling that stays inside the boundaries ends with an item on the magnetic anchor.
        if (getHowMuchOutOfBoundary(adjustedDelta).equals(Vec2::ZERO)) {
            Vec2 anchor = anchorOfMagneticType(_magneticType);
            if (_magneticType == MagneticType::BOTH_END) {
                if (_direction == Direction::VERTICAL) {
                    // Example: in a vertical list with a positive y delta, the anchor becomes the
                    // bottom middle (0.5, 0).
                    anchor = adjustedDelta.y > 0.0f ? Vec2(0.5f, 0.0f) : Vec2(0.5f, 1.0f);
                } else if (_direction == Direction::HORIZONTAL) {
                    anchor = adjustedDelta.x > 0.0f ? Vec2(0.0f, 0.5f) : Vec2(1.0f, 0.5f);
                } else {
                    anchor = Vec2(0.0f, 1.0f);
                }
            }
            const Vec2 anchorInView(_contentSize.width * anchor.x, _contentSize.height * anchor.y);
            // Where the view's anchor would fall in container coordinates once the move is done.
            const Vec2 target = anchorInView - getInnerContainerPosition() - adjustedDelta;
            Widget* item = getClosestItemToPosition(target, anchor);
            // The delta becomes the exact move that puts the chosen item's anchor on the view's
            // anchor. Example: anchor in view (150, 200), container (0, -300) and item point (150,
            // 480) give (0, 20).
            adjustedDelta = anchorInView - getInnerContainerPosition() - itemAnchorPosition(item, anchor);
        }
    }
    ScrollView::startAttenuatingAutoScroll(adjustedDelta, initialVelocity);
}

Vec2 ListView::getHowMuchOutOfBoundary(const Vec2& addition)
{
    // Standard boundaries apply unless magnetic overflow is allowed, items exist and the type is
    // neither NONE nor BOTH_END.
    if (!_magneticAllowedOutOfBoundary || _items.empty() || _magneticType == MagneticType::NONE ||
        _magneticType == MagneticType::BOTH_END) {
        return ScrollView::getHowMuchOutOfBoundary(addition);
    }
    const bool zeroAddition = addition.equals(Vec2::ZERO);
    // Only the zero-addition result is cached. Any other addition is computed on every call.
    if (zeroAddition && !_outOfBoundaryAmountDirty) {
        return _outOfBoundaryAmount;
    }

    // Widened so that the first and the last item can reach the magnetic anchor.
    float leftBoundary = _leftBoundary;
    float rightBoundary = _rightBoundary;
    float topBoundary = _topBoundary;
    float bottomBoundary = _bottomBoundary;
    Vec2 firstAdjustment;
    Vec2 lastAdjustment;
    const Size firstSize = _items.front()->getContentSize();
    const Size lastSize = _items.back()->getContentSize();
    switch (_magneticType) {
    case MagneticType::CENTER:
        // CENTER widens both ends by half the gap between the view and the end item. Example: view
        // width 300 and first item width 100 give 100.
        firstAdjustment = Vec2((_contentSize.width - firstSize.width) / 2.0f,
                               (_contentSize.height - firstSize.height) / 2.0f);
        lastAdjustment =
            Vec2((_contentSize.width - lastSize.width) / 2.0f, (_contentSize.height - lastSize.height) / 2.0f);
        break;
    case MagneticType::LEFT:
    case MagneticType::TOP:
        // With LEFT or TOP only the last end widens, so the last item can reach that edge.
        // Example: view width 300 and last item width 100 give 200.
        lastAdjustment = Vec2(_contentSize.width - lastSize.width, _contentSize.height - lastSize.height);
        break;
    case MagneticType::RIGHT:
    case MagneticType::BOTTOM:
        firstAdjustment = Vec2(_contentSize.width - firstSize.width, _contentSize.height - firstSize.height);
        break;
    default:
        break;
    }
    leftBoundary += firstAdjustment.x;
    topBoundary -= firstAdjustment.y;

    Vec2 amount;
    const float left = _innerContainer->getLeftBoundary() + addition.x;
    // Left and top overflow take precedence. The right and bottom limits, and their widening, are
    // checked only when the first side is not out.
    if (left > leftBoundary) {
        amount.x = leftBoundary - left;
    } else {
        rightBoundary -= lastAdjustment.x;
        const float right = _innerContainer->getRightBoundary() + addition.x;
        if (right < rightBoundary) {
            amount.x = rightBoundary - right;
        }
    }
    const float top = _innerContainer->getTopBoundary() + addition.y;
    if (top < topBoundary) {
        amount.y = topBoundary - top;
    } else {
        bottomBoundary += lastAdjustment.y;
        const float bottom = _innerContainer->getBottomBoundary() + addition.y;
        if (bottom > bottomBoundary) {
            amount.y = bottomBoundary - bottom;
        }
    }
    if (zeroAddition) {
        _outOfBoundaryAmount = amount;
        _outOfBoundaryAmountDirty = false;
    }
    return amount;
}

// ---- Selection ---------------------------------------------------------------------------------------------------

void ListView::interceptTouchEvent(TouchEventType event, Widget* sender, Touch* touch)
{
    ScrollView::interceptTouchEvent(event, sender, touch);
    // MOVED events change no selection, and nothing happens while touch is disabled.
    if (event == TouchEventType::MOVED || !_touchEnabled) {
        return;
    }
    // The item is the ancestor of the sender that sits directly in the inner container.
    Widget* item = sender;
    // Climbs until the parent is the inner container. The loop ends at null when no such ancestor
    // exists or a parent is not a widget.
    while (item != nullptr && item->getParent() != _innerContainer) {
        item = dynamic_cast<Widget*>(item->getParent());
    }
    if (item != nullptr) {
        _curSelectedIndex = getIndex(item);
    }
    // The event is sent only when the sender is highlighted, even if no item was found.
    if (sender != nullptr && sender->isHighlighted()) {
        selectedItemEvent(event);
    }
}

void ListView::selectedItemEvent(TouchEventType event)
{
    // The retain and release keep the view alive while the callbacks run, even if one of them lets
    // it go.
    retain();
    const EventType type =
        event == TouchEventType::BEGAN ? EventType::ON_SELECTED_ITEM_START : EventType::ON_SELECTED_ITEM_END;
    // Each callback is copied before the call, so a callback that reassigns the member does not
    // destroy itself mid-call.
    if (const auto callback = _eventCallback) {
        callback(this, type);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, static_cast<int>(type));
    }
    release();
}

void ListView::setSelectedIndex(int64_t index)
{
    // An invalid index changes nothing and sends no event. A valid one always reports
    // ON_SELECTED_ITEM_END.
    if (getItem(index) == nullptr) {
        return;
    }
    _curSelectedIndex = index;
    retain();
    if (const auto callback = _eventCallback) {
        callback(this, EventType::ON_SELECTED_ITEM_END);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, static_cast<int>(EventType::ON_SELECTED_ITEM_END));
    }
    release();
}

// ---- Cloning -----------------------------------------------------------------------------------------------------

Widget* ListView::createCloneInstance()
{
    return create();
}

void ListView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<ListView*>(widget);
    // A model that is not a ListView copies nothing, not even the scroll view's properties.
    if (model == nullptr) {
        return;
    }
    ScrollView::copySpecialProperties(widget);
    if (model->_model != nullptr) {
        // The model widget is shared and retained, not cloned. The items margin, gravity and
        // callback follow.
        setItemModel(model->_model);
    }
    setItemsMargin(model->_itemsMargin);
    setGravity(model->_gravity);
    _eventCallback = model->_eventCallback;
}

void ListView::copyClonedWidgetChildren(Widget* widget)
{
    auto* model = dynamic_cast<ListView*>(widget);
    if (model == nullptr) {
        return;
    }
    for (Widget* item : model->_items) {
        // Each item is cloned and appended through addChild, which puts it into _items.
        Widget* copy = item->clone();
        fitItemParameter(copy);
        addChild(copy);
        requestDoLayout();
    }
}

} // namespace engine::ui
