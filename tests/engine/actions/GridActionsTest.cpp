/*
 * Tests the grid actions against a NodeGrid fixture that covers a 300 × 300 rectangle. Starting an
 * effect installs a TiledGrid3D of the effect's size, ReuseGrid lets the next effect begin from
 * the tiles the previous one left, and StopGrid switches the grid off. Targets that are not grid
 * nodes are refused with a log line. Most tests call startWithTarget, then update with a progress
 * between 0 and 1, and read tile (0, row) back through the fixture's helpers; the last test runs a
 * Sequence through the director's main loop instead.
 */
#include "engine/actions/GridActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/TiledGridEffects.h"
#include "engine/actions/TimeActions.h"
#include "engine/scene/ProtectedNode.h"

#include "ActionProbe.h"
#include "GridStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using engine::NodeGrid;
using engine::Quad3;
using engine::Rect;
using engine::Size;
using engine::TiledGrid3D;
using engine::Vec2;
using ::testing::ElementsAre;

namespace {

// Gives every test a fresh NodeGrid over Rect(0, 0, 300, 300) on top of the grid stage's director.
// The node has no grid until an action starts on it, which is why the first StopGrid below sees
// nullptr.
class GridActions : public gridtest::GridStage
{
protected:
    void SetUp() override
    {
        GridStage::SetUp();
        gridNode = NodeGrid::create(Rect(0, 0, 300, 300));
        // The fixture holds its own reference for the whole test and gives it back in TearDown
        // before the stage itself is torn down.
        gridNode->retain();
    }
    void TearDown() override
    {
        gridNode->release();
        GridStage::TearDown();
    }

    // The x of tile (0, j)'s bottom-left corner, as drawn and as the effect's starting point.
    float drawnX(int row) const { return tiled()->getTile(Vec2(0, row)).bl.x; }
    float originalX(int row) const { return tiled()->getOriginalTile(Vec2(0, row)).bl.x; }
    // Yields nullptr when the node has no grid or a grid of another type. drawnX and originalX
    // dereference it without a check, so they need a tiled effect to have started.
    TiledGrid3D* tiled() const { return dynamic_cast<TiledGrid3D*>(gridNode->getGrid()); }

