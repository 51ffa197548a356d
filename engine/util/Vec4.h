// A homogeneous point or a colour of four floats, handled as one 128-bit unit by its whole-record operations.
#pragma once

namespace engine {

class Vec4
{
public:
    float x;
    float y;
    float z;
    float w;

    static const Vec4 ZERO;
    static const Vec4 ONE;
    static const Vec4 UNIT_X;
    static const Vec4 UNIT_Y;
    static const Vec4 UNIT_Z;
    static const Vec4 UNIT_W;

    Vec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    // Copies the first four floats of the array.
    explicit Vec4(const float* array) : x(array[0]), y(array[1]), z(array[2]), w(array[3]) {}
    // The vector from p1 to p2.
    Vec4(const Vec4& p1, const Vec4& p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z), w(p2.w - p1.w) {}

    void set(float xx, float yy, float zz, float ww)
    {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const float* array)
    {
        x = array[0];
        y = array[1];
        z = array[2];
        w = array[3];
    }
    void set(const Vec4& p1, const Vec4& p2)
    {
        x = p2.x - p1.x;
        y = p2.y - p1.y;
        z = p2.z - p1.z;
        w = p2.w - p1.w;
    }

    // Packed 0xRRGGBBAA to (r, g, b, a) in 0..1.
    static Vec4 fromColor(unsigned int color);

    // Every component exactly 0, exactly 1.
    bool isZero() const;
    bool isOne() const;

    void add(const Vec4& v);
    static void add(const Vec4& v1, const Vec4& v2, Vec4* dst);
    void subtract(const Vec4& v);
    static void subtract(const Vec4& v1, const Vec4& v2, Vec4* dst);

    void scale(float scalar);
    void negate();

    // Each component is raised to the minimum, then lowered to the maximum, so the maximum wins when they cross.
    void clamp(const Vec4& min, const Vec4& max);
    static void clamp(const Vec4& v, const Vec4& min, const Vec4& max, Vec4* dst);

    float dot(const Vec4& v) const;
    static float dot(const Vec4& v1, const Vec4& v2);

    float length() const;
    float lengthSquared() const;
    float distance(const Vec4& v) const;
    float distanceSquared(const Vec4& v) const;

    // A vector of length exactly 1 or of length below kMathTolerance is left as it is.
    void normalize();
    Vec4 getNormalized() const;

    // Unsigned angle between the two vectors, 0..pi; two zero vectors give pi/2.
    static float angle(const Vec4& v1, const Vec4& v2);

    Vec4 operator+(const Vec4& v) const { return Vec4(x + v.x, y + v.y, z + v.z, w + v.w); }
    Vec4& operator+=(const Vec4& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vec4 operator-(const Vec4& v) const { return Vec4(x - v.x, y - v.y, z - v.z, w - v.w); }
    Vec4& operator-=(const Vec4& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        w -= v.w;
        return *this;
    }
    Vec4 operator-() const { return Vec4(-x, -y, -z, -w); }
    Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
    Vec4& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    Vec4 operator/(float s) const { return Vec4(x / s, y / s, z / s, w / s); }
    Vec4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }
};

inline Vec4 operator*(float s, const Vec4& v)
{
    return Vec4(v.x * s, v.y * s, v.z * s, v.w * s);
}

static_assert(sizeof(Vec4) == 16);

} // namespace engine
