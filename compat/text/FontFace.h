// One font file opened with FreeType: metrics, advances and kerning in font units, and glyphs drawn one bit per pixel.
#pragma once

#include <memory>
#include <string>

struct FT_FaceRec_;

namespace compat::text {

// A glyph drawn one bit per pixel; valid until the face draws its next glyph.
struct GlyphImage
{
    // Columns from the pen position right to the first column; rows from the baseline up to the first row.
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    // Bytes per row; each row holds its pixels from the most significant bit of its first byte on.
    int pitch = 0;
    const unsigned char* bits = nullptr;
};

class FontFace
{
public:
    // The face of the font file at path, opened once and shared by every later call for the same path; null (with a
    // log line) when FreeType cannot read it. Main thread only, like all text drawing.
    static std::shared_ptr<FontFace> open(const std::string& path);

    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& path() const { return _path; }
    // The face's PostScript name, or empty text when the file carries none.
    std::string postScriptName() const;

    double unitsPerEm() const;
    // Distance of the highest point above the baseline (positive) and of the lowest below it (negative).
    double ascender() const;
    double descender() const;
    // Baseline to baseline: ascender, descender and line gap together.
    double lineHeight() const;

    // 0 (the missing-glyph box) for a character that the face does not have.
    unsigned glyphIndex(char32_t character) const;
    double advance(unsigned glyph) const;
    // The adjustment of the space between two glyphs; 0 when the face has no kerning table.
    double kerning(unsigned left, unsigned right) const;

    // Draws the glyph at pixelsPerEm with its origin moved right by dx and down by dy pixels (both in [0, 1));
    // false when the glyph cannot be drawn.
    bool render(unsigned glyph, double pixelsPerEm, double dx, double dy, GlyphImage& image);

private:
    FontFace(std::string path, FT_FaceRec_* face);

    std::string _path;
    FT_FaceRec_* _face;
};

} // namespace compat::text
