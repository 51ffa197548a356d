/*
 * Adapts mouse events to four handlers. init registers a lambda under the shared mouse ID; the
 * lambda maps the mouse event type to onMouseDown, onMouseUp, onMouseMove or onMouseScroll and
 * calls it if set. clone copies all four handlers onto a fresh listener from create, whose lambda
 * is bound to the copy.
 */
#include "engine/base/EventListenerMouse.h"

#include <new>

namespace engine {

const std::string EventListenerMouse::LISTENER_ID = "__engine_mouse";

EventListenerMouse::EventListenerMouse() = default;

EventListenerMouse::~EventListenerMouse() = default;

EventListenerMouse* EventListenerMouse::create()
{
    auto* listener = new (std::nothrow) EventListenerMouse();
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

bool EventListenerMouse::init()
{
    auto onEvent = [this](Event* event) {
        if (event->getType() != Event::Type::MOUSE) {
            return;
        }
        auto* mouseEvent = static_cast<EventMouse*>(event);
        // Points at the chosen member so the selection is made once. A type outside the four cases
        // leaves the pointer null, and nothing is called.
        const std::function<void(EventMouse*)>* callback = nullptr;
        // Each mouse event type maps to exactly one handler, so a single event never triggers two
        // of them.
        switch (mouseEvent->getMouseEventType()) {
        case EventMouse::MouseEventType::MOUSE_DOWN:
            callback = &onMouseDown;
            break;
        case EventMouse::MouseEventType::MOUSE_UP:
            callback = &onMouseUp;
            break;
        case EventMouse::MouseEventType::MOUSE_MOVE:
            callback = &onMouseMove;
            break;
        case EventMouse::MouseEventType::MOUSE_SCROLL:
            callback = &onMouseScroll;
            break;
        default:
            break;
        }
        // Through a copy: the handler may clear or replace itself while it runs.
        if (callback != nullptr && *callback) {
            const std::function<void(EventMouse*)> handler = *callback;
            handler(mouseEvent);
        }
    };
    return EventListener::init(Type::MOUSE, LISTENER_ID, onEvent);
}

bool EventListenerMouse::checkAvailable() const
{
    return true;
}

EventListenerMouse* EventListenerMouse::clone()
{
    EventListenerMouse* copy = create();
    if (copy == nullptr) {
        return nullptr;
    }
    copy->onMouseDown = onMouseDown;
    copy->onMouseUp = onMouseUp;
    copy->onMouseMove = onMouseMove;
    copy->onMouseScroll = onMouseScroll;
    return copy;
}

} // namespace engine
