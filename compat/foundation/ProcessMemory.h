// Readies the heap for the start, hands memory that only the start needed back to the system, and reads what the
// process holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace compat::foundation {

// One mapping of /proc/<pid>/smaps as far as releasing it matters.
struct MemoryMapping
{
    uintptr_t start = 0;
    uintptr_t end = 0;
    std::string permissions; // "r-xp"
    std::string path;        // empty for anonymous memory, "[heap]" and the like for the kernel's own
    size_t residentBytes = 0;
    size_t anonymousBytes = 0; // private copies (written pages) inside a file mapping
};

// The mappings of an smaps text, in its order; lines it does not know are skipped.
std::vector<MemoryMapping> parseMemoryMappings(const std::string& smaps);

// Whether the resident pages of a mapping can be dropped with no effect but a later page fault: a private mapping
// of a file that nobody can write through it and that holds no private copy, so every page reads back from the file
// as it was. (The kernel drops such pages itself when memory runs short.)
bool isReleasableFileMapping(const MemoryMapping& mapping);

struct StartHeap
{
    // The heap's free top, ready for the start's blocks; 0 when the allocator is not the C library's heap.
    size_t reservedBytes = 0;
    bool largePages = false; // the kernel took the advice to back it with large pages
};

// Call first thing in main, before the window and the GL driver load. The start touches some 11,000 new pages (the
// driver's buffers, textures and compiler, the scene) and each costs a fault; in a virtual machine a fault costs
// about 14 us, which made page faults a third of the start. This grows the heap once by reserveBytes of address
// space, advises the kernel to back it with 2 MB pages (one fault per 2 MB where transparent huge pages are on
// request), and keeps blocks below 32 MB in the heap, where the C library's own threshold ends up once it has seen
// large blocks come and go. Nothing is touched: what the start does not use never becomes resident, and
// releaseStartupMemory gives the unused rest back.
StartHeap prepareStartHeap(size_t reserveBytes = size_t{32} << 20);

struct MemoryRelease
{
    size_t heapBytes = 0;        // resident bytes fewer after the allocator gave its free pages back
    size_t fileBytes = 0;        // resident bytes of unwritten file mappings dropped
    size_t mappingsReleased = 0; // how many of those mappings
};

// Gives free heap pages back and drops the resident pages of unwritten file mappings (the code and read-only data of
// libraries; the software GL driver's compiler is the largest, touched while shaders are built at start). Pages still
// in use come back from the file cache at their next touch. Any thread; costs about a read of /proc/self/smaps.
MemoryRelease releaseStartupMemory();

// The resident and anonymous bytes of this process (VmRSS, RssAnon); zeros when /proc cannot be read.
struct ResidentMemory
{
    size_t residentBytes = 0;
    size_t anonymousBytes = 0;
};
ResidentMemory residentMemory();

} // namespace compat::foundation
