// Time to fill a glyph atlas with the LATIN1 set of Roboto-Bold at 14, 28 and 56 px, plain, with a 2 px outline
// and as distance fields (FreeType rendering, the copy into the page and the row uploads to a recording texture),
// and the distance transform alone on a 64 × 64 glyph.
#include <benchmark/benchmark.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/text/DistanceMap.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontFreeType.h"
#include "engine/util/StringUtils.h"

#include "support/RecordingBackend.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string robotoBold()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string folder(path, length > 0 ? size_t(length) : 0);
    return folder.substr(0, folder.find_last_of('/')) + "/resources/fonts/roboto/Roboto-Bold.ttf";
}

enum Mode { Plain, Outline, DistanceField };

void prepareLatin1(benchmark::State& state)
{
    const float size = float(state.range(0));
    const auto mode = Mode(state.range(1));
    testsupport::RecordingDevice device;
    engine::Director::getInstance();
    std::u32string latin1;
    engine::StringUtils::UTF8ToUTF32(engine::glyphCollectionText(engine::GlyphCollection::LATIN1), latin1);
    int pages = 0;
    for (auto _ : state) {
        auto* font = engine::FontFreeType::create(robotoBold(), size, engine::GlyphCollection::DYNAMIC, nullptr,
                                                  mode == DistanceField, mode == Outline ? 2.0f : 0.0f);
        if (font == nullptr) {
            state.SkipWithError("Roboto-Bold is missing");
            break;
        }
        engine::FontAtlas* atlas = font->createFontAtlas();
        atlas->prepareLetterDefinitions(latin1);
        pages = atlas->getCurrentPage() + 1;
        atlas->release();
        engine::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    state.counters["pages"] = pages;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(latin1.size()));
}

void makeDistanceMap64(benchmark::State& state)
{
    // A filled ring: an anti-aliased edge inside and outside, as glyph strokes have.
    const int side = 64;
    std::vector<unsigned char> glyph(size_t(side * side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - 31.5, y - 31.5);
            const double coverage = std::fmin(std::fmax(std::fmin(r - 12.0, 28.0 - r) + 0.5, 0.0), 1.0);
            glyph[size_t(y * side + x)] = static_cast<unsigned char>(coverage * 255.0);
        }
    }
    for (auto _ : state) {
        unsigned char* map = engine::makeDistanceMap(glyph.data(), side, side);
        benchmark::DoNotOptimize(map);
        std::free(map);
    }
}

} // namespace

BENCHMARK(prepareLatin1)
    ->ArgNames({"px", "mode"})
    ->ArgsProduct({{14, 28, 56}, {Plain, Outline, DistanceField}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(makeDistanceMap64)->Unit(benchmark::kMicrosecond);
