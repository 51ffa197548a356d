// Outside data as a PKM file: a valid header sizes the decode of the ETC1 blocks behind it, in both pixel sizes;
// the decoded picture then goes through the encoder.
#include "engine/util/etc1.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < engine::ETC_PKM_HEADER_SIZE || !engine::etc1PkmIsValid(data)) {
        return 0;
    }
    const uint32_t width = engine::etc1PkmGetWidth(data);
    const uint32_t height = engine::etc1PkmGetHeight(data);
    const uint32_t encodedSize = engine::etc1EncodedDataSize(width, height);
    if (size - engine::ETC_PKM_HEADER_SIZE < encodedSize) {
        return 0;
    }
    const uint8_t* blocks = data + engine::ETC_PKM_HEADER_SIZE;
    std::vector<uint8_t> rgb565(size_t(width) * height * 2 + 1);
    engine::etc1DecodeImage(blocks, rgb565.data(), width, height, 2, width * 2);
    std::vector<uint8_t> rgb(size_t(width) * height * 3 + 1);
    engine::etc1DecodeImage(blocks, rgb.data(), width, height, 3, width * 3);
    std::vector<uint8_t> encoded(encodedSize + 1);
    engine::etc1EncodeImage(rgb.data(), width, height, 3, width * 3, encoded.data());
    engine::etc1EncodeImage(rgb565.data(), width, height, 2, width * 2, encoded.data());
    return 0;
}
