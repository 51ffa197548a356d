// The base of every listener: the callbacks for one kind of event plus what the dispatcher keeps about it.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>
#include <functional>
#include <string>

namespace engine {

class Event;
class Node;

class EventListener : public Ref
{
public:
    enum class Type : int32_t {
        TOUCH_ONE_BY_ONE = 1,
        TOUCH_ALL_AT_ONCE = 2,
        KEYBOARD = 3,
        MOUSE = 4,
        ACCELERATION = 5,
        FOCUS = 6,
        GAME_CONTROLLER = 7,
        CUSTOM = 8,
    };

    using ListenerID = std::string;

    // Stores the type, the ID and a copy of the event callback; leaves the listener enabled, unpaused, unregistered.
    bool init(Type type, const ListenerID& listenerID, const std::function<void(Event*)>& callback);

    void setEnabled(bool enabled) { _isEnabled = enabled; }
    bool isEnabled() const { return _isEnabled; }
    // Written by the dispatcher.
    void setPaused(bool paused) { _paused = paused; }
    bool isPaused() const { return _paused; }
    // Written by the dispatcher.
    void setRegistered(bool registered) { _isRegistered = registered; }
    bool isRegistered() const { return _isRegistered; }
    Type getType() const { return _type; }
    const ListenerID& getListenerID() const { return _listenerID; }
    // Written by the dispatcher; 0 for a listener bound to a node.
    void setFixedPriority(int fixedPriority) { _fixedPriority = fixedPriority; }
    int getFixedPriority() const { return _fixedPriority; }
    // Written by the dispatcher; not retained.
    void setNode(Node* node) { _node = node; }
    Node* getNode() const { return _node; }

    ~EventListener() override;
    // Whether the listener has what it needs to be registered; the base answers whether the event callback is set.
    virtual bool checkAvailable() const = 0;
    // A new, autoreleased listener of the same kind with the same callbacks.
    virtual EventListener* clone() = 0;

protected:
    EventListener();

    friend class EventDispatcher;

    std::function<void(Event*)> _eventCallback;
    Type _type = Type::CUSTOM;
    ListenerID _listenerID;
    bool _isRegistered = false;
    int _fixedPriority = 0;
    Node* _node = nullptr;
    bool _paused = false;
    bool _isEnabled = true;
};

} // namespace engine
