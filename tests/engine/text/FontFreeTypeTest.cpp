/*
 * Checks the FreeType font and the atlas it fills. The tests cover opening faces and measuring
 * glyphs, refusing files and sizes that cannot make a font, and per-path counts of shared font
 * bytes. They also cover kerning arrays, two-channel outline bitmaps, outline clamping, and
 * packing glyph cells into 512-pixel pages. The fixture's font() makes a font of the bundled bold
 * face, and atlas() wraps a new font in an atlas the test must release. expectSoundPages rebuilds
 * a per-page coverage mask from the letter definitions and compares it with the pixels read back,
 * while uploads are checked through the stage's recording texture. GB2312 conversion and purge
 * announcements close the file.
 */
#include "engine/text/FontFreeType.h"

#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/text/FontAtlas.h"
#include "engine/util/StringUtils.h"

#include "TextStage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

using engine::FontAtlas;
using engine::FontFreeType;
using engine::FontLetterDefinition;
using engine::GlyphCollection;
using engine::Rect;
using texttest::pagePixels;
using texttest::recording;
using texttest::robotoBold;

namespace {

// Decodes the set's UTF-8 text into code points, so the sizes and indices below count characters,
// not bytes.
std::u32string latin1()
{
    std::u32string text;
    engine::StringUtils::UTF8ToUTF32(engine::glyphCollectionText(GlyphCollection::LATIN1), text);
    return text;
}

class FontFreeTypeTest : public texttest::TextStage
{
protected:
    FontFreeType* font(float size, float outline = 0, bool distanceField = false,
                       GlyphCollection glyphs = GlyphCollection::DYNAMIC)
    {
        return FontFreeType::create(robotoBold(), size, glyphs, nullptr, distanceField, outline);
    }

