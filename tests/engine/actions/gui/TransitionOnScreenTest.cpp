// A fade transition between two coloured scenes drawn into the window: the fade colour covers the window half way,
// and the incoming scene shows at the end.
#include "engine/actions/FadingTransitions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>

using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

engine::Scene* colouredScene(const engine::Color4B& colour)
{
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(engine::LayerColor::create(colour));
    return scene;
}

class TransitionOnScreen : public qelt::test::WindowStage
{
protected:
    // A frame read back whether or not events are delivered: a transition switches off the announcement that the
    // stage captures on.
    Capture shot(int count, float dt)
    {
        for (int i = 1; i < count; ++i) {
            director->mainLoop(dt);
        }
        auto promise = std::make_shared<std::promise<Capture>>();
        std::future<Capture> pending = promise->get_future();
        engine::backend::Device::getInstance()->setFrameBufferOnly(false);
        director->getRenderer()->getCommandBuffer()->captureScreen(
            [promise](const unsigned char* pixels, int width, int height) {
                Capture capture;
                if (pixels != nullptr) {
                    capture.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height * 4);
                }
                capture.width = width;
                capture.height = height;
                promise->set_value(std::move(capture));
            });
        director->mainLoop(dt);
        if (pending.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the capture never arrived";
            return {};
        }
        return pending.get();
    }
};

TEST_F(TransitionOnScreen, FadeCoversTheWindowWithItsColourHalfWayAndEndsOnTheIncomingScene)
{
    runScene(colouredScene(engine::Color4B(0, 255, 0, 255)));
    frame();
    engine::Scene* incoming = colouredScene(engine::Color4B(0, 0, 255, 255));
    director->replaceScene(engine::TransitionFade::create(1.0f, incoming, engine::Color3B(255, 0, 0)));

    // The frame that installs the transition and the first step of its actions count no time; five more of 0.1 s
    // bring the colour to full cover.
    Capture capture = shot(1, 0.1f);
    EXPECT_LE(qelt::test::colourDistance(Pixel{0, 255, 0, 255}, at(capture, 480, 320)), 8) << at(capture, 480, 320);
    capture = shot(6, 0.1f);
    saveIfAsked(capture, "fade_half_way");
    for (const auto& point : {std::pair{20, 20}, std::pair{480, 320}, std::pair{940, 620}}) {
        EXPECT_LE(qelt::test::colourDistance(Pixel{255, 0, 0, 255}, at(capture, point.first, point.second)), 8)
            << at(capture, point.first, point.second);
    }
    // A quarter later the colour has faded half away over the incoming scene.
    capture = shot(2, 0.1f);
    const Pixel mixed = at(capture, 480, 320);
    EXPECT_GT(mixed.r, 60);
    EXPECT_GT(mixed.b, 60);
    EXPECT_LT(mixed.g, 8);

    capture = shot(6, 0.1f);
    saveIfAsked(capture, "fade_end");
    EXPECT_EQ(incoming, director->getRunningScene());
    EXPECT_LE(qelt::test::colourDistance(Pixel{0, 0, 255, 255}, at(capture, 480, 320)), 8) << at(capture, 480, 320);
}

} // namespace
