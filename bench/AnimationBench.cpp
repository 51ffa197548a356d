// Cost of one Animate step: 10,000 sprites each playing a looped four-frame animation through the action manager,
// stepped at 60 frames a second over the recording backend (no GPU). "ns_per_step" is the manager's update divided
// by the number of running animations; frame changes (sprite quads rewritten) happen on about one step in six.
#include "engine/actions/ActionManager.h"
#include "engine/actions/Animation.h"
#include "engine/actions/CompositeActions.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

#include "tests/support/FakeGLView.h"
#include "tests/support/FakeNeighbourServices.h"
#include "tests/support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Owns the fake device services, the director and its fake GL view for one run; members are built
// in declaration order, so the journal exists before the services get its address.
struct Stage
{
    Stage()
    {
        services.deviceInfo.setLimits(16, 4096, 16, 4);
        director = engine::Director::getInstance();
        director->setOpenGLView(testsupport::FakeGLView::create(nullptr));
    }
    // Ending the director and then running one more main-loop pass lets the end take effect before
    // the members are destroyed.
    ~Stage()
    {
        director->end();
        director->mainLoop();
    }

    std::vector<std::string> journal;
    testsupport::RecordingDevice device;
    testsupport::FakeNeighbourServices services{&journal};
    engine::AutoreleasePool pool;
    engine::Director* director = nullptr;
};

void AnimateSteps(benchmark::State& state)
{
    Stage stage;
    // A 64 by 16 strip at 4 bytes a pixel, every byte 200.
    std::vector<unsigned char> pixels(64 * 16 * 4, 200);
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), 64, 16, 8, false);
    engine::Texture2D* texture = stage.director->getTextureCache()->addImage(image, "strip");
    image->release();
    if (texture == nullptr) {
        state.SkipWithError("no texture");
        return;
    }
    engine::Vector<engine::SpriteFrame*> frames;
    for (int i = 0; i < 4; ++i) {
        // Frame i covers x from 16*i to 16*i+16, so i = 3 takes 48..64, the strip's right end.
        frames.pushBack(engine::SpriteFrame::createWithTexture(texture, engine::Rect(16.0f * i, 0, 16, 16)));
    }
    // At 0.1 s a frame and 1/60 s an update, each frame shows for about six updates, hence a quad
    // rewrite on about one step in six.
    engine::Animation* animation = engine::Animation::createWithSpriteFrames(frames, 0.1f, 1);

    const auto count = static_cast<size_t>(state.range(0));
    auto* manager = new engine::ActionManager();
    std::vector<engine::Sprite*> sprites;
    for (size_t i = 0; i < count; ++i) {
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frames.at(0));
        // Retained so the sprites outlive the pool's clear below.
        sprite->retain();
        sprites.push_back(sprite);
        manager->addAction(engine::RepeatForever::create(engine::Animate::create(animation)), sprite, false);
    }
    stage.pool.clear();
    constexpr float kFrame = 1.0f / 60.0f;
    // One untimed update first, so each animation's first-step setup stays out of the measurement.
    manager->update(kFrame);
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        manager->update(kFrame);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    // For example, 2 ms per update over 10,000 sprites gives 2e-3 * 1e9 / 10,000 = 200 ns a step.
    state.counters["ns_per_step"] =
        benchmark::Counter(seconds * 1e9 / (static_cast<double>(state.iterations()) * static_cast<double>(count)));
    manager->release();
    for (engine::Sprite* sprite : sprites) {
        sprite->release();
    }
}

} // namespace

BENCHMARK(AnimateSteps)->Arg(10000)->Unit(benchmark::kMillisecond);
