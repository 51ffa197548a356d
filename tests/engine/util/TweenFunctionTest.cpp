/*
 * Tests the easing curves and tweenTo, the dispatcher that picks a curve by integer type code.
 * tweenTo is checked bit for bit against direct calls through kCurvesByCode, whose index is the
 * code. The tests also cover unknown codes, the elastic period read from the array argument, and
 * code -1, which reads Bezier control points. Further tests pin each curve's ends, reference
 * values, the bounce arcs, the back overshoot and the custom Bezier ease.
 */
#include "engine/util/TweenFunction.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

using namespace engine::tweenfunc;

namespace {

using Curve = float (*)(float);

// Single-argument forms of every curve, for tables; the elastic ones with the default period 0.3.
float elasticIn03(float t)
{
    return elasticEaseIn(t, 0.3f);
}
float elasticOut03(float t)
{
    return elasticEaseOut(t, 0.3f);
}
float elasticInOut03(float t)
{
    return elasticEaseInOut(t, 0.3f);
}

// name labels failures through SCOPED_TRACE; curve is called with the sample time.
struct NamedCurve
{
    const char* name;
    Curve curve;
};

// Indexed by type code.
const NamedCurve kCurvesByCode[] = {
    {"linear", linear},
    {"sineEaseIn", sineEaseIn},
    {"sineEaseOut", sineEaseOut},
    {"sineEaseInOut", sineEaseInOut},
    {"quadEaseIn", quadEaseIn},
    {"quadEaseOut", quadEaseOut},
    {"quadEaseInOut", quadEaseInOut},
    {"cubicEaseIn", cubicEaseIn},
    {"cubicEaseOut", cubicEaseOut},
    {"cubicEaseInOut", cubicEaseInOut},
    {"quartEaseIn", quartEaseIn},
    {"quartEaseOut", quartEaseOut},
    {"quartEaseInOut", quartEaseInOut},
    {"quintEaseIn", quintEaseIn},
    {"quintEaseOut", quintEaseOut},
    {"quintEaseInOut", quintEaseInOut},
    {"expoEaseIn", expoEaseIn},
    {"expoEaseOut", expoEaseOut},
    {"expoEaseInOut", expoEaseInOut},
    {"circEaseIn", circEaseIn},
    {"circEaseOut", circEaseOut},
    {"circEaseInOut", circEaseInOut},
    {"elasticEaseIn", elasticIn03},
    {"elasticEaseOut", elasticOut03},
    {"elasticEaseInOut", elasticInOut03},
    {"backEaseIn", backEaseIn},
    {"backEaseOut", backEaseOut},
    {"backEaseInOut", backEaseInOut},
    {"bounceEaseIn", bounceEaseIn},
    {"bounceEaseOut", bounceEaseOut},
    {"bounceEaseInOut", bounceEaseInOut},
};

// Includes times below 0 and above 1, so dispatch is also checked outside the unit range, plus
// points on both sides of 0.5 for the in-out curves.
const float kSampleTimes[] = {-0.25f, 0.1f, 0.3f, 0.5f, 0.62f, 0.9f, 1.3f};

// Compares bit patterns rather than values. This makes a NaN from both sides count as equal and
// tells -0 from +0, so tweenTo must return exactly what the direct call returns.
bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

} // namespace

TEST(TweenTo, SelectsCurveByTypeCode)
{
    // Codes 0 to 30 cover all 31 entries of kCurvesByCode.
    for (int code = 0; code <= 30; ++code) {
        const NamedCurve& expected = kCurvesByCode[code];
        SCOPED_TRACE(expected.name);
        for (float t : kSampleTimes) {
            EXPECT_TRUE(sameBits(tweenTo(t, code, nullptr), expected.curve(t))) << "t = " << t;
        }
    }
}

