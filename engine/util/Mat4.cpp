/*
 * Implements the column-major Mat4. Factory functions fill a dst with view, projection, billboard,
 * scale, rotation and translation matrices, and the composing methods build such a matrix in a
 * temporary and multiply it on the right of this one. Element-wise work and products go through
 * MathUtil kernels on the four 16-byte columns, while the determinant and the inverse share one
 * set of 2 x 2 minors. decompose reads translation, scale and a quaternion back out, and the
 * scale, rotation and translation getters call it with the other outputs null.
 */
#include "engine/util/Mat4.h"

#include <cmath>
#include <cstring>

#include "engine/util/MathConstants.h"
#include "engine/util/MathUtil.h"
#include "engine/util/Quaternion.h"

namespace engine {

namespace {

// A Mat4 is 16-byte aligned, so its four columns are four aligned 128-bit units.
const __m128* columns(const Mat4& mat)
{
    return reinterpret_cast<const __m128*>(mat.m);
}

__m128* columns(Mat4* mat)
{
    return reinterpret_cast<__m128*>(mat->m);
}

// The twelve 2 x 2 minors of the left (a) and right (b) column pairs, shared by the determinant and the inverse.
struct Minors
{
    // a0..a5 take rows two at a time from columns 0 and 1 (m[0..7]), and b0..b5 take the same row
    // pairs from columns 2 and 3; a0 (rows 0,1) and b5 (rows 2,3) are complementary.
    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;

    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]), a1(m[0] * m[6] - m[2] * m[4]), a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]), a4(m[1] * m[7] - m[3] * m[5]), a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]), b1(m[8] * m[14] - m[10] * m[12]), b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]), b4(m[9] * m[15] - m[11] * m[13]), b5(m[10] * m[15] - m[11] * m[14])
    {
    }

    // Laplace expansion along the first two columns, each left minor signed and times the right
    // minor on the other two rows; the identity has a0 = b5 = 1 and all others 0, giving 1.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }
};

void createBillboardHelper(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                           const Vec3* cameraForwardVector, Mat4* dst)
{
    const Vec3 delta(objectPosition, cameraPosition);
    // Only the squared distance is read, so 1e-6 means a camera closer than 1e-3 to the object
    // counts as sitting on it.
    const bool isSufficientDelta = delta.lengthSquared() > 1e-6f;

    // Starting from identity leaves the rotation part as identity when no direction can be found.
    dst->setIdentity();
    dst->m[3] = objectPosition.x;
    dst->m[7] = objectPosition.y;
    dst->m[11] = objectPosition.z;

    // With the camera on the object there is no direction to face unless a forward vector supplies one.
    if (isSufficientDelta || cameraForwardVector != nullptr) {
        // A target one forward vector behind the object makes the look-at z axis (eye minus
        // target) the forward vector itself.
        const Vec3 target = isSufficientDelta ? cameraPosition : objectPosition - *cameraForwardVector;

        Mat4 lookAt;
        Mat4::createLookAt(objectPosition, target, cameraUpVector, &lookAt);
        // createLookAt stores the axes as rows; copying its 3 x 3 part transposed puts the look-at
        // x, y and z axes into columns 0, 1 and 2.
        dst->m[0] = lookAt.m[0];
        dst->m[1] = lookAt.m[4];
        dst->m[2] = lookAt.m[8];
        dst->m[4] = lookAt.m[1];
        dst->m[5] = lookAt.m[5];
        dst->m[6] = lookAt.m[9];
        dst->m[8] = lookAt.m[2];
        dst->m[9] = lookAt.m[6];
        dst->m[10] = lookAt.m[10];
    }
}

} // namespace

// constinit makes IDENTITY constant-initialised through the constexpr constructor, so Mat4 objects
// default-constructed in other static initialisers read it already set.
constinit const Mat4 Mat4::IDENTITY(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, 1.0f);

Mat4::Mat4()
{
    *this = IDENTITY;
}

Mat4::Mat4(const float* mat)
{
    set(mat);
}

// Goes through the constexpr constructor, so the arguments are read as rows and stored transposed
// into columns.
void Mat4::set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
               float m32, float m33, float m34, float m41, float m42, float m43, float m44)
{
    *this = Mat4(m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44);
}

void Mat4::set(const float* mat)
{
    std::memcpy(m, mat, sizeof(m));
}

void Mat4::set(const Mat4& mat)
{
    *this = mat;
}

void Mat4::setIdentity()
{
    *this = IDENTITY;
}

