/*
 * Quaternion rotations: construction from components, arrays, axis-angle or a Mat4, along with
 * conjugation, inversion, normalisation, the product and three interpolations. Each static form
 * writes through dst only after reading every input into locals, so dst may alias an input, and
 * the member forms call them on this. slerp blends with a polynomial approximation, folds the sign
 * to take the shorter arc and renormalises approximately. squad chains three calls to
 * slerpForSquad, which uses the exact sine formula.
 */
#include "engine/util/Quaternion.h"

#include <cmath>

#include "engine/util/Mat4.h"

namespace engine {

namespace {

// The truncated series in vers that bends a linear blend weight onto the great arc; sq is the square of the weight.
float slerpRatio(float sq, float vers)
{
    const float k = 0.0000440917108f * vers;
    float r = -0.00158730159f + (sq - 16.0f) * k;
    r = 0.0333333333f + r * (sq - 9.0f) * vers;
    r = -0.333333333f + r * (sq - 4.0f) * vers;
    r = 1.0f + r * (sq - 1.0f) * vers;
    return r;
}

} // namespace

const Quaternion& Quaternion::identity()
{
    static const Quaternion value(0.0f, 0.0f, 0.0f, 1.0f);
    return value;
}

const Quaternion& Quaternion::zero()
{
    static const Quaternion value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

Quaternion::Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}

Quaternion::Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}

// Reads four floats in the order x, y, z, w.
Quaternion::Quaternion(const float* array)
{
    set(array);
}

// Delegating to the default constructor leaves the fields at identity before getRotation writes
// them.
Quaternion::Quaternion(const Mat4& m) : Quaternion()
{
    set(m);
}

Quaternion::Quaternion(const Vec3& axis, float angle)
{
    set(axis, angle);
}

void Quaternion::set(float xx, float yy, float zz, float ww)
{
    x = xx;
    y = yy;
    z = zz;
    w = ww;
}

void Quaternion::set(const float* array)
{
    x = array[0];
    y = array[1];
    z = array[2];
    w = array[3];
}

void Quaternion::set(const Mat4& m)
{
    createFromRotationMatrix(m, this);
}

void Quaternion::set(const Vec3& axis, float angle)
{
    createFromAxisAngle(axis, angle, this);
}

void Quaternion::set(const Quaternion& q)
{
    *this = q;
}

void Quaternion::setIdentity()
{
    x = 0.0f;
    y = 0.0f;
    z = 0.0f;
    w = 1.0f;
}

bool Quaternion::isIdentity() const
{
    // An exact comparison, so a quaternion that is identity up to rounding reports false.
    return x == 0.0f && y == 0.0f && z == 0.0f && w == 1.0f;
}

bool Quaternion::isZero() const
{
    return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f;
}

void Quaternion::createFromRotationMatrix(const Mat4& m, Quaternion* dst)
{
    m.getRotation(dst);
}

void Quaternion::createFromAxisAngle(const Vec3& axis, float angle, Quaternion* dst)
{
    // The angle is in radians, and the axis is normalised as a copy, so its length does not scale
    // the result.
    const float halfAngle = angle * 0.5f;
    const float sinHalfAngle = std::sin(halfAngle);

    Vec3 normal(axis);
    normal.normalize();
    dst->x = normal.x * sinHalfAngle;
    dst->y = normal.y * sinHalfAngle;
    dst->z = normal.z * sinHalfAngle;
    dst->w = std::cos(halfAngle);
}

void Quaternion::conjugate()
{
    x = -x;
    y = -y;
    z = -z;
}

Quaternion Quaternion::getConjugated() const
{
    Quaternion q(*this);
    q.conjugate();
    return q;
}

bool Quaternion::inverse()
{
    float n = x * x + y * y + z * z + w * w;
    // A unit quaternion's inverse is its conjugate.
    if (n == 1.0f) {
        x = -x;
        y = -y;
        z = -z;
        return true;
    }
    // This threshold is on the squared length; such a quaternion returns false and is left
    // unchanged.
    if (n < 1e-6f) {
        return false;
    }
    n = 1.0f / n;
    x = -x * n;
    y = -y * n;
    z = -z * n;
    w = w * n;
    return true;
}

Quaternion Quaternion::getInversed() const
{
    Quaternion q(*this);
    q.inverse();
    return q;
}

void Quaternion::multiply(const Quaternion& q)
{
    multiply(*this, q, this);
}

void Quaternion::multiply(const Quaternion& q1, const Quaternion& q2, Quaternion* dst)
{
    // This is the product q1 q2, so multiply(q) sets this to this × q.
    const float x = q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y;
    const float y = q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x;
    const float z = q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w;
    const float w = q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z;
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->w = w;
}

void Quaternion::normalize()
{
    float n = x * x + y * y + z * z + w * w;
    // Already of unit length: keep it bit for bit.
    if (n == 1.0f) {
        return;
    }
    // After the square root the check below is on the length, so squared lengths under 1e-12 are
    // left untouched.
    n = std::sqrt(n);
    // Too small to carry a rotation.
    if (n < 1e-6f) {
        return;
    }
    n = 1.0f / n;
    x *= n;
    y *= n;
    z *= n;
    w *= n;
}

Quaternion Quaternion::getNormalized() const
{
    Quaternion q(*this);
    q.normalize();
    return q;
}

