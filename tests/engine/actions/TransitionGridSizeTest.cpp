// The tile transitions' grid in windows of every shape: each one runs to the incoming scene and gives events back.
#include "engine/actions/FadingTransitions.h"
#include "engine/base/EventDispatcher.h"

#include "GridStage.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

using engine::Scene;
using engine::TransitionScene;
using testsupport::RecordingScene;

namespace {

// A fade whose class yields no tile effect.
class FadeWithoutEffect : public engine::TransitionFadeTR
{
public:
    static FadeWithoutEffect* create(float t, Scene* scene)
    {
        auto* transition = new (std::nothrow) FadeWithoutEffect();
        transition->initWithDuration(t, scene);
        transition->autorelease();
        return transition;
    }
    engine::ActionInterval* actionWithSize(const engine::Size&) override { return nullptr; }
};

class TransitionGridSize : public gridtest::GridStage
{
protected:
    // Replaces a running scene by the transition that make gives and runs frames of 0.1 s until the incoming scene
    // runs, at most frames of them; the incoming scene, or null when the transition was not made.
    RecordingScene* transit(const std::function<TransitionScene*(Scene*)>& make, int frames)
    {
        runScene("out")->retain();
        outgoing = director->getRunningScene();
        RecordingScene* in = RecordingScene::create("in", &journal);
        TransitionScene* transition = make(in);
        if (transition == nullptr) {
            return nullptr;
        }
        director->replaceScene(transition);
        for (int frame = 0; frame < frames && director->getRunningScene() != in; ++frame) {
            director->mainLoop(0.1f);
            if (frame == 1) {
                // One frame in the effect has made its grid.
                gridVertexBytes = lastBuffer(engine::backend::BufferType::VERTEX) != nullptr
                                      ? lastBuffer(engine::backend::BufferType::VERTEX)->contents.size()
                                      : 0;
            }
        }
        return in;
    }

    void TearDown() override
    {
        if (outgoing != nullptr) {
            outgoing->release();
        }
        GridStage::TearDown();
    }

    Scene* outgoing = nullptr;
    size_t gridVertexBytes = 0;
};

TEST_F(TransitionGridSize, TileTransitionsInAWindowNarrowerThanOneToTwelveRunThroughOneColumn)
{
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
    };
    const Case cases[] = {
        {"turn off tiles", [](Scene* s) { return engine::TransitionTurnOffTiles::create(0.4f, s); }},
        {"fade towards the top right", [](Scene* s) { return engine::TransitionFadeTR::create(0.4f, s); }},
        {"fade towards the bottom left", [](Scene* s) { return engine::TransitionFadeBL::create(0.4f, s); }},
        {"fade up", [](Scene* s) { return engine::TransitionFadeUp::create(0.4f, s); }},
        {"fade down", [](Scene* s) { return engine::TransitionFadeDown::create(0.4f, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (outgoing != nullptr) {
            outgoing->release();
            outgoing = nullptr;
        }
        // 50 / 700 × 12 columns is less than one.
        restage(engine::Size(50.0f, 700.0f));
        RecordingScene* in = transit(c.make, 10);
        ASSERT_NE(nullptr, in);
        EXPECT_EQ(in, director->getRunningScene());
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
        EXPECT_TRUE(in->isVisible());
        // One column of twelve tiles, four vertices of 20 bytes each.
        EXPECT_EQ(1u * 12u * 4u * 20u, gridVertexBytes);
    }
}

TEST_F(TransitionGridSize, ATileTransitionWithoutItsEffectFinishesAtOnceWithALogLine)
{
    ::testing::internal::CaptureStdout();
    RecordingScene* in = transit([](Scene* s) { return FadeWithoutEffect::create(1.0f, s); }, 3);
    EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("no tile effect"));
    ASSERT_NE(nullptr, in);
    // finish ran in the transition's entry; the hand-over follows two frames later, far sooner than the second the
    // effect would have taken.
    EXPECT_EQ(in, director->getRunningScene());
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

} // namespace
