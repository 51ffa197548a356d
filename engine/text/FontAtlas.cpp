/*
 * Packs glyph bitmaps rendered by a FreeType font into fixed-size page textures and records where
 * each character lies. prepareLetterDefinitions finds a text's undefined characters and maps them
 * to font codes, directly for Unicode fonts or through a lazily opened iconv converter for GB2312
 * fonts. It renders each glyph into a CPU-side page buffer row by row, starts a new page texture
 * when the current one is full, and uploads only the rows touched since the last upload. Textures
 * are kept by page number with one reference each. reset and purgeTexturesAtlas drop them along
 * with the definitions, so everything is rebuilt for the next text.
 */
#include "engine/text/FontAtlas.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/renderer/Texture2D.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

namespace engine {

const char* const FontAtlas::CMD_PURGE_FONTATLAS = "__engine_PURGE_FONTATLAS";
const char* const FontAtlas::CMD_RESET_FONTATLAS = "__engine_RESET_FONTATLAS";

namespace {

constexpr int PageWidth = FontAtlas::CacheTextureWidth;
constexpr int PageHeight = FontAtlas::CacheTextureHeight;

// The converter is kept as void*; this turns it back into the iconv handle.
iconv_t asIconv(void* handle)
{
    return reinterpret_cast<iconv_t>(handle);
}

} // namespace

FontAtlas::FontAtlas(Font* font) : _font(font)
{
    // Holds a reference to the font for the atlas's lifetime; the TrueType-only settings below are
    // left untouched for other fonts.
    _font->retain();
    _fontFreeType = dynamic_cast<FontFreeType*>(font);
    if (_fontFreeType != nullptr) {
        _lineHeight = float(_font->getFontMaxHeight());
        _fontAscender = _fontFreeType->getFontAscender();
        _letterEdgeExtend = TrueTypeEdgeExtend;
        if (_fontFreeType->isDistanceFieldEnabled()) {
            // Distance-field glyphs need room for the field on both sides of the bitmap.
            _letterPadding = 2 * FontFreeType::DistanceFieldSpread;
        }
    }
}

FontAtlas::~FontAtlas()
{
    FontAtlasCache::forgetAtlas(this);
    _font->release();
    for (auto& entry : _atlasTextures) {
        entry.second->release();
    }
    if (_iconv != nullptr) {
        iconv_close(asIconv(_iconv));
    }
}

Texture2D* FontAtlas::newPageTexture() const
{
    // Outlined fonts get RGBA pages and the others one alpha byte per pixel; zero-filled data
    // leaves unused areas transparent.
    const bool outlined = _fontFreeType->getOutlineSize() > 0.0f;
    const backend::PixelFormat format = outlined ? backend::PixelFormat::RGBA8888 : backend::PixelFormat::A8;
    const std::vector<unsigned char> zeros(size_t(PageWidth) * PageHeight * (outlined ? 4 : 1), 0);
    auto* texture = new (std::nothrow) Texture2D();
    if (texture != nullptr) {
        texture->initWithData(zeros.data(), int64_t(zeros.size()), format, format, PageWidth, PageHeight);
    }
    return texture;
}

void FontAtlas::reinitPages()
{
    // Outlined page data holds two bytes per pixel, which updateTextureContent spreads into the
    // red and alpha channels of the RGBA buffer; the line height also grows by the outline on both
    // sides.
    size_t pageSize = size_t(PageWidth) * PageHeight;
    if (_fontFreeType->getOutlineSize() > 0.0f) {
        _lineHeight = float(_font->getFontMaxHeight()) + 2.0f * _fontFreeType->getOutlineSize();
        pageSize *= 2;
        _currentPageDataRGBA.assign(size_t(PageWidth) * PageHeight * 4, 0);
    }
    _currentPageData.assign(pageSize, 0);
    // Page 0; addTexture takes its own reference, so the creation reference is given back.
    if (Texture2D* texture = newPageTexture()) {
        addTexture(texture, 0);
        texture->release();
    }
}

void FontAtlas::reset()
{
    for (auto& entry : _atlasTextures) {
        entry.second->release();
    }
    _atlasTextures.clear();
    _currLineHeight = 0;
    _currentPage = 0;
    _currentPageOrigX = 0.0f;
    _currentPageOrigY = 0.0f;
    _letterDefinitions.clear();
    reinitPages();
}

std::vector<std::pair<char32_t, uint64_t>> FontAtlas::findNewCharacters(const std::u32string& text)
{
    std::vector<char32_t> fresh;
    std::unordered_set<char32_t> seen;
    for (char32_t c : text) {
        // seen keeps duplicates out: "aab" with nothing defined yields a and b once each.
        if (_letterDefinitions.find(c) == _letterDefinitions.end() && seen.insert(c).second) {
            fresh.push_back(c);
        }
    }
    std::vector<std::pair<char32_t, uint64_t>> codes;
    if (fresh.empty()) {
        return codes;
    }
    const uint32_t encoding = _fontFreeType->getEncoding();
    // Any other encoding leaves codes empty, so prepareLetterDefinitions prepares nothing.
    if (encoding == FT_ENCODING_UNICODE) {
        for (char32_t c : fresh) {
            codes.emplace_back(c, uint64_t(c));
        }
    } else if (encoding == FT_ENCODING_GB2312) {
        codes = convertToGB2312Codes(std::u32string(fresh.begin(), fresh.end()), _iconv);
    }
    return codes;
}

std::vector<std::pair<char32_t, uint64_t>> FontAtlas::convertToGB2312Codes(const std::u32string& chars,
                                                                           void*& converter)
{
    // Opened on first need and kept in the caller's handle; if opening fails, the next call tries
    // again and this one gives characters from 256 up code 0.
    if (converter == nullptr) {
        iconv_t opened = iconv_open("GBK//TRANSLIT", "UTF-32LE");
        if (opened != reinterpret_cast<iconv_t>(-1)) {
            converter = reinterpret_cast<void*>(opened);
        }
    }
    std::vector<std::pair<char32_t, uint64_t>> codes;
    codes.reserve(chars.size());
    for (char32_t c : chars) {
        // Below 256 the code is the character itself, with no conversion.
        if (c < 256) {
            codes.emplace_back(c, uint64_t(c));
            continue;
        }
        uint64_t code = 0;
        // One character at a time: GBK takes one or two bytes per character, so a whole-text walk would lose step.
        if (converter != nullptr) {
            iconv_t cd = asIconv(converter);
            // Resets the converter's shift state so the previous character cannot affect this one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Little-endian bytes as UTF-32LE requires: U+4E2D becomes 2D 4E 00 00.
            char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char((c >> 24) & 0xFF)};
            char out[8] = {};
            char* inPointer = in;
            char* outPointer = out;
            size_t inLeft = sizeof(in);
            size_t outLeft = sizeof(out);
            if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) != size_t(-1)) {
                const size_t produced = sizeof(out) - outLeft;
                const auto* bytes = reinterpret_cast<const unsigned char*>(out);
                if (produced == 2) {
                    // Two bytes make one code, lead byte high: B0 A1 gives 0xB0A1; any other
                    // length or a failed conversion leaves 0.
                    code = uint64_t(bytes[0]) * 256 + bytes[1];
                } else if (produced == 1) {
                    code = bytes[0];
                }
            }
        }
        codes.emplace_back(c, code);
    }
    return codes;
}

