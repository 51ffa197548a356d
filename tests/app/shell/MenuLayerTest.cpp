// The menu base layer: measured geometry, spacing, widths by screen layout, the lazy update-then-layout cycle and
// the looks of the factory buttons; formatted (rich) texts take the menu font and are measured once laid out.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/MenuLayer.h"

#include "engine/renderer/Renderer.h"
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

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Button;
using engine::ui::Layout;
using engine::ui::LinearLayoutParameter;
using engine::ui::Margin;

// A panel that writes when its update and layout run.
class JournalMenu : public MenuLayer
{
public:
    // The journal is set before init, so updates or layouts that run during init are recorded too.
    // A null journal keeps both overrides silent.
    static JournalMenu* make(std::vector<std::string>* journal)
    {
        auto* menu = new JournalMenu();
        menu->_journal = journal;
        menu->init();
        menu->autorelease();
        return menu;
    }
    // Records the call only and never calls the base update.
    void updateMenu() override
    {
        if (_journal != nullptr) {
            _journal->push_back("update");
        }
    }
    // Records the call, then runs the base layout so geometry is still computed.
    void layoutMenu() override
    {
        if (_journal != nullptr) {
            _journal->push_back("layout");
        }
        MenuLayer::layoutMenu();
    }

private:
    std::vector<std::string>* _journal = nullptr;
};

// A row of fixed-size widgets (each with a linear parameter) of the given heights.
Layout* rowOf(std::initializer_list<float> heights)
{
    Layout* row = MenuLayer::createRowLayout();
    for (float height : heights) {
        auto* widget = engine::ui::Widget::create();
        widget->ignoreContentAdaptWithSize(false);
        widget->setContentSize(Size(40.0f, height));
        widget->setLayoutParameter(LinearLayoutParameter::create());
        row->addChild(widget);
    }
    return row;
}

// A widget without a linear parameter yields a margin of -1 on every side, which fails any
// expected margin comparison.
Margin marginOf(engine::Node* node)
{
    auto* widget = dynamic_cast<engine::ui::Widget*>(node);
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
    return parameter != nullptr ? parameter->getMargin() : Margin(-1.0f, -1.0f, -1.0f, -1.0f);
}

class MenuLayers : public shelltest::MenuStage
{
};

// Menu height is content height plus the 5 + 5 margins. With 3 rows the content is 3 × 30 + 2 × 8
// = 106, exactly the 116 − 10 view. With 4 rows it is 144 against a 90 view, so only that case
// scrolls. The content hangs from its top-left, at the view's top or at its own height, whichever
// is larger.
TEST_F(MenuLayers, GeometryFollowsTheContentHeight)
{
    struct Case
    {
        const char* name;
        int rows;              // rows of two widgets 30 and 20 high
        float panelHeight;
        float contentHeight;   // rows × 30 + (rows − 1) × row spacing 8
        bool scrolls;
    };
    const Case cases[] = {
        {"empty", 0, 100.0f, 0.0f, false},
        {"shorter than the view", 2, 100.0f, 68.0f, false},
        {"exactly the view", 3, 116.0f, 106.0f, false},
        {"taller than the view", 4, 100.0f, 144.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* menu = JournalMenu::make(nullptr);
        menu->setMargin(Margin(5.0f, 5.0f, 5.0f, 5.0f));
        menu->setItemSpacing(2.5f);
        menu->setRowSpacing(8.0f);
        for (int i = 0; i < c.rows; ++i) {
            menu->addToContent(rowOf({30.0f, 20.0f}));
        }
        // Reading the height here also clears any pending layout, so the next check sees none
        // until the size changes.
        EXPECT_FLOAT_EQ(menu->getMenuHeight(), c.contentHeight + 10.0f);
        EXPECT_FALSE(menu->needsLayout());
        menu->setContentSize(Size(200.0f, c.panelHeight));
        EXPECT_TRUE(menu->needsLayout());
        menu->layoutMenu();

        auto* view = menu->getScrollView();
        EXPECT_SIZE(Size(190.0f, c.panelHeight - 10.0f), view->getContentSize());
        EXPECT_VEC2(Vec2(5.0f, 5.0f), view->getPosition());
        Layout* content = menu->getContent();
        EXPECT_VEC2(Vec2(0.0f, 1.0f), content->getAnchorPoint());
        EXPECT_FLOAT_EQ(content->getContentSize().height, c.contentHeight);
        EXPECT_FLOAT_EQ(content->getPositionY(), std::max(c.panelHeight - 10.0f, c.contentHeight));
        EXPECT_EQ(view->isBounceEnabled(), c.scrolls);
        EXPECT_EQ(view->isScrollBarEnabled(), c.scrolls);
        if (c.scrolls) {
            EXPECT_FLOAT_EQ(view->getScrollBarWidth(), 2.0f);
            EXPECT_VEC2(Vec2(2.0f, 8.0f), view->getScrollBarPositionFromCornerForVertical());
            EXPECT_EQ(view->getScrollBarColor(), engine::Color3B(192, 192, 192));
        }
        EXPECT_SIZE(Size(200.0f, c.panelHeight), menu->getBackground()->getContentSize());
        EXPECT_VEC2(Vec2(100.0f, c.panelHeight / 2.0f), menu->getBackground()->getPosition());

        // Gaps below every row and right of every widget but the last; the last ones have none.
        const auto rows = menu->getContentChildren();
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool last = i + 1 == rows.size();
            EXPECT_EQ(marginOf(rows[i]), Margin(0.0f, 0.0f, 0.0f, last ? 0.0f : 8.0f));
            const auto& widgets = rows[i]->getChildren();
            EXPECT_EQ(marginOf(widgets.at(0)), Margin(0.0f, 0.0f, 2.5f, 0.0f));
            EXPECT_EQ(marginOf(widgets.at(1)), Margin(0.0f, 0.0f, 0.0f, 0.0f));
            // Each row is 40 + 2.5 + 40 = 82.5 wide and 30 high, the height of its taller widget.
            EXPECT_SIZE(Size(82.5f, 30.0f), rows[i]->getContentSize());
        }
    }
}

