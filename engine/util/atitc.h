// Software decoder of ATC (ATI texture compression) blocks: RGB, explicit alpha and interpolated alpha.
#pragma once

#include <cstdint>

namespace engine {

enum class ATITCDecodeFlag : int {
    ATC_RGB = 1,
    ATC_EXPLICIT_ALPHA = 3,
    ATC_INTERPOLATED_ALPHA = 5,
};

// Decodes (width / 4) × (height / 4) blocks, each into its 4 × 4 pixels in rows of width × 4 bytes: the colour
// field in the low bits of a stored colour first, then green, then the field in the high bits, then alpha. A last
// partial block column or row is not decoded. The caller provides enough blocks and output.
void atitc_decode(const uint8_t* encodeData, uint8_t* decodeData, uint32_t width, uint32_t height,
                  ATITCDecodeFlag kind);

} // namespace engine
