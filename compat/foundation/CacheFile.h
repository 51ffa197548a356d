// What the caches kept under the user's caches folder share: the hash that names and checks an entry, and the
// write that never leaves a half-written entry under its real name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace compat::foundation {

// 64-bit FNV-1a: stable across runs and builds, which std::hash is not.
uint64_t cacheHash(std::string_view bytes);

// Writes bytes to a temporary file beside path (unique per process) and renames it into place, making the folder
// first. On failure nothing is left behind and why holds the reason.
bool writeCacheFile(const std::filesystem::path& path, std::string_view bytes, std::string* why);

} // namespace compat::foundation
