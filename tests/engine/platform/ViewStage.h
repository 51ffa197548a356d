// A director with a window view attached and listeners that write every touch, mouse, keyboard and window event
// into a journal; the director is purged when the test ends.
#pragma once

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"
#include "engine/platform/GLView.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// Derived tests call attach with a view, drive it, then compare journal against the lines they
// expect.
class ViewStage : public ::testing::Test
{
protected:
    using Journal = std::vector<std::string>;

    // Purging in TearDown ends the director and releases the view even when a test stops at a
    // failed assertion.
    void TearDown() override { purge(); }

    // The stage takes over the caller's reference to the view.
    void attach(engine::GLView* view)
    {
        _view = view;
        // attach must come before listen, which reads the director's event dispatcher.
        director = engine::Director::getInstance();
        director->setOpenGLView(view);
        listen();
    }

    // Both pointers are cleared, so a second call, such as TearDown after a test's own purge, does
    // nothing.
    void purge()
    {
        if (director != nullptr) {
            director->end();
            // One mainLoop pass runs after end, and the view is released only after that.
            director->mainLoop();
            director = nullptr;
        }
        if (_view != nullptr) {
            _view->release();
            _view = nullptr;
        }
    }

    // Formats a label and a point with %g, for example point("0", (12.5, 40)) gives "0(12.5,40)".
    // Longer output is cut at 96 bytes.
    static std::string point(const char* label, engine::Vec2 p)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s(%g,%g)", label, p.x, p.y);
        return text;
    }

    // "touch:began 0(x,y)" per touch, with its slot number and location in view; "mouse:down 1(x,y)" with the
    // button and the cursor; "scroll(x,y)"; "key:pressed 124"; "custom:<name>".
    void listen()
    {
        auto* dispatcher = director->getEventDispatcher();
        auto* touches = engine::EventListenerTouchAllAtOnce::create();
        // Builds one handler per phase. The phase points to a string literal, so capturing the
        // pointer stays valid.
        auto touchEntries = [this](const char* phase) {
            return [this, phase](const std::vector<engine::Touch*>& list, engine::Event*) {
                for (engine::Touch* touch : list) {
                    journal.push_back(std::string("touch:") + phase + " " +
                                      point(std::to_string(touch->getID()).c_str(), touch->getLocationInView()));
                }
            };
        };
        touches->onTouchesBegan = touchEntries("began");
        touches->onTouchesMoved = touchEntries("moved");
        touches->onTouchesEnded = touchEntries("ended");
        touches->onTouchesCancelled = touchEntries("cancelled");
        dispatcher->addEventListenerWithFixedPriority(touches, 1);

        auto* mouse = engine::EventListenerMouse::create();
        auto mouseEntry = [this](const char* kind) {
            return [this, kind](engine::EventMouse* event) {
                // The button is written as its integer value, so entries read like "mouse:down
                // 1(x,y)".
                const int button = static_cast<int>(event->getMouseButton());
                journal.push_back(
                    std::string("mouse:") + kind + " " +
                    point(std::to_string(button).c_str(), engine::Vec2(event->getCursorX(), event->getCursorY())));
            };
        };
        mouse->onMouseDown = mouseEntry("down");
        mouse->onMouseUp = mouseEntry("up");
        mouse->onMouseMove = mouseEntry("move");
        // A scroll entry joins two points, as in "scroll(0,-1) at(x,y)".
        mouse->onMouseScroll = [this](engine::EventMouse* event) {
            journal.push_back(point("scroll", engine::Vec2(event->getScrollX(), event->getScrollY())) +
                              point(" at", engine::Vec2(event->getCursorX(), event->getCursorY())));
        };
        dispatcher->addEventListenerWithFixedPriority(mouse, 1);

        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](engine::EventKeyboard::KeyCode code, engine::Event*) {
            journal.push_back("key:pressed " + std::to_string(static_cast<int>(code)));
        };
        keys->onKeyReleased = [this](engine::EventKeyboard::KeyCode code, engine::Event*) {
            journal.push_back("key:released " + std::to_string(static_cast<int>(code)));
        };
        dispatcher->addEventListenerWithFixedPriority(keys, 1);

        // Each of these custom events writes "custom:" followed by its event name.
        for (const char* name : {"glview_window_resized", "glview_window_focused", "glview_window_unfocused"}) {
            dispatcher->addCustomEventListener(
                name, [this](engine::EventCustom* event) { journal.push_back("custom:" + event->getEventName()); });
        }
    }

    // Entries are kept in the order the listeners fired, across all event kinds.
    Journal journal;
    engine::Director* director = nullptr;

private:
    // The view reference taken in attach is released in purge.
    engine::GLView* _view = nullptr;
};

} // namespace testsupport