bool FontAtlas::prepareLetterDefinitions(const std::u32string& utf32Text)
{
    if (_fontFreeType == nullptr) {
        return false;
    }
    // Pages are created on first use, and again after a reset.
    if (_currentPageData.empty()) {
        reinitPages();
    }
    const auto codes = findNewCharacters(utf32Text);
    if (codes.empty()) {
        return false;
    }

    const int padding = _letterPadding;
    const int extend = _letterEdgeExtend;
    // Integer halves, so an odd value drops its remainder; e.g. 3 gives 1.
    const float adjustForDistanceMap = float(padding / 2);
    const float adjustForExtend = float(extend / 2);
    const bool outlined = _fontFreeType->getOutlineSize() > 0.0f;
    // The first row on the current page not yet uploaded.
    int startY = int(_currentPageOrigY);
    // Positions are packed in pixels; U, V, width and height are stored divided by the content
    // scale factor.
    const float scale = Director::getInstance()->getContentScaleFactor();

    for (const auto& [character, code] : codes) {
        long width = 0;
        long height = 0;
        Rect rect;
        int xAdvance = 0;
        unsigned char* bitmap = _fontFreeType->getGlyphBitmap(code, width, height, rect, xAdvance);

        FontLetterDefinition definition;
        definition.xAdvance = xAdvance;
        bool placed = false;
        if (bitmap != nullptr && width >= 1 && height >= 1) {
            // The pixels the copy really covers: the bitmap may be larger than the glyph box FreeType reports.
            const long cellWidth = long(rect.size.width) + padding + extend;
            const long cellHeight = long(rect.size.height) + padding + extend;
            const long needWidth = std::max(cellWidth, width + padding + extend);
            const long needHeight = std::max(cellHeight, height + padding + extend);
            // A glyph larger than a whole page cannot be placed; it keeps only its advance.
            if (needWidth <= PageWidth && needHeight <= PageHeight) {
                bool rowBreak = false;
                // A cell that does not fit in the rest of the row starts a new row below the
                // tallest cell of the current one.
                if (_currentPageOrigX + float(needWidth) > float(PageWidth)) {
                    _currentPageOrigY += float(_currLineHeight);
                    _currLineHeight = 0;
                    _currentPageOrigX = 0.0f;
                    rowBreak = true;
                }
                // After a row break, the page counts as full once a full line height plus margin
                // no longer fits, even if this glyph alone would.
                const bool pageFull =
                    rowBreak && _currentPageOrigY + _lineHeight + float(padding + extend) >= float(PageHeight);
                if (pageFull || _currentPageOrigY + float(needHeight) > float(PageHeight)) {
                    // Uploads what is left of the page being closed before its buffer is cleared
                    // for the next page.
                    updateTextureContent(startY);
                    startY = 0;
                    _currentPageOrigX = 0.0f;
                    _currentPageOrigY = 0.0f;
                    _currLineHeight = 0;
                    std::fill(_currentPageData.begin(), _currentPageData.end(), 0);
                    ++_currentPage;
                    if (Texture2D* texture = newPageTexture()) {
                        if (_antialiasEnabled) {
                            texture->setAntiAliasTexParameters();
                        } else {
                            texture->setAliasTexParameters();
                        }
                        addTexture(texture, _currentPage);
                        texture->release();
                    }
                }
                // The row grows to its tallest cell, which sets where the next row starts.
                _currLineHeight = std::max(_currLineHeight, int(needHeight));
                _fontFreeType->renderGlyphAt(_currentPageData.data(), int(_currentPageOrigX + adjustForExtend),
                                             int(_currentPageOrigY + adjustForExtend), bitmap, width, height, PageWidth,
                                             PageHeight);

                definition.U = _currentPageOrigX / scale;
                definition.V = _currentPageOrigY / scale;
                // The whole image: a cell cut to FreeType's box would clip the bitmap's last column or row.
                definition.width = float(needWidth) / scale;
                definition.height = float(needHeight) / scale;
                definition.offsetX = rect.origin.x - adjustForDistanceMap - adjustForExtend;
                definition.offsetY = float(_fontAscender) + rect.origin.y - adjustForDistanceMap - adjustForExtend;
                definition.textureID = _currentPage;
                definition.validDefinition = true;
                // Leaves one pixel between neighbouring cells.
                _currentPageOrigX += float(needWidth + 1);
                placed = true;
            }
        }
        if (!placed) {
            // An outlined glyph's bitmap is ours; the others belong to FreeType.
            if (outlined && bitmap != nullptr) {
                std::free(bitmap);
            }
            definition = FontLetterDefinition();
            definition.xAdvance = xAdvance;
            // A glyph without an image but with an advance stays valid, so layout still moves past
            // it.
            definition.validDefinition = xAdvance != 0;
            _currentPageOrigX += 1.0f;
        }
        _letterDefinitions[character] = definition;
    }
    // Uploads the rows touched by this call, from startY down to the current row.
    updateTextureContent(startY);
    return true;
}

