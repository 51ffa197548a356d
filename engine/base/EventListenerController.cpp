/*
 * Turns game controller events into calls on the listener's handlers. init wraps a lambda as the
 * base event callback; the lambda reads the event's kind, controller and key code and runs at most
 * one handler. Connection events choose between the connected and disconnected handlers, button
 * events compare the controller's current and previous key status, and axis events go straight to
 * the axis handler.
 */
#include "engine/base/EventListenerController.h"

#include <new>

namespace engine {

const std::string EventListenerController::LISTENER_ID = "__engine_controller";

// _isConnected is set to true here and is read only for CONNECTION events, so a CONNECTION event
// built with this constructor reaches onConnected.
EventController::EventController(ControllerEventType type, Controller* controller, int keyCode)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(type), _controller(controller), _keyCode(keyCode),
      _isConnected(true)
{
}

EventController::EventController(Controller* controller, bool isConnected)
    : Event(Type::GAME_CONTROLLER), _controllerEventType(ControllerEventType::CONNECTION), _controller(controller),
      _keyCode(0), _isConnected(isConnected)
{
}

EventListenerController::EventListenerController() = default;

EventListenerController::~EventListenerController() = default;

EventListenerController* EventListenerController::create()
{
    auto* listener = new (std::nothrow) EventListenerController();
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

bool EventListenerController::init()
{
    auto onEvent = [this](Event* event) {
        if (event->getType() != Event::Type::GAME_CONTROLLER) {
            return;
        }
        auto* controllerEvent = static_cast<EventController*>(event);
        Controller* controller = controllerEvent->_controller;
        const int keyCode = controllerEvent->_keyCode;
        // Each handler runs through a copy: it may clear or replace itself while it runs.
        switch (controllerEvent->_controllerEventType) {
        case EventController::ControllerEventType::CONNECTION: {
            const auto callback = controllerEvent->_isConnected ? onConnected : onDisconnected;
            if (callback) {
                callback(controller, event);
            }
            break;
        }
        case EventController::ControllerEventType::BUTTON_STATUS_CHANGED: {
            // Key statuses live on the controller; without one there is nothing to compare.
            if (controller == nullptr) {
                break;
            }
            // For a key seen for the first time, both lookups insert an unpressed entry. A first
            // press therefore reads pressed true and wasPressed false, and reaches onKeyDown.
            const bool pressed = controller->keyStatus(keyCode).isPressed;
            const bool wasPressed = controller->previousKeyStatus(keyCode).isPressed;
            // The three conditions exclude one another, so at most one handler runs. A key pressed
            // now and before counts as a repeat, and a key pressed neither now nor before calls
            // nothing. If the matching handler is empty, nothing runs, because the later tests
            // fail as well.
            if (const auto handler = onKeyDown; handler && pressed && !wasPressed) {
                handler(controller, keyCode, event);
            } else if (const auto handler = onKeyUp; handler && !pressed && wasPressed) {
                handler(controller, keyCode, event);
            } else if (const auto handler = onKeyRepeat; handler && pressed && wasPressed) {
                handler(controller, keyCode, event);
            }
            break;
        }
        case EventController::ControllerEventType::AXIS_STATUS_CHANGED:
            if (const auto handler = onAxisEvent) {
                handler(controller, keyCode, event);
            }
            break;
        default:
            break;
        }
    };
    return EventListener::init(Type::GAME_CONTROLLER, LISTENER_ID, onEvent);
}

bool EventListenerController::checkAvailable() const
{
    return true;
}

EventListenerController* EventListenerController::clone()
{
    return nullptr;
}

} // namespace engine
