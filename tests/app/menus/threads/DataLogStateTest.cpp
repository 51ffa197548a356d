// START and STOP of the data log against the receiving side, which moves the state on its own thread: the
// transition table, and no request lost or overwritten while both sides change the state at once.
#include "app/menus/SettingsMenu.h"

#include "app/acquisition/ScopeState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// What the side that stores frames does with the state after each frame.
void receiveFrame(std::atomic<int32_t>& logState)
{
    int32_t current = logState.load();
    if (current == 1) {
        logState.compare_exchange_strong(current, 2);
    } else if (current == 3) {
        logState.compare_exchange_strong(current, 0);
    }
}

class DataLogState : public ::testing::Test
{
protected:
    void TearDown() override { logState.store(0); }
    std::atomic<int32_t>& logState = ScopeState::getInstance()->dataLogState;
};

TEST_F(DataLogState, StartAndStopTransitions)
{
    struct Case
    {
        const char* name;
        int32_t before;
        bool start; // else stop
        int32_t after;
        bool changed;
    };
    const Case cases[] = {
        {"start from off", 0, true, 1, true},
        {"start while requested", 1, true, 1, false},
        {"start while logging", 2, true, 2, false},
        {"start while a stop is pending waits for the old file to close", 3, true, 3, false},
        {"stop while off", 0, false, 0, false},
        {"stop before a frame opened the file", 1, false, 3, true},
        {"stop while logging", 2, false, 3, true},
        {"stop twice", 3, false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logState.store(c.before);
        const bool changed = c.start ? SettingsMenu::requestDataLogStart() : SettingsMenu::requestDataLogStop();
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(logState.load(), c.after);
    }
}

TEST_F(DataLogState, RequestsSurviveTheReceivingThread)
{
    std::atomic<bool> running{true};
    std::atomic<int64_t> frames{0};
    std::thread receiver([&] {
        while (running.load()) {
            receiveFrame(logState);
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // Waits for the receiving side to bring the state to a value; a lost request would leave it elsewhere for good.
    auto reaches = [&](int32_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logState.load() != wanted) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    };
    for (int round = 0; round < 500; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(SettingsMenu::requestDataLogStart());
        // Stopped at once, racing the receiver's 1 -> 2, or after the file is open.
        if (round % 2 == 1) {
            ASSERT_TRUE(reaches(2));
        }
        // The receiver's 1 -> 2 never overwrites the stop: logging always ends.
        ASSERT_TRUE(SettingsMenu::requestDataLogStop());
        ASSERT_TRUE(reaches(0));
    }
    running.store(false);
    receiver.join();
    EXPECT_GT(frames.load(), 0);
}

} // namespace
