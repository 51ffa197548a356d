// A list view of 10,000 items: the cost of laying all of them out, and of the halving closest-item search measured
// against a linear scan over the same items and targets in the same run (the ratio linear / halving).
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::ListView;
using engine::ui::Widget;

// Shared by both benchmarks; with items 20 tall and a 2-unit margin, the inner container is far
// taller than the 400-unit view.
constexpr int kItems = 10000;
constexpr int kTargets = 64;
// Passed with every target to getClosestItemToPosition; the linear scan measures to each item's
// middle.
const Vec2 kCentre(0.5f, 0.5f);

// Returns a retained list that the caller must release; clearing the pool after layout frees the
// objects autoreleased during setup before any timing starts.
ListView* makeList(engine::AutoreleasePool& pool)
{
    engine::Director::getInstance();
    ListView* list = ListView::create();
    list->retain();
    list->setContentSize(Size(200.0f, 400.0f));
    list->setItemsMargin(2.0f);
    list->setPadding(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 0; i < kItems; ++i) { // evenly spaced, as the halving search assumes
        Widget* item = Widget::create();
        item->ignoreContentAdaptWithSize(false);
        item->setContentSize(Size(180.0f, 20.0f));
        list->pushBackCustomItem(item);
    }
    list->doLayout();
    pool.clear();
    return list;
}

std::vector<Vec2> targets(ListView* list)
{
    std::vector<Vec2> result;
    const float height = list->getInnerContainerSize().height;
    for (int i = 0; i < kTargets; ++i) {
        // Target i sits in the middle of one of 64 equal bands of the inner height: i = 0 at
        // height/128, i = 63 at height·127/128, all at x = 100.
        result.emplace_back(100.0f, height * (static_cast<float>(i) + 0.5f) / kTargets);
    }
    return result;
}

// Because the comparison is strict, a tie keeps the earlier item; an empty list yields null.
Widget* linearScan(ListView* list, const Vec2& target)
{
    Widget* nearest = nullptr;
    float best = 0.0f;
    for (Widget* item : list->getItems()) {
        const Size& size = item->getContentSize();
        const Vec2 anchor(item->getLeftBoundary() + 0.5f * size.width, item->getBottomBoundary() + 0.5f * size.height);
        const float d = (target - anchor).length();
        if (nearest == nullptr || d < best) {
            nearest = item;
            best = d;
        }
    }
    return nearest;
}

void ListViewLayout(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    ListView* list = makeList(pool);
    for (auto _ : state) {
        // The request comes first so that each doLayout lays out again instead of finding nothing
        // to do.
        list->requestDoLayout();
        list->doLayout();
        pool.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    list->release();
}
BENCHMARK(ListViewLayout)->Unit(benchmark::kMillisecond);

template <class Search> double nanosecondsPerSearch(const std::vector<Vec2>& points, int rounds, Search search)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (const Vec2& p : points) {
            benchmark::DoNotOptimize(search(p));
        }
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    // The result is the mean per call over rounds × points calls; for example, 2 rounds over 64
    // targets divide the elapsed time by 128.
    return elapsed.count() / (static_cast<double>(rounds) * static_cast<double>(points.size()));
}

void ClosestItemSearch(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    ListView* list = makeList(pool);
    const std::vector<Vec2> points = targets(list);
    for (auto _ : state) {
        for (const Vec2& p : points) {
            benchmark::DoNotOptimize(list->getClosestItemToPosition(p, kCentre));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTargets);

    // The reference: the same targets by a linear scan, both timed here the same way.
    bool same = true;
    for (const Vec2& p : points) {
        // Checked outside the timed loop; any disagreement marks the run with an error after the
        // counters are set.
        same = same && linearScan(list, p) == list->getClosestItemToPosition(p, kCentre);
    }
    const double halving =
        nanosecondsPerSearch(points, 200, [list](const Vec2& p) { return list->getClosestItemToPosition(p, kCentre); });
    // Two rounds instead of 200 because each linear call visits all 10,000 items; the per-call
    // means stay comparable.
    const double linear = nanosecondsPerSearch(points, 2, [list](const Vec2& p) { return linearScan(list, p); });
    state.counters["halving_ns"] = halving;
    state.counters["linear_ns"] = linear;
    // For example, 500 ns halving against 50,000 ns linear gives 100.
    state.counters["linear_over_halving"] = linear / halving;
    if (!same) {
        state.SkipWithError("the halving search and the linear scan disagree");
    }
    list->release();
}
BENCHMARK(ClosestItemSearch);

} // namespace
