// Draw-node shapes and clipping through the real GPU backend into the window, checked in a PNG screen capture.
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"

#include "support/TempHome.h"
#include "support/WindowCaptureFile.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

using engine::ClippingNode;
using engine::Color4F;
using engine::Director;
using engine::DrawNode;
using engine::Vec2;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

struct Rgb
{
    int r, g, b;
};

DrawNode* filledRect(Vec2 from, Vec2 to, Color4F colour)
{
    DrawNode* node = DrawNode::create();
    node->drawSolidRect(from, to, colour);
    return node;
}

// The window stage, its capture saved under a home of the test's own.
class ShapesOnScreen : public qelt::test::WindowStage
{
protected:
    ShapesOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder) {}

    void SetUp() override
    {
        // The file utilities start again under the test's home, where the screen capture is written.
        engine::FileUtils::destroyInstance();
        WindowStage::SetUp();
    }

    qelt::test::TempHome home;
};

TEST_F(ShapesOnScreen, DiscsSegmentsAndClippingShowInACapturedPng)
{
    engine::Scene* scene = engine::Scene::create();
    const Color4F red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), yellow(1, 1, 0, 1), white(1, 1, 1, 1);

    DrawNode* shapes = DrawNode::create();
    shapes->drawDot(Vec2(100, 540), 40, red);
    shapes->drawSegment(Vec2(300, 540), Vec2(500, 540), 10, green);
    // The shader writes the point size: 20 pixels wide only when the program point size is on.
    shapes->drawPoint(Vec2(700, 540), 20, yellow);
    scene->addChild(shapes);

    // Content clipped to a square.
    ClippingNode* clipped = ClippingNode::create(filledRect({100, 100}, {200, 200}, white));
    clipped->addChild(filledRect({50, 50}, {250, 250}, blue));
    scene->addChild(clipped);

    // Inverted: the content shows only around the square.
    ClippingNode* inverted = ClippingNode::create(filledRect({400, 100}, {500, 200}, white));
    inverted->setInverted(true);
    inverted->addChild(filledRect({350, 50}, {550, 250}, yellow));
    scene->addChild(inverted);

    // Nested: only where both squares overlap.
    ClippingNode* outer = ClippingNode::create(filledRect({650, 50}, {850, 250}, white));
    ClippingNode* inner = ClippingNode::create(filledRect({750, 150}, {950, 350}, white));
    inner->addChild(filledRect({600, 0}, {950, 400}, white));
    outer->addChild(inner);
    scene->addChild(outer);

    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();

    engine::Image* image = qelt::test::captureWindowFile(director, "shapes.png");
    ASSERT_NE(nullptr, image);
    const int bpp = image->hasAlpha() ? 4 : 3;
    // Points measured from the bottom left, as the scene places them; the file's first row is the top.
    auto at = [&](int x, int y) {
        const unsigned char* p = image->getData() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * bpp;
        return Rgb{p[0], p[1], p[2]};
    };
    const Rgb background = at(5, 5);
    struct Case
    {
        const char* name;
        int x, y;
        Rgb expected;
    };
    const Rgb r{255, 0, 0}, g{0, 255, 0}, b{0, 0, 255}, y{255, 255, 0}, w{255, 255, 255};
    const Case cases[] = {
        {"disc centre", 100, 540, r},
        {"disc edge inside", 100 + 35, 540, r},
        {"disc square corner", 100 - 37, 540 - 37, background},
        {"segment body", 400, 545, g},
        {"segment round cap", 294, 540, g},
        {"segment cap corner", 292, 532, background},
        {"segment beyond cap", 400, 553, background},
        {"point centre", 700, 540, y},
        {"point, 7 pixels out", 707, 540, y},
        {"point, beyond its size", 713, 540, background},
        {"clipped inside", 150, 150, b},
        {"clipped outside", 75, 75, background},
        {"inverted inside the stencil", 450, 150, background},
        {"inverted outside the stencil", 375, 75, y},
        {"nested, both", 800, 200, w},
        {"nested, outer only", 700, 100, background},
        {"nested, inner only", 900, 300, background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb got = at(c.x, c.y);
        EXPECT_NEAR(c.expected.r, got.r, 8);
        EXPECT_NEAR(c.expected.g, got.g, 8);
        EXPECT_NEAR(c.expected.b, got.b, 8);
    }
    image->release();

    // A node captured alone, at its own size, whatever its position; a second request before the frame is dropped.
    DrawNode* alone = DrawNode::create();
    alone->retain();
    alone->setContentSize(engine::Size(40, 20));
    alone->setPosition(Vec2(300, 300));
    alone->drawSolidRect({0, 0}, {40, 10}, red);
    alone->drawSolidRect({0, 10}, {40, 20}, blue);
    int images = 0;
    engine::Image* captured = nullptr;
    auto keep = [&](engine::Image* image) {
        ++images;
        captured = image;
    };
    engine::utils::captureNode(alone, keep);
    engine::utils::captureNode(alone, keep);
    const auto nodeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (captured == nullptr && std::chrono::steady_clock::now() < nodeDeadline) {
        director->mainLoop();
    }
    director->mainLoop();
    ASSERT_NE(nullptr, captured);
    EXPECT_EQ(1, images);
    EXPECT_EQ(40, captured->getWidth());
    EXPECT_EQ(20, captured->getHeight());
    EXPECT_FLOAT_EQ(300, alone->getPosition().x);
    // Flipped so that the first row is the node's top: blue above red.
    const unsigned char* top = captured->getData() + (2 * 40 + 20) * 4;
    const unsigned char* bottom = captured->getData() + (17 * 40 + 20) * 4;
    EXPECT_NEAR(255, top[2], 8);
    EXPECT_NEAR(0, top[0], 8);
    EXPECT_NEAR(255, bottom[0], 8);
    EXPECT_NEAR(0, bottom[2], 8);
    captured->release();
    alone->release();

    // The director and its window stay for the rest of the process: ending GLFW unloads the GL driver, whose own
    // allocations would then read as leaks.
    engine::FileUtils::destroyInstance();
}

} // namespace

