// This process's memory mappings as the kernel reports them now, for tests of the process-memory code.
#pragma once

#include "compat/foundation/ProcessMemory.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace qelt::test {

inline std::string ownSmaps()
{
    std::ifstream file("/proc/self/smaps");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The mapping that covers address; an empty one when none does.
inline compat::foundation::MemoryMapping ownMappingAt(const void* address)
{
    const auto at = reinterpret_cast<uintptr_t>(address);
    for (const compat::foundation::MemoryMapping& mapping : compat::foundation::parseMemoryMappings(ownSmaps())) {
        if (mapping.start <= at && at < mapping.end) {
            return mapping;
        }
    }
    return {};
}

} // namespace qelt::test
