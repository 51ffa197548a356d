/*
 * Builds and runs the trigger settings panel: fixed rows for mode, delay, holdoff, roll and type,
 * then either analog rows (source, level, edge) or digital rows (combination and two pattern
 * rows), swapped by setupAnalogOrDigitalUI according to the stored trigger type. Every row, label
 * and button is retained in an array slot indexed by its id and released when removed, so a null
 * slot means the widget is not built. A press goes to buttonAction, which edits the shared
 * ScopeState through menus::editScopeState, requests a device reconfiguration when a setting
 * changed and flags an update. updateMenu then redraws titles and chosen looks from the settings,
 * and formatLayout sizes each row's buttons; the getters and setters give value pickers the same
 * settings.
 */
#include "app/menus/TriggerMenu.h"

#include "app/acquisition/Formatting.h"
#include "app/acquisition/ScopeState.h"
#include "app/menus/MenuSupport.h"

#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <new>

using engine::ui::Button;
using engine::ui::Layout;

namespace {

ScopeState& scope()
{
    return *ScopeState::getInstance();
}

CommonSettings& common()
{
    return ScopeState::getInstance()->common;
}

// The level and edge of the source; a source above 1 has neither.
AnalogTrigger* sourceTrigger(CommonSettings& settings)
{
    // The pointer aims into the shared settings themselves, which is why the level and edge edits
    // below capture it and write through it inside editScopeState instead of going through the
    // state argument.
    return settings.triggerSource <= 1 ? &settings.analogTriggers[settings.triggerSource] : nullptr;
}

} // namespace

// The menu comes back autoreleased; whoever keeps it must retain it, and a failed allocation or
// init yields null.
TriggerMenu* TriggerMenu::create()
{
    auto* menu = new (std::nothrow) TriggerMenu();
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

TriggerMenu::~TriggerMenu()
{
    // Drops the retains taken by addRow, addLabel, addButton and init for whatever slots are still
    // filled.
    releaseAll();
}

// Each slot is nulled after its release, so a second call, or a call after removeRows, releases
// nothing twice.
void TriggerMenu::releaseAll()
{
    for (auto& row : _rows) {
        if (row != nullptr) {
            row->release();
            row = nullptr;
        }
    }
    for (auto& label : _labels) {
        if (label != nullptr) {
            label->release();
            label = nullptr;
        }
    }
    for (auto& button : _buttons) {
        if (button != nullptr) {
            button->release();
            button = nullptr;
        }
    }
    if (_separator != nullptr) {
        _separator->release();
        _separator = nullptr;
    }
}

Layout* TriggerMenu::addRow(RowId row)
{
    Layout* layout = createRowLayout();
    // The slot holds its own reference, so removeRows can take the row out of the scene and then
    // release it.
    layout->retain();
    _rows[row] = layout;
    addToContent(layout);
    return layout;
}

void TriggerMenu::addLabel(RowId row, LabelId label, const char* text)
{
    // The row must have been added first: _rows[row] is used without a check.
    engine::ui::Text* widget = createBoldLabel(text, getFontSize());
    widget->retain();
    _labels[label] = widget;
    _rows[row]->addChild(widget);
}

void TriggerMenu::addButton(RowId row, ButtonId button, const char* title)
{
    Button* widget = createButton(title, getFontSize());
    if (widget == nullptr) {
        // The slot then stays null, and the row simply lacks this button.
        return;
    }
    widget->retain();
    _buttons[button] = widget;
    // One handler serves every button; the captured id tells buttonAction which one was touched.
    widget->addTouchEventListener([this, button](engine::Ref*, Phase phase) { buttonAction(button, phase); });
    _rows[row]->addChild(widget);
}

bool TriggerMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // The browse cursors of the pattern rows start at the stored lines, so the centre buttons
    // first show as chosen.
    _patternChannelA = common().digitalLineA;
    _patternChannelB = common().digitalLineB;

    addRow(ModeRow);
    addButton(ModeRow, AutoButton, "AUTO");
    addButton(ModeRow, NormalButton, "NORMAL");

    addRow(DelayRow);
    addLabel(DelayRow, DelayLabel, "DELAY: ");
    addButton(DelayRow, DelayButton, "0.00s");

    addRow(HoldoffRow);
    addLabel(HoldoffRow, HoldoffLabel, "HOLDOFF: ");
    addButton(HoldoffRow, HoldoffButton, "0.00s");

    addRow(RollRow);
    addLabel(RollRow, RollLabel, "TRIGGER IN \nROLLING MODE: ");
    addButton(RollRow, RollOffButton, "OFF");
    addButton(RollRow, RollOnButton, "ON");

    addRow(TypeRow);
    addLabel(TypeRow, TypeLabel, "TYPE: ");
    addButton(TypeRow, AnalogButton, "ANALOG");
    addButton(TypeRow, DigitalButton, "DIGITAL");

    addRow(SeparatorRow);
    _separator = menus::createSeparator();
    // Without a separator the row stays empty, and formatLayout's width call gets null.
    if (_separator != nullptr) {
        _separator->retain();
        _rows[SeparatorRow]->addChild(_separator);
    }

    // Builds the analog or the digital rows that match the stored trigger type.
    setupAnalogOrDigitalUI(common().analogTrigger != 0);
    return true;
}

