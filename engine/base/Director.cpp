/*
 * Runs the engine's frames through one lazily created Director that owns the scheduler, action
 * manager, event dispatcher, renderer, texture cache and console. Each mainLoop pass first applies
 * the console's director requests, then either destroys the director, restarts it, or draws one
 * frame. Scene changes made by push, replace and pop only set _nextScene, and drawScene switches
 * to it between the update and the draw. Ending and restarting are likewise only flagged and
 * carried out on the next pass. The director also keeps the three matrix stacks, sets the 2D or 3D
 * projection from the window size, and draws the statistics labels.
 */
#include "engine/base/Director.h"

#include "engine/actions/ActionManager.h"
#include "engine/actions/TransitionScene.h"
#include "engine/base/AsyncTaskPool.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Configuration.h"
#include "engine/base/Console.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/FPSImage.h"
#include "engine/base/Log.h"
#include "engine/base/NeighbourServices.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptSupport.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/text/LabelAtlas.h"
#include "engine/util/ObjectFactory.h"
#include "engine/util/UserDefault.h"
#include "engine/util/Value.h"
#include "engine/util/Vec3.h"
#include "engine/util/Vec4.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace engine {

namespace {

// Created by getInstance on first use and set back to null by the destructor.
Director* s_sharedDirector = nullptr;

constexpr size_t kSceneStackReserve = 15;
constexpr float kClearGlobalOrder = -10000.0f;
// 0.25 seconds per frame, which is the 4 FPS the console's pause help mentions.
constexpr float kPausedAnimationInterval = 0.25f;
// At this distance a 60-degree field of view covers the window height: h / (2 × tan 30°).
constexpr float kZEyeDivisor = 1.1547005f;
constexpr float kFieldOfView = 60.0f;
constexpr float kNearPlane3D = 10.0f;
// Used as −1024 and 1024 for the near and far planes of the 2D orthographic projection.
constexpr float kDepth2D = 1024.0f;
// The FPS label is refreshed once more than 0.5 seconds of frame time has accumulated.
constexpr float kFPSLabelInterval = 0.5f;
constexpr const char* kFPSImageKey = "/engine_fps_images";
// The size of one character cell of the statistics image, passed to each LabelAtlas with '.' as
// its first character.
constexpr int kFPSCellWidth = 12;
constexpr int kFPSCellHeight = 32;
constexpr char kFPSFirstCharacter = '.';
// Divided by the content scale factor and truncated: a factor of 2 gives 11 points, a factor of 3
// gives 7.
constexpr float kStatsLineSpacing = 22.0f;

// Returns null if allocation fails, in which case no user data is set.
EventCustom* makeEvent(const char* name, void* userData)
{
    auto* event = new (std::nothrow) EventCustom(name);
    if (event != nullptr) {
        event->setUserData(userData);
    }
    return event;
}

// Releases the object and nulls the pointer. A null pointer is left alone, so calling this twice
// releases only once.
template <class T> void releaseAndClear(T*& object)
{
    if (object != nullptr) {
        object->release();
        object = nullptr;
    }
}

void purgeFileCaches()
{
    if (FileUtils* fileUtils = FileUtils::getInstance()) {
        fileUtils->purgeCachedEntries();
    }
}

// Clears the current autorelease pool, releasing what was autoreleased during the pass.
void drainCurrentPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace

// Never creates a director. Returns null before the first getInstance call and after the
// destructor has run.
Director* Director::getInstanceIfMade()
{
    return s_sharedDirector;
}

// Creates and initialises the director on first call. If allocation fails it returns null, and the
// next call tries again. The result of init is not checked.
Director* Director::getInstance()
{
    if (s_sharedDirector == nullptr) {
        s_sharedDirector = new (std::nothrow) Director();
        if (s_sharedDirector != nullptr) {
            s_sharedDirector->init();
        }
    }
    return s_sharedDirector;
}

// Reads its settings from Configuration, with defaults for missing keys. A projection or
// pixel-format string that matches none of the listed names leaves the current value unchanged.
// Returns true whether or not the component allocations succeeded.
bool Director::init()
{
    // The neighbour services exist from the director's start on.
    NeighbourServices::getInstance();

    Configuration* configuration = Configuration::getInstance();
    // Example: engine.fps 60 gives 1/60 ≈ 0.0167 seconds per frame; 30 gives about 0.0333.
    _animationInterval = static_cast<float>(1.0 / configuration->getValue("engine.fps", Value(60)).asDouble());
    _oldAnimationInterval = _animationInterval;
    _displayStats = configuration->getValue("engine.display_fps", Value(false)).asBool();
    const std::string projection = configuration->getValue("engine.gl.projection", Value("3d")).asString();
    if (projection == "3d") {
        _projection = Projection::_3D;
    } else if (projection == "2d") {
        _projection = Projection::_2D;
    } else if (projection == "custom") {
        _projection = Projection::CUSTOM;
    }
    const std::string pixelFormat =
        configuration->getValue("engine.texture.pixel_format_for_png", Value("rgba8888")).asString();
    if (pixelFormat == "rgba8888") {
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA8888);
    } else if (pixelFormat == "rgba4444") {
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA4444);
    } else if (pixelFormat == "rgba5551") {
        Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGB5A1);
    }
    Image::setPVRImagesHavePremultipliedAlpha(
        configuration->getValue("engine.texture.pvrv2_has_alpha_premultiplied", Value(false)).asBool());

    _scenesStack.reserve(kSceneStackReserve);
    _lastUpdate = std::chrono::steady_clock::now();

    _console = new (std::nothrow) Console();
    // Log lines go to this console until the destructor sets it back to null, before releasing the
    // console.
    setLogConsole(_console);
    _scheduler = new (std::nothrow) Scheduler();
    // Other threads post their work to the scheduler that runs the frames.
    setMainScheduler(_scheduler);
    _actionManager = new (std::nothrow) ActionManager();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);

    _eventDispatcher = new (std::nothrow) EventDispatcher();

    // Each event carries this director as user data, except the reset event, which carries null.
    _eventBeforeSetNextScene = makeEvent(EVENT_BEFORE_SET_NEXT_SCENE, this);
    _eventAfterSetNextScene = makeEvent(EVENT_AFTER_SET_NEXT_SCENE, this);
    _eventAfterDraw = makeEvent(EVENT_AFTER_DRAW, this);
    _eventBeforeDraw = makeEvent(EVENT_BEFORE_DRAW, this);
    _eventAfterVisit = makeEvent(EVENT_AFTER_VISIT, this);
    _eventBeforeUpdate = makeEvent(EVENT_BEFORE_UPDATE, this);
    _eventAfterUpdate = makeEvent(EVENT_AFTER_UPDATE, this);
    _eventProjectionChanged = makeEvent(EVENT_PROJECTION_CHANGED, this);
    _eventResetDirector = makeEvent(EVENT_RESET, nullptr);

    _textureCache = new (std::nothrow) TextureCache();
    // Leaves each stack with a single identity matrix, so back() is valid from the start.
    initMatrixStack();
    _renderer = new (std::nothrow) Renderer();
    return true;
}

