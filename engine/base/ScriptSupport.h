// Hooks through which engine objects reach an optional script engine, and the script handler entries.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>

namespace engine {

class Action;
class Node;
class TimerScriptHandler;

// The kinds of script event the engine sends.
enum class ScriptEventType : int32_t {
    NODE = 0,
    SCHEDULE = 3,
    RESTART = 11,
    ACTION = 12,
};

// One event for the script engine; its data lives on the sender's stack for the call.
struct ScriptEvent
{
    ScriptEventType type;
    void* data;
};

// Data of a node event.
struct NodeScriptData
{
    Node* node;
    int32_t* eventCode;
};

// Data of an action event.
struct ActionScriptData
{
    Action* action;
    int32_t* eventCode;
    void* param;
};

// Data of a script timer's firing.
struct SchedulerScriptData
{
    int32_t handler;
    float elapse;
    Node* node;
};

// What a scripting layer implements to be told about engine objects and events.
class ScriptEngine
{
public:
    virtual ~ScriptEngine() = default;
    // Objects are proxied by the engine only when this answers 2.
    virtual int getScriptType() = 0;
    virtual void removeScriptObject(Ref* object) = 0;
    virtual void removeScriptHandler(int handler) = 0;
    // Non-zero when the event was handled.
    virtual int sendEvent(ScriptEvent* event) = 0;
    virtual bool query(void* subject) = 0;
    virtual void setCalledFromScript(bool calledFromScript) = 0;
    virtual bool isCalledFromScript() = 0;
    virtual void releaseScriptObject(Ref* object) = 0;
};

// The process-wide holder of the one registered script engine, which it owns.
class ScriptEngineManager
{
public:
    // Made on first use, with no engine; null when it cannot be allocated.
    static ScriptEngineManager* getInstance();
    static void destroyInstance();
    // Registers the engine unless it is the registered one already; the one it replaces is deleted.
    void setScriptEngine(ScriptEngine* engine);
    void removeScriptEngine();
    static bool query(void* subject);
    static bool sendActionEventToScript(Action* action, int32_t eventCode, void* param);
    // With the called-from-script flag set: clears it and sends nothing.
    static bool sendNodeEventToScript(Node* node, int32_t eventCode);
    // With the called-from-script flag set: keeps it and sends nothing.
    static bool sendNodeEventToScriptChecked(Node* node, int32_t eventCode);
    static int sendNodeEventToScriptDirect(Node* node, int32_t eventCode);

    ScriptEngine* getScriptEngine() const { return _scriptEngine; }
    // The registered engine, or null; never makes the manager, so objects destroyed after it can still ask.
    static ScriptEngine* getRegisteredScriptEngine();

    ~ScriptEngineManager();
    ScriptEngineManager(const ScriptEngineManager&) = delete;
    ScriptEngineManager& operator=(const ScriptEngineManager&) = delete;

private:
    ScriptEngineManager() = default;

    ScriptEngine* _scriptEngine = nullptr;
};

// A script function number with an entry id of its own.
class ScriptHandlerEntry : public Ref
{
public:
    // Autoreleased; takes the next entry id (the first is 1).
    static ScriptHandlerEntry* create(int handler);

    int getHandler() const { return _handler; }
    int getEntryId() const { return _entryId; }

    // Tells the script engine to forget the handler.
    ~ScriptHandlerEntry() override;

protected:
    explicit ScriptHandlerEntry(int handler);

    int _handler;
    int _entryId;
};

// A script function run by the scheduler on an interval.
class SchedulerScriptHandlerEntry : public ScriptHandlerEntry
{
public:
    // Autoreleased, or null when the timer cannot be made.
    static SchedulerScriptHandlerEntry* create(int handler, float interval, bool paused);
    bool init(float interval, bool paused);

    TimerScriptHandler* getTimer() const { return _timer; }
    bool isPaused() const { return _paused; }
    bool isMarkedForDeletion() const { return _markedForDeletion; }
    void markForDeletion() { _markedForDeletion = true; }

    ~SchedulerScriptHandlerEntry() override;

protected:
    explicit SchedulerScriptHandlerEntry(int handler);

    TimerScriptHandler* _timer = nullptr;
    bool _paused = false;
    // Removed by the scheduler at its next pass.
    bool _markedForDeletion = false;
};

// A script function that receives touches.
class TouchScriptHandlerEntry : public ScriptHandlerEntry
{
public:
    static TouchScriptHandlerEntry* create(int handler, bool isMultiTouches, int priority, bool swallowsTouches);
    bool init(bool isMultiTouches, int priority, bool swallowsTouches);

    bool isMultiTouches() const { return _isMultiTouches; }
    int getPriority() const { return _priority; }
    bool getSwallowsTouches() const { return _swallowsTouches; }

protected:
    explicit TouchScriptHandlerEntry(int handler);

    bool _isMultiTouches = false;
    int _priority = 0;
    bool _swallowsTouches = false;
};

} // namespace engine
