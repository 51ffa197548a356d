/*
 * Checks LabelAtlas, which draws a string as one textured quad per character. Each quad is cut
 * from a fixed grid of cells in a character-map texture, chosen by the character's code minus a
 * first character. The LabelAtlases fixture builds blank maps in memory and releases them after
 * each test. quad reads a character's quad straight from the label's texture atlas, so texture
 * coordinates, vertices and colours can be checked corner by corner. The tests cover the grid
 * arithmetic, texts growing and shrinking, the content scale factor, missing images and property
 * lists, and colour with opacity.
 */
#include "engine/text/LabelAtlas.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"

#include "support/DirectorStage.h"
#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using engine::LabelAtlas;
using engine::Size;
using engine::Texture2D;
using engine::V3F_C4B_T2F_Quad;
using ::testing::HasSubstr;

namespace {

std::pair<float, float> wh(const Size& size)
{
    return {size.width, size.height};
}

class LabelAtlases : public testsupport::DirectorStage
{
protected:
    // The fixture holds one reference to each texture it made and releases them before the
    // director stage is torn down.
    void TearDown() override
    {
        for (Texture2D* texture : textures) {
            texture->release();
        }
        DirectorStage::TearDown();
    }

    // A character map of the given size in pixels, with premultiplied or straight alpha.
    Texture2D* charMap(int width = 64, int height = 32, bool premultiplied = true)
    {
        // Each pixel is four bytes of 255, an opaque white RGBA map; only its size matters to the
        // tests.
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4, 255);
        auto* image = new engine::Image();
        EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, 8,
                                           premultiplied));
        auto* texture = new Texture2D();
        EXPECT_TRUE(texture->initWithImage(image));
        // The image is released once the texture has been initialised from it. The texture stays
        // in textures until TearDown.
        image->release();
        textures.push_back(texture);
        return texture;
    }

    // Valid only while the label has an atlas and i is below its total quads.
    static const V3F_C4B_T2F_Quad& quad(LabelAtlas* label, size_t i) { return label->getTextureAtlas()->getQuads()[i]; }

    std::vector<Texture2D*> textures;
};

TEST_F(LabelAtlases, CutEachCharacterFromItsCellOfTheGrid)
{
    // Cells of 16 × 16 on 64 × 32 pixels: four across, two down, "0" in the first.
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("0157/", charMap(), 16, 16, '0'));
    ASSERT_EQ(label->getTextureAtlas()->getTotalQuads(), 5u);
    struct Case
    {
        size_t index;
        float left, top;
    };
    // Cell n lies at column n mod 4 and row n / 4, so its top-left is (column × 0.25, row × 0.5).
    // For example, "5" is cell 5, which is column 1 and row 1, giving (0.25, 0.5).
    const Case cases[] = {
        {0, 0.0f, 0.0f},
        {1, 0.25f, 0.0f},
        {2, 0.25f, 0.5f},
        {3, 0.75f, 0.5f},
        // One below the first character wraps round to cell 255: column 3 of row 63.
        {4, 0.75f, 31.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const V3F_C4B_T2F_Quad& q = quad(label, c.index);
        EXPECT_FLOAT_EQ(q.tl.texCoords.u, c.left);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, c.top);
        EXPECT_FLOAT_EQ(q.tr.texCoords.u, c.left + 0.25f);
        EXPECT_FLOAT_EQ(q.tr.texCoords.v, c.top);
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, c.left);
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, c.top + 0.5f);
        EXPECT_FLOAT_EQ(q.br.texCoords.u, c.left + 0.25f);
        EXPECT_FLOAT_EQ(q.br.texCoords.v, c.top + 0.5f);
        // One cell after the other along x, from the node's origin up.
        const float x = 16.0f * static_cast<float>(c.index);
        EXPECT_FLOAT_EQ(q.bl.vertices.x, x);
        EXPECT_FLOAT_EQ(q.bl.vertices.y, 0.0f);
        EXPECT_FLOAT_EQ(q.br.vertices.x, x + 16.0f);
        EXPECT_FLOAT_EQ(q.tl.vertices.y, 16.0f);
        EXPECT_FLOAT_EQ(q.tr.vertices.x, x + 16.0f);
        EXPECT_FLOAT_EQ(q.tr.vertices.y, 16.0f);
    }
    // Five 16-wide cells give a width of 80 and a height of one cell.
    EXPECT_EQ(wh(label->getContentSize()), wh(Size(80.0f, 16.0f)));
    label->setTag(3);
    // The description shows the tag and the current text, not the text the label was built with.
    label->setString("42");
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = 3, Label = '42'>");
}

