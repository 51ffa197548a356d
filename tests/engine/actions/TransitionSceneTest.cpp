#include "engine/actions/FadingTransitions.h"
#include "engine/actions/FlippingTransitions.h"
#include "engine/actions/MovingTransitions.h"
#include "engine/actions/TransitionScene.h"
#include "engine/actions/ZoomingTransitions.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"

#include "GridStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

    // Runs a scene "out", draws every frame from now on, and installs the transition made to a scene "in"; its
    // actions then stand at their first step, which counts no time.
    TransitionScene* install(const std::function<TransitionScene*(Scene*)>& make)
    {
        runScene("out");
        view->onRenderScene = [](Scene* scene, engine::Renderer* renderer) {
            scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        };
        incoming = RecordingScene::create("in", &journal);
        TransitionScene* transition = make(incoming);
        if (transition != nullptr) {
            director->replaceScene(transition);
            director->mainLoop(0.1f);
            director->mainLoop(0.1f);
        }
        return transition;
    }

    // The scenes visited in the journal, in order: the one visited later is drawn over the earlier one.
    std::vector<std::string> sceneVisits() const
    {
        std::vector<std::string> visits;
        for (const std::string& entry : journal) {
            if (entry == "in.visit" || entry == "out.visit") {
                visits.push_back(entry);
            }
        }
        return visits;
    }

    RecordingScene* incoming = nullptr;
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

