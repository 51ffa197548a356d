/*
 * Builds a keyboard event carrying one key code and whether it was pressed.
 */
#include "engine/base/EventKeyboard.h"

namespace engine {

EventKeyboard::EventKeyboard(KeyCode keyCode, bool pressed)
    : Event(Type::KEYBOARD), _keyCode(keyCode), _isPressed(pressed)
{
}

EventKeyboard::~EventKeyboard() = default;

} // namespace engine
