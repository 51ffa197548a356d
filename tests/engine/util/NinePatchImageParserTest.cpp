/*
 * Tests NinePatchImageParser on pixel pictures built in memory. Opaque pixels on a frame's top row
 * and left column act as guides, and the parser turns their spans into a cap-inset rectangle.
 * Pictures may be placed in a larger sheet and may be stored rotated. The parser divides by a
 * content scale that it reads through a function the fixture installs. Before parsing, each
 * picture is turned into a real engine Image, and a separate test checks name recognition of
 * ".9.png" paths.
 */
#include "engine/util/NinePatchImageParser.h"
#include "engine/renderer/Image.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using engine::NinePatchImageParser;
using engine::Rect;

namespace {

// RGBA8888 pixels drawn by the test, made into a real image when the parser needs one.
struct TestImage
{
    int width;
    int height;
    std::vector<unsigned char> rgba;
    std::shared_ptr<engine::Image> image;

    // Every byte starts at zero, so the whole picture is transparent until setOpaque sets
    // individual alpha bytes; RGB values are never set.
    TestImage(int w, int h) : width(w), height(h), rgba(size_t(w) * h * 4, 0) {}

    void setOpaque(int x, int y) { rgba[(size_t(y) * width + x) * 4 + 3] = 255; }
    unsigned char alpha(int x, int y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
};

// Read by the parser through currentContentScale; each case assigns it before parsing, and SetUp
// resets it to 1.
float contentScale = 1.0f;

float currentContentScale()
{
    return contentScale;
}

engine::Image* asImage(TestImage& picture)
{
    // The deleter calls release() instead of delete. Each call replaces any earlier Image held by
    // this TestImage.
    picture.image.reset(new engine::Image(), [](engine::Image* image) { image->release(); });
    picture.image->initWithRawData(picture.rgba.data(), int64_t(picture.rgba.size()), picture.width, picture.height, 8);
    return picture.image.get();
}

// A picture with opaque guides on its top row over [topBegin, topEnd) and its left column over [leftBegin, leftEnd).
TestImage picture(int width, int height, int topBegin, int topEnd, int leftBegin, int leftEnd)
{
    TestImage image(width, height);
    for (int x = topBegin; x < topEnd; ++x) {
        image.setOpaque(x, 0);
    }
    for (int y = leftBegin; y < leftEnd; ++y) {
        image.setOpaque(0, y);
    }
    return image;
}

// A sheet holding the picture at (x, y), turned 90 degrees clockwise when rotated, as sprite-sheet packers store it.
TestImage sheet(int width, int height, const TestImage& picture, int x, int y, bool rotated)
{
    TestImage image(width, height);
    for (int py = 0; py < picture.height; ++py) {
        for (int px = 0; px < picture.width; ++px) {
            if (picture.alpha(px, py) != 0) {
                // Rotation maps (px, py) to (x + h - 1 - py, y + px). For a 10 x 10 picture at (3,
                // 2), pixel (0, 0) lands at (12, 2), so the top guide becomes a right-hand column.
                rotated ? image.setOpaque(x + picture.height - 1 - py, y + px) : image.setOpaque(x + px, y + py);
            }
        }
    }
    return image;
}

class NinePatchImageParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source is installed before each test and removed in TearDown, so tests outside this
        // fixture run without it.
        NinePatchImageParser::setContentScaleFactorSource(currentContentScale);
        contentScale = 1.0f;
    }

    void TearDown() override { NinePatchImageParser::setContentScaleFactorSource(nullptr); }
};

void expectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_EQ(actual.size.width, expected.size.width);
    EXPECT_EQ(actual.size.height, expected.size.height);
}

TEST(NinePatchImageParser, RecognisesNinePatchFileNames)
{
    struct Case
    {
        const char* path;
        bool ninePatch;
    };
    const Case cases[] = {
        {".9.png", false},      {"a.9.png", true}, {"ui/button.9.png", true}, {"a.9.PNG", false}, {"a.png", false},
        {"a.9.png.bak", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NinePatchImageParser::isNinePatchImage(c.path), c.ninePatch);
    }
}

