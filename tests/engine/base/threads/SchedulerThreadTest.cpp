/*
 * Checks that functions handed to performFunctionInMainThread from other threads run only inside
 * update on the calling thread, once each and in each poster's order. It also checks that a
 * function posted during a pass waits for the next pass, and that setMainScheduler makes a
 * scheduler reachable from any thread. The test thread plays the main thread by calling update
 * itself, and Signal passes control between threads without sleeps.
 */
#include "engine/base/Scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using engine::Scheduler;

namespace {

// Every wait is bounded, so a scheduler that never runs a function fails the test instead of
// hanging it.
constexpr auto kTimeout = std::chrono::seconds(30);

// A one-way signal between threads.
class Signal
{
public:
    void raise()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // The flag is set under the mutex before notifying, so a waiter that checks it
            // afterwards cannot miss the raise.
            _raised = true;
        }
        _condition.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // A raise that came before the wait still counts, since the predicate is checked first;
        // false means 30 seconds passed unraised.
        return _condition.wait_for(lock, kTimeout, [this] { return _raised; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _raised = false;
};

} // namespace

TEST(SchedulerThreads, PostedFunctionsRunOnceOnTheMainThreadInPostingOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 500;
    Scheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
    // Touched only by posted functions, so only on the main thread.
    std::map<int, std::vector<int>> ranByThread;
    int ranOffMainThread = 0;

    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // t and i are copied into each function because it runs later on another thread; 4
                // posters of 500 give 2000 functions.
                scheduler.performFunctionInMainThread([&, t, i] {
                    ranByThread[t].push_back(i);
                    if (std::this_thread::get_id() != mainThread) {
                        ++ranOffMainThread;
                    }
                });
            }
        });
    }

    // The main thread keeps running passes while the others post.
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    auto allRan = [&] {
        size_t total = 0;
        for (const auto& [thread, ran] : ranByThread) {
            total += ran.size();
        }
        return total == static_cast<size_t>(kThreads * kPerThread);
    };
    while (!allRan() && std::chrono::steady_clock::now() < deadline) {
        scheduler.update(0.016f);
        std::this_thread::yield();
    }
    for (auto& poster : posters) {
        poster.join();
    }
    // Once all posters have joined nothing more can arrive, so this last pass runs whatever the
    // loop left, as when it stopped at the deadline.
    scheduler.update(0.016f);

    EXPECT_EQ(ranOffMainThread, 0);
    ASSERT_EQ(ranByThread.size(), static_cast<size_t>(kThreads));
    std::vector<int> inOrder(kPerThread);
    for (int i = 0; i < kPerThread; ++i) {
        inOrder[static_cast<size_t>(i)] = i;
    }
    for (const auto& [thread, ran] : ranByThread) {
        SCOPED_TRACE(thread);
        // Only the order within one poster is fixed; how the four posters interleave is not
        // checked.
        EXPECT_EQ(ran, inOrder);
    }
}

TEST(SchedulerThreads, FunctionPostedWhilePostedFunctionsRunWaitsForTheNextPass)
{
    Scheduler scheduler;
    Signal running, posted;
    bool lateRan = false;
    int firstRuns = 0;

    scheduler.performFunctionInMainThread([&] {
        ++firstRuns;
        running.raise();
        // Holding the main thread here while another thread posts shows the lock is not held meanwhile.
        EXPECT_TRUE(posted.wait());
    });
    std::thread poster([&] {
        ASSERT_TRUE(running.wait());
        scheduler.performFunctionInMainThread([&lateRan] { lateRan = true; });
        posted.raise();
    });

    // Only the first function runs in this pass, even though the late one was queued before the
    // pass ended.
    scheduler.update(0.016f);
    poster.join();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_FALSE(lateRan);

    scheduler.update(0.016f);
    EXPECT_TRUE(lateRan);
    EXPECT_EQ(firstRuns, 1);
}

TEST(SchedulerThreads, OtherThreadsFindTheRegisteredMainScheduler)
{
    Scheduler scheduler;
    engine::setMainScheduler(&scheduler);
    bool ran = false;
    std::thread poster([&ran] {
        Scheduler* main = engine::getMainScheduler();
        ASSERT_NE(main, nullptr);
        main->performFunctionInMainThread([&ran] { ran = true; });
    });
    poster.join();
    scheduler.update(0.0f);
    EXPECT_TRUE(ran);
    // Cleared so that no later test finds this scheduler after it is destroyed at the end of the
    // test.
    engine::setMainScheduler(nullptr);
}
