/*
 * Builds box and sphere collision shapes. Each factory allocates without throwing, runs the
 * matching init, and passes the object and whether init succeeded to finishCreate. Each init
 * refuses a negative size with a log line, then creates the Bullet shape and records its kind. The
 * destructor deletes the Bullet shape.
 */
#include "engine/physics/Physics3DShape.h"

#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics3DConversions.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <new>

namespace engine {

Physics3DShape* Physics3DShape::createBox(const Vec3& extent)
{
    auto* shape = new (std::nothrow) Physics3DShape();
    return finishCreate(shape, shape != nullptr && shape->initBox(extent));
}

Physics3DShape* Physics3DShape::createSphere(float radius)
{
    auto* shape = new (std::nothrow) Physics3DShape();
    return finishCreate(shape, shape != nullptr && shape->initSphere(radius));
}

Physics3DShape::~Physics3DShape()
{
    delete _shape;
}

bool Physics3DShape::initBox(const Vec3& extent)
{
    // Written as a negated test so that a NaN edge is refused too, because every comparison with
    // NaN is false.
    if (!(extent.x >= 0.0f && extent.y >= 0.0f && extent.z >= 0.0f)) {
        log("Physics3DShape::createBox: edge lengths (%g, %g, %g) must not be negative", extent.x, extent.y, extent.z);
        return false;
    }
    // Bullet boxes take half extents, so an extent of (2, 4, 6) becomes (1, 2, 3).
    _shape = new btBoxShape(convertVec3ToBtVector3(extent * 0.5f));
    _type = ShapeType::BOX;
    return true;
}

bool Physics3DShape::initSphere(float radius)
{
    // The negated form also refuses a NaN radius.
    if (!(radius >= 0.0f)) {
        log("Physics3DShape::createSphere: radius %g must not be negative", radius);
        return false;
    }
    _shape = new btSphereShape(radius);
    _type = ShapeType::SPHERE;
    return true;
}

} // namespace engine
