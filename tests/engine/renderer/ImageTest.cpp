/*
 * Checks how Image tells formats apart by their leading bytes and length, what pixel format and
 * bytes each decoder yields, how bad input fails, and how saving and raw data behave. Pictures
 * come from the testsupport builders, optionally wrapped in gzip here; decode runs
 * initWithImageData with stdout captured and hands back the result, the captured log and the image
 * together. On a failed decode an image is left with no data, no size, no format, no mipmaps and
 * exactly one log line. Saved files go under a TempHome and are read back with initWithFullPath to
 * check what was written.
 */
#include "engine/renderer/Image.h"

#include "engine/util/ZipUtils.h"

#include "support/ImageFixtures.h"
#include "support/TempHome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using engine::Image;
using engine::backend::PixelFormat;
using testsupport::Bytes;
using testsupport::PngPicture;

namespace {

// A decoded image with the log lines its decode wrote.
struct Decoded
{
    bool ok;
    std::string log;
    Image* image;

    // Releasing in the destructor frees the image when the unique_ptr goes out of scope, including
    // when an ASSERT ends a test early.
    ~Decoded() { image->release(); }
};

std::unique_ptr<Decoded> decode(const Bytes& bytes)
{
    auto* image = new Image();
    // Capturing around the decode alone makes log hold exactly what the decode printed, which the
    // tests expect to be empty on success and one line on failure.
    testing::internal::CaptureStdout();
    const bool ok = image->initWithImageData(bytes.data(), int64_t(bytes.size()));
    return std::unique_ptr<Decoded>(new Decoded{ok, testing::internal::GetCapturedStdout(), image});
}

Bytes pixelsOf(const Image& image)
{
    // An image with null data and a length of 0 yields an empty vector.
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

Bytes gzip(const Bytes& bytes)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream{};
    // A window-bits value of 15 + 16 makes zlib write a gzip header and trailer instead of the
    // zlib wrapper.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case plus slack, so the single Z_FINISH call below can write the whole
    // stream.
    Bytes out(deflateBound(&stream, bytes.size()) + 32);
    stream.next_in = const_cast<unsigned char*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // Trimmed to what deflate actually wrote.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

Bytes rgbaPicture(int width, int height)
{
    Bytes rgba;
    for (int i = 0; i < width * height; ++i) {
        // Channels follow the pixel index and wrap at 256 through the cast; alpha alternates 100
        // and 255: pixel 0 is 0, 255, 0, 100 and pixel 1 is 40, 225, 17, 255.
        rgba.insert(rgba.end(), {static_cast<unsigned char>(40 * i), static_cast<unsigned char>(255 - 30 * i),
                                 static_cast<unsigned char>(17 * i), static_cast<unsigned char>(i % 2 ? 255 : 100)});
    }
    return rgba;
}

TEST(ImageDetection, FollowsTheOrderAndTheLengthRules)
{
    // Pads head with zeros up to length, or cuts it down when it is longer: withHead(4, {0xFF,
    // 0xD8}) gives FF D8 00 00.
    auto withHead = [](size_t length, Bytes head) {
        head.resize(std::max(length, head.size()), 0);
        head.resize(length);
        return head;
    };
    Bytes pvr52 = withHead(52, {});
    pvr52[44] = 'P';
    pvr52[45] = 'V';
    pvr52[46] = 'R';
    pvr52[47] = '!';
    // The same 52 bytes with a JPEG start in front; expecting JPG shows the JPEG check runs before
    // the PVR one.
    Bytes jpegAndPvr = pvr52;
    jpegAndPvr[0] = 0xFF;
    jpegAndPvr[1] = 0xD8;
    Bytes pkm = withHead(16, {'P', 'K', 'M', ' ', '1', '0', 0, 0, 0, 8, 0, 8, 0, 8, 0, 8});

    struct Case
    {
        const char* name;
        Bytes bytes;
        Image::Format format;
    };
    // Pairs of cases differ by one byte of length, so each shows the shortest input a signature is
    // accepted in: PNG at 9 but not 8, JPEG at 9 but not 4, WebP at 13 but not 12, the PVR version
    // word at 52 but not 12.
    const Case cases[] = {
        {"PNG signature of 9 bytes", withHead(9, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), Image::Format::PNG},
        {"PNG signature alone is too short", withHead(8, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}),
         Image::Format::UNKNOWN},
        {"9 bytes starting FF D8", withHead(9, {0xFF, 0xD8}), Image::Format::JPG},
        {"4 bytes starting FF D8", withHead(4, {0xFF, 0xD8}), Image::Format::UNKNOWN},
        {"little-endian TIFF", withHead(5, {'I', 'I', 0x2A, 0}), Image::Format::TIFF},
        {"big-endian TIFF", withHead(8, {'M', 'M', 0, 0x2A}), Image::Format::TIFF},
        {"WebP of 13 bytes", withHead(13, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), Image::Format::WEBP},
        {"WebP of 12 bytes", withHead(12, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}),
         Image::Format::UNKNOWN},
        {"PVR! at byte 44", pvr52, Image::Format::PVR},
        {"PVR version 3 word", withHead(52, {0x50, 0x56, 0x52, 0x03}), Image::Format::PVR},
        {"PVR version 3 word in 12 bytes", withHead(12, {0x50, 0x56, 0x52, 0x03}), Image::Format::UNKNOWN},
        {"JPEG comes before PVR", jpegAndPvr, Image::Format::JPG},
        {"PKM header", pkm, Image::Format::ETC},
        {"DDS in 3 bytes", withHead(3, {'D', 'D', 'S'}), Image::Format::S3TC},
        {"DDS in 4 bytes", withHead(4, {'D', 'D', 'S', ' '}), Image::Format::S3TC},
        {"KTX in 4 bytes", withHead(4, {0xAB, 'K', 'T', 'X'}), Image::Format::ATITC},
        {"other 4 bytes go to the TGA loader", withHead(4, {1, 2, 3, 4}), Image::Format::UNKNOWN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Image::detectFormat(c.bytes.data(), int64_t(c.bytes.size())), c.format);
    }
}