// Setting the same view again does nothing. Otherwise the new view is retained before the old one
// is dropped, and the window size in points is taken from the new view's design resolution. The
// renderer is initialised and the dispatcher enabled even when the view is null.
void Director::setOpenGLView(GLView* view)
{
    if (view == _openGLView) {
        return;
    }
    Configuration::getInstance()->gatherGPUInfo();
    if (_openGLView != nullptr) {
        _openGLView->release();
    }
    _openGLView = view;
    if (_openGLView != nullptr) {
        _openGLView->retain();
        _winSizeInPoints = _openGLView->getDesignResolutionSize();
    }
    _statsLabelsNeedRebuilding = true;
    if (_openGLView != nullptr) {
        resetRenderDefaults();
    }
    _renderer->init();
    _eventDispatcher->setEnabled(true);
}

// The new scheduler is retained before the old one is released, and posted work is redirected to
// it before the old one can go away.
void Director::setScheduler(Scheduler* scheduler)
{
    if (scheduler == _scheduler) {
        return;
    }
    if (scheduler != nullptr) {
        scheduler->retain();
    }
    // The frames now run on the new scheduler, so posted work must go there too.
    setMainScheduler(scheduler);
    if (_scheduler != nullptr) {
        _scheduler->release();
    }
    _scheduler = scheduler;
}

// Retains the new manager before releasing the old one; setting the same manager again returns
// early.
void Director::setActionManager(ActionManager* actionManager)
{
    if (actionManager == _actionManager) {
        return;
    }
    if (actionManager != nullptr) {
        actionManager->retain();
    }
    if (_actionManager != nullptr) {
        _actionManager->release();
    }
    _actionManager = actionManager;
}

void Director::setEventDispatcher(EventDispatcher* dispatcher)
{
    if (dispatcher == _eventDispatcher) {
        return;
    }
    if (dispatcher != nullptr) {
        dispatcher->retain();
    }
    if (_eventDispatcher != nullptr) {
        _eventDispatcher->release();
    }
    _eventDispatcher = dispatcher;
}

