/*
 * Drives Sequence, Spawn, Repeat and RepeatForever through the action manager and through direct
 * update and step calls, and checks both the effects on nodes and the exact order of calls
 * reaching inner actions. Probes made by the fixture append entries such as "a.start" or
 * "a.update(0.4)" to one shared log, which each test reads with gmock matchers and clears between
 * phases. Creation tests also capture stdout to check the error lines printed for null inputs.
 */
#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using actiontest::Calls;
using actiontest::ProbeInterval;
using engine::CallFunc;
using engine::DelayTime;
using engine::FadeTo;
using engine::MoveTo;
using engine::Node;
using engine::Repeat;
using engine::RepeatForever;
using engine::Sequence;
using engine::Spawn;
using engine::Vec2;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using engine::Scene;

class Composites : public actiontest::ActionStage
{
protected:
    // Every probe logs to the fixture's one calls list under its own name, so a single log shows
    // how all probes in a composite interleave.
    ProbeInterval* probe(const char* name, float duration) { return ProbeInterval::create(duration, name, &calls); }

    Calls calls;
};

TEST_F(Composites, DelayFadeMoveAndCallbackRunInTurnAndTheCallbackFiresOnce)
{
    Scene* scene = runScene("scene");
    Node* layer = Node::create();
    layer->setOpacity(0);
    scene->addChild(layer);
    int called = 0;
    layer->runAction(Sequence::create(DelayTime::create(0.5f), FadeTo::create(1.0f, 255),
                                      MoveTo::create(1.0f, Vec2(100.0f, 40.0f)), CallFunc::create([&] { ++called; }),
                                      nullptr));
    // Expected state after each frame. Opacity is cut down to a whole number, so a quarter of the
    // fade gives 255 x 0.25 = 63.75, read back as 63. At 1.75 s the move is a quarter done (x =
    // 25), and the callback fires only on the frame reaching 2.5 s.
    struct Frame
    {
        float dt;
        int opacity;
        float x;
        int called;
    };
    // The first step shows the start; then 0.25 s frames.
    const Frame frames[] = {
        {0.0f, 0, 0.0f, 0},     {0.25f, 0, 0.0f, 0},    {0.25f, 0, 0.0f, 0},   {0.25f, 63, 0.0f, 0},
        {0.25f, 127, 0.0f, 0},  {0.25f, 191, 0.0f, 0},  {0.25f, 255, 0.0f, 0}, {0.25f, 255, 25.0f, 0},
        {0.5f, 255, 75.0f, 0},  {0.25f, 255, 100.0f, 1}, {0.25f, 255, 100.0f, 1},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        // The manager is ticked straight by each frame's dt, so elapsed time is the running sum of
        // the dt column.
        director->getActionManager()->update(frames[i].dt);
        EXPECT_EQ(frames[i].opacity, layer->getOpacity());
        EXPECT_NEAR(frames[i].x, layer->getPositionX(), 1e-3f);
        EXPECT_EQ(frames[i].called, called);
    }
    EXPECT_EQ(0u, layer->getNumberOfRunningActions());
}

TEST_F(Composites, SequenceFollowsProgressForwardBackwardAndPastItsFirstAction)
{
    Node* target = node();
    // Both probes last 1 s, so the split lies at progress 0.5: update(0.2) hands a 0.2 / 0.5 =
    // 0.4, and update(0.9) first finishes and stops a, then starts b at (0.9 - 0.5) / 0.5 = 0.8.
    Sequence* sequence = Sequence::createWithTwoActions(probe("a", 1.0f), probe("b", 1.0f));
    sequence->startWithTarget(target);
    sequence->update(0.2f);
    sequence->update(0.9f);
    EXPECT_THAT(calls, ElementsAre("a.start", "a.update(0.4)", "a.update(1)", "a.stop", "b.start", "b.update(0.8)"));
    calls.clear();
    // Going back below the split sets b to 0 and stops it, then restarts a.
    sequence->update(0.2f);
    EXPECT_THAT(calls, ElementsAre("b.update(0)", "b.stop", "a.start", "a.update(0.4)"));

    // A first action of no time is run to its end and stopped before the second starts.
    calls.clear();
    // With a zero-length first action the split sits at 0, so even update(0) belongs to the second
    // action.
    Sequence* jump = Sequence::createWithTwoActions(probe("z", 0.0f), probe("y", 1.0f));
    jump->startWithTarget(target);
    jump->update(0.0f);
    EXPECT_THAT(calls, ElementsAre("z.start", "z.update(1)", "z.stop", "y.start", "y.update(0)"));
}

