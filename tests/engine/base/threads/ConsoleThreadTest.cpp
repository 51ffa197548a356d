#include "engine/base/Configuration.h"
#include "engine/base/Console.h"
#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

#include "support/ConsoleClient.h"
#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::ConsoleClient;

namespace {

const std::string kPrompt = "> ";
const std::string kVersion = "engine-4.0beta\n";

// The director's console serving on loopback, and a main loop that the test thread runs while a client thread
// talks to the console.
class ConsoleOnMainLoop : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        console = director->getConsole();
        ASSERT_NE(console, nullptr);
        mainThread = std::this_thread::get_id();
        const int fd = testsupport::openLoopbackListener(&port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(console->listenOnDescriptor(fd));
    }

    void TearDown() override
    {
        console->stop();
        DirectorStage::TearDown();
    }

    // One pass of the application's loop.
    void frame()
    {
        director->mainLoop();
        frames.fetch_add(1);
    }

    // Runs frames until the client script ends; the script fails the test itself.
    void runWithClient(const std::function<void()>& script)
    {
        std::atomic<bool> done{false};
        looping.store(true);
        std::thread client([&] {
            script();
            done.store(true);
        });
        // The deadline only keeps a broken console from hanging the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        looping.store(false);
        client.join();
    }

    // For the client thread: true once the main loop has run `count` more frames; false only when the main loop
    // has stopped (the safety net of runWithClient ran out).
    bool waitFrames(int count)
    {
        const int target = frames.load() + count;
        while (frames.load() < target) {
            if (!looping.load()) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    engine::Console* console = nullptr;
    std::thread::id mainThread;
    std::atomic<int> frames{0};
    std::atomic<bool> looping{false};
    int port = 0;
};

// A report made on the main thread ends with a prompt of its own; the console thread's prompt for the same line may
// come before or after it. Answers the report with both prompts taken out, and how many prompts came.
std::string readReport(ConsoleClient& client, const std::string& report, int* prompts)
{
    std::string text = client.readUntil(report);
    auto countPrompts = [&] {
        int count = 0;
        for (size_t at = text.find(kPrompt); at != std::string::npos; at = text.find(kPrompt, at + kPrompt.size())) {
            ++count;
        }
        return count;
    };
    while (countPrompts() < 2) {
        const std::string more = client.readUntil(kPrompt);
        if (more.empty()) {
            break;
        }
        text += more;
    }
    *prompts = countPrompts();
    std::string stripped;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, kPrompt.size(), kPrompt) == 0) {
            at += kPrompt.size();
        } else {
            stripped += text[at++];
        }
    }
    return stripped;
}

} // namespace

TEST_F(ConsoleOnMainLoop, DirectorPauseHoldsPostedReportsUntilResume)
{
    const std::string info = engine::Configuration::getInstance()->getInfo();
    runWithClient([&] {
        ConsoleClient client(port);
        ASSERT_EQ(client.readUntil(kPrompt), kPrompt);
        ASSERT_TRUE(client.send("director pause\n"));
        EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
        ASSERT_TRUE(waitFrames(3));

        ASSERT_TRUE(client.send("config\n"));
        EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
        ASSERT_TRUE(waitFrames(10));
        EXPECT_EQ(client.drain(), "");

        ASSERT_TRUE(client.send("director resume\n"));
        int prompts = 0;
        EXPECT_EQ(readReport(client, info, &prompts), info);
        EXPECT_EQ(prompts, 2);
    });
    EXPECT_FALSE(director->isPaused());
}

TEST_F(ConsoleOnMainLoop, DirectorChangesWaitForTheMainThread)
{
    director->pause();
    ConsoleClient client(port);
    ASSERT_EQ(client.readUntil(kPrompt), kPrompt);
    ASSERT_TRUE(client.send("director resume\n"));
    EXPECT_EQ(client.readUntil(kPrompt), kPrompt);

    // The console thread has handled the line; the director is untouched until its main loop takes the request,
    // which it does even while paused.
    EXPECT_TRUE(director->isPaused());
    director->mainLoop();
    EXPECT_FALSE(director->isPaused());
}

TEST_F(ConsoleOnMainLoop, ReportsAreMadeOnTheMainThread)
{
    struct Case
    {
        const char* line;
        std::string reply;
    };
    engine::GLView* view = director->getOpenGLView();
    ASSERT_NE(view, nullptr);
    const engine::Size points = director->getWinSize();
    const engine::Size pixels = director->getWinSizeInPixels();
    const engine::Size design = view->getDesignResolutionSize();
    const engine::Rect visible = view->getVisibleRect();
    char resolution[512];
    std::snprintf(resolution, sizeof resolution,
                  "Window Size:\n\t%d x %d (points)\n\t%d x %d (pixels)\n\t%d x %d (design resolution)\nResolution "
                  "Policy: %d\nVisible Rect:\n\torigin: %d x %d\n\tsize: %d x %d\n",
                  static_cast<int>(points.width), static_cast<int>(points.height), static_cast<int>(pixels.width),
                  static_cast<int>(pixels.height), static_cast<int>(design.width), static_cast<int>(design.height),
                  static_cast<int>(view->getResolutionPolicy()), static_cast<int>(visible.origin.x),
                  static_cast<int>(visible.origin.y), static_cast<int>(visible.size.width),
                  static_cast<int>(visible.size.height));
    runWithClient([&] {
        ConsoleClient client(port);
        ASSERT_EQ(client.readUntil(kPrompt), kPrompt);
        const Case cases[] = {
            {"projection 2d|projection\n", "Current projection: 2d\n"},
            {"projection 3d|projection\n", "Current projection: 3d\n"},
            {"fps on|fps\n", "FPS is: on\n"},
            {"fps on now|fps\n", "FPS is: off\n"},
            {"resolution\n", resolution},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            ASSERT_TRUE(client.send(c.line));
            int prompts = 0;
            EXPECT_EQ(readReport(client, c.reply, &prompts), c.reply);
            EXPECT_EQ(prompts, 2);
        }
    });
}

