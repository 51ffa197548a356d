// Feeds arbitrary bytes as a font file: face loading, character maps, glyph bitmaps plain, outlined and as
// distance fields, and their placement in atlas pages, which must stay inside the page. The first byte picks how
// the glyphs are drawn and the font file is the rest, so that a mutation of the font keeps its mode and every mode
// sees whole fonts (the kept inputs are small subsets of the project's fonts, scripts/make_fuzz_seeds.py).
#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const std::string path = fuzz::scratchFile("font.ttf");
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, file);
        std::fclose(file);
    }
    struct Mode
    {
        bool distanceField;
        float outline;
    };
    const Mode modes[] = {{false, 0.0f}, {false, 2.0f}, {true, 0.0f}};
    const Mode& mode = modes[data[0] % 3];
    engine::FontFreeType* font = engine::FontFreeType::create(path, 24.0f, engine::GlyphCollection::DYNAMIC, nullptr,
                                                              mode.distanceField, mode.outline);
    if (font != nullptr) {
        if (engine::FontAtlas* atlas = font->createFontAtlas()) {
            atlas->prepareLetterDefinitions(U"Ag .\u00e9\u4e2d");
            int count = 0;
            (void)font->getHorizontalKerningForTextUTF32(U"AVA", count);
            atlas->release();
        }
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
