// Outside data as a TGA image: read it, then turn it over and to grey when it is one.
#include "engine/util/TGAlib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::TgaImageInfo* info = engine::tgaLoadBuffer(data, static_cast<int64_t>(size));
    if (info != nullptr && info->status == engine::TGA_OK) {
        engine::tgaFlipImage(info);
        engine::tgaRGBtogreyscale(info);
    }
    engine::tgaDestroy(info);
    return 0;
}
