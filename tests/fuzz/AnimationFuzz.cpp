// Arbitrary bytes as an animation file (a property list, XML or binary, of either format) read through the
// animation cache, beside a fixed sprite sheet that the file may name; every animation stored under a name the
// kept inputs use is then played on a sprite from start to end, forwards and reversed.
#include "engine/actions/Animation.h"
#include "engine/actions/AnimationCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

#include "FuzzDevice.h"
#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Three 16 x 16 frames of a 64 x 32 sheet.
const char kSheet[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
<key>a.png</key><dict><key>frame</key><string>{{0,0},{16,16}}</string><key>offset</key><string>{0,0}</string>
<key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>
<key>b.png</key><dict><key>frame</key><string>{{16,0},{16,16}}</string><key>offset</key><string>{0,0}</string>
<key>rotated</key><false/><key>sourceSize</key><string>{16,16}</string></dict>
<key>c.png</key><dict><key>frame</key><string>{{32,16},{16,16}}</string><key>offset</key><string>{1,-1}</string>
<key>rotated</key><true/><key>sourceSize</key><string>{18,18}</string></dict>
</dict>
<key>metadata</key><dict><key>format</key><integer>2</integer><key>textureFileName</key><string>sheet.png</string></dict>
</dict></plist>
)";

void play(engine::Animate* animate, engine::Sprite* sprite)
{
    animate->startWithTarget(sprite);
    for (float t : {0.0f, 0.25f, 0.5f, 0.99f, 1.0f}) {
        animate->update(t);
    }
    animate->stop();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::freopen("/dev/null", "w", stdout);
    new fuzz::FuzzDevice();
    engine::Director::getInstance();
    engine::Configuration::getInstance()->gatherGPUInfo();
    std::vector<unsigned char> pixels(64 * 32 * 4, 0xFF);
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), int64_t(pixels.size()), 64, 32, 8, false);
    const bool saved = image->saveToFile(fuzz::scratchFile("sheet.png"), false);
    image->release();
    fuzz::writeFile(fuzz::scratchFile("sheet.plist"), kSheet, sizeof(kSheet) - 1);
    // The frames are there whether or not a file names the sheet.
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(fuzz::scratchFile("sheet.plist"));
    if (!saved || engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("a.png") == nullptr) {
        std::fprintf(stderr, "AnimationFuzz: no sprite sheet to fuzz against\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) {
        return 0;
    }
    static const std::string path = fuzz::scratchFile("animations.plist");
    fuzz::writeFile(path, data, size);
    engine::AnimationCache* cache = engine::AnimationCache::getInstance();
    cache->addAnimationsWithFile(path);
    for (const char* name : {"a", "b", "walk", "dance", "x"}) {
        engine::Animation* animation = cache->getAnimation(name);
        if (animation == nullptr) {
            continue;
        }
        for (engine::AnimationFrame* frame : animation->getFrames()) {
            if (frame == nullptr || frame->getSpriteFrame() == nullptr) {
                std::fprintf(stderr, "AnimationFuzz: a stored frame without a sprite frame\n");
                std::abort();
            }
        }
        engine::Sprite* sprite = engine::Sprite::create();
        if (engine::Animate* animate = engine::Animate::create(animation)) {
            play(animate, sprite);
            if (engine::Animate* reversed = animate->reverse()) {
                play(reversed, sprite);
            }
        }
    }
    engine::AnimationCache::destroyInstance();
    engine::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
