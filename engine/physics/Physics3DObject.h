// The 3D physics objects a world simulates: the shared base with its collision report, and the rigid body.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Mat4.h"
#include "engine/util/Vec3.h"

#include <functional>
#include <vector>

class btRigidBody;

namespace engine {

class Physics3DConstraint;
class Physics3DObject;
class Physics3DShape;
class Physics3DWorld;

// What an object's collision callback receives for one touching contact manifold; built for the one call.
struct Physics3DCollisionInfo
{
    struct CollisionPoint
    {
        Vec3 localPositionOnA;
        Vec3 worldPositionOnA;
        Vec3 localPositionOnB;
        Vec3 worldPositionOnB;
        Vec3 worldNormalOnB;
    };

    Physics3DObject* objectA = nullptr;
    Physics3DObject* objectB = nullptr;
    std::vector<CollisionPoint> points;
};

// Main thread only. The base of everything a 3D world simulates.
class Physics3DObject : public Ref
{
public:
    enum class ObjectType : int32_t {
        NONE = 0,
        RIGID_BODY = 1,
        COLLIDER = 2,
    };
    using CollisionCallbackFunc = std::function<void(const Physics3DCollisionInfo&)>;

    ObjectType getObjType() const { return _type; }
    virtual Mat4 getWorldTransform() const = 0;

    // The world this object was put into by its component. A world that goes away clears the links to it, so the
    // link is either a live world or null.
    void setPhysicsWorld(Physics3DWorld* world);
    Physics3DWorld* getPhysicsWorld() const { return _physicsWorld; }

    void setCollisionCallback(const CollisionCallbackFunc& callback) { _collisionCallback = callback; }
    const CollisionCallbackFunc& getCollisionCallback() const { return _collisionCallback; }

protected:
    friend class Physics3DWorld;

    Physics3DObject() = default;
    ~Physics3DObject() override;

    ObjectType _type = ObjectType::NONE;
    Physics3DWorld* _physicsWorld = nullptr;
    CollisionCallbackFunc _collisionCallback;
};

// The record a rigid body is made from; not kept.
struct Physics3DRigidBodyDescriptor
{
    float mass = 1.0f;
    // Used as given only for a mass of 0; any other mass takes the inertia of the shape.
    Vec3 localInertia{0.0f, 0.0f, 0.0f};
    Physics3DShape* shape = nullptr;
    Mat4 originalTransform = Mat4::IDENTITY;
    bool disableSleep = false;
};

// Main thread only. One Bullet rigid body with its motion state; keeps its shape alive and its constraints listed.
class Physics3DRigidBody : public Physics3DObject
{
public:
    ~Physics3DRigidBody() override;

    // Null (with a log line) when the descriptor has no shape.
    static Physics3DRigidBody* create(const Physics3DRigidBodyDescriptor* descriptor);

    btRigidBody* getRigidBody() const { return _btRigidBody; }
    Mat4 getWorldTransform() const override;

    void setActive(bool active);
    void setKinematic(bool kinematic);
    bool isKinematic() const;

    // A constraint is listed once, and retained once while listed.
    void addConstraint(Physics3DConstraint* constraint);
    void removeConstraint(Physics3DConstraint* constraint);
    // The index must be below the count.
    void removeConstraint(unsigned int index);
    Physics3DConstraint* getConstraint(unsigned int index) const { return _constraintList[index]; }
    unsigned int getConstraintCount() const { return static_cast<unsigned int>(_constraintList.size()); }

    void applyForce(const Vec3& force, const Vec3& relativePosition);
    void applyCentralForce(const Vec3& force);
    void applyCentralImpulse(const Vec3& impulse);
    void applyImpulse(const Vec3& impulse, const Vec3& relativePosition);
    void applyTorque(const Vec3& torque);
    void applyTorqueImpulse(const Vec3& torque);
    void applyDamping(float timeStep);
    void setLinearVelocity(const Vec3& velocity);
    Vec3 getLinearVelocity() const;
    void setAngularVelocity(const Vec3& velocity);
    Vec3 getAngularVelocity() const;
    void setLinearFactor(const Vec3& factor);
    Vec3 getLinearFactor() const;
    void setAngularFactor(const Vec3& factor);
    void setAngularFactor(float factor);
    Vec3 getAngularFactor() const;
    void setDamping(float linearDamping, float angularDamping);
    float getLinearDamping() const;
    float getAngularDamping() const;
    void setGravity(const Vec3& acceleration);
    Vec3 getGravity() const;
    void setMassProps(float mass, const Vec3& inertia);
    float getInvMass() const;
    void setInvInertiaDiagLocal(const Vec3& inverseInertia);
    Vec3 getInvInertiaDiagLocal() const;
    Vec3 getTotalForce() const;
    Vec3 getTotalTorque() const;
    void setCenterOfMassTransform(const Mat4& transform);
    Mat4 getCenterOfMassTransform() const;
    void setFriction(float friction);
    float getFriction() const;
    void setRollingFriction(float friction);
    float getRollingFriction() const;
    void setRestitution(float restitution);
    float getRestitution() const;
    void setHitFraction(float fraction);
    float getHitFraction() const;
    void setCcdMotionThreshold(float threshold);
    float getCcdMotionThreshold() const;
    void setCcdSweptSphereRadius(float radius);
    float getCcdSweptSphereRadius() const;

protected:
    friend class Physics3DConstraint;
    friend class Physics3DWorld;

    Physics3DRigidBody() = default;

    bool initWithDescriptor(const Physics3DRigidBodyDescriptor* descriptor);

    // Kept by the constraints made on this body for as long as they live.
    void noteConstraint(Physics3DConstraint* constraint) { _attachedConstraints.push_back(constraint); }
    void forgetConstraint(Physics3DConstraint* constraint);

    btRigidBody* _btRigidBody = nullptr;
    Physics3DShape* _physics3DShape = nullptr;
    std::vector<Physics3DConstraint*> _constraintList;
    // Every constraint made on this body, listed or not, in the order made; not retained.
    std::vector<Physics3DConstraint*> _attachedConstraints;
};

} // namespace engine
