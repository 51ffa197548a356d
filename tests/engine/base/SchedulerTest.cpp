/*
 * Tests the frame scheduler's pass: per-frame updates run in priority order, then keyed timers
 * grouped by target, then functions posted for the main thread. Each callback appends a name to a
 * journal, and each test compares that journal with the expected order of calls. Updates run in
 * the first pass they are part of, but a timer ignores its first pass and counts time only from
 * the next one, so many tests run one update(0) before the pass they check. Several tests remove
 * entries from inside callbacks and check that the rest of the pass neither skips nor repeats an
 * entry.
 */
#include "engine/base/Scheduler.h"
#include "engine/base/AutoreleasePool.h"

#include "support/DirectorStage.h"
#include "support/UpdateNode.h"
#include "support/FakeScriptEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using engine::Scheduler;
using engine::SchedulerFunc;
using engine::ScheduleSelector;
using engine::Timer;
using testsupport::ScopedUpdateNode;
using testsupport::UpdateNode;

namespace {

using Journal = std::vector<std::string>;

// The journal is captured by reference, so it must outlive every call the scheduler makes to the
// returned callback.
SchedulerFunc record(Journal& journal, std::string name)
{
    return [&journal, name = std::move(name)](float) { journal.push_back(name); };
}

// Runs a function when the last copy of the callback that holds it goes.
struct OnDestroy
{
    std::function<void()> run;
    // A callback holds this through a shared_ptr, so the destructor runs only when the scheduler
    // discards its last copy of that callback, which shows when an entry is freed.
    ~OnDestroy() { run(); }
};

// Fixed values that other code relies on.
static_assert(Scheduler::PRIORITY_SYSTEM == -2147483647 - 1);
// The lowest non-system priority is one above PRIORITY_SYSTEM, so a system entry sorts ahead of
// every other priority.
static_assert(Scheduler::PRIORITY_NON_SYSTEM_MIN == -2147483647);
static_assert(Timer::REPEAT_FOREVER == 4294967294u);

// Real nodes as targets need the director their constructor asks for.
using SchedulerTargets = testsupport::DirectorStage;

} // namespace

TEST_F(SchedulerTargets, RunsUpdatesInPriorityOrder)
{
    Journal journal;
    Scheduler scheduler;
    ScopedUpdateNode negativeFirst("-5 first", &journal, &scheduler), zeroFirst("0 first", &journal, &scheduler),
        zeroSecond("0 second", &journal, &scheduler), positive("3", &journal, &scheduler),
        negativeSecond("-5 second", &journal, &scheduler), system("system", &journal, &scheduler);
    scheduler.scheduleUpdate(negativeFirst.get(), -5, false);
    scheduler.scheduleUpdate(zeroFirst.get(), 0, false);
    scheduler.scheduleUpdate(zeroSecond.get(), 0, false);
    scheduler.scheduleUpdate(positive.get(), 3, false);
    scheduler.scheduleUpdate(negativeSecond.get(), -5, false);
    scheduler.scheduleUpdate(system.get(), Scheduler::PRIORITY_SYSTEM, false);

    scheduler.update(0.25f);

    // Lower numbers run first and the system priority leads; entries with equal priority keep the
    // order they were scheduled in.
    EXPECT_EQ(journal, (Journal{"system", "-5 first", "-5 second", "0 first", "0 second", "3"}));
    // At the default time scale each update receives the pass's step unchanged.
    EXPECT_EQ(positive->lastStep(), 0.25f);
}

TEST(Scheduler, PassRunsUpdatesThenTimersThenPostedFunctions)
{
    Journal journal;
    Scheduler scheduler;
    int first = 0, second = 0, updated = 0;
    scheduler.schedule(record(journal, "timer of first"), &first, 0.0f, false, "t");
    scheduler.schedule(record(journal, "timer of second"), &second, 0.0f, false, "t");
    scheduler.schedule(record(journal, "second timer of first"), &first, 0.0f, false, "u");
    scheduler.schedulePerFrame(record(journal, "update"), &updated, 0, false);
    // Warm-up pass: the timers ignore this first pass, and the journal is cleared afterwards.
    scheduler.update(0.0f);
    journal.clear();

    scheduler.performFunctionInMainThread([&journal] { journal.push_back("posted"); });
    scheduler.update(0.0f);

    // Timers are grouped by target in the order the targets first appeared, so both timers of
    // first run before second's timer even though it was added between them.
    EXPECT_EQ(journal, (Journal{"update", "timer of first", "second timer of first", "timer of second", "posted"}));
}

