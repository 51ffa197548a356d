// A 3D collision shape: one Bullet shape, shared by the rigid bodies and colliders that retain it.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Vec3.h"

class btCollisionShape;

namespace engine {

// Main thread only. Box and sphere are the kinds this program needs; both are convex, so both can be swept.
class Physics3DShape : public Ref
{
public:
    ~Physics3DShape() override;

    enum class ShapeType : int32_t {
        UNKNOWN = 0,
        BOX = 1,
        SPHERE = 2,
    };

    // A box of the given full edge lengths, centred on the origin. Null (with a log line) for a negative edge.
    static Physics3DShape* createBox(const Vec3& extent);
    // Null (with a log line) for a negative radius.
    static Physics3DShape* createSphere(float radius);

    btCollisionShape* getBulletShape() const { return _shape; }
    ShapeType getShapeType() const { return _type; }

protected:
    Physics3DShape() = default;

    bool initBox(const Vec3& extent);
    bool initSphere(float radius);

    btCollisionShape* _shape = nullptr;
    ShapeType _type = ShapeType::UNKNOWN;
};

} // namespace engine
