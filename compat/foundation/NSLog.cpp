/*
 * Formats the message in memory first, using a sizing vsnprintf call to learn its length. It then
 * writes the whole line to standard error, looping until every byte is written.
 */
#include "compat/foundation/NSLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace compat::foundation {

void NSLog(const char* format, ...)
{
    std::string line;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The sizing call consumes its va_list, so it works on a copy and args stays usable for the
    // real call.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A format error (negative length) or empty text leaves the line empty, and only a newline is
    // written.
    if (length > 0) {
        // One extra byte holds the terminator that vsnprintf writes; the resize afterwards drops
        // it.
        line.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(length));
    }
    va_end(args);
    if (line.empty() || line.back() != '\n') {
        line.push_back('\n');
    }

    const char* data = line.data();
    size_t left = line.size();
    // A partial write continues from where it stopped, EINTR is retried, and any other error drops
    // the rest silently.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

} // namespace compat::foundation
