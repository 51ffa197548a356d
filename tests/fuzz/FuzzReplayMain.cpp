// Feeds kept inputs to one fuzz target's entry point, as libFuzzer would run them, without fuzzing:
//
//   qelt_fuzz_replay <target> <file or folder>...
//
// Each input lies in a heap block of exactly its size, so a read past its end is caught by the address sanitizer.
// A folder gives its files in name order. Fails on an unknown target and on no input at all, so that a misspelt
// path cannot pass as a clean run.
#include "FuzzReplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

bool readFile(const std::filesystem::path& path, std::vector<char>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const fuzz::ReplayTarget* target = nullptr;
    for (size_t i = 0; i < fuzz::replayTargetCount; ++i) {
        if (std::strcmp(fuzz::replayTargets[i].name, argv[1]) == 0) {
            target = &fuzz::replayTargets[i];
        }
    }
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz replay: no target '%s'\n", argv[1]);
        return 2;
    }

    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path());
                }
            }
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(path, error)) {
            inputs.push_back(path);
        } else {
            std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs for '%s'\n", target->name);
        return 2;
    }

    if (target->initialize != nullptr) {
        target->initialize(&argc, &argv);
    }
    for (const std::filesystem::path& path : inputs) {
        std::vector<char> bytes;
        if (!readFile(path, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", path.c_str());
            return 2;
        }
        // The name first, so that a crash report says which input it was.
        std::fprintf(stderr, "fuzz replay: %s %s\n", target->name, path.c_str());
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        target->testOneInput(exact.get(), bytes.size());
    }
    std::fprintf(stderr, "fuzz replay: %s ran %zu inputs\n", target->name, inputs.size());
    return 0;
}
