/*
 * The menu for analog channels A and B (on or off, probe, label), the coupling both share, and the
 * math channel. init builds the rows in the order of Row, and formatLayout finds a row's place in
 * _rows to size its widgets; updateMenu redraws every button's look and title from ScopeState. A
 * touch goes through onButtonTouch and handleButton to a function that writes the settings under
 * stateMutex, then asks for a redraw. The math pickers share one data source: openPicker sets
 * _pickerType, which the row, title and selection callbacks read afterwards.
 */
#include "app/menus/AnalogChannelMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuTexts.h"
#include "app/menus/UnitValuePicker.h"
#include "app/shell/MenuController.h"

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <new>

using engine::Size;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

using StateLock = PollingLockGuard<std::mutex>;

// The rows of the menu, top to bottom.
enum Row : int {
    // The order must match the order of addRow calls in init, since formatLayout turns a row's
    // place in _rows into one of these values.
    RowChannelA,
    RowProbeA,
    RowLabelA,
    RowSeparatorA,
    RowChannelB,
    RowProbeB,
    RowLabelB,
    RowSeparatorB,
    RowCoupling,
    RowSeparatorCoupling,
    RowMath,
    RowExpression,
    RowSourceA,
    RowSourceB,
};

ScopeState* state()
{
    return ScopeState::getInstance();
}

AnalogChannelSettings& channelSettings(int32_t channel)
{
    // 0 picks channel A; any other value picks channel B.
    return channel == 0 ? state()->channelA : state()->channelB;
}

// The copy of probe and coupling that the current mode uses: 1 with a device connected, 0 with the demo device.
int currentCopy()
{
    // Probe and coupling are stored as two-entry arrays indexed by this value.
    return state()->connected.load() != 0 ? 1 : 0;
}

// Writes a probe or coupling value the way the menu allows it: the device copy when connected; in demo mode only
// the value 0 (1x, DC), into the demo copy.
void writeCurrentCopy(uint8_t (&copies)[2], uint8_t value)
{
    // In demo mode a request for 10x or AC returns here without writing. The redraw the caller
    // asks for then shows the stored choice again.
    const int copy = currentCopy();
    if (copy == 0 && value != 0) {
        return;
    }
    StateLock lock(state()->stateMutex);
    copies[copy] = value;
}

float measuredWidth(const std::string& text, float fontSize)
{
    // Builds a label only to read its width; the label is not added to this menu.
    return MenuLayer::createBoldLabel(text, fontSize)->getContentSize().width;
}

// Picker rows, in picker order. rowToFunction and functionToRow convert between these rows and the
// stored function codes.
const char* const functionRowTitles[4] = {"1", "FFT", "\u222B", "\u2202/\u2202t"};
// Row 0 is A alone, rows 1 to 4 combine A with B, and rows 5 to 8 combine A with a scalar, as
// rowToOperation expects.
const char* const expressionRowTitles[9] = {"A",          "A + B",      "A - B",      "A x B",     "A / B",
                                            "A + scalar", "A - scalar", "A x scalar", "A / scalar"};
// Indexed by the stored operator minus 1, so operators 1 to 4 map to entries 0 to 3.
const char* const operatorTexts[4] = {" + ", " - ", " x ", " / "};

} // namespace

