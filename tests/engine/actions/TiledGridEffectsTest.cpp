/*
 * Checks the tiled 3D grid effects by starting each on a fresh NodeGrid over (0, 0, 400, 300),
 * bringing it to a time with update and comparing tiles with their original quads. run creates and
 * retains the grid node, tests release it before making the next, and TearDown releases whatever
 * is still held. sameQuad, shrunk and moved build and compare expected quads, and describe puts
 * the quads into failure messages. Effects with randomness are judged by bounds, distinct cells
 * and repeatability under the same seed. Bad sizes or ranges are checked to return nullptr with a
 * "refused" log line.
 */
#include "engine/actions/TiledGridEffects.h"
#include "engine/scene/ProtectedNode.h"

#include "GridStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using engine::NodeGrid;
using engine::Quad3;
using engine::Rect;
using engine::Size;
using engine::TiledGrid3D;
using engine::TiledGrid3DAction;
using engine::Vec2;

namespace {

// A 4 × 3 grid of 100-point tiles over (0, 0, 400, 300) unless the effect has its own size.
class TiledEffects : public gridtest::GridStage
{
protected:
    // Starts the effect on a fresh grid node and brings it to t.
    TiledGrid3D* run(TiledGrid3DAction* effect, float t)
    {
        // Retained here and released by the test or by TearDown. Tests that set gridNode to
        // nullptr after releasing keep TearDown from releasing it again.
        gridNode = NodeGrid::create(Rect(0, 0, 400, 300));
        gridNode->retain();
        effect->startWithTarget(gridNode);
        effect->update(t);
        // Gives nullptr if the node's grid is no TiledGrid3D, hence the ASSERT_NE in callers.
        return dynamic_cast<TiledGrid3D*>(gridNode->getGrid());
    }

    void TearDown() override
    {
        if (gridNode != nullptr) {
            gridNode->release();
        }
        GridStage::TearDown();
    }

    // Grid node of the current case, or nullptr once released and cleared.
    NodeGrid* gridNode = nullptr;
};

bool sameQuad(const Quad3& a, const Quad3& b)
{
    // All three coordinates of all four corners must match within 1e-3. A switched-off tile reads
    // as the all-zero Quad3{}.
    const engine::Vec3 as[4] = {a.bl, a.br, a.tl, a.tr};
    const engine::Vec3 bs[4] = {b.bl, b.br, b.tl, b.tr};
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(as[i].x - bs[i].x) > 1e-3f || std::fabs(as[i].y - bs[i].y) > 1e-3f ||
            std::fabs(as[i].z - bs[i].z) > 1e-3f) {
            return false;
        }
    }
    return true;
}

std::string describe(const Quad3& q)
{
    char text[160];
    // Prints x and y of each corner only, so z differences do not show in messages.
    std::snprintf(text, sizeof text, "bl(%g,%g) br(%g,%g) tl(%g,%g) tr(%g,%g)", double(q.bl.x), double(q.bl.y),
                  double(q.br.x), double(q.br.y), double(q.tl.x), double(q.tl.y), double(q.tr.x), double(q.tr.y));
    return text;
}

// The original quad scaled about its centre to fx of its width and fy of its height.
Quad3 shrunk(const Quad3& q, float fx, float fy)
{
    // Each side moves in by half the lost size. A 100-point tile at fx = 0.5 gives dx = 25, so it
    // spans 25 to 75 about the same centre.
    const float dx = (q.br.x - q.bl.x) * 0.5f * (1.0f - fx);
    const float dy = (q.tl.y - q.bl.y) * 0.5f * (1.0f - fy);
    Quad3 r = q;
    r.bl.x += dx;
    r.bl.y += dy;
    r.br.x -= dx;
    r.br.y += dy;
    r.tl.x += dx;
    r.tl.y -= dy;
    r.tr.x -= dx;
    r.tr.y -= dy;
    return r;
}

Quad3 moved(const Quad3& q, float dx, float dy)
{
    Quad3 r = q;
    // Every corner shifts by the same amount, so the result is the tile displaced whole.
    for (engine::Vec3* c : {&r.bl, &r.br, &r.tl, &r.tr}) {
        c->x += dx;
        c->y += dy;
    }
    return r;
}

