/*
 * Tests engine::Vec2, a two-component float vector. The tests cover component arithmetic, edge
 * cases of normalisation, unsigned and signed angles, equality with a tolerance, clamping,
 * rotation about a point, and the line and segment queries built on the crossing parameters S and
 * T. Cases are tables run under SCOPED_TRACE. Where a result must be identical rather than merely
 * close, such as an unchanged input or a snapped zero, the tests compare bit patterns through
 * bits().
 */
#include "engine/util/Vec2.h"

#include <bit>
#include <cstdint>
#include <numbers>

#include <gtest/gtest.h>

#include "engine/util/MathConstants.h"

using engine::Vec2;

namespace {

// Expected angles use float pi, so they carry the same precision as the results they are compared
// with.
constexpr float kPi = std::numbers::pi_v<float>;

// Reinterpreting a float as its 32 bits lets a test tell +0 from -0 and demand an unchanged value
// bit for bit, which == on floats cannot do.
std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

} // namespace

TEST(Vec2, ArithmeticIsComponentWise)
{
    const Vec2 a(1.0f, 2.0f);
    const Vec2 b(4.0f, -2.0f);
    Vec2 dst;

    // The static forms write through the output pointer. With a = (1,2) and b = (4,-2), the dot
    // product is 1*4 + 2*(-2) = 0.
    Vec2::add(a, b, &dst);
    EXPECT_EQ(dst.x, 5.0f);
    EXPECT_EQ(dst.y, 0.0f);
    Vec2::subtract(a, b, &dst);
    EXPECT_EQ(dst.x, -3.0f);
    EXPECT_EQ(dst.y, 4.0f);
    EXPECT_EQ(Vec2::dot(a, b), 0.0f);
    EXPECT_EQ(Vec2(3.0f, 4.0f).length(), 5.0f);
    EXPECT_EQ(Vec2(3.0f, 4.0f).lengthSquared(), 25.0f);
    // From (1,2) to (4,6) the differences are 3 and 4, so the distance is 5.
    EXPECT_EQ(a.distance(Vec2(4.0f, 6.0f)), 5.0f);

    const Vec2 sum = a + b;
    const Vec2 diff = a - b;
    const Vec2 neg = -a;
    const Vec2 scaled = a * 3.0f;
    const Vec2 scaledLeft = 3.0f * a;
    const Vec2 quotient = b / 2.0f;
    EXPECT_EQ(sum.x, 5.0f);
    EXPECT_EQ(sum.y, 0.0f);
    EXPECT_EQ(diff.x, -3.0f);
    EXPECT_EQ(diff.y, 4.0f);
    EXPECT_EQ(neg.x, -1.0f);
    EXPECT_EQ(neg.y, -2.0f);
    EXPECT_EQ(scaled.x, 3.0f);
    EXPECT_EQ(scaled.y, 6.0f);
    EXPECT_EQ(scaledLeft.x, 3.0f);
    EXPECT_EQ(scaledLeft.y, 6.0f);
    EXPECT_EQ(quotient.x, 2.0f);
    EXPECT_EQ(quotient.y, -1.0f);

    const float array[] = {7.0f, 8.0f, 9.0f};
    // The array constructor reads only the first two elements; the third shows that it is ignored.
    const Vec2 fromArray(array);
    EXPECT_EQ(fromArray.x, 7.0f);
    EXPECT_EQ(fromArray.y, 8.0f);
}

