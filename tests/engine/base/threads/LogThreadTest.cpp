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
    std::atomic<long> lines{0};

    testing::internal::CaptureStdout();
    std::thread logger([&done, &lines] {
        while (!done.load()) {
            engine::log("from another thread");
            lines.fetch_add(1);
        }
    });
    // Directors come and go while the other thread logs; their consoles must never be reached once deleted. Each
    // round waits until the other thread has made a whole log call while that round's console forwards (the second
    // line counted from here began after this point), so the rounds overlap its logging however the threads run.
    for (int round = 0; round < 20; ++round) {
        engine::Director* director = engine::Director::getInstance();
        director->getConsole()->setForwardDebugMessages(true);
        const long before = lines.load();
        while (lines.load() < before + 2) {
            std::this_thread::yield();
        }
        director->end();
        director->mainLoop();
    }
    done.store(true);
    logger.join();
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_NE(output.find("from another thread\n"), std::string::npos);
}
