// The font that labels draw from: it makes the glyph atlas, reports kerning and its line height. TrueType, bitmap and
// character-map fonts implement it.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class FontAtlas;

// Which characters a new TrueType atlas renders at once; the rest are rendered when a label first needs them.
enum class GlyphCollection : int32_t {
    DYNAMIC,
    PRINTABLE,
    LATIN1,
    CUSTOM,
};

class Font : public Ref
{
public:
    // The atlas of this font's glyphs, or null.
    virtual FontAtlas* createFontAtlas() = 0;
    // For a UTF-32 text: outLetterCount letters, entry k the horizontal adjustment in pixels between letters k − 1
    // and k (entry 0 is 0); null when there is nothing to report.
    virtual std::unique_ptr<int[]> getHorizontalKerningForTextUTF32(const std::u32string& text,
                                                                    int& outLetterCount) const = 0;
    virtual int getFontMaxHeight() const { return 0; }
};

} // namespace engine
