// A read-only view of one zip archive, from a file or from memory, with its entries listed by name.
#pragma once

#include "engine/util/ResizableBuffer.h"

#include <cstdint>
#include <memory>
#include <minizip/unzip.h>
#include <string>
#include <vector>

namespace engine {

struct ZipFilePrivate;

class ZipFile
{
public:
    // Opens the archive file and lists the entries whose names begin with filter (all for an empty filter).
    ZipFile(const std::string& zipFile, const std::string& filter = std::string());
    // A view without an archive; every query answers with its failure value.
    ZipFile();
    virtual ~ZipFile();

    // A new view over size bytes of memory, which are not copied and must outlive it; null when the archive cannot
    // be opened. The caller deletes the view.
    static ZipFile* createWithBuffer(const void* buffer, uint64_t size);
    bool initWithBuffer(const void* buffer, uint64_t size);
    // Lists the entries again, keeping those whose names begin with filter; false when no archive is open.
    bool setFilter(const std::string& filter);
    bool fileExists(const std::string& fileName) const;
    // The names directly under a directory: files, and subdirectories with their trailing "/", each once, sorted.
    std::vector<std::string> listFiles(const std::string& pathname) const;
    // A malloc block with the entry's bytes (the caller frees it), or null with size 0 when the entry is missing,
    // damaged or cannot be read whole.
    unsigned char* getFileData(const std::string& fileName, int64_t* size);
    bool getFileData(const std::string& fileName, ResizableBuffer* buffer);
    // The name of the archive's first or next entry, or empty text; these move the archive's own cursor.
    std::string getFirstFilename();
    std::string getNextFilename();
    // The current entry's name and record; minizip's result code.
    int getCurrentFileInfo(std::string* filename, unz_file_info* info);

private:
    ZipFile(const ZipFile&) = delete;
    ZipFile& operator=(const ZipFile&) = delete;

    std::unique_ptr<ZipFilePrivate> _data;
};

} // namespace engine
