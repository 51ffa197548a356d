// Outside data through the readers of compressed data: zlib and gzip streams in memory, CCZ containers (plain and
// scrambled) and gzip files. The first byte picks the reader.
#include "engine/util/ZipUtils.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One scratch file for the gzip-file reader, rewritten for every input.
const std::string& scratchFile()
{
    static const std::string path = fuzz::scratchFile("data.gz");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    ++data;
    --size;
    // The readers get a malloc block of their own: a scrambled CCZ is unscrambled in place.
    auto* copy = static_cast<unsigned char*>(std::malloc(size + 1));
    std::memcpy(copy, data, size);
    unsigned char* out = nullptr;
    switch (mode % 4) {
    case 0:
        engine::ZipUtils::inflateMemory(copy, static_cast<int64_t>(size), &out);
        break;
    case 1:
        engine::ZipUtils::inflateMemoryWithHint(copy, static_cast<int64_t>(size), &out, 1 + mode);
        break;
    case 2:
        if (size >= 16 && (mode & 4) != 0) {
            engine::ZipUtils::setPvrEncryptionKey(copy[8], copy[9], copy[10], copy[11]);
        }
        engine::ZipUtils::inflateCCZBuffer(copy, static_cast<int64_t>(size), &out);
        break;
    default:
        if (FILE* file = std::fopen(scratchFile().c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
            engine::ZipUtils::inflateGZipFile(scratchFile(), &out);
        }
        break;
    }
    std::free(out);
    std::free(copy);
    return 0;
}
