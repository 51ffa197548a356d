// Listens to key presses and releases.
#pragma once

#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace engine {

class EventListenerKeyboard : public EventListener
{
public:
    // Every keyboard listener registers under this one ID, so they all share one listener group.
    static const std::string LISTENER_ID;

    static EventListenerKeyboard* create();
    bool init();
    ~EventListenerKeyboard() override;

    // Needs onKeyPressed or onKeyReleased.
    bool checkAvailable() const override;
    EventListenerKeyboard* clone() override;

    // Both handlers receive the key code and the event; the event's pressed flag decides which one
    // runs.
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyPressed;
    std::function<void(EventKeyboard::KeyCode, Event*)> onKeyReleased;

protected:
    EventListenerKeyboard();
};

} // namespace engine