// The old node is taken through exit and cleanup before it is released; the new node is entered
// only after that.
void Director::setNotificationNode(Node* node)
{
    // Held before the old node is let go, so that setting the same node again cannot free it on the way.
    if (node != nullptr) {
        node->retain();
    }
    if (_notificationNode != nullptr) {
        _notificationNode->onExitTransitionDidStart();
        _notificationNode->onExit();
        _notificationNode->cleanup();
        _notificationNode->release();
    }
    _notificationNode = node;
    if (_notificationNode != nullptr) {
        _notificationNode->onEnter();
        _notificationNode->onEnterTransitionDidFinish();
    }
}

void Director::mainLoop()
{
    // The console's resume, start and end requests have to reach a paused or stopped director too, so they are
    // taken here rather than through the scheduler.
    if (_console != nullptr) {
        _console->applyDirectorRequests();
    }
    // Purging wins over restarting in the same pass. While animation is stopped, the pass neither
    // draws nor drains the autorelease pool.
    if (_purgeDirectorInNextLoop) {
        _purgeDirectorInNextLoop = false;
        // Destroys this director.
        purgeDirector();
    } else if (_restartDirectorInNextLoop) {
        _restartDirectorInNextLoop = false;
        restartDirector();
    } else if (!_invalid) {
        drawScene();
        drainCurrentPool();
    }
}

// Once this flag is set, calculateDeltaTime keeps the given delta instead of measuring the clock.
void Director::mainLoop(float deltaTime)
{
    _deltaTime = deltaTime;
    _deltaTimePassedByCaller = true;
    mainLoop();
}

void Director::startAnimation()
{
    startAnimation(SetIntervalReason::BY_ENGINE);
}

// The reason is not used here. The current thread is recorded as the engine thread, and the
// current interval is passed to NeighbourServices.
void Director::startAnimation(SetIntervalReason)
{
    _lastUpdate = std::chrono::steady_clock::now();
    _invalid = false;
    _engineThreadId = std::this_thread::get_id();
    NeighbourServices::getInstance()->setApplicationAnimationInterval(_animationInterval);
    // The time spent stopped is not a frame's worth of progress.
    setNextDeltaTimeZero(true);
}

void Director::stopAnimation()
{
    // Only marks the director invalid; mainLoop then stops drawing until startAnimation clears the
    // mark.
    _invalid = true;
}

void Director::setAnimationInterval(float interval)
{
    setAnimationInterval(interval, SetIntervalReason::BY_APPLICATION);
}

// The new interval takes effect at once by restarting the animation, but only while it runs. When
// stopped, the value is stored and used at the next start.
void Director::setAnimationInterval(float interval, SetIntervalReason reason)
{
    _animationInterval = interval;
    if (!_invalid) {
        stopAnimation();
        startAnimation(reason);
    }
}

void Director::pause()
{
    // A second pause returns early, so the saved interval is not overwritten with the 0.25-second
    // pause interval.
    if (_paused) {
        return;
    }
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval, SetIntervalReason::BY_DIRECTOR_PAUSE);
    _paused = true;
}

void Director::resume()
{
    if (!_paused) {
        return;
    }
    setAnimationInterval(_oldAnimationInterval, SetIntervalReason::BY_ENGINE);
    _paused = false;
    // Both the stored delta and the next measured one are zeroed, so the time spent paused is not
    // fed to the scheduler.
    _deltaTime = 0.0f;
    setNextDeltaTimeZero(true);
}

void Director::runWithScene(Scene* scene)
{
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene)
{
    // A pushed scene does not clean up the one it covers, which stays on the stack to be popped
    // back to.
    _sendCleanupToScene = false;
    _scenesStack.pushBack(scene);
    _nextScene = scene;
}

// With no running scene this behaves like runWithScene. Otherwise the top of the stack is
// replaced. A pending next scene that has not started running yet is exited if needed and cleaned
// up. Replacing with the pending scene itself does nothing.
void Director::replaceScene(Scene* scene)
{
    if (_runningScene == nullptr) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) {
        return;
    }
    if (_nextScene != nullptr) {
        if (_nextScene->isRunning()) {
            _nextScene->onExit();
        }
        _nextScene->cleanup();
        _nextScene = nullptr;
    }
    _sendCleanupToScene = true;
    _scenesStack.replace(_scenesStack.size() - 1, scene);
    _nextScene = scene;
}

void Director::popScene()
{
    _scenesStack.popBack();
    // Popping the last scene ends the director on the next pass.
    if (_scenesStack.empty()) {
        // The popped scene may be gone; nothing must switch to it before the purge.
        _nextScene = nullptr;
        end();
    } else {
        _sendCleanupToScene = true;
        _nextScene = _scenesStack.back();
    }
}

