/*
 * Adapts focus events to onFocusChanged. init registers a lambda under the shared focus ID; the
 * lambda filters by event type and hands over the losing and gaining widgets. The handler is
 * assigned after create, so clone copies it onto a fresh listener instead of passing it in.
 */
#include "engine/base/EventListenerFocus.h"

#include "engine/base/EventFocus.h"

#include <new>

namespace engine {

const std::string EventListenerFocus::LISTENER_ID = "__engine_focus_event";

EventListenerFocus::EventListenerFocus() = default;

EventListenerFocus::~EventListenerFocus() = default;

EventListenerFocus* EventListenerFocus::create()
{
    auto* listener = new (std::nothrow) EventListenerFocus();
    if (listener == nullptr) {
        return nullptr;
    }
    if (!listener->init()) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerFocus::init()
{
    auto onEvent = [this](Event* event) {
        // Through a copy: the handler may clear or replace itself while it runs.
        const auto handler = onFocusChanged;
        if (event->getType() != Event::Type::FOCUS || !handler) {
            return;
        }
        auto* focusEvent = static_cast<EventFocus*>(event);
        handler(focusEvent->_widgetLoseFocus, focusEvent->_widgetGetFocus);
    };
    return EventListener::init(Type::FOCUS, LISTENER_ID, onEvent);
}

bool EventListenerFocus::checkAvailable() const
{
    // Tested directly rather than through the base check, which passes for any initialized
    // listener.
    return static_cast<bool>(onFocusChanged);
}

EventListenerFocus* EventListenerFocus::clone()
{
    EventListenerFocus* copy = create();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->onFocusChanged = onFocusChanged;
    return copy;
}

} // namespace engine
