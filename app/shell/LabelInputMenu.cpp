/*
 * Builds the text-entry pop-up on top of MenuLayer. init puts a bold caption and a single-line
 * edit box into one row, and retains all three so the destructor can release them. formatLayout
 * gives the box whatever width the caption leaves in that row. When editing ends, the text is
 * replaced by its printableAsciiPrefix. When the pop-up leaves the scene, the keyboard is closed
 * first and only then is the delegate told, so getText returns the cleaned text.
 */
#include "app/shell/LabelInputMenu.h"

#include "app/shell/TextCleaning.h"

#include "engine/ui/EditBoxImplCommon.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <new>

using engine::Size;

LabelInputMenu* LabelInputMenu::create()
{
    auto* menu = new (std::nothrow) LabelInputMenu();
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

LabelInputMenu::~LabelInputMenu()
{
    // The delegate is cleared before the release, so the box cannot call back into a menu that is
    // being destroyed.
    if (_editBox != nullptr) {
        _editBox->setDelegate(nullptr);
        _editBox->release();
    }
    if (_caption != nullptr) {
        _caption->release();
    }
    if (_captionRow != nullptr) {
        _captionRow->release();
    }
}

bool LabelInputMenu::init()
{
    if (!MenuLayer::init()) {
        return false;
    }
    _captionRow = createRowLayout();
    _captionRow->retain();
    addToContent(_captionRow);
    _caption = createBoldLabel("LABEL: ", _fontSize);
    _caption->retain();
    _editBox = createEditBox("", "", _fontSize);
    // On failure create deletes the menu, and this destructor then releases the row and caption
    // that were already retained.
    if (_editBox == nullptr) {
        return false;
    }
    _editBox->retain();
    // A label is one line: return ends the editing rather than starting a second line.
    _editBox->setInputMode(engine::ui::EditBox::InputMode::SINGLE_LINE);
    _editBox->setMaxLength(maxTextLength);
    _editBox->setDelegate(this);
    _captionRow->addChild(_caption);
    _captionRow->addChild(_editBox);
    return true;
}

void LabelInputMenu::onExit()
{
    // Closing the pop-up in the middle of typing ends the editing first, so the owner reads the cleaned text.
    if (_editBox != nullptr && _editBox->getImpl() != nullptr) {
        _editBox->getImpl()->closeKeyboard();
    }
    if (_labelDelegate != nullptr) {
        _labelDelegate->labelInputMenuDidFinish(this);
    }
    MenuLayer::onExit();
}

void LabelInputMenu::formatLayout(engine::ui::Layout* layout)
{
    MenuLayer::formatLayout(layout);
    // Only the caption row gets this extra sizing; every other layout keeps the base formatting
    // alone.
    if (layout == nullptr || layout != _captionRow || _caption == nullptr || _editBox == nullptr) {
        return;
    }
    // A panel too narrow for its caption leaves the box empty rather than of negative size.
    const float available = std::max(0.0f, getContentSize().width - _margin.left - _margin.right -
                                               (_caption->getContentSize().width + _itemSpacing));
    // Example: panel 400 wide, margins 20 and 20, caption 80, spacing 10 gives available 270; the
    // box becomes 260 wide and _fontSize + 15 high.
    _editBox->setFontSize(static_cast<int>(_fontSize));
    setWidgetWidth(_editBox, available);
    _editBox->setContentSize(Size(std::max(0.0f, available - 10.0f), _fontSize + 15.0f));
}

void LabelInputMenu::setTitle(const std::string& title)
{
    if (_caption != nullptr) {
        _caption->setString(title);
        // A new caption changes its width and so the width left for the box, which the next layout
        // pass recomputes.
        setNeedsUpdate();
    }
}

std::string LabelInputMenu::getTitle() const
{
    return _caption != nullptr ? _caption->getString() : std::string();
}

void LabelInputMenu::setText(const std::string& text)
{
    if (_editBox != nullptr) {
        _editBox->setText(text.c_str());
    }
}

std::string LabelInputMenu::getText() const
{
    return _editBox != nullptr ? std::string(_editBox->getText()) : std::string();
}

void LabelInputMenu::setPlaceholder(const std::string& placeholder)
{
    if (_editBox != nullptr) {
        _editBox->setPlaceHolder(placeholder.c_str());
    }
}

std::string LabelInputMenu::getPlaceholder() const
{
    return _editBox != nullptr ? std::string(_editBox->getPlaceHolder()) : std::string();
}

// Return needs no work here, because the end of editing is handled in
// editBoxEditingDidEndWithAction.
void LabelInputMenu::editBoxReturn(engine::ui::EditBox* /*editBox*/) {}

void LabelInputMenu::editBoxEditingDidEndWithAction(engine::ui::EditBox* editBox, EditBoxEndAction /*action*/)
{
    if (editBox == nullptr) {
        return;
    }
    const std::string text = editBox->getText();
    const std::string kept = printableAsciiPrefix(text);
    // The text is written back only when something was removed, so unchanged text is never reset.
    if (kept.size() != text.size()) {
        editBox->setText(kept.c_str());
    }
}