TEST_F(Composites, SequenceOfInstantsRunsThemAllInItsFirstStepAndNeverAgain)
{
    Node* target = runScene("scene");
    std::vector<int> order;
    Sequence* sequence = Sequence::create(CallFunc::create([&] { order.push_back(1); }),
                                          CallFunc::create([&] { order.push_back(2); }),
                                          CallFunc::create([&] { order.push_back(3); }), nullptr);
    // Instant actions add no time, so the sequence finishes on its first manager step and leaves
    // the node.
    EXPECT_EQ(0.0f, sequence->getDuration());
    target->runAction(sequence);
    manager()->update(0.1f);
    EXPECT_THAT(order, ElementsAre(1, 2, 3));
    EXPECT_EQ(0u, target->getNumberOfRunningActions());

    // Updated again, the ending call stays done and is not repeated.
    Sequence* delayed = Sequence::create(DelayTime::create(1.0f), CallFunc::create([&] { order.push_back(4); }), nullptr);
    delayed->startWithTarget(target);
    // Both updates land at the end; the callback must run only on the first.
    delayed->update(1.0f);
    delayed->update(1.0f);
    EXPECT_THAT(order, ElementsAre(1, 2, 3, 4));
}

TEST_F(Composites, CreationFromListsPadsSinglesAndRefusesNulls)
{
    // A single action still makes a sequence, which takes that action's duration.
    Sequence* single = Sequence::create(probe("s", 2.0f), nullptr);
    ASSERT_NE(nullptr, single);
    EXPECT_FLOAT_EQ(2.0f, single->getDuration());
    // A list that is empty from the start: its first entry is already the null end.
    EXPECT_EQ(nullptr, Sequence::create(static_cast<engine::FiniteTimeAction*>(nullptr), nullptr));
    engine::Vector<engine::FiniteTimeAction*> none;
    EXPECT_EQ(nullptr, Sequence::create(none));
    engine::Vector<engine::FiniteTimeAction*> three;
    three.pushBack(probe("1", 1.0f));
    three.pushBack(probe("2", 2.0f));
    three.pushBack(probe("3", 3.0f));
    // A sequence adds durations, 1 + 2 + 3 = 6; a spawn takes the longest, 3.
    EXPECT_FLOAT_EQ(6.0f, Sequence::create(three)->getDuration());
    EXPECT_FLOAT_EQ(3.0f, Spawn::create(three)->getDuration());

    // The expected log substrings below must match byte for byte, punctuation included; Repeat is
    // checked only by its null result.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, Sequence::createWithTwoActions(probe("x", 1.0f), nullptr));
    EXPECT_EQ(nullptr, Spawn::createWithTwoActions(nullptr, probe("x", 1.0f)));
    EXPECT_EQ(nullptr, RepeatForever::create(nullptr));
    EXPECT_EQ(nullptr, Repeat::create(nullptr, 2));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_THAT(log, HasSubstr("Sequence::initWithTwoActions error: action is nullptr!!\n"));
    EXPECT_THAT(log, HasSubstr("Spawn::initWithTwoActions error: action is nullptr!\n"));
    EXPECT_THAT(log, HasSubstr("RepeatForever::initWithAction error:action is nullptr!\n"));
}

