// Feeds arbitrary bytes as a character-map property list: the plist reader, the keys and the cell sizes. The page
// image named in it is looked up beside the list (a fixed 16 × 16 PNG), so grids of every cell size get built.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontCharMap.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string folder()
{
    static const std::string made = [] {
        const std::string path = fuzz::scratchFolder();
        // A 16 × 16 RGBA image that every list may name.
        engine::Image image;
        std::vector<unsigned char> pixels(16 * 16 * 4, 0xFF);
        image.initWithRawData(pixels.data(), int64_t(pixels.size()), 16, 16, 8, false);
        image.saveToFile(path + "/cells.png", false);
        return path;
    }();
    return made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = folder() + "/map.plist";
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    if (engine::FontCharMap* font = engine::FontCharMap::create(path)) {
        if (engine::FontAtlas* atlas = font->createFontAtlas()) {
            atlas->release();
        }
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
