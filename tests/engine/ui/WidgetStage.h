// A running scene on a director with a 960 × 640 view, widgets that write their looks, size changes and the
// touch phases they intercept into a journal, and one finger to press with.
#pragma once

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Widget.h"

#include "support/DirectorStage.h"

#include <memory>
#include <string>
#include <vector>

namespace uitest {

using engine::Size;
using engine::Vec2;
using engine::ui::Widget;
using Journal = std::vector<std::string>;

inline const char* phaseName(Widget::TouchEventType type)
{
    switch (type) {
    case Widget::TouchEventType::BEGAN:
        return "began";
    case Widget::TouchEventType::MOVED:
        return "moved";
    case Widget::TouchEventType::ENDED:
        return "ended";
    case Widget::TouchEventType::CANCELLED:
        return "cancelled";
    }
    return "?";
}

inline std::string nameOf(Widget* widget)
{
    return widget != nullptr ? widget->getName() : "null";
}

// Writes "<name>: <what>" for its looks, its size changes and the phases its children hand up.
class JournalWidget : public Widget
{
public:
    // Autoreleased; anchored at its lower left corner, keeping the size it is given.
    static JournalWidget* make(Journal* journal, const std::string& name, Size size = Size(100.0f, 100.0f),
                               Vec2 position = Vec2::ZERO)
    {
        auto* widget = new JournalWidget(journal);
        widget->init();
        widget->autorelease();
        widget->setName(name);
        widget->ignoreContentAdaptWithSize(false);
        widget->setAnchorPoint(Vec2::ZERO);
        widget->setContentSize(size);
        widget->setPosition(position);
        widget->_recording = true;
        return widget;
    }

    void interceptTouchEvent(TouchEventType event, Widget* sender, engine::Touch* touch) override
    {
        note(std::string("intercept ") + phaseName(event) + " from " + sender->getName());
        Widget::interceptTouchEvent(event, sender, touch);
    }

    // Writes the callbacks too: "<name>: touch <phase>" and "<name>: click".
    void journalCallbacks()
    {
        addTouchEventListener([this](engine::Ref* sender, TouchEventType type) {
            note(std::string("touch ") + phaseName(type) + (sender == this ? "" : " from another sender"));
        });
        addClickEventListener([this](engine::Ref*) { note("click"); });
    }

protected:
    explicit JournalWidget(Journal* journal) : _journal(journal) {}

    void onPressStateChangedToNormal() override { note("normal look"); }
    void onPressStateChangedToPressed() override { note("pressed look"); }
    void onPressStateChangedToDisabled() override { note("disabled look"); }
    void onSizeChanged() override
    {
        note("size changed");
        Widget::onSizeChanged();
    }
    Widget* createCloneInstance() override
    {
        auto* widget = new JournalWidget(_journal);
        widget->init();
        widget->autorelease();
        return widget;
    }

    void note(const std::string& what)
    {
        if (_recording) {
            _journal->push_back(getName() + ": " + what);
        }
    }

    Journal* _journal;
    bool _recording = false;
};

// A director with a running empty scene; touches go through the director's dispatcher, focus changes are written as
// "focus <losing> -> <getting>".
class WidgetStage : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        scene = engine::Scene::create();
        director->runWithScene(scene);
        director->mainLoop();
        auto* focus = engine::EventListenerFocus::create();
        focus->onFocusChanged = [this](Widget* losing, Widget* getting) {
            events.push_back("focus " + nameOf(losing) + " -> " + nameOf(getting));
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(focus, 1);
        finger = std::make_unique<engine::Touch>();
    }

    void TearDown() override
    {
        Widget::enableDpadNavigation(false);
        DirectorStage::TearDown();
    }

public:
    // One phase of the finger at a world point (y up).
    void touch(engine::EventTouch::EventCode code, Vec2 point)
    {
        finger->setTouchInfo(0, point.x, 640.0f - point.y);
        engine::EventTouch event;
        event.setEventCode(code);
        event.setTouches({finger.get()});
        director->getEventDispatcher()->dispatchEvent(&event);
    }
    void press(Vec2 point) { touch(engine::EventTouch::EventCode::BEGAN, point); }
    void move(Vec2 point) { touch(engine::EventTouch::EventCode::MOVED, point); }
    void release(Vec2 point) { touch(engine::EventTouch::EventCode::ENDED, point); }
    void cancel(Vec2 point) { touch(engine::EventTouch::EventCode::CANCELLED, point); }

protected:
    engine::Scene* scene = nullptr;
    Journal events;
    std::unique_ptr<engine::Touch> finger;
};

} // namespace uitest