// Rows first..last and buttons firstButton..lastButton are walked as id ranges, so each group must
// be consecutive in its enum. Labels are left alone here; their widgets leave the scene with their
// row.
void TriggerMenu::removeRows(RowId first, RowId last, ButtonId firstButton, ButtonId lastButton)
{
    for (int32_t row = first; row <= last; ++row) {
        if (_rows[row] != nullptr) {
            _rows[row]->removeFromParentAndCleanup(true);
            _rows[row]->release();
            _rows[row] = nullptr;
        }
    }
    for (int32_t button = firstButton; button <= lastButton; ++button) {
        if (_buttons[button] != nullptr) {
            _buttons[button]->release();
            _buttons[button] = nullptr;
        }
    }
}

void TriggerMenu::setupAnalogOrDigitalUI(bool analog)
{
    if (analog) {
        removeRows(CombinationRow, PatternBRow, CombinationAButton, PatternBRiseButton);
        // Rows already built: layoutMenu calls this on every layout, and a repeat must not add a
        // second set.
        if (_rows[SourceRow] != nullptr) {
            return;
        }
        addRow(SourceRow);
        addLabel(SourceRow, SourceLabel, "SOURCE: ");
        addButton(SourceRow, SourceAButton, "CH A");
        addButton(SourceRow, SourceBButton, "CH B");
        addRow(LevelRow);
        addLabel(LevelRow, LevelLabel, "LEVEL: ");
        addButton(LevelRow, LevelButton, "0.00dBm");
        addButton(LevelRow, GroundButton, "GROUND");
        addRow(EdgeRow);
        addButton(EdgeRow, FallingButton, "FALLING");
        addButton(EdgeRow, RisingButton, "RISING");
        return;
    }
    // Switching to digital removes the analog rows, then releases the two analog labels, which
    // removeRows does not touch.
    removeRows(SourceRow, EdgeRow, SourceAButton, RisingButton);
    for (LabelId label : {SourceLabel, LevelLabel}) {
        if (_labels[label] != nullptr) {
            _labels[label]->release();
            _labels[label] = nullptr;
        }
    }
    // As in the analog case, an existing digital set is kept as it is.
    if (_rows[CombinationRow] != nullptr) {
        return;
    }
    addRow(CombinationRow);
    addButton(CombinationRow, CombinationAButton, "A");
    addButton(CombinationRow, CombinationAndButton, "A&B");
    addButton(CombinationRow, CombinationOrButton, "A | B");
    addButton(CombinationRow, CombinationThenButton, "A -> B");
    addRow(PatternARow);
    addButton(PatternARow, PatternAPreviousButton, "<");
    addButton(PatternARow, PatternACentreButton, "A: D1");
    addButton(PatternARow, PatternANextButton, ">");
    addButton(PatternARow, PatternAFallButton, "FALL");
    addButton(PatternARow, PatternARiseButton, "RISE");
    addRow(PatternBRow);
    addButton(PatternBRow, PatternBPreviousButton, "<");
    addButton(PatternBRow, PatternBCentreButton, "B: D1");
    addButton(PatternBRow, PatternBNextButton, ">");
    addButton(PatternBRow, PatternBFallButton, "FALL");
    addButton(PatternBRow, PatternBRiseButton, "RISE");
}

