// The moving, sliding, zooming and flipping transitions run through the real director: where their action chains put
// both scenes at chosen moments, and what finish leaves before the hand-over.
#include "engine/actions/FlippingTransitions.h"
#include "engine/actions/MovingTransitions.h"
#include "engine/actions/ZoomingTransitions.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using engine::Scene;
using engine::TransitionScene;
using engine::Vec2;
using engine::Vec3;

namespace {

using Orientation = TransitionScene::Orientation;

constexpr float kRadiansPerDegree = 0.017453292f;

// A scene whose camera view can be read.
class PoseScene : public Scene
{
public:
    static PoseScene* create()
    {
        auto* scene = new PoseScene();
        scene->init();
        scene->autorelease();
        return scene;
    }

    // The direction from the centre to the eye of the camera that turns the scene (the third row of the view), or
    // none without one.
    bool eyeDirection(Vec3* direction) const
    {
        if (_additionalTransform == nullptr) {
            return false;
        }
        const float* m = _additionalTransform->m;
        *direction = Vec3(m[2], m[6], m[10]);
        return true;
    }
};

// The eye of an orbit camera at zenith za and azimuth xa, in degrees.
Vec3 orbitEye(float za, float xa)
{
    const float z = za * kRadiansPerDegree;
    const float x = xa * kRadiansPerDegree;
    return Vec3(std::sin(z) * std::cos(x), std::sin(z) * std::sin(x), std::cos(z));
}

class TransitionChains : public testsupport::DirectorStage
{
protected:
    // Runs out, installs the transition made to in, and brings its actions to their first step (no time yet).
    void start(const std::function<TransitionScene*(Scene*)>& make)
    {
        releaseOut();
        out = PoseScene::create();
        // Kept past the hand-over, where the transition lets it go.
        out->retain();
        director->runWithScene(out);
        director->mainLoop(0.0f);
        in = PoseScene::create();
        transition = make(in);
        ASSERT_NE(nullptr, transition);
        director->replaceScene(transition);
        director->mainLoop(0.1f);
        director->mainLoop(0.1f);
        elapsed = 0.0f;
    }

    // Frames until the transition's actions have run for the given seconds.
    void advanceTo(float seconds)
    {
        director->mainLoop(seconds - elapsed);
        elapsed = seconds;
    }

    // The frame in which the chain ends calls finish: both scenes are reset, the outgoing one hidden, and the
    // transition still runs; the next frame hands over to the incoming scene.
    void expectFinishThenHandOver(float duration)
    {
        advanceTo(duration);
        EXPECT_EQ(transition, director->getRunningScene());
        for (PoseScene* scene : {in, out}) {
            EXPECT_EQ(scene == in, scene->isVisible());
            EXPECT_TRUE(scene->getPosition().equals(Vec2(0, 0)));
            EXPECT_FLOAT_EQ(1.0f, scene->getScale());
            EXPECT_FLOAT_EQ(0.0f, scene->getRotation());
            Vec3 eye;
            EXPECT_FALSE(scene->eyeDirection(&eye)) << "no camera view left";
        }
        director->mainLoop(0.1f);
        EXPECT_EQ(in, director->getRunningScene());
        EXPECT_TRUE(out->isVisible());
    }

    void TearDown() override
    {
        DirectorStage::TearDown();
        releaseOut();
    }

    void releaseOut()
    {
        if (out != nullptr) {
            out->release();
            out = nullptr;
        }
    }

    PoseScene* out = nullptr;
    PoseScene* in = nullptr;
    TransitionScene* transition = nullptr;
    float elapsed = 0.0f;
};

TEST_F(TransitionChains, MoveInAndSlideInBringTheIncomingSceneFromItsOwnSide)
{
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        Vec2 inStart;
        // Where the outgoing scene ends up: the move-ins leave it in place, the slide-ins push it out by as much as
        // the incoming scene travels.
        Vec2 outEnd;
    };
    // The slide-ins start half a point short of the window's edge, so that the two scenes overlap at the seam.
    const Case cases[] = {
        {"move in from the left", [](Scene* s) { return engine::TransitionMoveInL::create(1, s); }, Vec2(-960, 0),
         Vec2(0, 0)},
        {"move in from the right", [](Scene* s) { return engine::TransitionMoveInR::create(1, s); }, Vec2(960, 0),
         Vec2(0, 0)},
        {"move in from the top", [](Scene* s) { return engine::TransitionMoveInT::create(1, s); }, Vec2(0, 640),
         Vec2(0, 0)},
        {"move in from the bottom", [](Scene* s) { return engine::TransitionMoveInB::create(1, s); }, Vec2(0, -640),
         Vec2(0, 0)},
        {"slide in from the left", [](Scene* s) { return engine::TransitionSlideInL::create(1, s); },
         Vec2(-959.5f, 0), Vec2(959.5f, 0)},
        {"slide in from the right", [](Scene* s) { return engine::TransitionSlideInR::create(1, s); },
         Vec2(959.5f, 0), Vec2(-959.5f, 0)},
        {"slide in from the top", [](Scene* s) { return engine::TransitionSlideInT::create(1, s); }, Vec2(0, 639.5f),
         Vec2(0, -639.5f)},
        {"slide in from the bottom", [](Scene* s) { return engine::TransitionSlideInB::create(1, s); },
         Vec2(0, -639.5f), Vec2(0, 639.5f)},
    };
    const auto expectAt = [](PoseScene* scene, Vec2 expected, const char* which) {
        EXPECT_NEAR(expected.x, scene->getPosition().x, 0.01f) << which;
        EXPECT_NEAR(expected.y, scene->getPosition().y, 0.01f) << which;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        start(c.make);
        expectAt(in, c.inStart, "incoming, at the start");
        expectAt(out, Vec2(0, 0), "outgoing, at the start");

        // Eased out at rate 2: a quarter of the time is half the way, three quarters 0.866 of it.
        advanceTo(0.25f);
        expectAt(in, c.inStart * 0.5f, "incoming, a quarter in");
        expectAt(out, c.outEnd * 0.5f, "outgoing, a quarter in");
        advanceTo(0.75f);
        const float way = std::sqrt(0.75f);
        expectAt(in, c.inStart * (1.0f - way), "incoming, three quarters in");
        expectAt(out, c.outEnd * way, "outgoing, three quarters in");
        for (PoseScene* scene : {in, out}) {
            EXPECT_TRUE(scene->isVisible());
            EXPECT_FLOAT_EQ(1.0f, scene->getScale());
        }
        expectFinishThenHandOver(1.0f);
    }
}

