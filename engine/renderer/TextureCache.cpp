/*
 * Keeps one texture per resolved file path and fills it in three ways: addImage decodes on the
 * calling thread, addImageAsync queues a request that one loader thread decodes and a per-frame
 * collector turns into a texture and a callback, and preloadImages decodes ahead so that a later
 * addImage only builds the texture. Requests pass from the request queue, under the request mutex,
 * to the loader thread. Asynchronous ones then go on to the response queue, under the response
 * mutex, while preloads set a flag that takePreload waits on through the preload condition. The
 * texture map, pending list and preload map are touched only on the main thread, and each stored
 * texture carries one reference that the cache releases when it removes the entry.
 */
#include "engine/renderer/TextureCache.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/util/NinePatchImageParser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

namespace engine {

namespace {

// Written before loading starts; the loader thread only reads it.
std::string s_alphaFileSuffix = "@alpha";

// The attribute lets the compiler check each call's format string against its arguments.
void appendFormatted(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void appendFormatted(std::string& out, const char* format, ...)
{
    // Each call appends at most 4095 characters, because vsnprintf cuts longer output and still
    // ends the buffer with a terminator.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    out += buffer;
}

// A texture made from the image in the given format, or null.
Texture2D* newTextureFrom(Image* image, backend::PixelFormat format)
{
    // The nothrow form turns an allocation failure into a null texture rather than an exception.
    auto* texture = new (std::nothrow) Texture2D();
    if (texture == nullptr) {
        return nullptr;
    }
    // On failure the texture's only reference is dropped, so nothing is leaked.
    if (!texture->initWithImage(image, format)) {
        texture->release();
        return nullptr;
    }
    return texture;
}

} // namespace

TextureCache::TextureCache() = default;

TextureCache::~TextureCache()
{
    // The director joins the thread first; a cache dropped without it must not leave the thread running.
    waitForQuit();
    // The collector is unscheduled before the requests are freed, so the scheduler keeps no call
    // into this cache.
    unscheduleCollector();
    // Every asynchronous request stays in the pending list until it is collected, whether it is
    // still queued, decoding or waiting in the response queue, so this loop frees them all;
    // preloads live in the preload map instead.
    for (AsyncRequest* request : _pendingList) {
        delete request;
    }
    for (auto& entry : _preloads) {
        delete entry.second;
    }
    // Each entry holds the one reference taken when its texture was made.
    for (auto& entry : _textures) {
        entry.second->release();
    }
}

std::string TextureCache::getDescription() const
{
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, "<TextureCache | Number of textures = %d>", int(_textures.size()));
    return buffer;
}

void TextureCache::setAlphaFileSuffix(const std::string& suffix)
{
    s_alphaFileSuffix = suffix;
}

const std::string& TextureCache::getAlphaFileSuffix()
{
    return s_alphaFileSuffix;
}

Texture2D* TextureCache::addImage(const std::string& path)
{
    // Keys are full paths, so a relative name and its resolved form share one entry.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    const auto found = _textures.find(fullPath);
    // An entry holding null counts as absent and is rebuilt.
    if (found != _textures.end() && found->second != nullptr) {
        return found->second;
    }

    // A picture decoded ahead is used as it is; one that failed there is read again here, which reports why.
    std::unique_ptr<AsyncRequest> preloaded(takePreload(fullPath));
    Image* image = nullptr;
    // A preload that was still queued comes back undecoded with loadSuccess false, so it takes the
    // other branch and is read here.
    if (preloaded != nullptr && preloaded->loadSuccess) {
        image = &preloaded->image;
        // Retained so that the single release at the end fits both branches alike.
        image->retain();
    } else {
        image = new (std::nothrow) Image();
        if (image == nullptr) {
            return nullptr;
        }
        if (!image->initWithImageFile(fullPath)) {
            image->release();
            return nullptr;
        }
    }
    Texture2D* texture = newTextureFrom(image, Texture2D::getDefaultAlphaPixelFormat());
    if (texture == nullptr) {
        image->release();
        return nullptr;
    }
    // The texture is filed before the alpha and nine-patch steps, which only add to it.
    _textures[fullPath] = texture;

    const std::string& suffix = s_alphaFileSuffix;
    // An ETC image takes its alpha from a companion named by the path plus the suffix; for
    // example, "hero.pkm" with "@alpha" gives "hero.pkm@alpha". A missing or undecodable companion
    // leaves the texture without one.
    if (image->getFileType() == Image::Format::ETC && !suffix.empty() &&
        FileUtils::getInstance()->isFileExist(path + suffix)) {
        auto* alphaImage = new (std::nothrow) Image();
        if (alphaImage != nullptr && alphaImage->initWithImageFile(path + suffix)) {
            if (Texture2D* alphaTexture = newTextureFrom(alphaImage, Texture2D::getDefaultAlphaPixelFormat())) {
                texture->setAlphaTexture(alphaTexture);
                alphaTexture->release();
            }
        }
        if (alphaImage != nullptr) {
            alphaImage->release();
        }
    }

    applyNinePatchInsets(image, texture, path);
    image->release();
    return texture;
}

void TextureCache::preloadImages(const std::vector<std::string>& paths)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    for (const std::string& path : paths) {
        const std::string fullPath = fileUtils->fullPathForFilename(path);
        // A path is skipped when it cannot be resolved, is already preloading or cached, or does
        // not exist, so repeated calls queue each file once.
        if (fullPath.empty() || _preloads.count(fullPath) != 0 || _textures.count(fullPath) != 0 ||
            !fileUtils->isFileExist(fullPath)) {
            continue;
        }
        auto* request = new (std::nothrow) AsyncRequest();
        if (request == nullptr) {
            // When memory runs out the loop ends, and the paths not yet reached are simply not
            // preloaded.
            return;
        }
        request->fullPath = fullPath;
        request->preload = true;
        // Filed in the preload map before it is queued, so takePreload can find it at once.
        _preloads.emplace(fullPath, request);
        // The thread is started, or restarted after a quit, before the request is queued.
        startLoaderThread();
        // Only the queue push and the notify need the request mutex; the preload map is used only
        // on the main thread.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
        _sleepCondition.notify_one();
    }
}

