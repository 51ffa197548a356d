// Transitions between two coloured scenes drawn into the window: a fade whose colour covers the window half way, a
// cross-fade that blends the two pictures, and a split into columns that shows the scenes' tiles apart.
#include "engine/actions/FadingTransitions.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>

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

TEST_F(TransitionOnScreen, CrossFadeBlendsThePicturesTakenWhenItStarted)
{
    // Green with a red lower left quarter, fading into blue with a yellow upper right quarter: the quarters show that
    // both pictures come back the right way up.
    engine::Scene* outgoing = engine::Scene::create();
    engine::LayerColor* outLayer = engine::LayerColor::create(engine::Color4B(0, 255, 0, 255));
    outgoing->addChild(outLayer);
    outgoing->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), kWidth / 2.0f, kHeight / 2.0f));
    runScene(outgoing);
    frame();
    engine::Scene* incoming = colouredScene(engine::Color4B(0, 0, 255, 255));
    engine::LayerColor* corner =
        engine::LayerColor::create(engine::Color4B(255, 255, 0, 255), kWidth / 2.0f, kHeight / 2.0f);
    corner->setPosition(kWidth / 2.0f, kHeight / 2.0f);
    incoming->addChild(corner);
    director->replaceScene(engine::TransitionCrossFade::create(1.0f, incoming));

    struct Point
    {
        const char* name;
        int x, y;
        Pixel expected;
    };
    const auto check = [](const Capture& capture, const std::vector<Point>& points) {
        for (const Point& point : points) {
            SCOPED_TRACE(point.name);
            EXPECT_LE(qelt::test::colourDistance(point.expected, at(capture, point.x, point.y)), 8)
                << at(capture, point.x, point.y);
        }
    };

    // The outgoing picture covers the incoming one at first.
    Capture capture = shot(1, 0.1f);
    saveIfAsked(capture, "cross_fade_start");
    check(capture, {{"lower left", 240, 160, Pixel{255, 0, 0, 255}}, {"upper right", 720, 480, Pixel{0, 255, 0, 255}}});
    // What the outgoing scene does from now on is not seen: the pictures were taken.
    outLayer->setColor(engine::Color3B(255, 255, 255));

    // Half way each pixel is half of each picture.
    capture = shot(6, 0.1f);
    saveIfAsked(capture, "cross_fade_half_way");
    check(capture, {
                       {"lower left: red and blue", 240, 160, Pixel{127, 0, 128, 255}},
                       {"upper right: green and yellow", 720, 480, Pixel{128, 255, 0, 255}},
                       {"upper left: green and blue", 240, 480, Pixel{0, 127, 128, 255}},
                       {"lower right: green and blue", 720, 160, Pixel{0, 127, 128, 255}},
                       {"corner", 5, 635, Pixel{0, 127, 128, 255}},
                   });

    capture = shot(7, 0.1f);
    saveIfAsked(capture, "cross_fade_end");
    EXPECT_EQ(incoming, director->getRunningScene());
    check(capture, {{"lower left", 240, 160, Pixel{0, 0, 255, 255}}, {"upper right", 720, 480, Pixel{255, 255, 0, 255}}});
}

TEST_F(TransitionOnScreen, SplitColumnsSlidesTheOutgoingColumnsApartThenBringsTheIncomingOnesTogether)
{
    runScene(colouredScene(engine::Color4B(0, 255, 0, 255)));
    frame();
    engine::Scene* incoming = colouredScene(engine::Color4B(0, 0, 255, 255));
    director->replaceScene(engine::TransitionSplitCols::create(1.0f, incoming));
    shot(1, 0.1f);

    // 0.4 s into the eased split the three columns (each a third of the grid's 1024-point square, the last one cut
    // by the window's edge) are 328 points from where they belong: the outer ones lower, the middle one higher, the
    // clear colour where they have left.
    const Pixel clear{0, 0, 0, 255};
    const auto checkColumns = [&](const Capture& capture, const Pixel& scene) {
        struct Point
        {
            const char* name;
            int x, y;
            Pixel expected;
        };
        const Point points[] = {
            {"left column, lower part", 160, 150, scene},      {"left column, left above it", 160, 450, clear},
            {"middle column, left below it", 480, 150, clear}, {"middle column, upper part", 480, 450, scene},
            {"right column, lower part", 800, 150, scene},     {"right column, left above it", 800, 450, clear},
        };
        for (const Point& point : points) {
            SCOPED_TRACE(point.name);
            EXPECT_LE(qelt::test::colourDistance(point.expected, at(capture, point.x, point.y)), 8)
                << at(capture, point.x, point.y);
        }
    };
    Capture capture = shot(5, 0.1f);
    saveIfAsked(capture, "split_cols_outgoing");
    checkColumns(capture, Pixel{0, 255, 0, 255});

    // As far apart 0.2 s later, on the way back, with the incoming scene's columns.
    capture = shot(2, 0.1f);
    saveIfAsked(capture, "split_cols_incoming");
    checkColumns(capture, Pixel{0, 0, 255, 255});

    capture = shot(6, 0.1f);
    EXPECT_EQ(incoming, director->getRunningScene());
    EXPECT_LE(qelt::test::colourDistance(Pixel{0, 0, 255, 255}, at(capture, 480, 320)), 8) << at(capture, 480, 320);
}

} // namespace
