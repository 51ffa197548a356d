/*
 * Builds the settings panel and keeps its buttons, slider and labels in step with the shared
 * ScopeState singleton. init makes the rows and widgets in display order, formatLayout sizes each
 * row's children from the panel width, and updateMenu redraws every look from the state. onTouch
 * and sliderEvent write changes back, then call setNeedsUpdate, updateMenu or a narrower refresh.
 * visit watches the connection and data-log state between updates. The static helpers convert
 * between slider percents, chooser rows, masks and titles; the chooser row indices live only in
 * this menu, while the masks they toggle live in ScopeState.
 */
#include "app/menus/SettingsMenu.h"
#include "app/menus/MenuSupport.h"

#include "app/acquisition/ScopeState.h"
#include "app/shell/MenuController.h"

#include "engine/base/Director.h"
#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

ScopeState* state()
{
    return ScopeState::getInstance();
}

// One entry of a chooser: the bit mask a row toggles and the title shown for it.
struct Choice
{
    uint32_t mask;
    const char* title;
};

// Row 0 holds the whole set; 31 is the OR of the five single bits that follow it.
const Choice graticuleChoices[] = {
    {31, "GRATICULE"}, {1, "CROSSHAIRS"}, {2, "MAJOR TICS"}, {4, "MINOR TICS"}, {8, "MAJOR GRID"}, {16, "MINOR GRID"},
};
// Row 0 holds both alerts; 3 is the OR of the two bits that follow it.
const Choice alertChoices[] = {{3, "ALERTS"}, {1, "ON STARTUP"}, {2, "ON DISCONNECT"}};

// Returns the title of the first entry whose mask matches exactly, so mask 0 (an out-of-range row)
// or a combination such as 5 gives "NONE".
template <size_t N>
std::string titleOfMask(const Choice (&choices)[N], uint32_t mask)
{
    for (const Choice& choice : choices) {
        if (choice.mask == mask) {
            return choice.title;
        }
    }
    return "NONE";
}

// Selected when the whole set is chosen and every bit is on, or a single bit is chosen and on; "NONE" never.
bool choiceShownSelected(uint32_t choiceMask, uint32_t all, uint32_t current)
{
    if (choiceMask == all) {
        return current == all;
    }
    return choiceMask != 0 && (current & choiceMask) != 0;
}

// Measures a text by building a bold label at the menu's font size and reading its content width.
float boldTextWidth(const std::string& text, float fontSize)
{
    return MenuLayer::createBoldLabel(text, fontSize)->getContentSize().width;
}

} // namespace