// Layout 0 gives 720; every other layout here gives 384.
TEST_F(MenuLayers, WidthFollowsTheScreenLayout)
{
    struct Case
    {
        int32_t layout;
        float width;
    };
    const Case cases[] = {{0, 720.0f}, {1, 384.0f}, {2, 384.0f}, {3, 384.0f}, {7, 384.0f}};
    auto* menu = JournalMenu::make(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        state->screenLayout.store(c.layout);
        EXPECT_FLOAT_EQ(menu->getMenuWidth(), c.width);
    }
}

// Each "same" value is the menu's starting value (font 10, zero margin, spacing 5), so it must not
// ask for a layout. Each "changed" call leaves its new value in place, but it touches only its own
// setter, so the later cases still start from their defaults.
TEST_F(MenuLayers, UnchangedSettersRequestNoLayout)
{
    auto* menu = JournalMenu::make(nullptr);
    menu->layoutMenu();
    struct Case
    {
        const char* name;
        std::function<void()> same;
        std::function<void()> changed;
    };
    const Case cases[] = {
        {"font size", [&] { menu->setFontSize(10.0f); }, [&] { menu->setFontSize(16.0f); }},
        {"margin", [&] { menu->setMargin(Margin()); }, [&] { menu->setMargin(Margin(0.0f, 0.0f, 0.0f, 1.0f)); }},
        {"item spacing", [&] { menu->setItemSpacing(5.0f); }, [&] { menu->setItemSpacing(2.5f); }},
        {"row spacing", [&] { menu->setRowSpacing(5.0f); }, [&] { menu->setRowSpacing(8.0f); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        menu->getMenuHeight(); // clears the pending layout
        c.same();
        EXPECT_FALSE(menu->needsLayout());
        c.changed();
        EXPECT_TRUE(menu->needsLayout());
    }
}

// The first visit runs update before layout. A second visit with nothing pending runs neither.
// With both flags set again, even in the order layout then update, one visit still runs update
// first.
TEST_F(MenuLayers, UpdateRunsBeforeLayoutInOneVisit)
{
    std::vector<std::string> journal;
    auto* menu = JournalMenu::make(&journal);
    const auto visit = [&] { menu->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0); };
    visit();
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "layout"}));
    journal.clear();
    visit();
    EXPECT_TRUE(journal.empty());
    menu->setNeedsLayout();
    menu->setNeedsUpdate();
    visit();
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "layout"}));
}