TEST(ImageDecoding, PngColourTypesBecomeTheirPixelFormats)
{
    PngPicture greyWithTransparency;
    greyWithTransparency.width = 3;
    greyWithTransparency.colorType = PNG_COLOR_TYPE_GRAY;
    greyWithTransparency.pixels = {10, 20, 30};
    greyWithTransparency.transparent = true;
    // Grey 20 is marked transparent, so the decoder adds an alpha byte: 0 for that sample and 255
    // for the others.
    greyWithTransparency.transparentColor.gray = 20;

    // 16-bit samples are cut to their high byte: 0x80FF becomes 0x80, not the rounded 0x81.
    PngPicture rgba16;
    rgba16.width = 2;
    rgba16.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba16.bitDepth = 16;
    // The second pixel's alpha is 0xFFFF, cut to 255, so (c × 256) >> 8 leaves its colour at its
    // high bytes 0x12, 0x56, 0x9A.
    rgba16.pixels = {0xFF, 0xFF, 0x80, 0xFF, 0x10, 0x00, 0x80, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF};

    PngPicture palette;
    palette.width = 3;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // Indices 2, 0, 1 pick blue, red, green, giving the RGB888 bytes 0,0,255 then 255,0,0 then
    // 0,255,0.
    palette.pixels = {2, 0, 1};

    PngPicture paletteWithAlpha = palette;
    // Blue at alpha 128 becomes (255 × 129) >> 8 = 128, red at 255 stays 255, and green at alpha 0
    // drops to all zeros.
    paletteWithAlpha.paletteAlpha = {255, 0, 128};

    PngPicture grey2Bit;
    grey2Bit.width = 4;
    grey2Bit.colorType = PNG_COLOR_TYPE_GRAY;
    grey2Bit.bitDepth = 2;
    // One byte holds the four 2-bit samples 0, 1, 2, 3, which expand by 85 to 0, 85, 170, 255.
    grey2Bit.pixels = {0b00011011};

    PngPicture interlaced;
    interlaced.width = 3;
    interlaced.height = 3;
    // Expecting the row-major order back shows the decoder puts the interlaced passes together
    // again.
    interlaced.interlaced = true;
    interlaced.colorType = PNG_COLOR_TYPE_GRAY;
    interlaced.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    struct Case
    {
        const char* name;
        PngPicture picture;
        PixelFormat format;
        bool premultiplied;
        Bytes pixels;
    };
    const Case cases[] = {
        {"grey with a transparency chunk", greyWithTransparency, PixelFormat::AI88, false, {10, 255, 20, 0, 30, 255}},
        // (c × (A + 1)) >> 8: 255 at alpha 128 gives 128, 128 gives 64, 16 gives 8.
        {"16-bit RGBA", rgba16, PixelFormat::RGBA8888, true, {128, 64, 8, 128, 0x12, 0x56, 0x9A, 0xFF}},
        {"palette", palette, PixelFormat::RGB888, false, {0, 0, 255, 255, 0, 0, 0, 255, 0}},
        {"palette with transparency",
         paletteWithAlpha,
         PixelFormat::RGBA8888,
         true,
         {0, 0, 128, 128, 255, 0, 0, 255, 0, 0, 0, 0}},
        {"2-bit grey expanded to bytes", grey2Bit, PixelFormat::I8, false, {0, 85, 170, 255}},
        {"interlaced", interlaced, PixelFormat::I8, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(testsupport::makePng(c.picture));
        ASSERT_TRUE(decoded->ok);
        const Image& image = *decoded->image;
        EXPECT_EQ(image.getFileType(), Image::Format::PNG);
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(image.getWidth(), int(c.picture.width));
        EXPECT_EQ(image.getHeight(), int(c.picture.height));
        EXPECT_EQ(image.hasPremultipliedAlpha(), c.premultiplied);
        EXPECT_EQ(pixelsOf(image), c.pixels);
        EXPECT_EQ(image.getNumberOfMipmaps(), 1);
        // A decoded image has one mipmap, and it points at the image's own data rather than at a
        // copy.
        EXPECT_EQ(image.getMipmaps()[0].address, image.getData());
        EXPECT_EQ(decoded->log, "");
    }
}

TEST(ImageDecoding, JpegGreyIsI8AndColourIsRgb888)
{
    Bytes grey(8 * 8);
    for (size_t i = 0; i < grey.size(); ++i) {
        // The first 32 samples, the top four rows of eight, are dark and the rest light.
        grey[i] = static_cast<unsigned char>(i < 32 ? 40 : 200);
    }
    const auto greyImage = decode(testsupport::makeJpeg(8, 8, 1, grey));
    ASSERT_TRUE(greyImage->ok);
    EXPECT_EQ(greyImage->image->getFileType(), Image::Format::JPG);
    EXPECT_EQ(greyImage->image->getPixelFormat(), PixelFormat::I8);
    // 8 × 8 pixels at one byte each.
    EXPECT_EQ(greyImage->image->getDataLen(), 64);
    // Lossy, so close: the top half dark, the bottom half light.
    EXPECT_NEAR(greyImage->image->getData()[0], 40, 6);
    EXPECT_NEAR(greyImage->image->getData()[63], 200, 6);

    Bytes rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 230;
        rgb[i + 1] = 20;
        rgb[i + 2] = 20;
    }
    const auto colour = decode(testsupport::makeJpeg(16, 8, 3, rgb));
    ASSERT_TRUE(colour->ok);
    EXPECT_EQ(colour->image->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_EQ(colour->image->getWidth(), 16);
    // 16 × 8 pixels at three bytes each.
    EXPECT_EQ(colour->image->getDataLen(), 16 * 8 * 3);
    EXPECT_NEAR(colour->image->getData()[0], 230, 8);
    EXPECT_NEAR(colour->image->getData()[1], 20, 8);
    EXPECT_FALSE(colour->image->hasPremultipliedAlpha());
}

TEST(ImageDecoding, WebpWithAlphaIsPremultipliedRgbaAndWithoutIsRgb)
{
    const Bytes rgba = {200, 100, 50, 128, 10, 20, 30, 255};
    const auto withAlpha = decode(testsupport::makeWebp(2, 1, 4, rgba));
    ASSERT_TRUE(withAlpha->ok);
    EXPECT_EQ(withAlpha->image->getFileType(), Image::Format::WEBP);
    EXPECT_EQ(withAlpha->image->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(withAlpha->image->hasPremultipliedAlpha());
    ASSERT_EQ(withAlpha->image->getDataLen(), 8);
    const Bytes pixels = pixelsOf(*withAlpha->image);
    // libwebp rounds its own premultiplication; within one step of c × A / 255.
    EXPECT_NEAR(pixels[0], 100, 1);
    EXPECT_NEAR(pixels[1], 50, 1);
    EXPECT_NEAR(pixels[2], 25, 1);
    EXPECT_EQ(pixels[3], 128);
    EXPECT_EQ(Bytes(pixels.begin() + 4, pixels.end()), Bytes({10, 20, 30, 255}));

    const Bytes rgb = {200, 100, 50, 10, 20, 30};
    const auto opaque = decode(testsupport::makeWebp(2, 1, 3, rgb));
    ASSERT_TRUE(opaque->ok);
    EXPECT_EQ(opaque->image->getPixelFormat(), PixelFormat::RGB888);
    EXPECT_FALSE(opaque->image->hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(*opaque->image), rgb);
}

TEST(ImageDecoding, TiffIsPremultipliedRgbaTopRowFirst)
{
    // Red and green opaque, blue at alpha 128, white at alpha 0.
    const Bytes rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 0};
    const auto decoded = decode(testsupport::makeTiff(2, 2, rgba));
    ASSERT_TRUE(decoded->ok) << decoded->log;
    EXPECT_EQ(decoded->image->getFileType(), Image::Format::TIFF);
    EXPECT_EQ(decoded->image->getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_TRUE(decoded->image->hasPremultipliedAlpha());
    const Bytes pixels = pixelsOf(*decoded->image);
    ASSERT_EQ(pixels.size(), 16u);
    // The first row matches the input unchanged, so the top row comes first and opaque pixels are
    // untouched.
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 8), Bytes(rgba.begin(), rgba.begin() + 8));
    EXPECT_NEAR(pixels[10], 128, 1);
    EXPECT_EQ(pixels[11], 128);
    // At alpha 0 premultiplication zeroes white's colour.
    EXPECT_EQ(Bytes(pixels.begin() + 12, pixels.end()), Bytes({0, 0, 0, 0}));
}

