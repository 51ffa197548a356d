/*
 * Checks the ease action classes by wrapping a probe action and reading the progress values each
 * ease hands it. Those values are compared with fixed numbers at 0, 0.5 and 1, with
 * double-precision formulas between the ends, and with the values of a directly made second ease
 * for reverses and clones. The fixture's handed helper runs one ease over a list of its own
 * progress values. The factories plain, with and bezier build an ease around a given inner action,
 * so each table row can make fresh instances. Later tests cover period 0, reverse classes and
 * carried parameters, duration and stopping, cloning, and refusal of null inputs.
 */
#include "engine/actions/EaseActions.h"

#include "engine/actions/MovementActions.h"

#include "ActionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <typeindex>

using actiontest::Calls;
using actiontest::ProbeInterval;
using engine::ActionEase;
using engine::ActionInterval;
using engine::MoveBy;
using engine::MoveTo;
using engine::Node;
using engine::Vec2;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using MakeEase = std::function<ActionEase*(ActionInterval*)>;

class Eases : public actiontest::ActionStage
{
protected:
    // The progress values an ease hands its inner action for the given progress values of its own.
    std::vector<float> handed(const MakeEase& make, std::initializer_list<float> progress)
    {
        // This probe logs to no list; only its recorded update values are read.
        ProbeInterval* inner = ProbeInterval::create(1.0f, "inner", nullptr);
        ActionEase* ease = make(inner);
        ease->startWithTarget(node());
        for (float t : progress) {
            // update is called directly rather than step, so elapsed time plays no part, only the
            // progress passed in.
            ease->update(t);
        }
        // One recorded value per update, in the order given.
        return inner->updates;
    }
};

// Factory for eases whose create takes only the inner action.
template <class Ease> MakeEase plain()
{
    return [](ActionInterval* inner) -> ActionEase* { return Ease::create(inner); };
}

// Factory for eases whose create takes a rate or period after the inner action; the value is
// captured by copy, so every call builds a like ease.
template <class Ease> MakeEase with(float parameter)
{
    return [parameter](ActionInterval* inner) -> ActionEase* { return Ease::create(inner, parameter); };
}

// The control values are set after creation, since create takes only the inner action.
MakeEase bezier(float p0, float p1, float p2, float p3)
{
    return [=](ActionInterval* inner) -> ActionEase* {
        engine::EaseBezierAction* ease = engine::EaseBezierAction::create(inner);
        ease->setBezierParameters(p0, p1, p2, p3);
        return ease;
    };
}

