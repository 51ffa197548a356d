// Software decoder of PVRTC textures at 2 and 4 bits per pixel into RGBA8888 pixels.
#pragma once

#include <cstdint>

namespace engine {

// Decodes a width × height image from its 64-bit words in the format's Morton order into R, G, B, A pixels in rows
// of width × 4 bytes; returns width × height / 2 in either mode. The caller provides words for a grid of
// max(width / 8 or width / 4, 2) × max(height / 4, 2) words and the output.
uint32_t pvrtcDecompress(const uint8_t* compressedData, uint32_t width, uint32_t height, uint8_t* outputData,
                         bool twoBitMode);

// True when value is a power of two (false for 0).
bool pvrtcIsPowerOfTwo(uint32_t value);

} // namespace engine