TextureCache::AsyncRequest* TextureCache::takePreload(const std::string& fullPath)
{
    const auto found = _preloads.find(fullPath);
    if (found == _preloads.end()) {
        return nullptr;
    }
    AsyncRequest* request = found->second;
    // Erasing the entry first ensures that dropPreloadedImages, which loops until the map is
    // empty, advances on every call.
    _preloads.erase(found);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        // Holding the request mutex keeps the loader thread from popping the request between this
        // search and the erase.
        const auto queued = std::find(_requestQueue.begin(), _requestQueue.end(), request);
        if (queued != _requestQueue.end()) {
            // Not started yet: decoding here costs no more than waiting for it.
            _requestQueue.erase(queued);
            // The request is returned undecoded, with loadSuccess still false.
            return request;
        }
    }
    // Otherwise the loader thread has popped the request. The wait returns once it sets
    // preloadDone under this same mutex, or at once if it already has, so the flag and the decoded
    // image are seen together.
    std::unique_lock<std::mutex> lock(_responseMutex);
    _preloadCondition.wait(lock, [request] { return request->preloadDone; });
    return request;
}

void TextureCache::dropPreloadedImages()
{
    while (!_preloads.empty()) {
        // Each takePreload call removes its entry, so the loop ends; delete frees the request
        // together with its decoded image.
        delete takePreload(_preloads.begin()->first);
    }
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key)
{
    // Unlike the path overload, this one uses the key as given, without resolving it to a full
    // path.
    const auto found = _textures.find(key);
    if (found != _textures.end() && found->second != nullptr) {
        return found->second;
    }
    // A cached key is returned even when the image is null.
    if (image == nullptr) {
        return nullptr;
    }
    Texture2D* texture = newTextureFrom(image, Texture2D::getDefaultAlphaPixelFormat());
    if (texture == nullptr) {
        return nullptr;
    }
    // A null entry found earlier is overwritten in place, otherwise a new entry is made; the
    // iterator is still valid because nothing has been inserted since the lookup.
    if (found != _textures.end()) {
        found->second = texture;
    } else {
        _textures.emplace(key, texture);
    }
    return texture;
}

