/*
 * Converts raw pixel bytes from one uncompressed format to another before upload. convertPixelData
 * picks a per-source function by the data's format; that function picks a pair function by the
 * wanted format, and convertWith runs the pair function into a freshly malloc'd buffer. Every pair
 * function walks whole pixels through forEachPixel and packs 16-bit results with the helpers just
 * below. Pairs with no converter fall to passThrough, which hands back the input bytes themselves.
 * The returned format is what the output bytes hold, which can be the source format rather than
 * the one asked for, and only an output pointer that differs from the input is new memory,
 * released with free.
 */
#include "engine/renderer/backend/PixelFormatUtils.h"

#include <cstdint>
#include <cstdlib>

namespace engine::backend {

namespace {

// Plain loops over fixed-size pixels: the compiler turns these into vector code, with no per-pixel branches.
template <size_t In, size_t Out, typename Pixel>
inline void forEachPixel(const unsigned char* data, size_t dataLen, unsigned char* out, Pixel pixel)
{
    // Bytes past the last whole pixel are ignored: 10 bytes of RGB888 make 3 pixels and the tenth
    // byte is never read.
    const size_t count = dataLen / In;
    for (size_t i = 0; i < count; ++i) {
        // Pixel i reads In bytes at data + i * In and writes Out bytes at out + i * Out, so input
        // and output advance in step.
        pixel(data + i * In, out + i * Out);
    }
}

inline void store16(unsigned char* out, uint32_t value)
{
    // Little-endian, low byte first: 0xFC00 is written as 0x00 then 0xFC, and load16 reads the
    // same order back, so a value survives store16 then load16 unchanged.
    out[0] = static_cast<unsigned char>(value & 0xFF);
    out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

inline uint32_t load16(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8;
}

// Luminance with integer weights, rounded.
inline unsigned char luma(uint32_t r, uint32_t g, uint32_t b)
{
    // The weights sum to 1000 and the added 500 rounds to nearest: white gives (255000 + 500) /
    // 1000 = 255 and pure red gives 76745 / 1000 = 76; the largest sum, 255500, fits easily in 32
    // bits.
    return static_cast<unsigned char>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

inline uint32_t rgb565(uint32_t r, uint32_t g, uint32_t b)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue in bits 15–11, 10–5 and 4–0: (255, 128,
    // 0) gives 31 << 11 | 32 << 5 = 0xFC00.
    return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
}
inline uint32_t rgba4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a4)
{
    // Red, green and blue fill the top three nibbles; a4 lands in the low nibble as given, so
    // callers pass it already cut to 0–15.
    return (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a4;
}
inline uint32_t rgb5a1(uint32_t r, uint32_t g, uint32_t b, uint32_t a1)
{
    // Red in bits 15–11, green 10–6, blue 5–1 and the one-bit alpha in bit 0, so a1 must be 0 or
    // 1.
    return (r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | a1;
}
inline uint32_t bgr5a1(uint32_t r, uint32_t g, uint32_t b, uint32_t a1)
{
    // Alpha in bit 15, then red, green and blue in bits 14–10, 9–5 and 4–0: (255, 0, 0, 1) gives
    // 0x8000 | 0x7C00 = 0xFC00.
    return a1 << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
}

// Size of one pixel for the formats this file converts, and 0 for every other format such as the
// PVRTC and ETC ones. Every source and target that convertWith is handed appears here with a
// non-zero size, so its division never sees 0.
int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::BGRA8888:
    case PixelFormat::RGBA8888:
        return 4;
    case PixelFormat::RGB888:
        return 3;
    case PixelFormat::RGB565:
    case PixelFormat::AI88:
    case PixelFormat::RGBA4444:
    case PixelFormat::RGB5A1:
    case PixelFormat::MTL_RGB565:
    case PixelFormat::MTL_BGR5A1:
    case PixelFormat::MTL_ABGR4:
        return 2;
    case PixelFormat::A8:
    case PixelFormat::I8:
        return 1;
    default:
        return 0;
    }
}

using PairFunction = void (*)(const unsigned char*, size_t, unsigned char*);

PixelFormat passThrough(const unsigned char* data, size_t dataLen, PixelFormat result, unsigned char** outData,
                        size_t* outDataLen)
{
    *outData = const_cast<unsigned char*>(data);
    *outDataLen = dataLen;
    // The output is the input itself, with no copy; the const is dropped only to fit the
    // out-parameter, and result lets callers label the same bytes either as the source or as the
    // target format.
    return result;
}

// Runs one pair function into a new buffer sized for the whole pixels of the input.
PixelFormat convertWith(PairFunction function, const unsigned char* data, size_t dataLen, PixelFormat from,
                        PixelFormat to, unsigned char** outData, size_t* outDataLen)
{
    // Sizes by whole pixels, as forEachPixel counts them: 31 bytes of RGB888 are 10 pixels, so an
    // RGBA8888 target gets 40 bytes.
    const size_t pixels = dataLen / static_cast<size_t>(bytesPerPixel(from));
    const size_t length = pixels * static_cast<size_t>(bytesPerPixel(to));
    // malloc(0) may answer null; one byte keeps "a new buffer" distinct from the input for empty images.
    auto* out = static_cast<unsigned char*>(std::malloc(length > 0 ? length : 1));
    // The pair function writes Out bytes for each whole pixel, which is the length just computed.
    function(data, dataLen, out);
    *outData = out;
    *outDataLen = length;
    // The target is returned so the caller learns that the new buffer holds the requested format.
    return to;
}

} // namespace

// ---- From I8 ----

void convertI8ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Grey to opaque colour: the intensity goes to all three colour bytes and alpha is 255.
    forEachPixel<1, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = o[1] = o[2] = p[0];
        o[3] = 255;
    });
}