TEST_F(TiledEffects, FadeSweepsTurnTilesOffShrinkThemOrLeaveThemWhole)
{
    using Make = std::function<TiledGrid3DAction*()>;
    const Make tr = [] { return engine::FadeOutTRTiles::create(1, Size(4, 3)); };
    const Make bl = [] { return engine::FadeOutBLTiles::create(1, Size(4, 3)); };
    const Make up = [] { return engine::FadeOutUpTiles::create(1, Size(4, 3)); };
    const Make down = [] { return engine::FadeOutDownTiles::create(1, Size(4, 3)); };
    const float off = 0.0f;
    const float whole = 1.0f;
    struct Case
    {
        const char* name;
        Make make;
        float t;
        Vec2 tile;
        float fx, fy; // the tile's width and height as fractions of its own; 0 = switched off
    };
    // Expected scale factor: base over divisor, to the sixth. In the TR cases the base is the
    // tile's column plus row and the divisor is (4 + 3) × t, e.g. 3 / 3.5 for tile (2, 1) at 0.5
    // and 5 / 7 for (3, 2) at 1. The BL cases use (4 + 3) × (1 − t) over column plus row, e.g. 3.5
    // / 5. The Up cases use the row over 3 × t and change only the height.
    const auto p = [](float base, float divisor) { return std::pow(base / divisor, 6.0f); };
    const Case cases[] = {
        {"TR at 0 leaves the first tile", tr, 0.0f, Vec2(0, 0), whole, whole},
        {"TR at 0 leaves the last tile", tr, 0.0f, Vec2(3, 2), whole, whole},
        {"TR at 0.5 switches the first tile off", tr, 0.5f, Vec2(0, 0), off, off},
        {"TR at 0.5 shrinks a middle tile", tr, 0.5f, Vec2(2, 1), p(3, 3.5f), p(3, 3.5f)},
        {"TR at 0.5 leaves the far corner", tr, 0.5f, Vec2(3, 2), whole, whole},
        {"TR at 1 switches the first tile off", tr, 1.0f, Vec2(0, 0), off, off},
        {"TR at 1 still draws the far corner, small", tr, 1.0f, Vec2(3, 2), p(5, 7), p(5, 7)},
        {"BL at 0 leaves the near corner", bl, 0.0f, Vec2(1, 0), whole, whole},
        {"BL at 0.5 shrinks a middle tile", bl, 0.5f, Vec2(3, 2), p(3.5f, 5), p(3.5f, 5)},
        {"BL at 1 never switches the first tile off", bl, 1.0f, Vec2(0, 0), whole, whole},
        {"BL at 1 switches the rest off", bl, 1.0f, Vec2(1, 0), off, off},
        {"Up at 0 leaves the bottom row", up, 0.0f, Vec2(2, 0), whole, whole},
        {"Up at 0.5 switches the bottom row off", up, 0.5f, Vec2(2, 0), off, off},
        {"Up at 0.5 flattens the middle row", up, 0.5f, Vec2(2, 1), whole, p(1, 1.5f)},
        {"Up at 1 flattens the top row", up, 1.0f, Vec2(2, 2), whole, p(2, 3)},
        {"Down at 0 leaves the top row", down, 0.0f, Vec2(1, 2), whole, whole},
        {"Down at 0.5 flattens the top row", down, 0.5f, Vec2(1, 2), whole, p(1.5f, 2)},
        {"Down at 0.5 leaves row 0", down, 0.5f, Vec2(1, 0), whole, whole},
        {"Down at 1 switches the bottom row off", down, 1.0f, Vec2(1, 0), off, off},
        {"Down at 1 switches the top row off", down, 1.0f, Vec2(1, 2), off, off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TiledGrid3D* grid = run(c.make(), c.t);
        ASSERT_NE(nullptr, grid);
        const Quad3 original = grid->getOriginalTile(c.tile);
        // A switched-off case expects the all-zero quad. Every other case expects the original
        // shrunk about its centre.
        const Quad3 expected = c.fx == off ? Quad3{} : shrunk(original, c.fx, c.fy);
        const Quad3 actual = grid->getTile(c.tile);
        EXPECT_TRUE(sameQuad(expected, actual)) << describe(actual) << " expected " << describe(expected);
        // Released and cleared here so the next pass starts a fresh grid and TearDown does not
        // release this one again.
        gridNode->release();
        gridNode = nullptr;
    }
}

TEST_F(TiledEffects, TurnOffTilesSwitchesTilesOffOneByOneInARepeatableOrder)
{
    const auto offTiles = [](TiledGrid3D* grid) {
        std::vector<std::pair<int, int>> off;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) {
                if (sameQuad(Quad3{}, grid->getTile(Vec2(i, j)))) {
                    off.emplace_back(i, j);
                } else {
                    EXPECT_TRUE(sameQuad(grid->getOriginalTile(Vec2(i, j)), grid->getTile(Vec2(i, j))));
                }
            }
        }
        return off;
    };
    struct Case
    {
        float t;
        size_t off;
    };
    // One of the 12 tiles goes off per twelfth of the run: none just under 1/12, six at 0.5 and
    // all twelve at 1. Tiles still on must keep their original quads.
    const Case cases[] = {{0.0f, 0}, {1.0f / 12 - 0.001f, 0}, {0.5f, 6}, {1.0f, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(c.off, offTiles(run(engine::TurnOffTiles::create(1, Size(4, 3)), c.t)).size());
        gridNode->release();
        gridNode = nullptr;
    }

    // Without a seed of its own the effect seeds 0, so every start switches the same tiles off.
    engine::TurnOffTiles* first = engine::TurnOffTiles::create(1, Size(4, 3));
    const auto firstOff = offTiles(run(first, 0.5f));
    gridNode->release();
    // Draws from the shared generator between the runs, so equal results show that starting the
    // effect seeds it again rather than continuing from wherever rand was.
    std::rand();
    const auto againOff = offTiles(run(first->clone(), 0.5f));
    EXPECT_EQ(firstOff, againOff);
}