TEST_F(Eases, HandTheirInnerActionTheCurveAtStartMiddleAndEnd)
{
    using namespace engine;
    struct Case
    {
        const char* name;
        MakeEase make;
        float at0, atHalf, at1;
    };
    // Halfway values are each curve at t = 0.5: bounce out is 7.5625 x (0.5 - 1.5/2.75)^2 + 0.75 =
    // 0.765625 and bounce in is 1 minus that. The bezier with control values 0, 0.5, 1, 1 gives
    // 0.1875 + 0.375 + 0.125 = 0.6875.
    const Case cases[] = {
        // 2^(10(t - 1)) - 0.001: never quite reaches the end.
        {"exponential in", plain<EaseExponentialIn>(), 0.0f, 0.03025f, 0.999f},
        {"exponential out", plain<EaseExponentialOut>(), 0.0f, 0.96875f, 1.0f},
        {"exponential in-out", plain<EaseExponentialInOut>(), 0.0f, 0.5f, 1.0f},
        {"sine in", plain<EaseSineIn>(), 0.0f, 0.29289322f, 1.0f},
        {"sine out", plain<EaseSineOut>(), 0.0f, 0.70710678f, 1.0f},
        {"sine in-out", plain<EaseSineInOut>(), 0.0f, 0.5f, 1.0f},
        {"bounce in", plain<EaseBounceIn>(), 0.0f, 0.234375f, 1.0f},
        {"bounce out", plain<EaseBounceOut>(), 0.0f, 0.765625f, 1.0f},
        {"bounce in-out", plain<EaseBounceInOut>(), 0.0f, 0.5f, 1.0f},
        // The back curves overshoot: in dips below 0, out rises above 1.
        {"back in", plain<EaseBackIn>(), 0.0f, -0.0876975f, 1.0f},
        {"back out", plain<EaseBackOut>(), 0.0f, 1.0876975f, 1.0f},
        {"back in-out", plain<EaseBackInOut>(), 0.0f, 0.5f, 1.0f},
        {"quadratic in", plain<EaseQuadraticActionIn>(), 0.0f, 0.25f, 1.0f},
        {"quadratic out", plain<EaseQuadraticActionOut>(), 0.0f, 0.75f, 1.0f},
        {"quadratic in-out", plain<EaseQuadraticActionInOut>(), 0.0f, 0.5f, 1.0f},
        {"quartic in", plain<EaseQuarticActionIn>(), 0.0f, 0.0625f, 1.0f},
        {"quartic out", plain<EaseQuarticActionOut>(), 0.0f, 0.9375f, 1.0f},
        {"quartic in-out", plain<EaseQuarticActionInOut>(), 0.0f, 0.5f, 1.0f},
        {"quintic in", plain<EaseQuinticActionIn>(), 0.0f, 0.03125f, 1.0f},
        {"quintic out", plain<EaseQuinticActionOut>(), 0.0f, 0.96875f, 1.0f},
        {"quintic in-out", plain<EaseQuinticActionInOut>(), 0.0f, 0.5f, 1.0f},
        {"circle in", plain<EaseCircleActionIn>(), 0.0f, 0.13397460f, 1.0f},
        {"circle out", plain<EaseCircleActionOut>(), 0.0f, 0.86602540f, 1.0f},
        {"circle in-out", plain<EaseCircleActionInOut>(), 0.0f, 0.5f, 1.0f},
        {"cubic in", plain<EaseCubicActionIn>(), 0.0f, 0.125f, 1.0f},
        {"cubic out", plain<EaseCubicActionOut>(), 0.0f, 0.875f, 1.0f},
        {"cubic in-out", plain<EaseCubicActionInOut>(), 0.0f, 0.5f, 1.0f},
        {"in, rate 2", with<EaseIn>(2.0f), 0.0f, 0.25f, 1.0f},
        {"in, rate 1 is linear", with<EaseIn>(1.0f), 0.0f, 0.5f, 1.0f},
        {"out, rate 2", with<EaseOut>(2.0f), 0.0f, 0.70710678f, 1.0f},
        {"in-out, rate 3", with<EaseInOut>(3.0f), 0.0f, 0.5f, 1.0f},
        // Halfway, the sine factors of the 0.3 period are +-1/2 and +-1.
        {"elastic in", with<EaseElasticIn>(0.3f), 0.0f, -0.015625f, 1.0f},
        {"elastic out", with<EaseElasticOut>(0.3f), 0.0f, 1.015625f, 1.0f},
        {"elastic in-out", with<EaseElasticInOut>(0.3f), 0.0f, 0.5f, 1.0f},
        {"bezier", bezier(0.0f, 0.5f, 1.0f, 1.0f), 0.0f, 0.6875f, 1.0f},
        // Before its control values are set it is the straight line.
        {"bezier, values unset", plain<EaseBezierAction>(), 0.0f, 0.5f, 1.0f},
        {"plain rate ease: unchanged", with<EaseRateAction>(4.0f), 0.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh probe through handed and is updated at 0, 0.5 and 1 in that order.
        const std::vector<float> values = handed(c.make, {0.0f, 0.5f, 1.0f});
        ASSERT_EQ(3u, values.size());
        EXPECT_NEAR(c.at0, values[0], 1e-6f);
        EXPECT_NEAR(c.atHalf, values[1], 1e-6f);
        EXPECT_NEAR(c.at1, values[2], 1e-6f);
    }

    // Exactness at the ends where it is promised, and its absence where it is not.
    EXPECT_THAT(handed(plain<EaseExponentialOut>(), {0.0f, 1.0f}), ElementsAre(0.0f, 1.0f));
    // At 1 exponential in gives 1 - 0.001 = 0.999.
    EXPECT_LT(handed(plain<EaseExponentialIn>(), {1.0f})[0], 1.0f);
    // The back-in dip is deepest near 0.42, at about -0.1; the out curve peaks as far above 1.
    EXPECT_NEAR(-0.1f, handed(plain<EaseBackIn>(), {0.42f})[0], 0.001f);
    // Back out mirrors back in, out(t) = 1 - in(1 - t), so its peak at 0.58 matches the dip at
    // 0.42.
    EXPECT_NEAR(1.1f, handed(plain<EaseBackOut>(), {0.58f})[0], 0.001f);
}

// Each ease written out from its formula in double precision, to check that every class hands on its own curve
// between the ends, where the curves of one family all agree (every in-out curve gives 0.5 halfway). At 0.25 and 0.75
// alone the exponential and quintic in-out curves still coincide, hence 0.1 and 0.6 as well.
TEST_F(Eases, HandTheirInnerActionTheirOwnCurveBetweenTheEnds)
{
    using namespace engine;
    using Formula = std::function<double(double)>;
    const double pi = 3.14159265358979323846;
    // The bounce profile.
    const auto b = [](double t) {
        // The breakpoints 1/2.75, 2/2.75 and 2.5/2.75 choose the branch; each later branch shifts
        // t to its own centre and lifts its parabola nearer 1.
        if (t < 1 / 2.75) {
            return 7.5625 * t * t;
        }
        if (t < 2 / 2.75) {
            t -= 1.5 / 2.75;
            return 7.5625 * t * t + 0.75;
        }
        if (t < 2.5 / 2.75) {
            t -= 2.25 / 2.75;
            return 7.5625 * t * t + 0.9375;
        }
        t -= 2.625 / 2.75;
        return 7.5625 * t * t + 0.984375;
    };
    // Both halves of an in-out curve, each given u = 2t.
    const auto inOut = [](Formula firstHalf, Formula secondHalf) -> Formula {
        // At t = 0.5, 2t = 1 is not below 1, so the second half is used there.
        return [=](double t) { return 2 * t < 1 ? firstHalf(2 * t) : secondHalf(2 * t); };
    };
    const double period = 0.3;
    // Sine factor shared by the elastic formulas. At u = -0.5 it is sin(-0.575 x 2pi / 0.3) = 0.5,
    // which times -2^-5 gives the -0.015625 expected halfway in the previous test.
    const auto elastic = [=](double u) { return std::sin((u - period / 4) * 2 * pi / period); };
    struct Case
    {
        const char* name;
        MakeEase make;
        Formula curve;
    };
    const Case cases[] = {
        {"exponential in", plain<EaseExponentialIn>(), [](double t) { return std::pow(2.0, 10 * (t - 1)) - 0.001; }},
        {"exponential out", plain<EaseExponentialOut>(), [](double t) { return 1 - std::pow(2.0, -10 * t); }},
        {"exponential in-out", plain<EaseExponentialInOut>(),
         inOut([](double u) { return 0.5 * std::pow(2.0, 10 * (u - 1)); },
               [](double u) { return 0.5 * (2 - std::pow(2.0, -10 * (u - 1))); })},
        {"sine in", plain<EaseSineIn>(), [=](double t) { return 1 - std::cos(t * pi / 2); }},
        {"sine out", plain<EaseSineOut>(), [=](double t) { return std::sin(t * pi / 2); }},
        {"sine in-out", plain<EaseSineInOut>(), [=](double t) { return -0.5 * (std::cos(pi * t) - 1); }},
        {"bounce in", plain<EaseBounceIn>(), [=](double t) { return 1 - b(1 - t); }},
        {"bounce out", plain<EaseBounceOut>(), b},
        {"bounce in-out", plain<EaseBounceInOut>(),
         inOut([=](double u) { return 0.5 * (1 - b(1 - u)); }, [=](double u) { return 0.5 * b(u - 1) + 0.5; })},
        {"back in", plain<EaseBackIn>(), [](double t) { return t * t * (2.70158 * t - 1.70158); }},
        {"back out", plain<EaseBackOut>(),
         [](double t) { return (t - 1) * (t - 1) * (2.70158 * (t - 1) + 1.70158) + 1; }},
        {"back in-out", plain<EaseBackInOut>(),
         inOut([](double u) { return 0.5 * u * u * (3.5949094 * u - 2.5949094); },
               [](double u) { return 0.5 * (u - 2) * (u - 2) * (3.5949094 * (u - 2) + 2.5949094) + 1; })},
        {"quadratic in", plain<EaseQuadraticActionIn>(), [](double t) { return t * t; }},
        {"quadratic out", plain<EaseQuadraticActionOut>(), [](double t) { return -t * (t - 2); }},
        {"quadratic in-out", plain<EaseQuadraticActionInOut>(),
         inOut([](double u) { return 0.5 * u * u; }, [](double u) { return -0.5 * ((u - 1) * (u - 3) - 1); })},
        {"quartic in", plain<EaseQuarticActionIn>(), [](double t) { return std::pow(t, 4); }},
        {"quartic out", plain<EaseQuarticActionOut>(), [](double t) { return -(std::pow(t - 1, 4) - 1); }},
        {"quartic in-out", plain<EaseQuarticActionInOut>(),
         inOut([](double u) { return 0.5 * std::pow(u, 4); },
               [](double u) { return -0.5 * (std::pow(u - 2, 4) - 2); })},
        {"quintic in", plain<EaseQuinticActionIn>(), [](double t) { return std::pow(t, 5); }},
        {"quintic out", plain<EaseQuinticActionOut>(), [](double t) { return std::pow(t - 1, 5) + 1; }},
        {"quintic in-out", plain<EaseQuinticActionInOut>(),
         inOut([](double u) { return 0.5 * std::pow(u, 5); }, [](double u) { return 0.5 * (std::pow(u - 2, 5) + 2); })},
        {"circle in", plain<EaseCircleActionIn>(), [](double t) { return -(std::sqrt(1 - t * t) - 1); }},
        {"circle out", plain<EaseCircleActionOut>(), [](double t) { return std::sqrt(1 - (t - 1) * (t - 1)); }},
        {"circle in-out", plain<EaseCircleActionInOut>(),
         inOut([](double u) { return -0.5 * (std::sqrt(1 - u * u) - 1); },
               [](double u) { return 0.5 * (std::sqrt(1 - (u - 2) * (u - 2)) + 1); })},
        {"cubic in", plain<EaseCubicActionIn>(), [](double t) { return t * t * t; }},
        {"cubic out", plain<EaseCubicActionOut>(), [](double t) { return std::pow(t - 1, 3) + 1; }},
        {"cubic in-out", plain<EaseCubicActionInOut>(),
         inOut([](double u) { return 0.5 * u * u * u; }, [](double u) { return 0.5 * (std::pow(u - 2, 3) + 2); })},
        // A rate that is no whole number, so that the rate eases cannot pass for a polynomial one.
        {"in, rate 2.5", with<EaseIn>(2.5f), [](double t) { return std::pow(t, 2.5); }},
        {"out, rate 2.5", with<EaseOut>(2.5f), [](double t) { return std::pow(t, 1 / 2.5); }},
        {"in-out, rate 2.5", with<EaseInOut>(2.5f),
         inOut([](double u) { return 0.5 * std::pow(u, 2.5); },
               [](double u) { return 1 - 0.5 * std::pow(2 - u, 2.5); })},
        // The rate the split transitions use.
        {"in-out, rate 3", with<EaseInOut>(3.0f),
         inOut([](double u) { return 0.5 * std::pow(u, 3); }, [](double u) { return 1 - 0.5 * std::pow(2 - u, 3); })},
        {"elastic in", with<EaseElasticIn>(0.3f),
         [=](double t) { return -std::pow(2.0, 10 * (t - 1)) * elastic(t - 1); }},
        {"elastic out", with<EaseElasticOut>(0.3f), [=](double t) { return std::pow(2.0, -10 * t) * elastic(t) + 1; }},
        {"elastic in-out", with<EaseElasticInOut>(0.3f),
         inOut([=](double u) { return -0.5 * std::pow(2.0, 10 * (u - 1)) * elastic(u - 1); },
               [=](double u) { return 0.5 * std::pow(2.0, -10 * (u - 1)) * elastic(u - 1) + 1; })},
        {"bezier", bezier(0.0f, 0.5f, 1.0f, 1.0f),
         [](double t) { return 3 * t * (1 - t) * (1 - t) * 0.5 + 3 * t * t * (1 - t) + t * t * t; }},
    };
    // These are floats, so each double formula is evaluated at the same rounded inputs the ease
    // receives.
    const float times[] = {0.1f, 0.25f, 0.6f, 0.75f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> values = handed(c.make, {times[0], times[1], times[2], times[3]});
        ASSERT_EQ(std::size(times), values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // 2e-6 allows for the ease's single-precision arithmetic against the double reference.
            EXPECT_NEAR(c.curve(times[i]), values[i], 2e-6) << "t = " << times[i];
        }
    }
}

TEST_F(Eases, ElasticPeriodZeroStandsForTheDefault)
{
    using namespace engine;
    struct Case
    {
        const char* name;
        MakeEase zero, stand;
    };
    // Each row pairs a zero-period ease with the same class built with the period it should match.
    const Case cases[] = {
        {"in", with<EaseElasticIn>(0.0f), with<EaseElasticIn>(0.3f)},
        {"out", with<EaseElasticOut>(0.0f), with<EaseElasticOut>(0.3f)},
        // The in-out curve has a stand-in of its own: 0.45, made as 0.3 x 1.5 in single precision.
        {"in-out", with<EaseElasticInOut>(0.0f), with<EaseElasticInOut>(0.3f * 1.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> zero = handed(c.zero, {0.1f, 0.3f, 0.7f, 0.9f});
        const std::vector<float> stand = handed(c.stand, {0.1f, 0.3f, 0.7f, 0.9f});
        // Every value must be finite, so period 0 is never used as given.
        for (float v : zero) {
            EXPECT_TRUE(std::isfinite(v));
        }
        // Exact equality of floats, which is why the in-out period is written as 0.3f * 1.5f
        // rather than 0.45f.
        EXPECT_EQ(stand, zero);
    }
    // Any other period is used as given.
    EXPECT_NE(handed(with<EaseElasticIn>(0.3f), {0.7f}), handed(with<EaseElasticIn>(0.5f), {0.7f}));
}

TEST_F(Eases, ReverseToTheirMirrorClassAroundTheReversedInnerAction)
{
    using namespace engine;
    struct Case
    {
        const char* name;
        MakeEase make;
        std::type_index reversed;
    };
    // Exponential, sine, bounce, back and elastic in and out eases reverse to each other's class;
    // each in-out reverses to itself.
    const Case cases[] = {
        {"exponential in", plain<EaseExponentialIn>(), typeid(EaseExponentialOut)},
        {"exponential out", plain<EaseExponentialOut>(), typeid(EaseExponentialIn)},
        {"exponential in-out", plain<EaseExponentialInOut>(), typeid(EaseExponentialInOut)},
        {"sine in", plain<EaseSineIn>(), typeid(EaseSineOut)},
        {"sine out", plain<EaseSineOut>(), typeid(EaseSineIn)},
        {"sine in-out", plain<EaseSineInOut>(), typeid(EaseSineInOut)},
        {"bounce in", plain<EaseBounceIn>(), typeid(EaseBounceOut)},
        {"bounce out", plain<EaseBounceOut>(), typeid(EaseBounceIn)},
        {"bounce in-out", plain<EaseBounceInOut>(), typeid(EaseBounceInOut)},
        {"back in", plain<EaseBackIn>(), typeid(EaseBackOut)},
        {"back out", plain<EaseBackOut>(), typeid(EaseBackIn)},
        {"back in-out", plain<EaseBackInOut>(), typeid(EaseBackInOut)},
        {"elastic in", with<EaseElasticIn>(0.3f), typeid(EaseElasticOut)},
        {"elastic out", with<EaseElasticOut>(0.3f), typeid(EaseElasticIn)},
        {"elastic in-out", with<EaseElasticInOut>(0.3f), typeid(EaseElasticInOut)},
        // The polynomial and circle eases keep their class: an in stays an in.
        {"quadratic in", plain<EaseQuadraticActionIn>(), typeid(EaseQuadraticActionIn)},
        {"quadratic out", plain<EaseQuadraticActionOut>(), typeid(EaseQuadraticActionOut)},
        {"quadratic in-out", plain<EaseQuadraticActionInOut>(), typeid(EaseQuadraticActionInOut)},
        {"quartic in", plain<EaseQuarticActionIn>(), typeid(EaseQuarticActionIn)},
        {"quartic out", plain<EaseQuarticActionOut>(), typeid(EaseQuarticActionOut)},
        {"quartic in-out", plain<EaseQuarticActionInOut>(), typeid(EaseQuarticActionInOut)},
        {"quintic in", plain<EaseQuinticActionIn>(), typeid(EaseQuinticActionIn)},
        {"quintic out", plain<EaseQuinticActionOut>(), typeid(EaseQuinticActionOut)},
        {"quintic in-out", plain<EaseQuinticActionInOut>(), typeid(EaseQuinticActionInOut)},
        {"circle in", plain<EaseCircleActionIn>(), typeid(EaseCircleActionIn)},
        {"circle out", plain<EaseCircleActionOut>(), typeid(EaseCircleActionOut)},
        {"circle in-out", plain<EaseCircleActionInOut>(), typeid(EaseCircleActionInOut)},
        {"cubic in", plain<EaseCubicActionIn>(), typeid(EaseCubicActionIn)},
        {"cubic out", plain<EaseCubicActionOut>(), typeid(EaseCubicActionOut)},
        {"cubic in-out", plain<EaseCubicActionInOut>(), typeid(EaseCubicActionInOut)},
        {"in", with<EaseIn>(2.0f), typeid(EaseIn)},
        {"out", with<EaseOut>(2.0f), typeid(EaseOut)},
        {"in-out", with<EaseInOut>(2.0f), typeid(EaseInOut)},
        {"bezier", bezier(0.0f, 0.2f, 0.8f, 1.0f), typeid(EaseBezierAction)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        // An inner duration of 2 s lets the duration check below see that the reverse keeps it.
        ActionEase* ease = c.make(ProbeInterval::create(2.0f, "p", &calls));
        // A reverse that is not an ease, or is null, fails the cast and the row.
        auto* reversed = dynamic_cast<ActionEase*>(ease->reverse());
        ASSERT_NE(nullptr, reversed);
        // Compares the dynamic class of the reverse, not the pointer's static type.
        EXPECT_EQ(c.reversed, std::type_index(typeid(*reversed)));
        EXPECT_EQ(2.0f, reversed->getDuration());
        reversed->startWithTarget(node());
        reversed->update(0.5f);
        // Only the probe's reverse, logged as p~, is started and updated, which shows the reversed
        // ease wraps a reversed inner action and leaves the original probe untouched.
        EXPECT_THAT(calls, ElementsAre("p~.start", testing::StartsWith("p~.update(")));
    }
}

TEST_F(Eases, ReversesCarryTheirParameters)
{
    using namespace engine;
    struct Case
    {
        const char* name;
        MakeEase forward;
        MakeEase expected;
    };
    // Rate eases turn rate x into 1/x; elastic keeps its period across the in/out swap; bezier
    // takes its control values in opposite order.
    const Case cases[] = {
        {"in: rate inverted", with<EaseIn>(2.0f), with<EaseIn>(0.5f)},
        {"out: rate inverted", with<EaseOut>(4.0f), with<EaseOut>(0.25f)},
        {"in-out: rate inverted too", with<EaseInOut>(3.0f), with<EaseInOut>(1.0f / 3.0f)},
        {"elastic in: same period", with<EaseElasticIn>(0.4f), with<EaseElasticOut>(0.4f)},
        {"elastic out: same period", with<EaseElasticOut>(0.4f), with<EaseElasticIn>(0.4f)},
        {"elastic in-out: same period", with<EaseElasticInOut>(0.6f), with<EaseElasticInOut>(0.6f)},
        {"bezier: control values in the opposite order", bezier(0.0f, 0.2f, 0.8f, 1.0f),
         bezier(1.0f, 0.8f, 0.2f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reversed ease's inner action is the probe's reverse.
        ActionEase* reversed =
            dynamic_cast<ActionEase*>(c.forward(ProbeInterval::create(1.0f, "p", nullptr))->reverse());
        ASSERT_NE(nullptr, reversed);
        reversed->startWithTarget(node());
        for (float t : {0.25f, 0.7f}) {
            reversed->update(t);
        }
        // Values the reversed inner action recorded must equal, exactly, what a directly made
        // expected ease hands its own probe at 0.25 and 0.7.
        EXPECT_EQ(handed(c.expected, {0.25f, 0.7f}), static_cast<ProbeInterval*>(reversed->getInnerAction())->updates);
    }
    // The values themselves: 0.25^0.5, and the bezier 1, 0.8, 0.2, 0 a quarter of the way.
    EXPECT_THAT(handed(with<EaseIn>(0.5f), {0.25f}), ElementsAre(0.5f));
    // 0.75^3 x 1 + 3 x 0.25 x 0.75^2 x 0.8 + 3 x 0.25^2 x 0.75 x 0.2 = 0.421875 + 0.3375 +
    // 0.028125 = 0.7875.
    EXPECT_NEAR(0.7875f, handed(bezier(1.0f, 0.8f, 0.2f, 0.0f), {0.25f})[0], 1e-6f);
}

TEST_F(Eases, RunOverTheirOwnDurationAndStopTheirInnerAction)
{
    using namespace engine;
    Calls calls;
    ProbeInterval* inner = ProbeInterval::create(1.0f, "i", &calls);
    EaseIn* ease = EaseIn::create(inner, 2.0f);
    // The ease keeps the duration its inner action had when it was made.
    inner->setDuration(10.0f);
    EXPECT_EQ(1.0f, ease->getDuration());
    EXPECT_EQ(inner, ease->getInnerAction());

    Node* target = node();
    ease->startWithTarget(target);
    // Steps of 0, 0.5 and 0.5 give elapsed 0, 0.5 and 1, so rate 2 hands the probe 0, 0.25 and 1.
    ease->step(0.0f);
    ease->step(0.5f);
    EXPECT_FALSE(ease->isDone());
    ease->step(0.5f);
    EXPECT_TRUE(ease->isDone());
    // The ease reaching its end does not mark its inner action done; only stop below reaches the
    // probe.
    EXPECT_FALSE(inner->isDone());
    ease->stop();
    EXPECT_THAT(calls, ElementsAre("i.start", "i.update(0)", "i.update(0.25)", "i.update(1)", "i.stop"));
    // Stopping clears the ease's target.
    EXPECT_EQ(nullptr, ease->getTarget());

    // Through the action manager, on a real move.
    Node* mover = node();
    // Added unpaused, so the manager's first update starts it.
    manager()->addAction(EaseInOut::create(MoveBy::create(1.0f, Vec2(100, 0)), 2.0f), mover, false);
    manager()->update(0.0f);
    manager()->update(0.25f);
    // At 0.25 s the rate-2 in-out is in its first half: 0.5 x (2 x 0.25)^2 = 0.125 of 100, so x is
    // 12.5.
    EXPECT_FLOAT_EQ(12.5f, mover->getPositionX());
    manager()->update(0.75f);
    EXPECT_FLOAT_EQ(100.0f, mover->getPositionX());
    // The finished ease is removed from the node.
    EXPECT_EQ(0, mover->getNumberOfRunningActions());
}

TEST_F(Eases, ClonesCopyParametersAndWrapACloneOfTheInnerAction)
{
    using namespace engine;
    struct Case
    {
        const char* name;
        MakeEase make;
    };
    const Case cases[] = {
        {"sine in", plain<EaseSineIn>()},
        {"out, rate 3", with<EaseOut>(3.0f)},
        {"elastic in-out, period 0.6", with<EaseElasticInOut>(0.6f)},
        {"bezier", bezier(0.0f, 0.9f, 0.1f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls calls;
        ActionEase* ease = c.make(ProbeInterval::create(1.0f, "p", &calls));
        // The clone must come back as an ease of the same dynamic class.
        ActionEase* copy = dynamic_cast<ActionEase*>(ease->clone());
        ASSERT_NE(nullptr, copy);
        EXPECT_EQ(typeid(*ease), typeid(*copy));
        ease->startWithTarget(node());
        // Both are started before either is updated, so the log runs start, start, update, update.
        copy->startWithTarget(node());
        ease->update(0.3f);
        copy->update(0.3f);
        // The copy's inner action is the probe's clone ("p'"), and it is handed the same eased value.
        EXPECT_THAT(calls, ElementsAre("p.start", "p'.start", testing::StartsWith("p.update("),
                                       testing::StartsWith("p'.update(")));
        // Equal recorded values show the clone carries the same rate, period or control values.
        EXPECT_EQ(static_cast<ProbeInterval*>(ease->getInnerAction())->updates,
                  static_cast<ProbeInterval*>(copy->getInnerAction())->updates);
    }
    // The plain rate ease has neither copy nor reverse.
    EaseRateAction* rate = EaseRateAction::create(ProbeInterval::create(1.0f, "r", nullptr), 2.0f);
    // The plain rate ease yields null from both clone and reverse.
    EXPECT_EQ(nullptr, rate->clone());
    EXPECT_EQ(nullptr, rate->reverse());
}

TEST_F(Eases, RefuseWhatTheyCannotRun)
{
    using namespace engine;
    // No inner action: no ease, and nothing logged.
    testing::internal::CaptureStdout();
    // A null inner action gives null from create for plain, rate, period and bezier eases, with
    // nothing printed.
    EXPECT_EQ(nullptr, EaseSineIn::create(nullptr));
    EXPECT_EQ(nullptr, EaseIn::create(nullptr, 2.0f));
    EXPECT_EQ(nullptr, EaseElasticOut::create(nullptr, 0.3f));
    EXPECT_EQ(nullptr, EaseBezierAction::create(nullptr));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());

    // An inner action without reverse gives an ease without reverse.
    EXPECT_EQ(nullptr, EaseSineIn::create(MoveTo::create(1.0f, Vec2(5, 5)))->reverse());
    EXPECT_EQ(nullptr, EaseIn::create(MoveTo::create(1.0f, Vec2(5, 5)), 2.0f)->reverse());
    EXPECT_EQ(nullptr, EaseBezierAction::create(MoveTo::create(1.0f, Vec2(5, 5)))->reverse());

    // No target: a log line, and neither the ease nor its inner action starts.
    Calls calls;
    EaseSineOut* ease = EaseSineOut::create(ProbeInterval::create(1.0f, "p", &calls));
    testing::internal::CaptureStdout();
    // With a null target the error is printed and the inner probe is never started, leaving its
    // log empty.
    ease->startWithTarget(nullptr);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                HasSubstr("ActionEase::startWithTarget error: target or _inner is nullptr!\n"));
    EXPECT_TRUE(calls.empty());
}

} // namespace
