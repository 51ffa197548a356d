/*
 * Checks the base event types and the position history kept by Touch and EventMouse, using tables
 * of cases that each run under a SCOPED_TRACE naming the case. The first test builds every event
 * kind through a factory, checks its type tag, its unstopped state and its empty target, and then
 * flips it with stopPropagation. The next two tests feed sequences of setTouchInfo or
 * setCursorPosition calls and compare the start, previous and current view points. The last test
 * reads the GL-space getters while a StageSceneGraph supplies the 640-point height that the
 * conversion uses.
 */
#include "engine/base/EventCustom.h"
#include "engine/base/EventFocus.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerAcceleration.h"
#include "engine/base/EventListenerController.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include "support/StageSceneGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using engine::Event;
using engine::EventMouse;
using engine::Touch;
using engine::Vec2;

namespace {

// EXPECT_FLOAT_EQ allows a few ULPs of rounding, and the tag tells which of several points checked
// in a row failed.
void expectPoint(const Vec2& actual, const Vec2& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}

} // namespace

TEST(Event, NewEventsStartUnstoppedWithoutTarget)
{
    struct Case
    {
        const char* name;
        // Returns the base pointer so that every kind goes through the same Event interface below.
        std::function<std::unique_ptr<Event>()> make;
        Event::Type type;
    };
    const Case cases[] = {
        {"touch", [] { return std::make_unique<engine::EventTouch>(); }, Event::Type::TOUCH},
        {"keyboard",
         [] { return std::make_unique<engine::EventKeyboard>(engine::EventKeyboard::KeyCode::KEY_A, false); },
         Event::Type::KEYBOARD},
        {"acceleration", [] { return std::make_unique<engine::EventAcceleration>(engine::Acceleration{}); },
         Event::Type::ACCELERATION},
        {"mouse", [] { return std::make_unique<EventMouse>(EventMouse::MouseEventType::MOUSE_DOWN); },
         Event::Type::MOUSE},
        {"focus", [] { return std::make_unique<engine::EventFocus>(nullptr, nullptr); }, Event::Type::FOCUS},
        {"controller", [] { return std::make_unique<engine::EventController>(nullptr, true); },
         Event::Type::GAME_CONTROLLER},
        {"custom", [] { return std::make_unique<engine::EventCustom>("ping"); }, Event::Type::CUSTOM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Event> event = c.make();
        EXPECT_EQ(event->getType(), c.type);
        EXPECT_FALSE(event->isStopped());
        EXPECT_EQ(event->getCurrentTarget(), nullptr);

        // Runs after the initial checks so that the flag is seen going from false to true on each
        // kind.
        event->stopPropagation();
        EXPECT_TRUE(event->isStopped());
    }

    // These defaults need subtype getters, so they are checked outside the table.
    engine::EventCustom custom("ping");
    EXPECT_EQ(custom.getEventName(), "ping");
    EXPECT_EQ(custom.getUserData(), nullptr);

    EventMouse mouse(EventMouse::MouseEventType::MOUSE_SCROLL);
    EXPECT_EQ(mouse.getMouseButton(), EventMouse::MouseButton::BUTTON_UNSET);
    EXPECT_EQ(mouse.getMouseEventType(), EventMouse::MouseEventType::MOUSE_SCROLL);
    EXPECT_EQ(mouse.getScrollX(), 0.0f);
    EXPECT_EQ(mouse.getScrollY(), 0.0f);

    engine::EventTouch touches;
    EXPECT_TRUE(touches.getTouches().empty());
    touches.setEventCode(engine::EventTouch::EventCode::CANCELLED);
    EXPECT_EQ(touches.getEventCode(), engine::EventTouch::EventCode::CANCELLED);
}

TEST(Touch, SetTouchInfoKeepsStartPreviousAndCurrentPositions)
{
    struct Call
    {
        int id;
        Vec2 at;
        // Empty selects the three-argument setTouchInfo; otherwise the pair is passed as force and
        // then maxForce.
        std::optional<std::pair<float, float>> forces;
    };
    struct Case
    {
        const char* name;
        std::vector<Call> calls;
        Vec2 start, previous, current;
        float force, maxForce;
    };
    // The last case shows that a short-form call resets both forces to 0 rather than keeping the
    // earlier 0.5 and 2.0.
    const Case cases[] = {
        {"first call: all three equal", {{3, {10, 20}, {}}}, {10, 20}, {10, 20}, {10, 20}, 0, 0},
        {"second call: previous is the first",
         {{0, {10, 20}, {}}, {0, {15, 26}, {}}},
         {10, 20},
         {10, 20},
         {15, 26},
         0,
         0},
        {"third call: previous is the second",
         {{0, {1, 2}, {}}, {0, {3, 4}, {}}, {0, {5, 6}, std::pair{0.5f, 2.0f}}},
         {1, 2},
         {3, 4},
         {5, 6},
         0.5f,
         2.0f},
        {"short form clears the forces",
         {{0, {1, 2}, std::pair{0.5f, 2.0f}}, {0, {1, 3}, {}}},
         {1, 2},
         {1, 2},
         {1, 3},
         0,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Touch touch;
        for (const Call& call : c.calls) {
            if (call.forces) {
                touch.setTouchInfo(call.id, call.at.x, call.at.y, call.forces->first, call.forces->second);
            } else {
                touch.setTouchInfo(call.id, call.at.x, call.at.y);
            }
        }
        // The id follows the latest call: the first case expects 3, the rest 0.
        EXPECT_EQ(touch.getID(), c.calls.back().id);
        expectPoint(touch.getStartLocationInView(), c.start, "start");
        expectPoint(touch.getPreviousLocationInView(), c.previous, "previous");
        expectPoint(touch.getLocationInView(), c.current, "current");
        EXPECT_EQ(touch.getCurrentForce(), c.force);
        EXPECT_EQ(touch.getMaxForce(), c.maxForce);
    }
}

TEST(EventMouse, SetCursorPositionLeavesTheFirstPreviousPointAtTheOrigin)
{
    struct Case
    {
        const char* name;
        std::vector<Vec2> calls;
        Vec2 start, previous, current;
    };
    // Unlike Touch, a single call leaves previous at (0,0); only the second call moves the first
    // point, (30,40), into previous.
    const Case cases[] = {
        {"first call", {{30, 40}}, {30, 40}, {0, 0}, {30, 40}},
        {"second call", {{30, 40}, {35, 38}}, {30, 40}, {30, 40}, {35, 38}},
        {"third call", {{1, 1}, {2, 2}, {3, 3}}, {1, 1}, {2, 2}, {3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
        for (const Vec2& at : c.calls) {
            event.setCursorPosition(at.x, at.y);
        }
        expectPoint(event.getStartLocationInView(), c.start, "start");
        expectPoint(event.getPreviousLocationInView(), c.previous, "previous");
        expectPoint(event.getLocationInView(), c.current, "current");
        // The raw cursor getters report the same view point as getLocationInView.
        EXPECT_EQ(event.getCursorX(), c.current.x);
        EXPECT_EQ(event.getCursorY(), c.current.y);
    }
}

TEST(Event, TouchAndMouseLocationsGoThroughTheConversionToGL)
{
    struct Positions
    {
        Vec2 location, previous, start, delta;
    };
    struct Case
    {
        const char* name;
        // Each read lambda builds its own object, so no state carries over between cases, and it
        // runs in the loop while graph is alive.
        std::function<Positions()> read;
        Positions expected;
    };
    // A 640-point design height: GL y = 640 - view y.
    testsupport::StageSceneGraph graph(640.0f);
    const Case cases[] = {
        {"touch",
         [] {
             Touch touch;
             touch.setTouchInfo(0, 10, 20);
             touch.setTouchInfo(0, 15, 26);
             return Positions{touch.getLocation(), touch.getPreviousLocation(), touch.getStartLocation(),
                              touch.getDelta()};
         },
         {{15, 614}, {10, 620}, {10, 620}, {5, -6}}},
        {"mouse",
         [] {
             EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
             event.setCursorPosition(10, 20);
             event.setCursorPosition(15, 26);
             return Positions{event.getLocation(), event.getPreviousLocation(), event.getStartLocation(),
                              event.getDelta()};
         },
         {{15, 614}, {10, 620}, {10, 620}, {5, -6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Positions actual = c.read();
        expectPoint(actual.location, c.expected.location, "location");
        expectPoint(actual.previous, c.expected.previous, "previous");
        expectPoint(actual.start, c.expected.start, "start");
        expectPoint(actual.delta, c.expected.delta, "delta");
    }
}