TEST_F(TiledEffects, ShuffleTilesMovesEveryTileOntoADistinctCellByWholeSteps)
{
    // With seed 5 at t = 0, no tile has moved yet.
    TiledGrid3D* grid = run(engine::ShuffleTiles::create(1, Size(4, 3), 5), 0.0f);
    ASSERT_NE(nullptr, grid);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(sameQuad(grid->getOriginalTile(Vec2(i, j)), grid->getTile(Vec2(i, j))));
        }
    }
    gridNode->release();

    const auto cells = [](TiledGrid3D* g) {
        std::vector<std::pair<float, float>> where;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 3; ++j) {
                const Quad3 tile = g->getTile(Vec2(i, j));
                const Quad3 original = g->getOriginalTile(Vec2(i, j));
                // Whole tiles move, by whole points.
                EXPECT_TRUE(sameQuad(moved(original, tile.bl.x - original.bl.x, tile.bl.y - original.bl.y), tile));
                EXPECT_EQ(std::floor(tile.bl.x), tile.bl.x);
                EXPECT_EQ(std::floor(tile.bl.y), tile.bl.y);
                where.emplace_back(tile.bl.x, tile.bl.y);
            }
        }
        return where;
    };
    engine::ShuffleTiles* shuffle = engine::ShuffleTiles::create(1, Size(4, 3), 5);
    const auto atEnd = cells(run(shuffle, 1.0f));
    std::set<std::pair<float, float>> distinct(atEnd.begin(), atEnd.end());
    // At the end the 12 tiles cover 12 distinct cells, each a multiple of 100 inside the 400 × 300
    // grid.
    EXPECT_EQ(12u, distinct.size());
    for (const auto& cell : distinct) {
        EXPECT_EQ(0.0f, std::fmod(cell.first, 100.0f));
        EXPECT_EQ(0.0f, std::fmod(cell.second, 100.0f));
        EXPECT_TRUE(cell.first >= 0 && cell.first < 400 && cell.second >= 0 && cell.second < 300);
    }
    // Half way every tile has covered half its way, cut to whole points.
    shuffle->update(0.5f);
    const auto halfWay = cells(dynamic_cast<TiledGrid3D*>(gridNode->getGrid()));
    size_t k = 0;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j, ++k) {
            // k follows the same column-then-row order as cells. Half way, the offset from the
            // tile's own cell (100·i, 100·j) is halved and truncated, e.g. a column-1 tile bound
            // for x = 300 is at trunc(200 × 0.5) + 100 = 200.
            EXPECT_FLOAT_EQ(std::trunc((atEnd[k].first - 100.0f * i) * 0.5f) + 100.0f * i, halfWay[k].first);
            EXPECT_FLOAT_EQ(std::trunc((atEnd[k].second - 100.0f * j) * 0.5f) + 100.0f * j, halfWay[k].second);
        }
    }
    gridNode->release();

    // The same seed shuffles the same way.
    std::rand();
    // The clone keeps seed 5 and, after another rand draw, shuffles to the same cells.
    EXPECT_EQ(atEnd, cells(run(shuffle->clone(), 1.0f)));
    gridNode->release();

    // A 1 × 1 grid has no other cell, so the shuffle leaves its tile in place.
    gridNode = NodeGrid::create(Rect(0, 0, 100, 100));
    gridNode->retain();
    engine::ShuffleTiles* single = engine::ShuffleTiles::create(1, Size(1, 1), 3);
    single->startWithTarget(gridNode);
    single->update(1.0f);
    auto* one = dynamic_cast<TiledGrid3D*>(gridNode->getGrid());
    EXPECT_TRUE(sameQuad(one->getOriginalTile(Vec2(0, 0)), one->getTile(Vec2(0, 0)))) << "nowhere else to go";
}

