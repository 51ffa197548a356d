/*
 * Checks how EventDispatcher orders, pauses, removes and holds keyboard, mouse and custom
 * listeners. Each listener writes its name into a Journal, so the journal after a key press
 * records the delivery order. Most tests are tables of cases. Each case builds a fresh EventStage
 * (a dispatcher plus a scene), lays out nodes through Tree and binds listeners. It may dispatch
 * once and then change something, and it always finishes with a dispatch whose journal is compared
 * with the expected order. Because nothing is shared between cases, each case starts from an empty
 * dispatcher and tree.
 */
#include "engine/base/EventDispatcher.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/EventListenerMouse.h"
#include "engine/base/EventMouse.h"

#include "support/EventStage.h"
#include "support/StageSceneGraph.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using engine::EventDispatcher;
using engine::EventListener;
using testsupport::EventStage;
using testsupport::StageScene;
using testsupport::StageSceneGraph;
using testsupport::StageNode;
using testsupport::Journal;
using testsupport::keyListener;
using testsupport::pressKey;

namespace {

// Nodes by name, built under the scene: "parent/child" adds child under parent.
struct Tree
{
    // Creates the child with the given local z and sets its global z afterwards. It files the
    // child under its name, and a repeated name replaces the earlier map entry.
    StageNode* add(StageNode* parent, const std::string& name, int localZ = 0, float globalZ = 0.0f)
    {
        StageNode* node = parent->addChild(name, localZ);
        node->setGlobalZOrder(globalZ);
        nodes[name] = node;
        return node;
    }
    // Bind loops read this with at(), so a name missing from the tree throws instead of inserting
    // a null node.
    std::map<std::string, StageNode*> nodes;
};

} // namespace

// Fixed-priority listeners below zero run before node listeners, and those above zero run after
// them. In the "bands" case, -3 and -1 come first, then the node, then 2 and 5.
TEST(EventDispatcher, DeliversNegativeThenNodeThenPositiveFixedPriorities)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, int>> fixed;
        // Applied with changeFixedPriority after the first dispatch.
        std::vector<std::pair<std::string, int>> changes;
        Journal expected;
    };
    // In "changed priority", a=-1 and b=2 first give a, node, b. After b becomes -5 and a becomes
    // 4, the order is b, node, a, because each listener crosses the node band.
    const Case cases[] = {
        {"bands", {{"-1", -1}, {"5", 5}, {"-3", -3}, {"2", 2}}, {}, {"-3", "-1", "node", "2", "5"}},
        {"equal priorities in registration order",
         {{"3a", 3}, {"-2a", -2}, {"3b", 3}, {"-2b", -2}},
         {},
         {"-2a", "-2b", "node", "3a", "3b"}},
        {"changed priority moves across the node band",
         {{"a", -1}, {"b", 2}},
         {{"b", -5}, {"a", 4}},
         {"b", "node", "a"}},
        {"unchanged priority keeps the order", {{"a", 1}, {"b", 1}}, {{"a", 1}}, {"node", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        std::map<std::string, EventListener*> listeners;
        for (const auto& [name, priority] : c.fixed) {
            listeners[name] = keyListener(journal, name);
            stage.dispatcher.addEventListenerWithFixedPriority(listeners[name], priority);
        }
        StageNode* node = stage.scene.addChild("node");
        stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, "node"), node->node());
        // The dispatch before the changes makes the priorities sorted once already, so the later
        // dispatch shows that changeFixedPriority triggers a re-sort. The journal is cleared so
        // only the second dispatch is compared.
        if (!c.changes.empty()) {
            pressKey(stage.dispatcher);
            journal.clear();
            for (const auto& [name, priority] : c.changes) {
                // A change to the same priority (a stays at 1) must leave registration order
                // intact: a still runs before b.
                stage.dispatcher.changeFixedPriority(listeners[name], priority);
            }
        }

        pressKey(stage.dispatcher);

        EXPECT_EQ(journal, c.expected);
    }
}

