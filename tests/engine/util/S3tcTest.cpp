/*
 * Decodes single 4x4 S3TC blocks with s3tcDecode and checks the RGBA output: the DXT1 colour
 * table, and the alpha that DXT3 and DXT5 take from their alpha part. colourBlock and alphaBlock
 * pack the fields little-endian, and decodeOneBlock decodes one block into a 64-byte buffer and
 * splits it into sixteen four-byte pixels.
 */
#include "engine/util/s3tc.h"

#include <array>
#include <gtest/gtest.h>
#include <vector>

using namespace engine;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<int, 4>;

// c0 and c1 are written as little-endian 16-bit 5:6:5 colours, then the index word, two bits per
// pixel from the low end, so 0xE4 gives pixels 0 to 3 the indices 0, 1, 2, 3.
Bytes colourBlock(uint16_t c0, uint16_t c1, uint32_t indices)
{
    return {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
            uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
}

// Interpolated alpha: a0, a1 and sixteen 3-bit indices, pixel i using index indices[i].
Bytes alphaBlock(uint8_t a0, uint8_t a1, const std::array<int, 16>& indices)
{
    // Pixel i takes bits 3i to 3i + 2 of a 48-bit word, stored as six little-endian bytes after a0
    // and a1.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= uint64_t(indices[i]) << (3 * i);
    }
    Bytes block = {a0, a1};
    for (int i = 0; i < 6; ++i) {
        block.push_back(uint8_t(bits >> (8 * i)));
    }
    return block;
}

std::array<Rgba, 16> decodeOneBlock(const Bytes& block, S3TCDecodeFlag kind)
{
    // Prefilled with 0xEE, so any byte the decoder leaves unwritten fails the comparisons instead
    // of reading as zero.
    Bytes out(4 * 4 * 4, 0xEE);
    s3tcDecode(block.data(), out.data(), 4, 4, kind);
    std::array<Rgba, 16> pixels;
    for (int i = 0; i < 16; ++i) {
        pixels[i] = {out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]};
    }
    return pixels;
}

// Pixels 0 to 3 use the colour indices 0 to 3.
constexpr uint32_t INDICES_0123 = 0xE4;
// Pixels 0 to 7 take alpha indices 0 to 7, so the first eight pixels show the whole alpha table.
const std::array<int, 16> ALPHA_INDICES = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(S3tc, Dxt1ColourTableHasFourColoursOrThreeAndTransparentBlack)
{
    struct Case
    {
        const char* name;
        uint16_t c0;
        uint16_t c1;
        std::array<Rgba, 4> colours;
    };
    // With c0 above c1 all four colours are opaque; otherwise the fourth is transparent black and
    // the third is the midpoint, as 248 and 0 give 124.
    const Case cases[] = {
        // 5:6:5 white expands to (248, 255, 248); thirds use the weight 21/64.
        {"white above black",
         0xFFFF,
         0x0000,
         {Rgba{248, 255, 248, 255}, Rgba{0, 0, 0, 255}, Rgba{162, 167, 162, 255}, Rgba{81, 83, 81, 255}}},
        {"equal colours",
         0xF800,
         0xF800,
         {Rgba{248, 0, 0, 255}, Rgba{248, 0, 0, 255}, Rgba{248, 0, 0, 255}, Rgba{0, 0, 0, 0}}},
        {"blue below red",
         0x001F,
         0xF800,
         {Rgba{0, 0, 248, 255}, Rgba{248, 0, 0, 255}, Rgba{124, 0, 124, 255}, Rgba{0, 0, 0, 0}}},
        {"green repeats its top bits",
         0x07E0,
         0x0400,
         {Rgba{0, 255, 0, 255}, Rgba{0, 130, 0, 255}, Rgba{0, 210, 0, 255}, Rgba{0, 168, 0, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pixels = decodeOneBlock(colourBlock(c.c0, c.c1, INDICES_0123), S3TCDecodeFlag::DXT1);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pixels[i], c.colours[i]) << "index " << i;
        }
    }
}

TEST(S3tc, AlphaKindsTakeAlphaFromTheirAlphaBlock)
{
    // With an alpha part every block has four colours, whatever the order of c0 and c1.
    const Bytes colours = colourBlock(0x0000, 0xFFFF, INDICES_0123);
    const std::array<Rgba, 4> fourColours = {Rgba{0, 0, 0, 0}, Rgba{248, 255, 248, 0}, Rgba{81, 83, 81, 0},
                                             Rgba{162, 167, 162, 0}};
    struct Case
    {
        const char* name;
        S3TCDecodeFlag kind;
        Bytes alpha;
        std::array<int, 8> alphas;
    };
    // DXT3 stores a nibble per pixel, low nibble first, times 17, so 0x10 gives 0 and 17. DXT5
    // with a0 above a1 uses sevenths, truncated: (6 × 200 + 100) / 7 = 185; otherwise fifths, (4 ×
    // 40 + 240) / 5 = 80, with indices 6 and 7 fixed at 0 and 255.
    const Case cases[] = {
        {"explicit, low nibble first",
         S3TCDecodeFlag::DXT3,
         {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE},
         {0, 17, 34, 51, 68, 85, 102, 119}},
        {"a0 above a1: six interpolants",
         S3TCDecodeFlag::DXT5,
         alphaBlock(200, 100, ALPHA_INDICES),
         {200, 100, 185, 171, 157, 142, 128, 114}},
        {"a0 equal to a1: four interpolants, 0 and 255",
         S3TCDecodeFlag::DXT5,
         alphaBlock(50, 50, ALPHA_INDICES),
         {50, 50, 50, 50, 50, 50, 0, 255}},
        {"a0 below a1", S3TCDecodeFlag::DXT5, alphaBlock(40, 240, ALPHA_INDICES), {40, 240, 80, 120, 160, 200, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes block = c.alpha;
        block.insert(block.end(), colours.begin(), colours.end());
        const auto pixels = decodeOneBlock(block, c.kind);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(pixels[i][3], c.alphas[i]) << "pixel " << i;
        }
        for (int i = 0; i < 4; ++i) {
            Rgba colour = fourColours[i];
            colour[3] = c.alphas[i];
            EXPECT_EQ(pixels[i], colour) << "colour index " << i;
        }
    }
}

} // namespace
