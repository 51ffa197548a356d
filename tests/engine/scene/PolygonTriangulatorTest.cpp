/*
 * Checks PolygonTriangulator on integer outlines: its orientation and in-circle predicates on
 * exact cases, then full triangulations of small and random simple outlines, each verified by an
 * independent checker of the constrained Delaunay properties. The random outlines come from
 * Clipper unions of grid rectangles, from star-shaped polygons, and from copies of the rectangle
 * outlines with flat midpoints added. Broken outlines — too few points, collinear or repeated
 * points, coordinates out of range, self-touching or crossing shapes — must return a bounded
 * number of triangles with indices into the input, and say whether the outline was simple.
 */
#include "engine/scene/PolygonTriangulator.h"

#include <clipper.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using engine::PolygonTriangulator;
using Point = PolygonTriangulator::Point;
using Outline = std::vector<Point>;

namespace {

// Shoelace sum: twice the signed area, positive for a counter-clockwise outline; the square (0,0),
// (10,0), (10,10), (0,10) gives 200.
int64_t twiceArea(const Outline& outline)
{
    int64_t sum = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point& p = outline[i];
        const Point& q = outline[(i + 1) % outline.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// Twice the signed area of triangle abc, positive when c lies left of the line from a to b; (0,0),
// (4,0), (0,4) gives 16.
int64_t cross(const Point& a, const Point& b, const Point& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// The circle test worked out on its own in doubles, exact for the small coordinates used here.
double circleDeterminant(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const double m[3][3] = {
        {double(a.x - d.x), double(a.y - d.y), double((a.x - d.x) * (a.x - d.x) + (a.y - d.y) * (a.y - d.y))},
        {double(b.x - d.x), double(b.y - d.y), double((b.x - d.x) * (b.x - d.x) + (b.y - d.y) * (b.y - d.y))},
        {double(c.x - d.x), double(c.y - d.y), double((c.x - d.x) * (c.x - d.x) + (c.y - d.y) * (c.y - d.y))},
    };
    // Expands the 3 × 3 determinant by its first row; for a counter-clockwise a, b, c it is
    // positive exactly when d lies strictly inside their circle.
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Checks everything a constrained Delaunay triangulation of a simple outline must satisfy: n − 2 triangles, each
// counter-clockwise, areas adding up to the outline's, each outline edge in exactly one triangle and each other
// edge in exactly two, and no vertex strictly inside the circle of the triangle across an inner edge.
void expectConstrainedDelaunay(const Outline& outline, const PolygonTriangulator::Result& result)
{
    ASSERT_TRUE(result.simple);
    const size_t n = outline.size();
    // A triangulation of an outline with n vertices has exactly n − 2 triangles, three indices
    // each.
    ASSERT_EQ(result.indices.size(), 3 * (n - 2));
    for (uint32_t i : result.indices) {
        ASSERT_LT(i, n);
    }
    int64_t sum = 0;
    // Directed edge -> the triangle's third vertex.
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> opposite;
    for (size_t t = 0; t < result.indices.size(); t += 3) {
        const uint32_t a = result.indices[t];
        const uint32_t b = result.indices[t + 1];
        const uint32_t c = result.indices[t + 2];
        const int64_t area = cross(outline[a], outline[b], outline[c]);
        // A strictly positive area rejects both clockwise and flat triangles.
        ASSERT_GT(area, 0) << "triangle " << t / 3;
        sum += area;
        for (const auto& [from, to, other] : {std::tuple{a, b, c}, std::tuple{b, c, a}, std::tuple{c, a, b}}) {
            // Two triangles that share an edge run along it in opposite directions, so no directed
            // edge may appear twice.
            ASSERT_TRUE(opposite.emplace(std::pair{from, to}, other).second) << "edge used twice the same way";
        }
    }
    const int64_t area = twiceArea(outline);
    // The absolute value lets a clockwise outline pass as well, since the triangles are always
    // counter-clockwise.
    EXPECT_EQ(sum, area > 0 ? area : -area);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = uint32_t((i + 1) % n);
        const bool forward = opposite.count({i, j}) != 0;
        const bool backward = opposite.count({j, i}) != 0;
        // An outline edge must be bordered by a triangle on one side and by nothing on the other.
        EXPECT_TRUE(forward != backward) << "outline edge " << i << " must border exactly one triangle";
        EXPECT_FALSE(forward && backward);
    }
    size_t inner = 0;
    for (const auto& [edge, c] : opposite) {
        const auto twin = opposite.find({edge.second, edge.first});
        if (twin == opposite.end()) {
            continue;
        }
        ++inner;
        // The triangle on one side of the edge is tested against the apex of the triangle on the
        // other side; that apex must not lie strictly inside its circle.
        const double det = circleDeterminant(outline[edge.first], outline[edge.second], outline[c], outline[twin->second]);
        EXPECT_LE(det, 0.0) << "edge " << edge.first << "-" << edge.second << " is not locally Delaunay";
    }
    // Each inner edge is met once from each direction, so the n − 3 diagonals of an n-gon give 2(n
    // − 3) visits.
    EXPECT_EQ(inner, 2 * (n - 3)) << "every triangle but one adds one inner edge";
}

// The outer contour of the union of random rectangles on a grid: an arbitrary simple outline with long straight
// runs, notches and dents.
Outline unionOfRectangles(std::mt19937& random, int count)
{
    // Corners fall on a 0–400 grid and sides on 20–160, all multiples of 10, so the union's
    // vertices stay integer.
    std::uniform_int_distribution<int> corner(0, 40);
    std::uniform_int_distribution<int> side(2, 16);
    ClipperLib::Clipper clipper;
    // A strictly simple result means the contour read back never touches itself.
    clipper.StrictlySimple(true);
    for (int i = 0; i < count; ++i) {
        const ClipperLib::cInt x = corner(random) * 10;
        const ClipperLib::cInt y = corner(random) * 10;
        const ClipperLib::cInt w = side(random) * 10;
        const ClipperLib::cInt h = side(random) * 10;
        clipper.AddPath({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, ClipperLib::ptSubject, true);
    }
    ClipperLib::PolyTree tree;
    clipper.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    const ClipperLib::PolyNode* node = tree.GetFirst();
    // The first contour that is not a hole is taken as the outline; any other separate pieces of
    // the union are left out.
    while (node != nullptr && node->IsHole()) {
        node = node->GetNext();
    }
    Outline outline;
    if (node != nullptr) {
        for (const auto& p : node->Contour) {
            outline.push_back({p.X, p.Y});
        }
    }
    return outline;
}

// A polygon star-shaped around the origin: one point per equal angle step at a random radius.
Outline star(std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> radius(300, 1000);
    Outline outline;
    for (int i = 0; i < count; ++i) {
        // Equal angle steps and a positive radius per point keep the polygon simple whatever radii
        // are drawn.
        const double angle = 2.0 * M_PI * i / count;
        const double r = radius(random);
        outline.push_back({std::llround(r * std::cos(angle)), std::llround(r * std::sin(angle))});
    }
    return outline;
}

// Midpoints put into every other edge, as flat vertices the triangulation must keep.
Outline withMidpoints(const Outline& outline)
{
    Outline result;
    for (size_t i = 0; i < outline.size(); ++i) {
        const Point& p = outline[i];
        const Point& q = outline[(i + 1) % outline.size()];
        result.push_back(p);
        // Only even-numbered edges get a midpoint, and only when it is an integer point; the edge
        // (0,0)–(10,0) gains (5,0), a vertex lying flat on the line.
        if (i % 2 == 0 && (p.x + q.x) % 2 == 0 && (p.y + q.y) % 2 == 0) {
            result.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2});
        }
    }
    return result;
}

TEST(PolygonTriangulator, PredicatesAreExact)
{
    struct Case
    {
        const char* name;
        Point a, b, c, d;
        int64_t orientation;
        int inCircle;
    };
    // The orientation is twice the signed area, and the in-circle result is +1 inside, 0 on the
    // circle and −1 outside.
    const Case cases[] = {
        {"left turn, centre inside", {0, 0}, {4, 0}, {0, 4}, {1, 1}, 16, 1},
        {"right turn", {0, 0}, {0, 4}, {4, 0}, {1, 1}, -16, -1},
        {"collinear", {0, 0}, {2, 2}, {5, 5}, {9, 9}, 0, 0},
        {"square corners share one circle", {0, 0}, {4, 0}, {4, 4}, {0, 4}, 16, 0},
        {"just outside", {0, 0}, {4, 0}, {4, 4}, {-1, 4}, 16, -1},
        {"large coordinates, just inside",
         {-PolygonTriangulator::kMaxCoordinate, -PolygonTriangulator::kMaxCoordinate},
         {PolygonTriangulator::kMaxCoordinate, -PolygonTriangulator::kMaxCoordinate},
         {PolygonTriangulator::kMaxCoordinate, PolygonTriangulator::kMaxCoordinate},
         {-PolygonTriangulator::kMaxCoordinate + 1, PolygonTriangulator::kMaxCoordinate},
         int64_t(4) * PolygonTriangulator::kMaxCoordinate * PolygonTriangulator::kMaxCoordinate,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.orientation, PolygonTriangulator::orientation(c.a, c.b, c.c));
        // The in-circle test is only asked of counter-clockwise triangles.
        if (c.orientation > 0) {
            EXPECT_EQ(c.inCircle, PolygonTriangulator::inCircle(c.a, c.b, c.c, c.d));
        }
    }
}

TEST(PolygonTriangulator, SmallOutlinesOfEveryShape)
{
    struct Case
    {
        const char* name;
        Outline outline;
    };
    // Outlines chosen for ties and flat vertices: points sharing one circle, collinear points on
    // sides, and clockwise order.
    const Case cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}},
        {"square: four points on one circle", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
        {"clockwise square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}},
        {"long thin rectangle, flipped to short diagonals", {{0, 0}, {100, 0}, {100, 3}, {50, 4}, {0, 3}}},
        {"L shape", {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}},
        {"triangle with points on every side", {{0, 0}, {5, 0}, {10, 0}, {15, 0}, {20, 0}, {10, 10}, {5, 5}}},
        {"comb", {{0, 0}, {50, 0}, {50, 30}, {40, 30}, {40, 5}, {30, 5}, {30, 30}, {20, 30}, {20, 5}, {10, 5},
                  {10, 30}, {0, 30}}},
        {"regular octagon, all on one circle", {{3, 0}, {7, 0}, {10, 3}, {10, 7}, {7, 10}, {3, 10}, {0, 7}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectConstrainedDelaunay(c.outline, PolygonTriangulator::triangulate(c.outline));
    }
}

TEST(PolygonTriangulator, RandomSimpleOutlinesGiveConstrainedDelaunayTriangulations)
{
    // A fixed seed makes each round repeatable.
    std::mt19937 random(51);
    std::uniform_int_distribution<int> rectangles(1, 12);
    std::uniform_int_distribution<int> points(3, 120);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const Outline blocks = unionOfRectangles(random, rectangles(random));
        // A union of rectangles has at least four corners.
        ASSERT_GE(blocks.size(), 4u);
        expectConstrainedDelaunay(blocks, PolygonTriangulator::triangulate(blocks));
        const Outline flat = withMidpoints(blocks);
        expectConstrainedDelaunay(flat, PolygonTriangulator::triangulate(flat));
        const Outline starShaped = star(random, points(random));
        expectConstrainedDelaunay(starShaped, PolygonTriangulator::triangulate(starShaped));
        // An ASSERT inside the checker only ends the checker, so the loop stops here after the
        // first round that failed.
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(PolygonTriangulator, BrokenOutlinesEndWithoutAHang)
{
    struct Case
    {
        const char* name;
        Outline outline;
        size_t triangles;
        // 1 or 0: what the result says of the outline; -1: either.
        int simple;
    };
    const Case cases[] = {
        {"two points", {{0, 0}, {10, 0}}, 0, 1},
        {"all on one line", {{0, 0}, {5, 0}, {10, 0}, {3, 0}}, 0, 1},
        {"repeated points only", {{4, 4}, {4, 4}, {4, 4}}, 0, 1},
        {"repeated neighbours are skipped", {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 0}}, 1, 1},
        {"beyond the exact range", {{0, 0}, {PolygonTriangulator::kMaxCoordinate + 1, 0}, {0, 10}}, 0, 0},
        {"bow tie of equal halves: no area", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0, 1},
        {"lopsided bow tie", {{0, 0}, {20, 20}, {20, 0}, {0, 10}}, 2, -1},
        {"two squares touching at a corner",
         {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}, {0, 10}}, 6, 0},
        {"spiral crossing itself", {{0, 0}, {30, 0}, {30, 30}, {10, 30}, {10, 10}, {20, 10}, {20, 40}, {0, 40}}, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PolygonTriangulator::Result result = PolygonTriangulator::triangulate(c.outline);
        if (c.simple >= 0) {
            EXPECT_EQ(c.simple == 1, result.simple);
        }
        // The count is an upper bound for every case and exact only for outlines said to be
        // simple.
        EXPECT_LE(result.indices.size(), 3 * c.triangles);
        if (c.simple == 1) {
            EXPECT_EQ(result.indices.size(), 3 * c.triangles);
        }
        // Every index must point into the outline exactly as it was given.
        for (uint32_t i : result.indices) {
            EXPECT_LT(i, c.outline.size());
        }
    }
}

} // namespace