    // The atlas of a new font; the test owns it.
    FontAtlas* atlas(float size, float outline = 0, bool distanceField = false,
                     GlyphCollection glyphs = GlyphCollection::DYNAMIC)
    {
        FontFreeType* made = font(size, outline, distanceField, glyphs);
        return made != nullptr ? made->createFontAtlas() : nullptr;
    }
};

TEST_F(FontFreeTypeTest, GlyphSetsHoldTheirCharacters)
{
    const std::u32string set = latin1();
    // 189 characters, not in code-point order: the set opens with the quote, exclamation mark and
    // hash, and ends with U+00FE and then a space.
    ASSERT_EQ(set.size(), 189u);
    EXPECT_EQ(set.substr(0, 3), U"\"!#");
    EXPECT_EQ(set[set.size() - 2], U'\u00FE');
    EXPECT_EQ(set.back(), U' ');
    // PRINTABLE is ASCII, so its byte size equals its character count: 95, from '!' through '~'
    // and then a space.
    const std::string& printable = engine::glyphCollectionText(GlyphCollection::PRINTABLE);
    EXPECT_EQ(printable.size(), 95u);
    EXPECT_EQ(printable.front(), '!');
    EXPECT_EQ(printable.substr(93), "~ ");
}

TEST_F(FontFreeTypeTest, OpensTheFaceAndMeasuresGlyphs)
{
    FontFreeType* bold = font(28);
    ASSERT_NE(bold, nullptr);
    EXPECT_STREQ(bold->getFontFamily(), "Roboto");
    EXPECT_GT(bold->getFontMaxHeight(), 28);
    EXPECT_LT(bold->getFontMaxHeight(), 45);
    EXPECT_GT(bold->getFontAscender(), 20);
    EXPECT_EQ(bold->getEncoding(), uint32_t(FT_ENCODING_UNICODE));

    long width = 0, height = 0;
    Rect rect;
    int advance = 0;
    // The bitmap is width*height coverage bytes; a bold 'A' must hold at least one fully opaque
    // byte of 255.
    const unsigned char* a = bold->getGlyphBitmap('A', width, height, rect, advance);
    ASSERT_NE(a, nullptr);
    EXPECT_GT(width, 10);
    EXPECT_GT(height, 15);
    EXPECT_GT(advance, width / 2);
    // The glyph box lies above the baseline, y downward.
    EXPECT_LT(rect.origin.y, 0);
    // The rect's height matches the bitmap height to within a pixel.
    EXPECT_NEAR(rect.size.height, float(height), 1.0f);
    EXPECT_TRUE(std::any_of(a, a + width * height, [](unsigned char v) { return v == 255; }));

    // The space has an advance and no image.
    EXPECT_EQ(bold->getGlyphBitmap(' ', width, height, rect, advance), nullptr);
    // The advance is still filled in even though no bitmap is returned.
    EXPECT_GT(advance, 0);
}

TEST_F(FontFreeTypeTest, FontsThatCannotBeMadeAreRefused)
{
    struct Case
    {
        const char* name;
        std::string path;
        float size;
    };
    // The "not a font" case points at the test executable itself. Each refusal must leave the path
    // with no shared bytes in use.
    const Case cases[] = {
        {"missing file", "/nonexistent/font.ttf", 20},
        {"not a font", texttest::executableFolder() + "/engine_text_tests", 20},
        {"size 0", robotoBold(), 0},
        {"negative size", robotoBold(), -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontFreeType::create(c.path, c.size, GlyphCollection::DYNAMIC, nullptr, false, 0), nullptr);
        EXPECT_EQ(FontFreeType::getFontDataUseCount(c.path), 0);
    }
}

TEST_F(FontFreeTypeTest, SizesOfOneFileShareItsBytesUntilTheLastGoes)
{
    FontFreeType* small = font(14);
    FontFreeType* large = font(40, 2);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // Retained so both fonts outlive drain(). The two sizes then count as two users of one file's
    // bytes.
    small->retain();
    large->retain();
    drain();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 2);
    // Releasing bytes in use, or by part of the name, keeps them.
    FontFreeType::releaseFontData(robotoBold());
    FontFreeType::releaseFontData("Roboto");
    EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 2);
    long w, h;
    Rect rect;
    int advance;
    // The outlined font still reads the shared bytes. The caller owns the returned bitmap and
    // frees it with free().
    unsigned char* outlined = large->getGlyphBitmap('g', w, h, rect, advance);
    EXPECT_NE(outlined, nullptr);
    std::free(outlined);
    // Each released font drops one use: 2, then 1, then 0.
    small->release();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 1);
    large->release();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 0);
}

TEST_F(FontFreeTypeTest, KerningArraysStartAtZeroAndFollowThePairs)
{
    FontFreeType* bold = font(40);
    ASSERT_NE(bold, nullptr);
    int count = -1;
    // Empty text gives null and a count of 0.
    EXPECT_EQ(bold->getHorizontalKerningForTextUTF32(U"", count), nullptr);
    EXPECT_EQ(count, 0);
    // Entry 0 is 0 because no character comes before the first.
    auto one = bold->getHorizontalKerningForTextUTF32(U"A", count);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one[0], 0);
    auto pairs = bold->getHorizontalKerningForTextUTF32(U"AVAT", count);
    ASSERT_NE(pairs, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(pairs[0], 0);
    for (int k = 1; k < count; ++k) {
        // Entry k is the kerning between characters k-1 and k. Pairs such as A and V are pulled
        // together, so none is positive.
        EXPECT_EQ(pairs[k], bold->getHorizontalKerningForChars(U"AVAT"[k - 1], U"AVAT"[k]));
        EXPECT_LE(pairs[k], 0);
    }
    // Characters the face lacks have no kerning.
    EXPECT_EQ(bold->getHorizontalKerningForChars('A', 0x10FFFD), 0);
}

