// Nine-slice sprites stretched to several sizes and text widgets, drawn by the director into the window and checked
// on the captured frame.
#include "engine/base/AutoreleasePool.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontFreeType.h"
#include "engine/ui/Scale9Sprite.h"
#include "engine/ui/Text.h"

#include "engine/ui/window/UiWindowStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using engine::Color4B;
using engine::Size;
using engine::Vec2;
using engine::ui::Scale9Sprite;
using engine::ui::Text;
using uitest::Pixel;

namespace {

constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

class Scale9AndTextInWindow : public uitest::UiTextWindowStage
{
protected:
    // A 30 × 30 picture cut in thirds: blue 10 × 10 corners, red edges, a green centre.
    std::string writeNinePicture()
    {
        testsupport::PngPicture picture;
        picture.width = 30;
        picture.height = 30;
        picture.colorType = PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 30; ++x) {
                const int edges = (x < 10 || x >= 20 ? 1 : 0) + (y < 10 || y >= 20 ? 1 : 0);
                const Pixel p = edges == 2 ? kBlue : edges == 1 ? kRed : kGreen;
                picture.pixels.push_back(static_cast<unsigned char>(p.r));
                picture.pixels.push_back(static_cast<unsigned char>(p.g));
                picture.pixels.push_back(static_cast<unsigned char>(p.b));
            }
        }
        const std::vector<unsigned char> bytes = testsupport::makePng(picture);
        return home.writeFile("nine.png", std::string(bytes.begin(), bytes.end()));
    }

    // How many pixels of the rectangle (design points, y up, ends excluded) are close to the colour.
    static int countNear(const uitest::Capture& capture, int x0, int y0, int x1, int y1, const Pixel& colour,
                         int tolerance)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (uitest::distance(atPoint(capture, x, y), colour) <= tolerance) {
                    ++count;
                }
            }
        }
        return count;
    }

    qelt::test::TempHome home;
};

TEST_F(Scale9AndTextInWindow, NineSliceKeepsItsCornersAtEverySize)
{
    const std::string picture = writeNinePicture();
    struct Placed
    {
        Vec2 origin;
        Size size;
    };
    const Placed sliced[] = {{{50, 50}, {30, 30}}, {{150, 50}, {120, 60}}, {{350, 50}, {300, 200}}};
    for (const Placed& p : sliced) {
        Scale9Sprite* sprite = Scale9Sprite::create(picture);
        ASSERT_NE(nullptr, sprite);
        sprite->setAnchorPoint(Vec2::ZERO);
        sprite->setPosition(p.origin);
        sprite->setPreferredSize(p.size);
        scene->addChild(sprite);
    }
    // The same picture drawn as one stretched quad: its corners grow with it.
    Scale9Sprite* simple = Scale9Sprite::create(picture);
    simple->setRenderingType(Scale9Sprite::RenderingType::SIMPLE);
    simple->setAnchorPoint(Vec2::ZERO);
    simple->setPosition(Vec2(150, 300));
    simple->setPreferredSize(Size(120, 60));
    scene->addChild(simple);

    uitest::Capture capture;
    for (int frame = 0; frame < 2; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "scale9_sizes");

    for (const Placed& p : sliced) {
        const int x = static_cast<int>(p.origin.x);
        const int y = static_cast<int>(p.origin.y);
        const int w = static_cast<int>(p.size.width);
        const int h = static_cast<int>(p.size.height);
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const PixelCase cases[] = {
            {"lower left corner", x + 2, y + 2, kBlue},
            {"lower left corner, inner end", x + 8, y + 8, kBlue},
            {"upper right corner", x + w - 3, y + h - 3, kBlue},
            {"upper right corner, inner end", x + w - 9, y + h - 9, kBlue},
            // Stretched slices blend with their neighbours near the seams (linear filtering): look a quarter in.
            {"bottom edge, a quarter along", x + 10 + (w - 20) / 4, y + 5, kRed},
            {"bottom edge middle", x + w / 2, y + 5, kRed},
            {"left edge middle", x + 5, y + h / 2, kRed},
            {"right edge, a quarter down", x + w - 6, y + h - 10 - (h - 20) / 4, kRed},
            {"centre", x + w / 2, y + h / 2, kGreen},
            {"centre, a quarter in", x + 10 + (w - 20) / 4, y + 10 + (h - 20) / 4, kGreen},
            {"left of the sprite", x - 3, y + h / 2, kClear},
            {"above the sprite", x + w / 2, y + h + 2, kClear},
        };
        expectPixels(capture, cases, std::size(cases), 8);
    }
    // Simple: the 10-point corner is now 40 × 20, so the sliced sprite's red edge is blue here.
    const PixelCase stretched[] = {
        {"stretched corner", 150 + 30, 300 + 15, kBlue},
        {"stretched edge", 150 + 60, 300 + 5, kRed},
        {"stretched centre", 150 + 60, 300 + 30, kGreen},
    };
    expectPixels(capture, stretched, std::size(stretched), 8);
}