// Clipping into a texture after frames clipped in the window: the engine's shared depth-stencil texture, which the
// window's passes stand in for with the window's own buffers, must still hold the stencil in the texture's pass; a
// texture with a depth-stencil texture of its own clips alike.
TEST_F(ShapesOnScreen, ClippingIntoATextureAfterClippingInTheWindow)
{
    engine::Scene* scene = engine::Scene::create();
    const Color4F blue(0, 0, 1, 1), white(1, 1, 1, 1);
    ClippingNode* inWindow = ClippingNode::create(filledRect({600, 100}, {700, 200}, white));
    inWindow->addChild(filledRect({550, 50}, {750, 250}, blue));
    scene->addChild(inWindow);
    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();

    // Left: no depth-stencil texture of its own; right: its own.
    const engine::backend::PixelFormat depthFormats[] = {engine::backend::PixelFormat::NONE,
                                                         engine::backend::PixelFormat::D24S8};
    for (int i = 0; i < 2; ++i) {
        engine::RenderTexture* target =
            engine::RenderTexture::create(200, 200, engine::backend::PixelFormat::RGBA8888, depthFormats[i]);
        ASSERT_NE(nullptr, target);
        target->setAutoDraw(true);
        target->setClearFlags(engine::ClearFlag::ALL);
        target->setClearColor(Color4F(0, 0, 0, 1));
        ClippingNode* clipped = ClippingNode::create(filledRect({50, 50}, {150, 150}, white));
        clipped->addChild(filledRect({0, 0}, {200, 200}, blue));
        // The texture draws its children under its own transform: the offset keeps them in its 200 x 200 pixels.
        const Vec2 position(150.0f + 250.0f * static_cast<float>(i), 400.0f);
        clipped->setPosition(-position);
        target->addChild(clipped);
        target->setPosition(position);
        scene->addChild(target);
    }
    for (int i = 0; i < 3; ++i) {
        director->mainLoop();
    }

    engine::Image* image = qelt::test::captureWindowFile(director, "clipped-texture.png");
    ASSERT_NE(nullptr, image);
    const int bpp = image->hasAlpha() ? 4 : 3;
    auto at = [&](int x, int y) {
        const unsigned char* p = image->getData() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * bpp;
        return Rgb{p[0], p[1], p[2]};
    };
    struct Case
    {
        const char* name;
        int x, y;
        Rgb expected;
    };
    const Rgb background = at(5, 5), b{0, 0, 255}, black{0, 0, 0};
    // Each texture spans 200 x 200 pixels around its position, cleared to black; its stencil square is the middle.
    const Case cases[] = {
        {"window, inside", 650, 150, b},         {"window, outside", 575, 75, background},
        {"shared stencil, inside", 150, 400, b}, {"shared stencil, outside", 75, 325, black},
        {"own stencil, inside", 400, 400, b},    {"own stencil, outside", 325, 325, black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb got = at(c.x, c.y);
        EXPECT_NEAR(c.expected.r, got.r, 8);
        EXPECT_NEAR(c.expected.g, got.g, 8);
        EXPECT_NEAR(c.expected.b, got.b, 8);
    }
    image->release();
}
