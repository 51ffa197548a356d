// Listens to accelerometer readings; nothing in this system produces them, so the reading and its event are minimal.
#pragma once

#include "engine/base/Event.h"
#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace engine {

// One accelerometer reading.
struct Acceleration
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

// An acceleration event: the reading sits directly after the event's own fields.
class EventAcceleration : public Event
{
public:
    explicit EventAcceleration(const Acceleration& acc) : Event(Type::ACCELERATION), _acc(acc) {}

private:
    friend class EventListenerAcceleration;

    Acceleration _acc;
};

class EventListenerAcceleration : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerAcceleration* create(const std::function<void(Acceleration*, Event*)>& callback);
    bool init(const std::function<void(Acceleration*, Event*)>& callback);
    ~EventListenerAcceleration() override;

    // Always available, even without a callback.
    bool checkAvailable() const override;
    EventListenerAcceleration* clone() override;

    std::function<void(Acceleration*, Event*)> onAccelerationEvent;

protected:
    EventListenerAcceleration();
};

} // namespace engine
