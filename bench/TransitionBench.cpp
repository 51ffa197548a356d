// The CPU cost of a director frame while a scene transition runs between two scenes that each draw a window-sized
// sprite, against a frame of one such scene alone. Drawn over the recording backend, so no GPU time is counted. Each
// transition benchmark first times the plain frame in the same process and reports "vs_plain", its own frame time
// over that.
#include "engine/actions/FadingTransitions.h"
#include "engine/actions/MovingTransitions.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "tests/support/FakeGLView.h"
#include "tests/support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// Long enough never to end during a run.
constexpr float kEndless = 1.0e6f;

struct Stage
{
    Stage()
    {
        device.reflectDrawingPrograms();

        director = engine::Director::getInstance();
        auto* view = testsupport::FakeGLView::create(nullptr);
        view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
            scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        };
        director->setOpenGLView(view);
        director->runWithScene(pictureScene());
        director->mainLoop();
    }

    ~Stage()
    {
        director->end();
        director->mainLoop();
    }

    static engine::Scene* pictureScene()
    {
        std::vector<unsigned char> pixels(64 * 64 * 4, 255);
        auto* texture = new engine::Texture2D();
        texture->initWithData(pixels.data(), static_cast<int64_t>(pixels.size()),
                              engine::backend::PixelFormat::RGBA8888, engine::backend::PixelFormat::RGBA8888, 64, 64);
        engine::Sprite* picture = engine::Sprite::createWithTexture(texture);
        texture->release();
        picture->setAnchorPoint(engine::Vec2(0, 0));
        picture->setScaleX(960.0f / 64.0f);
        picture->setScaleY(640.0f / 64.0f);
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(picture);
        return scene;
    }

    // One frame; what the recording backend keeps of it is dropped so that it does not grow over the run.
    void frame()
    {
        director->mainLoop(1.0f / 60.0f);
        device.commandBuffer->draws.clear();
        device.commandBuffer->passes.clear();
        for (testsupport::RecordingBuffer* buffer : device.buffers) {
            buffer->updates.clear();
        }
    }

    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    engine::Director* director = nullptr;
};

double secondsPerPlainFrame()
{
    Stage plain;
    for (int i = 0; i < 20; ++i) {
        plain.frame();
    }
    constexpr int frames = 300;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        plain.frame();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

void runTransition(benchmark::State& state, const std::function<engine::TransitionScene*(engine::Scene*)>& make)
{
    const double plainSeconds = secondsPerPlainFrame();
    Stage stage;
    stage.director->replaceScene(make(Stage::pictureScene()));
    stage.frame();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        stage.frame();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["vs_plain"] = frames > 0 ? seconds / static_cast<double>(frames) / plainSeconds : 0.0;
    state.counters["plain_us"] = plainSeconds * 1e6;
}

void BM_PlainSceneFrame(benchmark::State& state)
{
    Stage stage;
    for (auto _ : state) {
        stage.frame();
    }
}
BENCHMARK(BM_PlainSceneFrame)->Unit(benchmark::kMicrosecond);

void BM_SlideInFrame(benchmark::State& state)
{
    runTransition(state, [](engine::Scene* in) { return engine::TransitionSlideInL::create(kEndless, in); });
}
BENCHMARK(BM_SlideInFrame)->Unit(benchmark::kMicrosecond);

void BM_FadeFrame(benchmark::State& state)
{
    runTransition(state, [](engine::Scene* in) { return engine::TransitionFade::create(kEndless, in); });
}
BENCHMARK(BM_FadeFrame)->Unit(benchmark::kMicrosecond);

// The outgoing scene through an 18 × 12 tiled grid.
void BM_TurnOffTilesFrame(benchmark::State& state)
{
    runTransition(state, [](engine::Scene* in) { return engine::TransitionTurnOffTiles::create(kEndless, in); });
}
BENCHMARK(BM_TurnOffTilesFrame)->Unit(benchmark::kMicrosecond);

} // namespace
