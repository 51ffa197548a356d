/*
 * Base class of the pop-up menus: a nine-slice background, a vertical scroll view inset by the
 * margins, and inside it a vertical content layout whose children are the menu's rows. Setters
 * only mark the menu dirty. visit runs updateMenu and then layoutMenu before drawing, and
 * getMenuHeight runs a pending layout before measuring, so callers can size a menu from its
 * content before it is first drawn. layoutMenu formats each row through the overridable
 * formatLayout, sizes it with measureLayout and stacks the rows with the row spacing.
 */
#include "app/shell/MenuLayer.h"

#include "app/acquisition/ScopeState.h"

#include "engine/base/Director.h"
#include "engine/text/Label.h"
#include "engine/ui/Button.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RichText.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"

#include <algorithm>

using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;
using engine::ui::Widget;

namespace {

const char* const boldFont = "fonts/roboto/Roboto-Bold.ttf";
const char* const regularFont = "fonts/roboto/Roboto-Regular.ttf";
// Title colours for unselected, selected and disabled buttons.
const engine::Color3B unselectedTitle(127, 127, 127);
const engine::Color3B selectedTitle(255, 255, 255);
const engine::Color3B disabledTitle(64, 64, 64);

// Rows are segment positions 0 to 3 as the file names give them; columns are the normal, pressed
// and disabled images.
const char* const segmentImages[4][3] = {
    {"SegmentedControlStartUnselected.png", "SegmentedControlStartSelected.png",
     "SegmentedControlStartDisabled.png"},
    {"SegmentedControlMiddleUnselected.png", "SegmentedControlMiddleSelected.png",
     "SegmentedControlMiddleDisabled.png"},
    {"SegmentedControlEndUnselected.png", "SegmentedControlEndSelected.png", "SegmentedControlEndDisabled.png"},
    {"SegmentedControlSingleUnselected.png", "SegmentedControlSingleSelected.png",
     "SegmentedControlSingleDisabled.png"},
};

// A linear parameter with zero margins; formatLayout and layoutMenu set the gaps later.
LinearLayoutParameter* standardParameter(LinearLayoutParameter::LinearGravity gravity =
                                             LinearLayoutParameter::LinearGravity::CENTER_VERTICAL)
{
    auto* parameter = LinearLayoutParameter::create();
    parameter->setGravity(gravity);
    parameter->setMargin(Margin(0.0f, 0.0f, 0.0f, 0.0f));
    return parameter;
}

// Null for a node that is not a widget or whose parameter is not linear; such children get no
// margins set and none counted.
LinearLayoutParameter* linearParameterOf(engine::Node* node)
{
    auto* widget = dynamic_cast<Widget*>(node);
    return widget != nullptr ? dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter()) : nullptr;
}

Size titleSize(Button* button)
{
    auto* label = button->getTitleRenderer();
    return label != nullptr ? label->getContentSize() : Size::ZERO;
}

// Sizes the button from its title: width plus one font size, height plus 5. Example: font 16 and a
// title 40 by 19 give 56 by 24. Returns null when the images cannot make a button.
Button* makeButton(const std::string& title, float fontSize, const char* normal, const char* pressed,
                   const char* disabled)
{
    auto* button = Button::create(normal, pressed, disabled);
    if (button == nullptr) {
        return nullptr;
    }
    button->setScale9Enabled(true);
    button->setTitleFontName(boldFont);
    button->setTitleFontSize(fontSize);
    button->setTitleText(title);
    button->setTitleColor(unselectedTitle);
    button->setLayoutParameter(standardParameter());
    button->setCascadeOpacityEnabled(true);
    const Size label = titleSize(button);
    button->setContentSize(Size(label.width + fontSize, label.height + 5.0f));
    return button;
}

} // namespace

MenuLayer::MenuLayer() = default;

// Drops the retains that init took on the background, scroll view and content, and one retain on
// each widget in _kept.
MenuLayer::~MenuLayer()
{
    for (engine::Ref* widget : _kept) {
        widget->release();
    }
    if (_background != nullptr) {
        _background->release();
    }
    if (_content != nullptr) {
        _content->release();
    }
    if (_scrollView != nullptr) {
        _scrollView->release();
    }
}

