// Sustained frames per second from received bytes to stored, measured traces: the inbound handler, frame
// storing and the measurements (and, in one variant, the data-log rows), as the accessory's reads deliver them.
// The byte rate is reported against the USB 2.0 bulk ceiling of about 40 MB/s; the time the scope-state lock is
// held per stored frame is reported in milliseconds.
#include "app/acquisition/AccessoryProtocolQelt.h"
#include "app/acquisition/AccessoryProtocolQelt2.h"
#include "app/acquisition/DeviceInfo.h"
#include "app/acquisition/DataLogFile.h"
#include "app/acquisition/InboundPacketHandler.h"
#include "app/acquisition/PollingLockGuard.h"
#include "app/acquisition/ScopeState.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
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

// The processor time of the calling thread in nanoseconds.
int64_t threadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

// A home folder of its own for the data logs of one benchmark, removed afterwards.
class LogFolder
{
public:
    LogFolder()
    {
        if (::mkdtemp(_folder) == nullptr) {
            _folder[0] = '\0';
            return;
        }
        ::setenv("HOME", _folder, 1);
        ::setenv("XDG_DOCUMENTS_DIR", (std::string(_folder) + "/Documents").c_str(), 1);
    }
    ~LogFolder()
    {
        DataLogFile::getInstance()->close();
        if (_folder[0] != '\0') {
            std::error_code ignored;
            std::filesystem::remove_all(_folder, ignored);
        }
    }
    bool ok() const { return _folder[0] != '\0'; }

private:
    char _folder[32] = "/tmp/qelt-bench-XXXXXX";
};

// With the data log on: every frame also becomes a CSV row of 3000 cells, staged under the scope-state lock and
// written after it.
void BM_SecondGenerationFramesLogged(benchmark::State& run)
{
    LogFolder folder;
    if (!folder.ok()) {
        run.SkipWithError("no temporary folder");
        return;
    }
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    pipeline.state.common.timebaseIndex = 12;
    pipeline.state.dataLogState = 1;
    runPipeline(run, pipeline);
}
BENCHMARK(BM_SecondGenerationFramesLogged);

// How long storing one second-generation frame holds the scope-state lock, taken as the inbound handler takes it:
// the packet decoded and stored (measured, its data-log row staged) under the lock, the row written after it.
// Reports the longest and the mean hold in milliseconds, the hold that 99.9 % of the frames stay within, the
// longest processor time of the thread within a hold, and, apart, the holds in which the system took the core
// away (an involuntary switch to another thread, which is what makes the longest hold on a shared machine) and the
// longest of the others; the argument turns the data log on.
void BM_FrameStoreLockHold(benchmark::State& run)
{
    const bool logged = run.range(0) != 0;
    LogFolder folder;
    if (!folder.ok()) {
        run.SkipWithError("no temporary folder");
        return;
    }
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    ScopeState& state = pipeline.state;
    state.common.timebaseIndex = 12;
    state.dataLogState = logged ? 1 : 0;
    const std::vector<uint8_t> packet = pipeline.frameBytes();
    FrameStore store(pipeline.record, state, [] { return int64_t{1709726400000000}; });
    using Clock = std::chrono::steady_clock;
    // The wall time includes the moments another process had the core; the thread's own processor time is
    // the work done under the lock.
    auto involuntarySwitches = [] {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        return static_cast<int64_t>(usage.ru_nivcsw);
    };
    Clock::duration longest{};
    Clock::duration longestUnswitched{};
    Clock::duration total{};
    int64_t longestWork = 0;
    int64_t frames = 0;
    int64_t switchedHolds = 0;
    std::vector<int64_t> holds;
    holds.reserve(1 << 20);
    for (auto _ : run) {
        DecodedSamplePacket decoded;
        // The thread's processor clock and switch count take microseconds to read here: they are read outside the
        // timed hold.
        const int64_t switchesBefore = involuntarySwitches();
        const int64_t workStart = threadTime();
        const Clock::time_point start = Clock::now();
        {
            PollingLockGuard lock(state.stateMutex);
            int16_t sequence = -1;
            uint8_t triggered = 0;
            pipeline.record.codec->parseSamplePacket(packet.data(), packet.size(), &decoded.analog, &decoded.digital,
                                                     &decoded.frameIndex, &sequence, &triggered,
                                                     state.common.rangeIndexA);
            decoded.roll = state.isDisplayedRollMode();
            decoded.interpolated = state.isDisplayedInterpolated();
            decoded.autoTrigger = state.common.triggerAuto != 0;
            store.storeLocked(decoded);
        }
        const Clock::duration held = Clock::now() - start;
        const int64_t work = threadTime() - workStart;
        const bool switched = involuntarySwitches() != switchesBefore;
        store.writeDataLog();
        longest = std::max(longest, held);
        if (switched) {
            ++switchedHolds;
        } else {
            longestUnswitched = std::max(longestUnswitched, held);
        }
        longestWork = std::max(longestWork, work);
        total += held;
        ++frames;
        if (holds.size() < holds.capacity()) {
            holds.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(held).count());
        }
        if (state.traceA.frames.size() >= 32) {
            state.resetTraces();
        }
    }
    const double milliseconds = 1e-6;
    auto toMilliseconds = [&](Clock::duration duration) {
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count()) *
               milliseconds;
    };
    run.counters["max_lock_hold_ms"] = toMilliseconds(longest);
    run.counters["max_lock_hold_cpu_ms"] = static_cast<double>(longestWork) * milliseconds;
    if (!holds.empty()) {
        const auto rank = holds.begin() + static_cast<std::ptrdiff_t>(holds.size() * 999 / 1000);
        std::nth_element(holds.begin(), rank, holds.end());
        run.counters["p999_lock_hold_ms"] = static_cast<double>(*rank) * milliseconds;
    }
    run.counters["max_unswitched_lock_hold_ms"] = toMilliseconds(longestUnswitched);
    run.counters["switched_holds"] = static_cast<double>(switchedHolds);
    run.counters["mean_lock_hold_ms"] = frames > 0 ? toMilliseconds(total) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_FrameStoreLockHold)->ArgName("logged")->Arg(0)->Arg(1);

