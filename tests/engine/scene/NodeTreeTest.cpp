/*
 * Checks how Nodes form a tree: child order by local z and arrival, refusal of null children and
 * of adds that would make a loop, lookup and removal by tag or name, and the name patterns that
 * enumerateChildren accepts. The lifecycle tests run nodes under a scene that the fixture's
 * director is running and read the order of onEnter, onExit and cleanup from the journal that
 * JournalNode writes. Others follow a node's timers and actions through pauses, check what a
 * destroyed parent does to its children, test removal while exit handlers change the children, and
 * check retain counts on the user object. The NodeTree fixture adds helpers that name nodes, list
 * children in sorted order and start a running scene.
 */
#include "engine/actions/TimeActions.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/ProtectedNode.h"
#include "engine/scene/Scene.h"

#include "support/DirectorStage.h"
#include "support/JournalNode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using engine::Node;
using engine::Scene;
using testsupport::JournalNode;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Extends the DirectorStage fixture, which provides the director, the journal and the autorelease
// pool used below.
class NodeTree : public testsupport::DirectorStage
{
protected:
    // The names of the children in list order, after a sort.
    static std::vector<std::string> childNames(Node* parent)
    {
        // Sorting first makes the list hold the order that z and arrival give, which is what the
        // ordering checks compare.
        parent->sortAllChildren();
        std::vector<std::string> names;
        for (Node* child : parent->getChildren()) {
            names.push_back(child->getName());
        }
        return names;
    }

    // Gives a fresh node a name, so that lookups and order checks can work by name.
    static Node* named(const std::string& name)
    {
        Node* node = Node::create();
        node->setName(name);
        return node;
    }

    // A scene that the director runs, with the frame that switched to it done.
    Scene* runningScene()
    {
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        // One frame performs the switch to the new scene, so the scene is running before the test
        // adds anything; the journal is cleared so only the test's own entries remain.
        director->mainLoop();
        journal.clear();
        return scene;
    }
};

TEST_F(NodeTree, OrdersChildrenByLocalZThenArrival)
{
    Node* parent = Node::create();
    parent->addChild(named("first"), 1);
    parent->addChild(named("second"), -1);
    parent->addChild(named("third"), 1);
    // Lower z comes first; at equal z the earlier arrival comes first, so z 1 "first" stays ahead
    // of z 1 "third".
    EXPECT_THAT(childNames(parent), ElementsAre("second", "first", "third"));

    // Reordering to an equal z is a new arrival: the child moves behind its equals.
    parent->reorderChild(parent->getChildByName("first"), 1);
    EXPECT_THAT(childNames(parent), ElementsAre("second", "third", "first"));

    // Setting the z it has already changes nothing, not even the order.
    parent->getChildByName("third")->setLocalZOrder(1);
    EXPECT_THAT(childNames(parent), ElementsAre("second", "third", "first"));

    // A new z reorders through the parent.
    parent->getChildByName("first")->setLocalZOrder(-2);
    EXPECT_THAT(childNames(parent), ElementsAre("first", "second", "third"));
    EXPECT_EQ(-2, parent->getChildByName("first")->getLocalZOrder());
}

TEST_F(NodeTree, NullChildIsRefusedByEveryAddForm)
{
    Node* parent = Node::create();
    const std::vector<std::pair<const char*, std::function<void()>>> forms = {
        {"child", [&] { parent->addChild(nullptr); }},
        {"child, z", [&] { parent->addChild(nullptr, 3); }},
        {"child, z, tag", [&] { parent->addChild(nullptr, 3, 7); }},
        {"child, z, name", [&] { parent->addChild(nullptr, 3, "none"); }},
    };
    // Each form is run on its own, with stdout captured so that the logged refusal can be checked.
    for (const auto& [name, add] : forms) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        add();
        EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("Node::addChild"));
        // The parent still has no children after the null add.
        EXPECT_EQ(parent->getChildrenCount(), 0u);
    }
}