TEST_F(TransitionChains, RotoZoomShrinksAndTurnsTheOutgoingSceneAwayThenTheIncomingOneBackIn)
{
    start([](Scene* s) { return engine::TransitionRotoZoom::create(1.0f, s); });
    for (PoseScene* scene : {in, out}) {
        EXPECT_TRUE(scene->getAnchorPoint().equals(Vec2(0.5f, 0.5f)));
    }
    EXPECT_FLOAT_EQ(0.001f, in->getScale());

    advanceTo(0.25f);
    EXPECT_NEAR(0.5005f, out->getScale(), 1e-4f);
    EXPECT_NEAR(360.0f, out->getRotation(), 0.01f);
    EXPECT_FLOAT_EQ(0.001f, in->getScale()) << "waits the first half";
    EXPECT_FLOAT_EQ(0.0f, in->getRotation());

    advanceTo(0.75f);
    EXPECT_NEAR(0.001f, out->getScale(), 1e-6f);
    EXPECT_NEAR(720.0f, out->getRotation(), 0.01f);
    EXPECT_NEAR(0.5005f, in->getScale(), 1e-3f);
    EXPECT_NEAR(-360.0f, in->getRotation(), 0.01f);

    advanceTo(0.999f);
    EXPECT_NEAR(1.0f, in->getScale(), 3e-3f);
    EXPECT_NEAR(-720.0f, in->getRotation(), 2.0f);
    expectFinishThenHandOver(1.0f);
}

TEST_F(TransitionChains, JumpZoomShrinksAndJumpsTheOutgoingSceneOffThenTheIncomingOneIn)
{
    start([](Scene* s) { return engine::TransitionJumpZoom::create(1.0f, s); });
    EXPECT_FLOAT_EQ(0.5f, in->getScale());
    EXPECT_TRUE(in->getPosition().equals(Vec2(960, 0)));

    advanceTo(0.125f);
    EXPECT_NEAR(0.75f, out->getScale(), 1e-4f);

    // A quarter into a two-jump move the scene is at the top of its first jump, a quarter of the window high.
    advanceTo(0.3125f);
    EXPECT_NEAR(-240.0f, out->getPosition().x, 0.5f);
    EXPECT_NEAR(240.0f, out->getPosition().y, 0.5f);
    EXPECT_TRUE(in->getPosition().equals(Vec2(960, 0))) << "waits the first half";

    advanceTo(0.5625f);
    EXPECT_NEAR(-960.0f, out->getPosition().x, 0.5f);
    EXPECT_NEAR(0.0f, out->getPosition().y, 0.5f);
    EXPECT_NEAR(720.0f, in->getPosition().x, 0.5f);
    EXPECT_NEAR(240.0f, in->getPosition().y, 0.5f);
    EXPECT_FLOAT_EQ(0.5f, in->getScale());

    advanceTo(0.875f);
    EXPECT_NEAR(0.0f, in->getPosition().x, 0.5f);
    EXPECT_NEAR(0.0f, in->getPosition().y, 0.5f);
    EXPECT_NEAR(0.75f, in->getScale(), 1e-4f);
    expectFinishThenHandOver(1.0f);
}

