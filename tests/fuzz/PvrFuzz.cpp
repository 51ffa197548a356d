// Outside data as PVRTC words: a 3-byte prefix gives the mode and a size of up to 64 x 64, and the words that size
// needs must follow.
#include "engine/util/pvr.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const bool twoBit = (data[0] & 1) != 0;
    const uint32_t width = 1 + data[1] % 64;
    const uint32_t height = 1 + data[2] % 64;
    const size_t words = size_t(std::max(width / (twoBit ? 8u : 4u), 2u)) * std::max(height / 4, 2u);
    if (size - 3 < words * 8) {
        return 0;
    }
    std::vector<uint8_t> out(size_t(width) * height * 4);
    engine::pvrtcDecompress(data + 3, width, height, out.data(), twoBit);
    return 0;
}