AnalogChannelMenu* AnalogChannelMenu::create()
{
    auto* menu = new (std::nothrow) AnalogChannelMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

Layout* AnalogChannelMenu::addRow()
{
    Layout* row = keep(createRowLayout());
    // _rowsMade gives each row the next slot in _rows, and formatLayout reads a row's kind from
    // that slot.
    _rows[_rowsMade++] = row;
    addToContent(row);
    return row;
}

engine::ui::Text* AnalogChannelMenu::addCaption(Layout* row, const std::string& text)
{
    engine::ui::Text* caption = keep(createBoldLabel(text, _fontSize));
    row->addChild(caption);
    return caption;
}

Button* AnalogChannelMenu::addButton(Layout* row, ButtonId id, const std::string& title)
{
    Button* button = keep(createButton(title, _fontSize));
    // Stored by id so onButtonTouch can find a button's id by comparing the sender against this
    // array.
    _buttons[id] = button;
    button->addTouchEventListener([this](engine::Ref* sender, Widget::TouchEventType type) {
        onButtonTouch(sender, static_cast<int32_t>(type));
    });
    row->addChild(button);
    return button;
}

void AnalogChannelMenu::addSeparator()
{
    Layout* row = addRow();
    // The row has already been added by this point, so a failed image still takes up a place and
    // later rows keep the indices Row gives them.
    engine::ui::ImageView* image = keep(menus::createSeparator());
    if (image == nullptr) {
        return;
    }
    row->addChild(image);
}

bool AnalogChannelMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // Each addRow here stands for the next value of Row; adding, dropping or reordering a row
    // means changing Row to match.
    Layout* row = addRow();
    addCaption(row, "CH A: ");
    addButton(row, ChannelAOff, "OFF");
    addButton(row, ChannelAOn, "ON");
    row = addRow();
    addCaption(row, "PROBE: ");
    addButton(row, ProbeA1x, "1x");
    addButton(row, ProbeA10x, "10x");
    row = addRow();
    addCaption(row, "LABEL: ");
    addButton(row, LabelA, "");
    addSeparator();

    row = addRow();
    addCaption(row, "CH B: ");
    addButton(row, ChannelBOff, "OFF");
    addButton(row, ChannelBOn, "ON");
    row = addRow();
    addCaption(row, "PROBE: ");
    addButton(row, ProbeB1x, "1x");
    addButton(row, ProbeB10x, "10x");
    row = addRow();
    addCaption(row, "LABEL: ");
    addButton(row, LabelB, "");
    addSeparator();

    row = addRow();
    addCaption(row, "COUPLING: ");
    addButton(row, CouplingDC, "DC");
    addButton(row, CouplingAC, "AC");
    addSeparator();

    row = addRow();
    addCaption(row, "MATH: ");
    addButton(row, MathOff, "OFF");
    addButton(row, MathOn, "ON");
    row = addRow();
    // formatLayout relies on this order: widget 0 is the function button, 1 and 3 are the
    // brackets, and 2 is the expression button.
    addButton(row, FunctionButton, "FFT");
    addCaption(row, "(");
    addButton(row, ExpressionButton, "A + scalar");
    addCaption(row, ")");
    row = addRow();
    addCaption(row, "SOURCE A: ");
    addButton(row, SourceAButton, "OFF");
    row = addRow();
    addCaption(row, "SOURCE B: ");
    addButton(row, SourceBButton, "OFF");
    return true;
}

float AnalogChannelMenu::getMenuWidth()
{
    return menus::menuWidth(state()->screenLayout.load(), 0.5f, 0.4f, 0.3f, 288.0f);
}

void AnalogChannelMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    // Layouts that are not among the rows, such as inner ones, leave index at -1 and keep only the
    // base formatting.
    int index = -1;
    for (int i = 0; i < rowCount; ++i) {
        if (_rows[i] == layout) {
            index = i;
        }
    }
    if (index < 0) {
        return;
    }
    // The width available inside the side margins, which every row below divides among its
    // widgets.
    const float w = getContentSize().width - _margin.left - _margin.right;
    const auto& children = layout->getChildren();
    // Returns null for an index past the end or for a child that is not a Widget, and widthOf then
    // counts that child as 0 wide.
    auto widgetAt = [&children](size_t i) -> Widget* {
        return i < children.size() ? dynamic_cast<Widget*>(children.at(i)) : nullptr;
    };
    auto widthOf = [&widgetAt](size_t i) {
        Widget* widget = widgetAt(i);
        return widget != nullptr ? widget->getContentSize().width : 0.0f;
    };
    switch (index) {
    case RowChannelA:
    case RowProbeA:
    case RowChannelB:
    case RowProbeB:
    case RowCoupling:
    case RowMath: {
        // The two choice buttons split what is left after the caption and two spacings. For
        // example, with w 288, caption 80 and spacing 8, each button gets (288 - 96) / 2 = 96.
        const float button = (w - (2.0f * _itemSpacing + widthOf(0))) * 0.5f;
        setWidgetWidth(widgetAt(1), button);
        setWidgetWidth(widgetAt(2), button);
        break;
    }
    case RowLabelA:
    case RowLabelB:
    case RowSourceA:
    case RowSourceB:
        // The single button takes everything after the caption and one spacing.
        setWidgetWidth(widgetAt(1), w - (widthOf(0) + _itemSpacing));
        break;
    case RowSeparatorA:
    case RowSeparatorB:
    case RowSeparatorCoupling:
        setWidgetWidth(widgetAt(0), w);
        break;
    case RowExpression: {
        // The function button gets a fixed width, the width of this sample text. The expression
        // button gets the rest after four spacings, the function button and both brackets; both
        // brackets are counted at the width of "(".
        const float wX = measuredWidth(" XXXXX ", _fontSize);
        setWidgetWidth(widgetAt(0), wX);
        setWidgetWidth(widgetAt(2), w - (4.0f * _itemSpacing + wX + 2.0f * widthOf(1)));
        break;
    }
    default:
        break;
    }
}

void AnalogChannelMenu::layoutMenu()
{
    MenuLayer::layoutMenu();
}

void AnalogChannelMenu::updateChoice(ButtonId first, ButtonId second, uint8_t value, bool connected)
{
    // When connected, the two buttons show the stored value 0 or 1. In demo mode only the first
    // choice can be set, so the second is disabled and the first shows as chosen only when the
    // value is 0.
    if (connected) {
        setButtonSelected(_buttons[first], value == 0);
        setButtonSelected(_buttons[second], value == 1);
    } else {
        setButtonSelected(_buttons[first], value == 0);
        setButtonDisabled(_buttons[second]);
    }
}

void AnalogChannelMenu::updateMenu()
{
    MenuLayer::updateMenu();
    // ChannelAOff is the first button init creates, so while it is null no row exists yet and
    // there is nothing to redraw.
    if (_buttons[ChannelAOff] == nullptr) {
        return;
    }
    ScopeState* s = state();
    const bool connected = s->connected.load() != 0;
    // The same index that currentCopy gives, read once here so every row in this redraw uses it.
    const int copy = connected ? 1 : 0;

    setButtonSelected(_buttons[ChannelAOff], s->channelA.enabled == 0);
    setButtonSelected(_buttons[ChannelAOn], s->channelA.enabled != 0);
    updateChoice(ProbeA1x, ProbeA10x, s->channelA.probe[copy], connected);
    // An empty label shows as "CH A" or "CH B", as getChannelName decides.
    _buttons[LabelA]->setTitleText(shortenTitle(getChannelName(0)));

    setButtonSelected(_buttons[ChannelBOff], s->channelB.enabled == 0);
    setButtonSelected(_buttons[ChannelBOn], s->channelB.enabled != 0);
    updateChoice(ProbeB1x, ProbeB10x, s->channelB.probe[copy], connected);
    _buttons[LabelB]->setTitleText(shortenTitle(getChannelName(1)));

    // Both channels always share one coupling; channel A's stands for both.
    updateChoice(CouplingDC, CouplingAC, s->channelA.coupling[copy], connected);

    const MathChannelSettings& math = s->mathChannel;
    setButtonSelected(_buttons[MathOff], math.enabled == 0);
    setButtonSelected(_buttons[MathOn], math.enabled != 0);
    _buttons[FunctionButton]->setTitleText(getFunctionTitle(math.mathFunction));
    _buttons[ExpressionButton]->setTitleText(getExpressionTitle(math.mathOperator, math.useScalar));
    _buttons[SourceAButton]->setTitleText(shortenTitle(getChannelName(math.sourceA)));
    // Operator 0 means A on its own, which has no second source, so the source B button is
    // disabled. Its title is still set below.
    if (math.mathOperator != 0) {
        setButtonSelected(_buttons[SourceBButton], false);
    } else {
        setButtonDisabled(_buttons[SourceBButton]);
    }
    // In scalar mode the button shows the scalar with a V suffix instead of a channel name.
    _buttons[SourceBButton]->setTitleText(math.useScalar == 1 ? formatThreeDigits(0, math.scalar) + "V"
                                                              : shortenTitle(getChannelName(math.sourceB)));
}

