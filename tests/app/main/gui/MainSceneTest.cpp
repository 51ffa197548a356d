// The main scene run by the real director in a window: the per-frame spreading and clamping of the trace
// positions, and the disconnect alert's timing.
#include "app/acquisition/ScopeState.h"
#include "app/main/MainScene.h"
#include "app/screen/WaveformsLayer.h"
#include "engine/base/Director.h"
#include "engine/platform/GLViewImpl.h"

#include <gtest/gtest.h>

namespace {

using engine::Director;

engine::GLViewImpl* testView()
{
    static engine::GLViewImpl* view = [] {
        engine::GLViewImpl* made =
            engine::GLViewImpl::createWithRect("Qelt", engine::Rect(0, 0, 960, 640), 1.0f, false);
        if (made != nullptr) {
            made->retain();
        }
        return made;
    }();
    return view;
}

class MainSceneFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::GLViewImpl* view = testView();
        ASSERT_NE(view, nullptr) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
        view->setDesignResolutionSize(960, 640, engine::ResolutionPolicy::NoBorder);
        director = Director::getInstance();
        director->setOpenGLView(view);
        ScopeState::getInstance()->screenLayout = 3;
        state.screenLayout = 3;
        scene = MainScene::create(&state);
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene);
    }

    void TearDown() override
    {
        if (director != nullptr) {
            director->end();
            director->mainLoop();
        }
    }

    // Frames of dt seconds until total seconds have passed.
    void run(float seconds, float dt = 1.0f / 60.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt) {
            director->mainLoop(dt);
        }
    }

    ScopeState state;
    Director* director = nullptr;
    MainScene* scene = nullptr;
};

TEST_F(MainSceneFrames, SpreadsThePositionsOnceThenKeepsEnabledTracesInTheArea)
{
    run(2.0f / 60.0f);
    ASSERT_NE(scene->getWaveformsLayer(), nullptr);
    ASSERT_FLOAT_EQ(561.0f, scene->getWaveformsLayer()->getContentSize().height);
    EXPECT_FLOAT_EQ(350.625f, state.channelA.position);
    EXPECT_FLOAT_EQ(280.5f, state.channelB.position);
    EXPECT_FLOAT_EQ(210.375f, state.digitalChannels[0].position);
    EXPECT_FLOAT_EQ(0.0f, state.digitalChannels[3].position);
    EXPECT_FLOAT_EQ(420.75f, state.mathChannel.position);

    state.channelA.enabled = 1;
    state.channelA.position = 561.1f;
    state.channelB.enabled = 1;
    state.channelB.position = 561.0f;
    state.digitalChannels[0].enabled = 1;
    state.digitalChannels[0].position = -0.1f;
    state.mathChannel.enabled = 0;
    state.mathChannel.position = 1000.0f;
    run(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(551.0f, state.channelA.position);
    EXPECT_FLOAT_EQ(561.0f, state.channelB.position);
    EXPECT_FLOAT_EQ(0.0f, state.digitalChannels[0].position);
    EXPECT_FLOAT_EQ(1000.0f, state.mathChannel.position);
}

TEST_F(MainSceneFrames, DisconnectAlertRisesAfterHalfASecondAndGoesWhenTheAccessoryComes)
{
    state.alertFlags = 2;
    run(0.4f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
    run(0.2f);
    ASSERT_NE(nullptr, scene->getDisconnectAlert());
    EXPECT_EQ(scene, scene->getDisconnectAlert()->getParent());

    // A connection starts the timer half-way, so the alert goes about a quarter of a second later.
    state.connected = 1;
    run(0.2f);
    EXPECT_NE(nullptr, scene->getDisconnectAlert());
    run(0.1f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
}

TEST_F(MainSceneFrames, NoAlertWhenTheSettingsTurnItOff)
{
    state.alertFlags = 1;
    run(1.0f);
    EXPECT_EQ(nullptr, scene->getDisconnectAlert());
}

} // namespace
