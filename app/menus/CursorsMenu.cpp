/*
 * Edits the cursor settings record held by the scope-state singleton, both through the static
 * getters and setters and through touches on its six rows of buttons and segments. A touch writes
 * the record and asks for a layout. formatLayout then reads the record back and sizes and selects
 * each row's buttons, so the looks always follow the stored values. The mode and unit shown and
 * edited are those of the current orientation, and XY display mode shows every row disabled.
 */
#include "app/menus/CursorsMenu.h"

#include "app/acquisition/ScopeState.h"

#include "engine/ui/Button.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <new>

using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::Widget;

namespace {

// The bytes and pairs of the cursor record by meaning. Vertical cursors measure time, horizontal ones levels.
struct CursorFields
{
    // Each accessor returns a reference or pointer into this record, so a write through a
    // CursorFields goes straight into the singleton's settings.
    CursorSettings& c;

    uint8_t& orientation() { return c.cursorVertical; }
    uint8_t& verticalMode() { return c.cursorUnitMode; }
    // Each orientation keeps its own mode and unit: vertical ones use cursorUnitMode and
    // cursorBytes[0], horizontal ones cursorBytes[1] and [2].
    uint8_t& verticalUnit() { return c.cursorBytes[0]; }
    uint8_t& horizontalMode() { return c.cursorBytes[1]; }
    uint8_t& horizontalUnit() { return c.cursorBytes[2]; }
    // cursorPositions holds four pairs: vertical cursors at 0–1, horizontal cursors at 2–3, the
    // horizontal reference at 4–5 and the vertical reference at 6–7.
    float* verticalCursors() { return c.cursorPositions; }
    float* horizontalCursors() { return c.cursorPositions + 2; }
    float* horizontalReference() { return c.cursorPositions + 4; }
    float* verticalReference() { return c.cursorPositions + 6; }

    bool vertical() { return orientation() != 0; }
    // Orientation is read on every call, so once it changes, the same CursorFields yields the
    // other orientation's mode and unit.
    uint8_t& mode() { return vertical() ? verticalMode() : horizontalMode(); }
    uint8_t& unit() { return vertical() ? verticalUnit() : horizontalUnit(); }
};

// Made afresh on each call. No lock is taken here around the reads or writes that follow.
CursorFields fields()
{
    return CursorFields{ScopeState::getInstance()->cursors};
}

bool isXYMode()
{
    // Display mode 1 counts as XY: showChoice and the format methods then show every button
    // disabled instead of a choice.
    return ScopeState::getInstance()->common.displayMode == 1;
}

void setSideMargins(Widget* widget, bool left, bool right)
{
    // Only a linear layout parameter is changed. A null widget or any other kind of parameter
    // leaves the margins untouched.
    auto* parameter =
        widget != nullptr ? dynamic_cast<engine::ui::LinearLayoutParameter*>(widget->getLayoutParameter()) : nullptr;
    if (parameter == nullptr) {
        return;
    }
    engine::ui::Margin margin = parameter->getMargin();
    if (left) {
        margin.left = 0.0f;
    }
    if (right) {
        margin.right = 0.0f;
    }
    parameter->setMargin(margin);
}

// A pair of buttons of which one shows the choice; both disabled in XY mode.
void showChoice(Button* first, Button* second, bool secondChosen, bool xy)
{
    // In XY mode the stored choice is not shown at all, only the disabled look.
    if (xy) {
        MenuLayer::setButtonDisabled(first);
        MenuLayer::setButtonDisabled(second);
        return;
    }
    MenuLayer::setButtonSelected(first, !secondChosen);
    MenuLayer::setButtonSelected(second, secondChosen);
}

} // namespace

