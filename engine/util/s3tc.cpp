#include "engine/util/s3tc.h"

#include "engine/util/TextureBlocks.h"

#include <cstring>

namespace engine {

namespace {

// A 5:6:5 colour as R, G, B, A bytes: red and blue times 8, green with its top bits repeated.
void expand565(uint32_t value, uint8_t* rgba)
{
    const uint32_t green = (value >> 5) & 63;
    rgba[0] = static_cast<uint8_t>(((value >> 11) & 31) * 8);
    rgba[1] = static_cast<uint8_t>(green * 4 + green / 16);
    rgba[2] = static_cast<uint8_t>((value & 31) * 8);
    rgba[3] = 255;
}

// Decodes the 8 colour bytes of a block into 16 R, G, B, A pixels. A block without an alpha part whose first
// colour is not above the second has three colours and transparent black.
void decodeColourBlock(const uint8_t* block, bool hasAlphaPart, uint8_t pixels[16][4])
{
    const uint32_t colour0 = textureBlocks::readLittleEndian16(block);
    const uint32_t colour1 = textureBlocks::readLittleEndian16(block + 2);
    const uint32_t indices = textureBlocks::readLittleEndian32(block + 4);
    uint8_t table[4][4];
    expand565(colour0, table[0]);
    expand565(colour1, table[1]);
    if (colour0 > colour1 || hasAlphaPart) {
        textureBlocks::interpolateThirds(table[0], table[1], table[2], table[3]);
    } else {
        for (int channel = 0; channel < 3; ++channel) {
            table[2][channel] = static_cast<uint8_t>((table[0][channel] + table[1][channel]) / 2);
        }
        table[2][3] = 255;
        std::memset(table[3], 0, 4);
    }
    for (int i = 0; i < 16; ++i) {
        std::memcpy(pixels[i], table[(indices >> (2 * i)) & 3], 4);
    }
}

} // namespace

void s3tcDecode(const uint8_t* encodeData, uint8_t* decodeData, uint32_t width, uint32_t height, S3TCDecodeFlag kind)
{
    if (kind != S3TCDecodeFlag::DXT1 && kind != S3TCDecodeFlag::DXT3 && kind != S3TCDecodeFlag::DXT5) {
        return;
    }
    const bool hasAlphaPart = kind != S3TCDecodeFlag::DXT1;
    const uint32_t blockSize = hasAlphaPart ? 16 : 8;
    textureBlocks::forEachBlock(width, height, decodeData, [&](uint8_t pixels[16][4]) {
        const uint8_t* colourBlock = hasAlphaPart ? encodeData + 8 : encodeData;
        decodeColourBlock(colourBlock, hasAlphaPart, pixels);
        if (hasAlphaPart) {
            uint8_t alpha[16];
            if (kind == S3TCDecodeFlag::DXT3) {
                textureBlocks::decodeExplicitAlpha(encodeData, alpha);
            } else {
                textureBlocks::decodeInterpolatedAlpha(encodeData, alpha);
            }
            for (int i = 0; i < 16; ++i) {
                pixels[i][3] = alpha[i];
            }
        }
        encodeData += blockSize;
    });
}

} // namespace engine