TEST(Scheduler, SchedulingAnUpdateAgainKeepsOrMovesTheEntry)
{
    struct Case
    {
        const char* name;
        int secondPriority;
        Journal expected;
    };
    const Case cases[] = {
        {"same priority keeps the first callback", 0, {"first", "other"}},
        {"higher priority moves it after the others", 1, {"other", "second"}},
        {"lower priority moves it before the others", -1, {"second", "other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Scheduler scheduler;
        int target = 0, other = 0;
        scheduler.schedulePerFrame(record(journal, "first"), &target, 0, false);
        scheduler.schedulePerFrame(record(journal, "other"), &other, 0, false);
        // At the same priority the existing entry and its first callback stay. At a different
        // priority the entry moves to its new place and takes the new callback.
        scheduler.schedulePerFrame(record(journal, "second"), &target, c.secondPriority, false);

        scheduler.update(0.0f);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST(Scheduler, EntryRemovedDuringPassIsSkippedAndFreedAfterTheTimers)
{
    Journal journal;
    Scheduler scheduler;
    int a = 0, b = 0, c = 0, timerTarget = 0;
    bool removeB = false;
    scheduler.schedulePerFrame(
        [&](float) {
            journal.push_back("a");
            if (removeB) {
                // Removes b while the pass is under way, after a has run but before b's turn.
                scheduler.unscheduleUpdate(&b);
            }
        },
        &a, 0, false);
    auto sentinel = std::make_shared<OnDestroy>();
    sentinel->run = [&journal] { journal.push_back("b freed"); };
    scheduler.schedulePerFrame([&journal, sentinel](float) { journal.push_back("b"); }, &b, 0, false);
    // Now the scheduler's copy of b's callback is the only owner of the sentinel.
    sentinel.reset();
    scheduler.schedulePerFrame(record(journal, "c"), &c, 0, false);
    scheduler.schedule(record(journal, "timer"), &timerTarget, 0.0f, false, "t");
    scheduler.update(0.0f);
    journal.clear();

    removeB = true;
    scheduler.update(0.0f);
    // b is skipped in this pass, but its callback is freed only after the timers have run, not at
    // the moment it was removed.
    EXPECT_EQ(journal, (Journal{"a", "c", "timer", "b freed"}));

    journal.clear();
    scheduler.update(0.0f);
    // In the next pass b is gone entirely.
    EXPECT_EQ(journal, (Journal{"a", "c", "timer"}));
}

TEST_F(SchedulerTargets, PausedTargetsAreSkippedUntilResumed)
{
    Journal journal;
    Scheduler scheduler;
    ScopedUpdateNode node("node", &journal, &scheduler);
    scheduler.scheduleUpdate(node.get(), 0, false);
    scheduler.schedule(record(journal, "timer"), node.get(), 0.0f, false, "t");
    scheduler.update(0.0f);
    journal.clear();

    // Leaving the stage pauses the node's entries, and onEnter below resumes them.
    node->onExit();
    EXPECT_TRUE(scheduler.isTargetPaused(node.get()));
    // A timer added to a paused target's record does not unpause it.
    scheduler.schedule(record(journal, "late timer"), node.get(), 0.0f, false, "late");
    scheduler.update(0.0f);
    // Neither the update nor any timer runs while the target is paused.
    EXPECT_TRUE(journal.empty());

    node->onEnter();
    EXPECT_FALSE(scheduler.isTargetPaused(node.get()));
    scheduler.update(0.0f);
    // The late timer stays silent here: the paused pass did not count as its ignored first pass,
    // so this pass is that first one.
    EXPECT_EQ(journal, (Journal{"node", "timer"}));
}

TEST(Scheduler, PauseAllTargetsFromAPriorityUpAndResumeThem)
{
    Journal journal;
    Scheduler scheduler;
    int system = 0, negative = 0, zero = 0, positive = 0, timed = 0;
    scheduler.schedulePerFrame(record(journal, "system"), &system, Scheduler::PRIORITY_SYSTEM, false);
    scheduler.schedulePerFrame(record(journal, "negative"), &negative, -5, false);
    scheduler.schedulePerFrame(record(journal, "zero"), &zero, 0, false);
    scheduler.schedulePerFrame(record(journal, "positive"), &positive, 3, false);
    scheduler.schedule(record(journal, "timer"), &timed, 0.0f, false, "t");
    scheduler.update(0.0f);
    journal.clear();

    // Pauses targets whose update priority is at least 0, plus targets that only have timers, and
    // returns the set so they can be resumed together.
    const std::set<void*> paused = scheduler.pauseAllTargetsWithMinPriority(0);
    EXPECT_EQ(paused, (std::set<void*>{&zero, &positive, &timed}));
    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"system", "negative"}));

    scheduler.resumeTargets(paused);
    journal.clear();
    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"system", "negative", "zero", "positive", "timer"}));

    // pauseAllTargets reaches all five targets, the system-priority one included.
    EXPECT_EQ(scheduler.pauseAllTargets().size(), 5u);
}

