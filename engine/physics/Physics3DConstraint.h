// A 3D constraint: one Bullet constraint between up to two rigid bodies, which each list it while it is in a world.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Vec3.h"

class btTypedConstraint;

namespace engine {

class Physics3DRigidBody;

// Main thread only. The bodies are not retained: a body takes its constraints out of its world when it goes.
class Physics3DConstraint : public Ref
{
public:
    ~Physics3DConstraint() override;

    btTypedConstraint* getBulletConstraint() const { return _constraint; }
    Physics3DRigidBody* getBodyA() const { return _bodyA; }
    Physics3DRigidBody* getBodyB() const { return _bodyB; }

protected:
    Physics3DConstraint() = default;

    btTypedConstraint* _constraint = nullptr;
    Physics3DRigidBody* _bodyA = nullptr;
    Physics3DRigidBody* _bodyB = nullptr;
};

// Holds a point of body A, given in A's frame, at a fixed point in space, or at a point of body B.
class Physics3DPointToPointConstraint : public Physics3DConstraint
{
public:
    // Null (with a log line) without body A.
    static Physics3DPointToPointConstraint* create(Physics3DRigidBody* bodyA, const Vec3& pivotInA);
    // Null (with a log line) without both bodies.
    static Physics3DPointToPointConstraint* create(Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB,
                                                   const Vec3& pivotInA, const Vec3& pivotInB);

    void setPivotPointInA(const Vec3& pivot);
    void setPivotPointInB(const Vec3& pivot);
    Vec3 getPivotPointInA() const;
    Vec3 getPivotPointInB() const;

protected:
    Physics3DPointToPointConstraint() = default;

    bool init(Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB, const Vec3& pivotInA, const Vec3& pivotInB);
};

} // namespace engine
