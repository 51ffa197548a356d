/*
 * Tests the ETC1 codec and its PKM header helpers. Blocks are built from two 32-bit words stored
 * big-endian, high word first. They decode into RGB888 (pixel size 3) or RGB565 (pixel size 2)
 * images with a caller-given stride, and pixelAt and expected compare both at the same bit depth.
 * Two hand-made blocks with known pixels check individual and differential decoding, and a tiled
 * copy of one checks that decoding writes nothing outside the image. The encoder is judged by the
 * mode bits it sets and by decoding its output again.
 */
#include "engine/util/etc1.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgb = std::array<int, 3>;

Bytes bigEndianBlock(uint32_t high, uint32_t low)
{
    // Most significant byte first, so byte 3 is the low byte of the high word, the byte whose bits
    // the encoder test reads.
    return {uint8_t(high >> 24), uint8_t(high >> 16), uint8_t(high >> 8), uint8_t(high),
            uint8_t(low >> 24),  uint8_t(low >> 16),  uint8_t(low >> 8),  uint8_t(low)};
}

// Individual mode, side by side: left base (15, 0, 0) with table 0, right base (0, 15, 0) with table 7. Pixel
// (1, 0) has index 3 (-b), (0, 1) index 1 (+b), (3, 3) index 2 (-a); the rest index 0 (+a).
const Bytes individualBlock = bigEndianBlock(0xF00F001C, 0x80100012);
// The high word's low byte 0x1C is 000 111 0 0 in binary: tables 0 and 7, individual, side by
// side. Left base 15 becomes 255, and table 0 adds 2 with clamping to 0..255, giving 255, 2, 2.
// Index 3 subtracts 8, giving 247, 0, 0, and index 1 adds 8, giving 255, 8, 8.
const Rgb L{255, 2, 2};
// Right base 0, 15, 0 becomes 0, 255, 0, and table 7 adds 47 with green clamped at 255. Index 2
// subtracts 47, giving 0, 208, 0.
const Rgb R{47, 255, 47};
// clang-format off
const std::array<Rgb, 16> individualPixels = {
    L,              Rgb{247, 0, 0}, R, R,
    Rgb{255, 8, 8}, L,              R, R,
    L,              L,              R, R,
    L,              L,              R, Rgb{0, 208, 0},
};
// clang-format on

// Differential mode, stacked: top base 5-bit (16, 0, 31) with table 1, bottom base (16 - 1, 0 + 3, 31 + 0) with
// table 2. Pixel (0, 0) has index 1 (+b), (2, 3) index 3 (-b); the rest index 0 (+a).
const Bytes differentialBlock = bigEndianBlock(0x8703F82B, 0x08000801);
// Low byte 0x2B is 001 010 1 1: tables 1 and 2, differential, stacked. Top base 16, 0, 31 becomes
// 132, 0, 255, and table 1 adds 5 for 137, 5, 255 after clamping. Index 1 adds 17, giving 149, 17,
// 255.
const Rgb T{137, 5, 255};
// Bottom base 15, 3, 31 becomes 123, 24, 255, and table 2 adds 9 for 132, 33, 255. Index 3
// subtracts 29, giving 94, 0, 226 after clamping green at 0.
const Rgb B{132, 33, 255};
// clang-format off
const std::array<Rgb, 16> differentialPixels = {
    Rgb{149, 17, 255}, T, T,              T,
    T,                 T, T,              T,
    B,                 B, B,              B,
    B,                 B, Rgb{94, 0, 226}, B,
};
// clang-format on

uint32_t rgb565(const Rgb& c)
{
    // Keeps the top 5, 6 and 5 bits of the three 8-bit channels, as an RGB565 pixel stores them.
    return uint32_t(c[0] >> 3) << 11 | uint32_t(c[1] >> 2) << 5 | uint32_t(c[2] >> 3);
}

