#include "engine/util/pvr.h"

#include <algorithm>

namespace engine {

namespace {

constexpr uint32_t WORD_HEIGHT = 4;
// The modulation weights (in eighths of the way from colour A to colour B) of the standard 2-bit codes.
constexpr int STANDARD_WEIGHTS[4] = {0, 3, 5, 8};
// In the punch-through mode code 2 is the halfway colour with alpha 0.
constexpr int PUNCH_THROUGH_WEIGHTS[4] = {0, 4, 4, 8};
constexpr int PUNCH_THROUGH_CODE = 2;

// A colour with 5-bit red, green and blue and 4-bit alpha (or those times the interpolation weights).
struct Colour
{
    int r;
    int g;
    int b;
    int a;
};

// One 64-bit word: 32 bits of modulation, then 32 bits of colour data, each little-endian.
struct Word
{
    uint32_t modulation;
    uint32_t colour;
};

int repeat4To5(int value)
{
    return (value << 1) | (value >> 3);
}

// Colour A: bits 15-1 of the colour data; bit 15 set for opaque 5:5:4, else 3-bit alpha with 4:4:3.
Colour colourA(uint32_t data)
{
    if ((data & 0x8000) != 0) {
        return {int(data >> 10) & 31, int(data >> 5) & 31, repeat4To5(int(data >> 1) & 15), 15};
    }
    const int blue = int(data >> 1) & 7;
    return {repeat4To5(int(data >> 8) & 15), repeat4To5(int(data >> 4) & 15), (blue << 2) | (blue >> 1),
            (int(data >> 12) & 7) << 1};
}

// Colour B: bits 31-16 of the colour data; bit 31 set for opaque 5:5:5, else 3-bit alpha with 4:4:4.
Colour colourB(uint32_t data)
{
    if ((data & 0x80000000u) != 0) {
        return {int(data >> 26) & 31, int(data >> 21) & 31, int(data >> 16) & 31, 15};
    }
    return {repeat4To5(int(data >> 24) & 15), repeat4To5(int(data >> 20) & 15), repeat4To5(int(data >> 16) & 15),
            (int(data >> 28) & 7) << 1};
}

int64_t floorDivide(int64_t value, int64_t divisor)
{
    const int64_t quotient = value / divisor;
    return quotient * divisor > value ? quotient - 1 : quotient;
}

class WordGrid
{
public:
    WordGrid(const uint8_t* data, uint32_t width, uint32_t height, bool twoBitMode)
        : _data(data), _wordWidth(twoBitMode ? 8 : 4), _across(std::max(width / _wordWidth, 2u)),
          _down(std::max(height / WORD_HEIGHT, 2u))
    {
    }

    uint32_t wordWidth() const { return _wordWidth; }

    // The word at grid position (x, y), wrapping at the grid's edges.
    Word at(int64_t x, int64_t y) const
    {
        const uint32_t wx = static_cast<uint32_t>(x - floorDivide(x, _across) * _across);
        const uint32_t wy = static_cast<uint32_t>(y - floorDivide(y, _down) * _down);
        // Grids whose sides are not powers of two have no Morton order; their words stay within the data anyway.
        const uint64_t index = mortonIndex(wx, wy) % (uint64_t(_across) * _down);
        const uint8_t* bytes = _data + index * 8;
        return {readLittleEndian32(bytes), readLittleEndian32(bytes + 4)};
    }

    // The word holding pixel (x, y) of the grid's own pixel area (wrapping) and the pixel's place in it.
    Word wordOfPixel(int64_t x, int64_t y, int* localX, int* localY) const
    {
        const int64_t wordX = floorDivide(x, _wordWidth);
        const int64_t wordY = floorDivide(y, WORD_HEIGHT);
        *localX = static_cast<int>(x - wordX * _wordWidth);
        *localY = static_cast<int>(y - wordY * WORD_HEIGHT);
        return at(wordX, wordY);
    }

private:
    static uint32_t readLittleEndian32(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }

    // The bits of y and x interleaved, y in the lower bit of each pair, over the shorter side; the remaining bits of
    // the position along the longer side follow above.
    uint64_t mortonIndex(uint32_t x, uint32_t y) const
    {
        const uint32_t shorter = std::min(_across, _down);
        uint64_t index = 0;
        int shift = 0;
        for (uint32_t bit = 1; bit < shorter; bit <<= 1, ++shift) {
            index |= uint64_t((y & bit) != 0) << (2 * shift);
            index |= uint64_t((x & bit) != 0) << (2 * shift + 1);
        }
        const uint32_t alongLonger = _across < _down ? y : x;
        return index | uint64_t(alongLonger >> shift) << (2 * shift);
    }