TEST(Vec2, NormalizeLeavesTinyAndUnitVectorsUnchanged)
{
    struct Case
    {
        const char* name;
        Vec2 in;
        Vec2 expected;
    };
    // Zero and unit vectors come back unchanged, and so does (1e-30, -1e-30): its squared length
    // underflows to zero in float, so it is not scaled. The 3-4-5 rows are divided by length 5.
    const Case cases[] = {
        {"zero stays zero", Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f)},
        {"unit stays bit for bit", Vec2(1.0f, 0.0f), Vec2(1.0f, 0.0f)},
        {"squares underflow to zero", Vec2(1e-30f, -1e-30f), Vec2(1e-30f, -1e-30f)},
        {"3-4-5 triangle", Vec2(3.0f, 4.0f), Vec2(0.6f, 0.8f)},
        {"negative components keep their sign", Vec2(-3.0f, -4.0f), Vec2(-0.6f, -0.8f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 copy = c.in.getNormalized();
        Vec2 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.expected.x);
        EXPECT_FLOAT_EQ(v.y, c.expected.y);
        // getNormalized must give exactly the bits that normalize writes in place.
        EXPECT_EQ(bits(copy.x), bits(v.x));
        EXPECT_EQ(bits(copy.y), bits(v.y));
        // When the expected result equals the input, the output must be the same bits, not just a
        // close value.
        if (c.in.x == c.expected.x && c.in.y == c.expected.y) {
            EXPECT_EQ(bits(v.x), bits(c.in.x));
            EXPECT_EQ(bits(v.y), bits(c.in.y));
        }
    }
}

TEST(Vec2, AngleIsUnsignedAndZeroVectorsGiveHalfPi)
{
    struct Case
    {
        const char* name;
        Vec2 a;
        Vec2 b;
        float expected;
    };
    // Two zero vectors give pi/2 rather than NaN. The angle has no sign, so both quarter turns
    // give pi/2. (2,2) against (0,5) gives pi/4 whatever the lengths.
    const Case cases[] = {
        {"two zero vectors", Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f), kPi / 2.0f},
        {"opposite", Vec2(1.0f, 0.0f), Vec2(-1.0f, 0.0f), kPi},
        {"counter-clockwise quarter", Vec2(1.0f, 0.0f), Vec2(0.0f, 1.0f), kPi / 2.0f},
        {"clockwise quarter is still positive", Vec2(0.0f, 1.0f), Vec2(1.0f, 0.0f), kPi / 2.0f},
        {"lengths do not matter", Vec2(2.0f, 2.0f), Vec2(0.0f, 5.0f), kPi / 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(Vec2::angle(c.a, c.b), c.expected);
    }
    // The bias keeps the result a hair above zero for parallel vectors.
    const float parallel = Vec2::angle(Vec2(1.0f, 0.0f), Vec2(2.0f, 0.0f));
    EXPECT_GT(parallel, 0.0f);
    EXPECT_LT(parallel, 1e-36f);
}

TEST(Vec2, GetAngleIsSignedAndSnapsTinyAnglesToZero)
{
    struct Case
    {
        const char* name;
        Vec2 from;
        Vec2 to;
        float expected;
    };
    // getAngle is signed, and a counter-clockwise turn from `from` to `to` is positive. A y offset
    // of 1e-6 at x = 1 keeps its angle of about 1e-6, while smaller angles are snapped to zero
    // below.
    const Case cases[] = {
        {"counter-clockwise is positive", Vec2(1.0f, 0.0f), Vec2(0.0f, 1.0f), kPi / 2.0f},
        {"clockwise is negative", Vec2(1.0f, 0.0f), Vec2(0.0f, -1.0f), -kPi / 2.0f},
        {"lengths do not matter", Vec2(5.0f, 0.0f), Vec2(0.0f, 0.25f), kPi / 2.0f},
        {"half turn", Vec2(1.0f, 0.0f), Vec2(-1.0f, 0.0f), kPi},
        {"just above the snap stays", Vec2(1.0f, 0.0f), Vec2(1.0f, 1e-6f), 1e-6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.from.getAngle(c.to), c.expected);
    }

    // Offsets of 1e-8 either way, and an exact 0, must all give +0.0 by bit pattern, so a tiny
    // negative angle cannot come back as -0.0.
    const Vec2 snapped[] = {Vec2(1.0f, 1e-8f), Vec2(1.0f, -1e-8f), Vec2(1.0f, 0.0f)};
    for (const auto& to : snapped) {
        SCOPED_TRACE(to.y);
        EXPECT_EQ(bits(Vec2(1.0f, 0.0f).getAngle(to)), bits(0.0f));
    }
}

