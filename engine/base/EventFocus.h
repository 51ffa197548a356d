// A change of keyboard focus from one widget to another.
#pragma once

#include "engine/base/Event.h"

namespace engine {

namespace ui {
class Widget;
}

class EventFocus : public Event
{
public:
    // Either widget may be null; neither is retained.
    EventFocus(ui::Widget* widgetLoseFocus, ui::Widget* widgetGetFocus);
    ~EventFocus() override;

private:
    friend class EventListenerFocus;

    ui::Widget* _widgetGetFocus;
    ui::Widget* _widgetLoseFocus;
};

} // namespace engine