void FontAtlas::updateTextureContent(int startY)
{
    // The rows from startY to the bottom of the current row, never beyond the page.
    int rows = int(float(_currLineHeight) + (_currentPageOrigY - float(startY)));
    rows = std::min(rows, PageHeight - startY);
    auto found = _atlasTextures.find(_currentPage);
    if (rows <= 0 || startY < 0 || found == _atlasTextures.end()) {
        return;
    }
    Texture2D* texture = found->second;
    if (_fontFreeType->getOutlineSize() > 0.0f) {
        const size_t pixels = size_t(rows) * PageWidth;
        // startY is multiplied by two for the two bytes per pixel of outlined page data.
        const unsigned char* source = _currentPageData.data() + size_t(startY) * PageWidth * 2;
        unsigned char* rgba = _currentPageDataRGBA.data();
        // Zeroed first so the green and blue channels stay 0.
        std::memset(rgba, 0, pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            rgba[4 * i] = source[2 * i];
            rgba[4 * i + 3] = source[2 * i + 1];
        }
        texture->updateWithData(rgba, 0, startY, PageWidth, rows);
    } else {
        texture->updateWithData(_currentPageData.data() + size_t(startY) * PageWidth, 0, startY, PageWidth, rows);
    }
}

bool FontAtlas::getLetterDefinitionForChar(char32_t character, FontLetterDefinition& outDefinition) const
{
    auto found = _letterDefinitions.find(character);
    if (found == _letterDefinitions.end()) {
        return false;
    }
    outDefinition = found->second;
    // Returns false both for an unknown character and a known one with no usable definition, but
    // fills outDefinition in the second case.
    return outDefinition.validDefinition;
}