TEST(ImageDecoding, TgaRowsEndUpBottomRowFirst)
{
    // Two rows of one pixel: stored B, G, R. A bottom-left file keeps its order; a top-left one is turned over.
    const Bytes stored = {1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char* name;
        bool topLeft;
        Bytes pixels;
    };
    const Case cases[] = {
        {"bottom-left origin", false, {3, 2, 1, 6, 5, 4}},
        {"top-left origin", true, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(testsupport::makeTga(1, 2, 2, 24, c.topLeft, stored));
        ASSERT_TRUE(decoded->ok);
        EXPECT_EQ(decoded->image->getFileType(), Image::Format::TGA);
        EXPECT_EQ(decoded->image->getPixelFormat(), PixelFormat::RGB888);
        // B, G, R becomes R, G, B within each pixel: 1, 2, 3 reads back as 3, 2, 1.
        EXPECT_EQ(pixelsOf(*decoded->image), c.pixels);
    }

    // An 8-bit grey file decodes to I8 and a 32-bit one to RGBA8888.
    const auto grey = decode(testsupport::makeTga(2, 1, 3, 8, false, {7, 9}));
    ASSERT_TRUE(grey->ok);
    EXPECT_EQ(grey->image->getPixelFormat(), PixelFormat::I8);
    const auto rgba = decode(testsupport::makeTga(1, 1, 2, 32, false, {1, 2, 3, 4}));
    ASSERT_TRUE(rgba->ok);
    EXPECT_EQ(rgba->image->getPixelFormat(), PixelFormat::RGBA8888);
}

TEST(ImageDecoding, GzipWrappedPicturesAreUnwrappedFirst)
{
    PngPicture picture;
    picture.width = 2;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    picture.pixels = {1, 2, 3, 4, 5, 6};
    const Bytes png = testsupport::makePng(picture);
    const auto decoded = decode(gzip(png));
    ASSERT_TRUE(decoded->ok);
    // The reported type is PNG, not gzip, so detection runs on the unwrapped bytes.
    EXPECT_EQ(decoded->image->getFileType(), Image::Format::PNG);
    EXPECT_EQ(pixelsOf(*decoded->image), picture.pixels);
}

TEST(ImageDecoding, BadInputGivesAnEmptyImageAndOneLogLine)
{
    PngPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels = rgbaPicture(16, 16);
    const Bytes png = testsupport::makePng(picture);
    Bytes badCrc = png;
    // Past the 8-byte signature, 4-byte length, 4-byte type and 13 header bytes, byte 29 opens
    // IHDR's checksum, so flipping it breaks only the checksum.
    badCrc[29] ^= 0xFF;
    // IHDR's width says 100000 pixels (its CRC mended so that only the size lies).
    Bytes hugePng = png;
    hugePng[16] = 0x00;
    hugePng[17] = 0x01;
    hugePng[18] = 0x86;
    hugePng[19] = 0xA0;
    // PNG checksums cover the chunk type and its data: 4 + 13 = 17 bytes from offset 12.
    const uLong crc = crc32(0, hugePng.data() + 12, 17);
    for (int i = 0; i < 4; ++i) {
        // Written most significant byte first, as PNG stores its integers.
        hugePng[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }

    Bytes greyRows(32 * 32);
    for (size_t i = 0; i < greyRows.size(); ++i) {
        greyRows[i] = static_cast<unsigned char>(i * 7);
    }
    const Bytes jpeg = testsupport::makeJpeg(32, 32, 1, greyRows);
    const Bytes tiff = testsupport::makeTiff(4, 4, rgbaPicture(4, 4));
    const Bytes webp = testsupport::makeWebp(16, 16, 4, rgbaPicture(16, 16));
    const Bytes tga = testsupport::makeTga(4, 4, 2, 32, false, rgbaPicture(4, 4));
    auto cut = [](const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + length); };
    // A real two-byte start followed by filler up to 200 bytes, so detection says JPEG and the
    // decoder must fail.
    Bytes jpegGarbage = cut(jpeg, 2);
    jpegGarbage.resize(200, 0x5A);
    Bytes tiffLying = tiff;
    // The first directory's offset points past the end.
    tiffLying[4] = 0xF0;
    tiffLying[5] = 0xFF;

    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    // Every case fails after detection, in the decoder or the gzip step, and must leave the same
    // empty image.
    const Case cases[] = {
        {"PNG cut in its pixel data", cut(png, png.size() / 2)},
        {"PNG cut before its end chunk", cut(png, png.size() - 12)},
        {"PNG signature and nothing else", cut(png, 9)},
        {"PNG with a broken header checksum", badCrc},
        {"PNG whose header claims 100000 pixels", hugePng},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2)},
        {"JPEG start marker and garbage", jpegGarbage},
        {"TIFF cut after its header", cut(tiff, 12)},
        {"TIFF whose directory lies past the end", tiffLying},
        {"WebP cut in half", cut(webp, webp.size() / 2)},
        {"TGA cut in its pixels", cut(tga, tga.size() - 5)},
        {"gzip header and garbage", {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4, 5}},
        {"plain garbage", Bytes(64, 0xA7)},
        {"one byte", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decode(c.bytes);
        EXPECT_FALSE(decoded->ok);
        const Image& image = *decoded->image;
        EXPECT_EQ(image.getData(), nullptr);
        EXPECT_EQ(image.getDataLen(), 0);
        EXPECT_EQ(image.getWidth(), 0);
        EXPECT_EQ(image.getHeight(), 0);
        EXPECT_EQ(image.getPixelFormat(), PixelFormat::NONE);
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
        EXPECT_THAT(decoded->log, testing::StartsWith("Image::initWithImageData: "));
        // Exactly one newline means exactly one log line per failed decode.
        EXPECT_EQ(std::count(decoded->log.begin(), decoded->log.end(), '\n'), 1) << decoded->log;
    }

    // A failed decode leaves an image that decoded before empty too, not half old and half new.
    auto* image = new Image();
    const Bytes good = testsupport::makePng(picture);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(image->initWithImageData(good.data(), int64_t(good.size())));
    EXPECT_FALSE(image->initWithImageData(badCrc.data(), int64_t(badCrc.size())));
    // The captured log is discarded; only the image's state is checked.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(image->getData(), nullptr);
    image->release();
}

