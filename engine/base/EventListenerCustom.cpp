/*
 * Wraps a typed custom-event callback in a base event callback. The event name is used as the
 * listener ID, so the dispatcher groups every listener of one name together.
 */
#include "engine/base/EventListenerCustom.h"

#include <new>

namespace engine {

EventListenerCustom::EventListenerCustom() = default;

EventListenerCustom::~EventListenerCustom() = default;

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& callback)
{
    auto* listener = new (std::nothrow) EventListenerCustom();
    if (listener == nullptr) {
        return nullptr;
    }
    if (!listener->init(eventName, callback)) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerCustom::init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback)
{
    _onCustomEvent = callback;
    auto onEvent = [this](Event* event) {
        // A built-in event delivered under a custom name that matches a built-in ID is not a custom event.
        if (event->getType() != Event::Type::CUSTOM) {
            return;
        }
        if (_onCustomEvent) {
            _onCustomEvent(static_cast<EventCustom*>(event));
        }
    };
    return EventListener::init(Type::CUSTOM, listenerID, onEvent);
}

bool EventListenerCustom::checkAvailable() const
{
    // The base check always passes after init, because init stores a non-empty lambda. The real
    // test is whether the typed callback is set.
    return EventListener::checkAvailable() && _onCustomEvent;
}

EventListenerCustom* EventListenerCustom::clone()
{
    // The listener ID is the event name, so the clone listens to the same name.
    return create(_listenerID, _onCustomEvent);
}

} // namespace engine
