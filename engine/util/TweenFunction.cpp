/*
 * Maps a normalised time to eased progress with closed-form curves, and tweenTo turns a numeric
 * type code into a call to one of them. Most in-out curves double the time, run a half-scaled in
 * curve on the first half and its mirror on the second, and meet at 0.5 when t is 0.5. The curves
 * share only the constants below. No state is kept, so calls can come in any order and give the
 * same results.
 */
#include "engine/util/TweenFunction.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace engine::tweenfunc {

namespace {

constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kTwoPi = kPi * 2.0f;

// backEaseIn is t²(2.70158 t − 1.70158), which reaches 1 at t = 1 and dips to about −0.1 near t =
// 0.42 before rising.
constexpr float kBackOvershoot = 1.70158f;
constexpr float kBackFactor = kBackOvershoot + 1.0f;
// The in-out curve widens the overshoot by 1.525, rounded to float.
constexpr float kBackInOutOvershoot = kBackOvershoot * 1.525f;
constexpr float kBackInOutFactor = kBackInOutOvershoot + 1.0f;

constexpr float kElasticDefaultPeriod = 0.3f;
// A zero period would divide by zero; in-out falls back to 0.3 x 1.5 rounded to float.
constexpr float kElasticInOutZeroPeriod = 0.3f * 1.5f;

// These asserts pin the rounded float constants at compile time, so any change in their rounding
// stops the build instead of quietly moving the curves.
static_assert(std::bit_cast<std::uint32_t>(kBackInOutOvershoot) == 0x402612FFu);
static_assert(kBackInOutFactor == 3.5949094f);
static_assert(kBackFactor == 2.70158f);
static_assert(std::bit_cast<std::uint32_t>(kElasticInOutZeroPeriod) == 0x3EE66667u);

} // namespace

// Only codes −1 and 22–24 look at params, and customEase checks it for null itself. Any code
// outside −1..30 falls to sine in-out.
float tweenTo(float time, int type, const float* params)
{
    switch (type) {
    case -1:
        return customEase(time, params);
    case 0:
        return linear(time);
    case 1:
        return sineEaseIn(time);
    case 2:
        return sineEaseOut(time);
    case 3:
        return sineEaseInOut(time);
    case 4:
        return quadEaseIn(time);
    case 5:
        return quadEaseOut(time);
    case 6:
        return quadEaseInOut(time);
    case 7:
        return cubicEaseIn(time);
    case 8:
        return cubicEaseOut(time);
    case 9:
        return cubicEaseInOut(time);
    case 10:
        return quartEaseIn(time);
    case 11:
        return quartEaseOut(time);
    case 12:
        return quartEaseInOut(time);
    case 13:
        return quintEaseIn(time);
    case 14:
        return quintEaseOut(time);
    case 15:
        return quintEaseInOut(time);
    case 16:
        return expoEaseIn(time);
    case 17:
        return expoEaseOut(time);
    case 18:
        return expoEaseInOut(time);
    case 19:
        return circEaseIn(time);
    case 20:
        return circEaseOut(time);
    case 21:
        return circEaseInOut(time);
    case 22:
        return elasticEaseIn(time, params ? params[0] : kElasticDefaultPeriod);
    case 23:
        return elasticEaseOut(time, params ? params[0] : kElasticDefaultPeriod);
    case 24:
        return elasticEaseInOut(time, params ? params[0] : kElasticDefaultPeriod);
    case 25:
        return backEaseIn(time);
    case 26:
        return backEaseOut(time);
    case 27:
        return backEaseInOut(time);
    case 28:
        return bounceEaseIn(time);
    case 29:
        return bounceEaseOut(time);
    case 30:
        return bounceEaseInOut(time);
    default:
        return sineEaseInOut(time);
    }
}

float linear(float time)
{
    return time;
}

float sineEaseIn(float time)
{
    return 1.0f - std::cos(time * kHalfPi);
}

float sineEaseOut(float time)
{
    return std::sin(time * kHalfPi);
}

float sineEaseInOut(float time)
{
    // For example, t = 0 gives 0, t = 0.5 gives 0.5 and t = 1 gives 1.
    return -0.5f * (std::cos(kPi * time) - 1.0f);
}

float quadEaseIn(float time)
{
    return time * time;
}