TEST(Vec2, EqualsNeedsDifferencesStrictlyBelowEpsilon)
{
    struct Case
    {
        const char* name;
        Vec2 a;
        Vec2 b;
        bool expected;
    };
    const float eps = engine::kMathEpsilon;
    // A difference of exactly eps on either axis counts as unequal, so equals compares strictly.
    // Half of eps is equal. Both call orders must agree.
    const Case cases[] = {
        {"identical", Vec2(1.0f, 2.0f), Vec2(1.0f, 2.0f), true},
        {"x off by half epsilon", Vec2(0.0f, 0.0f), Vec2(eps / 2.0f, 0.0f), true},
        {"x off by exactly epsilon", Vec2(0.0f, 0.0f), Vec2(eps, 0.0f), false},
        {"y off by exactly epsilon", Vec2(0.0f, 0.0f), Vec2(0.0f, -eps), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.equals(c.b), c.expected);
        EXPECT_EQ(c.b.equals(c.a), c.expected);
    }
}

TEST(Vec2, FuzzyEqualsIncludesItsBounds)
{
    struct Case
    {
        const char* name;
        Vec2 a;
        Vec2 b;
        float var;
        bool expected;
    };
    // fuzzyEquals counts a difference equal to var as a match: 0.5 off on both axes is equal,
    // while 0.5001 off is not. With var 0 only exact components match, so one float step in y
    // fails.
    const Case cases[] = {
        {"var 0 equal", Vec2(1.0f, 2.0f), Vec2(1.0f, 2.0f), 0.0f, true},
        {"var 0 is exact equality", Vec2(1.0f, 2.0f), Vec2(1.0f, 2.0000002f), 0.0f, false},
        {"exactly var above", Vec2(1.0f, 1.0f), Vec2(1.5f, 1.5f), 0.5f, true},
        {"exactly var below", Vec2(1.0f, 1.0f), Vec2(0.5f, 0.5f), 0.5f, true},
        {"x beyond var", Vec2(1.0f, 1.0f), Vec2(1.5001f, 1.0f), 0.5f, false},
        {"y beyond var", Vec2(1.0f, 1.0f), Vec2(1.0f, 0.4999f), 0.5f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.fuzzyEquals(c.b, c.var), c.expected);
    }
}