// Node listeners follow the draw order reversed, so the top-most node hears first. Binding order
// does not matter: z-2 is bound first but heard last. Global z outranks tree position.
TEST(EventDispatcher, OrdersNodeListenersByGlobalZThenTopMostDrawnFirst)
{
    struct Case
    {
        const char* name;
        std::function<void(StageScene&, Tree&)> build;
        // Listeners bound in this order, each named after its node (a node may appear twice).
        std::vector<std::string> bind;
        Journal expected;
    };
    const Case cases[] = {
        {"negative children after their parent, the others before it",
         [](StageScene& scene, Tree& tree) {
             // Children with local z of at least 0 come before the parent, highest first (z1, then
             // z0). Negative children come after it, highest first (z-1, then z-2).
             StageNode* parent = tree.add(&scene, "parent");
             tree.add(parent, "z1", 1);
             tree.add(parent, "z-1", -1);
             tree.add(parent, "z0", 0);
             tree.add(parent, "z-2", -2);
         },
         {"z-2", "parent", "z1", "z-1", "z0"},
         {"z1", "z0", "parent", "z-1", "z-2"}},
        {"equal local z: the later arrival first",
         [](StageScene& scene, Tree& tree) {
             // With equal local z, the later sibling is drawn on top, so the expected order is
             // third, second, first whatever the binding order.
             tree.add(&scene, "first");
             tree.add(&scene, "second");
             tree.add(&scene, "third");
         },
         {"second", "third", "first"},
         {"third", "second", "first"}},
        {"higher global z first wherever it is drawn",
         [](StageScene& scene, Tree& tree) {
             // deep has global z 1, so it is heard first even though it sits under early. below
             // has local z 5 but global z -1, so it is heard last. late and early keep their
             // sibling order between those two.
             StageNode* early = tree.add(&scene, "early");
             tree.add(early, "deep", 0, 1.0f);
             tree.add(&scene, "late");
             tree.add(&scene, "below", 5, -1.0f);
         },
         {"late", "below", "deep", "early"},
         {"deep", "late", "early", "below"}},
        {"listeners of one node in binding order",
         [](StageScene& scene, Tree& tree) {
             // Node a is bound twice, so b comes first, then a's two listeners in the order they
             // were bound.
             tree.add(&scene, "a");
             tree.add(&scene, "b");
         },
         {"a", "b", "a"},
         {"b", "a", "a"}},
        {"the scene's own listener under its children",
         [](StageScene& scene, Tree& tree) {
             // The scene already exists, so it is filed by hand instead of through add, which
             // would create a new child.
             tree.nodes["scene"] = &scene;
             tree.add(&scene, "child");
         },
         {"scene", "child"},
         {"child", "scene"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Tree tree;
        c.build(stage.scene, tree);
        // Each listener is bound to the node filed under the listener's own name.
        for (const std::string& name : c.bind) {
            stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, name),
                                                                    tree.nodes.at(name)->node());
        }

        pressKey(stage.dispatcher);

        EXPECT_EQ(journal, c.expected);
    }
}

// The outgoing scene is running and its node has z 100, yet its listener is heard after "inside"
// at z -100. It still comes before the fixed listener at priority 1.
TEST(EventDispatcher, ListenersOfNodesOutsideTheRunningSceneComeLast)
{
    EventStage stage;
    Journal journal;
    // A scene that still runs (as the outgoing scene of a transition does) but is not the director's running scene.
    StageScene outgoing(&stage.dispatcher);
    // Entering makes the outgoing scene's nodes running; a node that is not running has its
    // listener paused (see the pause test).
    outgoing.onEnter();
    StageNode* outside = outgoing.addChild("outside", 100);
    outside->setGlobalZOrder(100.0f);
    StageNode* inside = stage.scene.addChild("inside", -100);
    inside->setGlobalZOrder(-100.0f);
    stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, "outside"), outside->node());
    stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, "inside"), inside->node());
    stage.dispatcher.addEventListenerWithFixedPriority(keyListener(journal, "fixed"), 1);

    pressKey(stage.dispatcher);

    EXPECT_EQ(journal, (Journal{"inside", "outside", "fixed"}));
}