void Mat4::setZero()
{
    std::memset(m, 0, sizeof(m));
}

void Mat4::createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst)
{
    Vec3 upv(up);
    upv.normalize();

    Vec3 zaxis;
    // z points from the target back to the eye, so the camera looks down -z; eye (0,0,5) with the
    // target at the origin gives z = (0,0,1).
    Vec3::subtract(eyePosition, targetPosition, &zaxis);
    zaxis.normalize();

    Vec3 xaxis;
    Vec3::cross(upv, zaxis, &xaxis);
    xaxis.normalize();

    Vec3 yaxis;
    // y = z x x rebuilds an up perpendicular to the other two, so the given up need not be at
    // right angles to the view direction; with up (0,1,0) the example gets x = (1,0,0) and y =
    // (0,1,0).
    Vec3::cross(zaxis, xaxis, &yaxis);
    yaxis.normalize();

    // Each axis fills a row of the upper 3 x 3 (m[0], m[4], m[8] is row 0), making the rotation
    // the transpose, and so the inverse, of the camera's orientation.
    dst->m[0] = xaxis.x;
    dst->m[1] = yaxis.x;
    dst->m[2] = zaxis.x;
    dst->m[3] = 0.0f;

    dst->m[4] = xaxis.y;
    dst->m[5] = yaxis.y;
    dst->m[6] = zaxis.y;
    dst->m[7] = 0.0f;

    dst->m[8] = xaxis.z;
    dst->m[9] = yaxis.z;
    dst->m[10] = zaxis.z;
    dst->m[11] = 0.0f;

    // The translation is the eye expressed in these axes, negated, so the eye lands at the origin:
    // in the example m[14] = -5 and the point (0,0,5) maps to z = 5 - 5 = 0.
    dst->m[12] = -Vec3::dot(xaxis, eyePosition);
    dst->m[13] = -Vec3::dot(yaxis, eyePosition);
    dst->m[14] = -Vec3::dot(zaxis, eyePosition);
    dst->m[15] = 1.0f;
}

void Mat4::createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ, float targetPositionX,
                        float targetPositionY, float targetPositionZ, float upX, float upY, float upZ, Mat4* dst)
{
    const Vec3 eye(eyePositionX, eyePositionY, eyePositionZ);
    const Vec3 target(targetPositionX, targetPositionY, targetPositionZ);
    const Vec3 up(upX, upY, upZ);
    createLookAt(eye, target, up, dst);
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst)
{
    // Degrees to radians, halved: 60 degrees gives theta of about 0.5236, then factor = 1 /
    // tan(theta) of about 1.732, and with aspect ratio 2, m[0] is about 0.866.
    const float theta = fieldOfView * 0.0174532924f * 0.5f;
    // The tangent of a multiple of pi/2 is zero or infinite: no projection to build.
    if (std::fabs(std::fmod(theta, 1.57079637f)) < 1e-6f) {
        return;
    }
    const float f_n = 1.0f / (zFarPlane - zNearPlane);
    const float factor = 1.0f / std::tan(theta);

    dst->setZero();
    dst->m[0] = (1.0f / aspectRatio) * factor;
    dst->m[5] = factor;
    dst->m[10] = -(zFarPlane * f_n);
    // m[11] is row 3, column 2, so the output w is minus the view-space z, which drives the
    // perspective divide.
    dst->m[11] = -1.0f;
    // With m[10], view z = -zNearPlane maps to 0, and z = -zFarPlane maps to zFarPlane, which
    // divided by w = zFarPlane is 1.
    dst->m[14] = -(zNearPlane * zFarPlane * f_n);
}

void Mat4::createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst)
{
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNearPlane, zFarPlane, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                       float zFarPlane, Mat4* dst)
{
    // Only the first 12 floats need clearing, because m[12..15] are all written below.
    std::memset(dst->m, 0, 12 * sizeof(float));
    // x from left to right maps to -1..1: left 0 and right 800 give m[0] = 0.0025 and m[12] = -1,
    // so x = 800 lands on 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    // With m[14], view z becomes (z + near) / (near - far): 0 at z = -near and 1 at z = -far.
    dst->m[10] = 1.0f / (zNearPlane - zFarPlane);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = zNearPlane / (zNearPlane - zFarPlane);
    dst->m[15] = 1.0f;
}

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                           Mat4* dst)
{
    createBillboardHelper(objectPosition, cameraPosition, cameraUpVector, nullptr, dst);
}

