// Outside data as ATC blocks: a 3-byte prefix gives the kind (any value) and a size of up to 255 x 255, and the
// blocks that size needs must follow.
#include "engine/util/atitc.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) {
        return 0;
    }
    const auto kind = static_cast<engine::ATITCDecodeFlag>(data[0] % 8);
    const uint32_t width = data[1];
    const uint32_t height = data[2];
    const size_t blockSize = kind == engine::ATITCDecodeFlag::ATC_RGB ? 8 : 16;
    if (size - 3 < size_t(width / 4) * (height / 4) * blockSize) {
        return 0;
    }
    std::vector<uint8_t> out(size_t(width) * height * 4 + 1);
    engine::atitc_decode(data + 3, out.data(), width, height, kind);
    return 0;
}
