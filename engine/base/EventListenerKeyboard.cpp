/*
 * Adapts key events to two handlers. init registers a lambda under the shared keyboard ID; the
 * lambda picks onKeyPressed or onKeyReleased from the event's pressed flag and passes the key
 * code.
 */
#include "engine/base/EventListenerKeyboard.h"

#include <new>

namespace engine {

const std::string EventListenerKeyboard::LISTENER_ID = "__engine_keyboard";

EventListenerKeyboard::EventListenerKeyboard() = default;

EventListenerKeyboard::~EventListenerKeyboard() = default;

EventListenerKeyboard* EventListenerKeyboard::create()
{
    auto* listener = new (std::nothrow) EventListenerKeyboard();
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

bool EventListenerKeyboard::init()
{
    auto onEvent = [this](Event* event) {
        // A custom event that borrows this listener's ID is not a key event.
        if (event->getType() != Event::Type::KEYBOARD) {
            return;
        }
        auto* keyEvent = static_cast<EventKeyboard*>(event);
        // A copy: the handler may clear or replace itself while it runs.
        const auto callback = keyEvent->_isPressed ? onKeyPressed : onKeyReleased;
        if (callback) {
            callback(keyEvent->_keyCode, event);
        }
    };
    return EventListener::init(Type::KEYBOARD, LISTENER_ID, onEvent);
}

bool EventListenerKeyboard::checkAvailable() const
{
    // A listener with only one of the two handlers is still registered. Events meant for the
    // missing handler are skipped by the lambda's empty check.
    return onKeyPressed || onKeyReleased;
}

EventListenerKeyboard* EventListenerKeyboard::clone()
{
    // create builds the wrapping lambda bound to the new object, so only the handlers need
    // copying.
    EventListenerKeyboard* copy = create();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->onKeyPressed = onKeyPressed;
    copy->onKeyReleased = onKeyReleased;
    return copy;
}

} // namespace engine
