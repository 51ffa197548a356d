// Listens to mouse presses, releases, moves and scrolls.
#pragma once

#include "engine/base/EventListener.h"
#include "engine/base/EventMouse.h"

#include <functional>
#include <string>

namespace engine {

class EventListenerMouse : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerMouse* create();
    bool init();
    ~EventListenerMouse() override;

    // Always available, even without callbacks.
    bool checkAvailable() const override;
    EventListenerMouse* clone() override;

    std::function<void(EventMouse*)> onMouseDown;
    std::function<void(EventMouse*)> onMouseUp;
    std::function<void(EventMouse*)> onMouseMove;
    std::function<void(EventMouse*)> onMouseScroll;

protected:
    EventListenerMouse();
};

} // namespace engine