    const uint8_t* _data;
    uint32_t _wordWidth;
    uint32_t _across;
    uint32_t _down;
};

// The 2-bit code that a 2-bit-per-pixel word stores for its pixel (x, y): direct words hold one bit per pixel (0 or
// 3); interpolating words hold 2-bit codes for the pixels with x + y even, in raster order, where the lowest bit of
// the first code and, in the horizontal-only and vertical-only modes, of the centre pixel (4, 2) select the mode and
// are replaced by their neighbouring bit.
int storedTwoBitCode(const Word& word, int x, int y)
{
    if ((word.colour & 1) == 0) {
        return ((word.modulation >> (y * 8 + x)) & 1) != 0 ? 3 : 0;
    }
    uint32_t bits = word.modulation;
    if ((bits & 1) != 0) {
        bits = (bits & ~(1u << 20)) | (((bits >> 21) & 1) << 20);
    }
    bits = (bits & ~1u) | ((bits >> 1) & 1);
    return int(bits >> (2 * (y * 4 + x / 2))) & 3;
}

// The modulation weight in eighths of pixel (x, y); sets punchThrough for a transparent pixel.
int modulationWeight(const WordGrid& grid, bool twoBitMode, int64_t x, int64_t y, bool* punchThrough)
{
    int localX;
    int localY;
    const Word word = grid.wordOfPixel(x, y, &localX, &localY);
    const bool modeBit = (word.colour & 1) != 0;
    if (!twoBitMode) {
        const int code = int(word.modulation >> (2 * (localY * 4 + localX))) & 3;
        if (modeBit) {
            *punchThrough = code == PUNCH_THROUGH_CODE;
            return PUNCH_THROUGH_WEIGHTS[code];
        }
        return STANDARD_WEIGHTS[code];
    }
    if (!modeBit || ((localX ^ localY) & 1) == 0) {
        return STANDARD_WEIGHTS[storedTwoBitCode(word, localX, localY)];
    }
    // A pixel without a stored code takes the average of its stored neighbours, which may lie in other words.
    auto neighbour = [&](int64_t dx, int64_t dy) {
        int nx;
        int ny;
        const Word other = grid.wordOfPixel(x + dx, y + dy, &nx, &ny);
        return STANDARD_WEIGHTS[storedTwoBitCode(other, nx, ny)];
    };
    if ((word.modulation & 1) == 0) {
        return (neighbour(-1, 0) + neighbour(1, 0) + neighbour(0, -1) + neighbour(0, 1) + 2) / 4;
    }
    if ((word.modulation & (1u << 20)) == 0) {
        return (neighbour(-1, 0) + neighbour(1, 0) + 1) / 2;
    }
    return (neighbour(0, -1) + neighbour(0, 1) + 1) / 2;
}

// A channel interpolated with weights summing to scale, from a field of fieldMax, as a byte.
int toByte(int value, int fieldMax, int scale)
{
    const int denominator = fieldMax * scale;
    return (value * 255 + denominator / 2) / denominator;
}

} // namespace

uint32_t pvrtcDecompress(const uint8_t* compressedData, uint32_t width, uint32_t height, uint8_t* outputData,
                         bool twoBitMode)
{
    const WordGrid grid(compressedData, width, height, twoBitMode);
    const int wordWidth = static_cast<int>(grid.wordWidth());
    const int scale = wordWidth * int(WORD_HEIGHT);
    for (uint64_t y = 0; y < height; ++y) {
        // The colours are known at the words' centres; a pixel blends the four centres around it.
        const int64_t top = floorDivide(int64_t(y) - int(WORD_HEIGHT) / 2, WORD_HEIGHT);
        const int fy = static_cast<int>(int64_t(y) - int(WORD_HEIGHT) / 2 - top * WORD_HEIGHT);
        for (uint64_t x = 0; x < width; ++x) {
            const int64_t left = floorDivide(int64_t(x) - wordWidth / 2, wordWidth);
            const int fx = static_cast<int>(int64_t(x) - wordWidth / 2 - left * wordWidth);
            const Word corners[4] = {grid.at(left, top), grid.at(left + 1, top), grid.at(left, top + 1),
                                     grid.at(left + 1, top + 1)};
            const int weights[4] = {(wordWidth - fx) * (int(WORD_HEIGHT) - fy), fx * (int(WORD_HEIGHT) - fy),
                                    (wordWidth - fx) * fy, fx * fy};
            Colour a{0, 0, 0, 0};
            Colour b{0, 0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                const Colour ca = colourA(corners[i].colour);
                const Colour cb = colourB(corners[i].colour);
                a = {a.r + ca.r * weights[i], a.g + ca.g * weights[i], a.b + ca.b * weights[i],
                     a.a + ca.a * weights[i]};
                b = {b.r + cb.r * weights[i], b.g + cb.g * weights[i], b.b + cb.b * weights[i],
                     b.a + cb.a * weights[i]};
            }
            const int from[4] = {toByte(a.r, 31, scale), toByte(a.g, 31, scale), toByte(a.b, 31, scale),
                                 toByte(a.a, 15, scale)};
            const int to[4] = {toByte(b.r, 31, scale), toByte(b.g, 31, scale), toByte(b.b, 31, scale),
                               toByte(b.a, 15, scale)};
            bool punchThrough = false;
            const int modulation = modulationWeight(grid, twoBitMode, int64_t(x), int64_t(y), &punchThrough);
            uint8_t* pixel = outputData + (y * width + x) * 4;
            for (int channel = 0; channel < 4; ++channel) {
                pixel[channel] = static_cast<uint8_t>(from[channel] + (to[channel] - from[channel]) * modulation / 8);
            }
            if (punchThrough) {
                pixel[3] = 0;
            }
        }
    }
    return static_cast<uint32_t>(uint64_t(width) * height / 2);
}

bool pvrtcIsPowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace engine
