// Feeds arbitrary bytes to the defaults-file reader as if they were the settings file found on disk. Whatever it
// accepts must write back to a file that it accepts again with exactly the same entries.
#include "compat/defaults/DefaultsFile.h"
#include "compat/foundation/PropertyListSerialization.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using compat::defaults::DefaultsEntries;
using compat::defaults::Object;

namespace {

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "DefaultsFuzz: %s\n", what);
    std::abort();
}

void rewrite(const DefaultsEntries& entries, DefaultsEntries& out)
{
    std::string xml;
    if (!compat::foundation::serializePropertyList(compat::defaults::defaultsPropertyList(entries), xml)) {
        fault("accepted entries cannot be written");
    }
    if (!compat::defaults::readDefaults(xml.data(), xml.size(), out)) {
        // The next start would move the file it just wrote aside as damaged.
        fault("a written file does not read back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DefaultsEntries first;
    if (!compat::defaults::readDefaults(data, size, first)) {
        return 0;
    }
    DefaultsEntries second;
    rewrite(first, second);

    if (!(second == first)) {
        fault("a rewrite changed the entries");
    }
    return 0;
}