float TriggerMenu::getMenuWidth()
{
    return menus::menuWidth(scope().screenLayout.load(), 0.6f, 0.4f, 0.4f, 384.0f);
}

void TriggerMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    // w is the usable row width and s the gap between items; with w = 300 and s = 10 the mode row
    // gets two buttons of (300 - 10) / 2 = 145 and the combination row four of (300 - 30) / 4 =
    // 67.5.
    const float w = getContentSize().width - (getMargin().left + getMargin().right);
    const float s = getItemSpacing();
    auto labelWidth = [](engine::ui::Text* label) { return label != nullptr ? label->getContentSize().width : 0.0f; };
    // Measures the natural width of the label text at the current font size, unaffected by any
    // width already forced onto the widget.
    auto freshLabelWidth = [this](engine::ui::Text* label) {
        return label != nullptr ? createBoldLabel(label->getString(), getFontSize())->getContentSize().width : 0.0f;
    };
    auto split = [this](std::initializer_list<ButtonId> buttons, float width) {
        for (ButtonId button : buttons) {
            setWidgetWidth(_buttons[button], width);
        }
    };

    if (layout == _rows[ModeRow]) {
        split({AutoButton, NormalButton}, (w - s) / 2.0f);
    } else if (layout == _rows[DelayRow]) {
        // The delay label takes the holdoff label's width so that both value buttons line up.
        const float l = freshLabelWidth(_labels[HoldoffLabel]);
        if (_labels[DelayLabel] != nullptr) {
            _labels[DelayLabel]->ignoreContentAdaptWithSize(false);
            setWidgetWidth(_labels[DelayLabel], l);
        }
        split({DelayButton}, w - (s + l));
    } else if (layout == _rows[HoldoffRow]) {
        split({HoldoffButton}, w - (labelWidth(_labels[HoldoffLabel]) + s));
    } else if (layout == _rows[RollRow]) {
        // A label and two buttons leave two gaps: with w = 300, s = 10 and a 120 wide label each
        // button gets (300 - 140) / 2 = 80.
        split({RollOffButton, RollOnButton}, (w - (2.0f * s + labelWidth(_labels[RollLabel]))) / 2.0f);
    } else if (layout == _rows[TypeRow]) {
        split({AnalogButton, DigitalButton}, (w - (2.0f * s + labelWidth(_labels[TypeLabel]))) / 2.0f);
    } else if (layout == _rows[SeparatorRow]) {
        setWidgetWidth(_separator, w);
    } else if (layout == _rows[SourceRow]) {
        const float l = freshLabelWidth(_labels[SourceLabel]);
        split({SourceAButton, SourceBButton}, (w - (2.0f * s + l)) / 2.0f);
    } else if (layout == _rows[LevelRow]) {
        split({LevelButton, GroundButton}, (w - (2.0f * s + labelWidth(_labels[LevelLabel]))) / 2.0f);
    } else if (layout == _rows[EdgeRow]) {
        split({FallingButton, RisingButton}, (w - s) / 2.0f);
    } else if (layout == _rows[CombinationRow]) {
        split({CombinationAButton, CombinationAndButton, CombinationOrButton, CombinationThenButton},
              (w - 3.0f * s) / 4.0f);
    } else if (layout == _rows[PatternARow] || layout == _rows[PatternBRow]) {
        // The arrow buttons get twice their natural width a, and centre, fall and rise share what
        // is left after five buttons and four gaps: w = 300, s = 10, a = 40 gives o = (300 - 120)
        // / 3 = 60, and 2 × 40 + 3 × 60 + 4 × 10 = 300.
        const bool b = layout == _rows[PatternBRow];
        const ButtonId previous = b ? PatternBPreviousButton : PatternAPreviousButton;
        float a = 0.0f;
        if (_buttons[previous] != nullptr) {
            Button* probe = createButton(_buttons[previous]->getTitleText(), getFontSize());
            a = probe != nullptr ? 2.0f * probe->getContentSize().width : 0.0f;
        }
        const float o = (w - (4.0f * s + 2.0f * a)) / 3.0f;
        split({previous, b ? PatternBNextButton : PatternANextButton}, a);
        split({b ? PatternBCentreButton : PatternACentreButton, b ? PatternBFallButton : PatternAFallButton,
               b ? PatternBRiseButton : PatternARiseButton},
              o);
    }
}

