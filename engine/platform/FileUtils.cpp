/*
 * Locates, reads and writes the engine's resource files. One process-wide FileUtils, built as a
 * FileUtilsApple and replaceable, resolves a relative name in two steps: it maps the name through
 * the filename lookup dictionary, then tries each search path joined with each resolution
 * directory, and it caches the hits in the full-path and directory caches. Setting the root, the
 * search paths, the resolution order or the lookup dictionary clears both caches. A recursive
 * mutex guards that shared state, so locked methods may call one another on the same thread. File
 * contents are read through getContents into a resizable buffer, while zip entries, writes,
 * directory creation, removal and listings work on the given paths directly.
 */
#include "engine/platform/FileUtils.h"

#include "engine/base/Log.h"
#include "engine/platform/FileUtilsApple.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <minizip/unzip.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>

namespace engine {

namespace {

// Owned by this file: getInstance creates it on first use, replaceInstance takes ownership of a
// new one and destroyInstance deletes it.
FileUtils* sharedFileUtils = nullptr;
// Held outside any instance, so the setting survives replaceInstance and is shared by every
// FileUtils.
bool popupNotify = true;

// Only '/' counts here; backslashes are treated as separators only by DirectoryReader and
// createDirectory.
bool endsWithSlash(const std::string& text)
{
    return !text.empty() && text.back() == '/';
}

// Reads one directory's entries with each entry's full path and kind; the listings are built on it.
class DirectoryReader
{
public:
    struct Entry
    {
        std::string name;
        std::string path;
        bool isDirectory = false;
    };

    // A path that is empty or longer than 4095 characters leaves _directory null, so next reports
    // an ended listing at once.
    explicit DirectoryReader(std::string path)
    {
        if (path.empty() || path.size() > MaximumPathLength) {
            return;
        }
        // Trailing separators are stripped so entry paths get exactly one '/', but at least one
        // character is kept, so "/" stays "/" and yields "//name" paths.
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
            path.pop_back();
        }
        _path = std::move(path);
        _directory = ::opendir(_path.c_str());
    }

    ~DirectoryReader()
    {
        if (_directory != nullptr) {
            ::closedir(_directory);
        }
    }

    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // The next entry, or false when the listing has ended: at the last entry, or at one whose name or path is too
    // long or whose status cannot be read.
    bool next(Entry& entry)
    {
        if (_directory == nullptr) {
            return false;
        }
        // Entries come in readdir's order, "." and ".." included; callers that recurse must skip
        // those two themselves.
        const dirent* found = ::readdir(_directory);
        if (found == nullptr) {
            return finish();
        }
        entry.name = found->d_name;
        entry.path = _path + "/" + entry.name;
        struct stat info;
        // An entry whose name reaches 256 characters or whose joined path reaches 4096 characters
        // ends the whole listing, as does one that stat cannot read, so a listing can be cut
        // short.
        if (entry.name.size() >= MaximumNameLength || entry.path.size() >= MaximumPathLength + 1 ||
            ::stat(entry.path.c_str(), &info) != 0) {
            return finish();
        }
        // stat follows symbolic links, so a link to a directory counts as a directory.
        entry.isDirectory = S_ISDIR(info.st_mode);
        return true;
    }

private:
    static constexpr size_t MaximumPathLength = 4095;
    static constexpr size_t MaximumNameLength = 256;

    // Closing here and nulling the handle lets later next calls return false at once and keeps the
    // destructor from closing it a second time.
    bool finish()
    {
        ::closedir(_directory);
        _directory = nullptr;
        return false;
    }

    std::string _path;
    DIR* _directory = nullptr;
};

// The callback for nftw. remove deletes both files and empty directories, and returning -1 stops
// the walk, which then makes nftw return -1.
int removeTreeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    if (::remove(path) != 0) {
        std::perror(path);
        return -1;
    }
    return 0;
}

} // namespace

// Process-wide instance

