/*
 * Captures pixels and searches or measures node trees for callers outside the scene graph. A
 * screen capture takes three hops: captureScreen waits for the director's after-draw event, then
 * queues s_captureCommand and renders. The command hands the read-back pixels to onCaptureScreen,
 * which wraps them in an Image and queues a file save on the IO pool, whose reporting step answers
 * afterCaptured. A node capture registers one before-draw listener per node; it renders that node
 * alone into a render texture and reads it back. The base64 helpers decode text into an Image and
 * wrap it in a texture and sprite, optionally through the texture cache.
 */
#include "engine/scene/SceneUtils.h"

#include "engine/base/AsyncTaskPool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/RenderTexture.h"
#include "engine/scene/Sprite.h"
#include "engine/util/Base64.h"
#include "engine/base/Log.h"
#include "engine/util/AffineTransform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cfloat>
#include <cmath>
#include <new>
#include <unordered_map>

namespace engine::utils {

namespace {

// Process-wide capture state. The two flags are shared by the main thread, the completion thread and the
// input-output worker, hence atomic.
EventListenerCustom* s_pendingCaptureListener = nullptr;
// One command object is reused by every screen capture. Only one capture can be queued at a time,
// and s_pendingCaptureListener guards that.
CaptureScreenCallbackCommand s_captureCommand;
// Set from the moment a frame is accepted for saving until the IO task's reporting step clears it.
std::atomic<bool> s_captureInProgress{false};
// Written by the IO worker's save step and read by the reporting step of the same task.
std::atomic<bool> s_lastSaveSucceeded{false};

// A function-local static, so the map exists on first use. It maps each node with a queued capture
// to its before-draw listener, so the listener can be found and removed, and a second request for
// the same node is refused.
std::unordered_map<Node*, EventListenerCustom*>& pendingNodeCaptures()
{
    static std::unordered_map<Node*, EventListenerCustom*> captures;
    return captures;
}

// Completion thread: the answer is handed to the main thread, where afterCaptured always runs.
void answerOnMainThread(const std::function<void(bool, const std::string&)>& afterCaptured, bool ok,
                        const std::string& path)
{
    // getInstanceIfMade keeps this thread from creating a director. With no director or an empty
    // callback, the answer is dropped.
    Director* director = Director::getInstanceIfMade();
    if (!afterCaptured || director == nullptr) {
        return;
    }
    director->getScheduler()->performFunctionInMainThread([afterCaptured, ok, path] { afterCaptured(ok, path); });
}

} // namespace

void captureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename)
{
    // A listener that is still pending means a capture is already queued for the next frame. This
    // request is dropped, and its afterCaptured is never called.
    if (s_pendingCaptureListener != nullptr) {
        return;
    }
    s_captureCommand.init(FLT_MAX);
    // The lambda copies afterCaptured and filename by value, since the command outlives this call.
    s_captureCommand.func = [afterCaptured, filename](const unsigned char* pixels, int width, int height) {
        onCaptureScreen(afterCaptured, filename, pixels, width, height);
    };
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
    // The listener removes itself before doing anything else, so it fires for one frame only. The
    // capture command is then queued and rendered after that frame's draw.
    s_pendingCaptureListener = dispatcher->addCustomEventListener(Director::EVENT_AFTER_DRAW, [director](EventCustom*) {
        director->getEventDispatcher()->removeEventListener(s_pendingCaptureListener);
        s_pendingCaptureListener = nullptr;
        director->getRenderer()->addCommand(&s_captureCommand);
        director->getRenderer()->render();
    });
}

// Completion thread.
void onCaptureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename,
                     const unsigned char* pixels, int width, int height)
{
    // No pixels read back: the failure is reported with an empty path.
    if (pixels == nullptr) {
        answerOnMainThread(afterCaptured, false, "");
        return;
    }
    // exchange sets the flag and returns its old value. A true result means another save is still
    // running, so this frame is refused and reported with the requested name.
    if (s_captureInProgress.exchange(true)) {
        answerOnMainThread(afterCaptured, false, filename);
        return;
    }
    auto* image = new (std::nothrow) Image();
    if (image == nullptr) {
        answerOnMainThread(afterCaptured, false, "");
        s_captureInProgress = false;
        return;
    }
    // The byte count is computed in 64 bits: 30000 × 30000 × 4 = 3.6e9 would overflow a 32-bit
    // int.
    image->initWithRawData(pixels, int64_t(width) * height * 4, width, height, 8, false);

    FileUtils* fileUtils = FileUtils::getInstance();
    // A relative name such as shot.png becomes the writable path followed by shot.png.
    const std::string outputPath = fileUtils->isAbsolutePath(filename) ? filename
                                                                      : fileUtils->getWritablePath() + filename;
    // The last lambda saves and releases the image on the IO worker and stores the outcome. The
    // first one reports that outcome with the full path, and only then clears the in-progress
    // flag. Until then, exchange refuses any newer frame.
    AsyncTaskPool::getInstance()->enqueue(
        AsyncTaskPool::TaskType::IO,
        [afterCaptured, outputPath](void*) {
            if (afterCaptured) {
                afterCaptured(s_lastSaveSucceeded.load(), outputPath);
            }
            s_captureInProgress = false;
        },
        nullptr,
        [image, outputPath] {
            s_lastSaveSucceeded = image->saveToFile(outputPath, true);
            image->release();
        });
}

