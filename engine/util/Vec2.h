// A 2D point, offset or anchor of two floats; also the line and segment tests of the 2D geometry.
#pragma once

namespace engine {

class Vec2
{
public:
    float x;
    float y;

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    // Copies the first two floats of the array.
    explicit Vec2(const float* array) : x(array[0]), y(array[1]) {}

    void set(float xx, float yy)
    {
        x = xx;
        y = yy;
    }
    void set(const float* array)
    {
        x = array[0];
        y = array[1];
    }

    static void add(const Vec2& v1, const Vec2& v2, Vec2* dst);
    static void subtract(const Vec2& v1, const Vec2& v2, Vec2* dst);

    // Each component is raised to the minimum, then lowered to the maximum, so the maximum wins when they cross.
    void clamp(const Vec2& min, const Vec2& max);
    static void clamp(const Vec2& v, const Vec2& min, const Vec2& max, Vec2* dst);

    static float dot(const Vec2& v1, const Vec2& v2);

    float length() const;
    float lengthSquared() const { return x * x + y * y; }
    float distance(const Vec2& v) const;

    // A vector of length exactly 1 or of length below kMathTolerance is left as it is.
    void normalize();
    Vec2 getNormalized() const;

    // Unsigned angle between the two vectors, 0..pi; two zero vectors give pi/2.
    static float angle(const Vec2& v1, const Vec2& v2);

    // Each component differs by strictly less than kMathEpsilon.
    bool equals(const Vec2& target) const;
    // Each component of b lies within var of this one, bounds included.
    bool fuzzyEquals(const Vec2& b, float var) const;

    // Rotates this point about the centre by the angle in radians, counter-clockwise.
    void rotate(const Vec2& point, float angle);
    // This point rotated about the pivot; this one is left unchanged.
    Vec2 rotateByAngle(const Vec2& pivot, float angle) const;
    // Signed angle from this vector to the other, -pi..pi, positive counter-clockwise; tiny angles become 0.
    float getAngle(const Vec2& other) const;

    // Lines through A-B and C-D meet at A + S (B - A) = C + T (D - C); false when parallel or either is a point.
    static bool isLineIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, float* S = nullptr,
                                float* T = nullptr);
    // Parallel and distinct.
    static bool isLineParallel(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // One and the same line.
    static bool isLineOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // Collinear segments sharing at least one point; S and E receive the start and end of the common part.
    static bool isSegmentOverlap(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D, Vec2* S = nullptr,
                                 Vec2* E = nullptr);
    // Segments that cross or touch, end points included.
    static bool isSegmentIntersect(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);
    // Where the two lines meet, or (0, 0) when they do not.
    static Vec2 getIntersectPoint(const Vec2& A, const Vec2& B, const Vec2& C, const Vec2& D);

    Vec2 operator+(const Vec2& v) const { return Vec2(x + v.x, y + v.y); }
    Vec2& operator+=(const Vec2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2 operator-(const Vec2& v) const { return Vec2(x - v.x, y - v.y); }
    Vec2& operator-=(const Vec2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2 operator*(float s) const { return Vec2(x * s, y * s); }
    Vec2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    Vec2 operator/(float s) const { return Vec2(x / s, y / s); }
    Vec2& operator/=(float s)
    {
        x /= s;
        y /= s;
        return *this;
    }
};

inline Vec2 operator*(float s, const Vec2& v)
{
    return Vec2(v.x * s, v.y * s);
}

inline constexpr Vec2 Vec2::ZERO(0.0f, 0.0f);
inline constexpr Vec2 Vec2::ONE(1.0f, 1.0f);
inline constexpr Vec2 Vec2::UNIT_X(1.0f, 0.0f);
inline constexpr Vec2 Vec2::UNIT_Y(0.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE(0.5f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT(0.0f, 0.0f);
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT(0.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT(1.0f, 0.0f);
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT(1.0f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT(1.0f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT(0.0f, 0.5f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP(0.5f, 1.0f);
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM(0.5f, 0.0f);

// Arrays of Vec2 are handed on as packed float pairs.
static_assert(sizeof(Vec2) == 8);

} // namespace engine
