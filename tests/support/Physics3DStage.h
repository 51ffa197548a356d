// A scene that owns a given 3D physics world (as a scene made with physics does), and makers of the few bodies and
// colliders the 3D physics tests place.
#pragma once

#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/scene/Scene.h"

#include <new>

namespace testsupport {

class Physics3DScene : public engine::Scene
{
public:
    // Autoreleased; the scene holds the world as its 3D physics world.
    static Physics3DScene* create(engine::Physics3DWorld* world)
    {
        auto* scene = new (std::nothrow) Physics3DScene();
        scene->init();
        world->retain();
        scene->_physics3DWorld = world;
        scene->autorelease();
        return scene;
    }
};

// A world without gravity unless one is given.
inline engine::Physics3DWorld* makeWorld(engine::Vec3 gravity = engine::Vec3::ZERO, bool debugDraw = false)
{
    engine::Physics3DWorldDescriptor descriptor;
    descriptor.gravity = gravity;
    descriptor.debugDrawEnabled = debugDraw;
    return engine::Physics3DWorld::create(&descriptor);
}

inline engine::Mat4 translation(float x, float y, float z)
{
    engine::Mat4 matrix = engine::Mat4::IDENTITY;
    matrix.m[12] = x;
    matrix.m[13] = y;
    matrix.m[14] = z;
    return matrix;
}

// A box body of the given edge lengths and mass (0: static) at a point.
inline engine::Physics3DRigidBody* makeBox(engine::Vec3 extent, float mass, engine::Vec3 at)
{
    engine::Physics3DRigidBodyDescriptor descriptor;
    descriptor.mass = mass;
    descriptor.shape = engine::Physics3DShape::createBox(extent);
    descriptor.originalTransform = translation(at.x, at.y, at.z);
    return engine::Physics3DRigidBody::create(&descriptor);
}

inline engine::Physics3DRigidBody* makeSphere(float radius, float mass, engine::Vec3 at)
{
    engine::Physics3DRigidBodyDescriptor descriptor;
    descriptor.mass = mass;
    descriptor.shape = engine::Physics3DShape::createSphere(radius);
    descriptor.originalTransform = translation(at.x, at.y, at.z);
    return engine::Physics3DRigidBody::create(&descriptor);
}

// A box collider of the given edge lengths placed at a point.
inline engine::Physics3DCollider* makeCollider(engine::Vec3 extent, bool trigger, engine::Vec3 at)
{
    engine::Physics3DColliderDescriptor descriptor;
    descriptor.shape = engine::Physics3DShape::createBox(extent);
    descriptor.isTriggerFlag = trigger;
    engine::Physics3DCollider* collider = engine::Physics3DCollider::create(&descriptor);
    btTransform place;
    place.setIdentity();
    place.setOrigin(btVector3(at.x, at.y, at.z));
    collider->getGhostObject()->setWorldTransform(place);
    return collider;
}

} // namespace testsupport
