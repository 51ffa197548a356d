// The waveform layer reads the device tables and trace buffers only under the scope-state lock, while the device
// side replaces the tables (a new device identified) and stores frames under the same lock on its own thread.
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"
#include "app/screen/WaveformsLayer.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Scene.h"

#include "support/FakeGLView.h"
#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The tables of a first- or second-generation device, as an information packet gives them.
DeviceInfo deviceTables(bool secondGeneration)
{
    DeviceInfo info;
    info.packetsPerFrame = secondGeneration ? 1 : 6;
    info.samplesPerFrame = secondGeneration ? 1000 : 240;
    info.rollDisplaySamples = secondGeneration ? 4000 : 600;
    info.timePerDivisionTable.assign(secondGeneration ? 30 : 20, 1e-3f);
    info.voltsPerDivisionTable.assign(secondGeneration ? 12 : 9, 1.0f);
    info.calibration.assign(secondGeneration ? 2 : 1, std::vector<float>(24, 5.0f));
    info.rollThresholdIndex = -1;
    return info;
}

TEST(WaveformsLayerThreads, DeviceTablesAndFramesReplacedWhileTheLayerDraws)
{
    engine::AutoreleasePool pool;
    testsupport::RecordingDevice device;
    ScopeState state;
    state.deviceInfo = deviceTables(true);
    state.common.timebaseIndex = 2;
    state.mathChannel.enabled = 1;
    state.mathChannel.mathFunction = 2;
    state.cursors.cursorsOn = 1;
    state.cursors.cursorVertical = 1;

    engine::Director* director = engine::Director::getInstance();
    testsupport::FakeGLView* view = testsupport::FakeGLView::create(nullptr);
    view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    director->setOpenGLView(view);
    engine::Scene* scene = engine::Scene::create();
    WaveformsLayer* layer = WaveformsLayer::create(&state);
    ASSERT_NE(layer, nullptr);
    layer->setContentSize(engine::Size(956.0f, 561.0f));
    scene->addChild(layer);
    director->runWithScene(scene);

    constexpr int kRounds = 200;
    std::atomic<int> stored{0};
    std::atomic<int> drawn{0};
    std::atomic<bool> screenStalled{false};
    std::thread deviceSide([&] {
        for (int round = 0; round < kRounds; ++round) {
            const int drawnBefore = drawn.load();
            const bool second = round % 2 == 0;
            DeviceInfo info = deviceTables(second);
            const size_t samples = static_cast<size_t>(info.samplesPerFrame);
            {
                PollingLockGuard lock(state.stateMutex);
                state.deviceInfo = std::move(info);
                state.traceA.frames.emplace_back(samples, 0.5f);
                state.traceB.frames.emplace_back(samples, -0.5f);
                state.traceDigital.frames.emplace_back(samples, static_cast<uint8_t>(round & 0x0F));
                state.traceA.dirty = 1;
                state.traceB.dirty = 1;
                state.traceDigital.dirty = 1;
            }
            stored.fetch_add(1);
            // The next store waits for a frame drawn since this round began, so that the screen draws between the
            // stores however the threads are scheduled; only a hung screen takes seconds.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (round + 1 < kRounds && drawn.load() == drawnBefore) {
                if (std::chrono::steady_clock::now() > deadline) {
                    screenStalled.store(true);
                    break;
                }
                std::this_thread::yield();
            }
        }
    });
    // The screen keeps drawing until every frame is in and then once more, so the last ones are converted too.
    while (stored.load() < kRounds) {
        device.commandBuffer->draws.clear();
        director->mainLoop(1.0f / 60.0f);
        drawn.fetch_add(1);
    }
    deviceSide.join();
    director->mainLoop(1.0f / 60.0f);
    EXPECT_FALSE(screenStalled.load());

    {
        PollingLockGuard lock(state.stateMutex);
        EXPECT_EQ(state.traceA.frames.size(), state.traceA.frameVertices.size()) << "every stored frame converted";
        EXPECT_EQ(state.traceA.frameVertices.size(), state.traceA.lives.size());
        EXPECT_EQ(0, state.traceA.dirty);
    }
    EXPECT_GT(layer->getTraceCommandCount(), 0u);
    director->end();
    director->mainLoop();
}

} // namespace
