// Facts about the running system that the process-information service reports.
#pragma once

#include <string>

namespace compat::foundation {

struct OperatingSystemVersion
{
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;
};

// The kernel's version from uname ("6.1.0-18-amd64" gives 6, 1, 0); zeros when it cannot be read.
OperatingSystemVersion operatingSystemVersion();

// The numbers at the start of a release text such as "5.15" or "6.1.0-18-amd64"; missing parts are 0.
OperatingSystemVersion parseOperatingSystemVersion(const std::string& release);

} // namespace compat::foundation
