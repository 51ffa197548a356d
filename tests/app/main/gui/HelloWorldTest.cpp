// The sample scene in the window: the picture in the middle, the caption at the top, and the close button at the
// bottom right that ends the run.
#include "app/main/HelloWorld.h"
#include "engine/scene/Scene.h"

#include "app/main/gui/AppWindowStage.h"

#include <gtest/gtest.h>

namespace {

using apptest::brightness;
using apptest::Capture;
using apptest::Pixel;

class HelloWorldScene : public apptest::AppWindowStage
{
};

TEST_F(HelloWorldScene, PictureCaptionAndCloseButtonEndingTheRun)
{
    engine::Scene* scene = HelloWorld::createScene();
    ASSERT_NE(nullptr, scene);
    int layers = 0;
    for (engine::Node* child : scene->getChildren()) {
        layers += dynamic_cast<HelloWorld*>(child) != nullptr ? 1 : 0;
    }
    ASSERT_EQ(1, layers);
    runScene(scene);
    const Capture capture = frame();
    saveIfAsked(capture, "hello_world");

    // The picture (300 x 200) centred: its dark blue ground with a light frame, the green word in its middle.
    const Pixel ground = at(capture, 480 - 120, 320 + 80);
    EXPECT_NEAR(20, ground.r, 3);
    EXPECT_NEAR(40, ground.g, 3);
    EXPECT_NEAR(70, ground.b, 3);
    EXPECT_GT(at(capture, 480 - 149, 320).r, 180);
    EXPECT_LT(brightness(at(capture, 480 - 155, 320)), 10) << "the picture is wider than 300 points";
    int green = 0;
    for (int x = 390; x < 570; ++x) {
        const Pixel p = at(capture, x, 320);
        green += p.g > 200 && p.r < 60 ? 1 : 0;
    }
    EXPECT_GT(green, 20);

    // The caption: light text in the top band, centred.
    int captionLeft = 960;
    int captionRight = 0;
    for (int y = 590; y < 640; ++y) {
        for (int x = 0; x < 960; ++x) {
            if (brightness(at(capture, x, y)) > 150) {
                captionLeft = std::min(captionLeft, x);
                captionRight = std::max(captionRight, x);
            }
        }
    }
    ASSERT_LT(captionLeft, captionRight) << "no caption at the top";
    EXPECT_NEAR(480, (captionLeft + captionRight) / 2, 6);

    // The close button (40 x 40) in the bottom right corner: its grey disc with a white cross.
    EXPECT_NEAR(120, at(capture, 940 - 14, 20).r, 6);
    EXPECT_GT(brightness(at(capture, 940, 20)), 240);

    tap(engine::Vec2(940.0f - 14.0f, 20.0f));
    director->mainLoop(1.0f / 60.0f);
    // The run has ended: the director was purged, and a new one runs no scene.
    director = nullptr;
    EXPECT_EQ(nullptr, engine::Director::getInstance()->getRunningScene());
}

} // namespace