FileUtils* FileUtils::getInstance()
{
    if (sharedFileUtils == nullptr) {
        // The nothrow new gives null instead of throwing; a null result or a failed init leaves
        // the instance null, so the next call tries again.
        sharedFileUtils = new (std::nothrow) FileUtilsApple();
        if (sharedFileUtils != nullptr && !sharedFileUtils->init()) {
            delete sharedFileUtils;
            sharedFileUtils = nullptr;
            log("FileUtils::getInstance: init failed");
        }
    }
    return sharedFileUtils;
}

void FileUtils::destroyInstance()
{
    delete sharedFileUtils;
    sharedFileUtils = nullptr;
}

void FileUtils::replaceInstance(FileUtils* instance)
{
    // Handing in the current instance keeps it instead of deleting it; any other new instance
    // replaces and frees the old one, and the class then owns the new one.
    if (instance != sharedFileUtils) {
        delete sharedFileUtils;
    }
    sharedFileUtils = instance;
}

std::unordered_map<std::string, std::string> FileUtils::getFullPathCache() const
{
    // Returns a copy taken under the lock, so the caller never sees the map change while it reads
    // it.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _fullPathCache;
}

// Search paths and resolution

std::string FileUtils::getDefaultResourceRootPath() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _defaultResourceRootPath;
}

void FileUtils::setDefaultResourceRootPath(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (_defaultResourceRootPath == path) {
        return;
    }
    _fullPathCache.clear();
    _directoryPathCache.clear();
    _defaultResourceRootPath = path;
    // A trailing slash is added so that prefixing the root to a relative entry joins correctly.
    // For example, "/app/res" becomes "/app/res/".
    if (!_defaultResourceRootPath.empty() && !endsWithSlash(_defaultResourceRootPath)) {
        _defaultResourceRootPath += '/';
    }
    // The stored original entries are rebuilt against the new root; setSearchPaths accepts its own
    // member as the argument without copying it onto itself.
    setSearchPaths(_originalSearchPaths);
}

void FileUtils::addSearchPath(const std::string& path, bool front)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Absolute entries are kept as they are, and relative ones are placed under the root. For
    // example, with the root "/app/res/", "fonts" becomes "/app/res/fonts/". The unexpanded entry
    // goes into _originalSearchPaths so that a later root change can rebuild it.
    std::string fullPath = (isAbsolutePath(path) ? std::string() : _defaultResourceRootPath) + path;
    if (!fullPath.empty() && !endsWithSlash(fullPath)) {
        fullPath += '/';
    }
    if (front) {
        _originalSearchPaths.insert(_originalSearchPaths.begin(), path);
        _searchPaths.insert(_searchPaths.begin(), fullPath);
    } else {
        _originalSearchPaths.push_back(path);
        _searchPaths.push_back(fullPath);
    }
}

FileUtils::~FileUtils() = default;

bool FileUtils::init()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The root, and an empty resolution directory, make sure the root itself is searched before
    // any paths are set.
    _searchPaths.push_back(_defaultResourceRootPath);
    _resolutionDirectories.push_back("");
    return true;
}

void FileUtils::purgeCachedEntries()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _fullPathCache.clear();
    _directoryPathCache.clear();
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (filename.empty()) {
        return {};
    }
    if (isAbsolutePath(filename)) {
        return filename;
    }
    // The cache is keyed by the name as given, before the lookup dictionary maps it, and a name
    // that is not found is not cached, so every later miss searches again.
    const auto cached = _fullPathCache.find(filename);
    if (cached != _fullPathCache.end()) {
        return cached->second;
    }
    // getNewFilename locks the mutex that is already held; the mutex is recursive, so this call
    // does not deadlock.
    const std::string newFilename = getNewFilename(filename);
    // Every resolution directory of a search path is tried before the next search path.
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _resolutionDirectories) {
            std::string fullPath = getPathForFilename(newFilename, resolution, searchPath);
            if (!fullPath.empty()) {
                _fullPathCache.emplace(filename, fullPath);
                return fullPath;
            }
        }
    }
    return {};
}

