// The callback forms of the file operations: each runs its synchronous form on the input-output worker and hands
// the result to the caller's callback on the main thread.
#include "engine/platform/FileUtils.h"

#include "engine/base/AsyncTaskPool.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"

#include <utility>

namespace engine {

// The operation runs with its stored arguments passed as lvalues, so a writer that takes a
// non-const reference, such as the value-map writer, compacts the task's own copy and not the
// caller's.
template <typename T, typename R, typename... Args>
void FileUtils::performOperationOffthread(T&& operation, R&& callback, Args&&... args)
{
    // An empty callback would only fail later, on the main thread; refuse it here.
    if (!callback) {
        log("FileUtils::performOperationOffthread: empty callback, the operation is not queued");
        return;
    }
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    // Without a pool the callback is never called; the log line is the caller's only signal.
    if (pool == nullptr) {
        log("FileUtils::performOperationOffthread: no task pool, the operation is not queued");
        return;
    }
    // The task owns its operation, the caller's callback and the data to write.
    auto task = [operation = std::forward<T>(operation), callback = std::forward<R>(callback),
                 ... args = std::forward<Args>(args)]() mutable {
        // input-output worker thread
        Scheduler* scheduler = getMainScheduler();
        // The operation runs even when no main scheduler exists, so a write still happens, but its
        // callback is never called.
        auto result = operation(args...);
        if (scheduler == nullptr) {
            log("FileUtils::performOperationOffthread: no main-thread scheduler, a result is dropped");
            return;
        }
        // The result is moved into the closure that runs on the main thread; the callback is
        // copied out of the worker task.
        scheduler->performFunctionInMainThread(
            [callback, result = std::move(result)]() mutable { callback(std::move(result)); });
    };
    // The work is queued under the IO task type.
    pool->enqueue(
        AsyncTaskPool::TaskType::IO, [](void*) {}, nullptr, std::move(task));
}

void FileUtils::getStringFromFile(const std::string& filename, std::function<void(std::string)> callback) const
{
    // fullPathForFilename runs on the calling thread before anything is queued, so the worker sees
    // only the resolved path. The operation reaches the instance through getInstance when it runs,
    // not through this object, so an instance swapped in by replaceInstance in the meantime serves
    // it.
    performOperationOffthread(
        [fullPath = fullPathForFilename(filename)]() { return FileUtils::getInstance()->getStringFromFile(fullPath); },
        std::move(callback));
}

void FileUtils::getDataFromFile(const std::string& filename, std::function<void(Data)> callback) const
{
    performOperationOffthread(
        [fullPath = fullPathForFilename(filename)]() { return FileUtils::getInstance()->getDataFromFile(fullPath); },
        std::move(callback));
}

void FileUtils::writeStringToFile(std::string dataStr, const std::string& fullPath,
                                  std::function<void(bool)> callback) const
{
    // The text is moved into the task, and fullPath is copied into the closure, because the
    // reference parameter may not outlive the call.
    performOperationOffthread(
        [fullPath](const std::string& text) { return FileUtils::getInstance()->writeStringToFile(text, fullPath); },
        std::move(callback), std::move(dataStr));
}

void FileUtils::writeDataToFile(Data data, const std::string& fullPath, std::function<void(bool)> callback) const
{
    performOperationOffthread(
        [fullPath](const Data& bytes) { return FileUtils::getInstance()->writeDataToFile(bytes, fullPath); },
        std::move(callback), std::move(data));
}

void FileUtils::writeValueMapToFile(ValueMap dict, const std::string& fullPath,
                                    std::function<void(bool)> callback) const
{
    // The map is moved into the task, so the compaction done by the synchronous writer changes
    // that copy only.
    performOperationOffthread(
        [fullPath](ValueMap& map) { return FileUtils::getInstance()->writeValueMapToFile(map, fullPath); },
        std::move(callback), std::move(dict));
}

void FileUtils::writeValueVectorToFile(ValueVector vecData, const std::string& fullPath,
                                       std::function<void(bool)> callback) const
{
    performOperationOffthread(
        [fullPath](ValueVector& vector) { return FileUtils::getInstance()->writeValueVectorToFile(vector, fullPath); },
        std::move(callback), std::move(vecData));
}

void FileUtils::isFileExist(const std::string& filename, std::function<void(bool)> callback) const
{
    performOperationOffthread(
        [fullPath = fullPathForFilename(filename)]() { return FileUtils::getInstance()->isFileExist(fullPath); },
        std::move(callback));
}

void FileUtils::isDirectoryExist(const std::string& dirPath, std::function<void(bool)> callback) const
{
    // The directory path is passed on as given; it is not resolved on the calling thread.
    performOperationOffthread([dirPath]() { return FileUtils::getInstance()->isDirectoryExist(dirPath); },
                              std::move(callback));
}

void FileUtils::createDirectory(const std::string& dirPath, std::function<void(bool)> callback) const
{
    performOperationOffthread([dirPath]() { return FileUtils::getInstance()->createDirectory(dirPath); },
                              std::move(callback));
}

void FileUtils::removeDirectory(const std::string& dirPath, std::function<void(bool)> callback) const
{
    performOperationOffthread([dirPath]() { return FileUtils::getInstance()->removeDirectory(dirPath); },
                              std::move(callback));
}

void FileUtils::removeFile(const std::string& filepath, std::function<void(bool)> callback) const
{
    // Unlike the synchronous form, the name goes through the search paths first.
    performOperationOffthread(
        [fullPath = fullPathForFilename(filepath)]() { return FileUtils::getInstance()->removeFile(fullPath); },
        std::move(callback));
}

void FileUtils::renameFile(const std::string& path, const std::string& oldname, const std::string& name,
                           std::function<void(bool)> callback) const
{
    // All three strings are copied into the closure, so they outlive the caller's arguments.
    performOperationOffthread(
        [path, oldname, name]() { return FileUtils::getInstance()->renameFile(path, oldname, name); },
        std::move(callback));
}

void FileUtils::renameFile(const std::string& oldfullpath, const std::string& newfullpath,
                           std::function<void(bool)> callback) const
{
    performOperationOffthread(
        [oldfullpath, newfullpath]() { return FileUtils::getInstance()->renameFile(oldfullpath, newfullpath); },
        std::move(callback));
}

void FileUtils::getFileSize(const std::string& filepath, std::function<void(int64_t)> callback) const
{
    // The file name is resolved on the calling thread before its size is taken on the worker.
    performOperationOffthread(
        [fullPath = fullPathForFilename(filepath)]() { return FileUtils::getInstance()->getFileSize(fullPath); },
        std::move(callback));
}

void FileUtils::listFilesAsync(const std::string& dirPath, std::function<void(std::vector<std::string>)> callback) const
{
    // fullPathForDirectory resolves the directory on the calling thread before the listing is
    // queued.
    performOperationOffthread(
        [fullPath = fullPathForDirectory(dirPath)]() { return FileUtils::getInstance()->listFiles(fullPath); },
        std::move(callback));
}

void FileUtils::listFilesRecursivelyAsync(const std::string& dirPath,
                                          std::function<void(std::vector<std::string>)> callback) const
{
    performOperationOffthread(
        [fullPath = fullPathForDirectory(dirPath)]() {
            // The list is built on the worker and returned by value, then moved into the callback
            // on the main thread.
            std::vector<std::string> files;
            FileUtils::getInstance()->listFilesRecursively(fullPath, &files);
            return files;
        },
        std::move(callback));
}

} // namespace engine
