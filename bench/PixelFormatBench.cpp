// Throughput of the pixel-format conversions a texture upload runs over whole images, in MB/s of input, for a
// 1024 × 1024 picture: the pairs that images, rendered text and the low-depth default formats take.
#include <benchmark/benchmark.h>

#include "engine/renderer/backend/PixelFormatUtils.h"

#include <cstdlib>
#include <vector>

namespace {

using engine::backend::PixelFormat;

constexpr int kSide = 1024;

// Returns the input size per pixel; the default of 2 covers every other format, which here means
// the packed 16-bit ones (AI88, RGBA4444, RGB5A1, RGB565).
int bytesPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::RGBA8888:
    case PixelFormat::BGRA8888:
        return 4;
    case PixelFormat::RGB888:
        return 3;
    case PixelFormat::I8:
    case PixelFormat::A8:
        return 1;
    default:
        return 2;
    }
}

void convertPixelData(benchmark::State& state, PixelFormat from, PixelFormat to)
{
    // One whole picture in the source format, e.g. 1024 × 1024 × 3 = 3,145,728 bytes for RGB888.
    std::vector<unsigned char> input(size_t(kSide) * kSide * bytesPerPixel(from));
    for (size_t i = 0; i < input.size(); ++i) {
        // Fills the input with a cheap, varying byte pattern so the conversion never sees constant
        // input; the product wraps modulo 256 in the cast.
        input[i] = static_cast<unsigned char>(i * 131 + 7);
    }
    for (auto _ : state) {
        unsigned char* out = nullptr;
        size_t outLength = 0;
        engine::backend::convertPixelData(input.data(), input.size(), from, to, &out, &outLength);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        // The conversion can hand back the input's own buffer, which the vector owns, so only a
        // buffer other than the input is released with std::free.
        if (out != input.data()) {
            std::free(out);
        }
    }
    // Counts input bytes, not output bytes, so I8 to RGBA8888 reports 1 MiB per iteration although
    // it writes 4 MiB.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

BENCHMARK_CAPTURE(convertPixelData, RGB888_to_RGBA8888, PixelFormat::RGB888, PixelFormat::RGBA8888);
BENCHMARK_CAPTURE(convertPixelData, I8_to_RGBA8888, PixelFormat::I8, PixelFormat::RGBA8888);
BENCHMARK_CAPTURE(convertPixelData, AI88_to_RGBA8888, PixelFormat::AI88, PixelFormat::RGBA8888);
BENCHMARK_CAPTURE(convertPixelData, BGRA8888_to_RGBA8888, PixelFormat::BGRA8888, PixelFormat::RGBA8888);
BENCHMARK_CAPTURE(convertPixelData, RGBA8888_to_RGBA4444, PixelFormat::RGBA8888, PixelFormat::RGBA4444);
BENCHMARK_CAPTURE(convertPixelData, RGBA8888_to_RGB5A1, PixelFormat::RGBA8888, PixelFormat::RGB5A1);
BENCHMARK_CAPTURE(convertPixelData, RGBA8888_to_RGB565, PixelFormat::RGBA8888, PixelFormat::RGB565);
BENCHMARK_CAPTURE(convertPixelData, RGBA8888_to_I8, PixelFormat::RGBA8888, PixelFormat::I8);
BENCHMARK_CAPTURE(convertPixelData, RGBA4444_to_RGBA8888, PixelFormat::RGBA4444, PixelFormat::RGBA8888);
BENCHMARK_CAPTURE(convertPixelData, RGB565_to_RGBA8888, PixelFormat::RGB565, PixelFormat::RGBA8888);

} // namespace
