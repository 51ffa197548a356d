// The checkout a test build was configured from, where tests read the project's own files (resources, reference
// pictures). It is found at run time, from the build folder the test program lives in, rather than written into
// the compile line: test objects are then the same in every checkout, and a compiler cache shares them.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qelt::test {

// The build folder the test program lives in (the nearest folder above it with a CMakeCache.txt), and the
// checkout that folder was configured from.
struct BuildTree
{
    std::string buildDir = ".";
    std::string sourceDir = ".";
};

inline const BuildTree& buildTree()
{
    static const BuildTree tree = [] {
        BuildTree found;
        std::error_code error;
        auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
        for (; !error && !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
            std::ifstream cache(folder / "CMakeCache.txt");
            const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
            for (std::string line; cache && std::getline(cache, line);) {
                if (line.compare(0, key.size(), key) == 0) {
                    found.buildDir = folder.string();
                    found.sourceDir = line.substr(key.size());
                    return found;
                }
            }
        }
        return found;
    }();
    return tree;
}

inline const std::string& sourceDir()
{
    return buildTree().sourceDir;
}

// A path inside the build folder, e.g. buildPath("qelt"); an absolute path stays as it is.
inline std::string buildPath(const std::string& relative)
{
    return relative.empty() || relative.front() == '/' ? relative : buildTree().buildDir + "/" + relative;
}

// A path inside the checkout, e.g. sourcePath("resources/res").
inline std::string sourcePath(const std::string& relative)
{
    return sourceDir() + "/" + relative;
}

}  // namespace qelt::test
