// Easing curves that map a normalised time (0 at the start, 1 at the end) to eased progress.
#pragma once

namespace engine::tweenfunc {

// Curve selected by a type code (-1 custom, 0 linear ... 30 bounce in-out; any other code eases sine in-out).
// Codes 22-24 read the elastic period from params[0] (0.3 when params is null); code -1 reads the custom control
// points. The array is read for no other code.
float tweenTo(float time, int type, const float* params);

float linear(float time);

float sineEaseIn(float time);
float sineEaseOut(float time);
float sineEaseInOut(float time);

float quadEaseIn(float time);
float quadEaseOut(float time);
float quadEaseInOut(float time);

float cubicEaseIn(float time);
float cubicEaseOut(float time);
float cubicEaseInOut(float time);

float quartEaseIn(float time);
float quartEaseOut(float time);
float quartEaseInOut(float time);

float quintEaseIn(float time);
float quintEaseOut(float time);
float quintEaseInOut(float time);

// expoEaseIn stops at 0.999 just before t = 1 and is exactly 0 only at t = 0.
float expoEaseIn(float time);
float expoEaseOut(float time);
float expoEaseInOut(float time);

float circEaseIn(float time);
float circEaseOut(float time);
float circEaseInOut(float time);

// t exactly 0 or 1 is returned unchanged; only the in-out curve replaces a zero period (by 0.3 x 1.5).
float elasticEaseIn(float time, float period);
float elasticEaseOut(float time, float period);
float elasticEaseInOut(float time, float period);

float backEaseIn(float time);
float backEaseOut(float time);
float backEaseInOut(float time);

float bounceEaseIn(float time);
float bounceEaseOut(float time);
float bounceEaseInOut(float time);

float easeIn(float time, float rate);
float easeOut(float time, float rate);
float easeInOut(float time, float rate);

// Same formulas as the quad curves; the quadratic actions call these.
float quadraticIn(float time);
float quadraticOut(float time);
float quadraticInOut(float time);

// Cubic Bezier over the y values params[1], [3], [5], [7] of four (x, y) control points; null params give time.
float customEase(float time, const float* params);

// Cubic Bernstein blend of the four values.
float bezieratFunction(float a, float b, float c, float d, float t);

// The bounce profile: four parabolic arcs that each reach full height.
float bounceTime(float time);

} // namespace engine::tweenfunc
