// Throughput of the memory inflater and of the TGA run-length reader in MB/s of output, each beside a reference run
// in the same process: zlib's one-shot uncompress into a block of the exact size, and the uncompressed TGA of the
// same picture. The xReference counter is the reader's throughput over the reference's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>
#include <zlib.h>

#include "engine/util/TGAlib.h"
#include "engine/util/ZipUtils.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr double kMegabyte = 1e6;
constexpr int kPictureSide = 1024;

// Reference throughputs in MB/s by benchmark argument, filled by the reference benchmarks, which run first.
std::map<int64_t, double> inflateReference;
std::map<int64_t, double> tgaReference;

// Texture-like bytes: flat stretches of varying length between patches of noise, as UI artwork compresses.
Bytes textureLike(size_t size)
{
    std::mt19937 rng(7);
    Bytes bytes(size);
    size_t i = 0;
    while (i < size) {
        const size_t flat = rng() % 300;
        const unsigned char value = static_cast<unsigned char>(rng());
        for (size_t k = 0; k < flat && i < size; ++k) {
            bytes[i++] = value;
        }
        const size_t noisy = rng() % 40;
        for (size_t k = 0; k < noisy && i < size; ++k) {
            bytes[i++] = static_cast<unsigned char>(rng());
        }
    }
    return bytes;
}

Bytes zlibStream(const Bytes& data)
{
    uLongf length = compressBound(data.size());
    Bytes stream(length);
    compress2(stream.data(), &length, data.data(), data.size(), Z_DEFAULT_COMPRESSION);
    stream.resize(length);
    return stream;
}

// A picture of bands and gradients with noisy strips, bytesPerPixel bytes per pixel, rows bottom first.
Bytes picture(int bytesPerPixel)
{
    std::mt19937 rng(11);
    Bytes pixels;
    pixels.reserve(size_t(kPictureSide) * kPictureSide * bytesPerPixel);
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            const bool noisy = (y / 16) % 8 == 3;
            const unsigned char level =
                noisy ? static_cast<unsigned char>(rng()) : static_cast<unsigned char>(x / 37 * 9 + y / 64);
            for (int b = 0; b < bytesPerPixel; ++b) {
                pixels.push_back(static_cast<unsigned char>(level + b * 40));
            }
        }
    }
    return pixels;
}

Bytes tgaHeader(uint8_t type, int bytesPerPixel)
{
    Bytes header(18, 0);
    header[2] = type;
    header[12] = kPictureSide & 0xFF;
    header[13] = kPictureSide >> 8;
    header[14] = kPictureSide & 0xFF;
    header[15] = kPictureSide >> 8;
    header[16] = static_cast<unsigned char>(bytesPerPixel * 8);
    return header;
}

// Run-length packets: runs of equal pixels repeat one pixel, everything else goes in literal packets, 128 at most.
Bytes runLengthTga(const Bytes& pixels, int bytesPerPixel)
{
    Bytes out = tgaHeader(10, bytesPerPixel);
    const size_t count = pixels.size() / bytesPerPixel;
    auto same = [&](size_t a, size_t b) {
        return std::memcmp(&pixels[a * bytesPerPixel], &pixels[b * bytesPerPixel], bytesPerPixel) == 0;
    };
    size_t i = 0;
    while (i < count) {
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) {
            ++run;
        }
        if (run > 1) {
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), &pixels[i * bytesPerPixel], &pixels[(i + 1) * bytesPerPixel]);
            i += run;
            continue;
        }
        size_t literal = 1;
        while (i + literal < count && literal < 128 &&
               !(i + literal + 1 < count && same(i + literal, i + literal + 1))) {
            ++literal;
        }
        out.push_back(static_cast<unsigned char>(literal - 1));
        out.insert(out.end(), &pixels[i * bytesPerPixel], &pixels[(i + literal) * bytesPerPixel]);
        i += literal;
    }
    return out;
}