TEST_F(LabelAtlases, GrowForLongerTextsAndDrawOnlyTheirOwnQuads)
{
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("12", charMap(), 16, 16, '0'));
    // The atlas starts with room for exactly the two characters of the first text.
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 2u);
    struct Step
    {
        const char* text;
        size_t atLeastCapacity;
        size_t totalQuads;
        size_t quadsToDraw;
        float width;
    };
    // Capacity only has to reach the text length. A shorter text leaves the total at 5 quads while
    // only its own quads are drawn. Width is 16 per character and 0 for the empty text.
    const Step steps[] = {
        {"12345", 5, 5, 5, 80.0f},
        {"9", 5, 5, 1, 16.0f},
        {"", 5, 5, 0, 0.0f},
        {"12345678", 8, 8, 8, 128.0f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        label->setString(s.text);
        EXPECT_EQ(label->getString(), s.text);
        EXPECT_GE(label->getTextureAtlas()->getCapacity(), s.atLeastCapacity);
        EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), s.totalQuads);
        EXPECT_EQ(label->getQuadsToDraw(), s.quadsToDraw);
        EXPECT_EQ(wh(label->getContentSize()), wh(Size(s.width, 16.0f)));
    }
    // The short text rewrote only its own quad: "9" is in cell 9 (column 1, row 2), the rest kept "5678".
    label->setString("9");
    // Row 2 starts at v = 2 × 0.5 = 1.0. Quad 4 is still the "5" of "12345678", in column 1, so u
    // = 0.25.
    EXPECT_FLOAT_EQ(quad(label, 0).tl.texCoords.v, 1.0f);
    EXPECT_FLOAT_EQ(quad(label, 4).tl.texCoords.u, 0.25f);
}

