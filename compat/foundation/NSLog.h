// The platform log: one formatted line on standard error, in place of Foundation's NSLog.
#pragma once

namespace compat::foundation {

// Formats printf-style text and writes it as one line (a newline is added unless the text ends in one).
// The line goes out in a single write so that lines from different threads do not interleave.
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace compat::foundation
