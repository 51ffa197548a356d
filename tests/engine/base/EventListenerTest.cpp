/*
 * Checks the listener kinds on their own: their starting state and IDs, which callbacks
 * registration requires, and which callback each event reaches. It also covers a handler that
 * clears its own slot, events of a foreign kind sent under a listener's ID, and cloning. The
 * helper builders set callbacks that each write a formatted line into a Journal, and deliver
 * registers a listener at fixed priority 1 on a fresh dispatcher and sends it one event. Each case
 * opens its own AutoreleasePool before creating listeners, so the pool holds the reference that
 * create() leaves.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerController.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerFocus.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using engine::Event;
using engine::EventListener;
using engine::EventMouse;
using engine::Touch;
using KeyCode = engine::EventKeyboard::KeyCode;
using ListenerType = EventListener::Type;

namespace {

using Journal = std::vector<std::string>;

// Stand-ins for widgets; only their addresses travel.
engine::ui::Widget* const kLosing = reinterpret_cast<engine::ui::Widget*>(0x1000);
// Only these addresses are compared by widgetName; no widget is dereferenced.
engine::ui::Widget* const kGetting = reinterpret_cast<engine::ui::Widget*>(0x2000);

// Any pointer other than the two constants, nullptr included, is named "null".
std::string widgetName(engine::ui::Widget* widget)
{
    return widget == kLosing ? "losing" : widget == kGetting ? "getting" : "null";
}

// Began returns true, which claims the touch so that later moved events for it reach this
// listener.
engine::EventListenerTouchOneByOne* oneByOne(Journal& journal)
{
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // The callbacks capture the journal by reference, so it must outlive every dispatch to the
    // listener.
    listener->onTouchBegan = [&journal](Touch* touch, Event*) {
        journal.push_back("began " + std::to_string(touch->getID()));
        return true;
    };
    listener->onTouchMoved = [&journal](Touch* touch, Event*) {
        journal.push_back("moved " + std::to_string(touch->getID()));
    };
    return listener;
}

engine::EventListenerKeyboard* keyboard(Journal& journal)
{
    auto* listener = engine::EventListenerKeyboard::create();
    // Key codes are logged as their integer values.
    listener->onKeyPressed = [&journal](KeyCode code, Event*) {
        journal.push_back("pressed " + std::to_string(static_cast<int>(code)));
    };
    listener->onKeyReleased = [&journal](KeyCode code, Event*) {
        journal.push_back("released " + std::to_string(static_cast<int>(code)));
    };
    return listener;
}

engine::EventListenerMouse* mouse(Journal& journal)
{
    auto* listener = engine::EventListenerMouse::create();
    listener->onMouseDown = [&journal](EventMouse*) { journal.push_back("down"); };
    listener->onMouseUp = [&journal](EventMouse*) { journal.push_back("up"); };
    listener->onMouseMove = [&journal](EventMouse*) { journal.push_back("move"); };
    // Scroll Y is truncated to an int, so a scroll of -3 logs "scroll -3".
    listener->onMouseScroll = [&journal](EventMouse* event) {
        journal.push_back("scroll " + std::to_string(static_cast<int>(event->getScrollY())));
    };
    return listener;
}

engine::EventListenerCustom* custom(Journal& journal, const std::string& name)
{
    return engine::EventListenerCustom::create(name, [&journal](engine::EventCustom* event) {
        // The user data is read as a C string, so every custom event sent to this listener must
        // carry one.
        journal.push_back(event->getEventName() + " " + static_cast<const char*>(event->getUserData()));
    });
}

engine::EventListenerFocus* focus(Journal& journal)
{
    auto* listener = engine::EventListenerFocus::create();
    listener->onFocusChanged = [&journal](engine::ui::Widget* losing, engine::ui::Widget* getting) {
        journal.push_back(widgetName(losing) + " -> " + widgetName(getting));
    };
    return listener;
}

engine::EventListenerAcceleration* acceleration(Journal& journal)
{
    // Only x is logged, truncated to an int: an x of 7.0 logs "x 7".
    return engine::EventListenerAcceleration::create([&journal](engine::Acceleration* acc, Event*) {
        journal.push_back("x " + std::to_string(static_cast<int>(acc->x)));
    });
}

engine::EventListenerController* controller(Journal& journal)
{
    auto* listener = engine::EventListenerController::create();
    listener->onConnected = [&journal](engine::Controller*, Event*) { journal.push_back("connected"); };
    listener->onDisconnected = [&journal](engine::Controller*, Event*) { journal.push_back("disconnected"); };
    listener->onKeyDown = [&journal](engine::Controller*, int key, Event*) {
        journal.push_back("down " + std::to_string(key));
    };
    listener->onKeyUp = [&journal](engine::Controller*, int key, Event*) {
        journal.push_back("up " + std::to_string(key));
    };
    listener->onKeyRepeat = [&journal](engine::Controller*, int key, Event*) {
        journal.push_back("repeat " + std::to_string(key));
    };
    listener->onAxisEvent = [&journal](engine::Controller*, int key, Event*) {
        journal.push_back("axis " + std::to_string(key));
    };
    return listener;
}

// Registers the listener at fixed priority 1 with a fresh dispatcher and dispatches the event to it.
void deliver(EventListener* listener, Event* event)
{
    // The dispatcher is local, so it is destroyed on return and releases the listener it holds.
    engine::EventDispatcher dispatcher;
    dispatcher.setEnabled(true);
    dispatcher.addEventListenerWithFixedPriority(listener, 1);
    dispatcher.dispatchEvent(event);
}

} // namespace

// Every kind starts enabled, unpaused, unregistered and without a node. The custom kind's ID is
// the event name it was given; the other kinds use fixed IDs.
TEST(EventListener, KindsStartEnabledUnpausedUnregisteredWithTheirIds)
{
    struct Case
    {
        const char* name;
        std::function<EventListener*()> make;
        ListenerType type;
        const char* listenerID;
    };
    Journal journal;
    const Case cases[] = {
        {"touch one by one", [] { return engine::EventListenerTouchOneByOne::create(); },
         ListenerType::TOUCH_ONE_BY_ONE, "__engine_touch_one_by_one"},
        {"touch all at once", [] { return engine::EventListenerTouchAllAtOnce::create(); },
         ListenerType::TOUCH_ALL_AT_ONCE, "__engine_touch_all_at_once"},
        {"keyboard", [] { return engine::EventListenerKeyboard::create(); }, ListenerType::KEYBOARD,
         "__engine_keyboard"},
        {"mouse", [] { return engine::EventListenerMouse::create(); }, ListenerType::MOUSE, "__engine_mouse"},
        {"acceleration", [] { return engine::EventListenerAcceleration::create(nullptr); }, ListenerType::ACCELERATION,
         "__engine_acceleration"},
        {"focus", [] { return engine::EventListenerFocus::create(); }, ListenerType::FOCUS, "__engine_focus_event"},
        {"controller", [] { return engine::EventListenerController::create(); }, ListenerType::GAME_CONTROLLER,
         "__engine_controller"},
        {"custom", [&] { return custom(journal, "scope_ready"); }, ListenerType::CUSTOM, "scope_ready"},
    };
    engine::AutoreleasePool pool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventListener* listener = c.make();
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(listener->getType(), c.type);
        EXPECT_EQ(listener->getListenerID(), c.listenerID);
        EXPECT_TRUE(listener->isEnabled());
        EXPECT_FALSE(listener->isPaused());
        EXPECT_FALSE(listener->isRegistered());
        EXPECT_EQ(listener->getNode(), nullptr);
    }
}

// checkAvailable decides registration. One-by-one touch needs began, all-at-once touch and
// keyboard need at least one callback, custom and focus need their callback, and mouse,
// acceleration and controller pass with none.
TEST(EventListener, RegistrationNeedsTheCallbacksOfItsKind)
{
    struct Case
    {
        const char* name;
        std::function<EventListener*()> make;
        bool available;
    };
    auto none = [](Touch*, Event*) {};
    auto noneAll = [](const std::vector<Touch*>&, Event*) {};
    auto noneKey = [](KeyCode, Event*) {};
    const Case cases[] = {
        {"one by one without began",
         [&] {
             auto* l = engine::EventListenerTouchOneByOne::create();
             l->onTouchMoved = l->onTouchEnded = l->onTouchCancelled = none;
             return l;
         },
         false},
        {"one by one with began",
         [] {
             auto* l = engine::EventListenerTouchOneByOne::create();
             l->onTouchBegan = [](Touch*, Event*) { return false; };
             return l;
         },
         true},
        {"all at once without callbacks", [] { return engine::EventListenerTouchAllAtOnce::create(); }, false},
        {"all at once with only ended",
         [&] {
             auto* l = engine::EventListenerTouchAllAtOnce::create();
             l->onTouchesEnded = noneAll;
             return l;
         },
         true},
        {"keyboard without callbacks", [] { return engine::EventListenerKeyboard::create(); }, false},
        {"keyboard with only released",
         [&] {
             auto* l = engine::EventListenerKeyboard::create();
             l->onKeyReleased = noneKey;
             return l;
         },
         true},
        {"mouse without callbacks", [] { return engine::EventListenerMouse::create(); }, true},
        {"custom with an empty callback", [] { return engine::EventListenerCustom::create("ping", nullptr); }, false},
        {"custom with a callback", [] { return engine::EventListenerCustom::create("ping", [](auto*) {}); }, true},
        {"focus without callback", [] { return engine::EventListenerFocus::create(); }, false},
        {"acceleration without callback", [] { return engine::EventListenerAcceleration::create(nullptr); }, true},
        {"controller without callbacks", [] { return engine::EventListenerController::create(); }, true},
    };
    engine::AutoreleasePool pool;
    engine::EventDispatcher dispatcher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventListener* listener = c.make();
        EXPECT_EQ(listener->checkAvailable(), c.available);
        // The count is read before adding, so the check is relative: an available listener gains
        // exactly one reference and a refused one gains none.
        const unsigned int references = listener->getReferenceCount();
        dispatcher.addEventListenerWithFixedPriority(listener, 1);
        EXPECT_EQ(listener->isRegistered(), c.available);
        EXPECT_EQ(listener->getReferenceCount(), references + (c.available ? 1 : 0));
        // Removal is also called for refused listeners, where it must leave the count alone.
        dispatcher.removeEventListener(listener);
    }
}

TEST(EventListener, EventCallbackPicksTheCallbackTheEventNames)
{
    // The pad is static so the capture-free event lambdas can take its address. Its key states
    // choose the callback: pressed now but not before gives key down, pressed before but not now
    // gives key up, pressed in both gives repeat, and pressed in neither gives nothing.
    static engine::Controller pad;
    pad.keyStatus(1).isPressed = true;         // pressed now, not before
    pad.previousKeyStatus(2).isPressed = true; // released now
    pad.keyStatus(3).isPressed = true;         // held
    pad.previousKeyStatus(3).isPressed = true;

    struct Case
    {
        const char* name;
        std::function<EventListener*(Journal&)> make;
        std::function<std::unique_ptr<Event>()> event;
        Journal expected;
    };
    auto mouseEvent = [](EventMouse::MouseEventType type) {
        return [type] {
            auto event = std::make_unique<EventMouse>(type);
            // Scroll data is set on every mouse event, but only the scroll callback reads it.
            event->setScrollData(0, -3);
            return std::unique_ptr<Event>(std::move(event));
        };
    };
    auto padEvent = [](engine::EventController::ControllerEventType type, int key) {
        return
            [type, key] { return std::unique_ptr<Event>(std::make_unique<engine::EventController>(type, &pad, key)); };
    };
    using Pad = engine::EventController::ControllerEventType;
    // The static array outlives every event that points at it, and the capture-free lambda below
    // can use it.
    static char payload[] = "payload";
    const Case cases[] = {
        {"key press",
         keyboard,
         [] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_A, true); },
         {"pressed 124"}},
        {"key release",
         keyboard,
         [] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_ESCAPE, false); },
         {"released 6"}},
        {"key press with only a release callback",
         [](Journal& j) {
             // With onKeyPressed cleared, the listener is still available through onKeyReleased,
             // but a key press finds no callback and logs nothing.
             auto* l = keyboard(j);
             l->onKeyPressed = nullptr;
             return l;
         },
         [] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_A, true); },
         {}},
        {"mouse down", mouse, mouseEvent(EventMouse::MouseEventType::MOUSE_DOWN), {"down"}},
        {"mouse up", mouse, mouseEvent(EventMouse::MouseEventType::MOUSE_UP), {"up"}},
        {"mouse move", mouse, mouseEvent(EventMouse::MouseEventType::MOUSE_MOVE), {"move"}},
        {"mouse scroll", mouse, mouseEvent(EventMouse::MouseEventType::MOUSE_SCROLL), {"scroll -3"}},
        {"mouse none", mouse, mouseEvent(EventMouse::MouseEventType::MOUSE_NONE), {}},
        {"mouse type beyond scroll", mouse, mouseEvent(static_cast<EventMouse::MouseEventType>(5)), {}},
        {"custom with user data",
         [](Journal& j) { return custom(j, "ping"); },
         [] {
             auto event = std::make_unique<engine::EventCustom>("ping");
             event->setUserData(payload);
             return std::unique_ptr<Event>(std::move(event));
         },
         {"ping payload"}},
        {"focus: losing widget first",
         focus,
         [] { return std::make_unique<engine::EventFocus>(kLosing, kGetting); },
         {"losing -> getting"}},
        {"acceleration record",
         acceleration,
         [] {
             return std::make_unique<engine::EventAcceleration>(engine::Acceleration{7.0, 0.0, 0.0, 0.0});
         },
         {"x 7"}},
        {"controller connected",
         controller,
         [] { return std::make_unique<engine::EventController>(&pad, true); },
         {"connected"}},
        {"controller disconnected",
         controller,
         [] { return std::make_unique<engine::EventController>(&pad, false); },
         {"disconnected"}},
        {"key newly pressed", controller, padEvent(Pad::BUTTON_STATUS_CHANGED, 1), {"down 1"}},
        {"key released", controller, padEvent(Pad::BUTTON_STATUS_CHANGED, 2), {"up 2"}},
        {"key held", controller, padEvent(Pad::BUTTON_STATUS_CHANGED, 3), {"repeat 3"}},
        {"key never pressed", controller, padEvent(Pad::BUTTON_STATUS_CHANGED, 4), {}},
        {"axis", controller, padEvent(Pad::AXIS_STATUS_CHANGED, 9), {"axis 9"}},
        {"unknown controller event", controller, padEvent(static_cast<Pad>(3), 1), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pool per case holds the listener's creation reference until the case ends.
        engine::AutoreleasePool pool;
        Journal journal;
        std::unique_ptr<Event> event = c.event();
        deliver(c.make(journal), event.get());
        EXPECT_EQ(journal, c.expected);
    }
}

// A handler that clears its own slot while it runs still runs to its end on what it holds.
TEST(EventListener, AHandlerThatClearsItsOwnSlotRunsToItsEnd)
{
    // Key 1 is pressed now and was not before, so a button event for it reaches onKeyDown.
    static engine::Controller pad;
    pad.keyStatus(1).isPressed = true;
    using Events = std::vector<std::unique_ptr<Event>>;
    // The finger is static so the event builders can point at it without capturing it; it has ID 0
    // at 10, 10.
    static Touch finger;
    finger.setTouchInfo(0, 10.0f, 10.0f);
    // Builds one touch event per code, in order, each carrying the same finger.
    auto touches = [](std::vector<engine::EventTouch::EventCode> codes) {
        return [codes] {
            Events events;
            for (const auto code : codes) {
                auto event = std::make_unique<engine::EventTouch>();
                event->setEventCode(code);
                event->setTouches({&finger});
                events.push_back(std::move(event));
            }
            return events;
        };
    };
    // Wraps a single event maker so it fits the same list-returning slot as touches.
    auto one = [](auto make) {
        return [make] {
            Events events;
            events.push_back(make());
            return events;
        };
    };
    using Code = engine::EventTouch::EventCode;
    // Each handler empties its own slot, then writes what it holds.
    struct Case
    {
        const char* name;
        std::function<EventListener*(Journal&, const std::string&)> make;
        std::function<Events()> events;
    };
    const Case cases[] = {
        {"key press",
         [](Journal& j, const std::string& held) {
             auto* l = keyboard(j);
             l->onKeyPressed = [l, held, &j](KeyCode, Event*) {
                 l->onKeyPressed = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_A, true); })},
        {"mouse down",
         [](Journal& j, const std::string& held) {
             auto* l = mouse(j);
             l->onMouseDown = [l, held, &j](EventMouse*) {
                 l->onMouseDown = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] { return std::make_unique<EventMouse>(EventMouse::MouseEventType::MOUSE_DOWN); })},
        {"focus",
         [](Journal& j, const std::string& held) {
             auto* l = focus(j);
             l->onFocusChanged = [l, held, &j](engine::ui::Widget*, engine::ui::Widget*) {
                 l->onFocusChanged = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] { return std::make_unique<engine::EventFocus>(kLosing, kGetting); })},
        {"acceleration",
         [](Journal& j, const std::string& held) {
             auto* l = acceleration(j);
             l->onAccelerationEvent = [l, held, &j](engine::Acceleration*, Event*) {
                 l->onAccelerationEvent = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] { return std::make_unique<engine::EventAcceleration>(engine::Acceleration{}); })},
        {"controller key down",
         [](Journal& j, const std::string& held) {
             auto* l = controller(j);
             l->onKeyDown = [l, held, &j](engine::Controller*, int, Event*) {
                 l->onKeyDown = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] {
             return std::make_unique<engine::EventController>(
                 engine::EventController::ControllerEventType::BUTTON_STATUS_CHANGED, &pad, 1);
         })},
        {"controller axis",
         [](Journal& j, const std::string& held) {
             auto* l = controller(j);
             l->onAxisEvent = [l, held, &j](engine::Controller*, int, Event*) {
                 l->onAxisEvent = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         one([] {
             return std::make_unique<engine::EventController>(
                 engine::EventController::ControllerEventType::AXIS_STATUS_CHANGED, &pad, 9);
         })},
        {"touch began",
         [](Journal& j, const std::string& held) {
             auto* l = oneByOne(j);
             // Returning false after clearing the slot leaves no claim, and the single BEGAN event
             // gives nothing further to deliver.
             l->onTouchBegan = [l, held, &j](Touch*, Event*) {
                 l->onTouchBegan = nullptr;
                 j.push_back(held);
                 return false;
             };
             return l;
         },
         touches({Code::BEGAN})},
        {"touch ended",
         [](Journal& j, const std::string& held) {
             auto* l = engine::EventListenerTouchOneByOne::create();
             // Began claims the touch, so the ENDED event that follows reaches onTouchEnded.
             l->onTouchBegan = [](Touch*, Event*) { return true; };
             l->onTouchEnded = [l, held, &j](Touch*, Event*) {
                 l->onTouchEnded = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         touches({Code::BEGAN, Code::ENDED})},
        {"all touches ended",
         [](Journal& j, const std::string& held) {
             auto* l = engine::EventListenerTouchAllAtOnce::create();
             l->onTouchesEnded = [l, held, &j](const std::vector<Touch*>&, Event*) {
                 l->onTouchesEnded = nullptr;
                 j.push_back(held);
             };
             return l;
         },
         touches({Code::ENDED})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::AutoreleasePool pool;
        Journal journal;
        // Longer than any short-string buffer: it is read from the handler after the handler let go of itself.
        const std::string held = std::string("what the ") + c.name + " handler holds";
        engine::EventDispatcher dispatcher;
        dispatcher.setEnabled(true);
        dispatcher.addEventListenerWithFixedPriority(c.make(journal, held), 1);
        // The events stay alive in this vector for the whole dispatch loop.
        const Events events = c.events();
        for (const auto& event : events) {
            dispatcher.dispatchEvent(event.get());
        }
        // Exactly one line, the handler's own string, proves the handler ran once and read its
        // captured copy after clearing the slot that held it.
        EXPECT_EQ(journal, Journal{held});
    }
}

// A listener must check the event's kind, not only the ID it was filed under. A custom listener
// named like the keyboard ignores a key event, and a keyboard listener ignores a custom event
// carrying its ID.
TEST(EventListener, IgnoresEventsOfAnotherKindDeliveredUnderItsId)
{
    struct Case
    {
        const char* name;
        std::function<EventListener*(Journal&)> make;
        std::function<std::unique_ptr<Event>()> event;
    };
    const Case cases[] = {
        {"custom listener named like the keyboard", [](Journal& j) { return custom(j, "__engine_keyboard"); },
         [] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_A, true); }},
        {"keyboard listener and a custom event of its name", keyboard,
         [] { return std::make_unique<engine::EventCustom>("__engine_keyboard"); }},
        {"mouse listener and a custom event of its name", mouse,
         [] { return std::make_unique<engine::EventCustom>("__engine_mouse"); }},
        {"touch listener and a custom event of its name", oneByOne,
         [] { return std::make_unique<engine::EventCustom>("__engine_touch_one_by_one"); }},
        {"custom listener named like one-by-one touches and a touch",
         [](Journal& j) { return custom(j, "__engine_touch_one_by_one"); },
         [] {
             // No touches are attached; the event only needs the BEGAN code to be routed under the
             // one-by-one ID.
             auto event = std::make_unique<engine::EventTouch>();
             event->setEventCode(engine::EventTouch::EventCode::BEGAN);
             return std::unique_ptr<Event>(std::move(event));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::AutoreleasePool pool;
        Journal journal;
        std::unique_ptr<Event> event = c.event();
        deliver(c.make(journal), event.get());
        EXPECT_TRUE(journal.empty());
    }
}

// A clone must answer with the original's callbacks: each case delivers only to the clone and
// expects the original's log line. The controller kind returns nullptr from clone.
TEST(EventListener, CloneCarriesTheCallbacks)
{
    struct Case
    {
        const char* name;
        std::function<EventListener*(Journal&)> make;
        std::function<std::unique_ptr<Event>()> event;
        Journal expected;
    };
    static char payload[] = "again";
    const Case cases[] = {
        {"keyboard",
         keyboard,
         [] { return std::make_unique<engine::EventKeyboard>(KeyCode::KEY_B, false); },
         {"released 125"}},
        {"mouse", mouse, [] { return std::make_unique<EventMouse>(EventMouse::MouseEventType::MOUSE_UP); }, {"up"}},
        {"custom",
         [](Journal& j) { return custom(j, "ping"); },
         [] {
             auto event = std::make_unique<engine::EventCustom>("ping");
             event->setUserData(payload);
             return std::unique_ptr<Event>(std::move(event));
         },
         {"ping again"}},
        {"focus", focus, [] { return std::make_unique<engine::EventFocus>(nullptr, kGetting); }, {"null -> getting"}},
        {"acceleration",
         acceleration,
         [] {
             return std::make_unique<engine::EventAcceleration>(engine::Acceleration{2.0, 0.0, 0.0, 0.0});
         },
         {"x 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::AutoreleasePool pool;
        Journal journal;
        // The original stays in the pool, and only the copy is registered and dispatched to.
        EventListener* copy = c.make(journal)->clone();
        ASSERT_NE(copy, nullptr);
        std::unique_ptr<Event> event = c.event();
        deliver(copy, event.get());
        EXPECT_EQ(journal, c.expected);
    }

    engine::AutoreleasePool pool;
    Journal journal;
    EXPECT_EQ(controller(journal)->clone(), nullptr);
}

// The original claims touch 4 on BEGAN. Its clone is registered in its place and still receives
// MOVED for that touch without having seen BEGAN, which shows the claimed touches and the swallow
// flag carry over.
TEST(EventListener, CloneOfAOneByOneListenerHoldsItsClaimedTouches)
{
    engine::AutoreleasePool pool;
    engine::EventDispatcher dispatcher;
    dispatcher.setEnabled(true);
    Journal journal;
    Touch touch;
    // The touch has ID 4 at 1, 1; the ID is what the journal lines show.
    touch.setTouchInfo(4, 1, 1);
    engine::EventTouch event;
    event.setTouches({&touch});

    auto* original = oneByOne(journal);
    original->setSwallowTouches(true);
    dispatcher.addEventListenerWithFixedPriority(original, 1);
    event.setEventCode(engine::EventTouch::EventCode::BEGAN);
    dispatcher.dispatchEvent(&event);

    auto* copy = original->clone();
    // The original is removed before the copy is added, so only the copy can log "moved 4".
    dispatcher.removeEventListener(original);
    dispatcher.addEventListenerWithFixedPriority(copy, 1);
    event.setEventCode(engine::EventTouch::EventCode::MOVED);
    dispatcher.dispatchEvent(&event);

    EXPECT_EQ(journal, (Journal{"began 4", "moved 4"}));
    EXPECT_TRUE(copy->isSwallowTouches());
}
