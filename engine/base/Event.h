// The base of every event handed to listeners: its kind, the node of the listener being called, and a stop flag.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>

namespace engine {

class Node;

class Event : public Ref
{
public:
    enum class Type : int32_t {
        TOUCH = 0,
        KEYBOARD = 1,
        ACCELERATION = 2,
        MOUSE = 3,
        FOCUS = 4,
        GAME_CONTROLLER = 5,
        CUSTOM = 6,
    };

    explicit Event(Type type);
    ~Event() override;

    Type getType() const { return _type; }
    // The dispatcher stops delivering this event once the current listener returns; nothing clears the flag.
    void stopPropagation() { _isStopped = true; }
    bool isStopped() const { return _isStopped; }
    // Not retained; null while a fixed-priority listener is called.
    Node* getCurrentTarget() const { return _currentTarget; }
    void setCurrentTarget(Node* target) { _currentTarget = target; }

protected:
    Type _type;
    bool _isStopped = false;
    Node* _currentTarget = nullptr;
};

} // namespace engine
