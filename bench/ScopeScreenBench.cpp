// The scope area's CPU cost per displayed frame: graticule, waveform and cursors layers over a scope state that
// receives a second-generation frame every sixth displayed frame (10 frames a second at 60 Hz), as the demo device
// sends them: two analog traces of 1,000 samples, the four digital lines, the math channel as the FFT of A,
// persistence 2 s (about 20 fading traces per analog channel), cursors on.
// - ScopeAreaFrame: one director frame (update, conversion, FFT, visit, draw, fading, the renderer's sorting and
//   encoding) over the recording backend, so no GPU driver or software rasteriser time is counted. The goal is under
//   2 ms per frame: `share_of_2ms_goal` below 1.
// - ScopeAreaFrameOnScreen: the same in a real 960 x 640 window (needs an X display): wall time and the main
//   thread's own CPU time per frame, which leaves out the rasteriser's worker threads but not its vertex stage.
// - ScopeAreaPersistenceOnScreen: in the same window, channels A and B and the four digital lines (math off) with
//   the longest persistence (10 s, digital persistence on: about 100 stored traces per channel, 600 line strips of
//   1,000 vertices) against the same screen with persistence off (0.1 s, digital off), one after the other in one
//   run: frames a second (`*_fps`, from the wall time of a frame, the wait for the rasteriser included), main-thread
//   CPU per frame (`*_cpu_ms`), their ratios longest ÷ off (`fps_ratio`, `cpu_ratio`), and the process's resident
//   memory after each (`*_rss_MB`, `rss_growth_MB`); between them the default persistence (2 s, digital off),
//   `default_fps` and `default_cpu_ms`.
#include "app/acquisition/ScopeState.h"
#include "app/screen/CursorsLayer.h"
#include "app/screen/GridLayer.h"
#include "app/screen/TracePersistence.h"
#include "app/screen/WaveformsLayer.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/scene/Scene.h"

#include "support/FakeGLView.h"
#include "support/RecordingBackend.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kFramesPerTrace = 6;
constexpr float kFrameSeconds = 1.0f / 60.0f;

std::unique_ptr<ScopeState> makeScopeState()
{
    auto state = std::make_unique<ScopeState>();
    DeviceInfo& info = state->deviceInfo;
    info.packetsPerFrame = 1;
    info.samplesPerFrame = 1000;
    info.rollDisplaySamples = 4000;
    info.packetInterval = 0.1f;
    info.timePerDivisionTable = {1e-3f, 1e-4f, 1e-5f};
    info.voltsPerDivisionTable = {2.0f, 1.0f, 0.5f};
    info.calibration = {{-10.0f, 10.0f, -5.0f, 5.0f, -2.5f, 2.5f}, {-10.0f, 10.0f, -5.0f, 5.0f, -2.5f, 2.5f}};
    state->common.timebaseIndex = 2;
    state->common.persistenceTime = 2.0f;
    state->common.selectedChannel = 0;
    state->channelA.position = 350.625f;
    state->channelB.position = 280.5f;
    for (int line = 0; line < 4; ++line) {
        state->digitalChannels[line].enabled = 1;
        state->digitalChannels[line].position = 210.375f - 70.125f * static_cast<float>(line);
    }
    state->mathChannel.enabled = 1;
    state->mathChannel.mathOperator = 0;
    state->mathChannel.mathFunction = 2;
    state->mathChannel.sourceA = 0;
    state->mathChannel.position = 420.75f;
    state->cursors.cursorsOn = 1;
    state->cursors.cursorVertical = 1;
    state->resetTraces();
    return state;
}

// One frame of each trace, a little further along than the last, as the acquisition core stores it.
void storeFrames(ScopeState& state, int sequence)
{
    std::vector<float> a(1000), b(1000);
    std::vector<uint8_t> digital(1000);
    const double phase = 0.1 * sequence;
    for (size_t i = 0; i < 1000; ++i) {
        const double t = 2.0 * std::numbers::pi * 5.0 * static_cast<double>(i) / 1000.0 + phase;
        a[i] = static_cast<float>(3.0 * std::sin(t));
        b[i] = std::sin(t) >= 0.0 ? 3.0f : 0.0f;
        digital[i] = static_cast<uint8_t>((i / 50 + static_cast<size_t>(sequence)) & 0x0F);
    }
    state.lockState();
    state.traceA.frames.push_back(std::move(a));
    state.traceB.frames.push_back(std::move(b));
    state.traceDigital.frames.push_back(std::move(digital));
    state.traceA.dirty = 1;
    state.traceB.dirty = 1;
    state.traceDigital.dirty = 1;
    state.unlockState();
}

