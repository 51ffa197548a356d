// The engine's one point of file access: search paths, full-path resolution, reading, writing and directories.
#pragma once

#include "engine/util/Data.h"
#include "engine/util/ResizableBuffer.h"
#include "engine/util/Value.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FileUtils
{
public:
    // The outcome of getContents.
    enum class Status : int32_t {
        Success = 0,
        NotFound = 1,
        OpenFailed = 2,
        ReadFailed = 3,
        NotRegularFile = 7,
    };

    // The process-wide instance, made (as a FileUtilsApple) on first use; null when its init fails.
    static FileUtils* getInstance();
    static void destroyInstance();
    // Destroys the current instance, if any, and keeps the given one (which may be null).
    static void replaceInstance(FileUtils* instance);

    // A copy of the cache of resolved file names, taken under the lock: background resolutions insert into it.
    std::unordered_map<std::string, std::string> getFullPathCache() const;

    std::string getDefaultResourceRootPath() const;
    void setDefaultResourceRootPath(const std::string& path);
    void addSearchPath(const std::string& path, bool front = false);

    virtual ~FileUtils();

    virtual void purgeCachedEntries();
    virtual std::string getStringFromFile(const std::string& filename) const;
    virtual void getStringFromFile(const std::string& filename, std::function<void(std::string)> callback) const;
    virtual Data getDataFromFile(const std::string& filename) const;
    virtual void getDataFromFile(const std::string& filename, std::function<void(Data)> callback) const;
    virtual Status getContents(const std::string& filename, ResizableBuffer* buffer) const;
    // A block from malloc holding the entry (the caller frees it), or null with size 0.
    virtual unsigned char* getFileDataFromZip(const std::string& zipFilePath, const std::string& filename,
                                              int64_t* size) const;
    virtual std::string fullPathForFilename(const std::string& filename) const;
    virtual void loadFilenameLookupDictionaryFromFile(const std::string& filename);
    virtual void setFilenameLookupDictionary(const ValueMap& filenameLookupDict);
    virtual std::string fullPathFromRelativeFile(const std::string& filename, const std::string& relativeFile) const;
    virtual void setSearchResolutionsOrder(const std::vector<std::string>& searchResolutionsOrder);
    virtual void addSearchResolutionsOrder(const std::string& order, bool front = false);
    virtual std::vector<std::string> getSearchResolutionsOrder() const;
    virtual void setSearchPaths(const std::vector<std::string>& searchPaths);
    virtual std::vector<std::string> getSearchPaths() const;
    virtual std::vector<std::string> getOriginalSearchPaths() const;
    virtual std::string getWritablePath() const = 0;
    virtual void setWritablePath(const std::string& writablePath);
    virtual void setPopupNotify(bool notify);
    virtual bool isPopupNotify() const;
    virtual ValueMap getValueMapFromFile(const std::string& filename) const;
    virtual ValueMap getValueMapFromData(const char* filedata, int filesize) const;
    virtual bool writeToFile(ValueMap& dict, const std::string& fullPath) const;
    // True only when every byte was written and the file closed cleanly.
    virtual bool writeStringToFile(const std::string& dataStr, const std::string& fullPath) const;
    virtual void writeStringToFile(std::string dataStr, const std::string& fullPath,
                                   std::function<void(bool)> callback) const;
    // True only when every byte was written and the file closed cleanly.
    virtual bool writeDataToFile(const Data& data, const std::string& fullPath) const;
    virtual void writeDataToFile(Data data, const std::string& fullPath, std::function<void(bool)> callback) const;
    virtual bool writeValueMapToFile(ValueMap& dict, const std::string& fullPath) const;
    virtual void writeValueMapToFile(ValueMap dict, const std::string& fullPath,
                                     std::function<void(bool)> callback) const;
    virtual bool writeValueVectorToFile(ValueVector& vecData, const std::string& fullPath) const;
    virtual void writeValueVectorToFile(ValueVector vecData, const std::string& fullPath,
                                        std::function<void(bool)> callback) const;
    virtual std::string getSuitableFOpen(const std::string& filenameUtf8) const;
    virtual ValueVector getValueVectorFromFile(const std::string& filename) const;
    virtual bool isFileExist(const std::string& filename) const;
    virtual void isFileExist(const std::string& filename, std::function<void(bool)> callback) const;
    virtual std::string getFileExtension(const std::string& filePath) const;
    virtual bool isAbsolutePath(const std::string& path) const;
    virtual bool isDirectoryExist(const std::string& dirPath) const;
    virtual void isDirectoryExist(const std::string& dirPath, std::function<void(bool)> callback) const;
    virtual bool createDirectory(const std::string& dirPath) const;
    virtual void createDirectory(const std::string& dirPath, std::function<void(bool)> callback) const;
    virtual bool removeDirectory(const std::string& dirPath) const;
    virtual void removeDirectory(const std::string& dirPath, std::function<void(bool)> callback) const;
    virtual bool removeFile(const std::string& filepath) const;
    virtual void removeFile(const std::string& filepath, std::function<void(bool)> callback) const;
    virtual bool renameFile(const std::string& path, const std::string& oldname, const std::string& name) const;
    virtual void renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                            std::function<void(bool)> callback) const;
    virtual bool renameFile(const std::string& oldfullpath, const std::string& newfullpath) const;
    virtual void renameFile(const std::string& oldfullpath, const std::string& newfullpath,
                            std::function<void(bool)> callback) const;
    virtual int64_t getFileSize(const std::string& filepath) const;
    virtual void getFileSize(const std::string& filepath, std::function<void(int64_t)> callback) const;
    virtual std::vector<std::string> listFiles(const std::string& dirPath) const;
    virtual void listFilesAsync(const std::string& dirPath,
                                std::function<void(std::vector<std::string>)> callback) const;
    virtual void listFilesRecursively(const std::string& dirPath, std::vector<std::string>* files) const;
    virtual void listFilesRecursivelyAsync(const std::string& dirPath,
                                           std::function<void(std::vector<std::string>)> callback) const;
    virtual std::string getNewFilename(const std::string& filename) const;