TEST(TweenTo, UnknownCodesEaseSineInOut)
{
    // -2 is used rather than -1 because -1 selects the custom ease. The int extremes check that
    // codes far outside the table also fall back to sineEaseInOut.
    const int codes[] = {31, -2, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    for (int code : codes) {
        SCOPED_TRACE(code);
        for (float t : kSampleTimes) {
            EXPECT_TRUE(sameBits(tweenTo(t, code, nullptr), sineEaseInOut(t))) << "t = " << t;
        }
    }
}

TEST(TweenTo, ElasticCodesTakeThePeriodFromTheArray)
{
    using Elastic = float (*)(float, float);
    struct Case
    {
        const char* name;
        int code;
        Elastic curve;
    };
    const Case cases[] = {
        {"in", 22, elasticEaseIn},
        {"out", 23, elasticEaseOut},
        {"in-out", 24, elasticEaseInOut},
    };
    // Only the first entry is the period; the 99 after it must have no effect.
    const float period[] = {0.45f, 99.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (float t : kSampleTimes) {
            EXPECT_TRUE(sameBits(tweenTo(t, c.code, period), c.curve(t, 0.45f))) << "t = " << t;
        }
    }
}

TEST(TweenTo, CustomCodeReadsControlPointsOrPassesTimeThrough)
{
    const float points[] = {0.0f, 0.0f, 0.25f, 0.1f, 0.25f, 1.0f, 1.0f, 1.0f};
    // The odd entries 0, 0.1, 1, 1 are Bezier heights. At t = 0.5 the weights are 0.125, 0.375,
    // 0.375 and 0.125, giving 0.0375 + 0.375 + 0.125 = 0.5375.
    EXPECT_FLOAT_EQ(tweenTo(0.5f, -1, points), 0.5375f);
    // With no control points, the custom code returns the time unchanged.
    EXPECT_EQ(tweenTo(0.37f, -1, nullptr), 0.37f);
}

TEST(ElasticCurves, ZeroPeriodFallsBackOnlyForInOut)
{
    const float zeroPeriod[] = {0.0f};
    const float fallback = std::bit_cast<float>(0x3EE66667u); // 0.3 x 1.5 in float, one step above 0.45f
    const float times[] = {0.1f, 0.3f, 0.5f, 0.8f};
    for (float t : times) {
        SCOPED_TRACE(t);
        // Only code 24 substitutes a period for 0; codes 22 and 23 produce NaN at these interior
        // times.
        EXPECT_TRUE(sameBits(tweenTo(t, 24, zeroPeriod), elasticEaseInOut(t, fallback)));
        EXPECT_TRUE(std::isnan(tweenTo(t, 22, zeroPeriod)));
        EXPECT_TRUE(std::isnan(tweenTo(t, 23, zeroPeriod)));
    }
}

TEST(ElasticCurves, ReturnTimeExactlyAtTheEnds)
{
    using Elastic = float (*)(float, float);
    const Elastic curves[] = {elasticEaseIn, elasticEaseOut, elasticEaseInOut};
    // The ends must come back exact for any period, even 0, a negative period or NaN.
    const float periods[] = {0.0f, 0.3f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    for (Elastic curve : curves) {
        for (float period : periods) {
            SCOPED_TRACE(period);
            EXPECT_EQ(curve(0.0f, period), 0.0f);
            EXPECT_EQ(curve(1.0f, period), 1.0f);
        }
    }
}

TEST(TweenCurves, RunFromZeroToOne)
{
    for (const NamedCurve& c : kCurvesByCode) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.curve(0.0f), 0.0f, 1e-6f);
        // expoEaseIn ends at 2^0 - 0.001 = 0.999 rather than 1, so it is the one curve given its
        // own expectation.
        if (c.curve == expoEaseIn) {
            EXPECT_FLOAT_EQ(c.curve(1.0f), 0.999f);
        } else {
            EXPECT_NEAR(c.curve(1.0f), 1.0f, 1e-6f);
        }
    }
    // Only t exactly 0 gives 0: just above it the curve starts at 2^-10 - 0.001, slightly below zero.
    EXPECT_EQ(expoEaseIn(0.0f), 0.0f);
    // 2^(10 x (1e-30 - 1)) rounds to 2^-10, so the result is about -2.34e-5.
    EXPECT_FLOAT_EQ(expoEaseIn(1e-30f), 0.0009765625f - 0.001f);
}

