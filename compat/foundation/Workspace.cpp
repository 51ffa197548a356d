#include "compat/foundation/Workspace.h"

#include "compat/foundation/NSLog.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace compat::foundation {

namespace {

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The addresses whose xdg-open ended in failure, until the frame loop takes them. Made once and never destroyed: a
// waiting thread may still finish while the program's static objects are being torn down.
struct FailedOpenings
{
    std::mutex mutex;
    std::vector<std::string> urls;
    std::atomic<bool> any{false};
};

FailedOpenings& failedOpenings()
{
    static FailedOpenings* const openings = new FailedOpenings;
    return *openings;
}

// Waits for one xdg-open, so that it leaves no zombie behind, and records a failure it reports.
void reapOpener(pid_t child, const std::string& url)
{
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited == -1) {
        NSLog("openURL: lost track of xdg-open (process %d, error %d)", static_cast<int>(child), errno);
        return;
    }
    if (!WIFEXITED(status)) {
        // A browser run in the foreground may be killed long after it opened the page; that is no failure to open.
        NSLog("openURL: xdg-open for %s ended by signal %d", url.c_str(), WTERMSIG(status));
        return;
    }
    if (WEXITSTATUS(status) == 0) {
        return;
    }
    NSLog("openURL: xdg-open could not open %s (exit status %d)", url.c_str(), WEXITSTATUS(status));
    FailedOpenings& openings = failedOpenings();
    std::lock_guard<std::mutex> lock(openings.mutex);
    openings.urls.push_back(url);
    openings.any.store(true, std::memory_order_release);
}

} // namespace

bool isOpenableWebAddress(const std::string& url)
{
    size_t restStart = 0;
    if (startsWithIgnoringCase(url, "https://")) {
        restStart = 8;
    } else if (startsWithIgnoringCase(url, "http://")) {
        restStart = 7;
    } else {
        return false;
    }
    if (url.size() == restStart) {
        return false;
    }
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

bool openURL(const std::string& url)
{
    if (!isOpenableWebAddress(url)) {
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        NSLog("openURL: cannot start xdg-open (error %d)", spawned);
        return false;
    }
    try {
        std::thread(reapOpener, child, url).detach();
    } catch (const std::system_error& error) {
        // Started all the same; without a thread to wait for it, it stays a zombie until the program ends.
        NSLog("openURL: cannot watch xdg-open (process %d): %s", static_cast<int>(child), error.what());
    }
    return true;
}

std::vector<std::string> takeFailedURLs()
{
    FailedOpenings& openings = failedOpenings();
    if (!openings.any.load(std::memory_order_acquire)) {
        return {};
    }
    std::lock_guard<std::mutex> lock(openings.mutex);
    openings.any.store(false, std::memory_order_relaxed);
    return std::exchange(openings.urls, {});
}

} // namespace compat::foundation