void TriggerMenu::layoutMenu()
{
    // The type may have changed since the last layout, since the ANALOG and DIGITAL buttons
    // request a layout, so the matching rows are built before anything is sized.
    setupAnalogOrDigitalUI(common().analogTrigger != 0);
    // Rows built by a swap would otherwise show their placeholder captions for a frame: titles first, then sizes.
    updateMenu();
    MenuLayer::layoutMenu();
}

void TriggerMenu::updateMenu()
{
    MenuLayer::updateMenu();
    const CommonSettings& settings = common();

    setButtonSelected(_buttons[AutoButton], settings.triggerAuto != 0);
    setButtonSelected(_buttons[NormalButton], settings.triggerAuto == 0);
    for (ButtonId button : {DelayButton, HoldoffButton}) {
        if (_buttons[button] != nullptr) {
            setButtonSelected(_buttons[button], false);
            const float value = button == DelayButton ? settings.triggerDelay : settings.triggerHoldoff;
            _buttons[button]->setTitleText(formatWithPrefix(2, value) + "s");
        }
    }
    setButtonSelected(_buttons[RollOffButton], settings.triggerInRoll == 0);
    setButtonSelected(_buttons[RollOnButton], settings.triggerInRoll != 0);
    setButtonSelected(_buttons[AnalogButton], settings.analogTrigger != 0);
    setButtonSelected(_buttons[DigitalButton], settings.analogTrigger == 0);

    // Same test as sourceTrigger: an unknown source shows level 0, FALLING and GROUND chosen.
    const bool knownSource = settings.triggerSource <= 1;
    const float level = knownSource ? settings.analogTriggers[settings.triggerSource].triggerLevel : 0.0f;
    const bool rising = knownSource && settings.analogTriggers[settings.triggerSource].risingEdge != 0;
    if (_buttons[LevelButton] != nullptr) {
        setButtonSelected(_buttons[LevelButton], false);
        // The level is shown as seen at the probe tip: a stored 0.25 with a 10x probe is formatted
        // as 2.5.
        _buttons[LevelButton]->setTitleText(formatWithPrefix(2, level * getProbeFactor()) + "V");
        setButtonSelected(_buttons[GroundButton], !knownSource || level == 0.0f);
    }
    if (_buttons[RisingButton] != nullptr) {
        setButtonSelected(_buttons[RisingButton], rising);
        setButtonSelected(_buttons[FallingButton], !rising);
    }
    if (_buttons[SourceAButton] != nullptr) {
        setButtonSelected(_buttons[SourceAButton], settings.triggerSource == 0);
        setButtonSelected(_buttons[SourceBButton], settings.triggerSource != 0);
        // First-generation devices and their demo have channel A only.
        if (menus::analogChannelCount() <= 1) {
            setButtonDisabled(_buttons[SourceBButton]);
        }
    }
    if (_buttons[CombinationAButton] != nullptr) {
        const ButtonId combinations[] = {CombinationAButton, CombinationAndButton, CombinationOrButton,
                                         CombinationThenButton};
        // Codes 0 to 3 map in order onto A, A&B, A | B and A -> B; only the stored one is shown as
        // chosen.
        for (int32_t code = 0; code < 4; ++code) {
            setButtonSelected(_buttons[combinations[code]], settings.digitalCombination == code);
        }
    }
    updatePatternRow(false);
    updatePatternRow(true);
}