TEST_F(TiledEffects, SplitsSlideAlternateRowsAndColumnsByTheWindowSize)
{
    struct Case
    {
        const char* name;
        bool rows;
        float t;
        int index;
        float dx, dy;
    };
    // Rows slide by the window width 960 times t and columns by the height 640 times t. Even rows
    // go left and odd rows right, even columns down and odd columns up.
    const Case cases[] = {
        {"rows at 0", true, 0.0f, 0, 0, 0},
        {"row 0 at 0.5 moves left", true, 0.5f, 0, -480, 0},
        {"row 1 at 0.5 moves right", true, 0.5f, 1, 480, 0},
        {"row 0 at 1", true, 1.0f, 0, -960, 0},
        {"row 1 at 1", true, 1.0f, 1, 960, 0},
        {"row 2 at 1", true, 1.0f, 2, -960, 0},
        {"columns at 0", false, 0.0f, 1, 0, 0},
        {"column 0 at 0.5 moves down", false, 0.5f, 0, 0, -320},
        {"column 1 at 1 moves up", false, 1.0f, 1, 0, 640},
        {"column 2 at 1 moves down", false, 1.0f, 2, 0, -640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SplitRows(3) makes a 1 × 3 grid of full-width rows, and SplitCols(3) a 3 × 1 grid of
        // full-height columns.
        TiledGrid3D* grid = c.rows ? run(engine::SplitRows::create(1, 3), c.t) : run(engine::SplitCols::create(1, 3), c.t);
        ASSERT_NE(nullptr, grid);
        EXPECT_TRUE(grid->getGridSize().equals(c.rows ? Size(1, 3) : Size(3, 1)));
        const Vec2 tile = c.rows ? Vec2(0, c.index) : Vec2(c.index, 0);
        const Quad3 expected = moved(grid->getOriginalTile(tile), c.dx, c.dy);
        EXPECT_TRUE(sameQuad(expected, grid->getTile(tile))) << describe(grid->getTile(tile));
        gridNode->release();
        gridNode = nullptr;
    }
}

TEST_F(TiledEffects, RandomDisplacementsStayWithinTheRangeAndShatterOnlyOnce)
{
    // With range 5 every checked corner moves at most 5 in x, y and z, since the z flag is set.
    // Only bl and tr are checked.
    TiledGrid3D* grid = run(engine::ShakyTiles3D::create(1, Size(4, 3), 5, true), 0.3f);
    ASSERT_NE(nullptr, grid);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            const Quad3 tile = grid->getTile(Vec2(i, j));
            const Quad3 original = grid->getOriginalTile(Vec2(i, j));
            for (auto [now, was] : {std::pair{tile.bl, original.bl}, std::pair{tile.tr, original.tr}}) {
                EXPECT_LE(std::fabs(now.x - was.x), 5.0f);
                EXPECT_LE(std::fabs(now.y - was.y), 5.0f);
                EXPECT_LE(std::fabs(now.z - was.z), 5.0f);
            }
        }
    }
    gridNode->release();

    engine::ShatteredTiles3D* shatter = engine::ShatteredTiles3D::create(1, Size(4, 3), 20, false);
    grid = run(shatter, 0.1f);
    // The shattered quad of tile (2, 1) is kept to show that later updates and a second start
    // leave it as it is.
    const Quad3 shattered = grid->getTile(Vec2(2, 1));
    EXPECT_FALSE(sameQuad(grid->getOriginalTile(Vec2(2, 1)), shattered));
    EXPECT_EQ(0.0f, shattered.bl.z) << "z stays without the flag";
    // A later time keeps the same displacement: the tiles are shattered once, not on every update.
    shatter->update(0.6f);
    EXPECT_TRUE(sameQuad(shattered, grid->getTile(Vec2(2, 1))));
    shatter->startWithTarget(gridNode);
    shatter->update(0.2f);
    EXPECT_TRUE(sameQuad(shattered, grid->getTile(Vec2(2, 1)))) << "a second start shatters nothing more";
}