void FileUtils::loadFilenameLookupDictionaryFromFile(const std::string& filename)
{
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        log("FileUtils::loadFilenameLookupDictionaryFromFile: %s not found", filename.c_str());
        return;
    }
    ValueMap dict = getValueMapFromFile(fullPath);
    if (dict.empty()) {
        return;
    }
    // A file without a well-formed metadata and filenames dictionary is ignored, leaving the lookup as it was.
    const auto metadata = dict.find("metadata");
    const auto filenames = dict.find("filenames");
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP || filenames == dict.end() ||
        filenames->second.getType() != Value::Type::MAP) {
        log("FileUtils::loadFilenameLookupDictionaryFromFile: %s has no metadata or filenames dictionary",
            filename.c_str());
        return;
    }
    const ValueMap& metadataMap = metadata->second.asValueMap();
    const auto version = metadataMap.find("version");
    // A missing version reads as 0 and is rejected, as is any version other than 1.
    const int versionNumber = version == metadataMap.end() ? 0 : version->second.asInt();
    if (versionNumber != 1) {
        log("FileUtils::loadFilenameLookupDictionaryFromFile: %s has version %d, expected 1", filename.c_str(),
            versionNumber);
        return;
    }
    setFilenameLookupDictionary(filenames->second.asValueMap());
}

void FileUtils::setFilenameLookupDictionary(const ValueMap& filenameLookupDict)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _fullPathCache.clear();
    _directoryPathCache.clear();
    // Passing the member itself is allowed; the caches are still cleared.
    if (&filenameLookupDict != &_filenameLookupDict) {
        _filenameLookupDict = filenameLookupDict;
    }
}

std::string FileUtils::fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) const
{
    // Whatever follows the last '/' of relativeFile is dropped. For example, "maps/level1.tmx"
    // with "tiles.png" gives "maps/tiles.png"; without a slash the result is the mapped name
    // alone.
    const size_t slash = relativeFile.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relativeFile.substr(0, slash + 1);
    return folder + getNewFilename(filename);
}

void FileUtils::setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Setting an order equal to the current one keeps the caches as they are.
    if (searchResolutionsOrder == _resolutionDirectories) {
        return;
    }
    _fullPathCache.clear();
    _directoryPathCache.clear();
    _resolutionDirectories.clear();
    bool hasEmpty = false;
    for (const auto& entry : searchResolutionsOrder) {
        if (entry.empty()) {
            hasEmpty = true;
            _resolutionDirectories.push_back(entry);
        } else {
            // For example, {"hd", "sd/"} becomes {"hd/", "sd/", ""}.
            _resolutionDirectories.push_back(endsWithSlash(entry) ? entry : entry + "/");
        }
    }
    // The search path itself is always tried.
    if (!hasEmpty) {
        _resolutionDirectories.push_back("");
    }
}

void FileUtils::addSearchResolutionsOrder(const std::string& order, bool front)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // The empty entry is stored as it is and still means the search path itself, like the one that
    // setSearchResolutionsOrder appends.
    const std::string entry = order.empty() || endsWithSlash(order) ? order : order + "/";
    if (front) {
        _resolutionDirectories.insert(_resolutionDirectories.begin(), entry);
    } else {
        _resolutionDirectories.push_back(entry);
    }
}

std::vector<std::string> FileUtils::getSearchResolutionsOrder() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _resolutionDirectories;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& searchPaths)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // setDefaultResourceRootPath passes _originalSearchPaths back in, so the copy is skipped to
    // avoid assigning the vector onto itself.
    if (&searchPaths != &_originalSearchPaths) {
        _originalSearchPaths = searchPaths;
    }
    _fullPathCache.clear();
    _directoryPathCache.clear();
    _searchPaths.clear();
    bool hasRoot = false;
    for (const auto& entry : _originalSearchPaths) {
        std::string path = (isAbsolutePath(entry) ? std::string() : _defaultResourceRootPath) + entry;
        if (!entry.empty() && !endsWithSlash(entry)) {
            path += '/';
        }
        // An entry that is equal to the root string counts as the root, and then the root is not
        // appended again at the end.
        if (entry == _defaultResourceRootPath) {
            hasRoot = true;
        }
        _searchPaths.push_back(std::move(path));
    }
    // The root is searched last unless it was listed; with no entries at all, it is the only
    // search path.
    if (!hasRoot) {
        _searchPaths.push_back(_defaultResourceRootPath);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _searchPaths;
}

