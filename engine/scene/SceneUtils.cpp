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
#include "engine/scene/RenderTexture.h"
#include "engine/base/Log.h"
#include "engine/util/AffineTransform.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <new>
#include <unordered_map>

namespace engine::utils {

namespace {

// Process-wide capture state. The two flags are shared by the main thread, the completion thread and the
// input-output worker, hence atomic.
EventListenerCustom* s_pendingCaptureListener = nullptr;
CaptureScreenCallbackCommand s_captureCommand;
std::atomic<bool> s_captureInProgress{false};
std::atomic<bool> s_lastSaveSucceeded{false};

std::unordered_map<Node*, EventListenerCustom*>& pendingNodeCaptures()
{
    static std::unordered_map<Node*, EventListenerCustom*> captures;
    return captures;
}

// Completion thread: the answer is handed to the main thread, where afterCaptured always runs.
void answerOnMainThread(const std::function<void(bool, const std::string&)>& afterCaptured, bool ok,
                        const std::string& path)
{
    Director* director = Director::getInstanceIfMade();
    if (!afterCaptured || director == nullptr) {
        return;
    }
    director->getScheduler()->performFunctionInMainThread([afterCaptured, ok, path] { afterCaptured(ok, path); });
}

} // namespace

void captureScreen(const std::function<void(bool, const std::string&)>& afterCaptured, const std::string& filename)
{
    if (s_pendingCaptureListener != nullptr) {
        return;
    }
    s_captureCommand.init(FLT_MAX);
    s_captureCommand.func = [afterCaptured, filename](const unsigned char* pixels, int width, int height) {
        onCaptureScreen(afterCaptured, filename, pixels, width, height);
    };
    Director* director = Director::getInstance();
    EventDispatcher* dispatcher = director->getEventDispatcher();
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
    if (pixels == nullptr) {
        answerOnMainThread(afterCaptured, false, "");
        return;
    }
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
    image->initWithRawData(pixels, int64_t(width) * height * 4, width, height, 8, false);

    FileUtils* fileUtils = FileUtils::getInstance();
    const std::string outputPath = fileUtils->isAbsolutePath(filename) ? filename
                                                                      : fileUtils->getWritablePath() + filename;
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
    if (startNode == nullptr || pending.find(startNode) != pending.end()) {
        return;
    }
    Director* director = Director::getInstance();
    EventListenerCustom* listener = director->getEventDispatcher()->addCustomEventListener(
        Director::EVENT_BEFORE_DRAW, [startNode, imageCallback, scale, director](EventCustom*) {
            auto& captures = pendingNodeCaptures();
            auto found = captures.find(startNode);
            if (found == captures.end()) {
                return;
            }
            director->getEventDispatcher()->removeEventListener(found->second);
            captures.erase(found);

            const Size size = startNode->getContentSize();
            director->setNextDeltaTimeZero(true);
            RenderTexture* target =
                RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                      backend::PixelFormat::RGBA8888, backend::PixelFormat::D24S8);
            if (target == nullptr) {
                log("captureNode: no render texture of %d x %d", static_cast<int>(size.width),
                    static_cast<int>(size.height));
                return;
            }
            const Vec2 savedPosition = startNode->getPosition();
            const Vec2 anchor = startNode->isIgnoreAnchorPointForPosition() ? Vec2(0, 0) : startNode->getAnchorPoint();
            startNode->setPosition(Vec2(size.width * anchor.x, size.height * anchor.y));
            target->begin();
            startNode->visit();
            target->end();
            startNode->setPosition(savedPosition);
            if (std::fabs(scale - 1.0f) >= 1e-6f) {
                // Scaling goes through a sprite over the first texture; until sprites exist the capture stays at
                // its own size.
                log("captureNode: scale %g is not applied, the image keeps the node's size", static_cast<double>(scale));
            }
            director->getRenderer()->render();
            target->newImage(imageCallback, true);
        });
    pending[startNode] = listener;
}

std::vector<Node*> findChildren(const Node& node, const std::string& name)
{
    std::vector<Node*> found;
    node.enumerateChildren(name, [&found](Node* child) {
        found.push_back(child);
        return false;
    });
    return found;
}

Node* findChild(Node* levelRoot, const std::string& name)
{
    if (levelRoot == nullptr || name.empty()) {
        return nullptr;
    }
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
    for (Node* child : node->getChildren()) {
        if (!child->isVisible()) {
            continue;
        }
        const Rect childBox = getCascadeBoundingBox(child);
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
