// A sprite drawn as its automatic polygon beside the same picture drawn as a quad, both without blending, through
// the real GPU backend into the window: the quad shows the colour hidden in the transparent corners, the polygon
// draws only the opaque shape. Checked in a PNG screen capture.
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/AutoPolygon.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/ImageFixtures.h"
#include "support/TempHome.h"
#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

using engine::Rect;
using engine::Sprite;
using engine::Vec2;

namespace {

constexpr int kSide = 64;
constexpr float kScale = 3.0f;

using qelt::test::Pixel;

const Pixel kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBackground{0, 0, 64, 255};

// A green disc of radius 20 in the middle; around it red of alpha 0, which blending would hide.
std::vector<unsigned char> discPixels()
{
    std::vector<unsigned char> pixels;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const float dx = float(x) + 0.5f - 32.0f;
            const float dy = float(y) + 0.5f - 32.0f;
            const bool inside = dx * dx + dy * dy <= 20.0f * 20.0f;
            pixels.insert(pixels.end(), {static_cast<unsigned char>(inside ? 0 : 255),
                                         static_cast<unsigned char>(inside ? 255 : 0), 0,
                                         static_cast<unsigned char>(inside ? 255 : 0)});
        }
    }
    return pixels;
}

Sprite* unblended(Sprite* sprite, float x, float y)
{
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(x, y);
    sprite->setScale(kScale);
    sprite->setBlendFunc(engine::BlendFunc::DISABLE);
    return sprite;
}

// The window stage on a dark blue background, with a home of the test's own for the picture.
class PolygonSpriteOnScreen : public qelt::test::WindowStage
{
protected:
    PolygonSpriteOnScreen() : WindowStage(engine::ResolutionPolicy::NoBorder, Pixel{0, 0, 64, 255}) {}

    void SetUp() override
    {
        engine::FileUtils::destroyInstance();
        WindowStage::SetUp();
    }

    qelt::test::TempHome home;
};

TEST_F(PolygonSpriteOnScreen, PolygonModeDrawsOnlyTheOpaqueShape)
{
    const std::vector<unsigned char> pixels = discPixels();
    testsupport::PngPicture picture;
    picture.width = kSide;
    picture.height = kSide;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels = pixels;
    const testsupport::Bytes png = testsupport::makePng(picture);
    const std::string path = home.writeFile("disc.png", std::string(png.begin(), png.end()));

    // The PNG reader premultiplies, which would blacken the hidden red: the texture is made from the raw pixels
    // under the file's name, so both sprites find it there.
    auto* raw = new engine::Image();
    ASSERT_TRUE(raw->initWithRawData(pixels.data(), int64_t(pixels.size()), kSide, kSide, 8, false));
    ASSERT_NE(nullptr, director->getTextureCache()->addImage(
                           raw, engine::FileUtils::getInstance()->fullPathForFilename(path)));
    raw->release();

    const engine::PolygonInfo polygon = engine::AutoPolygon::generatePolygon(path, Rect::ZERO, 2.0f, 0.0f);
    ASSERT_GT(polygon.getTrianglesCount(), 0u);

    engine::Scene* scene = engine::Scene::create();
    Sprite* quad = Sprite::create(path);
    ASSERT_NE(nullptr, quad);
    scene->addChild(unblended(quad, 100, 200));
    Sprite* shape = Sprite::create(polygon);
    ASSERT_NE(nullptr, shape);
    EXPECT_EQ(Sprite::RenderMode::POLYGON, shape->getRenderMode());
    scene->addChild(unblended(shape, 500, 200));

    runScene(scene);
    frame();
    const qelt::test::Capture capture = frame();
    saveIfAsked(capture, "polygon-sprite");

    struct Case
    {
        const char* name;
        // A texel of the picture, from its top left.
        float u, v;
        Pixel quad, polygon;
    };
    const Case cases[] = {
        {"top-left corner", 3, 3, kRed, kBackground},
        {"top-right corner", 61, 3, kRed, kBackground},
        {"bottom-left corner", 3, 61, kRed, kBackground},
        {"bottom-right corner", 61, 61, kRed, kBackground},
        {"beside the disc, beyond the margin", 6, 32, kRed, kBackground},
        {"centre", 32, 32, kGreen, kGreen},
        {"inside the left edge of the disc", 14, 32, kGreen, kGreen},
        {"inside the bottom edge of the disc", 32, 50, kGreen, kGreen},
        {"inside the top-right rim of the disc", 44, 20, kGreen, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int dx = int(c.u * kScale);
        const int dy = int((kSide - c.v) * kScale);
        for (const auto& [left, expected, mode] :
             {std::tuple{100, c.quad, "quad"}, std::tuple{500, c.polygon, "polygon"}}) {
            SCOPED_TRACE(mode);
            const Pixel got = at(capture, left + dx, 200 + dy);
            EXPECT_NEAR(expected.r, got.r, 8);
            EXPECT_NEAR(expected.g, got.g, 8);
            EXPECT_NEAR(expected.b, got.b, 8);
        }
    }
}

} // namespace
