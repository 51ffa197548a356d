/*
 * Checks the helpers that move matrices, vectors and quaternions between the engine's math types
 * and Bullet's, and the string that names the Bullet build. Each conversion is run there and back
 * and compared float for float with EXPECT_EQ. Any arithmetic on the way, such as renormalising a
 * quaternion or rebuilding a basis, would therefore fail these tests.
 */
#include "engine/physics/Physics3DConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

namespace {

// Copies the sixteen floats into m in the given order, so the tables below are written in the
// matrix's own column-major storage order.
Mat4 matrixOf(const float (&values)[16])
{
    Mat4 matrix;
    for (int i = 0; i < 16; ++i) {
        matrix.m[i] = values[i];
    }
    return matrix;
}

TEST(Physics3DConversions, MatricesComeBackWithAnAffineBottomRow)
{
    struct Case
    {
        const char* name;
        float in[16];
        float out[16];
    };
    // Column-major; scale and shear in the upper 3x3 pass unchanged, the bottom row is never read.
    const Case cases[] = {
        {"rotation and translation",
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1},
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1}},
        {"scale and shear",
         {2, 0.5f, 0, 0, 0, 3, 0.25f, 0, 0.125f, 0, 4, 0, -1, -2, -3, 1},
         {2, 0.5f, 0, 0, 0, 3, 0.25f, 0, 0.125f, 0, 4, 0, -1, -2, -3, 1}},
        {"projective bottom row",
         {1, 2, 3, 7, 4, 5, 6, 8, 7, 8, 9, 9, 10, 11, 12, 0},
         {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Round trip from Mat4 to btTransform and back. In the projective case the entries at
        // indices 3, 7, 11 and 15 (7, 8, 9, 0) come back as 0, 0, 0, 1, while the translation 10,
        // 11, 12 at indices 12 to 14 survives.
        const Mat4 back = engine::convertBtTransformToMat4(engine::convertMat4ToBtTransform(matrixOf(c.in)));
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(c.out[i], back.m[i]) << "m[" << i << "]";
        }
    }
}

TEST(Physics3DConversions, BasisRowsAreMatrixRows)
{
    // A quarter turn about z takes x to y in both libraries' conventions.
    btTransform transform(btQuaternion(btVector3(0, 0, 1), static_cast<btScalar>(M_PI / 2)), btVector3(1, 2, 3));
    const Mat4 matrix = engine::convertBtTransformToMat4(transform);
    Vec3 moved;
    // (1, 0, 0) turns to (0, 1, 0), then the origin (1, 2, 3) is added, giving (1, 3, 3).
    matrix.transformPoint(Vec3(1, 0, 0), &moved);
    EXPECT_NEAR(1.0f, moved.x, 1e-6f);
    EXPECT_NEAR(3.0f, moved.y, 1e-6f);
    EXPECT_NEAR(3.0f, moved.z, 1e-6f);
    const btTransform back = engine::convertMat4ToBtTransform(matrix);
    const btVector3 point = back * btVector3(1, 0, 0);
    EXPECT_NEAR(1.0f, point.x(), 1e-6f);
    EXPECT_NEAR(3.0f, point.y(), 1e-6f);
    // The origin built from the matrix carries a zero fourth component.
    EXPECT_EQ(0.0f, back.getOrigin().w());
}

TEST(Physics3DConversions, VectorsAndQuaternionsKeepTheirComponents)
{
    // 1e30f shows that large components pass without rescaling or clamping.
    const btVector3 bullet = engine::convertVec3ToBtVector3(Vec3(1.5f, -2.25f, 1e30f));
    EXPECT_EQ(1.5f, bullet.x());
    EXPECT_EQ(-2.25f, bullet.y());
    EXPECT_EQ(1e30f, bullet.z());
    EXPECT_EQ(0.0f, bullet.w());
    const Vec3 back = engine::convertBtVector3ToVec3(bullet);
    EXPECT_EQ(1.5f, back.x);
    EXPECT_EQ(-2.25f, back.y);
    EXPECT_EQ(1e30f, back.z);

    // Not normalised on the way: the four floats pass as they are, in x, y, z, w order.
    const btQuaternion quaternion = engine::convertQuaternionToBtQuaternion(Quaternion(0.5f, 2.0f, -3.0f, 4.0f));
    EXPECT_EQ(0.5f, quaternion.x());
    EXPECT_EQ(2.0f, quaternion.y());
    EXPECT_EQ(-3.0f, quaternion.z());
    EXPECT_EQ(4.0f, quaternion.w());
    const Quaternion returned = engine::convertBtQuaternionToQuaternion(quaternion);
    EXPECT_EQ(0.5f, returned.x);
    EXPECT_EQ(2.0f, returned.y);
    EXPECT_EQ(-3.0f, returned.z);
    EXPECT_EQ(4.0f, returned.w);
}

TEST(Physics3DConversions, NamesTheLinkedBulletVersion)
{
    // The macro holds the major number times 100 plus the minor, so the quotient and remainder by
    // 100 give the numbers on either side of the dot.
    const std::string expected =
        "bullet" + std::to_string(BT_BULLET_VERSION / 100) + "." + std::to_string(BT_BULLET_VERSION % 100);
    EXPECT_EQ(expected, engine::physics3DLibraryVersion());
    // Zero means Bullet was built in single precision, so btScalar is float and the exact float
    // comparisons in this file can hold.
    EXPECT_EQ(0, btIsDoublePrecision());
}

} // namespace