void TextureCache::applyNinePatchInsets(Image* image, Texture2D* texture, const std::string& path)
{
    // Whether cap insets apply is decided from the path alone; the parser then reads them from the
    // image.
    if (NinePatchImageParser::isNinePatchImage(path)) {
        NinePatchImageParser parser(image);
        texture->addSpriteFrameCapInset(nullptr, parser.parseCapInset());
    }
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback)
{
    addImageAsync(path, callback, path);
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback,
                                 const std::string& callbackKey)
{
    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string fullPath = fileUtils->fullPathForFilename(path);
    // A cached file is answered synchronously, inside this call, and no request is made.
    const auto found = _textures.find(fullPath);
    if (found != _textures.end() && found->second != nullptr) {
        if (callback) {
            callback(found->second);
        }
        return;
    }
    if (fullPath.empty() || !fileUtils->isFileExist(fullPath)) {
        if (callback) {
            callback(nullptr);
        }
        return;
    }

    auto* request = new (std::nothrow) AsyncRequest();
    if (request == nullptr) {
        if (callback) {
            callback(nullptr);
        }
        return;
    }
    request->fullPath = fullPath;
    request->callback = callback;
    request->callbackKey = callbackKey;
    // The pixel format is captured now, so a later change to the default does not affect this
    // request.
    request->pixelFormat = Texture2D::getDefaultAlphaPixelFormat();

    startLoaderThread();

    // The first outstanding request schedules the collector to run every frame, at interval zero.
    // The scheduler is retained so that the same one can be unscheduled later.
    if (_pendingCount == 0) {
        Scheduler* scheduler = Director::getInstance()->getScheduler();
        if (scheduler != nullptr) {
            scheduler->retain();
            _collectorScheduler = scheduler;
            scheduler->schedule(static_cast<ScheduleSelector>(&TextureCache::collectLoadedImages), this, 0.0f, false);
        }
    }
    // Counts requests until they are collected; the collector unschedules itself when the count
    // reaches zero.
    ++_pendingCount;

    // The pending list is used only on the main thread and needs no lock, while the queue push
    // does.
    _pendingList.push_back(request);
    std::lock_guard<std::mutex> lock(_requestMutex);
    _requestQueue.push_back(request);
    // Wakes the loader thread if it is sleeping on an empty queue.
    _sleepCondition.notify_one();
}

void TextureCache::startLoaderThread()
{
    // A thread that was asked to quit is started again rather than left with requests it never reads.
    if (!_loadingThread.joinable()) {
        {
            // The flag is reset under the same lock the loop reads it with, and before the thread
            // starts, so the new thread does not exit at once.
            std::lock_guard<std::mutex> lock(_requestMutex);
            _needQuit = false;
        }
        _loadingThread = std::thread(&TextureCache::loaderThreadLoop, this);
    }
}

void TextureCache::loaderThreadLoop()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(_requestMutex);
        // Quitting is checked before the queue, so requests still queued are left for the
        // destructor to free.
        if (_needQuit) {
            return;
        }
        if (_requestQueue.empty()) {
            // The predicate guards against spurious wakeups, and continue rechecks the quit flag
            // before taking any work.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
            continue;
        }
        AsyncRequest* request = _requestQueue.front();
        _requestQueue.pop_front();
        // The lock is released before decoding, so the main thread can queue more requests in the
        // meantime.
        lock.unlock();

        // The request's images belong to this thread until it is handed to the response queue.
        if (request->preload) {
            // A failed preload is left for addImage, which reads the file again when loadSuccess
            // is false.
            const Image::QuietFailures quiet;
            const bool loaded = request->image.initWithFullPath(request->fullPath);
            // The result is written under the mutex that takePreload waits with, so the waiter
            // cannot miss the wakeup. Preloads never enter the response queue, so the collector
            // never sees them.
            std::lock_guard<std::mutex> responseLock(_responseMutex);
            request->loadSuccess = loaded;
            request->preloadDone = true;
            _preloadCondition.notify_all();
            continue;
        }
        request->loadSuccess = request->image.initWithFullPath(request->fullPath);
        const std::string& suffix = s_alphaFileSuffix;
        // Here the alpha companion is named from the full path plus the suffix, and it is decoded
        // only when the main image loaded as ETC.
        if (request->loadSuccess && request->image.getFileType() == Image::Format::ETC && !suffix.empty()) {
            const std::string alphaPath = request->fullPath + suffix;
            if (FileUtils::getInstance()->isFileExist(alphaPath)) {
                request->imageAlpha.initWithFullPath(alphaPath);
            }
        }

        // Pushing under the response mutex publishes the decoded images to the collector, which
        // pops under the same mutex.
        std::lock_guard<std::mutex> responseLock(_responseMutex);
        _responseQueue.push_back(request);
    }
}