void TriggerMenu::updatePatternRow(bool patternB)
{
    // The five buttons of a pattern row are read as consecutive ids from its previous button: 0
    // previous, 1 centre, 2 next, 3 fall, 4 rise.
    const int32_t base = patternB ? PatternBPreviousButton : PatternAPreviousButton;
    auto button = [this, base](int32_t offset) { return _buttons[base + offset]; };
    // No centre button means the digital rows are not built.
    if (button(1) == nullptr) {
        return;
    }
    const CommonSettings& settings = common();
    const uint8_t browsed = patternB ? _patternChannelB : _patternChannelA;
    const uint8_t stored = patternB ? settings.digitalLineB : settings.digitalLineA;
    const bool rising = (patternB ? settings.digitalRisingB : settings.digitalRisingA) != 0;
    // The title shows the browsed line counted from 1: cursor 0 reads "A:D1".
    button(1)->setTitleText(std::string(patternB ? "B:D" : "A:D") + std::to_string(browsed + 1));
    if (patternB && settings.digitalCombination == 0) {
        // Pattern A alone: the B pattern plays no part.
        for (int32_t offset = 0; offset < 5; ++offset) {
            setButtonDisabled(button(offset));
        }
        return;
    }
    setButtonSelected(button(0), false);
    setButtonSelected(button(2), false);
    // The centre looks chosen only while the browsed line is the stored one; pressing it stores
    // the browsed line.
    setButtonSelected(button(1), browsed == stored);
    setButtonSelected(button(3), !rising);
    setButtonSelected(button(4), rising);
}

void TriggerMenu::pressPattern(bool patternB, int32_t step)
{
    uint8_t& browsed = patternB ? _patternChannelB : _patternChannelA;
    // Byte arithmetic: D1 stepped back wraps through 255 to D4.
    browsed = static_cast<uint8_t>(static_cast<uint8_t>(browsed + step) % 4);
}

