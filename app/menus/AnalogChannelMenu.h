// The analog channel menu: channels A and B on and off, their probes and labels, the coupling of both, and the
// math channel with its expression, whose four buttons open pickers that this menu feeds and hears back from.
#pragma once

#include "app/shell/LabelInputMenu.h"
#include "app/shell/MenuLayer.h"
#include "app/shell/PickerViewMenu.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Ref;
namespace ui {
class Button;
class ImageView;
class Layout;
class Text;
} // namespace ui
} // namespace engine

class AnalogChannelMenu : public MenuLayer,
                          public PickerViewDataSource,
                          public PickerViewDelegate,
                          public LabelInputMenuDelegate
{
public:
    // The menu's buttons, in the order of their rows.
    enum ButtonId : int32_t {
        ChannelAOff,
        ChannelAOn,
        ProbeA1x,
        ProbeA10x,
        LabelA,
        ChannelBOff,
        ChannelBOn,
        ProbeB1x,
        ProbeB10x,
        LabelB,
        CouplingDC,
        CouplingAC,
        MathOff,
        MathOn,
        FunctionButton,
        ExpressionButton,
        SourceAButton,
        SourceBButton,
        ButtonCount
    };

    // Which math picker the menu feeds.
    enum PickerType : int32_t {
        NoPicker = 0,
        FunctionPicker = 1,
        ExpressionPicker = 2,
        SourceAPicker = 3,
        SourceBPicker = 4
    };

    // Initialised and autoreleased; null when it cannot be made.
    static AnalogChannelMenu* create();

    AnalogChannelMenu() = default;

    bool init() override;
    float getMenuWidth() override;
    void formatLayout(engine::ui::Layout* layout) override;
    void layoutMenu() override;
    void updateMenu() override;

    // Picker data source and delegate (the math pickers).
    uint32_t numberOfColumns() override;
    uint32_t numberOfRows(uint32_t column) override;
    std::string titleForRow(uint32_t column, uint32_t row) override;
    void didChangeSelection(PickerViewMenu* picker) override;

    // The label editor closes: its text goes into the channel it was opened for.
    void labelInputMenuDidFinish(LabelInputMenu* menu) override;
    // Stores the text the label editor hands back into the channel it was opened for, then forgets the target.
    void finishLabelEdit(const std::string& text);

    static std::string getChannelName(int32_t channel);
    static std::string shortenTitle(const std::string& text);
    static std::string shortenPickerTitle(const std::string& text);
    static std::string getChannelLabel(int32_t channel);
    void setChannelLabel(int32_t channel, const std::string& text);

    // The math expression's texts and codes.
    static std::string getFunctionTitle(int32_t function);
    static std::string getExpressionTitle(int32_t operation, int32_t useScalar);
    static uint8_t rowToFunction(uint32_t row);
    static uint32_t functionToRow(int32_t function);
    // The operation and useScalar a row of the expression picker stands for.
    struct Operation
    {
        uint8_t operation;
        uint8_t useScalar;
    };
    static Operation rowToOperation(uint32_t row);
    static uint32_t operationToRow(int32_t operation, int32_t useScalar);
    // Selects the four rows (sign, whole, hundredths, unit) of the constant's picker that show value.
    static void selectScalarRows(float value, PickerViewMenu* picker);

    // Accessors of the edited settings; the setters take the state lock.
    static bool isChannelAEnabled();
    static void setChannelAEnabled(bool enabled);
    static bool isChannelBEnabled();
    static void setChannelBEnabled(bool enabled);
    static uint8_t getProbeA();
    static void setProbeA(uint8_t probe);
    static uint8_t getProbeB();
    static void setProbeB(uint8_t probe);
    static uint8_t getCouplingA();
    static void setCouplingA(uint8_t coupling);
    static uint8_t getCouplingB();
    static void setCouplingB(uint8_t coupling);
    static bool isMathEnabled();
    static void setMathEnabled(bool enabled);
    static uint8_t getMathFunction();
    static void setMathFunction(uint8_t function);
    static uint8_t getMathOperation();
    static void setMathOperation(uint8_t operation);
    static uint8_t getUseScalar();
    static void setUseScalar(uint8_t useScalar);
    static uint8_t getOperandA();
    static void setOperandA(uint8_t operand);
    static uint8_t getOperandB();
    static void setOperandB(uint8_t operand);
    static float getScalar();
    static void setScalar(float scalar);

    // The touch handler of every button of the menu: acts on the ended phase only.
    void onButtonTouch(engine::Ref* sender, int32_t phase);

    engine::ui::Button* getButton(ButtonId id) const { return id < ButtonCount ? _buttons[id] : nullptr; }
    int32_t getPickerType() const { return _pickerType; }
    int32_t getLabelTarget() const { return _labelTarget; }

private:
    static constexpr int rowCount = 14;

    engine::ui::Layout* addRow();
    engine::ui::Text* addCaption(engine::ui::Layout* row, const std::string& text);
    engine::ui::Button* addButton(engine::ui::Layout* row, ButtonId id, const std::string& title);
    void addSeparator();
    void handleButton(ButtonId id);
    void switchChannel(int32_t channel, bool on);
    void pickProbe(int32_t channel, uint8_t probe);
    void pickCoupling(uint8_t coupling);
    void switchMath(bool on);
    void openLabelEditor(int32_t target);
    void openPicker(int32_t type);
    void updateChoice(ButtonId first, ButtonId second, uint8_t value, bool connected);
    std::string sourceTitle(uint32_t channel) const;

    engine::ui::Layout* _rows[rowCount] = {};
    engine::ui::Button* _buttons[ButtonCount] = {};
    int _rowsMade = 0;
    int32_t _pickerType = NoPicker;
    int32_t _labelTarget = -1;
};
