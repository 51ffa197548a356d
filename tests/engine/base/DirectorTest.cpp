/*
 * Tests the director's frame loop, scene stack and life cycle. Recording scenes, nodes and a fake
 * view write each call they receive into a shared journal, and each test compares the journal with
 * the expected order after driving the director through mainLoop. only filters the journal down to
 * the named scenes. journalActionSteps gives a node a long action, so each step of the action
 * manager appears in the journal. Scene changes asked for between frames take effect in the next
 * mainLoop, which is why most tests run a frame after each request.
 */
#include "engine/base/Director.h"
#include "engine/actions/TimeActions.h"
#include "engine/base/Configuration.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptSupport.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

#include "support/DirectorStage.h"
#include "support/FakeScriptEngine.h"
#include "support/TrackedRef.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

using engine::Director;
using engine::Mat4;
using engine::Scheduler;
using engine::backend::PixelFormat;
using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;
using testsupport::DirectorStage;
using testsupport::FakeScriptEngine;
using testsupport::RecordingNode;
using testsupport::RecordingScene;
using testsupport::TrackedRef;

namespace {

using Journal = std::vector<std::string>;

// What the named scenes were told, in journal order; their per-frame steps are left out.
Journal only(const Journal& journal, std::initializer_list<std::string> names)
{
    const std::set<std::string> wanted(names);
    Journal kept;
    for (const std::string& entry : journal) {
        // The text before the first dot names the recorder; entries from other recorders and
        // ".step" entries are dropped.
        const size_t dot = entry.find('.');
        if (wanted.count(entry.substr(0, dot)) != 0 && entry.substr(dot) != ".step") {
            kept.push_back(entry);
        }
    }
    return kept;
}

// Makes a running node write "actions.update" each time the action manager steps its actions.
void journalActionSteps(engine::Node* node, Journal* journal)
{
    // 1000 seconds outlasts every test, so the callback fires on each frame in which the action
    // manager steps.
    node->runAction(engine::ActionFloat::create(1000.0f, 0.0f, 1.0f, [journal](float) {
        journal->push_back("actions.update");
    }));
}

void pauseBriefly()
{
    // Five milliseconds, so the next measured time step is at least 0.005 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class DirectorFrame : public DirectorStage
{
};

class DirectorScenes : public DirectorStage
{
protected:
    // Runs a, then pushes b, c and d over it, each switched in by a frame; d runs.
    void stackFourScenes()
    {
        // Each push takes effect only at the next frame, so a frame follows each one; afterwards
        // the stack is a, b, c, d, four deep.
        runScene("a");
        for (const char* name : {"b", "c", "d"}) {
            director->pushScene(RecordingScene::create(name, &journal));
            director->mainLoop();
        }
        // Cleared so the tests see only what unwinding the stack writes.
        journal.clear();
    }
};

class DirectorLifeCycle : public DirectorStage
{
};

} // namespace

TEST_F(DirectorFrame, RunsTheStepsOfOneFrameInOrder)
{
    listenToAnnouncements();
    // The lowest priority an application can have still runs after the action manager.
    director->getScheduler()->schedulePerFrame([this](float) { journal.push_back("update"); }, this,
                                               Scheduler::PRIORITY_NON_SYSTEM_MIN, false);
    auto* notification = new RecordingNode("notification", &journal);
    director->setNotificationNode(notification);
    // The director keeps the node alive after this release.
    notification->release();
    journalActionSteps(notification, &journal);
    director->runWithScene(RecordingScene::create("scene", &journal));
    (new TrackedRef([this] { journal.push_back("pool.drained"); }))->autorelease();
    // Drops the set-up entries so only this frame's steps remain.
    journal.clear();

    director->mainLoop();

    // The pending scene is entered during the draw phase, between before_draw and its first visit.
    // The autorelease pool is drained after endFrame.
    EXPECT_EQ(journal, (Journal{
                           "beginFrame",
                           "view.pollEvents",
                           "event:director_before_update",
                           "actions.update",
                           "update",
                           "event:director_after_update",
                           "event:director_before_draw",
                           "event:director_before_set_next_scene",
                           "scene.onEnter",
                           "scene.onEnterTransitionDidFinish",
                           "event:director_after_set_next_scene",
                           "scene.step",
                           "view.renderScene",
                           "event:director_after_visit",
                           "notification.visit",
                           // The clear queued at -10000 runs when the queues are drawn.
                           "beginRenderPass(CDS depth stencil)",
                           "endRenderPass",
                           "event:director_after_draw",
                           "view.swapBuffers",
                           "endFrame",
                           "pool.drained",
                       }));
    EXPECT_EQ(director->getTotalFrames(), 1u);
    // The last pass is the clear: opaque black, depth 1, stencil 0.
    const engine::backend::RenderPassDescriptor& clear = device.commandBuffer->passes.back();
    EXPECT_EQ(std::vector<float>(clear.clearColorValue, clear.clearColorValue + 4),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(clear.clearDepthValue, 1.0f);
    EXPECT_EQ(clear.clearStencilValue, 0.0f);
}

TEST_F(DirectorFrame, RestoresTheModelViewMatrixAfterTheScene)
{
    runScene("scene");
    view->onRenderScene = [this](engine::Scene*, engine::Renderer*) {
        Mat4 moved;
        Mat4::createTranslation(5.0f, 6.0f, 7.0f, &moved);
        director->loadMatrix(Director::MatrixStackType::MODELVIEW, moved);
    };

    director->mainLoop();

    // The scene's pass loaded a translation, but the director brings the model-view back to the
    // identity once the scene is drawn.
    EXPECT_TRUE(director->getMatrix(Director::MatrixStackType::MODELVIEW).isIdentity());
}

TEST_F(DirectorFrame, TimeStepIsZeroOnTheFirstFrameAfterAnyStart)
{
    runScene("scene");
    struct Case
    {
        const char* name;
        std::function<void(Director*)> start;
    };
    const Case cases[] = {
        {"run with a scene", [this](Director* d) { d->runWithScene(RecordingScene::create("next", &journal)); }},
        {"return from the background",
         [](Director* d) {
             d->stopAnimation();
             d->startAnimation();
         }},
        {"resume",
         [](Director* d) {
             d->pause();
             d->mainLoop();
             d->resume();
         }},
        {"new animation interval", [](Director* d) { d->setAnimationInterval(1.0f / 30.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pausing both before and after the start means a stale clock would give a nonzero first
        // step.
        pauseBriefly();
        c.start(director);
        pauseBriefly();

        director->mainLoop();
        // The first frame after each kind of start has a step of 0.
        EXPECT_EQ(director->getDeltaTime(), 0.0f);

        pauseBriefly();
        director->mainLoop();
        // The second frame measures at least the five-millisecond pause.
        EXPECT_GE(director->getDeltaTime(), 0.005f);
    }
}

TEST_F(DirectorFrame, TimeStepGivenByTheCallerServesEveryLaterFrame)
{
    director->mainLoop(0.125f);
    EXPECT_EQ(director->getDeltaTime(), 0.125f);

    pauseBriefly();
    director->mainLoop();
    // A later frame without an argument keeps 0.125 even though 5 ms really passed.
    EXPECT_EQ(director->getDeltaTime(), 0.125f);

    // A negative step gives 0 on this frame.
    director->mainLoop(-1.0f);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
}

TEST_F(DirectorFrame, StoppedDirectorDoesNoWorkUntilStartedAgain)
{
    runScene("scene");
    director->stopAnimation();
    bool released = false;
    (new TrackedRef(&released))->autorelease();

    director->mainLoop();
    director->mainLoop();
    EXPECT_EQ(journal, Journal{});
    // While stopped, the frame does nothing, not even draining the autorelease pool.
    EXPECT_FALSE(released);

    director->startAnimation();
    director->mainLoop();
    EXPECT_THAT(journal, Contains("endFrame"));
    EXPECT_TRUE(released);
}

TEST_F(DirectorFrame, PausedDirectorDrawsWithoutRunningTheScheduler)
{
    // runScene returns the running scene, which then carries the journalled action.
    journalActionSteps(runScene("scene"), &journal);
    listenToAnnouncements();

    director->pause();
    // While paused, the frame interval becomes 0.25 s, and the application is told the same value.
    EXPECT_EQ(director->getAnimationInterval(), 0.25f);
    EXPECT_EQ(services.applicationIntervals.back(), 0.25f);
    director->mainLoop();
    EXPECT_THAT(journal, Contains("view.renderScene"));
    // Neither the actions nor the before-update announcement run while paused, yet the scene is
    // still drawn.
    EXPECT_THAT(journal, Not(Contains("actions.update")));
    EXPECT_THAT(journal, Not(Contains("event:director_before_update")));

    journal.clear();
    director->resume();
    // Resume returns to 1 / 60 s and tells the application.
    EXPECT_EQ(director->getAnimationInterval(), static_cast<float>(1.0 / 60.0));
    EXPECT_EQ(services.applicationIntervals.back(), static_cast<float>(1.0 / 60.0));
    director->mainLoop();
    EXPECT_THAT(journal, Contains("actions.update"));
}

TEST_F(DirectorScenes, PushedSceneCoversTheOneBelowUntilPopped)
{
    RecordingScene* below = runScene("below");

    director->pushScene(RecordingScene::create("above", &journal));
    director->mainLoop();
    // The covered scene exits without cleanup, so it can come back when the scene above is popped.
    EXPECT_EQ(only(journal, {"below", "above"}), (Journal{"below.onExitTransitionDidStart", "below.onExit",
                                                          "above.onEnter", "above.onEnterTransitionDidFinish"}));

    journal.clear();
    director->popScene();
    director->mainLoop();
    EXPECT_EQ(only(journal, {"below", "above"}),
              (Journal{"above.onExitTransitionDidStart", "above.onExit", "above.cleanup", "above.destroyed",
                       "below.onEnter", "below.onEnterTransitionDidFinish"}));
    // The scene below is running again once the pop takes effect.
    EXPECT_EQ(director->getRunningScene(), below);
}

TEST_F(DirectorScenes, ReplacedSceneIsCleanedUpAtTheNextFrame)
{
    runScene("old");

    director->replaceScene(RecordingScene::create("new", &journal));
    // Nothing happens until the next frame.
    EXPECT_EQ(only(journal, {"old", "new"}), Journal{});
    director->mainLoop();

    // The old scene is cleaned up and destroyed before the new one enters.
    EXPECT_EQ(only(journal, {"old", "new"}),
              (Journal{"old.onExitTransitionDidStart", "old.onExit", "old.cleanup", "old.destroyed", "new.onEnter",
                       "new.onEnterTransitionDidFinish"}));
}

TEST_F(DirectorScenes, ReplacingAPendingSceneAbandonsItUnentered)
{
    runScene("running");
    RecordingScene* pending = RecordingScene::create("pending", &journal);
    director->replaceScene(pending);

    // Replacing with the already pending scene again changes nothing.
    director->replaceScene(pending);
    EXPECT_EQ(only(journal, {"pending"}), Journal{});

    RecordingScene* last = RecordingScene::create("last", &journal);
    director->replaceScene(last);
    director->mainLoop();
    // The abandoned scene is cleaned up and destroyed without ever entering.
    EXPECT_EQ(only(journal, {"pending"}), (Journal{"pending.cleanup", "pending.destroyed"}));
    EXPECT_EQ(director->getRunningScene(), last);
}

TEST_F(DirectorScenes, TransitionSceneTakesOverTheOutgoingAndIncomingScenes)
{
    runScene("old");
    RecordingScene* incoming = RecordingScene::create("new", &journal);

    director->replaceScene(testsupport::RecordingTransitionScene::create("transition", &journal, incoming));
    director->mainLoop();
    // The transition ends the outgoing scene itself: the director neither exits nor cleans it up.
    EXPECT_EQ(only(journal, {"old", "transition", "new"}),
              (Journal{"transition.onEnter", "old.onExitTransitionDidStart", "new.onEnter",
                       "transition.onEnterTransitionDidFinish"}));

    journal.clear();
    // Replacing with the transition's incoming scene finishes the transition.
    director->replaceScene(incoming);
    director->mainLoop();
    // The finishing transition has entered the incoming scene already.
    EXPECT_EQ(only(journal, {"transition", "new"}), (Journal{"transition.onExitTransitionDidStart", "transition.onExit",
                                                             "new.onEnterTransitionDidFinish", "transition.cleanup",
                                                             "transition.destroyed"}));
}

TEST_F(DirectorScenes, PopToSceneStackLevelUnwindsTheStack)
{
    struct Case
    {
        const char* name;
        int level;
        Journal atOnce;
        Journal atNextFrame;
        const char* running;
    };
    // A level of the stack's depth (4) or more changes nothing. A lower level cleans up the scenes
    // between it and the top at once, from the top down; at the next frame the top scene leaves
    // and the one at that level enters.
    const Case cases[] = {
        {"the stack's depth", 4, {}, {}, "d"},
        {"level 2",
         2,
         {"c.cleanup", "c.destroyed"},
         {"d.onExitTransitionDidStart", "d.onExit", "d.cleanup", "d.destroyed", "b.onEnter",
          "b.onEnterTransitionDidFinish"},
         "b"},
        {"the root",
         1,
         {"c.cleanup", "c.destroyed", "b.cleanup", "b.destroyed"},
         {"d.onExitTransitionDidStart", "d.onExit", "d.cleanup", "d.destroyed", "a.onEnter",
          "a.onEnterTransitionDidFinish"},
         "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        stackFourScenes();

        director->popToSceneStackLevel(c.level);
        EXPECT_EQ(only(journal, {"a", "b", "c", "d"}), c.atOnce);
        journal.clear();
        director->mainLoop();
        EXPECT_EQ(only(journal, {"a", "b", "c", "d"}), c.atNextFrame);
        // The recording scene's name shows which scene was left running.
        EXPECT_EQ(static_cast<RecordingScene*>(director->getRunningScene())->name(), c.running);
    }
}

TEST_F(DirectorScenes, EmptyingTheStackEndsTheDirectorAtTheNextStep)
{
    struct Case
    {
        const char* name;
        std::function<void(Director*)> unwind;
    };
    const Case cases[] = {
        {"pop of the only scene", [](Director* d) { d->popScene(); }},
        {"level 0", [](Director* d) { d->popToSceneStackLevel(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        runScene("only");

        c.unwind(director);
        // The director does not end at once; it ends at the next frame.
        EXPECT_THAT(journal, Not(Contains("view.end")));
        director->mainLoop();
        director = nullptr;

        EXPECT_THAT(journal, IsSupersetOf({"only.destroyed", "view.end", "commandBuffer.deleted"}));
    }
}

TEST_F(DirectorLifeCycle, PurgeTearsTheEngineDownInOrder)
{
    listenToAnnouncements();
    runScene("scene");
    auto* notification = new RecordingNode("notification", &journal);
    director->setNotificationNode(notification);
    notification->release();
    // Statistics are shown so that the labels and the digits' texture exist before the teardown.
    director->setDisplayStats(true);
    director->mainLoop();
    // Held here to see that the statistics labels let it go.
    engine::Texture2D* digits = director->getTextureCache()->getTextureForKey("/engine_fps_images");
    ASSERT_NE(digits, nullptr);
    digits->retain();
    journal.clear();

    // end only asks for the teardown, which takes place in the next frame.
    director->end();
    EXPECT_EQ(journal, Journal{});
    director->mainLoop();
    director = nullptr;

    EXPECT_EQ(digits->getReferenceCount(), 1u);
    digits->release();

    // The scene exits and is cleaned up before the reset announcement. The notification node goes
    // next, then the scene is destroyed, the caches and FreeType are shut down, and the view and
    // command buffer are released last.
    EXPECT_EQ(journal, (Journal{
                           "scene.onExit",
                           "scene.cleanup",
                           "event:director_reset(null)",
                           "notification.onExit",
                           "notification.cleanup",
                           "notification.destroyed",
                           "scene.destroyed",
                           "services.purgeFontFNTCache",
                           "services.purgeFontAtlasCache",
                           "services.shutdownFreeType",
                           "services.destroyAnimationCache",
                           "services.destroySpriteFrameCache",
                           "view.end",
                           "commandBuffer.deleted",
                       }));
}

TEST_F(DirectorLifeCycle, OtherThreadsFindTheDirectorsSchedulerWhileItLives)
{
    // The main scheduler is the director's own scheduler and becomes null once the director is
    // purged.
    EXPECT_EQ(engine::getMainScheduler(), director->getScheduler());
    purge();
    EXPECT_EQ(engine::getMainScheduler(), nullptr);
}

TEST_F(DirectorLifeCycle, RestartResetsTheEngineAndRunsOn)
{
    // The fake script engine records each event sent to it in the journal.
    engine::ScriptEngineManager::getInstance()->setScriptEngine(new FakeScriptEngine(0, &journal));
    runScene("scene");
    auto* image = new engine::Image();
    const unsigned char pixel[4] = {1, 2, 3, 4};
    // One RGBA pixel of four bytes, 1 × 1, at 8 bits per channel.
    ASSERT_TRUE(image->initWithRawData(pixel, 4, 1, 1, 8));
    ASSERT_NE(director->getTextureCache()->addImage(image, "kept"), nullptr);
    image->release();

    // Restart resets the engine in the next frame without ending the view.
    director->restart();
    director->mainLoop();
    // A fresh cache: the textures of the old one are gone.
    ASSERT_NE(director->getTextureCache(), nullptr);
    EXPECT_EQ(director->getTextureCache()->getTextureForKey("kept"), nullptr);
    EXPECT_THAT(journal, Not(Contains("view.end")));
    // The restart's last journal entry is the event sent to the script engine.
    EXPECT_EQ(journal.back(), "sendEvent 11");
    EXPECT_EQ(director->getRunningScene(), nullptr);

    journal.clear();
    auto* notification = new RecordingNode("notification", &journal);
    director->setNotificationNode(notification);
    notification->release();
    journalActionSteps(notification, &journal);
    director->mainLoop();
    // The scheduler runs again after a restart, so the action is stepped.
    EXPECT_THAT(journal, Contains("actions.update"));
    // The first frame after a restart has a step of 0, like any other start.
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    EXPECT_NE(director->getTextureCache(), nullptr);
}

TEST_F(DirectorLifeCycle, SettingTheSameNotificationNodeAgainKeepsItAlive)
{
    auto* node = new RecordingNode("node", &journal);
    director->setNotificationNode(node);
    node->release();
    journal.clear();

    // Setting the same node again makes it exit, be cleaned up and enter again. The node is not
    // destroyed, because the director keeps it.
    director->setNotificationNode(node);

    EXPECT_EQ(journal, (Journal{"node.onExitTransitionDidStart", "node.onExit", "node.cleanup", "node.onEnter",
                                "node.onEnterTransitionDidFinish"}));
    EXPECT_EQ(director->getNotificationNode(), node);
}

TEST_F(DirectorLifeCycle, TakesItsDefaultsFromTheConfiguration)
{
    struct Case
    {
        const char* name;
        const char* key;
        engine::Value value;
        float interval;
        bool displayStats;
        Director::Projection projection;
        PixelFormat pixelFormat;
        bool pvrPremultiplied;
    };
    constexpr float kSixtieth = static_cast<float>(1.0 / 60.0);
    // I8 stands for whatever format was set before the director.
    const Case cases[] = {
        {"nothing stored", nullptr, {}, kSixtieth, false, Director::Projection::_3D, PixelFormat::RGBA8888, false},
        {"30 fps", "engine.fps", engine::Value(30), static_cast<float>(1.0 / 30.0), false, Director::Projection::_3D,
         PixelFormat::RGBA8888, false},
        {"statistics shown", "engine.display_fps", engine::Value(true), kSixtieth, true, Director::Projection::_3D,
         PixelFormat::RGBA8888, false},
        {"2d", "engine.gl.projection", engine::Value("2d"), kSixtieth, false, Director::Projection::_2D,
         PixelFormat::RGBA8888, false},
        {"custom", "engine.gl.projection", engine::Value("custom"), kSixtieth, false, Director::Projection::CUSTOM,
         PixelFormat::RGBA8888, false},
        {"2D in capitals", "engine.gl.projection", engine::Value("2D"), kSixtieth, false, Director::Projection::_3D,
         PixelFormat::RGBA8888, false},
        {"rgba4444", "engine.texture.pixel_format_for_png", engine::Value("rgba4444"), kSixtieth, false,
         Director::Projection::_3D, PixelFormat::RGBA4444, false},
        {"rgba5551", "engine.texture.pixel_format_for_png", engine::Value("rgba5551"), kSixtieth, false,
         Director::Projection::_3D, PixelFormat::RGB5A1, false},
        {"unknown pixel format", "engine.texture.pixel_format_for_png", engine::Value("bgra"), kSixtieth, false,
         Director::Projection::_3D, PixelFormat::I8, false},
        {"premultiplied PVR", "engine.texture.pvrv2_has_alpha_premultiplied", engine::Value(true), kSixtieth, false,
         Director::Projection::_3D, PixelFormat::RGBA8888, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Purging first ensures the new director reads the value set below when it is created.
        purge();
        // Set before the director is made, so a case can show whether the director replaces this
        // format.
        engine::Texture2D::setDefaultAlphaPixelFormat(PixelFormat::I8);
        if (c.key != nullptr) {
            engine::Configuration::getInstance()->setValue(c.key, c.value);
        }

        makeDirector();

        EXPECT_EQ(director->getAnimationInterval(), c.interval);
        EXPECT_EQ(director->isDisplayStats(), c.displayStats);
        EXPECT_EQ(director->getProjection(), c.projection);
        EXPECT_EQ(engine::Texture2D::getDefaultAlphaPixelFormat(), c.pixelFormat);
        EXPECT_EQ(engine::Image::getPVRImagesHavePremultipliedAlpha(), c.pvrPremultiplied);
    }
}
