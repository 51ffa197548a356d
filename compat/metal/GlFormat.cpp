/*
 * Describes each known pixel format with a fixed table, and finds a format's entry by scanning
 * that table in order. The two row helpers size uploads and downloads: uncompressed formats count
 * single pixels, while compressed formats (a nonzero blockBytes) count 4 x 4 blocks, so partial
 * blocks round up.
 */
#include "compat/metal/GlFormat.h"

#include <array>

namespace compat::mtl {

namespace {

// BGRA8 keeps RGBA8 storage and moves its bytes as BGRA, so memory holds B, G, R, A as on Metal.
constexpr std::array<GlFormat, 10> kFormats = {{
    {PixelFormat::A8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, true},
    {PixelFormat::R8Unorm, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, false},
    {PixelFormat::RGBA8Unorm, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {PixelFormat::BGRA8Unorm, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false},
    {PixelFormat::BC1_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false, false},
    {PixelFormat::BC2_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, false, false},
    {PixelFormat::BC3_RGBA, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false, false},
    {PixelFormat::Depth32Float, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 0, true, false},
    {PixelFormat::Depth24Unorm_Stencil8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, true,
     false},
    {PixelFormat::Depth32Float_Stencil8, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8,
     0, true, false},
}};

} // namespace

const GlFormat* glFormat(PixelFormat format)
{
    // A linear scan of the ten entries; a format not in the table falls through to null.
    for (const GlFormat& f : kFormats) {
        if (f.format == format) {
            return &f;
        }
    }
    return nullptr;
}

size_t packedRowBytes(const GlFormat& format, uint32_t width)
{
    if (format.blockBytes != 0) {
        // Width rounds up to whole blocks, e.g. a BC1 row 10 pixels wide is (10 + 3) / 4 = 3
        // blocks of 8 bytes, 24 bytes.
        return static_cast<size_t>((width + 3) / 4) * format.blockBytes;
    }
    return static_cast<size_t>(width) * format.bytesPerPixel;
}

uint32_t rowCount(const GlFormat& format, uint32_t height)
{
    // Same rounding for height: a compressed region 5 pixels high has (5 + 3) / 4 = 2 rows of
    // blocks.
    return format.blockBytes != 0 ? (height + 3) / 4 : height;
}

} // namespace compat::mtl
