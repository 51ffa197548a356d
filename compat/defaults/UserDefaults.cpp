/*
 * Keeps a mutex-guarded in-memory map of entries, filled once from the file when the object is
 * built and written back only by synchronize. Reads copy the value out under the lock and setters
 * mark the map changed, so synchronize writes only when something differs since the last
 * successful write. A missing file leaves the map empty, while an unreadable or unparsable one
 * goes through moveAside. A process-wide instance, created lazily under its own mutex, can sit
 * beside instances built directly.
 */
#include "compat/defaults/UserDefaults.h"

#include "compat/foundation/FileManager.h"
#include "compat/foundation/NSLog.h"
#include "compat/foundation/StandardDirectories.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace compat::defaults {

namespace {

// Guards standardInstance for both creating and resetting it.
std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardInstance;

// Marks a path that exists but is no regular file, in place of an errno value.
constexpr int kNotRegularFile = -1;

// Reads the whole file; false with errno's value (or kNotRegularFile) in error. The open never waits: a FIFO or a
// device at the path would otherwise hold start-up until something writes to it.
bool readWholeFile(const std::string& path, std::string& bytes, int& error)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    struct stat info;
    // Checking the opened descriptor rather than the path tests the very file that will be read.
    if (::fstat(descriptor, &info) != 0) {
        error = errno;
        ::close(descriptor);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        // A directory keeps a real errno so load can report it with strerror; other non-regular
        // kinds get the marker.
        error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
        ::close(descriptor);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof(buffer));
        if (count < 0) {
            // A read cut short by a signal is retried rather than treated as a failure.
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            ::close(descriptor);
            return false;
        }
        if (count == 0) {
            break;
        }
        bytes.append(buffer, static_cast<size_t>(count));
    }
    ::close(descriptor);
    return true;
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    std::lock_guard<std::mutex> lock(standardMutex);
    if (!standardInstance) {
        // The path is taken once here; environment changes after that apply only after
        // resetStandardUserDefaults.
        standardInstance = std::make_unique<UserDefaults>(standardPath());
    }
    return *standardInstance;
}

void UserDefaults::resetStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(standardMutex);
    if (standardInstance) {
        standardInstance->synchronize();
        standardInstance.reset();
    }
}

std::string UserDefaults::standardPath()
{
    // Relative values are ignored, as the base-directory convention says.
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (configHome != nullptr && configHome[0] == '/') {
        folder = configHome;
    } else {
        const std::string home = foundation::homeDirectory();
        // A home of "/" gives "/.config" rather than "//.config".
        folder = (home == "/" ? std::string() : home) + "/.config";
    }
    // Trailing slashes are dropped: "/cfg//" becomes "/cfg" before the file name is added.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/Qelt/defaults.plist";
}

UserDefaults::UserDefaults(std::string path) : _path(std::move(path))
{
    // No lock is taken: no other thread can reach the object while it is being built.
    load();
}

std::optional<Object> UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->second.string() == nullptr) {
        return std::nullopt;
    }
    return *found->second.string();
}

std::optional<std::vector<uint8_t>> UserDefaults::dataForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->second.data() == nullptr) {
        return std::nullopt;
    }
    return *found->second.data();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    const auto found = _entries.find(key);
    if (found == _entries.end() || found->second.stringArray() == nullptr) {
        return std::nullopt;
    }
    return *found->second.stringArray();
}

void UserDefaults::setObject(Object value, const std::string& key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Marks a change even when the new value equals the old one, so the next synchronize writes.
    _entries.insert_or_assign(key, std::move(value));
    _changed = true;
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Erasing an absent key removes nothing and schedules no write.
    if (_entries.erase(key) > 0) {
        _changed = true;
    }
}

bool UserDefaults::synchronize()
{
    std::lock_guard<std::mutex> lock(_mutex);
    // With nothing pending no file is written, so a database that was never changed leaves the
    // disk as it was.
    if (!_changed) {
        return true;
    }
    std::string error;
    // The lock is held across the write, so setters wait; _changed is cleared only after success,
    // keeping failed changes pending.
    if (!writeDefaultsFile(_entries, _path, &error)) {
        foundation::NSLog("UserDefaults: cannot save the settings: %s", error.c_str());
        return false;
    }
    _changed = false;
    return true;
}

void UserDefaults::load()
{
    std::string bytes;
    int error = 0;
    if (!readWholeFile(_path, bytes, error)) {
        // No file yet (or no folder yet) is the usual first start.
        if (error == kNotRegularFile) {
            // Something at the path that is not a regular file is moved aside too, not just
            // skipped.
            moveAside("is not a regular file");
        } else if (error != ENOENT && error != ENOTDIR) {
            moveAside(std::string("cannot be read (") + std::strerror(error) + ")");
        }
        return;
    }
    std::string reason;
    // On failure readDefaults leaves _entries as it was, here still empty, and _changed stays
    // false, so nothing is written until a value is set.
    if (!readDefaults(bytes.data(), bytes.size(), _entries, &reason)) {
        moveAside("is damaged (" + reason + ")");
    }
}

void UserDefaults::moveAside(const std::string& reason)
{
    // Keep the damaged file for a person to look at, out of the way of the next synchronize.
    std::string aside;
    std::string error;
    if (foundation::moveAside(_path, aside, &error)) {
        foundation::NSLog("UserDefaults: %s %s; moved it to %s and started with no settings", _path.c_str(),
                          reason.c_str(), aside.c_str());
    } else {
        foundation::NSLog("UserDefaults: %s %s and cannot be moved aside (%s); started with no settings", _path.c_str(),
                          reason.c_str(), error.c_str());
    }
}

} // namespace compat::defaults