void AnalogChannelMenu::onButtonTouch(engine::Ref* sender, int32_t phase)
{
    // A button drops its pressed look, which is also the chosen look, when a press slides off it: the looks are
    // shown again from the settings.
    if (phase == static_cast<int32_t>(Widget::TouchEventType::CANCELLED)) {
        setNeedsUpdate();
        return;
    }
    // Only a finished press on a button acts. Began, moved and a null sender are ignored.
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED) || sender == nullptr) {
        return;
    }
    // A sender that is not in _buttons matches no id and is ignored.
    for (int32_t id = 0; id < ButtonCount; ++id) {
        if (_buttons[id] == sender) {
            handleButton(static_cast<ButtonId>(id));
            return;
        }
    }
}

void AnalogChannelMenu::handleButton(ButtonId id)
{
    switch (id) {
    case ChannelAOff:
    case ChannelAOn:
        switchChannel(0, id == ChannelAOn);
        break;
    case ProbeA1x:
    case ProbeA10x:
        pickProbe(0, id == ProbeA10x ? 1 : 0);
        break;
    case LabelA:
        openLabelEditor(0);
        break;
    case ChannelBOff:
    case ChannelBOn:
        switchChannel(1, id == ChannelBOn);
        break;
    case ProbeB1x:
    case ProbeB10x:
        pickProbe(1, id == ProbeB10x ? 1 : 0);
        break;
    case LabelB:
        openLabelEditor(1);
        break;
    case CouplingDC:
    case CouplingAC:
        pickCoupling(id == CouplingAC ? 1 : 0);
        break;
    case MathOff:
    case MathOn:
        switchMath(id == MathOn);
        break;
    case FunctionButton:
        openPicker(FunctionPicker);
        break;
    case ExpressionButton:
        openPicker(ExpressionPicker);
        break;
    case SourceAButton:
        openPicker(SourceAPicker);
        break;
    case SourceBButton:
        openPicker(SourceBPicker);
        break;
    case ButtonCount:
        break;
    }
    // Redraws after every button, including when the write was refused, so the looks always follow
    // the stored settings.
    setNeedsUpdate();
}

void AnalogChannelMenu::switchChannel(int32_t channel, bool on)
{
    ScopeState* s = state();
    AnalogChannelSettings& settings = channelSettings(channel);
    StateLock lock(s->stateMutex);
    if (on) {
        if (settings.enabled == 0) {
            // Switching on a channel that was off also selects it. Switching on a channel that is
            // already on leaves the selection alone.
            s->common.selectedChannel = channel;
            settings.enabled = 1;
        }
    } else if (settings.enabled != 0) {
        settings.enabled = 0;
        // When the selected channel is switched off, ScopeState picks the channel to select next.
        if (s->common.selectedChannel == channel) {
            s->selectFirstVisibleChannel();
        }
    }
}

void AnalogChannelMenu::switchMath(bool on)
{
    ScopeState* s = state();
    StateLock lock(s->stateMutex);
    if (on) {
        if (s->mathChannel.enabled == 0) {
            // The same value 6 is what the off branch compares against to tell whether the math
            // channel is the selected one.
            s->common.selectedChannel = 6;
            s->mathChannel.enabled = 1;
        }
    } else if (s->mathChannel.enabled != 0) {
        s->mathChannel.enabled = 0;
        if (s->common.selectedChannel == 6) {
            s->selectFirstVisibleChannel();
        }
    }
}