// A button is its title plus 16 across and 5 high at font 16. At layout 2, resizing to 18 with
// true pads 12 high, and with false adds no height. Moving a segment to the end keeps the width
// set on it before.
TEST_F(MenuLayers, FactoryButtonsAreSizedFromTheirTitles)
{
    Button* button = MenuLayer::createButton("RUN", 16.0f);
    const Size title = button->getTitleRenderer()->getContentSize();
    EXPECT_SIZE(Size(title.width + 16.0f, title.height + 5.0f), button->getContentSize());
    EXPECT_EQ(button->getTitleColor(), engine::Color3B(127, 127, 127));
    EXPECT_TRUE(button->isCascadeOpacityEnabled());

    state->screenLayout.store(2);
    MenuLayer::setButtonFontSize(button, 18.0f, true);
    const Size bigger = button->getTitleRenderer()->getContentSize();
    EXPECT_SIZE(Size(bigger.width + 18.0f, bigger.height + 12.0f), button->getContentSize());
    MenuLayer::setButtonFontSize(button, 18.0f, false);
    EXPECT_SIZE(Size(bigger.width + 18.0f, bigger.height), button->getContentSize());

    Button* segment = MenuLayer::createSegmentButton("A", MenuLayer::SegmentStart, 16.0f);
    MenuLayer::setWidgetWidth(segment, 77.0f);
    const Size kept = segment->getContentSize();
    MenuLayer::setSegmentPosition(segment, MenuLayer::SegmentEnd);
    EXPECT_SIZE(kept, segment->getContentSize());
    EXPECT_TRUE(segment->isScale9Enabled());
}

