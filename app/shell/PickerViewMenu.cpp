/*
 * Shows a picker of one or more vertically scrolling wheels whose rows come from a data source.
 * formatLayout rebuilds everything at layout time: it reads each column's row count and titles,
 * fills a frame row of edge and wheel images inside the content, redraws a highlight band, and
 * places one ScrollView per column as a direct child above them. Touch and scroll callbacks record
 * per-column state in _columnStates. visit uses that state to snap a column that has come to rest
 * onto its nearest row after _snapDelayMs, storing the choice in _selectedRows. onExit snaps every
 * column, then tells the delegate the selection changed.
 */
#include "app/shell/PickerViewMenu.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"

#include "engine/base/Director.h"
#include "engine/scene/DrawNode.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <new>

using engine::Size;
using engine::Vec2;
using engine::ui::ScrollView;
using engine::ui::Widget;

namespace {

// Builds one stretchable frame piece at the wheel height, keeping the image's own width; z-order
// 10 puts it under the highlight band (20) and the columns (30).
engine::ui::ImageView* frameImage(const char* file, float height)
{
    auto* image = engine::ui::ImageView::create(file);
    image->setLocalZOrder(10);
    image->setScale9Enabled(true);
    image->setContentSize(Size(image->getContentSize().width, height));
    return image;
}

} // namespace

// A failed init deletes the half-built picker and returns null; otherwise the result is
// autoreleased.
PickerViewMenu* PickerViewMenu::create()
{
    auto* picker = new (std::nothrow) PickerViewMenu();
    if (picker == nullptr) {
        return nullptr;
    }
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

// Drops the references taken in init and formatLayout; removeColumns also detaches each column
// from the layer.
PickerViewMenu::~PickerViewMenu()
{
    if (_frameRow != nullptr) {
        _frameRow->release();
    }
    if (_highlight != nullptr) {
        _highlight->release();
    }
    removeColumns();
}

bool PickerViewMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // The panel itself does not scroll; scrolling happens only inside the per-column views.
    setScrollEnabled(false);
    _frameRow = createRowLayout();
    _frameRow->retain();
    addToContent(_frameRow);
    // Retained here and released in the destructor; each formatLayout clears and redraws it rather
    // than recreating it.
    _highlight = engine::DrawNode::create(2.0f);
    _highlight->setLocalZOrder(20);
    _highlight->retain();
    addChild(_highlight);
    return true;
}

// When _clock is set it supplies the time, otherwise the system millisecond clock is used; visit
// compares these readings against _snapDelayMs.
uint64_t PickerViewMenu::now() const
{
    return _clock ? _clock() : static_cast<uint64_t>(currentTimeMilliseconds());
}

uint32_t PickerViewMenu::nearestRow(float y, uint32_t n, float pitch)
{
    if (n < 2) {
        return 0;
    }
    const float p = pitch;
    // The factor (n-1)/(p*n-p) reduces to 1/p, so r = ceil(y/p + n - 1.5), rounding to the nearest
    // aligned position with halfway ties going to the lower row. Example: n=5, p=20, y=-70 gives
    // ceil(0) = 0, y=-69 gives ceil(0.05) = 1. Results are clamped to 0..n-1.
    const float r = std::ceil((y + p * n - 1.5f * p) * (n - 1) / (p * n - p));
    if (r < 0.0f) {
        return 0;
    }
    if (r >= static_cast<float>(n)) {
        return n - 1;
    }
    return static_cast<uint32_t>(r);
}

// Inverse of nearestRow: the container y at which row r sits in the wheel's middle, from
// -pitch*(n-1) for row 0 up to 0 for the last row; n=5, pitch=20, row 1 gives -60.
float PickerViewMenu::alignedHeight(uint32_t r, uint32_t n, float pitch)
{
    return n < 2 ? 0.0f : pitch * r - pitch * (n - 1);
}

uint32_t PickerViewMenu::rowCount(uint32_t column) const
{
    return column < _rowCounts.size() ? _rowCounts[column] : 0;
}

// Grows the selection with zeros when a column beyond its end is written.
void PickerViewMenu::storeRow(uint32_t column, uint32_t row)
{
    if (_selectedRows.size() <= column) {
        _selectedRows.resize(column + 1, 0);
    }
    _selectedRows[column] = row;
}

// Only flags the work; the next layout pass rebuilds the columns and, because of _resetSelection,
// forgets the previous selection.
void PickerViewMenu::reloadData()
{
    setNeedsLayout();
    _resetSelection = true;
}