void AnalogChannelMenu::pickProbe(int32_t channel, uint8_t probe)
{
    AnalogChannelSettings& settings = channelSettings(channel);
    // Compares without the lock. writeCurrentCopy takes the lock and refuses 10x in demo mode.
    if (settings.probe[currentCopy()] != probe) {
        writeCurrentCopy(settings.probe, probe);
    }
}

void AnalogChannelMenu::pickCoupling(uint8_t coupling)
{
    // Writes both channels, so A's value, which updateMenu shows, always stands for both.
    for (int32_t channel = 0; channel < 2; ++channel) {
        AnalogChannelSettings& settings = channelSettings(channel);
        if (settings.coupling[currentCopy()] != coupling) {
            writeCurrentCopy(settings.coupling, coupling);
        }
    }
    setNeedsUpdate();
    // Always: the device learns its coupling only from a fresh configuration.
    menus::requestReconfigure(true, false);
}

void AnalogChannelMenu::openLabelEditor(int32_t target)
{
    // Set before the editor opens, so that when the label input finishes, finishLabelEdit knows
    // which channel the text is for. -1 means no edit is open.
    _labelTarget = target;
    if (menus::openTextEntry(this, getChannelLabel(target), "LABEL:", "Enter Channel Label") == nullptr) {
        _labelTarget = -1;
        return;
    }
    setNeedsUpdate();
}

void AnalogChannelMenu::labelInputMenuDidFinish(LabelInputMenu* menu)
{
    // With a null menu, the target's current label is written back unchanged.
    finishLabelEdit(menu != nullptr ? menu->getText() : getChannelLabel(_labelTarget));
}

void AnalogChannelMenu::finishLabelEdit(const std::string& text)
{
    // A finish with no open edit (target -1) only resets the target.
    if (_labelTarget == 0 || _labelTarget == 1) {
        setChannelLabel(_labelTarget, text);
        setNeedsUpdate();
    }
    _labelTarget = -1;
}

std::string AnalogChannelMenu::getChannelName(int32_t channel)
{
    if (channel != 0 && channel != 1) {
        return {};
    }
    const std::string label = getChannelLabel(channel);
    // For example, channel 1 with an empty label gives "CH B".
    return label.empty() ? std::string("CH ") + static_cast<char>('A' + channel) : label;
}

std::string AnalogChannelMenu::shortenTitle(const std::string& text)
{
    // Button titles get a tighter limit than the picker rows, which use shortenPickerTitle.
    return menutexts::shortenMiddle(text, 8, 3);
}

std::string AnalogChannelMenu::shortenPickerTitle(const std::string& text)
{
    return menutexts::shortenMiddle(text, 22, 10);
}

std::string AnalogChannelMenu::getChannelLabel(int32_t channel)
{
    if (channel != 0 && channel != 1) {
        return {};
    }
    const AnalogChannelSettings& settings = channelSettings(channel);
    // The stored label is read within the size of its buffer.
    return menutexts::readLabel(settings.label, sizeof(settings.label));
}

void AnalogChannelMenu::setChannelLabel(int32_t channel, const std::string& text)
{
    if (channel != 0 && channel != 1) {
        return;
    }
    AnalogChannelSettings& settings = channelSettings(channel);
    {
        StateLock lock(state()->stateMutex);
        // The copy is bounded by the label buffer's size and made under the lock, like every other
        // write to the shared settings.
        menutexts::copyLabel(settings.label, sizeof(settings.label), text);
    }
    setNeedsUpdate();
}

// Accessors.

bool AnalogChannelMenu::isChannelAEnabled()
{
    // These accessors read without the lock and write under it. Unlike switchChannel, the enable
    // setters leave the selected channel as it is.
    return state()->channelA.enabled != 0;
}