TEST(ImageSaving, WritesPngAndJpegByTheExtension)
{
    qelt::test::TempHome home;
    auto* image = new Image();
    const Bytes rgba = rgbaPicture(3, 2);
    // 3 × 2 pixels with 8 bits per component; the final false leaves alpha not premultiplied.
    ASSERT_TRUE(image->initWithRawData(rgba.data(), int64_t(rgba.size()), 3, 2, 8, false));

    struct Case
    {
        const char* name;
        const char* file;
        bool toRGB;
        bool saved;
        Image::Format format;
        PixelFormat pixelFormat;
    };
    // Only png and JPG are expected to save; jpeg and a bare name fail, and nothing is then read
    // back.
    const Case cases[] = {
        {"PNG keeping alpha", "keep.png", false, true, Image::Format::PNG, PixelFormat::RGBA8888},
        {"PNG to RGB, 3 bytes a pixel", "rgb.png", true, true, Image::Format::PNG, PixelFormat::RGB888},
        {"JPG in capitals", "photo.JPG", true, true, Image::Format::JPG, PixelFormat::RGB888},
        {"the jpeg extension is not known", "photo.jpeg", true, false, Image::Format::UNKNOWN, PixelFormat::NONE},
        {"no extension", "picture", true, false, Image::Format::UNKNOWN, PixelFormat::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.file(c.file);
        testing::internal::CaptureStdout();
        EXPECT_EQ(image->saveToFile(path, c.toRGB), c.saved);
        auto* reread = new Image();
        // Reading the path back shows whether a file was really written, and what format it holds.
        const bool read = reread->initWithFullPath(path);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read, c.saved);
        if (read) {
            EXPECT_EQ(reread->getFileType(), c.format);
            EXPECT_EQ(reread->getPixelFormat(), c.pixelFormat);
            EXPECT_EQ(reread->getWidth(), 3);
            EXPECT_EQ(reread->getHeight(), 2);
            EXPECT_EQ(reread->getFilePath(), path);
        }
        if (read && c.format == Image::Format::PNG) {
            // The colours are written as stored, alpha dropped or kept; a kept alpha comes back premultiplied.
            const Bytes pixels = pixelsOf(*reread);
            if (c.toRGB) {
                // With toRGB each pixel keeps its three colour bytes and loses alpha: pixel 1's
                // 40, 225, 17 sit at bytes 3 to 5.
                EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + 3), Bytes(rgba.begin(), rgba.begin() + 3));
                EXPECT_EQ(Bytes(pixels.begin() + 3, pixels.begin() + 6), Bytes(rgba.begin() + 4, rgba.begin() + 7));
            } else {
                EXPECT_EQ(pixels[3], rgba[3]);
                // The kept alpha is stored unpremultiplied and premultiplied on reading, by the
                // same (c × (A + 1)) >> 8 as the PNG decoding cases.
                EXPECT_EQ(pixels[0], (rgba[0] * (rgba[3] + 1)) >> 8);
            }
        }
        reread->release();
    }
    image->release();
}

