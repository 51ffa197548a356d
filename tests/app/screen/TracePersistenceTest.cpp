/*
 * Checks how stored traces fade and leave. persistenceDecrement gives the step by which each life
 * drops per call. fadeTraces first lines up the lives with the vertex lists through alignLives,
 * then ages them and removes a run-out frame together with everything older, along with its vertex
 * list and mark. In roll mode the completed sweeps fade under the trigger-in-roll rules, and the
 * running sweep's intensity rises or falls. Every list's mark must stay attached to its list from
 * conversion to removal.
 */
#include "app/screen/TracePersistence.h"

#include "app/screen/MathChannel.h"
#include "app/screen/ScreenTestState.h"
#include "app/screen/TraceGeometry.h"

#include <gtest/gtest.h>

#include <set>

using namespace screen_test;

namespace {

// One frame at 60 frames per second, the step most fades below use.
constexpr float kFrame = 1.0f / 60.0f;

// n stored frames of one buffer, frame i filled with the value i, each with its vertex list.
template <typename T> void storeFrames(TraceBuffer<T>& trace, int n, bool roll = false)
{
    // Frame i holds four samples of value i and a two-vertex list at height i, so after a removal
    // the first frame's value shows which frames went. Lives are left alone; each test sets its
    // own.
    for (int i = 0; i < n; ++i) {
        // With roll set, the frames go to the completed-sweep lists instead of the normal-mode
        // ones.
        auto& frames = roll ? trace.displayFrames : trace.frames;
        auto& vertices = roll ? trace.displayVertices : trace.frameVertices;
        frames.push_back(std::vector<T>(4, static_cast<T>(i)));
        vertices.push_back({0.0f, static_cast<float>(i), 1.0f, static_cast<float>(i)});
    }
}

} // namespace

