/*
 * Checks that ScopeState's lockState and unlockState keep appends from four threads to
 * traceA.rollSamples from interleaving: each thread pushes its own index twice per locked round,
 * so after all threads join, every even-indexed sample must equal the one after it.
 */
#include "app/acquisition/ScopeState.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

TEST(ScopeStateLock, SerialisesTraceWritersOfSeveralThreads)
{
    auto state = std::make_unique<ScopeState>();
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&state, t] {
            for (int i = 0; i < kRounds; ++i) {
                state->lockState();
                // Two writes that must stay paired: a writer that slipped in between would break the pattern.
                state->traceA.rollSamples.push_back(static_cast<float>(t));
                state->traceA.rollSamples.push_back(static_cast<float>(t));
                state->unlockState();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::vector<float>& samples = state->traceA.rollSamples;
    // 4 threads x 500 rounds x 2 pushes gives 4000 samples; ASSERT ends the test on any other
    // size, so the pair loop below never reads past an odd end.
    ASSERT_EQ(samples.size(), static_cast<size_t>(2 * kThreads * kRounds));
    for (size_t i = 0; i < samples.size(); i += 2) {
        EXPECT_EQ(samples[i], samples[i + 1]) << i;
    }
}
