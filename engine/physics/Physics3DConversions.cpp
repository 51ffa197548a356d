/*
 * Converts vectors, transforms and quaternions between the engine's maths types and Bullet's by
 * copying components, and builds the library name string once. Transforms map between Bullet's
 * row-indexed basis and the column-major layout used for Mat4 here.
 */
#include "engine/physics/Physics3DConversions.h"

#include <LinearMath/btScalar.h>

#include <string>

namespace engine {

const char* physics3DLibraryVersion()
{
    // The Bullet this program is built with (Debian ships one version of it).
    static const std::string text = [] {
        const int version = btGetVersion();
        // The version is packed as major * 100 + minor: for example, 324 gives 3 and 24, so the
        // text is "bullet3.24".
        return "bullet" + std::to_string(version / 100) + "." + std::to_string(version % 100);
    }();
    // The string is a function-local static built on the first call, so the returned pointer stays
    // valid for the rest of the program.
    return text.c_str();
}

Vec3 convertBtVector3ToVec3(const btVector3& vector)
{
    return Vec3(vector.x(), vector.y(), vector.z());
}

btVector3 convertVec3ToBtVector3(const Vec3& vector)
{
    btVector3 result(vector.x, vector.y, vector.z);
    // The unused fourth lane is set to 0 explicitly.
    result.setW(0.0f);
    return result;
}

Mat4 convertBtTransformToMat4(const btTransform& transform)
{
    Mat4 result = Mat4::IDENTITY;
    const btMatrix3x3& basis = transform.getBasis();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Element (r, c) of the basis lands at m[c * 4 + r]; for example, row 0, column 1 goes
            // to m[4].
            result.m[c * 4 + r] = basis[r][c];
        }
    }
    const btVector3& origin = transform.getOrigin();
    // The translation fills m[12] to m[14]; the rest of the matrix keeps the identity's values.
    result.m[12] = origin.x();
    result.m[13] = origin.y();
    result.m[14] = origin.z();
    return result;
}

btTransform convertMat4ToBtTransform(const Mat4& matrix)
{
    // btMatrix3x3 takes its nine values row by row, so m[0], m[4], m[8] form row 0, the inverse of
    // the layout written above.
    const btMatrix3x3 basis(matrix.m[0], matrix.m[4], matrix.m[8], matrix.m[1], matrix.m[5], matrix.m[9],
                            matrix.m[2], matrix.m[6], matrix.m[10]);
    return btTransform(basis, convertVec3ToBtVector3(Vec3(matrix.m[12], matrix.m[13], matrix.m[14])));
}

Quaternion convertBtQuaternionToQuaternion(const btQuaternion& quaternion)
{
    // Both types use x, y, z, w order, so the components copy across with no reordering.
    return Quaternion(quaternion.x(), quaternion.y(), quaternion.z(), quaternion.w());
}

btQuaternion convertQuaternionToBtQuaternion(const Quaternion& quaternion)
{
    return btQuaternion(quaternion.x, quaternion.y, quaternion.z, quaternion.w);
}

} // namespace engine
