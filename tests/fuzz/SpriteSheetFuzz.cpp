// Arbitrary bytes as a sprite-sheet property list (XML or binary) over a fixed 64 x 32 texture: every layout, the
// frame rectangles, aliases, meshes and anchors. Whatever the cache keeps must lie inside the texture and every mesh
// index inside its vertices.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

#include "FuzzDevice.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set once in LLVMFuzzerInitialize and shared by every input, so each sheet is read against the
// same 64 x 32 texture.
engine::Texture2D* s_texture = nullptr;

// Aborting makes libFuzzer keep the input as a crash, with the reason printed to standard error.
[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "SpriteSheetFuzz: %s\n", what);
    std::abort();
}

// For a rotated frame the stored width and height are swapped before the bounds test. Half a pixel
// of slack is allowed on every side. For example, a rotated rect of width 10 and height 30 at x 50
// gives w = 30, and 50 + 30 = 80 is greater than 64.5, so it faults.
void check(engine::SpriteFrame* frame)
{
    const engine::Rect& rect = frame->getRectInPixels();
    const float w = frame->isRotated() ? rect.size.height : rect.size.width;
    const float h = frame->isRotated() ? rect.size.width : rect.size.height;
    if (!(rect.origin.x >= -0.5f && rect.origin.y >= -0.5f && w >= 0 && h >= 0 && rect.origin.x + w <= 64.5f &&
          rect.origin.y + h <= 32.5f)) {
        fault("a frame outside its texture");
    }
    // Every index below indexCount must name one of the vertCount vertices.
    const auto& triangles = frame->getPolygonInfo().triangles;
    for (unsigned int i = 0; i < triangles.indexCount; ++i) {
        if (triangles.indices[i] >= triangles.vertCount) {
            fault("a mesh index outside its vertices");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Standard output goes to /dev/null, and a device, the director and the GPU information are
    // set up before any texture is made.
    std::freopen("/dev/null", "w", stdout);
    new fuzz::FuzzDevice();
    engine::Director* director = engine::Director::getInstance();
    engine::Configuration::getInstance()->gatherGPUInfo();
    // 64 x 32 pixels at four bytes each, all set to 0xFF, give the white texture every frame is
    // checked against.
    std::vector<unsigned char> pixels(64 * 32 * 4, 0xFF);
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), int64_t(pixels.size()), 64, 32, 8, false);
    s_texture = director->getTextureCache()->addImage(image, "sheet.png");
    image->release();
    // Without a texture no input could be checked, so setup stops here.
    if (s_texture == nullptr) {
        fault("no texture to fuzz against");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped.
    if (size > 1u << 20) {
        return 0;
    }
    const std::string content(reinterpret_cast<const char*>(data), size);
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFileContent(content, s_texture);
    // The frame names probed are a fixed set; only frames the cache actually kept are checked.
    for (const char* name : {"a", "b", "a.png", "b.9.png", "x"}) {
        if (engine::SpriteFrame* frame = cache->getSpriteFrameByName(name)) {
            check(frame);
        }
    }
    // The sheet's frames, unused frames and then all frames are removed, and the pool is cleared,
    // so the next input starts with an empty cache and no autoreleased objects left over.
    cache->removeSpriteFramesFromFileContent(content);
    cache->removeUnusedSpriteFrames();
    cache->removeSpriteFrames();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
