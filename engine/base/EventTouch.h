// One phase of one or more touches, as the window view reports it.
#pragma once

#include "engine/base/Event.h"

#include <cstdint>
#include <vector>

namespace engine {

class Touch;

class EventTouch : public Event
{
public:
    enum class EventCode : int32_t {
        BEGAN = 0,
        MOVED = 1,
        ENDED = 2,
        CANCELLED = 3,
    };

    // The producer sets the phase before dispatching.
    EventTouch();
    ~EventTouch() override;

    EventCode getEventCode() const { return _eventCode; }
    void setEventCode(EventCode eventCode) { _eventCode = eventCode; }
    // Not retained.
    const std::vector<Touch*>& getTouches() const { return _touches; }
    void setTouches(const std::vector<Touch*>& touches) { _touches = touches; }

private:
    // No phase until the producer sets one, so an unset event reaches no touch callback.
    EventCode _eventCode = static_cast<EventCode>(-1);
    std::vector<Touch*> _touches;
};

} // namespace engine
