// A named event; its name is the listener ID under which it is delivered.
#pragma once

#include "engine/base/Event.h"

#include <string>

namespace engine {

class EventCustom : public Event
{
public:
    explicit EventCustom(const std::string& eventName);
    ~EventCustom() override;

    const std::string& getEventName() const { return _eventName; }
    // Not owned.
    void* getUserData() const { return _userData; }
    void setUserData(void* data) { _userData = data; }

protected:
    void* _userData = nullptr;
    std::string _eventName;
};

} // namespace engine