void Mat4::createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                           const Vec3& cameraForwardVector, Mat4* dst)
{
    createBillboardHelper(objectPosition, cameraPosition, cameraUpVector, &cameraForwardVector, dst);
}

void Mat4::createScale(const Vec3& scale, Mat4* dst)
{
    createScale(scale.x, scale.y, scale.z, dst);
}

void Mat4::createScale(float xScale, float yScale, float zScale, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[0] = xScale;
    dst->m[5] = yScale;
    dst->m[10] = zScale;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst)
{
    // Doubled components fold the factor 2 of each term into one multiply; the quaternion
    // (0,0,0,1) gives the identity.
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;

    dst->m[0] = 1.0f - q.y * y2 - q.z * z2;
    dst->m[1] = q.x * y2 + q.w * z2;
    dst->m[2] = q.x * z2 - q.w * y2;
    dst->m[3] = 0.0f;

    dst->m[4] = q.x * y2 - q.w * z2;
    dst->m[5] = 1.0f - q.x * x2 - q.z * z2;
    dst->m[6] = q.y * z2 + q.w * x2;
    dst->m[7] = 0.0f;

    dst->m[8] = q.x * z2 + q.w * y2;
    dst->m[9] = q.y * z2 - q.w * x2;
    dst->m[10] = 1.0f - q.x * x2 - q.y * y2;
    dst->m[11] = 0.0f;

    dst->m[12] = 0.0f;
    dst->m[13] = 0.0f;
    dst->m[14] = 0.0f;
    dst->m[15] = 1.0f;
}

void Mat4::createRotation(const Vec3& axis, float angle, Mat4* dst)
{
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;

    // A (near) zero axis is used as it is rather than blown up to an arbitrary direction.
    float n = x * x + y * y + z * z;
    // An axis whose squared length is exactly 1 skips the square root; (0,0,2) has n = 4, is
    // scaled by 1 / 2 and becomes (0,0,1).
    if (n != 1.0f) {
        n = std::sqrt(n);
        if (n > 1e-6f) {
            n = 1.0f / n;
            x *= n;
            y *= n;
            z *= n;
        }
    }

    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;

    // Axis-angle rotation written column by column: for axis (0,0,1) and angle pi/2, c = 0 and s =
    // 1, so m[1] = 1 and m[4] = -1, and the x axis turns onto y.
    dst->m[0] = c + t * (x * x);
    dst->m[1] = t * x * y + s * z;
    dst->m[2] = t * x * z - s * y;
    dst->m[3] = 0.0f;

    dst->m[4] = t * x * y - s * z;
    dst->m[5] = c + t * (y * y);
    dst->m[6] = t * y * z + s * x;
    dst->m[7] = 0.0f;

    dst->m[8] = t * x * z + s * y;
    dst->m[9] = t * y * z - s * x;
    dst->m[10] = c + t * (z * z);
    dst->m[11] = 0.0f;

    dst->m[12] = 0.0f;
    dst->m[13] = 0.0f;
    dst->m[14] = 0.0f;
    dst->m[15] = 1.0f;
}

void Mat4::createRotationX(float angle, Mat4* dst)
{
    *dst = IDENTITY;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Column 1 becomes (0, c, s), so a positive angle turns the y axis toward +z.
    dst->m[5] = c;
    dst->m[6] = s;
    dst->m[9] = -s;
    dst->m[10] = c;
}

void Mat4::createRotationY(float angle, Mat4* dst)
{
    *dst = IDENTITY;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Column 0 becomes (c, 0, -s), so a positive angle turns the x axis toward -z.
    dst->m[0] = c;
    dst->m[2] = -s;
    dst->m[8] = s;
    dst->m[10] = c;
}

void Mat4::createRotationZ(float angle, Mat4* dst)
{
    *dst = IDENTITY;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Column 0 becomes (c, s, 0), so a positive angle turns the x axis toward +y.
    dst->m[0] = c;
    dst->m[1] = s;
    dst->m[4] = -s;
    dst->m[5] = c;
}

void Mat4::createTranslation(const Vec3& translation, Mat4* dst)
{
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[12] = xTranslation;
    dst->m[13] = yTranslation;
    dst->m[14] = zTranslation;
}

void Mat4::multiply(const Mat4& mat)
{
    multiply(*this, mat, this);
}

void Mat4::multiply(const Mat4& mat, Mat4* dst) const
{
    multiply(*this, mat, dst);
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::multiplyMatrix(columns(m1), columns(m2), columns(dst));
}

void Mat4::rotate(const Quaternion& q)
{
    rotate(q, this);
}

