// Plain, rotated-frame, nine-slice and batched sprites through the real GPU backend into the window, checked in a
// PNG screen capture.
#include "engine/actions/Animation.h"
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/SpriteFrame.h"

#include "support/ImageFixtures.h"
#include "support/TempHome.h"
#include "support/WindowCaptureFile.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using engine::Director;
using engine::Rect;
using engine::Size;
using engine::Sprite;
using engine::Vec2;

namespace {

constexpr int kWidth = qelt::test::kWindowWidth;
constexpr int kHeight = qelt::test::kWindowHeight;

struct Rgb
{
    int r, g, b;
};

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kCyan{0, 255, 255},
    kMagenta{255, 0, 255}, kWhite{255, 255, 255}, kGrey{128, 128, 128}, kOrange{255, 128, 0}, kPurple{128, 0, 255};

// An opaque RGB picture of cells × cells squares of cellSize pixels, colours given row by row from the top.
std::string writeGrid(qelt::test::TempHome& home, const std::string& name, int cells, int cellSize,
                      const std::vector<Rgb>& colours)
{
    testsupport::PngPicture picture;
    picture.width = static_cast<uint32_t>(cells * cellSize);
    picture.height = picture.width;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgb& c = colours[static_cast<size_t>((y / cellSize) * cells + x / cellSize)];
            picture.pixels.push_back(static_cast<unsigned char>(c.r));
            picture.pixels.push_back(static_cast<unsigned char>(c.g));
            picture.pixels.push_back(static_cast<unsigned char>(c.b));
        }
    }
    const auto bytes = testsupport::makePng(picture);
    return home.writeFile(name, std::string(bytes.begin(), bytes.end()));
}

Sprite* placed(Sprite* sprite, float x, float y)
{
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(x, y);
    return sprite;
}

// The window stage, its pictures and capture under a home of the test's own.
class SpritesOnScreen : public qelt::test::WindowStage
{
protected:
    SpritesOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder) {}

    void SetUp() override
    {
        // The file utilities start again under the test's home, where the screen capture is written.
        engine::FileUtils::destroyInstance();
        WindowStage::SetUp();
    }

    qelt::test::TempHome home;
};