SettingsMenu* SettingsMenu::create()
{
    // The nothrow new turns an allocation failure into a null result instead of an exception.
    auto* menu = new (std::nothrow) SettingsMenu();
    if (menu == nullptr) {
        return nullptr;
    }
    // A failed init deletes the partly built menu, so the caller gets either null or a complete
    // menu.
    if (!menu->init()) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

Layout* SettingsMenu::makeRow()
{
    // Each row goes into the menu's content as soon as it is made, before its children are added.
    Layout* row = keep(createRowLayout());
    addToContent(row);
    return row;
}

Button* SettingsMenu::makeButton(const char* title)
{
    // Every button sends its touches to onTouch, with the engine's touch event type passed as an
    // int.
    Button* button = keep(createButton(title, _fontSize));
    button->addTouchEventListener(
        [this](engine::Ref* sender, Widget::TouchEventType type) { onTouch(sender, static_cast<int32_t>(type)); });
    return button;
}

engine::ui::Text* SettingsMenu::makeLabel(const char* text)
{
    return keep(createBoldLabel(text, _fontSize));
}

// Widgets are made row by row; formatLayout and onTouch later tell the rows and buttons apart by
// comparing pointers against these fields.
bool SettingsMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    _linesRow = makeRow();
    _linesButton = makeButton("LINES");
    _dotsButton = makeButton("DOTS");
    _linesRow->addChild(_linesButton);
    _linesRow->addChild(_dotsButton);

    _graticuleChooserRow = makeRow();
    _graticulePrevious = makeButton("<");
    // "GRATICULE" matches the title of row 0, which is where _graticuleRow starts.
    _graticuleButton = makeButton("GRATICULE");
    _graticuleNext = makeButton(">");
    _graticuleChooserRow->addChild(_graticulePrevious);
    _graticuleChooserRow->addChild(_graticuleButton);
    _graticuleChooserRow->addChild(_graticuleNext);

    _alertChooserRow = makeRow();
    _alertPrevious = makeButton("<");
    _alertButton = makeButton("ALERTS");
    _alertNext = makeButton(">");
    _alertChooserRow->addChild(_alertPrevious);
    _alertChooserRow->addChild(_alertButton);
    _alertChooserRow->addChild(_alertNext);

    _persistenceRow = makeRow();
    _persistenceLabel = makeLabel("PERSIST:   ");
    _persistenceSlider = keep(createSlider());
    _persistenceSlider->addEventListener([this](engine::Ref* sender, engine::ui::Slider::EventType type) {
        sliderEvent(sender, static_cast<int32_t>(type));
    });
    // Placeholder text; updateMenu replaces it with the stored persistence time.
    _persistenceValue = makeLabel("60ms");
    _persistenceValue->setTextHorizontalAlignment(engine::TextHAlignment::RIGHT);
    _persistenceRow->addChild(_persistenceLabel);
    _persistenceRow->addChild(_persistenceSlider);
    _persistenceRow->addChild(_persistenceValue);

    _digitalPersistenceRow = makeRow();
    _digitalPersistenceLabel = makeLabel("DIG. PERSIST: ");
    _persistenceOff = makeButton("OFF");
    _persistenceOn = makeButton("ON");
    _digitalPersistenceRow->addChild(_digitalPersistenceLabel);
    _digitalPersistenceRow->addChild(_persistenceOff);
    _digitalPersistenceRow->addChild(_persistenceOn);

    _displayModeRow = makeRow();
    _displayModeLabel = makeLabel("DISLAY MODE: ");
    _ytButton = makeButton("YT");
    _xyButton = makeButton("XY");
    _displayModeRow->addChild(_displayModeLabel);
    _displayModeRow->addChild(_ytButton);
    _displayModeRow->addChild(_xyButton);

    _outputRow = makeRow();
    _outputButton = makeButton("OUTPUT 1 KHz");
    _outputRow->addChild(_outputButton);

    _screenshotRow = makeRow();
    _screenshotButton = makeButton("SCREENSHOT");
    _screenshotRow->addChild(_screenshotButton);

    _dataLogRow = makeRow();
    _dataLogLabel = makeLabel("DATA LOG: ");
    _startButton = makeButton("START");
    _stopButton = makeButton("STOP");
    _dataLogRow->addChild(_dataLogLabel);
    _dataLogRow->addChild(_startButton);
    _dataLogRow->addChild(_stopButton);

    _manageFilesRow = makeRow();
    _manageFilesButton = makeButton("MANAGE FILES");
    _manageFilesRow->addChild(_manageFilesButton);

    _resetRow = makeRow();
    _resetButton = makeButton("RESET CONFIG");
    _resetRow->addChild(_resetButton);

    // The slot labels are placeholders too: updateMenu sets each to the slot's stored name
    // followed by ":".
    const char* const slotTexts[3] = {"CONFIG 1: ", "CONFIG 2: ", "CONFIG 3: "};
    for (int i = 0; i < 3; ++i) {
        _slotRows[i] = makeRow();
        _slotLabels[i] = makeLabel(slotTexts[i]);
        _slotLabels[i]->setTextHorizontalAlignment(engine::TextHAlignment::RIGHT);
        _saveButtons[i] = makeButton("SAVE");
        _loadButtons[i] = makeButton("LOAD");
        _slotRows[i]->addChild(_slotLabels[i]);
        _slotRows[i]->addChild(_saveButtons[i]);
        _slotRows[i]->addChild(_loadButtons[i]);
    }
    return true;
}

