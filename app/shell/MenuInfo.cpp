/*
 * Builds a help page from the rows helpPageRows gives for a menu type. Entry rows hold an indent,
 * a label and an explanation; note rows hold an indent and a note; each text is tagged with its
 * role. On every layout, formatLayout runs per row after the base formatting: it sizes the indent
 * by the row's level, makes the label bold, and wraps the explanation or note to the width left in
 * the row.
 */
#include "app/shell/MenuInfo.h"

#include "app/acquisition/ScopeState.h"
#include "app/shell/HelpPages.h"

#include "engine/base/Director.h"
#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <new>

using engine::Size;

namespace {

constexpr float rowFontSize = 10.0f;

// Every text starts in the regular font at 10 points; the base formatting later applies the page's
// font size.
engine::ui::Text* makeText(const std::string& text, int32_t tag)
{
    engine::ui::Text* label = MenuLayer::createRegularLabel(text, rowFontSize);
    label->setTag(tag);
    return label;
}

// The size of a text laid out by a plain label of the font at the size; unlimited width when width is 0.
Size measure(const std::string& text, const std::string& fontFile, float fontSize, float width)
{
    // A throwaway label: only its size is read, and it is not added to the scene.
    engine::Label* label = engine::Label::createWithTTF(text, fontFile, fontSize, Size(width, 0.0f));
    return label != nullptr ? label->getContentSize() : Size::ZERO;
}

// Rebuilds the label's font config only when bold or italics change; texts whose renderer is not a
// Label are left as they are.
void setStyle(engine::ui::Text* text, bool bold, bool italics)
{
    if (auto* label = dynamic_cast<engine::Label*>(text->getVirtualRenderer())) {
        engine::TTFConfig config = label->getTTFConfig();
        if (config.bold != bold || config.italics != italics) {
            config.bold = bold;
            config.italics = italics;
            label->setTTFConfig(config);
        }
    }
}

} // namespace

// Returns an autoreleased page, or null when allocation or init fails.
MenuInfo* MenuInfo::create(int32_t type)
{
    auto* page = new (std::nothrow) MenuInfo();
    if (page == nullptr) {
        return nullptr;
    }
    if (!page->initWithType(type)) {
        delete page;
        return nullptr;
    }
    page->autorelease();
    return page;
}

bool MenuInfo::initWithType(int32_t type)
{
    if (!MenuLayer::init()) {
        return false;
    }
    for (const HelpRow& row : helpPageRows(type)) {
        addToContent(row.kind == HelpRow::Kind::Entry ? createEntryRow(row.label, row.text, row.tag)
                                                      : createNoteRow(row.label, row.tag));
    }
    return true;
}

engine::ui::Layout* MenuInfo::createEntryRow(const std::string& label, const std::string& explanation, int32_t tag)
{
    engine::ui::Layout* row = createRowLayout();
    row->setTag(tag);
    // The indent is a one-space placeholder; formatLayout replaces its size with the measured
    // indent for the row's level.
    row->addChild(makeText(" ", EntryIndent));
    if (!label.empty()) {
        row->addChild(makeText(label, Label));
    }
    if (!explanation.empty()) {
        row->addChild(makeText(explanation, Explanation));
    }
    return row;
}

engine::ui::Layout* MenuInfo::createNoteRow(const std::string& note, int32_t tag)
{
    engine::ui::Layout* row = createRowLayout();
    row->setTag(tag);
    row->addChild(makeText(" ", NoteIndent));
    row->addChild(makeText(note, Note));
    return row;
}

float MenuInfo::getMenuWidth()
{
    const float width = engine::Director::getInstance()->getVisibleSize().width;
    switch (ScopeState::getInstance()->screenLayout.load()) {
    case 0:
        return width * 0.8f;
    case 1:
        return width * 0.7f;
    case 2:
        return width * 0.6f;
    default:
        return 672.0f;
    }
}

// The base call runs any pending layout, but the height is fixed rather than measured: 80% of the
// visible height for layouts 0 to 2, or 512 for layout 3, plus the margins. Example: visible
// height 320 and margins of 5 give 256 + 10 = 266, which addMenu then caps to the space above the
// bar.
float MenuInfo::getMenuHeight()
{
    MenuLayer::getMenuHeight();
    const int32_t layout = ScopeState::getInstance()->screenLayout.load();
    float height = 0.0f;
    if (layout >= 0 && layout <= 2) {
        height = engine::Director::getInstance()->getVisibleSize().height * 0.8f;
    } else if (layout == 3) {
        height = 512.0f;
    }
    return height + _margin.top + _margin.bottom;
}

void MenuInfo::formatLayout(engine::ui::Layout* layout)
{
    MenuLayer::formatLayout(layout);
    if (layout == nullptr) {
        return;
    }
    const float available = getContentSize().width - _margin.left - _margin.right;
    float used = 0.0f;
    // The level is the row tag's second byte: a row tagged 1026 has level 1024, an item row.
    const int32_t level = layout->getTag() & 0xFF00;
    const engine::Vector<engine::Node*> children = layout->getChildren();
    for (engine::Node* child : children) {
        auto* text = dynamic_cast<engine::ui::Text*>(child);
        if (text == nullptr) {
            continue;
        }
        const std::string& font = text->getFontName();
        switch (text->getTag()) {
        case EntryIndent:
        case NoteIndent: {
            const bool entry = text->getTag() == EntryIndent;
            const char* indent = "";
            // Heading rows and item rows get indents of different widths, and note indents measure
            // one space more than entry indents. Other levels measure the empty string.
            if (level == headingRow) {
                indent = entry ? "" : " ";
            } else if (level == itemRow) {
                indent = entry ? "XX" : "XX ";
            }
            const Size size = measure(indent, font, _fontSize, 0.0f);
            text->ignoreContentAdaptWithSize(false);
            text->setTextAreaSize(size);
            break;
        }
        case Label:
            setStyle(text, true, false);
            // The bold face is wider: the widget takes its label's new natural size before the row is measured.
            text->setContentSize(text->getVirtualRendererSize());
            text->setTextColor(engine::Color4B(239, 239, 239, 255));
            break;
        case Explanation:
        case Note: {
            const bool note = text->getTag() == Note;
            setStyle(text, false, note);
            // Wraps to the width the earlier texts leave. Example: available 400, indent 12,
            // spacing 2.5 and a label 60 wide give used 77, so the explanation wraps at 323 and
            // takes the measured height.
            const float width = available - used;
            const Size size = measure(text->getString(), font, _fontSize, width);
            text->ignoreContentAdaptWithSize(false);
            text->setTextAreaSize(Size(width, size.height));
            text->setTextColor(note ? engine::Color4B(127, 127, 127, 255) : engine::Color4B(191, 191, 191, 255));
            break;
        }
        default:
            break;
        }
        // Every text, whatever its role, advances the used width by its own width plus one item
        // spacing.
        used += text->getContentSize().width + _itemSpacing;
    }
}
