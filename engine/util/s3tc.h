// Software decoder of S3TC (DXT1, DXT3, DXT5) texture blocks into RGBA8888 pixels.
#pragma once

#include <cstdint>

namespace engine {

enum class S3TCDecodeFlag : int {
    DXT1 = 1,
    DXT3 = 3,
    DXT5 = 5,
};

// Decodes (width / 4) × (height / 4) blocks, each into its 4 × 4 pixels of R, G, B, A in rows of width × 4 bytes;
// a last partial block column or row is not decoded. The caller provides enough blocks and output.
void s3tcDecode(const uint8_t* encodeData, uint8_t* decodeData, uint32_t width, uint32_t height, S3TCDecodeFlag kind);

} // namespace engine
