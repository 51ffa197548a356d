/*
 * Renders glyphs for the font atlas through FreeType, from font files whose bytes are read once
 * and shared through a reference-counted cache keyed by path. A font is created, sized by
 * loadFontFace (refused when its glyphs could not fit an atlas page), and then asked by its atlas
 * for bitmaps through getGlyphBitmap and for placement through renderGlyphAt. Characters the face
 * lacks may be drawn from a per-font fallback face for the same size. Outlined fonts stroke each
 * glyph with one stroker and return a two-channel bitmap holding the ring and the fill.
 * shutdownFreeType closes every live font's handles before ending the shared library, so
 * destructors that run later touch nothing.
 */
#include "engine/text/FontFreeType.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/DistanceMap.h"
#include "engine/text/FontAtlas.h"
#include "engine/util/Data.h"
#include "engine/util/StringUtils.h"

#include "compat/text/FontLocator.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace engine {

namespace {

// Created lazily by library(); s_initialised tells destructors whether handles in it may still be
// closed.
FT_Library s_library = nullptr;
bool s_initialised = false;

// Fonts alive, so that shutting FreeType down can end their strokers, which the library does not track.
std::unordered_set<FontFreeType*>& liveFonts()
{
    static std::unordered_set<FontFreeType*> fonts;
    return fonts;
}

// The bytes of one font file, read once and shared by every face opened on them.
struct FontDataRecord
{
    Data data;
    // Number of faces (primary or fallback) counted against these bytes; the entry is erased when
    // it drops to zero.
    int count = 0;
};

std::unordered_map<std::string, FontDataRecord>& fontDataCache()
{
    static std::unordered_map<std::string, FontDataRecord> cache;
    return cache;
}

// Initialises FreeType on first use; if initialisation fails it returns null and tries again on
// the next call.
FT_Library library()
{
    if (!s_initialised) {
        if (FT_Init_FreeType(&s_library) == 0) {
            s_initialised = true;
        } else {
            s_library = nullptr;
        }
    }
    return s_library;
}

// Characters that only steer how their neighbours are shown (variation selectors, joiners, zero-width spaces, the
// byte-order mark): a face that lacks them draws nothing for them rather than its missing-glyph box.
bool isDefaultIgnorable(uint64_t c)
{
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) ||
           c == 0xFEFF || (c >= 0xE0100 && c <= 0xE01EF);
}

// Balances one count taken in loadFontFace or fallbackFaceFor; after shutdownFreeType has cleared
// the cache the lookup finds nothing and this does nothing.
void releaseFontDataRecord(const std::string& name)
{
    auto& cache = fontDataCache();
    auto found = cache.find(name);
    if (found != cache.end() && --found->second.count <= 0) {
        cache.erase(found);
    }
}

float contentScale()
{
    return Director::getInstance()->getContentScaleFactor();
}

// The largest em square, in pixels, whose glyphs fit an atlas page with the margins of their cells.
int largestEmPixels(bool distanceFieldEnabled, float outlinePixels)
{
    return std::min(FontAtlas::CacheTextureWidth, FontAtlas::CacheTextureHeight) -
           FontFreeType::cellMargin(distanceFieldEnabled, outlinePixels);
}

// Yields U+0021–U+007E, then U+00A1–U+00FE, then a space, as UTF-8, since the atlas reads its
// preset text in that encoding.
std::string makeLatin1()
{
    std::u32string text = U"\"!";
    for (char32_t c = 0x23; c <= 0x7E; ++c) {
        text += c;
    }
    for (char32_t c = 0xA1; c <= 0xFE; ++c) {
        text += c;
    }
    text += U' ';
    std::string utf8;
    StringUtils::UTF32ToUTF8(text, utf8);
    return utf8;
}

// U+0021–U+007E followed by a space, all single bytes and so already UTF-8.
std::string makePrintable()
{
    std::string text;
    for (char c = 0x21; c <= 0x7E; ++c) {
        text += c;
    }
    return text + ' ';
}

} // namespace

