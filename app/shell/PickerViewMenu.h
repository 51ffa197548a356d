// A pop-up of one or more wheels of text rows that snap under a selection band; the owner learns the rows when it
// closes.
#pragma once

#include "app/shell/MenuLayer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class DrawNode;
namespace ui {
class ScrollView;
}
} // namespace engine

class PickerViewMenu;

class PickerViewDataSource
{
public:
    virtual uint32_t numberOfColumns() = 0;
    virtual uint32_t numberOfRows(uint32_t column) = 0;
    virtual std::string titleForRow(uint32_t column, uint32_t row) = 0;

protected:
    ~PickerViewDataSource() = default;
};

class PickerViewDelegate
{
public:
    virtual void didChangeSelection(PickerViewMenu* picker) = 0;

protected:
    ~PickerViewDelegate() = default;
};

class PickerViewMenu : public MenuLayer
{
public:
    struct ColumnState
    {
        bool touching = false;
        bool moved = false;
        bool containerMoved = false;
        bool settled = false;
        uint64_t lastActivityMs = 0;
    };

    static PickerViewMenu* create();
    ~PickerViewMenu() override;

    bool init() override;
    void onExit() override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;
    using MenuLayer::visit;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;

    void setDataSource(PickerViewDataSource* dataSource) { _dataSource = dataSource; }
    void setDelegate(PickerViewDelegate* delegate) { _delegate = delegate; }
    PickerViewDelegate* getDelegate() const { return _delegate; }
    void reloadData();
    void selectRows(const std::vector<uint32_t>& rows);
    std::vector<uint32_t> getSelectedRows() const { return _selectedRows; }
    void removeColumns();
    void scrollColumnToRow(uint32_t column, uint32_t row, bool animated);

    float getRowHeight() const { return 1.5f * _fontSize; }
    float getRowGap() const { return 3.0f; }
    float getRowPitch() const { return getRowHeight() + getRowGap(); }
    float getWheelHeight() const { return static_cast<float>(_visibleRowCount) * (3.0f + 1.5f * _fontSize); }

    // The row of n nearest the band when the column's inner container stands at height y, for a pitch p.
    static uint32_t nearestRow(float y, uint32_t n, float pitch);
    // The inner container height at which row r of n sits in the band.
    static float alignedHeight(uint32_t r, uint32_t n, float pitch);

    void onColumnTouch(engine::Ref* sender, int32_t phase, const engine::Vec2& touchEnd);
    void onColumnScroll(engine::Ref* sender, int32_t eventType);

    // The wall clock in milliseconds; tests give their own.
    void setClock(std::function<uint64_t()> clock) { _clock = std::move(clock); }
    // How long a released column stays idle before it snaps to the nearest row, in milliseconds (2 by default).
    void setSnapDelay(uint64_t milliseconds) { _snapDelayMs = milliseconds; }
    uint64_t getSnapDelay() const { return _snapDelayMs; }

    const std::vector<engine::ui::ScrollView*>& getColumns() const { return _columns; }
    const std::vector<ColumnState>& getColumnStates() const { return _columnStates; }
    engine::DrawNode* getHighlight() const { return _highlight; }
    engine::ui::Layout* getFrameRow() const { return _frameRow; }

private:
    uint64_t now() const;
    uint32_t rowCount(uint32_t column) const;
    void storeRow(uint32_t column, uint32_t row);
    void snapColumn(uint32_t column);

    uint32_t _columnCount = 0;
    engine::ui::Layout* _frameRow = nullptr;
    engine::DrawNode* _highlight = nullptr;
    bool _resetSelection = true;
    int32_t _visibleRowCount = 5;
    std::vector<std::vector<std::string>> _titles;
    std::vector<engine::ui::ScrollView*> _columns;
    std::vector<uint32_t> _selectedRows;
    std::vector<ColumnState> _columnStates;
    std::vector<uint32_t> _rowCounts;
    PickerViewDataSource* _dataSource = nullptr;
    PickerViewDelegate* _delegate = nullptr;
    std::function<uint64_t()> _clock;
    uint64_t _snapDelayMs = 2;
};