void PickerViewMenu::selectRows(const std::vector<uint32_t>& rows)
{
    // Before the columns exist the rows are just stored, and clearing _resetSelection keeps them
    // through the coming formatLayout, which clamps each to its column's row count.
    if (needsLayout()) {
        _resetSelection = false;
        if (_selectedRows.size() < rows.size()) {
            _selectedRows.resize(rows.size(), 0);
        }
        std::copy(rows.begin(), rows.end(), _selectedRows.begin());
        return;
    }
    for (uint32_t i = 0; i < rows.size() && i < _columnCount; ++i) {
        // Once laid out, a row is applied only when it changes and lies inside its column;
        // out-of-range rows are ignored rather than clamped.
        if (i < _selectedRows.size() && rows[i] != _selectedRows[i] && rows[i] < rowCount(i)) {
            _selectedRows[i] = rows[i];
            scrollColumnToRow(i, rows[i], true);
        }
    }
}

// Each column holds the extra reference taken in formatLayout, released here after detaching.
void PickerViewMenu::removeColumns()
{
    for (ScrollView* column : _columns) {
        column->removeFromParentAndCleanup(true);
        column->release();
    }
    _columns.clear();
}

// Half the visible width for screen layout 0, three tenths for layouts 1 and 2, a fixed 288
// otherwise.
float PickerViewMenu::getMenuWidth()
{
    const float width = engine::Director::getInstance()->getVisibleSize().width;
    switch (ScopeState::getInstance()->screenLayout.load()) {
    case 0:
        return width * 0.5f;
    case 1:
    case 2:
        return width * 0.3f;
    default:
        return 288.0f;
    }
}

void PickerViewMenu::scrollColumnToRow(uint32_t column, uint32_t row, bool animated)
{
    if (column >= _columns.size()) {
        return;
    }
    const uint32_t n = rowCount(column);
    // Out-of-range rows are clamped to the last row; marking the column settled stops visit from
    // snapping it while this scroll runs.
    if (n > 0 && row >= n) {
        row = n - 1;
    }
    if (column < _columnStates.size()) {
        _columnStates[column].settled = true;
    }
    // Row 0 maps to 0 percent and the last row to 100, matching alignedHeight and the label order;
    // row 2 of 5 gives 50.
    const float percent = n >= 2 ? static_cast<float>(row) * 100.0f / static_cast<float>(n - 1) : 0.0f;
    if (animated) {
        _columns[column]->scrollToPercentVertical(percent, 0.5f, true);
    } else {
        _columns[column]->jumpToPercentVertical(percent);
    }
}