// Both texts are built once, on first call; DYNAMIC, CUSTOM and any other value get the empty
// string, so nothing is preloaded for them here.
const std::string& glyphCollectionText(GlyphCollection glyphs)
{
    static const std::string none;
    static const std::string printable = makePrintable();
    static const std::string latin1 = makeLatin1();
    switch (glyphs) {
    case GlyphCollection::PRINTABLE:
        return printable;
    case GlyphCollection::LATIN1:
        return latin1;
    default:
        return none;
    }
}

// cellMargin adds the ring twice, so a ring of MaxOutlineSize on both sides takes half the page
// width; largestEmPixels then still leaves room for an em.
static_assert(FontFreeType::MaxOutlineSize * 4.0f == float(FontAtlas::CacheTextureWidth),
              "a ring on both sides of a glyph takes half a page");

// The outline arrives in points and is turned into pixels by the content scale, so every later use
// of _outlineSize is in pixels.
FontFreeType::FontFreeType(bool distanceFieldEnabled, float outlineSize)
    : _encoding(FT_ENCODING_UNICODE), _distanceFieldEnabled(distanceFieldEnabled)
{
    liveFonts().insert(this);
    if (outlineSize > 0.0f) {
        _outlineSize = outlineSize * contentScale();
        // Written as a negated test so that a NaN size is also replaced by MaxOutlineSize.
        if (!(_outlineSize <= MaxOutlineSize)) {
            log("FontFreeType: an outline of %g pixels is cut to %g, the widest the font atlas holds",
                double(_outlineSize), double(MaxOutlineSize));
            _outlineSize = MaxOutlineSize;
        }
        if (FT_Library lib = library()) {
            // If the stroker cannot be made, _stroker stays null and getOutlineBitmap fails, so
            // every visible glyph of an outlined font comes back empty.
            if (FT_Stroker_New(lib, &_stroker) == 0) {
                // The bound above keeps the radius in 26.6 pixels well inside FT_Fixed.
                FT_Stroker_Set(_stroker, FT_Fixed(std::lround(_outlineSize * 64.0f)), FT_STROKER_LINECAP_ROUND,
                               FT_STROKER_LINEJOIN_ROUND, 0);
            } else {
                _stroker = nullptr;
            }
        }
    }
}

FontFreeType::~FontFreeType()
{
    liveFonts().erase(this);
    // After shutdownFreeType the library has closed every face and stroker already.
    if (s_initialised) {
        if (_stroker != nullptr) {
            FT_Stroker_Done(_stroker);
        }
        if (_face != nullptr) {
            FT_Done_Face(_face);
        }
        for (auto& [path, face] : _fallbackFaces) {
            if (face != nullptr) {
                FT_Done_Face(face);
            }
        }
    }
    // Each path in _fallbackFaces took a count in fallbackFaceFor, even the ones whose face failed
    // to open, so each is released here.
    for (const auto& entry : _fallbackFaces) {
        releaseFontDataRecord(entry.first);
    }
    if (_holdsFontData) {
        releaseFontDataRecord(_fontName);
    }
}

// On failure the half-built font is deleted, and its destructor gives back any font-data count
// that loadFontFace already took; on success the caller receives it autoreleased.
FontFreeType* FontFreeType::create(const std::string& fontPath, float fontSize, GlyphCollection glyphs,
                                   const char* customGlyphs, bool distanceFieldEnabled, float outlineSize)
{
    auto* font = new (std::nothrow) FontFreeType(distanceFieldEnabled, outlineSize);
    if (font == nullptr) {
        return nullptr;
    }
    font->_usedGlyphs = glyphs;
    // Custom glyphs are kept only for the CUSTOM collection; for any other collection the text is
    // ignored.
    if (glyphs == GlyphCollection::CUSTOM && customGlyphs != nullptr) {
        font->_customGlyphs = customGlyphs;
    }
    if (!font->loadFontFace(fontPath, fontSize)) {
        delete font;
        return nullptr;
    }
    font->autorelease();
    return font;
}