engine::Scene* scopeArea(ScopeState* state, WaveformsLayer** waveforms)
{
    engine::Scene* scene = engine::Scene::create();
    GridLayer* grid = GridLayer::create();
    grid->setPosition(engine::Vec2(0.0f, 75.0f));
    grid->setContentSize(engine::Size(960.0f, 565.0f));
    grid->redraw();
    *waveforms = WaveformsLayer::create(state);
    CursorsLayer* cursors = CursorsLayer::create(state);
    for (engine::Layer* layer : {static_cast<engine::Layer*>(*waveforms), static_cast<engine::Layer*>(cursors)}) {
        layer->setPosition(engine::Vec2(2.0f, 77.0f));
        layer->setContentSize(engine::Size(956.0f, 561.0f));
    }
    scene->addChild(grid);
    scene->addChild(*waveforms);
    scene->addChild(cursors);
    return scene;
}

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs frames until the persistence lists are full, then the timed ones; a new trace every sixth frame.
template <typename Step>
void runFrames(benchmark::State& bench, ScopeState& state, WaveformsLayer* waveforms, bool againstGoal, Step step)
{
    int frame = 0;
    for (; frame < 180; ++frame) {
        if (frame % kFramesPerTrace == 0) {
            storeFrames(state, frame / kFramesPerTrace);
        }
        step();
    }
    double wall = 0.0;
    double cpu = 0.0;
    uint64_t draws = 0;
    for (auto _ : bench) {
        if (frame % kFramesPerTrace == 0) {
            storeFrames(state, frame / kFramesPerTrace);
        }
        ++frame;
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        step();
        cpu += threadSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        draws += waveforms->getUsedTraceCommands();
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["frame_ms"] = wall / n * 1e3;
    bench.counters["main_thread_cpu_ms"] = cpu / n * 1e3;
    if (againstGoal) {
        bench.counters["share_of_2ms_goal"] = wall / n / 2e-3;
    }
    bench.counters["trace_draws"] = static_cast<double>(draws) / n;
    bench.counters["stored_A_traces"] = static_cast<double>(state.traceA.frames.size());
}

void ScopeAreaFrame(benchmark::State& bench)
{
    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    auto state = makeScopeState();
    engine::Director* director = engine::Director::getInstance();
    testsupport::FakeGLView* view = testsupport::FakeGLView::create(nullptr);
    view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    director->setOpenGLView(view);
    WaveformsLayer* waveforms = nullptr;
    director->runWithScene(scopeArea(state.get(), &waveforms));
    director->mainLoop(kFrameSeconds);
    // The recording backend keeps every draw it was asked for; it forgets them each frame here, as a GPU would.
    runFrames(bench, *state, waveforms, true, [&] {
        device.commandBuffer->draws.clear();
        director->mainLoop(kFrameSeconds);
    });
    director->end();
    director->mainLoop();
}
BENCHMARK(ScopeAreaFrame)->Unit(benchmark::kMicrosecond);

// One window for the process, kept over the director's end: a second window's context would not share the backend
// device's objects.
engine::GLViewImpl* applicationView()
{
    static engine::GLViewImpl* view = [] {
        engine::GLViewImpl* made =
            engine::GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, 960, 640), 1.0f, false);
        if (made != nullptr) {
            made->retain();
        }
        return made;
    }();
    return view;
}

void ScopeAreaFrameOnScreen(benchmark::State& bench)
{
    engine::GLViewImpl* view = applicationView();
    if (view == nullptr) {
        bench.SkipWithError("needs an X display with OpenGL 4.5 core");
        return;
    }
    auto state = makeScopeState();
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::NoBorder);
    WaveformsLayer* waveforms = nullptr;
    director->runWithScene(scopeArea(state.get(), &waveforms));
    director->mainLoop(kFrameSeconds);
    runFrames(bench, *state, waveforms, false, [&] { director->mainLoop(kFrameSeconds); });
    director->end();
    director->mainLoop();
}
BENCHMARK(ScopeAreaFrameOnScreen)->Unit(benchmark::kMillisecond)->Iterations(300);

