// The demo generator menu: which device generation the built-in demo imitates, and for each of its two
// generators the waveform, amplitude, frequency, DC offset and duty cycle, plus the phase between two sine waves.
// Every value is chosen in a picker this menu feeds.
#pragma once

#include "app/menus/UnitValuePicker.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include "engine/ui/Widget.h"

#include <array>
#include <cstdint>
#include <string>

class DemoMenu : public MenuLayer, public PickerViewDataSource, public PickerViewDelegate
{
public:
    using Phase = engine::ui::Widget::TouchEventType;

    // The rows, top to bottom; every row but the separators has a label and a button.
    enum RowId : int32_t
    {
        HardwareRow,
        SeparatorAboveA,
        WaveformARow,
        AmplitudeARow,
        FrequencyARow,
        OffsetARow,
        DutyCycleARow,
        SeparatorAboveB,
        WaveformBRow,
        AmplitudeBRow,
        FrequencyBRow,
        OffsetBRow,
        DutyCycleBRow,
        SeparatorAbovePhase,
        PhaseRow,
        RowCount
    };

    // What the open picker edits.
    enum PickerType : int32_t
    {
        NoPicker = 0,
        HardwarePicker = 1,
        WaveformPicker = 2,
        AmplitudePicker = 3,
        FrequencyPicker = 4,
        OffsetPicker = 5,
        DutyCyclePicker = 6,
        PhasePicker = 7
    };

    static DemoMenu* create();

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void updateMenu() override;

    uint32_t numberOfColumns() override;
    uint32_t numberOfRows(uint32_t column) override;
    std::string titleForRow(uint32_t column, uint32_t row) override;
    void didChangeSelection(PickerViewMenu* picker) override;

    // The touch callback of the button of a row; only the end of a touch acts.
    void buttonAction(RowId row, Phase phase);

    uint8_t getDemoGeneration() const;
    void setDemoGeneration(uint8_t generation);
    uint8_t getWaveform(int32_t generator) const;
    void setWaveform(int32_t generator, uint8_t waveform);
    float getAmplitude(int32_t generator) const;
    void setAmplitude(int32_t generator, float amplitude);
    float getFrequency(int32_t generator) const;
    void setFrequency(int32_t generator, float frequency);
    float getOffset(int32_t generator) const;
    void setOffset(int32_t generator, float offset);
    float getDutyCycle(int32_t generator) const;
    // Clamped to 0..1.
    void setDutyCycle(int32_t generator, float dutyCycle);
    uint8_t getPhase() const;
    void setPhase(uint8_t phase);

    static std::string getModelTitle(uint8_t generation);
    static std::string getWaveformTitle(uint8_t waveform);
    static std::string getPhaseTitle(uint8_t phase);
    static uint32_t generationToRow(uint8_t generation);
    static uint8_t rowToGeneration(uint32_t row);
    static uint32_t waveformToRow(uint8_t waveform);
    static uint8_t rowToWaveform(uint32_t row);
    static uint32_t phaseToRow(uint8_t phase);
    static uint8_t rowToPhase(uint32_t row);
    // The duty-cycle wheels: "+", units 0-1, tenths, hundredths.
    static UnitValuePicker::Rows dutyCycleRows(float dutyCycle);
    static float dutyCycleForRows(const std::vector<uint32_t>& rows);

    void selectAmplitudeRows(PickerViewMenu* picker, float amplitude);
    void selectFrequencyRows(PickerViewMenu* picker, float frequency);
    void selectOffsetRows(PickerViewMenu* picker, float offset);
    void selectDutyCycleRows(PickerViewMenu* picker, float dutyCycle);

    engine::ui::Button* getButton(RowId row) const { return _buttons[row]; }
    int32_t getPickerType() const { return _demoPickerType; }
    int32_t getGeneratorIndex() const { return _generatorIndex; }

private:
    void openPicker(PickerType type, int32_t generator);
    // The rows that show the current value of what the picker edits.
    std::vector<uint32_t> currentRows() const;
    void updateGenerator(int32_t generator, bool available);

    int32_t _demoPickerType = NoPicker;
    int32_t _generatorIndex = -1;
    std::array<engine::ui::Layout*, RowCount> _rows{};
    std::array<engine::ui::Text*, RowCount> _labels{};
    std::array<engine::ui::Button*, RowCount> _buttons{};
    std::array<engine::ui::ImageView*, RowCount> _separators{};
};
