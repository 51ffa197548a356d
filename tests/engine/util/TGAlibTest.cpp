/*
 * Tests the TGA loader by building TGA byte images in memory and feeding them to tgaLoadBuffer,
 * tgaLoadHeader, tgaLoadImageData and tgaLoad. The tga helper writes the 18-byte header, an
 * optional identification and the pixel data, and load wraps the result in a Record so that
 * tgaDestroy always runs. Malformed buffers must still yield a record with a status and no pixels.
 * Well-formed ones must come out bottom row first, with blue and red swapped for 24 and 32 bits
 * and 8 and 16 bits left alone.
 */
#include "engine/util/TGAlib.h"

#include "support/FileUtilsSandbox.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<unsigned char>;

// Deleter for Record, so that each decoded image is freed through tgaDestroy even when an ASSERT
// leaves the test early.
struct DestroyRecord
{
    void operator()(TgaImageInfo* info) const { tgaDestroy(info); }
};
using Record = std::unique_ptr<TgaImageInfo, DestroyRecord>;

// Descriptor bit for rows stored top row first; test HeaderAndDataReadersCheckTheLength shows the
// header reader turns it into topToBottom 1.
constexpr uint8_t TOP_TO_BOTTOM = 0x20;

// Width and height are written little-endian at offsets 12 to 15, so width 258 gives bytes 2 and
// 1, and 65535 gives 0xFF and 0xFF.
Bytes tga(uint8_t type, uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor, const Bytes& data,
          const Bytes& id = {})
{
    Bytes bytes(18, 0);
    // The identification length is a single byte, so only identifications of up to 255 bytes are
    // described correctly.
    bytes[0] = static_cast<unsigned char>(id.size());
    bytes[2] = type;
    bytes[12] = static_cast<unsigned char>(width);
    bytes[13] = static_cast<unsigned char>(width >> 8);
    bytes[14] = static_cast<unsigned char>(height);
    bytes[15] = static_cast<unsigned char>(height >> 8);
    bytes[16] = depth;
    bytes[17] = descriptor;
    // The identification sits between the header and the pixels, so a reader must skip byte 0's
    // count before decoding.
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Record load(const Bytes& bytes)
{
    return Record(tgaLoadBuffer(bytes.data(), static_cast<int64_t>(bytes.size())));
}

// Byte count is width x height x bytes per pixel, with the product taken in size_t; a 2 x 1 image
// of 24 bits gives 6. After grey conversion bitsPerPixel is 8, so the same image gives 2.
Bytes pixelsOf(const TgaImageInfo& info)
{
    const size_t size = size_t(info.width) * info.height * (info.bitsPerPixel / 8);
    return Bytes(info.pixels, info.pixels + size);
}

// Every malformed buffer must still produce a record whose status names the failure and whose
// pixels stay null; only a null buffer gives no record.
TEST(TGAlib, StatusTellsWhyABufferIsNoImage)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        int32_t status;
    };
    const Bytes pixel24 = {1, 2, 3};
    // Worked sizes: 2 x 2 at 24 bits needs 12 bytes but gets 11. Literal packet 0x01 needs 2
    // pixels, or 6 bytes, but gets 5. Run 0x80 covers 1 of 3 pixels and no packet follows. Two
    // 0xFF runs cover 256 pixels out of 65535 x 65535.
    const Case cases[] = {
        {"17 bytes", Bytes(17, 0), TGA_ERROR_MEMORY},
        {"colour-mapped", tga(1, 1, 1, 8, 0, {0}), TGA_ERROR_INDEXED_COLOR},
        {"type 9", tga(9, 1, 1, 8, 0, {0}), TGA_ERROR_UNSUPPORTED_TYPE},
        {"type 11", tga(11, 1, 1, 8, 0, {0}), TGA_ERROR_UNSUPPORTED_TYPE},
        {"no image data", tga(0, 1, 1, 8, 0, {0}), TGA_ERROR_UNSUPPORTED_TYPE},
        {"15-bit pixels", tga(2, 1, 1, 15, 0, {0, 0}), TGA_ERROR_UNSUPPORTED_TYPE},
        {"48-bit run-length pixels", tga(10, 1, 1, 48, 0, Bytes(7, 0)), TGA_ERROR_UNSUPPORTED_TYPE},
        {"zero width", tga(2, 0, 5, 24, 0, pixel24), TGA_ERROR_UNSUPPORTED_TYPE},
        {"zero height", tga(10, 5, 0, 24, 0, {0x80, 1, 2, 3}), TGA_ERROR_UNSUPPORTED_TYPE},
        {"2 x 2 of 24 bits one byte short", tga(2, 2, 2, 24, 0, Bytes(11, 7)), TGA_ERROR_READING_FILE},
        {"65535 x 65535 with a few bytes", tga(2, 65535, 65535, 32, 0, Bytes(64, 1)), TGA_ERROR_READING_FILE},
        {"run-length cut inside a pixel", tga(10, 2, 1, 24, 0, {0x01, 1, 2, 3, 4, 5}), TGA_ERROR_READING_FILE},
        {"run-length ending before a packet", tga(10, 3, 1, 24, 0, {0x80, 1, 2, 3}), TGA_ERROR_READING_FILE},
        {"run-length 65535 x 65535 with a few packets", tga(10, 65535, 65535, 8, 0, {0xFF, 1, 0xFF, 2}),
         TGA_ERROR_READING_FILE},
        {"image identification longer than the data", tga(2, 1, 1, 8, 0, {}, Bytes(4, 'i')), TGA_ERROR_READING_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record info = load(c.bytes);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->status, c.status);
        EXPECT_EQ(info->pixels, nullptr);
    }
    // Unlike the malformed buffers above, a null buffer yields no record at all, and tgaDestroy
    // must accept null.
    EXPECT_EQ(tgaLoadBuffer(nullptr, 100), nullptr);
    tgaDestroy(nullptr);
}

