#include "engine/text/Label.h"

#include "engine/renderer/TextureAtlas.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"

#include "LabelStage.h"

#include <iterator>
#include <string>
#include <vector>

using engine::Label;
using engine::TextHAlignment;
using engine::TextVAlignment;

namespace {

// Adds nothing to LabelStage, so these tests share its grid-font setup under their own fixture
// name.
class LabelLayoutTest : public texttest::LabelStage
{
};

// One expected letter: its index in the label's letter records, its x position and the line it
// lands on.
struct Placed
{
    int index;
    float x;
    int line;
};

TEST_F(LabelLayoutTest, WrapsByWordAndByCharacter)
{
    struct Case
    {
        const char* name;
        std::string text;
        // 0 leaves wrapping off, as the "no wrap width" cases show: the whole text stays on one
        // line.
        int maxLineWidth;
        bool breakAnywhere;
        // One width per laid-out line; its length also gives the expected line count and text
        // height.
        std::vector<float> lineWidths;
        // Only the listed letters are checked, so each case names just the letters that show its
        // rule.
        std::vector<Placed> letters;
    };
    const Case cases[] = {
        // The space stays on the first line and does not count in its width.
        {"space before a word that does not fit", "a b", 20, false, {10, 10}, {{0, 0, 0}, {2, 0, 1}}},
        {"word wider than the line is cut into pieces", "aaaaa", 25, false, {20, 20, 10},
         {{0, 0, 0}, {1, 10, 0}, {2, 0, 1}, {4, 0, 2}}},
        {"a word moves whole to the next line", "ab cd", 35, false, {20, 20}, {{3, 0, 1}, {4, 10, 1}}},
        {"breaking anywhere splits the word", "ab cd", 30, true, {20, 20}, {{2, 20, 0}, {3, 0, 1}}},
        // A letter whose right edge lands exactly on the wrap width still fits.
        {"a word ending at the wrap width stays on the line", "ab cd", 43, false, {45}, {{4, 35, 0}}},
        {"a piece of a long word ending at the wrap width", "aaaaa", 28, false, {30, 20},
         {{2, 20, 0}, {3, 0, 1}}},
        {"breaking anywhere at a letter ending at the wrap width", "abcd", 28, true, {30, 10},
         {{2, 20, 0}, {3, 0, 1}}},
        {"CJK characters break between each other", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 40, false, {36, 18},
         {{1, 18, 0}, {2, 0, 1}}},
        {"ordinary spaces break before the last word", "a a b", 30, false, {25, 10}, {{4, 0, 1}}},
        // U+00A0 binds its neighbours into one word and takes a space's width.
        {"no-break space keeps a word together", "a a\xC2\xA0" "b", 30, false, {10, 25},
         {{2, 0, 1}, {3, 10, 1}, {4, 15, 1}}},
        {"no wrap width: one line", "ab cd", 0, false, {45}, {{4, 35, 0}}},
        {"newline starts a line; its trailing space counts", "ab \ncd ", 0, false, {25, 20}, {{4, 0, 1}}},
        {"the only line keeps its trailing spaces", "ab  ", 0, false, {30}, {}},
        {"a final newline opens one more line", "ab\n", 0, false, {20, 0}, {}},
        {"a backspace places the next letter without advancing", "a\bbc", 0, false, {20},
         {{2, 10, 0}, {3, 10, 0}}},
        {"a character without a glyph takes no space", "a#b", 0, false, {20}, {{2, 10, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh label, so line-break settings from one case never reach the next.
        Label* label = gridLabel(c.text, c.maxLineWidth);
        ASSERT_NE(label, nullptr);
        label->setLineBreakAnywhere(c.breakAnywhere);
        // Forces the layout before any result is read, since the setters only record settings.
        label->updateContent();
        EXPECT_EQ(label->getLineWidths(), c.lineWidths);
        EXPECT_EQ(label->getLineCount(), int(c.lineWidths.size()));
        // With no line spacing set, the text height is 12 per line, as the next test confirms when
        // it adds spacing.
        EXPECT_FLOAT_EQ(label->getTextHeight(), 12.0f * float(c.lineWidths.size()));
        const auto& records = label->getLetterRecords();
        for (const Placed& p : c.letters) {
            SCOPED_TRACE(p.index);
            // Stops the case before indexing past the records when the text produced fewer letters
            // than the case names.
            ASSERT_LT(size_t(p.index), records.size());
            EXPECT_FLOAT_EQ(records[size_t(p.index)].positionX, p.x);
            EXPECT_EQ(records[size_t(p.index)].lineIndex, p.line);
        }
    }
}

// U+00A0 has no glyph in the grid font. Its record is marked not valid, yet it still advances by a
// space's 5, so b lands at 10 + 5 = 15 and only a and b get quads.
TEST_F(LabelLayoutTest, NoBreakSpaceIsMeasuredButNotDrawn)
{
    Label* label = gridLabel("a\xC2\xA0" "b");
    label->updateContent();
    const auto& records = label->getLetterRecords();
    ASSERT_GE(records.size(), 3u);
    EXPECT_FALSE(records[1].valid);
    EXPECT_FLOAT_EQ(records[2].positionX, 15.0f);
    EXPECT_EQ(quadCount(label), 2u);
}

TEST_F(LabelLayoutTest, LineSpacingAndSizeFollowTheText)
{
    // At wrap width 20, "a b" becomes two lines of 10. With spacing 3 the height is 12 + 3 + 12 =
    // 27, and the width is the widest line.
    Label* label = gridLabel("a b", 20);
    label->setLineSpacing(3.0f);
    // Read right after setLineSpacing with no explicit updateContent, so the size query itself
    // must reflect the new spacing.
    EXPECT_TRUE(label->getContentSize().equals(engine::Size(10.0f, 27.0f)));
    EXPECT_FLOAT_EQ(label->getTextHeight(), 2 * 12.0f + 3.0f);

    // An empty string must leave a zero size and no quads in any page.
    label->setString("");
    EXPECT_TRUE(label->getContentSize().equals(engine::Size(0.0f, 0.0f)));
    EXPECT_EQ(quadCount(label), 0u);
}

// Each case sets one horizontal and one vertical alignment and checks the per-line x offsets and
// the y offset of the letters' tops.
TEST_F(LabelLayoutTest, AlignsLinesInTheBox)
{
    struct Case
    {
        const char* name;
        TextHAlignment h;
        TextVAlignment v;
        std::vector<float> offsetsX;
        float offsetY;
    };
    // Lines 100 and 60 wide, 24 high together, in a box of 120 × 100.
    const Case cases[] = {
        {"left top", TextHAlignment::LEFT, TextVAlignment::TOP, {0, 0}, 100},
        {"right", TextHAlignment::RIGHT, TextVAlignment::TOP, {20, 60}, 100},
        {"center", TextHAlignment::CENTER, TextVAlignment::CENTER, {10, 30}, 62},
        {"bottom", TextHAlignment::LEFT, TextVAlignment::BOTTOM, {0, 0}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = gridLabel("aaaaaaaaaa\naaaaaa");
        label->setDimensions(120, 100);
        label->setAlignment(c.h, c.v);
        label->updateContent();
        EXPECT_EQ(label->getLineWidths(), (std::vector<float>{100, 60}));
        EXPECT_EQ(label->getLineOffsetsX(), c.offsetsX);
        EXPECT_FLOAT_EQ(label->getLetterOffsetY(), c.offsetY);
        // The first letter's quad starts at its line's offset, its top at the letter offset.
        const auto& quad = label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[0];
        // Grid letters have zero x and y offsets, so the quad corner matches the offsets exactly.
        EXPECT_FLOAT_EQ(quad.tl.vertices.x, c.offsetsX[0]);
        EXPECT_FLOAT_EQ(quad.tl.vertices.y, c.offsetY);
    }
}

// Each case lays "aaaa" out in a small box and checks which letters keep a quad (atlas index -1
// means dropped), how many quads exist and how tall the first quad is after clipping.
TEST_F(LabelLayoutTest, ClampAndClipLinesDropOrCutQuads)
{
    struct Case
    {
        const char* name;
        Label::Overflow overflow;
        bool wrap;
        float width, height;
        TextVAlignment v;
        size_t quads;
        std::vector<int> atlasIndexes;
        float firstQuadHeight;
    };
    // With wrap at width 25, "aaaa" splits into "aa" and "aa", each 20 wide. In the last case the
    // two lines are 24 high in an 18-high box, aligned to the bottom. The first line's letters
    // span 24 down to 14, and the top clip at 18 leaves 18 - 14 = 4. In the bottom-aligned 12-high
    // box only the second line is shown, so its letters take atlas indexes 0 and 1.
    const Case cases[] = {
        // Centres at 4, 14, 24, 34: the last lies outside a box 25 wide.
        {"clamp without wrap", Label::Overflow::CLAMP, false, 25, 50, TextVAlignment::TOP, 3, {0, 1, 2, -1}, 10},
        {"clamp with wrap keeps letters of lines that fit", Label::Overflow::CLAMP, true, 25, 50,
         TextVAlignment::TOP, 4, {0, 1, 2, 3}, 10},
        {"the second line falls below the box", Label::Overflow::CLAMP, true, 25, 12, TextVAlignment::TOP, 2,
         {0, 1, -1, -1}, 10},
        {"bottom alignment shows the last line", Label::Overflow::NONE, true, 25, 12, TextVAlignment::BOTTOM, 2,
         {-1, -1, 0, 1}, 10},
        {"the first line is cut at the top clip line", Label::Overflow::NONE, true, 25, 18, TextVAlignment::BOTTOM,
         4, {0, 1, 2, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = gridLabel("aaaa");
        label->setOverflow(c.overflow);
        label->setDimensions(c.width, c.height);
        label->enableWrap(c.wrap);
        label->setVerticalAlignment(c.v);
        label->updateContent();
        EXPECT_EQ(quadCount(label), c.quads);
        std::vector<int> indexes;
        // Collects the atlas index of all four letters, so dropped letters are compared as -1 in
        // place rather than skipped.
        for (int i = 0; i < 4; ++i) {
            indexes.push_back(label->getLetterRecords()[size_t(i)].atlasIndex);
        }
        EXPECT_EQ(indexes, c.atlasIndexes);
        const auto& quad = label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[0];
        // The quad at atlas slot 0 belongs to the first letter kept, which for the BOTTOM 12-high
        // case is the third letter.
        EXPECT_FLOAT_EQ(quad.tl.vertices.y - quad.bl.vertices.y, c.firstQuadHeight);
    }
}

TEST_F(LabelLayoutTest, GlyphAboveTheLineMovesTheTopClipLine)
{
    // T has a y offset of -4 and height 14, so it rises 4 above the 12-high line. The top clip
    // line moves from 12 to 16 to take it in.
    Label* label = gridLabel("Ta");
    label->setDimensions(40, 12);
    label->updateContent();
    EXPECT_FLOAT_EQ(label->getTopClipLine(), 16.0f);
    EXPECT_FLOAT_EQ(label->getBottomClipLine(), 0.0f);
    // Nothing is cut: the tall letter keeps its full 14 points.
    const auto& quad = label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[0];
    EXPECT_FLOAT_EQ(quad.tl.vertices.y - quad.bl.vertices.y, 14.0f);
    EXPECT_EQ(quadCount(label), 2u);
}

// "aa aa aa" at width 25 breaks into three "aa" lines, 3 × 12 = 36 high. RESIZE_HEIGHT sets the
// box height to 0 and makes the content height follow the text.
TEST_F(LabelLayoutTest, ResizeHeightGrowsTheBoxWithTheText)
{
    Label* label = gridLabel("aa aa aa");
    label->setDimensions(25, 5);
    label->setOverflow(Label::Overflow::RESIZE_HEIGHT);
    // Read straight after setOverflow, so choosing this mode must itself turn wrapping on.
    EXPECT_TRUE(label->isWrapEnabled());
    EXPECT_TRUE(label->getDimensions().equals(engine::Size(25, 0)));
    EXPECT_TRUE(label->getContentSize().equals(engine::Size(25, 36)));
    EXPECT_EQ(quadCount(label), 6u);
    // Wrapping cannot be turned off in this mode.
    label->enableWrap(false);
    EXPECT_TRUE(label->isWrapEnabled());
}

// Each case puts three lines in a 100-wide box of a given height under SHRINK. It checks the size
// finally applied, that the height scales with it and that the shared font atlas is restored
// afterwards.
TEST_F(LabelLayoutTest, ShrinkStepsTheFontDownUntilTheTextFits)
{
    struct Case
    {
        const char* name;
        float fontSize;
        float boxHeight;
        float appliedSize;
    };
    // Three lines are 3 × 12 × size / 10 high.
    const Case cases[] = {
        {"fits at 6", 10, 24, 6},
        {"fits already", 10, 40, 10},
        // Even size 1 is too tall: the smallest positive whole size stands, never 0.
        {"fits at no positive size", 10, 1, 1},
        // A bitmap font takes any size: the trials from 10.5 go on to 0.5.
        {"fits at a size below 1", 10.5f, 2, 0.5f},
        {"a size that is not whole and fits at no positive size keeps its font", 10.5f, 1, 10.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label = gridLabel("aaaa\naaaa\naaaa");
        label->setBMFontSize(c.fontSize);
        label->setDimensions(100, c.boxHeight);
        label->setOverflow(Label::Overflow::SHRINK);
        label->updateContent();
        EXPECT_FLOAT_EQ(label->getBMFontSize(), c.appliedSize);
        EXPECT_FLOAT_EQ(label->getTextHeight(), 3 * 12 * c.appliedSize / 10);
        // The shrink's trial layouts must not leave the label needing another layout.
        EXPECT_FALSE(label->isContentDirty());
        // The shared letter definitions are back at their own size.
        engine::FontLetterDefinition a;
        // The trials scale the atlas's shared letter definitions. These checks make sure the
        // 8-wide letter and the 12 line height were put back.
        ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar(U'a', a));
        EXPECT_FLOAT_EQ(a.width, 8.0f);
        EXPECT_FLOAT_EQ(label->getFontAtlas()->getLineHeight(), 12.0f);
    }

    // At 1e30 a point less is the same number: no smaller size can be tried, the shrink ends and the size stays.
    Label* huge = gridLabel("aaaa\naaaa\naaaa");
    // For a float this large, 1e30 - 1 rounds back to 1e30, so a step of one point changes
    // nothing.
    huge->setBMFontSize(1e30f);
    huge->setDimensions(100, 24);
    huge->setOverflow(Label::Overflow::SHRINK);
    huge->updateContent();
    EXPECT_FLOAT_EQ(huge->getBMFontSize(), 1e30f);
}

// A label that tells the size its first shrink applied, and the size that trying every whole size downwards from the
// size in effect, one trial at a time, would have applied.
class ShrinkProbe : public Label
{
public:
    // Returns the probe autoreleased, like the engine's create functions, so the test never
    // deletes it.
    static ShrinkProbe* make()
    {
        auto* probe = new ShrinkProbe();
        probe->autorelease();
        return probe;
    }

    // The size the first shrink applied: the one in effect when the layout it starts runs; -1 when none was applied.
    float firstApplied = -1.0f;

    // Counts nesting depth. A second updateContent running inside the first is a layout started by
    // the shrink, and the rendering size at that moment is the size it applied. Only the first
    // such size is kept.
    void updateContent() override
    {
        ++_depth;
        if (_depth == 2 && firstApplied < 0.0f) {
            firstApplied = getRenderingFontSize();
        }
        Label::updateContent();
        --_depth;
    }

    // On a label laid out without shrinking: what the shrink mode would do next, searched step by step.
    float searchOneByOne()
    {
        _overflow = Overflow::SHRINK;
        // A zero size is never searched by height, since a one-point step from 0 has nowhere to
        // go.
        if (getRenderingFontSize() > 0.0f && isTooTall()) {
            return oneByOne(&ShrinkProbe::isTooTall);
        }
        if (!buildQuads()) {
            return oneByOne(&ShrinkProbe::isTooWide);
        }
        return getRenderingFontSize();
    }

private:
    // Tries fontSize - 1, fontSize - 2 and so on until the given test passes or the next size
    // falls to 0 or below the smallest allowed. TrueType allows down to 1, bitmap fonts anything
    // above 0. Letter definitions are reset from the backup before each scaling, so the scales
    // never compound.
    float oneByOne(bool (Label::*test)() const)
    {
        const float fontSize = getRenderingFontSize();
        auto& definitions = _fontAtlas->getLetterDefinitions();
        const auto backup = definitions;
        const float lineHeight = _lineHeight;
        // TrueType fonts must be reloaded at each size and load no size below 1. A bitmap font is
        // only scaled, so any positive size works.
        const float smallest = _currentLabelType == LabelType::TTF ? 1.0f : 0.0f;
        int i = 0;
        bool changed = false;
        while ((this->*test)()) {
            ++i;
            changed = true;
            const float newSize = fontSize - float(i);
            if (newSize <= 0.0f || newSize < smallest) {
                break;
            }
            // Restore first, then scale by newSize / fontSize from the original metrics. Scaling
            // the previous trial's result would multiply the factors together.
            definitions = backup;
            _fontAtlas->scaleFontLetterDefinition(newSize / fontSize);
            setLineHeight(lineHeight * newSize / fontSize);
            wrapLines();
        }
        // The label's own line height and the shared definitions go back to their original values
        // whatever size is returned.
        setLineHeight(lineHeight);
        definitions = backup;
        const float last = fontSize - float(i);
        // The test passed on the first check, so the text already fits and the size stays.
        if (!changed) {
            return fontSize;
        }
        if (last > 0.0f && last >= smallest) {
            return last;
        }
        // No positive size passed. A whole start runs out at exactly 0, and 1 stands in for it; 12
        // gives 1. A start that is not whole ends between 0 and 1: 12.5 stops at 0.5, below
        // TrueType's 1, and keeps 12.5. A start of 1 also keeps 1.
        return last == 0.0f && fontSize > 1.0f ? 1.0f : fontSize;
    }

    // Number of updateContent calls currently on the stack for this probe.
    int _depth = 0;
};

// Words of lower-case letters, which every font of these tests has, strung into a text of the given length.
std::string words(size_t length)
{
    const char* list[] = {"trigger", "a", "holds", "the", "trace", "still", "while", "signal", "repeats", "at",
                          "steady", "rate", "so", "each", "sweep", "starts", "on", "same", "edge"};
    std::string text;
    for (size_t i = 0; text.size() < length; ++i) {
        text += list[(i * 7 + i / 3) % std::size(list)];
        text += i % 11 == 10 ? '\n' : ' ';
    }
    text.resize(length);
    return text;
}

// Each case lays out the same text twice: once with SHRINK, and once without shrinking as the
// reference that searchOneByOne then walks down. The size the shrink applied must equal the
// stepwise answer exactly, over bitmap and TrueType fonts, fitting, width-bound and no-fit cases,
// and sizes large and not whole.
TEST_F(LabelLayoutTest, ShrinkFindsTheSizeThatTryingEverySizeDownwardsFinds)
{
    struct Case
    {
        const char* name;
        bool trueType;
        std::string text;
        float size;
        float boxWidth;
        float boxHeight;
        bool wrap;
    };
    const std::string lines = "aaaa\naaaa\naaaa";
    const std::string volts = "Volts\nper\ndivision";
    const Case cases[] = {
        {"bitmap, fits at 6", false, lines, 10, 100, 24, true},
        {"bitmap, fits already", false, lines, 10, 100, 40, true},
        {"bitmap, fits nowhere", false, lines, 10, 100, 1, true},
        {"bitmap, fits below 1 from a size that is not whole", false, lines, 10.5f, 100, 2, true},
        {"bitmap, not whole, fits nowhere", false, lines, 10.5f, 100, 1, true},
        {"bitmap, 904 bytes at 2,000", false, words(904), 2000, 300, 200, true},
        {"bitmap, 120 bytes at 16,320", false, words(120), 16320, 300, 200, true},
        {"bitmap, 120 bytes at 16,320 in a tall box", false, words(120), 16320, 300, 20000, true},
        {"bitmap, 300 bytes at 77.25", false, words(300), 77.25f, 250, 120, true},
        {"bitmap, too wide on one line", false, "aaaaaaaaaa", 10, 50, 50, false},
        {"bitmap, too wide, not whole", false, "aaaaaaaaaa aaaaa", 37.5f, 120, 400, false},
        {"TrueType, three lines", true, volts, 20, 200, 40, true},
        {"TrueType, fits nowhere from a size that is not whole", true, volts, 12.5f, 200, 1, true},
        {"TrueType, fits nowhere", true, volts, 12, 200, 1, true},
        {"TrueType, the smallest size fits nowhere", true, volts, 1, 200, 1, true},
        {"TrueType, 904 bytes at the largest size", true, words(904), 510, 300, 200, true},
        {"TrueType, 300 bytes at 96.5", true, words(300), 96.5f, 250, 120, true},
        {"TrueType, too wide on one line", true, "Accessory Disconnected", 40, 100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds one probe from the case, either as TrueType at the case size with no box, or in
        // the grid bitmap font. Box, wrap and overflow are applied before the layout is forced.
        auto make = [&](Label::Overflow overflow) {
            ShrinkProbe* probe = ShrinkProbe::make();
            if (c.trueType) {
                EXPECT_TRUE(probe->initWithTTF(c.text, texttest::robotoBold(), c.size, engine::Size::ZERO,
                                               TextHAlignment::LEFT, TextVAlignment::TOP));
            } else {
                EXPECT_TRUE(probe->setBMFontFilePath(gridFont));
                probe->setBMFontSize(c.size);
                probe->setString(c.text);
            }
            probe->setDimensions(c.boxWidth, c.boxHeight);
            probe->enableWrap(c.wrap);
            probe->setOverflow(overflow);
            probe->updateContent();
            return probe;
        };
        ShrinkProbe* shrunk = make(Label::Overflow::SHRINK);
        ShrinkProbe* reference = make(Label::Overflow::NONE);
        const float oneByOne = reference->searchOneByOne();
        // A firstApplied still at -1 means the shrink never started a nested layout. The text
        // fitted, so the case size is what was applied.
        const float applied = shrunk->firstApplied >= 0.0f ? shrunk->firstApplied : c.size;
        // EXPECT_EQ rather than a float tolerance: both paths subtract the same whole steps, so
        // the sizes must match bit for bit.
        EXPECT_EQ(applied, oneByOne);
        EXPECT_FALSE(shrunk->isContentDirty());
    }
}

TEST_F(LabelLayoutTest, ShrinkOnAWideWordShrinksByWidth)
{
    Label* label = gridLabel("aaaaaaaaaa");
    label->setDimensions(50, 50);
    label->enableWrap(false);
    label->setOverflow(Label::Overflow::SHRINK);
    label->updateContent();
    // Ten letters at size s have their last centre at 9 × s + 0.4 × s: it fits 50 from size 5 down.
    EXPECT_LE(label->getBMFontSize(), 5.0f);
    EXPECT_GT(label->getBMFontSize(), 0.0f);
}

TEST_F(LabelLayoutTest, TrueTypeShrinkLoadsTheSmallerFont)
{
    Label* label = Label::createWithTTF("Volts\nper\ndivision", texttest::robotoBold(), 20.0f, engine::Size(200, 40));
    ASSERT_NE(label, nullptr);
    label->setOverflow(Label::Overflow::SHRINK);
    label->updateContent();
    // TrueType shrinking applies the size through the TTF config, since the font is reloaded at
    // it. The size must be whole and below 20, while the requested size stays 20 for later
    // layouts.
    const float applied = label->getTTFConfig().fontSize;
    EXPECT_LT(applied, 20.0f);
    EXPECT_EQ(applied, float(int(applied)));
    EXPECT_GT(applied, 5.0f);
    EXPECT_FLOAT_EQ(label->getRequestedFontSize(), 20.0f);
    EXPECT_FALSE(label->isContentDirty());
}

TEST_F(LabelLayoutTest, TrueTypeKerningPullsAKernedPairTogether)
{
    // DejaVu Sans (Debian's fonts-dejavu-core) keeps a kerning table that FreeType reads; the bundled Roboto has none.
    const std::string font = QELT_KERNED_FONT;
    // A face opened directly at 40 pt supplies the kerning value the label is expected to apply
    // between A and V.
    engine::FontFreeType* face =
        engine::FontFreeType::create(font, 40.0f, engine::GlyphCollection::DYNAMIC, nullptr, false, 0);
    ASSERT_NE(face, nullptr) << font;
    const int kern = face->getHorizontalKerningForChars(U'A', U'V');
    ASSERT_LT(kern, 0) << font << " reports no kerning for AV";

    // Lays out one text at 40 pt so single letters and pairs can be compared.
    auto laidOut = [&](const std::string& text) {
        Label* label = Label::createWithTTF(text, font, 40.0f);
        EXPECT_NE(label, nullptr);
        label->updateContent();
        return label;
    };
    Label* a = laidOut("A");
    Label* v = laidOut("V");
    Label* pair = laidOut("AV");
    ASSERT_EQ(pair->getLetterRecords().size(), 2u);
    // V follows A's advance less the kerning, which also shortens the line.
    const float advanceA = a->getLineWidths().at(0);
    // In the pair, V starts at A's advance (the line width of "A" alone) plus the negative kerning
    // plus V's own x offset. The line shortens by the same kerning.
    EXPECT_FLOAT_EQ(pair->getLetterRecords()[1].positionX,
                    advanceA + float(kern) + v->getLetterRecords().at(0).positionX);
    EXPECT_FLOAT_EQ(pair->getLineWidths().at(0), advanceA + float(kern) + v->getLineWidths().at(0));
    // A pair without kerning keeps the plain advance.
    ASSERT_EQ(face->getHorizontalKerningForChars(U'H', U'H'), 0);
    Label* h = laidOut("H");
    Label* plain = laidOut("HH");
    ASSERT_EQ(plain->getLetterRecords().size(), 2u);
    // HH has zero kerning, so the second H sits exactly one advance after where a lone H's offset
    // places it.
    EXPECT_FLOAT_EQ(plain->getLetterRecords()[1].positionX,
                    h->getLineWidths().at(0) + h->getLetterRecords().at(0).positionX);
}

// Three lines never fit a 1-high box. Each case checks the size the label keeps, and that the
// label is still a working TrueType label with its text, an atlas and the size originally
// requested.
TEST_F(LabelLayoutTest, TrueTypeShrinkOfATextThatFitsAtNoSize)
{
    struct Case
    {
        const char* name;
        float size;
        float applied;
    };
    // Three lines fit no box 1 high at any size.
    const Case cases[] = {
        // The trials go 11.5, 10.5 … 1.5; a size that is not whole keeps its font when none of them fits.
        {"a size that is not whole", 12.5f, 12.5f},
        // A whole size would end at 0, where no font loads: the smallest loadable size, 1 pt, stands.
        {"a whole size", 12.0f, 1.0f},
        {"a whole size that is the smallest already", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Label* label =
            Label::createWithTTF("Volts\nper\ndivision", texttest::robotoBold(), c.size, engine::Size(200, 1));
        ASSERT_NE(label, nullptr);
        label->setOverflow(Label::Overflow::SHRINK);
        label->updateContent();
        EXPECT_EQ(label->getLabelType(), Label::LabelType::TTF);
        EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, c.applied);
        ASSERT_NE(label->getFontAtlas(), nullptr);
        EXPECT_EQ(label->getString(), "Volts\nper\ndivision");
        // 18 counts characters: the three words plus two newlines.
        EXPECT_EQ(label->getStringLength(), 18);
        EXPECT_FLOAT_EQ(label->getRequestedFontSize(), c.size);
        // Laid out at the size it keeps, as a label of that size without a box is.
        Label* plain = Label::createWithTTF("Volts\nper\ndivision", texttest::robotoBold(), c.applied);
        ASSERT_NE(plain, nullptr);
        plain->updateContent();
        EXPECT_FLOAT_EQ(label->getTextHeight(), plain->getTextHeight());
        EXPECT_EQ(label->getLineWidths(), plain->getLineWidths());
    }
}

TEST_F(LabelLayoutTest, QuadsGoToThePageOfTheirGlyph)
{
    // Large glyphs fill more than one 512 × 512 page.
    std::string text;
    // All 52 Latin letters at 120 pt, enough glyph area to need a second 512 × 512 texture page.
    for (char c = 'A'; c <= 'Z'; ++c) {
        text += c;
    }
    for (char c = 'a'; c <= 'z'; ++c) {
        text += c;
    }
    Label* label = Label::createWithTTF(text, texttest::robotoBold(), 120.0f);
    ASSERT_NE(label, nullptr);
    label->updateContent();
    const auto& pages = label->getPageBatchNodes();
    ASSERT_GE(pages.size(), 2u);
    // One batch node per atlas texture, and every letter must have a quad.
    EXPECT_EQ(pages.size(), label->getFontAtlas()->getTextures().size());
    EXPECT_EQ(quadCount(label), text.size());
    std::vector<size_t> perPage(pages.size(), 0);
    for (size_t i = 0; i < text.size(); ++i) {
        engine::FontLetterDefinition definition;
        // The glyph's textureID names its page. Each letter's atlas index must fall inside that
        // page's quads, and the per-page tallies must equal each page's quad count.
        ASSERT_TRUE(label->getFontAtlas()->getLetterDefinitionForChar(char32_t(text[i]), definition));
        ++perPage[size_t(definition.textureID)];
        EXPECT_LT(label->getLetterRecords()[i].atlasIndex, int(pages[size_t(definition.textureID)]->getTextureAtlas()->getTotalQuads()));
    }
    for (size_t page = 0; page < pages.size(); ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(pages[page]->getTextureAtlas()->getTotalQuads(), perPage[page]);
    }
}

TEST_F(LabelLayoutTest, QuadColoursFollowColourAndOpacity)
{
    Label* label = gridLabel("ab");
    // With opacity modifying RGB, each channel is scaled by 128 / 255: 200 gives 100, 100 gives 50
    // and 50 gives 25, while alpha stays 128.
    label->setColor(engine::Color3B(200, 100, 50));
    label->setOpacity(128);
    label->setOpacityModifyRGB(true);
    label->updateContent();
    const auto& quad = label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[1];
    EXPECT_EQ(quad.br.colors, engine::Color4B(100, 50, 25, 128));
    // Read without another updateContent, so the setter must rewrite the existing quads back to
    // unscaled colours.
    label->setOpacityModifyRGB(false);
    EXPECT_EQ(label->getPageBatchNodes()[0]->getTextureAtlas()->getQuads()[1].tl.colors,
              engine::Color4B(200, 100, 50, 128));
}

} // namespace

namespace {

// getLetter hands out a sprite bound to a letter's quad, making it a child of the label. Moving,
// hiding or recolouring it writes straight into that quad.
TEST_F(LabelLayoutTest, HandedOutLettersMoveColourAndHideTheirQuads)
{
    Label* label = gridLabel("ab c");
    label->setColor(engine::Color3B(0, 200, 0));
    // Index 9 lies past the text, and the space at index 2 has no quad, so neither has a sprite.
    EXPECT_EQ(label->getLetter(9), nullptr);
    EXPECT_EQ(label->getLetter(2), nullptr) << "a space has no quad";
    engine::Sprite* b = label->getLetter(1);
    ASSERT_NE(b, nullptr);
    // A second call returns the same sprite, not a new one.
    EXPECT_EQ(label->getLetter(1), b);
    EXPECT_EQ(b->getParent(), label);
    // Its centre: 10 + 4 across, 12 - 5 up in a 12-high label.
    EXPECT_FLOAT_EQ(b->getPositionX(), 14.0f);
    EXPECT_FLOAT_EQ(b->getPositionY(), 7.0f);

    engine::TextureAtlas* page = label->getPageBatchNodes()[0]->getTextureAtlas();
    // Quad 1 is b's, since the space holds no quad.
    const auto quadOfB = [&] { return page->getQuads()[1]; };
    EXPECT_EQ(quadOfB().tl.colors, engine::Color4B(0, 200, 0, 255));

    b->setPosition(b->getPosition() + engine::Vec2(5, 3));
    b->updateTransform();
    // Moving the centre by (5, 3) to (19, 10) puts the quad's left at 19 - 4 = 15, bottom at 10 -
    // 5 = 5 and right at 19 + 4 = 23, once updateTransform pushes the change into the atlas.
    EXPECT_FLOAT_EQ(quadOfB().bl.vertices.x, 15.0f);
    EXPECT_FLOAT_EQ(quadOfB().bl.vertices.y, 5.0f);
    EXPECT_FLOAT_EQ(quadOfB().tr.vertices.x, 23.0f);

    b->setVisible(false);
    EXPECT_FALSE(b->isVisible());
    // Hiding a letter zeroes its quad's alpha rather than removing the quad. Showing it again
    // restores the label's full alpha.
    EXPECT_EQ(quadOfB().br.colors.a, 0);
    b->setVisible(true);
    EXPECT_EQ(quadOfB().br.colors.a, 255);

    // A shorter text takes the letters beyond it away.
    engine::Sprite* c = label->getLetter(3);
    ASSERT_NE(c, nullptr);
    label->setString("ab");
    label->updateContent();
    // After "ab" is laid out, letter 3 is gone and only one child remains.
    EXPECT_EQ(label->getChildrenCount(), 1u);
    EXPECT_EQ(label->getLetter(3), nullptr);

    // A system-font label draws no per-letter quads, so it has no letters to hand out.
    EXPECT_EQ(Label::createWithSystemFont("ab", "Helvetica", 12)->getLetter(0), nullptr);
}

} // namespace
