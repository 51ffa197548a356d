/*
 * Implements a full-window menu that lays out its MenuItem children and drives their selection
 * from touches. initWithArray adds the items with rising Z order and registers a swallowing
 * one-by-one touch listener whose callbacks forward to the touch handlers. A touch that begins on
 * a visible, enabled item moves the menu from WAITING to TRACKING_TOUCH and records the item and
 * the camera it was hit through. Moves reselect under that camera, and the end activates whichever
 * item is then selected. The align methods only set child positions, walking _children in order.
 */
#include "engine/scene/Menu.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/ScriptSupport.h"
#include "engine/base/Touch.h"
#include "engine/scene/Camera.h"
#include "engine/scene/MenuItem.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace engine {

namespace {

// Node event codes handed to the script engine by onEnter and onExit.
constexpr int32_t kScriptNodeEnter = 0;
constexpr int32_t kScriptNodeExit = 1;

// The larger of the two, ignoring a NaN candidate.
float maxIgnoringNaN(float current, float candidate)
{
    // For example (40, NaN) gives 40 and (40, 60) gives 60.
    return std::isnan(candidate) ? current : std::max(current, candidate);
}

// The count of row or column n, or 0 past the end of the list (the caller's counts were short).
int countAt(const ValueVector& counts, int n)
{
    // For counts {3, 2}, n = 1 gives 2 and n = 2 gives 0; with a count of 0, each remaining child
    // closes its own row or column in the align loops.
    return n >= 0 && static_cast<size_t>(n) < counts.size() ? counts[static_cast<size_t>(n)].asInt() : 0;
}

ValueVector countsUpToZero(int first, va_list args)
{
    ValueVector counts;
    // Reads ints until the first 0, which is not stored: (3, 2, 0) gives {3, 2}, so callers must
    // end their arguments with 0.
    for (int count = first; count != 0; count = va_arg(args, int)) {
        counts.emplace_back(count);
    }
    return counts;
}

// Keeps the menu alive while a handler runs: an item's callback may remove it.
class RetainScope
{
public:
    // Retains on entry and releases on scope exit, so the pair stays balanced on every return
    // path.
    explicit RetainScope(Ref* object) : _object(object) { _object->retain(); }
    ~RetainScope() { _object->release(); }
    RetainScope(const RetainScope&) = delete;
    RetainScope& operator=(const RetainScope&) = delete;

private:
    Ref* _object;
};

} // namespace

Menu* Menu::create()
{
    return createWithArray(Vector<MenuItem*>());
}

Menu* Menu::create(MenuItem* item, ...)
{
    va_list args;
    va_start(args, item);
    Menu* menu = createWithItems(item, args);
    va_end(args);
    return menu;
}

Menu* Menu::createWithItem(MenuItem* item)
{
    // The trailing null ends the variadic list that createWithItems reads.
    return create(item, nullptr);
}

Menu* Menu::createWithItems(MenuItem* firstItem, va_list args)
{
    Vector<MenuItem*> items;
    if (firstItem != nullptr) {
        items.pushBack(firstItem);
        // Items are read until the first null; a null first item gives an empty menu.
        for (MenuItem* item = va_arg(args, MenuItem*); item != nullptr; item = va_arg(args, MenuItem*)) {
            items.pushBack(item);
        }
    }
    return createWithArray(items);
}

Menu* Menu::createWithArray(const Vector<MenuItem*>& items)
{
    auto* menu = new (std::nothrow) Menu();
    if (menu != nullptr && menu->initWithArray(items)) {
        menu->autorelease();
        return menu;
    }
    delete menu;
    return nullptr;
}

bool Menu::init()
{
    return initWithArray(Vector<MenuItem*>());
}