TEST(TGAlib, UncompressedPixelsComeBottomRowFirstAsRgb)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        Bytes pixels;
    };
    // Trace of the 32-bit case: the rows {1,2,3,4} and {5,6,7,8} are swapped, then blue and red
    // change places in each pixel, giving {7,6,5,8,3,2,1,4}.
    const Case cases[] = {
        {"24 bits, blue-green-red to red-green-blue", tga(2, 2, 1, 24, 0, {1, 2, 3, 4, 5, 6}), {3, 2, 1, 6, 5, 4}},
        // Top-to-bottom rows are turned over; alpha stays in place.
        {"32 bits stored top to bottom",
         tga(2, 1, 2, 32, TOP_TO_BOTTOM, {1, 2, 3, 4, 5, 6, 7, 8}),
         {7, 6, 5, 8, 3, 2, 1, 4}},
        {"three rows top to bottom", tga(3, 1, 3, 8, TOP_TO_BOTTOM, {1, 2, 3}), {3, 2, 1}},
        {"8-bit grey unchanged", tga(3, 3, 1, 8, 0, {9, 8, 7}), {9, 8, 7}},
        {"16 bits unchanged", tga(2, 2, 1, 16, 0, {1, 2, 3, 4}), {1, 2, 3, 4}},
        {"after an image identification", tga(2, 1, 1, 24, 0, {1, 2, 3}, {'I', 'D', '!'}), {3, 2, 1}},
        {"run-length after an image identification",
         tga(10, 2, 1, 24, 0, {0x81, 1, 2, 3}, {'x', 'y'}),
         {3, 2, 1, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record info = load(c.bytes);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->status, TGA_OK);
        // After loading, the flag reads 0 even for input marked TOP_TO_BOTTOM, because the pixels
        // are then bottom row first.
        EXPECT_EQ(info->topToBottom, 0);
        EXPECT_EQ(pixelsOf(*info), c.pixels);
    }
}

