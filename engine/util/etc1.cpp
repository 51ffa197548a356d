/*
 * Converts between raw pixels and ETC1, whose 4 × 4 blocks are two big-endian 32-bit words. The
 * high word holds the base colours, both 3-bit table numbers and the differential and flip bits.
 * The low word holds the 2-bit pixel indices. Decoding expands each block into a 48-byte scratch
 * and copies only the pixels inside the image. Encoding gathers a block with a mask of real
 * pixels, encodes both split orientations with encodeOrientation and keeps the one with the lower
 * weighted error. The PKM helpers read and write big-endian 16-bit header fields.
 */
#include "engine/util/etc1.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// The intensity modifiers of the eight tables, in the order of the 2-bit pixel index (MSB, LSB): +a, +b, -a, -b.
constexpr int MODIFIERS[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},     {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// Compared and written as exactly six bytes with no terminator, filling header bytes 0 to 5.
constexpr char PKM_MAGIC[6] = {'P', 'K', 'M', ' ', '1', '0'};
// Stored as the 16-bit field at header byte 6; it is the only format etc1PkmIsValid accepts.
constexpr uint32_t PKM_FORMAT_ETC1_RGB_NO_MIPMAPS = 0;

struct Rgb
{
    int c[3];
};

uint8_t clampByte(int value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

int expand4(int value)
{
    // Repeats the 4 bits: 10 (0xA) becomes 170 (0xAA).
    return (value << 4) | value;
}

int expand5(int value)
{
    // Appends the top three bits: 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
    return (value << 3) | (value >> 2);
}

uint32_t readBigEndian16(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 8) | bytes[1];
}

void writeBigEndian16(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

uint32_t readBigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void writeBigEndian32(uint8_t* bytes, uint32_t value)
{
    writeBigEndian16(bytes, value >> 16);
    writeBigEndian16(bytes + 2, value & 0xFFFF);
}

// A pixel's half of the block: left/right without the flip bit, top/bottom with it.
int halfOf(int x, int y, bool flip)
{
    return flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
}

// The 2-bit index of pixel (x, y): its MSB in the upper half of the low word, its LSB in the lower half, pixels
// numbered down the columns.
int pixelIndex(uint32_t low, int x, int y)
{
    // For example, pixel (1, 2) uses bit 6, with its MSB at bit 22 and its LSB at bit 6.
    const int bit = x * 4 + y;
    return int(((low >> (bit + 16)) & 1) << 1 | ((low >> bit) & 1));
}

// Decodes one 8-byte block into 4 × 4 pixels, pixel (x, y) at (y * 4 + x) * 3 as R, G, B.
void decodeBlock(const uint8_t* block, uint8_t* rgb)
{
    const uint32_t high = readBigEndian32(block);
    const uint32_t low = readBigEndian32(block + 4);
    // Bit 1 selects differential mode and bit 0 the flip. The red, green and blue fields sit at
    // shifts 24, 16 and 8.
    const bool differential = (high & 2) != 0;
    const bool flip = (high & 1) != 0;
    Rgb base[2];
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 24 - channel * 8;
        if (differential) {
            const int first = int(high >> (shift + 3)) & 31;
            // A 3-bit two's-complement difference.
            const int delta = (int(high >> shift) & 7) ^ 4;
            // The XOR adds 4, so subtracting 4 gives -4 to 3: stored 7 becomes 3 - 4 = -1. The sum
            // is kept to 5 bits, so 0 plus -4 gives 28.
            const int second = (first + delta - 4) & 31;
            base[0].c[channel] = expand5(first);
            base[1].c[channel] = expand5(second);
        } else {
            base[0].c[channel] = expand4(int(high >> (shift + 4)) & 15);
            base[1].c[channel] = expand4(int(high >> shift) & 15);
        }
    }
    // The table of half 0 is in bits 5 to 7 and the table of half 1 in bits 2 to 4.
    const int table[2] = {int(high >> 5) & 7, int(high >> 2) & 7};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int half = halfOf(x, y, flip);
            const int modifier = MODIFIERS[table[half]][pixelIndex(low, x, y)];
            uint8_t* pixel = rgb + (y * 4 + x) * 3;
            for (int channel = 0; channel < 3; ++channel) {
                // Every channel gets the same modifier and is clamped: 250 + 17 gives 255, and 3 -
                // 8 gives 0.
                pixel[channel] = clampByte(base[half].c[channel] + modifier);
            }
        }
    }
}

