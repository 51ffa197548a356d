/*
 * Gives every listener its common setup and the base availability test, which derived listeners
 * may call even though it is declared pure virtual.
 */
#include "engine/base/EventListener.h"

namespace engine {

EventListener::EventListener() = default;

EventListener::~EventListener() = default;

bool EventListener::init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback)
{
    _eventCallback = callback;
    _type = type;
    _listenerID = listenerID;
    _isRegistered = false;
    _paused = false;
    _isEnabled = true;
    return true;
}

bool EventListener::checkAvailable() const
{
    return static_cast<bool>(_eventCallback);
}

} // namespace engine
