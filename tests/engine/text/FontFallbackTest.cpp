// Glyphs the font lacks: an installed font draws them at the same size, and characters that only steer their
// neighbours draw nothing instead of a missing-glyph box.
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"

#include "TextStage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace {

using engine::FontFreeType;
using engine::GlyphCollection;
using engine::Rect;

class FontFallback : public texttest::TextStage
{
protected:
    struct Glyph
    {
        bool drawn = false;
        long width = 0;
        long height = 0;
        int advance = 0;
        Rect box;
    };

    static Glyph glyph(FontFreeType* font, char32_t c)
    {
        Glyph g;
        unsigned char* bitmap = font->getGlyphBitmap(c, g.width, g.height, g.box, g.advance);
        g.drawn = bitmap != nullptr && g.width > 0 && g.height > 0;
        return g;
    }

    // Whether the bundled face itself has the character.
    static bool robotoHas(char32_t c)
    {
        FT_Library library = nullptr;
        FT_Init_FreeType(&library);
        FT_Face face = nullptr;
        bool has = false;
        if (FT_New_Face(library, texttest::robotoBold().c_str(), 0, &face) == 0) {
            has = FT_Get_Char_Index(face, c) != 0;
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        return has;
    }
};

TEST_F(FontFallback, MissingGlyphsComeFromAnInstalledFontAtTheSameSize)
{
    FontFreeType* font = FontFreeType::create(texttest::robotoBold(), 20, GlyphCollection::DYNAMIC, nullptr, false, 0);
    ASSERT_NE(font, nullptr);
    // The arrow of the between-the-cursors measurements is not in Roboto; the integral and partial signs are.
    EXPECT_FALSE(robotoHas(U'\u2194'));
    EXPECT_TRUE(robotoHas(U'\u222B'));
    EXPECT_TRUE(robotoHas(U'\u2202'));

    const Glyph letter = glyph(font, U'H');
    for (char32_t c : {U'\u2194', U'\u222B', U'\u2202'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const Glyph g = glyph(font, c);
        ASSERT_TRUE(g.drawn);
        EXPECT_GT(g.advance, 5);
        // Drawn at the font's size: about as tall as a capital at most, and sitting near the baseline.
        EXPECT_LE(g.height, letter.height + 12);
        EXPECT_LT(g.box.origin.y, 0.0f);
    }
    // The arrow is wider than it is tall.
    const Glyph arrow = glyph(font, U'\u2194');
    EXPECT_GT(arrow.width, arrow.height);

    // The text presentation selector after it draws nothing and takes no room.
    const Glyph selector = glyph(font, U'\uFE0E');
    EXPECT_FALSE(selector.drawn);
    EXPECT_EQ(selector.advance, 0);

    // In the atlas: the arrow has a glyph, the selector none.
    engine::FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    atlas->prepareLetterDefinitions(U"|\u2194\uFE0E|");
    engine::FontLetterDefinition definition;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(U'\u2194', definition));
    EXPECT_GT(definition.width, 0.0f);
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(U'\uFE0E', definition));
    atlas->release();
}

} // namespace
