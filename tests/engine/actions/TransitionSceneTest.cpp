#include "engine/actions/FadingTransitions.h"
#include "engine/actions/MovingTransitions.h"
#include "engine/actions/TransitionScene.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

#include "GridStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using engine::Scene;
using engine::TransitionScene;
using engine::Vec2;
using testsupport::RecordingScene;

namespace {

class Transitions : public gridtest::GridStage
{
protected:
    // The entries of the journal that name one of the scenes or an announcement.
    std::vector<std::string> sceneCalls() const
    {
        std::vector<std::string> calls;
        for (const std::string& entry : journal) {
            if ((entry.rfind("out.", 0) == 0 || entry.rfind("in.", 0) == 0 || entry.rfind("event:", 0) == 0 ||
                 entry == "probe") &&
                entry.find(".visit") == std::string::npos && entry.find(".step") == std::string::npos) {
                calls.push_back(entry);
            }
        }
        return calls;
    }

    size_t count(const std::string& entry) const { return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry)); }
};

TEST_F(Transitions, ScenesAreEnteredAndExitedOnceWithEventsOffWhileTheTransitionRuns)
{
    RecordingScene* out = runScene("out");
    // Kept past the transition, which lets it go at the hand-over.
    out->retain();
    // Scenes are drawn, to see which one the director draws at the hand-over.
    view->onRenderScene = [](Scene* scene, engine::Renderer* renderer) {
        scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
    };
    RecordingScene* in = RecordingScene::create("in", &journal);
    listenToAnnouncements();
    director->getEventDispatcher()->addCustomEventListener("probe",
                                                           [this](engine::EventCustom*) { journal.push_back("probe"); });
    TransitionScene* transition = engine::TransitionMoveInL::create(0.3f, in);
    ASSERT_NE(nullptr, transition);

    director->replaceScene(transition);
    director->mainLoop(0.1f);
    // The scene switch announces itself, then the transition's entry switches events off before the second note.
    EXPECT_THAT(sceneCalls(),
                ::testing::ElementsAre("event:director_before_update", "event:director_after_update",
                                       "event:director_before_draw", "event:director_before_set_next_scene",
                                       "out.onExitTransitionDidStart", "in.onEnter"));

    // While it runs nothing is delivered; the outgoing scene is neither exited nor cleaned up.
    int frames = 0;
    while (director->getRunningScene() == transition && frames < 20) {
        journal.clear();
        director->getEventDispatcher()->dispatchCustomEvent("probe");
        const bool outHidden = !out->isVisible();
        director->mainLoop(0.1f);
        ++frames;
        if (director->getRunningScene() == transition) {
            EXPECT_THAT(sceneCalls(), ::testing::IsEmpty()) << "frame " << frames;
        } else {
            // The hand-over frame: the scheduler's pass after finish replaced the transition by the incoming scene.
            EXPECT_TRUE(outHidden) << "finish had hidden the outgoing scene a frame before";
            // The director draws the incoming scene itself from this frame's scene switch on.
            EXPECT_EQ(1u, count("in.visit"));
            EXPECT_EQ(0u, count("out.visit"));
            EXPECT_THAT(sceneCalls(),
                        ::testing::ElementsAre("out.onExit", "in.onEnterTransitionDidFinish", "out.cleanup",
                                               "event:director_after_set_next_scene", "event:director_after_visit",
                                               "event:director_after_draw"));
        }
    }
    EXPECT_EQ(in, director->getRunningScene());
    // 0.3 s of moves in frames of 0.1 s (the first step counts no time), then the hand-over pass.
    EXPECT_EQ(5, frames);
    EXPECT_TRUE(out->isVisible()) << "visible again for whoever keeps it";
    EXPECT_TRUE(in->isVisible());
    EXPECT_TRUE(in->getPosition().equals(Vec2(0, 0)));
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());

    journal.clear();
    director->getEventDispatcher()->dispatchCustomEvent("probe");
    EXPECT_THAT(sceneCalls(), ::testing::ElementsAre("probe"));

    // Nothing more reaches either scene once the transition has gone: each was entered and exited exactly once.
    journal.clear();
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);
    for (const std::string& entry : sceneCalls()) {
        EXPECT_EQ(std::string::npos, entry.find("out.")) << entry;
        EXPECT_THAT(entry, ::testing::Not(::testing::AnyOf("in.onEnter", "in.onEnterTransitionDidFinish",
                                                           "in.onExit", "in.cleanup")));
    }
    out->release();
}