bool Menu::initWithArray(const Vector<MenuItem*>& items)
{
    if (!Layer::init()) {
        return false;
    }
    _enabled = true;

    const Size winSize = _director->getWinSize();
    // Because positioning ignores the anchor, the menu's lower-left corner sits at the window
    // centre, so children placed around (0, 0) appear around the middle of the screen.
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(winSize);
    setPosition(winSize.width * 0.5f, winSize.height * 0.5f);

    int z = 0;
    for (MenuItem* item : items) {
        // Each item gets the next Z order (0, 1, 2 and so on), in the order given.
        addChild(item, z);
        ++z;
    }

    _selectedItem = nullptr;
    _state = State::WAITING;

    setCascadeColorEnabled(true);
    setCascadeOpacityEnabled(true);

    auto* listener = EventListenerTouchOneByOne::create();
    if (listener == nullptr) {
        return false;
    }
    // Swallowing keeps a touch claimed by onTouchBegan from reaching listeners below.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](Touch* touch, Event* event) { return onTouchBegan(touch, event); };
    listener->onTouchMoved = [this](Touch* touch, Event* event) { onTouchMoved(touch, event); };
    listener->onTouchEnded = [this](Touch* touch, Event* event) { onTouchEnded(touch, event); };
    listener->onTouchCancelled = [this](Touch* touch, Event* event) { onTouchCancelled(touch, event); };
    _eventDispatcher->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

void Menu::removeChild(Node* child, bool cleanup)
{
    // Clearing the pointer keeps a later move or end from calling unselected or activate on a
    // removed item.
    if (child != nullptr && child == _selectedItem) {
        _selectedItem = nullptr;
    }
    Node::removeChild(child, cleanup);
}

void Menu::removeAllChildrenWithCleanup(bool cleanup)
{
    // The selected item is about to go with the others; a later touch end must not reach it.
    _selectedItem = nullptr;
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Menu::onEnter()
{
    // When that call returns true, Node::onEnter is not run.
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScriptChecked(this, kScriptNodeEnter)) {
        return;
    }
    Node::onEnter();
}

void Menu::onExit()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScriptChecked(this, kScriptNodeExit)) {
        return;
    }
    // Leaving mid-touch unselects the item and returns to WAITING, so the next touch can begin.
    if (_state == State::TRACKING_TOUCH) {
        if (_selectedItem != nullptr) {
            _selectedItem->unselected();
            _selectedItem = nullptr;
        }
        _state = State::WAITING;
    }
    Node::onExit();
}

std::string Menu::getDescription() const
{
    return "<Menu | Tag = " + std::to_string(_tag) + ">";
}

// ----- touches -----

bool Menu::onTouchBegan(Touch* touch, Event*)
{
    const Camera* camera = Camera::getVisitingCamera();
    // A touch already being tracked, a hidden or disabled menu, or no visiting camera refuses the
    // touch, leaving it for other listeners.
    if (_state != State::WAITING || !_visible || camera == nullptr || !_enabled) {
        return false;
    }
    // A hidden ancestor refuses it too.
    for (const Node* ancestor = _parent; ancestor != nullptr; ancestor = ancestor->getParent()) {
        if (!ancestor->isVisible()) {
            return false;
        }
    }
    MenuItem* item = getItemForTouch(touch, camera);
    if (item == nullptr) {
        return false;
    }
    _state = State::TRACKING_TOUCH;
    _selectedItem = item;
    // Kept so that moves are hit-tested through the same camera as the touch began.
    _selectedWithCamera = camera;
    _selectedItem->selected();
    return true;
}

void Menu::onTouchMoved(Touch* touch, Event*)
{
    MenuItem* item = getItemForTouch(touch, _selectedWithCamera);
    // Moving off every item gives null: the old item is unselected and, at the end, nothing is
    // activated.
    if (item == _selectedItem) {
        return;
    }
    if (_selectedItem != nullptr) {
        _selectedItem->unselected();
    }
    _selectedItem = item;
    if (_selectedItem != nullptr) {
        _selectedItem->selected();
    }
}

void Menu::onTouchEnded(Touch*, Event*)
{
    // activate may run a callback that removes the menu; the scope keeps the menu alive until this
    // method returns.
    RetainScope keep(this);
    if (_selectedItem != nullptr) {
        _selectedItem->unselected();
        // Unselected before activate, so the item is back in its normal state when its callback
        // runs.
        _selectedItem->activate();
    }
    _state = State::WAITING;
    _selectedWithCamera = nullptr;
}