CursorsMenu* CursorsMenu::create()
{
    // The nothrow new yields null instead of throwing. A failed init deletes the object, so no
    // half-built menu is returned.
    auto* menu = new (std::nothrow) CursorsMenu();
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

Button* CursorsMenu::makeButton(const char* title)
{
    // The touch type is passed on as an int, and onTouch compares it against TouchEventType
    // values.
    Button* button = keep(createButton(title, 10.0f));
    button->addTouchEventListener(
        [this](engine::Ref* sender, Widget::TouchEventType type) { onTouch(sender, static_cast<int32_t>(type)); });
    return button;
}

Button* CursorsMenu::makeSegment(const char* title, int32_t position)
{
    Button* segment = keep(createSegmentButton(title, position, 10.0f));
    segment->addTouchEventListener(
        [this](engine::Ref* sender, Widget::TouchEventType type) { onTouch(sender, static_cast<int32_t>(type)); });
    return segment;
}

bool CursorsMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    // Rows are appended to the content in creation order: power, orientation, tracking, mode,
    // unit, FFT.
    auto makeRow = [this]() {
        Layout* row = keep(createRowLayout());
        addToContent(row);
        return row;
    };
    auto makeLabel = [this](const char* text) { return keep(createBoldLabel(text, 10.0f)); };

    _powerRow = makeRow();
    // The first child of each pair is the left one, and formatLayout passes it first to
    // showChoice, so it shows the 0 value.
    _offButton = makeButton("OFF");
    _onButton = makeButton("ON");
    _powerRow->addChild(_offButton);
    _powerRow->addChild(_onButton);

    _orientationRow = makeRow();
    _horizontalButton = makeButton("HORIZONTAL");
    _verticalButton = makeButton("VERTICAL");
    _orientationRow->addChild(_horizontalButton);
    _orientationRow->addChild(_verticalButton);

    _trackingRow = makeRow();
    _independentButton = makeButton("INDEPENDENT");
    _trackingButton = makeButton("TRACKING");
    _trackingRow->addChild(_independentButton);
    _trackingRow->addChild(_trackingButton);

    _modeRow = makeRow();
    _baseSegment = makeSegment("BASE", SegmentStart);
    _phaseSegment = makeSegment("PHASE", SegmentMiddle);
    _ratioSegment = makeSegment("RATIO", SegmentEnd);
    _modeRow->addChild(_baseSegment);
    _modeRow->addChild(_phaseSegment);
    _modeRow->addChild(_ratioSegment);

    _unitRow = makeRow();
    _unitLabel = makeLabel("UNIT: ");
    _unitSegment1 = makeSegment("s", SegmentStart);
    _unitSegment2 = makeSegment("Hz", SegmentEnd);
    _unitRow->addChild(_unitLabel);
    _unitRow->addChild(_unitSegment1);
    _unitRow->addChild(_unitSegment2);

    _fftRow = makeRow();
    _fftLabel = makeLabel("FFT Units: ");
    _voltsButton = makeButton("Volts");
    _dbvButton = makeButton("dBV");
    _fftRow->addChild(_fftLabel);
    _fftRow->addChild(_voltsButton);
    _fftRow->addChild(_dbvButton);
    return true;
}

void CursorsMenu::onTouch(engine::Ref* sender, int32_t phase)
{
    // A button drops its pressed look, which is also the chosen look, when a press slides off it: the looks are
    // shown again from the settings by the layout.
    if (phase == static_cast<int32_t>(Widget::TouchEventType::CANCELLED)) {
        setNeedsLayout();
        return;
    }
    // Only the ended phase with a sender acts. Began and moved touches are ignored.
    if (phase != static_cast<int32_t>(Widget::TouchEventType::ENDED) || sender == nullptr) {
        return;
    }
    CursorFields f = fields();
    if (sender == _offButton || sender == _onButton) {
        f.c.cursorsOn = sender == _onButton ? 1 : 0;
    } else if (sender == _horizontalButton || sender == _verticalButton) {
        f.orientation() = sender == _verticalButton ? 1 : 0;
    } else if (sender == _independentButton || sender == _trackingButton) {
        f.c.cursorTracking = sender == _trackingButton ? 1 : 0;
    } else if (sender == _baseSegment) {
        f.mode() = 0;
    } else if (sender == _phaseSegment) {
        f.mode() = 1;
    } else if (sender == _ratioSegment) {
        f.mode() = 2;
    } else if (sender == _unitSegment1) {
        f.unit() = 0;
    } else if (sender == _unitSegment2) {
        // This goes through setUnit so that choosing CURSOR also captures the reference span. The
        // first segment writes unit 0 directly and leaves the span as it was.
        setUnit(1);
    } else if (sender == _voltsButton || sender == _dbvButton) {
        f.c.fftUnitDbv = sender == _dbvButton ? 1 : 0;
    } else {
        // A sender that is none of the menu's buttons returns without asking for a layout.
        return;
    }
    // The looks are refreshed by the layout, so a change asks for a layout rather than an update.
    setNeedsLayout();
}