TEST_F(SchedulerTargets, ScalesTimeStepsByItsTimeScale)
{
    Scheduler scheduler;
    ScopedUpdateNode node("node", nullptr, &scheduler);
    scheduler.scheduleUpdate(node.get(), 0, false);
    // Every step is multiplied by the time scale: 0.25 at scale 2 reaches the update as 0.5.
    scheduler.setTimeScale(2.0f);
    scheduler.update(0.25f);
    EXPECT_EQ(node->lastStep(), 0.5f);
}

TEST(Scheduler, TimerFiresAsItComesDue)
{
    struct Firing
    {
        int frame;
        float dt;
        bool operator==(const Firing&) const = default;
    };
    struct Case
    {
        const char* name;
        float interval;
        unsigned int repeat;
        float delay;
        std::vector<float> frames;
        std::vector<Firing> firings;
        bool liveAfter;
    };
    const unsigned int forever = Timer::REPEAT_FOREVER;
    // clang-format off
    const Case cases[] = {
        {"counts from its first pass; a long frame catches up and keeps the rest",
         1.0f, forever, 0.0f, {0.25f, 3.5f, 0.25f, 0.25f}, {{1, 1.0f}, {1, 1.0f}, {1, 1.0f}, {3, 1.0f}}, true},
        {"repeat 0 fires once", 1.0f, 0, 0.0f, {0.0f, 1.0f, 1.0f, 1.0f}, {{1, 1.0f}}, false},
        {"repeat 2 fires three times", 1.0f, 2, 0.0f, {0.0f, 1.0f, 1.0f, 1.0f, 1.0f},
         {{1, 1.0f}, {2, 1.0f}, {3, 1.0f}}, false},
        {"the delay comes first, then every interval", 1.0f, forever, 2.0f, {0.0f, 1.0f, 1.0f, 1.0f},
         {{2, 2.0f}, {3, 1.0f}}, true},
        {"the firing after the delay counts as a repeat", 1.0f, 1, 1.0f, {0.0f, 1.0f, 1.0f, 1.0f},
         {{1, 1.0f}, {2, 1.0f}}, false},
        {"interval 0 fires every pass with the time passed", 0.0f, forever, 0.0f, {0.0f, 0.25f, 0.5f, 0.0f},
         {{1, 0.25f}, {2, 0.5f}, {3, 0.0f}}, true},
        {"interval 0 fires twice when its delay runs out", 0.0f, forever, 1.0f, {0.0f, 1.5f},
         {{1, 1.0f}, {1, 0.5f}}, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scheduler scheduler;
        int target = 0;
        std::vector<Firing> firings;
        int frame = 0;
        // frame is captured by reference, so each firing records the index of the pass in which it
        // happened.
        auto recordFiring = [&](float dt) { firings.push_back({frame, dt}); };
        scheduler.schedule(recordFiring, &target, c.interval, c.repeat, c.delay, false, "timer");
        // First case traced: frame 0 is ignored; frame 1 adds 3.5, fires three times with dt 1.0
        // and keeps 0.5; frame 2 brings it to 0.75 and frame 3 to 1.0 for the fourth firing. In
        // the last case, frame 1 of 1.5 fires once for the 1.0 delay and once more for the
        // remaining 0.5.
        for (frame = 0; frame < static_cast<int>(c.frames.size()); ++frame) {
            scheduler.update(c.frames[static_cast<size_t>(frame)]);
        }
        EXPECT_EQ(firings, c.firings);
        // A timer with a finite repeat count removes itself after its last firing, so isScheduled
        // turns false.
        EXPECT_EQ(scheduler.isScheduled("timer", &target), c.liveAfter);
    }
}

TEST(Scheduler, SchedulingALiveKeyAgainRestartsThatTimer)
{
    Scheduler scheduler;
    int target = 0;
    std::vector<float> firings;
    auto callback = [&firings](float dt) { firings.push_back(dt); };
    scheduler.schedule(callback, &target, 1.0f, false, "key");
    scheduler.update(0.0f);
    scheduler.update(0.75f);

    // Rescheduling the live key takes the new interval and repeat and restarts the elapsed time:
    // the 0.75 already counted is dropped, and the next pass is ignored again like a first pass.
    scheduler.schedule(callback, &target, 2.0f, 0, 0.0f, false, "key");
    scheduler.update(0.75f);
    scheduler.update(1.5f);
    EXPECT_TRUE(firings.empty());

    scheduler.update(0.5f);
    // It fires once with the new interval of 2.0 as its dt, and with repeat 0 it is then removed.
    EXPECT_EQ(firings, (std::vector<float>{2.0f}));
    EXPECT_FALSE(scheduler.isScheduled("key", &target));
}

TEST(Scheduler, TimerWalkNeitherSkipsNorRepeatsWhenTimersGo)
{
    struct Case
    {
        const char* name;
        std::string removedByB;
        Journal firstPass;
        Journal secondPass;
    };
    const Case cases[] = {
        {"b removes itself", "b", {"a", "b", "b still running", "c"}, {"a", "c"}},
        {"b removes an earlier timer", "a", {"a", "b", "b still running", "c"}, {"b", "b still running", "c"}},
        {"b removes a later timer", "c", {"a", "b", "b still running"}, {"a", "b", "b still running"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Scheduler scheduler;
        int target = 0;
        const std::string note = "b still running";
        scheduler.schedule(record(journal, "a"), &target, 0.0f, false, "a");
        scheduler.schedule(
            [&, note, removed = c.removedByB](float) {
                journal.push_back("b");
                // The walk over this target's timers must go on at the right next timer after this
                // removal.
                scheduler.unschedule(removed, &target);
                // The callback's own state must outlive its removal.
                journal.push_back(note);
            },
            &target, 0.0f, false, "b");
        scheduler.schedule(record(journal, "c"), &target, 0.0f, false, "c");
        scheduler.update(0.0f);

        scheduler.update(0.0f);
        // Removing c before its turn stops it firing in this pass. Removing a, which has already
        // run, leaves b and c to finish the pass.
        EXPECT_EQ(journal, c.firstPass);
        EXPECT_FALSE(scheduler.isScheduled(c.removedByB, &target));

        journal.clear();
        scheduler.update(0.0f);
        EXPECT_EQ(journal, c.secondPass);
    }
}

TEST(Scheduler, TargetWhoseTimersAllWentStartsANewRecordAtTheEnd)
{
    Journal journal;
    Scheduler scheduler;
    int x = 0, y = 0;
    scheduler.schedule(record(journal, "x1"), &x, 0.0f, false, "x1");
    scheduler.schedule(record(journal, "y1"), &y, 0.0f, false, "y1");
    scheduler.schedule(record(journal, "x2"), &x, 0.0f, false, "x2");
    scheduler.update(0.0f);
    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"x1", "x2", "y1"}));

    scheduler.unschedule("x1", &x);
    scheduler.unschedule("x2", &x);
    // With both of x's timers gone, x's record went too, so x3 starts a new record after y's and
    // runs after y1.
    scheduler.schedule(record(journal, "x3"), &x, 0.0f, false, "x3");
    // Warm-up pass for x3, which ignores its first pass.
    scheduler.update(0.0f);
    journal.clear();
    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"y1", "x3"}));
}