void captureNode(Node* startNode, std::function<void(Image*)> imageCallback, float scale)
{
    auto& pending = pendingNodeCaptures();
    // Null nodes, and nodes that already have a capture pending, are ignored without a callback.
    if (startNode == nullptr || pending.find(startNode) != pending.end()) {
        return;
    }
    Director* director = Director::getInstance();
    EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_BEFORE_DRAW, [startNode, imageCallback, scale, director](EventCustom*) {
            // The listener finds its own entry again by node; without one there is nothing to do.
            auto& captures = pendingNodeCaptures();
            auto found = captures.find(startNode);
            if (found == captures.end()) {
                return;
            }
            // Removing the listener and the map entry first makes the capture run once and frees
            // the node for a new request.
            director->getEventDispatcher()->removeEventListener(found->second);
            captures.erase(found);

            // The render texture matches the content size truncated to whole pixels: 100.7 × 50.2
            // gives 100 × 50.
            const Size size = startNode->getContentSize();
            director->setNextDeltaTimeZero(true);
            RenderTexture* target =
                RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                      backend::PixelFormat::RGBA8888, backend::PixelFormat::D24S8);
            if (target == nullptr) {
                log("captureNode: no render texture of %d x %d", static_cast<int>(size.width),
                    static_cast<int>(size.height));
                // On this failure, and on the one below, imageCallback is never called.
                return;
            }
            // The node is moved so that its content's bottom left lands on the texture's origin.
            // With anchor (0.5, 0.5) and size 100 × 50, it is placed at (50, 25). Its own position
            // is put back after the visit.
            const Vec2 savedPosition = startNode->getPosition();
            const Vec2 anchor = startNode->isIgnoreAnchorPointForPosition() ? Vec2(0, 0) : startNode->getAnchorPoint();
            startNode->setPosition(Vec2(size.width * anchor.x, size.height * anchor.y));
            target->begin();
            startNode->visit();
            target->end();
            startNode->setPosition(savedPosition);
            RenderTexture* result = target;
            // Scales within 1e-6 of 1 use the first texture as it is.
            if (std::fabs(scale - 1.0f) >= 1e-6f) {
                // The first texture drawn again through a sprite, scaled, into a second one of the asked size.
                Sprite* sprite = Sprite::createWithTexture(target->getTexture(), Rect(0, 0, size.width, size.height));
                // Scale 0.5 on a 200 × 100 node gives a 100 × 50 texture.
                RenderTexture* scaled = RenderTexture::create(
                    static_cast<int>(size.width * scale), static_cast<int>(size.height * scale),
                    backend::PixelFormat::RGBA8888, backend::PixelFormat::D24S8);
                if (sprite == nullptr || scaled == nullptr) {
                    log("captureNode: no render texture of %d x %d", static_cast<int>(size.width * scale),
                        static_cast<int>(size.height * scale));
                    return;
                }
                sprite->setAnchorPoint(Vec2(0, 0));
                sprite->setFlippedY(true);
                sprite->setScale(scale);
                scaled->begin();
                sprite->visit();
                scaled->end();
                result = scaled;
            }
            // Flushes the queued render-texture passes, so that newImage reads back pixels that
            // have been drawn.
            director->getRenderer()->render();
            result->newImage(imageCallback, true);
        });
    pending[startNode] = listener;
}