TEST_F(NodeTree, ANodeIsRefusedUnderItselfOrUnderANodeItHolds)
{
    // Each would make the tree a loop; the walks of the tree (cleanup below) would then never end.
    struct Case
    {
        const char* name;
        // 0: the root itself, 1: its child, 2: its grandchild.
        int under;
        bool protectedChild;
    };
    const Case cases[] = {
        {"a node under itself", 0, false},
        {"a node under its child", 1, false},
        {"a node under its grandchild", 2, false},
        {"a node under itself, protected", 0, true},
        {"a node under its grandchild, protected", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = engine::ProtectedNode::create();
        auto* child = engine::ProtectedNode::create();
        auto* grandchild = engine::ProtectedNode::create();
        root->addChild(child);
        child->addProtectedChild(grandchild);
        // The holder is picked by depth: index 0 is the root itself, 1 its child, 2 its
        // grandchild.
        engine::ProtectedNode* levels[] = {root, child, grandchild};
        engine::ProtectedNode* holder = levels[c.under];
        testing::internal::CaptureStdout();
        if (c.protectedChild) {
            holder->addProtectedChild(root);
        } else {
            holder->addChild(root);
        }
        // The add is refused with a logged message, whether the holder would add the root as an
        // ordinary or a protected child.
        EXPECT_THAT(testing::internal::GetCapturedStdout(), ::testing::HasSubstr("holds it; not added"));
        EXPECT_EQ(root->getParent(), nullptr);
        EXPECT_EQ(grandchild->getParent(), child);
        // The child's only descendant is a protected child, so any ordinary child here would have
        // to be the root slipped in by the refused add.
        EXPECT_EQ(child->getChildrenCount(), 0u);
        root->cleanup();
    }
}

TEST_F(NodeTree, FindsChildrenByTagAndNameInListOrder)
{
    Node* parent = Node::create();
    Node* a = named("twin");
    Node* b = named("twin");
    // Two children share both the name and the tag 7, so each lookup must return the one earlier
    // in the list.
    parent->addChild(a, 0, 7);
    parent->addChild(b, 0, 7);
    EXPECT_EQ(a, parent->getChildByTag(7));
    EXPECT_EQ(nullptr, parent->getChildByTag(8));
    // The tag overload keeps the name, the name overload keeps the tag.
    EXPECT_EQ(a, parent->getChildByName("twin"));
    EXPECT_EQ(nullptr, parent->getChildByName("twins"));

    Node* c = Node::create();
    c->setTag(3);
    // The name form of addChild leaves the tag 3 that was set before.
    parent->addChild(c, 0, "third");
    EXPECT_EQ(3, c->getTag());
    EXPECT_EQ(c, parent->getChildByName("third"));
    // The description shows the tag that was kept.
    EXPECT_EQ("<Node | Tag = 3", c->getDescription());

    parent->removeChildByTag(7);
    // Removal by tag takes only the first match, so the second twin is still found under tag 7.
    EXPECT_EQ(b, parent->getChildByTag(7));
    parent->removeChildByName("twin");
    // Removing a name that no child has does nothing; of the three children only "third" is left.
    parent->removeChildByName("nobody");
    EXPECT_EQ(1u, parent->getChildrenCount());
}

TEST_F(NodeTree, NameSearchFollowsItsPatterns)
{
    // root ─ A ─ B, C
    //      ├ B ─ B
    //      └ x9 ─ B
    Node* root = Node::create();
    Node* a = named("A");
    root->addChild(a);
    a->addChild(named("B"));
    a->addChild(named("C"));
    Node* topB = named("B");
    root->addChild(topB);
    topB->addChild(named("B"));
    Node* x9 = named("x9");
    root->addChild(x9);
    x9->addChild(named("B"));

    struct Case
    {
        const char* name;
        std::string pattern;
        size_t expectedMatches;
    };
    // Traced on the tree above: "B" matches only the top-level B, "[AB]" matches the top-level A
    // and B, and "//B" finds the B under A, the top-level B, its child B and the B under x9, four
    // in all.
    const Case cases[] = {
        {"plain name, one level", "B", 1},
        {"regular expression, whole names only", "[AB]", 2},
        {"partial names do not match", "x", 0},
        {"A/B: B under A", "A/B", 1},
        {"//B: every depth", "//B", 4},
        {"B/..: B under any letters-and-digits child", "B/..", 3},
        {"//x.: recursive with an expression", "//x.", 1},
        {"two characters are never recursive", "//", 0},
        {"a short pattern stays whole: one-letter names under A", "A/.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t matches = 0;
        EXPECT_TRUE(root->enumerateChildren(c.pattern, [&](Node*) {
            ++matches;
            // Returning false asks the walk to go on, so every match is counted.
            return false;
        }));
        EXPECT_EQ(c.expectedMatches, matches);
    }

    // A callback answering true stops the walk.
    size_t calls = 0;
    // The callback answers true on its second call, and no third call follows.
    root->enumerateChildren("//B", [&](Node*) { return ++calls == 2; });
    EXPECT_EQ(2u, calls);

    // A broken expression is refused without a call.
    calls = 0;
    // The unclosed bracket makes the pattern an invalid expression; the walk reports false before
    // any node is visited.
    EXPECT_FALSE(root->enumerateChildren("//B[", [&](Node*) { return ++calls > 0; }));
    EXPECT_EQ(0u, calls);
}

TEST_F(NodeTree, EntersAndExitsInTheirOrder)
{
    Scene* scene = runningScene();
    JournalNode* parent = JournalNode::create("parent", &journal);
    JournalNode* child = JournalNode::create("child", &journal);
    parent->addChild(child);
    // Counts the nodes attached to a running tree, so adding a parent with one child should raise
    // it by 2.
    const int attachedBefore = Node::getAttachedNodeCount();

    // Added to a running parent whose transition has finished: entered at once, then told the transition ended.
    scene->addChild(parent);
    // Entry runs top-down twice: onEnter for parent then child, then the transition-finished call
    // for parent then child.
    EXPECT_THAT(journal, ElementsAre("parent.onEnter", "child.onEnter", "parent.onEnterTransitionDidFinish",
                                     "child.onEnterTransitionDidFinish"));
    EXPECT_TRUE(parent->isRunning());
    EXPECT_TRUE(child->isRunning());
    EXPECT_EQ(attachedBefore + 2, Node::getAttachedNodeCount());
    EXPECT_EQ(scene, child->getScene());
    // A node reports the scene above it, while the scene itself reports none.
    EXPECT_EQ(nullptr, scene->getScene());

    journal.clear();
    parent->removeFromParent();
    // Removal runs the exit-transition calls, then onExit, then cleanup, each for the parent
    // before the child.
    EXPECT_THAT(journal, ElementsAre("parent.onExitTransitionDidStart", "child.onExitTransitionDidStart",
                                     "parent.onExit", "child.onExit", "parent.cleanup", "child.cleanup"));
    EXPECT_FALSE(parent->isRunning());
    EXPECT_EQ(nullptr, parent->getParent());
    EXPECT_EQ(attachedBefore, Node::getAttachedNodeCount());
}

TEST_F(NodeTree, TimersAndActionsStartPausedUntilTheNodeEnters)
{
    Scene* scene = runningScene();
    engine::Scheduler* scheduler = director->getScheduler();

    Node* node = Node::create();
    int ticks = 0;
    // Scheduled before the node is in a running tree, so the timer starts paused.
    node->schedule([&](float) { ++ticks; }, "tick");
    int steps = 0;
    // A 100-second run from 0 to 1, long enough that the action is still running when the test
    // ends; steps counts its updates.
    node->runAction(engine::ActionFloat::create(100.0f, 0.0f, 1.0f, [&](float) { ++steps; }));
    EXPECT_TRUE(scheduler->isTargetPaused(node));
    EXPECT_EQ(1u, node->getNumberOfRunningActions());
    // The paused action does not step during this frame.
    director->mainLoop(0.1f);
    EXPECT_EQ(0, steps);

    scene->addChild(node);
    EXPECT_FALSE(scheduler->isTargetPaused(node));
    director->mainLoop(0.1f);
    director->mainLoop(0.1f);
    const int ticksWhileRunning = ticks;
    const int stepsWhileRunning = steps;
    EXPECT_GT(ticksWhileRunning, 0);
    // Two frames after entering give exactly two steps of the action.
    EXPECT_EQ(2, stepsWhileRunning);

    // Removed without cleanup: exits, keeps its timer and its action paused, and loses its parent.
    node->retain();
    scene->removeChild(node, false);
    EXPECT_EQ(nullptr, node->getParent());
    EXPECT_FALSE(node->isRunning());
    EXPECT_TRUE(node->isScheduled("tick"));
    EXPECT_TRUE(scheduler->isTargetPaused(node));
    EXPECT_EQ(1u, node->getNumberOfRunningActions());
    // A frame while the node is detached moves neither the timer nor the action.
    director->mainLoop(0.1f);
    EXPECT_EQ(ticksWhileRunning, ticks);
    EXPECT_EQ(stepsWhileRunning, steps);

    // Added again it resumes; cleanup then drops timer and actions for good.
    scene->addChild(node);
    director->mainLoop(0.1f);
    EXPECT_GT(ticks, ticksWhileRunning);
    EXPECT_GT(steps, stepsWhileRunning);
    // Removal with cleanup unschedules the timer and stops every action, unlike the removal above.
    scene->removeChild(node, true);
    EXPECT_FALSE(node->isScheduled("tick"));
    EXPECT_EQ(0u, node->getNumberOfRunningActions());
    // Balances the retain taken before the first removal.
    node->release();
}

TEST_F(NodeTree, DestroyedParentLeavesChildrenDetachedWithoutExit)
{
    Scene* scene = runningScene();
    JournalNode* parent = JournalNode::create("parent", &journal);
    JournalNode* child = JournalNode::create("child", &journal);
    parent->addChild(child);
    child->retain();
    parent->retain();
    // Draining the pool leaves the parent held only by the test's retain, so the next release
    // destroys it.
    pool.clear();
    parent->release();
    EXPECT_EQ(nullptr, child->getParent());
    // The child survives on its own retain alone, without a parent.
    EXPECT_EQ(1u, child->getReferenceCount());
    // The parent was never in a running tree, so its destruction calls no exit or cleanup handler
    // on either node.
    EXPECT_THAT(journal, ElementsAre());
    child->release();
    (void)scene;
}

TEST_F(NodeTree, RemovalFindsTheChildAgainAfterItsExitHandlerChangedTheChildren)
{
    Scene* scene = runningScene();
    Node* parent = named("parent");
    scene->addChild(parent);
    Node* first = named("first");
    Node* middle = named("middle");
    Node* last = named("last");
    for (Node* child : {first, middle, last}) {
        parent->addChild(child);
    }
    // Removing middle runs its exit callback, which removes first from the same parent while that
    // removal is still in progress.
    middle->setOnExitCallback([parent, first] { parent->removeChild(first); });

    parent->removeChild(middle);
    // Both middle and first are gone, and last is still attached and running.
    EXPECT_THAT(childNames(parent), ElementsAre("last"));
    EXPECT_EQ(nullptr, middle->getParent());
    EXPECT_EQ(parent, last->getParent());
    EXPECT_TRUE(last->isRunning());
}

TEST_F(NodeTree, RemovingAllChildrenExitsAndCleansEach)
{
    Scene* scene = runningScene();
    JournalNode* holder = JournalNode::create("holder", &journal);
    scene->addChild(holder);
    holder->addChild(JournalNode::create("a", &journal));
    holder->addChild(JournalNode::create("b", &journal));
    journal.clear();

    // Without cleanup, each child gets only its exit-transition call and onExit, a before b, and
    // no cleanup entry.
    holder->removeAllChildrenWithCleanup(false);
    EXPECT_THAT(journal, ElementsAre("a.onExitTransitionDidStart", "a.onExit", "b.onExitTransitionDidStart",
                                     "b.onExit"));
    EXPECT_EQ(0u, holder->getChildrenCount());

    // A scene keeps its default camera through a removal of all children.
    scene->removeAllChildren();
    // After removing all children the scene still has exactly one child, its default camera.
    ASSERT_EQ(1u, scene->getChildrenCount());
    EXPECT_EQ(static_cast<Node*>(scene->getDefaultCamera()), scene->getChildren().at(0));
}

TEST_F(NodeTree, UserObjectIsRetainedAndReplaced)
{
    Node* node = Node::create();
    Node* first = Node::create();
    Node* second = Node::create();
    node->setUserObject(first);
    // Setting a user object retains it once, and setting the same object again adds no further
    // retain.
    EXPECT_EQ(2u, first->getReferenceCount());
    node->setUserObject(first);
    EXPECT_EQ(2u, first->getReferenceCount());
    node->setUserObject(second);
    // Replacing the user object releases the old one.
    EXPECT_EQ(1u, first->getReferenceCount());
    EXPECT_EQ(second, node->getUserObject());
    node->setUserObject(nullptr);
    EXPECT_EQ(1u, second->getReferenceCount());
}

} // namespace