void AnalogChannelMenu::setChannelAEnabled(bool enabled)
{
    StateLock lock(state()->stateMutex);
    state()->channelA.enabled = enabled ? 1 : 0;
}

bool AnalogChannelMenu::isChannelBEnabled()
{
    return state()->channelB.enabled != 0;
}

void AnalogChannelMenu::setChannelBEnabled(bool enabled)
{
    StateLock lock(state()->stateMutex);
    state()->channelB.enabled = enabled ? 1 : 0;
}

uint8_t AnalogChannelMenu::getProbeA()
{
    // Reads the copy for the current mode. The setter goes through writeCurrentCopy, so in demo
    // mode it stores only 0.
    return state()->channelA.probe[currentCopy()];
}

void AnalogChannelMenu::setProbeA(uint8_t probe)
{
    writeCurrentCopy(state()->channelA.probe, probe);
}

uint8_t AnalogChannelMenu::getProbeB()
{
    return state()->channelB.probe[currentCopy()];
}

void AnalogChannelMenu::setProbeB(uint8_t probe)
{
    writeCurrentCopy(state()->channelB.probe, probe);
}

uint8_t AnalogChannelMenu::getCouplingA()
{
    return state()->channelA.coupling[currentCopy()];
}

void AnalogChannelMenu::setCouplingA(uint8_t coupling)
{
    // Writes channel A only. Unlike pickCoupling, it does not touch B and asks for no
    // reconfiguration.
    writeCurrentCopy(state()->channelA.coupling, coupling);
}

uint8_t AnalogChannelMenu::getCouplingB()
{
    return state()->channelB.coupling[currentCopy()];
}

void AnalogChannelMenu::setCouplingB(uint8_t coupling)
{
    writeCurrentCopy(state()->channelB.coupling, coupling);
}

bool AnalogChannelMenu::isMathEnabled()
{
    return state()->mathChannel.enabled != 0;
}

void AnalogChannelMenu::setMathEnabled(bool enabled)
{
    StateLock lock(state()->stateMutex);
    state()->mathChannel.enabled = enabled ? 1 : 0;
}

uint8_t AnalogChannelMenu::getMathFunction()
{
    return state()->mathChannel.mathFunction;
}

void AnalogChannelMenu::setMathFunction(uint8_t function)
{
    StateLock lock(state()->stateMutex);
    state()->mathChannel.mathFunction = function;
}

uint8_t AnalogChannelMenu::getMathOperation()
{
    return state()->mathChannel.mathOperator;
}

void AnalogChannelMenu::setMathOperation(uint8_t operation)
{
    StateLock lock(state()->stateMutex);
    state()->mathChannel.mathOperator = operation;
}

uint8_t AnalogChannelMenu::getUseScalar()
{
    return state()->mathChannel.useScalar;
}

void AnalogChannelMenu::setUseScalar(uint8_t useScalar)
{
    StateLock lock(state()->stateMutex);
    state()->mathChannel.useScalar = useScalar;
}

uint8_t AnalogChannelMenu::getOperandA()
{
    return state()->mathChannel.sourceA;
}

void AnalogChannelMenu::setOperandA(uint8_t operand)
{
    // Values above 1 are ignored, since only channel A (0) and channel B (1) can be sources.
    if (operand <= 1) {
        StateLock lock(state()->stateMutex);
        state()->mathChannel.sourceA = operand;
    }
}

uint8_t AnalogChannelMenu::getOperandB()
{
    return state()->mathChannel.sourceB;
}

void AnalogChannelMenu::setOperandB(uint8_t operand)
{
    if (operand <= 1) {
        StateLock lock(state()->stateMutex);
        state()->mathChannel.sourceB = operand;
    }
}

float AnalogChannelMenu::getScalar()
{
    return state()->mathChannel.scalar;
}

void AnalogChannelMenu::setScalar(float scalar)
{
    StateLock lock(state()->stateMutex);
    state()->mathChannel.scalar = scalar;
}

