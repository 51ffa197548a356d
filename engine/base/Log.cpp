#include "engine/base/Log.h"

#include "engine/base/Console.h"

#include <climits>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <string_view>

namespace engine {

namespace {

constexpr int kFirstCapacity = 16384;
// Room after the text for the newline, the zero byte and one byte to spare.
constexpr int kLineEndRoom = 3;
// Doubling past this no longer gives a positive 32-bit size.
constexpr int kLargestCapacity = 1 << 30;

// Loggers hand lines over under the shared lock; attaching and detaching take it exclusively, so a detached console
// is never reached again.
std::shared_mutex s_consoleMutex;
Console* s_console = nullptr;

} // namespace

LogLine formatLogLine(const char* format, va_list args)
{
    LogLine line;
    int capacity = kFirstCapacity;
    for (;;) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
        if (buffer == nullptr) {
            return line;
        }
        va_list attempt;
        va_copy(attempt, args);
        const int length = std::vsnprintf(buffer, static_cast<size_t>(capacity), format, attempt);
        va_end(attempt);
        if (length >= 0 && length <= capacity - kLineEndRoom) {
            buffer[length] = '\n';
            buffer[length + 1] = '\0';
            line.text.reset(buffer);
            line.length = length + 1;
            line.capacity = capacity;
            return line;
        }
        std::free(buffer);
        if (length >= 0) {
            if (length > INT_MAX - kLineEndRoom) {
                return line;
            }
            capacity = length + kLineEndRoom;
        } else {
            if (capacity >= kLargestCapacity) {
                return line;
            }
            capacity *= 2;
        }
    }
}

void log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogLine line = formatLogLine(format, args);
    va_end(args);
    if (line.text == nullptr) {
        return;
    }
    // One write per line keeps lines from different threads whole.
    std::fwrite(line.text.get(), 1, static_cast<size_t>(line.length), stdout);
    std::fflush(stdout);

    std::shared_lock<std::shared_mutex> lock(s_consoleMutex);
    if (s_console != nullptr) {
        s_console->queueLogLine(std::string_view(line.text.get(), static_cast<size_t>(line.length)));
    }
}

void setLogConsole(Console* console)
{
    std::unique_lock<std::shared_mutex> lock(s_consoleMutex);
    s_console = console;
}

} // namespace engine