TEST_F(SchedulerTargets, UnscheduleAllForTargetFromItsOwnTimer)
{
    Journal journal;
    Scheduler scheduler;
    ScopedUpdateNode node("update", &journal, &scheduler);
    scheduler.scheduleUpdate(node.get(), 0, false);
    scheduler.schedule(
        [&](float) {
            journal.push_back("first");
            // Removes every entry of the node, the update included, while one of its own timers is
            // running.
            scheduler.unscheduleAllForTarget(node.get());
            journal.push_back("first still running");
        },
        node.get(), 0.0f, false, "first");
    scheduler.schedule(record(journal, "second"), node.get(), 0.0f, false, "second");
    scheduler.update(0.0f);
    journal.clear();

    scheduler.update(0.0f);
    // The update ran before the timers, the running callback finishes, and the later timer named
    // second never runs.
    EXPECT_EQ(journal, (Journal{"update", "first", "first still running"}));
    EXPECT_FALSE(scheduler.isScheduled("second", node.get()));

    // The target can be scheduled again afterwards.
    journal.clear();
    scheduler.schedule(record(journal, "again"), node.get(), 0.0f, false, "again");
    scheduler.update(0.0f);
    scheduler.update(0.0f);
    // Only the new timer runs, because the node's update was removed along with its timers.
    EXPECT_EQ(journal, (Journal{"again"}));
}