// Level 0 ends the director, and levels outside the stack are ignored. A running scene on top is
// popped without onExit, because setNextScene exits and cleans it later. Example: four scenes with
// the running one on top, level 1: the top is popped, two more are exited, cleaned and popped, and
// the root becomes next.
void Director::popToSceneStackLevel(int level)
{
    if (level == 0) {
        end();
        return;
    }
    int depth = static_cast<int>(_scenesStack.size());
    if (level < 0 || level >= depth) {
        return;
    }
    if (_scenesStack.back() == _runningScene) {
        _scenesStack.popBack();
        --depth;
    }
    while (depth > level) {
        Scene* current = _scenesStack.back();
        if (current->isRunning()) {
            current->onExit();
        }
        current->cleanup();
        _scenesStack.popBack();
        --depth;
    }
    _nextScene = _scenesStack.back();
    _sendCleanupToScene = true;
}

void Director::popToRootScene()
{
    popToSceneStackLevel(1);
}

void Director::end()
{
    _purgeDirectorInNextLoop = true;
}

void Director::restart()
{
    _restartDirectorInNextLoop = true;
}

// Sprite frames and unused textures are purged only when a view exists; font and file caches are
// purged always.
void Director::purgeCachedData()
{
    NeighbourServices* services = NeighbourServices::getInstance();
    services->purgeFontFNTCache();
    services->purgeFontAtlasCache();
    if (_openGLView != nullptr) {
        services->removeUnusedSpriteFrames();
        _textureCache->removeUnusedTextures();
        log("%s\n", _textureCache->getCachedTextureInfo().c_str());
    }
    purgeFileCaches();
}

void Director::drawScene()
{
    _renderer->beginFrame();
    calculateDeltaTime();
    if (_openGLView != nullptr) {
        _openGLView->pollEvents();
    }
    // While paused, update and its events are skipped, but the frame is still cleared, drawn and
    // swapped.
    if (!_paused) {
        _eventDispatcher->dispatchEvent(_eventBeforeUpdate);
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }
    _renderer->clear(ClearFlag::ALL, _clearColor, 1.0f, 0, kClearGlobalOrder);
    _eventDispatcher->dispatchEvent(_eventBeforeDraw);
    // Switching here, after the update, lets a scene change requested during this frame's update
    // show in this same frame.
    if (_nextScene != nullptr) {
        setNextScene();
    }
    // The push is paired with the pop below, so matrix changes made while drawing do not carry
    // over to the next frame.
    pushMatrix(MatrixStackType::MODELVIEW);
    if (_runningScene != nullptr) {
        _runningScene->stepPhysicsAndNavigation(_deltaTime);
        _renderer->clearDrawStats();
        if (_openGLView != nullptr) {
            _openGLView->renderScene(_runningScene, _renderer);
        }
        _eventDispatcher->dispatchEvent(_eventAfterVisit);
    }
    if (_notificationNode != nullptr) {
        _notificationNode->visit(_renderer, Mat4::IDENTITY, 0);
    }
    updateFrameRate();
    if (_displayStats) {
        showStats();
    }
    _renderer->render();
    _eventDispatcher->dispatchEvent(_eventAfterDraw);
    popMatrix(MatrixStackType::MODELVIEW);
    ++_totalFrames;
    if (_openGLView != nullptr) {
        _openGLView->swapBuffers();
    }
    _renderer->endFrame();
    if (_displayStats) {
        calculateMPF();
    }
}

// Elapsed nanoseconds are truncated to whole microseconds before being turned into seconds.
// Example: 16,666,700 ns gives 16666 µs, which is 0.016666 s. A negative delta is raised to 0.
void Director::calculateDeltaTime()
{
    const auto now = std::chrono::steady_clock::now();
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
        _lastUpdate = now;
        return;
    }
    if (!_deltaTimePassedByCaller) {
        const long long microseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - _lastUpdate).count() / 1000;
        _deltaTime = static_cast<float>(microseconds) / 1000000.0f;
        _lastUpdate = now;
    }
    _deltaTime = std::max(0.0f, _deltaTime);
}

void Director::setNextScene()
{
    // The old running scene is released after any exit, and the new one is retained as it becomes
    // running. The two events bracket the switch.
    _eventDispatcher->dispatchEvent(_eventBeforeSetNextScene);

    const bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    const bool nextIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;
    // A transition takes the outgoing scene over and ends it itself.
    if (!nextIsTransition && _runningScene != nullptr) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        if (_sendCleanupToScene) {
            _runningScene->cleanup();
        }
    }
    if (_runningScene != nullptr) {
        _runningScene->release();
    }
    _runningScene = _nextScene;
    _runningScene->retain();
    _nextScene = nullptr;
    // A finishing transition has entered the incoming scene already.
    if (!runningIsTransition) {
        _runningScene->onEnter();
        _runningScene->onEnterTransitionDidFinish();
    }

    _eventDispatcher->dispatchEvent(_eventAfterSetNextScene);
}

