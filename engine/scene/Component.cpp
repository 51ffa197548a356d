/*
 * Reports each lifecycle call of a component to the registered script engine as an event carrying
 * the component and an action code; the base class does nothing else. Only script type 2, read
 * once at construction, sends events.
 */
#include "engine/scene/Component.h"

#include "engine/base/ScriptSupport.h"

#include <new>

namespace engine {

namespace {

// Script event kind of a component and the codes of its actions.
constexpr int32_t kComponentScriptEvent = 10;
constexpr int kActionOnEnter = 0;
constexpr int kActionOnExit = 1;
constexpr int kActionOnAdd = 2;
constexpr int kActionOnRemove = 3;
constexpr int kActionUpdate = 4;

// Lives on the stack; the event points to it only for the duration of sendEvent.
struct ComponentScriptData
{
    Component* component;
    int action;
};

} // namespace

Component::Component()
{
    if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
        _scriptType = scriptEngine->getScriptType();
    }
}

Component* Component::create()
{
    auto* component = new (std::nothrow) Component();
    if (component != nullptr && component->init()) {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

bool Component::init()
{
    return true;
}

void Component::sendScriptEvent(int action)
{
    if (_scriptType != 2) {
        return;
    }
    ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine();
    if (scriptEngine == nullptr) {
        return;
    }
    // The engine's called-from-script flag is consumed here: it is cleared and this one event is
    // not sent.
    if (scriptEngine->isCalledFromScript()) {
        scriptEngine->setCalledFromScript(false);
        return;
    }
    ComponentScriptData data{this, action};
    ScriptEvent event{static_cast<ScriptEventType>(kComponentScriptEvent), &data};
    scriptEngine->sendEvent(&event);
}

void Component::update(float)
{
    // The delta is not passed on; the event carries only the action.
    sendScriptEvent(kActionUpdate);
}

bool Component::serialize(void*)
{
    return true;
}

void Component::onEnter()
{
    sendScriptEvent(kActionOnEnter);
}

void Component::onExit()
{
    sendScriptEvent(kActionOnExit);
}

void Component::onAdd()
{
    sendScriptEvent(kActionOnAdd);
}

void Component::onRemove()
{
    sendScriptEvent(kActionOnRemove);
}

} // namespace engine
