// A 4 x 4 single-precision transform matrix, column-major, for node, camera and projection transforms.
#pragma once

#include "engine/util/Vec3.h"
#include "engine/util/Vec4.h"

namespace engine {

class Quaternion;

// Element (row r, column c) is m[4c + r]; the translation sits in m[12], m[13], m[14]. Points are column vectors
// multiplied on the right, so a x b applies b first. The 16-byte alignment lets the kernels move whole columns.
// Operations that take a dst leave the matrix they are called on unchanged, and dst may be that matrix.
class alignas(16) Mat4
{
public:
    float m[16];

    static const Mat4 IDENTITY;

    Mat4();
    // Arguments in row-major order, m11 m12 m13 m14 being the first row.
    constexpr Mat4(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
                   float m32, float m33, float m34, float m41, float m42, float m43, float m44)
        : m{m11, m21, m31, m41, m12, m22, m32, m42, m13, m23, m33, m43, m14, m24, m34, m44}
    {
    }
    // Copies 16 floats in storage (column) order.
    explicit Mat4(const float* mat);
    Mat4(const Mat4& copy) = default;
    Mat4& operator=(const Mat4& other) = default;

    void set(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24, float m31,
             float m32, float m33, float m34, float m41, float m42, float m43, float m44);
    void set(const float* mat);
    void set(const Mat4& mat);
    void setIdentity();
    void setZero();

    // A view matrix with the camera at eye looking at target (along its -z), up giving the y direction.
    static void createLookAt(const Vec3& eyePosition, const Vec3& targetPosition, const Vec3& up, Mat4* dst);
    static void createLookAt(float eyePositionX, float eyePositionY, float eyePositionZ, float targetPositionX,
                             float targetPositionY, float targetPositionZ, float upX, float upY, float upZ, Mat4* dst);
    // Field of view in degrees. Clip depth runs from 0 at zNearPlane to 1 at zFarPlane. A field of view of 0 or of a
    // multiple of 180 degrees has no projection and leaves dst as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographic(float width, float height, float zNearPlane, float zFarPlane, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNearPlane,
                                            float zFarPlane, Mat4* dst);
    // The object position goes into the bottom row (m[3], m[7], m[11]), not the translation.
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                                Mat4* dst);
    // The forward vector picks a direction when the camera sits on the object.
    static void createBillboard(const Vec3& objectPosition, const Vec3& cameraPosition, const Vec3& cameraUpVector,
                                const Vec3& cameraForwardVector, Mat4* dst);
    static void createScale(const Vec3& scale, Mat4* dst);
    static void createScale(float xScale, float yScale, float zScale, Mat4* dst);
    // The quaternion is used as it is, without normalising.
    static void createRotation(const Quaternion& quat, Mat4* dst);
    static void createRotation(const Vec3& axis, float angle, Mat4* dst);
    static void createRotationX(float angle, Mat4* dst);
    static void createRotationY(float angle, Mat4* dst);
    static void createRotationZ(float angle, Mat4* dst);
    static void createTranslation(const Vec3& translation, Mat4* dst);
    static void createTranslation(float xTranslation, float yTranslation, float zTranslation, Mat4* dst);

    // Composition: this x the given or created matrix, so the new step applies first, in local space.
    void multiply(const Mat4& mat);
    void multiply(const Mat4& mat, Mat4* dst) const;
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void rotate(const Quaternion& q);
    void rotate(const Quaternion& q, Mat4* dst) const;
    void rotate(const Vec3& axis, float angle);
    void rotate(const Vec3& axis, float angle, Mat4* dst) const;
    void rotateX(float angle);
    void rotateX(float angle, Mat4* dst) const;
    void rotateY(float angle);
    void rotateY(float angle, Mat4* dst) const;
    void rotateZ(float angle);
    void rotateZ(float angle, Mat4* dst) const;
    void scale(float value);
    void scale(float value, Mat4* dst) const;
    void scale(float xScale, float yScale, float zScale);
    void scale(float xScale, float yScale, float zScale, Mat4* dst) const;
    void scale(const Vec3& s);
    void scale(const Vec3& s, Mat4* dst) const;
    void translate(float x, float y, float z);
    void translate(float x, float y, float z, Mat4* dst) const;
    void translate(const Vec3& t);
    void translate(const Vec3& t, Mat4* dst) const;

    // Element-wise arithmetic.
    void add(float scalar);
    void add(float scalar, Mat4* dst) const;
    void add(const Mat4& mat);
    static void add(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void subtract(const Mat4& mat);
    static void subtract(const Mat4& m1, const Mat4& m2, Mat4* dst);
    void multiply(float scalar);
    void multiply(float scalar, Mat4* dst) const;
    static void multiply(const Mat4& mat, float scalar, Mat4* dst);
    void negate();
    Mat4 getNegated() const;
    void transpose();
    Mat4 getTransposed() const;

    float determinant() const;
    // False, with the matrix left bit for bit as it was, when |determinant| <= kMathTolerance.
    bool inverse();
    // The inverse, or an unchanged copy when there is none.
    Mat4 getInversed() const;
    // Byte-exact comparison with IDENTITY, so -0.0 in place of 0 does not count.
    bool isIdentity() const;
    // Each output may be null. A negative determinant shows as a negative z scale. False when a rotation is asked
    // for and a scale is below kMathTolerance; the rotation is then not written.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    void getScale(Vec3* scale) const;
    bool getRotation(Quaternion* rotation) const;
    void getTranslation(Vec3* translation) const;
    Vec3 getRightVector() const;
    Vec3 getLeftVector() const;
    Vec3 getUpVector() const;
    Vec3 getDownVector() const;
    Vec3 getBackVector() const;
    Vec3 getForwardVector() const;

    // Directions (w = 0): the translation does not apply.
    void transformVector(Vec3* vector) const;
    void transformVector(const Vec3& vector, Vec3* dst) const;
    // Writes M (x, y, z, w) without dividing by the resulting w.
    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(Vec4* vector) const;
    void transformVector(const Vec4& vector, Vec4* dst) const;
    // Positions (w = 1): the translation applies.
    void transformPoint(Vec3* point) const;
    void transformPoint(const Vec3& point, Vec3* dst) const;

    Mat4 operator+(const Mat4& mat) const;
    Mat4& operator+=(const Mat4& mat);
    Mat4 operator-(const Mat4& mat) const;
    Mat4& operator-=(const Mat4& mat);
    Mat4 operator-() const;
    Mat4 operator*(const Mat4& mat) const;
    Mat4& operator*=(const Mat4& mat);
    Mat4 operator*(float scalar) const;
    Mat4& operator*=(float scalar);
    Vec4 operator*(const Vec4& vector) const;
};

static_assert(sizeof(Mat4) == 64 && alignof(Mat4) == 16);

} // namespace engine
