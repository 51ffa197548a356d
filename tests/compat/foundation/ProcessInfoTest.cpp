/*
 * Checks that a release string gives up to three leading dot-separated numbers, stopping at the
 * first part that is not a number and leaving missing parts 0.
 */
#include "compat/foundation/ProcessInfo.h"

#include <gtest/gtest.h>

namespace cf = compat::foundation;

TEST(ProcessInfo, VersionIsTheLeadingNumbersOfTheRelease)
{
    struct Case
    {
        const char* release;
        long major;
        long minor;
        long patch;
    };
    // The 20-digit major is expected to come out as 999999999, so an oversized number is clamped
    // rather than overflowing; "6.x.1" stops at x.
    const Case cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0}, {"5.15", 5, 15, 0},
        {"4.19.260+", 4, 19, 260},   {"10.2.3.4", 10, 2, 3},
        {"6.x.1", 6, 0, 0},          {"", 0, 0, 0},
        {"linux", 0, 0, 0},          {"99999999999999999999.1", 999999999, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        const cf::OperatingSystemVersion version = cf::parseOperatingSystemVersion(c.release);
        EXPECT_EQ(version.majorVersion, c.major);
        EXPECT_EQ(version.minorVersion, c.minor);
        EXPECT_EQ(version.patchVersion, c.patch);
    }
    EXPECT_GT(cf::operatingSystemVersion().majorVersion, 0);
}
