// A grid node drawing a two-colour sprite through its tiled grid into the window: the grid's render target must come
// back the right way up, with the tiles where the effects put them.
#include "engine/actions/TiledGridEffects.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

#include "support/WindowStage.h"

#include <gtest/gtest.h>

#include <vector>

using engine::Size;
using engine::Vec2;
using qelt::test::Capture;
using qelt::test::Pixel;

namespace {

constexpr Pixel kClear{0, 0, 64, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};

// A sprite over the whole window, green in its upper half and red in its lower half, inside a grid node.
class TiledGridOnScreen : public qelt::test::WindowStage
{
protected:
    TiledGridOnScreen() : WindowStage(engine::ResolutionPolicy::ShowAll, kClear) {}

    void SetUp() override
    {
        WindowStage::SetUp();
        std::vector<unsigned char> pixels;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Rows are stored top first.
                const Pixel& p = y < 32 ? kGreen : kRed;
                pixels.insert(pixels.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                             static_cast<unsigned char>(p.b), 255});
            }
        }
        auto* texture = new engine::Texture2D();
        ASSERT_TRUE(texture->initWithData(pixels.data(), static_cast<int64_t>(pixels.size()),
                                          engine::backend::PixelFormat::RGBA8888,
                                          engine::backend::PixelFormat::RGBA8888, 64, 64));
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        texture->release();
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setScaleX(kWidth / 64.0f);
        sprite->setScaleY(kHeight / 64.0f);

        engine::Scene* scene = engine::Scene::create();
        gridNode = engine::NodeGrid::create(engine::Rect(0, 0, kWidth, kHeight));
        gridNode->setTarget(sprite);
        scene->addChild(gridNode);
        runScene(scene);
    }

    // The effect started on the grid node and brought to t, then one frame as drawn.
    Capture drawAt(engine::TiledGrid3DAction* effect, float t)
    {
        effect->startWithTarget(gridNode);
        effect->update(t);
        return frame();
    }

    struct Case
    {
        const char* name;
        int x, y; // design points, y up
        Pixel expected;
    };

    void check(const Capture& capture, const std::vector<Case>& cases)
    {
        ASSERT_FALSE(capture.pixels.empty());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_LE(qelt::test::colourDistance(c.expected, at(capture, c.x, c.y)), 8)
                << at(capture, c.x, c.y) << " expected " << c.expected;
        }
    }

    engine::NodeGrid* gridNode = nullptr;
};

TEST_F(TiledGridOnScreen, SplitRowsSlidesTheLowerHalfLeftAndTheUpperHalfRight)
{
    Capture capture = drawAt(engine::SplitRows::create(1, 2), 0.25f);
    saveIfAsked(capture, "split_rows_quarter");
    // A quarter of the window width is 240 points.
    check(capture, {
                       {"lower half, moved left", 100, 100, kRed},
                       {"lower half, up to its new right edge", 715, 160, kRed},
                       {"uncovered right of the lower half", 725, 160, kClear},
                       {"uncovered left of the upper half", 235, 480, kClear},
                       {"upper half, moved right", 245, 480, kGreen},
                       {"upper half, at the top right", 950, 630, kGreen},
                   });

    capture = drawAt(engine::SplitRows::create(1, 2), 1.0f);
    saveIfAsked(capture, "split_rows_end");
    check(capture, {
                       {"lower half gone", 480, 160, kClear},
                       {"upper half gone", 480, 480, kClear},
                       {"left edge", 5, 320, kClear},
                   });
}

TEST_F(TiledGridOnScreen, FadeOutTRTilesHalfWayShowsWholeTilesTowardsTheTopRight)
{
    // 4 × 4 tiles of 240 × 160 points; half way tile (i, j) keeps ((i + j) / 4)^6 of its size.
    const Capture capture = drawAt(engine::FadeOutTRTiles::create(1, Size(4, 4)), 0.5f);
    saveIfAsked(capture, "fade_out_tr_half");
    check(capture, {
                       {"tile (0, 0) is off", 120, 80, kClear},
                       {"tile (1, 0) has all but gone", 360, 80, kClear},
                       {"tile (3, 3) whole, upper half", 840, 560, kGreen},
                       {"tile (3, 3) near its corner", 955, 635, kGreen},
                       {"tile (2, 2) whole", 490, 330, kGreen},
                       {"tile (3, 1) whole, lower half", 725, 165, kRed},
                       {"tile (3, 0) shrunk, its centre", 840, 80, kRed},
                       {"tile (3, 0) shrunk, beside it", 880, 80, kClear},
                       {"tile (1, 2) shrunk, its centre", 360, 400, kGreen},
                       {"tile (1, 2) shrunk, above it", 360, 430, kClear},
                   });
}

} // namespace
