// Speed of resource-name resolution with the application's three search paths: a cached hit against a fresh probe
// and a miss (which probes every search path each time), plus reading a sprite-sheet-sized property list.
#include <benchmark/benchmark.h>

#include <string>

#include "compat/foundation/Bundle.h"
#include "engine/platform/FileUtils.h"
#include "tests/support/TempHome.h"

namespace {

// Number of frame entries in the generated sheet; each entry adds a key and a nested dict of three
// values, so the plist's length grows linearly with this count.
constexpr int kFrameCount = 2000;

// One bundle for the whole run, laid out like the application's resources.
struct Sandbox
{
    // Writes the font that the hit benchmarks resolve and builds the plist text that the parsing
    // benchmark reads.
    Sandbox()
    {
        home.writeFile("resources/res/fonts/roboto/Roboto-Bold.ttf", "font");
        std::string frames;
        for (int i = 0; i < kFrameCount; ++i) {
            const std::string number = std::to_string(i);
            frames.append("<key>frame").append(number).append(".png</key><dict><key>x</key><integer>");
            // For i = 7 the entry is <key>frame7.png</key> followed by a dict whose x is 7,
            // rotated is false and scale is 0.5.
            frames.append(number).append("</integer><key>rotated</key><false/><key>scale</key><real>0.5</real></dict>");
        }
        sheet.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>frames</key><dict>")
            .append(frames)
            .append("</dict></dict></plist>");
        // The resource path is set first; only then is the file-utilities singleton dropped and
        // fetched again, so the search paths below go to an instance obtained after that change.
        compat::foundation::Bundle::setMainResourcePath(home.file("resources"));
        engine::FileUtils::destroyInstance();
        // Probed in this order, so a hit under "res" is found only after "res/desktop/sd" is
        // tried.
        engine::FileUtils::getInstance()->setSearchPaths({"res/desktop/sd", "res", ""});
    }

    qelt::test::TempHome home;
    std::string sheet;
};

Sandbox& sandbox()
{
    // A function-local static, so it is built on the first call from whichever benchmark runs
    // first, and all four benchmarks share it.
    static Sandbox instance;
    return instance;
}

void BM_ResolveCachedHit(benchmark::State& state)
{
    sandbox();
    engine::FileUtils* utils = engine::FileUtils::getInstance();
    for (auto _ : state) {
        // The same name is looked up again without purging, so every call after the first can use
        // what the utilities kept from earlier calls.
        benchmark::DoNotOptimize(utils->fullPathForFilename("fonts/roboto/Roboto-Bold.ttf"));
    }
}
BENCHMARK(BM_ResolveCachedHit);

void BM_ResolveUncachedHit(benchmark::State& state)
{
    sandbox();
    engine::FileUtils* utils = engine::FileUtils::getInstance();
    for (auto _ : state) {
        // Purging inside the loop makes every iteration resolve afresh, and the purge's own cost
        // is counted in the time.
        utils->purgeCachedEntries();
        benchmark::DoNotOptimize(utils->fullPathForFilename("fonts/roboto/Roboto-Bold.ttf"));
    }
}
BENCHMARK(BM_ResolveUncachedHit);

void BM_ResolveMiss(benchmark::State& state)
{
    sandbox();
    engine::FileUtils* utils = engine::FileUtils::getInstance();
    for (auto _ : state) {
        // No search path holds this file, so each iteration tries all three paths and finds
        // nothing.
        benchmark::DoNotOptimize(utils->fullPathForFilename("fonts/roboto/Missing.ttf"));
    }
}
BENCHMARK(BM_ResolveMiss);

void BM_ValueMapFromSpriteSheet(benchmark::State& state)
{
    const std::string& sheet = sandbox().sheet;
    engine::FileUtils* utils = engine::FileUtils::getInstance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(utils->getValueMapFromData(sheet.data(), static_cast<int>(sheet.size())));
    }
    // Throughput is the sheet length times the iterations; for example, 100 iterations over a 300
    // KB sheet report 30 MB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sheet.size()));
}
BENCHMARK(BM_ValueMapFromSpriteSheet);

} // namespace
