/*
 * Tests the affine transform helpers, whose six members a, b, c, d, tx and ty map a point as x' =
 * a·x + c·y + tx and y' = b·x + d·y + ty. Single cases with worked numbers check making, applying
 * to points, sizes and rects, and the 4×4 matrix forms. Loops over the shared kTransforms check
 * the builders, concatenation and inversion against applying the steps one after another. Member
 * comparisons are exact, while point and rect comparisons allow 1e-5 for rounding in the
 * trigonometry.
 */
#include "engine/util/AffineTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace engine;

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

// Uses exact float equality, so it fits only results built without rounding, such as plain
// multiplications of small integers.
void expectTransform(AffineTransform t, AffineTransform expected)
{
    EXPECT_EQ(t.a, expected.a);
    EXPECT_EQ(t.b, expected.b);
    EXPECT_EQ(t.c, expected.c);
    EXPECT_EQ(t.d, expected.d);
    EXPECT_EQ(t.tx, expected.tx);
    EXPECT_EQ(t.ty, expected.ty);
}

void expectNear(Vec2 p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-5f);
    EXPECT_NEAR(p.y, y, 1e-5f);
}

void expectRectNear(const Rect& r, float x, float y, float width, float height)
{
    EXPECT_NEAR(r.origin.x, x, 1e-5f);
    EXPECT_NEAR(r.origin.y, y, 1e-5f);
    EXPECT_NEAR(r.size.width, width, 1e-5f);
    EXPECT_NEAR(r.size.height, height, 1e-5f);
}

// A few transforms with every member in play.
const AffineTransform kTransforms[] = {
    {1, 0, 0, 1, 0, 0},
    {2, 0.5f, -1, 3, 4, -5},
    {0.6f, -0.8f, 0.8f, 0.6f, -7, 2.5f},
    {-1.5f, 2, 0.25f, -0.75f, 10, 20},
};

} // namespace

TEST(AffineTransform, MakeStoresMembersInOrder)
{
    expectTransform(AffineTransformMake(1, 2, 3, 4, 5, 6), {1, 2, 3, 4, 5, 6});
    expectTransform(AffineTransformMakeIdentity(), {1, 0, 0, 1, 0, 0});
    expectTransform(AffineTransform::IDENTITY, {1, 0, 0, 1, 0, 0});
}

