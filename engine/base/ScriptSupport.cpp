/*
 * Implements the script-engine registry and the handler entries that tie script-side handler ids
 * to scheduler timers and touch settings. A single manager, made on first request, owns the
 * registered engine and deletes it when it is replaced or removed. The send helpers wrap an action
 * or node and its event code in an event built on the stack, forward it, and do nothing when no
 * engine is registered. Each handler entry takes the next id and tells the engine to drop its
 * handler when destroyed; scheduler entries also hold a script timer.
 */
#include "engine/base/ScriptSupport.h"

#include "engine/base/Scheduler.h"

#include <atomic>
#include <new>

namespace engine {

namespace {

// Atomic because objects destroyed on loader threads ask for the registered engine too.
std::atomic<ScriptEngineManager*> s_scriptEngineManager{nullptr};

// Pre-incremented before use, so ids start at 1 and 0 is never handed out.
int s_lastEntryId = 0;

} // namespace

ScriptEngineManager* ScriptEngineManager::getInstance()
{
    ScriptEngineManager* manager = s_scriptEngineManager.load(std::memory_order_acquire);
    if (manager == nullptr) {
        // With nothrow allocation a failure stores and returns null, and the next call tries
        // again.
        manager = new (std::nothrow) ScriptEngineManager();
        s_scriptEngineManager.store(manager, std::memory_order_release);
    }
    return manager;
}

void ScriptEngineManager::destroyInstance()
{
    // Taking the pointer out before deleting it means later lookups see null rather than a dying
    // manager; the destructor also deletes the engine.
    delete s_scriptEngineManager.exchange(nullptr, std::memory_order_acq_rel);
}

ScriptEngine* ScriptEngineManager::getRegisteredScriptEngine()
{
    ScriptEngineManager* manager = s_scriptEngineManager.load(std::memory_order_acquire);
    // Never creates a manager, so it returns null before getInstance has run or after
    // destroyInstance.
    return manager != nullptr ? manager->_scriptEngine : nullptr;
}

ScriptEngineManager::~ScriptEngineManager()
{
    removeScriptEngine();
}

void ScriptEngineManager::setScriptEngine(ScriptEngine* engine)
{
    // Without this check, setting the current engine again would delete it and then keep the
    // dangling pointer.
    if (engine == _scriptEngine) {
        return;
    }
    removeScriptEngine();
    _scriptEngine = engine;
}

void ScriptEngineManager::removeScriptEngine()
{
    delete _scriptEngine;
    _scriptEngine = nullptr;
}

bool ScriptEngineManager::query(void* subject)
{
    ScriptEngine* engine = getRegisteredScriptEngine();
    return engine != nullptr && engine->query(subject);
}

bool ScriptEngineManager::sendActionEventToScript(Action* action, int32_t eventCode, void* param)
{
    ScriptEngine* engine = getRegisteredScriptEngine();
    if (engine == nullptr) {
        return false;
    }
    // The data points at the local copy of eventCode, which is valid only while sendEvent runs.
    ActionScriptData data{action, &eventCode, param};
    ScriptEvent event{ScriptEventType::ACTION, &data};
    return engine->sendEvent(&event) != 0;
}

bool ScriptEngineManager::sendNodeEventToScript(Node* node, int32_t eventCode)
{
    ScriptEngine* engine = getRegisteredScriptEngine();
    if (engine == nullptr) {
        return false;
    }
    if (engine->isCalledFromScript()) {
        // The script side started this call and already knows about it.
        engine->setCalledFromScript(false);
        return false;
    }
    return sendNodeEventToScriptDirect(node, eventCode) != 0;
}

bool ScriptEngineManager::sendNodeEventToScriptChecked(Node* node, int32_t eventCode)
{
    ScriptEngine* engine = getRegisteredScriptEngine();
    // Unlike sendNodeEventToScript, this leaves the called-from-script flag set.
    if (engine == nullptr || engine->isCalledFromScript()) {
        return false;
    }
    return sendNodeEventToScriptDirect(node, eventCode) != 0;
}

int ScriptEngineManager::sendNodeEventToScriptDirect(Node* node, int32_t eventCode)
{
    ScriptEngine* engine = getRegisteredScriptEngine();
    if (engine == nullptr) {
        return 0;
    }
    NodeScriptData data{node, &eventCode};
    ScriptEvent event{ScriptEventType::NODE, &data};
    return engine->sendEvent(&event);
}

ScriptHandlerEntry::ScriptHandlerEntry(int handler) : _handler(handler), _entryId(++s_lastEntryId) {}

ScriptHandlerEntry* ScriptHandlerEntry::create(int handler)
{
    auto* entry = new (std::nothrow) ScriptHandlerEntry(handler);
    if (entry != nullptr) {
        // Autoreleased, so a caller that keeps the entry must retain it.
        entry->autorelease();
    }
    return entry;
}

ScriptHandlerEntry::~ScriptHandlerEntry()
{
    // A handler of 0 means none is held, and the engine is not told.
    if (_handler != 0) {
        if (ScriptEngine* engine = ScriptEngineManager::getRegisteredScriptEngine()) {
            engine->removeScriptHandler(_handler);
        }
        _handler = 0;
    }
}

SchedulerScriptHandlerEntry::SchedulerScriptHandlerEntry(int handler) : ScriptHandlerEntry(handler) {}

SchedulerScriptHandlerEntry* SchedulerScriptHandlerEntry::create(int handler, float interval, bool paused)
{
    auto* entry = new (std::nothrow) SchedulerScriptHandlerEntry(handler);
    if (entry == nullptr) {
        return nullptr;
    }
    if (!entry->init(interval, paused)) {
        // Deleted directly because it has not been autoreleased yet.
        delete entry;
        return nullptr;
    }
    entry->autorelease();
    return entry;
}

bool SchedulerScriptHandlerEntry::init(float interval, bool paused)
{
    // The entry holds this timer's reference and releases it in its destructor.
    _timer = new (std::nothrow) TimerScriptHandler();
    if (_timer == nullptr) {
        return false;
    }
    _timer->initWithScriptHandler(_handler, interval);
    _paused = paused;
    return true;
}

SchedulerScriptHandlerEntry::~SchedulerScriptHandlerEntry()
{
    if (_timer != nullptr) {
        _timer->release();
        _timer = nullptr;
    }
}

TouchScriptHandlerEntry::TouchScriptHandlerEntry(int handler) : ScriptHandlerEntry(handler) {}

TouchScriptHandlerEntry* TouchScriptHandlerEntry::create(int handler, bool isMultiTouches, int priority,
                                                         bool swallowsTouches)
{
    auto* entry = new (std::nothrow) TouchScriptHandlerEntry(handler);
    if (entry == nullptr) {
        return nullptr;
    }
    if (!entry->init(isMultiTouches, priority, swallowsTouches)) {
        delete entry;
        return nullptr;
    }
    entry->autorelease();
    return entry;
}

bool TouchScriptHandlerEntry::init(bool isMultiTouches, int priority, bool swallowsTouches)
{
    _isMultiTouches = isMultiTouches;
    _priority = priority;
    _swallowsTouches = swallowsTouches;
    // Always succeeds; it only stores the settings.
    return true;
}

} // namespace engine