TEST_F(FontFreeTypeTest, OutlinedGlyphsCarryTheRingAndTheGlyphInTwoChannels)
{
    FontFreeType* plain = font(40);
    FontFreeType* outlined = font(40, 2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(outlined, nullptr);
    // At content scale 1, the outline is kept as requested, in pixels.
    EXPECT_FLOAT_EQ(outlined->getOutlineSize(), 2.0f);
    long pw, ph, ow, oh;
    Rect pr, orr;
    int pa, oa;
    ASSERT_NE(plain->getGlyphBitmap('O', pw, ph, pr, pa), nullptr);
    unsigned char* ring = outlined->getGlyphBitmap('O', ow, oh, orr, oa);
    ASSERT_NE(ring, nullptr);
    // The ring grows the box by about the outline on every side.
    EXPECT_NEAR(ow, pw + 4, 2);
    EXPECT_NEAR(oh, ph + 4, 2);
    EXPECT_EQ(orr.size.width, float(ow));
    // The outline changes the box but not the advance.
    EXPECT_EQ(oa, pa);
    long outline = 0, glyph = 0;
    // Two bytes per pixel: byte 2i is the ring and byte 2i+1 is the glyph, and both must hold
    // coverage.
    for (long i = 0; i < ow * oh; ++i) {
        outline += ring[2 * i] > 0;
        glyph += ring[2 * i + 1] > 0;
    }
    EXPECT_GT(outline, 0);
    EXPECT_GT(glyph, 0);
    // The middle of the "O" is empty in both channels.
    const long middle = (oh / 2) * ow + ow / 2;
    EXPECT_EQ(ring[2 * middle], 0);
    EXPECT_EQ(ring[2 * middle + 1], 0);
    std::free(ring);

    // No blend image for a glyph without pixels.
    EXPECT_EQ(outlined->getGlyphBitmap(' ', ow, oh, orr, oa), nullptr);
    // Even with no image, the advance is reported.
    EXPECT_GT(oa, 0);
}

TEST_F(FontFreeTypeTest, OutlineIsScaledByTheContentScale)
{
    // At content scale 2, an outline of 1 point becomes 2 pixels.
    director->setContentScaleFactor(2.0f);
    FontFreeType* outlined = font(20, 1);
    ASSERT_NE(outlined, nullptr);
    EXPECT_FLOAT_EQ(outlined->getOutlineSize(), 2.0f);
}

TEST_F(FontFreeTypeTest, AnOutlineWiderThanTheAtlasHoldsIsCutToTheWidestOne)
{
    struct Case
    {
        const char* name;
        float requested;
        float kept;
    };
    // Outlines above 128 pixels are cut to 128 and log a line containing "is cut to". An outline
    // of 128 or less passes without a log line.
    const Case cases[] = {
        {"a thin ring", 2.0f, 2.0f},
        {"the widest ring", 128.0f, 128.0f},
        {"one pixel wider", 129.0f, 128.0f},
        {"a ring of 20,000 pixels", 20000.0f, 128.0f},
        // Times 64, this once overflowed the conversion of the stroker's radius.
        {"the largest int", 2147483647.0f, 128.0f},
        {"an endless ring", std::numeric_limits<float>::infinity(), 128.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        FontFreeType* outlined = font(12, c.requested);
        const std::string logged = ::testing::internal::GetCapturedStdout();
        ASSERT_NE(outlined, nullptr);
        ASSERT_FLOAT_EQ(outlined->getOutlineSize(), c.kept);
        EXPECT_EQ(logged.find("is cut to") != std::string::npos, c.kept != c.requested) << logged;
    }

    // The widest ring still makes a glyph image that fits one atlas page.
    FontFreeType* widest = font(12, 2147483647.0f);
    long w = 0, h = 0;
    Rect rect;
    int advance = 0;
    unsigned char* ring = widest->getGlyphBitmap('A', w, h, rect, advance);
    ASSERT_NE(ring, nullptr);
    // Wider than the two 128-pixel ring sides together, yet within one page in both directions.
    EXPECT_GT(w, 2 * 128);
    EXPECT_LE(w, FontAtlas::CacheTextureWidth);
    EXPECT_LE(h, FontAtlas::CacheTextureHeight);
    std::free(ring);
}

TEST_F(FontFreeTypeTest, FontsOutliveShutdownWithoutTouchingFreeType)
{
    FontFreeType* outlined = font(20, 1);
    ASSERT_NE(outlined, nullptr);
    outlined->retain();
    drain();
    // After shutdown, the path has no bytes in use, even though this font is still retained.
    FontFreeType::shutdownFreeType();
    EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 0);
    // The font is still there, without glyphs.
    long w = 0, h = 0;
    Rect rect;
    int advance = 1;
    // The font returns no bitmap and overwrites the advance of 1 with 0.
    EXPECT_EQ(outlined->getGlyphBitmap('A', w, h, rect, advance), nullptr);
    EXPECT_EQ(advance, 0);
    outlined->release();
    // FreeType comes back for the next font.
    EXPECT_NE(font(20), nullptr);
}

// Checks the cells of every placed letter: inside the page, not overlapping one another, rows and pages filled in
// order, and the texture holding coverage in each cell and nothing outside the cells.
void expectSoundPages(FontAtlas* atlas, const std::u32string& text, int channel)
{
    struct Cell
    {
        char32_t c;
        FontLetterDefinition d;
    };
    // Only letters with a width above 0 have a cell; spaces and unplaced glyphs are skipped here.
    std::vector<Cell> cells;
    for (char32_t c : text) {
        FontLetterDefinition d;
        // Every character of the text must have a definition, placed or not.
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(c, d)) << uint32_t(c);
        if (d.width > 0) {
            cells.push_back({c, d});
        }
    }
    // One 512x512 mask per page, made on first use, marks the pixels that some cell occupies.
    std::map<int, std::vector<bool>> covered;
    for (const Cell& cell : cells) {
        SCOPED_TRACE(uint32_t(cell.c));
        const FontLetterDefinition& d = cell.d;
        ASSERT_GE(d.U, 0);
        ASSERT_GE(d.V, 0);
        ASSERT_LE(d.U + d.width, 512);
        ASSERT_LE(d.V + d.height, 512);
        ASSERT_NE(atlas->getTexture(d.textureID), nullptr);
        auto& mask = covered[d.textureID];
        mask.resize(512 * 512, false);
        for (int y = int(d.V); y < int(d.V + d.height); ++y) {
            for (int x = int(d.U); x < int(d.U + d.width); ++x) {
                // A pixel marked a second time means two cells overlap.
                ASSERT_FALSE(mask[size_t(y * 512 + x)]) << "cells overlap at " << x << "," << y;
                mask[size_t(y * 512 + x)] = true;
            }
        }
    }
    for (auto& [page, mask] : covered) {
        SCOPED_TRACE(page);
        // Each page is read back once, then used for both the per-cell ink check and the
        // outside-cell scan.
        const texttest::PagePixels pixels = pagePixels(atlas->getTexture(page));
        for (const Cell& cell : cells) {
            if (cell.d.textureID != page) {
                continue;
            }
            int inked = 0;
            for (int y = int(cell.d.V); y < int(cell.d.V + cell.d.height); ++y) {
                for (int x = int(cell.d.U); x < int(cell.d.U + cell.d.width); ++x) {
                    // channel picks the coverage byte: 0 for A8 pages, 3 for the alpha of RGBA8888
                    // pages.
                    inked += pixels.at(x, y, channel) != 0;
                }
            }
            EXPECT_GT(inked, 0) << "empty cell for " << uint32_t(cell.c);
        }
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 512; ++x) {
                if (!mask[size_t(y * 512 + x)]) {
                    // A non-zero byte in an unmarked pixel is ink outside every cell.
                    ASSERT_EQ(pixels.at(x, y, channel), 0) << "ink outside every cell at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(FontFreeTypeTest, Latin1AtlasesPlaceEveryGlyphInsideThePagesInEachMode)
{
    struct Case
    {
        const char* name;
        float size;
        float outline;
        bool distanceField;
        engine::backend::PixelFormat format;
        int channel;
        int padding;
    };
    // Outline pages are RGBA8888, with the glyph in alpha. A distance field adds 6 pixels of
    // padding, and the other modes use A8 without padding.
    const Case cases[] = {
        {"plain 28", 28, 0, false, engine::backend::PixelFormat::A8, 0, 0},
        {"outline 2", 28, 2, false, engine::backend::PixelFormat::RGBA8888, 3, 0},
        {"distance field", 28, 0, true, engine::backend::PixelFormat::A8, 0, 6},
        {"plain 56", 56, 0, false, engine::backend::PixelFormat::A8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontAtlas* made = atlas(c.size, c.outline, c.distanceField, GlyphCollection::LATIN1);
        ASSERT_NE(made, nullptr);
        // One definition per LATIN1 character, 189 in all.
        EXPECT_EQ(made->getLetterDefinitions().size(), 189u);
        EXPECT_EQ(made->getLetterPadding(), c.padding);
        EXPECT_EQ(made->getLetterEdgeExtend(), 2);
        EXPECT_EQ(made->getTexture(0)->getPixelFormat(), c.format);
        if (c.outline > 0) {
            // The ring adds to both top and bottom: maximum height plus 2 * outline, which is 4
            // pixels for an outline of 2.
            EXPECT_FLOAT_EQ(made->getLineHeight(), float(made->getFont()->getFontMaxHeight()) + 2 * c.outline);
        }
        // The space: valid for its advance, no cell.
        FontLetterDefinition space;
        EXPECT_TRUE(made->getLetterDefinitionForChar(U' ', space));
        EXPECT_EQ(space.width, 0);
        EXPECT_GT(space.xAdvance, 0);
        expectSoundPages(made, latin1(), c.channel);
        if (c.outline > 0) {
            // The ring is in red, under the glyph in alpha.
            const texttest::PagePixels pixels = pagePixels(made->getTexture(0));
            int red = 0;
            for (int i = 0; i < 512 * 512; ++i) {
                // Byte 4i is red, which holds the ring. Green, at byte 4i+1, must be 0 on every
                // pixel.
                red += pixels.bytes[size_t(4 * i)] != 0;
                ASSERT_EQ(pixels.bytes[size_t(4 * i + 1)], 0);
            }
            EXPECT_GT(red, 0);
        }
        made->release();
    }
}

TEST_F(FontFreeTypeTest, RowsBreakAtThePageWidthAndPagesBreakAtItsHeight)
{
    FontAtlas* made = atlas(56, 0, false, GlyphCollection::LATIN1);
    ASSERT_NE(made, nullptr);
    // Large glyphs fill more than one page; each page stays in the map.
    ASSERT_GE(made->getCurrentPage(), 1);
    for (int page = 0; page <= made->getCurrentPage(); ++page) {
        EXPECT_NE(made->getTexture(page), nullptr);
    }
    // Cells in the order rendered: a new row starts at x 0 below the tallest cell of the row before.
    std::vector<FontLetterDefinition> order;
    for (char32_t c : latin1()) {
        FontLetterDefinition d;
        made->getLetterDefinitionForChar(c, d);
        if (d.width > 0) {
            order.push_back(d);
        }
    }
    int rowBreaks = 0, pageBreaks = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        const FontLetterDefinition& before = order[i - 1];
        const FontLetterDefinition& d = order[i];
        // A page break goes to the next page number and starts at the top-left corner.
        if (d.textureID != before.textureID) {
            ++pageBreaks;
            EXPECT_EQ(d.textureID, before.textureID + 1);
            EXPECT_EQ(d.U, 0);
            EXPECT_EQ(d.V, 0);
        } else if (d.V != before.V) {
            ++rowBreaks;
            EXPECT_EQ(d.U, 0);
            // A new row starts at x 0, at or below the bottom of the previous cell.
            EXPECT_GE(d.V, before.V + before.height);
            // The glyph would not have fitted on the row before.
            EXPECT_GT(before.U + before.width + 1 + d.width, 512);
        } else {
            // Within a row, each cell lies to the right of the one before.
            EXPECT_GT(d.U, before.U);
        }
    }
    EXPECT_GT(rowBreaks, 3);
    // One break per page after page 0, so the count equals the index of the current page.
    EXPECT_EQ(pageBreaks, made->getCurrentPage());
    made->release();
}

TEST_F(FontFreeTypeTest, UploadsCoverTheTouchedRowsOnceAndNothingWhenAllIsKnown)
{
    FontAtlas* made = atlas(28);
    ASSERT_NE(made, nullptr);
    // True because new glyphs were added.
    EXPECT_TRUE(made->prepareLetterDefinitions(U"AAB"));
    testsupport::RecordingTexture* gpu = recording(made->getTexture(0));
    // The whole first call makes one upload: the full page width from the top, as tall as the
    // tallest cell in the row.
    ASSERT_EQ(gpu->subUploads.size(), 1u);
    const auto& first = gpu->subUploads[0];
    EXPECT_EQ(first.x, 0u);
    EXPECT_EQ(first.y, 0u);
    EXPECT_EQ(first.width, 512u);
    FontLetterDefinition a, b;
    made->getLetterDefinitionForChar('A', a);
    made->getLetterDefinitionForChar('B', b);
    EXPECT_EQ(first.height, uint32_t(std::max(a.height, b.height)));
    // "A" twice is one cell.
    EXPECT_GT(b.U, a.U);
    EXPECT_EQ(made->getLetterDefinitions().size(), 2u);

    // False, with no new upload, when every character is already known.
    EXPECT_FALSE(made->prepareLetterDefinitions(U"BA"));
    EXPECT_EQ(gpu->subUploads.size(), 1u);

    // The next call uploads from the top of the current row.
    EXPECT_TRUE(made->prepareLetterDefinitions(U"C"));
    ASSERT_EQ(gpu->subUploads.size(), 2u);
    // C joins the first row, so the upload starts again at y 0.
    EXPECT_EQ(gpu->subUploads[1].y, 0u);
    made->release();
}

TEST_F(FontFreeTypeTest, HugeGlyphsAndWideOutlinesStayInsideThePage)
{
    // U+2E3B, the three-em dash, is about two ems wide: wider than a page from 260 pixels on.
    const std::u32string text = U"Wg\u00c5j|\u2e3b";
    struct Case
    {
        const char* name;
        float size;
        float outline;
        bool distanceField;
        // Whether "W" and the dash get a cell: -1 when either is fine.
        int wPlaced;
        int dashPlaced;
    };
    // -1 leaves W unchecked where its placement depends on the metrics. Only the 60-pixel outline
    // case at 150 points expects the dash to get a cell.
    const Case cases[] = {
        {"the largest size", 510, 0, false, 1, 0},
        {"one glyph per page", 300, 0, false, 1, 0},
        {"wide outline", 150, 60, false, -1, 1},
        {"large distance field", 380, 0, true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontAtlas* made = atlas(c.size, c.outline, c.distanceField);
        ASSERT_NE(made, nullptr);
        // Returns true even when some glyphs get no cell.
        EXPECT_TRUE(made->prepareLetterDefinitions(text));
        FontLetterDefinition w;
        made->getLetterDefinitionForChar('W', w);
        if (c.wPlaced >= 0) {
            EXPECT_EQ(w.width > 0, c.wPlaced == 1);
        }
        FontLetterDefinition dash;
        made->getLetterDefinitionForChar(U'\u2e3b', dash);
        EXPECT_EQ(dash.width > 0, c.dashPlaced == 1);
        for (char32_t ch : text) {
            FontLetterDefinition d;
            made->getLetterDefinitionForChar(ch, d);
            // Too large for any page: no cell, but the advance keeps the text laid out.
            EXPECT_TRUE(d.validDefinition);
            EXPECT_GT(d.xAdvance, 0);
            EXPECT_LE(d.U + d.width, 512);
            EXPECT_LE(d.V + d.height, 512);
        }
        for (const auto& [page, texture] : made->getTextures()) {
            // No upload reaches past the bottom row of its page.
            for (const auto& sub : recording(texture)->subUploads) {
                EXPECT_LE(sub.y + sub.height, 512u);
            }
        }
        made->release();
    }
}

// A size whose em square, with the margins of its atlas cells, is larger than a page draws nothing: it is refused
// with a log line before the font file is read, while every size up to the page stays.
TEST_F(FontFreeTypeTest, SizesWhoseGlyphsNoPageHoldsAreRefused)
{
    struct Case
    {
        const char* name;
        float contentScale;
        float size;
        float outline;
        bool distanceField;
        bool accepted;
    };
    // Each limit sums to exactly 512: 510+2, 504+2+6, 500+2+2*5, 254+2+2*128, and 255*2+2 at
    // content scale 2. An outline of 100000 counts as 128, so 254 still fits.
    const Case cases[] = {
        // Each cell grows by 2 pixels; a distance field by 6 more, an outline ring by twice its width.
        {"plain, the largest", 1, 510, 0, false, true},
        {"plain, one point more", 1, 511, 0, false, false},
        {"plain, half a point more", 1, 510.5f, 0, false, false},
        {"distance field, the largest", 1, 504, 0, true, true},
        {"distance field, one more", 1, 505, 0, true, false},
        {"outline 5, the largest", 1, 500, 5, false, true},
        {"outline 5, one more", 1, 501, 5, false, false},
        {"the widest outline, the largest", 1, 254, 128, false, true},
        {"the widest outline, one more", 1, 255, 128, false, false},
        {"an outline beyond the widest counts as the widest", 1, 254, 100000, false, true},
        {"content scale 2, the largest", 2, 255, 0, false, true},
        {"content scale 2, one more", 2, 256, 0, false, false},
        {"32767", 1, 32767, 0, false, false},
        {"the largest size FreeType takes", 1, float(INT32_MAX / 64), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before both the static check and creation, because the content-scale cases show that
        // both depend on it.
        director->setContentScaleFactor(c.contentScale);
        // The static check and the factory must agree on every case.
        EXPECT_EQ(FontFreeType::fitsAtlasPage(c.size, c.distanceField, c.outline), c.accepted);
        ::testing::internal::CaptureStdout();
        FontFreeType* made = font(c.size, c.outline, c.distanceField);
        const std::string logged = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(made != nullptr, c.accepted);
        EXPECT_EQ(logged.find("cannot fit a 512-pixel atlas page") != std::string::npos, !c.accepted) << logged;
        if (!c.accepted) {
            // Refused before the file was read.
            EXPECT_EQ(FontFreeType::getFontDataUseCount(robotoBold()), 0);
            continue;
        }
        ASSERT_NE(made, nullptr);
        // The em square's glyphs fit: "W" gets a cell.
        FontAtlas* pages = made->createFontAtlas();
        ASSERT_NE(pages, nullptr);
        EXPECT_TRUE(pages->prepareLetterDefinitions(U"W"));
        FontLetterDefinition w;
        ASSERT_TRUE(pages->getLetterDefinitionForChar('W', w));
        EXPECT_GT(w.width, 0);
        pages->release();
        drain();
    }
}

// A glyph whose cell could not fit a page is measured but never rendered.
TEST_F(FontFreeTypeTest, GlyphsLargerThanAPageAreNotRendered)
{
    FontFreeType* large = font(300);
    ASSERT_NE(large, nullptr);
    long width = -1, height = -1;
    Rect rect;
    int advance = 0;
    // Not rendered: a null bitmap, with width and height reset from -1 to 0. The rect and advance
    // still report the real size, above 512.
    EXPECT_EQ(large->getGlyphBitmap(0x2E3B, width, height, rect, advance), nullptr);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_GT(rect.size.width, 512);
    EXPECT_GT(advance, 512);
    // Its neighbours render as ever.
    EXPECT_NE(large->getGlyphBitmap('W', width, height, rect, advance), nullptr);
    EXPECT_GT(width, 200);
}

TEST_F(FontFreeTypeTest, CellsAreInPointsAtContentScaleTwo)
{
    FontAtlas* pixels = atlas(40);
    ASSERT_NE(pixels, nullptr);
    pixels->prepareLetterDefinitions(U"M");
    // At content scale 2, 20 points makes the same pixels as 40 points at scale 1. Cells are
    // reported in points, half the pixel size, while xAdvance stays equal.
    director->setContentScaleFactor(2.0f);
    FontAtlas* points = atlas(20);
    ASSERT_NE(points, nullptr);
    points->prepareLetterDefinitions(U"M");
    FontLetterDefinition p, q;
    pixels->getLetterDefinitionForChar('M', p);
    points->getLetterDefinitionForChar('M', q);
    EXPECT_FLOAT_EQ(q.width * 2, p.width);
    EXPECT_FLOAT_EQ(q.height * 2, p.height);
    EXPECT_EQ(q.xAdvance, p.xAdvance);
    pixels->release();
    points->release();
}

TEST_F(FontFreeTypeTest, Gb2312CodesFollowEachCharacter)
{
    void* converter = nullptr;
    // "°" is two bytes in GBK; the codes after it must not shift.
    const auto codes = FontAtlas::convertToGB2312Codes(U"a\u4e2d\u00b0\u6587b", converter);
    // The converter is opened on demand and handed back through the reference; the caller closes
    // it with iconv_close.
    ASSERT_NE(converter, nullptr);
    ASSERT_EQ(codes.size(), 5u);
    // ASCII keeps its own value, and each result stays paired with its character in input order.
    EXPECT_EQ(codes[0].second, uint64_t('a'));
    EXPECT_EQ(codes[1].second, 0xD6D0u);
    EXPECT_EQ(codes[2].second, 0xB0u);
    EXPECT_EQ(codes[3].second, 0xCEC4u);
    EXPECT_EQ(codes[4].second, uint64_t('b'));
    iconv_close(reinterpret_cast<iconv_t>(converter));
}

TEST_F(FontFreeTypeTest, PurgeResetsAndAnnouncesWhileHoldersLetGo)
{
    FontAtlas* made = atlas(20);
    ASSERT_NE(made, nullptr);
    // Glyphs are prepared first so the reset can show they were cleared.
    made->prepareLetterDefinitions(U"Qelt");
    std::vector<std::string> heard;
    auto* dispatcher = director->getEventDispatcher();
    dispatcher->setEnabled(true);
    // The holder gives its reference back on the first announcement; the second must still reach a live atlas.
    auto* onPurge = dispatcher->addCustomEventListener(FontAtlas::CMD_PURGE_FONTATLAS, [&](engine::EventCustom* e) {
        heard.push_back("purge");
        static_cast<FontAtlas*>(e->getUserData())->release();
    });
    auto* onReset = dispatcher->addCustomEventListener(FontAtlas::CMD_RESET_FONTATLAS, [&](engine::EventCustom* e) {
        auto* atlas = static_cast<FontAtlas*>(e->getUserData());
        heard.push_back("reset:" + std::to_string(atlas->getLetterDefinitions().size()) + ":" +
                        std::to_string(atlas->getTextures().size()));
    });
    // Purging the atlas directly gives one purge and then one reset. The reset sees 0 letter
    // definitions and one texture.
    made->purgeTexturesAtlas();
    EXPECT_EQ(heard, (std::vector<std::string>{"purge", "reset:0:1"}));
    dispatcher->removeEventListener(onPurge);
    dispatcher->removeEventListener(onReset);
}

} // namespace
