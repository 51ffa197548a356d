// Draw node and screen capture costs.
// - GraticuleRefill: one frame of a draw node refilled from scratch with a 10 × 8 division graticule and its tics
//   (clear, 20 grid lines, 90 tics, queue and render over the recording backend); reported as a share of a 60 Hz frame.
// - Capture960x640: the real GPU backend in a 960 × 640 window (needs an X display): the main-thread time of the frame
//   that carries a screen capture against an ordinary frame of the same scene (the ratio tells whether the capture
//   blocks the frame), and the time until the PNG is written and reported.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"

#include "support/RecordingBackend.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using engine::Color4F;
using engine::DrawNode;
using engine::Vec2;

// The scope's graticule: 10 divisions across, 8 down, five tics per division on the two centre axes.
void drawGraticule(DrawNode* node, float width, float height)
{
    const Color4F grid(0.4f, 0.4f, 0.4f, 1.0f);
    const float dx = width / 10.0f;
    const float dy = height / 8.0f;
    for (int i = 0; i <= 10; ++i) {
        node->drawLine(Vec2(i * dx, 0), Vec2(i * dx, height), grid);
    }
    for (int j = 0; j <= 8; ++j) {
        node->drawLine(Vec2(0, j * dy), Vec2(width, j * dy), grid);
    }
    const float tic = 6.0f;
    for (int i = 0; i < 50; ++i) {
        const float x = i * dx / 5.0f;
        node->drawLine(Vec2(x, height / 2 - tic), Vec2(x, height / 2 + tic), grid);
    }
    for (int j = 0; j < 40; ++j) {
        const float y = j * dy / 5.0f;
        node->drawLine(Vec2(width / 2 - tic, y), Vec2(width / 2 + tic, y), grid);
    }
}

void GraticuleRefill(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    engine::Renderer renderer;
    renderer.init();
    DrawNode* node = DrawNode::create();
    node->retain();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        node->clear();
        drawGraticule(node, 960.0f, 640.0f);
        renderer.beginFrame();
        node->draw(&renderer, engine::Mat4::IDENTITY, 0);
        renderer.render();
        renderer.endFrame();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["line_vertices"] = node->getLineCount();
    // Share of one 60 Hz frame spent refilling and queueing.
    state.counters["share_of_60Hz_frame"] = seconds / static_cast<double>(state.iterations()) * 60.0;
    node->release();
    if (engine::Director* director = engine::Director::getInstanceIfMade()) {
        director->end();
        director->mainLoop();
    }
}
BENCHMARK(GraticuleRefill)->Unit(benchmark::kMicrosecond);

void Capture960x640(benchmark::State& state)
{
    qelt::test::TempHome home;
    engine::FileUtils::destroyInstance();
    engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, 960, 640), 1.0f, false);
    if (view == nullptr) {
        state.SkipWithError("needs an X display with OpenGL 4.5 core");
        return;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::NoBorder);
    engine::Scene* scene = engine::Scene::create();
    DrawNode* node = DrawNode::create();
    drawGraticule(node, 960.0f, 640.0f);
    node->drawSolidCircle(Vec2(480, 320), 100, 0, 64, Color4F(1, 0, 0, 1));
    scene->addChild(node);
    director->runWithScene(scene);
    director->mainLoop();

    using clock = std::chrono::steady_clock;
    double plainFrames = 0, captureFrames = 0, untilWritten = 0;
    for (auto _ : state) {
        auto t0 = clock::now();
        director->mainLoop();
        plainFrames += std::chrono::duration<double>(clock::now() - t0).count();

        bool done = false;
        auto requested = clock::now();
        engine::utils::captureScreen([&](bool, const std::string&) { done = true; }, "bench.png");
        t0 = clock::now();
        director->mainLoop();
        captureFrames += std::chrono::duration<double>(clock::now() - t0).count();
        while (!done) {
            director->mainLoop();
        }
        untilWritten += std::chrono::duration<double>(clock::now() - requested).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_frame_ms"] = plainFrames / n * 1e3;
    state.counters["capture_frame_ms"] = captureFrames / n * 1e3;
    state.counters["capture_vs_plain_frame"] = captureFrames / plainFrames;
    state.counters["until_written_ms"] = untilWritten / n * 1e3;
    director->end();
    director->mainLoop();
    engine::FileUtils::destroyInstance();
}
BENCHMARK(Capture960x640)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
