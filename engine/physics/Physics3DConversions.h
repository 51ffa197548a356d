// Value conversions between the engine's maths types and Bullet's, and the name of the 3D physics library.
#pragma once

#include "engine/util/Mat4.h"
#include "engine/util/Quaternion.h"
#include "engine/util/Vec3.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

namespace engine {

// Every 3D physics class hands floats to Bullet as they are: a double-precision Bullet would need other code.
static_assert(sizeof(btScalar) == sizeof(float), "the 3D physics needs Bullet built in single precision");

// "bullet" and the linked library's major.minor, e.g. "bullet3.24".
const char* physics3DLibraryVersion();

Vec3 convertBtVector3ToVec3(const btVector3& vector);
// The fourth component is 0.
btVector3 convertVec3ToBtVector3(const Vec3& vector);
// The basis rows become the upper 3x3 and the origin the translation; the bottom row is (0, 0, 0, 1).
Mat4 convertBtTransformToMat4(const btTransform& transform);
// The bottom row is not read, and scale or shear in the upper 3x3 passes into the basis unchanged.
btTransform convertMat4ToBtTransform(const Mat4& matrix);
Quaternion convertBtQuaternionToQuaternion(const btQuaternion& quaternion);
btQuaternion convertQuaternionToBtQuaternion(const Quaternion& quaternion);

} // namespace engine