void convertI8ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<1, 3>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { o[0] = o[1] = o[2] = p[0]; });
}

void convertI8ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<1, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb565(p[0], p[0], p[0])); });
}

void convertI8ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Intensity in byte 0 and full alpha in byte 1, the same byte order the AI88 readers below
    // expect.
    forEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = p[0];
        o[1] = 255;
    });
}

void convertI8ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Alpha nibble 0xF here, and alpha bit 1 in the two 5-bit packings below, make every converted
    // grey pixel opaque.
    forEachPixel<1, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgba4444(p[0], p[0], p[0], 0xF)); });
}

void convertI8ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<1, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb5a1(p[0], p[0], p[0], 1)); });
}

void convertI8ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<1, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, bgr5a1(p[0], p[0], p[0], 1)); });
}

// ---- From AI88 ----

void convertAI88ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // AI88 holds intensity in byte 0 and alpha in byte 1; the intensity fills the three colour
    // bytes and the alpha carries over unchanged.
    forEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = o[1] = o[2] = p[0];
        o[3] = p[1];
    });
}

void convertAI88ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Targets with no alpha channel drop byte 1 entirely.
    forEachPixel<2, 3>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { o[0] = o[1] = o[2] = p[0]; });
}

void convertAI88ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb565(p[0], p[0], p[0])); });
}

void convertAI88ToA8(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // A8 keeps only the alpha byte, and I8 below keeps only the intensity byte.
    forEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) { o[0] = p[1]; });
}

void convertAI88ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) { o[0] = p[0]; });
}

void convertAI88ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        // The alpha is cut to its top four bits: 200 >> 4 = 12.
        store16(o, rgba4444(p[0], p[0], p[0], p[1] >> 4));
    });
}

void convertAI88ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        // The alpha is cut to one bit: 128 through 255 give 1, 0 through 127 give 0.
        store16(o, rgb5a1(p[0], p[0], p[0], p[1] >> 7));
    });
}

void convertAI88ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        store16(o, bgr5a1(p[0], p[0], p[0], p[1] >> 7));
    });
}

// ---- From RGB888 ----

void convertRGB888ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // The widened image gets alpha 255 everywhere, so it is fully opaque.
    forEachPixel<3, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = 255;
    });
}

void convertRGB888ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<3, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb565(p[0], p[1], p[2])); });
}

void convertRGB888ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Both the A8 and the I8 target of RGB888 land here (see convertFromRGB888), so an A8 result
    // holds luminance as its alpha.
    forEachPixel<3, 1>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { o[0] = luma(p[0], p[1], p[2]); });
}

void convertRGB888ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = luma(p[0], p[1], p[2]);
        o[1] = 255;
    });
}

void convertRGB888ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<3, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgba4444(p[0], p[1], p[2], 0xF)); });
}

void convertRGB888ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<3, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb5a1(p[0], p[1], p[2], 1)); });
}

void convertRGB888ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<3, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, bgr5a1(p[0], p[1], p[2], 1)); });
}

// ---- From RGBA8888 ----

void convertRGBA8888ToRGB888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Byte 3, the alpha, is dropped; colour bytes are copied in order.
    forEachPixel<4, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
    });
}

void convertRGBA8888ToRGB565(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 2>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { store16(o, rgb565(p[0], p[1], p[2])); });
}

void convertRGBA8888ToA8(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    // Only alpha survives; the three colour bytes are discarded.
    forEachPixel<4, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) { o[0] = p[3]; });
}

void convertRGBA8888ToI8(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 1>(data, dataLen, outData,
                       [](const unsigned char* p, unsigned char* o) { o[0] = luma(p[0], p[1], p[2]); });
}

void convertRGBA8888ToAI88(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        o[0] = luma(p[0], p[1], p[2]);
        o[1] = p[3];
    });
}