// The final look depends on the last step. Unselecting a disabled button enables it again.
// Selected-disabled always shows the highlight style with a dark title, whatever state came
// before.
TEST_F(MenuLayers, ButtonLooksFollowTheStepOrder)
{
    using Style = engine::ui::Widget::BrightStyle;
    struct Look
    {
        bool bright, enabled;
        Style style;
        engine::Color3B title;
    };
    const engine::Color3B grey(127, 127, 127), white(255, 255, 255), dark(64, 64, 64);
    struct Case
    {
        const char* name;
        std::function<void(Button*)> steps;
        Look look;
    };
    const Case cases[] = {
        {"selected", [](Button* b) { MenuLayer::setButtonSelected(b, true); }, {true, true, Style::HIGHLIGHT, white}},
        {"unselected", [](Button* b) { MenuLayer::setSegmentSelected(b, false); }, {true, true, Style::NORMAL, grey}},
        {"disabled", [](Button* b) { MenuLayer::setButtonDisabled(b); }, {false, false, Style::NORMAL, dark}},
        {"disabled, then unselected enables again",
         [](Button* b) {
             MenuLayer::setButtonDisabled(b);
             MenuLayer::setButtonSelected(b, false);
         },
         {true, true, Style::NORMAL, grey}},
        {"selected-disabled from normal",
         [](Button* b) {
             MenuLayer::setButtonSelected(b, false);
             MenuLayer::setButtonSelectedDisabled(b);
         },
         {false, false, Style::HIGHLIGHT, dark}},
        {"selected-disabled from highlight",
         [](Button* b) {
             MenuLayer::setButtonSelected(b, true);
             MenuLayer::setButtonSelectedDisabled(b);
         },
         {false, false, Style::HIGHLIGHT, dark}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Button* button = MenuLayer::createButton("X", 16.0f);
        c.steps(button);
        EXPECT_EQ(button->isBright(), c.look.bright);
        EXPECT_EQ(button->isEnabled(), c.look.enabled);
        EXPECT_EQ(button->getBrightStyle(), c.look.style);
        EXPECT_EQ(button->getTitleColor(), c.look.title);
    }
}

// Every factory widget carries the linear parameter the menu layout expects: centred vertically, no margin.
void expectStandardParameter(engine::ui::Widget* widget)
{
    auto* parameter = dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getGravity(), LinearLayoutParameter::LinearGravity::CENTER_VERTICAL);
    EXPECT_EQ(parameter->getMargin(), Margin(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(widget->isCascadeOpacityEnabled());
}

// Fonts take the whole part of a fractional size: 18.7 gives 18 and 16.5 gives 16. The edit box is
// 2 × 18.7 wide and 18.7 + 10 high and has no length limit. The text field is its text plus (16.5,
// 5), and typed text turns yellow. The slider starts at 50 percent, 100 wide and as high as its
// bar image.
TEST_F(MenuLayers, EditBoxTextFieldAndSliderFactoryDefaults)
{
    const std::string bold = "fonts/roboto/Roboto-Bold.ttf";
    {
        SCOPED_TRACE("edit box");
        // A fractional menu font size is cut to whole points; the box is made (f, f + 5) and grown by (f, 5).
        engine::ui::EditBox* box = MenuLayer::createEditBox("CH A", "label", 18.7f);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(std::string(box->getText()), "CH A");
        EXPECT_EQ(std::string(box->getPlaceHolder()), "label");
        EXPECT_EQ(std::string(box->getFontName()), bold);
        EXPECT_EQ(std::string(box->getPlaceholderFontName()), bold);
        EXPECT_EQ(box->getFontSize(), 18);
        EXPECT_EQ(box->getPlaceholderFontSize(), 18);
        EXPECT_EQ(box->getFontColor(), engine::Color4B(0, 0, 0, 255));
        EXPECT_EQ(box->getPlaceholderFontColor(), engine::Color4B(166, 166, 166, 255));
        EXPECT_SIZE(Size(2.0f * 18.7f, 18.7f + 10.0f), box->getContentSize());
        EXPECT_EQ(box->getMaxLength(), -1) << "only the text-entry menu limits the length";
        expectStandardParameter(box);
    }
    {
        SCOPED_TRACE("text field");
        engine::ui::TextField* field = MenuLayer::createTextField("NAME", 16.5f);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->getPlaceHolder(), "NAME");
        EXPECT_EQ(field->getFontName(), bold);
        EXPECT_EQ(field->getFontSize(), 16);
        EXPECT_EQ(field->getPlaceHolderColor(), engine::Color4B(255, 255, 255, 255));
        const Size text = field->getVirtualRendererSize();
        EXPECT_GT(text.width, 0.0f);
        EXPECT_SIZE(Size(text.width + 16.5f, text.height + 5.0f), field->getContentSize());
        field->setString("CH A");
        EXPECT_EQ(field->getTextColor(), engine::Color4B(255, 255, 0, 255)) << "typed text shows in yellow";
        expectStandardParameter(field);
    }
    {
        SCOPED_TRACE("slider");
        engine::ui::Slider* slider = MenuLayer::createSlider();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->getPercent(), 50);
        EXPECT_TRUE(slider->isScale9Enabled());
        EXPECT_EQ(slider->getBarFile().file, "sliderwhite.png");
        EXPECT_EQ(slider->getProgressBarFile().file, "sliderlightblue.png");
        EXPECT_EQ(slider->getBallNormalFile().file, "balldarkblue.png");
        // 100 wide; the height stays that of the bar image.
        auto* bar = engine::ui::ImageView::create("sliderwhite.png");
        EXPECT_SIZE(Size(100.0f, bar->getContentSize().height), slider->getContentSize());
        expectStandardParameter(slider);
    }
}