// After each tree change the next dispatch must re-sort. The baseline is c, b1, b, a: the later
// siblings come first, and b1 comes before its parent b.
TEST(EventDispatcher, ResortsNodeListenersWhenTheTreeChanges)
{
    struct Case
    {
        const char* name;
        std::function<void(Tree&)> change;
        Journal expected;
    };
    // a, b, c under the scene in that order; b has child b1.
    const Case cases[] = {
        {"nothing changed", [](Tree&) {}, {"c", "b1", "b", "a"}},
        {"local z raised", [](Tree& tree) { tree.nodes["a"]->setLocalZOrder(1); }, {"a", "c", "b1", "b"}},
        {"local z of a child lowered below its parent",
         [](Tree& tree) { tree.nodes["b1"]->setLocalZOrder(-1); },
         {"c", "b", "b1", "a"}},
        {"global z raised", [](Tree& tree) { tree.nodes["b1"]->setGlobalZOrder(2.0f); }, {"b1", "c", "b", "a"}},
        {"node moved to the top of the tree",
         [](Tree& tree) {
             StageNode* a = tree.nodes["a"];
             // removeChild hands the node back, and adoptChild puts it under c. Because a is now
             // c's child at z 0, it is heard before c.
             tree.nodes["c"]->adoptChild(a->parent()->removeChild(a));
         },
         {"a", "c", "b1", "b"}},
        {"parent's global z lowered, children keep theirs",
         [](Tree& tree) { tree.nodes["b"]->setGlobalZOrder(-1.0f); },
         {"c", "b1", "a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Tree tree;
        tree.add(&stage.scene, "a");
        tree.add(tree.add(&stage.scene, "b"), "b1");
        tree.add(&stage.scene, "c");
        for (const char* name : {"a", "b", "b1", "c"}) {
            stage.dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, name),
                                                                    tree.nodes[name]->node());
        }
        // The first sort re-sorts children, which flags them once more; the second leaves nothing flagged.
        pressKey(stage.dispatcher);
        pressKey(stage.dispatcher);
        // Only the dispatch that follows the change is compared.
        journal.clear();

        c.change(tree);
        pressKey(stage.dispatcher);

        EXPECT_EQ(journal, c.expected);
    }
}

// While no scene runs, node listeners are delivered in registration order. Once runScene starts
// the scene, the next dispatch sorts them, so the later sibling "second" comes first.
TEST(EventDispatcher, PostponesTheNodeSortUntilASceneRuns)
{
    testsupport::DirectorScope director;
    StageSceneGraph graph;
    // A bare dispatcher is used here instead of an EventStage, so no scene is running until
    // graph.runScene.
    EventDispatcher dispatcher;
    // Drained before the dispatcher goes: the nodes leave it as they are destroyed.
    engine::AutoreleasePool pool;
    dispatcher.setEnabled(true);
    StageScene scene(&dispatcher);
    scene.onEnter();
    Journal journal;
    for (const char* name : {"first", "second"}) {
        dispatcher.addEventListenerWithSceneGraphPriority(keyListener(journal, name), scene.addChild(name)->node());
    }

    pressKey(dispatcher);
    EXPECT_EQ(journal, (Journal{"first", "second"})) << "unsorted while no scene runs";

    journal.clear();
    graph.runScene(&scene);
    pressKey(dispatcher);
    EXPECT_EQ(journal, (Journal{"second", "first"}));
}

