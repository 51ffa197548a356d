/*
 * Provides the hash that names and checks cache entries, and a write that publishes an entry only
 * by renaming a finished temporary file over the real name.
 */
#include "compat/foundation/CacheFile.h"

#include <fstream>

#include <unistd.h>

namespace compat::foundation {

uint64_t cacheHash(std::string_view bytes)
{
    // Each byte is XORed in before the multiply, which is FNV-1a's order, and the uint8_t cast
    // makes bytes above 127 hash the same whatever char's signedness.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool writeCacheFile(const std::filesystem::path& path, std::string_view bytes, std::string* why)
{
    // Unique per process, so that two programs starting at once never write into one temporary file.
    std::filesystem::path temporary = path;
    // Example: "cache.bin" written by process 4242 goes first to "cache.bin.tmp4242".
    temporary += ".tmp" + std::to_string(::getpid());
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file.close();
        // close flushes the buffer, so checking the stream after close also catches failures of
        // the buffered writes.
        if (!file) {
            std::filesystem::remove(temporary, error);
            if (why != nullptr) {
                *why = "cannot write " + temporary.string();
            }
            return false;
        }
    }
    // On POSIX, a rename within one folder replaces an existing entry in one step, so readers see
    // either the old entry or the new one.
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        if (why != nullptr) {
            *why = "cannot rename into " + path.string();
        }
        return false;
    }
    return true;
}

} // namespace compat::foundation
