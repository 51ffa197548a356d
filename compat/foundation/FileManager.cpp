/*
 * Wraps POSIX calls that check paths, create directory chains, remove trees and rename damaged
 * files aside. Failures become "what: strerror" text through the optional error pointer.
 * removeItem walks the tree with nftw in post-order, so it removes an entry's children before the
 * entry. The callback, which gets no user pointer, reports its failing path through a thread-local
 * slot that removeItem sets only for the length of the walk.
 */
#include "compat/foundation/FileManager.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <sys/stat.h>

namespace compat::foundation {

namespace {

// Callers may pass no error pointer; the message is then dropped.
void setError(std::string* error, const std::string& what, int code)
{
    if (error != nullptr) {
        *error = what + ": " + std::strerror(code);
    }
}

// nftw gives its callback no user pointer; the failing path is handed back through this thread's slot.
thread_local std::string* removeFailure = nullptr;

// Returning -1 stops the walk at the first failure, and nftw then returns that -1.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    if (::remove(path) != 0) {
        if (removeFailure != nullptr) {
            setError(removeFailure, path, errno);
        }
        return -1;
    }
    return 0;
}

} // namespace

bool fileExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool createDirectory(const std::string& path, std::string* error)
{
    if (path.empty()) {
        setError(error, "empty path", ENOENT);
        return false;
    }
    if (isDirectory(path)) {
        return true;
    }
    // Make each level in turn; a level that another process makes meanwhile is fine.
    size_t position = 0;
    while (position != std::string::npos) {
        position = path.find('/', position + 1);
        const std::string prefix = path.substr(0, position);
        if (prefix.empty() || isDirectory(prefix)) {
            continue;
        }
        // EEXIST counts as success only when the entry is a directory; a file of that name is
        // still an error.
        if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && isDirectory(prefix))) {
            setError(error, prefix, errno);
            return false;
        }
    }
    // Confirms the full path, since the last prefix may have been made by another process.
    return isDirectory(path);
}

bool removeItem(const std::string& path, std::string* error)
{
    struct stat info;
    // lstat, not stat, so a dangling symbolic link still counts as present and is removed.
    if (path.empty() || ::lstat(path.c_str(), &info) != 0) {
        setError(error, path, path.empty() ? ENOENT : errno);
        return false;
    }
    std::string failure;
    removeFailure = &failure;
    // FTW_DEPTH visits children before their directory, FTW_PHYS keeps links unfollowed, and 64
    // caps the descriptors nftw holds open.
    const int result = ::nftw(path.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS);
    // errno is saved at once, before anything else can overwrite it.
    const int walkError = errno;
    removeFailure = nullptr;
    if (result != 0) {
        // An empty failure means the walk itself failed rather than a remove.
        if (failure.empty()) {
            setError(error, path, walkError);
        } else if (error != nullptr) {
            *error = failure;
        }
        return false;
    }
    return true;
}

bool moveAside(const std::string& path, std::string& aside, std::string* error)
{
    // gmtime_r gives UTC, so the stamp does not depend on the time zone.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%SZ", &parts);
    const std::string base = path + ".corrupt-" + stamp;
    std::string candidate = base;
    struct stat info;
    // Tries base, then base-1, base-2 and so on until lstat finds no entry; lstat makes even a
    // dangling link count as a taken name.
    for (int attempt = 1; ::lstat(candidate.c_str(), &info) == 0; ++attempt) {
        candidate = base + "-" + std::to_string(attempt);
    }
    if (::rename(path.c_str(), candidate.c_str()) != 0) {
        setError(error, path, errno);
        return false;
    }
    aside = candidate;
    return true;
}

} // namespace compat::foundation