TEST_F(TiledEffects, TheLargestRangeDisplacesWithinItself)
{
    // 2^30 − 1 is the largest range accepted. Floats just below 2^30 are 64 apart, so the check is
    // against 2^30 itself.
    constexpr int largest = (1 << 30) - 1;
    struct Case
    {
        const char* name;
        std::function<engine::TiledGrid3DAction*()> make;
    };
    const Case cases[] = {
        {"shaky", [] { return engine::ShakyTiles3D::create(1, Size(2, 2), largest, true); }},
        {"shattered", [] { return engine::ShatteredTiles3D::create(1, Size(2, 2), largest, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::TiledGrid3DAction* effect = c.make();
        ASSERT_NE(nullptr, effect);
        TiledGrid3D* grid = run(effect, 0.5f);
        ASSERT_NE(nullptr, grid);
        const Quad3 tile = grid->getTile(Vec2(1, 1));
        const Quad3 original = grid->getOriginalTile(Vec2(1, 1));
        for (auto [now, was] : {std::pair{tile.bl, original.bl}, std::pair{tile.br, original.br},
                                std::pair{tile.tl, original.tl}, std::pair{tile.tr, original.tr}}) {
            // Within the range, as far as floats this large tell.
            for (float moved : {now.x - was.x, now.y - was.y, now.z - was.z}) {
                EXPECT_LE(std::fabs(moved), float(1 << 30));
            }
        }
        gridNode->release();
        gridNode = nullptr;
    }
}

TEST_F(TiledEffects, RangesAndGridSizesThatCannotWorkAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<engine::Action*()> make;
    };
    // Each case must return nullptr and print a line containing "refused". The cases are range 0,
    // −3 or 2^30 + 1, range 2^30 with the z flag, a split with no rows, a fractional grid size and
    // an empty one.
    const Case cases[] = {
        {"shaky range 0", [] { return engine::ShakyTiles3D::create(1, Size(2, 2), 0, false); }},
        {"shattered range -3", [] { return engine::ShatteredTiles3D::create(1, Size(2, 2), -3, false); }},
        {"shaky range beyond 2^30", [] { return engine::ShakyTiles3D::create(1, Size(2, 2), (1 << 30) + 1, false); }},
        // Twice 2^30 is no 32-bit integer.
        {"shaky range 2^30", [] { return engine::ShakyTiles3D::create(1, Size(2, 2), 1 << 30, true); }},
        {"shattered range 2^30", [] { return engine::ShatteredTiles3D::create(1, Size(2, 2), 1 << 30, true); }},
        {"no rows to split", [] { return engine::SplitRows::create(1, 0); }},
        {"half a column", [] { return engine::TurnOffTiles::create(1, Size(1.5f, 2)); }},
        {"empty fade", [] { return engine::FadeOutUpTiles::create(1, Size(0, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, c.make());
        EXPECT_NE(std::string::npos, ::testing::internal::GetCapturedStdout().find("refused"));
    }
}

TEST_F(TiledEffects, WavesAndJumpsLiftWholeTiles)
{
    TiledGrid3D* grid = run(engine::WavesTiles3D::create(1, Size(4, 3), 2, 10.0f), 0.3f);
    ASSERT_NE(nullptr, grid);
    const float pi = 3.1415927f;
    for (const Vec2 tile : {Vec2(0, 0), Vec2(3, 1)}) {
        const Quad3 q = grid->getTile(tile);
        const Quad3 o = grid->getOriginalTile(tile);
        // Every corner of a tile gets one z from its original bottom-left: sin(t · π · 2 · waves +
        // (x + y) · 0.01) · amplitude, with t 0.3, 2 waves and amplitude 10. Meanwhile x stays as
        // it was.
        const float z = std::sin(0.3f * pi * 2 * 2 + (o.bl.y + o.bl.x) * 0.01f) * 10.0f;
        EXPECT_NEAR(z, q.bl.z, 1e-4);
        EXPECT_NEAR(z, q.tr.z, 1e-4);
        EXPECT_FLOAT_EQ(o.tr.x, q.tr.x);
    }
    gridNode->release();

    // At t = 0.25 of one jump, sin(0.25 · 2π) = 1. Tiles whose column plus row is even sit at +8
    // and the others at −8, on every corner.
    grid = run(engine::JumpTiles3D::create(1, Size(4, 3), 1, 8.0f), 0.25f);
    // A quarter of one jump: even tiles at the top, odd ones at the bottom.
    EXPECT_NEAR(8.0f, grid->getTile(Vec2(0, 0)).tl.z, 1e-4);
    EXPECT_NEAR(8.0f, grid->getTile(Vec2(1, 1)).br.z, 1e-4);
    EXPECT_NEAR(-8.0f, grid->getTile(Vec2(1, 0)).bl.z, 1e-4);
    EXPECT_NEAR(-8.0f, grid->getTile(Vec2(2, 1)).tr.z, 1e-4);
}

} // namespace
