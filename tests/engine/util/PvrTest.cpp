#include "engine/util/pvr.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<int, 4>;

// count identical 64-bit words: modulation then colour data, little-endian.
Bytes words(uint32_t modulation, uint32_t colour, size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i) {
        for (uint32_t part : {modulation, colour}) {
            bytes.insert(bytes.end(), {uint8_t(part), uint8_t(part >> 8), uint8_t(part >> 16), uint8_t(part >> 24)});
        }
    }
    return bytes;
}

Rgba pixelAt(const Bytes& out, uint32_t width, uint32_t x, uint32_t y)
{
    const uint8_t* p = out.data() + (size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Opaque colour A (5:5:4) is bits 15-1 with bit 15 set; opaque colour B (5:5:5) bits 31-16 with bit 31 set.
constexpr uint32_t OPAQUE_MAGENTA_A_AND_B = 0xFC1F0000 | 0xFC1E;
// Translucent A: 3-bit alpha 7, 4-bit red 15, 3-bit blue 7; translucent B: alpha 7, red 15, blue 15.
constexpr uint32_t TRANSLUCENT_MAGENTA_A_AND_B = 0x7F0F0000 | 0x7F0E;
// Colour A opaque black, colour B opaque white.
constexpr uint32_t BLACK_TO_WHITE = 0xFFFF0000 | 0x8000;
// The colour data's mode bit: punch-through alpha with 4 bits per pixel, interpolated modulation with 2.
constexpr uint32_t MODE_BIT = 1;

TEST(Pvrtc, FlatWordsDecodeToTheirColourOverTheWholeImage)
{
    struct Case
    {
        const char* name;
        bool twoBit;
        uint32_t width;
        uint32_t height;
        size_t wordCount;
        uint32_t colour;
        Rgba pixel;
    };
    const Case cases[] = {
        {"4 x 4 on a 2 x 2 grid", false, 4, 4, 4, OPAQUE_MAGENTA_A_AND_B, {255, 0, 255, 255}},
        {"2 bits, 16 x 8", true, 16, 8, 4, OPAQUE_MAGENTA_A_AND_B, {255, 0, 255, 255}},
        {"translucent", false, 8, 8, 4, TRANSLUCENT_MAGENTA_A_AND_B, {255, 0, 255, 238}},
        {"wide grid of 64 x 2", false, 256, 8, 128, OPAQUE_MAGENTA_A_AND_B, {255, 0, 255, 255}},
        {"tall grid of 2 x 16, 2 bits", true, 16, 64, 32, OPAQUE_MAGENTA_A_AND_B, {255, 0, 255, 255}},
        {"sides that are no powers of two", false, 12, 20, 15, OPAQUE_MAGENTA_A_AND_B, {255, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = words(0x5A5A5A5A, c.colour, c.wordCount);
        Bytes out(size_t(c.width) * c.height * 4 + 16, 0xEE);
        EXPECT_EQ(pvrtcDecompress(data.data(), c.width, c.height, out.data(), c.twoBit), c.width * c.height / 2);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                ASSERT_EQ(pixelAt(out, c.width, x, y), c.pixel) << x << ", " << y;
            }
        }
        EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0xEE));
    }
}

TEST(Pvrtc, ModulationBlendsFromColourAToColourB)
{
    // 2 bits, interpolating: stored codes 3 in rows 0 and 2, 0 in rows 1 and 3. The lowest bit of the first code
    // and of the centre code (bit 20) choose the mode of the pixels between them.
    constexpr uint32_t rowsOfThree = 0x00FF00FF;
    struct Case
    {
        const char* name;
        bool twoBit;
        uint32_t modulation;
        uint32_t modeBit;
        std::vector<std::pair<uint32_t, uint32_t>> pixels;
        std::vector<Rgba> colours;
    };
    const Rgba black{0, 0, 0, 255};
    const Rgba white{255, 255, 255, 255};
    const Rgba half{127, 127, 127, 255};
    const Case cases[] = {
        {"4 bits: 0, 3/8, 5/8, 1",
         false,
         0xE4,
         0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {black, {95, 95, 95, 255}, {159, 159, 159, 255}, white}},
        {"4 bits, punch-through: 0, 1/2, transparent 1/2, 1",
         false,
         0xE4,
         MODE_BIT,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {black, half, {127, 127, 127, 0}, white}},
        {"2 bits, one bit per pixel",
         true,
         0x00000102,
         0,
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {black, white, white, black}},
        {"2 bits, vertical neighbours only",
         true,
         rowsOfThree,
         MODE_BIT,
         {{0, 0}, {1, 0}, {1, 1}},
         {white, black, black}},
        {"2 bits, horizontal neighbours only",
         true,
         rowsOfThree & ~(1u << 20),
         MODE_BIT,
         {{0, 0}, {1, 0}, {4, 2}},
         {white, white, white}},
        {"2 bits, all four neighbours",
         true,
         rowsOfThree & ~1u,
         MODE_BIT,
         {{0, 0}, {1, 0}, {1, 1}},
         {white, half, black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t width = c.twoBit ? 16 : 8;
        const Bytes data = words(c.modulation, BLACK_TO_WHITE | c.modeBit, 4);
        Bytes out(size_t(width) * 8 * 4, 0xEE);
        pvrtcDecompress(data.data(), width, 8, out.data(), c.twoBit);
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            EXPECT_EQ(pixelAt(out, width, c.pixels[i].first, c.pixels[i].second), c.colours[i])
                << c.pixels[i].first << ", " << c.pixels[i].second;
        }
    }
}

TEST(Pvrtc, ColoursBlendBetweenWordCentresInMortonOrder)
{
    // Words in memory order 0 to 3 with the 5-bit reds 0, 8, 16 and 24 in both colours. The Morton order puts the
    // grid's y in the lower bit: (0, 0) is word 0, (0, 1) word 1, (1, 0) word 2, (1, 1) word 3.
    Bytes data;
    for (uint32_t red : {0u, 8u, 16u, 24u}) {
        const Bytes word = words(0, 0x80000000 | red << 26 | 0x8000 | red << 10, 1);
        data.insert(data.end(), word.begin(), word.end());
    }
    Bytes out(8 * 8 * 4, 0);
    pvrtcDecompress(data.data(), 8, 8, out.data(), false);
    struct Case
    {
        const char* name;
        uint32_t x;
        uint32_t y;
        int red;
    };
    const Case cases[] = {
        {"centre of word (0, 0)", 2, 2, 0},
        {"centre of word (1, 0)", 6, 2, 132},
        {"centre of word (0, 1)", 2, 6, 66},
        {"centre of word (1, 1)", 6, 6, 197},
        {"halfway between (0, 0) and (1, 0)", 4, 2, 66},
        {"halfway across the wrapped left edge", 0, 2, 66},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixelAt(out, 8, c.x, c.y)[0], c.red);
    }
}

TEST(Pvrtc, PowerOfTwoTest)
{
    struct Case
    {
        uint32_t value;
        bool powerOfTwo;
    };
    const Case cases[] = {{0, false},   {1, true},           {2, true},           {3, false},
                          {1024, true}, {0x80000000u, true}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(pvrtcIsPowerOfTwo(c.value), c.powerOfTwo);
    }
}

} // namespace
