/*
 * Checks engine::Rect, a float origin plus size, through table-driven cases covering construction
 * and assignment, edge accessors, epsilon equality, point, rect and circle hit tests, and the two
 * ways of combining rects. expectRect compares all four fields with exact float equality, so every
 * expected value must come out bit-exact. The cases pin down how negative sizes are treated: the
 * accessors, containsPoint and merge take origin and origin plus size as given, while
 * unionWithRect sorts each pair of edges first.
 */
#include "engine/util/Rect.h"

#include <gtest/gtest.h>

using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

void expectRect(const Rect& r, float x, float y, float width, float height)
{
    EXPECT_EQ(r.origin.x, x);
    EXPECT_EQ(r.origin.y, y);
    EXPECT_EQ(r.size.width, width);
    EXPECT_EQ(r.size.height, height);
}

} // namespace

TEST(Rect, ConstructsOriginThenSize)
{
    expectRect(Rect(), 0, 0, 0, 0);
    expectRect(Rect::ZERO, 0, 0, 0, 0);
    expectRect(Rect(1, 2, 3, 4), 1, 2, 3, 4);
    expectRect(Rect(Vec2(5, 6), Size(7, 8)), 5, 6, 7, 8);

    Rect r(1, 2, 3, 4);
    r.setRect(-1, -2, 10, 20);
    expectRect(r, -1, -2, 10, 20);
    Rect copy;
    copy = r;
    expectRect(copy, -1, -2, 10, 20);
}

TEST(Rect, EdgeAccessors)
{
    // The height is negative and is not normalised: midY is -4 + (-8) / 2 = -8 and maxY is -4 +
    // (-8) = -12, so min and max follow the origin, not the smaller coordinate.
    const Rect r(2, -4, 6, -8);
    EXPECT_EQ(r.getMinX(), 2.0f);
    EXPECT_EQ(r.getMidX(), 5.0f);
    EXPECT_EQ(r.getMaxX(), 8.0f);
    EXPECT_EQ(r.getMinY(), -4.0f);
    EXPECT_EQ(r.getMidY(), -8.0f);
    EXPECT_EQ(r.getMaxY(), -12.0f);
}

