// Speed of the math channel's FFT at the trace lengths the devices give (1,024 points for a second-generation frame,
// 4,096 for its roll screen). When FFTW is installed it is measured first in the same run, and each of our runs
// reports its CPU time as a multiple of FFTW's (counter xFftw; the goal is at most 2).
#include "app/screen/SignalNumerics.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <time.h>
#include <vector>

#ifdef QELT_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

// Seconds per transform of the reference, by size, filled by the FFTW runs that precede ours.
std::map<int64_t, double>& referenceSeconds()
{
    static std::map<int64_t, double> seconds;
    return seconds;
}

std::vector<float> signal(size_t n)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(2 * n);
    for (float& v : x) {
        v = dist(rng);
    }
    return x;
}

// CPU time of this thread: the machine may be shared, and time spent preempted is neither ours nor FFTW's.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

#ifdef QELT_HAVE_FFTW
void BM_FftwReference(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<float> input = signal(n);
    auto* data = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    fftwf_plan plan = fftwf_plan_dft_1d(static_cast<int>(n), data, data, FFTW_FORWARD, FFTW_MEASURE);
    const double start = threadSeconds();
    for (auto _ : state) {
        // The input is restored each time, as for ours: both transform the same numbers.
        std::memcpy(data, input.data(), input.size() * sizeof(float));
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
        benchmark::ClobberMemory();
    }
    const double seconds = threadSeconds() - start;
    referenceSeconds()[state.range(0)] = seconds / static_cast<double>(state.iterations());
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}
BENCHMARK(BM_FftwReference)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
#endif

template <void (*Transform)(int, float*, int)> void runOurs(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const int k = std::countr_zero(n);
    const std::vector<float> input = signal(n);
    std::vector<float> data(input.size());
    const double start = threadSeconds();
    for (auto _ : state) {
        std::memcpy(data.data(), input.data(), input.size() * sizeof(float));
        Transform(-1, data.data(), k);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    const double seconds = threadSeconds() - start;
    const auto reference = referenceSeconds().find(state.range(0));
    if (reference != referenceSeconds().end() && reference->second > 0.0) {
        state.counters["xFftw"] = seconds / static_cast<double>(state.iterations()) / reference->second;
    }
}

void BM_FftInPlace(benchmark::State& state)
{
    runOurs<fft_in_place>(state);
}
BENCHMARK(BM_FftInPlace)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_FftDirect(benchmark::State& state)
{
    runOurs<fft_direct>(state);
}
BENCHMARK(BM_FftDirect)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
