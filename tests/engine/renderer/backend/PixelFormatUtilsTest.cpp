/*
 * Checks convertPixelData, which turns a buffer in one pixel format into another. Each case goes
 * through a small helper that copies the result out and frees any buffer the call allocated.
 * Converting cases must report the target format, return a new buffer and produce the listed
 * bytes. Pass-through cases must return the input pointer itself with its bytes unchanged. A long
 * buffer must equal its pixels converted one at a time and joined.
 */
#include "engine/renderer/backend/PixelFormatUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using engine::backend::convertPixelData;
using engine::backend::PixelFormat;

namespace {

using Bytes = std::vector<unsigned char>;

// Snapshot of one conversion: the format the call reported, a copy of the bytes it produced, and
// whether the output pointer was the input's own storage.
struct Converted
{
    PixelFormat format;
    Bytes bytes;
    bool sameBuffer;
};

// Runs one conversion and copies the output before freeing it, so no caller ever holds a pointer
// into freed memory. The input's own buffer is never freed. Any other output pointer is taken as
// allocated by the call and is released with std::free, the ownership rule these tests rely on.
Converted convert(const Bytes& input, PixelFormat from, PixelFormat to)
{
    unsigned char* out = nullptr;
    size_t outLength = 0;
    const PixelFormat format = convertPixelData(input.data(), input.size(), from, to, &out, &outLength);
    // sameBuffer is how the tests tell a pass-through, which allocates nothing, from a real
    // conversion.
    Converted result{format, Bytes(out, out + outLength), out == input.data()};
    if (out != input.data()) {
        std::free(out);
    }
    return result;
}

// Expected 16-bit pixels are written as numbers and split low byte first, so 0xF801 becomes {0x01,
// 0xF8}; bits above the sixteenth are cut off by the cast.
Bytes le16(unsigned value)
{
    return {static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>(value >> 8)};
}

// Every case here is a real conversion. For example, red 255 with alpha 128 into RGB5A1 keeps
// red's top five bits as 0xF800 and alpha's top bit as 0x0001, giving 0xF801; into RGBA4444 it
// gives 0xF for red and 128 >> 4 = 8 for alpha, so 0xF008.
TEST(PixelFormatConversion, ComputesTheTableFormulas)
{
    struct Case
    {
        const char* name;
        PixelFormat from;
        PixelFormat to;
        Bytes input;
        Bytes expected;
    };
    // The last case shows that a trailing partial pixel is dropped: 10 bytes of RGB888 hold 3
    // whole pixels, so 12 RGBA bytes come out.
    const Case cases[] = {
        {"RGBA8888 half-transparent red to RGB5A1",
         PixelFormat::RGBA8888,
         PixelFormat::RGB5A1,
         {255, 0, 0, 128},
         le16(0xF801)},
        {"... to MTL_BGR5A1", PixelFormat::RGBA8888, PixelFormat::MTL_BGR5A1, {255, 0, 0, 128}, le16(0xFC00)},
        {"... to RGBA4444", PixelFormat::RGBA8888, PixelFormat::RGBA4444, {255, 0, 0, 128}, le16(0xF008)},
        {"... to MTL_ABGR4, the same layout",
         PixelFormat::RGBA8888,
         PixelFormat::MTL_ABGR4,
         {255, 0, 0, 128},
         le16(0xF008)},
        {"RGB888 white, black and red to I8",
         PixelFormat::RGB888,
         PixelFormat::I8,
         {255, 255, 255, 0, 0, 0, 255, 0, 0},
         {255, 0, 76}},
        {"RGB888 to A8 is the luminance too", PixelFormat::RGB888, PixelFormat::A8, {0, 255, 0}, {150}},
        {"RGB565 white to RGBA8888", PixelFormat::RGB565, PixelFormat::RGBA8888, le16(0xFFFF), {248, 252, 248, 255}},
        {"RGBA8888 to I8 ignores alpha", PixelFormat::RGBA8888, PixelFormat::I8, {255, 0, 0, 0}, {76}},
        {"RGBA8888 to AI88", PixelFormat::RGBA8888, PixelFormat::AI88, {0, 0, 255, 7}, {29, 7}},
        {"RGBA8888 to A8", PixelFormat::RGBA8888, PixelFormat::A8, {1, 2, 3, 4}, {4}},
        {"RGBA8888 to RGB565", PixelFormat::RGBA8888, PixelFormat::RGB565, {0xFF, 0x80, 0x08, 0}, le16(0xFC01)},
        {"I8 to RGBA8888", PixelFormat::I8, PixelFormat::RGBA8888, {9, 200}, {9, 9, 9, 255, 200, 200, 200, 255}},
        {"I8 to RGB5A1", PixelFormat::I8, PixelFormat::RGB5A1, {255}, le16(0xFFFF)},
        {"I8 to MTL_BGR5A1", PixelFormat::I8, PixelFormat::MTL_BGR5A1, {0}, le16(0x8000)},
        {"I8 to RGBA4444", PixelFormat::I8, PixelFormat::RGBA4444, {0x80}, le16(0x888F)},
        {"AI88 to RGBA8888", PixelFormat::AI88, PixelFormat::RGBA8888, {10, 20}, {10, 10, 10, 20}},
        {"AI88 to A8", PixelFormat::AI88, PixelFormat::A8, {10, 20, 30, 40}, {20, 40}},
        {"AI88 to I8", PixelFormat::AI88, PixelFormat::I8, {10, 20, 30, 40}, {10, 30}},
        {"AI88 to RGB5A1 keeps the alpha's top bit", PixelFormat::AI88, PixelFormat::RGB5A1, {255, 0x7F}, le16(0xFFFE)},
        {"RGB888 to AI88", PixelFormat::RGB888, PixelFormat::AI88, {255, 0, 0}, {76, 255}},
        {"RGB888 to MTL_BGR5A1", PixelFormat::RGB888, PixelFormat::MTL_BGR5A1, {255, 0, 0}, le16(0xFC00)},
        {"RGBA4444 fields times 17", PixelFormat::RGBA4444, PixelFormat::RGBA8888, le16(0x1F80), {17, 255, 136, 0}},
        {"RGB5A1 to RGBA8888", PixelFormat::RGB5A1, PixelFormat::RGBA8888, le16(0xF801), {248, 0, 0, 255}},
        {"RGB5A1 without alpha", PixelFormat::RGB5A1, PixelFormat::RGBA8888, le16(0x07C0), {0, 248, 0, 0}},
        {"RGB5A1 rotated right into MTL_BGR5A1", PixelFormat::RGB5A1, PixelFormat::MTL_BGR5A1, le16(0xF801),
         le16(0xFC00)},
        {"A8 to RGBA8888", PixelFormat::A8, PixelFormat::RGBA8888, {77}, {0, 0, 0, 77}},
        {"BGRA8888 to RGBA8888 swaps red and blue",
         PixelFormat::BGRA8888,
         PixelFormat::RGBA8888,
         {1, 2, 3, 4},
         {3, 2, 1, 4}},
        {"RGB888 of 10 bytes is 3 pixels",
         PixelFormat::RGB888,
         PixelFormat::RGBA8888,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255}},
    };
    for (const Case& c : cases) {
        // All cases share one test, so each failure is tagged with its case's name.
        SCOPED_TRACE(c.name);
        const Converted result = convert(c.input, c.from, c.to);
        EXPECT_EQ(result.format, c.to);
        // A conversion must not return the caller's input buffer as its output.
        EXPECT_FALSE(result.sameBuffer);
        EXPECT_EQ(result.bytes, c.expected);
    }
}