void Director::reset()
{
    if (_runningScene != nullptr) {
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
    }
    _runningScene = nullptr;
    _nextScene = nullptr;

    if (_eventDispatcher != nullptr) {
        // The reset event is dispatched before all listeners are removed, so current listeners
        // still receive it.
        _eventDispatcher->dispatchEvent(_eventResetDirector);
    }
    _scheduler->unscheduleAll();
    if (_eventDispatcher != nullptr) {
        _eventDispatcher->removeAllEventListeners();
    }

    if (_notificationNode != nullptr) {
        _notificationNode->onExit();
        _notificationNode->cleanup();
        _notificationNode->release();
    }
    _notificationNode = nullptr;

    _scenesStack.clear();
    stopAnimation();
    releaseStatsLabels();
    // Without labels the statistics would stay dark after a restart.
    _statsLabelsNeedRebuilding = true;

    NeighbourServices* services = NeighbourServices::getInstance();
    services->purgeFontFNTCache();
    services->purgeFontAtlasCache();
    services->shutdownFreeType();
    services->destroyAnimationCache();
    services->destroySpriteFrameCache();
    // The loader thread reads files: it ends before the file utilities do.
    if (_textureCache != nullptr) {
        _textureCache->waitForQuit();
    }
    FileUtils::destroyInstance();
    // Its workers post their completions to the scheduler, which must outlive them.
    AsyncTaskPool::destroyInstance();
    backend::ProgramCache::destroyInstance();
    UserDefault::destroyInstance();

    initMatrixStack();

    // The texture cache is released and left null; restartDirector creates a new one.
    if (_textureCache != nullptr) {
        releaseAndClear(_textureCache);
    }
}

// The final release destroys this director, so nothing may touch its members after this call.
void Director::purgeDirector()
{
    reset();
    if (_openGLView != nullptr) {
        // Ending the view releases the director's reference to it.
        _openGLView->end();
        _openGLView = nullptr;
    }
    release();
}

// reset unscheduled everything, so the action manager is scheduled again. The pool is drained
// before animation restarts, and a registered script engine receives a RESTART event.
void Director::restartDirector()
{
    reset();
    _textureCache = new (std::nothrow) TextureCache();
    _scheduler->scheduleUpdate(_actionManager, Scheduler::PRIORITY_SYSTEM, false);
    drainCurrentPool();
    startAnimation();
    if (ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine()) {
        ScriptEvent event{ScriptEventType::RESTART, nullptr};
        engine->sendEvent(&event);
    }
}

void Director::releaseStatsLabels()
{
    releaseAndClear(_FPSLabel);
    releaseAndClear(_drawnBatchesLabel);
    releaseAndClear(_drawnVerticesLabel);
}

// Clearing s_sharedDirector lets a later getInstance create a fresh director.
Director::~Director()
{
    releaseAndClear(_FPSLabel);
    releaseAndClear(_drawnVerticesLabel);
    releaseAndClear(_drawnBatchesLabel);
    releaseAndClear(_runningScene);
    releaseAndClear(_notificationNode);
    releaseAndClear(_scheduler);
    // Records hold their nodes and nodes hold the manager: emptying it lets both go.
    if (_actionManager != nullptr) {
        _actionManager->removeAllActions();
    }
    releaseAndClear(_actionManager);

    releaseAndClear(_eventBeforeSetNextScene);
    releaseAndClear(_eventAfterSetNextScene);
    releaseAndClear(_eventBeforeUpdate);
    releaseAndClear(_eventAfterUpdate);
    releaseAndClear(_eventAfterDraw);
    releaseAndClear(_eventBeforeDraw);
    releaseAndClear(_eventAfterVisit);
    releaseAndClear(_eventProjectionChanged);
    releaseAndClear(_eventResetDirector);

    delete _renderer;
    _renderer = nullptr;
    // No log line may reach the console once it is gone.
    setLogConsole(nullptr);
    releaseAndClear(_console);
    releaseAndClear(_eventDispatcher);

    Configuration::destroyInstance();
    ObjectFactory::destroyInstance();
    s_sharedDirector = nullptr;
    ScriptEngineManager::destroyInstance();
}