std::vector<std::string> FileUtils::getOriginalSearchPaths() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _originalSearchPaths;
}

void FileUtils::setWritablePath(const std::string& writablePath)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _writablePath = writablePath;
}

void FileUtils::setPopupNotify(bool notify)
{
    popupNotify = notify;
}

bool FileUtils::isPopupNotify() const
{
    return popupNotify;
}

// The property-list family has inert bodies here; the platform supplies the real ones.

ValueMap FileUtils::getValueMapFromFile(const std::string&) const
{
    return {};
}

ValueMap FileUtils::getValueMapFromData(const char*, int) const
{
    return {};
}

bool FileUtils::writeToFile(ValueMap&, const std::string&) const
{
    return false;
}

bool FileUtils::writeValueMapToFile(ValueMap&, const std::string&) const
{
    return false;
}

bool FileUtils::writeValueVectorToFile(ValueVector&, const std::string&) const
{
    return false;
}

ValueVector FileUtils::getValueVectorFromFile(const std::string&) const
{
    return {};
}

bool FileUtils::isFileExist(const std::string& filename) const
{
    if (isAbsolutePath(filename)) {
        return isFileExistInternal(filename);
    }
    // A relative name is resolved through the search paths, and a hit is cached as a side effect.
    return !fullPathForFilename(filename).empty();
}

std::string FileUtils::getFileExtension(const std::string& filePath) const
{
    // The extension runs from the last '.' of the whole path and keeps the dot, lowercased. For
    // example, "a/B.PNG" gives ".png", and a path with no dot gives an empty string.
    const size_t dot = filePath.rfind('.');
    if (dot == std::string::npos) {
        return {};
    }
    std::string extension = filePath.substr(dot);
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

bool FileUtils::isAbsolutePath(const std::string& path) const
{
    // Only a leading '/' marks an absolute path; a name such as "./x" is searched like any
    // relative name.
    return !path.empty() && path[0] == '/';
}

bool FileUtils::isDirectoryExist(const std::string& dirPath) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (isAbsolutePath(dirPath)) {
        return isDirectoryExistInternal(dirPath);
    }
    // Only this cache is checked, not the full-path cache. A hit is checked on disk again, so a
    // stale entry reports false but stays in the cache.
    const auto cached = _directoryPathCache.find(dirPath);
    if (cached != _directoryPathCache.end()) {
        // A directory removed after it was cached reports false.
        return isDirectoryExistInternal(cached->second);
    }
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _resolutionDirectories) {
            // The candidate is already absolute when the search path is absolute, so
            // fullPathForDirectory returns it unchanged; a miss here is not cached.
            const std::string fullPath = fullPathForDirectory(searchPath + dirPath + resolution);
            if (!fullPath.empty() && isDirectoryExistInternal(fullPath)) {
                _directoryPathCache[dirPath] = fullPath;
                return true;
            }
        }
    }
    return false;
}

std::string FileUtils::getNewFilename(const std::string& filename) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const auto found = _filenameLookupDict.find(filename);
    // The mapped value is taken with asString, so a dictionary entry that is not a string gives
    // whatever asString returns for it.
    return found == _filenameLookupDict.end() ? filename : found->second.asString();
}

