/*
 * Decodes ATC-compressed textures in software. atitc_decode checks the kind, then
 * textureBlocks::forEachBlock hands it each output block's 16 pixels in turn. Each block's colour
 * half goes through decodeColourBlock, and for the alpha kinds the alpha comes from the block's
 * leading 8 bytes. The source pointer advances one block per callback, so the order in which
 * forEachBlock visits blocks decides which encoded block lands where.
 */
#include "engine/util/atitc.h"

#include "engine/util/TextureBlocks.h"

#include <cstring>

namespace engine {

namespace {

uint8_t expandGreen(uint32_t green6)
{
    // Copies the top two bits into the low two: 63 gives 252 + 3 = 255, and 32 gives 128 + 2 =
    // 130.
    return static_cast<uint8_t>(green6 * 4 + green6 / 16);
}

// Decodes the 8 colour bytes of a block into 16 pixels with alphaBase as their fourth byte. Colour 0 is a mode bit
// and three 5-bit fields, colour 1 is 5:6:5.
void decodeColourBlock(const uint8_t* block, uint8_t alphaBase, uint8_t pixels[16][4])
{
    const uint32_t colour0 = textureBlocks::readLittleEndian16(block);
    const uint32_t colour1 = textureBlocks::readLittleEndian16(block + 2);
    const uint32_t indices = textureBlocks::readLittleEndian32(block + 4);
    // Red and blue scale by 8 with zero low bits, so 31 becomes 248.
    const uint8_t c0[4] = {static_cast<uint8_t>((colour0 & 31) * 8), expandGreen((colour0 >> 4) & 63),
                           static_cast<uint8_t>(((colour0 >> 10) & 31) * 8), alphaBase};
    const uint8_t c1[4] = {static_cast<uint8_t>((colour1 & 31) * 8), expandGreen((colour1 >> 5) & 63),
                           static_cast<uint8_t>(((colour1 >> 11) & 31) * 8), alphaBase};
    uint8_t table[4][4];
    // With the mode bit clear, the four colours run evenly from c0 to c1. With it set, they are
    // black, c0 darkened by a quarter of c1, c0 and c1.
    if ((colour0 & 0x8000) == 0) {
        std::memcpy(table[0], c0, 4);
        textureBlocks::interpolateThirds(c0, c1, table[1], table[2]);
        std::memcpy(table[3], c1, 4);
    } else {
        const uint8_t black[4] = {0, 0, 0, alphaBase};
        std::memcpy(table[0], black, 4);
        for (int channel = 0; channel < 3; ++channel) {
            // Below zero the colour stays black rather than wrapping round.
            const int value = c0[channel] - c1[channel] / 4;
            table[1][channel] = static_cast<uint8_t>(value < 0 ? 0 : value);
        }
        table[1][3] = alphaBase;
        std::memcpy(table[2], c0, 4);
        std::memcpy(table[3], c1, 4);
    }
    for (int i = 0; i < 16; ++i) {
        // Each pixel takes two index bits: pixel i uses bits 2i and 2i + 1 to pick one of the four
        // table colours.
        std::memcpy(pixels[i], table[(indices >> (2 * i)) & 3], 4);
    }
}

} // namespace

void atitc_decode(const uint8_t* encodeData, uint8_t* decodeData, uint32_t width, uint32_t height, ATITCDecodeFlag kind)
{
    if (kind != ATITCDecodeFlag::ATC_RGB && kind != ATITCDecodeFlag::ATC_EXPLICIT_ALPHA &&
        kind != ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA) {
        // Any other kind returns without writing output.
        return;
    }
    const bool hasAlphaPart = kind != ATITCDecodeFlag::ATC_RGB;
    // The alpha kinds use 16-byte blocks, with alpha in the first 8 bytes and colour in the last
    // 8.
    const uint32_t blockSize = hasAlphaPart ? 16 : 8;
    // The alpha kinds add each pixel's alpha to a base of 0.
    const uint8_t alphaBase = hasAlphaPart ? 0 : 255;
    textureBlocks::forEachBlock(width, height, decodeData, [&](uint8_t pixels[16][4]) {
        decodeColourBlock(hasAlphaPart ? encodeData + 8 : encodeData, alphaBase, pixels);
        if (hasAlphaPart) {
            uint8_t alpha[16];
            if (kind == ATITCDecodeFlag::ATC_EXPLICIT_ALPHA) {
                textureBlocks::decodeExplicitAlpha(encodeData, alpha);
            } else {
                textureBlocks::decodeInterpolatedAlpha(encodeData, alpha);
            }
            for (int i = 0; i < 16; ++i) {
                pixels[i][3] = static_cast<uint8_t>(pixels[i][3] + alpha[i]);
            }
        }
        encodeData += blockSize;
    });
}

} // namespace engine
