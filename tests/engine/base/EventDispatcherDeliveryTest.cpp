/*
 * Checks, with Google Test, the order in which EventDispatcher delivers keyboard, custom, mouse
 * and touch events to fixed-priority and node-bound listeners. It also covers what happens when
 * listeners stop an event, disable the dispatcher, register or remove listeners mid-dispatch, or
 * throw. The helpers build listeners that append one line per call to a Journal. Each test
 * registers such listeners on an EventStage (a dispatcher, scene and graph from the support code),
 * dispatches, and compares the journal with the exact expected sequence. Fingers owns Touch
 * objects for a whole test so that successive touch phases carry the same touches. Most tests are
 * case tables, and each case builds its own dispatcher and scene under SCOPED_TRACE so a failure
 * names its case.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/EventMouse.h"
#include "engine/base/EventTouch.h"
#include "engine/base/Touch.h"

#include "support/EventStage.h"
#include "support/StageSceneGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using engine::Event;
using engine::EventDispatcher;
using engine::EventListener;
using engine::EventTouch;
using engine::Touch;
using testsupport::EventStage;
using testsupport::StageScene;
using testsupport::StageSceneGraph;
using testsupport::StageNode;
using testsupport::Journal;
using testsupport::keyListener;
using testsupport::pressKey;
using Code = EventTouch::EventCode;

namespace {

// Gives the word each touch phase writes into journal lines, so expected journals can be written
// as plain strings such as "top moved 0".
const char* phaseName(Code code)
{
    switch (code) {
    case Code::BEGAN:
        return "began";
    case Code::MOVED:
        return "moved";
    case Code::ENDED:
        return "ended";
    case Code::CANCELLED:
        return "cancelled";
    }
    // Reached only for a code that matches none of the four named phases, so a stray value shows
    // up as "?" in a failed comparison instead of passing silently.
    return "?";
}

// A one-by-one listener that writes "<name> <phase> <touch id>" and claims the touches whose ids it is given.
engine::EventListenerTouchOneByOne* touchListener(Journal& journal, const std::string& name, std::set<int> claims,
                                                  bool swallow)
{
    // Only the phases after began go through the shared writer; began needs its own lambda because
    // it must return whether the listener claims the touch.
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // With swallowing on, a claimed touch is expected to go no further: the touch tests below
    // expect no later listener to see it.
    listener->setSwallowTouches(swallow);
    // Builds one callback per phase; name and code are copied into each lambda, but the journal is
    // captured by reference, so it must outlive every dispatch that can reach this listener.
    auto write = [&journal, name](Code code) {
        return [&journal, name, code](Touch* touch, Event*) {
            journal.push_back(name + " " + phaseName(code) + " " + std::to_string(touch->getID()));
        };
    };
    // Answers true only for ids in the claim set: with claims {0}, touch 0 is claimed and touch 1
    // is declined, and the tests expect only claimed touches to reach moved, ended or cancelled.
    listener->onTouchBegan = [&journal, name, claims](Touch* touch, Event*) {
        journal.push_back(name + " began " + std::to_string(touch->getID()));
        return claims.count(touch->getID()) != 0;
    };
    listener->onTouchMoved = write(Code::MOVED);
    listener->onTouchEnded = write(Code::ENDED);
    listener->onTouchCancelled = write(Code::CANCELLED);
    return listener;
}

// An all-at-once listener that writes "<name> <phase> <ids, comma separated>".
engine::EventListenerTouchAllAtOnce* allAtOnceListener(Journal& journal, const std::string& name)
{
    // Unlike the one-by-one listener, this one never claims anything; it only records which
    // touches reached it in each phase.
    auto* listener = engine::EventListenerTouchAllAtOnce::create();
    auto write = [&journal, name](Code code) {
        return [&journal, name, code](const std::vector<Touch*>& touches, Event*) {
            std::string ids;
            for (Touch* touch : touches) {
                // The comma goes in front of every id except the first, so touches 0 and 1 give
                // "0,1" and a single touch 1 gives just "1".
                ids += (ids.empty() ? "" : ",") + std::to_string(touch->getID());
            }
            journal.push_back(name + " " + phaseName(code) + " " + ids);
        };
    };
    listener->onTouchesBegan = write(Code::BEGAN);
    listener->onTouchesMoved = write(Code::MOVED);
    listener->onTouchesEnded = write(Code::ENDED);
    listener->onTouchesCancelled = write(Code::CANCELLED);
    return listener;
}

// Touches with ids 0, 1, ... that live for the whole test, like the window view's.
struct Fingers
{
    // Creates touches with ids 0 to count-1 at x = 10 * id and y = 0, so Fingers(3) places them at
    // (0,0), (10,0) and (20,0).
    explicit Fingers(int count)
    {
        for (int id = 0; id < count; ++id) {
            // Each Touch is owned by a unique_ptr, so its address stays the same while the vector
            // grows and the raw pointers collected below remain valid.
            touches.push_back(std::make_unique<Touch>());
            touches.back()->setTouchInfo(id, 10.0f * static_cast<float>(id), 0.0f);
            pointers.push_back(touches.back().get());
        }
    }

    // Builds a fresh EventTouch for each phase but always hands it the same Touch objects, so a
    // claim made on began can be matched on the moved, ended or cancelled events that follow.
    void dispatch(EventDispatcher& dispatcher, Code code) const
    {
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(pointers);
        dispatcher.dispatchEvent(&event);
    }

    // Owns the touches for as long as the Fingers object lives.
    std::vector<std::unique_ptr<Touch>> touches;
    // Non-owning view of the touches in id order, in the form setTouches takes.
    std::vector<Touch*> pointers;
};

// Names the camera the graph is visiting while a callback runs, or "none" outside any camera walk;
// fixed-priority listeners are expected to log "none".
std::string cameraName(const StageSceneGraph& graph)
{
    return graph.visitingCamera() != nullptr ? graph.visitingCamera()->getName() : "none";
}

} // namespace

TEST(EventDispatcher, StoppedEventEndsDeliveryAndStaysStopped)
{
    struct Case
    {
        const char* name;
        const char* stopper;
        Journal first;
        Journal again;
    };
    // Listeners run in the order -1, node, 2 even though they are registered as 2, node, -1. The
    // same event object is dispatched twice: once stopped, a second dispatch still reaches the
    // first listener, -1, and then ends, as every again journal shows. An empty stopper name
    // matches no listener, so nothing stops.
    const Case cases[] = {
        {"nobody stops", "", {"-1", "node", "2"}, {"-1", "node", "2"}},
        {"negative priority stops", "-1", {"-1"}, {"-1"}},
        {"node listener stops", "node", {"-1", "node"}, {"-1"}},
        {"positive priority stops", "2", {"-1", "node", "2"}, {"-1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        auto add = [&](const std::string& name) {
            auto* listener = engine::EventListenerKeyboard::create();
            // The case is captured by reference; this is sound only because each listener is
            // called within the same loop iteration that owns c.
            listener->onKeyPressed = [&journal, name, &c](engine::EventKeyboard::KeyCode, Event* event) {
                journal.push_back(name);
                if (name == c.stopper) {
                    event->stopPropagation();
                }
            };
            return listener;
        };
        stage.dispatcher.addEventListenerWithFixedPriority(add("2"), 2);
        // A scene-graph listener falls between the negative and positive fixed priorities, which
        // is why "node" is logged between "-1" and "2".
        stage.dispatcher.addEventListenerWithSceneGraphPriority(add("node"), stage.scene.addChild("node")->node());
        stage.dispatcher.addEventListenerWithFixedPriority(add("-1"), -1);
        engine::EventKeyboard event(engine::EventKeyboard::KeyCode::KEY_A, true);

        stage.dispatcher.dispatchEvent(&event);
        EXPECT_EQ(journal, c.first);

        journal.clear();
        stage.dispatcher.dispatchEvent(&event);
        EXPECT_EQ(journal, c.again);
    }
}

TEST(EventDispatcher, DropsEventsWhileDisabled)
{
    EventStage stage;
    Journal journal;
    auto* off = engine::EventListenerKeyboard::create();
    off->onKeyPressed = [&](engine::EventKeyboard::KeyCode, Event*) {
        journal.push_back("off");
        // Disables the dispatcher in the middle of a dispatch; the expected journal shows the
        // listener at priority 1 still runs in that same dispatch.
        stage.dispatcher.setEnabled(false);
    };
    stage.dispatcher.addEventListenerWithFixedPriority(off, -1);
    stage.dispatcher.addEventListenerWithFixedPriority(keyListener(journal, "after"), 1);

    pressKey(stage.dispatcher);
    EXPECT_EQ(journal, (Journal{"off", "after"})) << "the running dispatch goes on";

    journal.clear();
    pressKey(stage.dispatcher);
    // Once disabled, the next dispatch reaches no listener at all.
    EXPECT_TRUE(journal.empty());

    // Removed before re-enabling; otherwise the next key press would disable the dispatcher again
    // and "after" would be the last thing it delivers.
    stage.dispatcher.removeEventListener(off);
    stage.dispatcher.setEnabled(true);
    pressKey(stage.dispatcher);
    EXPECT_EQ(journal, (Journal{"after"}));

    EventDispatcher fresh;
    // A freshly built dispatcher starts disabled, which is why the final test enables its own
    // before dispatching.
    EXPECT_FALSE(fresh.isEnabled());
}

TEST(EventDispatcher, DefersAdditionsAndRemovalsToTheOutermostDispatch)
{
    // Bundles references to the per-case state so the case lambdas, which are declared before that
    // state exists, can act on it.
    struct Context
    {
        EventStage& stage;
        Journal& journal;
        std::map<std::string, EventListener*>& listeners;
        std::unique_ptr<StageNode>& detached;
    };
    struct Case
    {
        const char* name;
        // Runs inside listener "a" during the first round.
        std::function<void(Context&)> during;
        Journal first;
        Journal second;
    };
    // Every change is made inside listener "a" while the first key press is being delivered. In
    // the nested case, "a" dispatches "nested", whose listener queues "new" at priority -2 and
    // presses a key again. The inner press logs a, n, b, and then the outer one resumes with n, b.
    // "new" joins only once the outer dispatch ends, so it comes first in round two. The
    // remove-all case removes n and b mid-dispatch, so round one logs only "a" and round two logs
    // nothing.
    const Case cases[] = {
        {"nothing", [](Context&) {}, {"a", "n", "b", "ping"}, {"a", "n", "b", "ping"}},
        {"an addition joins after the dispatch",
         [](Context& x) { x.stage.dispatcher.addEventListenerWithFixedPriority(keyListener(x.journal, "new"), 1); },
         {"a", "n", "b", "ping"},
         {"a", "n", "new", "b", "ping"}},
        {"an addition in a nested dispatch joins after the outermost",
         [](Context& x) { x.stage.dispatcher.dispatchCustomEvent("nested"); },
         {"a", "nested", "a", "n", "b", "n", "b", "ping"},
         {"new", "a", "n", "b", "ping"}},
        {"a removed listener gets nothing further",
         [](Context& x) { x.stage.dispatcher.removeEventListener(x.listeners["b"]); },
         {"a", "n", "ping"},
         {"a", "n", "ping"}},
        {"removing twice is removing once",
         [](Context& x) {
             // The second removal of the same listener must be a no-op, leaving the same journals
             // as a single removal.
             x.stage.dispatcher.removeEventListener(x.listeners["b"]);
             x.stage.dispatcher.removeEventListener(x.listeners["b"]);
         },
         {"a", "n", "ping"},
         {"a", "n", "ping"}},
        {"a pending listener removed never joins",
         [](Context& x) {
             auto* added = keyListener(x.journal, "new");
             x.stage.dispatcher.addEventListenerWithFixedPriority(added, 1);
             // Queued and then removed within one dispatch, the listener must never join, not even
             // after the outer dispatch ends.
             x.stage.dispatcher.removeEventListener(added);
         },
         {"a", "n", "b", "ping"},
         {"a", "n", "b", "ping"}},
        {"removed by ID and registered again: delivered once",
         [](Context& x) {
             // Removing by event name and re-adding the same listener within the dispatch must not
             // leave two entries, so ping is still logged once per round.
             x.stage.dispatcher.removeCustomEventListeners("ping");
             x.stage.dispatcher.addEventListenerWithFixedPriority(x.listeners["ping"], 1);
         },
         {"a", "n", "b", "ping"},
         {"a", "n", "b", "ping"}},
        {"removed and registered again bound to a node",
         [](Context& x) {
             x.stage.dispatcher.removeEventListener(x.listeners["a"]);
             // Re-registered bound to a node, "a" moves from the fixed band into the node band,
             // yet it still comes before "n" in round two.
             x.stage.dispatcher.addEventListenerWithSceneGraphPriority(x.listeners["a"],
                                                                       x.stage.scene.addChild("top", 1)->node());
         },
         {"a", "n", "b", "ping"},
         {"a", "n", "b", "ping"}},
        {"removed, registered again and removed again",
         [](Context& x) {
             x.stage.dispatcher.removeEventListener(x.listeners["b"]);
             x.stage.dispatcher.addEventListenerWithFixedPriority(x.listeners["b"], 2);
             x.stage.dispatcher.removeEventListener(x.listeners["b"]);
         },
         {"a", "n", "ping"},
         {"a", "n", "ping"}},
        {"remove-all also drops pending listeners of a new ID",
         [](Context& x) {
             x.stage.dispatcher.addCustomEventListener("fresh", [&x](auto*) { x.journal.push_back("fresh"); });
             // Clears every listener, including "a" itself while it runs and the pending "fresh"
             // listener, so nothing is delivered after this point.
             x.stage.dispatcher.removeAllEventListeners();
         },
         {"a"},
         {}},
        {"a node destroyed with its listener pending",
         [](Context& x) {
             StageNode* node = x.stage.scene.addChild("gone");
             x.stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(x.journal, "gone"), node->node());
             // The node leaves the scene and is destroyed while its listener is still pending; the
             // dispatcher must drop that listener rather than add it for a dead node.
             x.detached = x.stage.scene.removeChild(node);
             x.detached.reset();
         },
         {"a", "n", "b", "ping"},
         {"a", "n", "b", "ping"}},
        {"a node destroyed during the dispatch",
         [](Context& x) {
             // Child 0 is node "n", the only child added before dispatching, so destroying it
             // mid-dispatch means "n" is never called in either round.
             x.detached = x.stage.scene.removeChild(x.stage.scene.childAt(0));
             x.detached.reset();
         },
         {"a", "b", "ping"},
         {"a", "b", "ping"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        std::map<std::string, EventListener*> listeners;
        std::unique_ptr<StageNode> detached;
        Context context{stage, journal, listeners, detached};
        // Makes the case action run only on the first call to "a", so nested dispatches and the
        // second round do not repeat it.
        bool acted = false;

        auto* a = engine::EventListenerKeyboard::create();
        a->onKeyPressed = [&](engine::EventKeyboard::KeyCode, Event*) {
            journal.push_back("a");
            if (!acted) {
                acted = true;
                c.during(context);
            }
        };
        listeners["a"] = a;
        stage.dispatcher.addEventListenerWithFixedPriority(a, -1);
        listeners["n"] = keyListener(journal, "n");
        stage.dispatcher.addEventListenerWithSceneGraphPriority(listeners["n"], stage.scene.addChild("n")->node());
        listeners["b"] = keyListener(journal, "b");
        stage.dispatcher.addEventListenerWithFixedPriority(listeners["b"], 2);
        // The listener returned here is kept so the re-registration and reference-count checks can
        // reach it.
        listeners["ping"] = stage.dispatcher.addCustomEventListener("ping", [&](auto*) { journal.push_back("ping"); });
        stage.dispatcher.addCustomEventListener("nested", [&](auto*) {
            // Queued during a dispatch, this registration is deferred; it joins only when the
            // outermost dispatch ends.
            stage.dispatcher.addEventListenerWithFixedPriority(keyListener(journal, "new"), -2);
            journal.push_back("nested");
            pressKey(stage.dispatcher);
        });
        auto round = [&] {
            pressKey(stage.dispatcher);
            stage.dispatcher.dispatchCustomEvent("ping");
            // "fresh" has a listener only in the remove-all case, where that listener must never
            // run.
            stage.dispatcher.dispatchCustomEvent("fresh");
        };

        round();
        EXPECT_EQ(journal, c.first);
        journal.clear();
        round();
        EXPECT_EQ(journal, c.second);

        for (const auto& [name, listener] : listeners) {
            // A registered listener is expected to hold two references and an unregistered one a
            // single reference, so every path (double removal, remove and re-add, remove-all) must
            // release exactly what registration took.
            EXPECT_EQ(listener->getReferenceCount(), listener->isRegistered() ? 2u : 1u) << name;
        }
    }
}

TEST(EventDispatcher, RecoversItsDepthWhenACallbackThrows)
{
    struct Case
    {
        const char* name;
        bool touch;
    };
    const Case cases[] = {
        {"keyboard listener with a fixed priority", false},
        {"touch listener bound to a node", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Fingers fingers(1);
        // The listener registered here happens at depth one, so it is deferred; the throw then
        // leaves the dispatch without a normal return.
        auto thrower = [&] {
            stage.dispatcher.addEventListenerWithFixedPriority(keyListener(journal, "late"), 1);
            throw std::runtime_error("callback failed");
        };
        if (c.touch) {
            auto* listener = engine::EventListenerTouchOneByOne::create();
            listener->onTouchBegan = [&](Touch*, Event*) -> bool {
                thrower();
                return true;
            };
            stage.dispatcher.addEventListenerWithSceneGraphPriority(listener, stage.scene.addChild("node")->node());
            EXPECT_THROW(fingers.dispatch(stage.dispatcher, Code::BEGAN), std::runtime_error);
            // After the exception, the graph must no longer report a camera being visited, so the
            // camera walk state is restored even on an abnormal exit.
            EXPECT_EQ(stage.graph.visitingCamera(), nullptr);
        } else {
            auto* listener = engine::EventListenerKeyboard::create();
            listener->onKeyPressed = [&](engine::EventKeyboard::KeyCode, Event*) { thrower(); };
            stage.dispatcher.addEventListenerWithFixedPriority(listener, -1);
            EXPECT_THROW(pressKey(stage.dispatcher), std::runtime_error);
            // Removed so the later key press does not throw again; the node-bound touch listener
            // in the other case is not reached by keyboard events.
            stage.dispatcher.removeEventListener(listener);
        }

        // Back at depth 0 a registration is immediate, and the one left pending joins at the next dispatch that
        // ends, even one that reaches nobody.
        stage.dispatcher.addEventListenerWithFixedPriority(keyListener(journal, "direct"), 2);
        // Dispatches an event with no listeners: it still ends a dispatch at depth zero, which
        // adds the pending "late" listener. The key press then logs late (priority 1) before
        // direct (priority 2).
        stage.dispatcher.dispatchCustomEvent("nobody");
        pressKey(stage.dispatcher);
        EXPECT_EQ(journal, (Journal{"late", "direct"}));
    }
}

TEST(EventDispatcher, TouchesAreClaimedOneByOneAndSwallowed)
{
    struct Claimant
    {
        std::set<int> claims;
        bool swallows;
    };
    struct Case
    {
        const char* name;
        // Index 0 is the top node and is asked first.
        std::vector<Claimant> oneByOne; // top-most first
        bool allAtOnce;
        std::vector<Code> phases;
        Journal expected;
        // Default of two touches; a case that needs a third sets it explicitly.
        int touches = 2;
    };
    const std::vector<Code> lifetime = {Code::BEGAN, Code::MOVED, Code::ENDED};
    // In the first case, touch 0 is claimed and swallowed by top, so neither bottom nor "all" ever
    // sees it. Touch 1 is declined by both and reaches "all" alone. In the three-touch case,
    // touches 0 and 2 are swallowed, so "all" gets just "1". In the cancelled case, after
    // cancellation no one-by-one listener answers the moved phase, and "all" gets both touches.
    const Case cases[] = {
        {"a swallowing claimant hides its touch from every later listener",
         {{{0}, true}, {{}, false}},
         true,
         lifetime,
         {"top began 0", "top began 1", "bottom began 1", "all began 1", "top moved 0", "all moved 1", "top ended 0",
          "all ended 1"}},
        {"non-swallowing claimants both get the whole touch",
         {{{0, 1}, false}, {{0, 1}, false}},
         true,
         lifetime,
         {"top began 0", "bottom began 0", "top began 1", "bottom began 1", "all began 0,1", "top moved 0",
          "bottom moved 0", "top moved 1", "bottom moved 1", "all moved 0,1", "top ended 0", "bottom ended 0",
          "top ended 1", "bottom ended 1", "all ended 0,1"}},
        {"a began answered false gets no later phase",
         {{{}, true}, {{0}, true}},
         false,
         lifetime,
         {"top began 0", "bottom began 0", "top began 1", "bottom began 1", "bottom moved 0", "bottom ended 0"}},
        {"without all-at-once listeners a swallowing claimant still ends the walk",
         {{{0}, true}, {{0, 1}, false}},
         false,
         lifetime,
         {"top began 0", "top began 1", "bottom began 1", "top moved 0", "bottom moved 1", "top ended 0",
          "bottom ended 1"}},
        {"only all-at-once listeners: every touch",
         {},
         true,
         lifetime,
         {"all began 0,1", "all moved 0,1", "all ended 0,1"}},
        {"touches between swallowed ones stay for all-at-once listeners",
         {{{0, 2}, true}, {{}, false}},
         true,
         {Code::BEGAN},
         {"top began 0", "top began 1", "bottom began 1", "top began 2", "all began 1"},
         3},
        {"cancelled ends the claim",
         {{{0}, true}, {{}, false}},
         true,
         {Code::BEGAN, Code::CANCELLED, Code::MOVED},
         {"top began 0", "top began 1", "bottom began 1", "all began 1", "top cancelled 0", "all cancelled 1",
          "all moved 0,1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Fingers fingers(c.touches);
        // Nodes added later are drawn later and asked first, so add the bottom one first.
        const char* names[] = {"top", "bottom"};
        // Walks the claimants from last to first, so bottom is added before top (see the comment
        // above).
        for (size_t i = c.oneByOne.size(); i-- > 0;) {
            const Claimant& claimant = c.oneByOne[i];
            stage.dispatcher.addEventListenerWithSceneGraphPriority(
                touchListener(journal, names[i], claimant.claims, claimant.swallows),
                stage.scene.addChild(names[i])->node());
        }
        if (c.allAtOnce) {
            // Priority 1 places the all-at-once listener after the node band, so it sees only
            // touches that no node listener swallowed.
            stage.dispatcher.addEventListenerWithFixedPriority(allAtOnceListener(journal, "all"), 1);
        }

        for (Code phase : c.phases) {
            // All phases go through the same Fingers, so claims made on began apply to the later
            // phases.
            fingers.dispatch(stage.dispatcher, phase);
        }

        EXPECT_EQ(journal, c.expected);
    }
}

TEST(EventDispatcher, ListenerRemovedInsideOnTouchBeganNeitherClaimsNorSwallows)
{
    EventStage stage;
    Journal journal;
    Fingers fingers(1);
    stage.dispatcher.addEventListenerWithSceneGraphPriority(touchListener(journal, "bottom", {0}, true),
                                                            stage.scene.addChild("bottom")->node());
    auto* top = touchListener(journal, "top", {0}, true);
    // Replaces the helper's began callback: it removes its own listener and then answers true. The
    // expected journal shows that neither the claim nor the swallow takes effect, so bottom still
    // gets touch 0.
    top->onTouchBegan = [&](Touch*, Event*) {
        journal.push_back("top began");
        stage.dispatcher.removeEventListener(top);
        return true;
    };
    stage.dispatcher.addEventListenerWithSceneGraphPriority(top, stage.scene.addChild("top")->node());
    stage.dispatcher.addEventListenerWithFixedPriority(allAtOnceListener(journal, "all"), 1);

    fingers.dispatch(stage.dispatcher, Code::BEGAN);
    fingers.dispatch(stage.dispatcher, Code::MOVED);
    // Only one reference is left, so the dispatcher has released the listener after the dispatch
    // ended.
    EXPECT_EQ(top->getReferenceCount(), 1u);

    // Registered again, it has no claim on the touch.
    stage.dispatcher.addEventListenerWithFixedPriority(top, -1);
    // Top is registered again but never claimed touch 0, so its moved callback is not called;
    // bottom claimed and swallowed the touch, so "all" sees nothing either.
    fingers.dispatch(stage.dispatcher, Code::MOVED);

    EXPECT_EQ(journal, (Journal{"top began", "bottom began 0", "bottom moved 0", "bottom moved 0"}));
}

TEST(EventDispatcher, ListenerRemovedInsideOnTouchEndedKeepsItsClaim)
{
    EventStage stage;
    Journal journal;
    Fingers fingers(1);
    auto* listener = touchListener(journal, "l", {0}, false);
    // Removes the listener from inside its own ended callback; the test then checks that the claim
    // on touch 0 survives.
    listener->onTouchEnded = [&](Touch*, Event*) {
        journal.push_back("l ended");
        stage.dispatcher.removeEventListener(listener);
    };
    stage.dispatcher.addEventListenerWithFixedPriority(listener, 1);
    fingers.dispatch(stage.dispatcher, Code::BEGAN);
    fingers.dispatch(stage.dispatcher, Code::ENDED);

    // Registered again, it still answers to the touch it claimed before.
    stage.dispatcher.addEventListenerWithFixedPriority(listener, 1);
    // A moved phase after ended still reaches the re-registered listener for touch 0, as "l moved
    // 0" in the journal shows.
    fingers.dispatch(stage.dispatcher, Code::MOVED);

    EXPECT_EQ(journal, (Journal{"l began 0", "l ended", "l moved 0"}));
}

TEST(EventDispatcher, ListenersAddedDuringATouchDispatchWaitForItsEnd)
{
    struct Case
    {
        const char* name;
        bool stop;
        Journal first;
        Journal second;
    };
    // In the first case, "late" is added while touch 0 is being delivered and is not asked about
    // touch 1 of the same event. In the next event, priority -1 puts it ahead of the node listener
    // for each touch. In the stop case, the stop in top skips touch 1 and "all", but "late" still
    // joins and, in the second event, runs before top stops it again.
    const Case cases[] = {
        {"not even the later touches of the same event",
         false,
         {"top began 0", "top began 1", "all began 0,1"},
         {"late began 0", "top began 0", "late began 1", "top began 1", "all began 0,1"}},
        {"a stop skips the other touches and all-at-once listeners, and still lets them join",
         true,
         {"top began 0"},
         {"late began 0", "top began 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Fingers fingers(2);
        auto* top = engine::EventListenerTouchOneByOne::create();
        bool added = false;
        top->onTouchBegan = [&](Touch* touch, Event* event) {
            journal.push_back("top began " + std::to_string(touch->getID()));
            if (!added) {
                added = true;
                stage.dispatcher.addEventListenerWithFixedPriority(touchListener(journal, "late", {}, false), -1);
            }
            if (c.stop) {
                event->stopPropagation();
            }
            // Never claims, so every touch stays available to the later touches' listeners and to
            // "all".
            return false;
        };
        stage.dispatcher.addEventListenerWithSceneGraphPriority(top, stage.scene.addChild("top")->node());
        stage.dispatcher.addEventListenerWithFixedPriority(allAtOnceListener(journal, "all"), 1);

        fingers.dispatch(stage.dispatcher, Code::BEGAN);
        EXPECT_EQ(journal, c.first);
        journal.clear();
        fingers.dispatch(stage.dispatcher, Code::BEGAN);
        EXPECT_EQ(journal, c.second);
    }
}

TEST(EventDispatcher, TouchesAndMouseReachNodeListenersOncePerCameraThatSeesThem)
{
    struct Case
    {
        const char* name;
        bool touch;
    };
    const Case cases[] = {{"mouse", false}, {"touch", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        // This camera is made invisible. Its mask-4 node is therefore never reached, and neither
        // is the mask-8 node, which no camera matches.
        stage.scene.addCamera("hidden", 2, 4)->setVisible(false);
        stage.scene.addCamera("ui", 1, 2);
        // Records the camera visited when the callback ran, so the journal shows which camera walk
        // reached each listener.
        auto record = [&](const std::string& name) { journal.push_back(name + "@" + cameraName(stage.graph)); };
        auto listenerFor = [&](const std::string& name) -> EventListener* {
            if (c.touch) {
                auto* listener = engine::EventListenerTouchOneByOne::create();
                listener->onTouchBegan = [record, name](Touch*, Event*) {
                    record(name);
                    // Declining the touch lets the next camera walk ask the same node listener
                    // again, as "both" is logged under two cameras.
                    return false;
                };
                return listener;
            }
            auto* listener = engine::EventListenerMouse::create();
            listener->onMouseDown = [record, name](engine::EventMouse*) { record(name); };
            return listener;
        };
        const std::pair<const char*, uint16_t> nodes[] = {{"both", 3}, {"ui only", 2}, {"unseen", 8}, {"hidden", 4}};
        for (const auto& [name, mask] : nodes) {
            StageNode* node = stage.scene.addChild(name);
            node->setCameraMask(mask);
            stage.dispatcher.addEventListenerWithSceneGraphPriority(listenerFor(name), node->node());
        }
        stage.dispatcher.addEventListenerWithFixedPriority(listenerFor("fixed"), 1);

        if (c.touch) {
            // The temporary Fingers lives until the end of the full expression, so its touches
            // outlive the dispatch.
            Fingers(1).dispatch(stage.dispatcher, Code::BEGAN);
        } else {
            engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN);
            stage.dispatcher.dispatchEvent(&down);
        }

        // The ui camera is walked before the default one, a node is reached once under each camera
        // that sees it, and the fixed listener runs outside any camera walk.
        EXPECT_EQ(journal, (Journal{"ui only@ui", "both@ui", "both@default", "fixed@none"}));
        // The camera-visit state is cleared once the dispatch is over.
        EXPECT_EQ(stage.graph.visitingCamera(), nullptr);
    }
}

TEST(EventDispatcher, MouseNodeBandJudgesEligibilityOnceButSkipsRemovedListeners)
{
    struct Case
    {
        const char* name;
        std::function<void(EventDispatcher&, EventListener*)> change;
        Journal first;
        Journal second;
    };
    // Pausing or disabling bottom from top's callback does not stop bottom in the same dispatch,
    // because eligibility in this band is judged once before the callbacks run. Only a removal
    // takes effect at once. In the next dispatch, a paused or disabled bottom is skipped.
    const Case cases[] = {
        {"paused by an earlier callback",
         [](EventDispatcher&, EventListener* l) { l->setPaused(true); },
         {"top", "bottom"},
         {"top"}},
        {"disabled by an earlier callback",
         [](EventDispatcher&, EventListener* l) { l->setEnabled(false); },
         {"top", "bottom"},
         {"top"}},
        {"removed by an earlier callback",
         [](EventDispatcher& d, EventListener* l) { d.removeEventListener(l); },
         {"top"},
         {"top"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        auto* bottom = engine::EventListenerMouse::create();
        bottom->onMouseDown = [&](engine::EventMouse*) { journal.push_back("bottom"); };
        stage.dispatcher.addEventListenerWithSceneGraphPriority(bottom, stage.scene.addChild("bottom")->node());
        auto* top = engine::EventListenerMouse::create();
        top->onMouseDown = [&](engine::EventMouse*) {
            journal.push_back("top");
            c.change(stage.dispatcher, bottom);
        };
        // Added after bottom, so top is asked first and can change bottom before bottom's turn.
        stage.dispatcher.addEventListenerWithSceneGraphPriority(top, stage.scene.addChild("top")->node());
        engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN);

        stage.dispatcher.dispatchEvent(&down);
        EXPECT_EQ(journal, c.first);
        journal.clear();
        // A new mouse event is used for the second round, so no state from the first event carries
        // over.
        engine::EventMouse again(engine::EventMouse::MouseEventType::MOUSE_DOWN);
        stage.dispatcher.dispatchEvent(&again);
        EXPECT_EQ(journal, c.second);
    }
}

TEST(EventDispatcher, WithoutARunningSceneTouchesAndMouseReachOnlyFixedListeners)
{
    struct Case
    {
        const char* name;
        std::function<void(EventDispatcher&)> dispatch;
        Journal expected;
    };
    const Case cases[] = {
        {"keyboard", [](EventDispatcher& d) { pressKey(d); }, {"-1 key", "node key", "1 key"}},
        {"mouse",
         [](EventDispatcher& d) {
             engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN);
             d.dispatchEvent(&down);
         },
         {"-1 mouse", "1 mouse"}},
        {"touch", [](EventDispatcher& d) { Fingers(1).dispatch(d, Code::BEGAN); }, {"-1 touch", "1 touch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own director scope, graph, dispatcher and scene rather than an
        // EventStage.
        testsupport::DirectorScope director;
        StageSceneGraph graph;
        EventDispatcher dispatcher;
        // Drained before the dispatcher goes: the nodes leave it as they are destroyed.
        engine::AutoreleasePool pool;
        // Needed because a freshly built dispatcher starts disabled.
        dispatcher.setEnabled(true);
        StageScene scene(&dispatcher);
        // The keyboard case shows the node listener can still be reached once the scene is
        // entered; only mouse and touch skip it.
        scene.onEnter();
        Journal journal;
        // Registers a keyboard, a mouse and a one-by-one touch listener under one name through the
        // given registration, so each case finds one listener of its own kind per name.
        auto add = [&](const std::string& name, std::function<void(EventListener*)> registerIt) {
            auto* key = keyListener(journal, name + " key");
            auto* mouse = engine::EventListenerMouse::create();
            mouse->onMouseDown = [&journal, name](engine::EventMouse*) { journal.push_back(name + " mouse"); };
            auto* touch = engine::EventListenerTouchOneByOne::create();
            touch->onTouchBegan = [&journal, name](Touch*, Event*) {
                journal.push_back(name + " touch");
                // Declines the touch, so the dispatch goes on to the listener at priority 1.
                return false;
            };
            registerIt(key);
            registerIt(mouse);
            registerIt(touch);
        };
        StageNode* node = scene.addChild("node");
        add("-1", [&](EventListener* l) { dispatcher.addEventListenerWithFixedPriority(l, -1); });
        add("node", [&](EventListener* l) { dispatcher.addEventListenerWithSceneGraphPriority(l, node->node()); });
        add("1", [&](EventListener* l) { dispatcher.addEventListenerWithFixedPriority(l, 1); });

        c.dispatch(dispatcher);

        // Keyboard reaches all three bands, while mouse and touch reach only the two
        // fixed-priority listeners.
        EXPECT_EQ(journal, c.expected);
    }
}