namespace {

// The image the base64 text holds, or null (the text is no base64 or its bytes no image).
Image* imageFromBase64(const char* base64String)
{
    if (base64String == nullptr) {
        return nullptr;
    }
    unsigned char* decoded = nullptr;
    const size_t length = std::strlen(base64String);
    // base64Decode takes an unsigned int length, so longer text is refused rather than cut short.
    if (length > 0xFFFFFFFFu) {
        return nullptr;
    }
    const int decodedLength =
        base64Decode(reinterpret_cast<const unsigned char*>(base64String), static_cast<unsigned int>(length), &decoded);
    auto* image = new (std::nothrow) Image();
    // The image is made only when the decoder produced bytes. The decoded buffer is freed in every
    // case, once the image has read it.
    const bool made = image != nullptr && decoded != nullptr && decodedLength > 0 &&
                      image->initWithImageData(decoded, decodedLength);
    std::free(decoded);
    if (!made) {
        if (image != nullptr) {
            image->release();
        }
        return nullptr;
    }
    return image;
}

} // namespace

Sprite* createSpriteFromBase64Cached(const char* base64String, const char* key)
{
    // A cache hit returns a sprite over the stored texture without decoding, whatever the text now
    // holds.
    TextureCache* cache = Director::getInstance()->getTextureCache();
    // A null key is looked up and stored as an empty string key.
    const std::string cacheKey = key != nullptr ? key : "";
    if (Texture2D* texture = cache->getTextureForKey(cacheKey)) {
        return Sprite::createWithTexture(texture);
    }
    Image* image = imageFromBase64(base64String);
    if (image == nullptr) {
        return nullptr;
    }
    // The cache keeps its own hold on the texture, so the image reference is dropped at once.
    Texture2D* texture = cache->addImage(image, cacheKey);
    image->release();
    return texture != nullptr ? Sprite::createWithTexture(texture) : nullptr;
}

Sprite* createSpriteFromBase64(const char* base64String)
{
    Image* image = imageFromBase64(base64String);
    if (image == nullptr) {
        return nullptr;
    }
    // This texture is not cached. Sprite::setTexture retains it, so the release below drops only
    // the reference made here.
    auto* texture = new (std::nothrow) Texture2D();
    const bool made = texture != nullptr && texture->initWithImage(image);
    image->release();
    if (!made) {
        if (texture != nullptr) {
            texture->release();
        }
        return nullptr;
    }
    texture->setAliasTexParameters();
    Sprite* sprite = Sprite::createWithTexture(texture);
    texture->release();
    return sprite;
}

std::vector<Node*> findChildren(const Node& node, const std::string& name)
{
    std::vector<Node*> found;
    // Returning false from the callback keeps the enumeration going, so every match is collected.
    node.enumerateChildren(name, [&found](Node* child) {
        found.push_back(child);
        return false;
    });
    return found;
}

Node* findChild(Node* levelRoot, const std::string& name)
{
    // An empty name finds nothing.
    if (levelRoot == nullptr || name.empty()) {
        return nullptr;
    }
    // Direct children are checked before any deeper level. Below them, the search is depth first:
    // a match two levels under the first child wins over one two levels under the second.
    if (Node* direct = levelRoot->getChildByName(name)) {
        return direct;
    }
    for (Node* child : levelRoot->getChildren()) {
        if (Node* below = findChild(child, name)) {
            return below;
        }
    }
    return nullptr;
}

Node* findChild(Node* levelRoot, int tag)
{
    // Tag -1 is refused and finds nothing.
    if (levelRoot == nullptr || tag == -1) {
        return nullptr;
    }
    if (Node* direct = levelRoot->getChildByTag(tag)) {
        return direct;
    }
    for (Node* child : levelRoot->getChildren()) {
        if (Node* below = findChild(child, tag)) {
            return below;
        }
    }
    return nullptr;
}

Rect getCascadeBoundingBox(Node* node)
{
    Rect box;
    bool merged = false;
    // Children are merged before the node's own box, and each child's box is itself the cascade of
    // its subtree.
    for (Node* child : node->getChildren()) {
        // An invisible child hides its whole subtree from the box.
        if (!child->isVisible()) {
            continue;
        }
        const Rect childBox = getCascadeBoundingBox(child);
        // Boxes without area are skipped, so an empty subtree does not pull the union toward the
        // origin.
        if (childBox.size.width <= 0 || childBox.size.height <= 0) {
            continue;
        }
        if (!merged) {
            box = childBox;
            merged = true;
        } else {
            box.merge(childBox);
        }
    }
    // The node's own content rect is taken to world space. A 10 × 10 node scaled by 2, with anchor
    // at zero, at (5, 5) under an untransformed parent gives (5, 5, 20, 20).
    const Size size = node->getContentSize();
    if (size.width > 0 && size.height > 0) {
        const Rect own = RectApplyAffineTransform(Rect(0, 0, size.width, size.height),
                                                  node->getNodeToWorldAffineTransform());
        if (!merged) {
            box = own;
        } else {
            box.merge(own);
        }
    }
    return box;
}

} // namespace engine::utils
