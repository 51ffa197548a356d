/*
 * Exercises the engine's three-component float vector through table-driven GoogleTest cases:
 * arithmetic, normalization, cross product, angle, clamping, color conversion and smoothing toward
 * a target. Each table row runs under SCOPED_TRACE with its name, so a failing row names itself.
 * Several tests run the in-place, static and copying forms of one operation on the same inputs to
 * show that they agree. Exact checks compare storage bits through bits(), while expectVec3Eq
 * allows GoogleTest's four-ULP float tolerance on each component.
 */
#include "engine/util/Vec3.h"

#include <bit>
#include <cstdint>
#include <numbers>

#include <gtest/gtest.h>

using engine::Vec3;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Reinterprets the float's storage as an integer, so comparisons see signed zeros and exact
// rounding that == would hide.
std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

void expectVec3Eq(const Vec3& actual, const Vec3& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

} // namespace

TEST(Vec3, ArithmeticIsComponentWise)
{
    const Vec3 a(1.0f, 2.0f, 3.0f);
    const Vec3 b(4.0f, -2.0f, 0.5f);
    Vec3 dst;

    // The static forms write through the output pointer, and dst is reused across calls, so each
    // call must overwrite all three components.
    Vec3::add(a, b, &dst);
    expectVec3Eq(dst, Vec3(5.0f, 0.0f, 3.5f));
    Vec3::subtract(a, b, &dst);
    expectVec3Eq(dst, Vec3(-3.0f, 4.0f, 2.5f));
    // The two-vector constructor and set(a, b) both give the second vector minus the first: (4-1,
    // -2-2, 0.5-3) = (3, -4, -2.5).
    expectVec3Eq(Vec3(a, b), Vec3(3.0f, -4.0f, -2.5f));
    dst.set(a, b);
    expectVec3Eq(dst, Vec3(3.0f, -4.0f, -2.5f));
    const float array[] = {7.0f, 8.0f, 9.0f};
    expectVec3Eq(Vec3(array), Vec3(7.0f, 8.0f, 9.0f));

    // Exact equality holds because every product and sum here is representable: 1*4 + 2*(-2) +
    // 3*0.5 = 1.5.
    EXPECT_EQ(a.dot(b), 1.5f);
    EXPECT_EQ(Vec3::dot(a, b), 1.5f);
    // (2, 3, 6) squares to 4 + 9 + 36 = 49, a perfect square, so length can be compared exactly;
    // (3, 5, 9) minus a is the same (2, 3, 6), so the distance is 7 too.
    EXPECT_EQ(Vec3(2.0f, 3.0f, 6.0f).length(), 7.0f);
    EXPECT_EQ(Vec3(2.0f, 3.0f, 6.0f).lengthSquared(), 49.0f);
    EXPECT_EQ(a.distance(Vec3(3.0f, 5.0f, 9.0f)), 7.0f);
    EXPECT_EQ(a.distanceSquared(Vec3(3.0f, 5.0f, 9.0f)), 49.0f);

    expectVec3Eq(a + b, Vec3(5.0f, 0.0f, 3.5f));
    expectVec3Eq(a - b, Vec3(-3.0f, 4.0f, 2.5f));
    expectVec3Eq(-a, Vec3(-1.0f, -2.0f, -3.0f));
    expectVec3Eq(a * 2.0f, Vec3(2.0f, 4.0f, 6.0f));
    expectVec3Eq(2.0f * a, Vec3(2.0f, 4.0f, 6.0f));
    expectVec3Eq(b / 2.0f, Vec3(2.0f, -1.0f, 0.25f));
}

