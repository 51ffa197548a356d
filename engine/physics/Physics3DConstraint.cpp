/*
 * Wraps one Bullet constraint that joins a rigid body either to a fixed point in space or to a
 * second body, and keeps the bookkeeping on both sides in step. Creation runs create, then init.
 * Inside init, attach has each distinct body note the constraint before the Bullet constraint is
 * built from the bodies' Bullet objects. When a body goes, it calls bodyGone, which clears the
 * matching slot and sets _lostABody. When the constraint goes, the destructor asks its world, if
 * any, to take it out, has each remaining body forget it, then frees the Bullet constraint.
 */
#include "engine/physics/Physics3DConstraint.h"

#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DWorld.h"

#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <new>

namespace engine {

Physics3DConstraint::~Physics3DConstraint()
{
    // Let go of by its bodies' lists while still in a world: Bullet's world must not keep the freed constraint.
    if (_world != nullptr) {
        // Runs before any teardown, while _constraint and both body links are still intact.
        _world->takeOutOfBullet(this);
    }
    if (_bodyA != nullptr) {
        _bodyA->forgetConstraint(this);
    }
    // When both slots name one body, attach noted the constraint on it only once, so it is
    // forgotten once here; a slot that bodyGone cleared is skipped.
    if (_bodyB != nullptr && _bodyB != _bodyA) {
        _bodyB->forgetConstraint(this);
    }
    // The Bullet constraint is freed here and nowhere else; if init never ran it is still null,
    // and deleting null does nothing.
    delete _constraint;
}

void Physics3DConstraint::attach(Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB)
{
    // The links are stored first, so any later bodyGone finds them. A body given for both slots is
    // noted once.
    _bodyA = bodyA;
    _bodyB = bodyB;
    bodyA->noteConstraint(this);
    if (bodyB != nullptr && bodyB != bodyA) {
        bodyB->noteConstraint(this);
    }
}

void Physics3DConstraint::bodyGone(Physics3DRigidBody* body)
{
    // Both slots are checked, not else-if, because one body can fill both: with A == B == body,
    // both are cleared and the flag is set.
    if (_bodyA == body) {
        _bodyA = nullptr;
        _lostABody = true;
    }
    if (_bodyB == body) {
        _bodyB = nullptr;
        _lostABody = true;
    }
}

Physics3DPointToPointConstraint* Physics3DPointToPointConstraint::create(Physics3DRigidBody* bodyA,
                                                                         const Vec3& pivotInA)
{
    // The Bullet body is checked here because init dereferences it without a check.
    if (bodyA == nullptr || bodyA->getRigidBody() == nullptr) {
        log("Physics3DPointToPointConstraint::create: no body A");
        return nullptr;
    }
    auto* constraint = new (std::nothrow) Physics3DPointToPointConstraint();
    // A failed allocation short-circuits the call, so init only ever runs on a real object.
    return finishCreate(constraint, constraint != nullptr && constraint->init(bodyA, nullptr, pivotInA, Vec3()));
}

Physics3DPointToPointConstraint* Physics3DPointToPointConstraint::create(Physics3DRigidBody* bodyA,
                                                                         Physics3DRigidBody* bodyB,
                                                                         const Vec3& pivotInA, const Vec3& pivotInB)
{
    // Both Bullet bodies are required here; for a pivot held at a fixed point in space, use the
    // one-body overload.
    if (bodyA == nullptr || bodyA->getRigidBody() == nullptr || bodyB == nullptr ||
        bodyB->getRigidBody() == nullptr) {
        log("Physics3DPointToPointConstraint::create: needs two bodies");
        return nullptr;
    }
    auto* constraint = new (std::nothrow) Physics3DPointToPointConstraint();
    return finishCreate(constraint, constraint != nullptr && constraint->init(bodyA, bodyB, pivotInA, pivotInB));
}

bool Physics3DPointToPointConstraint::init(Physics3DRigidBody* bodyA, Physics3DRigidBody* bodyB,
                                           const Vec3& pivotInA, const Vec3& pivotInB)
{
    attach(bodyA, bodyB);
    if (bodyB == nullptr) {
        // A null bodyB selects Bullet's one-body form, which holds pivotInA, given in A's frame,
        // at a fixed point in space.
        _constraint = new btPoint2PointConstraint(*bodyA->getRigidBody(), convertVec3ToBtVector3(pivotInA));
    } else {
        _constraint = new btPoint2PointConstraint(*bodyA->getRigidBody(), *bodyB->getRigidBody(),
                                                  convertVec3ToBtVector3(pivotInA), convertVec3ToBtVector3(pivotInB));
    }
    // Once past the checks in create, init always succeeds.
    return true;
}

void Physics3DPointToPointConstraint::setPivotPointInA(const Vec3& pivot)
{
    // The cast holds because init always builds a btPoint2PointConstraint; this needs a constraint
    // made by a successful create.
    static_cast<btPoint2PointConstraint*>(_constraint)->setPivotA(convertVec3ToBtVector3(pivot));
}

void Physics3DPointToPointConstraint::setPivotPointInB(const Vec3& pivot)
{
    // In the one-body form, pivot B is the fixed point in space rather than a point of a second
    // body.
    static_cast<btPoint2PointConstraint*>(_constraint)->setPivotB(convertVec3ToBtVector3(pivot));
}

Vec3 Physics3DPointToPointConstraint::getPivotPointInA() const
{
    return convertBtVector3ToVec3(static_cast<btPoint2PointConstraint*>(_constraint)->getPivotInA());
}

Vec3 Physics3DPointToPointConstraint::getPivotPointInB() const
{
    return convertBtVector3ToVec3(static_cast<btPoint2PointConstraint*>(_constraint)->getPivotInB());
}

} // namespace engine
