// The frame semaphore that bounds the frames in flight: taken on the main thread, given back by completed handlers
// on the completion thread.
#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using engine::backend::FrameSemaphore;

TEST(FrameSemaphore, FourthWaitReturnsOnlyAfterASignalFromAnotherThread)
{
    FrameSemaphore semaphore(3);
    for (int frame = 0; frame < 3; ++frame) {
        semaphore.wait(); // three frames may be in flight without waiting
    }
    EXPECT_EQ(semaphore.available(), 0);

    std::atomic<bool> signalled{false};
    std::thread completion([&] {
        signalled = true;
        semaphore.signal();
    });
    semaphore.wait();
    EXPECT_TRUE(signalled.load());
    completion.join();
    EXPECT_EQ(semaphore.available(), 0);
}

TEST(FrameSemaphore, SignalsFromManyThreadsAreAllCounted)
{
    FrameSemaphore semaphore(0);
    constexpr int kThreads = 8;
    constexpr int kSignals = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kSignals; ++i) {
                semaphore.signal();
            }
        });
    }
    for (int i = 0; i < kThreads * kSignals; ++i) {
        semaphore.wait();
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(semaphore.available(), 0);
}

} // namespace