bool FileUtils::isDirectoryExistInternal(const std::string& dirPath) const
{
    struct stat info;
    return ::stat(dirPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FileUtils::getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                          const std::string& searchPath) const
{
    const size_t slash = filename.rfind('/');
    // The resolution directory goes between the name's folders and its file. For example,
    // "ui/button.png" under "/res/" with "hd/" becomes "/res/ui/hd/button.png".
    const std::string folderPart = slash == std::string::npos ? std::string() : filename.substr(0, slash + 1);
    const std::string filePart = slash == std::string::npos ? filename : filename.substr(slash + 1);
    return getFullPathForFilenameWithinDirectory(searchPath + folderPart + resolutionDirectory, filePart);
}

std::string FileUtils::getFullPathForFilenameWithinDirectory(const std::string& directory,
                                                             const std::string& filename) const
{
    std::string path = directory;
    if (!path.empty() && !endsWithSlash(path)) {
        path += '/';
    }
    path += filename;
    // Only a path that isFileExistInternal accepts is returned; an empty result means this
    // directory and resolution pair missed.
    return isFileExistInternal(path) ? path : std::string();
}

std::string FileUtils::fullPathForDirectory(const std::string& dirPath) const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    if (dirPath.empty()) {
        return {};
    }
    if (isAbsolutePath(dirPath)) {
        // An absolute path is returned without checking that it exists.
        return dirPath;
    }
    const auto cached = _directoryPathCache.find(dirPath);
    if (cached != _directoryPathCache.end()) {
        return cached->second;
    }
    // A relative directory always resolves to a path that ends with the resolution directory. For
    // example, "levels" becomes "/res/levels/hd/" when that directory exists.
    const std::string withSlash = endsWithSlash(dirPath) ? dirPath : dirPath + "/";
    for (const auto& searchPath : _searchPaths) {
        for (const auto& resolution : _resolutionDirectories) {
            std::string candidate = searchPath + withSlash + resolution;
            if (isDirectoryExistInternal(candidate)) {
                _directoryPathCache.emplace(dirPath, candidate);
                return candidate;
            }
        }
    }
    return {};
}

void FileUtils::valueMapCompact(ValueMap&) const {}

void FileUtils::valueVectorCompact(ValueVector&) const {}

// Reading

FileUtils::Status FileUtils::getContents(const std::string& filename, ResizableBuffer* buffer) const
{
    if (filename.empty()) {
        log("FileUtils::getContents: empty file name");
        return Status::NotFound;
    }
    const std::string fullPath = fullPathForFilename(filename);
    if (fullPath.empty()) {
        log("FileUtils::getContents: %s not found", filename.c_str());
        return Status::NotFound;
    }
    // The name goes through getSuitableFOpen, which returns it unchanged here, before both stat
    // and fopen.
    const std::string path = getSuitableFOpen(fullPath);
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        log("FileUtils::getContents: cannot read the status of %s (%s)", path.c_str(), std::strerror(errno));
        return Status::ReadFailed;
    }
    // Directories and device files are refused before any memory is taken for them.
    if (!S_ISREG(info.st_mode)) {
        log("FileUtils::getContents: %s is not a regular file", path.c_str());
        return Status::NotRegularFile;
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        log("FileUtils::getContents: cannot open %s (%s)", path.c_str(), std::strerror(errno));
        return Status::OpenFailed;
    }

    // The size comes from stat taken before the file was opened. A file that shrinks meanwhile
    // ends in the short-read branch, and bytes added meanwhile are not read.
    const size_t size = static_cast<size_t>(info.st_size);
    // The buffer cannot say how large it is: emptying it first means a growth that failed leaves no block at all,
    // which is then seen, instead of an older, smaller block that the read would overrun.
    bool grown = false;
    try {
        buffer->resize(0);
        buffer->resize(size);
        grown = size == 0 || buffer->buffer() != nullptr;
    } catch (const std::exception&) {
        grown = false;
    }
    if (!grown) {
        std::fclose(file);
        log("FileUtils::getContents: no memory for the %zu bytes of %s", size, path.c_str());
        return Status::ReadFailed;
    }
    const size_t readCount = size == 0 ? 0 : std::fread(buffer->buffer(), 1, size, file);
    std::fclose(file);
    if (readCount < size) {
        // The buffer is cut to the bytes actually read, so the caller still gets the partial
        // contents together with the failure status.
        buffer->resize(readCount);
        log("FileUtils::getContents: read %zu of %zu bytes of %s", readCount, size, path.c_str());
        return Status::ReadFailed;
    }
    return Status::Success;
}

std::string FileUtils::getStringFromFile(const std::string& filename) const
{
    std::string text;
    ResizableBufferAdapter<std::string> adapter(&text);
    // The status is ignored: a missing file gives an empty string, and a short read gives the
    // bytes that were read.
    getContents(filename, &adapter);
    return text;
}

Data FileUtils::getDataFromFile(const std::string& filename) const
{
    Data data;
    ResizableBufferAdapter<Data> adapter(&data);
    getContents(filename, &adapter);
    return data;
}

