/*
 * Checks the engine's four-component float vector in the same table-driven style, with exact bit
 * checks added for scaling, negation and normalization. Those operations run on a Vec4 placed at
 * an offset that is not a multiple of 16 inside Misaligned. The neighbouring pad float is checked
 * afterwards, so an operation that touched memory beyond the vector's own four floats would show.
 * The normalization reference is recomputed in the test in a fixed order, so a library result that
 * rounds differently fails the bit comparison.
 */
#include "engine/util/Vec4.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

using engine::Vec4;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

std::uint32_t bits(float f)
{
    return std::bit_cast<std::uint32_t>(f);
}

void expectVec4Eq(const Vec4& actual, const Vec4& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
    EXPECT_FLOAT_EQ(actual.w, expected.w);
}

// Compares storage bits, so -0.0 and 0.0 are told apart, and two NaNs with the same bits match
// where == would not.
void expectVec4Bits(const Vec4& actual, const Vec4& expected)
{
    EXPECT_EQ(bits(actual.x), bits(expected.x));
    EXPECT_EQ(bits(actual.y), bits(expected.y));
    EXPECT_EQ(bits(actual.z), bits(expected.z));
    EXPECT_EQ(bits(actual.w), bits(expected.w));
}

// A Vec4 four bytes past a 16-byte boundary: the whole-record operations must not assume alignment.
struct alignas(16) Misaligned
{
    float pad;
    Vec4 v;
};
// Fails to compile if the layout puts v on a 16-byte boundary, which would make the misalignment
// cases meaningless.
static_assert(offsetof(Misaligned, v) % 16 != 0);

} // namespace