void PickerViewMenu::formatLayout(engine::ui::Layout* layout)
{
    // 1. Start again from nothing.
    _frameRow->removeAllChildren();
    _columnCount = 0;
    _titles.clear();
    // Selections survive a rebuild unless reloadData asked for a reset.
    if (_resetSelection) {
        _selectedRows.clear();
    }
    removeColumns();
    _columnStates.clear();
    _rowCounts.clear();

    // 2. Ask the data source.
    if (_dataSource != nullptr) {
        _columnCount = _dataSource->numberOfColumns();
        _selectedRows.resize(_columnCount, 0);
        for (uint32_t i = 0; i < _columnCount; ++i) {
            const uint32_t rows = _dataSource->numberOfRows(i);
            std::vector<std::string> titles;
            titles.reserve(rows);
            for (uint32_t j = 0; j < rows; ++j) {
                titles.push_back(_dataSource->titleForRow(i, j));
            }
            _titles.push_back(std::move(titles));
            _rowCounts.push_back(rows);
            _columnStates.push_back(ColumnState{});
            // Clamps a kept selection to the new row count; an empty column selects 0.
            _selectedRows[i] = rows == 0 ? 0 : std::min(_selectedRows[i], rows - 1);
        }
    }
    // At least one wheel is framed even without a data source, which also keeps the width division
    // below from dividing by zero.
    const uint32_t n = std::max<uint32_t>(_columnCount, 1);
    const float f = _fontSize;
    const float wheel = getWheelHeight();
    const float p = getRowPitch();

    // 4. The frame: edges around a wheel per column, middle edges between them.
    auto* left = frameImage("left-edge.png", wheel);
    // This middle piece is only measured for widths and is never added to the row.
    auto* middle = frameImage("middle-edge.png", wheel);
    auto* right = frameImage("right-edge.png", wheel);
    _frameRow->addChild(left);
    for (uint32_t i = 0; i < n; ++i) {
        _frameRow->addChild(frameImage("wheel.png", wheel));
        if (i + 1 < n) {
            _frameRow->addChild(frameImage("middle-edge.png", wheel));
        }
    }
    _frameRow->addChild(right);

    // 5.
    _highlight->clear();
    // The band drawn after this is 1.5 font sizes tall, centred on the wheel height above the
    // bottom margin.
    MenuLayer::formatLayout(layout);

    // 6.
    const float panelWidth = getContentSize().width;
    // Splits the width left after both margins, both outer edges and n-1 middle edges evenly;
    // panel 300, margins 10, edges 8, middle 4 and n=3 give (300-20-16-8)/3, about 85.3.
    const float columnWidth = (panelWidth - _margin.left - _margin.right - left->getContentSize().width -
                               right->getContentSize().width - (n - 1) * middle->getContentSize().width) /
                              static_cast<float>(n);

    // 7.
    if (layout == _frameRow) {
        int index = 0;
        for (engine::Node* child : _frameRow->getChildren()) {
            auto* widget = dynamic_cast<Widget*>(child);
            auto* parameter =
                widget != nullptr ? dynamic_cast<engine::ui::LinearLayoutParameter*>(widget->getLayoutParameter())
                                  : nullptr;
            if (parameter != nullptr) {
                parameter->setMargin(engine::ui::Margin());
                if (auto* image = dynamic_cast<engine::ui::ImageView*>(widget)) {
                    image->setScale9Enabled(true);
                }
                // Children alternate edge, wheel, edge, so odd indices are the wheels and take the
                // column width; with two columns these are indices 1 and 3.
                if (index % 2 == 1) {
                    widget->setContentSize(Size(columnWidth, widget->getContentSize().height));
                }
            }
            ++index;
        }
    }

    // 8. The band across the middle of the wheels.
    _highlight->drawSolidRect(Vec2(_margin.left, _margin.bottom + (wheel - 1.5f * f) / 2.0f),
                              Vec2(panelWidth - _margin.right, _margin.bottom + (wheel + 1.5f * f) / 2.0f),
                              engine::Color4F(0.0f, 0.6f, 0.937f, 0.5f));

    // 9. The columns.
    float x = _margin.left + left->getContentSize().width;
    // Each column starts right of the left edge and advances by one column plus one middle edge,
    // so it lines up over its wheel image.
    for (uint32_t i = 0; i < _columnCount; ++i) {
        _columnStates[i].settled = true;
        auto* column = ScrollView::create();
        column->setCascadeColorEnabled(true);
        column->setDirection(ScrollView::Direction::VERTICAL);
        column->setPosition(Vec2(x, _margin.bottom));
        column->setContentSize(Size(columnWidth, wheel));
        column->setBounceEnabled(true);
        column->setScrollBarEnabled(false);
        // The tag is the column index the touch and scroll handlers use to find its state.
        column->setTag(static_cast<int>(i));
        column->setLocalZOrder(30);
        column->setClippingType(engine::ui::Layout::ClippingType::SCISSOR);
        column->addTouchEventListener([this, column](engine::Ref* sender, Widget::TouchEventType type) {
            onColumnTouch(sender, static_cast<int32_t>(type), column->getTouchEndPosition());
        });
        column->addEventListener([this](engine::Ref* sender, ScrollView::EventType type) {
            onColumnScroll(sender, static_cast<int32_t>(type));
        });
        const auto& titles = _titles[i];
        const float m = static_cast<float>(titles.size());
        for (size_t k = 1; k <= titles.size(); ++k) {
            auto* label = createBoldLabel(titles[k - 1], f);
            label->setAnchorPoint(Vec2(0.5f, 0.5f));
            // Row k-1 sits k-1 pitches below the top label, which is half a wheel below the top of
            // the inner container, so aligning a row puts its label at the wheel's middle.
            label->setPosition(Vec2(columnWidth / 2.0f, wheel / 2.0f + m * p - static_cast<float>(k) * p));
            label->setTag(static_cast<int>(k - 1));
            column->addChild(label);
        }
        // Leaves half a wheel above the first label and below the last so both ends can reach the
        // centre.
        column->setInnerContainerSize(Size(columnWidth, m * p - p + wheel));
        column->retain();
        addChild(column);
        _columns.push_back(column);
        // A kept selection is shown at once, without animation.
        if (_selectedRows[i] != 0) {
            scrollColumnToRow(i, _selectedRows[i], false);
        }
        // Left unsettled, so visit snaps the column and stores its row once the snap delay has
        // passed.
        _columnStates[i].settled = false;
        x += middle->getContentSize().width + columnWidth;
    }

    // 10.
    _resetSelection = false;
    // Titles are needed only while building labels.
    _titles.clear();
}

