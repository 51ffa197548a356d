// The checkout a test build was configured from, where tests read the project's own files (resources, reference
// pictures). It is found at run time, from the build folder the test program lives in, rather than written into
// the compile line: test objects are then the same in every checkout, and a compiler cache shares them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelt::test {

inline const std::string& sourceDir()
{
    static const std::string dir = [] {
        // The build folder's CMakeCache.txt names the checkout; the program sits somewhere below that folder.
        std::error_code error;
        auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        for (; !error && !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
            std::ifstream cache(folder / "CMakeCache.txt");
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            for (std::string line; cache && std::getline(cache, line);) {
                if (line.compare(0, key.size(), key) == 0) {
                    return line.substr(key.size());
                }
            }
        }
        return std::string(".");
    }();
    return dir;
}

// A path inside the checkout, e.g. sourcePath("resources/res").
inline std::string sourcePath(const std::string& relative)
{
    return sourceDir() + "/" + relative;
}

}  // namespace qelt::test