TEST(ImageSaving, WriteFailuresAreReportedNotFatal)
{
    // /dev/full accepts the open and fails every write, as a full disk does; a libjpeg write error must come back
    // as false instead of ending the process.
    qelt::test::TempHome home;
    ASSERT_EQ(::symlink("/dev/full", home.file("full.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/full", home.file("full.png").c_str()), 0);
    auto* image = new Image();
    const Bytes rgba = rgbaPicture(64, 64);
    ASSERT_TRUE(image->initWithRawData(rgba.data(), int64_t(rgba.size()), 64, 64, 8));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(image->saveToFile(home.file("full.jpg")));
    EXPECT_FALSE(image->saveToFile(home.file("full.png")));
    // A missing folder fails at open rather than at write, which the third log check tells apart.
    EXPECT_FALSE(image->saveToFile(home.file("missing/folder/out.png")));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, testing::HasSubstr("Image::saveJpeg: cannot write"));
    EXPECT_THAT(log, testing::HasSubstr("Image::savePng: cannot write"));
    EXPECT_THAT(log, testing::HasSubstr("Image::savePng: cannot open"));

    // Only uncompressed RGBA8888 and RGB888 images can be saved.
    auto* grey = new Image();
    testing::internal::CaptureStdout();
    // A 1 × 1 8-bit grey TGA is 19 bytes: the 18-byte header and one pixel.
    ASSERT_TRUE(grey->initWithImageData(testsupport::makeTga(1, 1, 3, 8, false, {5}).data(), 19));
    EXPECT_FALSE(grey->saveToFile(home.file("grey.png")));
    testing::internal::GetCapturedStdout();
    // The refused save creates no file at all.
    EXPECT_NE(::access(home.file("grey.png").c_str(), F_OK), 0);
    grey->release();
    image->release();
}

TEST(ImageRawData, CopiesRgbaAndRefusesAnEmptySize)
{
    const Bytes rgba = rgbaPicture(2, 2);
    Image image;
    // A width of 0 is refused even with data present.
    EXPECT_FALSE(image.initWithRawData(rgba.data(), int64_t(rgba.size()), 0, 2, 8));
    // Only 3 bytes are claimed, yet the image holds all 16 bytes of 2 × 2 × 4, so the copy is
    // sized from width and height; the true argument marks the data premultiplied.
    ASSERT_TRUE(image.initWithRawData(rgba.data(), 3, 2, 2, 8, true));
    EXPECT_EQ(image.getPixelFormat(), PixelFormat::RGBA8888);
    EXPECT_EQ(image.getDataLen(), 16);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
    EXPECT_EQ(pixelsOf(image), rgba);
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_EQ(image.getBitsPerPixel(), 32);
    EXPECT_FALSE(image.isCompressed());
}

} // namespace