float quadEaseOut(float time)
{
    // This equals 2t − t², so t = 0.5 gives 0.75.
    return -time * (time - 2.0f);
}

float quadEaseInOut(float time)
{
    // For example, t = 0.75 makes u = 1.5, then 0.5, giving −0.5(0.5·(−1.5) − 1) = 0.875.
    float u = time * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u;
    }
    u -= 1.0f;
    return -0.5f * (u * (u - 2.0f) - 1.0f);
}

float cubicEaseIn(float time)
{
    return time * time * time;
}

float cubicEaseOut(float time)
{
    const float u = time - 1.0f;
    return u * u * u + 1.0f;
}

float cubicEaseInOut(float time)
{
    float u = time * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u;
    }
    // Subtracting 2 puts t = 1 at u = 0, giving 0.5·2 = 1. At t = 0.5, u = −1 gives 0.5, the same
    // value the first half ends on.
    u -= 2.0f;
    return 0.5f * (u * u * u + 2.0f);
}

float quartEaseIn(float time)
{
    return time * time * time * time;
}

float quartEaseOut(float time)
{
    const float u = time - 1.0f;
    return -(u * u * u * u - 1.0f);
}

float quartEaseInOut(float time)
{
    float u = time * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u * u;
    }
    u -= 2.0f;
    return -0.5f * (u * u * u * u - 2.0f);
}

float quintEaseIn(float time)
{
    return time * time * time * time * time;
}

float quintEaseOut(float time)
{
    const float u = time - 1.0f;
    return u * u * u * u * u + 1.0f;
}

float quintEaseInOut(float time)
{
    float u = time * 2.0f;
    if (u < 1.0f) {
        return 0.5f * u * u * u * u * u;
    }
    u -= 2.0f;
    return 0.5f * (u * u * u * u * u + 2.0f);
}

float expoEaseIn(float time)
{
    return time == 0.0f ? 0.0f : std::exp2(10.0f * (time - 1.0f)) - 0.001f;
}

float expoEaseOut(float time)
{
    // Without this case, t = 1 would give 1 − 2^−10 ≈ 0.99902, so the exact 1 is returned.
    return time == 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * time);
}

float expoEaseInOut(float time)
{
    // The exponential only approaches the endpoints; at t = 0 the first branch would give
    // 0.5·2^−10 ≈ 0.00049.
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    const float u = time * 2.0f - 1.0f;
    if (time < 0.5f) {
        return 0.5f * std::exp2(10.0f * u);
    }
    return 0.5f * (2.0f - std::exp2(-10.0f * u));
}

float circEaseIn(float time)
{
    // Time must stay in [−1, 1]; beyond that the square root's argument is negative and the result
    // is NaN.
    return -(std::sqrt(1.0f - time * time) - 1.0f);
}

float circEaseOut(float time)
{
    const float u = time - 1.0f;
    return std::sqrt(1.0f - u * u);
}

float circEaseInOut(float time)
{
    float u = time * 2.0f;
    if (u < 1.0f) {
        return -0.5f * (std::sqrt(1.0f - u * u) - 1.0f);
    }
    u -= 2.0f;
    return 0.5f * (std::sqrt(1.0f - u * u) + 1.0f);
}

float elasticEaseIn(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    // The shift s makes the phase at t = 1 equal −π/2, so the sine is −1 and the result approaches
    // 1. With period 0.3, s is 0.075.
    const float s = period / 4.0f;
    const float u = time - 1.0f;
    return -(std::exp2(10.0f * u) * std::sin((u - s) * kTwoPi / period));
}

float elasticEaseOut(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    const float s = period / 4.0f;
    // At t = 0 the phase is −π/2, so the formula gives 2^0·(−1) + 1 = 0. That matches the exact
    // value the check above returns.
    return std::exp2(-10.0f * time) * std::sin((time - s) * kTwoPi / period) + 1.0f;
}

float elasticEaseInOut(float time, float period)
{
    if (time == 0.0f || time == 1.0f) {
        return time;
    }
    if (period == 0.0f) {
        period = kElasticInOutZeroPeriod;
    }
    const float s = period / 4.0f;
    const float u = time * 2.0f - 1.0f;
    // At t = 0.5 (u = 0) both branches give 0.5: −0.5·sin(−π/2) and 0.5·sin(−π/2) + 1.
    if (u < 0.0f) {
        return -0.5f * std::exp2(10.0f * u) * std::sin((u - s) * kTwoPi / period);
    }
    return std::exp2(-10.0f * u) * std::sin((u - s) * kTwoPi / period) * 0.5f + 1.0f;
}

