#include "compat/foundation/ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace compat::foundation {

namespace {

std::string readText(const char* path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// "Rss:  1234 kB" -> 1234 * 1024; 0 when the line is not that field.
bool kilobyteField(const std::string& line, const char* name, size_t& bytes)
{
    const size_t length = std::strlen(name);
    if (line.compare(0, length, name) != 0 || line.size() <= length || line[length] != ':') {
        return false;
    }
    bytes = std::strtoull(line.c_str() + length + 1, nullptr, 10) * 1024;
    return true;
}

// A mapping's first line: "start-end perms offset dev inode [path]".
bool parseHeader(const std::string& line, MemoryMapping& mapping)
{
    std::istringstream fields(line);
    std::string range;
    std::string offset;
    std::string device;
    std::string inode;
    if (!(fields >> range >> mapping.permissions >> offset >> device >> inode)) {
        return false;
    }
    const size_t dash = range.find('-');
    if (dash == std::string::npos || mapping.permissions.size() != 4) {
        return false;
    }
    char* endOfNumber = nullptr;
    mapping.start = std::strtoull(range.c_str(), &endOfNumber, 16);
    if (endOfNumber != range.c_str() + dash) {
        return false;
    }
    mapping.end = std::strtoull(range.c_str() + dash + 1, &endOfNumber, 16);
    if (*endOfNumber != '\0' || mapping.end <= mapping.start) {
        return false;
    }
    std::getline(fields >> std::ws, mapping.path);
    return true;
}

size_t statusBytes(const std::string& status, const char* name)
{
    std::istringstream lines(status);
    std::string line;
    size_t bytes = 0;
    while (std::getline(lines, line)) {
        if (kilobyteField(line, name, bytes)) {
            return bytes;
        }
    }
    return 0;
}

} // namespace

std::vector<MemoryMapping> parseMemoryMappings(const std::string& smaps)
{
    std::vector<MemoryMapping> mappings;
    std::istringstream lines(smaps);
    std::string line;
    while (std::getline(lines, line)) {
        MemoryMapping header;
        // A header starts with a hexadecimal range; field lines start with a capitalised name.
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && !std::isupper(line[0]) &&
            parseHeader(line, header)) {
            mappings.push_back(std::move(header));
            continue;
        }
        if (mappings.empty()) {
            continue;
        }
        size_t bytes = 0;
        if (kilobyteField(line, "Rss", bytes)) {
            mappings.back().residentBytes = bytes;
        } else if (kilobyteField(line, "Anonymous", bytes)) {
            mappings.back().anonymousBytes = bytes;
        }
    }
    return mappings;
}

bool isReleasableFileMapping(const MemoryMapping& mapping)
{
    return !mapping.path.empty() && mapping.path[0] == '/' && mapping.permissions[1] != 'w' &&
           mapping.permissions[3] == 'p' && mapping.anonymousBytes == 0 && mapping.residentBytes > 0;
}

MemoryRelease releaseStartupMemory()
{
    MemoryRelease release;
    const size_t anonymousBefore = residentMemory().anonymousBytes;
    ::malloc_trim(0);
    const size_t anonymousAfter = residentMemory().anonymousBytes;
    release.heapBytes = anonymousBefore > anonymousAfter ? anonymousBefore - anonymousAfter : 0;

    for (const MemoryMapping& mapping : parseMemoryMappings(readText("/proc/self/smaps"))) {
        if (!isReleasableFileMapping(mapping)) {
            continue;
        }
        // MADV_DONTNEED on an unwritten private file mapping only unmaps: the next touch reads the file's page again.
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0) {
            release.fileBytes += mapping.residentBytes;
            ++release.mappingsReleased;
        }
    }
    return release;
}

ResidentMemory residentMemory()
{
    const std::string status = readText("/proc/self/status");
    return ResidentMemory{statusBytes(status, "VmRSS"), statusBytes(status, "RssAnon")};
}

} // namespace compat::foundation
