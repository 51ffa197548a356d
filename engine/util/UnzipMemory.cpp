#include "engine/util/UnzipMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

struct MemoryStream
{
    unsigned char* base;
    uint64_t size;
    // The furthest byte that holds valid data: everything for reading, nothing yet for a new archive.
    uint64_t limit;
    uint64_t position;
};

voidpf ZCALLBACK memoryOpen(voidpf, const char* name, int mode)
{
    if (name == nullptr) {
        return nullptr;
    }
    char* end = nullptr;
    const unsigned long long base = std::strtoull(name, &end, 16);
    const unsigned long long size = std::strtoull(end, nullptr, 16);
    if (base == 0 || size == 0) {
        return nullptr;
    }
    auto* stream = static_cast<MemoryStream*>(std::malloc(sizeof(MemoryStream)));
    if (stream == nullptr) {
        return nullptr;
    }
    stream->base = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(base));
    stream->size = size;
    stream->limit = (mode & ZLIB_FILEFUNC_MODE_CREATE) != 0 ? 0 : size;
    stream->position = 0;
    return stream;
}

voidpf ZCALLBACK memoryOpen64(voidpf opaque, const void* name, int mode)
{
    return memoryOpen(opaque, static_cast<const char*>(name), mode);
}

uLong ZCALLBACK memoryRead(voidpf, voidpf handle, void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const uint64_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    const uint64_t count = size < left ? size : left;
    if (count > 0) {
        std::memcpy(buffer, stream->base + stream->position, count);
        stream->position += count;
    }
    return static_cast<uLong>(count);
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf handle, const void* buffer, uLong size)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    const uint64_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    const uint64_t count = size < left ? size : left;
    if (count > 0) {
        std::memcpy(stream->base + stream->position, buffer, count);
        stream->position += count;
    }
    if (stream->position > stream->limit) {
        stream->limit = stream->position;
    }
    return static_cast<uLong>(count);
}

long ZCALLBACK memoryTell(voidpf, voidpf handle)
{
    return static_cast<long>(static_cast<MemoryStream*>(handle)->position);
}

long ZCALLBACK memorySeek(voidpf, voidpf handle, uLong offset, int origin)
{
    auto* stream = static_cast<MemoryStream*>(handle);
    uint64_t position;
    // Unsigned arithmetic: an offset that stands for a negative step wraps back, a step before the start becomes
    // a position beyond the size.
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        position = offset;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        position = stream->position + offset;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        position = stream->limit + offset;
        break;
    default:
        return -1;
    }
    if (position > stream->size) {
        return 1;
    }
    if (position > stream->limit) {
        std::memset(stream->base + stream->limit, 0, position - stream->limit);
    }
    stream->position = position;
    return 0;
}

int ZCALLBACK memoryClose(voidpf, voidpf handle)
{
    std::free(handle);
    return 0;
}

int ZCALLBACK memoryError(voidpf, voidpf)
{
    return 0;
}

// Reads the current entry's record and name, cutting the name so that it always ends within the buffer.
int readCurrentEntry(unzFile file, unz_file_info64* info, char* name, uLong nameSize)
{
    unz_file_info64 record;
    const uLong room = name != nullptr && nameSize > 0 ? nameSize - 1 : 0;
    const int err = unzGetCurrentFileInfo64(file, &record, room > 0 ? name : nullptr, room, nullptr, 0, nullptr, 0);
    if (name != nullptr && nameSize > 0) {
        uLong end = 0;
        if (err == UNZ_OK) {
            end = record.size_filename < room ? record.size_filename : room;
        }
        name[end] = '\0';
    }
    if (err == UNZ_OK && info != nullptr) {
        *info = record;
    }
    return err;
}

} // namespace

unzFile unzOpenBuffer(const void* buffer, uint64_t size)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%llx %lx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(buffer)),
                  static_cast<unsigned long>(size));
    // minizip's public open of a 32-bit table builds the same 64-bit table with 32-bit fallbacks that its own
    // 64-bit open hands to the unzip layer.
    zlib_filefunc_def table;
    fill_memory_filefunc(&table);
    return unzOpen2(name, &table);
}

void fill_memory_filefunc(zlib_filefunc_def* table)
{
    table->zopen_file = memoryOpen;
    table->zread_file = memoryRead;
    table->zwrite_file = memoryWrite;
    table->ztell_file = memoryTell;
    table->zseek_file = memorySeek;
    table->zclose_file = memoryClose;
    table->zerror_file = memoryError;
    table->opaque = nullptr;
}

void fill_memory_filefunc(zlib_filefunc64_32_def* table)
{
    table->zfile_func64.zopen64_file = memoryOpen64;
    table->zfile_func64.zread_file = memoryRead;
    table->zfile_func64.zwrite_file = memoryWrite;
    table->zfile_func64.ztell64_file = nullptr;
    table->zfile_func64.zseek64_file = nullptr;
    table->zfile_func64.zclose_file = memoryClose;
    table->zfile_func64.zerror_file = memoryError;
    table->zfile_func64.opaque = nullptr;
    table->zopen32_file = memoryOpen;
    table->ztell32_file = memoryTell;
    table->zseek32_file = memorySeek;
}

int unzGoToFirstFile2(unzFile file, unz_file_info64* info, char* name, uLong nameSize)
{
    if (file == nullptr) {
        return UNZ_PARAMERROR;
    }
    const int err = unzGoToFirstFile(file);
    if (err != UNZ_OK) {
        return err;
    }
    return readCurrentEntry(file, info, name, nameSize);
}

int unzGoToNextFile2(unzFile file, unz_file_info64* info, char* name, uLong nameSize)
{
    if (file == nullptr) {
        return UNZ_PARAMERROR;
    }
    // minizip ends the list itself when there is no valid current entry or the count is reached (unless the count
    // is the 0xFFFF that stands for one that did not fit).
    const int err = unzGoToNextFile(file);
    if (err != UNZ_OK) {
        return err;
    }
    return readCurrentEntry(file, info, name, nameSize);
}

} // namespace engine
