#include "compat/foundation/ProcessMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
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

StartHeap prepareStartHeap(size_t reserveBytes)
{
    // The C library's settings once its dynamic threshold has reached its top: blocks under 32 MB from the heap, the
    // heap's free top kept up to twice that.
    constexpr size_t kLargestHeapBlock = size_t{32} << 20;
    constexpr int kDefaultTopPad = 128 << 10;
    StartHeap heap;
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kLargestHeapBlock));
    const uintptr_t before = reinterpret_cast<uintptr_t>(::sbrk(0));
    const struct mallinfo2 freeHeap = ::mallinfo2();
    const size_t request = freeHeap.fordblks + reserveBytes / 4;
    const bool grows = freeHeap.keepcost < reserveBytes && request < kLargestHeapBlock;
    if (grows) {
        // A block larger than all free heap makes the heap grow by the block and the pad; freed, both are free top.
        ::mallopt(M_TOP_PAD, static_cast<int>(std::min(reserveBytes, kLargestHeapBlock)));
        void* grow = std::malloc(request);
        // The compiler may drop an allocation that is never used; this one is made for its side effect.
        asm volatile("" : : "r"(grow) : "memory");
        std::free(grow);
        ::mallopt(M_TOP_PAD, kDefaultTopPad);
    }
    const uintptr_t after = reinterpret_cast<uintptr_t>(::sbrk(0));
    const size_t top = ::mallinfo2().keepcost;
    // Without growth in place the top is elsewhere: another allocator (a sanitiser's), or a heap that cannot grow.
    if (before == static_cast<uintptr_t>(-1) || after < before || (grows && after == before) || top > after) {
        return heap;
    }
    const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t from = (after - top + page - 1) & ~(page - 1);
    if (after <= from) {
        return heap;
    }
    heap.reservedBytes = after - from;
    heap.largePages = ::madvise(reinterpret_cast<void*>(from), after - from, MADV_HUGEPAGE) == 0;
    return heap;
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
