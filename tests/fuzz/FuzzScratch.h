// A scratch folder of this process for the targets whose readers take a file: in memory-backed storage where there
// is one, made on first use and removed with everything in it when the process ends. A run that ends without exit
// handlers (a crash, a timeout, running out of memory) leaves its folder behind; the folder's name carries the
// process id, so the next run removes those of processes that are gone before it makes its own.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

inline void removeTree(const std::string& path)
{
    ::nftw(
        path.c_str(), [](const char* entry, const struct stat*, int, struct FTW*) { return std::remove(entry); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

// The process id in a folder name "qelt-fuzz-<pid>-<random>", or 0 for any other name.
inline long scratchOwner(const char* name)
{
    constexpr const char prefix[] = "qelt-fuzz-";
    if (std::strncmp(name, prefix, sizeof(prefix) - 1) != 0) {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(name + sizeof(prefix) - 1, &end, 10);
    return errno == 0 && end != name + sizeof(prefix) - 1 && *end == '-' && pid > 0 ? pid : 0;
}

// Removes the scratch folders under base whose process no longer runs; those of running fuzzers stay.
inline void removeStaleScratchFolders(const std::string& base)
{
    DIR* folder = ::opendir(base.c_str());
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const long pid = scratchOwner(entry->d_name);
        if (pid != 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            removeTree(base + "/" + entry->d_name);
        }
    }
    ::closedir(folder);
}

inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        const std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        removeStaleScratchFolders(base);
        std::string pattern = base + "/qelt-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "fuzz: no scratch folder\n");
            std::abort();
        }
        return pattern;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] { removeTree(scratchFolder()); });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// Writes the bytes as the whole file at path; a fuzz run that cannot write its scratch folder stops at once.
inline void writeFile(const std::string& path, const void* bytes, size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0) {
        std::fwrite(bytes, 1, size, file);
    }
    std::fclose(file);
}

// A file of that folder by name.
inline std::string scratchFile(const std::string& name)
{
    return scratchFolder() + "/" + name;
}

} // namespace fuzz