float SettingsMenu::getMenuWidth()
{
    return menus::menuWidth(state()->screenLayout.load(), 0.6f, 0.4f, 0.4f, 384.0f);
}

// The base class formats the layout first, and a null layout stops after that.
void SettingsMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    // width is the space inside the margins, and s is the gap the layout puts between neighbouring
    // children.
    const float width = getContentSize().width - _margin.left - _margin.right;
    const float s = _itemSpacing;
    // l12 and l13 are the widths of 12- and 13-character placeholder labels plus ": ", so the rows
    // that share one of them line their buttons up at the same x.
    const float l12 = boldTextWidth("XXXXXXXXXXXX: ", _fontSize);
    const float l13 = boldTextWidth("XXXXXXXXXXXXX: ", _fontSize);
    auto fixedWidth = [](Widget* widget, float w) {
        // With content adapting turned off, the label keeps the width set here instead of
        // shrinking to its text.
        widget->ignoreContentAdaptWithSize(false);
        setWidgetWidth(widget, w);
    };
    if (layout == _linesRow) {
        setWidgetWidth(_linesButton, (width - s) * 0.5f);
        setWidgetWidth(_dotsButton, (width - s) * 0.5f);
    } else if (layout == _graticuleChooserRow || layout == _alertChooserRow) {
        Button* previous = layout == _graticuleChooserRow ? _graticulePrevious : _alertPrevious;
        Button* middle = layout == _graticuleChooserRow ? _graticuleButton : _alertButton;
        Button* next = layout == _graticuleChooserRow ? _graticuleNext : _alertNext;
        // Each arrow is twice the width of a plain button with the arrow's title, and the middle
        // button takes the rest: for width 300, s 10 and arrow 40 it gets 300 - (20 + 80) = 200.
        const float arrow = 2.0f * createButton(previous->getTitleText(), _fontSize)->getContentSize().width;
        setWidgetWidth(previous, arrow);
        setWidgetWidth(next, arrow);
        setWidgetWidth(middle, width - (2.0f * s + 2.0f * arrow));
    } else if (layout == _persistenceRow) {
        // Reserves room for a wide value text so the slider does not jump when the label changes.
        const float value = boldTextWidth("  30.0s", _fontSize);
        fixedWidth(_persistenceLabel, l12);
        setWidgetWidth(_persistenceSlider, width - (2.0f * s + l12 + value));
        fixedWidth(_persistenceValue, value);
    } else if (layout == _digitalPersistenceRow || layout == _displayModeRow) {
        const bool persistence = layout == _digitalPersistenceRow;
        fixedWidth(persistence ? _digitalPersistenceLabel : _displayModeLabel, l12);
        // For example, width 300, s 10 and l12 100 give each button (300 - 120) / 2 = 90.
        const float each = (width - (2.0f * s + l12)) * 0.5f;
        setWidgetWidth(persistence ? _persistenceOff : _ytButton, each);
        setWidgetWidth(persistence ? _persistenceOn : _xyButton, each);
    } else if (layout == _outputRow || layout == _screenshotRow || layout == _manageFilesRow || layout == _resetRow) {
        // Each of these rows holds a single button that spans the whole width.
        for (engine::Node* child : layout->getChildren()) {
            setWidgetWidth(dynamic_cast<Widget*>(child), width);
        }
    } else if (layout == _dataLogRow) {
        // The data-log label keeps its own text width instead of the shared l12 column.
        const float each = (width - (2.0f * s + _dataLogLabel->getContentSize().width)) * 0.5f;
        setWidgetWidth(_startButton, each);
        setWidgetWidth(_stopButton, each);
    } else {
        // Any other layout is matched against the three slot rows, which use the wider l13 column.
        for (int i = 0; i < 3; ++i) {
            if (layout == _slotRows[i]) {
                fixedWidth(_slotLabels[i], l13);
                setWidgetWidth(_saveButtons[i], (width - (2.0f * s + l13)) * 0.5f);
                setWidgetWidth(_loadButtons[i], (width - (2.0f * s + l13)) * 0.5f);
            }
        }
    }
}