void TriggerMenu::buttonAction(ButtonId button, Phase phase)
{
    // A button drops its pressed look, which is also the chosen look, when a press slides off it: the looks are
    // shown again from the settings.
    if (phase == Phase::CANCELLED) {
        setNeedsUpdate();
        return;
    }
    // Only a completed press acts; began and moved phases are ignored.
    if (phase != Phase::ENDED) {
        return;
    }
    bool reconfigure = false;
    // Changes a byte setting to value; reconfigures only when it changed.
    auto change = [&reconfigure](uint8_t CommonSettings::*field, uint8_t value) {
        if (common().*field != value) {
            menus::editScopeState([field, value](ScopeState& state) { state.common.*field = value; });
            reconfigure = true;
        }
    };

    switch (button) {
    case AutoButton:
        change(&CommonSettings::triggerAuto, 1);
        break;
    case NormalButton:
        change(&CommonSettings::triggerAuto, 0);
        break;
    case DelayButton:
        openValuePicker(DelayPicker);
        break;
    case HoldoffButton:
        openValuePicker(HoldoffPicker);
        break;
    case RollOffButton:
    case RollOnButton:
        // Roll mode runs on the host: the device needs no new configuration.
        menus::editScopeState([button](ScopeState& state) { state.common.triggerInRoll = button == RollOnButton; });
        break;
    case AnalogButton:
    case DigitalButton:
        change(&CommonSettings::analogTrigger, button == AnalogButton ? 1 : 0);
        // Only a real change of type needs new rows, so a layout is requested just then.
        if (reconfigure) {
            setNeedsLayout();
        }
        break;
    case SourceAButton:
    case SourceBButton:
        // The source is written and a reconfiguration requested even when the same source is
        // pressed again.
        menus::editScopeState(
            [button](ScopeState& state) { state.common.triggerSource = button == SourceAButton ? 0 : 1; });
        reconfigure = true;
        break;
    case LevelButton:
        openValuePicker(LevelPicker);
        break;
    case GroundButton:
        // A NaN level is not 0 either.
        if (AnalogTrigger* trigger = sourceTrigger(common()); trigger != nullptr && !(trigger->triggerLevel == 0.0f)) {
            // The lambda ignores its argument and writes through the pointer into the shared
            // settings.
            menus::editScopeState([trigger](ScopeState&) { trigger->triggerLevel = 0.0f; });
            reconfigure = true;
        }
        break;
    case FallingButton:
    case RisingButton:
        // Acts only when the stored edge differs from the pressed one.
        if (AnalogTrigger* trigger = sourceTrigger(common());
            trigger != nullptr && (trigger->risingEdge != 0) != (button == RisingButton)) {
            menus::editScopeState([trigger, button](ScopeState&) { trigger->risingEdge = button == RisingButton; });
            reconfigure = true;
        }
        break;
    case CombinationAButton:
    case CombinationAndButton:
    case CombinationOrButton:
    case CombinationThenButton:
        // The offset from CombinationAButton is the stored code, matching the order updateMenu
        // reads it in; the reconfiguration follows even when the code did not change.
        change(&CommonSettings::digitalCombination, static_cast<uint8_t>(button - CombinationAButton));
        reconfigure = true;
        break;
    case PatternAPreviousButton:
    case PatternBPreviousButton:
        // The arrows move only the browse cursor: nothing is stored or sent until the centre
        // button is pressed.
        pressPattern(button == PatternBPreviousButton, -1);
        break;
    case PatternANextButton:
    case PatternBNextButton:
        pressPattern(button == PatternBNextButton, 1);
        break;
    case PatternACentreButton:
        // Stores the browsed line as the trigger line; change requests a reconfiguration only if
        // it differs.
        change(&CommonSettings::digitalLineA, _patternChannelA);
        break;
    case PatternBCentreButton:
        change(&CommonSettings::digitalLineB, _patternChannelB);
        break;
    case PatternAFallButton:
    case PatternARiseButton:
        change(&CommonSettings::digitalRisingA, button == PatternARiseButton ? 1 : 0);
        break;
    case PatternBFallButton:
    case PatternBRiseButton:
        change(&CommonSettings::digitalRisingB, button == PatternBRiseButton ? 1 : 0);
        break;
    case ButtonCount:
        break;
    }
    if (reconfigure) {
        menus::requestReconfigure(true, false);
    }
    // Runs after every completed press so titles and chosen looks follow the settings, including
    // after a picker was merely opened.
    setNeedsUpdate();
}

float TriggerMenu::getTriggerDelay() const
{
    // The getters and setters below serve the value pickers opened from this menu.
    return common().triggerDelay;
}

void TriggerMenu::setTriggerDelay(float delay)
{
    menus::editScopeState([delay](ScopeState& state) { state.common.triggerDelay = delay; });
}

float TriggerMenu::getTriggerHoldoff() const
{
    return common().triggerHoldoff;
}

void TriggerMenu::setTriggerHoldoff(float holdoff)
{
    menus::editScopeState([holdoff](ScopeState& state) { state.common.triggerHoldoff = holdoff; });
}

bool TriggerMenu::isAutoTrigger() const
{
    return common().triggerAuto != 0;
}

void TriggerMenu::setAutoTrigger(bool automatic)
{
    menus::editScopeState([automatic](ScopeState& state) { state.common.triggerAuto = automatic; });
}