void TextureCache::collectLoadedImages(float)
{
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            // Only the pop is locked; texture creation runs outside the lock so the loader thread
            // can keep pushing results.
            std::lock_guard<std::mutex> lock(_responseMutex);
            if (_responseQueue.empty()) {
                break;
            }
            request = _responseQueue.front();
            _responseQueue.pop_front();
        }
        // The request leaves the pending list here, so drop calls made after this point no longer
        // reach it.
        const auto pending = std::find(_pendingList.begin(), _pendingList.end(), request);
        if (pending != _pendingList.end()) {
            _pendingList.erase(pending);
        }

        Texture2D* texture = nullptr;
        const auto found = _textures.find(request->fullPath);
        if (found != _textures.end() && found->second != nullptr) {
            // Another request for the same file finished first.
            texture = found->second;
        } else if (request->loadSuccess) {
            // A failed decode leaves the texture null, and the callback then receives null.
            texture = newTextureFrom(&request->image, request->pixelFormat);
            if (texture != nullptr) {
                applyNinePatchInsets(&request->image, texture, request->fullPath);
                _textures[request->fullPath] = texture;
                texture->retain();
                texture->autorelease();
                // The companion is used only if the loader thread decoded one as ETC.
                if (request->imageAlpha.getFileType() == Image::Format::ETC) {
                    if (Texture2D* alphaTexture = newTextureFrom(&request->imageAlpha, request->pixelFormat)) {
                        texture->setAlphaTexture(alphaTexture);
                        alphaTexture->release();
                    }
                }
            }
        }

        // A dropped callback is empty and is skipped, while the texture stays cached.
        if (request->callback) {
            request->callback(texture);
        }
        delete request;
        --_pendingCount;
    }
    // This is checked after the queue is drained, so requests still decoding keep the collector
    // scheduled.
    if (_pendingCount == 0) {
        unscheduleCollector();
    }
}

void TextureCache::unscheduleCollector()
{
    // The pointer is null when nothing is scheduled, so a second call, or the destructor's call
    // after the collector stopped, does nothing.
    if (_collectorScheduler != nullptr) {
        _collectorScheduler->unschedule(static_cast<ScheduleSelector>(&TextureCache::collectLoadedImages), this);
        _collectorScheduler->release();
        _collectorScheduler = nullptr;
    }
}

void TextureCache::dropAsyncCallbacks(const std::string& callbackKey)
{
    for (AsyncRequest* request : _pendingList) {
        // Every request with the key is cleared, not only the first.
        if (request->callbackKey == callbackKey) {
            request->callback = nullptr;
        }
    }
}

void TextureCache::dropAllAsyncCallbacks()
{
    for (AsyncRequest* request : _pendingList) {
        request->callback = nullptr;
    }
}

void TextureCache::waitForQuit()
{
    {
        // The flag is set and signalled under the request mutex, so the thread cannot read it as
        // false, miss the notify and then sleep.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
        _sleepCondition.notify_one();
    }
    // The thread is not joinable when none was started or it has already been joined, so repeated
    // calls return at once.
    if (_loadingThread.joinable()) {
        _loadingThread.join();
    }
}

std::unordered_map<std::string, Texture2D*>::iterator TextureCache::findEntry(const std::string& key)
{
    // A name such as "a.png" is tried first as written, then resolved to its full path, the form
    // under which addImage files textures.
    auto found = _textures.find(key);
    if (found == _textures.end()) {
        found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    }
    return found;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    // findEntry is non-const only because it returns a mutable iterator; this lookup changes
    // nothing.
    const auto found = const_cast<TextureCache*>(this)->findEntry(key);
    return found != _textures.end() ? found->second : nullptr;
}