// Sums the squared channel differences against the clamped reconstruction, weighted 3, 6 and 1 for
// red, green and blue. Deltas of (2, 1, 0) cost 12 + 6 + 0 = 18.
int64_t pixelError(const uint8_t* pixel, const Rgb& base, int modifier)
{
    static constexpr int weights[3] = {3, 6, 1};
    int64_t error = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const int delta = clampByte(base.c[channel] + modifier) - pixel[channel];
        error += int64_t(weights[channel]) * delta * delta;
    }
    return error;
}

// high and low are the two block words as written; error is the summed pixelError over the real
// pixels.
struct EncodedBlock
{
    uint32_t high;
    uint32_t low;
    int64_t error;
};

// Encodes a block in one orientation: both halves' average colours, then the best table and indices per half.
EncodedBlock encodeOrientation(const uint8_t* rgb, const bool* valid, bool flip)
{
    int sums[2][3] = {};
    int counts[2] = {};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Padding pixels outside the image are skipped, so they affect neither the averages
            // nor the errors.
            if (!valid[y * 4 + x]) {
                continue;
            }
            const int half = halfOf(x, y, flip);
            ++counts[half];
            for (int channel = 0; channel < 3; ++channel) {
                sums[half][channel] += rgb[(y * 4 + x) * 3 + channel];
            }
        }
    }
    int q5[2][3];
    int q4[2][3];
    bool differential = true;
    for (int half = 0; half < 2; ++half) {
        for (int channel = 0; channel < 3; ++channel) {
            // The mean is rounded; a half with no real pixels averages 0.
            const int average = counts[half] == 0 ? 0 : (sums[half][channel] + counts[half] / 2) / counts[half];
            // Rounds to the nearest 5-bit and 4-bit level: an average of 200 gives (6200 + 127) /
            // 255 = 24 and (3000 + 127) / 255 = 12.
            q5[half][channel] = (average * 31 + 127) / 255;
            q4[half][channel] = (average * 15 + 127) / 255;
        }
    }
    for (int channel = 0; channel < 3; ++channel) {
        const int delta = q5[1][channel] - q5[0][channel];
        // Differential mode fits only if every channel's difference lies in the 3-bit signed range
        // -4 to 3. Otherwise both halves use individual 4-bit colours.
        differential = differential && delta >= -4 && delta <= 3;
    }

    EncodedBlock block{flip ? 1u : 0u, 0, 0};
    Rgb base[2];
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 24 - channel * 8;
        if (differential) {
            const int delta = q5[1][channel] - q5[0][channel];
            // delta & 7 stores the two's complement, so -1 is stored as 7, which decodeBlock turns
            // back into -1.
            block.high |= uint32_t(q5[0][channel]) << (shift + 3) | uint32_t(delta & 7) << shift;
            base[0].c[channel] = expand5(q5[0][channel]);
            base[1].c[channel] = expand5(q5[1][channel]);
        } else {
            block.high |= uint32_t(q4[0][channel]) << (shift + 4) | uint32_t(q4[1][channel]) << shift;
            base[0].c[channel] = expand4(q4[0][channel]);
            base[1].c[channel] = expand4(q4[1][channel]);
        }
    }
    if (differential) {
        block.high |= 2;
    }

    for (int half = 0; half < 2; ++half) {
        int64_t bestError = -1;
        int bestTable = 0;
        uint32_t bestLow = 0;
        // Tries all eight tables. Each real pixel takes its cheapest index, and the table with the
        // lowest total wins. Strict comparisons keep the lowest index and the lowest table on
        // ties, so a half with no real pixels gets table 0 and zero indices.
        for (int table = 0; table < 8; ++table) {
            int64_t error = 0;
            uint32_t low = 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    if (!valid[y * 4 + x] || halfOf(x, y, flip) != half) {
                        continue;
                    }
                    int bestIndex = 0;
                    int64_t bestPixelError = -1;
                    for (int index = 0; index < 4; ++index) {
                        const int64_t e = pixelError(rgb + (y * 4 + x) * 3, base[half], MODIFIERS[table][index]);
                        if (bestPixelError < 0 || e < bestPixelError) {
                            bestPixelError = e;
                            bestIndex = index;
                        }
                    }
                    error += bestPixelError;
                    const int bit = x * 4 + y;
                    // The bits go at the same positions pixelIndex reads: the MSB at bit + 16 and
                    // the LSB at bit.
                    low |= uint32_t(bestIndex >> 1) << (bit + 16) | uint32_t(bestIndex & 1) << bit;
                }
            }
            if (bestError < 0 || error < bestError) {
                bestError = error;
                bestTable = table;
                bestLow = low;
            }
        }
        block.high |= uint32_t(bestTable) << (half == 0 ? 5 : 2);
        block.low |= bestLow;
        block.error += bestError;
    }
    return block;
}

} // namespace

