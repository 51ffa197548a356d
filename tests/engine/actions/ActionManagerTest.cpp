/*
 * Checks ActionManager::update: the order it steps targets and their actions, and how it copes
 * with actions that add or remove actions during their own step. It also covers pausing and
 * resuming, removal by tag and flag, and when the manager lets nodes and actions go. Probes log
 * start, update and stop lines into one shared list, so each test compares that list with the
 * expected sequence, while RecordingNode notes its destruction in a journal. A probe's first step
 * reports 0, so after a 0.1 s frame a fresh probe shows update(0).
 */
#include "engine/actions/ActionManager.h"
#include "engine/actions/InstantActions.h"

#include "ActionProbe.h"
#include "support/RecordingScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using actiontest::Calls;
using actiontest::ProbeInterval;
using engine::ActionManager;
using engine::Node;
using testsupport::RecordingNode;
using ::testing::ElementsAre;

namespace {

class ActionManagerUpdate : public actiontest::ActionStage
{
protected:
    // The 10 s default keeps a probe from finishing within the 0.1 s frames used here.
    ProbeInterval* probe(const char* name, float duration = 10.0f) { return ProbeInterval::create(duration, name, &calls); }

    // A node in the running scene, so its actions are not paused.
    Node* runningNode()
    {
        // One scene is made on first use and shared by every running node of the test.
        if (scene == nullptr) {
            scene = runScene("scene");
        }
        Node* child = Node::create();
        scene->addChild(child);
        return child;
    }