// How long making one demo packet holds the scope-state lock, as the control thread holds it, for each waveform
// at each timebase of the second-generation demo, under the settings that make the trigger search work hardest:
// the slowest and fastest frequencies the demo menu can set, 1 Hz, and a period of ten sample steps (the samples
// repeat, so a level between them is never crossed), each with the level just under the crest and in the middle.
// Reports the longest and the mean hold in milliseconds, and the longest processor time of the thread within a hold
// (on a shared machine the wall time also holds the moments another process had the core).
void BM_DemoPacketLockHold(benchmark::State& run)
{
    const auto waveform = static_cast<uint8_t>(run.range(0));
    Pipeline pipeline(std::make_unique<AccessoryProtocolQelt2>(), 0);
    ScopeState& state = pipeline.state;
    state.common.timebaseIndex = static_cast<int32_t>(run.range(1));
    const DeviceInfo& info = state.deviceInfo;
    const float frameTimebase = state.isDisplayedInterpolated() && info.fullFrameTimebaseIndex >= 0
                                    ? info.timePerDivisionTable[static_cast<size_t>(info.fullFrameTimebaseIndex)]
                                    : state.getDisplayedTimePerDivision();
    const float interval = 10.0f * frameTimebase / static_cast<float>(info.samplesPerFrame);
    const float repeating = std::min(0.1f / interval, DemoGenerator::highestFrequency);
    struct Setting
    {
        float frequency;
        float level;
    };
    const Setting settings[] = {
        {DemoGenerator::lowestFrequency, 2.9f}, {DemoGenerator::lowestFrequency, 1.0f}, {1.0f, 2.9f}, {1.0f, 1.0f},
        {repeating, 2.9f}, {repeating, 1.0f}, {DemoGenerator::highestFrequency, 2.9f},
    };
    constexpr size_t settingCount = sizeof(settings) / sizeof(settings[0]);
    std::vector<uint8_t> packet(static_cast<size_t>(pipeline.record.codec->getDemoSamplePacketSize()));
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    Clock::duration total{};
    int64_t longestWork = 0;
    int64_t packets = 0;
    for (auto _ : run) {
        const Setting& setting = settings[static_cast<size_t>(packets) % settingCount];
        DemoGenerator& generator = state.demo.generators[0];
        generator.waveform = waveform;
        generator.amplitude = 3.0f;
        generator.offset = 0.0f;
        generator.duty = 0.5f;
        generator.frequency = setting.frequency;
        state.common.analogTriggers[0].triggerLevel = setting.level;
        const double demoTime = 0.1 * static_cast<double>(packets % 50);
        const int64_t workStart = threadTime();
        const Clock::time_point start = Clock::now();
        {
            PollingLockGuard lock(state.stateMutex);
            benchmark::DoNotOptimize(pipeline.record.codec->synthesizeDemoSamplePacket(packet.data(), packet.size(),
                                                                                       &state, 0, demoTime));
        }
        const Clock::duration held = Clock::now() - start;
        longestWork = std::max(longestWork, threadTime() - workStart);
        longest = std::max(longest, held);
        total += held;
        ++packets;
    }
    const double milliseconds = 1e-6;
    run.counters["max_lock_hold_ms"] =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(longest).count()) * milliseconds;
    run.counters["max_lock_hold_cpu_ms"] = static_cast<double>(longestWork) * milliseconds;
    run.counters["mean_lock_hold_ms"] =
        packets > 0 ? static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(total).count()) *
                          milliseconds / static_cast<double>(packets)
                    : 0.0;
}
BENCHMARK(BM_DemoPacketLockHold)
    ->ArgNames({"wave", "timebase"})
    ->ArgsProduct({{1, 2, 3, 4}, benchmark::CreateDenseRange(0, 23, 1)})
    ->Iterations(28);

} // namespace