void SettingsMenu::layoutMenu()
{
    MenuLayer::layoutMenu();
}

// Redraws every row from ScopeState after the base class has updated.
void SettingsMenu::updateMenu()
{
    MenuLayer::updateMenu();
    ScopeState* s = state();
    const CommonSettings& common = s->common;
    showDrawStyleButtons();
    updateGraticuleButton();
    updateAlertButton();
    if (_persistenceRow != nullptr) {
        // A percent that differs from the slider's fires its event, which stores the time of that percent.
        _persistenceSlider->setPercent(persistenceTimeToPercent(common.persistenceTime));
        updatePersistenceTimeLabel();
    }
    showPersistenceButtons();
    setButtonSelected(_outputButton, common.output1kHz != 0);
    showDisplayModeButtons();

    // This also records the shown connection and log state, so the next visit redraws that row
    // only if either has changed.
    showDataLogButtons(s->connected.load(), s->dataLogState.load());

    // The action buttons have no lasting choice, so their looks are always reset to unselected.
    setButtonSelected(_manageFilesButton, false);
    setButtonSelected(_resetButton, false);
    for (int i = 0; i < 3; ++i) {
        setButtonSelected(_saveButtons[i], false);
        setButtonSelected(_loadButtons[i], false);
        _slotLabels[i]->setString(getConfigName(i + 1) + ":");
    }
}

void SettingsMenu::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    // The receiving thread moves the data log on by itself (1 -> 2 once a file is open, 3 -> 0 once it is closed,
    // to 0 when writing fails or the accessory goes), and nothing flags the menu for that. Only a change is shown:
    // setting the looks again every frame would take the pressed look from a button under the finger.
    if (!_needsUpdate) {
        const uint8_t connected = state()->connected.load();
        const int32_t logState = state()->dataLogState.load();
        if (connected != _shownConnected || logState != _shownDataLogState) {
            showDataLogButtons(connected, logState);
        }
    }
    // The base draw runs after the data-log row has been refreshed, so this frame already shows
    // the new state.
    MenuLayer::visit(renderer, parentTransform, parentFlags);
}

void SettingsMenu::showDataLogButtons(uint8_t connected, int32_t logState)
{
    // The shown values are recorded first, whichever branch follows; visit compares against them.
    _shownConnected = connected;
    _shownDataLogState = logState;
    // Without a connection neither button works. In states 1 and 2 only Stop is offered, and in
    // state 0 or any other value only Start is offered.
    if (connected == 0) {
        setButtonDisabled(_startButton);
        setButtonDisabled(_stopButton);
    } else if (logState == 1 || logState == 2) {
        setButtonDisabled(_startButton);
        setButtonSelected(_stopButton, false);
    } else if (logState == 3) {
        // The old file is still open until the next frame closes it: a start now would write into it.
        setButtonDisabled(_startButton);
        setButtonDisabled(_stopButton);
    } else {
        setButtonSelected(_startButton, false);
        setButtonDisabled(_stopButton);
    }
}

void SettingsMenu::showDrawStyleButtons()
{
    const CommonSettings& common = state()->common;
    // A nonzero display mode (XY) forces the dots style: Lines is disabled and Dots shown as
    // chosen, whatever drawStyle holds.
    if (common.displayMode != 0) {
        setButtonDisabled(_linesButton);
        setButtonSelected(_dotsButton, true);
    } else {
        setButtonSelected(_linesButton, common.drawStyle == 0);
        setButtonSelected(_dotsButton, common.drawStyle != 0);
    }
}