float Quaternion::toAxisAngle(Vec3* axis) const
{
    Quaternion q(*this);
    q.normalize();
    axis->x = q.x;
    axis->y = q.y;
    axis->z = q.z;
    axis->normalize();
    // The angle is in radians in 0..2 pi, taken from the normalised w.
    return 2.0f * std::acos(q.w);
}

void Quaternion::lerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst)
{
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    // The result is not normalised; for example, halfway between opposite unit quaternions it is
    // zero.
    const float t1 = 1.0f - t;
    dst->x = t1 * q1.x + t * q2.x;
    dst->y = t1 * q1.y + t * q2.y;
    dst->z = t1 * q1.z + t * q2.z;
    dst->w = t1 * q1.w + t * q2.w;
}

void Quaternion::slerp(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst)
{
    if (t == 0.0f) {
        *dst = q1;
        return;
    }
    if (t == 1.0f) {
        *dst = q2;
        return;
    }
    if (q1.x == q2.x && q1.y == q2.y && q1.z == q2.z && q1.w == q2.w) {
        *dst = q1;
        return;
    }

    // Fold the sign so that the blend always takes the shorter arc.
    const float cosTheta = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
    // A negative dot product negates q1's weight, which blends q2 with -q1, the same rotation on
    // the nearer arc.
    float alpha = cosTheta >= 0.0f ? 1.0f : -1.0f;
    // This equals 1 + cos of the folded angle, that is, 2 cos² of half that angle.
    const float halfY = 1.0f + alpha * cosTheta;

    // Split t about 0.5 so that both weights come from the same series, once with |2t - 1| and once with 1 - it.
    float f2b = t - 0.5f;
    float u = std::fabs(f2b);
    // Example: t = 0.25 gives f2a = 0.5, f2b = 0, u = 0.5 and f1 = 0.5, while t = 0.75 gives f2a =
    // 0, f2b = 0.5 and the same u and f1.
    float f2a = u - f2b;
    f2b = f2b + u;
    u = u + u;
    float f1 = 1.0f - u;

    // A rough polynomial estimate of the half-angle secant, refined by one Newton step.
    float halfSecHalfTheta = 1.09f - (0.476537f - 0.0903321f * halfY) * halfY;
    // This is a Newton step towards 1 / (2 cos(theta / 2)). For nearly equal quaternions, halfY =
    // 2: the estimate is 0.4983 and the step brings it to about 0.49999, against the exact 0.5.
    halfSecHalfTheta = halfSecHalfTheta * (1.5f - halfY * (halfSecHalfTheta * halfSecHalfTheta));
    // This is 1 - cos(theta / 2), which is near 0 when the quaternions are close and keeps the
    // series short.
    const float versHalfTheta = 1.0f - halfY * halfSecHalfTheta;

    const float ratio1 = slerpRatio(f1 * f1, versHalfTheta);
    const float ratio2 = slerpRatio(u * u, versHalfTheta);

    f1 = f1 * ratio1 * halfSecHalfTheta;
    f2a = f2a * ratio2;
    f2b = f2b * ratio2;
    alpha = alpha * (f1 + f2a);
    const float beta = f1 + f2b;

    const float w = alpha * q1.w + beta * q2.w;
    const float x = alpha * q1.x + beta * q2.x;
    const float y = alpha * q1.y + beta * q2.y;
    const float z = alpha * q1.z + beta * q2.z;

    // One step of renormalisation towards unit length.
    const float f = 1.5f - 0.5f * (w * w + x * x + y * y + z * z);
    dst->w = w * f;
    dst->x = x * f;
    dst->y = y * f;
    dst->z = z * f;
}

void Quaternion::squad(const Quaternion& q1, const Quaternion& q2, const Quaternion& s1, const Quaternion& s2, float t,
                       Quaternion* dst)
{
    Quaternion dstQ;
    Quaternion dstS;
    slerpForSquad(q1, q2, t, &dstQ);
    slerpForSquad(s1, s2, t, &dstS);
    // The weight 2t(1 - t) is 0 at both ends and 0.5 at t = 0.5, so the result starts at q1 and
    // ends at q2.
    slerpForSquad(dstQ, dstS, 2.0f * t * (1.0f - t), dst);
}

void Quaternion::slerpForSquad(const Quaternion& q1, const Quaternion& q2, float t, Quaternion* dst)
{
    // Unlike slerp, c is not sign-folded, so a negative c follows the arc longer than a quarter
    // turn.
    const float c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // Equal or opposite quaternions: no arc to follow.
    if (std::fabs(c) >= 1.0f) {
        *dst = q1;
        return;
    }

    const float omega = std::acos(c);
    const float s = std::sqrt(1.0f - c * c);
    if (std::fabs(s) <= 0.00001f) {
        *dst = q1;
        return;
    }

    // Both sines are divided by s = sin(omega) below, so t = 0 gives q1 and t = 1 gives q2.
    const float r1 = std::sin((1.0f - t) * omega);
    const float r2 = std::sin(t * omega);
    const float x = q1.x * r1 / s + q2.x * r2 / s;
    const float y = q1.y * r1 / s + q2.y * r2 / s;
    const float z = q1.z * r1 / s + q2.z * r2 / s;
    const float w = q1.w * r1 / s + q2.w * r2 / s;
    dst->x = x;
    dst->y = y;
    dst->z = z;
    dst->w = w;
}

} // namespace engine