unsigned char* FileUtils::getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                             int64_t* size) const
{
    if (size != nullptr) {
        *size = 0;
    }
    if (zipFilePath.empty()) {
        return nullptr;
    }
    // The archive is opened anew on each call and closed before returning, so no state is kept
    // between calls.
    unzFile archive = unzOpen(getSuitableFOpen(zipFilePath).c_str());
    if (archive == nullptr) {
        log("FileUtils::getFileDataFromZip: cannot open %s", zipFilePath.c_str());
        return nullptr;
    }
    unsigned char* block = nullptr;
    unz_file_info info;
    // This buffer only receives the entry's stored name, which is requested in order to get the
    // info record; the name itself is not used.
    char name[260];
    // A case-sensitive match: the archive's names are resource names.
    if (unzLocateFile(archive, filename.c_str(), 1) != UNZ_OK ||
        unzGetCurrentFileInfo(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
        unzOpenCurrentFile(archive) != UNZ_OK) {
        unzClose(archive);
        log("FileUtils::getFileDataFromZip: no entry %s in %s", filename.c_str(), zipFilePath.c_str());
        return nullptr;
    }
    const size_t entrySize = info.uncompressed_size;
    // A block of at least one byte, so that an empty entry still gives a block rather than null.
    block = static_cast<unsigned char*>(std::malloc(entrySize == 0 ? 1 : entrySize));
    bool whole = false;
    if (block != nullptr) {
        size_t readCount = 0;
        whole = true;
        while (readCount < entrySize) {
            // unzReadCurrentFile takes an unsigned count and returns an int, so reads are capped
            // at 1 GiB at a time to keep each count within int.
            const size_t chunk = std::min<size_t>(entrySize - readCount, 1u << 30);
            const int got = unzReadCurrentFile(archive, block + readCount, static_cast<unsigned>(chunk));
            // 0 means the entry ended before its recorded size, and a negative value is a zlib or
            // file error; either one discards the block.
            if (got <= 0) {
                whole = false;
                break;
            }
            readCount += static_cast<size_t>(got);
        }
    }
    // Closing the entry checks its CRC once it was read to the end.
    const bool intact = unzCloseCurrentFile(archive) == UNZ_OK;
    unzClose(archive);
    if (block == nullptr || !whole || !intact) {
        std::free(block);
        log("FileUtils::getFileDataFromZip: cannot read the entry %s of %s", filename.c_str(), zipFilePath.c_str());
        return nullptr;
    }
    if (size != nullptr) {
        *size = static_cast<int64_t>(entrySize);
    }
    return block;
}

// Writing

bool FileUtils::writeStringToFile(const std::string& dataStr, const std::string& fullPath) const
{
    // The Data borrows the text's bytes and gives them back, so it never frees storage it does not own.
    Data data;
    data.fastSet(reinterpret_cast<unsigned char*>(const_cast<char*>(dataStr.data())),
                 static_cast<int64_t>(dataStr.size()));
    const bool written = writeDataToFile(data, fullPath);
    data.fastSet(nullptr, 0);
    return written;
}

bool FileUtils::writeDataToFile(const Data& data, const std::string& fullPath) const
{
    const std::string path = getSuitableFOpen(fullPath);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        log("FileUtils::writeDataToFile: cannot open %s (%s)", path.c_str(), std::strerror(errno));
        return false;
    }
    const size_t size = static_cast<size_t>(data.getSize());
    // An empty Data still creates or truncates the file, because "wb" truncates on open.
    const bool written = size == 0 || std::fwrite(data.getBytes(), size, 1, file) == 1;
    // errno is saved before fclose, which may overwrite it, so the message names the error of
    // whichever step failed.
    const int writeError = errno;
    // Buffered bytes only reach the disk at close, so a full disk may first show here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        log("FileUtils::writeDataToFile: cannot write %s (%s)", path.c_str(),
            std::strerror(written ? errno : writeError));
        return false;
    }
    return true;
}

std::string FileUtils::getSuitableFOpen(const std::string& filenameUtf8) const
{
    return filenameUtf8;
}