bool FontFreeType::loadFontFace(const std::string& fontPath, float fontSize)
{
    _fontName = fontPath;
    // Glyphs whose em square with its cell margins is larger than an atlas page could only be rendered at their
    // full size, at any cost, to be dropped by the atlas: such a size is refused before the file is even read.
    const double size26 = double(fontSize) * 64.0 * double(contentScale());
    const int largest = largestEmPixels(_distanceFieldEnabled, _outlineSize);
    if (size26 > double(largest) * 64.0) {
        log("FontFreeType: \"%s\" at size %g is refused: its glyphs, %g pixels with their atlas cells' margins, "
            "cannot fit a %d-pixel atlas page (the largest size that fits is %g)",
            fontPath.c_str(), double(fontSize), size26 / 64.0 + double(cellMargin(_distanceFieldEnabled, _outlineSize)),
            FontAtlas::CacheTextureHeight, double(largest) / double(contentScale()));
        return false;
    }
    // A size below a pixel has no glyphs to show (and one that is no number has no size at all).
    if (!(size26 >= 64.0)) {
        return false;
    }
    auto& cache = fontDataCache();
    auto found = cache.find(fontPath);
    if (found != cache.end()) {
        // The count is taken before the bytes are checked and _holdsFontData is set at once, so
        // the destructor releases it even when the file turns out empty or unreadable.
        ++found->second.count;
    } else {
        found = cache.emplace(fontPath, FontDataRecord{}).first;
        found->second.count = 1;
        found->second.data = FileUtils::getInstance()->getDataFromFile(fontPath);
    }
    _holdsFontData = true;
    const Data& data = found->second.data;
    if (data.isNull() || data.getSize() <= 0) {
        return false;
    }

    FT_Library lib = library();
    if (lib == nullptr) {
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(lib, data.getBytes(), FT_Long(data.getSize()), 0, &face) != 0) {
        return false;
    }

    // Faces with no Unicode map use their first map with a known encoding; _encoding then records
    // it, and getGlyphBitmap only looks for ignorable characters and fallback faces under Unicode.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        FT_Encoding encoding = FT_ENCODING_NONE;
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding != FT_ENCODING_NONE) {
                encoding = face->charmaps[i]->encoding;
                break;
            }
        }
        if (encoding == FT_ENCODING_NONE || FT_Select_Charmap(face, encoding) != 0) {
            FT_Done_Face(face);
            return false;
        }
        _encoding = encoding;
    }

    // At 72 dpi a point is one pixel, so the 26.6 value is the em in pixels times 64.
    const int dpi = 72;
    if (FT_Set_Char_Size(face, FT_F26Dot6(int(size26)), FT_F26Dot6(int(size26)), dpi, dpi) != 0) {
        FT_Done_Face(face);
        return false;
    }
    _face = face;
    _charSize26 = long(size26);
    // The descender is negative, so subtracting it adds its depth; >> 6 drops the fraction of a
    // pixel.
    _lineHeight = int((face->size->metrics.ascender - face->size->metrics.descender) >> 6);
    return true;
}

// Example: an outline of 2.3 pixels gives a ring of 3, so the margin is TrueTypeEdgeExtend + 6,
// plus 2 × DistanceFieldSpread when distance fields are on.
int FontFreeType::cellMargin(bool distanceFieldEnabled, float outlinePixels)
{
    const int ring = outlinePixels > 0.0f ? int(std::ceil(std::min(outlinePixels, MaxOutlineSize))) : 0;
    return FontAtlas::TrueTypeEdgeExtend + (distanceFieldEnabled ? 2 * DistanceFieldSpread : 0) + 2 * ring;
}

// Applies the size test of loadFontFace without a font or a file, so callers can check a size
// before creating one.
bool FontFreeType::fitsAtlasPage(float fontSize, bool distanceFieldEnabled, float outlineSize)
{
    const double scale = double(contentScale());
    const float outlinePixels = outlineSize > 0.0f ? float(double(outlineSize) * scale) : 0.0f;
    // In FreeType's 26.6 units, as the face is sized.
    const double size26 = double(fontSize) * 64.0 * scale;
    return size26 <= double(largestEmPixels(distanceFieldEnabled, outlinePixels)) * 64.0;
}

int FontFreeType::getFontDataUseCount(const std::string& name)
{
    auto& cache = fontDataCache();
    auto found = cache.find(name);
    return found != cache.end() ? found->second.count : 0;
}