// The math pickers.

void AnalogChannelMenu::openPicker(int32_t type)
{
    // Set before the picker exists, because the data-source callbacks below read it to choose
    // their answers.
    _pickerType = type;
    PickerViewMenu* picker = PickerViewMenu::create();
    if (picker == nullptr) {
        return;
    }
    picker->setDataSource(this);
    picker->setDelegate(this);
    // The picker is added to the controller first; its starting rows are then selected from the
    // stored settings.
    MenuController::getInstance()->addMenu(picker, engine::Rect::ZERO, false);
    const MathChannelSettings& math = state()->mathChannel;
    switch (type) {
    case FunctionPicker:
        // Stored function codes are converted to picker rows. For example, FFT, stored as 2, is
        // row 1.
        picker->selectRows({functionToRow(math.mathFunction)});
        break;
    case ExpressionPicker:
        picker->selectRows({operationToRow(math.mathOperator, math.useScalar)});
        break;
    case SourceAPicker:
        picker->selectRows({math.sourceA});
        break;
    case SourceBPicker:
        // In scalar mode the stored voltage is split into the voltage picker's column rows.
        // Otherwise the row is the source channel, 0 or 1.
        if (math.useScalar == 1) {
            selectScalarRows(math.scalar, picker);
        } else {
            picker->selectRows({math.sourceB});
        }
        break;
    default:
        break;
    }
    setNeedsUpdate();
}

uint32_t AnalogChannelMenu::numberOfColumns()
{
    switch (_pickerType) {
    case NoPicker:
    case FunctionPicker:
    case ExpressionPicker:
    case SourceAPicker:
        return 1;
    case SourceBPicker:
        // Source B is a multi-column voltage picker in scalar mode and a single column of two
        // channels otherwise.
        return state()->mathChannel.useScalar == 1 ? 4 : 1;
    default:
        return 0;
    }
}

uint32_t AnalogChannelMenu::numberOfRows(uint32_t column)
{
    switch (_pickerType) {
    case NoPicker:
        return 0;
    case FunctionPicker:
        return 4;
    case ExpressionPicker:
        return 9;
    case SourceAPicker:
        return 2;
    case SourceBPicker:
        // The row count for a column comes from the voltage picker in scalar mode; otherwise there
        // are two rows, channels A and B.
        return state()->mathChannel.useScalar == 1 ? UnitValuePicker::voltage().numberOfRows(column) : 2;
    default:
        return 0;
    }
}

std::string AnalogChannelMenu::sourceTitle(uint32_t channel) const
{
    // For example, channel 0 with label "Probe" gives "CH A: Probe" before shortening. With no
    // label it stays "CH A".
    std::string title = std::string("CH ") + static_cast<char>('A' + channel);
    const std::string label = getChannelLabel(static_cast<int32_t>(channel));
    if (!label.empty()) {
        title += ": " + label;
    }
    return shortenPickerTitle(title);
}

std::string AnalogChannelMenu::titleForRow(uint32_t column, uint32_t row)
{
    switch (_pickerType) {
    case NoPicker:
        return "?";
    case FunctionPicker:
        return row < 4 ? functionRowTitles[row] : "?";
    case ExpressionPicker:
        return row < 9 ? expressionRowTitles[row] : "?";
    case SourceAPicker:
        return row < 2 ? sourceTitle(row) : "?";
    case SourceBPicker: {
        if (state()->mathChannel.useScalar != 1) {
            return row < 2 ? sourceTitle(row) : "?";
        }
        // In scalar mode both the column and the row go to the voltage picker.
        return UnitValuePicker::voltage().titleForRow(column, row);
    }
    default:
        // Reached only for a _pickerType outside the known pickers. NoPicker and rows out of range
        // give "?" instead.
        return "UNKNOWN";
    }
}

