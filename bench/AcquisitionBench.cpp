// Acquisition throughput against what the hardware can deliver: decoding, calibrating and measuring one
// second-generation sample packet, as a multiple of the USB 2.0 ceiling (about 13,000 packets of 3,008 bytes a
// second); the measurements of one channel's frame for waves that cross mid seldom, often and regularly, and
// often at random, in samples a second; and the demo's worst trigger search as a share of its 100 ms tick.
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DemoSynthesis.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/TraceMeasurements.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double kUsb2PacketsPerSecond = 13000.0;
constexpr double kDemoTicksPerSecond = 10.0;

// A sample packet carrying a 10-bit sine on A, a square on B and a counting digital pattern.
std::vector<uint8_t> makeSinePacket()
{
    std::vector<uint8_t> packet(AccessoryProtocolQelt2::kSamplePacketSize, 0);
    packet[0] = 0xAA;
    packet[1] = 0x01;
    packet[6] = 0x03;
    for (int i = 0; i < AccessoryProtocolQelt2::kSamplesPerPacket; ++i) {
        const int a = static_cast<int>(511.5 + 400.0 * std::sin(2.0 * 3.14159265358979 * i / 97.3));
        const int b = (i / 50) % 2 == 0 ? 100 : 900;
        packet[8 + 3 * i] = static_cast<uint8_t>(a >> 2);
        packet[9 + 3 * i] = static_cast<uint8_t>(((a & 3) << 6) | (b >> 4));
        packet[10 + 3 * i] = static_cast<uint8_t>(((b & 0xF) << 4) | (i & 0xF));
    }
    return packet;
}

void BM_Qelt2DecodeCalibrateMeasure(benchmark::State& state)
{
    AccessoryProtocolQelt2 codec;
    std::vector<uint8_t> info(AccessoryProtocolQelt2::kInfoPacketSize);
    codec.copyDemoInfoPacket(info.data(), info.size());
    codec.parseInfoPacket(info.data(), info.size(), nullptr);
    const std::vector<uint8_t> packet = makeSinePacket();
    std::vector<std::vector<float>> analog;
    std::vector<std::vector<uint8_t>> digital;
    float results[2][15];
    // The codec refills the same lists packet after packet.
    for (auto _ : state) {
        uint8_t frameIndex = 0;
        int16_t sequence = 0;
        uint8_t triggered = 0;
        codec.parseSamplePacket(packet.data(), packet.size(), &analog, &digital, &frameIndex, &sequence, &triggered, 2);
        computeTraceStatisticsPair(results[0], analog[0].data(), analog[0].size(), results[1], analog[1].data(),
                                   analog[1].size(), 1e-7f);
        benchmark::DoNotOptimize(results);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * AccessoryProtocolQelt2::kSamplePacketSize);
    state.counters["packets"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["xUsb2Ceiling"] = benchmark::Counter(static_cast<double>(state.iterations()) / kUsb2PacketsPerSecond,
                                                        benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Qelt2DecodeCalibrateMeasure);

// One channel's frame of 240 samples (a first-generation frame) or 3,000, of the wave named by the first argument:
// a slow sine, a sine of six samples a period (the first generation's demo wave at its fastest timebases), one of
// 6.3 samples, and noise around mid that crosses it at random.
void BM_ChannelMeasurements(benchmark::State& state)
{
    const auto wave = state.range(0);
    const size_t count = static_cast<size_t>(state.range(1));
    std::vector<float> samples(count);
    uint32_t seed = 2024u;
    for (size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        switch (wave) {
        case 0:
            samples[i] = static_cast<float>(std::sin(x / 97.3));
            break;
        case 1:
            samples[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * x / 6.0 + 0.3));
            break;
        case 2:
            samples[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979 * x / 6.3 + 0.3));
            break;
        default:
            samples[i] = noise;
            break;
        }
    }
    float results[15];
    for (auto _ : state) {
        computeTraceStatistics(results, samples.data(), samples.size(), 1, 1e-6f);
        benchmark::DoNotOptimize(results);
    }
    state.counters["samples_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(count), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelMeasurements)->ArgNames({"wave", "samples"})->ArgsProduct({{0, 1, 2, 3}, {240, 3000}});

// A 1 Hz sine never crosses within the 0.1 s window, so the search walks it all at the interpolated interval.
void BM_DemoSineTriggerSearchWorstCase(benchmark::State& state)
{
    const float interval = 10.0f * 2e-6f / 1000.0f;
    for (auto _ : state) {
        double crossing = 0.0;
        const bool found =
            findSineTrigger(1, &crossing, 40.0f, 1.0f, 0.0f, 97.0f, interval, 120.0f, 0.3f, triggerSearchWindow);
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(crossing);
    }
    state.counters["shareOfDemoTick"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / kDemoTicksPerSecond,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DemoSineTriggerSearchWorstCase)->Unit(benchmark::kMillisecond);

} // namespace