TEST(Vec4, ArithmeticIsComponentWise)
{
    const Vec4 a(1.0f, 2.0f, 3.0f, 4.0f);
    const Vec4 b(4.0f, -2.0f, 0.5f, 1.0f);
    Vec4 dst;

    Vec4::add(a, b, &dst);
    expectVec4Eq(dst, Vec4(5.0f, 0.0f, 3.5f, 5.0f));
    Vec4::subtract(a, b, &dst);
    expectVec4Eq(dst, Vec4(-3.0f, 4.0f, 2.5f, 3.0f));
    Vec4 inPlace = a;
    inPlace.add(b);
    expectVec4Eq(inPlace, Vec4(5.0f, 0.0f, 3.5f, 5.0f));
    inPlace.subtract(b);
    expectVec4Eq(inPlace, a);
    // The second vector minus the first: (4-1, -2-2, 0.5-3, 1-4) = (3, -4, -2.5, -3).
    expectVec4Eq(Vec4(a, b), Vec4(3.0f, -4.0f, -2.5f, -3.0f));
    dst.set(a, b);
    expectVec4Eq(dst, Vec4(3.0f, -4.0f, -2.5f, -3.0f));
    // The array has five elements; only the first four are read, so 10 must not appear.
    const float array[] = {6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
    expectVec4Eq(Vec4(array), Vec4(6.0f, 7.0f, 8.0f, 9.0f));

    // 1*4 + 2*(-2) + 3*0.5 + 4*1 = 5.5, exact in float.
    EXPECT_EQ(a.dot(b), 5.5f);
    EXPECT_EQ(Vec4::dot(a, b), 5.5f);
    // (1,1,1,1) has squared length 4 and length 2; the distance target minus a is (1, 2, 2, 4),
    // whose squares sum to 25.
    EXPECT_EQ(Vec4(1.0f, 1.0f, 1.0f, 1.0f).length(), 2.0f);
    EXPECT_EQ(Vec4(1.0f, 2.0f, 2.0f, 4.0f).lengthSquared(), 25.0f);
    EXPECT_EQ(a.distance(Vec4(2.0f, 4.0f, 5.0f, 8.0f)), 5.0f);
    EXPECT_EQ(a.distanceSquared(Vec4(2.0f, 4.0f, 5.0f, 8.0f)), 25.0f);

    expectVec4Eq(a + b, Vec4(5.0f, 0.0f, 3.5f, 5.0f));
    expectVec4Eq(a - b, Vec4(-3.0f, 4.0f, 2.5f, 3.0f));
    expectVec4Eq(-a, Vec4(-1.0f, -2.0f, -3.0f, -4.0f));
    expectVec4Eq(a * 2.0f, Vec4(2.0f, 4.0f, 6.0f, 8.0f));
    expectVec4Eq(2.0f * a, Vec4(2.0f, 4.0f, 6.0f, 8.0f));
    expectVec4Eq(b / 2.0f, Vec4(2.0f, -1.0f, 0.25f, 0.5f));
}

TEST(Vec4, ScaleAndNegateChangeAllFourComponents)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Vec4 in;
        float factor;
        Vec4 scaled;
        Vec4 negated;
    };
    // Results are compared bit for bit: negation must flip each sign, so 0.0 becomes -0.0 and NaN
    // gets only its sign bit set, while scaling by 1 keeps every bit.
    const Case cases[] = {
        {"plain", Vec4(1.0f, -2.0f, 3.5f, 4.0f), 2.0f, Vec4(2.0f, -4.0f, 7.0f, 8.0f), Vec4(-1.0f, 2.0f, -3.5f, -4.0f)},
        {"signed zeros flip", Vec4(0.0f, -0.0f, 1.0f, -1.0f), 1.0f, Vec4(0.0f, -0.0f, 1.0f, -1.0f),
         Vec4(-0.0f, 0.0f, -1.0f, 1.0f)},
        {"NaN is only sign-flipped", Vec4(nan, 0.0f, 0.0f, 0.0f), 1.0f, Vec4(nan, 0.0f, 0.0f, 0.0f),
         Vec4(-nan, -0.0f, -0.0f, -0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Misaligned m{};
        m.v = c.in;
        m.v.scale(c.factor);
        expectVec4Bits(m.v, c.scaled);
        // pad must still be zero, so scale wrote only the vector's own bytes.
        EXPECT_EQ(m.pad, 0.0f);

        m.v = c.in;
        m.v.negate();
        expectVec4Bits(m.v, c.negated);
        EXPECT_EQ(m.pad, 0.0f);
    }
}

TEST(Vec4, NormalizeLeavesTinyAndUnitVectorsUnchanged)
{
    struct Case
    {
        const char* name;
        Vec4 in;
    };
    const Case cases[] = {
        {"zero", Vec4(0.0f, 0.0f, 0.0f, 0.0f)},
        {"unit w", Vec4(0.0f, 0.0f, 0.0f, 1.0f)},
        {"squares underflow to zero", Vec4(1e-30f, 0.0f, -1e-30f, 0.0f)},
        {"1-2-3-4", Vec4(1.0f, 2.0f, 3.0f, 4.0f)},
        {"mixed magnitudes", Vec4(0.1f, -7.25f, 1e-3f, 3.0e4f)},
        {"1-1-1-1", Vec4(1.0f, 1.0f, 1.0f, 1.0f)},
        // 1 + 1 + 1 + 2^24 rounds differently in any other order.
        {"summation order shows", Vec4(1.0f, 1.0f, 1.0f, 4096.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reference: squares summed in the order x, y, z, w; one reciprocal of the length, then four products.
        Vec4 expected = c.in;
        // The squares are added left to right, the order the library result has to match bit for
        // bit.
        const float sum = c.in.x * c.in.x + c.in.y * c.in.y + c.in.z * c.in.z + c.in.w * c.in.w;
        const float n = std::sqrt(sum);
        // Inputs whose squared sum is exactly 1 or whose length is below 2e-37 expect their own
        // bits back, which covers the zero, unit-w and underflow rows.
        if (sum != 1.0f && n >= 2e-37f) {
            const float r = 1.0f / n;
            expected = Vec4(c.in.x * r, c.in.y * r, c.in.z * r, c.in.w * r);
        }

        Misaligned m{};
        m.v = c.in;
        m.v.normalize();
        expectVec4Bits(m.v, expected);
        // The in-place and the copying form must both match the same reference bits.
        expectVec4Bits(c.in.getNormalized(), expected);
        EXPECT_EQ(m.pad, 0.0f);
    }
    // Tolerance checks on two rows with clean answers: length 2 gives halves, and (0, 3, 0, -4)
    // has length 5.
    expectVec4Eq(Vec4(1.0f, 1.0f, 1.0f, 1.0f).getNormalized(), Vec4(0.5f, 0.5f, 0.5f, 0.5f));
    expectVec4Eq(Vec4(0.0f, 3.0f, 0.0f, -4.0f).getNormalized(), Vec4(0.0f, 0.6f, 0.0f, -0.8f));
}

TEST(Vec4, AngleIsUnsignedAndZeroVectorsGiveHalfPi)
{
    struct Case
    {
        const char* name;
        Vec4 a;
        Vec4 b;
        float expected;
    };
    // Only direction counts: (1,0,0,0) against (-2,0,0,0) gives pi, and (0,0,0,1) against
    // (1,0,0,1) has cosine 1/sqrt(2), hence pi/4.
    const Case cases[] = {
        {"two zero vectors", Vec4(), Vec4(), kPi / 2.0f},
        {"opposite", Vec4(1.0f, 0.0f, 0.0f, 0.0f), Vec4(-2.0f, 0.0f, 0.0f, 0.0f), kPi},
        {"x and y", Vec4(1.0f, 0.0f, 0.0f, 0.0f), Vec4(0.0f, 1.0f, 0.0f, 0.0f), kPi / 2.0f},
        {"w and z", Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(0.0f, 0.0f, 3.0f, 0.0f), kPi / 2.0f},
        {"45 degrees", Vec4(0.0f, 0.0f, 0.0f, 1.0f), Vec4(1.0f, 0.0f, 0.0f, 1.0f), kPi / 4.0f},
        // With w = 0 on both sides it is the angle between the 3D vectors: cos = 12 / sqrt(14 * 21).
        {"w = 0 matches the 3D angle", Vec4(1.0f, 2.0f, 3.0f, 0.0f), Vec4(-2.0f, 1.0f, 4.0f, 0.0f), 0.79560295f},
        {"w = 0, obtuse", Vec4(1.0f, 0.0f, 1.0f, 0.0f), Vec4(1.0f, 0.0f, -2.0f, 0.0f), 1.8925469f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The obtuse row traces as a dot product of -1 over sqrt(2) * sqrt(5), cosine -1/sqrt(10),
        // about 1.8925 radians; the absolute tolerance of 2e-6 leaves room for float rounding.
        EXPECT_NEAR(Vec4::angle(c.a, c.b), c.expected, 2e-6f);
    }
}

TEST(Vec4, ClampRaisesToMinimumThenLowersToMaximum)
{
    struct Case
    {
        const char* name;
        Vec4 v;
        Vec4 min;
        Vec4 max;
        Vec4 expected;
    };
    // Crossed bounds resolve as in Vec3: each component is raised to the minimum 10, then lowered
    // to the maximum, which wins.
    const Case cases[] = {
        {"each axis on its own", Vec4(-1.0f, 9.0f, 3.0f, 6.0f), Vec4(0.0f, 0.0f, 0.0f, 0.0f),
         Vec4(5.0f, 5.0f, 5.0f, 5.0f), Vec4(0.0f, 5.0f, 3.0f, 5.0f)},
        {"crossed bounds: maximum wins", Vec4(5.0f, 5.0f, 5.0f, 5.0f), Vec4(10.0f, 10.0f, 10.0f, 10.0f),
         Vec4(0.0f, 1.0f, 2.0f, 3.0f), Vec4(0.0f, 1.0f, 2.0f, 3.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec4 inPlace = c.v;
        inPlace.clamp(c.min, c.max);
        expectVec4Eq(inPlace, c.expected);

        Vec4 dst(99.0f, 99.0f, 99.0f, 99.0f);
        Vec4::clamp(c.v, c.min, c.max, &dst);
        expectVec4Eq(dst, c.expected);
    }
}

TEST(Vec4, FromColorSplitsTheRgbaBytes)
{
    struct Case
    {
        const char* name;
        unsigned int color;
        Vec4 expected;
    };
    // The four bytes are red, green, blue and alpha from high to low, each over 255: 0x014080FF
    // gives 1/255, 64/255, 128/255 and 1.
    const Case cases[] = {
        {"red, half alpha", 0xFF000080u, Vec4(1.0f, 0.0f, 0.0f, 128.0f / 255.0f)},
        {"channels in order", 0x01408000u | 0xFFu, Vec4(1.0f / 255.0f, 64.0f / 255.0f, 128.0f / 255.0f, 1.0f)},
        {"transparent black", 0x00000000u, Vec4(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectVec4Eq(Vec4::fromColor(c.color), c.expected);
    }
}

TEST(Vec4, IsZeroAndIsOneCompareExactly)
{
    struct Case
    {
        const char* name;
        Vec4 v;
        bool zero;
        bool one;
    };
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Comparisons are exact: -0.0 equals 0.0, so negative zeros count as zero, while the smallest
    // denormal or 1.0000001f, just above 1, is enough to fail. A zero z also fails isOne.
    const Case cases[] = {
        {"zero", Vec4(0.0f, 0.0f, 0.0f, 0.0f), true, false},
        {"negative zeros are zero", Vec4(-0.0f, 0.0f, -0.0f, 0.0f), true, false},
        {"smallest non-zero w", Vec4(0.0f, 0.0f, 0.0f, tiny), false, false},
        {"one", Vec4(1.0f, 1.0f, 1.0f, 1.0f), false, true},
        {"one but x", Vec4(1.0000001f, 1.0f, 1.0f, 1.0f), false, false},
        {"one but z", Vec4(1.0f, 1.0f, 0.0f, 1.0f), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.v.isZero(), c.zero);
        EXPECT_EQ(c.v.isOne(), c.one);
    }
}