    NodeGrid* gridNode = nullptr;
};

TEST_F(GridActions, StartInstallsAnActiveGridOfTheActionsSizeOverTheNodesRectangle)
{
    // SplitRows(1, 3) is a one-second effect over 3 rows, so its grid is 1 column by 3 rows and
    // each row is 300 / 3 = 100 high, the step checked below.
    engine::SplitRows* split = engine::SplitRows::create(1, 3);
    split->startWithTarget(gridNode);
    TiledGrid3D* grid = tiled();
    ASSERT_NE(nullptr, grid);
    EXPECT_TRUE(grid->isActive());
    EXPECT_TRUE(grid->getGridSize().equals(Size(1, 3)));
    EXPECT_TRUE(grid->getGridRect().equals(Rect(0, 0, 300, 300)));
    EXPECT_FLOAT_EQ(100.0f, grid->getStep().y);

    // A second effect with nothing to reuse switches the first grid off and installs its own.
    grid->retain();
    // The extra retain above keeps the first grid alive after the fade replaces it on the node, so
    // isActive can still be asked of it; the release at the end balances it.
    engine::FadeOutTRTiles::create(1, Size(3, 3))->startWithTarget(gridNode);
    EXPECT_FALSE(grid->isActive());
    ASSERT_NE(grid, gridNode->getGrid());
    EXPECT_TRUE(gridNode->getGrid()->isActive());
    EXPECT_TRUE(gridNode->getGrid()->getGridSize().equals(Size(3, 3)));
    grid->release();
}

TEST_F(GridActions, ReuseGridLetsTheNextEffectGoOnFromTheCurrentTiles)
{
    engine::SplitRows* first = engine::SplitRows::create(1, 3);
    first->startWithTarget(gridNode);
    // At progress 0.5, row 0 has moved from x = 0 to x = -480.
    first->update(0.5f);
    TiledGrid3D* grid = tiled();
    EXPECT_FLOAT_EQ(-480.0f, drawnX(0));

    // ReuseGrid(1) only sets the count on the current grid. The next start spends that count
    // instead of making a new grid.
    engine::ReuseGrid::create(1)->startWithTarget(gridNode);
    EXPECT_EQ(1, grid->getReuseGrid());
    engine::SplitRows* second = engine::SplitRows::create(1, 3);
    second->startWithTarget(gridNode);
    EXPECT_EQ(grid, tiled()) << "kept";
    EXPECT_EQ(0, grid->getReuseGrid()) << "the start used it up";
    // The second effect starts from the first effect's drawn tiles, so its original x is -480
    // rather than 0, and half progress adds another -480 to reach -960.
    EXPECT_FLOAT_EQ(-480.0f, originalX(0));
    second->update(0.5f);
    EXPECT_FLOAT_EQ(-960.0f, drawnX(0));

    // Reuse asked of a switched-off grid, or of one of another size, installs and reuses nothing.
    engine::StopGrid::create()->startWithTarget(gridNode);
    EXPECT_FALSE(grid->isActive());
    engine::ReuseGrid::create(2)->startWithTarget(gridNode);
    EXPECT_EQ(0, grid->getReuseGrid());
    grid->setReuseGrid(1);
    // The count is forced back to 1 by hand. Starting on the switched-off grid still leaves that
    // grid in place and inactive, with the count unspent and the original x still at -480.
    engine::SplitRows::create(1, 3)->startWithTarget(gridNode);
    EXPECT_EQ(grid, tiled());
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(1, grid->getReuseGrid());
    EXPECT_FLOAT_EQ(-480.0f, originalX(0));
}

TEST_F(GridActions, StopGridSwitchesOnlyAnActiveGridOff)
{
    // The node has no grid yet, so this StopGrid has nothing to switch off.
    engine::StopGrid::create()->startWithTarget(gridNode);
    EXPECT_EQ(nullptr, gridNode->getGrid()) << "no grid: nothing happens";

    engine::TurnOffTiles::create(1, Size(2, 2))->startWithTarget(gridNode);
    engine::StopGrid* stop = engine::StopGrid::create();
    stop->startWithTarget(gridNode);
    EXPECT_FALSE(gridNode->getGrid()->isActive());
    // A clone behaves like the original on an already inactive grid, and reverse yields another
    // StopGrid.
    stop->clone()->startWithTarget(gridNode);
    EXPECT_FALSE(gridNode->getGrid()->isActive());
    EXPECT_NE(nullptr, dynamic_cast<engine::StopGrid*>(stop->reverse()));
}

TEST_F(GridActions, TargetsThatAreNotGridNodesAreRefusedWithALogLine)
{
    engine::Node* plain = engine::Node::create();
    struct Case
    {
        const char* name;
        engine::FiniteTimeAction* action;
        const char* logged;
    };
    // Each expected message starts with the name of the class whose startWithTarget refused the
    // plain Node.
    const Case cases[] = {
        {"effect", engine::ShuffleTiles::create(1, Size(2, 2), 1), "GridAction::startWithTarget: the target is not"},
        {"stop", engine::StopGrid::create(), "StopGrid::startWithTarget: the target is not"},
        {"reuse", engine::ReuseGrid::create(1), "ReuseGrid::startWithTarget: the target is not"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        c.action->startWithTarget(plain);
        // The steps run the action on after its refused start; the case then checks only that the
        // refusal was logged.
        c.action->step(0.0f);
        c.action->step(0.5f);
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find(c.logged));
    }
}

TEST_F(GridActions, EffectsOfTheOtherKindOrSizeLeaveAReusedGridAlone)
{
    engine::SplitRows* split = engine::SplitRows::create(1, 3);
    split->startWithTarget(gridNode);
    // The split runs to its end, and ReuseGrid then keeps that 1 × 3 grid for the next effect.
    split->update(1.0f);
    engine::ReuseGrid::create(1)->startWithTarget(gridNode);

    ::testing::internal::CaptureStdout();
    // A 3 × 3 fade on the kept 1 × 3 grid reaches tiles that are not there.
    engine::FadeOutTRTiles* fade = engine::FadeOutTRTiles::create(1, Size(3, 3));
    fade->startWithTarget(gridNode);
    fade->update(1.0f);
    // A second update at the same progress would log again if the out-of-range tile were reported
    // on every update; the rfind check below expects a single line.
    fade->update(1.0f);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, log.find("lies outside the 1 x 3 grid"));
    EXPECT_EQ(log.find("lies outside"), log.rfind("lies outside")) << "logged once";
    // The mismatched fade neither replaces the kept grid nor switches it off.
    EXPECT_TRUE(tiled()->isActive());
}