float backEaseIn(float time)
{
    return time * time * (kBackFactor * time - kBackOvershoot);
}

float backEaseOut(float time)
{
    const float u = time - 1.0f;
    return u * u * (kBackFactor * u + kBackOvershoot) + 1.0f;
}

float backEaseInOut(float time)
{
    float u = time * 2.0f;
    if (u < 1.0f) {
        // At u = 1 this gives 0.5·(3.5949094 − 2.5949095) ≈ 0.5, which joins the second half.
        return 0.5f * u * u * (kBackInOutFactor * u - kBackInOutOvershoot);
    }
    u -= 2.0f;
    return 0.5f * u * u * (kBackInOutFactor * u + kBackInOutOvershoot) + 1.0f;
}

float bounceTime(float time)
{
    // 7.5625 is 2.75², so each squared offset adds exactly the missing height at its span's edge.
    // For example, the second arc adds 7.5625·(0.5/2.75)² = 0.25 to 0.75. The arcs' lowest points
    // are 0.75, 0.9375 and 0.984375.
    if (time < 1.0f / 2.75f) {
        return 7.5625f * time * time;
    }
    if (time < 2.0f / 2.75f) {
        time -= 1.5f / 2.75f;
        return 7.5625f * time * time + 0.75f;
    }
    if (time < 2.5f / 2.75f) {
        time -= 2.25f / 2.75f;
        return 7.5625f * time * time + 0.9375f;
    }
    time -= 2.625f / 2.75f;
    return 7.5625f * time * time + 0.984375f;
}

float bounceEaseIn(float time)
{
    // This mirrors the bounce in both time and value, so the small bounces come first.
    return 1.0f - bounceTime(1.0f - time);
}

float bounceEaseOut(float time)
{
    return bounceTime(time);
}

float bounceEaseInOut(float time)
{
    // The first half is bounceEaseIn at double speed and half height; both halves give 0.5 at t =
    // 0.5.
    if (time < 0.5f) {
        return 0.5f * (1.0f - bounceTime(1.0f - time * 2.0f));
    }
    return 0.5f * bounceTime(time * 2.0f - 1.0f) + 0.5f;
}

float easeIn(float time, float rate)
{
    return std::pow(time, rate);
}

float easeOut(float time, float rate)
{
    // The reciprocal exponent turns the in curve around; rate 2 gives the square root, so t = 0.25
    // gives 0.5.
    return std::pow(time, 1.0f / rate);
}

float easeInOut(float time, float rate)
{
    // With rate 2, t = 0.25 gives 0.5·0.5² = 0.125 and t = 0.75 gives 1 − 0.5·0.5² = 0.875.
    const float u = time * 2.0f;
    if (u < 1.0f) {
        return 0.5f * std::pow(u, rate);
    }
    return 1.0f - 0.5f * std::pow(2.0f - u, rate);
}

float quadraticIn(float time)
{
    return quadEaseIn(time);
}

float quadraticOut(float time)
{
    return quadEaseOut(time);
}

float quadraticInOut(float time)
{
    return quadEaseInOut(time);
}

float customEase(float time, const float* params)
{
    if (params == nullptr) {
        return time;
    }
    // The array holds (x, y) pairs; only the y values shape the curve.
    const float rest = 1.0f - time;
    // Time is used directly as the Bezier parameter, so the curve is never solved for x. Eight
    // floats must be readable. t = 0 yields params[1] and t = 1 yields params[7].
    return rest * rest * rest * params[1] + 3.0f * params[3] * time * rest * rest +
           3.0f * params[5] * time * time * rest + params[7] * time * time * time;
}

float bezieratFunction(float a, float b, float c, float d, float t)
{
    const float rest = 1.0f - t;
    // These are the same Bernstein weights as customEase, so t = 0.5 weights a, b, c and d by
    // 0.125, 0.375, 0.375 and 0.125.
    return std::pow(rest, 3.0f) * a + 3.0f * t * rest * rest * b + 3.0f * t * t * rest * c + std::pow(t, 3.0f) * d;
}

} // namespace engine::tweenfunc
