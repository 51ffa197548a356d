// The engine's diagnostic log: one formatted line per call on standard output.
#pragma once

namespace engine {

// Formats printf-style, appends a newline, writes the line to standard output and flushes it.
// Callable from any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace engine