TEST_F(GridActions, ReverseRunsACloneBackwards)
{
    engine::SplitRows* split = engine::SplitRows::create(2, 3);
    // reverse wraps a clone in ReverseTime with the split's 2-second duration. Progress 0
    // therefore shows the split's end and progress 1 its start, so row 0 goes from -960 back to 0.
    auto* reverse = dynamic_cast<engine::ReverseTime*>(split->reverse());
    ASSERT_NE(nullptr, reverse);
    EXPECT_FLOAT_EQ(2.0f, reverse->getDuration());
    reverse->startWithTarget(gridNode);
    reverse->update(0.0f);
    EXPECT_FLOAT_EQ(-960.0f, drawnX(0));
    reverse->update(1.0f);
    EXPECT_FLOAT_EQ(0.0f, drawnX(0));
}

TEST_F(GridActions, AmplitudeWrappersRunTheirInnerActionWithTheSameProgress)
{
    actiontest::Calls calls;
    using Make = engine::ActionInterval* (*)(engine::ActionInterval*, float);
    struct Case
    {
        const char* name;
        Make make;
    };
    // Each case builds one wrapper with a 3-second duration around a fresh probe; the probe
    // records its start and update calls into calls by name.
    const Case cases[] = {
        {"accel-deccel", [](engine::ActionInterval* a, float d) -> engine::ActionInterval* {
             return engine::AccelDeccelAmplitude::create(a, d);
         }},
        {"accel", [](engine::ActionInterval* a, float d) -> engine::ActionInterval* {
             return engine::AccelAmplitude::create(a, d);
         }},
        {"deccel", [](engine::ActionInterval* a, float d) -> engine::ActionInterval* {
             return engine::DeccelAmplitude::create(a, d);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        engine::ActionInterval* wrapper = c.make(actiontest::ProbeInterval::create(1, "inner", &calls), 3.0f);
        ASSERT_NE(nullptr, wrapper);
        wrapper->startWithTarget(gridNode);
        // The wrapper starts the inner action once and hands it the same 0.25 it was given.
        wrapper->update(0.25f);
        EXPECT_THAT(calls, ElementsAre("inner.start", "inner.update(0.25)"));

        engine::ActionInterval* copy = wrapper->clone();
        ASSERT_NE(nullptr, copy);
        EXPECT_FLOAT_EQ(3.0f, copy->getDuration());
        calls.clear();
        copy->startWithTarget(gridNode);
        EXPECT_THAT(calls, ElementsAre("inner'.start")) << "the copy runs a clone of the inner action";
        ::testing::internal::CaptureStdout();
        // A null inner action makes each factory return nullptr and log "no inner action".
        EXPECT_EQ(nullptr, c.make(nullptr, 1.0f));
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("no inner action"));
    }
}

TEST_F(GridActions, ASequenceOfEffectsThroughTheActionManagerLeavesTheLastTiles)
{
    runScene("scene");
    director->getRunningScene()->addChild(gridNode);
    // Two 0.1-second column splits with a ReuseGrid between them, so the second split starts from
    // where the first left the columns.
    gridNode->runAction(engine::Sequence::create(engine::SplitCols::create(0.1f, 2), engine::ReuseGrid::create(1),
                                                 engine::SplitCols::create(0.1f, 2), nullptr));
    // 20 frames of 0.02 seconds give 0.4 seconds, more than the 0.2 seconds the sequence needs.
    for (int frame = 0; frame < 20; ++frame) {
        director->mainLoop(0.02f);
    }
    TiledGrid3D* grid = tiled();
    ASSERT_NE(nullptr, grid);
    EXPECT_TRUE(grid->isActive()) << "the grid stays on when the effects end";
    // Column 0 ends 1280 down and column 1 ends 1280 up. The two runs move the columns in opposite
    // directions, 640 each per run, and the reused grid adds the second run to the first.
    EXPECT_FLOAT_EQ(-1280.0f, grid->getTile(Vec2(0, 0)).bl.y);
    EXPECT_FLOAT_EQ(1280.0f, grid->getTile(Vec2(1, 0)).bl.y);
}

} // namespace