protected:
    // Called once by getInstance on a new instance.
    virtual bool init();

public:
    // The probes behind resolution, one path at a time.
    virtual bool isFileExistInternal(const std::string& filename) const = 0;
    virtual bool isDirectoryExistInternal(const std::string& dirPath) const;
    virtual std::string getPathForFilename(const std::string& filename, const std::string& resolutionDirectory,
                                           const std::string& searchPath) const;
    virtual std::string getFullPathForFilenameWithinDirectory(const std::string& directory,
                                                              const std::string& filename) const;
    virtual std::string fullPathForDirectory(const std::string& dirPath) const;
    // The platform removes NONE values at every depth, in place; here they do nothing.
    virtual void valueMapCompact(ValueMap& valueMap) const;
    virtual void valueVectorCompact(ValueVector& valueVector) const;

protected:
    FileUtils() = default;

    // Queues operation on the input-output worker and hands its result to callback on the main thread.
    template <typename T, typename R, typename... Args>
    static void performOperationOffthread(T&& operation, R&& callback, Args&&... args);

    mutable std::recursive_mutex _mutex;
    ValueMap _filenameLookupDict;
    std::vector<std::string> _resolutionDirectories;
    std::vector<std::string> _searchPaths;
    std::vector<std::string> _originalSearchPaths;
    std::string _defaultResourceRootPath;
    mutable std::unordered_map<std::string, std::string> _fullPathCache;
    mutable std::unordered_map<std::string, std::string> _directoryPathCache;
    std::string _writablePath;

private:
    FileUtils(const FileUtils&) = delete;
    FileUtils& operator=(const FileUtils&) = delete;
};

} // namespace engine