void SettingsMenu::showPersistenceButtons()
{
    setButtonSelected(_persistenceOn, state()->common.digitalPersistence != 0);
    setButtonSelected(_persistenceOff, state()->common.digitalPersistence == 0);
}

void SettingsMenu::showDisplayModeButtons()
{
    setButtonSelected(_xyButton, state()->common.displayMode != 0);
    setButtonSelected(_ytButton, state()->common.displayMode == 0);
}

// A button drops its pressed look when the finger lifts or leaves it, and the pressed look is also the chosen look:
// a press that changes nothing puts the look of its choice back at once, without a menu update.
void SettingsMenu::showChoiceOf(engine::Ref* button)
{
    if (button == _linesButton || button == _dotsButton) {
        showDrawStyleButtons();
    } else if (button == _graticuleButton) {
        updateGraticuleButton();
    } else if (button == _alertButton) {
        updateAlertButton();
    } else if (button == _persistenceOff || button == _persistenceOn) {
        showPersistenceButtons();
    } else if (button == _ytButton || button == _xyButton) {
        showDisplayModeButtons();
    } else if (button == _outputButton) {
        setButtonSelected(_outputButton, state()->common.output1kHz != 0);
    }
}

void SettingsMenu::updateGraticuleButton()
{
    // The title follows the current row, and the selected look shows whether that row's choice is
    // on: row 2 (mask 2) with flags 3 is selected, while row 0 (mask 31) with flags 3 is not.
    const uint32_t mask = graticuleRowToMask(_graticuleRow);
    _graticuleButton->setTitleText(graticuleMaskToTitle(mask));
    setButtonSelected(_graticuleButton,
                      choiceShownSelected(mask, 31, static_cast<uint32_t>(state()->graticuleFlags)));
}

void SettingsMenu::updateAlertButton()
{
    const uint32_t mask = alertRowToMask(_alertRow);
    _alertButton->setTitleText(alertMaskToTitle(mask));
    setButtonSelected(_alertButton, choiceShownSelected(mask, 3, static_cast<uint32_t>(state()->alertFlags)));
}

void SettingsMenu::updatePersistenceTimeLabel()
{
    char text[32];
    // One decimal place, so 0.1 shows as "0.1s" and 10 as "10.0s".
    std::snprintf(text, sizeof(text), "%.1fs", static_cast<double>(state()->common.persistenceTime));
    _persistenceValue->setString(text);
}

void SettingsMenu::sliderEvent(engine::Ref* sender, int32_t type)
{
    auto* slider = dynamic_cast<engine::ui::Slider*>(sender);
    // Events from any other sender, and every slider event other than a percent change, are
    // ignored.
    if (slider == nullptr || slider != _persistenceSlider ||
        type != static_cast<int32_t>(engine::ui::Slider::EventType::ON_PERCENTAGE_CHANGED)) {
        return;
    }
    // The time comes from the slider's percent, not from the event, so a percent set by updateMenu
    // stores the same time it came from.
    const float seconds = percentToPersistenceTime(slider->getPercent());
    menus::editScopeState([seconds](ScopeState& s) { s.common.persistenceTime = seconds; });
    updatePersistenceTimeLabel();
}

