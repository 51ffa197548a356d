// TrueType fonts through FreeType: a memory face over font-file bytes shared by every size of one file, a character
// map, glyphs rendered plain, with an outline ring from FreeType's stroker or as distance fields, and kerning.
#pragma once

#include "engine/text/Font.h"
#include "engine/util/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_StrokerRec_;
struct FT_Bitmap_;

namespace engine {

class FontFreeType : public Font
{
public:
    // The margin that a distance-field glyph gains on every side.
    static constexpr int DistanceFieldSpread = 3;
    // The widest outline ring, in pixels: around a glyph it takes at most half of a 512-pixel atlas page, so glyphs
    // up to half a page still fit with it. A wider one is cut to it with a log line.
    static constexpr float MaxOutlineSize = 128.0f;

    // fontSize and outlineSize in points; null when the file cannot be read, FreeType cannot open it, it has no
    // usable character map or the size is refused.
    static FontFreeType* create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                const char* customGlyphs, bool distanceFieldEnabled, float outlineSize);
    // Drops the cached bytes of the font file at exactly this path, when no font uses them any more.
    static void releaseFontData(const std::string& name);
    // Closes every face and stroker still open and the library, and drops all cached font bytes; fonts that live on
    // have no glyphs.
    static void shutdownFreeType();
    // Live records of the font-data cache: the bytes of one file, shared by every font of that path.
    static int getFontDataUseCount(const std::string& name);
    // The pixels an atlas cell takes beyond the glyph's own box: the edge extension of every TrueType cell, the
    // distance field's spread and the outline ring, each on both sides. (A shadow, and bold drawn as one, draws the
    // same cells again, offset: it takes no room in the atlas.)
    static int cellMargin(bool distanceFieldEnabled, float outlinePixels);
    // Whether a font of this size (points) and these effects has glyphs an atlas page can hold: its em square with
    // the cell margins fits a page. The sizes above have glyphs that no page takes, and are refused.
    static bool fitsAtlasPage(float fontSize, bool distanceFieldEnabled, float outlineSize);

    ~FontFreeType() override;

    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF32(const std::u32string& text,
                                                            int& outLetterCount) const override;
    int getFontMaxHeight() const override { return _lineHeight; }

    // The glyph's pixels (8-bit coverage; 2 bytes per pixel, outline then glyph, for outlined fonts) or null.
    // outRect is the glyph box relative to the pen on the baseline, y downward, in pixels. An outlined glyph's
    // pixels belong to the caller (free()); the others to FreeType until the next glyph of this face. A glyph whose
    // cell could not fit an atlas page is not rendered: null, with its box and advance.
    unsigned char* getGlyphBitmap(uint64_t charCode, long& outWidth, long& outHeight, Rect& outRect, int& outXAdvance);
    // Copies a bitmap of getGlyphBitmap into a page of pageWidth × pageHeight pixels at (x, y), dropping what
    // falls outside; frees outlined bitmaps. Distance-field glyphs take (width + 6) × (height + 6) pixels.
    void renderGlyphAt(unsigned char* page, int x, int y, unsigned char* bitmap, long width, long height,
                       int pageWidth = 512, int pageHeight = 512);

    int getFontAscender() const;
    const char* getFontFamily() const;
    uint32_t getEncoding() const { return _encoding; }
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    float getOutlineSize() const { return _outlineSize; }
    const std::string& getFontName() const { return _fontName; }
    int getHorizontalKerningForChars(uint64_t first, uint64_t second) const;

private:
    FontFreeType(bool distanceFieldEnabled, float outlineSize);
    bool loadFontFace(const std::string& fontPath, float fontSize);
    unsigned char* getOutlineBitmap(uint64_t charCode, long box[4]);
    // A face of an installed font, at this font's size, that has the character this face lacks; null when none.
    FT_FaceRec_* fallbackFaceFor(uint64_t charCode);

    FT_FaceRec_* _face = nullptr;
    FT_StrokerRec_* _stroker = nullptr;
    uint32_t _encoding;
    std::string _fontName;
    bool _distanceFieldEnabled = false;
    float _outlineSize = 0.0f;
    int _lineHeight = 0;
    FontAtlas* _fontAtlas = nullptr;
    GlyphCollection _usedGlyphs = GlyphCollection::LATIN1;
    std::string _customGlyphs;
    // Whether this font holds a count on the font-data record of its name.
    bool _holdsFontData = false;
    // The size the face was set to, in 26.6 points, for the faces that stand in for its missing glyphs.
    long _charSize26 = 0;
    // Faces that draw the glyphs this face lacks, by font file; null for a file that could not be opened. Each
    // holds a count on the font-data record of its file.
    std::unordered_map<std::string, FT_FaceRec_*> _fallbackFaces;
    // Bitmaps converted to one byte per pixel without row gaps; valid until the next glyph.
    std::vector<unsigned char> _scratch;
};

// The characters that a glyph collection renders at once, as UTF-8; empty for DYNAMIC and CUSTOM.
const std::string& glyphCollectionText(GlyphCollection glyphs);

} // namespace engine