void Menu::onTouchCancelled(Touch*, Event*)
{
    RetainScope keep(this);
    if (_selectedItem != nullptr) {
        _selectedItem->unselected();
    }
    _state = State::WAITING;
}

MenuItem* Menu::getItemForTouch(Touch* touch, const Camera* camera)
{
    const Vec2 location = touch->getLocation();
    // Children are tested in _children order, and the first hit wins; non-items, hidden items and
    // disabled items are skipped.
    for (Node* child : _children) {
        auto* item = dynamic_cast<MenuItem*>(child);
        if (item == nullptr || !item->isVisible() || !item->isEnabled()) {
            continue;
        }
        const Size& size = item->getContentSize();
        // The item's own rectangle from (0,0) to its content size, tested against the touch point
        // through the item's world-to-node transform and the given camera.
        const Rect rect(0.0f, 0.0f, size.width, size.height);
        if (isScreenPointInRect(location, camera, item->getWorldToNodeTransform(), rect, nullptr)) {
            return item;
        }
    }
    return nullptr;
}

// ----- alignment -----

void Menu::alignItemsVertically()
{
    alignItemsVerticallyWithPadding(5.0f);
}

void Menu::alignItemsVerticallyWithPadding(float padding)
{
    if (_children.empty()) {
        return;
    }
    // Starting at -padding cancels the padding added after the last child: for heights 40 and 60
    // with padding 5, height = 105.
    float height = -padding;
    for (Node* child : _children) {
        height += child->getContentSize().height * child->getScaleY() + padding;
    }
    // Items go from the top down: with the figures above, the first is centred at 52.5 - 20 = 32.5
    // and the second at 7.5 - 30 = -22.5.
    float y = height / 2.0f;
    for (Node* child : _children) {
        const float h = child->getContentSize().height * child->getScaleY();
        child->setPosition(0.0f, y - h / 2.0f);
        y -= h + padding;
    }
}

void Menu::alignItemsHorizontally()
{
    alignItemsHorizontallyWithPadding(5.0f);
}

void Menu::alignItemsHorizontallyWithPadding(float padding)
{
    if (_children.empty()) {
        return;
    }
    float width = -padding;
    for (Node* child : _children) {
        width += child->getContentSize().width * child->getScaleX() + padding;
    }
    // Widths 100 and 50 with padding 5 give a width of 155, so the centres are at -27.5 and 52.5.
    float x = -width / 2.0f;
    for (Node* child : _children) {
        const float w = child->getContentSize().width * child->getScaleX();
        child->setPosition(x + w / 2.0f, 0.0f);
        x += w + padding;
    }
}

void Menu::alignItemsInColumns(int columns, ...)
{
    va_list args;
    va_start(args, columns);
    // The counts are row lengths: (3, 2, 0) puts three items in the first row and two in the
    // second.
    const ValueVector rows = countsUpToZero(columns, args);
    va_end(args);
    alignItemsInColumnsWithArray(rows);
}