TEST_F(TransitionChains, ShrinkGrowEasesBothScalesAboutTheirThirdsAndTheOutgoingChainFinishes)
{
    start([](Scene* s) { return engine::TransitionShrinkGrow::create(1.0f, s); });
    EXPECT_TRUE(in->getAnchorPoint().equals(Vec2(2.0f / 3.0f, 0.5f)));
    EXPECT_TRUE(out->getAnchorPoint().equals(Vec2(1.0f / 3.0f, 0.5f)));
    EXPECT_FLOAT_EQ(0.001f, in->getScale());

    // Eased out at rate 2, a quarter of the time is half the way.
    advanceTo(0.25f);
    EXPECT_NEAR(0.5005f, in->getScale(), 1e-3f);
    EXPECT_NEAR(0.505f, out->getScale(), 1e-3f);

    advanceTo(0.999f);
    EXPECT_NEAR(0.01f, out->getScale(), 1e-3f);
    EXPECT_NEAR(1.0f, in->getScale(), 1e-3f);
    expectFinishThenHandOver(1.0f);
}

TEST_F(TransitionChains, FlipsTurnTheOutgoingSceneAwayThenTheIncomingOneInWithTheirAnglesAndOrientation)
{
    struct Case
    {
        const char* name;
        std::function<TransitionScene*(Scene*)> make;
        // The quarter turn's sign, the incoming scene's start zenith, the camera azimuths, whether it zooms.
        float deltaZ;
        float inStartZ;
        float inAngleX;
        float outAngleX;
        bool zoom;
    };
    const Case cases[] = {
        {"flip x, right over by default", [](Scene* s) { return engine::TransitionFlipX::create(1, s); }, 90, 270, 0, 0,
         false},
        {"flip x, left over",
         [](Scene* s) { return engine::TransitionFlipX::create(1, s, Orientation::LEFT_OVER); }, -90, 90, 0, 0, false},
        {"flip y, up over by default", [](Scene* s) { return engine::TransitionFlipY::create(1, s); }, 90, 270, 90, 90,
         false},
        {"flip y, down over",
         [](Scene* s) { return engine::TransitionFlipY::create(1, s, Orientation::DOWN_OVER); }, -90, 90, 90, 90,
         false},
        {"flip angular", [](Scene* s) { return engine::TransitionFlipAngular::create(1, s); }, 90, 270, -45, 45, false},
        {"flip angular, an orientation outside the two",
         [](Scene* s) { return engine::TransitionFlipAngular::create(1, s, static_cast<Orientation>(7)); }, -90, 90,
         -45, 45, false},
        {"zoom flip x", [](Scene* s) { return engine::TransitionZoomFlipX::create(1, s); }, 90, 270, 0, 0, true},
        {"zoom flip y, down over",
         [](Scene* s) { return engine::TransitionZoomFlipY::create(1, s, Orientation::DOWN_OVER); }, -90, 90, 90, 90,
         true},
        {"zoom flip angular", [](Scene* s) { return engine::TransitionZoomFlipAngular::create(1, s); }, 90, 270, -45,
         45, true},
    };
    const auto expectEye = [](PoseScene* scene, float za, float xa, float tolerance) {
        Vec3 eye;
        ASSERT_TRUE(scene->eyeDirection(&eye));
        const Vec3 expected = orbitEye(za, xa);
        EXPECT_NEAR(expected.x, eye.x, tolerance) << "zenith " << za << ", azimuth " << xa;
        EXPECT_NEAR(expected.y, eye.y, tolerance) << "zenith " << za << ", azimuth " << xa;
        EXPECT_NEAR(expected.z, eye.z, tolerance) << "zenith " << za << ", azimuth " << xa;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restage();
        start(c.make);
        EXPECT_FALSE(in->isVisible());
        EXPECT_FLOAT_EQ(c.zoom ? 0.5f : 1.0f, in->getScale());

        // Half way through its quarter turn, the outgoing scene is still shown; the incoming one waits hidden.
        advanceTo(0.25f);
        EXPECT_TRUE(out->isVisible());
        EXPECT_FALSE(in->isVisible());
        expectEye(out, c.deltaZ * 0.5f, c.outAngleX, 1e-4f);
        EXPECT_NEAR(c.zoom ? 0.75f : 1.0f, out->getScale(), 1e-4f);

        // Just before and after half time the two swap.
        advanceTo(0.49f);
        EXPECT_TRUE(out->isVisible());
        EXPECT_FALSE(in->isVisible());
        advanceTo(0.51f);
        EXPECT_FALSE(out->isVisible());
        EXPECT_TRUE(in->isVisible());
        // The outgoing scene's end: edge-on and hidden, at half size in the zooming flips.
        expectEye(out, c.deltaZ, c.outAngleX, 1e-4f);
        EXPECT_NEAR(c.zoom ? 0.5f : 1.0f, out->getScale(), 1e-4f);

        advanceTo(0.75f);
        expectEye(in, c.inStartZ + c.deltaZ * 0.5f, c.inAngleX, 1e-4f);
        EXPECT_NEAR(c.zoom ? 0.75f : 1.0f, in->getScale(), 1e-4f);

        // The incoming scene's end: facing the viewer at full size.
        advanceTo(0.999f);
        expectEye(in, c.inStartZ + c.deltaZ, c.inAngleX, 5e-3f);
        EXPECT_NEAR(1.0f, in->getScale(), 2e-3f);
        EXPECT_FALSE(out->isVisible());
        expectFinishThenHandOver(1.0f);
    }
}

} // namespace
