// Listens to the custom events of one name.
#pragma once

#include "engine/base/EventCustom.h"
#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace engine {

class EventListenerCustom : public EventListener
{
public:
    // The event name becomes the listener ID.
    static EventListenerCustom* create(const std::string& eventName, const std::function<void(EventCustom*)>& callback);
    bool init(const ListenerID& listenerID, const std::function<void(EventCustom*)>& callback);
    ~EventListenerCustom() override;

    // Needs the callback.
    bool checkAvailable() const override;
    EventListenerCustom* clone() override;

protected:
    EventListenerCustom();

    std::function<void(EventCustom*)> _onCustomEvent;
};

} // namespace engine
