// The measurement menu: the six measurement slots of the scope screen, each a kind (or none) on channel A or B,
// chosen in pickers that this menu feeds and hears back from.
#pragma once

#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include <cstdint>
#include <string>

namespace engine {
class Ref;
namespace ui {
class Button;
class Layout;
} // namespace ui
} // namespace engine

class MeasureMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate
{
public:
    static constexpr int32_t slotCount = 6;
    // Rows of the kind picker: "None" and the thirty kinds.
    static constexpr uint32_t kindRowCount = 31;

    // Initialised and autoreleased; null when it cannot be made.
    static MeasureMenu* create();

    MeasureMenu() = default;

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void layoutMenu() override;
    void updateMenu() override;

    uint32_t numberOfColumns() override;
    uint32_t numberOfRows(uint32_t column) override;
    std::string titleForRow(uint32_t column, uint32_t row) override;
    void didChangeSelection(PickerViewMenu* picker) override;

    // "None" for -1, the kind's name for 0-29, "????" otherwise.
    static std::string getMeasurementName(int32_t kind);
    // The kind a picker row stands for (-1 for row 0 and rows past the list), and the row that lists a kind.
    static int32_t rowToKind(uint32_t row);
    static uint32_t kindToRow(int32_t kind);
    static std::string getChannelName(int32_t channel);
    static std::string shortenTitle(const std::string& text);
    static std::string shortenPickerTitle(const std::string& text);
    static int32_t getSlotKind(int32_t slot);
    static void setSlotKind(int32_t slot, int32_t kind);
    static uint8_t getSlotChannel(int32_t slot);
    static void setSlotChannel(int32_t slot, uint8_t channel);

    // The touch handler of every button of the menu: acts on the ended phase only.
    void onButtonTouch(engine::Ref* sender, int32_t phase);

    engine::ui::Button* getKindButton(int32_t slot) const;
    engine::ui::Button* getChannelButton(int32_t slot) const;
    int32_t getPickerTarget() const { return _pickerTarget; }

private:
    struct SlotRow
    {
        engine::ui::Layout* row = nullptr;
        engine::ui::Button* kind = nullptr;
        engine::ui::Button* channel = nullptr;
    };

    void openPicker(int32_t target);

    // 0 nothing, 1-6 the kind of slot 1-6, 7-12 the channel of slot 1-6.
    int32_t _pickerTarget = 0;
    SlotRow _slots[slotCount];
};
