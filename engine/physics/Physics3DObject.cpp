/*
 * Implements the world link that every 3D physics object shares, and the rigid body that owns a
 * Bullet body, its motion state and a reference to its shape. setPhysicsWorld keeps each world's
 * link list in step by having the old world forget the object and the new one note it. A rigid
 * body keeps two constraint lists: _constraintList, which retains whatever addConstraint puts in
 * it, and _attachedConstraints, filled without retaining when a constraint is made on the body.
 * The destructor uses both lists to take every such constraint out of its world and unhook it
 * before the Bullet body is freed.
 */
#include "engine/physics/Physics3DObject.h"

#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics3DConstraint.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include <algorithm>
#include <new>

namespace engine {

// ---- Physics3DObject ----

Physics3DObject::~Physics3DObject()
{
    // Leaves its world through the setter, so the world's link list never names a destroyed
    // object.
    setPhysicsWorld(nullptr);
}

void Physics3DObject::setPhysicsWorld(Physics3DWorld* world)
{
    // Setting the same world again does nothing, so a world never notes one object twice.
    if (world == _physicsWorld) {
        return;
    }
    if (_physicsWorld != nullptr) {
        // The old world forgets the link before the new world notes it.
        _physicsWorld->forgetLink(this);
    }
    _physicsWorld = world;
    if (world != nullptr) {
        world->noteLink(this);
    }
}

// ---- Physics3DRigidBody ----

Physics3DRigidBody* Physics3DRigidBody::create(const Physics3DRigidBodyDescriptor* descriptor)
{
    auto* body = new (std::nothrow) Physics3DRigidBody();
    // init runs only when the allocation succeeded.
    return finishCreate(body, body != nullptr && body->initWithDescriptor(descriptor));
}

bool Physics3DRigidBody::initWithDescriptor(const Physics3DRigidBodyDescriptor* descriptor)
{
    // Checked before anything is allocated, so a failed init leaves nothing to free.
    if (descriptor == nullptr || descriptor->shape == nullptr) {
        log("Physics3DRigidBody::create: the descriptor has no shape");
        return false;
    }
    btCollisionShape* shape = descriptor->shape->getBulletShape();
    btVector3 localInertia = convertVec3ToBtVector3(descriptor->localInertia);
    // With a mass of 0, the descriptor's inertia is used as given; any other mass has the shape
    // compute the inertia, overwriting that value. For example, a mass of 2 ignores localInertia.
    if (descriptor->mass != 0.0f) {
        shape->calculateLocalInertia(descriptor->mass, localInertia);
    }
    // This body owns the motion state and deletes it in its destructor.
    auto* motionState = new btDefaultMotionState(convertMat4ToBtTransform(descriptor->originalTransform));
    const btRigidBody::btRigidBodyConstructionInfo info(descriptor->mass, motionState, shape, localInertia);
    _btRigidBody = new btRigidBody(info);
    _type = ObjectType::RIGID_BODY;
    _physics3DShape = descriptor->shape;
    // Retained because the Bullet body uses the shape's Bullet shape; it is released only after
    // the Bullet body is deleted.
    _physics3DShape->retain();
    if (descriptor->disableSleep) {
        // Keeps the body awake. A later setKinematic call replaces this activation state in either
        // direction.
        _btRigidBody->setActivationState(DISABLE_DEACTIVATION);
    }
    return true;
}

Physics3DRigidBody::~Physics3DRigidBody()
{
    // Every constraint made on this body or listed by it leaves the world it is in, and with it the lists of both its
    // bodies, whatever this body's own world link says: Bullet's world must not keep a constraint that names the Bullet
    // body freed below. Walk a copy, each held for the walk, since a removal shortens the lists and may release the
    // last reference.
    std::vector<Physics3DConstraint*> constraints = _attachedConstraints;
    // Adds listed constraints that are not already attached, so each is walked once, even one that
    // was both made on this body and added to it.
    for (Physics3DConstraint* constraint : _constraintList) {
        if (std::find(constraints.begin(), constraints.end(), constraint) == constraints.end()) {
            constraints.push_back(constraint);
        }
    }
    for (Physics3DConstraint* constraint : constraints) {
        // Every constraint is retained before any removal, so a world dropping its reference
        // cannot free one in the middle of the walk.
        constraint->retain();
    }
    for (Physics3DConstraint* constraint : constraints) {
        if (constraint->_world != nullptr) {
            // Only constraints that are currently in a world have one to leave.
            constraint->_world->removePhysics3DConstraint(constraint);
        }
    }
    // Those made on this body forget it: none of them reaches it, or enters a world, again.
    std::vector<Physics3DConstraint*> attached;
    // Swapped out so the member list is already empty while bodyGone runs and while the releases
    // below may free constraints.
    attached.swap(_attachedConstraints);
    for (Physics3DConstraint* constraint : attached) {
        // bodyGone clears this body from the constraint, so that constraint's destructor will not
        // call back into this body.
        constraint->bodyGone(this);
    }
    // Left over only when listed outside a world.
    for (Physics3DConstraint* constraint : _constraintList) {
        // Drops the reference that addConstraint took for each entry.
        constraint->release();
    }
    _constraintList.clear();
    for (Physics3DConstraint* constraint : constraints) {
        // The walk's own hold is dropped last; this may free constraints, and by now none made on
        // this body still names it.
        constraint->release();
    }
    if (_btRigidBody != nullptr) {
        // The motion state is read from the body, so it must be freed before the body.
        delete _btRigidBody->getMotionState();
        delete _btRigidBody;
        _btRigidBody = nullptr;
    }
    if (_physics3DShape != nullptr) {
        // Released only after the Bullet body that used its shape is gone.
        _physics3DShape->release();
    }
}

void Physics3DRigidBody::forgetConstraint(Physics3DConstraint* constraint)
{
    // Removes the first match only; attach notes a constraint once per distinct body, so there is
    // at most one match.
    const auto found = std::find(_attachedConstraints.begin(), _attachedConstraints.end(), constraint);
    if (found != _attachedConstraints.end()) {
        _attachedConstraints.erase(found);
    }
}

Mat4 Physics3DRigidBody::getWorldTransform() const
{
    // Converts the Bullet body's world transform into a column-major Mat4.
    return convertBtTransformToMat4(_btRigidBody->getWorldTransform());
}

void Physics3DRigidBody::setActive(bool active)
{
    // Inactive asks for WANTS_DEACTIVATION rather than forcing the body to sleep.
    _btRigidBody->setActivationState(active ? ACTIVE_TAG : WANTS_DEACTIVATION);
}

void Physics3DRigidBody::setKinematic(bool kinematic)
{
    if (kinematic) {
        // Kinematic sets the flag and disables deactivation, so the body never goes to sleep.
        _btRigidBody->setCollisionFlags(_btRigidBody->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        _btRigidBody->setActivationState(DISABLE_DEACTIVATION);
    } else {
        _btRigidBody->setCollisionFlags(_btRigidBody->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Clearing the flag wakes the body with ACTIVE_TAG, which also ends any
        // DISABLE_DEACTIVATION that disableSleep set.
        _btRigidBody->setActivationState(ACTIVE_TAG);
    }
}

bool Physics3DRigidBody::isKinematic() const
{
    // Unlike the other accessors, this one checks for a null Bullet body and answers false.
    return _btRigidBody != nullptr && (_btRigidBody->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
}

void Physics3DRigidBody::addConstraint(Physics3DConstraint* constraint)
{
    // A second add is ignored, so the list holds one entry and one reference per constraint.
    if (std::find(_constraintList.begin(), _constraintList.end(), constraint) != _constraintList.end()) {
        return;
    }
    _constraintList.push_back(constraint);
    constraint->retain();
}

void Physics3DRigidBody::removeConstraint(Physics3DConstraint* constraint)
{
    const auto found = std::find(_constraintList.begin(), _constraintList.end(), constraint);
    if (found != _constraintList.end()) {
        // The entry is erased before the release, so the list never names a constraint that the
        // release might free.
        _constraintList.erase(found);
        constraint->release();
    }
}

void Physics3DRigidBody::removeConstraint(unsigned int index)
{
    // The pointer is read before the erase so it can still be released afterwards.
    Physics3DConstraint* constraint = _constraintList[index];
    _constraintList.erase(_constraintList.begin() + index);
    constraint->release();
}

void Physics3DRigidBody::applyForce(const Vec3& force, const Vec3& relativePosition)
{
    // This method and those below forward to the Bullet body after converting vectors and
    // matrices; each needs a body made by a successful create.
    _btRigidBody->applyForce(convertVec3ToBtVector3(force), convertVec3ToBtVector3(relativePosition));
}

void Physics3DRigidBody::applyCentralForce(const Vec3& force)
{
    _btRigidBody->applyCentralForce(convertVec3ToBtVector3(force));
}

void Physics3DRigidBody::applyCentralImpulse(const Vec3& impulse)
{
    _btRigidBody->applyCentralImpulse(convertVec3ToBtVector3(impulse));
}

void Physics3DRigidBody::applyImpulse(const Vec3& impulse, const Vec3& relativePosition)
{
    _btRigidBody->applyImpulse(convertVec3ToBtVector3(impulse), convertVec3ToBtVector3(relativePosition));
}

void Physics3DRigidBody::applyTorque(const Vec3& torque)
{
    _btRigidBody->applyTorque(convertVec3ToBtVector3(torque));
}

void Physics3DRigidBody::applyTorqueImpulse(const Vec3& torque)
{
    _btRigidBody->applyTorqueImpulse(convertVec3ToBtVector3(torque));
}

void Physics3DRigidBody::applyDamping(float timeStep)
{
    _btRigidBody->applyDamping(timeStep);
}

void Physics3DRigidBody::setLinearVelocity(const Vec3& velocity)
{
    _btRigidBody->setLinearVelocity(convertVec3ToBtVector3(velocity));
}

Vec3 Physics3DRigidBody::getLinearVelocity() const
{
    return convertBtVector3ToVec3(_btRigidBody->getLinearVelocity());
}

void Physics3DRigidBody::setAngularVelocity(const Vec3& velocity)
{
    _btRigidBody->setAngularVelocity(convertVec3ToBtVector3(velocity));
}

Vec3 Physics3DRigidBody::getAngularVelocity() const
{
    return convertBtVector3ToVec3(_btRigidBody->getAngularVelocity());
}

void Physics3DRigidBody::setLinearFactor(const Vec3& factor)
{
    _btRigidBody->setLinearFactor(convertVec3ToBtVector3(factor));
}

Vec3 Physics3DRigidBody::getLinearFactor() const
{
    return convertBtVector3ToVec3(_btRigidBody->getLinearFactor());
}

void Physics3DRigidBody::setAngularFactor(const Vec3& factor)
{
    _btRigidBody->setAngularFactor(convertVec3ToBtVector3(factor));
}

void Physics3DRigidBody::setAngularFactor(float factor)
{
    // A single factor applies to all three axes.
    _btRigidBody->setAngularFactor(factor);
}

Vec3 Physics3DRigidBody::getAngularFactor() const
{
    return convertBtVector3ToVec3(_btRigidBody->getAngularFactor());
}

void Physics3DRigidBody::setDamping(float linearDamping, float angularDamping)
{
    _btRigidBody->setDamping(linearDamping, angularDamping);
}

float Physics3DRigidBody::getLinearDamping() const
{
    return _btRigidBody->getLinearDamping();
}

float Physics3DRigidBody::getAngularDamping() const
{
    return _btRigidBody->getAngularDamping();
}

void Physics3DRigidBody::setGravity(const Vec3& acceleration)
{
    _btRigidBody->setGravity(convertVec3ToBtVector3(acceleration));
}

Vec3 Physics3DRigidBody::getGravity() const
{
    return convertBtVector3ToVec3(_btRigidBody->getGravity());
}

void Physics3DRigidBody::setMassProps(float mass, const Vec3& inertia)
{
    // Bullet stores the inverse mass, so a mass of 0 makes getInvMass return 0.
    _btRigidBody->setMassProps(mass, convertVec3ToBtVector3(inertia));
}

float Physics3DRigidBody::getInvMass() const
{
    return _btRigidBody->getInvMass();
}

void Physics3DRigidBody::setInvInertiaDiagLocal(const Vec3& inverseInertia)
{
    _btRigidBody->setInvInertiaDiagLocal(convertVec3ToBtVector3(inverseInertia));
}

Vec3 Physics3DRigidBody::getInvInertiaDiagLocal() const
{
    return convertBtVector3ToVec3(_btRigidBody->getInvInertiaDiagLocal());
}

Vec3 Physics3DRigidBody::getTotalForce() const
{
    return convertBtVector3ToVec3(_btRigidBody->getTotalForce());
}

Vec3 Physics3DRigidBody::getTotalTorque() const
{
    return convertBtVector3ToVec3(_btRigidBody->getTotalTorque());
}

void Physics3DRigidBody::setCenterOfMassTransform(const Mat4& transform)
{
    // The matrix goes through convertMat4ToBtTransform, so any scale in its upper 3x3 reaches
    // Bullet's basis unchanged.
    _btRigidBody->setCenterOfMassTransform(convertMat4ToBtTransform(transform));
}

Mat4 Physics3DRigidBody::getCenterOfMassTransform() const
{
    return convertBtTransformToMat4(_btRigidBody->getCenterOfMassTransform());
}

void Physics3DRigidBody::setFriction(float friction)
{
    _btRigidBody->setFriction(friction);
}

float Physics3DRigidBody::getFriction() const
{
    return _btRigidBody->getFriction();
}

void Physics3DRigidBody::setRollingFriction(float friction)
{
    _btRigidBody->setRollingFriction(friction);
}

float Physics3DRigidBody::getRollingFriction() const
{
    return _btRigidBody->getRollingFriction();
}

void Physics3DRigidBody::setRestitution(float restitution)
{
    _btRigidBody->setRestitution(restitution);
}

float Physics3DRigidBody::getRestitution() const
{
    return _btRigidBody->getRestitution();
}

void Physics3DRigidBody::setHitFraction(float fraction)
{
    _btRigidBody->setHitFraction(fraction);
}

float Physics3DRigidBody::getHitFraction() const
{
    return _btRigidBody->getHitFraction();
}

void Physics3DRigidBody::setCcdMotionThreshold(float threshold)
{
    _btRigidBody->setCcdMotionThreshold(threshold);
}

float Physics3DRigidBody::getCcdMotionThreshold() const
{
    return _btRigidBody->getCcdMotionThreshold();
}

void Physics3DRigidBody::setCcdSweptSphereRadius(float radius)
{
    _btRigidBody->setCcdSweptSphereRadius(radius);
}

float Physics3DRigidBody::getCcdSweptSphereRadius() const
{
    return _btRigidBody->getCcdSweptSphereRadius();
}

} // namespace engine