int etc1DecodeImage(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height, uint32_t pixelSize,
                    uint32_t stride)
{
    // This check happens before any block is read or any pixel is written.
    if (pixelSize != 2 && pixelSize != 3) {
        return -1;
    }
    uint8_t block[4 * 4 * 3];
    // The block count is rounded up to whole blocks: width 6 gives 2 blocks across, and the second
    // contributes only 2 columns. A width or height of 0 decodes nothing and returns 0.
    const uint64_t blocksAcross = (uint64_t(width) + 3) / 4;
    const uint64_t blocksDown = (uint64_t(height) + 3) / 4;
    for (uint64_t by = 0; by < blocksDown; ++by) {
        const uint64_t rows = std::min<uint64_t>(4, height - by * 4);
        for (uint64_t bx = 0; bx < blocksAcross; ++bx) {
            // in advances for every block, partial ones included, so the blocks are read in
            // row-major order with none skipped.
            decodeBlock(in, block);
            in += ETC1_ENCODED_BLOCK_SIZE;
            // The last block column and row may lie partly outside the image.
            const uint64_t columns = std::min<uint64_t>(4, width - bx * 4);
            for (uint64_t y = 0; y < rows; ++y) {
                uint8_t* row = out + (by * 4 + y) * stride + bx * 4 * pixelSize;
                for (uint64_t x = 0; x < columns; ++x) {
                    const uint8_t* pixel = block + (y * 4 + x) * 3;
                    if (pixelSize == 3) {
                        std::memcpy(row + x * 3, pixel, 3);
                    } else {
                        // Keeps the top 5, 6 and 5 bits: (255, 0, 0) gives 0xF800, written as 0x00
                        // then 0xF8.
                        const uint32_t rgb565 = (pixel[0] >> 3) << 11 | (pixel[1] >> 2) << 5 | pixel[2] >> 3;
                        row[x * 2] = static_cast<uint8_t>(rgb565);
                        row[x * 2 + 1] = static_cast<uint8_t>(rgb565 >> 8);
                    }
                }
            }
        }
    }
    return 0;
}

