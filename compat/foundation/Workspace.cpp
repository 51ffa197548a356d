#include "compat/foundation/Workspace.h"

#include "compat/foundation/NSLog.h"

#include <cctype>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>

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
    int status = 0;
    while (waitpid(child, &status, 0) == -1) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace compat::foundation
