// A 3D collider: a Bullet ghost object that others collide with or, as a trigger, pass through while it reports who
// started and stopped overlapping it.
#pragma once

#include "engine/physics/Physics3DObject.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>

#include <functional>

namespace engine {

class Physics3DCollider;

// The ghost object of a collider: keeps its overlap list and tells its collider's trigger callbacks.
class btCollider : public btGhostObject
{
public:
    explicit btCollider(Physics3DCollider* owner) : _owner(owner) {}
    ~btCollider() override = default;

    void addOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btBroadphaseProxy* thisProxy = nullptr) override;
    void removeOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btDispatcher* dispatcher,
                                         btBroadphaseProxy* thisProxy = nullptr) override;

private:
    Physics3DCollider* _owner;
};

// The record a collider is made from; not kept.
struct Physics3DColliderDescriptor
{
    Physics3DShape* shape = nullptr;
    bool isTriggerFlag = false;
    float friction = 0.5f;
    float rollingFriction = 0.0f;
    float restitution = 0.0f;
    float hitFraction = 1.0f;
    float ccdSweptSphereRadius = 0.0f;
    float ccdMotionThreshold = 0.0f;
};

// Main thread only.
class Physics3DCollider : public Physics3DObject
{
public:
    ~Physics3DCollider() override;

    using TriggerCallbackFunc = std::function<void(Physics3DObject*)>;

    // Null (with a log line) when the descriptor has no shape.
    static Physics3DCollider* create(const Physics3DColliderDescriptor* descriptor);

    btGhostObject* getGhostObject() const { return _btGhostObject; }
    Mat4 getWorldTransform() const override;

    bool isTrigger() const;
    // While off, overlaps are still tracked but nothing is reported, not even the end of one that began before.
    void setTrigger(bool isTrigger);

    void setFriction(float friction);
    float getFriction() const;
    void setRollingFriction(float friction);
    float getRollingFriction() const;
    void setRestitution(float restitution);
    float getRestitution() const;
    void setHitFraction(float fraction);
    float getHitFraction() const;
    void setCcdSweptSphereRadius(float radius);
    float getCcdSweptSphereRadius() const;
    void setCcdMotionThreshold(float threshold);
    float getCcdMotionThreshold() const;

    // Told the other object (null when it belongs to none of this collider's world) when a bounding-box overlap
    // begins or ends, while this collider is a trigger.
    TriggerCallbackFunc onTriggerEnter;
    TriggerCallbackFunc onTriggerExit;

protected:
    Physics3DCollider() = default;

    bool initWithDescriptor(const Physics3DColliderDescriptor* descriptor);

    btCollider* _btGhostObject = nullptr;
    Physics3DShape* _physics3DShape = nullptr;
};

} // namespace engine
