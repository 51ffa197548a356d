/*
 * A collider is a Bullet ghost object owned by Physics3DCollider. Its btCollider subclass keeps
 * the ghost's overlap list itself, without duplicates, and while the collider is a trigger it
 * calls onTriggerEnter or onTriggerExit with the world's object for the other Bullet object.
 * create builds the collider from a descriptor: it retains the shape, makes the ghost and copies
 * each material and CCD setting into it. Every property is stored only on the ghost, so the
 * getters and setters forward to it. The destructor deletes the ghost and releases the shape.
 */
#include "engine/physics/Physics3DCollider.h"

#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/physics/Physics3DShape.h"
#include "engine/physics/Physics3DWorld.h"

#include <new>

namespace engine {

namespace {

// The world's object for a Bullet object the ghost overlaps; null without a world or when none matches.
Physics3DObject* objectOfWorld(const Physics3DCollider* owner, const btCollisionObject* other)
{
    Physics3DWorld* world = owner->getPhysicsWorld();
    return world != nullptr ? world->findPhysicsObject(other) : nullptr;
}

} // namespace

// ---- btCollider ----

void btCollider::addOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btBroadphaseProxy*)
{
    auto* other = static_cast<btCollisionObject*>(otherProxy->m_clientObject);
    // findLinearSearch returns size() when the object is absent; an overlap reported again is
    // ignored, so enter fires once per overlap.
    if (m_overlappingObjects.findLinearSearch(other) != m_overlappingObjects.size()) {
        return;
    }
    m_overlappingObjects.push_back(other);
    // The overlap is recorded even when the collider is not a trigger; the trigger flag is read at
    // the moment of change.
    if (_owner->onTriggerEnter && _owner->isTrigger()) {
        // A copy, so that a callback that replaces the handler does not destroy the one running.
        const Physics3DCollider::TriggerCallbackFunc callback = _owner->onTriggerEnter;
        // The argument is null when no world object matches the Bullet object.
        callback(objectOfWorld(_owner, other));
    }
}

void btCollider::removeOverlappingObjectInternal(btBroadphaseProxy* otherProxy, btDispatcher*, btBroadphaseProxy*)
{
    auto* other = static_cast<btCollisionObject*>(otherProxy->m_clientObject);
    const int index = m_overlappingObjects.findLinearSearch(other);
    if (index == m_overlappingObjects.size()) {
        return;
    }
    // Swap-remove: the last entry fills the hole, so list order is not kept.
    m_overlappingObjects[index] = m_overlappingObjects[m_overlappingObjects.size() - 1];
    m_overlappingObjects.pop_back();
    if (_owner->onTriggerExit && _owner->isTrigger()) {
        const Physics3DCollider::TriggerCallbackFunc callback = _owner->onTriggerExit;
        callback(objectOfWorld(_owner, other));
    }
}

// ---- Physics3DCollider ----

Physics3DCollider* Physics3DCollider::create(const Physics3DColliderDescriptor* descriptor)
{
    // finishCreate is told whether both the allocation and initWithDescriptor succeeded.
    auto* collider = new (std::nothrow) Physics3DCollider();
    return finishCreate(collider, collider != nullptr && collider->initWithDescriptor(descriptor));
}

bool Physics3DCollider::initWithDescriptor(const Physics3DColliderDescriptor* descriptor)
{
    if (descriptor == nullptr || descriptor->shape == nullptr) {
        log("Physics3DCollider::create: the descriptor has no shape");
        return false;
    }
    // Retained here and released in the destructor.
    _physics3DShape = descriptor->shape;
    _physics3DShape->retain();
    // The ghost must exist before the setters below, since each writes into it; this collider is
    // passed as its owner so overlap changes reach the callbacks.
    _btGhostObject = new btCollider(this);
    _btGhostObject->setCollisionShape(_physics3DShape->getBulletShape());
    setTrigger(descriptor->isTriggerFlag);
    setFriction(descriptor->friction);
    setRollingFriction(descriptor->rollingFriction);
    setRestitution(descriptor->restitution);
    setHitFraction(descriptor->hitFraction);
    setCcdSweptSphereRadius(descriptor->ccdSweptSphereRadius);
    setCcdMotionThreshold(descriptor->ccdMotionThreshold);
    // Physics3DComponent synchronises a collider's transform only when its type is COLLIDER.
    _type = ObjectType::COLLIDER;
    return true;
}

Physics3DCollider::~Physics3DCollider()
{
    delete _btGhostObject;
    // When init failed for lack of a shape, both pointers are still null.
    if (_physics3DShape != nullptr) {
        _physics3DShape->release();
    }
}

Mat4 Physics3DCollider::getWorldTransform() const
{
    return convertBtTransformToMat4(_btGhostObject->getWorldTransform());
}

bool Physics3DCollider::isTrigger() const
{
    // The trigger state has no field of its own; it is this collision flag.
    return (_btGhostObject->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) != 0;
}

void Physics3DCollider::setTrigger(bool isTrigger)
{
    const int flags = _btGhostObject->getCollisionFlags();
    // Only the no-contact-response bit changes; the other flags are kept.
    _btGhostObject->setCollisionFlags(isTrigger ? flags | btCollisionObject::CF_NO_CONTACT_RESPONSE
                                                : flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

// This setter and the ones after it dereference the ghost, which exists only after
// initWithDescriptor has passed its shape check.
void Physics3DCollider::setFriction(float friction)
{
    _btGhostObject->setFriction(friction);
}

float Physics3DCollider::getFriction() const
{
    return _btGhostObject->getFriction();
}

void Physics3DCollider::setRollingFriction(float friction)
{
    _btGhostObject->setRollingFriction(friction);
}

float Physics3DCollider::getRollingFriction() const
{
    return _btGhostObject->getRollingFriction();
}

void Physics3DCollider::setRestitution(float restitution)
{
    _btGhostObject->setRestitution(restitution);
}

float Physics3DCollider::getRestitution() const
{
    return _btGhostObject->getRestitution();
}

void Physics3DCollider::setHitFraction(float fraction)
{
    _btGhostObject->setHitFraction(fraction);
}

float Physics3DCollider::getHitFraction() const
{
    return _btGhostObject->getHitFraction();
}

void Physics3DCollider::setCcdSweptSphereRadius(float radius)
{
    _btGhostObject->setCcdSweptSphereRadius(radius);
}

float Physics3DCollider::getCcdSweptSphereRadius() const
{
    return _btGhostObject->getCcdSweptSphereRadius();
}

void Physics3DCollider::setCcdMotionThreshold(float threshold)
{
    _btGhostObject->setCcdMotionThreshold(threshold);
}

float Physics3DCollider::getCcdMotionThreshold() const
{
    return _btGhostObject->getCcdMotionThreshold();
}

} // namespace engine