void SettingsMenu::onTouch(engine::Ref* sender, int32_t phase)
{
    if (sender == nullptr) {
        return;
    }
    // A cancelled press changes no setting; it only puts the button's chosen look back.
    if (phase == static_cast<int32_t>(Widget::TouchEventType::CANCELLED)) {
        showChoiceOf(sender);
        return;
    }
    // Began and moved phases are ignored, so every action happens once, when the finger lifts.
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED)) {
        return;
    }
    ScopeState* s = state();
    CommonSettings& common = s->common;
    if (sender == _linesButton || sender == _dotsButton) {
        common.drawStyle = sender == _dotsButton ? 1 : 0;
        setNeedsUpdate();
    } else if (sender == _graticulePrevious || sender == _graticuleNext) {
        // Adding 5 modulo 6 steps back one row (0 goes to 5). The arrows change only the row
        // shown; the flags change only when the middle button is pressed.
        _graticuleRow = (_graticuleRow + (sender == _graticuleNext ? 1 : 5)) % 6;
        updateGraticuleButton();
    } else if (sender == _graticuleButton) {
        s->graticuleFlags = static_cast<int32_t>(
            toggledMask(static_cast<uint32_t>(s->graticuleFlags), graticuleRowToMask(_graticuleRow), 31));
        updateGraticuleButton();
    } else if (sender == _alertPrevious || sender == _alertNext) {
        // Adding 2 modulo 3 steps back one row, in the same way.
        _alertRow = (_alertRow + (sender == _alertNext ? 1 : 2)) % 3;
        updateAlertButton();
    } else if (sender == _alertButton) {
        s->alertFlags =
            static_cast<int32_t>(toggledMask(static_cast<uint32_t>(s->alertFlags), alertRowToMask(_alertRow), 3));
        updateAlertButton();
    } else if (sender == _persistenceOff || sender == _persistenceOn) {
        const uint8_t wanted = sender == _persistenceOn ? 1 : 0;
        // A press on the choice already in effect changes nothing, so no update is needed; only
        // its look is restored.
        if ((common.digitalPersistence != 0) != (wanted != 0)) {
            common.digitalPersistence = wanted;
            setNeedsUpdate();
        } else {
            showChoiceOf(sender);
        }
    } else if (sender == _ytButton || sender == _xyButton) {
        const uint8_t wanted = sender == _xyButton ? 1 : 0;
        if (wanted == 1 ? common.displayMode != 1 : common.displayMode != 0) {
            common.displayMode = wanted;
            setNeedsUpdate();
        } else {
            showChoiceOf(sender);
        }
    } else if (sender == _outputButton) {
        common.output1kHz = common.output1kHz != 0 ? 0 : 1;
        // Besides the flag, a reconfiguration is requested so the new output setting is applied.
        menus::requestReconfigure(true, false);
        setNeedsUpdate();
    } else if (sender == _screenshotButton) {
        takeScreenshot();
    } else if (sender == _startButton) {
        // Whether the request was accepted or refused, updateMenu redraws the data-log row from
        // the resulting state.
        requestDataLogStart();
        updateMenu();
    } else if (sender == _stopButton) {
        requestDataLogStop();
        updateMenu();
    } else if (sender == _manageFilesButton) {
        openManageFiles();
    } else if (sender == _resetButton) {
        resetConfiguration();
        updateMenu();
    } else {
        // SAVE stores the slot first and then opens the name entry; _renameSlotIndex is set before
        // it opens so that labelInputMenuDidFinish knows which slot to name.
        for (int32_t i = 0; i < 3; ++i) {
            if (sender == _saveButtons[i]) {
                saveConfigurationSlot(i + 1);
                _renameSlotIndex = static_cast<uint32_t>(i);
                openNameEntry(i + 1);
                setNeedsUpdate();
                updateMenu();
            } else if (sender == _loadButtons[i]) {
                loadConfigurationSlot(i + 1);
                updateMenu();
            }
        }
    }
}

int32_t SettingsMenu::getDotsMode()
{
    return state()->common.drawStyle;
}

void SettingsMenu::setDotsMode(int32_t mode)
{
    menus::editScopeState([mode](ScopeState& s) { s.common.drawStyle = static_cast<uint8_t>(mode); });
}

int32_t SettingsMenu::getDisplayMode()
{
    return state()->common.displayMode;
}

void SettingsMenu::setDisplayMode(int32_t mode)
{
    menus::editScopeState([mode](ScopeState& s) { s.common.displayMode = static_cast<uint8_t>(mode); });
}

