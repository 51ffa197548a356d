// Runs a shell command for the tests that drive the window with real X input (xdotool) and answers what it printed.
#pragma once

#include <cstdio>
#include <string>

namespace testsupport {

// The command's output without the trailing line break; empty when it could not be started.
inline std::string runCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            out += buffer;
        }
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

} // namespace testsupport