// Resident memory of this process in MB.
double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

struct PersistenceRun
{
    double fps = 0.0;
    double cpuMs = 0.0;
    double rssMb = 0.0;
    double storedTraces = 0.0;
};

// Fills the stored traces for the persistence time without drawing them (the layer hidden, the fading run as the
// draw runs it), then times frames drawn with them.
PersistenceRun runPersistence(ScopeState& state, WaveformsLayer* waveforms, float seconds, uint8_t digital, int frames)
{
    engine::Director* director = engine::Director::getInstance();
    state.lockState();
    state.common.persistenceTime = seconds;
    state.common.digitalPersistence = digital;
    state.resetTraces();
    state.unlockState();
    waveforms->setVisible(false);
    int frame = 0;
    const int fill = static_cast<int>(seconds / kFrameSeconds) + 60;
    for (; frame < fill; ++frame) {
        if (frame % kFramesPerTrace == 0) {
            storeFrames(state, frame / kFramesPerTrace);
        }
        director->mainLoop(kFrameSeconds);
        state.lockState();
        fadeTraces(state, kFrameSeconds);
        state.unlockState();
    }
    waveforms->setVisible(true);
    // The first frames build what the drawing keeps.
    for (int k = 0; k < 10; ++k, ++frame) {
        if (frame % kFramesPerTrace == 0) {
            storeFrames(state, frame / kFramesPerTrace);
        }
        director->mainLoop(kFrameSeconds);
    }
    double wall = 0.0;
    double cpu = 0.0;
    for (int k = 0; k < frames; ++k, ++frame) {
        if (frame % kFramesPerTrace == 0) {
            storeFrames(state, frame / kFramesPerTrace);
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = threadSeconds();
        director->mainLoop(kFrameSeconds);
        cpu += threadSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    PersistenceRun run;
    run.fps = frames / wall;
    run.cpuMs = cpu / frames * 1e3;
    run.rssMb = residentMegabytes();
    state.lockState();
    run.storedTraces = static_cast<double>(state.traceA.frames.size());
    state.unlockState();
    return run;
}

void ScopeAreaPersistenceOnScreen(benchmark::State& bench)
{
    engine::GLViewImpl* view = applicationView();
    if (view == nullptr) {
        bench.SkipWithError("needs an X display with OpenGL 4.5 core");
        return;
    }
    auto state = makeScopeState();
    state->mathChannel.enabled = 0;
    state->cursors.cursorsOn = 0;
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::NoBorder);
    WaveformsLayer* waveforms = nullptr;
    director->runWithScene(scopeArea(state.get(), &waveforms));
    director->mainLoop(kFrameSeconds);
    constexpr int kTimedFrames = 120;
    PersistenceRun off;
    PersistenceRun standard;
    PersistenceRun longest;
    for (auto _ : bench) {
        off = runPersistence(*state, waveforms, 0.1f, 0, kTimedFrames);
        standard = runPersistence(*state, waveforms, 2.0f, 0, kTimedFrames);
        longest = runPersistence(*state, waveforms, 10.0f, 1, kTimedFrames);
        bench.SetIterationTime(kTimedFrames / longest.fps);
    }
    bench.counters["off_fps"] = off.fps;
    bench.counters["default_fps"] = standard.fps;
    bench.counters["default_cpu_ms"] = standard.cpuMs;
    bench.counters["longest_fps"] = longest.fps;
    bench.counters["fps_ratio"] = longest.fps / off.fps;
    bench.counters["off_cpu_ms"] = off.cpuMs;
    bench.counters["longest_cpu_ms"] = longest.cpuMs;
    bench.counters["cpu_ratio"] = longest.cpuMs / off.cpuMs;
    bench.counters["off_rss_MB"] = off.rssMb;
    bench.counters["longest_rss_MB"] = longest.rssMb;
    bench.counters["rss_growth_MB"] = longest.rssMb - off.rssMb;
    bench.counters["off_stored_A_traces"] = off.storedTraces;
    bench.counters["longest_stored_A_traces"] = longest.storedTraces;
    director->end();
    director->mainLoop();
}
BENCHMARK(ScopeAreaPersistenceOnScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
