// Sustained frames per second from received bytes to stored, measured traces: the inbound handler, frame
// storing and the measurements (and, in one variant, the data-log rows), as the accessory's reads deliver them.
// The byte rate is reported against the USB 2.0 bulk ceiling of about 40 MB/s.
#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/InboundPacketHandler.h"
#include "app/acquisition/ScopeState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double usb2CeilingBytesPerSecond = 40.0e6;
constexpr size_t readSize = 8192;

struct Pipeline
{
    ScopeState state;
    ControlRecord record;
    InboundPacketHandler handler{record, state, [] { return int64_t{1709726400000000}; }};

    // Identified by the codec's demo device and acquiring.
    Pipeline(std::unique_ptr<AccessoryProtocol> demoCodec, uint8_t uartFraming)
    {
        record.uartFraming = uartFraming;
        std::vector<uint8_t> info(static_cast<size_t>(demoCodec->getDemoInfoPacketSize()));
        demoCodec->copyDemoInfoPacket(info.data(), info.size());
        handler.receive(info.data(), static_cast<int32_t>(info.size()));
        record.state = controlStreaming;
    }

    // One frame's packets as the demo device of the current codec makes them.
    std::vector<uint8_t> frameBytes()
    {
        std::vector<uint8_t> bytes;
        const int32_t size = record.codec->getDemoSamplePacketSize();
        for (int32_t packet = 0; packet < record.codec->getPacketsPerFrame(); ++packet) {
            std::vector<uint8_t> one(static_cast<size_t>(size));
            record.codec->synthesizeDemoSamplePacket(one.data(), one.size(), &state, static_cast<uint8_t>(packet),
                                                     0.0f);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    }
};

// Feeds the same frame over and over, cut into 8192-byte reads as a continuous stream; the traces are emptied
// now and then as the scope screen would take them.
void runPipeline(benchmark::State& run, Pipeline& pipeline)
{
    const std::vector<uint8_t> frame = pipeline.frameBytes();
    std::vector<uint8_t> stream;
    for (int copies = 0; copies < 64; ++copies) {
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    size_t offset = 0;
    int64_t bytes = 0;
    for (auto _ : run) {
        const size_t count = std::min(readSize, stream.size() - offset);
        pipeline.handler.receive(stream.data() + offset, static_cast<int32_t>(count));
        offset = (offset + count) % stream.size();
        bytes += static_cast<int64_t>(count);
        ScopeState& state = pipeline.state;
        if (state.traceA.frames.size() >= 32 || state.traceA.displayFrames.size() >= 32) {
            state.resetTraces();
        }
    }
    const double frameBytes = static_cast<double>(frame.size());
    run.SetBytesProcessed(bytes);
    run.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(bytes) / frameBytes, benchmark::Counter::kIsRate);
    run.counters["usb2_ceiling_ratio"] =
        benchmark::Counter(static_cast<double>(bytes) / usb2CeilingBytesPerSecond, benchmark::Counter::kIsRate);
}

void BM_SecondGenerationFrames(benchmark::State& run)
{
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    pipeline.state.common.timebaseIndex = 12;
    runPipeline(run, pipeline);
}
BENCHMARK(BM_SecondGenerationFrames);

void BM_SecondGenerationInterpolatedFrames(benchmark::State& run)
{
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    pipeline.state.common.timebaseIndex = 23;
    runPipeline(run, pipeline);
}
BENCHMARK(BM_SecondGenerationInterpolatedFrames);

void BM_SecondGenerationRollWithTrigger(benchmark::State& run)
{
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    pipeline.state.common.timebaseIndex = 6;
    pipeline.state.common.triggerInRoll = 1;
    runPipeline(run, pipeline);
}
BENCHMARK(BM_SecondGenerationRollWithTrigger);

void BM_FirstGenerationFrames(benchmark::State& run)
{
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt>(), 1);
    pipeline.state.common.timebaseIndex = 10;
    runPipeline(run, pipeline);
}
BENCHMARK(BM_FirstGenerationFrames);

// With the data log on: every frame also becomes a CSV row of 3000 cells, written under the scope-state lock.
void BM_SecondGenerationFramesLogged(benchmark::State& run)
{
    char folder[] = "/tmp/qelt-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        run.SkipWithError("no temporary folder");
        return;
    }
    ::setenv("HOME", folder, 1);
    ::setenv("XDG_DOCUMENTS_DIR", (std::string(folder) + "/Documents").c_str(), 1);
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    pipeline.state.common.timebaseIndex = 12;
    pipeline.state.dataLogState = 1;
    runPipeline(run, pipeline);
    DataLogFile::getInstance()->close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_SecondGenerationFramesLogged);

} // namespace
