// Help pages: one row per page line, their size by screen layout, and each row formatted afresh to the page width.
#include "MenuStage.h"
#include "engine/ui/UiExpect.h"

#include "app/shell/MenuInfo.h"

#include "engine/text/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

namespace {

using engine::Size;
using engine::ui::Text;

// Every page is given the same font size 16, margin 5, item spacing 2.5 and row spacing 0, so the
// expected widths can be worked out from these numbers.
class HelpPageMenus : public shelltest::MenuStage
{
protected:
    MenuInfo* laidOut(int32_t type, float width)
    {
        MenuInfo* page = MenuInfo::create(type);
        page->setFontSize(16.0f);
        page->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
        page->setItemSpacing(2.5f);
        page->setRowSpacing(0.0f);
        page->setContentSize(Size(width, 300.0f));
        page->layoutMenu();
        return page;
    }

    // Gives the width of text in the regular 16-point font, the reference for the indent widths
    // the pages use.
    static float measured(const std::string& text)
    {
        auto* label = engine::Label::createWithTTF(text, "fonts/roboto/Roboto-Regular.ttf", 16.0f);
        return label->getContentSize().width;
    }
};

TEST_F(HelpPageMenus, PagesHaveTheirRowsAndSize)
{
    // The row count of each page type; type 7 has no rows.
    const size_t counts[] = {42, 6, 27, 39, 50, 24, 44, 0};
    for (int32_t type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        MenuInfo* page = MenuInfo::create(type);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getContentChildren().size(), counts[type]);
    }
    struct Case
    {
        int32_t layout;
        float width, height;
    };
    // Width and height for each screen layout, read from page 1. Layout 7 keeps a width of 672 but
    // gives a height of only 10.
    const Case cases[] = {{0, 768.0f, 522.0f}, {1, 672.0f, 522.0f}, {2, 576.0f, 522.0f}, {3, 672.0f, 522.0f},
                          {7, 672.0f, 10.0f}};
    MenuInfo* page = MenuInfo::create(1);
    page->setMargin(engine::ui::Margin(5.0f, 5.0f, 5.0f, 5.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        state->screenLayout.store(c.layout);
        EXPECT_FLOAT_EQ(page->getMenuWidth(), c.width);
        EXPECT_FLOAT_EQ(page->getMenuHeight(), c.height);
    }
}

// A heading row has three texts: an indent as wide as an empty string, a bold title in light grey
// and a grey explanation. The explanation fills the rest of the 662 inside the 5 margins, less the
// indent, the title and the two 2.5 gaps (5). An item's indent is as wide as "XX" but shows a
// single space; a note's indent is as wide as "XX " and its text is grey italic.
TEST_F(HelpPageMenus, RowsAreIndentedStyledAndWrappedToThePage)
{
    MenuInfo* page = laidOut(0, 672.0f);
    const auto rows = page->getContentChildren();
    // Row 1: heading "CH A/B:"; row 2: item "OFF:"; row 8: item note.
    auto textsOf = [&](size_t row) {
        std::vector<Text*> texts;
        for (auto* child : rows[row]->getChildren()) {
            texts.push_back(static_cast<Text*>(child));
        }
        return texts;
    };
    const auto heading = textsOf(1);
    ASSERT_EQ(heading.size(), 3u);
    EXPECT_FLOAT_EQ(heading[0]->getContentSize().width, measured(""));
    EXPECT_EQ(heading[1]->getTextColor(), engine::Color4B(239, 239, 239, 255));
    EXPECT_TRUE(static_cast<engine::Label*>(heading[1]->getVirtualRenderer())->getTTFConfig().bold);
    EXPECT_EQ(heading[2]->getTextColor(), engine::Color4B(191, 191, 191, 255));
    const float used = heading[0]->getContentSize().width + heading[1]->getContentSize().width + 5.0f;
    EXPECT_NEAR(heading[2]->getContentSize().width, 662.0f - used, 0.01f);

    const auto item = textsOf(2);
    EXPECT_FLOAT_EQ(item[0]->getContentSize().width, measured("XX"));
    EXPECT_EQ(item[0]->getString(), " ");

    const auto note = textsOf(8);
    ASSERT_EQ(note.size(), 2u);
    EXPECT_FLOAT_EQ(note[0]->getContentSize().width, measured("XX "));
    EXPECT_EQ(note[1]->getTextColor(), engine::Color4B(127, 127, 127, 255));
    EXPECT_TRUE(static_cast<engine::Label*>(note[1]->getVirtualRenderer())->getTTFConfig().italics);

    // A narrower page wraps the long explanation of "FFT:" onto more lines.
    const float wideHeight = textsOf(23)[2]->getContentSize().height;
    MenuInfo* narrow = laidOut(0, 300.0f);
    const auto narrowRows = narrow->getContentChildren();
    auto* fft = static_cast<Text*>(narrowRows[23]->getChildren().at(2));
    EXPECT_GT(fft->getContentSize().height, wideHeight);
    EXPECT_FLOAT_EQ(narrowRows[23]->getContentSize().height, fft->getContentSize().height);
}

} // namespace