TEST(Scheduler, UnscheduleAllWithMinPriorityKeepsLowerUpdates)
{
    struct Case
    {
        const char* name;
        int minPriority;
        Journal remaining;
    };
    const Case cases[] = {
        {"system priority removes everything", Scheduler::PRIORITY_SYSTEM, {}},
        {"from -3", -3, {"system"}},
        {"from 0", 0, {"system", "-3"}},
        {"from 5", 5, {"system", "-3", "0", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Journal journal;
        Scheduler scheduler;
        int system = 0, timedNegative = 0, negative = 0, zero = 0, positive = 0, high = 0;
        scheduler.schedulePerFrame(record(journal, "system"), &system, Scheduler::PRIORITY_SYSTEM, false);
        // A target with timers loses its update too, whatever its priority.
        scheduler.schedulePerFrame(record(journal, "-5 with timer"), &timedNegative, -5, false);
        scheduler.schedule(record(journal, "timer"), &timedNegative, 0.0f, false, "t");
        scheduler.schedulePerFrame(record(journal, "-3"), &negative, -3, false);
        scheduler.schedulePerFrame(record(journal, "0"), &zero, 0, false);
        scheduler.schedulePerFrame(record(journal, "3"), &positive, 3, false);
        scheduler.schedulePerFrame(record(journal, "7"), &high, 7, false);
        // In this table a minimum of PRIORITY_SYSTEM stands for unscheduleAll.
        if (c.minPriority == Scheduler::PRIORITY_SYSTEM) {
            scheduler.unscheduleAll();
        } else {
            scheduler.unscheduleAllWithMinPriority(c.minPriority);
        }

        scheduler.update(0.0f);
        scheduler.update(0.0f);
        // Two passes, so each surviving update appears twice in order. A surviving timer would
        // appear in the second pass, and none does.
        Journal expected;
        for (const auto& name : c.remaining) {
            expected.push_back(name);
        }
        for (const auto& name : c.remaining) {
            expected.push_back(name);
        }
        EXPECT_EQ(journal, expected);
    }
}

TEST_F(SchedulerTargets, MemberFunctionTimersCallTheirTarget)
{
    Journal journal;
    Scheduler scheduler;
    ScopedUpdateNode node("node", &journal, &scheduler);
    // The cast gives the member function the ScheduleSelector type, and the scheduler uses that
    // value as the timer's key.
    const auto tick = static_cast<ScheduleSelector>(&UpdateNode::tick);
    // Interval 0.5 with repeat 1: the 0.0 pass is ignored, the next two 0.5 passes fire once each,
    // and the timer then removes itself, so the fourth pass does nothing.
    scheduler.schedule(tick, node.get(), 0.5f, 1, 0.0f, false);
    EXPECT_TRUE(scheduler.isScheduled(tick, node.get()));
    for (float dt : {0.0f, 0.5f, 0.5f, 0.5f}) {
        scheduler.update(dt);
    }
    EXPECT_EQ(journal, (Journal{"node.tick", "node.tick"}));
    // The member function received the interval's 0.5 as its step.
    EXPECT_EQ(node->lastStep(), 0.5f);
    EXPECT_FALSE(scheduler.isScheduled(tick, node.get()));

    journal.clear();
    scheduler.schedule(tick, node.get(), 0.0f, false);
    scheduler.update(0.0f);
    // Removing it after the ignored first pass means it never fires.
    scheduler.unschedule(tick, node.get());
    scheduler.update(0.0f);
    EXPECT_TRUE(journal.empty());
}

TEST(Scheduler, PostedFunctionsRunAtTheEndOfThePassInPostingOrder)
{
    Journal journal;
    Scheduler scheduler;
    scheduler.performFunctionInMainThread([&] {
        journal.push_back("first");
        // Posted from inside a posted function, so it waits for the next pass instead of running
        // in this one.
        scheduler.performFunctionInMainThread([&journal] { journal.push_back("posted while running"); });
    });
    scheduler.performFunctionInMainThread([&journal] { journal.push_back("second"); });
    EXPECT_TRUE(journal.empty());

    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"first", "second"}));

    scheduler.update(0.0f);
    EXPECT_EQ(journal, (Journal{"first", "second", "posted while running"}));

    scheduler.performFunctionInMainThread([&journal] { journal.push_back("removed"); });
    // Clears the queue before the pass, so the function posted just before never runs.
    scheduler.removeAllFunctionsToBePerformedInMainThread();
    scheduler.update(0.0f);
    EXPECT_EQ(journal.size(), 3u);
}

