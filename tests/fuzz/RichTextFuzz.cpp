// Arbitrary markup laid out as rich text: the tag and attribute readers, the style stack, and the layout of the runs,
// images and line breaks into lines (labels of the project's fonts, wrapped by word or by character). The first
// byte picks the layout (wrap mode, alignment, width), the markup is the rest; an image tag may name a fixed picture.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/ui/RichText.h"

#include "FuzzDevice.h"
#include "FuzzScratch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    new fuzz::FuzzDevice();
    engine::Director::getInstance();
    engine::Configuration::getInstance()->gatherGPUInfo();
    // "pic.png", 8 x 8, for the image tags.
    std::vector<unsigned char> pixels(8 * 8 * 4, 0x80);
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), int64_t(pixels.size()), 8, 8, 8, false);
    const bool saved = image->saveToFile(fuzz::scratchFile("pic.png"), false);
    image->release();
    if (!saved) {
        std::fprintf(stderr, "RichTextFuzz: no picture to fuzz against\n");
        std::abort();
    }
    engine::FileUtils::getInstance()->addSearchPath(fuzz::scratchFolder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 16) {
        return 0;
    }
    const uint8_t layout = data[0];
    const std::string markup(reinterpret_cast<const char*>(data + 1), size - 1);
    if (engine::ui::RichText* text = engine::ui::RichText::createWithXML(markup)) {
        text->setWrapMode((layout & 1) != 0 ? engine::ui::RichText::WRAP_PER_CHAR : engine::ui::RichText::WRAP_PER_WORD);
        text->setHorizontalAlignment((layout >> 1 & 3) % 3);
        const float widths[] = {0.0f, 1.0f, 100.0f, 400.0f};
        const float width = widths[layout >> 3 & 3];
        if (width > 0.0f) {
            text->ignoreContentAdaptWithSize(false);
            text->setContentSize(engine::Size(width, 0.0f));
        }
        text->formatText();
        const engine::Size laidOut = text->getContentSize();
        if (!std::isfinite(laidOut.width) || !std::isfinite(laidOut.height)) {
            std::fprintf(stderr, "RichTextFuzz: a layout of no finite size\n");
            std::abort();
        }
    }
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    engine::FontAtlasCache::purgeCachedData();
    return 0;
}