void PickerViewMenu::onColumnTouch(engine::Ref* sender, int32_t phase, const Vec2& touchEnd)
{
    auto* column = dynamic_cast<ScrollView*>(sender);
    if (column == nullptr) {
        return;
    }
    const int tag = column->getTag();
    // A callback from a column that is no longer the one at its index is ignored.
    if (tag < 0 || static_cast<size_t>(tag) >= _columns.size() || _columns[tag] != column) {
        return;
    }
    const uint32_t i = static_cast<uint32_t>(tag);
    ColumnState& state = _columnStates[i];
    switch (static_cast<Widget::TouchEventType>(phase)) {
    // A press keeps the column settled while held; a drag clears settled so snapping resumes after
    // release.
    case Widget::TouchEventType::BEGAN:
        state.touching = true;
        state.moved = false;
        state.settled = true;
        break;
    case Widget::TouchEventType::MOVED:
        state.touching = true;
        state.moved = true;
        state.settled = false;
        break;
    case Widget::TouchEventType::ENDED: {
        state.touching = false;
        // After a drag the snap is left to visit; a plain tap instead selects the row under the
        // finger.
        if (state.moved) {
            break;
        }
        const uint32_t n = rowCount(i);
        uint32_t row = 0;
        if (n > 0) {
            const Vec2 t = column->convertToNodeSpace(touchEnd);
            const float y = column->getInnerContainerPosition().y;
            // Turns the tap into the container y that would centre the tapped label, which is that
            // row's alignedHeight, then rounds it to a row.
            row = nearestRow(y + getWheelHeight() / 2.0f - t.y, n, getRowPitch());
        }
        scrollColumnToRow(i, row, true);
        storeRow(i, row);
        break;
    }
    case Widget::TouchEventType::CANCELLED:
        state.touching = false;
        break;
    }
}

void PickerViewMenu::onColumnScroll(engine::Ref* sender, int32_t eventType)
{
    auto* column = dynamic_cast<ScrollView*>(sender);
    if (column == nullptr) {
        return;
    }
    const int tag = column->getTag();
    if (tag < 0 || static_cast<size_t>(tag) >= _columnStates.size()) {
        return;
    }
    // Only the latest event counts: anything other than CONTAINER_MOVED clears the flag.
    _columnStates[tag].containerMoved = eventType == static_cast<int32_t>(ScrollView::EventType::CONTAINER_MOVED);
}

// Stores the nearest row in every case but scrolls only when the container is off that row's exact
// position.
void PickerViewMenu::snapColumn(uint32_t column)
{
    const uint32_t n = rowCount(column);
    const float p = getRowPitch();
    const float y = _columns[column]->getInnerContainerPosition().y;
    const uint32_t row = nearestRow(y, n, p);
    if (y != alignedHeight(row, n, p)) {
        scrollColumnToRow(column, row, true);
    }
    storeRow(column, row);
}

void PickerViewMenu::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    const uint64_t time = now();
    for (uint32_t i = 0; i < _columns.size() && i < _columnStates.size(); ++i) {
        ColumnState& state = _columnStates[i];
        // A touched column refreshes its activity time; a settled one is skipped; a column still
        // reporting container movement just consumes that report, putting off the snap; otherwise
        // it snaps once _snapDelayMs has passed since the last touch or snap.
        if (state.touching) {
            state.lastActivityMs = time;
        } else if (state.settled) {
            continue;
        } else if (state.containerMoved) {
            state.containerMoved = false;
        } else if (time - state.lastActivityMs >= _snapDelayMs) {
            snapColumn(i);
            state.lastActivityMs = time;
        }
    }
    MenuLayer::visit(renderer, parentTransform, parentFlags);
}

void PickerViewMenu::onExit()
{
    // Snapping first records each column's final row, so the delegate sees the current selection.
    for (uint32_t i = 0; i < _columns.size(); ++i) {
        snapColumn(i);
    }
    if (_delegate != nullptr) {
        _delegate->didChangeSelection(this);
    }
    MenuLayer::onExit();
}
