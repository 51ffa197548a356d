// The statistics display's digits picture as PNG bytes: 999 × 54 RGBA pixels, glyph cells of 12 × 32 from "." on.
#pragma once

#include <cstddef>

namespace engine {

extern const unsigned char FPS_IMAGE_PNG[];
extern const size_t FPS_IMAGE_PNG_LENGTH;

} // namespace engine