void Menu::alignItemsInColumnsWithArray(const ValueVector& rows)
{
    // The first pass sums the rows: each one adds its tallest item plus 5, starting from -5, with
    // heights truncated to int.
    int height = -5;
    int row = 0;
    int rowHeight = 0;
    int columnsOccupied = 0;
    int rowColumns = 0;
    for (Node* child : _children) {
        rowColumns = countAt(rows, row);
        rowHeight = static_cast<int>(maxIgnoringNaN(static_cast<float>(rowHeight), child->getContentSize().height));
        ++columnsOccupied;
        // A row closes once its count is reached.
        if (columnsOccupied >= rowColumns) {
            height += rowHeight + 5;
            columnsOccupied = 0;
            rowHeight = 0;
            ++row;
        }
    }

    const Size size = getContentSize();
    row = 0;
    rowHeight = 0;
    rowColumns = 0;
    float w = 0.0f;
    float x = 0.0f;
    // Integer division: a total height of 105 starts y at 52.
    float y = static_cast<float>(height / 2);
    for (Node* child : _children) {
        if (rowColumns == 0) {
            rowColumns = countAt(rows, row);
            // A row of n items spaces the width into n + 1 equal gaps: for width 480 and 3 items,
            // x runs 120, 240, 360, placed at -120, 0 and 120.
            w = size.width / static_cast<float>(rowColumns + 1);
            x = w;
        }
        const float childHeight = child->getContentSize().height;
        rowHeight = static_cast<int>(maxIgnoringNaN(static_cast<float>(rowHeight), childHeight));
        // Each item is placed half its own height below the current row line y.
        child->setPosition(x - size.width / 2.0f, y - childHeight / 2.0f);
        x += w;
        ++columnsOccupied;
        if (columnsOccupied >= rowColumns) {
            y -= static_cast<float>(rowHeight + 5);
            columnsOccupied = 0;
            rowColumns = 0;
            rowHeight = 0;
            ++row;
        }
    }
}

void Menu::alignItemsInRows(int rows, ...)
{
    va_list args;
    va_start(args, rows);
    const ValueVector columns = countsUpToZero(rows, args);
    va_end(args);
    alignItemsInRowsWithArray(columns);
}

void Menu::alignItemsInRowsWithArray(const ValueVector& columns)
{
    std::vector<int> columnWidths;
    std::vector<int> columnHeights;
    // The counts here are column lengths; the first pass records each column's widest item and its
    // total height, starting from -10 and -5.
    int width = -10;
    int columnHeight = -5;
    int column = 0;
    int columnWidth = 0;
    int rowsOccupied = 0;
    int columnRows = 0;
    for (Node* child : _children) {
        columnRows = countAt(columns, column);
        columnWidth = static_cast<int>(maxIgnoringNaN(static_cast<float>(columnWidth), child->getContentSize().width));
        columnHeight += static_cast<int>(child->getContentSize().height + 5.0f);
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            columnWidths.push_back(columnWidth);
            columnHeights.push_back(columnHeight);
            width += columnWidth + 10;
            rowsOccupied = 0;
            columnWidth = 0;
            columnHeight = -5;
            ++column;
        }
    }

    // A column that the counts left short was never closed by the first pass; it keeps the figures it reached.
    const int unfinishedWidth = columnWidth;
    const int unfinishedHeight = columnHeight;
    // Past the recorded columns it falls back to the unfinished column's figures.
    auto figureAt = [](const std::vector<int>& figures, int n, int unfinished) {
        return static_cast<size_t>(n) < figures.size() ? figures[static_cast<size_t>(n)] : unfinished;
    };

    const Size size = getContentSize();
    column = 0;
    columnWidth = 0;
    columnRows = 0;
    // Integer division, then the columns run left to right from -width/2.
    float x = static_cast<float>(-width / 2);
    float y = 0.0f;
    for (Node* child : _children) {
        if (columnRows == 0) {
            columnRows = countAt(columns, column);
            // Each column starts at its recorded height; y then drops by each item's height plus
            // 10.
            y = static_cast<float>(figureAt(columnHeights, column, unfinishedHeight));
        }
        const int halfWidth = figureAt(columnWidths, column, unfinishedWidth) / 2;
        child->setPosition(x + static_cast<float>(halfWidth), y - size.height / 2.0f);
        columnWidth = static_cast<int>(maxIgnoringNaN(static_cast<float>(columnWidth), child->getContentSize().width));
        ++rowsOccupied;
        if (rowsOccupied >= columnRows) {
            // Moves right by the widest item seen in this column, plus 5.
            x += static_cast<float>(columnWidth + 5);
            rowsOccupied = 0;
            columnRows = 0;
            columnWidth = 0;
            ++column;
        }
        y -= child->getContentSize().height + 10.0f;
    }
}

} // namespace engine
