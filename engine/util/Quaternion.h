// A rotation in 3D as a quaternion (x, y, z, w), with its algebra and its interpolations.
#pragma once

#include "engine/util/Vec3.h"

namespace engine {

class Mat4;

// (x, y, z) is the vector part and w the scalar part; the default value is the identity rotation.
class Quaternion
{
public:
    float x;
    float y;
    float z;
    float w;

    // Process-wide constants (0, 0, 0, 1) and (0, 0, 0, 0).
    static const Quaternion& identity();
    static const Quaternion& zero();

    Quaternion();
    Quaternion(float xx, float yy, float zz, float ww);
    // Copies the first four floats of the array.
    explicit Quaternion(const float* array);
    // The rotation part of the matrix; the identity when the matrix has a vanishing scale.
    explicit Quaternion(const Mat4& m);
    // Angle in radians about the axis, which need not be of unit length.
    Quaternion(const Vec3& axis, float angle);
    Quaternion(const Quaternion& copy) = default;
    Quaternion& operator=(const Quaternion& other) = default;

    void set(float xx, float yy, float zz, float ww);
    void set(const float* array);
    // Keeps the previous value when the matrix has a vanishing scale.
    void set(const Mat4& m);
    void set(const Vec3& axis, float angle);
    void set(const Quaternion& q);
    void setIdentity();

    // Exact comparisons, so (0, 0, 0, -1) is not the identity.
    bool isIdentity() const;
    bool isZero() const;

    // Leaves dst as it was when the matrix has a vanishing scale.
    static void createFromRotationMatrix(const Mat4& m, Quaternion* dst);
    static void createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst);

    void conjugate();
    Quaternion getConjugated() const;

    // False, with the quaternion unchanged, when its squared norm is below 1e-6.
    bool inverse();
    // The inverse, or an unchanged copy when there is none.
    Quaternion getInversed() const;

    // this = this q: the result rotates by q first.
    void multiply(const Quaternion& q);
    // dst = q1 q2; dst may be an operand.
    static void multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst);

    // A norm of exactly 1 or below 1e-6 leaves the quaternion as it is.
    void normalize();
    Quaternion getNormalized() const;

    // Writes the unit axis and returns the angle in radians; the identity gives a zero axis and angle 0.
    float toAxisAngle(Vec3* axis) const;

    // Component-wise blend, not normalised; t of exactly 0 or 1 gives the end point itself.
    static void lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Fast blend along the shorter great arc, with a polynomial in place of the trigonometric functions.
    static void slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
    // Cubic blend on the unit sphere from q1 to q2 with the control points s1 and s2.
    static void squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2, float t,
                      Quaternion* dst);
    // The trigonometric slerp that squad is built on; it does not fold the sign, so it may take the longer arc.
    static void slerpForSquad(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst);
};

static_assert(sizeof(Quaternion) == 16);

} // namespace engine