// Returns null for any value other than the three stack types; every caller below checks for it.
std::vector<Mat4>* Director::matrixStack(MatrixStackType type)
{
    switch (type) {
    case MatrixStackType::MODELVIEW:
        return &_modelViewMatrixStack;
    case MatrixStackType::PROJECTION:
        return &_projectionMatrixStack;
    case MatrixStackType::TEXTURE:
        return &_textureMatrixStack;
    }
    return nullptr;
}

void Director::pushMatrix(MatrixStackType type)
{
    if (std::vector<Mat4>* stack = matrixStack(type)) {
        // Duplicates the top, so later changes affect the copy until the matching pop.
        stack->push_back(stack->back());
    }
}

void Director::popMatrix(MatrixStackType type)
{
    std::vector<Mat4>* stack = matrixStack(type);
    if (stack == nullptr) {
        return;
    }
    // Every reader relies on a top, so an unpaired pop must not take the last matrix.
    if (stack->size() <= 1) {
        log("Director::popMatrix: matrix stack %d keeps its last matrix", static_cast<int>(type));
        return;
    }
    stack->pop_back();
}

void Director::loadIdentityMatrix(MatrixStackType type)
{
    if (std::vector<Mat4>* stack = matrixStack(type)) {
        stack->back() = Mat4::IDENTITY;
    }
}

void Director::loadMatrix(MatrixStackType type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = matrixStack(type)) {
        stack->back() = mat;
    }
}

void Director::multiplyMatrix(MatrixStackType type, const Mat4& mat)
{
    if (std::vector<Mat4>* stack = matrixStack(type)) {
        // Replaces the top with top × mat in place.
        Mat4::multiply(stack->back(), mat, &stack->back());
    }
}

const Mat4& Director::getMatrix(MatrixStackType type) const
{
    switch (type) {
    case MatrixStackType::PROJECTION:
        return _projectionMatrixStack.back();
    case MatrixStackType::TEXTURE:
        return _textureMatrixStack.back();
    // Any value other than projection or texture falls back to the model-view stack.
    default:
        return _modelViewMatrixStack.back();
    }
}

void Director::initMatrixStack()
{
    _modelViewMatrixStack.clear();
    _projectionMatrixStack.clear();
    _textureMatrixStack.clear();
    _modelViewMatrixStack.push_back(Mat4::IDENTITY);
    _projectionMatrixStack.push_back(Mat4::IDENTITY);
    _textureMatrixStack.push_back(Mat4::IDENTITY);
}

