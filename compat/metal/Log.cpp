#include "compat/metal/Log.h"

#include <cstdio>
#include <string>

namespace compat::mtl {

void logFailure(std::string_view operation, std::string_view message)
{
    std::string line = "compat: ";
    line.append(operation);
    line.append(": ");
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        if (c == '\n') {
            // A trailing newline (typical of GL info logs) adds nothing.
            if (i + 1 < message.size()) {
                line.append(" | ");
            }
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    line.push_back('\n');
    // One write, so lines from different threads never interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace compat::mtl