std::string TextureCache::getTextureFilePath(Texture2D* texture) const
{
    // A linear scan over all entries, in the map's unspecified order.
    for (const auto& entry : _textures) {
        if (entry.second == texture) {
            return entry.first;
        }
    }
    return "";
}

bool TextureCache::reloadTexture(const std::string& fileName)
{
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(fileName);
    if (fullPath.empty()) {
        return false;
    }
    const auto found = _textures.find(fullPath);
    if (found == _textures.end() || found->second == nullptr) {
        return addImage(fullPath) != nullptr;
    }
    // The existing texture object is refilled in place, so pointers held elsewhere stay valid and
    // see the new pixels.
    auto* image = new (std::nothrow) Image();
    if (image == nullptr) {
        return false;
    }
    bool ok = image->initWithImageFile(fullPath);
    if (ok) {
        ok = found->second->initWithImage(image, Texture2D::getDefaultAlphaPixelFormat());
    }
    image->release();
    return ok;
}

void TextureCache::renameTexture(const std::string& fileName, const std::string& newFileName)
{
    const auto found = findEntry(fileName);
    if (found == _textures.end()) {
        return;
    }
    auto* image = new (std::nothrow) Image();
    if (image == nullptr) {
        return;
    }
    // The new file is read under the name given; only the key is resolved to a full path.
    if (image->initWithImageFile(newFileName)) {
        Texture2D* texture = found->second;
        if (texture != nullptr && texture->initWithImage(image, Texture2D::getDefaultAlphaPixelFormat())) {
            const std::string newFullPath = FileUtils::getInstance()->fullPathForFilename(newFileName);
            // The old entry is erased before the new key is looked up, so renaming to a name that
            // resolves to the same full path ends with a single entry.
            _textures.erase(found);
            const auto replaced = _textures.find(newFullPath);
            if (replaced != _textures.end() && replaced->second != nullptr && replaced->second != texture) {
                // The entry it takes over held a reference of its own.
                replaced->second->release();
            }
            _textures[newFullPath] = texture;
        }
    }
    image->release();
}

void TextureCache::removeAllTextures()
{
    for (auto& entry : _textures) {
        if (entry.second != nullptr) {
            entry.second->release();
        }
    }
    _textures.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        Texture2D* texture = it->second;
        // A reference count of one means that only the cache's own reference is left.
        if (texture != nullptr && texture->getReferenceCount() == 1) {
            texture->release();
            // erase returns the next iterator, which keeps the walk valid.
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTexture(Texture2D* texture)
{
    if (texture == nullptr) {
        return;
    }
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second == texture) {
            texture->release();
            // The walk returns at once because the erase invalidates the iterator, so only the
            // first matching entry is removed.
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    const auto found = findEntry(key);
    if (found != _textures.end()) {
        if (found->second != nullptr) {
            found->second->release();
        }
        _textures.erase(found);
    }
}

std::string TextureCache::getCachedTextureInfo() const
{
    std::string info;
    unsigned long count = 0;
    unsigned long totalBytes = 0;
    for (const auto& entry : _textures) {
        Texture2D* texture = entry.second;
        if (texture == nullptr) {
            continue;
        }
        const unsigned long bpp = texture->getBitsPerPixelForFormat();
        const unsigned long wide = unsigned(texture->getPixelsWide());
        const unsigned long high = unsigned(texture->getPixelsHigh());
        // Sizes are computed from the dimensions and format; for example, 256 x 256 at 32 bpp
        // gives 262144 bytes, listed as 256 KB.
        const unsigned long bytes = wide * high * bpp / 8;
        totalBytes += bytes;
        ++count;
        appendFormatted(info, "\"%s\" rc=%lu id=%p %lu x %lu @ %ld bpp => %lu KB\n", entry.first.c_str(),
                        static_cast<unsigned long>(texture->getReferenceCount()),
                        static_cast<void*>(texture->getBackendTexture()), wide, high, static_cast<long>(bpp),
                        bytes / 1024);
    }
    appendFormatted(info, "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n", static_cast<long>(count),
                    totalBytes / 1024, double(totalBytes) / (1024.0 * 1024.0));
    return info;
}

} // namespace engine