TEST(TweenCurves, MatchReferenceValues)
{
    // Expected values evaluated independently in double precision.
    struct Case
    {
        const char* name;
        Curve curve;
        float time;
        float expected;
    };
    // Two worked entries: quadEaseInOut(0.2) is 2 x 0.2² = 0.08, and bounceEaseOut(0.2) is 7.5625
    // x 0.04 = 0.3025.
    const Case cases[] = {
        {"sineEaseIn(0.2)", sineEaseIn, 0.2f, 0.0489434837f},
        {"sineEaseIn(0.65)", sineEaseIn, 0.65f, 0.477501435f},
        {"sineEaseOut(0.2)", sineEaseOut, 0.2f, 0.309016994f},
        {"sineEaseOut(0.65)", sineEaseOut, 0.65f, 0.852640164f},
        {"sineEaseInOut(0.2)", sineEaseInOut, 0.2f, 0.0954915028f},
        {"sineEaseInOut(0.65)", sineEaseInOut, 0.65f, 0.72699525f},
        {"quadEaseIn(0.2)", quadEaseIn, 0.2f, 0.04f},
        {"quadEaseIn(0.65)", quadEaseIn, 0.65f, 0.4225f},
        {"quadEaseOut(0.2)", quadEaseOut, 0.2f, 0.36f},
        {"quadEaseOut(0.65)", quadEaseOut, 0.65f, 0.8775f},
        {"quadEaseInOut(0.2)", quadEaseInOut, 0.2f, 0.08f},
        {"quadEaseInOut(0.65)", quadEaseInOut, 0.65f, 0.755f},
        {"cubicEaseIn(0.2)", cubicEaseIn, 0.2f, 0.008f},
        {"cubicEaseIn(0.65)", cubicEaseIn, 0.65f, 0.274625f},
        {"cubicEaseOut(0.2)", cubicEaseOut, 0.2f, 0.488f},
        {"cubicEaseOut(0.65)", cubicEaseOut, 0.65f, 0.957125f},
        {"cubicEaseInOut(0.2)", cubicEaseInOut, 0.2f, 0.032f},
        {"cubicEaseInOut(0.65)", cubicEaseInOut, 0.65f, 0.8285f},
        {"quartEaseIn(0.2)", quartEaseIn, 0.2f, 0.0016f},
        {"quartEaseIn(0.65)", quartEaseIn, 0.65f, 0.17850625f},
        {"quartEaseOut(0.2)", quartEaseOut, 0.2f, 0.5904f},
        {"quartEaseOut(0.65)", quartEaseOut, 0.65f, 0.98499375f},
        {"quartEaseInOut(0.2)", quartEaseInOut, 0.2f, 0.0128f},
        {"quartEaseInOut(0.65)", quartEaseInOut, 0.65f, 0.87995f},
        {"quintEaseIn(0.2)", quintEaseIn, 0.2f, 0.00032f},
        {"quintEaseIn(0.65)", quintEaseIn, 0.65f, 0.116029063f},
        {"quintEaseOut(0.2)", quintEaseOut, 0.2f, 0.67232f},
        {"quintEaseOut(0.65)", quintEaseOut, 0.65f, 0.994747812f},
        {"quintEaseInOut(0.2)", quintEaseInOut, 0.2f, 0.00512f},
        {"quintEaseInOut(0.65)", quintEaseInOut, 0.65f, 0.915965f},
        {"expoEaseIn(0.2)", expoEaseIn, 0.2f, 0.00290625f},
        {"expoEaseIn(0.65)", expoEaseIn, 0.65f, 0.0873883476f},
        {"expoEaseOut(0.2)", expoEaseOut, 0.2f, 0.75f},
        {"expoEaseOut(0.65)", expoEaseOut, 0.65f, 0.988951457f},
        {"expoEaseInOut(0.2)", expoEaseInOut, 0.2f, 0.0078125f},
        {"expoEaseInOut(0.65)", expoEaseInOut, 0.65f, 0.9375f},
        {"circEaseIn(0.2)", circEaseIn, 0.2f, 0.0202041029f},
        {"circEaseIn(0.65)", circEaseIn, 0.65f, 0.240065792f},
        {"circEaseOut(0.2)", circEaseOut, 0.2f, 0.6f},
        {"circEaseOut(0.65)", circEaseOut, 0.65f, 0.9367497f},
        {"circEaseInOut(0.2)", circEaseInOut, 0.2f, 0.0417424305f},
        {"circEaseInOut(0.65)", circEaseInOut, 0.65f, 0.857071421f},
        {"elasticEaseIn(0.23, 0.35)", [](float t) { return elasticEaseIn(t, 0.35f); }, 0.23f, 0.00148611151f},
        {"elasticEaseIn(0.71, 0.35)", [](float t) { return elasticEaseIn(t, 0.35f); }, 0.71f, 0.0634849821f},
        {"elasticEaseOut(0.23, 0.35)", [](float t) { return elasticEaseOut(t, 0.35f); }, 0.23f, 1.11186685f},
        {"elasticEaseOut(0.71, 0.35)", [](float t) { return elasticEaseOut(t, 0.35f); }, 0.71f, 0.992827822f},
        {"elasticEaseInOut(0.23, 0.35)", [](float t) { return elasticEaseInOut(t, 0.35f); }, 0.23f, -0.0114148006f},
        {"elasticEaseInOut(0.71, 0.35)", [](float t) { return elasticEaseInOut(t, 0.35f); }, 0.71f, 0.991593284f},
        {"backEaseIn(0.2)", backEaseIn, 0.2f, -0.04645056f},
        {"backEaseIn(0.65)", backEaseIn, 0.65f, 0.0230038575f},
        {"backEaseOut(0.2)", backEaseOut, 0.2f, 0.70580224f},
        {"backEaseOut(0.65)", backEaseOut, 0.65f, 1.09261331f},
        {"backEaseInOut(0.2)", backEaseInOut, 0.2f, -0.092555656f},
        {"backEaseInOut(0.65)", backEaseInOut, 0.65f, 1.01922585f},
        {"bounceEaseIn(0.2)", bounceEaseIn, 0.2f, 0.06f},
        {"bounceEaseIn(0.65)", bounceEaseIn, 0.65f, 0.07359375f},
        {"bounceEaseOut(0.2)", bounceEaseOut, 0.2f, 0.3025f},
        {"bounceEaseOut(0.65)", bounceEaseOut, 0.65f, 0.83265625f},
        {"bounceEaseInOut(0.2)", bounceEaseInOut, 0.2f, 0.11375f},
        {"bounceEaseInOut(0.65)", bounceEaseInOut, 0.65f, 0.8403125f},
        {"easeIn(0.2, 2.5)", [](float t) { return easeIn(t, 2.5f); }, 0.2f, 0.0178885438f},
        {"easeIn(0.65, 2.5)", [](float t) { return easeIn(t, 2.5f); }, 0.65f, 0.34063039f},
        {"easeOut(0.2, 2.5)", [](float t) { return easeOut(t, 2.5f); }, 0.2f, 0.525305561f},
        {"easeOut(0.65, 2.5)", [](float t) { return easeOut(t, 2.5f); }, 0.65f, 0.841715535f},
        {"easeInOut(0.2, 2.5)", [](float t) { return easeInOut(t, 2.5f); }, 0.2f, 0.0505964426f},
        {"easeInOut(0.65, 2.5)", [](float t) { return easeInOut(t, 2.5f); }, 0.65f, 0.795018293f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 4e-6 tolerance absorbs the float rounding against double-precision references;
        // values near 1 carry about 1.2e-7 per step.
        EXPECT_NEAR(c.curve(c.time), c.expected, 4e-6f);
    }
}

TEST(TweenCurves, QuadraticFamilyMatchesQuadCurves)
{
    for (float t : kSampleTimes) {
        SCOPED_TRACE(t);
        // The quadratic aliases must give identical bits to the quad curves at every sample,
        // including out-of-range times.
        EXPECT_TRUE(sameBits(quadraticIn(t), quadEaseIn(t)));
        EXPECT_TRUE(sameBits(quadraticOut(t), quadEaseOut(t)));
        EXPECT_TRUE(sameBits(quadraticInOut(t), quadEaseInOut(t)));
    }
}

TEST(BounceTime, EveryArcReachesFullHeight)
{
    struct Case
    {
        const char* name;
        float time;
        float expected;
        float tolerance;
    };
    // Each arc touches 1 at its ends and bottoms out exactly on its offset.
    const Case cases[] = {
        {"first break", 1.0f / 2.75f, 1.0f, 4e-7f},
        {"second break", 2.0f / 2.75f, 1.0f, 4e-7f},
        {"third break", 2.5f / 2.75f, 1.0f, 4e-7f},
        {"end", 1.0f, 1.0f, 4e-7f},
        {"bottom of second arc", 1.5f / 2.75f, 0.75f, 0.0f},
        {"bottom of third arc", 2.25f / 2.75f, 0.9375f, 0.0f},
        {"bottom of last arc", 2.625f / 2.75f, 0.984375f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(bounceEaseOut(c.time), c.expected, c.tolerance);
    }
}

TEST(BackCurves, OvershootTheRange)
{
    float lowest = 1.0f;
    float lowestAt = 0.0f;
    // Scans t in steps of 0.001 to find where backEaseIn dips lowest, and checks that backEaseOut
    // mirrors it: backEaseOut(1 - t) = 1 - backEaseIn(t).
    for (int i = 0; i <= 1000; ++i) {
        const float t = static_cast<float>(i) / 1000.0f;
        if (backEaseIn(t) < lowest) {
            lowest = backEaseIn(t);
            lowestAt = t;
        }
        EXPECT_NEAR(backEaseOut(1.0f - t), 1.0f - backEaseIn(t), 2e-6f) << "t = " << t;
    }
    // The dip is about -0.1, near t = 0.42, which shows the curve leaves the 0 to 1 range before
    // rising.
    EXPECT_NEAR(lowest, -0.1f, 1e-4f);
    EXPECT_NEAR(lowestAt, 0.42f, 0.01f);
}

TEST(CustomEase, BlendsTheOddEntriesAsBezierHeights)
{
    struct Case
    {
        const char* name;
        float points[8];
        float time;
        float expected;
    };
    // The "quarter" case has heights 0, 1, 0, 0, so only the second weight counts: 3 x 0.75² x
    // 0.25 = 0.421875.
    const Case cases[] = {
        {"mid", {0, 0, 0.25f, 0.1f, 0.25f, 1, 1, 1}, 0.5f, 0.5375f},
        {"even entries ignored", {9, 0, 9, 0.1f, 9, 1, 9, 1}, 0.5f, 0.5375f},
        {"start", {0, 0.2f, 0, 0.4f, 0, 0.6f, 0, 0.8f}, 0.0f, 0.2f},
        {"end", {0, 0.2f, 0, 0.4f, 0, 0.6f, 0, 0.8f}, 1.0f, 0.8f},
        {"quarter", {0, 0, 0, 1, 0, 0, 0, 0}, 0.25f, 0.421875f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(customEase(c.time, c.points), c.expected);
        const float* p = c.points;
        // customEase must agree with bezieratFunction called on just the odd entries, which is why
        // the even ones don't matter.
        EXPECT_FLOAT_EQ(bezieratFunction(p[1], p[3], p[5], p[7], c.time), c.expected);
    }
    // Without points, customEase returns even an out-of-range time unchanged.
    EXPECT_EQ(customEase(-3.5f, nullptr), -3.5f);
}
