#include "engine/util/ZipFile.h"

#include "engine/platform/FileUtils.h"
#include "engine/util/UnzipMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace engine {

namespace {

// setFilter reads names into 256 bytes, the name queries into 1025; longer names are cut.
constexpr uLong FILTER_NAME_BUFFER = 256;
constexpr uLong QUERY_NAME_BUFFER = 1025;
// Deflate cannot expand a byte of input into more than 1032 bytes of output.
constexpr uint64_t DEFLATE_MAX_RATIO = 1032;
// unzReadCurrentFile counts in 32 bits; the entry is read in pieces no larger than this.
constexpr uint64_t READ_PIECE = 1u << 30;

struct ZipEntryInfo
{
    unz_file_pos pos;
    uint64_t uncompressed_size;
};

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

struct ZipFilePrivate
{
    unzFile zipFile = nullptr;
    // The archive's size in bytes: no entry can hold more compressed data than that.
    uint64_t archiveSize = 0;
    std::unordered_map<std::string, ZipEntryInfo> fileList;
};

namespace {

// Reads an entry whole into the block that allocate gives for its size (null: no memory).
bool readEntry(ZipFilePrivate* data, const std::string& fileName,
               const std::function<unsigned char*(uint64_t)>& allocate)
{
    if (!data || data->zipFile == nullptr || fileName.empty()) {
        return false;
    }
    auto found = data->fileList.find(fileName);
    if (found == data->fileList.end()) {
        return false;
    }
    unzFile zipFile = data->zipFile;
    unz_file_info64 info;
    if (unzGoToFilePos(zipFile, &found->second.pos) != UNZ_OK ||
        unzGetCurrentFileInfo64(zipFile, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    // The sizes come from the archive: they must fit the archive and each other before they size a block.
    const uint64_t size = info.uncompressed_size;
    if (info.compressed_size > data->archiveSize || (info.compression_method == 0 && size != info.compressed_size) ||
        (info.compression_method == Z_DEFLATED && size > info.compressed_size * DEFLATE_MAX_RATIO)) {
        return false;
    }
    if (unzOpenCurrentFile(zipFile) != UNZ_OK) {
        return false;
    }
    unsigned char* bytes = allocate(size);
    bool whole = bytes != nullptr;
    uint64_t done = 0;
    while (whole && done < size) {
        const uint64_t piece = std::min(size - done, READ_PIECE);
        const int read = unzReadCurrentFile(zipFile, bytes + done, static_cast<unsigned>(piece));
        if (read <= 0) {
            whole = false;
        } else {
            done += static_cast<uint64_t>(read);
        }
    }
    // Closing checks the entry's CRC once it has been read to its end.
    const bool intact = unzCloseCurrentFile(zipFile) == UNZ_OK;
    return whole && intact;
}

} // namespace

ZipFile::ZipFile() : _data(std::make_unique<ZipFilePrivate>())
{
    _data->fileList.max_load_factor(1.0f);
}

ZipFile::ZipFile(const std::string& zipFile, const std::string& filter) : ZipFile()
{
    FileUtils* utils = FileUtils::getInstance();
    const std::string path = utils != nullptr ? utils->getSuitableFOpen(zipFile) : zipFile;
    _data->zipFile = unzOpen(path.c_str());
    struct stat info;
    if (_data->zipFile != nullptr && ::stat(path.c_str(), &info) == 0) {
        _data->archiveSize = static_cast<uint64_t>(info.st_size);
    }
    setFilter(filter);
}

ZipFile::~ZipFile()
{
    if (_data && _data->zipFile != nullptr) {
        unzClose(_data->zipFile);
    }
}

ZipFile* ZipFile::createWithBuffer(const void* buffer, uint64_t size)
{
    auto* zip = new (std::nothrow) ZipFile();
    if (zip != nullptr && zip->initWithBuffer(buffer, size)) {
        return zip;
    }
    delete zip;
    return nullptr;
}

bool ZipFile::initWithBuffer(const void* buffer, uint64_t size)
{
    if (buffer == nullptr || size == 0) {
        return false;
    }
    unzFile zipFile = unzOpenBuffer(buffer, size);
    if (zipFile == nullptr) {
        return false;
    }
    if (_data->zipFile != nullptr) {
        unzClose(_data->zipFile);
    }
    _data->zipFile = zipFile;
    _data->archiveSize = size;
    setFilter(std::string());
    return true;
}

bool ZipFile::setFilter(const std::string& filter)
{
    if (!_data || _data->zipFile == nullptr) {
        return false;
    }
    _data->fileList.clear();
    char name[FILTER_NAME_BUFFER];
    unz_file_info64 info;
    int err = unzGoToFirstFile2(_data->zipFile, &info, name, sizeof(name));
    while (err == UNZ_OK) {
        unz_file_pos pos;
        if (unzGetFilePos(_data->zipFile, &pos) == UNZ_OK) {
            const std::string fileName(name);
            if (filter.empty() || beginsWith(fileName, filter)) {
                _data->fileList[fileName] = ZipEntryInfo{pos, info.uncompressed_size};
            }
        }
        err = unzGoToNextFile2(_data->zipFile, &info, name, sizeof(name));
    }
    return true;
}

bool ZipFile::fileExists(const std::string& fileName) const
{
    return _data && _data->fileList.count(fileName) != 0;
}

std::vector<std::string> ZipFile::listFiles(const std::string& pathname) const
{
    std::string directory = pathname;
    if (directory.empty() || directory.back() != '/') {
        directory += '/';
    }
    std::set<std::string> names;
    for (const auto& entry : _data->fileList) {
        const std::string& fileName = entry.first;
        if (!beginsWith(fileName, directory)) {
            continue;
        }
        const std::string rest = fileName.substr(directory.size());
        const size_t slash = rest.find('/');
        names.insert(slash == std::string::npos ? rest : rest.substr(0, slash + 1));
    }
    return std::vector<std::string>(names.begin(), names.end());
}

unsigned char* ZipFile::getFileData(const std::string& fileName, int64_t* size)
{
    if (size != nullptr) {
        *size = 0;
    }
    unsigned char* block = nullptr;
    uint64_t blockSize = 0;
    const bool read = readEntry(_data.get(), fileName, [&](uint64_t entrySize) {
        // At least one byte, so that an empty entry still comes back as a block.
        block = static_cast<unsigned char*>(std::malloc(entrySize == 0 ? 1 : entrySize));
        blockSize = entrySize;
        return block;
    });
    if (!read) {
        std::free(block);
        return nullptr;
    }
    if (size != nullptr) {
        *size = static_cast<int64_t>(blockSize);
    }
    return block;
}

bool ZipFile::getFileData(const std::string& fileName, ResizableBuffer* buffer)
{
    if (buffer == nullptr) {
        return false;
    }
    return readEntry(_data.get(), fileName, [&](uint64_t entrySize) -> unsigned char* {
        // The buffer cannot tell its size: emptied first, a growth that fails leaves no block rather than an older,
        // smaller one that the read would overrun.
        try {
            buffer->resize(0);
            buffer->resize(entrySize);
        } catch (const std::exception&) {
            return nullptr;
        }
        static unsigned char emptyEntry = 0;
        return entrySize == 0 ? &emptyEntry : static_cast<unsigned char*>(buffer->buffer());
    });
}

std::string ZipFile::getFirstFilename()
{
    if (!_data || _data->zipFile == nullptr || unzGoToFirstFile(_data->zipFile) != UNZ_OK) {
        return std::string();
    }
    std::string name;
    unz_file_info info;
    return getCurrentFileInfo(&name, &info) == UNZ_OK ? name : std::string();
}

std::string ZipFile::getNextFilename()
{
    if (!_data || _data->zipFile == nullptr || unzGoToNextFile(_data->zipFile) != UNZ_OK) {
        return std::string();
    }
    std::string name;
    unz_file_info info;
    return getCurrentFileInfo(&name, &info) == UNZ_OK ? name : std::string();
}

int ZipFile::getCurrentFileInfo(std::string* filename, unz_file_info* info)
{
    if (!_data || _data->zipFile == nullptr) {
        return UNZ_PARAMERROR;
    }
    char name[QUERY_NAME_BUFFER];
    unz_file_info record;
    // One byte is kept for the terminator, which minizip leaves out when the name fills the buffer.
    const int err = unzGetCurrentFileInfo(_data->zipFile, &record, name, sizeof(name) - 1, nullptr, 0, nullptr, 0);
    if (err != UNZ_OK) {
        return err;
    }
    name[std::min<uLong>(record.size_filename, sizeof(name) - 1)] = '\0';
    if (filename != nullptr) {
        *filename = name;
    }
    if (info != nullptr) {
        *info = record;
    }
    return err;
}

} // namespace engine
