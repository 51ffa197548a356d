// The trigger menu: AUTO or NORMAL, delay, holdoff, trigger in roll mode, and either the analog trigger (source,
// level at the probe tip, edge) or the digital pattern trigger (combination of two channel patterns with edges).
// Delay, holdoff and level are dialled in a value picker this menu feeds.
#pragma once

#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>

class TriggerMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate
{
public:
    using Phase = engine::ui::Widget::TouchEventType;

    // The buttons, in row order.
    enum ButtonId : int32_t
    {
        AutoButton,
        NormalButton,
        DelayButton,
        HoldoffButton,
        RollOffButton,
        RollOnButton,
        AnalogButton,
        DigitalButton,
        SourceAButton,
        SourceBButton,
        LevelButton,
        GroundButton,
        FallingButton,
        RisingButton,
        CombinationAButton,
        CombinationAndButton,
        CombinationOrButton,
        CombinationThenButton,
        PatternAPreviousButton,
        PatternACentreButton,
        PatternANextButton,
        PatternAFallButton,
        PatternARiseButton,
        PatternBPreviousButton,
        PatternBCentreButton,
        PatternBNextButton,
        PatternBFallButton,
        PatternBRiseButton,
        ButtonCount
    };

    // What the open value picker edits.
    enum PickerType : int32_t
    {
        NoPicker = 0,
        DelayPicker = 1,
        HoldoffPicker = 2,
        LevelPicker = 3
    };

    static TriggerMenu* create();
    ~TriggerMenu() override;

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void layoutMenu() override;
    void updateMenu() override;

    uint32_t numberOfColumns() override;
    uint32_t numberOfRows(uint32_t column) override;
    std::string titleForRow(uint32_t column, uint32_t row) override;
    void didChangeSelection(PickerViewMenu* picker) override;

    // Builds the rows of one trigger kind and removes those of the other.
    void setupAnalogOrDigitalUI(bool analog);
    // The touch callback of every button; only the end of a touch acts.
    void buttonAction(ButtonId button, Phase phase);
    void selectRowsForValue(PickerViewMenu* picker, float value);

    float getTriggerDelay() const;
    void setTriggerDelay(float delay);
    float getTriggerHoldoff() const;
    void setTriggerHoldoff(float holdoff);
    bool isAutoTrigger() const;
    void setAutoTrigger(bool automatic);
    bool isAnalogTrigger() const;
    void setAnalogTrigger(bool analog);
    bool isTriggerInRollMode() const;
    void setTriggerInRollMode(bool inRollMode);
    uint8_t getTriggerSource() const;
    void setTriggerSource(uint8_t source);
    // The level at the channel input (before the probe factor); 0 for a source above 1.
    float getTriggerLevel() const;
    void setTriggerLevel(float level);
    bool isRisingEdge() const;
    void setRisingEdge(bool rising);
    // 10 for a 10x probe on the source channel (the copy of the current mode), else 1.
    float getProbeFactor() const;
    uint8_t getDigitalCombination() const;
    void setDigitalCombination(uint8_t combination);
    uint8_t getDigitalChannelA() const;
    void setDigitalChannelA(uint8_t channel);
    uint8_t getDigitalChannelB() const;
    void setDigitalChannelB(uint8_t channel);
    bool isDigitalRisingA() const;
    void setDigitalRisingA(bool rising);
    bool isDigitalRisingB() const;
    void setDigitalRisingB(bool rising);

    engine::ui::Button* getButton(ButtonId button) const { return _buttons[button]; }
    int32_t getPickerType() const { return _triggerPickerType; }
    uint8_t getPatternChannelA() const { return _patternChannelA; }
    uint8_t getPatternChannelB() const { return _patternChannelB; }

private:
    enum RowId : int32_t
    {
        ModeRow,
        DelayRow,
        HoldoffRow,
        RollRow,
        TypeRow,
        SeparatorRow,
        SourceRow,
        LevelRow,
        EdgeRow,
        CombinationRow,
        PatternARow,
        PatternBRow,
        RowCount
    };
    enum LabelId : int32_t
    {
        DelayLabel,
        HoldoffLabel,
        RollLabel,
        TypeLabel,
        SourceLabel,
        LevelLabel,
        LabelCount
    };

    engine::ui::Layout* addRow(RowId row);
    void addLabel(RowId row, LabelId label, const char* text);
    void addButton(RowId row, ButtonId button, const char* title);
    void removeRows(RowId first, RowId last, ButtonId firstButton, ButtonId lastButton);
    void openValuePicker(PickerType type);
    void pressPattern(bool patternB, int32_t step);
    void updatePatternRow(bool patternB);
    void releaseAll();

    int32_t _triggerPickerType = NoPicker;
    uint8_t _patternChannelA = 0;
    uint8_t _patternChannelB = 0;
    std::array<engine::ui::Layout*, RowCount> _rows{};
    std::array<engine::ui::Text*, LabelCount> _labels{};
    std::array<engine::ui::Button*, ButtonCount> _buttons{};
    engine::ui::ImageView* _separator = nullptr;
};
