// The parts that the S3TC and ATC decoders share: block walking, alpha blocks and the interpolated thirds.
#pragma once

#include <cstdint>
#include <cstring>

namespace engine::textureBlocks {

inline uint32_t readLittleEndian16(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

inline uint32_t readLittleEndian32(const uint8_t* bytes)
{
    return readLittleEndian16(bytes) | readLittleEndian16(bytes + 2) << 16;
}

// The two colours a third and two thirds of the way from c0 to c1, with the weight 21/64 for a third, truncated;
// their fourth byte is c0's.
inline void interpolateThirds(const uint8_t* c0, const uint8_t* c1, uint8_t* nearC0, uint8_t* nearC1)
{
    for (int channel = 0; channel < 3; ++channel) {
        nearC0[channel] = static_cast<uint8_t>((2 * c0[channel] + c1[channel]) * 21 / 64);
        nearC1[channel] = static_cast<uint8_t>((c0[channel] + 2 * c1[channel]) * 21 / 64);
    }
    nearC0[3] = c0[3];
    nearC1[3] = c0[3];
}

// Sixteen 4-bit alphas times 17, the low nibble of each byte first.
inline void decodeExplicitAlpha(const uint8_t* block, uint8_t alpha[16])
{
    for (int i = 0; i < 16; ++i) {
        const uint8_t nibble = (i % 2 == 0) ? (block[i / 2] & 15) : (block[i / 2] >> 4);
        alpha[i] = static_cast<uint8_t>(nibble * 17);
    }
}

// Two end alphas and sixteen 3-bit indices into the eight entries they span.
inline void decodeInterpolatedAlpha(const uint8_t* block, uint8_t alpha[16])
{
    const uint32_t a0 = block[0];
    const uint32_t a1 = block[1];
    uint8_t table[8] = {static_cast<uint8_t>(a0), static_cast<uint8_t>(a1)};
    if (a0 > a1) {
        for (uint32_t i = 1; i <= 6; ++i) {
            table[i + 1] = static_cast<uint8_t>(((7 - i) * a0 + i * a1) / 7);
        }
    } else {
        for (uint32_t i = 1; i <= 4; ++i) {
            table[i + 1] = static_cast<uint8_t>(((5 - i) * a0 + i * a1) / 5);
        }
        table[6] = 0;
        table[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) {
        bits |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int i = 0; i < 16; ++i) {
        alpha[i] = table[(bits >> (3 * i)) & 7];
    }
}

// Runs decodeBlock for each whole 4 × 4 block in row-major order and copies its 16 R, G, B, A pixels to their place
// in rows of width × 4 bytes. Nothing is decoded below a height of 4, and a last partial column or row is skipped.
template <typename DecodeBlock>
void forEachBlock(uint32_t width, uint32_t height, uint8_t* output, DecodeBlock&& decodeBlock)
{
    if (height < 4) {
        return;
    }
    const uint64_t rowBytes = uint64_t(width) * 4;
    for (uint64_t by = 0; by < height / 4; ++by) {
        for (uint64_t bx = 0; bx < width / 4; ++bx) {
            uint8_t pixels[16][4];
            decodeBlock(pixels);
            for (uint64_t y = 0; y < 4; ++y) {
                std::memcpy(output + (by * 4 + y) * rowBytes + bx * 16, pixels[y * 4], 16);
            }
        }
    }
}

} // namespace engine::textureBlocks
