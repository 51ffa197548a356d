/*
 * Checks how TextLayout breaks text into lines: at a wrap width, inside over-wide words, at line
 * separators and at a height limit. It also checks how the layout's extent scales with font size.
 * Each layout is built from the bundled Roboto-Regular font, and a constraint of 0 means no limit.
 */
#include "compat/text/TextLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace compat::text {
namespace {

// Every test needs this font, so a load failure is recorded and the run aborted rather than going
// on without it.
Font roboto(double size = 20)
{
    auto font = Font::named("Roboto-Regular", size);
    if (!font) {
        ADD_FAILURE() << "the bundled Roboto-Regular is missing";
        std::abort();
    }
    return *font;
}

double widthOf(const std::u32string& text)
{
    return TextLayout(roboto(), text, 0, 0).width();
}

std::vector<std::u32string> lineTexts(const TextLayout& layout)
{
    std::vector<std::u32string> texts;
    for (const TextLine& line : layout.lines()) {
        // Lines hold begin and end offsets into the layout's text with end exclusive, so
        // separators and the space hanging at a wrap fall outside the slices.
        texts.push_back(layout.text().substr(line.begin, line.end - line.begin));
    }
    return texts;
}

TEST(TextLayout, WrapsBetweenWordsAtTheConstraintWidth)
{
    const std::u32string text = U"alpha beta gamma";
    const double twoWords = widthOf(U"alpha beta");
    ASSERT_LT(twoWords + 1, widthOf(text));
    // A constraint exactly equal to the two words' width still fits them, and one point more is
    // still short of the third word, as asserted just above.
    for (const double constraint : {twoWords, twoWords + 1}) {
        const TextLayout layout(roboto(), text, constraint, 0);
        EXPECT_EQ(lineTexts(layout), (std::vector<std::u32string>{U"alpha beta", U"gamma"}));
        // The space at the wrap point hangs past the line's end.
        EXPECT_DOUBLE_EQ(layout.width(), twoWords);
    }
}

TEST(TextLayout, SplitsAWordWiderThanTheConstraint)
{
    // The half point of slack lets the first four characters fit.
    const TextLayout halves(roboto(), U"abcdefgh", widthOf(U"abcd") + 0.5, 0);
    EXPECT_EQ(lineTexts(halves), (std::vector<std::u32string>{U"abcd", U"efgh"}));
    // Each line holds at least one character, however narrow the constraint.
    const TextLayout narrow(roboto(), U"abc", 1, 0);
    EXPECT_EQ(lineTexts(narrow), (std::vector<std::u32string>{U"a", U"b", U"c"}));
}

TEST(TextLayout, BreaksLinesAtLineSeparators)
{
    struct Case
    {
        const char* name;
        std::u32string text;
        std::vector<std::u32string> lines;
    };
    // A CRLF pair counts as one break, not two, and empty text still makes one empty line of full
    // height.
    const Case cases[] = {
        {"line feed", U"ab\ncd", {U"ab", U"cd"}},
        {"carriage return and line feed", U"ab\r\ncd", {U"ab", U"cd"}},
        {"carriage return", U"ab\rcd", {U"ab", U"cd"}},
        {"line separator", U"ab\u2028cd", {U"ab", U"cd"}},
        {"paragraph separator", U"ab\u2029cd", {U"ab", U"cd"}},
        {"empty line between", U"ab\n\ncd", {U"ab", U"", U"cd"}},
        {"empty text", U"", {U""}},
    };
    const double lineHeight = roboto().lineHeight();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayout layout(roboto(), c.text, 0, 0);
        EXPECT_EQ(lineTexts(layout), c.lines);
        EXPECT_DOUBLE_EQ(layout.height(), static_cast<double>(c.lines.size()) * lineHeight);
    }
}

TEST(TextLayout, KeepsTheLinesThatFitTheConstraintHeightAndAlwaysTheFirst)
{
    const double lineHeight = roboto().lineHeight();
    struct Case
    {
        const char* name;
        double height;
        std::size_t lines;
    };
    // Two and a half lines keeps 2, exactly three keeps all 3, half a line still keeps the first,
    // and 0 sets no limit.
    const Case cases[] = {
        {"two and a half lines", 2.5 * lineHeight, 2},
        {"exactly three lines", 3 * lineHeight, 3},
        {"half a line", 0.5 * lineHeight, 1},
        {"no limit", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayout layout(roboto(), U"a\nbb\nccc\nd", 0, c.height);
        EXPECT_EQ(layout.lines().size(), c.lines);
        EXPECT_DOUBLE_EQ(layout.height(), static_cast<double>(c.lines) * lineHeight);
    }
}

TEST(TextLayout, ScalesWithTheFontSizeAndHasNoExtentAtSizeZero)
{
    const TextLayout small(roboto(14), U"Qelt 1.0 V/div", 0, 0);
    const TextLayout large(roboto(28), U"Qelt 1.0 V/div", 0, 0);
    EXPECT_GT(small.width(), 0);
    // Doubling the size from 14 to 28 doubles width and height to within 1e-9.
    EXPECT_NEAR(large.width(), 2 * small.width(), 1e-9);
    EXPECT_NEAR(large.height(), 2 * small.height(), 1e-9);

    const TextLayout none(roboto(0), U"Qelt", 0, 0);
    EXPECT_EQ(none.width(), 0);
    EXPECT_EQ(none.height(), 0);
}

} // namespace
} // namespace compat::text