// Unlike releaseFontDataRecord, it takes no count away; entries still counted are kept.
void FontFreeType::releaseFontData(const std::string& name)
{
    // Only bytes that no open face reads any more may go.
    auto& cache = fontDataCache();
    auto found = cache.find(name);
    if (found != cache.end() && found->second.count <= 0) {
        cache.erase(found);
    }
}

// Handles are nulled and s_initialised is cleared, so destructors running afterwards skip FreeType
// calls on closed objects; the cached bytes are dropped too.
void FontFreeType::shutdownFreeType()
{
    if (!s_initialised) {
        return;
    }
    // Fonts that outlive the library keep no handles into it.
    for (FontFreeType* font : liveFonts()) {
        if (font->_stroker != nullptr) {
            FT_Stroker_Done(font->_stroker);
            font->_stroker = nullptr;
        }
        if (font->_face != nullptr) {
            FT_Done_Face(font->_face);
            font->_face = nullptr;
        }
        for (auto& [path, face] : font->_fallbackFaces) {
            if (face != nullptr) {
                FT_Done_Face(face);
                face = nullptr;
            }
        }
    }
    FT_Done_FreeType(s_library);
    s_library = nullptr;
    fontDataCache().clear();
    s_initialised = false;
}

// Built once and then reused; a preset or custom collection is loaded into it straight away, while
// DYNAMIC fonts fill it as text asks.
FontAtlas* FontFreeType::createFontAtlas()
{
    if (_fontAtlas == nullptr) {
        _fontAtlas = new (std::nothrow) FontAtlas(this);
        if (_fontAtlas == nullptr) {
            return nullptr;
        }
        if (_usedGlyphs != GlyphCollection::DYNAMIC) {
            const std::string& text =
                _usedGlyphs == GlyphCollection::CUSTOM ? _customGlyphs : glyphCollectionText(_usedGlyphs);
            std::u32string utf32;
            // If the text is not valid UTF-8, nothing is preloaded and the atlas is still
            // returned.
            if (StringUtils::UTF8ToUTF32(text, utf32)) {
                _fontAtlas->prepareLetterDefinitions(utf32);
            }
        }
    }
    return _fontAtlas;
}

std::unique_ptr<int[]> FontFreeType::getHorizontalKerningForTextUTF32(const std::u32string& text,
                                                                      int& outLetterCount) const
{
    if (_face == nullptr) {
        return nullptr;
    }
    // The count is set even for empty text, but not when the face is missing.
    outLetterCount = int(text.size());
    if (text.empty()) {
        return nullptr;
    }
    // The () zero-fills, so element 0 and every element of a face without kerning stay 0; element
    // k holds the adjustment between characters k − 1 and k.
    std::unique_ptr<int[]> kernings(new (std::nothrow) int[text.size()]());
    if (!kernings) {
        return nullptr;
    }
    if (FT_HAS_KERNING(_face) && text.size() >= 2) {
        for (size_t k = 1; k < text.size(); ++k) {
            kernings[k] = getHorizontalKerningForChars(text[k - 1], text[k]);
        }
    }
    return kernings;
}

// Uses only the primary face; a pair with either character missing from it gets 0.
int FontFreeType::getHorizontalKerningForChars(uint64_t first, uint64_t second) const
{
    if (_face == nullptr) {
        return 0;
    }
    const FT_UInt left = FT_Get_Char_Index(_face, FT_ULong(first));
    const FT_UInt right = FT_Get_Char_Index(_face, FT_ULong(second));
    if (left == 0 || right == 0) {
        return 0;
    }
    FT_Vector kerning;
    if (FT_Get_Kerning(_face, left, right, FT_KERNING_DEFAULT, &kerning) != 0) {
        return 0;
    }
    // The kerning is in 26.6 units, so e.g. −128 becomes −2 pixels.
    return int(kerning.x >> 6);
}