void AnalogChannelMenu::didChangeSelection(PickerViewMenu* picker)
{
    if (picker == nullptr) {
        return;
    }
    // Every picker but the scalar one reads only the first column.
    const std::vector<uint32_t> rows = picker->getSelectedRows();
    if (rows.empty()) {
        return;
    }
    ScopeState* s = state();
    MathChannelSettings& math = s->mathChannel;
    {
        StateLock lock(s->stateMutex);
        switch (_pickerType) {
        case FunctionPicker:
            math.mathFunction = rowToFunction(rows[0]);
            break;
        case ExpressionPicker: {
            // Both fields come from the same row, so the operator and the scalar choice always
            // change together.
            const Operation operation = rowToOperation(rows[0]);
            math.mathOperator = operation.operation;
            math.useScalar = operation.useScalar;
            break;
        }
        case SourceAPicker:
            if (rows[0] <= 1) {
                math.sourceA = static_cast<uint8_t>(rows[0]);
            }
            break;
        case SourceBPicker:
            if (math.useScalar == 1) {
                float scalar = 0.0f;
                // If the rows do not map to a voltage, the stored scalar is kept.
                if (UnitValuePicker::voltage().valueForRows(rows, scalar)) {
                    math.scalar = scalar;
                }
            } else if (rows[0] <= 1) {
                math.sourceB = static_cast<uint8_t>(rows[0]);
            }
            break;
        default:
            break;
        }
        // The math trace is rebuilt from the next samples with the new expression.
        if (_pickerType >= FunctionPicker && _pickerType <= SourceBPicker) {
            s->traceMath.clear();
        }
    }
    setNeedsUpdate();
}

std::string AnalogChannelMenu::getFunctionTitle(int32_t function)
{
    switch (function) {
    // Stored codes: 1 is the integral and 2 is FFT, the reverse of their picker rows.
    case 0:
        return "1";
    case 1:
        return "\u222B";
    case 2:
        return "FFT";
    case 3:
        return "\u2202/\u2202t";
    default:
        return "?";
    }
}

std::string AnalogChannelMenu::getExpressionTitle(int32_t operation, int32_t useScalar)
{
    // Operators outside 1 to 4 show as A alone. For example, operator 2 with a scalar gives "A -
    // scalar".
    if (operation < 1 || operation > 4) {
        return "A";
    }
    return std::string("A") + operatorTexts[operation - 1] + (useScalar != 0 ? "scalar" : "B");
}

uint8_t AnalogChannelMenu::rowToFunction(uint32_t row)
{
    // The picker lists FFT before the integral; the stored codes have them the other way round.
    switch (row) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

// The inverse of rowToFunction. Swapping 1 and 2 undoes itself, and unknown codes go to row 0.
uint32_t AnalogChannelMenu::functionToRow(int32_t function)
{
    switch (function) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 3;
    default:
        return 0;
    }
}

AnalogChannelMenu::Operation AnalogChannelMenu::rowToOperation(uint32_t row)
{
    // For example, row 6 gives operator 2 with a scalar, and operationToRow(2, 1) returns 2 + 4 =
    // 6.
    if (row >= 1 && row <= 4) {
        return {static_cast<uint8_t>(row), 0};
    }
    if (row >= 5 && row <= 8) {
        return {static_cast<uint8_t>(row - 4), 1};
    }
    return {0, 0};
}

uint32_t AnalogChannelMenu::operationToRow(int32_t operation, int32_t useScalar)
{
    if (operation < 1 || operation > 4) {
        return 0;
    }
    return static_cast<uint32_t>(operation + 4 * useScalar);
}

void AnalogChannelMenu::selectScalarRows(float value, PickerViewMenu* picker)
{
    if (picker != nullptr) {
        // The voltage picker splits the value into one row per column, and they are selected in
        // column order.
        const UnitValuePicker::Rows rows = UnitValuePicker::voltage().rowsForValue(value);
        picker->selectRows(std::vector<uint32_t>(rows.begin(), rows.end()));
    }
}
