/*
 * Checks the ATITC decoder one 4 x 4 block at a time, comparing the first row of pixels that
 * atitc_decode writes into a 64-byte RGBA buffer. colourBlock packs two 16-bit colours and 32 bits
 * of 2-bit indices, low byte first, into the 8-byte colour block. The alpha kinds put an 8-byte
 * alpha block in front of that same colour block.
 */
#include "engine/util/atitc.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<int, 4>;

Bytes colourBlock(uint16_t c0, uint16_t c1, uint32_t indices)
{
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

std::array<Rgba, 16> decodeOneBlock(const Bytes& block, ATITCDecodeFlag kind)
{
    // Every byte starts as 0xEE, so a channel the decoder leaves unwritten shows up as 238 rather
    // than as a plausible 0.
    Bytes out(4 * 4 * 4, 0xEE);
    atitc_decode(block.data(), out.data(), 4, 4, kind);
    std::array<Rgba, 16> pixels;
    for (int i = 0; i < 16; ++i) {
        pixels[i] = {out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]};
    }
    return pixels;
}

// Pixels 0 to 3 use the colour indices 0 to 3.
constexpr uint32_t INDICES_0123 = 0xE4;

TEST(Atitc, ColourTablesOfBothModes)
{
    struct Case
    {
        const char* name;
        uint16_t c0;
        uint16_t c1;
        std::array<Rgba, 4> colours;
    };
    // INDICES_0123 is 0xE4, which is 11 10 01 00 in binary; read two bits at a time from the low
    // end, pixels 0 to 3 show table entries 0 to 3 in order. Exactly the cases labelled mode 1
    // have bit 15 set in c0. In the third case, entry 1 for red and blue is 248 - 248 / 4 = 186.
    // In the last case c0 holds only that bit, so entries 0 to 2 come out black and only c1 shows.
    const Case cases[] = {
        // The field in the low bits comes first, the field in the high bits third.
        {"mode 0, high field and low field",
         0x7C00,
         0x001F,
         {Rgba{0, 0, 248, 255}, Rgba{81, 0, 162, 255}, Rgba{162, 0, 81, 255}, Rgba{248, 0, 0, 255}}},
        // Colour 0's green is the six bits 9-4; colour 1's the six bits 10-5.
        {"mode 0, green",
         0x03E0,
         0x07E0,
         {Rgba{0, 251, 0, 255}, Rgba{0, 248, 0, 255}, Rgba{0, 249, 0, 255}, Rgba{0, 255, 0, 255}}},
        {"mode 1: black, c0 - c1 / 4, c0, c1",
         0xFC1F,
         0xF81F,
         {Rgba{0, 0, 0, 255}, Rgba{186, 4, 186, 255}, Rgba{248, 4, 248, 255}, Rgba{248, 0, 248, 255}}},
        {"mode 1 below zero stays black",
         0x8000,
         0xFFFF,
         {Rgba{0, 0, 0, 255}, Rgba{0, 0, 0, 255}, Rgba{0, 0, 0, 255}, Rgba{248, 255, 248, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = decodeOneBlock(colourBlock(c.c0, c.c1, INDICES_0123), ATITCDecodeFlag::ATC_RGB);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pixels[i], c.colours[i]) << "index " << i;
        }
    }
}

TEST(Atitc, AlphaKindsAddTheirAlphaToABaseOfZero)
{
    const Bytes colours = colourBlock(0x7C00, 0x001F, INDICES_0123);
    struct Case
    {
        const char* name;
        ATITCDecodeFlag kind;
        Bytes alpha;
        std::array<int, 4> alphas;
    };
    // Explicit alpha takes four bits per pixel, low nibble first, times 17: 0x10 gives 0 and 17,
    // and 0xF2 gives 34 and 255. The interpolated block reads 0x0F88 as the 3-bit indices 0, 1, 6
    // and 7. With a0 equal to a1, these map to 90, 90, 0 and 255.
    const Case cases[] = {
        {"explicit", ATITCDecodeFlag::ATC_EXPLICIT_ALPHA, {0x10, 0xF2, 0, 0, 0, 0, 0, 0}, {0, 17, 34, 255}},
        // Indices 0, 1, 6, 7 of a table whose a0 equals a1.
        {"interpolated", ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA, {90, 90, 0x88, 0x0F, 0, 0, 0, 0}, {90, 90, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = c.alpha;
        block.insert(block.end(), colours.begin(), colours.end());
        const auto pixels = decodeOneBlock(block, c.kind);
        EXPECT_EQ(pixels[0], (Rgba{0, 0, 248, c.alphas[0]}));
        EXPECT_EQ(pixels[1], (Rgba{81, 0, 162, c.alphas[1]}));
        EXPECT_EQ(pixels[2], (Rgba{162, 0, 81, c.alphas[2]}));
        EXPECT_EQ(pixels[3], (Rgba{248, 0, 0, c.alphas[3]}));
    }
}

} // namespace
