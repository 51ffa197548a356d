// Asynchronous texture loads over the recording backend: the latency from request to callback for 20 PNG files, and
// the main-thread time the collector spends per frame turning decoded images into textures. The synchronous load of
// the same 20 files is the reference.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include "tests/support/FakeNeighbourServices.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/RecordingBackend.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFiles = 20;

// The engine over the recording backend, with 20 RGBA PNG files of 256 × 256 noisy pixels.
struct Stage
{
    Stage()
    {
        services.deviceInfo.setLimits(16, 4096, 16, 4);
        director = engine::Director::getInstance();
        for (int i = 0; i < kFiles; ++i) {
            testsupport::PngPicture spec;
            spec.width = 256;
            spec.height = 256;
            spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
            spec.pixels.resize(256 * 256 * 4);
            uint32_t state = 2463534242u + uint32_t(i);
            for (unsigned char& byte : spec.pixels) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                byte = static_cast<unsigned char>(state >> 24 & 0x3F);
            }
            const auto png = testsupport::makePng(spec);
            paths.push_back(home.writeFile("f" + std::to_string(i) + ".png", std::string(png.begin(), png.end())));
        }
    }
    ~Stage()
    {
        director->end();
        director->mainLoop();
    }

    engine::TextureCache* cache() { return director->getTextureCache(); }

    std::vector<std::string> journal;
    testsupport::RecordingDevice device;
    testsupport::FakeNeighbourServices services{&journal};
    engine::AutoreleasePool pool;
    qelt::test::TempHome home;
    engine::Director* director = nullptr;
    std::vector<std::string> paths;
};

void BM_SyncLoad20Png(benchmark::State& state)
{
    Stage stage;
    for (auto _ : state) {
        stage.cache()->removeAllTextures();
        for (const std::string& path : stage.paths) {
            benchmark::DoNotOptimize(stage.cache()->addImage(path));
        }
    }
    state.counters["files_per_second"] = benchmark::Counter(kFiles, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SyncLoad20Png)->Unit(benchmark::kMillisecond);

// Each iteration requests the 20 files at once and runs frames' collector passes until every callback has run.
// Counters: mean and worst latency from request to callback, collector passes that had work, and the main-thread
// time per such pass.
void BM_AsyncLoad20Png(benchmark::State& state)
{
    Stage stage;
    engine::Scheduler* scheduler = stage.director->getScheduler();
    double latencySum = 0;
    double latencyMax = 0;
    double busyPassTime = 0;
    int64_t busyPasses = 0;
    int64_t loads = 0;
    for (auto _ : state) {
        stage.cache()->removeAllTextures();
        int done = 0;
        std::vector<double> latencies;
        const Clock::time_point start = Clock::now();
        for (const std::string& path : stage.paths) {
            stage.cache()->addImageAsync(path, [&](engine::Texture2D*) {
                ++done;
                latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            });
        }
        while (done < kFiles) {
            const int before = done;
            const Clock::time_point passStart = Clock::now();
            scheduler->update(0.0f);
            const double passTime = std::chrono::duration<double, std::micro>(Clock::now() - passStart).count();
            if (done > before) {
                busyPassTime += passTime;
                ++busyPasses;
            }
        }
        stage.pool.clear();
        for (double latency : latencies) {
            latencySum += latency;
            latencyMax = std::max(latencyMax, latency);
        }
        loads += kFiles;
    }
    state.counters["latency_mean_ms"] = latencySum / double(std::max<int64_t>(loads, 1));
    state.counters["latency_max_ms"] = latencyMax;
    state.counters["busy_passes_per_batch"] = double(busyPasses) / double(state.iterations());
    state.counters["us_per_busy_pass"] = busyPassTime / double(std::max<int64_t>(busyPasses, 1));
}
BENCHMARK(BM_AsyncLoad20Png)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
