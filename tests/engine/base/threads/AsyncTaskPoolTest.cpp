/*
 * Tests the async task pool, whose per-type queues run tasks on worker threads and pass each
 * completion callback to the main scheduler, which runs it during update. The fixture registers
 * its own scheduler as main scheduler and pumps it with runFramesUntil. Gate and Journal let the
 * test and the workers hand off to one another with timeouts, so a fault fails a test instead of
 * hanging it. TearDown destroys the pool and then unregisters the scheduler.
 */
#include "engine/base/AsyncTaskPool.h"
#include "engine/base/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using engine::AsyncTaskPool;
using engine::Scheduler;
using TaskType = engine::AsyncTaskPool::TaskType;

namespace {

// Every wait is bounded by this, so a broken pool fails the test instead of blocking it.
constexpr auto kTimeout = std::chrono::seconds(30);

// A gate that tasks wait at until the test opens it.
class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open = true;
        }
        // Wakes every waiter; since the flag stays set, a later wait returns at once.
        _condition.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Returns false when the timeout passes before the gate opens.
        return _condition.wait_for(lock, kTimeout, [this] { return _open; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    bool _open = false;
};

// A journal that workers and the main thread write to.
class Journal
{
public:
    void add(std::string entry)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _entries.push_back(std::move(entry));
        }
        _condition.notify_all();
    }
    std::vector<std::string> entries()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Returns a copy, so the caller reads it without holding the lock.
        return _entries;
    }
    bool waitForSize(size_t size)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _condition.wait_for(lock, kTimeout, [&] { return _entries.size() >= size; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _condition;
    std::vector<std::string> _entries;
};

// Runs a function when the last copy of the task that holds it goes.
struct OnDestroy
{
    std::function<void()> run;
    ~OnDestroy() { run(); }
};

class AsyncTaskPoolTest : public testing::Test
{
protected:
    void SetUp() override { engine::setMainScheduler(&scheduler); }
    void TearDown() override
    {
        // The pool goes first, while the scheduler that receives its completions is still
        // registered.
        AsyncTaskPool::destroyInstance();
        engine::setMainScheduler(nullptr);
    }

    // Runs scheduler passes, as the main thread's frames would, until the journal has the size.
    bool runFramesUntil(Journal& journal, size_t size)
    {
        const auto deadline = std::chrono::steady_clock::now() + kTimeout;
        while (journal.entries().size() < size) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Completions run only inside update, so without these passes the journal would never
            // fill.
            scheduler.update(0.016f);
            std::this_thread::yield();
        }
        return true;
    }

    Scheduler scheduler;
    const std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace

TEST_F(AsyncTaskPoolTest, RunsTasksOfOneQueueInOrderAndCompletesThemOnTheMainThread)
{
    Journal journal;
    std::atomic<int> completionsOffMainThread{0};
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    for (const char* name : {"first", "second", "third"}) {
        pool->enqueue(
            TaskType::IO,
            [&, name](void* param) {
                EXPECT_EQ(param, &journal);
                // Counted instead of asserted, and checked once all the tasks are done.
                if (std::this_thread::get_id() != mainThread) {
                    ++completionsOffMainThread;
                }
                journal.add(std::string(name) + " completed");
            },
            &journal,
            [&, name] {
                EXPECT_NE(std::this_thread::get_id(), mainThread);
                journal.add(std::string(name) + " ran");
            });
    }

    // Three runs plus three completions make six entries.
    ASSERT_TRUE(runFramesUntil(journal, 6));
    const std::vector<std::string> entries = journal.entries();
    auto position = [&entries](const std::string& entry) {
        return std::find(entries.begin(), entries.end(), entry) - entries.begin();
    };
    EXPECT_LT(position("first ran"), position("second ran"));
    EXPECT_LT(position("second ran"), position("third ran"));
    EXPECT_LT(position("first completed"), position("second completed"));
    EXPECT_LT(position("second completed"), position("third completed"));
    for (const char* name : {"first", "second", "third"}) {
        EXPECT_LT(position(std::string(name) + " ran"), position(std::string(name) + " completed"));
    }
    EXPECT_EQ(completionsOffMainThread.load(), 0);
}

TEST_F(AsyncTaskPoolTest, QueuesRunSideBySideAndCompleteInFinishOrder)
{
    Journal journal;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    // The IO task finishes only once the later task on the other queue has finished and completed.
    pool->enqueue(
        TaskType::IO, [&](void*) { journal.add("io completed"); }, nullptr,
        [&] { EXPECT_TRUE(journal.waitForSize(1)); });
    pool->enqueue(
        TaskType::Other, [&](void*) { journal.add("other completed"); }, nullptr, [] {});

    ASSERT_TRUE(runFramesUntil(journal, 2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"other completed", "io completed"}));
}

TEST_F(AsyncTaskPoolTest, DestroyDropsQueuedAndLaterTasksAndWaitsForTheRunningOne)
{
    Journal journal;
    Gate started, release;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    pool->enqueue(
        TaskType::IO, [&](void*) { journal.add("running completed"); }, nullptr,
        [&] {
            started.open();
            // The running task resumes only when the queued task is destroyed, and the releaser
            // captured by that task opens this gate.
            EXPECT_TRUE(release.wait());
            // The queue is stopping by now, so work queued from here is dropped.
            pool->enqueue(
                TaskType::IO, [&journal](void*) { journal.add("late completed"); }, nullptr,
                [&journal] { journal.add("late ran"); });
            journal.add("running finished");
        });
    // Discarding the queued task destroys it, which lets the running task go on: so the stop has begun by then.
    auto releaser = std::make_shared<OnDestroy>();
    releaser->run = [&release] { release.open(); };
    pool->enqueue(
        TaskType::IO, [&](void*) { journal.add("queued completed"); }, nullptr,
        [&journal, releaser = std::move(releaser)] { journal.add("queued ran"); });
    // Waits until the first task is running, so the second is still in the queue when the pool is
    // destroyed.
    ASSERT_TRUE(started.wait());

    // Returns only after the running task finishes; the queued task and the late task neither run
    // nor complete.
    AsyncTaskPool::destroyInstance();

    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running finished"}));
    // The running task's completion was still passed to the scheduler and runs on this pass.
    scheduler.update(0.016f);
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"running finished", "running completed"}));
}

TEST_F(AsyncTaskPoolTest, PoolMadeAfterDestroyAcceptsTasks)
{
    ASSERT_NE(AsyncTaskPool::getInstance(), nullptr);
    AsyncTaskPool::destroyInstance();

    Journal journal;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    // The new pool has a working queue for each of the three task types.
    for (TaskType type : {TaskType::IO, TaskType::Network, TaskType::Other}) {
        pool->enqueue(
            type, [&journal](void*) { journal.add("completed"); }, nullptr, [] {});
    }
    ASSERT_TRUE(runFramesUntil(journal, 3));
}

TEST_F(AsyncTaskPoolTest, TaskWithoutCallbackRunsAndCompletesSilently)
{
    Journal journal;
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    ASSERT_NE(pool, nullptr);
    // Without a completion callback the task still runs, and the queue goes on to the next task.
    pool->enqueue(TaskType::IO, nullptr, nullptr, [&journal] { journal.add("ran"); });
    pool->enqueue(
        TaskType::IO, [&journal](void*) { journal.add("next completed"); }, nullptr, [] {});
    ASSERT_TRUE(runFramesUntil(journal, 2));
    EXPECT_EQ(journal.entries(), (std::vector<std::string>{"ran", "next completed"}));
}