// Pairs that are not converted return the input pointer untouched. The reported format is the
// target when the bytes already read correctly as it: equal target, I8 taken as A8, or a shared
// MTL layout. Otherwise it is the source, as for AUTO, for pairs outside the table, and for
// compressed, MTL or NONE sources. That way the caller learns the data is still in the old format.
TEST(PixelFormatConversion, PassesTheInputOnWhereNoConversionApplies)
{
    struct Case
    {
        const char* name;
        PixelFormat from;
        PixelFormat to;
        PixelFormat result;
    };
    const Case cases[] = {
        {"target equal to the source", PixelFormat::RGBA8888, PixelFormat::RGBA8888, PixelFormat::RGBA8888},
        {"AUTO", PixelFormat::RGB888, PixelFormat::AUTO, PixelFormat::RGB888},
        {"I8 to A8 takes the intensities as alphas", PixelFormat::I8, PixelFormat::A8, PixelFormat::A8},
        {"RGB565 to MTL_RGB565 shares the layout", PixelFormat::RGB565, PixelFormat::MTL_RGB565,
         PixelFormat::MTL_RGB565},
        {"RGBA4444 to MTL_ABGR4 shares the layout", PixelFormat::RGBA4444, PixelFormat::MTL_ABGR4,
         PixelFormat::MTL_ABGR4},
        {"RGB565 to RGBA4444 is not in the table", PixelFormat::RGB565, PixelFormat::RGBA4444, PixelFormat::RGB565},
        {"BGRA8888 to RGB888", PixelFormat::BGRA8888, PixelFormat::RGB888, PixelFormat::BGRA8888},
        {"A8 to I8", PixelFormat::A8, PixelFormat::I8, PixelFormat::A8},
        {"RGB888 to BGRA8888", PixelFormat::RGB888, PixelFormat::BGRA8888, PixelFormat::RGB888},
        {"a compressed source", PixelFormat::S3TC_DXT1, PixelFormat::RGBA8888, PixelFormat::S3TC_DXT1},
        {"an MTL source", PixelFormat::MTL_BGR5A1, PixelFormat::RGBA8888, PixelFormat::MTL_BGR5A1},
        {"no format", PixelFormat::NONE, PixelFormat::RGBA8888, PixelFormat::NONE},
    };
    // Twelve bytes divide evenly into pixels of one, two, three or four bytes, so the same input
    // suits every source format listed.
    const Bytes input = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted result = convert(input, c.from, c.to);
        EXPECT_EQ(result.format, c.result);
        EXPECT_TRUE(result.sameBuffer);
        EXPECT_EQ(result.bytes, input);
    }
}