bool TriggerMenu::isAnalogTrigger() const
{
    return common().analogTrigger != 0;
}

void TriggerMenu::setAnalogTrigger(bool analog)
{
    menus::editScopeState([analog](ScopeState& state) { state.common.analogTrigger = analog; });
}

bool TriggerMenu::isTriggerInRollMode() const
{
    return common().triggerInRoll != 0;
}

void TriggerMenu::setTriggerInRollMode(bool inRollMode)
{
    menus::editScopeState([inRollMode](ScopeState& state) { state.common.triggerInRoll = inRollMode; });
}

uint8_t TriggerMenu::getTriggerSource() const
{
    return common().triggerSource;
}

void TriggerMenu::setTriggerSource(uint8_t source)
{
    // Values above 1 are ignored, so the stored source stays one that has a level and edge.
    if (source <= 1) {
        menus::editScopeState([source](ScopeState& state) { state.common.triggerSource = source; });
    }
}

float TriggerMenu::getTriggerLevel() const
{
    const AnalogTrigger* trigger = sourceTrigger(common());
    return trigger != nullptr ? trigger->triggerLevel : 0.0f;
}

void TriggerMenu::setTriggerLevel(float level)
{
    // With a source above 1 there is no level to set, and the call does nothing.
    if (AnalogTrigger* trigger = sourceTrigger(common())) {
        menus::editScopeState([trigger, level](ScopeState&) { trigger->triggerLevel = level; });
    }
}

bool TriggerMenu::isRisingEdge() const
{
    const AnalogTrigger* trigger = sourceTrigger(common());
    return trigger != nullptr && trigger->risingEdge != 0;
}

void TriggerMenu::setRisingEdge(bool rising)
{
    if (AnalogTrigger* trigger = sourceTrigger(common())) {
        menus::editScopeState([trigger, rising](ScopeState&) { trigger->risingEdge = rising; });
    }
}

float TriggerMenu::getProbeFactor() const
{
    const ScopeState& state = scope();
    const uint8_t source = state.common.triggerSource;
    // A source without an analog channel is scaled by 1.
    if (source > 1) {
        return 1.0f;
    }
    const AnalogChannelSettings& channel = source == 0 ? state.channelA : state.channelB;
    // Demo and connected device keep their own probe choice.
    return channel.probe[state.connected.load() != 0 ? 1 : 0] == 1 ? 10.0f : 1.0f;
}

uint8_t TriggerMenu::getDigitalCombination() const
{
    return common().digitalCombination;
}

void TriggerMenu::setDigitalCombination(uint8_t combination)
{
    // The value is stored as given; the menu's own buttons only produce 0 to 3.
    menus::editScopeState([combination](ScopeState& state) { state.common.digitalCombination = combination; });
}

uint8_t TriggerMenu::getDigitalChannelA() const
{
    return common().digitalLineA;
}

void TriggerMenu::setDigitalChannelA(uint8_t channel)
{
    // Stored as given, like the other digital setters; the pattern arrows keep their lines in 0 to
    // 3.
    menus::editScopeState([channel](ScopeState& state) { state.common.digitalLineA = channel; });
}

uint8_t TriggerMenu::getDigitalChannelB() const
{
    return common().digitalLineB;
}

void TriggerMenu::setDigitalChannelB(uint8_t channel)
{
    menus::editScopeState([channel](ScopeState& state) { state.common.digitalLineB = channel; });
}

bool TriggerMenu::isDigitalRisingA() const
{
    return common().digitalRisingA != 0;
}

void TriggerMenu::setDigitalRisingA(bool rising)
{
    menus::editScopeState([rising](ScopeState& state) { state.common.digitalRisingA = rising; });
}

bool TriggerMenu::isDigitalRisingB() const
{
    return common().digitalRisingB != 0;
}

void TriggerMenu::setDigitalRisingB(bool rising)
{
    menus::editScopeState([rising](ScopeState& state) { state.common.digitalRisingB = rising; });
}
