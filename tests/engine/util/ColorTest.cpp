/*
 * Tests the engine's colour types: conversions between float channels (Color4F) and byte channels
 * (Color3B, Color4B), the named constants, the mixed-type equality operators, Color4F arithmetic
 * and the BlendFunc pairs. Per the cases, float to byte truncates channel * 255 toward zero and
 * wraps it modulo 256, while products beyond 32 bits, infinities and NaN give 0. Byte to float
 * divides by 255. Each table of cases runs under SCOPED_TRACE, so a failure names its case.
 */
#include "engine/util/Color.h"

#include <gtest/gtest.h>

#include <limits>

using engine::BlendFunc;
using engine::Color3B;
using engine::Color4B;
using engine::Color4F;
using engine::backend::BlendFactor;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Checks the four channels separately, so a failure names the channel that differs.
void expectBytes(Color4B c, int r, int g, int b, int a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

// Uses exact float equality, so each expected value must be the same float expression the
// conversion produces, such as 127 / 255.0f.
void expectFloats(Color4F c, float r, float g, float b, float a)
{
    EXPECT_EQ(c.r, r);
    EXPECT_EQ(c.g, g);
    EXPECT_EQ(c.b, b);
    EXPECT_EQ(c.a, a);
}

} // namespace

TEST(Color, FloatChannelsTruncateToBytesAndWrap)
{
    struct Case
    {
        const char* name;
        float channel;
        int expected;
    };
    // Worked through truncate-and-wrap: 0.65 gives 165.75, so 165. 1.01 gives 257.55, so 257,
    // which wraps to 1. -0.1 gives -25.5, so -25, which wraps to 231. 100000 gives 25500000, which
    // leaves 96 modulo 256, and its negative leaves 160.
    const Case cases[] = {
        {"one", 1.0f, 255},
        {"half", 0.5f, 127},
        {"zero", 0.0f, 0},
        {"negative zero", -0.0f, 0},
        {"gray", 0.65f, 165},
        {"just above one", 1.01f, 1},
        {"two", 2.0f, 254},
        {"just below zero", -0.1f, 231},
        {"minus one", -1.0f, 1},
        {"large", 100000.0f, 96},
        {"large negative", -100000.0f, 160},
        {"beyond 32 bits", 1e10f, 0},
        {"beyond 32 bits negative", -1e10f, 0},
        {"largest float", std::numeric_limits<float>::max(), 0},
        {"infinity", kInf, 0},
        {"negative infinity", -kInf, 0},
        {"NaN", kNaN, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The float channel goes into red, blue and alpha while green stays 0, so a conversion
        // that mixed up channels fails. The Color3B line repeats the check through green alone
        // with full alpha.
        expectBytes(Color4B(Color4F(c.channel, 0.0f, c.channel, c.channel)), c.expected, 0, c.expected, c.expected);
        const Color3B opaque(Color4F(0.0f, c.channel, 0.0f, 1.0f));
        EXPECT_EQ(opaque.g, c.expected);
        EXPECT_EQ(opaque.r, 0);
    }
}

TEST(Color, ByteChannelsDivideBy255)
{
    expectFloats(Color4F(Color4B(255, 127, 0, 51)), 1.0f, 127 / 255.0f, 0.0f, 51 / 255.0f);
    // The alpha given with a byte colour is taken as it is, not divided.
    expectFloats(Color4F(Color3B(255, 127, 0), 0.25f), 1.0f, 127 / 255.0f, 0.0f, 0.25f);
    // A Color3B built from a Color4B keeps red, green and blue and drops the alpha.
    const Color3B dropped(Color4B(9, 8, 7, 6));
    EXPECT_EQ(dropped, Color3B(9, 8, 7));
    expectBytes(Color4B(Color3B(9, 8, 7), 6), 9, 8, 7, 6);
    expectBytes(Color4B(), 0, 0, 0, 0);
    expectFloats(Color4F(), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(Color3B(), Color3B(0, 0, 0));
}

TEST(Color, NamedConstants)
{
    struct Case
    {
        const char* name;
        Color3B bytes;
        Color4B bytesWithAlpha;
        Color4F floats;
        int r, g, b;
        float fr, fg, fb;
    };
    // The byte and float tables are checked against separate numbers because they are not
    // conversions of each other: gray is 166 as bytes but 0.65 as floats.
    const Case cases[] = {
        {"WHITE", Color3B::WHITE, Color4B::WHITE, Color4F::WHITE, 255, 255, 255, 1, 1, 1},
        {"YELLOW", Color3B::YELLOW, Color4B::YELLOW, Color4F::YELLOW, 255, 255, 0, 1, 1, 0},
        {"GREEN", Color3B::GREEN, Color4B::GREEN, Color4F::GREEN, 0, 255, 0, 0, 1, 0},
        {"BLUE", Color3B::BLUE, Color4B::BLUE, Color4F::BLUE, 0, 0, 255, 0, 0, 1},
        {"RED", Color3B::RED, Color4B::RED, Color4F::RED, 255, 0, 0, 1, 0, 0},
        {"MAGENTA", Color3B::MAGENTA, Color4B::MAGENTA, Color4F::MAGENTA, 255, 0, 255, 1, 0, 1},
        {"BLACK", Color3B::BLACK, Color4B::BLACK, Color4F::BLACK, 0, 0, 0, 0, 0, 0},
        {"ORANGE", Color3B::ORANGE, Color4B::ORANGE, Color4F::ORANGE, 255, 127, 0, 1, 0.5f, 0},
        {"GRAY", Color3B::GRAY, Color4B::GRAY, Color4F::GRAY, 166, 166, 166, 0.65f, 0.65f, 0.65f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bytes.r, c.r);
        EXPECT_EQ(c.bytes.g, c.g);
        EXPECT_EQ(c.bytes.b, c.b);
        expectBytes(c.bytesWithAlpha, c.r, c.g, c.b, 255);
        expectFloats(c.floats, c.fr, c.fg, c.fb, 1.0f);
    }

    // The float gray truncates to 165, not the byte gray's 166; orange survives the trip to bytes.
    expectBytes(Color4B(Color4F::GRAY), 165, 165, 165, 255);
    EXPECT_EQ(Color4B(Color4F::ORANGE), Color4B::ORANGE);
    // Converting byte orange back gives 127 / 255, about 0.498, not the float constant's 0.5, so
    // the trip from bytes to floats does not return the named value.
    EXPECT_EQ(Color4F(Color4B::ORANGE).g, 127 / 255.0f);
    EXPECT_TRUE(engine::STD_STRING_EMPTY.empty());
}

namespace {

// Records both == and != for one pair, so every case also checks that the two operators give
// opposite answers.
struct Comparison
{
    const char* name;
    bool equal;
    bool notEqual;
    bool expected;
};

// Takes both operands by value in their own types, so the call picks the operator for exactly the
// pair of types named in the case.
template <class Left, class Right> Comparison compare(const char* name, Left left, Right right, bool expected)
{
    return {name, left == right, left != right, expected};
}

} // namespace

TEST(Color, ComparisonsWorkInTheLeftOperandsTerms)
{
    const Color3B gray127(127, 127, 127);
    const Color4B gray127a(127, 127, 127, 255);
    const Color4F half(0.5f, 0.5f, 0.5f, 1.0f);
    // Byte against byte and float against float compare channel by channel. Per the cases, Color4B
    // against Color4F compares in bytes, and Color4F against Color4B in floats. Color3B against
    // Color4F compares in floats, and Color4F against Color3B in bytes; a Color3B equals a
    // four-channel colour only at full alpha. Gray 127 against 0.5 shows the difference: 127 / 255
    // is not 0.5, but 0.5 * 255 truncates to 127. NaN never compares equal, while 0 and -0 do.
    const Comparison cases[] = {
        compare("3B == 3B", Color3B(1, 2, 3), Color3B(1, 2, 3), true),
        compare("3B == 3B, blue differs", Color3B(1, 2, 3), Color3B(1, 2, 4), false),
        compare("3B == 4B opaque", Color3B(1, 2, 3), Color4B(1, 2, 3, 255), true),
        compare("3B == 4B translucent", Color3B(1, 2, 3), Color4B(1, 2, 3, 254), false),
        compare("3B == 4B, red differs", Color3B(1, 2, 3), Color4B(0, 2, 3, 255), false),
        compare("3B == 4F in floats", gray127, half, false),
        compare("3B == 4F exact quotient", Color3B(255, 0, 51), Color4F(1.0f, 0.0f, 51 / 255.0f, 1.0f), true),
        compare("3B == 4F translucent", Color3B(255, 0, 0), Color4F(1.0f, 0.0f, 0.0f, 0.999f), false),
        compare("3B == 4F NaN", Color3B(0, 0, 0), Color4F(kNaN, 0.0f, 0.0f, 1.0f), false),
        compare("4B == 4B", Color4B(1, 2, 3, 4), Color4B(1, 2, 3, 4), true),
        compare("4B == 4B, alpha differs", Color4B(1, 2, 3, 4), Color4B(1, 2, 3, 5), false),
        compare("4B == 3B opaque", Color4B(1, 2, 3, 255), Color3B(1, 2, 3), true),
        compare("4B == 3B translucent", Color4B(1, 2, 3, 0), Color3B(1, 2, 3), false),
        compare("4B == 4F in bytes", gray127a, half, true),
        compare("4B == 4F wrapped", Color4B(1, 231, 0, 255), Color4F(1.01f, -0.1f, 0.0f, 1.0f), true),
        compare("4B == 4F alpha in bytes", Color4B(0, 0, 0, 127), Color4F(0.0f, 0.0f, 0.0f, 0.5f), true),
        compare("4B == 4F, green differs", Color4B(0, 1, 0, 255), Color4F(0.0f, 0.0f, 0.0f, 1.0f), false),
        compare("4F == 4F", half, Color4F(0.5f, 0.5f, 0.5f, 1.0f), true),
        compare("4F == 4F, alpha differs", half, Color4F(0.5f, 0.5f, 0.5f, 0.5f), false),
        compare("4F == 4F signed zeros", Color4F(0.0f, 0, 0, 0), Color4F(-0.0f, 0, 0, 0), true),
        compare("4F == 4F NaN", Color4F(kNaN, 0, 0, 0), Color4F(kNaN, 0, 0, 0), false),
        compare("4F == 3B in bytes", half, gray127, true),
        compare("4F == 3B translucent", Color4F(0.5f, 0.5f, 0.5f, 0.9f), gray127, false),
        compare("4F == 4B in floats", half, gray127a, false),
        compare("4F == 4B exact quotient", Color4F(Color4B(3, 127, 200, 17)), Color4B(3, 127, 200, 17), true),
        compare("4F == 4B NaN", Color4F(kNaN, 0.0f, 0.0f, 1.0f), Color4B(0, 0, 0, 255), false),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, c.expected);
        EXPECT_EQ(c.notEqual, !c.expected);
    }
}

TEST(Color, FloatArithmeticIsComponentWiseIncludingAlpha)
{
    const Color4F p(0.5f, 1.0f, 2.0f, 0.25f);
    const Color4F q(0.25f, 2.0f, 0.5f, 1.0f);
    struct Case
    {
        const char* name;
        Color4F result;
        Color4F expected;
    };
    // Copies its left operand, applies the compound operator to the copy and returns it, so p
    // stays unchanged for the next case.
    auto compound = [](Color4F left, auto&& op) {
        op(left);
        return left;
    };
    // Every operator acts on alpha as well, with no clamping, so 0.25 + 1.0 gives an alpha of 1.25
    // and 0.25 - 1.0 gives -0.75.
    const Case cases[] = {
        {"+", p + q, {0.75f, 3.0f, 2.5f, 1.25f}},
        {"-", p - q, {0.25f, -1.0f, 1.5f, -0.75f}},
        {"*", p * q, {0.125f, 2.0f, 1.0f, 0.25f}},
        {"/", p / q, {2.0f, 0.5f, 4.0f, 0.25f}},
        {"* float", p * 2.0f, {1.0f, 2.0f, 4.0f, 0.5f}},
        {"/ float", p / 4.0f, {0.125f, 0.25f, 0.5f, 0.0625f}},
        {"+=", compound(p, [&](Color4F& c) { c += q; }), {0.75f, 3.0f, 2.5f, 1.25f}},
        {"-=", compound(p, [&](Color4F& c) { c -= q; }), {0.25f, -1.0f, 1.5f, -0.75f}},
        {"*=", compound(p, [&](Color4F& c) { c *= q; }), {0.125f, 2.0f, 1.0f, 0.25f}},
        {"/=", compound(p, [&](Color4F& c) { c /= q; }), {2.0f, 0.5f, 4.0f, 0.25f}},
        {"*= float", compound(p, [](Color4F& c) { c *= 2.0f; }), {1.0f, 2.0f, 4.0f, 0.5f}},
        {"/= float", compound(p, [](Color4F& c) { c /= 4.0f; }), {0.125f, 0.25f, 0.5f, 0.0625f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectFloats(c.result, c.expected.r, c.expected.g, c.expected.b, c.expected.a);
    }
    // The binary operators leave their left operand alone.
    expectFloats(p, 0.5f, 1.0f, 2.0f, 0.25f);
}

TEST(BlendFunc, NamedPairs)
{
    struct Case
    {
        const char* name;
        BlendFunc func;
        BlendFactor src;
        BlendFactor dst;
        uint32_t srcValue;
        uint32_t dstValue;
    };
    // The numbers are the values the enumerators cast to: ZERO 0, ONE 1, SRC_ALPHA 4 and
    // ONE_MINUS_SRC_ALPHA 5.
    const Case cases[] = {
        {"DISABLE", BlendFunc::DISABLE, BlendFactor::ONE, BlendFactor::ZERO, 1, 0},
        {"ALPHA_PREMULTIPLIED", BlendFunc::ALPHA_PREMULTIPLIED, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA, 1,
         5},
        {"ALPHA_NON_PREMULTIPLIED", BlendFunc::ALPHA_NON_PREMULTIPLIED, BlendFactor::SRC_ALPHA,
         BlendFactor::ONE_MINUS_SRC_ALPHA, 4, 5},
        {"ADDITIVE", BlendFunc::ADDITIVE, BlendFactor::SRC_ALPHA, BlendFactor::ONE, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.func.src, c.src);
        EXPECT_EQ(c.func.dst, c.dst);
        EXPECT_EQ(static_cast<uint32_t>(c.func.src), c.srcValue);
        EXPECT_EQ(static_cast<uint32_t>(c.func.dst), c.dstValue);
        // BlendFunc builds from src then dst, and == needs both factors to match.
        EXPECT_TRUE((c.func == BlendFunc{c.src, c.dst}));
    }
    EXPECT_NE(BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // Pins BlendFunc at 8 bytes, so a change to its members or to the factor type fails to compile
    // here.
    static_assert(sizeof(BlendFunc) == 8);
}