TEST_F(SpritesOnScreen, PlainRotatedNineSliceAndBatchedSpritesShowTheirTexels)
{

    // Quadrants, top row first: red, green / blue, yellow.
    const std::string quadrants = writeGrid(home, "quadrants.png", 2, 32, {kRed, kGreen, kBlue, kYellow});
    // Nine cells for the nine slices.
    const std::string nine = writeGrid(home, "nine.png", 3, 16,
                                       {kRed, kGreen, kBlue, kCyan, kWhite, kMagenta, kYellow, kOrange, kPurple});
    engine::Texture2D* quadTexture = director->getTextureCache()->addImage(quadrants);
    ASSERT_NE(nullptr, quadTexture);

    engine::Scene* scene = engine::Scene::create();

    // Plain, twice its size.
    Sprite* plain = placed(Sprite::create(quadrants), 40, 400);
    plain->setScale(2.0f);
    scene->addChild(plain);

    // The same picture as a frame stored turned a quarter: its top-left texel shows at the bottom left.
    Sprite* rotated = placed(Sprite::createWithSpriteFrame(engine::SpriteFrame::createWithTexture(
                                 quadTexture, Rect(0, 0, 64, 64), true, Vec2(0, 0), Size(64, 64))),
                             240, 400);
    rotated->setScale(2.0f);
    scene->addChild(rotated);

    // The default white texture, tinted.
    Sprite* tinted = placed(Sprite::create(), 440, 400);
    tinted->setTextureRect(Rect(0, 0, 60, 60));
    tinted->setColor(engine::Color3B(128, 128, 128));
    scene->addChild(tinted);

    // Nine slices stretched to 240 × 160: the corners keep their 16 points.
    Sprite* sliced = placed(Sprite::create(nine), 560, 360);
    sliced->setCenterRect(Rect(16, 16, 16, 16));
    sliced->setContentSize(Size(240, 160));
    scene->addChild(sliced);

    // A batch: two sprites and a child behind its parent.
    engine::SpriteBatchNode* batch = engine::SpriteBatchNode::create(quadrants);
    Sprite* left = placed(Sprite::createWithTexture(quadTexture, Rect(0, 0, 32, 32)), 40, 100);   // red
    Sprite* right = placed(Sprite::createWithTexture(quadTexture, Rect(32, 32, 32, 32)), 120, 100); // yellow
    Sprite* behind = placed(Sprite::createWithTexture(quadTexture, Rect(0, 32, 32, 32)), 16, 16);   // blue
    batch->addChild(left);
    batch->addChild(right);
    right->setScale(2.0f);
    right->addChild(behind, -1);
    scene->addChild(batch);

    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();

    engine::Image* image = qelt::test::captureWindowFile(director, "sprites.png");
    ASSERT_NE(image, nullptr);
    const int bpp = image->hasAlpha() ? 4 : 3;
    // Points from the bottom left, as the scene places them; the file's first row is the top.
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
    const Case cases[] = {
        {"plain top left", 72, 504, kRed},
        {"plain top right", 136, 504, kGreen},
        {"plain bottom left", 72, 432, kBlue},
        {"plain bottom right", 136, 432, kYellow},
        {"plain outside", 180, 432, background},
        {"rotated bottom left", 272, 432, kRed},
        {"rotated top left", 272, 504, kGreen},
        {"rotated bottom right", 336, 432, kBlue},
        {"rotated top right", 336, 504, kYellow},
        {"tinted white", 470, 430, kGrey},
        {"nine bottom-left corner", 568, 368, kYellow},
        {"nine bottom edge", 680, 368, kOrange},
        {"nine bottom-right corner", 792, 368, kPurple},
        {"nine left edge", 568, 440, kCyan},
        {"nine centre", 680, 440, kWhite},
        {"nine right edge", 792, 440, kMagenta},
        {"nine top-left corner", 568, 512, kRed},
        {"nine top edge", 680, 512, kGreen},
        {"nine top-right corner", 792, 512, kBlue},
        {"nine corner keeps its size", 592, 368, kOrange},
        {"batched left", 56, 116, kRed},
        {"batched right, scaled", 130, 110, kYellow},
        {"batched child behind its parent", 170, 150, kYellow},
        {"batched child beyond its parent, scaled with it", 200, 180, kBlue},
        {"beyond the batched child", 224, 180, background},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rgb got = at(c.x, c.y);
        EXPECT_NEAR(c.expected.r, got.r, 8);
        EXPECT_NEAR(c.expected.g, got.g, 8);
        EXPECT_NEAR(c.expected.b, got.b, 8);
    }
    image->release();

    // The director and its window stay for the rest of the process: ending GLFW unloads the GL driver, whose own
    // allocations would then read as leaks.
    engine::FileUtils::destroyInstance();
}

TEST_F(SpritesOnScreen, AnAnimatedSpriteShowsItsSecondFrameAfterTheFirstSplit)
{
    // Two frames side by side: red, then green.
    const std::string strip = writeGrid(home, "strip.png", 2, 32, {kRed, kGreen, kRed, kGreen});
    engine::Texture2D* texture = director->getTextureCache()->addImage(strip);
    ASSERT_NE(nullptr, texture);
    engine::Vector<engine::SpriteFrame*> pictures;
    pictures.pushBack(engine::SpriteFrame::createWithTexture(texture, Rect(0, 0, 32, 64)));
    pictures.pushBack(engine::SpriteFrame::createWithTexture(texture, Rect(32, 0, 32, 64)));

    engine::Scene* scene = engine::Scene::create();
    Sprite* sprite = placed(Sprite::createWithSpriteFrame(pictures.at(1)), 300, 200);
    sprite->setScale(2.0f);
    scene->addChild(sprite);
    runScene(scene);

    // Stepped by hand, so the frames do not depend on the time the software renderer takes.
    engine::Animate* animate = engine::Animate::create(engine::Animation::createWithSpriteFrames(pictures, 0.1f, 1));
    animate->retain();
    animate->startWithTarget(sprite);
    animate->update(0.0f);
    const qelt::test::Capture first = frames(2);
    saveIfAsked(first, "animation-first");
    animate->update(0.6f);
    const qelt::test::Capture second = frame();
    saveIfAsked(second, "animation-second");
    animate->release();
    const qelt::test::Pixel red = at(first, 330, 260);
    const qelt::test::Pixel green = at(second, 330, 260);
    EXPECT_NEAR(red.r, 255, 8);
    EXPECT_NEAR(red.g, 0, 8);
    EXPECT_NEAR(green.r, 0, 8);
    EXPECT_NEAR(green.g, 255, 8);
}

} // namespace
