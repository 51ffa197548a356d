// A director with a recording GPU backend and its texture cache, for the font tests;
// the font caches and FreeType are emptied after each test.
#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFNT.h"
#include "engine/text/FontFreeType.h"

#include "support/FakeNeighbourServices.h"
#include "support/RecordingBackend.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace texttest {

// A page texture's pixels as the GPU holds them after every upload so far.
struct PagePixels
{
    int bytesPerPixel = 1;
    std::vector<uint8_t> bytes;
    // The page is taken to be 512 pixels wide, stored row by row, so (x, y, channel) is at (y *
    // 512 + x) * bytesPerPixel + channel.
    uint8_t at(int x, int y, int channel = 0) const { return bytes[size_t((y * 512 + x) * bytesPerPixel + channel)]; }
};

inline testsupport::RecordingTexture* recording(engine::Texture2D* texture)
{
    return static_cast<testsupport::RecordingTexture*>(texture->getBackendTexture());
}

inline PagePixels pagePixels(engine::Texture2D* texture)
{
    testsupport::RecordingTexture* gpu = recording(texture);
    PagePixels page;
    page.bytesPerPixel = gpu->getBitsPerPixel() / 8;
    // The 0xEE fill makes pixels that no upload reached easy to recognise.
    page.bytes.assign(size_t(512 * 512 * page.bytesPerPixel), 0xEE);
    for (const auto& upload : gpu->uploads) {
        // Only full-page uploads replace the page, and the last one wins. Sub-uploads are then
        // copied in, row by row, in the order they were recorded.
        if (upload.bytes.size() == page.bytes.size()) {
            page.bytes = upload.bytes;
        }
    }
    for (const auto& sub : gpu->subUploads) {
        for (uint32_t row = 0; row < sub.height; ++row) {
            std::copy_n(sub.bytes.begin() + row * sub.width * page.bytesPerPixel, sub.width * page.bytesPerPixel,
                        page.bytes.begin() + ((sub.y + row) * 512 + sub.x) * page.bytesPerPixel);
        }
    }
    return page;
}

inline std::string executableFolder()
{
    char path[4096];
    // readlink does not add a terminator, so the returned length builds the string. On failure the
    // folder is empty and the function returns "".
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/'));
}

inline std::string robotoBold()
{
    return executableFolder() + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

class TextStage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.deviceInfo.setLimits(16, 4096, 16, 4);
        director = engine::Director::getInstance();
        director->setContentScaleFactor(1.0f);
    }

    void TearDown() override
    {
        // The caches are purged and the pool drained before the director ends, and one more main
        // loop pass lets it finish. FreeType and the configuration are torn down last.
        engine::FontAtlasCache::purgeCachedData();
        engine::FontFNT::purgeCachedData();
        drain();
        director->setContentScaleFactor(1.0f);
        director->end();
        director->mainLoop();
        engine::FontFreeType::shutdownFreeType();
        engine::Configuration::destroyInstance();
    }

    // Clears the current autorelease pool, freeing objects that only the pool still held.
    static void drain() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

    engine::TextureCache& textures() { return *director->getTextureCache(); }

    std::vector<std::string> journal;
    // journal is declared before services, so it already exists when services is given its
    // address; members are built in declaration order.
    testsupport::FakeNeighbourServices services{&journal};
    testsupport::RecordingDevice device;
    engine::Director* director = nullptr;
};

} // namespace texttest