// Looks up the installed file that covers the character and opens it once per font, at the primary
// face's size so its glyphs match.
FT_Face FontFreeType::fallbackFaceFor(uint64_t charCode)
{
    if (charCode > 0x10FFFF) {
        return nullptr;
    }
    const std::string path = compat::text::fallbackFontFileFor(char32_t(charCode));
    if (path.empty() || path == _fontName) {
        return nullptr;
    }
    // A path tried before returns its stored face, which is null when opening it failed, so
    // failures are not retried.
    if (auto known = _fallbackFaces.find(path); known != _fallbackFaces.end()) {
        return known->second;
    }
    FT_Face& face = _fallbackFaces[path];
    auto& cache = fontDataCache();
    auto found = cache.find(path);
    if (found == cache.end()) {
        found = cache.emplace(path, FontDataRecord{}).first;
        found->second.data = FileUtils::getInstance()->getDataFromFile(path);
    }
    // The count is taken even if opening fails, matching the release the destructor makes for
    // every stored path.
    ++found->second.count;
    const Data& data = found->second.data;
    FT_Library lib = library();
    if (lib == nullptr || data.isNull() || data.getSize() <= 0 ||
        FT_New_Memory_Face(lib, data.getBytes(), FT_Long(data.getSize()), 0, &face) != 0) {
        face = nullptr;
        return nullptr;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Char_Size(face, FT_F26Dot6(_charSize26), FT_F26Dot6(_charSize26), 72, 72) != 0) {
        FT_Done_Face(face);
        face = nullptr;
    }
    return face;
}

int FontFreeType::getFontAscender() const
{
    return _face != nullptr ? int(_face->size->metrics.ascender >> 6) : 0;
}

const char* FontFreeType::getFontFamily() const
{
    return _face != nullptr ? _face->family_name : nullptr;
}

