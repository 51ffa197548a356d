#include "engine/base/AutoreleasePool.h"
#include "engine/base/Console.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include "support/FakeNeighbourServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

TEST(LogThreads, LinesFromAnotherThreadReachOnlyALiveConsole)
{
    std::vector<std::string> journal;
    testsupport::FakeNeighbourServices services(&journal);
    engine::AutoreleasePool pool;
    std::atomic<bool> done{false};

    testing::internal::CaptureStdout();
    std::thread logger([&done] {
        while (!done.load()) {
            engine::log("from another thread");
        }
    });
    // Directors come and go while the other thread logs; their consoles must never be reached once deleted.
    for (int round = 0; round < 20; ++round) {
        engine::Director* director = engine::Director::getInstance();
        director->getConsole()->setForwardDebugMessages(true);
        std::this_thread::yield();
        director->end();
        director->mainLoop();
    }
    done.store(true);
    logger.join();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("from another thread\n"), std::string::npos);
}
