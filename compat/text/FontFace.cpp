/*
 * Wraps FreeType faces: open keeps one face per path in a process-wide cache built on a single
 * FreeType library, and the metric, advance and kerning calls give raw font units for Font to
 * scale. render sets the pixel size on the face, loads one unhinted outline, shifts it by a
 * sub-pixel offset and renders it one bit per pixel into the face's glyph slot.
 */
#include "compat/text/FontFace.h"

#include "compat/foundation/NSLog.h"

#include <cmath>
#include <map>
#include <utility>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

namespace compat::text {

namespace {

// The one FreeType instance of the process; it lives as long as the faces that the cache keeps.
FT_Library library()
{
    // Runs on the first call only; a failed start is kept as null, so every later open fails
    // without trying again.
    static FT_Library instance = [] {
        FT_Library created = nullptr;
        if (FT_Init_FreeType(&created) != 0) {
            compat::foundation::NSLog("FontFace: FreeType could not be initialised");
            return static_cast<FT_Library>(nullptr);
        }
        return created;
    }();
    return instance;
}

std::map<std::string, std::shared_ptr<FontFace>>& faceCache()
{
    // Entries are never removed here, so an opened path is read once; a path that failed is not
    // stored and is tried again.
    static std::map<std::string, std::shared_ptr<FontFace>> cache;
    return cache;
}

} // namespace

std::shared_ptr<FontFace> FontFace::open(const std::string& path)
{
    auto& cache = faceCache();
    if (auto found = cache.find(path); found != cache.end()) {
        return found->second;
    }
    FT_Library freeType = library();
    if (freeType == nullptr) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(freeType, path.c_str(), 0, &face) != 0) {
        compat::foundation::NSLog("FontFace::open: cannot read the font file \"%s\"", path.c_str());
        return nullptr;
    }
    // Bitmap-only faces and a zero units per em are refused, since Font divides by units per em
    // and render needs an outline.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        compat::foundation::NSLog("FontFace::open: \"%s\" has no outlines", path.c_str());
        FT_Done_Face(face);
        return nullptr;
    }
    std::shared_ptr<FontFace> opened(new FontFace(path, face));
    cache.emplace(path, opened);
    return opened;
}

FontFace::FontFace(std::string path, FT_FaceRec_* face) : _path(std::move(path)), _face(face) {}

FontFace::~FontFace()
{
    FT_Done_Face(_face);
}

std::string FontFace::postScriptName() const
{
    const char* name = FT_Get_Postscript_Name(_face);
    return name != nullptr ? std::string(name) : std::string();
}

double FontFace::unitsPerEm() const
{
    return _face->units_per_EM;
}

double FontFace::ascender() const
{
    return _face->ascender;
}

double FontFace::descender() const
{
    return _face->descender;
}

double FontFace::lineHeight() const
{
    return _face->height;
}

unsigned FontFace::glyphIndex(char32_t character) const
{
    return FT_Get_Char_Index(_face, character);
}

double FontFace::advance(unsigned glyph) const
{
    FT_Fixed advance = 0;
    // FT_LOAD_NO_SCALE keeps the advance in font units; a failure counts as zero width.
    if (FT_Get_Advance(_face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0.0;
    }
    return static_cast<double>(advance);
}

double FontFace::kerning(unsigned left, unsigned right) const
{
    if (!FT_HAS_KERNING(_face)) {
        return 0.0;
    }
    FT_Vector delta{};
    if (FT_Get_Kerning(_face, left, right, FT_KERNING_UNSCALED, &delta) != 0) {
        return 0.0;
    }
    return static_cast<double>(delta.x);
}

bool FontFace::render(unsigned glyph, double pixelsPerEm, double dx, double dy, GlyphImage& image)
{
    // FreeType takes sizes in 26.6 fixed point, so 12 pixels per em becomes 768; at 72 dpi one
    // point is one pixel.
    const auto size = static_cast<FT_F26Dot6>(std::lround(pixelsPerEm * 64.0));
    if (size <= 0 || FT_Set_Char_Size(_face, 0, size, 72, 72) != 0) {
        return false;
    }
    // Unhinted outlines keep the glyphs where the unscaled advances put them.
    if (FT_Load_Glyph(_face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return false;
    }
    FT_GlyphSlot slot = _face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    // The outline's y axis points up, so moving the origin down is a negative shift.
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround(dx * 64.0)),
                         -static_cast<FT_Pos>(std::lround(dy * 64.0)));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
        return false;
    }
    // The image points into the slot's buffer, so the next render on this face replaces what it
    // shows.
    image.left = slot->bitmap_left;
    image.top = slot->bitmap_top;
    image.width = static_cast<int>(slot->bitmap.width);
    image.rows = static_cast<int>(slot->bitmap.rows);
    image.pitch = slot->bitmap.pitch;
    image.bits = slot->bitmap.buffer;
    return true;
}

} // namespace compat::text