// Each part is created only when missing, so a second init adds no second background, scroll view
// or content.
bool MenuLayer::init()
{
    if (!Layer::init()) {
        return false;
    }
    setCascadeOpacityEnabled(true);
    if (_background == nullptr) {
        _background = engine::ui::ImageView::create("MenuBackground.png");
        _background->retain();
        _background->setScale9Enabled(true);
        addChild(_background);
    }
    if (_scrollView == nullptr) {
        _scrollView = engine::ui::ScrollView::create();
        _scrollView->retain();
        _scrollView->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
        _scrollView->setBounceEnabled(true);
        _scrollView->setCascadeOpacityEnabled(true);
        _scrollView->setClippingType(Layout::ClippingType::SCISSOR);
        addChild(_scrollView);
    }
    if (_content == nullptr) {
        _content = Layout::create();
        _content->retain();
        _content->setLayoutType(Layout::Type::VERTICAL);
        _content->setTouchEnabled(false);
        _content->setCascadeOpacityEnabled(true);
        _scrollView->addChild(_content);
    }
    // Both flags are set so the first visit runs updateMenu and a full layout.
    _needsLayout = true;
    _needsUpdate = true;
    return true;
}

// Any resize, including the one addMenu makes, relays the menu out on the next visit or height
// query.
void MenuLayer::setContentSize(const Size& size)
{
    Node::setContentSize(size);
    _needsLayout = true;
}

