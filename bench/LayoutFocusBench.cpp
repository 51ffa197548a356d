// Cost of one focus search entering a nesting of layouts from its outermost one, at depths 100 and 300: every level
// holds a widget that takes no focus and the next level, the deepest a button, so focus travels all the way down.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Widget.h"

#include <benchmark/benchmark.h>

namespace {

using engine::Size;
using engine::Vec2;
using engine::ui::Layout;
using engine::ui::Widget;

Widget* makeWidget(int level, bool focusable)
{
    Widget* widget = Widget::create();
    widget->ignoreContentAdaptWithSize(false);
    widget->setContentSize(Size(20.0f + static_cast<float>(level % 7), 10.0f + static_cast<float>(level % 5)));
    widget->setPosition(Vec2(static_cast<float>(level % 11), static_cast<float>(level % 13)));
    widget->setFocusEnabled(focusable);
    return widget;
}

void FocusSearchIntoNesting(benchmark::State& state)
{
    engine::Director::getInstance();
    engine::AutoreleasePool pool;
    const int depth = static_cast<int>(state.range(0));
    Layout* root = nullptr;
    Layout* parent = nullptr;
    for (int level = 0; level < depth; ++level) {
        Layout* layout = Layout::create();
        layout->setLayoutType(level % 2 == 0 ? Layout::Type::VERTICAL : Layout::Type::HORIZONTAL);
        layout->setContentSize(Size(300.0f, 200.0f));
        layout->setPosition(Vec2(1.0f, 2.0f));
        layout->setFocusEnabled(true);
        layout->addChild(makeWidget(level, false));
        if (parent == nullptr) {
            root = layout;
            root->retain();
        } else {
            parent->addChild(layout);
        }
        parent = layout;
    }
    Widget* button = makeWidget(depth, true);
    parent->addChild(button);
    pool.clear();

    for (auto _ : state) {
        // Focus back on the outermost layout (one focus hand-over), then the search that takes it to the button.
        root->setFocused(true);
        Widget* got = root->findNextFocusedWidget(Widget::FocusDirection::DOWN, root);
        if (got != button) {
            state.SkipWithError("the search did not reach the button");
            break;
        }
        button->setFocused(false);
    }
    root->release();
}
BENCHMARK(FocusSearchIntoNesting)->Arg(100)->Arg(300)->ArgName("depth")->Unit(benchmark::kMillisecond);

} // namespace
