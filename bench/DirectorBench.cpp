// The fixed cost of one director frame step: the announcements, the scheduler pass with the action manager, the
// renderer's frame calls, the scene's render through the view and the drain of the autorelease pool. No GPU backend
// is installed, so the renderer draws nothing and only the director's own work is measured.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"

#include "tests/support/FakeGLView.h"
#include "tests/support/RecordingScene.h"

#include <benchmark/benchmark.h>

namespace {

class Scrap : public engine::Ref
{
};

// A director with nothing attached: no view, so its announcements find the event dispatcher switched off.
void BM_FrameStepWithoutView(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    engine::Director* director = engine::Director::getInstance();
    for (auto _ : state) {
        director->mainLoop();
    }
    director->end();
    director->mainLoop();
}
BENCHMARK(BM_FrameStepWithoutView);

// A window view and an empty running scene; the argument is the number of objects made, autoreleased and drained
// per frame.
void BM_FrameStepEmptyScene(benchmark::State& state)
{
    engine::AutoreleasePool pool;
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(testsupport::FakeGLView::create(nullptr));
    director->runWithScene(testsupport::RecordingScene::create("scene", nullptr));
    director->mainLoop();
    const int64_t autoreleased = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < autoreleased; ++i) {
            (new Scrap())->autorelease();
        }
        director->mainLoop();
    }
    director->end();
    director->mainLoop();
}
BENCHMARK(BM_FrameStepEmptyScene)->Arg(0)->Arg(150);

} // namespace