// updateMenu runs before layoutMenu, so rows a subclass changes there are measured in the same
// frame. Each flag is cleared after its step, so each step runs once per marking.
void MenuLayer::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags)
{
    if (_needsUpdate) {
        updateMenu();
        _needsUpdate = false;
    }
    if (_needsLayout) {
        layoutMenu();
        _needsLayout = false;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

// This setter and the ones below mark the layout dirty only when the value changes, so repeating a
// value costs no relayout.
void MenuLayer::setFontSize(float size)
{
    if (size != _fontSize) {
        _fontSize = size;
        _needsLayout = true;
    }
}

void MenuLayer::setMargin(const Margin& margin)
{
    if (margin != _margin) {
        _margin = margin;
        _needsLayout = true;
    }
}

void MenuLayer::setItemSpacing(float spacing)
{
    if (spacing != _itemSpacing) {
        _itemSpacing = spacing;
        _needsLayout = true;
    }
}

void MenuLayer::setRowSpacing(float spacing)
{
    if (spacing != _rowSpacing) {
        _rowSpacing = spacing;
        _needsLayout = true;
    }
}

void MenuLayer::addToContent(Widget* widget)
{
    if (_content != nullptr && widget != nullptr) {
        _content->addChild(widget);
    }
}

void MenuLayer::removeAllContent()
{
    if (_content != nullptr) {
        _content->removeAllChildrenWithCleanup(true);
    }
}

// A copy of the content's children in order; empty when there is no content.
std::vector<engine::Node*> MenuLayer::getContentChildren() const
{
    std::vector<engine::Node*> children;
    if (_content != nullptr) {
        for (engine::Node* child : _content->getChildren()) {
            children.push_back(child);
        }
    }
    return children;
}

// layoutMenu sets both again based on whether the content is taller than the view, so this holds
// only until the next layout.
void MenuLayer::setScrollEnabled(bool enabled)
{
    if (_scrollView != nullptr) {
        _scrollView->setBounceEnabled(enabled);
        _scrollView->setScrollBarEnabled(enabled);
    }
}

// Example: a visible width of 480 gives 360 in layout 0 and 192 in layouts 1 and 2; other layouts
// get 384.
float MenuLayer::getMenuWidth()
{
    const float width = engine::Director::getInstance()->getVisibleSize().width;
    switch (ScopeState::getInstance()->screenLayout.load()) {
    case 0:
        return width * 3.0f * 0.25f;
    case 1:
    case 2:
        return width * 0.4f;
    default:
        return 384.0f;
    }
}

// Runs a pending layout first so the rows have their formatted sizes, then returns the content's
// measured height plus the top and bottom margins.
float MenuLayer::getMenuHeight()
{
    if (_needsLayout) {
        layoutMenu();
        _needsLayout = false;
    }
    return measureLayout(_content).height + _margin.top + _margin.bottom;
}

// Sums the children along the layout's direction and takes the largest across it, including linear
// margins and measuring nested layouts recursively. Example: a vertical layout of two rows 20
// high, the first with a bottom margin of 5, measures 45 high. Null, empty or non-linear layouts
// give zero.
Size MenuLayer::measureLayout(Layout* layout)
{
    Size result(0.0f, 0.0f);
    if (layout == nullptr) {
        return result;
    }
    // A copy that keeps every child alive while the measuring runs.
    const engine::Vector<engine::Node*> children = layout->getChildren();
    const Layout::Type type = layout->getLayoutType();
    if (children.empty() || (type != Layout::Type::VERTICAL && type != Layout::Type::HORIZONTAL)) {
        return result;
    }
    for (engine::Node* child : children) {
        Size size;
        if (auto* inner = dynamic_cast<Layout*>(child)) {
            size = measureLayout(inner);
        } else if (auto* richText = dynamic_cast<engine::ui::RichText*>(child)) {
            // Its size is known only once its elements are laid out.
            richText->formatText();
            size = richText->getContentSize();
        } else {
            size = child->getContentSize();
        }
        if (auto* parameter = linearParameterOf(child)) {
            const Margin& margin = parameter->getMargin();
            size.width += margin.left + margin.right;
            size.height += margin.top + margin.bottom;
        }
        if (type == Layout::Type::VERTICAL) {
            result.height += size.height;
            result.width = std::max(result.width, size.width);
        } else {
            result.width += size.width;
            result.height = std::max(result.height, size.height);
        }
    }
    return result;
}

void MenuLayer::formatLayout(Layout* layout)
{
    if (layout == nullptr) {
        return;
    }
    // Every child but the last gets _itemSpacing after it: in the fourth margin field for vertical
    // layouts, the third for horizontal ones. The last child's margin is reset to zero, so a row
    // that loses children keeps no trailing gap.
    const Margin gap = layout->getLayoutType() == Layout::Type::VERTICAL ? Margin(0.0f, 0.0f, 0.0f, _itemSpacing)
                                                                          : Margin(0.0f, 0.0f, _itemSpacing, 0.0f);
    const engine::Vector<engine::Node*> children = layout->getChildren();
    const size_t count = children.size();
    size_t index = 0;
    for (engine::Node* child : children) {
        ++index;
        if (auto* parameter = linearParameterOf(child)) {
            parameter->setMargin(index < count ? gap : Margin(0.0f, 0.0f, 0.0f, 0.0f));
        }
        // Each kind of text widget gets the menu's font size, and buttons are also resized around
        // their title with the layout's extra height. Text fields and edit boxes take whole sizes,
        // so 16.7 becomes 16.
        if (auto* button = dynamic_cast<Button*>(child)) {
            setButtonFontSize(button, _fontSize, true);
        } else if (auto* text = dynamic_cast<engine::ui::Text*>(child)) {
            if (text->getFontSize() != _fontSize) {
                text->setFontSize(_fontSize);
            }
        } else if (auto* field = dynamic_cast<engine::ui::TextField*>(child)) {
            const int size = static_cast<int>(_fontSize);
            if (static_cast<float>(field->getFontSize()) != static_cast<float>(size)) {
                field->setFontSize(size);
            }
        } else if (auto* editBox = dynamic_cast<engine::ui::EditBox*>(child)) {
            // Edit boxes are set every time, placeholder included, without comparing the current
            // size.
            const int size = static_cast<int>(_fontSize);
            editBox->setFontSize(size);
            editBox->setPlaceholderFontSize(size);
        } else if (auto* richText = dynamic_cast<engine::ui::RichText*>(child)) {
            if (richText->getFontSize() != _fontSize) {
                richText->setFontSize(_fontSize);
            }
        }
    }
}

void MenuLayer::layoutMenu()
{
    if (_scrollView == nullptr || _content == nullptr || _background == nullptr) {
        return;
    }
    // The scroll view fills the menu minus the margins and sits at the left and bottom margins.
    const Size size = getContentSize();
    _scrollView->setContentSize(
        Size(size.width - _margin.left - _margin.right, size.height - _margin.top - _margin.bottom));
    _scrollView->setPosition(Vec2(_margin.left, _margin.bottom));

    const engine::Vector<engine::Node*> rows = _content->getChildren();
    const size_t count = rows.size();
    size_t index = 0;
    // Each row layout is formatted before it is measured, so font and style changes count in its
    // size. Every row but the last gets _rowSpacing below it.
    for (engine::Node* row : rows) {
        ++index;
        if (auto* layout = dynamic_cast<Layout*>(row)) {
            formatLayout(layout);
            layout->setContentSize(measureLayout(layout));
        }
        if (auto* parameter = linearParameterOf(row)) {
            parameter->setMargin(index < count ? Margin(0.0f, 0.0f, 0.0f, _rowSpacing) : Margin(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }

    // Once the content has laid out its rows, it is anchored at its top-left corner and placed at
    // the greater of the view and content heights, so short content hangs from the top of the
    // view. Example: view 200 and content 120 put the content's top at 200.
    _content->forceDoLayout();
    _content->setAnchorPoint(Vec2(0.0f, 1.0f));
    const Size contentSize = measureLayout(_content);
    _content->setContentSize(contentSize);
    const float viewHeight = _scrollView->getContentSize().height;
    _content->setPosition(Vec2(0.0f, std::max(viewHeight, contentSize.height)));
    _scrollView->setInnerContainerSize(contentSize);

    // Scrolling, bounce and the 2-point scroll bar are on only when the content is taller than the
    // view.
    if (viewHeight < _scrollView->getInnerContainerSize().height) {
        _scrollView->setBounceEnabled(true);
        _scrollView->setScrollBarEnabled(true);
        _scrollView->setScrollBarWidth(2.0f);
        _scrollView->setScrollBarPositionFromCornerForVertical(Vec2(2.0f, 8.0f));
        _scrollView->setScrollBarColor(engine::Color3B(192, 192, 192));
    } else {
        _scrollView->setBounceEnabled(false);
        _scrollView->setScrollBarEnabled(false);
    }

    // The background covers the whole menu, margins included, centred on it.
    _background->setContentSize(size);
    _background->setPosition(Vec2(size.width / 2.0f, size.height / 2.0f));
}

// Hook for subclasses to refresh their widgets; visit calls it when _needsUpdate is set.
void MenuLayer::updateMenu() {}

// Extra height that setButtonFontSize adds around a button's title; zero for unknown layouts.
float MenuLayer::extraButtonHeight()
{
    switch (ScopeState::getInstance()->screenLayout.load()) {
    case 0:
        return 10.0f;
    case 1:
        return 8.0f;
    case 2:
        return 12.0f;
    case 3:
        return 10.0f;
    default:
        return 0.0f;
    }
}

Layout* MenuLayer::createRowLayout()
{
    auto* row = Layout::create();
    row->setLayoutType(Layout::Type::HORIZONTAL);
    row->setCascadeOpacityEnabled(true);
    return row;
}

Button* MenuLayer::createButton(const std::string& title, float fontSize)
{
    return makeButton(title, fontSize, "ButtonUnselected.png", "ButtonSelected.png", "ButtonDisabled.png");
}

Button* MenuLayer::createSegmentButton(const std::string& title, int32_t position, float fontSize)
{
    // Out-of-range positions fall back to the nearest end: -1 gives the start images and 7 the
    // single ones.
    const int32_t p = std::clamp(position, 0, 3);
    return makeButton(title, fontSize, segmentImages[p][0], segmentImages[p][1], segmentImages[p][2]);
}

// Swaps the textures for a new position while keeping the button's size. A position outside 0 to 3
// changes no texture but still goes through the size restore.
void MenuLayer::setSegmentPosition(Button* button, int32_t position)
{
    if (button == nullptr) {
        return;
    }
    const Size kept = button->getContentSize();
    button->setScale9Enabled(false);
    if (position >= 0 && position <= 3) {
        button->loadTextureNormal(segmentImages[position][0]);
        button->loadTexturePressed(segmentImages[position][1]);
        button->loadTextureDisabled(segmentImages[position][2]);
    }
    button->setScale9Enabled(true);
    button->setContentSize(kept);
}

// Always re-enables the button, so this also undoes setButtonDisabled. Selection shows as the
// highlight style and a white title.
void MenuLayer::setButtonSelected(Button* button, bool selected)
{
    if (button == nullptr) {
        return;
    }
    button->setBright(true);
    button->setEnabled(true);
    button->setBrightStyle(selected ? Widget::BrightStyle::HIGHLIGHT : Widget::BrightStyle::NORMAL);
    button->setTitleColor(selected ? selectedTitle : unselectedTitle);
}

void MenuLayer::setSegmentSelected(Button* button, bool selected)
{
    setButtonSelected(button, selected);
}

void MenuLayer::setButtonDisabled(Button* button)
{
    if (button == nullptr) {
        return;
    }
    // Clears the selection first, then dims and disables the button with the normal style;
    // setButtonSelectedDisabled keeps the highlight style instead.
    setButtonSelected(button, false);
    button->setBright(false);
    button->setEnabled(false);
    button->setBrightStyle(Widget::BrightStyle::NORMAL);
    button->setTitleColor(disabledTitle);
}

void MenuLayer::setButtonSelectedDisabled(Button* button)
{
    if (button == nullptr) {
        return;
    }
    button->setBright(false);
    button->setEnabled(false);
    button->setBrightStyle(Widget::BrightStyle::HIGHLIGHT);
    button->setTitleColor(disabledTitle);
}

// Resizes around the new title: width plus the font size, and height plus extraButtonHeight when
// asked.
void MenuLayer::setButtonFontSize(Button* button, float fontSize, bool withExtraHeight)
{
    if (button == nullptr) {
        return;
    }
    button->setTitleFontSize(fontSize);
    const Size title = titleSize(button);
    button->setContentSize(Size(title.width + fontSize, title.height + (withExtraHeight ? extraButtonHeight() : 0.0f)));
}

// Bold labels are centred vertically in their row; regular labels, which the help rows use, align
// to the top.
engine::ui::Text* MenuLayer::createBoldLabel(const std::string& text, float fontSize)
{
    auto* label = engine::ui::Text::create(text, boldFont, fontSize);
    label->setLayoutParameter(standardParameter());
    label->setCascadeOpacityEnabled(true);
    return label;
}

engine::ui::Text* MenuLayer::createRegularLabel(const std::string& text, float fontSize)
{
    auto* label = engine::ui::Text::create(text, regularFont, fontSize);
    label->setLayoutParameter(standardParameter(LinearLayoutParameter::LinearGravity::TOP));
    label->setCascadeOpacityEnabled(true);
    return label;
}

engine::ui::RichText* MenuLayer::createFormattedText()
{
    auto* text = engine::ui::RichText::create();
    if (text == nullptr) {
        return nullptr;
    }
    text->setCascadeOpacityEnabled(true);
    text->setLayoutParameter(standardParameter());
    return text;
}

engine::ui::TextField* MenuLayer::createTextField(const std::string& placeholder, float fontSize)
{
    // Yellow text over a white placeholder; the field is widened by the font size and made 5
    // taller, like buttons.
    auto* field = engine::ui::TextField::create(placeholder, boldFont, static_cast<int>(fontSize));
    if (field == nullptr) {
        return nullptr;
    }
    field->setPlaceHolderColor(engine::Color3B(255, 255, 255));
    field->setTextColor(engine::Color4B(255, 255, 0, 255));
    field->setLayoutParameter(standardParameter());
    field->setCascadeOpacityEnabled(true);
    // The field keeps the size it is given rather than shrinking back to its text.
    field->ignoreContentAdaptWithSize(false);
    const Size own = field->getContentSize();
    field->setContentSize(Size(own.width + fontSize, own.height + 5.0f));
    return field;
}

engine::ui::EditBox* MenuLayer::createEditBox(const std::string& text, const std::string& placeholder, float fontSize)
{
    // Starts one font size wide and 5 taller than the font, then grows by the same amounts once
    // the text and fonts are set.
    auto* box = engine::ui::EditBox::create(Size(fontSize, fontSize + 5.0f), "sliderwhite.png", "", "");
    if (box == nullptr) {
        return nullptr;
    }
    const int size = static_cast<int>(fontSize);
    box->setText(text.c_str());
    box->setPlaceHolder(placeholder.c_str());
    box->setPlaceholderFont(boldFont, size);
    box->setPlaceholderFontColor(engine::Color3B(166, 166, 166));
    box->setFont(boldFont, size);
    box->setFontColor(engine::Color4B(0, 0, 0, 255));
    box->setLayoutParameter(standardParameter());
    box->setCascadeOpacityEnabled(true);
    const Size own = box->getContentSize();
    box->setContentSize(Size(own.width + fontSize, own.height + 5.0f));
    return box;
}

// A scale-9 slider 100 wide, starting at 50 percent.
engine::ui::Slider* MenuLayer::createSlider()
{
    auto* slider = engine::ui::Slider::create("sliderwhite.png", "balldarkblue.png");
    if (slider == nullptr) {
        return nullptr;
    }
    slider->loadProgressBarTexture("sliderlightblue.png");
    slider->setScale9Enabled(true);
    setWidgetWidth(slider, 100.0f);
    slider->setPercent(50);
    slider->setLayoutParameter(standardParameter());
    slider->setCascadeOpacityEnabled(true);
    return slider;
}

engine::ui::ImageView* MenuLayer::createImageView(const std::string& imageName)
{
    return engine::ui::ImageView::create(imageName);
}

// Disabling also tints the widget dark grey; enabling restores white, which leaves its images
// untinted.
void MenuLayer::setWidgetDisabled(Widget* widget, bool disabled)
{
    if (widget == nullptr) {
        return;
    }
    widget->setBright(!disabled);
    widget->setEnabled(!disabled);
    widget->setColor(disabled ? engine::Color3B(64, 64, 64) : engine::Color3B(255, 255, 255));
}

// Changes only the width and keeps the current height.
void MenuLayer::setWidgetWidth(Widget* widget, float width)
{
    if (widget != nullptr) {
        widget->setContentSize(Size(width, widget->getContentSize().height));
    }
}
