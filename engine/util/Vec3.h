// A 3D point, direction or surface normal of three floats.
#pragma once

#include <cmath>

namespace engine {

class Vec3
{
public:
    float x;
    float y;
    float z;

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // Copies the first three floats of the array.
    explicit Vec3(const float* array) : x(array[0]), y(array[1]), z(array[2]) {}
    // The vector from p1 to p2.
    constexpr Vec3(const Vec3& p1, const Vec3& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z) {}

    void set(float xx, float yy, float zz)
    {
        x = xx;
        y = yy;
        z = zz;
    }
    void set(const float* array)
    {
        x = array[0];
        y = array[1];
        z = array[2];
    }
    void set(const Vec3& p1, const Vec3& p2)
    {
        x = p2.x - p1.x;
        y = p2.y - p1.y;
        z = p2.z - p1.z;
    }

    // Packed 0xRRGGBB to (r, g, b) in 0..1.
    static Vec3 fromColor(unsigned int color);

    static void add(const Vec3& v1, const Vec3& v2, Vec3* dst);
    static void subtract(const Vec3& v1, const Vec3& v2, Vec3* dst);

    // Each component is raised to the minimum, then lowered to the maximum, so the maximum wins when they cross.
    void clamp(const Vec3& min, const Vec3& max);
    static void clamp(const Vec3& v, const Vec3& min, const Vec3& max, Vec3* dst);

    float dot(const Vec3& v) const;
    static float dot(const Vec3& v1, const Vec3& v2);

    // Right-handed cross product, this = this x v.
    void cross(const Vec3& v);
    // dst = v1 x v2; dst may be one of the operands.
    static void cross(const Vec3& v1, const Vec3& v2, Vec3* dst);

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float lengthSquared() const { return x * x + y * y + z * z; }
    float distance(const Vec3& v) const;
    float distanceSquared(const Vec3& v) const;

    // A vector of length exactly 1 or of length below kMathTolerance is left as it is.
    void normalize();
    Vec3 getNormalized() const;

    // Unsigned angle between the two vectors, 0..pi; two zero vectors give pi/2.
    static float angle(const Vec3& v1, const Vec3& v2);

    // Moves a fraction elapsedTime / (elapsedTime + responseTime) of the way to the target; nothing unless time passed.
    void smooth(const Vec3& target, float elapsedTime, float responseTime);

    Vec3 operator+(const Vec3& v) const { return Vec3(x + v.x, y + v.y, z + v.z); }
    Vec3& operator+=(const Vec3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3 operator-(const Vec3& v) const { return Vec3(x - v.x, y - v.y, z - v.z); }
    Vec3& operator-=(const Vec3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3 operator-() const { return Vec3(-x, -y, -z); }
    Vec3 operator*(float s) const { return Vec3(x * s, y * s, z * s); }
    Vec3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3 operator/(float s) const { return Vec3(x / s, y / s, z / s); }
    Vec3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
};

inline Vec3 operator*(float s, const Vec3& v)
{
    return Vec3(v.x * s, v.y * s, v.z * s);
}

inline constexpr Vec3 Vec3::ZERO(0.0f, 0.0f, 0.0f);
inline constexpr Vec3 Vec3::ONE(1.0f, 1.0f, 1.0f);
inline constexpr Vec3 Vec3::UNIT_X(1.0f, 0.0f, 0.0f);
inline constexpr Vec3 Vec3::UNIT_Y(0.0f, 1.0f, 0.0f);
inline constexpr Vec3 Vec3::UNIT_Z(0.0f, 0.0f, 1.0f);

static_assert(sizeof(Vec3) == 12);

} // namespace engine
