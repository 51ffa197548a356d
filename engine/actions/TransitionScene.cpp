/*
 * Builds a transition scene that holds the incoming and the outgoing scene retained and draws both
 * of them in an order set by sceneOrder. onEnter turns event dispatch off, starts the outgoing
 * scene's exit and enters the incoming scene. Subclass actions animate the two scenes and end by
 * calling finish. finish resets both scenes and schedules setNewScene, which hands the incoming
 * scene to the director. onExit turns dispatch back on and completes both lifecycles. cleanup uses
 * the cleanup flag recorded at the hand-over.
 */
#include "engine/actions/TransitionScene.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptSupport.h"

namespace engine {

namespace {

// Node events as the script engine knows them.
constexpr int32_t kScriptOnEnter = 0;
constexpr int32_t kScriptOnExit = 1;
constexpr int32_t kScriptCleanup = 4;

} // namespace

TransitionScene* TransitionScene::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionScene();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

bool TransitionScene::initWithDuration(float t, Scene* scene)
{
    if (scene == nullptr) {
        log("TransitionScene::initWithDuration: no incoming scene");
        return false;
    }
    // The incoming scene must differ from the outgoing one, which is taken from the director just
    // below.
    if (scene == _director->getRunningScene()) {
        log("TransitionScene::initWithDuration: the incoming scene is the running scene");
        return false;
    }
    Scene::init();
    _duration = t;
    // Each scene is retained before the one it replaces is released; the destructor releases both.
    scene->retain();
    if (_inScene != nullptr) {
        _inScene->release();
    }
    _inScene = scene;

    Scene* out = _director->getRunningScene();
    if (out == nullptr) {
        // Entered at once, so that it counts as running and can run actions.
        out = Scene::create();
        out->onEnter();
    }
    out->retain();
    if (_outScene != nullptr) {
        _outScene->release();
    }
    _outScene = out;
    // The draw order is set only once both scenes are held; subclasses override sceneOrder to
    // change it.
    sceneOrder();
    return true;
}

TransitionScene::~TransitionScene()
{
    if (_inScene != nullptr) {
        _inScene->release();
    }
    if (_outScene != nullptr) {
        _outScene->release();
    }
}

void TransitionScene::sceneOrder()
{
    _isInSceneOnTop = true;
}

void TransitionScene::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    // The scene visited first is drawn under the second, so when the incoming scene is on top the
    // outgoing one is visited first.
    Scene* first = _isInSceneOnTop ? _outScene : _inScene;
    Scene* second = _isInSceneOnTop ? _inScene : _outScene;
    first->visit(renderer, transform, flags);
    second->visit(renderer, transform, flags);
}

void TransitionScene::finish()
{
    // Both scenes are put back to a plain position, scale and rotation, and only the incoming one
    // stays visible.
    for (Scene* scene : {_inScene, _outScene}) {
        scene->setVisible(scene == _inScene);
        scene->setPosition(0.0f, 0.0f);
        scene->setScale(1.0f);
        scene->setRotation(0.0f);
        scene->setAdditionalTransform(static_cast<const Mat4*>(nullptr));
    }
    // With an interval of 0 the hand-over runs on a later scheduler pass, and setNewScene
    // unschedules itself so that it fires once.
    schedule(static_cast<ScheduleSelector>(&TransitionScene::setNewScene), 0.0f);
}

void TransitionScene::setNewScene(float)
{
    unschedule(static_cast<ScheduleSelector>(&TransitionScene::setNewScene));
    // The flag is read before the replacement so that cleanup() can decide whether the outgoing
    // scene is cleaned up too.
    _isSendCleanupToScene = _director->isSendCleanupToScene();
    _director->replaceScene(_inScene);
    // A scene that stays on the director's stack, or is used again, is not left hidden.
    _outScene->setVisible(true);
}

void TransitionScene::hideOutShowIn()
{
    _inScene->setVisible(true);
    _outScene->setVisible(false);
}

void TransitionScene::onEnter()
{
    // When the script check returns true, none of the native steps below run, and that includes
    // turning dispatch off.
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScriptChecked(this, kScriptOnEnter)) {
        return;
    }
    Scene::onEnter();
    // Nothing reaches the scenes while they are animated, the director's announcements included.
    _eventDispatcher->setEnabled(false);
    // The outgoing scene starts leaving while the incoming one enters, and onExit later completes
    // both.
    _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
}

void TransitionScene::onExit()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScriptChecked(this, kScriptOnExit)) {
        return;
    }
    Scene::onExit();
    // This turns back on the dispatch that onEnter switched off.
    _eventDispatcher->setEnabled(true);
    _outScene->onExit();
    _inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup()
{
    if (_scriptType == 2 && ScriptEngineManager::sendNodeEventToScriptChecked(this, kScriptCleanup)) {
        return;
    }
    Scene::cleanup();
    if (_isSendCleanupToScene) {
        _outScene->cleanup();
    }
}

// ----- TransitionSceneOriented -----

TransitionSceneOriented* TransitionSceneOriented::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionSceneOriented();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

bool TransitionSceneOriented::initWithDuration(float t, Scene* scene, Orientation orientation)
{
    if (!TransitionScene::initWithDuration(t, scene)) {
        return false;
    }
    _orientation = orientation;
    return true;
}

} // namespace engine
