// Cost of one scheduler pass over many per-frame updates, and of posting work to the main thread from other threads.
#include "engine/base/Scheduler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

struct Target
{
    float total = 0.0f;
    void update(float dt) { total += dt; }
};

// One pass with N update entries spread over the three priority lists.
void SchedulerPassWithUpdates(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    engine::Scheduler scheduler;
    std::vector<Target> targets(count);
    for (size_t i = 0; i < count; ++i) {
        scheduler.scheduleUpdate(&targets[i], static_cast<int>(i % 3) - 1, false);
    }
    for (auto _ : state) {
        scheduler.update(0.016f);
    }
    benchmark::DoNotOptimize(targets.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(SchedulerPassWithUpdates)->Arg(1000)->Arg(10000);

// Reference for the pass: the same callbacks called straight from a vector, with no scheduling around them.
void DirectCallsReference(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    std::vector<Target> targets(count);
    std::vector<std::function<void(float)>> callbacks;
    for (auto& target : targets) {
        callbacks.emplace_back([&target](float dt) { target.update(dt); });
    }
    for (auto _ : state) {
        for (const auto& callback : callbacks) {
            callback(0.016f);
        }
    }
    benchmark::DoNotOptimize(targets.data());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(DirectCallsReference)->Arg(1000)->Arg(10000);

engine::Scheduler* s_postingScheduler = nullptr;

// Posting throughput; the one-thread run is the reference for the four-thread run.
void PostFunctionsFromThreads(benchmark::State& state)
{
    if (state.thread_index() == 0) {
        s_postingScheduler = new engine::Scheduler();
    }
    // The loop starts and ends with every thread at a barrier, so set-up and tear-down never overlap posting.
    // Thread 0 also plays the main thread and drains now and then, so the list stays the size a frame sees.
    int64_t posted = 0;
    for (auto _ : state) {
        s_postingScheduler->performFunctionInMainThread([] {});
        if (state.thread_index() == 0 && ++posted % 1024 == 0) {
            s_postingScheduler->update(0.0f);
        }
    }
    if (state.thread_index() == 0) {
        s_postingScheduler->removeAllFunctionsToBePerformedInMainThread();
        delete s_postingScheduler;
        s_postingScheduler = nullptr;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(PostFunctionsFromThreads)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