TEST(PixelFormatConversion, LongBuffersMatchThePixelByPixelResult)
{
    // Enough pixels for any vector width and a tail; every pixel must come out as the single-pixel conversion.
    Bytes rgba;
    // 37 pixels of 4 bytes. The values i * 53 + 7 wrap modulo 256 through the cast, which spreads
    // them over the byte range and varies every channel.
    for (int i = 0; i < 37 * 4; ++i) {
        rgba.push_back(static_cast<unsigned char>(i * 53 + 7));
    }
    const PixelFormat targets[] = {PixelFormat::RGB888, PixelFormat::RGB565,    PixelFormat::A8,
                                   PixelFormat::I8,     PixelFormat::AI88,      PixelFormat::RGBA4444,
                                   PixelFormat::RGB5A1, PixelFormat::MTL_BGR5A1};
    for (PixelFormat target : targets) {
        // A format has no printable name, so the trace shows the enum's number.
        SCOPED_TRACE(static_cast<int>(target));
        const Converted whole = convert(rgba, PixelFormat::RGBA8888, target);
        Bytes pieced;
        // Each 4-byte slice is converted on its own and the results appended; the whole-buffer
        // conversion must match this byte for byte.
        for (size_t at = 0; at < rgba.size(); at += 4) {
            const Converted one =
                convert(Bytes(rgba.begin() + at, rgba.begin() + at + 4), PixelFormat::RGBA8888, target);
            pieced.insert(pieced.end(), one.bytes.begin(), one.bytes.end());
        }
        EXPECT_EQ(whole.bytes, pieced);
    }
}

} // namespace
