// A 3D constraint: one Bullet constraint between up to two rigid bodies, which each list it while it is in a world.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Vec3.h"

class btTypedConstraint;

namespace engine {

class Physics3DRigidBody;
class Physics3DWorld;

// Main thread only. The bodies are not retained: a body that goes takes the constraint out of the world it is in and
// is forgotten by it (its getter answers null from then on). The Bullet constraint still names the freed Bullet body,
// so such a constraint never goes into a world again.
class Physics3DConstraint : public Ref
{
public:
    ~Physics3DConstraint() override;

    btTypedConstraint* getBulletConstraint() const { return _constraint; }
    Physics3DRigidBody* getBodyA() const { return _bodyA; }
    Physics3DRigidBody* getBodyB() const { return _bodyB; }

protected:
    friend class Physics3DRigidBody;
    friend class Physics3DWorld;

    Physics3DConstraint() = default;

    // Keeps the bodies and has them note the constraint, so that they can tell it when they go.
    void attach(Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB);
    // Called by a body as it goes, once the constraint is out of every world.
    void bodyGone(Physics3DRigidBody* body);

    btTypedConstraint* _constraint = nullptr;
    Physics3DRigidBody* _bodyA = nullptr;
    Physics3DRigidBody* _bodyB = nullptr;
    // The world the constraint is in, or null; written by the world.
    Physics3DWorld* _world = nullptr;
    bool _lostABody = false;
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
