// Cost of visiting a tree of 10k nodes, standing still and with every leaf moving, and of a name search over it.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Node.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <regex>
#include <string>

namespace {

constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 99;

// 1 root, 100 groups of 99 leaves: 10,000 nodes.
struct Tree
{
    Tree()
    {
        root = engine::Node::create();
        root->retain();
        for (int g = 0; g < kGroups; ++g) {
            engine::Node* group = engine::Node::create();
            group->setName("group" + std::to_string(g));
            group->setPosition(engine::Vec2(static_cast<float>(g), 0.0f));
            root->addChild(group, g % 3 - 1);
            for (int l = 0; l < kLeavesPerGroup; ++l) {
                engine::Node* leaf = engine::Node::create();
                leaf->setName("leaf" + std::to_string(g * kLeavesPerGroup + l));
                leaf->setContentSize(engine::Size(10.0f, 10.0f));
                leaf->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
                group->addChild(leaf, l % 5 - 2);
            }
        }
        pool.clear();
        root->visit(nullptr, engine::Mat4::IDENTITY, 0);
    }
    ~Tree() { root->release(); }

    engine::AutoreleasePool pool;
    engine::Node* root = nullptr;
};

void SceneVisitStatic(benchmark::State& state)
{
    engine::Director::getInstance();
    Tree tree;
    for (auto _ : state) {
        tree.root->visit(nullptr, engine::Mat4::IDENTITY, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(SceneVisitStatic);

// Every leaf moves each frame, so every leaf rebuilds its local transform and model-view.
void SceneVisitMoving(benchmark::State& state)
{
    engine::Director::getInstance();
    Tree tree;
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        for (engine::Node* group : tree.root->getChildren()) {
            for (engine::Node* leaf : group->getChildren()) {
                leaf->setPosition(step, step * 0.5f);
                leaf->setRotation(step);
            }
        }
        tree.root->visit(nullptr, engine::Mat4::IDENTITY, 0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(SceneVisitMoving);

// A recursive name search for one leaf, as enumerateChildren runs it: each pattern part compiled once.
void NameSearchCompiledOnce(benchmark::State& state)
{
    engine::Director::getInstance();
    Tree tree;
    int found = 0;
    for (auto _ : state) {
        tree.root->enumerateChildren("//leaf77.7", [&](engine::Node*) {
            ++found;
            return false;
        });
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(NameSearchCompiledOnce);

// Reference: the same walk compiling the expression anew for every child visited.
void NameSearchCompiledPerChildReference(benchmark::State& state)
{
    engine::Director::getInstance();
    Tree tree;
    int found = 0;
    std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
        for (engine::Node* child : node->getChildren()) {
            if (std::regex_match(child->getName(), std::regex("leaf77.7"))) {
                ++found;
            }
        }
        for (engine::Node* child : node->getChildren()) {
            walk(child);
        }
    };
    for (auto _ : state) {
        walk(tree.root);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
}
BENCHMARK(NameSearchCompiledPerChildReference);

} // namespace
