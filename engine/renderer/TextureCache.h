// One texture per image file, keyed by the file's full path, loaded on the main thread or decoded on one loader
// thread whose results a per-frame collector on the main thread turns into textures.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/Types.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler;
class Texture2D;

class TextureCache : public Ref
{
public:
    // One asynchronous load: made on the main thread, decoded on the loader thread, finished by the collector.
    struct AsyncRequest
    {
        std::string fullPath;
        // Empty once dropped.
        std::function<void(Texture2D*)> callback;
        std::string callbackKey;
        Image image;
        Image imageAlpha;
        backend::PixelFormat pixelFormat = backend::PixelFormat::AUTO;
        bool loadSuccess = false;
        // Decoded ahead for addImage (preloadImages): never collected, taken by addImage or dropped.
        bool preload = false;
        // Guarded by the response mutex.
        bool preloadDone = false;
    };

    TextureCache();
    ~TextureCache() override;

    virtual std::string getDescription() const;

    // The texture of the file, decoded and cached on first use; the cache owns it (callers retain to keep it).
    // Null for a missing or undecodable file.
    Texture2D* addImage(const std::string& path);
    // The texture under the key, or else a new one made from the image and filed under the key.
    Texture2D* addImage(Image* image, const std::string& key);

    // Calls back on the main thread with the texture, or null for a file that cannot be had; at once for a cached or
    // missing file. The callback key names the request for dropAsyncCallbacks.
    void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback,
                       const std::string& callbackKey);
    // The path is the callback key.
    virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    // The loads go on and their textures are cached; only the callbacks are dropped.
    virtual void dropAsyncCallbacks(const std::string& callbackKey);
    virtual void dropAllAsyncCallbacks();

    // Decodes the files on the loader thread, so that their first addImage only makes the texture: for pictures
    // wanted soon (the first screen's, decoded while the window opens). A file that is missing or fails to decode
    // there is left to addImage, which reports and fails as without this. Main thread.
    void preloadImages(const std::vector<std::string>& paths);
    // Lets go of decoded pictures that no addImage asked for (waits for any still decoding). Main thread.
    void dropPreloadedImages();

    // Under the key, else under its full path; null when neither.
    Texture2D* getTextureForKey(const std::string& key) const;
    // The key of the first entry holding the texture; "" when none.
    std::string getTextureFilePath(Texture2D* texture) const;

    // Decodes the file again into the cached texture (or caches it when absent).
    bool reloadTexture(const std::string& fileName);
    // Re-fills the texture under the old key from the new file and files it under the new file's full path.
    void renameTexture(const std::string& fileName, const std::string& newFileName);

    void removeAllTextures();
    // Drops every texture that only the cache still holds.
    void removeUnusedTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);

    // Asks the loader thread to quit and waits for it when it exists.
    void waitForQuit();

    // One line per cached texture and a total line.
    std::string getCachedTextureInfo() const;

    // The suffix naming an ETC file's alpha companion; "@alpha" at start. Set it before loading starts.
    static void setAlphaFileSuffix(const std::string& suffix);
    static const std::string& getAlphaFileSuffix();

    // Finishes the decoded requests: textures, callbacks; unschedules itself when none is left. Main thread.
    void collectLoadedImages(float delta);

    // Requests not yet collected.
    int getPendingCount() const { return _pendingCount; }

private:
    void loaderThreadLoop();
    void startLoaderThread();
    // The preloaded request for the full path, waited for and taken out of the preloads; null when none.
    AsyncRequest* takePreload(const std::string& fullPath);
    void applyNinePatchInsets(Image* image, Texture2D* texture, const std::string& path);
    // The entry under the key, else under its full path.
    std::unordered_map<std::string, Texture2D*>::iterator findEntry(const std::string& key);
    void unscheduleCollector();

    std::thread _loadingThread;
    std::deque<AsyncRequest*> _pendingList;
    std::deque<AsyncRequest*> _requestQueue;
    std::deque<AsyncRequest*> _responseQueue;
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    // Signalled, under the response mutex, when a preload is decoded.
    std::condition_variable _preloadCondition;
    // By full path; main thread.
    std::unordered_map<std::string, AsyncRequest*> _preloads;
    // Guarded by the request mutex.
    bool _needQuit = false;
    int _pendingCount = 0;
    std::unordered_map<std::string, Texture2D*> _textures;
    // The scheduler that runs the collector, retained while the collector is scheduled.
    Scheduler* _collectorScheduler = nullptr;
};

} // namespace engine
