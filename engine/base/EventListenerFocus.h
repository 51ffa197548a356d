// Listens to keyboard focus moving between widgets.
#pragma once

#include "engine/base/EventListener.h"

#include <functional>
#include <string>

namespace engine {

namespace ui {
class Widget;
}

class EventListenerFocus : public EventListener
{
public:
    static const std::string LISTENER_ID;

    static EventListenerFocus* create();
    bool init();
    ~EventListenerFocus() override;

    // Needs onFocusChanged.
    bool checkAvailable() const override;
    EventListenerFocus* clone() override;

    // Receives the widget losing focus, then the widget getting it; either may be null.
    std::function<void(ui::Widget*, ui::Widget*)> onFocusChanged;

protected:
    EventListenerFocus();
};

} // namespace engine