void Mat4::rotate(const Quaternion& q, Mat4* dst) const
{
    Mat4 r;
    createRotation(q, &r);
    multiply(*this, r, dst);
}

void Mat4::rotate(const Vec3& axis, float angle)
{
    rotate(axis, angle, this);
}

void Mat4::rotate(const Vec3& axis, float angle, Mat4* dst) const
{
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateX(float angle)
{
    rotateX(angle, this);
}

void Mat4::rotateX(float angle, Mat4* dst) const
{
    Mat4 r;
    createRotationX(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateY(float angle)
{
    rotateY(angle, this);
}

void Mat4::rotateY(float angle, Mat4* dst) const
{
    Mat4 r;
    createRotationY(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateZ(float angle)
{
    rotateZ(angle, this);
}

void Mat4::rotateZ(float angle, Mat4* dst) const
{
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::scale(float value)
{
    scale(value, value, value, this);
}

void Mat4::scale(float value, Mat4* dst) const
{
    scale(value, value, value, dst);
}

void Mat4::scale(float xScale, float yScale, float zScale)
{
    scale(xScale, yScale, zScale, this);
}

void Mat4::scale(float xScale, float yScale, float zScale, Mat4* dst) const
{
    Mat4 s;
    createScale(xScale, yScale, zScale, &s);
    multiply(*this, s, dst);
}

void Mat4::scale(const Vec3& s)
{
    scale(s.x, s.y, s.z, this);
}

void Mat4::scale(const Vec3& s, Mat4* dst) const
{
    scale(s.x, s.y, s.z, dst);
}

void Mat4::translate(float x, float y, float z)
{
    translate(x, y, z, this);
}

void Mat4::translate(float x, float y, float z, Mat4* dst) const
{
    Mat4 t;
    createTranslation(x, y, z, &t);
    multiply(*this, t, dst);
}

void Mat4::translate(const Vec3& t)
{
    translate(t.x, t.y, t.z, this);
}

void Mat4::translate(const Vec3& t, Mat4* dst) const
{
    translate(t.x, t.y, t.z, dst);
}

void Mat4::add(float scalar)
{
    add(scalar, this);
}

void Mat4::add(float scalar, Mat4* dst) const
{
    MathUtil::addMatrix(columns(*this), scalar, columns(dst));
}

void Mat4::add(const Mat4& mat)
{
    add(*this, mat, this);
}

void Mat4::add(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::addMatrix(columns(m1), columns(m2), columns(dst));
}

void Mat4::subtract(const Mat4& mat)
{
    subtract(*this, mat, this);
}

void Mat4::subtract(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    MathUtil::subtractMatrix(columns(m1), columns(m2), columns(dst));
}

void Mat4::multiply(float scalar)
{
    multiply(*this, scalar, this);
}

void Mat4::multiply(float scalar, Mat4* dst) const
{
    multiply(*this, scalar, dst);
}

void Mat4::multiply(const Mat4& mat, float scalar, Mat4* dst)
{
    MathUtil::multiplyMatrix(columns(mat), scalar, columns(dst));
}

void Mat4::negate()
{
    MathUtil::negateMatrix(columns(*this), columns(this));
}

Mat4 Mat4::getNegated() const
{
    Mat4 mat(*this);
    mat.negate();
    return mat;
}

void Mat4::transpose()
{
    MathUtil::transposeMatrix(columns(*this), columns(this));
}

Mat4 Mat4::getTransposed() const
{
    Mat4 mat(*this);
    mat.transpose();
    return mat;
}

float Mat4::determinant() const
{
    return Minors(m).determinant();
}

bool Mat4::inverse()
{
    // The minors are taken once from the current elements and serve both the determinant test and
    // every cofactor.
    const Minors n(m);
    const float det = n.determinant();
    if (std::fabs(det) <= kMathTolerance) {
        return false;
    }

    // The adjugate (transposed cofactors), each cofactor expanded over the complementary minors.
    Mat4 adjugate;
    // Every entry reads the original elements of m, which is why the adjugate is built apart from
    // this and written back in one step.
    adjugate.m[0] = m[5] * n.b5 - m[6] * n.b4 + m[7] * n.b3;
    adjugate.m[1] = -m[1] * n.b5 + m[2] * n.b4 - m[3] * n.b3;
    adjugate.m[2] = m[13] * n.a5 - m[14] * n.a4 + m[15] * n.a3;
    adjugate.m[3] = -m[9] * n.a5 + m[10] * n.a4 - m[11] * n.a3;

    adjugate.m[4] = -m[4] * n.b5 + m[6] * n.b2 - m[7] * n.b1;
    adjugate.m[5] = m[0] * n.b5 - m[2] * n.b2 + m[3] * n.b1;
    adjugate.m[6] = -m[12] * n.a5 + m[14] * n.a2 - m[15] * n.a1;
    adjugate.m[7] = m[8] * n.a5 - m[10] * n.a2 + m[11] * n.a1;

    adjugate.m[8] = m[4] * n.b4 - m[5] * n.b2 + m[7] * n.b0;
    adjugate.m[9] = -m[0] * n.b4 + m[1] * n.b2 - m[3] * n.b0;
    adjugate.m[10] = m[12] * n.a4 - m[13] * n.a2 + m[15] * n.a0;
    adjugate.m[11] = -m[8] * n.a4 + m[9] * n.a2 - m[11] * n.a0;

    adjugate.m[12] = -m[4] * n.b3 + m[5] * n.b1 - m[6] * n.b0;
    adjugate.m[13] = m[0] * n.b3 - m[1] * n.b1 + m[2] * n.b0;
    adjugate.m[14] = -m[12] * n.a3 + m[13] * n.a1 - m[14] * n.a0;
    adjugate.m[15] = m[8] * n.a3 - m[9] * n.a1 + m[10] * n.a0;

    // This scaled write is the only change to this; diag(2, 2, 2, 1) has det 8 and comes back as
    // diag(0.5, 0.5, 0.5, 1).
    multiply(adjugate, 1.0f / det, this);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 mat(*this);
    mat.inverse();
    return mat;
}

bool Mat4::isIdentity() const
{
    return std::memcmp(m, IDENTITY.m, sizeof(m)) == 0;
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    // Translation is the last column as it stands, so it is written before any early return.
    if (translation != nullptr) {
        translation->x = m[12];
        translation->y = m[13];
        translation->z = m[14];
    }

    if (scale == nullptr && rotation == nullptr) {
        return true;
    }

    Vec3 xaxis(m[0], m[1], m[2]);
    Vec3 yaxis(m[4], m[5], m[6]);
    Vec3 zaxis(m[8], m[9], m[10]);
    // The first three columns are the transformed axes, and their lengths are the scales:
    // createScale(2, 3, 4) reads back as 2, 3 and 4.
    const float scaleX = xaxis.length();
    const float scaleY = yaxis.length();
    float scaleZ = zaxis.length();

    // A reflection shows as a negative z scale, so the remaining rotation is a proper one.
    if (determinant() < 0.0f) {
        scaleZ = -scaleZ;
    }

    if (scale != nullptr) {
        scale->x = scaleX;
        scale->y = scaleY;
        scale->z = scaleZ;
    }

    if (rotation == nullptr) {
        return true;
    }

    // A vanishing scale leaves no direction to take a rotation from.
    if (scaleX < kMathTolerance || scaleY < kMathTolerance || std::fabs(scaleZ) < kMathTolerance) {
        return false;
    }

    // Dividing each axis by its signed scale leaves a pure rotation; for a reflected matrix the
    // negative scaleZ flips z back.
    float rn = 1.0f / scaleX;
    xaxis.x *= rn;
    xaxis.y *= rn;
    xaxis.z *= rn;

    rn = 1.0f / scaleY;
    yaxis.x *= rn;
    yaxis.y *= rn;
    yaxis.z *= rn;

    rn = 1.0f / scaleZ;
    zaxis.x *= rn;
    zaxis.y *= rn;
    zaxis.z *= rn;

    // Of the four ways to read a quaternion off the rotation, take the one whose square root is largest.
    const float trace = xaxis.x + yaxis.y + zaxis.z + 1.0f;
    if (trace > 1e-6f) {
        const float s = 0.5f / std::sqrt(trace);
        rotation->w = 0.25f / s;
        rotation->x = (yaxis.z - zaxis.y) * s;
        rotation->y = (zaxis.x - xaxis.z) * s;
        rotation->z = (xaxis.y - yaxis.x) * s;
    } else if (xaxis.x > yaxis.y && xaxis.x > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + xaxis.x - yaxis.y - zaxis.z);
        rotation->w = (yaxis.z - zaxis.y) * s;
        rotation->x = 0.25f / s;
        rotation->y = (yaxis.x + xaxis.y) * s;
        rotation->z = (zaxis.x + xaxis.z) * s;
    } else if (yaxis.y > zaxis.z) {
        const float s = 0.5f / std::sqrt(1.0f + yaxis.y - xaxis.x - zaxis.z);
        rotation->w = (zaxis.x - xaxis.z) * s;
        rotation->x = (yaxis.x + xaxis.y) * s;
        rotation->y = 0.25f / s;
        rotation->z = (zaxis.y + yaxis.z) * s;
    } else {
        const float s = 0.5f / std::sqrt(1.0f + zaxis.z - xaxis.x - yaxis.y);
        rotation->w = (xaxis.y - yaxis.x) * s;
        rotation->x = (zaxis.x + xaxis.z) * s;
        rotation->y = (zaxis.y + yaxis.z) * s;
        rotation->z = 0.25f / s;
    }
    return true;
}

void Mat4::getScale(Vec3* scale) const
{
    // With only a scale requested, decompose returns true right after writing it, so the ignored
    // result loses nothing.
    decompose(scale, nullptr, nullptr);
}

bool Mat4::getRotation(Quaternion* rotation) const
{
    return decompose(nullptr, rotation, nullptr);
}

void Mat4::getTranslation(Vec3* translation) const
{
    decompose(nullptr, nullptr, translation);
}

Vec3 Mat4::getRightVector() const
{
    // Columns 0, 1 and 2 are the images of the local x, y and z axes; forward is -z, the direction
    // createLookAt gives the camera.
    return Vec3(m[0], m[1], m[2]);
}

Vec3 Mat4::getLeftVector() const
{
    return Vec3(-m[0], -m[1], -m[2]);
}

Vec3 Mat4::getUpVector() const
{
    return Vec3(m[4], m[5], m[6]);
}

Vec3 Mat4::getDownVector() const
{
    return Vec3(-m[4], -m[5], -m[6]);
}

Vec3 Mat4::getBackVector() const
{
    return Vec3(m[8], m[9], m[10]);
}

Vec3 Mat4::getForwardVector() const
{
    return Vec3(-m[8], -m[9], -m[10]);
}

void Mat4::transformVector(Vec3* vector) const
{
    // The components are passed by value, so the vector can be its own destination.
    transformVector(vector->x, vector->y, vector->z, 0.0f, vector);
}

void Mat4::transformVector(const Vec3& vector, Vec3* dst) const
{
    transformVector(vector.x, vector.y, vector.z, 0.0f, dst);
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    MathUtil::transformVec4(m, x, y, z, w, &dst->x);
}

void Mat4::transformVector(Vec4* vector) const
{
    // The source is loaded whole into a register before the store, so the vector can be both
    // source and destination.
    transformVector(*vector, vector);
}

void Mat4::transformVector(const Vec4& vector, Vec4* dst) const
{
    // A Vec4 need not be 16-byte aligned, so it moves through unaligned loads and stores.
    const __m128 v = _mm_loadu_ps(&vector.x);
    __m128 result;
    MathUtil::transformVec4(columns(*this), v, result);
    _mm_storeu_ps(&dst->x, result);
}

void Mat4::transformPoint(Vec3* point) const
{
    transformVector(point->x, point->y, point->z, 1.0f, point);
}

void Mat4::transformPoint(const Vec3& point, Vec3* dst) const
{
    transformVector(point.x, point.y, point.z, 1.0f, dst);
}

Mat4 Mat4::operator+(const Mat4& mat) const
{
    Mat4 result;
    add(*this, mat, &result);
    return result;
}

Mat4& Mat4::operator+=(const Mat4& mat)
{
    add(mat);
    return *this;
}

Mat4 Mat4::operator-(const Mat4& mat) const
{
    Mat4 result;
    subtract(*this, mat, &result);
    return result;
}

Mat4& Mat4::operator-=(const Mat4& mat)
{
    subtract(mat);
    return *this;
}

Mat4 Mat4::operator-() const
{
    return getNegated();
}

Mat4 Mat4::operator*(const Mat4& mat) const
{
    Mat4 result;
    multiply(*this, mat, &result);
    return result;
}

Mat4& Mat4::operator*=(const Mat4& mat)
{
    multiply(mat);
    return *this;
}

Mat4 Mat4::operator*(float scalar) const
{
    Mat4 result;
    multiply(*this, scalar, &result);
    return result;
}

Mat4& Mat4::operator*=(float scalar)
{
    multiply(scalar);
    return *this;
}

Vec4 Mat4::operator*(const Vec4& vector) const
{
    Vec4 result;
    transformVector(vector, &result);
    return result;
}

} // namespace engine
