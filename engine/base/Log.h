// The engine's diagnostic log: one formatted line per call on standard output, also handed to the debug console.
#pragma once

#include <cstdarg>
#include <cstdlib>
#include <memory>

namespace engine {

class Console;

// Formats printf-style, appends a newline, writes the line to standard output, flushes it, and hands the line to the
// attached console. A line that cannot be formatted or has no memory is dropped whole. Any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Attaches the console that log lines are handed to, or detaches it with null. The director attaches its console when
// it makes it and detaches it before deleting it, so lines reach a console only while a director and its console
// exist, and logging never makes a director. Waits for lines being handed over. Any thread.
void setLogConsole(Console* console);

// One line as the log writes it: the message, a newline and a zero byte, in a heap buffer of `capacity` bytes.
struct LogLine
{
    std::unique_ptr<char, decltype(&std::free)> text{nullptr, &std::free};
    // Characters, the newline included.
    int length = 0;
    int capacity = 0;
};

// The log's formatting step: a 16 KB buffer while the message leaves a byte to spare in it, else one of exactly the
// message's length + 3 bytes; a formatter error doubles the buffer, up to 1 GiB. Null text when it gives up.
LogLine formatLogLine(const char* format, va_list args);

} // namespace engine