// Reads three bytes at pixel size 3. Otherwise it reads a little-endian 16-bit RGB565 value and
// splits it into its raw 5-, 6- and 5-bit fields, without expanding them back to 8 bits.
Rgb pixelAt(const Bytes& image, uint32_t x, uint32_t y, uint32_t pixelSize, uint32_t stride)
{
    const uint8_t* p = image.data() + y * stride + x * pixelSize;
    if (pixelSize == 3) {
        return {p[0], p[1], p[2]};
    }
    const uint32_t v = p[0] | p[1] << 8;
    return {int(v >> 11), int(v >> 5) & 63, int(v) & 31};
}

// Brings an 8-bit expected colour down to the same raw RGB565 fields, so 565 output is compared at
// the precision it actually has.
Rgb expected(const Rgb& c, uint32_t pixelSize)
{
    if (pixelSize == 3) {
        return c;
    }
    const uint32_t v = rgb565(c);
    return {int(v >> 11), int(v >> 5) & 63, int(v) & 31};
}

TEST(Etc1, PkmHeaderIsValidOnlyForEtc1WithEncodedSizesUpToThreeLarger)
{
    // Six magic bytes, then format, encoded width and height, and width and height, each 16 bits
    // big-endian: 16 bytes in all.
    auto header = [](uint16_t format, uint16_t encodedWidth, uint16_t encodedHeight, uint16_t width, uint16_t height) {
        Bytes bytes = {'P', 'K', 'M', ' ', '1', '0'};
        for (uint16_t field : {format, encodedWidth, encodedHeight, width, height}) {
            bytes.push_back(uint8_t(field >> 8));
            bytes.push_back(uint8_t(field));
        }
        return bytes;
    };
    Bytes badMagic = header(0, 32, 32, 30, 30);
    // Byte 5 turns the magic's final '0' into '1'.
    badMagic[5] = '1';
    struct Case
    {
        const char* name;
        Bytes header;
        bool valid;
    };
    // An encoded size passes from the real size up to three more: 32 for 30 is accepted, while 34
    // is four more and 28 is less. Height 36 for 32 is also four more, and only format 0 is
    // accepted.
    const Case cases[] = {
        {"width 30 encoded as 32", header(0, 32, 32, 30, 30), true},
        {"encoded width 34", header(0, 34, 32, 30, 30), false},
        {"encoded width 28", header(0, 28, 32, 30, 30), false},
        {"encoded height 4 larger", header(0, 32, 36, 30, 32), false},
        {"format 1", header(1, 32, 32, 30, 30), false},
        {"other magic", badMagic, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(etc1PkmIsValid(c.header.data()), c.valid);
    }

    Bytes written(ETC_PKM_HEADER_SIZE, 0xEE);
    // Width 30 and height 17 are written with encoded sizes 32 and 20, over the buffer's previous
    // 0xEE bytes.
    etc1PkmFormatHeader(written.data(), 30, 17);
    EXPECT_EQ(written, header(0, 32, 20, 30, 17));
    EXPECT_EQ(etc1PkmGetWidth(written.data()), 30u);
    EXPECT_EQ(etc1PkmGetHeight(written.data()), 17u);
}

TEST(Etc1, DecodesIndividualAndDifferentialBlocks)
{
    struct Case
    {
        const char* name;
        Bytes block;
        std::array<Rgb, 16> pixels;
    };
    const Case cases[] = {
        {"individual, side by side", individualBlock, individualPixels},
        {"differential, stacked", differentialBlock, differentialPixels},
    };
    for (const Case& c : cases) {
        for (uint32_t pixelSize : {3u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + ", pixel size " + std::to_string(pixelSize));
            Bytes image(4 * 4 * pixelSize, 0xEE);
            // The stride is exactly one row of four pixels, so the image has no gap between rows.
            ASSERT_EQ(etc1DecodeImage(c.block.data(), image.data(), 4, 4, pixelSize, 4 * pixelSize), 0);
            for (uint32_t i = 0; i < 16; ++i) {
                EXPECT_EQ(pixelAt(image, i % 4, i / 4, pixelSize, 4 * pixelSize), expected(c.pixels[i], pixelSize))
                    << "pixel " << i;
            }
        }
    }
}

TEST(Etc1, DecodeWritesOnlyThePixelsInsideTheImage)
{
    struct Case
    {
        uint32_t width;
        uint32_t height;
        uint32_t pixelSize;
        uint32_t stride;
    };
    // 6 x 5 spans 2 x 2 blocks whose right and bottom pixels fall outside the image. Stride 20
    // leaves a 2-byte gap per row at pixel size 3, and height 0 needs no blocks at all.
    const Case cases[] = {{6, 5, 3, 18}, {6, 5, 3, 20}, {6, 5, 2, 12}, {3, 3, 2, 8}, {5, 0, 3, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", pixel size " +
                     std::to_string(c.pixelSize) + ", stride " + std::to_string(c.stride));
        // Blocks needed for the image: 6 x 5 gives (9 / 4) * (8 / 4) = 2 * 2 = 4.
        const uint32_t blocks = ((c.width + 3) / 4) * ((c.height + 3) / 4);
        Bytes data;
        for (uint32_t i = 0; i < blocks; ++i) {
            data.insert(data.end(), individualBlock.begin(), individualBlock.end());
        }
        // 16 spare bytes after the last row, all 0xEE, catch writes past the image.
        Bytes image(c.stride * c.height + 16, 0xEE);
        ASSERT_EQ(etc1DecodeImage(data.data(), image.data(), c.width, c.height, c.pixelSize, c.stride), 0);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                // Every block is the same, so pixel x, y takes the pattern entry at x % 4, y % 4.
                EXPECT_EQ(pixelAt(image, x, y, c.pixelSize, c.stride),
                          expected(individualPixels[(y % 4) * 4 + x % 4], c.pixelSize))
                    << x << ", " << y;
            }
            // Bytes between the row's last pixel and the stride must still hold 0xEE.
            for (uint32_t i = c.width * c.pixelSize; i < c.stride; ++i) {
                EXPECT_EQ(image[y * c.stride + i], 0xEE) << "gap of row " << y;
            }
        }
        for (size_t i = size_t(c.stride) * c.height; i < image.size(); ++i) {
            EXPECT_EQ(image[i], 0xEE) << "byte " << i << " after the image";
        }
    }
}