TEST_F(LabelAtlases, CellsFollowTheContentScaleFactorUnlessIgnored)
{
    // Every label in this test maps two pixels to a point unless it ignores the factor.
    director->setContentScaleFactor(2.0f);
    struct Case
    {
        const char* name;
        bool ignore;
        // Where "5" is cut from.
        float left, top;
    };
    const Case cases[] = {
        // 64 × 32 pixels are 32 × 16 points: 8-point cells are 16 pixels, four across.
        {"scaled", false, 0.25f, 0.5f},
        // Measured in pixels: 8-pixel cells, eight across.
        {"ignored", true, 0.625f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelAtlas* label = LabelAtlas::create();
        label->setIgnoreContentScaleFactor(c.ignore);
        ASSERT_TRUE(label->initWithString("05", charMap(), 8, 8, '0'));
        const V3F_C4B_T2F_Quad& five = quad(label, 1);
        EXPECT_FLOAT_EQ(five.tl.texCoords.u, c.left);
        EXPECT_FLOAT_EQ(five.tl.texCoords.v, c.top);
        // A cell's width as a fraction of the map: 16 of 64 pixels when scaled, 8 of 64 when
        // ignored.
        const float cell = c.ignore ? 0.125f : 0.25f;
        EXPECT_FLOAT_EQ(five.br.texCoords.u - five.bl.texCoords.u, cell);
        // Geometry stays in points either way.
        EXPECT_FLOAT_EQ(five.br.vertices.x, 16.0f);
        // Two 8-point cells make a label 16 wide and 8 high.
        EXPECT_EQ(wh(label->getContentSize()), wh(Size(16.0f, 8.0f)));
    }
}

TEST_F(LabelAtlases, WithoutAnImageKeepTheTextAndDrawNothing)
{
    // Created without a texture, the label has no atlas. Setting text, setting colour and visiting
    // must still work without one.
    LabelAtlas* empty = LabelAtlas::create();
    ASSERT_NE(empty, nullptr);
    empty->setString("42");
    EXPECT_EQ(empty->getString(), "42");
    EXPECT_EQ(empty->getTextureAtlas(), nullptr);
    empty->setColor(engine::Color3B(10, 20, 30));
    empty->visit(director->getRenderer(), engine::Mat4::IDENTITY, 0);

    // A file that cannot be loaded fails the file form; the property-list form reports success with a log line.
    testing::internal::CaptureStdout();
    EXPECT_EQ(LabelAtlas::create("42", "/nonexistent/digits.png", 16, 16, '0'), nullptr);
    LabelAtlas* unusable = LabelAtlas::create("42", "/nonexistent/digits.plist");
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(unusable, nullptr);
    // The failed property-list init leaves the text empty, yet the label can still take a new text
    // afterwards.
    EXPECT_EQ(unusable->getString(), "");
    EXPECT_THAT(output, HasSubstr("LabelAtlas::initWithString"));
    unusable->setString("7");
    EXPECT_EQ(unusable->getString(), "7");
}

TEST_F(LabelAtlases, ReadCharacterMapPropertyListsBesideTheirImage)
{
    // The property list names its image relative to itself, so both files are written into one
    // temporary folder. firstChar 48 is the character code of "0".
    qelt::test::TempHome home;
    testsupport::PngPicture picture;
    picture.width = 64;
    picture.height = 32;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels.assign(64 * 32 * 4, 200);
    const testsupport::Bytes png = testsupport::makePng(picture);
    home.writeFile("maps/digits.png", std::string(png.begin(), png.end()));
    const std::string plist = home.writeFile("maps/digits.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>textureFilename</key><string>digits.png</string>
    <key>itemWidth</key><integer>16</integer>
    <key>itemHeight</key><integer>16</integer>
    <key>firstChar</key><integer>48</integer>
</dict>
</plist>
)");

    LabelAtlas* label = LabelAtlas::create("07", plist);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(label->getTexture(), nullptr);
    // The image is loaded through the director's texture cache, keyed by its full path beside the
    // list.
    EXPECT_EQ(label->getTexture(), director->getTextureCache()->getTextureForKey(home.file("maps/digits.png")));
    EXPECT_EQ(label->getString(), "07");
    EXPECT_EQ(wh(label->getContentSize()), wh(Size(32.0f, 16.0f)));
    // "7" is cell 7 with four 16-pixel cells across, so it sits in column 3 at u = 0.75.
    EXPECT_FLOAT_EQ(quad(label, 1).tl.texCoords.u, 0.75f);
}

TEST_F(LabelAtlases, QuadColoursFollowColourAndOpacity)
{
    struct Case
    {
        const char* name;
        bool premultiplied;
        engine::Color4B expected;
    };
    // With premultiplied maps the colour is scaled by opacity: 200 × 128 / 255 = 100.4 gives 100,
    // 100 gives 50 and 50 gives 25. Straight-alpha maps keep the colour and carry opacity only in
    // alpha.
    const Case cases[] = {
        {"premultiplied", true, {100, 50, 25, 128}},
        {"straight alpha", false, {200, 100, 50, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelAtlas* label = LabelAtlas::create();
        ASSERT_TRUE(label->initWithString("01", charMap(64, 32, c.premultiplied), 16, 16, '0'));
        label->setColor(engine::Color3B(200, 100, 50));
        label->setOpacity(128);
        // "123" is longer than the atlas built for "01", so the newly made quads must also get the
        // colour already set.
        for (const char* text : {"01", "123"}) {
            SCOPED_TRACE(text);
            // A new text is drawn in the colour already set.
            label->setString(text);
            for (size_t i = 0; i < label->getString().size(); ++i) {
                const V3F_C4B_T2F_Quad& q = quad(label, i);
                for (const engine::Color4B& corner : {q.tl.colors, q.tr.colors, q.bl.colors, q.br.colors}) {
                    EXPECT_EQ(corner.r, c.expected.r);
                    EXPECT_EQ(corner.g, c.expected.g);
                    EXPECT_EQ(corner.b, c.expected.b);
                    EXPECT_EQ(corner.a, c.expected.a);
                }
            }
        }
    }
}

} // namespace