TEST_F(NinePatchImageParserTest, FindsCapInsetsFromTheGuides)
{
    // Top guide over x 3 to 5 and left guide over y 2 to 7, so the expected insets are (3, 2, 3,
    // 6): each origin is where a guide starts and each size is its length.
    const TestImage square = picture(10, 10, 3, 6, 2, 8);
    const TestImage wide = picture(12, 9, 4, 9, 1, 5);
    // Guides that run to the picture's far edges: the pixel past them lies outside the image.
    const TestImage toTheEdges = picture(12, 10, 5, 12, 7, 10);
    // The frame stops at x 10, but the opaque top run continues to x 10 in the 12-wide sheet, so
    // the run has no end inside the frame.
    TestImage runOn = sheet(12, 12, square, 0, 0, false);
    for (int x = 3; x < 11; ++x) {
        runOn.setOpaque(x, 0);
    }
    struct Case
    {
        const char* name;
        TestImage image;
        Rect frame;
        bool rotated;
        float scale;
        Rect insets;
    };
    const Case cases[] = {
        {"whole 10 x 10 image", square, Rect(0, 0, 10, 10), false, 1.0f, Rect(3, 2, 3, 6)},
        {"at content scale 2", square, Rect(0, 0, 10, 10), false, 2.0f, Rect(1.5f, 1, 1.5f, 3)},
        {"rotated in a sheet", sheet(16, 14, square, 3, 2, true), Rect(3, 2, 10, 10), true, 1.0f, Rect(3, 2, 3, 6)},
        {"12 x 9 in a sheet", sheet(15, 12, wide, 1, 1, false), Rect(1, 1, 12, 9), false, 1.0f, Rect(4, 1, 5, 4)},
        {"12 x 9 rotated in a sheet", sheet(14, 16, wide, 2, 3, true), Rect(2, 3, 12, 9), true, 1.0f, Rect(4, 1, 5, 4)},
        {"guides to the image's edges", toTheEdges, Rect(0, 0, 12, 10), false, 1.0f, Rect(5, 7, 7, 3)},
        {"guides to the edges, rotated to fill the image", sheet(10, 12, toTheEdges, 0, 0, true), Rect(0, 0, 12, 10),
         true, 1.0f, Rect(5, 7, 7, 3)},
        {"top run going on past the frame", runOn, Rect(0, 0, 10, 10), false, 1.0f, Rect(3, 2, -3, 6)},
        {"no guides", TestImage(8, 8), Rect(0, 0, 8, 8), false, 1.0f, Rect(0, 0, 0, 0)},
        {"negative width skips the horizontal scan", square, Rect(0, 0, -5, 10), false, 1.0f, Rect(0, 2, 0, 6)},
        {"frame outside the image", square, Rect(1e6f, -1e6f, 20, 20), false, 1.0f, Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contentScale = c.scale;
        // Taken as a copy because asImage stores a new Image in the TestImage, and the case table
        // is const.
        TestImage image = c.image;
        NinePatchImageParser parser;
        parser.setSpriteFrameInfo(asImage(image), c.frame, c.rotated);
        expectRect(parser.parseCapInset(), c.insets);
    }
}

TEST_F(NinePatchImageParserTest, ImageConstructorTakesTheWholeImage)
{
    TestImage image = picture(10, 10, 3, 6, 2, 8);
    expectRect(NinePatchImageParser(asImage(image)).parseCapInset(), Rect(3, 2, 3, 6));
    expectRect(NinePatchImageParser(asImage(image), Rect(0, 0, 10, 10), false).parseCapInset(), Rect(3, 2, 3, 6));
    // A default-constructed parser has no image and gives all-zero insets.
    expectRect(NinePatchImageParser().parseCapInset(), Rect(0, 0, 0, 0));
}

TEST_F(NinePatchImageParserTest, ImagesWithoutRgbaPixelsHaveNoGuides)
{
    // A 10 x 10 RGB TGA of white pixels, whose bytes would read as opaque guides if taken for RGBA.
    std::vector<unsigned char> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 10, 0, 24, 0};
    // Appends 10 * 10 * 3 bytes of 255, one per channel, after the header. The test then asserts
    // that the image loaded as RGB888 before it expects zero insets.
    tga.resize(tga.size() + 10 * 10 * 3, 255);
    engine::Image rgb;
    ASSERT_TRUE(rgb.initWithImageData(tga.data(), int64_t(tga.size())));
    ASSERT_EQ(rgb.getPixelFormat(), engine::backend::PixelFormat::RGB888);
    expectRect(NinePatchImageParser(&rgb, Rect(0, 0, 10, 10), false).parseCapInset(), Rect(0, 0, 0, 0));

    engine::Image empty;
    // An Image that was never initialised also gives zero insets.
    expectRect(NinePatchImageParser(&empty).parseCapInset(), Rect(0, 0, 0, 0));
}

} // namespace