TEST(Vec3, NormalizeLeavesTinyAndUnitVectorsUnchanged)
{
    struct Case
    {
        const char* name;
        Vec3 in;
        Vec3 expected;
    };
    // The 1e-30 row relies on float underflow: each square, 1e-60, is below the smallest float, so
    // the squared length is zero and the vector is returned as given.
    const Case cases[] = {
        {"zero stays zero", Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f)},
        {"unit stays bit for bit", Vec3(0.0f, 0.0f, -1.0f), Vec3(0.0f, 0.0f, -1.0f)},
        {"squares underflow to zero", Vec3(1e-30f, 0.0f, 1e-30f), Vec3(1e-30f, 0.0f, 1e-30f)},
        {"3-4-5 triangle", Vec3(0.0f, 3.0f, 4.0f), Vec3(0.0f, 0.6f, 0.8f)},
        {"1-2-2", Vec3(-1.0f, 2.0f, 2.0f), Vec3(-1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // getNormalized is compared bit for bit with normalize, so the copying form must follow
        // the same arithmetic.
        const Vec3 copy = c.in.getNormalized();
        Vec3 v = c.in;
        v.normalize();
        expectVec3Eq(v, c.expected);
        EXPECT_EQ(bits(copy.x), bits(v.x));
        EXPECT_EQ(bits(copy.y), bits(v.y));
        EXPECT_EQ(bits(copy.z), bits(v.z));
        // Rows whose expected value equals the input must come back with identical bits, not
        // merely within tolerance.
        if (c.in.x == c.expected.x && c.in.y == c.expected.y && c.in.z == c.expected.z) {
            EXPECT_EQ(bits(v.x), bits(c.in.x));
            EXPECT_EQ(bits(v.y), bits(c.in.y));
            EXPECT_EQ(bits(v.z), bits(c.in.z));
        }
    }
}

TEST(Vec3, CrossIsRightHandedAndMayWriteIntoAnOperand)
{
    struct Case
    {
        const char* name;
        Vec3 a;
        Vec3 b;
        Vec3 expected;
    };
    // The general row traces as (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    const Case cases[] = {
        {"x cross y is z", Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z},
        {"y cross z is x", Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3::UNIT_X},
        {"z cross x is y", Vec3::UNIT_Z, Vec3::UNIT_X, Vec3::UNIT_Y},
        {"y cross x is minus z", Vec3::UNIT_Y, Vec3::UNIT_X, Vec3(0.0f, 0.0f, -1.0f)},
        {"general", Vec3(1.0f, 2.0f, 3.0f), Vec3(4.0f, 5.0f, 6.0f), Vec3(-3.0f, 6.0f, -3.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 dst;
        Vec3::cross(c.a, c.b, &dst);
        expectVec3Eq(dst, c.expected);

        // Writing the result into the first or the second operand must give the same answer, so
        // cross has to read every input component before it stores any.
        Vec3 first = c.a;
        Vec3::cross(first, c.b, &first);
        expectVec3Eq(first, c.expected);

        Vec3 second = c.b;
        Vec3::cross(c.a, second, &second);
        expectVec3Eq(second, c.expected);

        Vec3 inPlace = c.a;
        inPlace.cross(c.b);
        expectVec3Eq(inPlace, c.expected);
    }
}

TEST(Vec3, AngleIsUnsignedAndZeroVectorsGiveHalfPi)
{
    struct Case
    {
        const char* name;
        Vec3 a;
        Vec3 b;
        float expected;
    };
    // Only direction counts: (0,0,2) against (0,0,-1) gives pi, and (1,0,0) against (1,0,1) has
    // cosine 1/sqrt(2), hence pi/4. Two zero vectors are expected to give pi/2.
    const Case cases[] = {
        {"two zero vectors", Vec3(), Vec3(), kPi / 2.0f},
        {"opposite", Vec3(0.0f, 0.0f, 2.0f), Vec3(0.0f, 0.0f, -1.0f), kPi},
        {"perpendicular", Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f, 0.0f, 1.0f), kPi / 2.0f},
        {"either order", Vec3(0.0f, 0.0f, 1.0f), Vec3(0.0f, 3.0f, 0.0f), kPi / 2.0f},
        {"45 degrees", Vec3(1.0f, 0.0f, 0.0f), Vec3(1.0f, 0.0f, 1.0f), kPi / 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(Vec3::angle(c.a, c.b), c.expected);
    }
}

TEST(Vec3, ClampRaisesToMinimumThenLowersToMaximum)
{
    struct Case
    {
        const char* name;
        Vec3 v;
        Vec3 min;
        Vec3 max;
        Vec3 expected;
    };
    // With crossed bounds the input 5 is first raised to the minimum 10, then lowered to the
    // maximum 0, 1 or 2, so the maximum decides.
    const Case cases[] = {
        {"inside", Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(5.0f, 5.0f, 5.0f), Vec3(1.0f, 2.0f, 3.0f)},
        {"each axis on its own", Vec3(-1.0f, 9.0f, 3.0f), Vec3(0.0f, 0.0f, 0.0f), Vec3(5.0f, 5.0f, 5.0f),
         Vec3(0.0f, 5.0f, 3.0f)},
        {"crossed bounds: maximum wins", Vec3(5.0f, 5.0f, 5.0f), Vec3(10.0f, 10.0f, 10.0f), Vec3(0.0f, 1.0f, 2.0f),
         Vec3(0.0f, 1.0f, 2.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 inPlace = c.v;
        inPlace.clamp(c.min, c.max);
        expectVec3Eq(inPlace, c.expected);

        // dst starts at 99 so that any component the static clamp left unwritten would show.
        Vec3 dst(99.0f, 99.0f, 99.0f);
        Vec3::clamp(c.v, c.min, c.max, &dst);
        expectVec3Eq(dst, c.expected);
    }
}

TEST(Vec3, FromColorSplitsTheRgbBytes)
{
    struct Case
    {
        const char* name;
        unsigned int color;
        Vec3 expected;
    };
    // The low three bytes are red, green and blue from high to low, each divided by 255: 0xFF8001
    // gives 255/255, 128/255 and 1/255, and in 0xAB00FF00 the top byte plays no part.
    const Case cases[] = {
        {"black", 0x000000u, Vec3(0.0f, 0.0f, 0.0f)},
        {"white", 0xFFFFFFu, Vec3(1.0f, 1.0f, 1.0f)},
        {"channels in order", 0xFF8001u, Vec3(1.0f, 128.0f / 255.0f, 1.0f / 255.0f)},
        {"top byte ignored", 0xAB00FF00u, Vec3(0.0f, 1.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectVec3Eq(Vec3::fromColor(c.color), c.expected);
    }
}

TEST(Vec3, SmoothMovesTowardTheTargetOnlyWhenTimePassed)
{
    struct Case
    {
        const char* name;
        float elapsed;
        float response;
        Vec3 expected;
    };
    const Vec3 start(0.0f, 10.0f, -4.0f);
    const Vec3 target(8.0f, 2.0f, 4.0f);
    // The rows match a step of elapsed / (elapsed + response) toward the target: 1/(1+1) reaches
    // (4, 6, 0), 1/(1+3) gives (2, 8, -2), and a zero response gives 0.5/0.5 = 1, the target. Zero
    // or negative elapsed time leaves start as it was.
    const Case cases[] = {
        {"no time", 0.0f, 1.0f, start},
        {"negative time", -1.0f, 1.0f, start},
        {"half way", 1.0f, 1.0f, Vec3(4.0f, 6.0f, 0.0f)},
        {"a quarter", 1.0f, 3.0f, Vec3(2.0f, 8.0f, -2.0f)},
        {"instant response reaches the target", 0.5f, 0.0f, target},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = start;
        v.smooth(target, c.elapsed, c.response);
        expectVec3Eq(v, c.expected);
    }
}
