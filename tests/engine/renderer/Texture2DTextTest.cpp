/*
 * Checks that Texture2D draws a string into a texture in the right place, in the right pixel
 * format and at the right size. It also checks that pixelFontDefinition turns every size into
 * pixels and turns the shadow off. The fixture's text helper makes each texture with Roboto-Bold
 * at size 20 in a 200 × 100 box unless told otherwise, and keeps it for TearDown to release.
 * upload returns the first level the texture's RecordingTexture recorded. inkOf reduces that level
 * to the bounding box of its opaque pixels, which the alignment test compares with the box edges.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/platform/Device.h"
#include "engine/text/FontDefinition.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Size;
using engine::TextHAlignment;
using engine::Texture2D;
using engine::TextVAlignment;
using engine::backend::PixelFormat;
using testsupport::RecordingTexture;

namespace {

// The box around the inked pixels of an uploaded RGBA8888 level.
struct Ink
{
    // The start values make the first inked pixel win every std::min and std::max. With no ink at
    // all, right stays -1, which the alignment test catches with ASSERT_GE(right, 0).
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
};

Ink inkOf(const testsupport::RecordedUpload& upload)
{
    Ink ink;
    for (uint32_t y = 0; y < upload.height; ++y) {
        for (uint32_t x = 0; x < upload.width; ++x) {
            // Pixels are stored row by row in 4 bytes each, and byte 3 is alpha. Pixel (2, 1) of a
            // 200-wide level starts at byte (1 * 200 + 2) * 4 = 808, so its alpha is byte 811.
            // Only alpha above 128 counts as ink, which leaves faint antialiased edges out.
            if (upload.bytes[(size_t(y) * upload.width + x) * 4 + 3] > 128) {
                ink.left = std::min(ink.left, int(x));
                ink.right = std::max(ink.right, int(x));
                ink.top = std::min(ink.top, int(y));
                ink.bottom = std::max(ink.bottom, int(y));
            }
        }
    }
    return ink;
}

class Texture2DText : public testsupport::DirectorStage
{
protected:
    // The default alpha format is static, so it goes back to AUTO here. Otherwise a test that set
    // RGBA4444 would change the format of every later test.
    void TearDown() override
    {
        for (Texture2D* texture : textures) {
            texture->release();
        }
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
        DirectorStage::TearDown();
    }

    Texture2D* text(const std::string& string, TextHAlignment h, TextVAlignment v, Size box = Size(200, 100))
    {
        auto* texture = new Texture2D();
        // The texture is kept before initWithString runs, so TearDown releases it even when the
        // init fails.
        textures.push_back(texture);
        EXPECT_TRUE(texture->initWithString(string, "Roboto-Bold", 20, box, h, v));
        return texture;
    }

    static const testsupport::RecordedUpload& upload(Texture2D* texture)
    {
        // The static_cast assumes the stage backs textures with RecordingTexture. at(0) throws if
        // nothing was uploaded, so the test fails instead of reading a missing entry.
        return static_cast<RecordingTexture*>(texture->getBackendTexture())->uploads.at(0);
    }

    std::vector<Texture2D*> textures;
};

TEST_F(Texture2DText, AlignmentPlacesTheTextInItsBox)
{
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
    const Ink topLeft = inkOf(upload(text("Qelt", TextHAlignment::LEFT, TextVAlignment::TOP)));
    const Ink centred = inkOf(upload(text("Qelt", TextHAlignment::CENTER, TextVAlignment::CENTER)));
    const Ink bottomRight = inkOf(upload(text("Qelt", TextHAlignment::RIGHT, TextVAlignment::BOTTOM)));

    ASSERT_GE(topLeft.right, 0);
    EXPECT_LT(topLeft.left, 10);
    EXPECT_LT(topLeft.top, 15);
    EXPECT_GT(bottomRight.right, 190);
    EXPECT_GT(bottomRight.bottom, 85);
    // Centred: as much room left as right, and above as below, to a pixel or two.
    EXPECT_NEAR(centred.left, 199 - centred.right, 3);
    // 99 - bottom counts the empty rows under the ink in the 100-high box. Vertically the test
    // allows 6 rows of difference.
    EXPECT_NEAR(centred.top, 99 - centred.bottom, 6);
    // The centred ink must sit more than 20 pixels in from both the left-aligned and the
    // right-aligned ink. A renderer that ignored CENTER would fail these two checks.
    EXPECT_GT(centred.left, topLeft.left + 20);
    EXPECT_LT(centred.right, bottomRight.right - 20);
}

TEST_F(Texture2DText, TakesTheDefaultFormatAndTheContentScale)
{
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    Texture2D* small = text("8", TextHAlignment::CENTER, TextVAlignment::TOP);
    // The text path uploads what it converted to, as it is.
    EXPECT_EQ(small->getPixelFormat(), PixelFormat::RGBA4444);
    // RGBA4444 takes 2 bytes per pixel, so the upload is 200 × 100 × 2 = 40000 bytes. This shows
    // the converted bytes are sent as they are.
    EXPECT_EQ(upload(small).bytes.size(), 200u * 100u * 2u);
    EXPECT_EQ(small->getContentSize().width, 200.0f);

    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
    // A content scale of 2 doubles the pixels: the 200 × 100 point box becomes 400 × 200 pixels.
    director->setContentScaleFactor(2.0f);
    Texture2D* large = text("8", TextHAlignment::CENTER, TextVAlignment::TOP);
    EXPECT_EQ(large->getPixelsWide(), 400);
    EXPECT_EQ(large->getPixelsHigh(), 200);
    // In points the texture is as large as the box asked for.
    EXPECT_EQ(large->getContentSize().width, 200.0f);
    EXPECT_EQ(large->getContentSize().height, 100.0f);
    EXPECT_TRUE(large->hasPremultipliedAlpha());

    auto* empty = new Texture2D();
    textures.push_back(empty);
    // An empty string is refused. The texture is still listed in textures, so TearDown releases
    // it.
    EXPECT_FALSE(empty->initWithString("", "Roboto-Bold", 20));
}

TEST_F(Texture2DText, TheRendererGetsEverySizeInPixelsAndNoShadow)
{
    engine::FontDefinition given;
    given.fontName = "Roboto-Bold";
    given.fontSize = 15;
    given.dimensions = Size(100, 40);
    given.stroke.strokeEnabled = true;
    given.stroke.strokeSize = 1.5f;
    given.shadow.shadowEnabled = true;
    given.shadow.shadowOffset = Size(2, -2);
    struct Case
    {
        float scale;
        int32_t fontSize;
        Size dimensions;
        float strokeSize;
    };
    // Each case multiplies the font size, box and stroke by the scale. At scale 1.5, 15 × 1.5 =
    // 22.5 is expected as 22, so the size is not rounded up. The box 100 × 40 becomes 150 × 60 and
    // the stroke 1.5 becomes 2.25.
    const Case cases[] = {{1.0f, 15, Size(100, 40), 1.5f}, {2.0f, 30, Size(200, 80), 3.0f}, {1.5f, 22, Size(150, 60), 2.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const engine::FontDefinition pixels = Texture2D::pixelFontDefinition(given, c.scale);
        EXPECT_EQ(pixels.fontSize, c.fontSize);
        EXPECT_TRUE(pixels.dimensions.equals(c.dimensions));
        EXPECT_FLOAT_EQ(pixels.stroke.strokeSize, c.strokeSize);
        EXPECT_TRUE(pixels.stroke.strokeEnabled);
        // The shadow given above is on, yet the result always has it off. The stroke stays on and
        // the font name is passed through unchanged.
        EXPECT_FALSE(pixels.shadow.shadowEnabled);
        EXPECT_EQ(pixels.fontName, given.fontName);
    }
}

} // namespace