Bytes uncompressedTga(const Bytes& pixels, int bytesPerPixel)
{
    Bytes out = tgaHeader(2, bytesPerPixel);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

double megabytesPerSecond(size_t bytesPerIteration, int64_t iterations, Clock::duration elapsed)
{
    return double(bytesPerIteration) * double(iterations) / kMegabyte / std::chrono::duration<double>(elapsed).count();
}

// MB/s of output, and the ratio to the reference's MB/s when the reference ran.
double reportThroughput(benchmark::State& state, size_t bytesPerIteration, Clock::duration elapsed,
                        const std::map<int64_t, double>& reference)
{
    const double throughput = megabytesPerSecond(bytesPerIteration, state.iterations(), elapsed);
    state.counters["MB/s"] = throughput;
    const auto found = reference.find(state.range(0));
    if (found != reference.end() && found->second > 0) {
        state.counters["xReference"] = throughput / found->second;
    }
    return throughput;
}

void BM_ZlibUncompressReference(benchmark::State& state)
{
    const Bytes data = textureLike(size_t(state.range(0)));
    const Bytes stream = zlibStream(data);
    Bytes out(data.size());
    const auto start = Clock::now();
    for (auto _ : state) {
        uLongf length = out.size();
        uncompress(out.data(), &length, stream.data(), stream.size());
        benchmark::DoNotOptimize(out.data());
    }
    inflateReference[state.range(0)] = reportThroughput(state, data.size(), Clock::now() - start, {});
}
BENCHMARK(BM_ZlibUncompressReference)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// From the default first block of 256 KiB, doubling as the output grows.
void BM_InflateMemory(benchmark::State& state)
{
    const Bytes data = textureLike(size_t(state.range(0)));
    Bytes stream = zlibStream(data);
    const auto start = Clock::now();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        benchmark::DoNotOptimize(engine::ZipUtils::inflateMemory(stream.data(), int64_t(stream.size()), &out));
        std::free(out);
    }
    reportThroughput(state, data.size(), Clock::now() - start, inflateReference);
}
BENCHMARK(BM_InflateMemory)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// With the exact output size as the hint: no growth.
void BM_InflateMemoryExactHint(benchmark::State& state)
{
    const Bytes data = textureLike(size_t(state.range(0)));
    Bytes stream = zlibStream(data);
    const auto start = Clock::now();
    for (auto _ : state) {
        unsigned char* out = nullptr;
        benchmark::DoNotOptimize(
            engine::ZipUtils::inflateMemoryWithHint(stream.data(), int64_t(stream.size()), &out, int64_t(data.size())));
        std::free(out);
    }
    reportThroughput(state, data.size(), Clock::now() - start, inflateReference);
}
BENCHMARK(BM_InflateMemoryExactHint)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The argument is the bytes per pixel.
void BM_TgaUncompressedReference(benchmark::State& state)
{
    const int bytesPerPixel = int(state.range(0));
    const Bytes pixels = picture(bytesPerPixel);
    const Bytes file = uncompressedTga(pixels, bytesPerPixel);
    const auto start = Clock::now();
    for (auto _ : state) {
        engine::tgaDestroy(engine::tgaLoadBuffer(file.data(), int64_t(file.size())));
    }
    tgaReference[state.range(0)] = reportThroughput(state, pixels.size(), Clock::now() - start, {});
}
BENCHMARK(BM_TgaUncompressedReference)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_TgaRunLength(benchmark::State& state)
{
    const int bytesPerPixel = int(state.range(0));
    const Bytes pixels = picture(bytesPerPixel);
    const Bytes file = runLengthTga(pixels, bytesPerPixel);
    state.counters["fileRatio"] = double(file.size()) / double(pixels.size());
    const auto start = Clock::now();
    for (auto _ : state) {
        engine::tgaDestroy(engine::tgaLoadBuffer(file.data(), int64_t(file.size())));
    }
    reportThroughput(state, pixels.size(), Clock::now() - start, tgaReference);
}
BENCHMARK(BM_TgaRunLength)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

} // namespace
