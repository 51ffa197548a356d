// Random alpha masks of up to 64 × 64 pixels, with random threshold, epsilon, rectangle (reaching out of the image
// too) and content scale, through the whole automatic polygon generator: the walk must end and the mesh must hold
// only indices to its own vertices. Run with -timeout to catch a walk that does not end.
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/scene/AutoPolygon.h"

#include "FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A scratch file for one input, removed again before the next, in the process's scratch folder (which the next run
// clears when this one ends without running exit handlers).
class MaskFile
{
public:
    MaskFile()
    {
        const int fd = ::mkstemps(path.data(), 4);
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
    }
    ~MaskFile() { ::unlink(path.c_str()); }
    MaskFile(const MaskFile&) = delete;
    MaskFile& operator=(const MaskFile&) = delete;

    std::string path = fuzz::scratchFile("mask-XXXXXX.png");
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10) {
        return 0;
    }
    const int width = data[0] % 64 + 1;
    const int height = data[1] % 64 + 1;
    const auto threshold = float(data[2]);
    const float epsilon = float(int8_t(data[3])) / 4.0f;
    const engine::Rect rect = data[4] % 2 == 0
                                  ? engine::Rect::ZERO
                                  : engine::Rect(float(int8_t(data[5])), float(int8_t(data[6])), float(data[7] % 80),
                                                 float(data[8] % 80));
    const float scales[] = {1.0f, 2.0f, 0.5f, 3.0f};
    engine::Director::getInstance()->setContentScaleFactor(scales[data[9] % 4]);

    const uint8_t* mask = data + 10;
    const size_t maskSize = size - 10;
    std::vector<unsigned char> pixels(size_t(width) * height * 4, 255);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        pixels[i * 4 + 3] = maskSize == 0 ? 0 : mask[i % maskSize];
    }
    const MaskFile file;
    auto* image = new engine::Image();
    const bool written = image->initWithRawData(pixels.data(), int64_t(pixels.size()), width, height, 8, false) &&
                         image->saveToFile(file.path, false);
    image->release();
    if (!written) {
        std::abort();
    }

    const engine::PolygonInfo info = engine::AutoPolygon::generatePolygon(file.path, rect, epsilon, threshold);
    const auto& triangles = info.triangles;
    if (triangles.indexCount % 3 != 0 || triangles.vertCount > 65535) {
        std::abort();
    }
    for (unsigned int i = 0; i < triangles.indexCount; ++i) {
        if (triangles.indices[i] >= triangles.vertCount) {
            std::abort();
        }
    }
    return 0;
}