float SettingsMenu::getPersistenceTime()
{
    return state()->common.persistenceTime;
}

void SettingsMenu::setPersistenceTime(float seconds)
{
    menus::editScopeState([seconds](ScopeState& s) { s.common.persistenceTime = seconds; });
}

bool SettingsMenu::isPersistenceEnabled()
{
    return state()->common.digitalPersistence != 0;
}

void SettingsMenu::setPersistenceEnabled(bool enabled)
{
    menus::editScopeState([enabled](ScopeState& s) { s.common.digitalPersistence = enabled ? 1 : 0; });
}

bool SettingsMenu::isOutput1kHzEnabled()
{
    return state()->common.output1kHz != 0;
}

void SettingsMenu::setOutput1kHzEnabled(bool enabled)
{
    // The control thread builds the configuration from it.
    menus::editScopeState([enabled](ScopeState& s) { s.common.output1kHz = enabled ? 1 : 0; });
}

int32_t SettingsMenu::getDataLogState()
{
    return state()->dataLogState.load();
}

// Writes the state directly, without the checks of requestDataLogStart and requestDataLogStop.
void SettingsMenu::setDataLogState(int32_t value)
{
    state()->dataLogState.store(value);
}

int32_t SettingsMenu::getGraticuleMask()
{
    return state()->graticuleFlags;
}

void SettingsMenu::setGraticuleMask(int32_t mask)
{
    state()->graticuleFlags = mask;
}

int32_t SettingsMenu::getAlertMask()
{
    return state()->alertFlags;
}

void SettingsMenu::setAlertMask(int32_t mask)
{
    state()->alertFlags = mask;
}

int32_t SettingsMenu::persistenceTimeToPercent(float seconds)
{
    // Single precision throughout: the same arithmetic in double does not give back the percent of most grid times.
    const float percent = (seconds - 0.1f) * 10.10101f;
    // A result of zero or less gives 0 (for example 0.05 s), and so does NaN, because the
    // comparison fails.
    if (!(percent > 0.0f)) {
        return 0;
    }
    // Values in between are truncated toward zero, not rounded.
    return percent >= 100.0f ? 100 : static_cast<int32_t>(percent);
}

float SettingsMenu::percentToPersistenceTime(int32_t percent)
{
    // Each percent adds 0.099 s: 0 gives 0.1 s and 50 gives 5.05 s. The clamp keeps out-of-range
    // percents within 0.1-10 s, so -5 gives 0.1 s.
    const float seconds = static_cast<float>(percent) * 0.099f + 0.1f;
    return std::clamp(seconds, 0.1f, 10.0f);
}

uint32_t SettingsMenu::graticuleRowToMask(uint32_t row)
{
    // An out-of-range row gives mask 0, which toggledMask leaves unchanged and titleOfMask shows
    // as "NONE".
    return row < 6 ? graticuleChoices[row].mask : 0;
}

uint32_t SettingsMenu::alertRowToMask(uint32_t row)
{
    return row < 3 ? alertChoices[row].mask : 0;
}

std::string SettingsMenu::graticuleMaskToTitle(uint32_t mask)
{
    return titleOfMask(graticuleChoices, mask);
}

std::string SettingsMenu::alertMaskToTitle(uint32_t mask)
{
    return titleOfMask(alertChoices, mask);
}

uint32_t SettingsMenu::toggledMask(uint32_t current, uint32_t choice, uint32_t all)
{
    // The whole-set choice switches everything on unless everything is already on: current 5 with
    // choice 31 gives 31, and current 31 gives 0.
    if (choice == all) {
        return current == all ? 0 : all;
    }
    // A single bit is flipped: current 5 with choice 4 gives 1, and with choice 2 gives 7. Choice
    // 0 returns current unchanged.
    return (current & choice) != 0 ? current & ~choice : current | choice;
}
