/*
 * Turns the list view into a pager: init makes it horizontal, snapping to the centre and without a
 * scroll bar, and fitItemParameter gives every page the view's own size. _currentPageIndex follows
 * the page under the view's centre; it is refreshed on each container move, when a gesture's first
 * touch starts, and after a layout while the indicator is shown. _previousPageIndex keeps the page
 * at the start of the gesture. A release either settles on the nearest page or, when fast enough,
 * moves one page, and the turning event fires when the automatic scroll ends on a different page.
 * That event is wired up only by addEventListener, and the optional indicator is a protected child
 * that mirrors the page count and current page.
 */
#include "engine/ui/PageView.h"

#include "engine/scene/Sprite.h"
#include "engine/ui/PageViewIndicator.h"

#include <algorithm>
#include <new>

namespace engine::ui {

namespace {

// A release at this speed (points per second) or faster turns the page.
constexpr float kPageTurnVelocity = 500.0f;
// The indicator's local z-order among the view's protected children, high enough to sort after
// those given lower orders.
constexpr int kIndicatorZOrder = 10000;
// Used both as the point of the view (a ratio) and as the point of the page (an anchor), so that
// page centres meet view centres.
const Vec2 kMiddle(0.5f, 0.5f);

} // namespace

// Pairs the type name with createInstance in a static object built before main runs.
ObjectFactory::TInfo PageView::__Type("PageView", &PageView::createInstance);

PageView::~PageView()
{
    // Drops the page-turn callback, and anything it captured, before the base classes are torn
    // down.
    _eventCallback = nullptr;
}

PageView* PageView::create()
{
    // A failed allocation gives null and a failed init deletes the object. On success the object
    // is autoreleased, so a caller that keeps it must retain it or add it to a parent.
    auto* view = new (std::nothrow) PageView();
    if (view != nullptr && view->init()) {
        view->autorelease();
        return view;
    }
    delete view;
    return nullptr;
}

Ref* PageView::createInstance()
{
    return create();
}

bool PageView::init()
{
    if (!ListView::init()) {
        return false;
    }
    // This is the virtual call, so PageView::setDirection also runs and sets the indicator's ratio
    // to the horizontal default.
    setDirection(Direction::HORIZONTAL);
    setMagneticType(MagneticType::CENTER);
    setScrollBarEnabled(false);
    return true;
}

std::string PageView::getDescription() const
{
    return "PageView";
}

// ---- Pages -------------------------------------------------------------------------------------------------------

void PageView::fitItemParameter(Widget* item)
{
    // The page takes the view's content size first, so the list lays out pages one view apart.
    item->setContentSize(_contentSize);
    ListView::fitItemParameter(item);
}

void PageView::itemListChanged()
{
    ListView::itemListChanged();
    if (_indicator != nullptr) {
        // One dot per page. The covered dot is uncovered by the reset, and doLayout or a container
        // move marks the page again.
        _indicator->reset(static_cast<int64_t>(_items.size()));
    }
}

int64_t PageView::getCurrentPageIndex()
{
    // While no layout is pending, moveInnerContainer and doLayout keep the stored index current.
    // Otherwise the stored index may describe an old arrangement, so it is recomputed from the
    // view.
    if (_innerContainerDoLayoutDirty) {
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
    }
    return _currentPageIndex;
}

void PageView::setCurrentPageIndex(int64_t index)
{
    // Jumps without animation, placing the page's centre on the view's centre.
    jumpToItem(index, kMiddle, kMiddle);
}

void PageView::scrollToPage(int64_t index)
{
    scrollToItem(index, _scrollTime);
}

void PageView::scrollToPage(int64_t index, float timeInSec)
{
    scrollToItem(index, timeInSec);
}

void PageView::scrollToItem(int64_t index)
{
    scrollToItem(index, _scrollTime);
}

void PageView::scrollToItem(int64_t index, float timeInSec)
{
    // Comparisons with NaN are false, so NaN falls back to the default like any negative time. For
    // example, -1 becomes _scrollTime.
    if (!(timeInSec >= 0.0f)) {
        timeInSec = _scrollTime;
    }
    if (_innerContainerDoLayoutDirty) {
        // The destination is computed from the pages' laid-out positions, so a pending layout has
        // to happen before it.
        forceDoLayout();
    }
    ListView::scrollToItem(index, kMiddle, kMiddle, timeInSec);
}

void PageView::doLayout()
{
    // Any repeat call before something marks the layout dirty again returns here.
    if (!_innerContainerDoLayoutDirty) {
        return;
    }
    ListView::doLayout();
    if (_indicator != nullptr) {
        // Without an indicator the index is left for getCurrentPageIndex to recompute on demand.
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
        _indicator->indicate(_currentPageIndex);
    }
    // Cleared last, so getCurrentPageIndex still recomputes if it is called from within the base
    // layout.
    _innerContainerDoLayoutDirty = false;
}

void PageView::setDirection(Direction direction)
{
    ListView::setDirection(direction);
    // The indicator moves to the bottom centre for horizontal paging and to the middle of the left
    // edge for vertical paging. Other directions keep the current ratio.
    if (direction == Direction::HORIZONTAL) {
        _indicatorPositionAsAnchorPoint = Vec2(0.5f, 0.1f);
    } else if (direction == Direction::VERTICAL) {
        _indicatorPositionAsAnchorPoint = Vec2(0.1f, 0.5f);
    }
    if (_indicator != nullptr) {
        // _direction is read after the base call has stored the new value.
        _indicator->setDirection(_direction);
        refreshIndicatorPosition();
    }
}

void PageView::onSizeChanged()
{
    ListView::onSizeChanged();
    // The indicator's position is a ratio of the content size. For example, a 400 by 300 view with
    // ratio (0.5, 0.1) puts it at (200, 30).
    refreshIndicatorPosition();
}

// ---- Moving and turning ------------------------------------------------------------------------------------------

void PageView::moveInnerContainer(const Vec2& deltaMove, bool canStartBounceBack)
{
    ListView::moveInnerContainer(deltaMove, canStartBounceBack);
    // Runs on every container move, including drags and automatic scrolls, so the dots follow the
    // page under the centre as it changes.
    _currentPageIndex = getIndex(getCenterItemInCurrentView());
    if (_indicator != nullptr) {
        _indicator->indicate(_currentPageIndex);
    }
}

void PageView::handlePressLogic(Touch* touch)
{
    ListView::handlePressLogic(touch);
    // Only the first press of a gesture records the starting page. _isTouchBegin stays set until
    // pageTurningEvent clears it, so later presses keep the earlier start.
    if (!_isTouchBegin) {
        _currentPageIndex = getIndex(getCenterItemInCurrentView());
        _previousPageIndex = _currentPageIndex;
        _isTouchBegin = true;
    }
}

void PageView::handleReleaseLogic(Touch* touch)
{
    // The scroll view's release: the turn below replaces the list's own snapping.
    ScrollView::handleReleaseLogic(touch);
    // With no pages there is nothing to settle on or turn to.
    if (_items.empty()) {
        return;
    }
    // Only the component along the scrolling direction counts, so a sideways drift does not add
    // speed.
    const Vec2 velocity = flattenVectorByDirection(calculateTouchMoveVelocity());
    Widget* current = getItem(_currentPageIndex);
    // A slow release, or a current index that names no page, settles on the nearest page instead
    // of turning.
    if (velocity.length() < kPageTurnVelocity || current == nullptr) {
        startMagneticScroll();
        return;
    }
    // How far the container still has to move to centre the current page. The check below compares
    // its sign with the release velocity per axis.
    const Vec2 toCentre =
        flattenVectorByDirection(getItemDestination(kMiddle, current, kMiddle) - getInnerContainerPosition());
    // A fling back toward the current page's place only settles it.
    if (velocity.x * toCentre.x > 0.0f || velocity.y * toCentre.y > 0.0f) {
        startMagneticScroll();
        return;
    }
    // A leftward velocity (x below 0) or an upward one (y above 0) goes forward one page, anything
    // else back one. For example, a horizontal release at (-800, 0) is above 500 and gives step 1.
    const int64_t step = (velocity.x < 0.0f || velocity.y > 0.0f) ? 1 : -1;
    const auto last = static_cast<int64_t>(_items.size()) - 1;
    // The index is kept within the pages. On the last of five pages (index 4), step 1 gives min(5,
    // 4) = 4, so the view scrolls back onto the same page.
    _currentPageIndex = std::max<int64_t>(0, std::min(_currentPageIndex + step, last));
    scrollToItem(_currentPageIndex, _scrollTime);
}

float PageView::getAutoScrollStopEpsilon() const
{
    // PageView's own threshold, set through setAutoScrollStopEpsilon and starting at 0.001.
    return _autoScrollStopEpsilon;
}

void PageView::addEventListener(const ccPageViewCallback& callback)
{
    _eventCallback = callback;
    // Takes the scroll view's callback slot, so any scroll listener set earlier is replaced. The
    // lambda captures this and is held by the view itself.
    ScrollView::addEventListener([this](Ref* /*sender*/, ScrollView::EventType type) {
        // A scroll that ends on the page where the gesture started reports nothing.
        if (type == ScrollView::EventType::AUTOSCROLL_ENDED && _previousPageIndex != _currentPageIndex) {
            pageTurningEvent();
        }
    });
}

void PageView::pageTurningEvent()
{
    // The callbacks may remove the view from its parent. The retain keeps it alive until the flag
    // below is reset, and the callbacks are called through copies so that replacing them inside is
    // harmless.
    retain();
    if (const auto callback = _eventCallback) {
        callback(this, EventType::TURNING);
    }
    if (const auto callback = _widgetEventCallback) {
        callback(this, static_cast<int>(EventType::TURNING));
    }
    // Lets the next press record a fresh starting page.
    _isTouchBegin = false;
    release();
}

// ---- Indicator ---------------------------------------------------------------------------------------------------

void PageView::setIndicatorEnabled(bool enabled)
{
    // Enabling twice or disabling twice does nothing.
    if (enabled == (_indicator != nullptr)) {
        return;
    }
    if (enabled) {
        _indicator = PageViewIndicator::create();
        // If creation fails the indicator stays disabled.
        if (_indicator == nullptr) {
            return;
        }
        _indicator->setDirection(_direction);
        // Attached as a protected child, so it is not passed through the list's addChild overrides
        // and never becomes an item.
        addProtectedChild(_indicator, kIndicatorZOrder);
        // The same colour that getIndicatorSelectedDotColor reports when there is no indicator.
        _indicator->getSelectionSprite()->setColor(Color3B(100, 100, 255));
        // The new indicator starts with the current page count and page, and its position follows
        // the stored ratio.
        _indicator->reset(static_cast<int64_t>(_items.size()));
        _indicator->indicate(_currentPageIndex);
        refreshIndicatorPosition();
    } else {
        removeProtectedChild(_indicator, true);
        // Only the pointer is cleared here. The removal above is what lets go of the node.
        _indicator = nullptr;
    }
}

void PageView::refreshIndicatorPosition()
{
    if (_indicator != nullptr) {
        _indicator->setPosition(Vec2(_contentSize.width * _indicatorPositionAsAnchorPoint.x,
                                     _contentSize.height * _indicatorPositionAsAnchorPoint.y));
    }
}

// The ratio is kept even without an indicator and is applied when one is enabled.
void PageView::setIndicatorPositionRatio(const Vec2& ratio)
{
    _indicatorPositionAsAnchorPoint = ratio;
    refreshIndicatorPosition();
}

void PageView::setIndicatorPosition(const Vec2& position)
{
    if (_indicator == nullptr) {
        return;
    }
    // Stored as a ratio so that later size changes keep the indicator in the same relative place.
    // For example, (100, 30) in a 400 by 300 view becomes (0.25, 0.1). A zero size skips the
    // division and keeps the old ratio.
    if (_contentSize.width != 0.0f && _contentSize.height != 0.0f) {
        _indicatorPositionAsAnchorPoint = Vec2(position.x / _contentSize.width, position.y / _contentSize.height);
    }
    _indicator->setPosition(position);
}

Vec2 PageView::getIndicatorPosition() const
{
    return _indicator != nullptr ? _indicator->getPosition() : Vec2::ZERO;
}

void PageView::setIndicatorSpacing(float spacing)
{
    if (_indicator != nullptr) {
        _indicator->setDotSpacing(spacing);
    }
}

float PageView::getIndicatorSpacing() const
{
    // These fallbacks equal the indicator's initial field values (23 spacing, white, opacity 76,
    // scale 1), so enabling it does not change what the getters report.
    return _indicator != nullptr ? _indicator->getDotSpacing() : 23.0f;
}

void PageView::setIndicatorDotColor(const Color3B& color)
{
    if (_indicator != nullptr) {
        _indicator->setDotColor(color);
    }
}

Color3B PageView::getIndicatorDotColor() const
{
    return _indicator != nullptr ? _indicator->getDotColor() : Color3B::WHITE;
}

void PageView::setIndicatorSelectedDotColor(const Color3B& color)
{
    if (_indicator != nullptr) {
        _indicator->getSelectionSprite()->setColor(color);
    }
}

Color3B PageView::getIndicatorSelectedDotColor() const
{
    return _indicator != nullptr ? _indicator->getSelectionSprite()->getColor() : Color3B(100, 100, 255);
}

void PageView::setIndicatorDotOpacity(uint8_t opacity)
{
    if (_indicator != nullptr) {
        _indicator->setDotOpacity(opacity);
    }
}

uint8_t PageView::getIndicatorDotOpacity() const
{
    return _indicator != nullptr ? _indicator->getDotOpacity() : 76;
}

void PageView::setIndicatorSelectedDotOpacity(uint8_t opacity)
{
    if (_indicator != nullptr) {
        _indicator->getSelectionSprite()->setOpacity(opacity);
    }
}

uint8_t PageView::getIndicatorSelectedDotOpacity() const
{
    return _indicator != nullptr ? _indicator->getSelectionSprite()->getOpacity() : 255;
}

void PageView::setIndicatorDotScale(float scale)
{
    if (_indicator != nullptr) {
        _indicator->setDotScale(scale);
        _indicator->indicate(_currentPageIndex);
    }
}

float PageView::getIndicatorDotScale() const
{
    return _indicator != nullptr ? _indicator->getDotScale() : 1.0f;
}

void PageView::setIndicatorDotTexture(const std::string& name, TextureResType kind)
{
    if (_indicator != nullptr) {
        _indicator->setDotTexture(name, kind);
        _indicator->indicate(_currentPageIndex);
    }
}

// ---- Cloning -----------------------------------------------------------------------------------------------------

Widget* PageView::createCloneInstance()
{
    // A fresh, initialised PageView; copySpecialProperties fills it from the model.
    return create();
}

void PageView::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<PageView*>(widget);
    // A model that is not a PageView copies nothing, not even the list view's properties.
    if (model == nullptr) {
        return;
    }
    ListView::copySpecialProperties(widget);
    // The model's scroll callback reports for the model: the copy installs its own.
    if (model->_eventCallback) {
        // Goes through addEventListener so the copy gets its own scroll listener capturing the
        // copy, not the model.
        addEventListener(model->_eventCallback);
    }
    _widgetEventCallback = model->_widgetEventCallback;
    _currentPageIndex = model->_currentPageIndex;
    _previousPageIndex = model->_previousPageIndex;
    _autoScrollStopEpsilon = model->_autoScrollStopEpsilon;
    // The indicator itself is not copied, only its position ratio. The copy shows dots only after
    // setIndicatorEnabled.
    _indicatorPositionAsAnchorPoint = model->_indicatorPositionAsAnchorPoint;
    _isTouchBegin = model->_isTouchBegin;
}

} // namespace engine::ui