TEST(AffineTransform, AppliesToPointsAndSizes)
{
    struct Case
    {
        const char* name;
        AffineTransform t;
        Vec2 point;
        Vec2 expectedPoint;
        Vec2 expectedSize;
    };
    // General case traced: x' = 2·1 − 1·2 + 4 = 4 and y' = 0.5·1 + 3·2 − 5 = 1.5. A size takes the
    // same linear part without tx and ty, giving (0, 6.5).
    const Case cases[] = {
        {"identity", {1, 0, 0, 1, 0, 0}, Vec2(3, -4), Vec2(3, -4), Vec2(3, -4)},
        {"general", {2, 0.5f, -1, 3, 4, -5}, Vec2(1, 2), Vec2(4, 1.5f), Vec2(0, 6.5f)},
        {"translation only", {1, 0, 0, 1, 10, 20}, Vec2(1, 2), Vec2(11, 22), Vec2(1, 2)},
        // In float, 2^24 + 1 rounds back to 2^24 and the translation would be lost the same way.
        {"evaluated in double",
         {1, 0, 1, 1, 1, 0},
         Vec2(16777216.0f, 1.0f),
         Vec2(16777218.0f, 1.0f),
         Vec2(16777216.0f, 1.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec2 p = PointApplyAffineTransform(c.point, c.t);
        EXPECT_EQ(p.x, c.expectedPoint.x);
        EXPECT_EQ(p.y, c.expectedPoint.y);
        const Size s = SizeApplyAffineTransform(Size(c.point.x, c.point.y), c.t);
        EXPECT_EQ(s.width, c.expectedSize.x);
        EXPECT_EQ(s.height, c.expectedSize.y);
    }
}

TEST(AffineTransform, RectMapsToBoundsOfCorners)
{
    struct Case
    {
        const char* name;
        AffineTransform t;
        Rect rect;
        Rect expected;
    };
    // The result is the bounding box of the four mapped corners. For the mirror, x in [1, 3] maps
    // to −2x + 1 in [−5, −1] and y in [1, 2] maps to 3y + 1 in [4, 7].
    const Case cases[] = {
        {"quarter turn", AffineTransformRotate(AffineTransform::IDENTITY, kHalfPi), Rect(0, 0, 2, 1),
         Rect(-1, 0, 1, 2)},
        {"mirror and move", {-2, 0, 0, 3, 1, 1}, Rect(1, 1, 2, 1), Rect(-5, 4, 4, 3)},
        {"shear", {1, 0, 1, 1, 0, 0}, Rect(0, 0, 2, 2), Rect(0, 0, 4, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect r = RectApplyAffineTransform(c.rect, c.t);
        expectRectNear(r, c.expected.origin.x, c.expected.origin.y, c.expected.size.width, c.expected.size.height);
    }
}

TEST(AffineTransform, MatrixMapsPointsAsPositionsWithoutDivision)
{
    // Row-major: the z column (7) meets z = 0, and the bottom row would only matter with a division by w.
    const Mat4 m(2, 0, 7, 3,  //
                 0, -1, 7, 4, //
                 0, 0, 1, 5,  //
                 0.5f, 0, 0, 9);
    // The point (1, 2, 0, 1) gives x = 2·1 + 3 = 5 and y = −2 + 4 = 2. In the rect, y in [2, 3]
    // maps to [1, 2], so the box is flipped back to a positive height.
    expectNear(PointApplyTransform(Vec2(1, 2), m), 5, 2);
    expectRectNear(RectApplyTransform(Rect(1, 2, 2, 1), m), 5, 1, 4, 1);

    Mat4 rotation;
    Mat4::createRotationZ(kHalfPi, &rotation);
    expectRectNear(RectApplyTransform(Rect(0, 0, 2, 1), rotation), -1, 0, 1, 2);
}

// Each builder puts its own step before the given transform, so the point is translated, scaled or
// turned first and then mapped by t.
TEST(AffineTransform, BuildersApplyTheirStepFirst)
{
    const Vec2 p(1.5f, -2.0f);
    for (const AffineTransform& t : kTransforms) {
        const float s = std::sin(0.7f);
        const float k = std::cos(0.7f);
        const Vec2 turned(p.x * k - p.y * s, p.x * s + p.y * k);
        SCOPED_TRACE(t.a);
        const Vec2 translated = PointApplyAffineTransform(p, AffineTransformTranslate(t, 3, -4));
        const Vec2 expectedTranslated = PointApplyAffineTransform(p + Vec2(3, -4), t);
        expectNear(translated, expectedTranslated.x, expectedTranslated.y);
        const Vec2 scaled = PointApplyAffineTransform(p, AffineTransformScale(t, 2, -0.5f));
        const Vec2 expectedScaled = PointApplyAffineTransform(Vec2(p.x * 2, p.y * -0.5f), t);
        expectNear(scaled, expectedScaled.x, expectedScaled.y);
        const Vec2 rotated = PointApplyAffineTransform(p, AffineTransformRotate(t, 0.7f));
        const Vec2 expectedRotated = PointApplyAffineTransform(turned, t);
        expectNear(rotated, expectedRotated.x, expectedRotated.y);
    }
    // The translation passes through t's linear part: tx = 1 + 2·5 = 11 and ty = 1 + 3·6 = 19.
    // Scaling multiplies the (a, b) column by 2 and (c, d) by 10, leaving tx and ty alone.
    expectTransform(AffineTransformTranslate({2, 0, 0, 3, 1, 1}, 5, 6), {2, 0, 0, 3, 11, 19});
    expectTransform(AffineTransformScale({1, 2, 3, 4, 5, 6}, 2, 10), {2, 4, 30, 40, 5, 6});
}

TEST(AffineTransform, ConcatAppliesFirstThenSecond)
{
    const AffineTransform shift = AffineTransformTranslate(AffineTransform::IDENTITY, 5, 0);
    const AffineTransform turn = AffineTransformRotate(AffineTransform::IDENTITY, kHalfPi);
    // With shift first, (1, 0) goes to (6, 0) and a quarter turn makes it (0, 6). With the turn
    // first, it goes to (0, 1) and then to (5, 1).
    expectNear(PointApplyAffineTransform(Vec2(1, 0), AffineTransformConcat(shift, turn)), 0, 6);
    expectNear(PointApplyAffineTransform(Vec2(1, 0), AffineTransformConcat(turn, shift)), 5, 1);

    const Vec2 p(-0.5f, 2.0f);
    for (const AffineTransform& t1 : kTransforms) {
        for (const AffineTransform& t2 : kTransforms) {
            const Vec2 stepwise = PointApplyAffineTransform(PointApplyAffineTransform(p, t1), t2);
            expectNear(PointApplyAffineTransform(p, AffineTransformConcat(t1, t2)), stepwise.x, stepwise.y);
        }
    }
}

TEST(AffineTransform, TransformConcatAppliesSecondMatrixFirst)
{
    Mat4 shift;
    Mat4::createTranslation(5, 0, 0, &shift);
    Mat4 twice;
    Mat4::createScale(2, 2, 2, &twice);
    // Scaling first gives (2, 2), and the shift then makes it (7, 2). The other order shifts to
    // (6, 1) and then doubles it to (12, 2).
    expectNear(PointApplyTransform(Vec2(1, 1), TransformConcat(shift, twice)), 7, 2);
    expectNear(PointApplyTransform(Vec2(1, 1), TransformConcat(twice, shift)), 12, 2);
}

TEST(AffineTransform, EqualityIsExactOnEveryMember)
{
    const AffineTransform base{1, 2, 3, 4, 5, 6};
    struct Case
    {
        const char* name;
        AffineTransform other;
        bool expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The 1.0000001f and 6.0000005f values round to the next float above 1 and above 6, so even a
    // one-step difference must count as unequal. NaN never compares equal.
    const Case cases[] = {
        {"same", {1, 2, 3, 4, 5, 6}, true},         {"a", {1.0000001f, 2, 3, 4, 5, 6}, false},
        {"b", {1, 2.5f, 3, 4, 5, 6}, false},        {"c", {1, 2, 0, 4, 5, 6}, false},
        {"d", {1, 2, 3, -4, 5, 6}, false},          {"tx", {1, 2, 3, 4, 5.5f, 6}, false},
        {"ty", {1, 2, 3, 4, 5, 6.0000005f}, false}, {"NaN", {1, 2, 3, 4, 5, nan}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AffineTransformEqualToTransform(base, c.other), c.expected);
        EXPECT_EQ(AffineTransformEqualToTransform(c.other, base), c.expected);
    }
    // Members are compared as floats and not by bit pattern, so −0 and +0 count as equal.
    EXPECT_TRUE(AffineTransformEqualToTransform({0, 0, 0, 0, 0, 0}, {-0.0f, 0, 0, 0, 0, -0.0f}));
}

TEST(AffineTransform, InvertUndoesTheTransform)
{
    // The inverse of a diagonal transform halves and quarters, and the translation comes back as
    // −(6·0.5) = −3 and −(8·0.25) = −2.
    expectTransform(AffineTransformInvert({2, 0, 0, 4, 6, 8}), {0.5f, -0.0f, -0.0f, 0.25f, -3, -2});

    const Vec2 p(3.0f, -1.25f);
    for (const AffineTransform& t : kTransforms) {
        SCOPED_TRACE(t.a);
        const Vec2 back = PointApplyAffineTransform(PointApplyAffineTransform(p, t), AffineTransformInvert(t));
        expectNear(back, p.x, p.y);
    }

    // A singular transform is not checked for: its inverse is not finite.
    const AffineTransform singular = AffineTransformInvert({1, 2, 2, 4, 0, 0});
    // Here the determinant is 1·4 − 2·2 = 0, and dividing by it leaves a non-finite member.
    EXPECT_FALSE(std::isfinite(singular.a));
}

TEST(AffineTransform, ConvertsToAndFromColumnMajorMatrix)
{
    float m[16];
    CGAffineToGL({1, 2, 3, 4, 5, 6}, m);
    // Column-major order puts a and b in column 0, c and d in column 1, and tx and ty in column 3.
    // The z column and the bottom row are left as in the identity.
    const float expected[16] = {1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], expected[i]) << "element " << i;
    }

    // Only elements 0, 1, 4, 5, 12 and 13 are read.
    float other[16];
    for (int i = 0; i < 16; ++i) {
        other[i] = 100.0f + static_cast<float>(i);
    }
    AffineTransform t{};
    GLToCGAffine(other, &t);
    expectTransform(t, {100, 101, 104, 105, 112, 113});

    // Any transform must survive a round trip through the 16-float array unchanged, member for
    // member.
    for (const AffineTransform& original : kTransforms) {
        SCOPED_TRACE(original.a);
        CGAffineToGL(original, m);
        AffineTransform back{};
        GLToCGAffine(m, &back);
        expectTransform(back, original);
    }
}