TEST_F(Transitions, APushedTransitionLeavesTheOutgoingSceneWithoutCleanup)
{
    RecordingScene* out = runScene("out");
    out->retain();
    RecordingScene* in = RecordingScene::create("in", &journal);
    director->pushScene(engine::TransitionFade::create(0.2f, in));
    for (int frame = 0; frame < 8; ++frame) {
        director->mainLoop(0.1f);
    }
    EXPECT_EQ(in, director->getRunningScene());
    EXPECT_EQ(1u, count("out.onExit"));
    EXPECT_EQ(0u, count("out.cleanup"));
    EXPECT_EQ(1u, count("in.onEnter"));
    out->release();
}

TEST_F(Transitions, EachFamilyRunsItsChainToTheIncomingScene)
{
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
    };
    const Case cases[] = {
        {"move in", [](Scene* s) { return engine::TransitionMoveInT::create(0.4f, s); }},
        {"slide in", [](Scene* s) { return engine::TransitionSlideInL::create(0.4f, s); }},
        {"fade", [](Scene* s) { return engine::TransitionFade::create(0.4f, s, engine::Color3B(255, 0, 0)); }},
        {"turn off tiles", [](Scene* s) { return engine::TransitionTurnOffTiles::create(0.4f, s); }},
        {"split columns", [](Scene* s) { return engine::TransitionSplitCols::create(0.4f, s); }},
        {"fade down", [](Scene* s) { return engine::TransitionFadeDown::create(0.4f, s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        RecordingScene* out = runScene("out");
        out->retain();
        RecordingScene* in = RecordingScene::create("in", &journal);
        TransitionScene* transition = c.make(in);
        ASSERT_NE(nullptr, transition);
        director->replaceScene(transition);
        director->mainLoop(0.1f);
        director->mainLoop(0.1f);
        EXPECT_EQ(transition, director->getRunningScene()) << "still running midway";
        for (int frame = 0; frame < 10 && director->getRunningScene() != in; ++frame) {
            director->mainLoop(0.1f);
        }
        EXPECT_EQ(in, director->getRunningScene());
        EXPECT_TRUE(in->isVisible());
        EXPECT_TRUE(in->getPosition().equals(Vec2(0, 0)));
        EXPECT_FLOAT_EQ(1.0f, in->getScale());
        EXPECT_TRUE(out->isVisible());
        EXPECT_TRUE(out->getPosition().equals(Vec2(0, 0)));
        EXPECT_EQ(1u, count("out.cleanup"));
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
        out->release();
    }
}

TEST_F(Transitions, TileTransitionsDrawTheOutgoingSceneThroughAnEighteenByTwelveGrid)
{
    runScene("out");
    RecordingScene* in = RecordingScene::create("in", &journal);
    auto* transition = engine::TransitionTurnOffTiles::create(1.0f, in);
    director->replaceScene(transition);
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);
    // The proxy is the transition's only grid node: find it through the buffers of a 18 × 12 tiled mesh.
    const testsupport::RecordingBuffer* vertices = lastBuffer(engine::backend::BufferType::VERTEX);
    ASSERT_NE(nullptr, vertices);
    EXPECT_EQ(18u * 12u * 4u * 20u, vertices->contents.size());
}

TEST_F(Transitions, CrossFadeFadesThePictureOfTheOutgoingSceneOverThatOfTheIncomingOne)
{
    RecordingScene* out = runScene("out");
    out->retain();
    RecordingScene* in = RecordingScene::create("in", &journal);
    auto* transition = engine::TransitionCrossFade::create(1.0f, in);
    ASSERT_NE(nullptr, transition);
    director->replaceScene(transition);
    director->mainLoop(0.1f);
    // Each scene is drawn once, into its picture, when the transition starts.
    EXPECT_EQ(1u, count("in.visit"));
    EXPECT_EQ(1u, count("out.visit"));

    engine::Node* layer = transition->getChildByTag(static_cast<int>(0xFADEFADEu));
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(2, layer->getLocalZOrder());
    ASSERT_EQ(2u, layer->getChildren().size());
    auto* inPicture = dynamic_cast<engine::RenderTexture*>(layer->getChildren().at(0));
    auto* outPicture = dynamic_cast<engine::RenderTexture*>(layer->getChildren().at(1));
    ASSERT_NE(nullptr, inPicture);
    ASSERT_NE(nullptr, outPicture);
    EXPECT_EQ(engine::BlendFunc::DISABLE, inPicture->getSprite()->getBlendFunc());
    EXPECT_EQ(engine::BlendFunc::ALPHA_PREMULTIPLIED, outPicture->getSprite()->getBlendFunc());
    EXPECT_TRUE(inPicture->getPosition().equals(Vec2(480, 320)));
    EXPECT_EQ(255, inPicture->getSprite()->getOpacity());

    // Half way the outgoing picture is half faded; neither scene is drawn any more.
    journal.clear();
    for (int frame = 0; frame < 6; ++frame) {
        director->mainLoop(0.1f);
    }
    EXPECT_NEAR(127, outPicture->getSprite()->getOpacity(), 1);
    EXPECT_EQ(0u, count("in.visit"));
    EXPECT_EQ(0u, count("out.visit"));

    for (int frame = 0; frame < 8 && director->getRunningScene() != in; ++frame) {
        director->mainLoop(0.1f);
    }
    EXPECT_EQ(in, director->getRunningScene());
    EXPECT_TRUE(in->isVisible());
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    out->release();
}

TEST_F(Transitions, ACrossFadeWithoutItsPicturesFinishesAtOnceAndTurnsEventsBackOn)
{
    struct Case
    {
        const char* name;
        int renderTargets;
    };
    // Each picture takes a colour and a depth-stencil texture.
    const Case cases[] = {
        {"no texture for the incoming picture", 0},
        {"no depth-stencil texture for the incoming picture", 1},
        {"no texture for the outgoing picture", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        RecordingScene* out = runScene("out");
        out->retain();
        RecordingScene* in = RecordingScene::create("in", &journal);
        auto* transition = engine::TransitionCrossFade::create(1.0f, in);
        ASSERT_NE(nullptr, transition);
        director->replaceScene(transition);
        device.renderTargetsLeft = c.renderTargets;
        ::testing::internal::CaptureStdout();
        director->mainLoop(0.1f);
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("TransitionCrossFade"));
        EXPECT_FALSE(director->getEventDispatcher()->isEnabled());
        EXPECT_EQ(nullptr, transition->getChildByTag(static_cast<int>(0xFADEFADEu)));
        device.renderTargetsLeft = -1;
        // finish ran in the transition's entry: the hand-over's timer starts its clock at the next scheduler pass
        // and fires at the one after.
        director->mainLoop(0.1f);
        EXPECT_EQ(transition, director->getRunningScene());
        director->mainLoop(0.1f);
        EXPECT_EQ(in, director->getRunningScene());
        EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
        EXPECT_TRUE(in->isVisible());
        EXPECT_EQ(1u, count("out.onExit"));
        EXPECT_EQ(1u, count("out.cleanup"));
        EXPECT_EQ(1u, count("in.onEnterTransitionDidFinish"));
        out->release();
    }
}

TEST_F(Transitions, AnAbsentIncomingSceneFailsCreationWithALogLine)
{
    runScene("out");
    const std::vector<std::function<TransitionScene*()>> makers = {
        [] { return TransitionScene::create(1, nullptr); },
        [] { return engine::TransitionMoveInL::create(1, nullptr); },
        [] { return engine::TransitionFade::create(1, nullptr); },
        [] { return engine::TransitionSplitRows::create(1, nullptr); },
        [this] { return TransitionScene::create(1, director->getRunningScene()); },
    };
    for (const auto& make : makers) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, make());
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("TransitionScene::initWithDuration"));
    }
}

} // namespace