namespace {

enum class Phase { BEGIN, MOVE, END };

struct Touch
{
    Phase phase;
    intptr_t id;
    float x;
    float y;
    bool onMainThread;
};

// A view that only writes down the touches it is handed.
class TouchRecordingView : public engine::GLView
{
public:
    static TouchRecordingView* create(std::thread::id mainThread)
    {
        auto* view = new TouchRecordingView(mainThread);
        view->autorelease();
        return view;
    }

    void end() override { release(); }
    void swapBuffers() override {}
    void pollEvents() override {}
    void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]) override
    {
        note(Phase::BEGIN, num, ids, xs, ys);
    }
    void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]) override
    {
        note(Phase::MOVE, num, ids, xs, ys);
    }
    void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]) override
    {
        note(Phase::END, num, ids, xs, ys);
    }

    std::vector<Touch> touches;
    std::atomic<size_t> count{0};

private:
    explicit TouchRecordingView(std::thread::id mainThread) : _mainThread(mainThread) {}

    void note(Phase phase, int num, intptr_t ids[], float xs[], float ys[])
    {
        for (int i = 0; i < num; ++i) {
            touches.push_back({phase, ids[i], xs[i], ys[i], std::this_thread::get_id() == _mainThread});
        }
        count.store(touches.size());
    }

    std::thread::id _mainThread;
};

} // namespace

TEST_F(ConsoleOnMainLoop, TapAndSwipePostTouchesToTheMainThread)
{
    TouchRecordingView* recorder = TouchRecordingView::create(mainThread);
    director->setOpenGLView(recorder);

    runWithClient([&] {
        ConsoleClient client(port);
        ASSERT_EQ(client.readUntil(kPrompt), kPrompt);
        for (const char* line : {"touch tap 10 20\n", "touch swipe 0 0 100 50\n", "touch swipe 5 5 5 5\n"}) {
            ASSERT_TRUE(client.send(line));
            EXPECT_EQ(client.readUntil(kPrompt), kPrompt);
        }
        // Every touch is posted before the prompt of its line comes back; the main loop runs until all arrived.
        while (recorder->count.load() < 2 + 101 + 2 && looping.load()) {
            std::this_thread::yield();
        }
    });

    std::vector<Touch> expected = {
        {Phase::BEGIN, 0, 10, 20, true}, {Phase::END, 0, 10, 20, true}, {Phase::BEGIN, 0, 0, 0, true}};
    for (int i = 1; i <= 99; ++i) {
        expected.push_back({Phase::MOVE, 0, static_cast<float>(i), i * 0.5f, true});
    }
    expected.push_back({Phase::END, 0, 100, 50, true});
    expected.push_back({Phase::BEGIN, 0, 5, 5, true});
    expected.push_back({Phase::END, 0, 5, 5, true});

    const std::vector<Touch>& touches = recorder->touches;
    ASSERT_EQ(touches.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(touches[i].phase, expected[i].phase);
        EXPECT_NEAR(touches[i].x, expected[i].x, 1e-4);
        EXPECT_NEAR(touches[i].y, expected[i].y, 1e-4);
        EXPECT_TRUE(touches[i].onMainThread);
    }
    // One tap is one touch: it begins and ends with the same id; so does a swipe.
    EXPECT_EQ(touches[0].id, touches[1].id);
    EXPECT_EQ(touches[2].id, touches[102].id);
}

TEST_F(ConsoleOnMainLoop, RepliesToAClientThatHasGoneAreDropped)
{
    runWithClient([&] {
        ConsoleClient other(port);
        ASSERT_EQ(other.readUntil(kPrompt), kPrompt);
        {
            ConsoleClient leaving(port);
            ASSERT_EQ(leaving.readUntil(kPrompt), kPrompt);
            ASSERT_TRUE(leaving.send("director pause\n"));
            EXPECT_EQ(leaving.readUntil(kPrompt), kPrompt);
            ASSERT_TRUE(waitFrames(3));
            ASSERT_TRUE(leaving.send("config\n"));
            EXPECT_EQ(leaving.readUntil(kPrompt), kPrompt);
        }
        // Two round trips on another connection: the pass that saw the closed connection has ended by then.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(other.send("version\n"));
            EXPECT_EQ(other.readUntil(kPrompt), kVersion + kPrompt);
        }
        // With the other connection still open, the lowest free descriptor numbers are the departed client's: this
        // newcomer most likely gets its number on the console's side.
        ConsoleClient newcomer(port);
        ASSERT_EQ(newcomer.readUntil(kPrompt), kPrompt);
        ASSERT_TRUE(newcomer.send("director resume\n"));
        EXPECT_EQ(newcomer.readUntil(kPrompt), kPrompt);
        ASSERT_TRUE(waitFrames(10));
        ASSERT_TRUE(newcomer.send("version\n"));
        EXPECT_EQ(newcomer.readUntil(kPrompt), kVersion + kPrompt);
        EXPECT_EQ(newcomer.drain(), "");
    });
    EXPECT_FALSE(director->isPaused());
}
