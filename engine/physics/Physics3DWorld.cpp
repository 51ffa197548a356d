#include "engine/physics/Physics3DWorld.h"

#include "engine/base/Log.h"
#include "engine/physics/Physics3DCollider.h"
#include "engine/physics/Physics3DComponent.h"
#include "engine/physics/Physics3DConstraint.h"
#include "engine/physics/Physics3DConversions.h"
#include "engine/physics/Physics3DDebugDrawer.h"
#include "engine/physics/Physics3DObject.h"
#include "engine/physics/Physics3DShape.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <new>

namespace engine {

namespace {

// The Bullet object an engine object puts into the Bullet world; null for another kind.
const btCollisionObject* bulletObjectOf(const Physics3DObject* object)
{
    switch (object->getObjType()) {
    case Physics3DObject::ObjectType::RIGID_BODY:
        return static_cast<const Physics3DRigidBody*>(object)->getRigidBody();
    case Physics3DObject::ObjectType::COLLIDER:
        return static_cast<const Physics3DCollider*>(object)->getGhostObject();
    default:
        return nullptr;
    }
}

} // namespace

Physics3DWorld* Physics3DWorld::create(const Physics3DWorldDescriptor* descriptor)
{
    if (descriptor == nullptr) {
        log("Physics3DWorld::create: no descriptor");
        return nullptr;
    }
    auto* world = new (std::nothrow) Physics3DWorld();
    if (world == nullptr || !world->initWithDescriptor(descriptor)) {
        delete world;
        return nullptr;
    }
    world->autorelease();
    return world;
}

bool Physics3DWorld::initWithDescriptor(const Physics3DWorldDescriptor* descriptor)
{
    const btDefaultCollisionConstructionInfo constructionInfo;
    _collisionConfiguration = new btDefaultCollisionConfiguration(constructionInfo);
    _dispatcher = new btCollisionDispatcher(_collisionConfiguration);
    _broadphase = new btDbvtBroadphase();
    _constraintSolver = new btSequentialImpulseConstraintSolver();
    _ghostCallback = new btGhostPairCallback();
    _btPhysicsWorld = new btDiscreteDynamicsWorld(_dispatcher, _broadphase, _constraintSolver, _collisionConfiguration);
    _btPhysicsWorld->setGravity(convertVec3ToBtVector3(descriptor->gravity));
    if (descriptor->debugDrawEnabled) {
        _debugDrawer = new Physics3DDebugDrawer();
        _btPhysicsWorld->setDebugDrawer(_debugDrawer);
    }
    return true;
}

Physics3DWorld::~Physics3DWorld()
{
    // A body linked here but out of the list (its component disabled) may still hold constraints of this world.
    for (Physics3DObject* object : _linkedObjects) {
        if (object->getObjType() == Physics3DObject::ObjectType::RIGID_BODY &&
            std::find(_objects.begin(), _objects.end(), object) == _objects.end()) {
            releaseConstraintsOf(static_cast<Physics3DRigidBody*>(object));
        }
    }
    // Nothing asked for from here on is applied: changes still waiting, and those that trigger callbacks ask for
    // while the objects leave, are dropped with their references.
    _applyingPending = true;
    dropPendingChanges();
    removeAllPhysics3DConstraints();
    removeAllNow();
    dropPendingChanges();
    // Those between bodies this world does not hold, and any that trigger callbacks added while the objects left.
    while (!_constraints.empty()) {
        removePhysics3DConstraint(*_constraints.begin());
    }
    // The Bullet world holds nothing any more, so its parts may go before it does.
    delete _collisionConfiguration;
    delete _dispatcher;
    delete _broadphase;
    delete _ghostCallback;
    delete _constraintSolver;
    delete _btPhysicsWorld;
    delete _debugDrawer;
    // Components and objects that outlive the world must not reach it any more: the components lose their objects,
    // and every object still naming this world forgets it.
    const std::vector<Physics3DComponent*> components = _physicsComponents;
    _physicsComponents.clear();
    for (Physics3DComponent* component : components) {
        component->worldGone();
    }
    const std::vector<Physics3DObject*> linked(_linkedObjects.begin(), _linkedObjects.end());
    for (Physics3DObject* object : linked) {
        object->_physicsWorld = nullptr;
    }
    _linkedObjects.clear();
}

void Physics3DWorld::setGravity(const Vec3& gravity)
{
    _btPhysicsWorld->setGravity(convertVec3ToBtVector3(gravity));
}

Vec3 Physics3DWorld::getGravity() const
{
    return convertBtVector3ToVec3(_btPhysicsWorld->getGravity());
}

void Physics3DWorld::setDebugDrawEnabled(bool enabled)
{
    if (!enabled) {
        _btPhysicsWorld->setDebugDrawer(nullptr);
        return;
    }
    if (_btPhysicsWorld->getDebugDrawer() != nullptr) {
        _btPhysicsWorld->setDebugDrawer(_debugDrawer);
        return;
    }
    delete _debugDrawer;
    _debugDrawer = new Physics3DDebugDrawer();
    _btPhysicsWorld->setDebugDrawer(_debugDrawer);
}

bool Physics3DWorld::isDebugDrawEnabled() const
{
    return _btPhysicsWorld->getDebugDrawer() != nullptr;
}

void Physics3DWorld::addPhysics3DObject(Physics3DObject* object)
{
    if (object == nullptr) {
        return;
    }
    if (_bulletCallDepth > 0) {
        object->retain();
        _pendingChanges.push_back({PendingChange::Kind::ADD, object});
        return;
    }
    addNow(object);
}

void Physics3DWorld::removePhysics3DObject(Physics3DObject* object)
{
    if (object == nullptr) {
        return;
    }
    if (_bulletCallDepth > 0) {
        object->retain();
        _pendingChanges.push_back({PendingChange::Kind::REMOVE, object});
        return;
    }
    removeNow(object);
}

void Physics3DWorld::removeAllPhysics3DObjects()
{
    if (_bulletCallDepth > 0) {
        _pendingChanges.push_back({PendingChange::Kind::REMOVE_ALL, nullptr});
        return;
    }
    removeAllNow();
}

void Physics3DWorld::addNow(Physics3DObject* object)
{
    if (std::find(_objects.begin(), _objects.end(), object) != _objects.end()) {
        return;
    }
    _objects.push_back(object);
    object->retain();
    // Findable before Bullet hears of it: a trigger it overlaps is told at once and looks it up.
    if (const btCollisionObject* bulletObject = bulletObjectOf(object)) {
        _objectsByBulletObject.emplace(bulletObject, object);
    }
    beginBulletCall();
    switch (object->getObjType()) {
    case Physics3DObject::ObjectType::RIGID_BODY:
        _btPhysicsWorld->addRigidBody(static_cast<Physics3DRigidBody*>(object)->getRigidBody());
        break;
    case Physics3DObject::ObjectType::COLLIDER:
        // The broadphase pairs the ghost with what it overlaps as it goes in, and tells the ghost only through an
        // installed callback; a pair made before the next step would install it is never told at all.
        _needGhostPairCallbackChecking = true;
        updateGhostPairCallback();
        _btPhysicsWorld->addCollisionObject(static_cast<Physics3DCollider*>(object)->getGhostObject(),
                                            btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        break;
    default:
        break;
    }
    _needCollisionChecking = true;
    _needGhostPairCallbackChecking = true;
    endBulletCall();
}

void Physics3DWorld::removeNow(Physics3DObject* object)
{
    const auto found = std::find(_objects.begin(), _objects.end(), object);
    if (found == _objects.end()) {
        return;
    }
    beginBulletCall();
    switch (object->getObjType()) {
    case Physics3DObject::ObjectType::RIGID_BODY:
        _btPhysicsWorld->removeRigidBody(static_cast<Physics3DRigidBody*>(object)->getRigidBody());
        break;
    case Physics3DObject::ObjectType::COLLIDER:
        _btPhysicsWorld->removeCollisionObject(static_cast<Physics3DCollider*>(object)->getGhostObject());
        break;
    default:
        break;
    }
    // Out of the list before the release, which may destroy the object and run code that reads the list.
    _objects.erase(std::find(_objects.begin(), _objects.end(), object));
    if (const btCollisionObject* bulletObject = bulletObjectOf(object)) {
        _objectsByBulletObject.erase(bulletObject);
    }
    object->release();
    _needCollisionChecking = true;
    _needGhostPairCallbackChecking = true;
    endBulletCall();
}

void Physics3DWorld::removeAllNow()
{
    beginBulletCall();
    // Taken out of Bullet in list order while all of them are still listed, so that a trigger's exit reports can
    // still name the objects, then released.
    for (Physics3DObject* object : _objects) {
        switch (object->getObjType()) {
        case Physics3DObject::ObjectType::RIGID_BODY:
            _btPhysicsWorld->removeRigidBody(static_cast<Physics3DRigidBody*>(object)->getRigidBody());
            break;
        case Physics3DObject::ObjectType::COLLIDER:
            _btPhysicsWorld->removeCollisionObject(static_cast<Physics3DCollider*>(object)->getGhostObject());
            break;
        default:
            break;
        }
    }
    std::vector<Physics3DObject*> objects;
    objects.swap(_objects);
    _objectsByBulletObject.clear();
    for (Physics3DObject* object : objects) {
        object->release();
    }
    _needCollisionChecking = true;
    _needGhostPairCallbackChecking = true;
    endBulletCall();
}

void Physics3DWorld::endBulletCall()
{
    if (--_bulletCallDepth == 0 && !_applyingPending) {
        applyPendingChanges();
    }
}

void Physics3DWorld::dropPendingChanges()
{
    std::vector<PendingChange> changes;
    changes.swap(_pendingChanges);
    for (const PendingChange& change : changes) {
        if (change.object != nullptr) {
            change.object->release();
        }
    }
}

void Physics3DWorld::applyPendingChanges()
{
    // Applying one change may call back and ask for more; they join the end of the list and are applied here too.
    _applyingPending = true;
    while (!_pendingChanges.empty()) {
        const PendingChange change = _pendingChanges.front();
        _pendingChanges.erase(_pendingChanges.begin());
        switch (change.kind) {
        case PendingChange::Kind::ADD:
            addNow(change.object);
            break;
        case PendingChange::Kind::REMOVE:
            removeNow(change.object);
            break;
        case PendingChange::Kind::REMOVE_ALL:
            removeAllNow();
            break;
        }
        if (change.object != nullptr) {
            change.object->release();
        }
    }
    _applyingPending = false;
}

void Physics3DWorld::addPhysics3DConstraint(Physics3DConstraint* constraint, bool disableCollisionsBetweenLinkedObjs)
{
    if (constraint == nullptr || constraint->_world == this) {
        return;
    }
    // Its Bullet constraint still names the freed Bullet body, which Bullet would reach.
    if (constraint->_lostABody) {
        log("Physics3DWorld::addPhysics3DConstraint: a body of the constraint is gone; the constraint stays out");
        return;
    }
    // In two Bullet worlds at once, it would stay in one of them after its body went.
    if (constraint->_world != nullptr) {
        log("Physics3DWorld::addPhysics3DConstraint: the constraint is in another world and stays there");
        return;
    }
    constraint->_world = this;
    _constraints.insert(constraint);
    if (Physics3DRigidBody* body = constraint->getBodyA()) {
        body->addConstraint(constraint);
    }
    if (Physics3DRigidBody* body = constraint->getBodyB()) {
        body->addConstraint(constraint);
    }
    _btPhysicsWorld->addConstraint(constraint->getBulletConstraint(), disableCollisionsBetweenLinkedObjs);
}

void Physics3DWorld::removePhysics3DConstraint(Physics3DConstraint* constraint)
{
    // One out of this world is left as it is: once a body of it is gone, Bullet must not be handed its constraint.
    if (constraint == nullptr || constraint->_world != this) {
        return;
    }
    // The first list may let go of the last reference while the second is still to be asked.
    const ScopedRetain hold(constraint);
    takeOutOfBullet(constraint);
    if (Physics3DRigidBody* body = constraint->getBodyA()) {
        body->removeConstraint(constraint);
    }
    if (Physics3DRigidBody* body = constraint->getBodyB()) {
        body->removeConstraint(constraint);
    }
}

void Physics3DWorld::takeOutOfBullet(Physics3DConstraint* constraint)
{
    _btPhysicsWorld->removeConstraint(constraint->getBulletConstraint());
    _constraints.erase(constraint);
    constraint->_world = nullptr;
}

void Physics3DWorld::removeAllPhysics3DConstraints()
{
    for (Physics3DObject* object : _objects) {
        if (object->getObjType() != Physics3DObject::ObjectType::RIGID_BODY) {
            continue;
        }
        releaseConstraintsOf(static_cast<Physics3DRigidBody*>(object));
    }
}

void Physics3DWorld::releaseConstraintsOf(Physics3DRigidBody* body)
{
    // Emptied first and released afterwards, since a release may destroy a constraint the list still names.
    std::vector<Physics3DConstraint*> constraints;
    constraints.swap(body->_constraintList);
    for (Physics3DConstraint* constraint : constraints) {
        if (constraint->_world == this) {
            takeOutOfBullet(constraint);
        }
    }
    for (Physics3DConstraint* constraint : constraints) {
        constraint->release();
    }
}

void Physics3DWorld::stepSimulate(float dt)
{
    if (_btPhysicsWorld == nullptr) {
        return;
    }
    if (_needGhostPairCallbackChecking) {
        updateGhostPairCallback();
    }
    // Held to the end of the step: a callback may let go of the scene that owns the world.
    retain();
    beginBulletCall();
    // Copies of the list, each component held while it runs: a synchronisation moves nodes, and the node code it
    // runs (a subclass's setters) may take components off the stage; one unlisted meanwhile is skipped.
    const auto eachListed = [this](void (Physics3DComponent::*step)()) {
        const std::vector<Physics3DComponent*> components = _physicsComponents;
        for (Physics3DComponent* component : components) {
            component->retain();
        }
        for (Physics3DComponent* component : components) {
            if (component->_listedIn == this) {
                (component->*step)();
            }
        }
        for (Physics3DComponent* component : components) {
            component->release();
        }
    };
    eachListed(&Physics3DComponent::preSimulate);
    _btPhysicsWorld->stepSimulation(dt, 3, 1.0f / 60.0f);
    eachListed(&Physics3DComponent::postSimulate);
    if (needsCollisionReports()) {
        reportCollisions();
    }
    // What the callbacks asked to add or remove is applied now.
    endBulletCall();
    release();
}

void Physics3DWorld::updateGhostPairCallback()
{
    if (!_needGhostPairCallbackChecking) {
        return;
    }
    const bool hasCollider = std::any_of(_objects.begin(), _objects.end(), [](const Physics3DObject* object) {
        return object->getObjType() == Physics3DObject::ObjectType::COLLIDER;
    });
    _btPhysicsWorld->getBroadphase()->getOverlappingPairCache()->setInternalGhostPairCallback(
        hasCollider ? _ghostCallback : nullptr);
    _needGhostPairCallbackChecking = false;
}

bool Physics3DWorld::needsCollisionReports()
{
    if (_needCollisionChecking) {
        _collisionCheckingFlag = std::any_of(_objects.begin(), _objects.end(), [](const Physics3DObject* object) {
            return static_cast<bool>(object->getCollisionCallback());
        });
        _needCollisionChecking = false;
    }
    return _collisionCheckingFlag;
}

void Physics3DWorld::reportCollisions()
{
    // A callback that removes an object would take its manifolds out of the dispatcher's list while it is read.
    beginBulletCall();
    btDispatcher* dispatcher = _btPhysicsWorld->getDispatcher();
    const int manifolds = dispatcher->getNumManifolds();
    // One record for the whole pass, so that its point list is allocated once rather than once per manifold.
    Physics3DCollisionInfo info;
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(i);
        const int contacts = manifold->getNumContacts();
        if (contacts == 0) {
            continue;
        }
        Physics3DObject* objectA = findPhysicsObject(manifold->getBody0());
        Physics3DObject* objectB = findPhysicsObject(manifold->getBody1());
        if (objectA == nullptr || objectB == nullptr) {
            continue;
        }
        if (!objectA->getCollisionCallback() && !objectB->getCollisionCallback()) {
            continue;
        }
        info.objectA = objectA;
        info.objectB = objectB;
        info.points.clear();
        for (int j = 0; j < contacts; ++j) {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            info.points.push_back({convertBtVector3ToVec3(point.m_localPointA),
                                   convertBtVector3ToVec3(point.getPositionWorldOnA()),
                                   convertBtVector3ToVec3(point.m_localPointB),
                                   convertBtVector3ToVec3(point.getPositionWorldOnB()),
                                   convertBtVector3ToVec3(point.m_normalWorldOnB)});
        }
        // Copies, so that a callback that replaces an object's callback does not destroy the one running.
        if (const auto callback = objectA->getCollisionCallback()) {
            callback(info);
        }
        if (const auto callback = objectB->getCollisionCallback()) {
            callback(info);
        }
    }
    endBulletCall();
}

Physics3DObject* Physics3DWorld::findPhysicsObject(const btCollisionObject* object) const
{
    const auto found = _objectsByBulletObject.find(object);
    return found != _objectsByBulletObject.end() ? found->second : nullptr;
}

bool Physics3DWorld::rayCast(const Vec3& startPos, const Vec3& endPos, HitResult* result)
{
    const btVector3 from = convertVec3ToBtVector3(startPos);
    const btVector3 to = convertVec3ToBtVector3(endPos);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    _btPhysicsWorld->rayTest(from, to, callback);
    if (callback.m_collisionObject == nullptr) {
        result->hitObject = nullptr;
        return false;
    }
    result->hitObject = findPhysicsObject(callback.m_collisionObject);
    result->hitPosition = convertBtVector3ToVec3(callback.m_hitPointWorld);
    result->hitNormal = convertBtVector3ToVec3(callback.m_hitNormalWorld);
    return true;
}

bool Physics3DWorld::sweepShape(Physics3DShape* shape, const Mat4& startTransform, const Mat4& endTransform,
                                HitResult* result)
{
    btCollisionShape* bulletShape = shape != nullptr ? shape->getBulletShape() : nullptr;
    if (bulletShape == nullptr || !bulletShape->isConvex()) {
        log("Physics3DWorld::sweepShape: only a convex shape can be swept");
        result->hitObject = nullptr;
        return false;
    }
    const btTransform start = convertMat4ToBtTransform(startTransform);
    const btTransform end = convertMat4ToBtTransform(endTransform);
    btCollisionWorld::ClosestConvexResultCallback callback(start.getOrigin(), end.getOrigin());
    _btPhysicsWorld->convexSweepTest(static_cast<btConvexShape*>(bulletShape), start, end, callback, 0.0f);
    if (callback.m_closestHitFraction < 1.0f) {
        result->hitObject = findPhysicsObject(callback.m_hitCollisionObject);
        result->hitPosition = convertBtVector3ToVec3(callback.m_hitPointWorld);
        result->hitNormal = convertBtVector3ToVec3(callback.m_hitNormalWorld);
        return true;
    }
    result->hitObject = nullptr;
    return false;
}

void Physics3DWorld::debugDraw(Renderer* renderer)
{
    if (_debugDrawer == nullptr) {
        return;
    }
    _debugDrawer->clear();
    _btPhysicsWorld->debugDrawWorld();
    _debugDrawer->draw(renderer);
}

} // namespace engine
