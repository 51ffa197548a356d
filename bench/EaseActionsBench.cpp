// What an ease adds to a moving node's frame: 1,000 nodes each stepping an eased MoveBy, against the same nodes
// stepping a plain MoveBy in the same run, reported as the ratio of the two times per step.
#include "engine/actions/EaseActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Node.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {

constexpr int kNodeCount = 1000;
constexpr float kFrame = 1.0f / 60.0f;
// Ten seconds of frames: the moves are started again as they end, so the curves are measured across their range.
constexpr float kDuration = 10.0f;

using Wrap = std::function<engine::ActionInterval*(engine::ActionInterval*)>;

// Nodes that each run one started action, stepped by hand.
struct Movers
{
    explicit Movers(const Wrap& wrap)
    {
        for (int n = 0; n < kNodeCount; ++n) {
            engine::Node* node = engine::Node::create();
            node->retain();
            nodes.push_back(node);
            engine::ActionInterval* move = engine::MoveBy::create(kDuration, engine::Vec2(100.0f, 50.0f));
            engine::ActionInterval* action = wrap ? wrap(move) : move;
            action->retain();
            action->startWithTarget(node);
            actions.push_back(action);
        }
    }
    ~Movers()
    {
        for (engine::ActionInterval* action : actions) {
            action->release();
        }
        for (engine::Node* node : nodes) {
            node->release();
        }
    }

    // Seconds for one pass.
    double pass()
    {
        const auto start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < actions.size(); ++i) {
            actions[i]->step(kFrame);
            if (actions[i]->isDone()) {
                actions[i]->startWithTarget(nodes[i]);
            }
        }
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<engine::Node*> nodes;
    std::vector<engine::ActionInterval*> actions;
};

// Plain and eased passes alternate, so both see the same machine state; the reported time is the pair's.
void easedAgainstPlain(benchmark::State& state, const Wrap& wrap)
{
    engine::Director::getInstance();
    engine::AutoreleasePool pool;
    Movers plain(nullptr);
    Movers eased(wrap);
    pool.clear();
    double plainSeconds = 0.0;
    double easedSeconds = 0.0;
    for (auto _ : state) {
        plainSeconds += plain.pass();
        easedSeconds += eased.pass();
    }
    const double steps = static_cast<double>(state.iterations()) * kNodeCount;
    state.counters["plain_ns_per_step"] = plainSeconds * 1e9 / steps;
    state.counters["eased_ns_per_step"] = easedSeconds * 1e9 / steps;
    state.counters["eased_over_plain"] = easedSeconds / plainSeconds;
}

template <class Ease> engine::ActionInterval* wrapPlain(engine::ActionInterval* inner)
{
    return Ease::create(inner);
}

template <class Ease> Wrap wrapWith(float parameter)
{
    return [parameter](engine::ActionInterval* inner) { return Ease::create(inner, parameter); };
}

engine::ActionInterval* wrapBezier(engine::ActionInterval* inner)
{
    engine::EaseBezierAction* ease = engine::EaseBezierAction::create(inner);
    ease->setBezierParameters(0.0f, 0.2f, 0.8f, 1.0f);
    return ease;
}

// The scene transitions' eases first, then one of each kind of curve: polynomial, trigonometric, exponential with
// a sine, and the Bézier blend.
BENCHMARK_CAPTURE(easedAgainstPlain, EaseOut_rate2, wrapWith<engine::EaseOut>(2.0f));
BENCHMARK_CAPTURE(easedAgainstPlain, EaseInOut_rate2, wrapWith<engine::EaseInOut>(2.0f));
BENCHMARK_CAPTURE(easedAgainstPlain, EaseCubicActionInOut, Wrap(wrapPlain<engine::EaseCubicActionInOut>));
BENCHMARK_CAPTURE(easedAgainstPlain, EaseSineInOut, Wrap(wrapPlain<engine::EaseSineInOut>));
BENCHMARK_CAPTURE(easedAgainstPlain, EaseElasticOut, wrapWith<engine::EaseElasticOut>(0.3f));
BENCHMARK_CAPTURE(easedAgainstPlain, EaseBezierAction, Wrap(wrapBezier));

} // namespace
