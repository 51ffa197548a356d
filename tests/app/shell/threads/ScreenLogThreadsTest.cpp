// Several threads log and change lines while the main thread runs the log's frames: every line is recorded, the
// lines stay within their bound, and ids of lines that have already gone reach nothing.
#include "app/shell/ScreenLog.h"
#include "engine/text/Label.h"

#include "app/shell/ShellStage.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ScreenLogThreads : public shelltest::ShellStage
{
};

TEST_F(ScreenLogThreads, ThreadsLogAndChangeLinesWhileFramesRun)
{
    ScreenLog* log = ScreenLog::create();
    ASSERT_NE(nullptr, log);
    log->setFontFile("fonts/roboto/Roboto-Regular.ttf");
    log->setLevelMask(4 | 8 | 16);
    std::atomic<uint64_t> clock{1000};
    log->setClock([&clock] { return clock.load(); });
    log->attachToScene(scene);

    constexpr int kThreads = 4;
    constexpr int kLinesEach = 120;
    std::atomic<int> recorded{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<ScreenLog::LineId> mine;
            for (int i = 0; i < kLinesEach; ++i) {
                const ScreenLog::LineId id = log->log(4 << (t % 3), "thread %d line %d", t, i);
                if (id != 0) {
                    ++recorded;
                    mine.push_back(id);
                }
                // Older lines of this thread may have been pushed out by now; changing them must be harmless.
                if (mine.size() > 3) {
                    log->setMessageText(mine[mine.size() - 4], "thread %d changed %d", t, i);
                    log->setText(mine[mine.size() / 2], "thread " + std::to_string(t) + " text");
                }
                if (t == 0 && i == kLinesEach / 2) {
                    log->clearEntries();
                }
            }
            ++finished;
        });
    }
    while (finished.load() < kThreads) {
        log->update(0.016f);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    log->update(0.016f);

    EXPECT_EQ(kThreads * kLinesEach, recorded.load());
    EXPECT_LE(log->getLineCount(), 101u);
    for (engine::Label* label : log->getLabels()) {
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(log, label->getParent());
    }
    EXPECT_EQ(log->getLineCount(), log->getChildrenCount());

    // Every line has timed out a frame later.
    clock += 5001;
    log->update(0.016f);
    EXPECT_EQ(0u, log->getLineCount());
    EXPECT_EQ(0u, log->getChildrenCount());
}

} // namespace
