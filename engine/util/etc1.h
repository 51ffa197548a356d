// ETC1 texture blocks: decoding to RGB888 or RGB565, encoding, and the 16-byte PKM file header.
#pragma once

#include <cstdint>

namespace engine {

constexpr uint32_t ETC1_ENCODED_BLOCK_SIZE = 8;
constexpr uint32_t ETC_PKM_HEADER_SIZE = 16;

// Decodes ((width + 3) / 4) × ((height + 3) / 4) blocks in row-major order into pixels of pixelSize bytes (3: R, G,
// B; 2: RGB565, low byte first), rows stride bytes apart. 0, or -1 for another pixel size (nothing written).
int etc1DecodeImage(const uint8_t* in, uint8_t* out, uint32_t width, uint32_t height, uint32_t pixelSize,
                    uint32_t stride);
// The inverse: pixels as above in, blocks out. 0, or -1 for another pixel size.
int etc1EncodeImage(const uint8_t* in, uint32_t width, uint32_t height, uint32_t pixelSize, uint32_t stride,
                    uint8_t* out);
// The bytes of the blocks of a width × height image, at most UINT32_MAX.
uint32_t etc1EncodedDataSize(uint32_t width, uint32_t height);
// True for the magic "PKM 10", format 0 and encoded sizes 0 to 3 pixels larger than the sizes.
bool etc1PkmIsValid(const uint8_t* header);
uint32_t etc1PkmGetWidth(const uint8_t* header);
uint32_t etc1PkmGetHeight(const uint8_t* header);
void etc1PkmFormatHeader(uint8_t* header, uint32_t width, uint32_t height);

} // namespace engine
