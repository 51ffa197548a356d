#include "engine/base/EventListenerAcceleration.h"

#include <new>

namespace engine {

const std::string EventListenerAcceleration::LISTENER_ID = "__engine_acceleration";

EventListenerAcceleration::EventListenerAcceleration() = default;

EventListenerAcceleration::~EventListenerAcceleration() = default;

EventListenerAcceleration* EventListenerAcceleration::create(const std::function<void(Acceleration*, Event*)>& callback)
{
    auto* listener = new (std::nothrow) EventListenerAcceleration();
    if (listener == nullptr) {
        return nullptr;
    }
    if (!listener->init(callback)) {
        delete listener;
        return nullptr;
    }
    listener->autorelease();
    return listener;
}

bool EventListenerAcceleration::init(const std::function<void(Acceleration*, Event*)>& callback)
{
    onAccelerationEvent = callback;
    auto onEvent = [this](Event* event) {
        // The check passes without a callback, so an empty one is skipped here rather than called.
        // Through a copy: the handler may clear or replace itself while it runs.
        const auto handler = onAccelerationEvent;
        if (event->getType() != Event::Type::ACCELERATION || !handler) {
            return;
        }
        handler(&static_cast<EventAcceleration*>(event)->_acc, event);
    };
    return EventListener::init(Type::ACCELERATION, LISTENER_ID, onEvent);
}

bool EventListenerAcceleration::checkAvailable() const
{
    return true;
}

EventListenerAcceleration* EventListenerAcceleration::clone()
{
    return create(onAccelerationEvent);
}

} // namespace engine
