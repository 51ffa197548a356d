/*
 * Checks how xyPointLists pairs channel A's vertex lists with channel B's into XY point lists,
 * where A's level gives x and B's level gives y, each scaled about the screen centre. The tests
 * fill a state's traces directly with flat lists, so every level is known. They cover pairing
 * newest with newest, skipping faded or too-short lists, the need for the volts-per-division
 * table, and the roll-mode list of running sweeps.
 */
#include "app/screen/XYView.h"

#include "app/screen/ScreenTestState.h"

#include <gtest/gtest.h>

using namespace screen_test;

namespace {

// A vertex list of n vertices, all at the level `volts`.
std::vector<float> flat(size_t n, float volts)
{
    std::vector<float> vertices;
    for (size_t j = 0; j < n; ++j) {
        // x is only the index: the expected points are built from levels alone, so these x values
        // never show up in them.
        vertices.push_back(static_cast<float>(j));
        vertices.push_back(volts);
    }
    return vertices;
}

} // namespace

TEST(XYView, PairsTheNewestListsOfAAndB)
{
    auto state = makeState();
    // 2 V/div over 8 divisions of 800 × 600 points: 50 points per volt across, 37.5 up.
    state->traceA.frameVertices = {flat(1000, 0.0f), flat(1000, 1.0f), flat(1000, 2.0f)};
    state->traceA.lives = {0.2f, 0.6f, 1.0f};
    state->traceB.frameVertices = {flat(997, -1.0f), flat(997, 4.0f)};
    const std::vector<XYPointList> lists = xyPointLists(*state, 800.0f, 600.0f);
    // Only two pairs, because B holds two lists; A's oldest list has no partner.
    ASSERT_EQ(lists.size(), 2u);
    // A's lists 1 and 2 with B's lists 0 and 1, oldest first, with A's lives.
    EXPECT_EQ(lists[0].alpha, 0.6f);
    // A pair gives as many points as its shorter list has vertices, here 997, with two floats
    // each.
    ASSERT_EQ(lists[0].points.size(), 2 * 997u);
    // 1 V on A lands at 400 + 50 = 450 across, and −1 V on B at 300 − 37.5 = 262.5 up.
    EXPECT_FLOAT_EQ(lists[0].points[0], 1.0f * 50.0f + 400.0f);
    EXPECT_FLOAT_EQ(lists[0].points[1], -1.0f * 37.5f + 300.0f);
    EXPECT_EQ(lists[1].alpha, 1.0f);
    // The pair's last point is at index 996: 2 V gives 500 across and 4 V gives 450 up.
    EXPECT_FLOAT_EQ(lists[1].points[2 * 996], 2.0f * 50.0f + 400.0f);
    EXPECT_FLOAT_EQ(lists[1].points[2 * 996 + 1], 4.0f * 37.5f + 300.0f);
    // B's life list was made as long as its lists.
    EXPECT_EQ(state->traceB.lives, (std::vector<float>{1.0f, 1.0f}));
}

TEST(XYView, SkipsFadedAndShortPairsAndNeedsTheDeviceTables)
{
    auto state = makeState();
    state->traceA.frameVertices = {flat(10, 0.0f), flat(1, 1.0f), flat(10, 2.0f)};
    state->traceA.lives = {0.0f, 1.0f, 1.0f};
    state->traceB.frameVertices = {flat(10, 0.0f), flat(10, 0.0f), flat(10, 0.0f)};
    std::vector<XYPointList> lists = xyPointLists(*state, 800.0f, 600.0f);
    // A's list 0 has life 0 and list 1 has a single vertex, so only list 2 pairs, and its 2 V
    // gives x = 500.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].points[0], 2.0f * 50.0f + 400.0f);

    state->deviceInfo.voltsPerDivisionTable.clear();
    // Without the volts-per-division table there is no scale, so no lists come out at all.
    EXPECT_TRUE(xyPointLists(*state, 800.0f, 600.0f).empty());
}

TEST(XYView, RollModeAddsTheRunningSweepsWhileTheyAreShown)
{
    struct Case
    {
        const char* name;
        bool autoTrigger;
        bool completedB;
        float opacity;
        bool running;
    };
    const Case cases[] = {
        {"auto, B without a completed sweep", true, false, 0.7f, true},
        {"auto, both with completed sweeps", true, true, 0.7f, false},
        {"normal trigger", false, false, 0.7f, false},
        {"faded out", true, false, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = makeState(true);
        state->common.triggerAuto = c.autoTrigger ? 1 : 0;
        state->traceA.displayVertices = {flat(600, 1.0f)};
        state->traceA.lives = {0.5f};
        if (c.completedB) {
            state->traceB.displayVertices = {flat(600, 1.0f)};
        } else {
            // B then has only a list in progress and no completed sweep.
            state->traceB.frameVertices = {flat(600, 1.0f)};
        }
        state->traceA.intensity = c.opacity;
        state->traceA.rollVertices = flat(700, 0.5f);
        state->traceB.rollVertices = flat(650, -0.5f);
        const std::vector<XYPointList> lists = xyPointLists(*state, 800.0f, 600.0f);
        // The completed sweeps pair only when both channels have one.
        const size_t pairs = c.completedB ? 1 : 0;
        // The completed pair, if there is one, comes first, and the list of running sweeps, if
        // any, comes last.
        ASSERT_EQ(lists.size(), pairs + (c.running ? 1 : 0));
        if (pairs == 1) {
            EXPECT_EQ(lists[0].alpha, 0.5f);
        }
        if (c.running) {
            // At most one screen of the running sweeps, with A's running opacity.
            EXPECT_EQ(lists.back().points.size(), 2 * 600u);
            EXPECT_EQ(lists.back().alpha, c.opacity);
            // y comes from B's running level: −0.5 V gives 300 − 18.75 = 281.25.
            EXPECT_FLOAT_EQ(lists.back().points[1], -0.5f * 37.5f + 300.0f);
        }
    }
}
