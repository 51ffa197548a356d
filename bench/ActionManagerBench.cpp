// Cost of one action-manager update per action step, for 1k and 10k nodes with 4 actions each, standing and with a
// tenth of the nodes changing an action every frame; and how many heap allocations a steady update makes.
#include "engine/actions/ActionManager.h"
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Node.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

// Counts the C heap calls the program makes while counting is on; everything else is glibc's own allocator.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
}

namespace {

std::atomic<bool> s_counting{false};
std::atomic<long> s_allocations{0};

void noteAllocation()
{
    if (s_counting.load(std::memory_order_relaxed)) {
        s_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

extern "C" void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc(pointer, size);
}

namespace {

constexpr int kActionsPerNode = 4;
constexpr float kFrame = 1.0f / 60.0f;

// The application's own chain, looped: a delay, a fade, a slide and a call.
engine::ActionInterval* chain(int phase, int* calls)
{
    const float delay = 0.05f * static_cast<float>(phase + 1);
    return engine::RepeatForever::create(engine::Sequence::create(
        engine::DelayTime::create(delay), engine::FadeTo::create(0.3f, static_cast<uint8_t>(64 * phase)),
        engine::MoveTo::create(0.3f, engine::Vec2(10.0f * static_cast<float>(phase), 5.0f)),
        engine::CallFunc::create([calls] { ++*calls; }), nullptr));
}

struct Stage
{
    explicit Stage(int nodeCount)
    {
        engine::Director::getInstance();
        manager = new engine::ActionManager();
        for (int n = 0; n < nodeCount; ++n) {
            engine::Node* node = engine::Node::create();
            node->retain();
            nodes.push_back(node);
            for (int a = 0; a < kActionsPerNode; ++a) {
                engine::Action* action = chain(a, &calls);
                action->retain();
                actions.push_back(action);
                manager->addAction(action, node, false);
            }
        }
        pool.clear();
        // Past the first ticks, so every list and table has its steady size.
        for (int frame = 0; frame < 3; ++frame) {
            manager->update(kFrame);
        }
    }
    ~Stage()
    {
        manager->release();
        for (engine::Action* action : actions) {
            action->release();
        }
        for (engine::Node* node : nodes) {
            node->release();
        }
    }

    engine::AutoreleasePool pool;
    engine::ActionManager* manager = nullptr;
    std::vector<engine::Node*> nodes;
    std::vector<engine::Action*> actions;
    int calls = 0;
};

void reportSteps(benchmark::State& state, int64_t stepsPerFrame)
{
    const int64_t steps = static_cast<int64_t>(state.iterations()) * stepsPerFrame;
    state.SetItemsProcessed(steps);
    // Shown as seconds per step with an SI prefix (n for nanoseconds).
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every action of every node stepped once per frame.
void ActionManagerUpdate(benchmark::State& state)
{
    const auto nodeCount = static_cast<int>(state.range(0));
    Stage stage(nodeCount);
    s_allocations = 0;
    s_counting = true;
    for (auto _ : state) {
        stage.manager->update(kFrame);
    }
    s_counting = false;
    reportSteps(state, int64_t{nodeCount} * kActionsPerNode);
    state.counters["allocs_per_update"] =
        static_cast<double>(s_allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(ActionManagerUpdate)->Arg(1000)->Arg(10000);

// As above, while a tenth of the nodes each frame stop one action and run it again (it moves to the end of its
// node's list and starts afresh): the removal and add paths of the manager in the frame's work.
void ActionManagerUpdateWithChurn(benchmark::State& state)
{
    const auto nodeCount = static_cast<int>(state.range(0));
    Stage stage(nodeCount);
    const int churned = nodeCount / 10;
    int next = 0;
    s_allocations = 0;
    s_counting = true;
    for (auto _ : state) {
        for (int i = 0; i < churned; ++i) {
            const int n = next;
            next = (next + 1) % nodeCount;
            engine::Action* action = stage.actions[static_cast<size_t>(n * kActionsPerNode + n % kActionsPerNode)];
            stage.manager->removeAction(action);
            stage.manager->addAction(action, stage.nodes[static_cast<size_t>(n)], false);
        }
        stage.manager->update(kFrame);
    }
    s_counting = false;
    reportSteps(state, int64_t{nodeCount} * kActionsPerNode);
    state.counters["allocs_per_update"] =
        static_cast<double>(s_allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(ActionManagerUpdateWithChurn)->Arg(1000)->Arg(10000);

// Reference: the same actions stepped straight from a vector, with no manager around them.
void DirectStepsReference(benchmark::State& state)
{
    const auto nodeCount = static_cast<int>(state.range(0));
    Stage stage(nodeCount);
    for (auto _ : state) {
        for (engine::Action* action : stage.actions) {
            action->step(kFrame);
        }
    }
    reportSteps(state, int64_t{nodeCount} * kActionsPerNode);
}
BENCHMARK(DirectStepsReference)->Arg(1000)->Arg(10000);

} // namespace