TEST(Vec2, ClampRaisesToMinimumThenLowersToMaximum)
{
    struct Case
    {
        const char* name;
        Vec2 v;
        Vec2 min;
        Vec2 max;
        Vec2 expected;
    };
    // Each component is raised to min and then lowered to max, so crossed bounds give the maximum:
    // 5 is raised to 10, then lowered to 0.
    const Case cases[] = {
        {"inside", Vec2(5.0f, 5.0f), Vec2(0.0f, 0.0f), Vec2(10.0f, 10.0f), Vec2(5.0f, 5.0f)},
        {"below", Vec2(-1.0f, -2.0f), Vec2(0.0f, 1.0f), Vec2(10.0f, 10.0f), Vec2(0.0f, 1.0f)},
        {"above", Vec2(11.0f, 12.0f), Vec2(0.0f, 0.0f), Vec2(10.0f, 9.0f), Vec2(10.0f, 9.0f)},
        {"crossed bounds: maximum wins", Vec2(5.0f, 5.0f), Vec2(10.0f, 10.0f), Vec2(0.0f, 0.0f), Vec2(0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 inPlace = c.v;
        inPlace.clamp(c.min, c.max);
        EXPECT_EQ(inPlace.x, c.expected.x);
        EXPECT_EQ(inPlace.y, c.expected.y);

        // dst starts at 99 to show that the static form overwrites both components.
        Vec2 dst(99.0f, 99.0f);
        Vec2::clamp(c.v, c.min, c.max, &dst);
        EXPECT_EQ(dst.x, c.expected.x);
        EXPECT_EQ(dst.y, c.expected.y);
    }
}

TEST(Vec2, RotateTurnsAboutTheCentre)
{
    struct Case
    {
        const char* name;
        Vec2 point;
        Vec2 centre;
        float angle;
        Vec2 expected;
    };
    // Rotating (1,0) a quarter turn about (1,1): the offset (0,-1) turns to (1,0), and adding the
    // centre gives (2,1). Positive angles turn counter-clockwise.
    const Case cases[] = {
        {"quarter turn about the origin", Vec2(1.0f, 0.0f), Vec2(0.0f, 0.0f), kPi / 2.0f, Vec2(0.0f, 1.0f)},
        {"quarter turn about (1, 1)", Vec2(1.0f, 0.0f), Vec2(1.0f, 1.0f), kPi / 2.0f, Vec2(2.0f, 1.0f)},
        {"clockwise about (2, 0)", Vec2(3.0f, 0.0f), Vec2(2.0f, 0.0f), -kPi / 2.0f, Vec2(2.0f, -1.0f)},
        {"half turn about the origin", Vec2(2.0f, 3.0f), Vec2(0.0f, 0.0f), kPi, Vec2(-2.0f, -3.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 rotated = c.point;
        rotated.rotate(c.centre, c.angle);
        // The 1e-6 tolerance absorbs the rounding of sine and cosine at multiples of pi/2.
        EXPECT_NEAR(rotated.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(rotated.y, c.expected.y, 1e-6f);

        const Vec2 copy = c.point.rotateByAngle(c.centre, c.angle);
        EXPECT_NEAR(copy.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(copy.y, c.expected.y, 1e-6f);
    }
}

TEST(Vec2, IsLineIntersectGivesTheCrossingParameters)
{
    struct Case
    {
        const char* name;
        Vec2 a, b, c, d;
        bool expected;
        float s, t;
    };
    // S and T start at this value and must keep it when the test fails.
    constexpr float kUntouched = 42.0f;
    // S is the parameter along AB and T the one along CD, so the crossing is A + S(B - A) = C +
    // T(D - C). For (0,0)-(1,0) against the vertical (3,-1)-(3,1), x = 3 gives S = 3 and T = 0.5.
    // Because the lines are infinite, S and T need not lie in [0, 1]. Degenerate, parallel and
    // collinear inputs return false.
    const Case cases[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        {"lines cross beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
        {"first is a point", {1, 1}, {1, 1}, {0, 2}, {2, 0}, false, kUntouched, kUntouched},
        {"second is a point", {0, 0}, {2, 2}, {3, 3}, {3, 3}, false, kUntouched, kUntouched},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false, kUntouched, kUntouched},
        {"collinear", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false, kUntouched, kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float s = kUntouched;
        float t = kUntouched;
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, &t), c.expected);
        EXPECT_FLOAT_EQ(s, c.s);
        EXPECT_FLOAT_EQ(t, c.t);
        if (c.expected) {
            // Both parameters name the same point.
            EXPECT_FLOAT_EQ(c.a.x + s * (c.b.x - c.a.x), c.c.x + t * (c.d.x - c.c.x));
            EXPECT_FLOAT_EQ(c.a.y + s * (c.b.y - c.a.y), c.c.y + t * (c.d.y - c.c.y));
        }
        // Either output may be left out.
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d), c.expected);
        float only = kUntouched;
        // Passing null for S still fills in T.
        EXPECT_EQ(Vec2::isLineIntersect(c.a, c.b, c.c, c.d, nullptr, &only), c.expected);
        EXPECT_FLOAT_EQ(only, c.t);
    }
}

TEST(Vec2, ParallelAndOverlapTellDistinctLinesFromOneLine)
{
    struct Case
    {
        const char* name;
        Vec2 a, b, c, d;
        bool parallel;
        bool overlap;
    };
    // isLineParallel is true only for distinct parallel lines. Segments on one line report overlap
    // instead, whatever their direction or the gap between them. A point used as a segment is
    // neither.
    const Case cases[] = {
        {"parallel and distinct", {0, 0}, {1, 0}, {0, 1}, {5, 1}, true, false},
        {"same line, disjoint segments", {0, 0}, {1, 1}, {3, 3}, {5, 5}, false, true},
        {"same line, opposite directions", {0, 0}, {2, 0}, {3, 0}, {1, 0}, false, true},
        {"vertical same line", {0, 0}, {0, 2}, {0, 1}, {0, 3}, false, true},
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, false, false},
        {"a point is neither", {1, 0}, {1, 0}, {0, 0}, {2, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vec2::isLineParallel(c.a, c.b, c.c, c.d), c.parallel);
        EXPECT_EQ(Vec2::isLineOverlap(c.a, c.b, c.c, c.d), c.overlap);
    }
}

TEST(Vec2, SegmentIntersectCountsTouchingEndPoints)
{
    struct Case
    {
        const char* name;
        Vec2 a, b, c, d;
        bool expected;
    };
    // Touching counts: a shared end point, or an end point on the other segment's middle, both
    // intersect in either order. Crossings outside either segment are false, and so are collinear
    // overlapping segments.
    const Case cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, true},
        {"end point on the other's middle", {0, 0}, {2, 0}, {1, 0}, {1, 5}, true},
        {"start point on the other's middle", {1, 0}, {1, 5}, {0, 0}, {2, 0}, true},
        {"lines cross beyond the first segment", {0, 0}, {1, 0}, {3, -1}, {3, 1}, false},
        {"lines cross beyond the second segment", {3, -1}, {3, 1}, {0, 0}, {1, 0}, false},
        {"collinear overlapping", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
        {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Vec2::isSegmentIntersect(c.a, c.b, c.c, c.d), c.expected);
    }
}

TEST(Vec2, SegmentOverlapGivesTheCommonStretch)
{
    struct Case
    {
        const char* name;
        Vec2 a, b, c, d;
        bool expected;
        Vec2 start, end;
    };
    // In each true row the common stretch runs from the lower point to the higher one, (1,0) then
    // (2,0), even when both segments run right to left. Segments that only touch give a one-point
    // stretch. Collinear segments with a gap, and parallel lines, give false.
    const Case cases[] = {
        {"partial overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true, {1, 0}, {2, 0}},
        {"other starts first", {1, 0}, {3, 0}, {0, 0}, {2, 0}, true, {1, 0}, {2, 0}},
        {"reversed directions", {2, 0}, {0, 0}, {3, 0}, {1, 0}, true, {1, 0}, {2, 0}},
        {"second inside first", {0, 0}, {3, 0}, {1, 0}, {2, 0}, true, {1, 0}, {2, 0}},
        {"first inside second", {1, 0}, {2, 0}, {0, 0}, {3, 0}, true, {1, 0}, {2, 0}},
        {"touching ends share one point", {0, 0}, {2, 0}, {2, 0}, {3, 0}, true, {2, 0}, {2, 0}},
        {"diagonal", {0, 0}, {2, 2}, {1, 1}, {3, 3}, true, {1, 1}, {2, 2}},
        {"vertical", {0, 0}, {0, 2}, {0, 1}, {0, 3}, true, {0, 1}, {0, 2}},
        {"same line, apart", {0, 0}, {2, 0}, {3, 0}, {4, 0}, false, {-1, -1}, {-1, -1}},
        {"parallel lines", {0, 0}, {2, 0}, {1, 1}, {3, 1}, false, {-1, -1}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec2 start(-1.0f, -1.0f);
        Vec2 end(-1.0f, -1.0f);
        EXPECT_EQ(Vec2::isSegmentOverlap(c.a, c.b, c.c, c.d, &start, &end), c.expected);
        // Calling without the output pointers must give the same answer.
        EXPECT_EQ(Vec2::isSegmentOverlap(c.a, c.b, c.c, c.d), c.expected);
        if (c.expected) {
            EXPECT_EQ(start.x, c.start.x);
            EXPECT_EQ(start.y, c.start.y);
            EXPECT_EQ(end.x, c.end.x);
            EXPECT_EQ(end.y, c.end.y);
        }
    }
}

TEST(Vec2, GetIntersectPointReturnsTheCrossingOrZero)
{
    struct Case
    {
        const char* name;
        Vec2 a, b, c, d;
        Vec2 expected;
    };
    // The crossing of the infinite lines is returned even beyond the segments, as (3,0) shows.
    // Parallel lines and a degenerate segment give (0,0).
    const Case cases[] = {
        {"crossing diagonals", {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}},
        {"lines meet beyond the segments", {0, 0}, {1, 0}, {3, -1}, {3, 1}, {3, 0}},
        {"parallel", {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 0}},
        {"a point", {1, 1}, {1, 1}, {0, 2}, {2, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = Vec2::getIntersectPoint(c.a, c.b, c.c, c.d);
        EXPECT_FLOAT_EQ(p.x, c.expected.x);
        EXPECT_FLOAT_EQ(p.y, c.expected.y);
    }
}
