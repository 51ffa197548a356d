/*
 * Arithmetic on three-float vectors: static forms write into a caller's dst, member forms work in
 * place, sometimes by passing this to the static form, and normalize, angle and smooth build on
 * dot, cross and length.
 */
#include "engine/util/Vec3.h"

#include <cmath>

#include "engine/util/MathConstants.h"

namespace engine {

// Only the low 24 bits are read, red from bits 16 to 23; 0xFF8000 gives r = 255/255 = 1, g =
// 128/255 ≈ 0.502, b = 0.
Vec3 Vec3::fromColor(unsigned int color)
{
    const float r = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
    const float g = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
    const float b = static_cast<float>(color & 0xFF) / 255.0f;
    return Vec3(r, g, b);
}

void Vec3::add(const Vec3& v1, const Vec3& v2, Vec3* dst)
{
    dst->x = v1.x + v2.x;
    dst->y = v1.y + v2.y;
    dst->z = v1.z + v2.z;
}

void Vec3::subtract(const Vec3& v1, const Vec3& v2, Vec3* dst)
{
    dst->x = v1.x - v2.x;
    dst->y = v1.y - v2.y;
    dst->z = v1.z - v2.z;
}

void Vec3::clamp(const Vec3& min, const Vec3& max)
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
}

void Vec3::clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst)
{
    *dst = v;
    dst->clamp(min, max);
}

float Vec3::dot(const Vec3& v) const
{
    return x * v.x + y * v.y + z * v.z;
}

float Vec3::dot(const Vec3& v1, const Vec3& v2)
{
    return v1.x * v2.x + v1.y * v2.y + v1.z * v2.z;
}

void Vec3::cross(const Vec3& v)
{
    // Passes this as both operand and dst, which works because the static form reads every operand
    // before it writes.
    cross(*this, v, this);
}

void Vec3::cross(const Vec3& v1, const Vec3& v2, Vec3* dst)
{
    // Read every operand before writing, since dst may be v1 or v2.
    const float x = v1.y * v2.z - v1.z * v2.y;
    const float y = v1.z * v2.x - v1.x * v2.z;
    const float z = v1.x * v2.y - v1.y * v2.x;
    dst->x = x;
    dst->y = y;
    dst->z = z;
}

float Vec3::distance(const Vec3& v) const
{
    return std::sqrt(distanceSquared(v));
}

float Vec3::distanceSquared(const Vec3& v) const
{
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

void Vec3::normalize()
{
    float n = x * x + y * y + z * z;
    // Already unit length: keep it bit for bit.
    if (n == 1.0f) {
        return;
    }
    n = std::sqrt(n);
    // Too short to have a direction.
    if (n < kMathTolerance) {
        return;
    }
    // One reciprocal, then three multiplies; for (3, 0, 4) the sum is 25, its root 5 and the
    // factor 0.2, giving (0.6, 0, 0.8).
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
}

Vec3 Vec3::getNormalized() const
{
    Vec3 v(*this);
    v.normalize();
    return v;
}

float Vec3::angle(const Vec3& v1, const Vec3& v2)
{
    Vec3 c;
    cross(v1, v2, &c);
    // The cross product's length is |v1||v2| sin and the dot |v1||v2| cos, so atan2 needs no
    // normalizing; UNIT_X and UNIT_Y give atan2(1 plus the bias, 0), about pi/2.
    return std::atan2(c.length() + kMathAngleBias, dot(v1, v2));
}

void Vec3::smooth(const Vec3& target, float elapsedTime, float responseTime)
{
    if (elapsedTime > 0.0f) {
        // With elapsedTime 0.1 and responseTime 0.3, f = 0.25; a responseTime of 0 gives f = 1, a
        // jump to the target.
        const float f = elapsedTime / (elapsedTime + responseTime);
        x += (target.x - x) * f;
        y += (target.y - y) * f;
        z += (target.z - z) * f;
    }
}

} // namespace engine