bool CursorsMenu::isCursorsOn()
{
    return fields().c.cursorsOn != 0;
}

int32_t CursorsMenu::getOrientation()
{
    return fields().orientation();
}

bool CursorsMenu::isTracking()
{
    // On tests non-zero while tracking tests for exactly 1, so a stored 2 counts as on but not as
    // tracking.
    return fields().c.cursorTracking == 1;
}

int32_t CursorsMenu::getReadoutMode()
{
    return fields().mode();
}

int32_t CursorsMenu::getUnit()
{
    return fields().unit();
}

int32_t CursorsMenu::getFftUnit()
{
    return fields().c.fftUnitDbv;
}

void CursorsMenu::setCursorsOn(bool on)
{
    fields().c.cursorsOn = on ? 1 : 0;
}

void CursorsMenu::setOrientation(int32_t orientation)
{
    fields().orientation() = static_cast<uint8_t>(orientation);
}

void CursorsMenu::setTracking(bool tracking)
{
    fields().c.cursorTracking = tracking ? 1 : 0;
}

void CursorsMenu::setReadoutMode(int32_t mode)
{
    fields().mode() = static_cast<uint8_t>(mode);
}

void CursorsMenu::setUnit(int32_t unit)
{
    CursorFields f = fields();
    f.unit() = static_cast<uint8_t>(unit);
    // Example: vertical cursors in phase mode at 3.0 and 1.0 with unit 1 store reference [1.0,
    // 3.0]. Unit 0 or base mode leaves the references as they were.
    if (unit != 1 || f.mode() == 0) {
        return;
    }
    // "CURSOR": the span between the cursors as they stand now counts as 360° or 100% from here on.
    float* pair = f.vertical() ? f.verticalCursors() : f.horizontalCursors();
    float* reference = f.vertical() ? f.verticalReference() : f.horizontalReference();
    reference[0] = std::min(pair[0], pair[1]);
    reference[1] = std::max(pair[0], pair[1]);
}

void CursorsMenu::setFftUnit(int32_t unit)
{
    fields().c.fftUnitDbv = static_cast<uint8_t>(unit);
}

void CursorsMenu::formatLayout(Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    // The usable width is the content width less the side margins. With width 200 and spacing 10,
    // each half-width button below gets (200 − 10) / 2 = 95.
    const float width = getContentSize().width - _margin.left - _margin.right;
    const float spacing = _itemSpacing;
    const bool xy = isXYMode();
    CursorFields f = fields();
    if (layout == _powerRow) {
        setWidgetWidth(_offButton, (width - spacing) / 2.0f);
        setWidgetWidth(_onButton, (width - spacing) / 2.0f);
        showChoice(_offButton, _onButton, f.c.cursorsOn != 0, xy);
    } else if (layout == _orientationRow) {
        setWidgetWidth(_horizontalButton, (width - spacing) / 2.0f);
        setWidgetWidth(_verticalButton, (width - spacing) / 2.0f);
        showChoice(_horizontalButton, _verticalButton, f.vertical(), xy);
    } else if (layout == _trackingRow) {
        setWidgetWidth(_independentButton, (width - spacing) / 2.0f);
        setWidgetWidth(_trackingButton, (width - spacing) / 2.0f);
        showChoice(_independentButton, _trackingButton, f.c.cursorTracking == 1, xy);
    } else if (layout == _modeRow) {
        formatModeRow(width, xy);
    } else if (layout == _unitRow) {
        formatUnitRow(width, xy);
    } else if (layout == _fftRow) {
        // The label and two spacings are taken off before halving. Example: width 200, label 60,
        // spacing 10 gives (200 − 80) / 2 = 60 per button.
        const float each = (width - (2.0f * spacing + _fftLabel->getContentSize().width)) / 2.0f;
        setWidgetWidth(_voltsButton, each);
        setWidgetWidth(_dbvButton, each);
        if (xy) {
            setButtonSelectedDisabled(_voltsButton);
            setButtonSelectedDisabled(_dbvButton);
        } else if (f.c.fftUnitDbv <= 1) {
            setButtonSelected(_voltsButton, f.c.fftUnitDbv == 0);
            setButtonSelected(_dbvButton, f.c.fftUnitDbv == 1);
        }
    }
}