TEST(Rect, EqualsWithinStrictEpsilon)
{
    const float epsilon = 1.1920929e-7f;
    struct Case
    {
        const char* name;
        Rect other;
        bool expected;
    };
    // Equality is per component with a strict bound: a difference of half of epsilon passes, and a
    // difference of exactly epsilon on either axis fails.
    const Case cases[] = {
        {"same", Rect(0, 0, 1, 1), true},
        {"x just inside", Rect(epsilon * 0.5f, 0, 1, 1), true},
        {"x exactly epsilon", Rect(epsilon, 0, 1, 1), false},
        {"y exactly epsilon", Rect(0, -epsilon, 1, 1), false},
        {"width differs", Rect(0, 0, 1.5f, 1), false},
        {"height differs", Rect(0, 0, 1, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rect(0, 0, 1, 1).equals(c.other), c.expected);
    }
}

TEST(Rect, ContainsPointsOnEdgesAndCorners)
{
    struct Case
    {
        const char* name;
        Rect rect;
        Vec2 point;
        bool expected;
    };
    // Edges and corners count as inside. A negative width is not reordered: Rect(10, 0, -10, 10)
    // has min x 10 and max x 0, so no point passes, not even one at its own origin, while a
    // zero-size rect still contains its origin.
    const Case cases[] = {
        {"bottom-left corner", Rect(0, 0, 10, 10), Vec2(0, 0), true},
        {"top-right corner", Rect(0, 0, 10, 10), Vec2(10, 10), true},
        {"bottom-right corner", Rect(0, 0, 10, 10), Vec2(10, 0), true},
        {"inside", Rect(0, 0, 10, 10), Vec2(3, 7), true},
        {"just right", Rect(0, 0, 10, 10), Vec2(10.001f, 5), false},
        {"just below", Rect(0, 0, 10, 10), Vec2(5, -0.001f), false},
        {"above", Rect(0, 0, 10, 10), Vec2(5, 11), false},
        {"negative width", Rect(10, 0, -10, 10), Vec2(5, 5), false},
        {"negative width at origin", Rect(10, 0, -10, 10), Vec2(10, 5), false},
        {"empty rect at its origin", Rect(3, 3, 0, 0), Vec2(3, 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rect.containsPoint(c.point), c.expected);
    }
}

TEST(Rect, IntersectsRectsThatTouch)
{
    struct Case
    {
        const char* name;
        Rect other;
        bool expected;
    };
    // Touching along an edge or at a single corner counts as intersecting; a gap of 0.5 on any
    // side does not.
    const Case cases[] = {
        {"corner touch", Rect(10, 10, 5, 5), true}, {"edge touch", Rect(-5, 0, 5, 10), true},
        {"overlap", Rect(5, 5, 10, 10), true},      {"contained", Rect(2, 2, 1, 1), true},
        {"gap right", Rect(10.5f, 0, 5, 5), false}, {"gap left", Rect(-5.5f, 0, 5, 5), false},
        {"gap above", Rect(0, 10.5f, 5, 5), false}, {"gap below", Rect(0, -5.5f, 5, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rect(0, 0, 10, 10).intersectsRect(c.other), c.expected);
        // Swapping the operands must give the same answer.
        EXPECT_EQ(c.other.intersectsRect(Rect(0, 0, 10, 10)), c.expected);
    }
}

TEST(Rect, IntersectsCircleThatReachesEdgeOrCorner)
{
    struct Case
    {
        const char* name;
        Vec2 center;
        float radius;
        bool expected;
    };
    // The corner (10, 10) lies sqrt(8) = 2.828 from (12, 12).
    const Case cases[] = {
        {"short of corner", Vec2(12, 12), 2.8f, false},  {"reaches corner", Vec2(12, 12), 2.83f, true},
        {"touches right edge", Vec2(15, 5), 5.0f, true}, {"short of right edge", Vec2(15, 5), 4.99f, false},
        {"touches top edge", Vec2(5, 13), 3.0f, true},   {"centre inside", Vec2(5, 5), 0.0f, true},
        {"beyond the band", Vec2(-4, 5), 3.9f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reaching an edge exactly counts: centre (15, 5) with radius 5 meets x = 10, while centre
        // (-4, 5) is 4 from the left edge, so radius 3.9 falls short.
        EXPECT_EQ(Rect(0, 0, 10, 10).intersectsCircle(c.center, c.radius), c.expected);
    }
}

TEST(Rect, MergeTakesRightEdgeAsOriginPlusWidth)
{
    struct Case
    {
        const char* name;
        Rect target;
        Rect other;
        Rect expected;
    };
    // For the negative-width case the other rect's right edge is 10 + (-10) = 0, so max x stays
    // max(5, 0) = 5, while its top at 10 widens the height to 10.
    const Case cases[] = {
        {"disjoint", Rect(0, 0, 5, 5), Rect(10, -2, 2, 3), Rect(0, -2, 12, 7)},
        {"contained", Rect(0, 0, 10, 10), Rect(2, 2, 3, 3), Rect(0, 0, 10, 10)},
        {"negative width is not reordered", Rect(0, 0, 5, 5), Rect(10, 0, -10, 10), Rect(0, 0, 5, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rect merged = c.target;
        merged.merge(c.other);
        expectRect(merged, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
}

TEST(Rect, UnionWithRectOrdersEdgesOfNegativeSizes)
{
    struct Case
    {
        const char* name;
        Rect first;
        Rect second;
        Rect expected;
    };
    // Rect(10, 0, -10, 10) spans x 0 to 10, so with x 20 to 25 the union runs 0 to 25; in the
    // second case x spans -2 to 0 and 4 to 5, y spans -3 to 0 and 4 to 5, giving (-2, -3, 7, 8).
    const Case cases[] = {
        {"negative width", Rect(10, 0, -10, 10), Rect(20, 0, 5, 5), Rect(0, 0, 25, 10)},
        {"both negative", Rect(0, 0, -2, -3), Rect(5, 5, -1, -1), Rect(-2, -3, 7, 8)},
        {"disjoint positive", Rect(0, 0, 5, 5), Rect(10, -2, 2, 3), Rect(0, -2, 12, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect u = c.first.unionWithRect(c.second);
        expectRect(u, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
}