TEST(Etc1, RejectsPixelSizesOtherThanTwoAndThree)
{
    for (uint32_t pixelSize : {0u, 1u, 4u}) {
        SCOPED_TRACE(pixelSize);
        Bytes image(64, 0xEE);
        // A rejected pixel size returns -1 before anything is written, for decoding and encoding
        // alike.
        EXPECT_EQ(etc1DecodeImage(individualBlock.data(), image.data(), 4, 4, pixelSize, 16), -1);
        EXPECT_EQ(image, Bytes(64, 0xEE));
        Bytes block(8, 0xEE);
        EXPECT_EQ(etc1EncodeImage(image.data(), 4, 4, pixelSize, 16, block.data()), -1);
        EXPECT_EQ(block, Bytes(8, 0xEE));
    }
}

TEST(Etc1, EncodedDataSizeCoversWholeBlocks)
{
    struct Case
    {
        uint32_t width;
        uint32_t height;
        uint32_t size;
    };
    // Each started 4 x 4 block costs 8 bytes: 5 x 4 needs two blocks (16 bytes), and 6 x 6 needs
    // four (32 bytes). A zero width gives 0. 0xFFFFFFFF x 8 would need 2^34 bytes, and it comes
    // back as 0xFFFFFFFF.
    const Case cases[] = {
        {1, 1, 8},
        {4, 4, 8},
        {5, 4, 16},
        {6, 6, 32},
        {0, 7, 0},
        {0xFFFFFFFFu, 8, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(etc1EncodedDataSize(c.width, c.height), c.size);
    }
}

// Found by fuzzing: a valid header of 65535 x 65535 once gave an encoded size of 0, so a caller that checked its data
// against that size went on to decode 2 GiB of blocks from 16 bytes.
TEST(Etc1, LargestPkmPictureNeedsTwoGibibytesOfBlocks)
{
    // Format 0 and four sizes of 65535; the header passes because an encoded size may equal the
    // real one.
    const Bytes header = {'P', 'K', 'M', ' ', '1', '0', 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(etc1PkmIsValid(header.data()));
    // 65535 rounds up to 16384 blocks per side, and 16384 * 16384 * 8 bytes is 2^31, 0x80000000.
    EXPECT_EQ(etc1EncodedDataSize(etc1PkmGetWidth(header.data()), etc1PkmGetHeight(header.data())), 0x80000000u);
}

TEST(Etc1, EncoderPicksModeAndOrientationAndRoundTrips)
{
    // A 4 x 4 RGB image from a colour per pixel.
    auto image = [](auto colourOf) {
        Bytes pixels;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const Rgb c = colourOf(x, y);
                pixels.insert(pixels.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])});
            }
        }
        return pixels;
    };
    struct Case
    {
        const char* name;
        Bytes pixels;
        uint32_t width;
        uint32_t height;
        bool differential;
        bool stacked;
    };
    // A flat colour is expected in differential mode, side by side. Two unrelated halves are
    // expected in individual mode, split along the colour edge. Close shades above and below are
    // expected in differential mode, stacked.
    const Case cases[] = {
        {"flat colour", image([](int, int) {
             return Rgb{200, 100, 50};
         }),
         4, 4, true, false},
        {"left red, right blue", image([](int x, int) {
             return x < 2 ? Rgb{250, 10, 10} : Rgb{10, 10, 250};
         }),
         4, 4, false, false},
        {"top green, bottom purple", image([](int, int y) {
             return y < 2 ? Rgb{0, 200, 0} : Rgb{200, 0, 200};
         }),
         4, 4, false, true},
        {"close shades top and bottom", image([](int, int y) {
             return y < 2 ? Rgb{120, 120, 120} : Rgb{136, 128, 120};
         }),
         4, 4, true, true},
        // Pixels outside a 3 x 3 image must not pull the averages.
        {"3 x 3 inside a block", image([](int x, int y) {
             return x < 3 && y < 3 ? Rgb{30, 60, 90} : Rgb{255, 255, 255};
         }),
         3, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block(8, 0);
        ASSERT_EQ(etc1EncodeImage(c.pixels.data(), c.width, c.height, 3, 12, block.data()), 0);
        // In byte 3, bit 1 is the differential flag and bit 0 the stacked flag.
        EXPECT_EQ((block[3] & 2) != 0, c.differential);
        EXPECT_EQ((block[3] & 1) != 0, c.stacked);
        Bytes decoded(48, 0);
        ASSERT_EQ(etc1DecodeImage(block.data(), decoded.data(), c.width, c.height, 3, 12), 0);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width * 3; ++x) {
                // Each decoded byte must lie within 10 of the input. The 12-byte stride covers a
                // full row even when the image is 3 wide, and only bytes inside the image are
                // compared.
                EXPECT_NEAR(decoded[y * 12 + x], c.pixels[y * 12 + x], 10) << "byte " << x << " of row " << y;
            }
        }
    }

    // RGB565 pixels go in as their 8-bit expansions.
    const Bytes red565 = {0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xF8};
    Bytes block(8, 0);
    // Four little-endian 0xF800 pixels, full red in RGB565, form a 2 x 2 image with a stride of
    // two 2-byte pixels.
    ASSERT_EQ(etc1EncodeImage(red565.data(), 2, 2, 2, 4, block.data()), 0);
    Bytes decoded(8, 0);
    ASSERT_EQ(etc1DecodeImage(block.data(), decoded.data(), 2, 2, 2, 4), 0);
    // For this 565 input the decoded bytes must match exactly, not just within 10.
    EXPECT_EQ(decoded, red565);
}

} // namespace
