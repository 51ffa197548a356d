/*
 * Reads the kernel release through uname and turns its leading dotted numbers into major, minor
 * and patch parts.
 */
#include "compat/foundation/ProcessInfo.h"

#include <cctype>
#include <sys/utsname.h>

namespace compat::foundation {

OperatingSystemVersion parseOperatingSystemVersion(const std::string& release)
{
    OperatingSystemVersion version;
    // The pointers let one loop fill the three fields in order.
    long* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
    size_t position = 0;
    for (long* part : parts) {
        // Parsing stops at the first non-digit, keeping parts already read; "6.1.0-18-amd64" gives
        // 6, 1, 0, while "5.15" gives 5, 15 and leaves patch at 0.
        if (position >= release.size() || !std::isdigit(static_cast<unsigned char>(release[position]))) {
            break;
        }
        long value = 0;
        while (position < release.size() && std::isdigit(static_cast<unsigned char>(release[position]))) {
            // Kernel numbers are small; stop growing rather than overflow on a hostile text.
            if (value < 100000000) {
                value = value * 10 + (release[position] - '0');
            }
            ++position;
        }
        *part = value;
        // Only a "." moves on to the next part; the "-" in "0-18" ends parsing.
        if (position >= release.size() || release[position] != '.') {
            break;
        }
        ++position;
    }
    return version;
}

OperatingSystemVersion operatingSystemVersion()
{
    struct utsname name;
    if (::uname(&name) != 0) {
        // A failed uname returns all zeros, the same as an unreadable release.
        return {};
    }
    return parseOperatingSystemVersion(name.release);
}

} // namespace compat::foundation
