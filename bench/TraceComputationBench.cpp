// The scope screen's per-frame computation for one new device frame: converting the analog and digital samples to
// vertex lists, recomputing the math channel and ageing the stored traces. Counter shareOfMs is the CPU time of one
// frame's work as a share of 1 ms (the goal is well under 1); a display frame at 60 Hz lasts 16.7 ms.
#include "app/acquisition/ScopeState.h"
#include "app/screen/MathChannel.h"
#include "app/screen/TraceGeometry.h"
#include "app/screen/TracePersistence.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <time.h>
#include <vector>

namespace {

constexpr float kWidth = 956.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// CPU time of this thread: the machine may be shared, and time spent preempted is not the computation's.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::unique_ptr<ScopeState> deviceState(int32_t samples)
{
    auto state = std::make_unique<ScopeState>();
    DeviceInfo& info = state->deviceInfo;
    info.packetsPerFrame = samples == 1000 ? 1 : 6;
    info.samplesPerFrame = samples;
    info.rollDisplaySamples = samples == 1000 ? 4000 : 600;
    info.packetInterval = 0.1f;
    info.timePerDivisionTable = {1.0f, 1e-3f, 1e-5f};
    info.voltsPerDivisionTable = {2.0f, 1.0f};
    info.rollThresholdIndex = 1;
    info.calibration = {{-10.0f, 10.0f, -5.0f, 5.0f}, {-10.0f, 10.0f, -5.0f, 5.0f}};
    state->common.timebaseIndex = 2;
    state->common.rangeIndexA = 0;
    state->common.persistenceTime = 2.0f;
    state->mathChannel.sourceA = 0;
    state->mathChannel.sourceB = 1;
    state->mathChannel.useScalar = 0;
    state->mathChannel.mathOperator = 2;
    state->mathChannel.mathFunction = 2;
    return state;
}

std::vector<float> sine(size_t n, double cycles, float amplitude)
{
    std::vector<float> values(n);
    for (size_t i = 0; i < n; ++i) {
        values[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles * i / n));
    }
    return values;
}

// One device frame arrives and one display frame is computed: A, B and digital samples become vertex lists, the math
// channel (A − B, then its FFT) is recomputed and the stored traces are aged, with 2 s of persistence.
void runFrames(benchmark::State& state, int32_t samples)
{
    auto scope = deviceState(samples);
    const std::vector<float> a = sine(static_cast<size_t>(samples), 5.0, 3.0f);
    const std::vector<float> b = sine(static_cast<size_t>(samples), 7.0, 1.0f);
    const std::vector<uint8_t> digital(static_cast<size_t>(samples), 0x05);
    const double start = threadSeconds();
    for (auto _ : state) {
        scope->traceA.frames.push_back(a);
        scope->traceB.frames.push_back(b);
        scope->traceDigital.frames.push_back(digital);
        scope->traceA.dirty = 1;
        scope->traceB.dirty = 1;
        scope->traceDigital.dirty = 1;
        updateAnalogTraces(*scope, kWidth);
        updateDigitalTraces(*scope, kWidth);
        updateMathTrace(*scope, kWidth);
        fadeTraces(*scope, kFrameSeconds);
        benchmark::DoNotOptimize(scope->traceMath.frameVertices.data());
    }
    state.counters["shareOfMs"] = (threadSeconds() - start) / static_cast<double>(state.iterations()) / 1e-3;
}

void BM_SecondGenerationFrame(benchmark::State& state)
{
    runFrames(state, 1000);
}
BENCHMARK(BM_SecondGenerationFrame)->Unit(benchmark::kMicrosecond);

// The first generation's 240-sample frames go through the spline.
void BM_FirstGenerationFrame(benchmark::State& state)
{
    runFrames(state, 240);
}
BENCHMARK(BM_FirstGenerationFrame)->Unit(benchmark::kMicrosecond);

} // namespace