// Directories and files

bool FileUtils::createDirectory(const std::string& dirPath) const
{
    // A relative dirPath is checked through the search paths first, so an existing resource
    // directory counts as created even though the loop below would work relative to the current
    // directory.
    if (isDirectoryExist(dirPath)) {
        return true;
    }
    // Each component keeps its separator; an absolute path starts with the component "/".
    std::vector<std::string> components;
    size_t start = 0;
    for (size_t i = 0; i < dirPath.size(); ++i) {
        if (dirPath[i] == '/' || dirPath[i] == '\\') {
            // For example, "/a/b/c" splits into "/", "a/", "b/" and "c", and so is built up as
            // "/", "/a/", "/a/b/" and "/a/b/c".
            components.push_back(dirPath.substr(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < dirPath.size()) {
        components.push_back(dirPath.substr(start));
    }
    std::string prefix;
    for (const auto& component : components) {
        prefix += component;
        // A prefix that opens as a directory already exists and is skipped.
        if (DIR* directory = ::opendir(prefix.c_str())) {
            ::closedir(directory);
            continue;
        }
        // EEXIST is not an error here, so a component that appears between the check and mkdir
        // does not fail the call.
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
            log("FileUtils::createDirectory: cannot create %s (%s)", prefix.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool FileUtils::removeDirectory(const std::string& dirPath) const
{
    // FTW_DEPTH visits a directory's contents before the directory itself, so each directory is
    // empty when it is removed. FTW_PHYS removes symbolic links without following them. At most 64
    // descriptors are held open during the walk.
    return ::nftw(dirPath.c_str(), removeTreeEntry, 64, FTW_DEPTH | FTW_PHYS) != -1;
}

bool FileUtils::removeFile(const std::string& filepath) const
{
    if (std::remove(filepath.c_str()) != 0) {
        log("FileUtils::removeFile: cannot remove %s (%s)", filepath.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name) const
{
    // The two names are joined to path without a separator, so path must end with '/'.
    return renameFile(path + oldname, path + name);
}

bool FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath) const
{
    if (std::rename(oldfullpath.c_str(), newfullpath.c_str()) != 0) {
        log("FileUtils::renameFile: cannot rename %s to %s (%s)", oldfullpath.c_str(), newfullpath.c_str(),
            std::strerror(errno));
        return false;
    }
    return true;
}

int64_t FileUtils::getFileSize(const std::string& filepath) const
{
    std::string path = filepath;
    if (!isAbsolutePath(path)) {
        path = fullPathForFilename(filepath);
        if (path.empty()) {
            // A relative name that cannot be found gives 0, while a stat failure gives -1, so the
            // two cases can be told apart.
            return 0;
        }
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

std::vector<std::string> FileUtils::listFiles(const std::string& dirPath) const
{
    std::vector<std::string> files;
    const std::string fullPath = fullPathForDirectory(dirPath);
    // The listing needs a resolved directory that still exists.
    if (fullPath.empty() || !isDirectoryExist(fullPath)) {
        return files;
    }
    DirectoryReader reader(fullPath);
    DirectoryReader::Entry entry;
    while (reader.next(entry)) {
        // Directories get a trailing '/', so they can be told apart from files; "." and ".." are
        // listed like any other entry.
        files.push_back(entry.isDirectory ? entry.path + "/" : entry.path);
    }
    return files;
}

void FileUtils::listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const
{
    const std::string fullPath = fullPathForDirectory(dirPath);
    if (files == nullptr || !isDirectoryExist(fullPath)) {
        return;
    }
    DirectoryReader reader(fullPath);
    DirectoryReader::Entry entry;
    while (reader.next(entry)) {
        // Skipping these two keeps the recursion from looping back into this directory or climbing
        // into its parent.
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        if (entry.isDirectory) {
            files->push_back(entry.path + "/");
            // Depth first: each directory is listed before its contents. Its reader stays open
            // during the recursion, so one directory handle is open per level of depth.
            listFilesRecursively(entry.path + "/", files);
        } else {
            files->push_back(entry.path);
        }
    }
}

} // namespace engine
