/*
 * Drives ActionInterval::step through ProbeInterval, which logs each progress value it is handed,
 * and checks clamping, completion, restart and the defaults of the base Action and ActionInterval.
 * Every probe is started on a node from the ActionStage fixture before it is stepped.
 */
#include "engine/actions/Action.h"
#include "engine/actions/InstantActions.h"

#include "ActionProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using actiontest::ProbeInterval;
using engine::ExtraAction;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class ActionInterval : public actiontest::ActionStage
{
};

TEST_F(ActionInterval, StepTurnsElapsedTimeIntoClampedProgress)
{
    struct Case
    {
        const char* name;
        float duration;
        std::vector<float> dts;
        std::vector<float> progress;
        std::vector<bool> done;
    };
    // With duration 1 and three 0.5 steps the progress reads 0, 0.5 and 1, and only the last is
    // done. A negative dt is not clamped in elapsed itself: it goes 0, then -0.5, then -0.2, so
    // each progress clamps to 0.
    const Case cases[] = {
        {"first tick shows the start whatever its dt", 1.0f, {0.5f, 0.5f, 0.5f}, {0.0f, 0.5f, 1.0f}, {false, false, true}},
        {"zero duration ends in one step", 0.0f, {0.3f}, {1.0f}, {true}},
        {"negative duration ends at progress 0", -1.0f, {0.1f}, {0.0f}, {true}},
        {"negative dt shrinks elapsed, clamped at 0", 1.0f, {0.1f, -0.5f, 0.3f}, {0.0f, 0.0f, 0.0f},
         {false, false, false}},
        {"dt past the end gives 1", 1.0f, {0.0f, 5.0f}, {0.0f, 1.0f}, {false, true}},
        {"not-a-number dt gives 1 and is never done", 1.0f, {0.0f, kNaN}, {0.0f, 1.0f}, {false, false}},
        {"not-a-number duration gives 1 and is never done", kNaN, {0.1f}, {1.0f}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeInterval* probe = ProbeInterval::create(c.duration, "p", nullptr);
        probe->startWithTarget(node());
        EXPECT_FALSE(probe->isDone());
        for (size_t i = 0; i < c.dts.size(); ++i) {
            probe->step(c.dts[i]);
            ASSERT_EQ(i + 1, probe->updates.size());
            EXPECT_FLOAT_EQ(c.progress[i], probe->updates[i]) << "step " << i;
            // A clamped -0 is handed on as +0.
            EXPECT_FALSE(std::signbit(probe->updates[i])) << "step " << i;
            EXPECT_EQ(c.done[i], probe->isDone()) << "step " << i;
        }
    }
}

TEST_F(ActionInterval, StartResetsAFinishedAction)
{
    engine::Node* target = node();
    ProbeInterval* probe = ProbeInterval::create(1.0f, "p", nullptr);
    probe->startWithTarget(target);
    // The first step reports 0 whatever its dt, so the 2.0 of the second step is what passes the
    // 1-second duration.
    probe->step(0.0f);
    probe->step(2.0f);
    ASSERT_TRUE(probe->isDone());
    probe->stop();
    // Stopping clears the current target but keeps the original one.
    EXPECT_EQ(nullptr, probe->getTarget());
    EXPECT_EQ(target, probe->getOriginalTarget());

    probe->startWithTarget(target);
    EXPECT_FALSE(probe->isDone());
    EXPECT_FLOAT_EQ(0.0f, probe->getElapsed());
    probe->step(0.7f);
    // Restarting puts elapsed back to 0, so the next step is again a first step and reports 0
    // despite its dt of 0.7.
    EXPECT_FLOAT_EQ(0.0f, probe->updates.back());
}

TEST_F(ActionInterval, InstantIsDoneAfterItsFirstStepAndPaddingBeforeIt)
{
    int calls = 0;
    engine::CallFunc* call = engine::CallFunc::create([&] { ++calls; });
    call->startWithTarget(node());
    EXPECT_FALSE(call->isDone());
    // An instant action runs its callable on its first step whatever the dt, and is done from then
    // on.
    call->step(123.0f);
    EXPECT_TRUE(call->isDone());
    EXPECT_EQ(1, calls);

    ExtraAction* extra = ExtraAction::create();
    // ExtraAction is done from creation, has zero duration, and its clone and reverse are again
    // ExtraActions.
    EXPECT_TRUE(extra->isDone());
    EXPECT_EQ(0.0f, extra->getDuration());
    EXPECT_NE(nullptr, dynamic_cast<ExtraAction*>(extra->clone()));
    EXPECT_NE(nullptr, dynamic_cast<ExtraAction*>(extra->reverse()));
}

TEST_F(ActionInterval, BasesHaveNoCloneOrReverseAndShareOneDescription)
{
    ProbeInterval* probe = ProbeInterval::create(1.0f, "p", nullptr);
    // Qualified calls reach the base versions and bypass the probe's overrides.
    EXPECT_EQ(nullptr, probe->engine::ActionInterval::clone());
    EXPECT_EQ(nullptr, probe->engine::ActionInterval::reverse());
    EXPECT_EQ(nullptr, probe->engine::Action::clone());
    EXPECT_EQ(-1, probe->getTag());
    probe->setTag(7);
    EXPECT_EQ("<Action | Tag = 7", probe->description());
    probe->setAmplitudeRate(3.0f);
    // The base action ignores the amplitude rate it is given and reports 0.
    EXPECT_EQ(0.0f, probe->getAmplitudeRate());

    // Cloning through the interface gives the same kind of object as through the action.
    const engine::Clonable* clonable = probe;
    EXPECT_NE(nullptr, dynamic_cast<ProbeInterval*>(clonable->clone()));
}

} // namespace
