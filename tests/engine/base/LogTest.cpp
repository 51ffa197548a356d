/*
 * Tests engine::log and formatLogLine: each message goes to standard output as one line with a
 * newline appended, the buffer grows to fit long messages, a line that cannot be formatted is
 * dropped, and lines reach the Console only while forwarding is on. written captures stdout around
 * a callable. formatted turns variadic arguments into the va_list that formatLogLine takes. The
 * forwarding tests rely on the director and device set up by the DirectorStage fixture.
 */
#include "engine/base/Log.h"
#include "engine/base/Console.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

using engine::LogLine;
using testsupport::DirectorStage;

namespace {

// Capture has to start before the callable runs; the returned string holds everything it printed.
std::string written(const std::function<void()>& logging)
{
    testing::internal::CaptureStdout();
    logging();
    return testing::internal::GetCapturedStdout();
}

// Lets the compiler check the arguments against the format, as it does for printf.
LogLine formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
LogLine formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLine line = engine::formatLogLine(format, args);
    va_end(args);
    return line;
}

// A text of the given length whose characters differ along it, so that a lost or doubled piece shows.
std::string textOf(size_t length)
{
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) {
        // Cycling a to z means a lost or repeated chunk changes the text, not only its length.
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// Adds nothing to DirectorStage; it only groups the console tests under their own name.
class LogForwarding : public DirectorStage
{
};

} // namespace

TEST(Log, WritesEachMessageAsOneLineOnStandardOutput)
{
    struct Case
    {
        const char* name;
        std::function<void()> logging;
        std::string line;
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    // The empty format needs the warning silenced. The third case shows that the newline is
    // appended even when the message already ends with one.
    const Case cases[] = {
        {"empty", [] { engine::log(""); }, "\n"},
        {"arguments", [] { engine::log("%d %s %.2f", 7, "up", 0.5); }, "7 up 0.50\n"},
        {"own line end", [] { engine::log("done\n"); }, "done\n\n"},
    };
#pragma GCC diagnostic pop
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(written(c.logging), c.line);
    }
}

TEST(Log, SizesItsBufferToTheMessage)
{
    struct Case
    {
        size_t length;
        int capacity;
    };
    // Capacity stays 16384 until length+3 passes it: 16381 gives 16384, 16382 gives 16385, and
    // 100000 gives 100003. The recorded length is the message plus its newline.
    const Case cases[] = {
        {0, 16384}, {16381, 16384}, {16382, 16385}, {16383, 16386}, {16384, 16387}, {100000, 100003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text = textOf(c.length);

        const LogLine line = formatted("%s", text.c_str());
        ASSERT_NE(line.text, nullptr);
        EXPECT_EQ(line.capacity, c.capacity);
        EXPECT_EQ(line.length, static_cast<int>(c.length) + 1);
        EXPECT_EQ(std::string(line.text.get()), text + "\n");

        EXPECT_EQ(written([&] { engine::log("%s", text.c_str()); }), text + "\n");
    }
}

TEST(Log, DropsALineThatCannotBeFormatted)
{
    // No locale has a multibyte form for a lone surrogate, so the formatter reports an error at every size.
    const wchar_t unconvertible[] = {static_cast<wchar_t>(0xD800), 0};

    EXPECT_EQ(written([&] { engine::log("%ls", unconvertible); }), "");
}

TEST_F(LogForwarding, HandsLinesToTheConsoleOnlyWhileForwardingIsOn)
{
    engine::Console* console = director->getConsole();
    ASSERT_NE(console, nullptr);

    // Forwarding starts off, so nothing is queued for the console.
    written([] { engine::log("before"); });
    EXPECT_EQ(console->takeDebugMessages(), std::vector<std::string>{});

    console->setForwardDebugMessages(true);
    written([] {
        engine::log("%d", 1);
        engine::log("two\n");
    });
    // Forwarded lines carry the appended newline just as stdout does, so "two\n" becomes
    // "two\n\n".
    EXPECT_EQ(console->takeDebugMessages(), (std::vector<std::string>{"1\n", "two\n\n"}));

    console->setForwardDebugMessages(false);
    written([] { engine::log("after"); });
    EXPECT_EQ(console->takeDebugMessages(), std::vector<std::string>{});
}

TEST_F(LogForwarding, NeverMakesADirector)
{
    // After purge, logging must not build a new director: the device's command-buffer count is
    // unchanged and no main scheduler exists.
    purge();
    const int commandBuffersMade = device.commandBuffersMade;

    written([] { engine::log("no director"); });

    EXPECT_EQ(device.commandBuffersMade, commandBuffersMade);
    EXPECT_EQ(engine::getMainScheduler(), nullptr);
}
