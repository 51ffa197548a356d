// Automatic polygon costs for a 512 × 512 picture of a wavy blob with a notch, stage by stage: Trace (marching
// squares over the whole picture), Reduce (Ramer–Douglas–Peucker, epsilon 2), Expand (Clipper offset and cut),
// Triangulate (ear clipping, Delaunay flips and vertex de-duplication) and the whole GenerateTriangles without
// the file load. TriangulateOutline/n: the triangulation alone on star-shaped outlines of n points, to show how it
// grows with the point count. Counters give the points each stage hands on.
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/scene/AutoPolygon.h"

#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::AutoPolygon;
using engine::Rect;
using engine::Vec2;

constexpr int kSide = 512;

struct Stage
{
    Stage()
    {
        std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4, 255);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const double dx = x + 0.5 - 256.0;
                const double dy = y + 0.5 - 256.0;
                const double angle = std::atan2(dy, dx);
                const double radius = 180.0 + 40.0 * std::sin(7.0 * angle) + 12.0 * std::cos(23.0 * angle);
                const bool notch = x > 300 && y > 240 && y < 272;
                pixels[(size_t(y) * kSide + x) * 4 + 3] = std::hypot(dx, dy) <= radius && !notch ? 255 : 0;
            }
        }
        path = home.path() + "/blob.png";
        auto* image = new engine::Image();
        image->initWithRawData(pixels.data(), int64_t(pixels.size()), kSide, kSide, 8, false);
        image->saveToFile(path, false);
        image->release();
        generator = std::make_unique<AutoPolygon>(path);
        traced = generator->trace(whole, 0.0f);
        reduced = generator->reduce(traced, whole, 2.0f);
        expanded = generator->expand(reduced, whole, 2.0f);
    }

    qelt::test::TempHome home;
    std::string path;
    const Rect whole{0, 0, float(kSide), float(kSide)};
    std::unique_ptr<AutoPolygon> generator;
    std::vector<Vec2> traced;
    std::vector<Vec2> reduced;
    std::vector<Vec2> expanded;
};

Stage& stage()
{
    engine::Director::getInstance();
    static Stage instance;
    return instance;
}

void Trace(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.generator->trace(s.whole, 0.0f));
    }
    state.counters["points"] = double(s.traced.size());
}
BENCHMARK(Trace)->Unit(benchmark::kMillisecond);

void Reduce(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.generator->reduce(s.traced, s.whole, 2.0f));
    }
    state.counters["points"] = double(s.reduced.size());
}
BENCHMARK(Reduce)->Unit(benchmark::kMillisecond);

void Expand(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.generator->expand(s.reduced, s.whole, 2.0f));
    }
    state.counters["points"] = double(s.expanded.size());
}
BENCHMARK(Expand)->Unit(benchmark::kMillisecond);

void Triangulate(benchmark::State& state)
{
    Stage& s = stage();
    unsigned int triangles = 0;
    for (auto _ : state) {
        engine::TrianglesCommand::Triangles mesh = s.generator->triangulate(s.expanded);
        triangles = mesh.indexCount / 3;
        delete[] mesh.verts;
        delete[] mesh.indices;
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(Triangulate)->Unit(benchmark::kMillisecond);

void GenerateTriangles(benchmark::State& state)
{
    Stage& s = stage();
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.generator->generateTriangles(Rect::ZERO, 2.0f, 0.0f));
    }
}
BENCHMARK(GenerateTriangles)->Unit(benchmark::kMillisecond);

void TriangulateOutline(benchmark::State& state)
{
    Stage& s = stage();
    const auto count = int(state.range(0));
    // Radii wander so that the outline is far from convex; points lie on Clipper's 0.1-point grid.
    std::vector<Vec2> outline;
    for (int i = 0; i < count; ++i) {
        const double angle = 2.0 * M_PI * i / count;
        const double radius = 2000.0 + 600.0 * std::sin(13.0 * angle) + 300.0 * std::sin(i * 1.7);
        outline.emplace_back(float(std::round(radius * std::cos(angle) * 10.0) / 10.0),
                             float(std::round(radius * std::sin(angle) * 10.0) / 10.0));
    }
    for (auto _ : state) {
        engine::TrianglesCommand::Triangles mesh = s.generator->triangulate(outline);
        delete[] mesh.verts;
        delete[] mesh.indices;
    }
    state.SetComplexityN(count);
}
BENCHMARK(TriangulateOutline)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