TEST(TracePersistence, DecrementIsTheFrameTimeOverThePersistenceTime)
{
    struct Case
    {
        const char* name;
        float persistence;
        uint8_t packetsPerFrame;
        float dt;
        float decrement;
    };
    // The expected values show a divisor floor taken from packetsPerFrame times the third
    // argument: 1 packet of 0.1 s gives 0.10001 s and 6 packets give 0.60001 s. That floor
    // replaces a persistence of 0 or 0.5 s, while exactly 0.6 s is kept as it is.
    const Case cases[] = {
        {"2 s at 60 frames per second", 2.0f, 1, kFrame, kFrame / 2.0f},
        {"no persistence, second generation", 0.0f, 1, kFrame, kFrame / 0.10001f},
        {"no persistence, first generation", 0.0f, 6, kFrame, kFrame / 0.60001f},
        {"shorter than a first-generation frame", 0.5f, 6, kFrame, kFrame / 0.60001f},
        {"exactly one frame of packets", 0.6f, 6, 0.1f, 0.1f / 0.6f},
        {"a zero step", 2.0f, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(persistenceDecrement(c.persistence, c.packetsPerFrame, 0.1f, c.dt), c.decrement);
    }
}

TEST(TracePersistence, OlderTracesFadeAndGoOneFrameAfterTheirLifeRunsOut)
{
    auto state = makeState();
    state->common.persistenceTime = 2.0f;
    storeFrames(state->traceA, 3);
    state->traceA.lives = {0.01f, 0.5f, 1.0f};
    fadeTraces(*state, 0.05f);
    // d = 0.05 / 2 = 0.025; the newest stays at 1.
    ASSERT_EQ(state->traceA.lives.size(), 3u);
    // 0.01 - 0.025 = -0.015: the life is below zero, yet its frame is still stored after this
    // call.
    EXPECT_FLOAT_EQ(state->traceA.lives[0], -0.015f);
    EXPECT_FLOAT_EQ(state->traceA.lives[1], 0.475f);
    EXPECT_EQ(state->traceA.lives[2], 1.0f);
    EXPECT_EQ(state->traceA.frames.size(), 3u);

    // The next frame removes the one that ran out, and with it everything older.
    fadeTraces(*state, 0.05f);
    ASSERT_EQ(state->traceA.lives.size(), 2u);
    // 0.475 - 0.025 = 0.45.
    EXPECT_FLOAT_EQ(state->traceA.lives[0], 0.45f);
    ASSERT_EQ(state->traceA.frames.size(), 2u);
    // Frame 0 is gone, so the frame holding 1 is now first, and its vertex list moved with it.
    EXPECT_EQ(state->traceA.frames[0][0], 1.0f);
    EXPECT_EQ(state->traceA.frameVertices[0][1], 1.0f);

    // A run-out life behind a live one takes the live one with it.
    state->traceA.lives = {0.5f, 0.0f};
    // This adds a third frame, of value 0, whose life 1 is pushed next. The 0 life was already
    // spent before the call, so it goes in this same call, taking the older 0.5 with it.
    storeFrames(state->traceA, 1);
    state->traceA.lives.push_back(1.0f);
    fadeTraces(*state, 0.05f);
    EXPECT_EQ(state->traceA.frames.size(), 1u);
    EXPECT_EQ(state->traceA.frameVertices.size(), 1u);
    EXPECT_EQ(state->traceA.lives, (std::vector<float>{1.0f}));
}

TEST(TracePersistence, OlderTraceDisappearsAboutOnePersistenceTimeAfterANewerOne)
{
    auto state = makeState();
    state->common.persistenceTime = 2.0f;
    storeFrames(state->traceB, 2);
    state->traceB.lives = {1.0f, 1.0f};
    int frames = 0;
    // Fades until one frame is removed, with a cap of 1000 calls so a fade that never removes
    // cannot hang the test. 2 s / (1/60 s) = 120 calls.
    while (state->traceB.frames.size() == 2 && frames < 1000) {
        fadeTraces(*state, kFrame);
        ++frames;
    }
    // 120 frames bring the life to 0 (within rounding), the next one or two remove it.
    EXPECT_GE(frames, 120);
    EXPECT_LE(frames, 122);
    // The newer frame's life stays at 1 the whole time.
    EXPECT_EQ(state->traceB.lives, (std::vector<float>{1.0f}));
}

TEST(TracePersistence, DigitalTracesWithoutPersistenceGoAtOnce)
{
    auto state = makeState();
    state->common.persistenceTime = 2.0f;
    // With digital persistence off, the older digital life drops straight to 0 in one call instead
    // of by kFrame / 2.
    state->common.digitalPersistence = 0;
    storeFrames(state->traceDigital, 2);
    storeFrames(state->traceA, 2);
    state->traceDigital.lives = {1.0f, 1.0f};
    state->traceA.lives = {1.0f, 1.0f};
    fadeTraces(*state, kFrame);
    EXPECT_EQ(state->traceDigital.lives, (std::vector<float>{0.0f, 1.0f}));
    fadeTraces(*state, kFrame);
    EXPECT_EQ(state->traceDigital.frames.size(), 1u);
    // The frame that stays holds 1, so it is the newer one.
    EXPECT_EQ(state->traceDigital.frames[0][0], 1);
    // The analog traces still fade.
    EXPECT_EQ(state->traceA.frames.size(), 2u);

    state->common.digitalPersistence = 1;
    // One more list but still one life: the fade appends 1 for the new list and ages the older one
    // by kFrame / 2 s.
    storeFrames(state->traceDigital, 1);
    fadeTraces(*state, kFrame);
    ASSERT_EQ(state->traceDigital.lives.size(), 2u);
    EXPECT_FLOAT_EQ(state->traceDigital.lives[0], 1.0f - kFrame / 2.0f);
}

TEST(TracePersistence, LivesFollowTheListsTheyBelongTo)
{
    auto state = makeState();
    storeFrames(state->traceMath, 3);
    state->traceMath.lives = {0.5f};
    // With false, missing lives are padded with 1 up to the three frame lists. With true, the
    // lives follow the empty roll lists and are cut to none.
    alignLives(state->traceMath, false);
    EXPECT_EQ(state->traceMath.lives, (std::vector<float>{0.5f, 1.0f, 1.0f}));
    alignLives(state->traceMath, true);
    EXPECT_TRUE(state->traceMath.lives.empty());

    // The fade makes the lists line up before it ages them.
    state->traceMath.lives = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    fadeTraces(*state, kFrame);
    EXPECT_EQ(state->traceMath.frames.size(), 0u);
    EXPECT_EQ(state->traceMath.frameVertices.size(), 0u);
    EXPECT_TRUE(state->traceMath.lives.empty());
}

TEST(TracePersistence, RollSweepsFadeByTheTriggerInRollRules)
{
    struct Case
    {
        const char* name;
        bool triggerInRoll;
        bool autoTrigger;
        int32_t acquisitionStatus;
        uint8_t displayMode;
        float newestA;
        float olderA;
        float newestDigital;
        float olderDigital;
    };
    // Every buffer starts with the lives 0.5 (older) and 0.9 (newest); d = 0.1 s / 2 s.
    constexpr float d = 0.1f / 2.0f;
    // With d = 0.05, the newest sweep is held at 1 while triggered or waiting in normal trigger,
    // and fades only when free running or when trigger in roll is off. In the XY view the digital
    // lives are left as they were, except that the newest is still set to 1 when triggered.
    const Case cases[] = {
        {"trigger in roll off", false, true, 0, 0, 0.9f - d, 0.5f - d, 0.9f - d, 0.5f - d},
        {"free running", true, true, 1, 0, 0.9f - d, 0.5f - d, 0.9f - d, 0.5f - d},
        {"free running in the XY view", true, true, 1, 1, 0.9f - d, 0.5f - d, 0.9f, 0.5f},
        {"triggered", true, true, 0, 0, 1.0f, 0.5f - d, 1.0f, 0.5f - d},
        {"normal trigger waiting", true, false, 1, 0, 1.0f, 0.5f - d, 1.0f, 0.5f - d},
        {"triggered in the XY view", true, true, 0, 1, 1.0f, 0.5f - d, 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState(true);
        state->common.persistenceTime = 2.0f;
        state->common.triggerInRoll = c.triggerInRoll ? 1 : 0;
        state->common.triggerAuto = c.autoTrigger ? 1 : 0;
        state->common.displayMode = c.displayMode;
        state->acquisitionStatus = c.acquisitionStatus;
        storeFrames(state->traceA, 2, true);
        storeFrames(state->traceDigital, 2, true);
        state->traceA.lives = {0.5f, 0.9f};
        state->traceDigital.lives = {0.5f, 0.9f};
        fadeTraces(*state, 0.1f);
        ASSERT_EQ(state->traceA.lives.size(), 2u);
        ASSERT_EQ(state->traceDigital.lives.size(), 2u);
        EXPECT_FLOAT_EQ(state->traceA.lives[1], c.newestA);
        EXPECT_FLOAT_EQ(state->traceA.lives[0], c.olderA);
        EXPECT_FLOAT_EQ(state->traceDigital.lives[1], c.newestDigital);
        EXPECT_FLOAT_EQ(state->traceDigital.lives[0], c.olderDigital);
        // Completed sweeps leave the frames of normal mode alone.
        EXPECT_TRUE(state->traceA.frames.empty());
    }
}

TEST(TracePersistence, RunningSweepOpacity)
{
    struct Case
    {
        const char* name;
        bool triggerInRoll;
        bool autoTrigger;
        bool completedSweep;
        float before;
        float analog;
        float digital;
    };
    constexpr float dt = 0.05f;
    constexpr float g = dt / 0.2f;
    constexpr float d = dt / 2.0f;
    // With g = 0.25 and d = 0.025: when trigger in roll is off, the analog sweep fades in by g up
    // to 1 and the digital one goes straight to 1. With trigger in roll on, the sweep fades by d
    // once a completed sweep exists, or always under normal trigger, and it is clamped at 0.
    const Case cases[] = {
        {"trigger in roll off fades in", false, true, true, 0.5f, 0.5f + g, 1.0f},
        {"trigger in roll off holds full opacity", false, true, false, 0.9f, 1.0f, 1.0f},
        {"auto without a completed sweep", true, true, false, 0.2f, 1.0f, 1.0f},
        {"a completed sweep fades the running one", true, true, true, 0.5f, 0.5f - d, 0.5f - d},
        {"normal trigger fades it", true, false, false, 0.5f, 0.5f - d, 0.5f - d},
        {"never below 0", true, false, false, 0.01f, 0.0f, 0.0f},
        {"stays at 0", true, false, false, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState(true);
        state->common.persistenceTime = 2.0f;
        state->common.triggerInRoll = c.triggerInRoll ? 1 : 0;
        state->common.triggerAuto = c.autoTrigger ? 1 : 0;
        // The three analog buffers get the same setup and must end at the same intensity.
        for (TraceBuffer<float>* trace : {&state->traceA, &state->traceB, &state->traceMath}) {
            trace->intensity = c.before;
            if (c.completedSweep) {
                storeFrames(*trace, 1, true);
                trace->lives = {1.0f};
            }
        }
        state->traceDigital.intensity = c.before;
        if (c.completedSweep) {
            storeFrames(state->traceDigital, 1, true);
            state->traceDigital.lives = {1.0f};
        }
        fadeTraces(*state, dt);
        EXPECT_FLOAT_EQ(state->traceA.intensity, c.analog);
        EXPECT_FLOAT_EQ(state->traceB.intensity, c.analog);
        EXPECT_FLOAT_EQ(state->traceMath.intensity, c.analog);
        EXPECT_FLOAT_EQ(state->traceDigital.intensity, c.digital);
    }
}

TEST(TracePersistence, EveryListCarriesAMarkOfItsOwnFromWhereItIsMadeToWhereItGoes)
{
    // The screen knows a list it has seen by its mark without reading it, so a list's mark must come with it when it
    // is made, be no other list's ever, and go when it goes; lists put in without marks leave none to trust.
    std::set<uint64_t> given;
    // Each list must have one non-zero mark. Callers compare given's size before and after to show
    // the marks were not handed out before.
    auto expectNew = [&given](const std::vector<uint64_t>& marks, size_t lists) {
        ASSERT_EQ(lists, marks.size());
        for (uint64_t mark : marks) {
            EXPECT_NE(0u, mark);
        }
        given.insert(marks.begin(), marks.end());
    };

    // Frames of A, sweeps of B in roll mode and digital frames, each converted as it comes.
    auto state = makeState();
    state->traceA.frames = {sine(1000, 5.0, 1.0f), sine(1000, 5.0, 1.0f)};
    state->traceA.dirty = 1;
    updateAnalogTraces(*state, kWidth);
    expectNew(state->traceA.frameMarks, 2);
    state->traceA.frames.push_back(sine(1000, 5.0, 1.0f));
    state->traceA.dirty = 1;
    updateAnalogTraces(*state, kWidth);
    ASSERT_EQ(3u, state->traceA.frameMarks.size());
    EXPECT_EQ(2u, given.count(state->traceA.frameMarks[0]) + given.count(state->traceA.frameMarks[1]))
        << "lists already made keep their marks";
    EXPECT_EQ(0u, given.count(state->traceA.frameMarks[2])) << "the same samples again make another list";
    given.insert(state->traceA.frameMarks[2]);
    // While every list has its mark, marksOf(false) points at the frame marks themselves.
    EXPECT_EQ(state->traceA.frameMarks.data(), state->traceA.marksOf(false));

    state->traceDigital.frames = {{1, 2, 3}, {4, 5, 6}};
    state->traceDigital.dirty = 1;
    updateDigitalTraces(*state, kWidth);
    const size_t before = given.size();
    expectNew(state->traceDigital.frameMarks, 2);
    EXPECT_EQ(before + 2, given.size());

    // The math trace is made anew from A and B each time: a new mark each time.
    state->mathChannel.enabled = 1;
    state->mathChannel.sourceA = 0;
    state->mathChannel.useScalar = 1;
    // Each pass sets the flag and rebuilds the math trace, and each pass must give a mark not seen
    // before.
    for (int update = 0; update < 2; ++update) {
        state->traceMath.dirty = 1;
        updateMathTrace(*state, kWidth);
        const size_t known = given.size();
        expectNew(state->traceMath.frameMarks, 1);
        EXPECT_EQ(known + 1, given.size());
    }

    auto roll = makeState(true);
    roll->traceB.displayFrames = {constant(600, 1.0f), constant(600, 1.0f)};
    roll->traceB.dirty = 1;
    updateAnalogTraces(*roll, kWidth);
    const size_t rollBefore = given.size();
    expectNew(roll->traceB.displayMarks, 2);
    EXPECT_EQ(rollBefore + 2, given.size());
    EXPECT_EQ(roll->traceB.displayMarks.data(), roll->traceB.marksOf(true));
    // In roll mode the completed sweeps carry the marks, and marksOf(false) gives null.
    EXPECT_EQ(nullptr, roll->traceB.marksOf(false));

    // The oldest list goes with its mark; the others keep theirs.
    const std::vector<uint64_t> marks = state->traceA.frameMarks;
    state->common.persistenceTime = 2.0f;
    state->traceA.lives = {0.0f, 0.5f, 1.0f};
    // The 0 life goes in this call, so exactly the first mark is dropped and the others keep their
    // order.
    fadeTraces(*state, kFrame);
    EXPECT_EQ(std::vector<uint64_t>(marks.begin() + 1, marks.end()), state->traceA.frameMarks);
    EXPECT_EQ(state->traceA.frameMarks.data(), state->traceA.marksOf(false));
    const std::vector<uint64_t> sweeps = roll->traceB.displayMarks;
    roll->traceB.lives = {0.0f, 1.0f};
    fadeTraces(*roll, kFrame);
    EXPECT_EQ(std::vector<uint64_t>(sweeps.begin() + 1, sweeps.end()), roll->traceB.displayMarks);

    // A list put in by hand leaves the marks unfollowed until the buffer is cleared.
    state->traceA.frameVertices.push_back({0.0f, 1.0f, 1.0f, 1.0f});
    // A list with no mark makes the counts differ, so marksOf gives null.
    EXPECT_EQ(nullptr, state->traceA.marksOf(false));
    state->traceA.clear();
    EXPECT_TRUE(state->traceA.frameMarks.empty());
    state->traceA.frames = {sine(1000, 5.0, 1.0f)};
    updateAnalogTraces(*state, kWidth);
    // Clearing empties the marks, and the next update makes lists and marks together again, so
    // marksOf answers once more.
    EXPECT_NE(nullptr, state->traceA.marksOf(false));
}
