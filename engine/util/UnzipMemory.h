// Additions to minizip's unzip layer: archives held in memory, and directory steps that also read the entry.
#pragma once

#include <cstdint>
#include <minizip/unzip.h>

namespace engine {

// An unzip handle over size bytes of memory, which must outlive it; null when the unzip layer rejects them.
unzFile unzOpenBuffer(const void* buffer, uint64_t size);

// The memory callbacks as minizip's input-output tables. A stream is named by "%llx %lx" of its base address and
// its size; the 64-bit table leaves its own tell and seek empty so that the 32-bit ones serve.
void fill_memory_filefunc(zlib_filefunc_def* table);
void fill_memory_filefunc(zlib_filefunc64_32_def* table);

// Move to the first or next entry and read its information record (when info is not null) and its name. The name
// is always terminated within nameSize bytes, a longer one cut. Returns UNZ_OK, UNZ_END_OF_LIST_OF_FILE,
// UNZ_PARAMERROR or the code of the entry read.
int unzGoToFirstFile2(unzFile file, unz_file_info64* info, char* name, uLong nameSize);
int unzGoToNextFile2(unzFile file, unz_file_info64* info, char* name, uLong nameSize);

} // namespace engine
