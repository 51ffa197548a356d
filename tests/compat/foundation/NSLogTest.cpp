/*
 * Checks that NSLog formats printf-style and writes one line to standard error, adding a newline
 * only when the message lacks one. Each case points descriptor 2 at a pipe while the call runs.
 */
#include "compat/foundation/NSLog.h"

#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace cf = compat::foundation;

TEST(NSLog, WritesOneLineToStandardError)
{
    struct Case
    {
        const char* name;
        std::function<void()> log;
        std::string expected;
    };
    const Case cases[] = {
        {"formatted", [] { cf::NSLog("value %d of %s", 3, "four"); }, "value 3 of four\n"},
        {"newline kept single", [] { cf::NSLog("done\n"); }, "done\n"},
        {"empty", [] { cf::NSLog("%s", ""); }, "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        // Standard error is saved so it can be put back before the test reads the pipe.
        const int savedError = ::dup(STDERR_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        c.log();
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        ::close(pipeEnds[1]);
        // Reading starts only after every write end is closed, so read returns 0 at the end
        // instead of blocking; the output must fit in the pipe, since nothing drains it while
        // NSLog writes.
        std::string captured;
        char buffer[256];
        ssize_t count;
        while ((count = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
            captured.append(buffer, static_cast<size_t>(count));
        }
        ::close(pipeEnds[0]);
        EXPECT_EQ(captured, c.expected);
    }
}
