/*
 * Four-float vector arithmetic whose whole-record operations (scale, negate, and the scaling in
 * normalize) use SSE when __SSE__ or _M_X64 is defined and plain component code otherwise. The
 * static constants are defined here, and the member add and subtract pass this as dst to their
 * static forms. normalize goes through sumOfSquares so that its exact unit-length test adds the
 * squares in one order on both paths.
 */
#include "engine/util/Vec4.h"

#include <cmath>

#include "engine/util/MathConstants.h"

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define ENGINE_VEC4_SSE 1
#endif

namespace engine {

const Vec4 Vec4::ZERO(0.0f, 0.0f, 0.0f, 0.0f);
const Vec4 Vec4::ONE(1.0f, 1.0f, 1.0f, 1.0f);
const Vec4 Vec4::UNIT_X(1.0f, 0.0f, 0.0f, 0.0f);
const Vec4 Vec4::UNIT_Y(0.0f, 1.0f, 0.0f, 0.0f);
const Vec4 Vec4::UNIT_Z(0.0f, 0.0f, 1.0f, 0.0f);
const Vec4 Vec4::UNIT_W(0.0f, 0.0f, 0.0f, 1.0f);

namespace {

#if ENGINE_VEC4_SSE
// A Vec4 need not be 16-byte aligned, so the record is moved with unaligned loads and stores.
__m128 load(const Vec4& v)
{
    return _mm_loadu_ps(&v.x);
}

void store(Vec4& v, __m128 r)
{
    _mm_storeu_ps(&v.x, r);
}
#endif

// Sum of squares in the order x, y, z, w on either path, so the exact-1 test gives the same answer everywhere.
float sumOfSquares(const Vec4& v)
{
#if ENGINE_VEC4_SSE
    // One multiply squares all four lanes; the lanes are then added in scalar code, which fixes
    // the x, y, z, w order.
    const __m128 sq = _mm_mul_ps(load(v), load(v));
    float s[4];
    _mm_storeu_ps(s, sq);
    return s[0] + s[1] + s[2] + s[3];
#else
    return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
#endif
}

} // namespace

Vec4 Vec4::fromColor(unsigned int color)
{
    // Red comes from the top byte; 0x00FF0080 gives (0, 1, 0, 128/255 ≈ 0.502).
    const float r = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
    const float g = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    const float b = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    const float a = static_cast<float>(color & 0xFF) / 255.0f;
    return Vec4(r, g, b, a);
}

bool Vec4::isZero() const
{
    // Exact comparisons: -0.0 counts as zero, and any NaN component makes the answer false.
    return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f;
}

bool Vec4::isOne() const
{
    return x == 1.0f && y == 1.0f && z == 1.0f && w == 1.0f;
}

void Vec4::add(const Vec4& v)
{
    // this is both source and dst; each component is read before its own write, so the result is
    // still the sum.
    add(*this, v, this);
}

void Vec4::add(const Vec4& v1, const Vec4& v2, Vec4* dst)
{
    dst->x = v1.x + v2.x;
    dst->y = v1.y + v2.y;
    dst->z = v1.z + v2.z;
    dst->w = v1.w + v2.w;
}

void Vec4::subtract(const Vec4& v)
{
    subtract(*this, v, this);
}

void Vec4::subtract(const Vec4& v1, const Vec4& v2, Vec4* dst)
{
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
    dst->z = v1.z - v2.z;
    dst->w = v1.w - v2.w;
}

void Vec4::scale(float scalar)
{
#if ENGINE_VEC4_SSE
    // Broadcasts scalar to all four lanes and multiplies the whole record in one operation.
    store(*this, _mm_mul_ps(load(*this), _mm_set1_ps(scalar)));
#else
    x *= scalar;
    y *= scalar;
    z *= scalar;
    w *= scalar;
#endif
}

void Vec4::negate()
{
#if ENGINE_VEC4_SSE
    // Flipping the sign bit is exactly what scalar negation does, zeros and NaNs included.
    store(*this, _mm_xor_ps(load(*this), _mm_set1_ps(-0.0f)));
#else
    x = -x;
    y = -y;
    z = -z;
    w = -w;
#endif
}

void Vec4::clamp(const Vec4& min, const Vec4& max)
{
    if (x < min.x) {
        x = min.x;
    }
    if (x > max.x) {
        x = max.x;
    }
    if (y < min.y) {
        y = min.y;
    }
    if (y > max.y) {
        y = max.y;
    }
    if (z < min.z) {
        z = min.z;
    }
    if (z > max.z) {
        z = max.z;
    }
    if (w < min.w) {
        w = min.w;
    }
    if (w > max.w) {
        w = max.w;
    }
}

void Vec4::clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst)
{
    *dst = v;
    dst->clamp(min, max);
}

float Vec4::dot(const Vec4& v) const
{
    return x * v.x + y * v.y + z * v.z + w * v.w;
}

float Vec4::dot(const Vec4& v1, const Vec4& v2)
{
    return v1.x * v2.x + v1.y * v2.y + v1.z * v2.z + v1.w * v2.w;
}

float Vec4::length() const
{
    return std::sqrt(x * x + y * y + z * z + w * w);
}

float Vec4::lengthSquared() const
{
    return x * x + y * y + z * z + w * w;
}

float Vec4::distance(const Vec4& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec4::distanceSquared(const Vec4& v) const
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    const float dw = v.w - w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

void Vec4::normalize()
{
    float n = sumOfSquares(*this);
    // Already unit length: keep it bit for bit.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // Too short to have a direction.
    if (n < kMathTolerance) {
        return;
    }
    // For (3, 0, 4, 0) the sum is 25, its root 5 and the factor 0.2, so the result is (0.6, 0,
    // 0.8, 0).
    n = 1.0f / n;
#if ENGINE_VEC4_SSE
    store(*this, _mm_mul_ps(load(*this), _mm_set1_ps(n)));
#else
    x *= n;
    y *= n;
    z *= n;
    w *= n;
#endif
}

Vec4 Vec4::getNormalized() const
{
    Vec4 v(*this);
    v.normalize();
    return v;
}

float Vec4::angle(const Vec4& v1, const Vec4& v2)
{
    // dx, dy and dz are w1·v2 − w2·v1 − v1 × v2 over the first three components; their squared
    // length plus the squared dot equals |v1|²|v2|², so atan2 gives the four-dimensional angle
    // just as the cross product's length does in Vec3.
    const float dx = v1.w * v2.x - v1.x * v2.w - v1.y * v2.z + v1.z * v2.y;
    const float dy = v1.w * v2.y - v1.y * v2.w - v1.z * v2.x + v1.x * v2.z;
    const float dz = v1.w * v2.z - v1.z * v2.w - v1.x * v2.y + v1.y * v2.x;
    // For UNIT_X and UNIT_W, dx = −1 and dy = dz = 0, so the arguments are 1 plus the bias and 0,
    // giving about pi/2.
    return std::atan2(std::sqrt(dx * dx + dy * dy + dz * dz) + kMathAngleBias, dot(v1, v2));
}

} // namespace engine