TEST_F(Composites, SpawnPadsTheShorterActionWithADelay)
{
    Node* target = node();
    ProbeInterval* shorter = probe("short", 0.5f);
    // The spawn lasts as long as its longer action; the shorter one ends at a quarter of the
    // spawn's progress.
    Spawn* spawn = Spawn::createWithTwoActions(probe("long", 2.0f), shorter);
    EXPECT_FLOAT_EQ(2.0f, spawn->getDuration());
    spawn->startWithTarget(target);
    spawn->step(0.0f);
    spawn->step(0.5f);
    spawn->step(0.5f);
    // At 0.5 s the spawn is at 0.25, the short action's end; at 1 s it is not updated again, so
    // only 0 and 1 appear.
    EXPECT_THAT(shorter->updates, ElementsAre(0.0f, 1.0f));
    spawn->step(1.0f);
    EXPECT_TRUE(spawn->isDone());
    EXPECT_THAT(calls, testing::Contains("long.update(1)"));
}

TEST_F(Composites, RepeatRunsItsCountAndRepeatForeverCarriesTheOvershoot)
{
    Node* target = node();
    ProbeInterval* inner = probe("i", 1.0f);
    // Three 1 s loops make 3 s, so update(0.5) means 1.5 s: the first loop is finished and
    // stopped, the second restarted at 0.5.
    Repeat* repeat = Repeat::create(inner, 3);
    EXPECT_FLOAT_EQ(3.0f, repeat->getDuration());
    repeat->startWithTarget(target);
    calls.clear();
    repeat->update(0.5f);
    EXPECT_THAT(calls, ElementsAre("i.update(1)", "i.stop", "i.start", "i.update(0.5)"));
    calls.clear();
    repeat->update(0.6f);
    // Progress 0.6 is 1.8 s, still inside the second loop, so no restart is logged.
    EXPECT_THAT(calls, ElementsAre("i.update(0.8)"));
    repeat->update(1.0f);
    EXPECT_TRUE(repeat->isDone());

    Repeat* never = Repeat::create(probe("n", 1.0f), 0);
    EXPECT_EQ(0.0f, never->getDuration());
    never->startWithTarget(target);
    never->step(0.1f);
    EXPECT_TRUE(never->isDone());

    ProbeInterval* looped = probe("l", 1.0f);
    RepeatForever* forever = RepeatForever::create(looped);
    forever->startWithTarget(target);
    forever->step(0.0f);
    forever->step(0.5f);
    forever->step(0.8f);
    // 0.5 + 0.8 = 1.3 s overshoots the 1 s loop; the restarted inner action carries the 0.3 s
    // excess.
    EXPECT_NEAR(0.3f, looped->getElapsed(), 1e-5f);
    EXPECT_NEAR(0.3f, looped->updates.back(), 1e-5f);
    forever->step(2.2f);
    // Stepping by 2.2 takes the inner action to 2.5 s; the 1.5 s overshoot is more than a whole
    // loop and is kept as 0.5.
    EXPECT_NEAR(0.5f, looped->getElapsed(), 1e-5f);
    EXPECT_FALSE(forever->isDone());
}

TEST_F(Composites, RepeatOfAnActionTakingNoTimeRunsItsCountOnceAndEnds)
{
    Node* target = runScene("scene");
    int calls = 0;
    target->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 3));
    for (int frame = 0; frame < 5; ++frame) {
        manager()->update(0.1f);
    }
    // All three calls run in the first frame, and later frames add none.
    EXPECT_EQ(3, calls);
    EXPECT_EQ(0u, target->getNumberOfRunningActions());
}

TEST_F(Composites, ClonesAreIndependentAndReversesSwapTheOrder)
{
    Sequence* sequence = Sequence::createWithTwoActions(probe("a", 1.0f), probe("b", 2.0f));
    Sequence* copy = sequence->clone();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(sequence, copy);
    Sequence* reversed = sequence->reverse();
    // A probe's reverse logs under its name with a trailing "~".
    reversed->startWithTarget(node());
    calls.clear();
    reversed->update(0.0f);
    // The reverse of b runs first.
    EXPECT_THAT(calls, ElementsAre("b~.start", "b~.update(0)"));
    EXPECT_NE(nullptr, Repeat::create(probe("r", 1.0f), 2)->clone());
    EXPECT_NE(nullptr, RepeatForever::create(probe("f", 1.0f))->reverse());
}

} // namespace