// Each case ends with the listener either heard once and unpaused, or silent and paused. This
// covers nodes that leave, were never running, entered later, or were paused and resumed.
TEST(EventDispatcher, NodeListenersArePausedWhileTheirNodeIsNotRunning)
{
    using Owned = std::unique_ptr<StageNode>;
    using Step = std::function<void(StageScene&, StageNode*, Owned&)>;
    struct Case
    {
        const char* name;
        Step beforeBinding;
        Step afterBinding;
        bool bindDuringDispatch;
        bool delivered;
    };
    // Each Step gets the scene, the node and an owner slot. leave moves the node out of the scene
    // into that slot so the node stays alive while detached, and enter then starts that detached
    // node.
    const Step nothing = [](StageScene&, StageNode*, Owned&) {};
    const Step leave = [](StageScene& scene, StageNode* node, Owned& keep) { keep = scene.removeChild(node); };
    const Step enter = [](StageScene&, StageNode*, Owned& keep) { keep->onEnter(); };
    const Case cases[] = {
        {"running node", nothing, nothing, false, true},
        {"node that leaves", nothing, leave, false, false},
        {"node not running when bound", leave, nothing, false, false},
        {"node not running when bound, then entering", leave, enter, false, true},
        {"node leaving while its listener is pending", nothing, leave, true, false},
        {"node paused while its listener is pending", nothing,
         [](StageScene&, StageNode* node, Owned&) { node->pause(); }, true, false},
        {"node paused, then resumed", nothing,
         [](StageScene&, StageNode* node, Owned&) {
             node->pause();
             node->resume();
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        StageNode* node = stage.scene.addChild("node");
        // This holds the node after a leave step and destroys it at the end of the iteration.
        Owned detached;
        auto* listener = keyListener(journal, "node");
        // Runs before the listener is bound, so "not running when bound" cases detach the node
        // first.
        c.beforeBinding(stage.scene, node, detached);
        auto bind = [&] {
            stage.dispatcher.addEventListenerWithSceneGraphPriority(listener, node->node());
            c.afterBinding(stage.scene, node, detached);
        };
        if (c.bindDuringDispatch) {
            // Binding inside a custom event handler adds the listener while a dispatch is in
            // progress. afterBinding then acts on it while it is still pending.
            stage.dispatcher.addCustomEventListener("bind", [&](engine::EventCustom*) { bind(); });
            stage.dispatcher.dispatchCustomEvent("bind");
        } else {
            bind();
        }

        pressKey(stage.dispatcher);

        EXPECT_EQ(journal.size(), c.delivered ? 1u : 0u);
        // The paused flag must mirror delivery: a listener that was not heard is expected to be
        // paused.
        EXPECT_EQ(listener->isPaused(), !c.delivered);
    }
}

// Every removal call is run against the same setup. The parent holds a key listener and a mouse
// listener, the child (local z 1) holds a key listener, and there is one fixed key listener plus
// the custom listeners "ping" and "event_come_to_foreground". Which names survive is read from the
// journal.
TEST(EventDispatcher, RemovalOperationsUnregisterTheirListeners)
{
    struct Case
    {
        const char* name;
        std::function<void(EventDispatcher&, std::map<std::string, EventListener*>&, Tree&)> remove;
        Journal remaining;
    };
    using Listeners = std::map<std::string, EventListener*>;
    // A subtree removal also takes the child's listener, while a node removal takes only the
    // parent's two. Removing by type CUSTOM leaves both custom listeners, and
    // removeAllEventListeners leaves only "foreground".
    const Case cases[] = {
        {"nothing",
         [](EventDispatcher&, Listeners&, Tree&) {},
         {"key child", "key parent", "key fixed", "mouse", "ping", "foreground"}},
        {"one listener",
         [](EventDispatcher& d, Listeners& l, Tree&) { d.removeEventListener(l["key fixed"]); },
         {"key child", "key parent", "mouse", "ping", "foreground"}},
        {"null listener",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeEventListener(nullptr); },
         {"key child", "key parent", "key fixed", "mouse", "ping", "foreground"}},
        {"a node's listeners",
         [](EventDispatcher& d, Listeners&, Tree& t) { d.removeEventListenersForTarget(t.nodes["parent"]->node()); },
         {"key child", "key fixed", "ping", "foreground"}},
        {"a subtree's listeners",
         [](EventDispatcher& d, Listeners&, Tree& t) {
             d.removeEventListenersForTarget(t.nodes["parent"]->node(), true);
         },
         {"key fixed", "ping", "foreground"}},
        {"by listener ID",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeEventListenersForListenerID("__engine_keyboard"); },
         {"mouse", "ping", "foreground"}},
        {"by type: keyboard",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeEventListenersForType(EventListener::Type::KEYBOARD); },
         {"mouse", "ping", "foreground"}},
        {"by type: mouse",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeEventListenersForType(EventListener::Type::MOUSE); },
         {"key child", "key parent", "key fixed", "ping", "foreground"}},
        {"by type: focus, controller and custom remove nothing",
         [](EventDispatcher& d, Listeners&, Tree&) {
             d.removeEventListenersForType(EventListener::Type::FOCUS);
             d.removeEventListenersForType(EventListener::Type::GAME_CONTROLLER);
             d.removeEventListenersForType(EventListener::Type::CUSTOM);
         },
         {"key child", "key parent", "key fixed", "mouse", "ping", "foreground"}},
        {"custom listeners by name",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeCustomEventListeners("ping"); },
         {"key child", "key parent", "key fixed", "mouse", "foreground"}},
        {"all but the internal ones",
         [](EventDispatcher& d, Listeners&, Tree&) { d.removeAllEventListeners(); },
         {"foreground"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        Tree tree;
        StageNode* parent = tree.add(&stage.scene, "parent");
        StageNode* child = tree.add(parent, "child", 1);
        Listeners listeners;
        auto bind = [&](const std::string& name, EventListener* listener, StageNode* node) {
            listeners[name] = listener;
            stage.dispatcher.addEventListenerWithSceneGraphPriority(listener, node->node());
        };
        bind("key parent", keyListener(journal, "key parent"), parent);
        bind("key child", keyListener(journal, "key child"), child);
        auto* mouse = engine::EventListenerMouse::create();
        mouse->onMouseDown = [&](engine::EventMouse*) { journal.push_back("mouse"); };
        bind("mouse", mouse, parent);
        listeners["key fixed"] = keyListener(journal, "key fixed");
        stage.dispatcher.addEventListenerWithFixedPriority(listeners["key fixed"], 1);
        // addCustomEventListener returns the listener it created, which is kept for the
        // registration and reference checks.
        listeners["ping"] =
            stage.dispatcher.addCustomEventListener("ping", [&](engine::EventCustom*) { journal.push_back("ping"); });
        listeners["foreground"] = stage.dispatcher.addCustomEventListener(
            "event_come_to_foreground", [&](engine::EventCustom*) { journal.push_back("foreground"); });

        c.remove(stage.dispatcher, listeners, tree);
        // One event of each kind is sent, in a fixed order, so the journal lists the survivors in
        // the order of the baseline case.
        pressKey(stage.dispatcher);
        engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN);
        stage.dispatcher.dispatchEvent(&down);
        stage.dispatcher.dispatchCustomEvent("ping");
        stage.dispatcher.dispatchCustomEvent("event_come_to_foreground");

        EXPECT_EQ(journal, c.remaining);
        // A kept listener holds two references, the pool's and the dispatcher's. A removed one
        // holds only the pool's and is detached from its node.
        for (const auto& [name, listener] : listeners) {
            const bool kept = std::find(c.remaining.begin(), c.remaining.end(), name) != c.remaining.end();
            EXPECT_EQ(listener->isRegistered(), kept) << name;
            EXPECT_EQ(listener->getReferenceCount(), kept ? 2u : 1u) << name << ": only the pool's reference is left";
            if (!kept) {
                EXPECT_EQ(listener->getNode(), nullptr) << name;
            }
        }
        // The keyboard ID stays registered while any keyboard listener remains. In these cases
        // that is decided by whether "key fixed" or "key child" is among the survivors.
        EXPECT_EQ(stage.dispatcher.hasEventListener("__engine_keyboard"),
                  std::find(c.remaining.begin(), c.remaining.end(), "key fixed") != c.remaining.end() ||
                      std::find(c.remaining.begin(), c.remaining.end(), "key child") != c.remaining.end());
    }
}

