// Opening a web page: xdg-open is started without waiting for it, and a thread of its own reaps it and records a
// failure. A stand-in xdg-open on PATH writes its process id and then ends or keeps running as a browser would.
#include "compat/foundation/Workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace cf = compat::foundation;

namespace {

using namespace std::chrono_literals;

class ScopedPath
{
public:
    explicit ScopedPath(const std::string& value)
    {
        if (const char* old = std::getenv("PATH")) {
            _old = old;
        }
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath()
    {
        if (_old) {
            setenv("PATH", _old->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    std::optional<std::string> _old;
};

// Polls until the condition holds or ten seconds pass; whether it held.
bool eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The process's state letter from /proc ('Z' for a zombie), or 0 once it is gone, that is, reaped.
// A process that goes while its file is read makes the read fail (ESRCH): that too counts as gone, so the file is
// read with plain calls, which report it, rather than a stream, which throws.
char processState(pid_t pid)
{
    std::string text;
    const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[512];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        if (got > 0) {
            text.assign(buffer, static_cast<size_t>(got));
        }
    }
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : 0;
}

class Workspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("qelt-workspace-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "bin");
        cf::takeFailedURLs();
    }

    void TearDown() override { std::filesystem::remove_all(folder); }

    // Puts a stand-in xdg-open on PATH that writes its process id and then runs the given shell line.
    void standIn(const std::string& then)
    {
        const std::filesystem::path script = folder / "bin" / "xdg-open";
        const std::string record = (folder / "pid").string();
        std::ofstream(script) << "#!/bin/sh\necho $$ > '" << record << ".tmp' && mv '" << record << ".tmp' '" << record
                              << "'\n"
                              << then << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The stand-in's process id, once it has written it; 0 when it never did.
    pid_t startedPid()
    {
        const std::filesystem::path record = folder / "pid";
        if (!eventually([&] { return std::filesystem::exists(record); })) {
            return 0;
        }
        pid_t pid = 0;
        std::ifstream(record) >> pid;
        return pid;
    }

    std::filesystem::path folder;
};

TEST_F(Workspace, ReturnsWhileTheBrowserRunsAndReapsItWhenItEnds)
{
    standIn("exec sleep 10");
    ScopedPath path((folder / "bin").string() + ":/usr/bin:/bin");
    const std::string page = "https://example.com/k2";
    ASSERT_TRUE(cf::openURL(page));
    const pid_t browser = startedPid();
    ASSERT_GT(browser, 0) << "the stand-in never ran";
    // Back from the call while the "browser" still runs.
    const char running = processState(browser);
    EXPECT_TRUE(running != 0 && running != 'Z') << "state " << running;

    // Closed (here: killed) after it opened the page, it is reaped; that is no failure to open.
    ASSERT_EQ(0, kill(browser, SIGTERM));
    EXPECT_TRUE(eventually([&] { return processState(browser) == 0; }))
        << "left behind in state " << processState(browser);
    EXPECT_TRUE(cf::takeFailedURLs().empty());
}

TEST_F(Workspace, AnEndedOpenerLeavesNoZombieAndOnlyAFailureIsKept)
{
    struct Case
    {
        const char* name;
        const char* then;
        bool failed;
    };
    const Case cases[] = {
        {"success", "exit 0", false},
        {"no browser for the address", "exit 3", true},
    };
    ScopedPath path((folder / "bin").string() + ":/usr/bin:/bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "pid");
        standIn(c.then);
        const std::string page = std::string("http://example.com/") + c.name[0];
        ASSERT_TRUE(cf::openURL(page));
        const pid_t opener = startedPid();
        ASSERT_GT(opener, 0) << "the stand-in never ran";
        EXPECT_TRUE(eventually([&] { return processState(opener) == 0; }))
            << "left behind in state " << processState(opener);
        std::vector<std::string> failed;
        if (c.failed) {
            eventually([&] {
                failed = cf::takeFailedURLs();
                return !failed.empty();
            });
            EXPECT_EQ(std::vector<std::string>{page}, failed);
            EXPECT_TRUE(cf::takeFailedURLs().empty()) << "a failure is given once";
        } else {
            // Reaped before anything would be recorded; nothing may be.
            EXPECT_TRUE(cf::takeFailedURLs().empty());
        }
    }
}

TEST_F(Workspace, WithoutXdgOpenNothingStarts)
{
    ScopedPath path((folder / "bin").string());
    EXPECT_FALSE(cf::openURL("https://example.com"));
    EXPECT_TRUE(cf::takeFailedURLs().empty());
}

} // namespace
