// Arbitrary markup laid out as rich text: the tag and attribute readers, the style stack, and the layout of the runs,
// images and line breaks into lines (labels of the project's fonts, wrapped by word or by character). The first
// byte picks the layout (wrap mode, alignment, width), the second the default face: a platform font by name, or one
// of two TrueType files, so that every size and effect of the markup reaches TrueType faces and their atlases too.
// The markup is the rest; an image tag may name a fixed picture.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/ui/RichText.h"
#include "engine/util/Value.h"

#include "FuzzDevice.h"
#include "FuzzScratch.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The default faces: the rich text's own (a platform font by name, as no such file exists), and TrueType files of
// the fonts the project installs (Debian's fonts-roboto and fonts-dejavu-core), one of them with a kerning table.
const char* const kFaces[] = {
    nullptr,
    "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

} // namespace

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
    for (const char* face : kFaces) {
        if (face != nullptr && !engine::FileUtils::getInstance()->isFileExist(face)) {
            std::fprintf(stderr, "RichTextFuzz: %s is missing (scripts/install-deps.sh installs it)\n", face);
            std::abort();
        }
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1u << 16) {
        return 0;
    }
    const uint8_t layout = data[0];
    const char* face = kFaces[data[1] % (sizeof(kFaces) / sizeof(kFaces[0]))];
    engine::ValueMap defaults;
    if (face != nullptr) {
        defaults[engine::ui::RichText::KEY_FONT_FACE] = engine::Value(face);
    }
    const std::string markup(reinterpret_cast<const char*>(data + 2), size - 2);
    if (engine::ui::RichText* text = engine::ui::RichText::createWithXML(markup, defaults)) {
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
