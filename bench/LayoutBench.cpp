// Cost of one placement pass of 100-child vertical, horizontal and relative layouts, and of refreshing the layout
// components of a 500-node subtree.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/scene/Node.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutComponent.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::LayoutComponent;
using engine::ui::LinearLayoutParameter;
using engine::ui::RelativeLayoutParameter;
using engine::ui::Widget;

constexpr int kChildren = 100;

engine::ui::Widget* makeChild(int i)
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(10.0f + static_cast<float>(i % 7), 8.0f + static_cast<float>(i % 5)));
    return widget;
}

// One pass per iteration: the layout is marked dirty and placed again; the pass's manager goes with the pool.
void runPasses(benchmark::State& state, Layout* layout, engine::AutoreleasePool& pool)
{
    for (auto _ : state) {
        layout->forceDoLayout();
        pool.clear();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kChildren);
}

void LinearLayoutPass(benchmark::State& state)
{
    engine::Director::getInstance();
    engine::AutoreleasePool pool;
    const auto type = static_cast<Layout::Type>(state.range(0));
    Layout* layout = Layout::create();
    layout->retain();
    layout->setContentSize(Size(2000.0f, 2000.0f));
    layout->setLayoutType(type);
    for (int i = 0; i < kChildren; ++i) {
        Widget* child = makeChild(i);
        auto* parameter = LinearLayoutParameter::create();
        parameter->setGravity(static_cast<LinearLayoutParameter::LinearGravity>(i % 7));
        parameter->setMargin(engine::ui::Margin(1.0f, 2.0f, 3.0f, 4.0f));
        child->setLayoutParameter(parameter);
        layout->addChild(child);
    }
    pool.clear();
    runPasses(state, layout, pool);
    layout->release();
}
BENCHMARK(LinearLayoutPass)->Arg(static_cast<int>(Layout::Type::VERTICAL))->ArgName("vertical");
BENCHMARK(LinearLayoutPass)->Arg(static_cast<int>(Layout::Type::HORIZONTAL))->ArgName("horizontal");

// A chain of 100 widgets, each to the right of the one before. In dependency order the chain resolves in the first
// pass; listed backwards, one link resolves per pass (the quadratic worst case).
void RelativeLayoutPass(benchmark::State& state)
{
    engine::Director::getInstance();
    engine::AutoreleasePool pool;
    const bool backwards = state.range(0) != 0;
    Layout* layout = Layout::create();
    layout->retain();
    layout->setContentSize(Size(2000.0f, 2000.0f));
    layout->setLayoutType(Layout::Type::RELATIVE);
    for (int n = 0; n < kChildren; ++n) {
        const int i = backwards ? kChildren - 1 - n : n;
        Widget* child = makeChild(i);
        auto* parameter = RelativeLayoutParameter::create();
        parameter->setRelativeName("w" + std::to_string(i));
        if (i == 0) {
            parameter->setAlign(RelativeLayoutParameter::RelativeAlign::PARENT_LEFT_BOTTOM);
        } else {
            parameter->setAlign(RelativeLayoutParameter::RelativeAlign::LOCATION_RIGHT_OF_CENTER);
            parameter->setRelativeToWidgetName("w" + std::to_string(i - 1));
        }
        child->setLayoutParameter(parameter);
        layout->addChild(child);
    }
    pool.clear();
    runPasses(state, layout, pool);
    layout->release();
}
BENCHMARK(RelativeLayoutPass)->Arg(0)->ArgName("backwards");
BENCHMARK(RelativeLayoutPass)->Arg(1)->ArgName("backwards");

// 1 root, 20 groups of 24 leaves (plus the groups themselves: 500 nodes below the root), every one with a layout
// component keeping a fraction of its parent's width and a right edge.
void RefreshLayoutSubtree(benchmark::State& state)
{
    engine::Director::getInstance();
    engine::AutoreleasePool pool;
    engine::Node* parent = engine::Node::create();
    parent->retain();
    parent->setContentSize(Size(1000.0f, 800.0f));
    engine::Node* root = engine::Node::create();
    parent->addChild(root);
    auto bind = [](engine::Node* node, float fraction) {
        LayoutComponent* component = LayoutComponent::bindLayoutComponent(node);
        component->setPercentWidthEnabled(true);
        component->setPercentWidth(fraction);
        component->setHorizontalEdge(LayoutComponent::HorizontalEdge::Right);
        component->setVerticalEdge(LayoutComponent::VerticalEdge::Center);
        component->setPositionPercentY(0.5f);
        return component;
    };
    LayoutComponent* rootComponent = bind(root, 0.9f);
    int nodes = 0;
    for (int g = 0; g < 20; ++g) {
        engine::Node* group = engine::Node::create();
        group->setContentSize(Size(100.0f, 100.0f));
        root->addChild(group);
        bind(group, 0.5f);
        ++nodes;
        for (int l = 0; l < 24; ++l) {
            engine::Node* leaf = engine::Node::create();
            leaf->setContentSize(Size(10.0f, 10.0f));
            group->addChild(leaf);
            bind(leaf, 0.1f);
            ++nodes;
        }
    }
    pool.clear();
    float width = 1000.0f;
    for (auto _ : state) {
        width = width == 1000.0f ? 1200.0f : 1000.0f;
        parent->setContentSize(Size(width, 800.0f));
        rootComponent->refreshLayout();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * nodes);
    state.counters["nodes"] = nodes;
    parent->release();
}
BENCHMARK(RefreshLayoutSubtree);

} // namespace
