// The "DEMO" picture drawn over the tiles its visible texels reach gives the window the same bytes as the whole quad.
#include "app/main/TrimmedPicture.h"

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "AppWindowStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

using engine::Vec2;

namespace {

using Rect = TrimmedPicture::TexelRect;

// Texels of alpha 0 but for the given (x, y, alpha) ones.
std::vector<unsigned char> picture(int width, int height, const std::vector<std::array<int, 3>>& lit)
{
    // Four bytes per texel, all zero, so every texel starts fully transparent. Widening the width
    // to size_t before multiplying keeps the product out of int arithmetic.
    std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4, 0);
    for (const auto& [x, y, alpha] : lit) {
        // Only the alpha byte, at offset 3, is written, in row-major order. For a 12-wide picture,
        // texel (5, 1) lands at index (1 * 12 + 5) * 4 + 3 = 71.
        rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] = static_cast<unsigned char>(alpha);
    }
    return rgba;
}

TEST(TrimmedPictureTiles, KeepEveryTileAVisibleTexelOrItsFilterReaches)
{
    struct Case
    {
        const char* name;
        int width, height;
        std::vector<std::array<int, 3>> lit;
        std::vector<Rect> rects;
    };
    // Rects are {x, y, width, height} over 4 by 4 tiles. Texel (5, 3) sits on the last row of tile
    // (4, 0), so the tile below joins it and the height is 8. Texel (4, 4) touches four tiles. In
    // the 10 by 6 picture the corner tile is cut to 2 by 2. Texels (1, 1) and (1, 5) share one
    // column of tiles and merge into {0, 0, 4, 8}.
    const Case cases[] = {
        {"nothing visible", 12, 8, {}, {}},
        // Alpha 1 counts: a faint texel still blends.
        {"a faint texel inside a tile", 12, 8, {{5, 1, 1}}, {{4, 0, 4, 4}}},
        {"its neighbour across a tile edge", 12, 8, {{5, 3, 255}}, {{4, 0, 4, 8}}},
        {"across a corner", 12, 8, {{4, 4, 9}}, {{0, 0, 8, 8}}},
        {"the last, narrower tiles", 10, 6, {{9, 5, 255}}, {{8, 4, 2, 2}}},
        {"two runs, one growing down", 12, 12, {{1, 1, 255}, {1, 5, 255}, {9, 1, 255}},
         {{8, 0, 4, 4}, {0, 0, 4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> rgba = picture(c.width, c.height, c.lit);
        // The whole vector is compared, so the order of the rects and how neighbouring tiles merge
        // are both part of the expectation.
        EXPECT_EQ(TrimmedPicture::shownTexelRects(rgba.data(), c.width, c.height, 4), c.rects);
    }
}

class TrimmedPictureOnScreen : public apptest::AppWindowStage
{
};

// The whole window in colours that change from pixel to pixel.
engine::Sprite* busyBackground()
{
    std::vector<unsigned char> pixels(static_cast<size_t>(apptest::kWidth) * apptest::kHeight * 4);
    // A fixed seed gives the same background on every run.
    uint32_t state = 777;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // This is a linear congruential step. Only its top byte colours a channel, and every
        // fourth byte is alpha 255, so the background is opaque everywhere.
        state = state * 1664525u + 1013904223u;
        pixels[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(state >> 24);
    }
    auto* image = new engine::Image();
    image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), apptest::kWidth, apptest::kHeight,
                           8, false);
    engine::Texture2D* texture =
        engine::Director::getInstance()->getTextureCache()->addImage(image, "/trimmed-picture/background");
    image->release();
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    // With the anchor at the corner, the sprite at its default position covers the window from the
    // origin.
    sprite->setAnchorPoint(Vec2(0, 0));
    return sprite;
}

TEST_F(TrimmedPictureOnScreen, GivesTheBytesOfTheWholeQuadOverABusyBackground)
{
    engine::Scene* scene = runEmptyScene();
    scene->addChild(busyBackground());
    TrimmedPicture* trimmed = TrimmedPicture::create("demo.png");
    engine::Sprite* whole = engine::Sprite::create("demo.png");
    ASSERT_NE(trimmed, nullptr);
    ASSERT_NE(whole, nullptr);
    // Far fewer vertices than pixels, more than one quad.
    EXPECT_GT(trimmed->getMeshVertexCount(), 4u);
    scene->addChild(trimmed);
    scene->addChild(whole);
    trimmed->setVisible(false);
    whole->setVisible(false);
    frame();
    // Both sprites are hidden, so this capture holds only the background. As in each case below,
    // one frame is drawn before the captured one.
    const apptest::Capture background = frame();

    struct Case
    {
        const char* name;
        Vec2 centre;
        uint8_t opacity;
        float scale;
        bool mesh;
    };
    // The main scene centres it on the window or on the area above the bar: halves of a pixel come with odd sizes.
    const Case cases[] = {
        {"centred, as the application shows it", {480.0f, 320.0f}, 65, 1.0f, true},
        {"opaque", {480.0f, 320.0f}, 255, 1.0f, true},
        {"half a pixel up", {480.0f, 357.5f}, 65, 1.0f, true},
        {"half a pixel both ways", {480.5f, 344.5f}, 255, 1.0f, true},
        {"scaled: the whole quad", {480.0f, 320.0f}, 65, 1.25f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sprites get the same position, opacity and scale, so the only difference between
        // the two captures is which sprite drew.
        for (engine::Sprite* sprite : {static_cast<engine::Sprite*>(trimmed), whole}) {
            sprite->setPosition(c.centre);
            sprite->setOpacity(c.opacity);
            sprite->setScale(c.scale);
        }
        trimmed->setVisible(false);
        whole->setVisible(true);
        frame();
        const apptest::Capture expected = frame();
        whole->setVisible(false);
        trimmed->setVisible(true);
        frame();
        const apptest::Capture got = frame();
        // Only the scaled case expects the trimmed sprite to skip its mesh and draw the plain
        // quad.
        EXPECT_EQ(trimmed->drewMesh(), c.mesh);
        ASSERT_EQ(expected.pixels.size(), got.pixels.size());
        ASSERT_EQ(background.pixels.size(), got.pixels.size());
        size_t differing = 0;
        size_t drawn = 0;
        // Bytes are counted, not pixels: `differing` compares against the whole quad, and `drawn`
        // compares against the bare background.
        for (size_t i = 0; i < got.pixels.size(); ++i) {
            differing += got.pixels[i] != expected.pixels[i] ? 1 : 0;
            drawn += got.pixels[i] != background.pixels[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
        // The letters' pixels, at the least, changed.
        EXPECT_GT(drawn, 40000u);
    }
}

} // namespace
