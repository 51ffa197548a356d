// A mouse press, release, move or scroll, with the cursor position its producer set.
#pragma once

#include "engine/base/Event.h"
#include "engine/util/Vec2.h"

#include <cstdint>

namespace engine {

class EventMouse : public Event
{
public:
    enum class MouseEventType : int32_t {
        MOUSE_NONE = 0,
        MOUSE_DOWN = 1,
        MOUSE_UP = 2,
        MOUSE_MOVE = 3,
        MOUSE_SCROLL = 4,
    };

    // Otherwise the window system's button number; further buttons are 3 to 7.
    enum class MouseButton : int32_t {
        BUTTON_UNSET = -1,
        BUTTON_LEFT = 0,
        BUTTON_RIGHT = 1,
        BUTTON_MIDDLE = 2,
    };

    explicit EventMouse(MouseEventType mouseEventType);
    ~EventMouse() override;

    // Moves the current point to (x, y) and the old one to previous; the first call also sets the start point.
    void setCursorPosition(float x, float y);
    void setScrollData(float scrollX, float scrollY)
    {
        _scrollX = scrollX;
        _scrollY = scrollY;
    }
    void setMouseButton(MouseButton button) { _mouseButton = button; }
    MouseButton getMouseButton() const { return _mouseButton; }
    MouseEventType getMouseEventType() const { return _mouseEventType; }
    float getCursorX() const { return _x; }
    float getCursorY() const { return _y; }
    float getScrollX() const { return _scrollX; }
    float getScrollY() const { return _scrollY; }
    Vec2 getLocationInView() const { return _point; }
    Vec2 getPreviousLocationInView() const { return _prevPoint; }
    Vec2 getStartLocationInView() const { return _startPoint; }
    // The same positions converted to GL coordinates by the director.
    Vec2 getLocation() const;
    Vec2 getPreviousLocation() const;
    Vec2 getStartLocation() const;
    Vec2 getDelta() const;

private:
    MouseEventType _mouseEventType;
    MouseButton _mouseButton = MouseButton::BUTTON_UNSET;
    float _x = 0.0f;
    float _y = 0.0f;
    float _scrollX = 0.0f;
    float _scrollY = 0.0f;
    bool _startPointCaptured = false;
    Vec2 _startPoint;
    Vec2 _point;
    Vec2 _prevPoint;
};

} // namespace engine