int etc1EncodeImage(const uint8_t* in, uint32_t width, uint32_t height, uint32_t pixelSize, uint32_t stride,
                    uint8_t* out)
{
    if (pixelSize != 2 && pixelSize != 3) {
        return -1;
    }
    const uint64_t blocksAcross = (uint64_t(width) + 3) / 4;
    const uint64_t blocksDown = (uint64_t(height) + 3) / 4;
    for (uint64_t by = 0; by < blocksDown; ++by) {
        const uint64_t rows = std::min<uint64_t>(4, height - by * 4);
        for (uint64_t bx = 0; bx < blocksAcross; ++bx) {
            const uint64_t columns = std::min<uint64_t>(4, width - bx * 4);
            uint8_t rgb[4 * 4 * 3] = {};
            bool valid[16] = {};
            for (uint64_t y = 0; y < rows; ++y) {
                const uint8_t* row = in + (by * 4 + y) * stride + bx * 4 * pixelSize;
                for (uint64_t x = 0; x < columns; ++x) {
                    uint8_t* pixel = rgb + (y * 4 + x) * 3;
                    if (pixelSize == 3) {
                        std::memcpy(pixel, row + x * 3, 3);
                    } else {
                        const uint32_t rgb565 = row[x * 2] | row[x * 2 + 1] << 8;
                        pixel[0] = static_cast<uint8_t>(expand5(int(rgb565 >> 11) & 31));
                        // Green widens from 6 bits by repeating its top two (bits 9 and 10 of the
                        // word), so 0xFFFF gives (255, 255, 255).
                        pixel[1] = static_cast<uint8_t>((int(rgb565 >> 5) & 63) << 2 | (int(rgb565 >> 9) & 3));
                        pixel[2] = static_cast<uint8_t>(expand5(int(rgb565) & 31));
                    }
                    valid[y * 4 + x] = true;
                }
            }
            const EncodedBlock sideBySide = encodeOrientation(rgb, valid, false);
            const EncodedBlock stacked = encodeOrientation(rgb, valid, true);
            // Side by side (flip 0) wins ties, because the stacked split is chosen only for a
            // strictly lower error.
            const EncodedBlock& best = stacked.error < sideBySide.error ? stacked : sideBySide;
            // Writes 8 bytes per block, high word first and big-endian, to match decodeBlock. In
            // all that is etc1EncodedDataSize(width, height) bytes.
            writeBigEndian32(out, best.high);
            writeBigEndian32(out + 4, best.low);
            out += ETC1_ENCODED_BLOCK_SIZE;
        }
    }
    return 0;
}

// Each side rounds up to a multiple of 4, and each pixel takes half a byte. For example, 6 × 5
// pads to 8 × 8 = 64 pixels, giving 32 bytes, which is four 8-byte blocks.
uint32_t etc1EncodedDataSize(uint32_t width, uint32_t height)
{
    // In 64 bits: a 65535 x 65535 picture needs 2 GiB, whose 32-bit product would wrap to 0. Sizes beyond 32 bits
    // are held at the largest count, which no data can hold.
    const uint64_t size = (((uint64_t(width) + 3) & ~uint64_t(3)) * ((uint64_t(height) + 3) & ~uint64_t(3))) >> 1;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

bool etc1PkmIsValid(const uint8_t* header)
{
    // A null header is rejected. Otherwise 16 bytes are read: the magic, then the fields at
    // offsets 6, 8, 10, 12 and 14.
    if (header == nullptr || std::memcmp(header, PKM_MAGIC, sizeof(PKM_MAGIC)) != 0) {
        return false;
    }
    const uint32_t format = readBigEndian16(header + 6);
    const uint32_t encodedWidth = readBigEndian16(header + 8);
    const uint32_t encodedHeight = readBigEndian16(header + 10);
    const uint32_t width = readBigEndian16(header + 12);
    const uint32_t height = readBigEndian16(header + 14);
    // Each >= is tested before its subtraction, so the unsigned difference cannot wrap. Width 6
    // passes with an encoded width of 8 and fails with 12.
    return format == PKM_FORMAT_ETC1_RGB_NO_MIPMAPS && encodedWidth >= width && encodedWidth - width < 4 &&
           encodedHeight >= height && encodedHeight - height < 4;
}

uint32_t etc1PkmGetWidth(const uint8_t* header)
{
    // Reads bytes 12 and 13 as they are, checking neither the magic nor the format.
    return readBigEndian16(header + 12);
}

uint32_t etc1PkmGetHeight(const uint8_t* header)
{
    return readBigEndian16(header + 14);
}

void etc1PkmFormatHeader(uint8_t* header, uint32_t width, uint32_t height)
{
    // Writes all 16 header bytes. The encoded sizes round up to a multiple of 4 (width 6 stores
    // 8), and only the low 16 bits of each size are kept.
    std::memcpy(header, PKM_MAGIC, sizeof(PKM_MAGIC));
    writeBigEndian16(header + 6, PKM_FORMAT_ETC1_RGB_NO_MIPMAPS);
    writeBigEndian16(header + 8, (width + 3) & ~3u);
    writeBigEndian16(header + 10, (height + 3) & ~3u);
    writeBigEndian16(header + 12, width);
    writeBigEndian16(header + 14, height);
}

} // namespace engine