// The returned bytes belong to the face's glyph slot or to _scratch in the plain case, so later
// loads overwrite them; the outlined result is allocated and freed by renderGlyphAt.
unsigned char* FontFreeType::getGlyphBitmap(uint64_t charCode, long& outWidth, long& outHeight, Rect& outRect,
                                            int& outXAdvance)
{
    // Clears the rect size and advance so the caller places nothing and moves the pen by nothing.
    auto invalid = [&]() -> unsigned char* {
        outRect.size = Size(0, 0);
        outXAdvance = 0;
        return nullptr;
    };
    if (_face == nullptr) {
        return invalid();
    }
    FT_Face face = _face;
    if (_encoding == FT_ENCODING_UNICODE && FT_Get_Char_Index(_face, FT_ULong(charCode)) == 0) {
        if (isDefaultIgnorable(charCode)) {
            outWidth = 0;
            outHeight = 0;
            return invalid();
        }
        // Another installed font draws the glyph; outlined text keeps to its own face, whose stroker it uses.
        if (_outlineSize <= 0.0f) {
            if (FT_Face other = fallbackFaceFor(charCode)) {
                face = other;
            }
        }
    }
    // Loaded first and rendered once it is known to fit: the outline costs little at any size, its bitmap does not.
    const FT_Int32 flags = _distanceFieldEnabled ? (FT_LOAD_NO_HINTING | FT_LOAD_NO_AUTOHINT) : FT_LOAD_NO_AUTOHINT;
    if (FT_Load_Char(face, FT_ULong(charCode), flags) != 0) {
        return invalid();
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Glyph_Metrics& metrics = slot->metrics;
    outRect.origin.x = float(metrics.horiBearingX >> 6);
    // Negated so the rect's y grows downward from the baseline: a bearing of 12 gives −12.
    outRect.origin.y = float(-(metrics.horiBearingY >> 6));
    outRect.size = Size(float(metrics.width >> 6), float(metrics.height >> 6));
    outXAdvance = int(metrics.horiAdvance >> 6);
    // A glyph far larger than its em (a face may draw one so) would be dropped by the atlas after costing its size.
    const long margin = cellMargin(_distanceFieldEnabled, _outlineSize);
    // This early return keeps the loaded rect and advance and reports a zero size.
    if ((metrics.width >> 6) + margin > FontAtlas::CacheTextureWidth ||
        (metrics.height >> 6) + margin > FontAtlas::CacheTextureHeight) {
        outWidth = 0;
        outHeight = 0;
        return nullptr;
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return invalid();
    }

    const FT_Bitmap& bitmap = slot->bitmap;
    outWidth = long(bitmap.width);
    outHeight = long(bitmap.rows);
    unsigned char* coverage = bitmap.buffer;
    // Pages take one byte per pixel and rows without gaps; bitmaps in another layout (padded rows, one bit per
    // pixel from bitmap-only faces) are converted, and other kinds (colour) have nothing to place.
    if (outWidth > 0 && outHeight > 0) {
        const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
        const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!gray && !mono) {
            return invalid();
        }
        // Rows are copied into _scratch top to bottom. A negative pitch stores rows from the
        // bottom up, so top row r lies at (outHeight − 1 − r) × |pitch|. In mono, column 10 reads
        // byte 1 at bit 7 − 2 = 5.
        if (mono || bitmap.pitch != int(bitmap.width)) {
            _scratch.assign(size_t(outWidth) * size_t(outHeight), 0);
            const int pitch = bitmap.pitch;
            for (long r = 0; r < outHeight; ++r) {
                const unsigned char* row =
                    pitch >= 0 ? bitmap.buffer + r * pitch : bitmap.buffer + (outHeight - 1 - r) * -pitch;
                for (long c = 0; c < outWidth; ++c) {
                    const unsigned char value = mono ? ((row[c >> 3] >> (7 - (c & 7))) & 1 ? 255 : 0) : row[c];
                    _scratch[size_t(r * outWidth + c)] = value;
                }
            }
            coverage = _scratch.data();
        }
    }

    if (_outlineSize > 0.0f && outWidth > 0 && outHeight > 0) {
        // Copied because loading the outline reloads the face's glyph slot, whose buffer coverage
        // may point into.
        std::vector<unsigned char> copy(coverage, coverage + size_t(outWidth) * size_t(outHeight));
        long box[4];
        unsigned char* outline = getOutlineBitmap(charCode, box);
        if (outline == nullptr) {
            return invalid();
        }
        // The glyph box is turned to y-up coordinates so it can be compared with the stroker's
        // box, which is already y-up.
        const long glyphMinX = long(outRect.origin.x);
        const long glyphMaxX = long(outRect.origin.x + outWidth);
        const long glyphMinY = long(-outHeight - outRect.origin.y);
        const long glyphMaxY = long(-outRect.origin.y);
        const long outlineMinX = box[0] >> 6, outlineMaxX = box[2] >> 6;
        const long outlineMinY = box[1] >> 6, outlineMaxY = box[3] >> 6;
        const long outlineWidth = outlineMaxX - outlineMinX;
        const long outlineHeight = outlineMaxY - outlineMinY;

        // Example: a glyph 10 × 12 at bearing (1, 12) and a ring box x −2..14, y −3..15 give left
        // −2, top 15 and a 16 × 18 blend. The fill starts at column 3 and row 15 − 12 = 3.
        const long left = std::min(outlineMinX, glyphMinX);
        const long top = std::max(outlineMaxY, glyphMaxY);
        const long blendWidth = std::max(outlineMaxX, glyphMaxX) - left;
        const long blendHeight = top - std::min(outlineMinY, glyphMinY);
        outRect.origin.x = float(left);
        outRect.origin.y = float(-top) + _outlineSize;

        unsigned char* blend = nullptr;
        if (blendWidth > 0 && blendHeight > 0) {
            // Two bytes per pixel: the even byte holds the ring's coverage and the odd byte the
            // glyph's. calloc leaves both zero where neither covers.
            blend = static_cast<unsigned char*>(std::calloc(size_t(blendWidth) * size_t(blendHeight), 2));
            if (blend != nullptr) {
                for (long y = 0; y < outlineHeight; ++y) {
                    for (long x = 0; x < outlineWidth; ++x) {
                        const long index = (outlineMinX - left + x) + (top - outlineMaxY + y) * blendWidth;
                        blend[2 * index] = outline[y * outlineWidth + x];
                    }
                }
                for (long y = 0; y < outHeight; ++y) {
                    for (long x = 0; x < outWidth; ++x) {
                        const long index = (glyphMinX - left + x) + (top - glyphMaxY + y) * blendWidth;
                        blend[2 * index + 1] = copy[size_t(y * outWidth + x)];
                    }
                }
            }
        }
        outRect.size = Size(float(blendWidth), float(blendHeight));
        outWidth = blendWidth;
        outHeight = blendHeight;
        std::free(outline);
        return blend;
    }
    return outWidth > 0 && outHeight > 0 ? coverage : nullptr;
}