void FontAtlas::addLetterDefinition(char32_t character, const FontLetterDefinition& definition)
{
    _letterDefinitions[character] = definition;
}

void FontAtlas::addTexture(Texture2D* texture, int64_t page)
{
    if (texture == nullptr) {
        return;
    }
    texture->retain();
    // Takes a reference, which reset and the destructor give back.
    _atlasTextures[page] = texture;
}

Texture2D* FontAtlas::getTexture(int64_t page)
{
    auto found = _atlasTextures.find(page);
    return found != _atlasTextures.end() ? found->second : nullptr;
}

std::string FontAtlas::getFontName() const
{
    if (_fontFreeType == nullptr) {
        return {};
    }
    const std::string& path = _fontFreeType->getFontName();
    // Keeps only the file name, e.g. fonts/a.ttf gives a.ttf; a backslash is searched for only
    // when there is no slash.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        slash = path.find_last_of('\\');
    }
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void FontAtlas::scaleFontLetterDefinition(float factor)
{
    for (auto& entry : _letterDefinitions) {
        FontLetterDefinition& definition = entry.second;
        definition.width *= factor;
        definition.height *= factor;
        definition.offsetX *= factor;
        definition.offsetY *= factor;
        // The advance is truncated toward zero: 7 × 1.5 = 10.5 becomes 10.
        definition.xAdvance = int32_t(float(definition.xAdvance) * factor);
    }
}

void FontAtlas::setAntiAliasTexParameters()
{
    // A no-op when unchanged; prepareLetterDefinitions applies the flag to pages created later.
    if (_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = true;
    for (auto& entry : _atlasTextures) {
        entry.second->setAntiAliasTexParameters();
    }
}

void FontAtlas::setAliasTexParameters()
{
    if (!_antialiasEnabled) {
        return;
    }
    _antialiasEnabled = false;
    for (auto& entry : _atlasTextures) {
        entry.second->setAliasTexParameters();
    }
}

void FontAtlas::purgeTexturesAtlas()
{
    if (_fontFreeType == nullptr) {
        return;
    }
    // Labels give their references back while the events run; the last one must not end the atlas mid-dispatch.
    retain();
    reset();
    if (EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher()) {
        // Listeners get this atlas as event data, with the purge event sent before the reset one.
        dispatcher->dispatchCustomEvent(CMD_PURGE_FONTATLAS, this);
        dispatcher->dispatchCustomEvent(CMD_RESET_FONTATLAS, this);
    }
    release();
}

void FontAtlas::onRendererRecreated(void*)
{
    // Drops all pages and definitions, which are rendered again as texts ask for them.
    purgeTexturesAtlas();
}

} // namespace engine
