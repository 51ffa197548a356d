// A sprite drawn as its automatic polygon beside the same picture drawn as a quad, both without blending, through
// the real GPU backend into the window: the quad shows the colour hidden in the transparent corners, the polygon
// draws only the opaque shape. Checked in a PNG screen capture.
#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/AutoPolygon.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneUtils.h"
#include "engine/scene/Sprite.h"

#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using engine::Director;
using engine::Rect;
using engine::Sprite;
using engine::Vec2;

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kSide = 64;
constexpr float kScale = 3.0f;

struct Rgb
{
    int r, g, b;
};

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBackground{0, 0, 64};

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

TEST(PolygonSpriteOnScreen, PolygonModeDrawsOnlyTheOpaqueShape)
{
    qelt::test::TempHome home;
    engine::FileUtils::destroyInstance();
    engine::GLViewImpl* view =
        engine::GLViewImpl::createWithRect("Qelt", Rect(0, 0, kWidth, kHeight), 1.0f, false);
    ASSERT_NE(nullptr, view) << "needs an X display with OpenGL 4.5 core (run under xvfb-run)";
    Director* director = Director::getInstance();
    director->setOpenGLView(view);
    view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NoBorder);
    director->setClearColor(engine::Color4F(0.0f, 0.0f, 64.0f / 255.0f, 1.0f));

    const std::vector<unsigned char> pixels = discPixels();
    testsupport::PngSpec spec;
    spec.width = kSide;
    spec.height = kSide;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.pixels = pixels;
    const testsupport::Bytes png = testsupport::makePng(spec);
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

    director->runWithScene(scene);
    director->mainLoop();
    director->mainLoop();

    bool answered = false;
    bool saved = false;
    std::string capturePath;
    engine::utils::captureScreen(
        [&](bool ok, const std::string& p) {
            answered = true;
            saved = ok;
            capturePath = p;
        },
        "polygon-sprite.png");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        director->mainLoop();
    }
    ASSERT_TRUE(answered);
    ASSERT_TRUE(saved);
    if (const char* folder = std::getenv("QELT_CAPTURE_DIR")) {
        std::ifstream in(capturePath, std::ios::binary);
        std::ofstream out(std::string(folder) + "/polygon-sprite.png", std::ios::binary);
        out << in.rdbuf();
    }

    std::ifstream file(capturePath, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), {});
    auto* image = new engine::Image();
    ASSERT_TRUE(image->initWithImageData(bytes.data(), static_cast<int64_t>(bytes.size())));
    ASSERT_EQ(kWidth, image->getWidth());
    ASSERT_EQ(kHeight, image->getHeight());
    const int bpp = image->hasAlpha() ? 4 : 3;
    auto at = [&](int x, int y) {
        const unsigned char* p = image->getData() + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * bpp;
        return Rgb{p[0], p[1], p[2]};
    };
    struct Case
    {
        const char* name;
        // A texel of the picture, from its top left.
        float u, v;
        Rgb quad, polygon;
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
            const Rgb got = at(left + dx, 200 + dy);
            EXPECT_NEAR(expected.r, got.r, 8);
            EXPECT_NEAR(expected.g, got.g, 8);
            EXPECT_NEAR(expected.b, got.b, 8);
        }
    }
    image->release();

    // The director and its window stay for the rest of the process: ending GLFW unloads the GL driver, whose own
    // allocations would then read as leaks.
    engine::FileUtils::destroyInstance();
}

} // namespace
