// How each pixel format is stored in GL and moved in and out of it, and the byte sizes of its rows.
#pragma once

#include "compat/metal/GlApi.h"
#include "compat/metal/Types.h"

#include <cstddef>

namespace compat::mtl {

struct GlFormat
{
    PixelFormat format;
    GLenum internalFormat;
    GLenum transferFormat; // 0 for compressed formats
    GLenum transferType;
    uint32_t bytesPerPixel; // 0 for compressed formats
    uint32_t blockBytes;    // bytes of one 4 x 4 block, 0 for uncompressed formats
    bool depthStencil;
    bool alphaOnly; // stored as red, sampled as (0, 0, 0, red)
};

// Null for Invalid and any value the layer does not know.
const GlFormat* glFormat(PixelFormat format);

// Bytes of one tightly packed row (a row of blocks for compressed formats) of that many pixels.
size_t packedRowBytes(const GlFormat& format, uint32_t width);
// Rows of a region that many pixels high (rows of blocks for compressed formats).
uint32_t rowCount(const GlFormat& format, uint32_t height);

} // namespace compat::mtl
