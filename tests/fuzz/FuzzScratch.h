// A scratch folder of this process for the targets whose readers take a file: in memory-backed storage where there
// is one, made on first use and removed with everything in it when the process ends.
#pragma once

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern =
            std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qelt-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "fuzz: no scratch folder\n");
            std::abort();
        }
        return pattern;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            ::nftw(
                scratchFolder().c_str(),
                [](const char* entry, const struct stat*, int, struct FTW*) { return std::remove(entry); }, 16,
                FTW_DEPTH | FTW_PHYS);
        });
        return true;
    }();
    (void)removedAtExit;
    return folder;
}

// A file of that folder by name.
inline std::string scratchFile(const std::string& name)
{
    return scratchFolder() + "/" + name;
}

} // namespace fuzz