TEST_F(Scale9AndTextInWindow, TextIsDrawnInsideItsWidgetBox)
{
    Text* text = Text::create("HHHH", uitest::robotoBold(), 48.0f);
    ASSERT_NE(nullptr, text);
    text->setAnchorPoint(Vec2::ZERO);
    text->setPosition(Vec2(100, 300));
    scene->addChild(text);
    // A red text in a fixed box: laid out in the box from its top left corner.
    Text* boxed = Text::create("HHHH", uitest::robotoBold(), 24.0f);
    boxed->setTextColor(Color4B(255, 0, 0, 255));
    boxed->ignoreContentAdaptWithSize(false);
    boxed->setContentSize(Size(300, 100));
    boxed->setAnchorPoint(Vec2::ZERO);
    boxed->setPosition(Vec2(500, 300));
    scene->addChild(boxed);

    uitest::Capture capture;
    for (int frame = 0; frame < 2; ++frame) {
        capture = step();
    }
    ASSERT_FALSE(capture.pixels.empty());
    saveIfAsked(capture, "text_widgets");

    const Size size = text->getContentSize();
    ASSERT_GT(size.width, 60.0f);
    ASSERT_GT(size.height, 30.0f);
    const int x0 = 100;
    const int y0 = 300;
    const int x1 = x0 + static_cast<int>(size.width);
    const int y1 = y0 + static_cast<int>(size.height);
    // Glyphs stand on the baseline inside the box: no text pixel outside it, many inside, and the bars of the Hs
    // reach across the middle row.
    EXPECT_EQ(0, countNear(capture, x0 - 20, y0 - 20, x1 + 20, y0, kWhite, 60));
    EXPECT_EQ(0, countNear(capture, x0 - 20, y1, x1 + 20, y1 + 20, kWhite, 60));
    EXPECT_EQ(0, countNear(capture, x0 - 20, y0, x0, y1, kWhite, 60));
    EXPECT_EQ(0, countNear(capture, x1, y0, x1 + 20, y1, kWhite, 60));
    EXPECT_GT(countNear(capture, x0, y0, x1, y1, kWhite, 10), 500);
    EXPECT_GT(countNear(capture, x0, y0 + static_cast<int>(size.height / 2), x1,
                        y0 + static_cast<int>(size.height / 2) + 1, kWhite, 10),
              static_cast<int>(size.width / 3));
    const PixelCase corners[] = {
        {"lower left corner", x0, y0, kClear},
        {"upper right corner", x1 - 1, y1 - 1, kClear},
    };
    expectPixels(capture, corners, std::size(corners), 8);

    // The boxed text stands in the upper left of its 300 × 100 box, and nothing red lies outside the box.
    EXPECT_GT(countNear(capture, 500, 370, 600, 400, kRed, 10), 200);
    EXPECT_EQ(0, countNear(capture, 500, 300, 800, 360, kRed, 60));
    EXPECT_EQ(0, countNear(capture, 650, 300, 800, 400, kRed, 60));
    EXPECT_EQ(0, countNear(capture, 480, 400, 820, 420, kRed, 60));
    EXPECT_EQ(0, countNear(capture, 480, 300, 500, 400, kRed, 60));
}

} // namespace