TEST(Scheduler, RefusesEntriesItCouldNeitherRunNorRemove)
{
    Scheduler scheduler;
    int target = 0;
    // Each of these calls lacks a callback, a target or a key, and each is ignored: nothing is
    // scheduled or paused, and the pass calls nothing.
    scheduler.schedulePerFrame(nullptr, &target, 0, false);
    scheduler.schedulePerFrame([](float) {}, nullptr, 0, false);
    scheduler.schedule([](float) {}, &target, 0.0f, false, "");
    scheduler.schedule([](float) {}, nullptr, 0.0f, false, "key");
    scheduler.performFunctionInMainThread(nullptr);

    EXPECT_FALSE(scheduler.isScheduled("", &target));
    EXPECT_FALSE(scheduler.isTargetPaused(&target));
    EXPECT_TRUE(scheduler.pauseAllTargets().empty());
    scheduler.update(0.0f);
}

TEST(Scheduler, ScriptEntriesSendTheirTimerToTheScriptEngine)
{
    Journal journal;
    auto* scriptEngine = new testsupport::FakeScriptEngine(1, &journal);
    engine::ScriptEngineManager::getInstance()->setScriptEngine(scriptEngine);
    {
        Scheduler scheduler;
        const int id = scheduler.scheduleScriptFunc(7, 0.0f, false);
        EXPECT_NE(id, 0);
        // Draining the autorelease pool shows that the script entry lives on in the scheduler.
        engine::PoolManager::getInstance()->getCurrentPool()->clear();

        scheduler.update(0.0f);
        scheduler.update(0.25f);
        // Only the 0.25 pass sends anything, because the first pass is ignored as for other
        // timers; the engine gets the elapsed time and a null node.
        ASSERT_EQ(scriptEngine->scheduleData.size(), 1u);
        EXPECT_EQ(static_cast<int>(scriptEngine->events[0].type), 3);
        EXPECT_EQ(scriptEngine->scheduleData[0].handler, 7);
        EXPECT_EQ(scriptEngine->scheduleData[0].elapse, 0.25f);
        EXPECT_EQ(scriptEngine->scheduleData[0].node, nullptr);

        // After this no further data is sent, and the engine is told to forget handler 7.
        scheduler.unscheduleScriptEntry(id);
        scheduler.update(0.25f);
        EXPECT_EQ(scriptEngine->scheduleData.size(), 1u);
        EXPECT_EQ(journal.back(), "removeScriptHandler 7");
    }
    engine::ScriptEngineManager::destroyInstance();
}

TEST(Scheduler, MainSchedulerRegistrationEndsWithTheScheduler)
{
    {
        Scheduler scheduler;
        engine::setMainScheduler(&scheduler);
        EXPECT_EQ(engine::getMainScheduler(), &scheduler);
    }
    // Destroying the scheduler clears its registration as main scheduler, so no dangling pointer
    // is left.
    EXPECT_EQ(engine::getMainScheduler(), nullptr);
}