TEST_F(Transitions, EachTransitionDrawsItsScenesInItsOwnOrder)
{
    using Make = std::function<TransitionScene*(Scene*)>;
    const std::vector<std::string> inOnTop = {"out.visit", "in.visit"};
    const std::vector<std::string> outOnTop = {"in.visit", "out.visit"};
    struct Case
    {
        const char* name;
        Make make;
        std::vector<std::string> visits;
    };
    const Case cases[] = {
        {"move in from the left", [](Scene* s) { return engine::TransitionMoveInL::create(1, s); }, inOnTop},
        {"move in from the right", [](Scene* s) { return engine::TransitionMoveInR::create(1, s); }, inOnTop},
        {"move in from the top", [](Scene* s) { return engine::TransitionMoveInT::create(1, s); }, inOnTop},
        {"move in from the bottom", [](Scene* s) { return engine::TransitionMoveInB::create(1, s); }, inOnTop},
        // The slide-ins from the left and the top push the outgoing scene out over the incoming one.
        {"slide in from the left", [](Scene* s) { return engine::TransitionSlideInL::create(1, s); }, outOnTop},
        {"slide in from the right", [](Scene* s) { return engine::TransitionSlideInR::create(1, s); }, inOnTop},
        {"slide in from the top", [](Scene* s) { return engine::TransitionSlideInT::create(1, s); }, outOnTop},
        {"slide in from the bottom", [](Scene* s) { return engine::TransitionSlideInB::create(1, s); }, inOnTop},
        {"rotating zoom", [](Scene* s) { return engine::TransitionRotoZoom::create(1, s); }, inOnTop},
        {"jumping zoom", [](Scene* s) { return engine::TransitionJumpZoom::create(1, s); }, inOnTop},
        {"shrink and grow", [](Scene* s) { return engine::TransitionShrinkGrow::create(1, s); }, inOnTop},
        {"flip x", [](Scene* s) { return engine::TransitionFlipX::create(1, s); }, inOnTop},
        {"flip y", [](Scene* s) { return engine::TransitionFlipY::create(1, s); }, inOnTop},
        {"flip angular", [](Scene* s) { return engine::TransitionFlipAngular::create(1, s); }, inOnTop},
        {"zoom flip x", [](Scene* s) { return engine::TransitionZoomFlipX::create(1, s); }, inOnTop},
        {"zoom flip y", [](Scene* s) { return engine::TransitionZoomFlipY::create(1, s); }, inOnTop},
        {"zoom flip angular", [](Scene* s) { return engine::TransitionZoomFlipAngular::create(1, s); }, inOnTop},
        // The incoming scene is drawn, hidden, under the colour until half time.
        {"fade", [](Scene* s) { return engine::TransitionFade::create(1, s); }, inOnTop},
        // Only the pictures taken at the start are drawn.
        {"cross-fade", [](Scene* s) { return engine::TransitionCrossFade::create(1, s); }, {}},
        // The tiles of the outgoing scene go away over the incoming one.
        {"turn off tiles", [](Scene* s) { return engine::TransitionTurnOffTiles::create(1, s); }, outOnTop},
        {"fade tiles to the top right", [](Scene* s) { return engine::TransitionFadeTR::create(1, s); }, outOnTop},
        {"fade tiles to the bottom left", [](Scene* s) { return engine::TransitionFadeBL::create(1, s); }, outOnTop},
        {"fade tiles upwards", [](Scene* s) { return engine::TransitionFadeUp::create(1, s); }, outOnTop},
        {"fade tiles downwards", [](Scene* s) { return engine::TransitionFadeDown::create(1, s); }, outOnTop},
        // Until half time the splits draw the outgoing scene alone, through their grid.
        {"split columns", [](Scene* s) { return engine::TransitionSplitCols::create(1, s); }, {"out.visit"}},
        {"split rows", [](Scene* s) { return engine::TransitionSplitRows::create(1, s); }, {"out.visit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        ASSERT_NE(nullptr, install(c.make));
        director->mainLoop(0.2f);
        journal.clear();
        director->mainLoop(0.1f);
        EXPECT_EQ(c.visits, sceneVisits()) << "0.3 s into the transition";
    }
}

TEST_F(Transitions, AFadeWithoutAColourGoesThroughBlack)
{
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        engine::Color3B colour;
    };
    const Case cases[] = {
        {"without a colour", [](Scene* s) { return engine::TransitionFade::create(1, s); }, engine::Color3B(0, 0, 0)},
        {"through red", [](Scene* s) { return engine::TransitionFade::create(1, s, engine::Color3B(255, 0, 0)); },
         engine::Color3B(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        TransitionScene* transition = install(c.make);
        ASSERT_NE(nullptr, transition);
        const engine::Node* layer = transition->getChildByTag(static_cast<int>(0xFADEFADEu));
        ASSERT_NE(nullptr, layer);
        EXPECT_EQ(c.colour, layer->getColor());
        EXPECT_EQ(0, layer->getOpacity());

        // A quarter in, the colour half covers the outgoing scene; the incoming one waits hidden.
        director->mainLoop(0.25f);
        EXPECT_EQ(c.colour, layer->getColor());
        EXPECT_NEAR(127, layer->getOpacity(), 1);
        EXPECT_FALSE(incoming->isVisible());

        // Past half time the colour lifts off the incoming scene.
        director->mainLoop(0.5f);
        EXPECT_EQ(c.colour, layer->getColor());
        EXPECT_NEAR(127, layer->getOpacity(), 1);
        EXPECT_TRUE(incoming->isVisible());
    }
}

TEST_F(Transitions, TileFadesShrinkTheOutgoingTilesTowardsTheirOwnCorner)
{
    // Half way through an 18 x 12 grid. A tile's distance d comes from its column i and row j; it is switched off
    // at 0, drawn whole from 1 on and shrunk to d of its size in between: both ways about its centre in the corner
    // sweeps, only in height in the upward and downward ones.
    const auto pow6 = [](float x) { return std::pow(x, 6.0f); };
    struct Tile
    {
        int i, j;
        float fx, fy;
    };
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        std::vector<Tile> tiles;
    };
    const Case cases[] = {
        // d = ((i + j) / ((18 + 12) / 2))^6
        {"to the top right",
         [](Scene* s) { return engine::TransitionFadeTR::create(1, s); },
         {{0, 0, 0, 0}, {4, 5, pow6(9 / 15.0f), pow6(9 / 15.0f)}, {7, 7, pow6(14 / 15.0f), pow6(14 / 15.0f)},
          {17, 11, 1, 1}}},
        // d = (15 / (i + j))^6, and tile (0, 0) stays whole
        {"to the bottom left",
         [](Scene* s) { return engine::TransitionFadeBL::create(1, s); },
         {{0, 0, 1, 1}, {3, 4, 1, 1}, {10, 10, pow6(15 / 20.0f), pow6(15 / 20.0f)},
          {17, 11, pow6(15 / 28.0f), pow6(15 / 28.0f)}}},
        // d = (j / 6)^6: the bottom row goes first
        {"upwards",
         [](Scene* s) { return engine::TransitionFadeUp::create(1, s); },
         {{5, 0, 0, 0}, {9, 3, 1, pow6(0.5f)}, {0, 5, 1, pow6(5 / 6.0f)}, {0, 11, 1, 1}}},
        // d = (6 / j)^6, with 0.1 for the bottom row's 0: the top row goes first
        {"downwards",
         [](Scene* s) { return engine::TransitionFadeDown::create(1, s); },
         {{9, 0, 1, 1}, {3, 5, 1, 1}, {4, 8, 1, pow6(6 / 8.0f)}, {0, 11, 1, pow6(6 / 11.0f)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        ASSERT_NE(nullptr, install(c.make));
        director->mainLoop(0.5f);
        const std::vector<gridtest::Record> vertices = lastVertices();
        ASSERT_EQ(18u * 12u * 4u, vertices.size());
        // Four corners a tile, the tiles column by column: bottom left, bottom right, top left, top right.
        const auto cornersOf = [&](const Tile& tile) {
            return &vertices[static_cast<size_t>(tile.i * 12 + tile.j) * 4];
        };
        // The grid's step and origin, from a tile that is drawn whole.
        const auto whole =
            std::find_if(c.tiles.begin(), c.tiles.end(), [](const Tile& t) { return t.fx == 1 && t.fy == 1; });
        ASSERT_NE(c.tiles.end(), whole);
        const gridtest::Record* reference = cornersOf(*whole);
        const float stepX = reference[1].x - reference[0].x;
        const float stepY = reference[2].y - reference[0].y;
        ASSERT_GT(stepX, 1.0f) << "tile (" << whole->i << ", " << whole->j << ") is not drawn whole";
        ASSERT_GT(stepY, 1.0f) << "tile (" << whole->i << ", " << whole->j << ") is not drawn whole";
        const float originX = reference[0].x - static_cast<float>(whole->i) * stepX;
        const float originY = reference[0].y - static_cast<float>(whole->j) * stepY;
        for (const Tile& tile : c.tiles) {
            SCOPED_TRACE("tile (" + std::to_string(tile.i) + ", " + std::to_string(tile.j) + ")");
            const gridtest::Record* corners = cornersOf(tile);
            EXPECT_NEAR(tile.fx, (corners[1].x - corners[0].x) / stepX, 1e-4f);
            EXPECT_NEAR(tile.fy, (corners[2].y - corners[0].y) / stepY, 1e-4f);
            if (tile.fx > 0.0f) {
                // Shrunk about the tile's own centre.
                EXPECT_NEAR(originX + (tile.i + 0.5f) * stepX, (corners[0].x + corners[3].x) / 2.0f, 1e-2f);
                EXPECT_NEAR(originY + (tile.j + 0.5f) * stepY, (corners[0].y + corners[3].y) / 2.0f, 1e-2f);
            }
        }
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