void convertRGBA8888ToRGBA4444(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        // The top nibble of alpha becomes the 4-bit alpha, and the one-bit packings below keep
        // only alpha's top bit.
        store16(o, rgba4444(p[0], p[1], p[2], p[3] >> 4));
    });
}

void convertRGBA8888ToRGB5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        store16(o, rgb5a1(p[0], p[1], p[2], p[3] >> 7));
    });
}

void convertRGBA8888ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        store16(o, bgr5a1(p[0], p[1], p[2], p[3] >> 7));
    });
}

// ---- From the other sources ----

void convertRGB565ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        const uint32_t c = load16(p);
        // Each field moves to the top of its byte and the low bits stay zero, so full white 0xFFFF
        // becomes (248, 252, 248), not (255, 255, 255).
        o[0] = static_cast<unsigned char>((c >> 8) & 0xF8);
        o[1] = static_cast<unsigned char>((c >> 3) & 0xFC);
        o[2] = static_cast<unsigned char>((c << 3) & 0xFF);
        o[3] = 255;
    });
}

void convertRGBA4444ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        const uint32_t c = load16(p);
        // Multiplying by 17 spreads a nibble over 0–255 exactly: 15 gives 255, 8 gives 136, 0
        // stays 0.
        o[0] = static_cast<unsigned char>(((c >> 12) & 0xF) * 17);
        o[1] = static_cast<unsigned char>(((c >> 8) & 0xF) * 17);
        o[2] = static_cast<unsigned char>(((c >> 4) & 0xF) * 17);
        o[3] = static_cast<unsigned char>((c & 0xF) * 17);
    });
}

void convertRGB5A1ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        const uint32_t c = load16(p);
        // Red, green and blue move from bits 15–11, 10–6 and 5–1 to the top five bits of each
        // byte, and alpha bit 0 becomes 255 or 0.
        o[0] = static_cast<unsigned char>((c >> 8) & 0xF8);
        o[1] = static_cast<unsigned char>((c >> 3) & 0xF8);
        o[2] = static_cast<unsigned char>((c << 2) & 0xF8);
        o[3] = (c & 1) != 0 ? 255 : 0;
    });
}

void convertRGB5A1ToBGR5A1(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        const uint32_t c = load16(p);
        // A 16-bit rotation right by one: alpha bit 0 moves to bit 15 and the colours drop one
        // place, so 0xF801 (full red, opaque) becomes 0xFC00, matching bgr5a1(255, 0, 0, 1).
        store16(o, (c << 15 | c >> 1) & 0xFFFF);
    });
}

void convertA8ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<1, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        // A8 carries no colour, so the result is black with the source byte as alpha.
        o[0] = o[1] = o[2] = 0;
        o[3] = p[0];
    });
}

void convertBGRA8888ToRGBA8888(const unsigned char* data, size_t dataLen, unsigned char* outData)
{
    forEachPixel<4, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* o) {
        // Swaps bytes 0 and 2; green and alpha stay in place.
        o[0] = p[2];
        o[1] = p[1];
        o[2] = p[0];
        o[3] = p[3];
    });
}

// ---- Per source ----