    Calls calls;
    engine::Scene* scene = nullptr;
};

TEST_F(ActionManagerUpdate, StepsTargetsInOrderOfArrivalAndActionsInOrderAdded)
{
    Node* a = runningNode();
    Node* b = runningNode();
    b->runAction(probe("b1"));
    a->runAction(probe("a1"));
    b->runAction(probe("b2"));
    // runAction starts each action at once, which logs a start line; clearing leaves just the
    // updates.
    calls.clear();

    manager()->update(0.1f);
    // Targets go in the order their first action arrived, so b comes before a even though a's
    // action was added between b's two.
    EXPECT_THAT(calls, ElementsAre("b1.update(0)", "b2.update(0)", "a1.update(0)"));
    EXPECT_EQ(3, manager()->getNumberOfRunningActions());
}

TEST_F(ActionManagerUpdate, FinishedActionIsStoppedThenDroppedAndRemovedOneIsNotStopped)
{
    Node* target = runningNode();
    ProbeInterval* finishing = probe("f", 0.0f);
    ProbeInterval* removed = probe("r");
    target->runAction(finishing);
    target->runAction(removed);
    target->stopAction(removed);
    manager()->update(0.1f);
    // The zero-duration probe reaches progress 1 and is stopped; r was removed before the update
    // and never logs a stop.
    EXPECT_THAT(calls, ElementsAre("f.start", "r.start", "f.update(1)", "f.stop"));
    EXPECT_EQ(0u, target->getNumberOfRunningActions());
}

TEST_F(ActionManagerUpdate, ActionsChangingTheListDuringTheirStepAreSafe)
{
    struct Case
    {
        const char* name;
        // What the second of three actions does during its step; the others only note their steps.
        std::function<void(Node*, ProbeInterval*, ProbeInterval*, ProbeInterval*)> during;
        std::vector<std::string> expected;
        unsigned left;
    };
    // Removing itself or the action before it still lets the third one step this frame; removing
    // the one after it, or every action, keeps the third from stepping; an added action starts at
    // once and steps at the end of the same frame.
    const Case cases[] = {
        {"removes itself", [](Node* n, ProbeInterval*, ProbeInterval* self, ProbeInterval*) { n->stopAction(self); },
         {"a.update(0)", "b.update(0)", "c.update(0)"}, 2},
        {"removes the one before it", [](Node* n, ProbeInterval* a, ProbeInterval*, ProbeInterval*) { n->stopAction(a); },
         {"a.update(0)", "b.update(0)", "c.update(0)"}, 2},
        {"removes the one after it", [](Node* n, ProbeInterval*, ProbeInterval*, ProbeInterval* c) { n->stopAction(c); },
         {"a.update(0)", "b.update(0)"}, 2},
        {"removes every action of its node", [](Node* n, ProbeInterval*, ProbeInterval*, ProbeInterval*) { n->stopAllActions(); },
         {"a.update(0)", "b.update(0)"}, 0},
        {"adds one after the others", [this](Node* n, ProbeInterval*, ProbeInterval*, ProbeInterval*) { n->runAction(probe("d")); },
         {"a.update(0)", "d.start", "b.update(0)", "c.update(0)", "d.update(0)"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* target = runningNode();
        ProbeInterval* a = probe("a");
        ProbeInterval* b = probe("b");
        ProbeInterval* third = probe("c");
        target->runAction(a);
        target->runAction(b);
        target->runAction(third);
        bool once = false;
        // The once flag limits the change to the first frame, so the second frame logs exactly one
        // update per action left.
        b->onStep = [&] {
            if (!once) {
                once = true;
                c.during(target, a, b, third);
            }
        };
        calls.clear();
        manager()->update(0.1f);
        EXPECT_EQ(c.expected, calls);
        EXPECT_EQ(c.left, target->getNumberOfRunningActions());
        // The next frame steps what is left, once each.
        calls.clear();
        manager()->update(0.1f);
        EXPECT_EQ(c.left, calls.size());
        // Empties this node's record before the next case adds a fresh node to the same scene.
        target->stopAllActions();
    }
}

TEST_F(ActionManagerUpdate, FinishedActionWhoseStopRemovesItsNodesActionsGoesOnce)
{
    Node* target = runningNode();
    ProbeInterval* finishing = probe("f", 0.0f);
    target->runAction(finishing);
    target->runAction(probe("g"));
    // The stop hook runs while the manager handles f's end, so g is removed before its turn and
    // never logs an update.
    finishing->onStop = [target] { target->stopAllActions(); };
    // The extra retain keeps f alive after the manager lets go, so its count can still be read.
    finishing->retain();
    const unsigned held = finishing->getReferenceCount();
    calls.clear();
    manager()->update(0.1f);
    EXPECT_THAT(calls, ElementsAre("f.update(1)", "f.stop"));
    EXPECT_EQ(0u, target->getNumberOfRunningActions());
    // The list's reference and nothing more is gone: the salvage of its stop is not left behind.
    EXPECT_EQ(held - 1, finishing->getReferenceCount());
    finishing->release();
}

TEST_F(ActionManagerUpdate, RecordDeletedOrAddedDuringTheUpdateIsSkippedOrVisited)
{
    Node* a = runningNode();
    auto* b = new RecordingNode("b", &journal);
    Node* c = runningNode();
    ProbeInterval* first = probe("a");
    a->runAction(first);
    b->runAction(probe("b"));
    c->runAction(probe("c"));
    // b is held by its record alone once the stage lets go of it.
    b->release();
    Node* late = runningNode();
    first->onStep = [&] {
        b->stopAllActions();
        // Inside a's step, b's record loses its actions, which frees b, and late gets a new record
        // and is started at once.
        late->runAction(probe("late"));
    };
    calls.clear();
    journal.clear();
    manager()->update(0.1f);
    // b is destroyed mid-update and its action never steps, while late's record, added mid-update,
    // is still visited after c.
    EXPECT_THAT(journal, ElementsAre("b.destroyed"));
    // The hook runs before the step's update.
    EXPECT_THAT(calls, ElementsAre("late.start", "a.update(0)", "c.update(0)", "late.update(0)"));
}

TEST_F(ActionManagerUpdate, PausedRecordStartsItsActionsButStepsThemOnlyOnceResumed)
{
    Node* target = node();
    // A node outside the running scene gets a paused record: its action starts but is not stepped.
    target->runAction(probe("p"));
    EXPECT_THAT(calls, ElementsAre("p.start"));
    manager()->update(0.1f);
    EXPECT_THAT(calls, ElementsAre("p.start"));

    // An existing record keeps its flag whatever a later add asks.
    manager()->addAction(probe("q"), target, false);
    manager()->update(0.1f);
    EXPECT_THAT(calls, ElementsAre("p.start", "q.start"));

    manager()->resumeTarget(target);
    manager()->update(0.1f);
    // After resumeTarget both actions step, in the order they were added.
    EXPECT_THAT(calls, ElementsAre("p.start", "q.start", "p.update(0)", "q.update(0)"));

    // Pausing a node without actions is not remembered for its first one.
    Node* other = node();
    manager()->pauseTarget(other);
    // Added with paused set to false, r's new record runs, so r is stepped.
    manager()->addAction(probe("r"), other, false);
    calls.clear();
    manager()->update(0.1f);
    EXPECT_THAT(calls, ::testing::Contains("r.update(0)"));
    target->stopAllActions();
    other->stopAllActions();
}

TEST_F(ActionManagerUpdate, NodeHeldOnlyByItsRecordIsDroppedWithItsActionsUnstopped)
{
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        auto* lonely = new RecordingNode("lonely", &journal);
        // After the release the record holds the only reference; a running record steps x before
        // the node is dropped, a paused one does not, and in neither case is x stopped.
        manager()->addAction(probe("x"), lonely, paused);
        lonely->release();
        calls.clear();
        journal.clear();
        manager()->update(0.1f);
        EXPECT_THAT(journal, ElementsAre("lonely.destroyed"));
        EXPECT_EQ(paused ? Calls{} : Calls{"x.update(0)"}, calls);
        EXPECT_EQ(0, manager()->getNumberOfRunningActions());
    }
}

TEST_F(ActionManagerUpdate, SameActionAddedTwiceIsSteppedTwice)
{
    Node* target = runningNode();
    ProbeInterval* twice = probe("t");
    target->runAction(twice);
    target->runAction(twice);
    calls.clear();
    manager()->update(0.1f);
    // The second entry steps the same action again in the frame, so its elapsed is 0.1 of the 10 s
    // duration and its progress 0.01.
    EXPECT_THAT(calls, ElementsAre("t.update(0)", "t.update(0.01)"));
    EXPECT_EQ(2u, target->getNumberOfRunningActions());
    // stopAction removes one entry of the pair, not both.
    target->stopAction(twice);
    EXPECT_EQ(1u, target->getNumberOfRunningActions());
    target->stopAllActions();
}

TEST_F(ActionManagerUpdate, RemovalByTagAndFlagsTouchesOnlyActionsStartedOnTheNode)
{
    Node* target = runningNode();
    Node* other = runningNode();
    ProbeInterval* tagged[4] = {probe("t1"), probe("t2"), probe("t1b"), probe("foreign")};
    const int tags[4] = {1, 2, 1, 1};
    const unsigned flags[4] = {0x1, 0x2, 0x3, 0x1};
    for (int i = 0; i < 4; ++i) {
        tagged[i]->setTag(tags[i]);
        tagged[i]->setFlags(flags[i]);
    }
    target->runAction(tagged[0]);
    target->runAction(tagged[1]);
    target->runAction(tagged[2]);
    // Held in the target's list but started last on another node.
    manager()->addAction(tagged[3], target, false);
    // Its original target is now other, so the removals on target pass it over while the by-tag
    // queries still count it.
    tagged[3]->startWithTarget(other);

    EXPECT_EQ(tagged[0], target->getActionByTag(1));
    // Three of the four carry tag 1, the foreign one included.
    EXPECT_EQ(3u, target->getNumberOfRunningActionsByTag(1));
    EXPECT_EQ(nullptr, target->getActionByTag(9));

    target->stopActionsByFlags(0);
    manager()->removeActionsByFlags(0, target);
    EXPECT_EQ(4u, target->getNumberOfRunningActions());

    // Removes only t1, the first tag-1 action started on target.
    target->stopActionByTag(1);
    EXPECT_EQ(tagged[1], manager()->getActionByTag(2, target));
    EXPECT_EQ(tagged[2], target->getActionByTag(1));

    // t2 with flags 0x2 and t1b with 0x3 both have bit 0x2 set, leaving only the foreign action.
    target->stopActionsByFlags(0x2);
    EXPECT_EQ(1u, target->getNumberOfRunningActions());
    EXPECT_EQ(tagged[3], target->getActionByTag(1));

    target->stopAllActionsByTag(1);
    EXPECT_EQ(1u, target->getNumberOfRunningActions());
    // Neither the tag removal nor removeAction drops the foreign action from target's list; only
    // stopAllActions below does.
    manager()->removeAction(tagged[3]);
    EXPECT_EQ(1u, target->getNumberOfRunningActions());
    target->stopAllActions();
    EXPECT_EQ(0, manager()->getNumberOfRunningActionsInTarget(target));
}

TEST_F(ActionManagerUpdate, PauseAllAnswersWhatItPausedAndResumesThem)
{
    Node* running = runningNode();
    Node* asleep = node();
    running->runAction(probe("r"));
    asleep->runAction(probe("s"));
    // Only targets whose records were running are returned; asleep's record was already paused and
    // is left out.
    engine::Vector<Node*> paused = manager()->pauseAllRunningActions();
    ASSERT_EQ(1u, paused.size());
    EXPECT_EQ(running, paused.at(0));
    calls.clear();
    manager()->update(0.1f);
    EXPECT_TRUE(calls.empty());
    manager()->resumeTargets(paused);
    manager()->update(0.1f);
    // resumeTargets wakes just the returned targets, so s stays paused.
    EXPECT_THAT(calls, ElementsAre("r.update(0)"));
    running->stopAllActions();
    asleep->stopAllActions();
}

TEST_F(ActionManagerUpdate, RemoveSelfWithCleanupDropsTheNodesOtherActionsToo)
{
    for (const bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "cleanup" : "no cleanup");
        Node* target = runningNode();
        target->runAction(engine::RemoveSelf::create(cleanup));
        target->runAction(probe("after"));
        calls.clear();
        manager()->update(0.1f);
        // Both variants take the node off its parent during its first step.
        EXPECT_EQ(nullptr, target->getParent());
        if (cleanup) {
            // Its record went at the end of its turn.
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(0u, target->getNumberOfRunningActions());
        } else {
            EXPECT_THAT(calls, ElementsAre("after.update(0)"));
            EXPECT_EQ(1u, target->getNumberOfRunningActions());
            target->stopAllActions();
        }
    }
}

TEST_F(ActionManagerUpdate, DestroyedManagerLetsItsNodesGo)
{
    auto* own = new ActionManager();
    auto* held = new RecordingNode("held", &journal);
    own->addAction(probe("h"), held, false);
    held->release();
    journal.clear();
    own->release();
    // Releasing the manager releases the nodes its records hold, so a node held only there is
    // destroyed.
    EXPECT_THAT(journal, ElementsAre("held.destroyed"));
}

} // namespace
