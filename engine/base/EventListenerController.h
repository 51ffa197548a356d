// Listens to game controllers; nothing in this system produces their events, so the controller and its event carry
// only what the listener reads.
#pragma once

#include "engine/base/Event.h"
#include "engine/base/EventListener.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace engine {

// A game controller as far as the listener reads it: the current and the previous status of each key.
class Controller
{
public:
    struct KeyStatus
    {
        bool isPressed = false;
        float value = 0.0f;
        bool isAnalog = false;
    };

    // A key without an entry gets one, unpressed.
    KeyStatus& keyStatus(int keyCode) { return _allKeyStatus[keyCode]; }
    KeyStatus& previousKeyStatus(int keyCode) { return _allKeyPrevStatus[keyCode]; }

private:
    std::unordered_map<int, KeyStatus> _allKeyStatus;
    std::unordered_map<int, KeyStatus> _allKeyPrevStatus;
};

class EventController : public Event
{
public:
    enum class ControllerEventType : int32_t {
        CONNECTION = 0,
        BUTTON_STATUS_CHANGED = 1,
        AXIS_STATUS_CHANGED = 2,
    };

    EventController(ControllerEventType type, Controller* controller, int keyCode);
    // A connection or disconnection.
    EventController(Controller* controller, bool isConnected);

private:
    friend class EventListenerController;

    ControllerEventType _controllerEventType;
    Controller* _controller;
    int32_t _keyCode;
    bool _isConnected;
};

class EventListenerController : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerController* create();
    bool init();
    ~EventListenerController() override;

    // Always available.
    bool checkAvailable() const override;
    // A controller listener cannot be cloned: answers null.
    EventListenerController* clone() override;

    std::function<void(Controller*, Event*)> onConnected;
    std::function<void(Controller*, Event*)> onDisconnected;
    std::function<void(Controller*, int, Event*)> onKeyDown;
    std::function<void(Controller*, int, Event*)> onKeyUp;
    std::function<void(Controller*, int, Event*)> onKeyRepeat;
    std::function<void(Controller*, int, Event*)> onAxisEvent;

protected:
    EventListenerController();
};

} // namespace engine