// With a zero width or height nothing changes: the viewport, the matrices, the stored projection
// and the event are all skipped.
void Director::setProjection(Projection projection)
{
    const Size size = _winSizeInPoints;
    if (size.width == 0.0f || size.height == 0.0f) {
        return;
    }
    setViewport();

    switch (projection) {
    case Projection::_2D: {
        Mat4 orthographic;
        // Maps x from 0 to the width and y from 0 to the height, with the origin at the bottom
        // left.
        Mat4::createOrthographicOffCenter(0.0f, size.width, 0.0f, size.height, -kDepth2D, kDepth2D, &orthographic);
        loadMatrix(MatrixStackType::PROJECTION, orthographic);
        loadIdentityMatrix(MatrixStackType::MODELVIEW);
        break;
    }
    case Projection::_3D: {
        // Example: a height of 768 gives zEye ≈ 665.1 and a far plane of 665.1 + 384 = 1049.1. The
        // eye sits above the window centre, looking straight down at z = 0.
        const float zEye = getZEye();
        Mat4 perspective;
        Mat4::createPerspective(kFieldOfView, size.width / size.height, kNearPlane3D, zEye + size.height / 2.0f,
                                &perspective);
        Mat4 view;
        Mat4::createLookAt(Vec3(size.width / 2.0f, size.height / 2.0f, zEye),
                           Vec3(size.width / 2.0f, size.height / 2.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f), &view);
        Mat4 projectionView;
        Mat4::multiply(perspective, view, &projectionView);
        loadMatrix(MatrixStackType::PROJECTION, projectionView);
        loadIdentityMatrix(MatrixStackType::MODELVIEW);
        break;
    }
    case Projection::CUSTOM:
        // The application sets its own matrices.
        break;
    }

    _projection = projection;
    _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

// The statistics labels are rebuilt only if the design size really changed; render defaults are
// reset either way.
void Director::viewDesignSizeChanged()
{
    if (_openGLView == nullptr) {
        return;
    }
    const Size size = _openGLView->getDesignResolutionSize();
    if (!size.equals(_winSizeInPoints)) {
        _winSizeInPoints = size;
        _statsLabelsNeedRebuilding = true;
    }
    resetRenderDefaults();
}

void Director::resetRenderDefaults()
{
    _renderer->setDepthTest(false);
    setProjection(_projection);
}

void Director::setDepthTest(bool on)
{
    _renderer->setDepthTest(on);
    // The compare function is only set when enabling; disabling leaves it as it was.
    if (on) {
        _renderer->setDepthCompareFunction(backend::CompareFunction::LESS_EQUAL);
    }
}

void Director::setViewport()
{
    if (_openGLView != nullptr) {
        _openGLView->setViewPortInPoints(0.0f, 0.0f, _winSizeInPoints.width, _winSizeInPoints.height);
    }
}

float Director::getZEye() const
{
    return _winSizeInPoints.height / kZEyeDivisor;
}

Size Director::getWinSizeInPixels() const
{
    // Example: 480 × 320 points at a factor of 2 gives 960 × 640 pixels.
    return Size(_winSizeInPoints.width * _contentScaleFactor, _winSizeInPoints.height * _contentScaleFactor);
}

Size Director::getVisibleSize() const
{
    return _openGLView != nullptr ? _openGLView->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const
{
    return _openGLView != nullptr ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

Rect Director::getSafeAreaRect() const
{
    return _openGLView != nullptr ? _openGLView->getSafeAreaRect() : Rect::ZERO;
}

void Director::setContentScaleFactor(float scaleFactor)
{
    // The labels are scaled by 1/factor, so a new factor needs new labels.
    if (scaleFactor != _contentScaleFactor) {
        _contentScaleFactor = scaleFactor;
        _statsLabelsNeedRebuilding = true;
    }
}

void Director::GLToClipTransform(Mat4* transform)
{
    if (transform == nullptr) {
        return;
    }
    // Reads the singleton's matrices rather than this object's; the result is projection ×
    // model-view.
    Director* director = getInstance();
    Mat4::multiply(director->getMatrix(MatrixStackType::PROJECTION), director->getMatrix(MatrixStackType::MODELVIEW),
                   transform);
}

// Takes a UI point with its origin at the top left and y pointing down, maps it into clip space,
// and undoes the projection with the inverse. Without a view the point is returned unchanged.
// Example: (0,0) on a 480 × 320 design size maps to clip (−1, 1) before the inverse.
Vec2 Director::convertToGL(const Vec2& point)
{
    if (_openGLView == nullptr) {
        log("Director::convertToGL: no view to convert for");
        return point;
    }
    Mat4 transform;
    GLToClipTransform(&transform);
    const Mat4 inverse = transform.getInversed();
    // The clip depth of the points with z = 0.
    const float zClip = transform.m[14] / transform.m[15];
    const Size& size = _openGLView->getDesignResolutionSize();
    const Vec4 clip(2.0f * point.x / size.width - 1.0f, 1.0f - 2.0f * point.y / size.height, zClip, 1.0f);
    Vec4 gl;
    inverse.transformVector(clip, &gl);
    return Vec2(gl.x / gl.w, gl.y / gl.w);
}

// The reverse of convertToGL. Example: clip (0,0) on a 480 × 320 design size maps back to
// (240,160).
Vec2 Director::convertToUI(const Vec2& point)
{
    if (_openGLView == nullptr) {
        log("Director::convertToUI: no view to convert for");
        return point;
    }
    Mat4 transform;
    GLToClipTransform(&transform);
    Vec4 clip;
    transform.transformVector(Vec4(point.x, point.y, 0.0f, 1.0f), &clip);
    clip.x /= clip.w;
    clip.y /= clip.w;
    clip.z /= clip.w;
    const Size& size = _openGLView->getDesignResolutionSize();
    return Vec2(size.width * (clip.x * 0.5f + 0.5f), size.height * (0.5f - clip.y * 0.5f));
}

void Director::updateFrameRate()
{
    _frameRate = 1.0f / _deltaTime;
}

void Director::calculateMPF()
{
    // An exponential average: with a previous value of 0.016 and a delta of 0.026, the new value
    // is 0.0026 + 0.0144 = 0.017.
    _secondsPerFrame = _deltaTime * 0.1f + _previousSecondsPerFrame * 0.9f;
    _previousSecondsPerFrame = _secondsPerFrame;
}

void Director::showStats()
{
    // Labels are rebuilt lazily on the first drawn frame after a change, and the counters run even
    // when the labels are missing.
    if (_statsLabelsNeedRebuilding) {
        createStatsLabel();
        _statsLabelsNeedRebuilding = false;
    }
    ++_frames;
    _accumDt += _deltaTime;
    if (!_displayStats || _FPSLabel == nullptr || _drawnBatchesLabel == nullptr || _drawnVerticesLabel == nullptr) {
        return;
    }

    char text[64];
    if (_accumDt > kFPSLabelInterval) {
        // Example: 31 frames in 0.51 seconds shows about "60.8" followed by the smoothed seconds
        // per frame.
        std::snprintf(text, sizeof text, "%.1f / %.3f", static_cast<double>(static_cast<float>(_frames) / _accumDt),
                      static_cast<double>(_secondsPerFrame));
        _FPSLabel->setString(text);
        _accumDt = 0.0f;
        _frames = 0;
    }

    const unsigned long batches = _renderer->getDrawnBatches();
    const unsigned long vertices = _renderer->getDrawnVertices();
    // A label's text is set only when its count differs from what it already shows.
    if (batches != _shownBatches) {
        std::snprintf(text, sizeof text, "GL calls:%6lu", batches);
        _drawnBatchesLabel->setString(text);
        _shownBatches = batches;
    }
    if (vertices != _shownVertices) {
        std::snprintf(text, sizeof text, "GL verts:%6lu", vertices);
        _drawnVerticesLabel->setString(text);
        _shownVertices = vertices;
    }

    // Queued after the scene, so they are drawn over it.
    _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _FPSLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

// When all three labels exist, their text is kept and the old image is dropped by key, so new
// labels are built for the current scale. Otherwise the shown counts are zeroed to match the fresh
// labels. The default pixel format is restored on both exits. If decoding fails the labels stay
// null, and showStats then skips drawing.
void Director::createStatsLabel()
{
    std::string fpsText = "00.0";
    std::string batchesText = "000";
    std::string verticesText = "00000";
    if (_FPSLabel != nullptr && _drawnBatchesLabel != nullptr && _drawnVerticesLabel != nullptr) {
        fpsText = _FPSLabel->getString();
        batchesText = _drawnBatchesLabel->getString();
        verticesText = _drawnVerticesLabel->getString();
        releaseStatsLabels();
        _textureCache->removeTextureForKey(kFPSImageKey);
        purgeFileCaches();
    } else {
        releaseStatsLabels();
        // The fresh counter labels show zero, whatever was counted before.
        _shownBatches = 0;
        _shownVertices = 0;
    }

    const backend::PixelFormat previousFormat = Texture2D::getDefaultAlphaPixelFormat();
    // The digits need little colour depth.
    Texture2D::setDefaultAlphaPixelFormat(backend::PixelFormat::RGBA4444);

    auto* image = new (std::nothrow) Image();
    const std::span<const unsigned char> png = getFPSImageData();
    if (image == nullptr || !image->initWithImageData(png.data(), png.size())) {
        log("Director::createStatsLabel: the statistics image cannot be decoded; no statistics are shown");
        if (image != nullptr) {
            image->release();
        }
        Texture2D::setDefaultAlphaPixelFormat(previousFormat);
        return;
    }
    Texture2D* texture = _textureCache->addImage(image, kFPSImageKey);
    image->release();

    const float scale = 1.0f / _contentScaleFactor;
    // Each label is retained, so the director owns it until releaseStatsLabels. If creation fails,
    // that label stays null.
    auto makeLabel = [&](const std::string& text) {
        LabelAtlas* label = LabelAtlas::create();
        if (label == nullptr) {
            return label;
        }
        label->retain();
        label->setIgnoreContentScaleFactor(true);
        label->initWithString(text, texture, kFPSCellWidth, kFPSCellHeight, kFPSFirstCharacter);
        label->setScale(scale);
        return label;
    };
    _FPSLabel = makeLabel(fpsText);
    _drawnBatchesLabel = makeLabel(batchesText);
    _drawnVerticesLabel = makeLabel(verticesText);

    Texture2D::setDefaultAlphaPixelFormat(previousFormat);

    // The frame rate at the bottom left, the vertex count on top.
    const float spacing = static_cast<float>(static_cast<int>(kStatsLineSpacing / _contentScaleFactor));
    const Vec2 origin = getVisibleOrigin();
    if (_drawnVerticesLabel != nullptr) {
        _drawnVerticesLabel->setPosition(Vec2(0.0f, spacing * 2.0f) + origin);
    }
    if (_drawnBatchesLabel != nullptr) {
        _drawnBatchesLabel->setPosition(Vec2(0.0f, spacing) + origin);
    }
    if (_FPSLabel != nullptr) {
        _FPSLabel->setPosition(origin);
    }
}

std::span<const unsigned char> Director::getFPSImageData()
{
    // Returns a view of the embedded image bytes; nothing is copied.
    return {FPS_IMAGE_PNG, FPS_IMAGE_PNG_LENGTH};
}

} // namespace engine
