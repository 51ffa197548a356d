// The two costs of event dispatch on the frame path: a touch-move through a screen of widget listeners, and the
// re-sort of node listeners after one node of a large tree changed its order (with the same dispatch without a
// re-sort as the reference).
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include "tests/support/DirectorScope.h"
#include "tests/support/StageSceneGraph.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using testsupport::StageScene;
using testsupport::StageSceneGraph;
using testsupport::StageNode;

namespace {

// A running scene with an enabled dispatcher; members go in reverse, the nodes before the dispatcher.
struct Stage
{
    Stage()
    {
        dispatcher.setEnabled(true);
        graph.runScene(&scene);
    }

    testsupport::DirectorScope director;
    StageSceneGraph graph;
    engine::EventDispatcher dispatcher;
    // Drained before the dispatcher goes: the nodes remove their listeners from it as they are destroyed.
    engine::AutoreleasePool pool;
    StageScene scene{&dispatcher};
};

// Every widget registers a swallowing one-by-one listener bound to its node. The touch is claimed by the bottom-most
// widget, which is asked last, so each move walks all of them.
void BM_TouchMoveThroughWidgetListeners(benchmark::State& state)
{
    const int widgets = static_cast<int>(state.range(0));
    Stage stage;
    StageNode* layer = stage.scene.addChild("layer");
    int moves = 0;
    for (int i = 0; i < widgets; ++i) {
        StageNode* widget = layer->addChild("widget" + std::to_string(i));
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [i](engine::Touch*, engine::Event*) { return i == 0; };
        listener->onTouchMoved = [&moves](engine::Touch*, engine::Event*) { ++moves; };
        stage.dispatcher.addEventListenerWithSceneGraphPriority(listener, widget->node());
    }

    engine::Touch touch;
    touch.setTouchInfo(0, 100.0f, 100.0f);
    engine::EventTouch began;
    began.setEventCode(engine::EventTouch::EventCode::BEGAN);
    began.setTouches({&touch});
    stage.dispatcher.dispatchEvent(&began);

    float x = 100.0f;
    for (auto _ : state) {
        x += 1.0f;
        touch.setTouchInfo(0, x, 100.0f);
        engine::EventTouch moved;
        moved.setEventCode(engine::EventTouch::EventCode::MOVED);
        moved.setTouches({&touch});
        stage.dispatcher.dispatchEvent(&moved);
    }
    if (moves != static_cast<int>(state.iterations())) {
        state.SkipWithError("the claiming widget missed moves");
    }
    state.SetItemsProcessed(state.iterations() * widgets);
}
BENCHMARK(BM_TouchMoveThroughWidgetListeners)->Arg(200);

// A tree of the given size, four children per node, breadth first; every 25th node carries a keyboard listener.
struct ListenedTree
{
    ListenedTree(Stage& stage, int size)
    {
        std::vector<StageNode*> nodes{&stage.scene};
        for (size_t parent = 0; static_cast<int>(nodes.size()) < size; ++parent) {
            for (int child = 0; child < 4 && static_cast<int>(nodes.size()) < size; ++child) {
                nodes.push_back(nodes[parent]->addChild("n", child - 1));
            }
        }
        for (size_t i = 1; i < nodes.size(); i += 25) {
            auto* listener = engine::EventListenerKeyboard::create();
            listener->onKeyPressed = [](engine::EventKeyboard::KeyCode, engine::Event*) {};
            stage.dispatcher.addEventListenerWithSceneGraphPriority(listener, nodes[i]->node());
            ++listeners;
            listened = nodes[i];
        }
    }

    // The last node with a listener: a leaf of the deepest level.
    StageNode* listened = nullptr;
    int listeners = 0;
};

void dispatchKey(engine::EventDispatcher& dispatcher)
{
    engine::EventKeyboard event(engine::EventKeyboard::KeyCode::KEY_A, true);
    dispatcher.dispatchEvent(&event);
}

// A leaf with a listener changes its local z order before each dispatch, which flags it and makes the dispatch number
// the whole running scene again.
void BM_ResortAfterDirtyNode(benchmark::State& state)
{
    Stage stage;
    ListenedTree tree(stage, static_cast<int>(state.range(0)));
    dispatchKey(stage.dispatcher);
    dispatchKey(stage.dispatcher);

    int localZ = 0;
    for (auto _ : state) {
        localZ ^= 1;
        tree.listened->setLocalZOrder(localZ);
        dispatchKey(stage.dispatcher);
    }
    state.counters["listeners"] = tree.listeners;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ResortAfterDirtyNode)->Arg(5000);

// The reference: the same dispatch with nothing flagged.
void BM_DispatchWithoutResort(benchmark::State& state)
{
    Stage stage;
    ListenedTree tree(stage, static_cast<int>(state.range(0)));
    dispatchKey(stage.dispatcher);
    dispatchKey(stage.dispatcher);

    for (auto _ : state) {
        dispatchKey(stage.dispatcher);
    }
    state.counters["listeners"] = tree.listeners;
}
BENCHMARK(BM_DispatchWithoutResort)->Arg(5000);

} // namespace
