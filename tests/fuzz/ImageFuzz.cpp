// Outside data as a picture file of any kind (plain, gzip or CCZ wrapped): decode it, then use what came out the way
// textures and the screen code do, so a reader that lies about its length shows up here.
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/PixelFormatUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Every refused input writes a log line; the fuzzer's own report goes to the error stream.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* image = new engine::Image();
    if (image->initWithImageData(data, static_cast<int64_t>(size))) {
        // Every byte the image claims must be readable.
        const unsigned char* pixels = image->getData();
        unsigned sum = 0;
        for (int64_t i = 0; i < image->getDataLen(); ++i) {
            sum += pixels[i];
        }
        if (sum == 0xFFFFFFFFu) {
            std::abort();
        }
        const int64_t expected = int64_t(image->getWidth()) * image->getHeight() * image->getBitsPerPixel() / 8;
        if (!image->isCompressed() && image->getDataLen() < expected) {
            std::abort();
        }
        unsigned char* converted = nullptr;
        size_t convertedLength = 0;
        engine::backend::convertPixelData(pixels, size_t(image->getDataLen()), image->getPixelFormat(),
                                          engine::backend::PixelFormat::RGBA8888, &converted, &convertedLength);
        if (converted != pixels) {
            std::free(converted);
        }
    }
    image->release();
    return 0;
}
