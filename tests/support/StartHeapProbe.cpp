// Readies the start heap as qelt's main does, then reports what a large block and the heap look like, one
// "name=value" line each, for the process-memory tests. Built without sanitisers: they bring their own allocator.
#include "compat/foundation/ProcessMemory.h"
#include "tests/support/OwnMemoryMappings.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace cf = compat::foundation;

namespace {

// Whether the kernel's flags of the mapping that covers address hold the large-page advice ("VmFlags: ... hg").
bool advisedAt(const void* address)
{
    std::istringstream lines(qelt::test::ownSmaps());
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(lines, line)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = start <= at && at < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return (line + " ").find(" hg ") != std::string::npos;
        }
    }
    return false;
}

} // namespace

int main()
{
    const cf::StartHeap heap = cf::prepareStartHeap(size_t{16} << 20);
    const char* grownTo = static_cast<char*>(::sbrk(0));
    std::printf("reserved=%zu\n", heap.reservedBytes);
    std::printf("largePages=%d\n", heap.largePages ? 1 : 0);
    std::printf("topAdvised=%d\n", advisedAt(grownTo - 1) ? 1 : 0);
    std::printf("reserveAdvised=%d\n", heap.reservedBytes > 0 && advisedAt(grownTo - heap.reservedBytes) ? 1 : 0);
    // 4 MB is far above the C library's first threshold for blocks of their own.
    void* block = std::malloc(size_t{4} << 20);
    std::printf("blockMapping=%s\n", qelt::test::ownMappingAt(block).path.c_str());
    std::free(block);
    cf::releaseStartupMemory();
    std::printf("heapShrank=%d\n", static_cast<char*>(::sbrk(0)) < grownTo ? 1 : 0);
    return 0;
}