void CursorsMenu::formatModeRow(float width, bool xy)
{
    CursorFields f = fields();
    const bool vertical = f.vertical();
    // Zeroing the inner margins makes the segments touch each other. The phase segment has both
    // sides zeroed only when it sits between the other two.
    setSideMargins(_baseSegment, false, true);
    setSideMargins(_ratioSegment, true, false);
    if (vertical) {
        setSideMargins(_phaseSegment, true, true);
    } else {
        _phaseSegment->setVisible(true);
    }
    Button* segments[3] = {_baseSegment, _phaseSegment, _ratioSegment};
    const uint8_t mode = f.mode();
    for (int32_t i = 0; i < 3; ++i) {
        if (xy) {
            setButtonSelectedDisabled(segments[i]);
        } else if (mode <= 2) {
            setSegmentSelected(segments[i], i == mode);
        }
    }
    // Horizontal cursors have no phase readout: the segment leaves the row.
    if (_phaseSegment->getParent() == _modeRow) {
        _modeRow->removeChild(_phaseSegment, true);
    }
    // The ratio segment is taken out and added again after the phase segment, so the order stays
    // base, phase, ratio.
    if (vertical) {
        if (_ratioSegment->getParent() == _modeRow) {
            _modeRow->removeChild(_ratioSegment, true);
        }
        _modeRow->addChild(_phaseSegment);
        _modeRow->addChild(_ratioSegment);
        for (Button* segment : segments) {
            // Three equal segments: a width of 210 gives 70 each. Horizontally the two remaining
            // segments take half each.
            setWidgetWidth(segment, width / 3.0f);
        }
    } else {
        setWidgetWidth(_baseSegment, width / 2.0f);
        setWidgetWidth(_ratioSegment, width / 2.0f);
    }
}

void CursorsMenu::formatUnitRow(float width, bool xy)
{
    CursorFields f = fields();
    const bool vertical = f.vertical();
    bool secondShown = true;
    // The label and segment titles follow the mode and orientation. In base mode a horizontal pair
    // gets a single "Volts" segment.
    switch (f.mode()) {
    case 0:
        _unitLabel->setString("UNIT: ");
        if (vertical) {
            _unitSegment1->setTitleText("s");
            _unitSegment2->setTitleText("Hz");
        } else {
            _unitSegment1->setTitleText("Volts");
            secondShown = false;
        }
        break;
    case 1:
        _unitLabel->setString("360° WITHIN: ");
        _unitSegment1->setTitleText("5 DIV");
        _unitSegment2->setTitleText("CURSOR");
        break;
    case 2:
        _unitLabel->setString("100% WITHIN: ");
        _unitSegment1->setTitleText(vertical ? "5 DIV" : "GRID");
        _unitSegment2->setTitleText("CURSOR");
        break;
    // Any other mode keeps the texts from the previous layout.
    default:
        break;
    }
    if (secondShown) {
        setSideMargins(_unitSegment1, false, true);
        setSideMargins(_unitSegment2, true, false);
        setSegmentPosition(_unitSegment1, SegmentStart);
    } else {
        setSegmentPosition(_unitSegment1, SegmentSingle);
    }
    if (xy) {
        setButtonSelectedDisabled(_unitSegment1);
        setButtonSelectedDisabled(_unitSegment2);
    } else {
        const bool unitSet = f.unit() != 0;
        setSegmentSelected(_unitSegment1, !unitSet);
        setSegmentSelected(_unitSegment2, unitSet);
    }
    // The second segment is always removed first and is only added back at the end when it is
    // shown, so it never stays in the row for a single-segment mode.
    if (_unitSegment2->getParent() == _unitRow) {
        _unitRow->removeChild(_unitSegment2, true);
    }
    if (secondShown) {
        _unitRow->addChild(_unitSegment2);
    } else {
        // The single segment ends the row: no gap after it.
        setSideMargins(_unitSegment1, false, true);
    }
    // Example: width 200, label 60, spacing 10 gives room 130, so 65 per segment, or all 130 for a
    // single segment.
    const float room = width - (_unitLabel->getContentSize().width + _itemSpacing);
    setWidgetWidth(_unitSegment1, secondShown ? room / 2.0f : room);
    // The second segment is sized even when it is out of the row, so it already has its width when
    // it is added back.
    setWidgetWidth(_unitSegment2, room / 2.0f);
}