// Once laid out in a menu of font 20.6, the label takes 20.6 while the text field and edit box
// take 20. Every widget but the last slider gets a 2.5 right gap, and both the measured row and
// its set size equal the widths plus gaps by the tallest height. The edit box keeps its made size:
// at font 12 that is (2 × 12, 12 + 10) = (24, 22).
TEST_F(MenuLayers, TextWidgetsTakeTheMenuFontAndAreMeasuredBySize)
{
    auto* menu = JournalMenu::make(nullptr);
    menu->setFontSize(20.6f);
    menu->setItemSpacing(2.5f);
    Layout* row = MenuLayer::createRowLayout();
    engine::ui::Text* label = MenuLayer::createBoldLabel("NAME: ", 12.0f);
    engine::ui::TextField* field = MenuLayer::createTextField("x", 12.0f);
    engine::ui::EditBox* box = MenuLayer::createEditBox("", "", 12.0f);
    engine::ui::Slider* slider = MenuLayer::createSlider();
    row->addChild(label);
    row->addChild(field);
    row->addChild(box);
    row->addChild(slider);
    menu->addToContent(row);
    menu->setContentSize(Size(384.0f, 100.0f));
    menu->layoutMenu();

    EXPECT_FLOAT_EQ(label->getFontSize(), 20.6f);
    EXPECT_EQ(field->getFontSize(), 20);
    EXPECT_EQ(box->getFontSize(), 20);
    EXPECT_EQ(box->getPlaceholderFontSize(), 20);
    EXPECT_EQ(slider->getPercent(), 50);

    struct Case
    {
        const char* name;
        engine::ui::Widget* widget;
        float rightGap;
    };
    const Case cases[] = {
        {"label", label, 2.5f}, {"text field", field, 2.5f}, {"edit box", box, 2.5f}, {"slider, last", slider, 0.0f}};
    float width = 0.0f;
    float height = 0.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marginOf(c.widget), Margin(0.0f, 0.0f, c.rightGap, 0.0f));
        width += c.widget->getContentSize().width + c.rightGap;
        height = std::max(height, c.widget->getContentSize().height);
    }
    EXPECT_SIZE(Size(width, height), menu->measureLayout(row));
    EXPECT_SIZE(Size(width, height), row->getContentSize());
    // The edit box keeps the size it was made with: only its fonts follow the menu.
    EXPECT_SIZE(Size(24.0f, 22.0f), box->getContentSize());
}

// Both rich texts are fixed at 150 wide in a vertical row. Before any layout the formatted one
// still has height 0, yet the measure already includes its line height, because it lays them out
// before reading sizes. After the menu layout both take font 20. The row is then the two heights
// plus the 3 of item spacing between them.
TEST_F(MenuLayers, FormattedTextTakesTheMenuFontAndIsMeasuredAfterFormatting)
{
    auto* menu = JournalMenu::make(nullptr);
    menu->setFontSize(20.0f);
    menu->setItemSpacing(3.0f);
    engine::ui::RichText* empty = MenuLayer::createFormattedText();
    engine::ui::RichText* formatted = MenuLayer::createFormattedText();
    ASSERT_NE(empty, nullptr);
    expectStandardParameter(formatted);
    EXPECT_TRUE(formatted->isCascadeOpacityEnabled());
    EXPECT_TRUE(formatted->getElements().empty());
    for (engine::ui::RichText* text : {empty, formatted}) {
        // Without a fixed width a rich text sizes itself to its content; fixing it at 150 keeps
        // the expected width constant.
        text->ignoreContentAdaptWithSize(false);
        text->setContentSize(Size(150.0f, 0.0f));
    }
    formatted->addElement(engine::ui::RichElementText::create(0, engine::Color3B(255, 255, 255), 255, "Trigger",
                                                              "fonts/roboto/Roboto-Regular.ttf", 14.0f));
    const float lineHeight =
        engine::Label::createWithTTF("Trigger", "fonts/roboto/Roboto-Regular.ttf", 14.0f)->getContentSize().height;
    Layout* row = MenuLayer::createRowLayout();
    row->setLayoutType(Layout::Type::VERTICAL);
    row->addChild(empty);
    row->addChild(formatted);

    // Nothing is laid out yet: the measure lays both out before it reads their sizes.
    EXPECT_SIZE(Size(150.0f, 0.0f), formatted->getContentSize());
    EXPECT_SIZE(Size(150.0f, 12.0f + lineHeight), menu->measureLayout(row));

    // The menu's font reaches the rich texts; an empty one shows it as its line height at the next layout.
    empty->addElement(engine::ui::RichElementNewLine::create(0, engine::Color3B(255, 255, 255), 255));
    menu->addToContent(row);
    menu->setContentSize(Size(384.0f, 200.0f));
    menu->layoutMenu();
    EXPECT_FLOAT_EQ(empty->getFontSize(), 20.0f);
    EXPECT_FLOAT_EQ(formatted->getFontSize(), 20.0f);
    EXPECT_SIZE(Size(150.0f, 40.0f), empty->getContentSize());
    EXPECT_SIZE(Size(150.0f, 40.0f + 3.0f + lineHeight), row->getContentSize());
}

} // namespace