// Strokes only the outside border of the primary face's glyph, which replaces the glyph. box
// receives the grid-fitted bounds in 26.6 units, and the caller frees the result.
unsigned char* FontFreeType::getOutlineBitmap(uint64_t charCode, long box[4])
{
    if (_stroker == nullptr || FT_Load_Char(_face, FT_ULong(charCode), FT_LOAD_NO_BITMAP) != 0) {
        return nullptr;
    }
    if (_face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return nullptr;
    }
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_face->glyph, &glyph) != 0) {
        return nullptr;
    }
    if (FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
    FT_BBox cbox;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &cbox);
    const long width = long((cbox.xMax - cbox.xMin) >> 6);
    const long rows = long((cbox.yMax - cbox.yMin) >> 6);
    box[0] = long(cbox.xMin);
    box[1] = long(cbox.yMin);
    box[2] = long(cbox.xMax);
    box[3] = long(cbox.yMax);
    // The caller indexes width × rows bytes; an empty ring still gets a valid (one-byte) buffer.
    auto* buffer = static_cast<unsigned char*>(std::calloc(size_t(std::max(width * rows, 1L)), 1));
    if (buffer == nullptr) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    if (width > 0 && rows > 0) {
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.rows = unsigned(rows);
        target.width = unsigned(width);
        target.pitch = int(width);
        target.buffer = buffer;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        target.num_grays = 256;

        FT_Raster_Params params;
        std::memset(&params, 0, sizeof(params));
        params.source = outline;
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        // Moves the outline so its box's lower-left corner lands on the bitmap's origin, so it is
        // drawn inside the buffer.
        FT_Outline_Translate(outline, -cbox.xMin, -cbox.yMin);
        FT_Outline_Render(s_library, outline, &params);
    }
    FT_Done_Glyph(glyph);
    return buffer;
}

// Pixels outside the page are skipped one by one. The layout of bitmap must match the font's mode:
// a distance map built from it, two bytes per pixel for outlines, one byte otherwise.
void FontFreeType::renderGlyphAt(unsigned char* page, int x, int y, unsigned char* bitmap, long width, long height,
                                 int pageWidth, int pageHeight)
{
    // Every copy stays inside the page, whatever the glyph's size.
    auto copyRows = [&](const unsigned char* source, long sourceWidth, long sourceHeight, int bytesPerPixel) {
        for (long r = 0; r < sourceHeight; ++r) {
            const long py = y + r;
            if (py < 0 || py >= pageHeight) {
                continue;
            }
            for (long c = 0; c < sourceWidth; ++c) {
                const long px = x + c;
                if (px < 0 || px >= pageWidth) {
                    continue;
                }
                std::memcpy(page + (px + py * long(pageWidth)) * bytesPerPixel,
                            source + (r * sourceWidth + c) * bytesPerPixel, size_t(bytesPerPixel));
            }
        }
    };
    if (bitmap == nullptr) {
        return;
    }
    if (_distanceFieldEnabled) {
        unsigned char* map = makeDistanceMap(bitmap, width, height);
        if (map != nullptr) {
            // The distance map is larger than the glyph by DistanceFieldSpread on every side, and
            // it is freed here; the glyph bitmap itself is not.
            copyRows(map, width + 2 * DistanceFieldSpread, height + 2 * DistanceFieldSpread, 1);
            std::free(map);
        }
    } else if (_outlineSize > 0.0f) {
        // The two-channel blend from getGlyphBitmap was allocated for this call, so it is freed
        // once copied.
        copyRows(bitmap, width, height, 2);
        std::free(bitmap);
    } else {
        copyRows(bitmap, width, height, 1);
    }
}

} // namespace engine
