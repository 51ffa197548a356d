// The CPU cost of a director frame that draws a window-sized sprite through a grid node, with a tiled grid effect
// running, against the same frame without a grid: the capture's group and callbacks, the effect's update and the
// rewrite and upload of the whole mesh. Drawn over the recording backend, so no GPU time is counted. Each benchmark
// first times the frame without a grid in the same process and reports "vs_plain", its own frame time over that.
#include "engine/actions/TiledGridEffects.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "tests/support/FakeGLView.h"
#include "tests/support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

// A running scene with the sprite inside a grid node, drawn through its cameras by the view.
struct GridScene
{
    GridScene()
    {
        device.reflectDrawingPrograms();

        director = engine::Director::getInstance();
        auto* view = testsupport::FakeGLView::create(nullptr);
        view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
            scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        };
        director->setOpenGLView(view);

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
        gridNode = engine::NodeGrid::create(engine::Rect(0, 0, 960, 640));
        gridNode->setTarget(picture);
        scene->addChild(gridNode);
        director->runWithScene(scene);
        director->mainLoop();
    }

    ~GridScene()
    {
        director->end();
        director->mainLoop();
    }

    // One frame; what the recording backend keeps of it is dropped so that it does not grow over the run.
    void frame(float t)
    {
        if (effect != nullptr) {
            effect->update(t);
        }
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
    engine::NodeGrid* gridNode = nullptr;
    engine::TiledGrid3DAction* effect = nullptr;
};

constexpr int kReferenceFrames = 300;

double secondsPerPlainFrame()
{
    GridScene plain;
    for (int i = 0; i < 20; ++i) {
        plain.frame(0.0f);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReferenceFrames; ++i) {
        plain.frame(0.0f);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReferenceFrames;
}

void runWithEffect(benchmark::State& state, const std::function<engine::TiledGrid3DAction*()>& make)
{
    const double plainSeconds = secondsPerPlainFrame();
    GridScene scene;
    scene.effect = make();
    scene.effect->retain();
    scene.effect->startWithTarget(scene.gridNode);
    float t = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    int64_t frames = 0;
    for (auto _ : state) {
        t += 0.001f;
        if (t > 1.0f) {
            t = 0.0f;
        }
        scene.frame(t);
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["vs_plain"] = frames > 0 ? seconds / static_cast<double>(frames) / plainSeconds : 0.0;
    state.counters["plain_us"] = plainSeconds * 1e6;
    scene.effect->release();
}

void BM_PlainFrame(benchmark::State& state)
{
    GridScene scene;
    for (auto _ : state) {
        scene.frame(0.0f);
    }
}
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond);

// 18 × 12 tiles switching off.
void BM_TurnOffTiles18x12(benchmark::State& state)
{
    runWithEffect(state, [] { return engine::TurnOffTiles::create(1.0f, engine::Size(18, 12)); });
}
BENCHMARK(BM_TurnOffTiles18x12)->Unit(benchmark::kMicrosecond);

// 64 × 64 tiles in waves: 16,384 vertices rewritten and uploaded every frame.
void BM_WavesTiles64x64(benchmark::State& state)
{
    runWithEffect(state, [] { return engine::WavesTiles3D::create(1.0f, engine::Size(64, 64), 4, 20.0f); });
}
BENCHMARK(BM_WavesTiles64x64)->Unit(benchmark::kMicrosecond);

} // namespace