// Registration adds exactly one reference. A null node and fixed priority 0 are refused and add
// none, and a second registration of the same listener is refused while the first one stands.
TEST(EventDispatcher, HoldsOneReferencePerRegisteredListener)
{
    struct Case
    {
        const char* name;
        std::function<void(EventDispatcher&, EventListener*, StageNode*)> add;
        bool registered;
    };
    const Case cases[] = {
        {"fixed priority",
         [](EventDispatcher& d, EventListener* l, StageNode*) { d.addEventListenerWithFixedPriority(l, -4); },
         true},
        {"node",
         [](EventDispatcher& d, EventListener* l, StageNode* n) {
             d.addEventListenerWithSceneGraphPriority(l, n->node());
         },
         true},
        {"refused: null node",
         [](EventDispatcher& d, EventListener* l, StageNode*) {
             d.addEventListenerWithSceneGraphPriority(l, nullptr);
         },
         false},
        {"refused: fixed priority 0",
         [](EventDispatcher& d, EventListener* l, StageNode*) { d.addEventListenerWithFixedPriority(l, 0); },
         false},
        {"refused: registered twice",
         [](EventDispatcher& d, EventListener* l, StageNode* n) {
             d.addEventListenerWithFixedPriority(l, 1);
             d.addEventListenerWithSceneGraphPriority(l, n->node());
             d.addEventListenerWithFixedPriority(l, 2);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EventStage stage;
        Journal journal;
        StageNode* node = stage.scene.addChild("node");
        auto* listener = keyListener(journal, "listener");

        c.add(stage.dispatcher, listener, node);
        EXPECT_EQ(listener->isRegistered(), c.registered);
        EXPECT_EQ(listener->getReferenceCount(), c.registered ? 2u : 1u);
        pressKey(stage.dispatcher);
        EXPECT_EQ(journal.size(), c.registered ? 1u : 0u);

        // The second removal must do nothing: the count stays at the pool's single reference.
        stage.dispatcher.removeEventListener(listener);
        stage.dispatcher.removeEventListener(listener);
        EXPECT_EQ(listener->getReferenceCount(), 1u);
        EXPECT_FALSE(stage.dispatcher.hasEventListener("__engine_keyboard"));
    }
}

// removeAllEventListeners spares the listeners under the three internal names, but destroying the
// dispatcher releases those too.
TEST(EventDispatcher, DestructionReleasesEveryListenerTheInternalOnesToo)
{
    // The pool is declared outside the dispatcher's scope, so it outlives the dispatcher and keeps
    // the last reference for the final checks.
    engine::AutoreleasePool pool;
    std::vector<EventListener*> listeners;
    {
        EventDispatcher dispatcher;
        for (const char* name :
             {"event_come_to_foreground", "event_come_to_background", "event_renderer_recreated", "ping"}) {
            listeners.push_back(dispatcher.addCustomEventListener(name, [](engine::EventCustom*) {}));
        }
        dispatcher.removeAllEventListeners();
        // Indices 0 to 2 are the three internal names; index 3 is "ping".
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(listeners[i]->isRegistered()) << listeners[i]->getListenerID();
        }
        EXPECT_FALSE(listeners[3]->isRegistered());
    }
    for (EventListener* listener : listeners) {
        EXPECT_FALSE(listener->isRegistered()) << listener->getListenerID();
        EXPECT_EQ(listener->getReferenceCount(), 1u) << listener->getListenerID();
    }
}