PixelFormat convertFromI8(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                          size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::I8;
    // Each per-source function answers from its own switch; an unlisted target keeps the bytes and
    // reports the source format, so asking I8 for BGRA8888 hands back the input still labelled I8.
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertI8ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB888:
        return convertWith(convertI8ToRGB888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB565:
    // MTL_RGB565 gets the same packing as RGB565, and MTL_ABGR4 below the same as RGBA4444.
    case PixelFormat::MTL_RGB565:
        return convertWith(convertI8ToRGB565, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::A8:
        // The intensities serve as the alphas.
        return passThrough(data, dataLen, format, outData, outDataLen);
    case PixelFormat::AI88:
        return convertWith(convertI8ToAI88, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGBA4444:
    case PixelFormat::MTL_ABGR4:
        return convertWith(convertI8ToRGBA4444, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertWith(convertI8ToRGB5A1, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::MTL_BGR5A1:
        return convertWith(convertI8ToBGR5A1, data, dataLen, from, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromAI88(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                            size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::AI88;
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertAI88ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB888:
        return convertWith(convertAI88ToRGB888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB565:
    case PixelFormat::MTL_RGB565:
        return convertWith(convertAI88ToRGB565, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::A8:
        return convertWith(convertAI88ToA8, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::I8:
        return convertWith(convertAI88ToI8, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGBA4444:
    case PixelFormat::MTL_ABGR4:
        return convertWith(convertAI88ToRGBA4444, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertWith(convertAI88ToRGB5A1, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::MTL_BGR5A1:
        return convertWith(convertAI88ToBGR5A1, data, dataLen, from, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromRGB888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::RGB888;
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertRGB888ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB565:
    case PixelFormat::MTL_RGB565:
        return convertWith(convertRGB888ToRGB565, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::A8:
    // A8 and I8 share the luminance converter, as RGB888 has no alpha to keep.
    case PixelFormat::I8:
        return convertWith(convertRGB888ToI8, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::AI88:
        return convertWith(convertRGB888ToAI88, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGBA4444:
    case PixelFormat::MTL_ABGR4:
        return convertWith(convertRGB888ToRGBA4444, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertWith(convertRGB888ToRGB5A1, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::MTL_BGR5A1:
        return convertWith(convertRGB888ToBGR5A1, data, dataLen, from, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromRGBA8888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::RGBA8888;
    switch (format) {
    case PixelFormat::RGB888:
        return convertWith(convertRGBA8888ToRGB888, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB565:
    case PixelFormat::MTL_RGB565:
        return convertWith(convertRGBA8888ToRGB565, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::A8:
        return convertWith(convertRGBA8888ToA8, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::I8:
        return convertWith(convertRGBA8888ToI8, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::AI88:
        return convertWith(convertRGBA8888ToAI88, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGBA4444:
    case PixelFormat::MTL_ABGR4:
        return convertWith(convertRGBA8888ToRGBA4444, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertWith(convertRGBA8888ToRGB5A1, data, dataLen, from, format, outData, outDataLen);
    case PixelFormat::MTL_BGR5A1:
        return convertWith(convertRGBA8888ToBGR5A1, data, dataLen, from, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromRGB565(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::RGB565;
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertRGB565ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    // The bytes are kept but reported as MTL_RGB565; RGBA8888 is the only target that makes a new
    // buffer.
    case PixelFormat::MTL_RGB565:
        return passThrough(data, dataLen, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromA8(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                          size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::A8;
    // A8 widens only to RGBA8888; any other target keeps the bytes labelled A8.
    if (format == PixelFormat::RGBA8888) {
        return convertWith(convertA8ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    }
    return passThrough(data, dataLen, from, outData, outDataLen);
}

PixelFormat convertFromRGBA4444(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::RGBA4444;
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertRGBA4444ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    // The bytes are kept but reported as MTL_ABGR4.
    case PixelFormat::MTL_ABGR4:
        return passThrough(data, dataLen, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromRGB5A1(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                              size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::RGB5A1;
    switch (format) {
    case PixelFormat::RGBA8888:
        return convertWith(convertRGB5A1ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    // MTL_BGR5A1 takes a rewritten buffer, because its bit order differs from RGB5A1 as bgr5a1 and
    // rgb5a1 show.
    case PixelFormat::MTL_BGR5A1:
        return convertWith(convertRGB5A1ToBGR5A1, data, dataLen, from, format, outData, outDataLen);
    default:
        return passThrough(data, dataLen, from, outData, outDataLen);
    }
}

PixelFormat convertFromBGRA8888(const unsigned char* data, size_t dataLen, PixelFormat format, unsigned char** outData,
                                size_t* outDataLen)
{
    const PixelFormat from = PixelFormat::BGRA8888;
    // BGRA8888 converts only to RGBA8888; any other target keeps the bytes labelled BGRA8888.
    if (format == PixelFormat::RGBA8888) {
        return convertWith(convertBGRA8888ToRGBA8888, data, dataLen, from, format, outData, outDataLen);
    }
    return passThrough(data, dataLen, from, outData, outDataLen);
}

PixelFormat convertPixelData(const unsigned char* data, size_t dataLen, PixelFormat format, PixelFormat renderFormat,
                             unsigned char** outData, size_t* outDataLen)
{
    // A target equal to the source, or AUTO, means no work: the input comes back under its own
    // format.
    if (renderFormat == format || renderFormat == PixelFormat::AUTO) {
        return passThrough(data, dataLen, format, outData, outDataLen);
    }
    // Dispatch on the source format; each listed source's function handles its own set of targets.
    switch (format) {
    case PixelFormat::I8:
        return convertFromI8(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::AI88:
        return convertFromAI88(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::RGB888:
        return convertFromRGB888(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::RGBA8888:
        return convertFromRGBA8888(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::RGB565:
        return convertFromRGB565(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::A8:
        return convertFromA8(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::RGBA4444:
        return convertFromRGBA4444(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertFromRGB5A1(data, dataLen, renderFormat, outData, outDataLen);
    case PixelFormat::BGRA8888:
        return convertFromBGRA8888(data, dataLen, renderFormat, outData, outDataLen);
    default:
        // Any other source, such as a PVRTC or ETC format, comes back unchanged under its own
        // format, whatever target was asked.
        return passThrough(data, dataLen, format, outData, outDataLen);
    }
}

} // namespace engine::backend