TEST(TGAlib, RunLengthPacketsRepeatOrCarryPixels)
{
    struct Case
    {
        const char* name;
        uint16_t width;
        uint16_t height;
        uint8_t depth;
        uint8_t descriptor;
        Bytes data;
        Bytes pixels;
    };
    // A packet byte with the top bit set repeats the one following pixel (low seven bits + 1)
    // times; otherwise that many + 1 literal pixels follow. For example 0x83 gives 4 copies and
    // 0x85 gives 6, cut to the 2 the image holds.
    const Case cases[] = {
        {"0x83 repeats one pixel four times", 2, 2, 24, 0, {0x83, 1, 2, 3}, {3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"0x01 carries two pixels", 2, 1, 24, 0, {0x01, 1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"a run, then a literal", 3, 1, 8, 0, {0x81, 7, 0x00, 9}, {7, 7, 9}},
        {"32 bits", 2, 1, 32, 0, {0x81, 1, 2, 3, 4}, {3, 2, 1, 4, 3, 2, 1, 4}},
        {"a run longer than the image stops with it", 2, 1, 16, 0, {0x85, 5, 6}, {5, 6, 5, 6}},
        {"a literal packet across rows", 1, 3, 8, 0, {0x02, 1, 2, 3}, {1, 2, 3}},
        {"top to bottom", 1, 2, 8, TOP_TO_BOTTOM, {0x01, 1, 2}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Record info = load(tga(10, c.width, c.height, c.depth, c.descriptor, c.data));
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->status, TGA_OK);
        // Run-length input keeps imageType 10 after decoding, even though the pixels are now
        // plain.
        EXPECT_EQ(info->imageType, 10);
        EXPECT_EQ(pixelsOf(*info), c.pixels);
    }
}

TEST(TGAlib, GreyConversionWeighsRedGreenAndBlue)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        uint8_t type;
        uint8_t depth;
        Bytes pixels;
    };
    const Case cases[] = {
        // Stored blue, green, red: (R, G, B) = (100, 50, 200) gives 30 + 29.5 + 22 = 81.5.
        {"24 bits", tga(2, 2, 1, 24, 0, {200, 50, 100, 255, 255, 255}), 3, 8, {81, 255}},
        {"32 bits", tga(2, 1, 1, 32, 0, {0, 0, 255, 128}), 3, 8, {76}},
        {"8 bits stay", tga(3, 1, 1, 8, 0, {42}), 3, 8, {42}},
        {"16 bits stay", tga(2, 1, 1, 16, 0, {0xFF, 0x7F}), 2, 16, {0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Record info = load(c.bytes);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->status, TGA_OK);
        // Converts in place: 24- and 32-bit images become type 3 at 8 bits, while 8- and 16-bit
        // images keep their type and depth.
        tgaRGBtogreyscale(info.get());
        EXPECT_EQ(info->imageType, c.type);
        EXPECT_EQ(info->bitsPerPixel, c.depth);
        EXPECT_EQ(pixelsOf(*info), c.pixels);
    }
}

TEST(TGAlib, HeaderAndDataReadersCheckTheLength)
{
    // The one-byte identification 'a' means the data reader must skip 19 bytes before the 6 pixel
    // bytes.
    const Bytes image = tga(2, 2, 1, 24, TOP_TO_BOTTOM, {1, 2, 3, 4, 5, 6}, {'a'});
    TgaImageInfo info{};
    // 17 bytes is one short of the 18-byte header, so the header reader reports failure.
    EXPECT_FALSE(tgaLoadHeader(image.data(), 17, &info));
    ASSERT_TRUE(tgaLoadHeader(image.data(), static_cast<int64_t>(image.size()), &info));
    EXPECT_EQ(info.imageType, 2);
    EXPECT_EQ(info.width, 2);
    EXPECT_EQ(info.height, 1);
    EXPECT_EQ(info.bitsPerPixel, 24);
    EXPECT_EQ(info.topToBottom, 1);

    // tgaLoadImageData writes into the caller's buffer through info.pixels, sized here for 2 x 1 x
    // 3 bytes.
    unsigned char pixels[6] = {};
    info.pixels = pixels;
    // One byte short of the full image makes the data reader refuse.
    EXPECT_FALSE(tgaLoadImageData(image.data(), static_cast<int64_t>(image.size()) - 1, &info));
    ASSERT_TRUE(tgaLoadImageData(image.data(), static_cast<int64_t>(image.size()), &info));
    EXPECT_EQ(Bytes(pixels, pixels + 6), (Bytes{3, 2, 1, 6, 5, 4}));
}

class TGAlibFiles : public qelt::test::FileUtilsSandbox
{
};

TEST_F(TGAlibFiles, LoadReadsTheFileThroughTheFileUtilities)
{
    const Bytes image = tga(3, 2, 1, 8, 0, {5, 6});
    // writeFile's result is passed straight to tgaLoad as the file to read.
    const Record info(tgaLoad(home().writeFile("grey.tga", std::string(image.begin(), image.end()))));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->status, TGA_OK);
    EXPECT_EQ(pixelsOf(*info), (Bytes{5, 6}));
    // A file that was never written and an empty file both give null. A short buffer passed to
    // tgaLoadBuffer gives a record with a status instead.
    EXPECT_EQ(tgaLoad(home().file("missing.tga")), nullptr);
    EXPECT_EQ(tgaLoad(home().writeFile("empty.tga", "")), nullptr);
}

} // namespace
