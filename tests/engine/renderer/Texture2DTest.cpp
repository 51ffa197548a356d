/*
 * Tests how Texture2D uploads to a recording backend texture. The checks cover which pixel format
 * an image or raw data ends up in, the bytes that reach the GPU, compressed formats gated by
 * device features, refusals that leave the texture unchanged, mipmap levels and filters,
 * re-creation on a size change, sampler updates, alpha textures, nine-patch insets and format
 * metadata. The fixture installs fake device limits and services, and keeps each Texture2D and
 * Image it creates in a list that TearDown releases. It resets the static default alpha format and
 * the Configuration singleton so that each test starts from AUTO with freshly gathered GPU info.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/base/Configuration.h"
#include "engine/renderer/Image.h"

#include "support/FakeNeighbourServices.h"
#include "support/ImageFixtures.h"
#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Image;
using engine::Texture2D;
using engine::backend::FeatureType;
using engine::backend::PixelFormat;
using engine::backend::SamplerFilter;
using testsupport::Bytes;
using testsupport::RecordingTexture;

namespace {

class Texture2DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The second limit, 64, is the largest texture side; the 65-pixel-wide image in the
        // refusal test goes past it.
        services.deviceInfo.setLimits(16, 64, 16, 4);
        // The default alpha format is static and some cases change it, so it is reset both before
        // and after each test.
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
    }

    void TearDown() override
    {
        // Each object was created with `new` and holds one reference, which is released here.
        for (engine::Ref* object : objects) {
            object->release();
        }
        Texture2D::setDefaultAlphaPixelFormat(PixelFormat::AUTO);
        // Destroying Configuration means the next test gathers GPU info again instead of reusing
        // this test's feature bits.
        engine::Configuration::destroyInstance();
    }

    // The device answers "yes" to the given feature questions.
    void supportFeatures(unsigned bits)
    {
        services.deviceInfo.supportedFeatures = bits;
        // The bits are set on the device info first, and `gatherGPUInfo` then re-reads them.
        // Reversing the two lines would leave the old answers in Configuration.
        engine::Configuration::getInstance()->gatherGPUInfo();
    }

    Texture2D* newTexture()
    {
        auto* texture = new Texture2D();
        objects.push_back(texture);
        return texture;
    }

    Image* decoded(const Bytes& bytes)
    {
        auto* image = new Image();
        objects.push_back(image);
        // This is EXPECT rather than ASSERT because the helper returns a value. A decode failure
        // is reported, but the image is still returned and the test goes on.
        EXPECT_TRUE(image->initWithImageData(bytes.data(), int64_t(bytes.size())));
        return image;
    }

    static RecordingTexture* backendOf(Texture2D* texture)
    {
        // The cast holds because RecordingDevice creates RecordingTexture backends.
        return static_cast<RecordingTexture*>(texture->getBackendTexture());
    }

    std::vector<std::string> journal;
    testsupport::FakeNeighbourServices services{&journal};
    testsupport::RecordingDevice device;
    std::vector<engine::Ref*> objects;
};

TEST_F(Texture2DTest, ImagesAreUploadedInTheFormatTheGpuSamples)
{
    // One-row TGAs: an RGB pixel stored B, G, R; a grey pixel; a 32-bit pixel.
    const Bytes rgbTga = testsupport::makeTga(2, 1, 2, 24, false, {3, 2, 1, 6, 5, 4});
    const Bytes greyTga = testsupport::makeTga(2, 1, 3, 8, false, {9, 200});
    testsupport::PngPicture greyAlpha;
    greyAlpha.width = 1;
    greyAlpha.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.pixels = {50, 60};
    testsupport::PngPicture rgba;
    rgba.width = 1;
    rgba.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.pixels = {255, 255, 255, 255};

    struct Case
    {
        const char* name;
        Bytes file;
        PixelFormat defaultFormat;
        PixelFormat requested;
        PixelFormat uploaded;
        Bytes bytes;
    };
    // The bytes column is what the GPU receives. For example, the stored TGA pixel 3, 2, 1 goes up
    // as 1, 2, 3, and grey 9 widens to 9, 9, 9, 255.
    const Case cases[] = {
        {"RGB888 with the default RGBA4444 goes up as RGBA8888",
         rgbTga,
         PixelFormat::RGBA4444,
         PixelFormat::AUTO,
         PixelFormat::RGBA8888,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"I8 with AUTO is widened to grey RGBA8888",
         greyTga,
         PixelFormat::AUTO,
         PixelFormat::AUTO,
         PixelFormat::RGBA8888,
         {9, 9, 9, 255, 200, 200, 200, 255}},
        {"I8 with NONE as well",
         greyTga,
         PixelFormat::AUTO,
         PixelFormat::NONE,
         PixelFormat::RGBA8888,
         {9, 9, 9, 255, 200, 200, 200, 255}},
        {"AI88 keeps its alpha",
         testsupport::makePng(greyAlpha),
         PixelFormat::AUTO,
         PixelFormat::AUTO,
         PixelFormat::RGBA8888,
         {50, 50, 50, 60}},
        {"RGB888 asked for I8 goes up as RGBA8888 in colour",
         rgbTga,
         PixelFormat::AUTO,
         PixelFormat::I8,
         PixelFormat::RGBA8888,
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGB888 as itself", rgbTga, PixelFormat::AUTO, PixelFormat::AUTO, PixelFormat::RGB888, {1, 2, 3, 4, 5, 6}},
        {"RGBA8888 asked for RGB565 stays RGBA8888",
         testsupport::makePng(rgba),
         PixelFormat::AUTO,
         PixelFormat::RGB565,
         PixelFormat::RGBA8888,
         {255, 255, 255, 255}},
        {"RGBA8888 asked for RGB888",
         testsupport::makePng(rgba),
         PixelFormat::AUTO,
         PixelFormat::RGB888,
         PixelFormat::RGB888,
         {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Texture2D::setDefaultAlphaPixelFormat(c.defaultFormat);
        Image* image = decoded(c.file);
        Texture2D* texture = newTexture();
        // When a case has a non-AUTO default and requests AUTO, the one-argument overload is used
        // so that the default alpha format is what gets tested. Every other case passes its
        // requested format explicitly.
        const bool ok = c.requested == PixelFormat::AUTO && c.defaultFormat != PixelFormat::AUTO
                            ? texture->initWithImage(image)
                            : texture->initWithImage(image, c.requested);
        ASSERT_TRUE(ok);
        EXPECT_EQ(texture->getPixelFormat(), c.uploaded);
        RecordingTexture* backend = backendOf(texture);
        ASSERT_EQ(backend->uploads.size(), 1u);
        EXPECT_EQ(backend->uploads[0].format, c.uploaded);
        EXPECT_EQ(backend->uploads[0].bytes, c.bytes);
        // Width, content size and premultiplied alpha follow the image. maxS is 1 for the 1- and
        // 2-pixel widths used here.
        EXPECT_EQ(texture->getPixelsWide(), image->getWidth());
        EXPECT_EQ(texture->getMaxS(), 1.0f);
        EXPECT_EQ(texture->getContentSizeInPixels().width, float(image->getWidth()));
        EXPECT_EQ(texture->hasPremultipliedAlpha(), image->hasPremultipliedAlpha());
    }
}

TEST_F(Texture2DTest, A8StaysA8WhateverIsRequested)
{
    // Four alpha bytes make up a 2 by 2 A8 level.
    const Bytes alpha = {0, 128, 255, 7};
    Texture2D* texture = newTexture();
    // An A8 level straight from pixel data, as fonts give them.
    ASSERT_TRUE(texture->initWithData(alpha.data(), 4, PixelFormat::A8, PixelFormat::A8, 2, 2));
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::A8);
    ASSERT_TRUE(texture->initWithData(alpha.data(), 4, PixelFormat::A8, PixelFormat::I8, 2, 2));
    // A8 → I8 has no conversion, so the upload keeps A8.
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::A8);
    // The A8 bytes go up unchanged, even though I8 was requested.
    EXPECT_EQ(backendOf(texture)->uploads.back().bytes, alpha);
}

TEST_F(Texture2DTest, CompressedLevelsNeedDeviceSupport)
{
    const Bytes block(8, 0x5A);
    Texture2D* texture = newTexture();
    // With no features reported, the S3TC level is refused and nothing reaches the backend.
    supportFeatures(0);
    EXPECT_FALSE(texture->initWithData(block.data(), 8, PixelFormat::S3TC_DXT1, PixelFormat::RGBA8888, 4, 4));
    EXPECT_TRUE(backendOf(texture)->uploads.empty());

    // The bit position is the enum value of FeatureType::S3TC, matching how `supportFeatures`
    // reads a bitmask.
    supportFeatures(1u << static_cast<int>(FeatureType::S3TC));
    ASSERT_TRUE(texture->initWithData(block.data(), 8, PixelFormat::S3TC_DXT1, PixelFormat::RGBA8888, 4, 4));
    const auto& upload = backendOf(texture)->uploads.at(0);
    // A supported compressed level is uploaded as the raw 8-byte block, marked compressed, with no
    // conversion.
    EXPECT_TRUE(upload.compressed);
    EXPECT_EQ(upload.format, PixelFormat::S3TC_DXT1);
    EXPECT_EQ(upload.bytes, block);
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::S3TC_DXT1);
}

TEST_F(Texture2DTest, RefusesWhatItCannotUpload)
{
    const Bytes pixels(16 * 4, 0);
    Texture2D* texture = newTexture();
    // This first upload succeeds and sets the state that the refused calls below must leave
    // untouched: RGBA8888, 2 pixels wide, one upload.
    ASSERT_TRUE(texture->initWithData(pixels.data(), 16, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 2, 2));

    // Each refusal covers a different input: a null level list with count 0, PVRTC4 without device
    // support, MTL_RGB565 as a source, a null image, an image wider than 64, and an Image that was
    // never initialised.
    EXPECT_FALSE(texture->initWithMipmaps(nullptr, 0, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 2, 2));
    EXPECT_FALSE(texture->initWithData(pixels.data(), 16, PixelFormat::PVRTC4, PixelFormat::PVRTC4, 2, 2));
    EXPECT_FALSE(texture->initWithData(pixels.data(), 16, PixelFormat::MTL_RGB565, PixelFormat::RGBA8888, 2, 2));
    EXPECT_FALSE(texture->initWithImage(nullptr));
    // Wider than the device's largest texture of 64 pixels.
    Image* wide = decoded(testsupport::makeTga(65, 1, 3, 8, false, Bytes(65, 1)));
    EXPECT_FALSE(texture->initWithImage(wide));
    Image empty;
    EXPECT_FALSE(texture->initWithImage(&empty));

    // A failed upload leaves the texture as it was.
    EXPECT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(texture->getPixelsWide(), 2);
    EXPECT_EQ(backendOf(texture)->uploads.size(), 1u);
}

TEST_F(Texture2DTest, MipmapsChooseTheMipmappedFiltersAndHalveEachLevel)
{
    // The levels are 8 by 4, 4 by 2 and 2 by 1 RGBA pixels, so 128, 32 and 8 bytes. Each level
    // halves both sides.
    Bytes level0(8 * 4 * 4, 1);
    Bytes level1(4 * 2 * 4, 2);
    Bytes level2(2 * 1 * 4, 3);
    const Texture2D::MipmapInfo levels[] = {
        {level0.data(), int(level0.size())}, {level1.data(), int(level1.size())}, {level2.data(), int(level2.size())}};

    Texture2D* mipmapped = newTexture();
    ASSERT_TRUE(mipmapped->initWithMipmaps(levels, 3, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 8, 4));
    RecordingTexture* backend = backendOf(mipmapped);
    // With three levels, the min filter becomes the mipmapped LINEAR_MIPMAP_NEAREST and the mag
    // filter stays LINEAR.
    EXPECT_EQ(backend->sampler.minFilter, SamplerFilter::LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(backend->sampler.magFilter, SamplerFilter::LINEAR);
    ASSERT_EQ(backend->uploads.size(), 3u);
    EXPECT_EQ(backend->uploads[1].width, 4u);
    EXPECT_EQ(backend->uploads[2].width, 2u);
    EXPECT_EQ(backend->uploads[2].height, 1u);
    EXPECT_EQ(backend->uploads[2].level, 2u);
    EXPECT_EQ(backend->uploads[2].bytes, level2);

    Texture2D* single = newTexture();
    // Alias parameters set before a single-level upload survive it, and both filters stay NEAREST.
    single->setAliasTexParameters();
    ASSERT_TRUE(single->initWithMipmaps(levels, 1, PixelFormat::RGBA8888, PixelFormat::RGBA8888, 8, 4));
    EXPECT_EQ(backendOf(single)->sampler.minFilter, SamplerFilter::NEAREST);
    EXPECT_EQ(backendOf(single)->sampler.magFilter, SamplerFilter::NEAREST);
}

TEST_F(Texture2DTest, ReuploadingAnotherSizeRemakesTheGpuTexture)
{
    const Bytes small(2 * 2 * 4, 1);
    const Bytes large(4 * 4 * 4, 2);
    Texture2D* texture = newTexture();
    ASSERT_TRUE(
        texture->initWithData(small.data(), int64_t(small.size()), PixelFormat::RGBA8888, PixelFormat::RGBA8888, 2, 2));
    ASSERT_TRUE(
        texture->initWithData(large.data(), int64_t(large.size()), PixelFormat::RGBA8888, PixelFormat::RGBA8888, 4, 4));
    RecordingTexture* backend = backendOf(texture);
    // The 2 by 2 and 4 by 4 uploads each update the backend texture's descriptor, so the backend
    // reports the new size.
    ASSERT_EQ(backend->descriptorUpdates.size(), 2u);
    EXPECT_EQ(backend->getWidth(), 4u);
    EXPECT_EQ(backend->getHeight(), 4u);
    EXPECT_EQ(backend->uploads.back().bytes, large);
    // The same size and format again goes into the texture as it is.
    ASSERT_TRUE(
        texture->initWithData(large.data(), int64_t(large.size()), PixelFormat::RGBA8888, PixelFormat::RGBA8888, 4, 4));
    EXPECT_EQ(backend->descriptorUpdates.size(), 2u);
}

TEST_F(Texture2DTest, SamplingModesChangeTheSamplerOnlyWhenTheyChange)
{
    Texture2D* texture = newTexture();
    RecordingTexture* backend = backendOf(texture);
    // Anti-aliasing on a new texture sends no sampler update. Each switch that actually changes
    // the mode sends one, and repeating the same mode sends nothing, so there are 2 updates in
    // total.
    texture->setAntiAliasTexParameters();
    EXPECT_TRUE(backend->samplerUpdates.empty());
    texture->setAliasTexParameters();
    texture->setAliasTexParameters();
    texture->setAntiAliasTexParameters();
    texture->setAntiAliasTexParameters();
    ASSERT_EQ(backend->samplerUpdates.size(), 2u);
    EXPECT_EQ(backend->samplerUpdates[0].magFilter, SamplerFilter::NEAREST);
    // The update carries the filters only; address modes are sent as UNCHANGED.
    EXPECT_EQ(backend->samplerUpdates[0].sAddressMode, engine::backend::SamplerAddressMode::UNCHANGED);
    EXPECT_EQ(backend->samplerUpdates[1].minFilter, SamplerFilter::LINEAR);
}

TEST_F(Texture2DTest, AlphaTextureAndNinePatchInsets)
{
    Texture2D* texture = newTexture();
    // A null alpha texture leaves both flags false. A real one turns on premultiplied alpha and is
    // retained, so its count becomes 2: the fixture's reference plus the texture's.
    texture->setAlphaTexture(nullptr);
    EXPECT_FALSE(texture->hasPremultipliedAlpha());
    EXPECT_FALSE(texture->hasAlphaTexture());
    Texture2D* alpha = newTexture();
    texture->setAlphaTexture(alpha);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_TRUE(texture->hasAlphaTexture());
    EXPECT_EQ(alpha->getReferenceCount(), 2u);

    auto* frame = reinterpret_cast<engine::SpriteFrame*>(&journal);
    EXPECT_FALSE(texture->hasNinePatchInfo());
    // The inset stored for a null frame acts as the fallback. Once `frame`'s own inset is removed,
    // looking it up returns the null entry's rect, with origin x 1 and height 4.
    texture->addSpriteFrameCapInset(nullptr, engine::Rect(1, 2, 3, 4));
    texture->addSpriteFrameCapInset(frame, engine::Rect(5, 6, 7, 8));
    EXPECT_TRUE(texture->hasNinePatchInfo());
    EXPECT_EQ(texture->getSpriteFrameCapInset(frame).origin.x, 5.0f);
    texture->removeSpriteFrameCapInset(frame);
    EXPECT_EQ(texture->getSpriteFrameCapInset(frame).origin.x, 1.0f);
    EXPECT_EQ(texture->getSpriteFrameCapInset(nullptr).size.height, 4.0f);
}

TEST_F(Texture2DTest, FormatNamesAndBitsPerPixel)
{
    EXPECT_STREQ(Texture2D::getStringForFormat(PixelFormat::RGBA8888), "RGBA8888");
    EXPECT_STREQ(Texture2D::getStringForFormat(PixelFormat::ATC_INTERPOLATED_ALPHA), "ATC_INTERPOLATED_ALPHA");
    EXPECT_STREQ(Texture2D::getStringForFormat(PixelFormat::MTL_ABGR4), "MTL_ABGR4");
    // BGRA8888 and D24S8 have no name string, so the result is null rather than an empty string.
    EXPECT_EQ(Texture2D::getStringForFormat(PixelFormat::BGRA8888), nullptr);
    EXPECT_EQ(Texture2D::getStringForFormat(PixelFormat::D24S8), nullptr);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::RGBA8888), 32u);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::AUTO), 0u);
    // AUTO counts as 0 bits per pixel and S3TC_DXT3 as 8. The info map has 12 entries.
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PixelFormat::S3TC_DXT3), 8u);
    EXPECT_EQ(Texture2D::getPixelFormatInfoMap().size(), 12u);
}

} // namespace
