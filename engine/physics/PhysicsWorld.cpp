#include "engine/physics/PhysicsWorld.h"

#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsContact.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsShape.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace engine {

using chipmunk::toCp;

namespace {

template <class T> bool listed(const std::vector<T*>& list, T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

template <class T> void unlist(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// What a walk of the library's hands over, into a std::vector<T*>: the space may not change during the walk.
template <class T> void collect(T* item, void* list)
{
    static_cast<std::vector<T*>*>(list)->push_back(item);
}

void collectShape(cpBody*, cpShape* shape, void* list)
{
    collect(shape, list);
}

// A speed near the float range times the time gathered overflows, and the library would turn an infinite step into
// positions that are not numbers: such a step is not taken.
bool finiteStep(float dt, float speed)
{
    if (std::isfinite(dt)) {
        return true;
    }
    log("PhysicsWorld::update: the step (speed %g) is beyond the float range; not taken", static_cast<double>(speed));
    return false;
}

} // namespace

// ---- the library's contact handlers

struct PhysicsWorldHandlers
{
    static cpBool begin(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        CP_ARBITER_GET_SHAPES(arbiter, a, b);
        auto* contact = PhysicsContact::construct(static_cast<PhysicsShape*>(cpShapeGetUserData(a)),
                                                  static_cast<PhysicsShape*>(cpShapeGetUserData(b)));
        if (contact == nullptr) {
            return cpTrue;
        }
        cpArbiterSetUserData(arbiter, contact);
        contact->_contactInfo = arbiter;
        return static_cast<PhysicsWorld*>(data)->collisionBeginCallback(*contact) ? cpTrue : cpFalse;
    }

    static cpBool preSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter));
        if (contact == nullptr) {
            return cpTrue;
        }
        return static_cast<PhysicsWorld*>(data)->collisionPreSolveCallback(*contact) ? cpTrue : cpFalse;
    }

    static void postSolve(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        if (auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter))) {
            static_cast<PhysicsWorld*>(data)->collisionPostSolveCallback(*contact);
        }
    }

    static void separate(cpArbiter* arbiter, cpSpace*, cpDataPointer data)
    {
        if (auto* contact = static_cast<PhysicsContact*>(cpArbiterGetUserData(arbiter))) {
            static_cast<PhysicsWorld*>(data)->collisionSeparateCallback(*contact);
            cpArbiterSetUserData(arbiter, nullptr);
            contact->release();
        }
    }
};

// ---- creation and destruction

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld* PhysicsWorld::construct(Scene* scene)
{
    auto* world = new (std::nothrow) PhysicsWorld();
    if (world == nullptr) {
        return nullptr;
    }
    if (!world->init()) {
        log("PhysicsWorld::construct: the physics space cannot be made");
        delete world;
        return nullptr;
    }
    world->_scene = scene;
    world->_eventDispatcher = scene != nullptr ? scene->getEventDispatcher() : nullptr;
    return world;
}

bool PhysicsWorld::init()
{
    _cpSpace = cpHastySpaceNew();
    if (_cpSpace == nullptr) {
        return false;
    }
    // 0 lets the library choose; it picks one thread here, so the handlers always run on the caller's thread.
    cpHastySpaceSetThreads(_cpSpace, 0);
    // Lets a shape or a body find the world whose space holds it.
    cpSpaceSetUserData(_cpSpace, this);
    cpSpaceSetGravity(_cpSpace, toCp(_gravity));
    cpCollisionHandler* handler = cpSpaceAddDefaultCollisionHandler(_cpSpace);
    handler->beginFunc = &PhysicsWorldHandlers::begin;
    handler->preSolveFunc = &PhysicsWorldHandlers::preSolve;
    handler->postSolveFunc = &PhysicsWorldHandlers::postSolve;
    handler->separateFunc = &PhysicsWorldHandlers::separate;
    handler->userData = this;
    return true;
}

PhysicsWorld::~PhysicsWorld()
{
    removeDelayedJoints();
    removeAllJoints(true);
    removeAllBodies();
    // Bodies and shapes that left while the space was locked are still in it; taking them out ends their contacts.
    updateBodies();
    freeRetired();
    // Joints that never entered the space belong to their makers; they only forget this world.
    for (PhysicsJoint* joint : _delayAddJoints) {
        joint->_world = nullptr;
    }
    _delayAddJoints.clear();
    if (_cpSpace != nullptr) {
        // What the space still holds beyond the world's own (a shape given to a body as it left) leaves it too, so
        // that nothing keeps pointing at the freed space.
        std::vector<cpConstraint*> constraints;
        cpSpaceEachConstraint(_cpSpace, collect<cpConstraint>, &constraints);
        for (cpConstraint* constraint : constraints) {
            cpSpaceRemoveConstraint(_cpSpace, constraint);
        }
        std::vector<cpShape*> shapes;
        cpSpaceEachShape(_cpSpace, collect<cpShape>, &shapes);
        for (cpShape* shape : shapes) {
            cpSpaceRemoveShape(_cpSpace, shape);
        }
        std::vector<cpBody*> bodies;
        cpSpaceEachBody(_cpSpace, collect<cpBody>, &bodies);
        for (cpBody* body : bodies) {
            cpSpaceRemoveBody(_cpSpace, body);
        }
        cpHastySpaceFree(_cpSpace);
        _cpSpace = nullptr;
    }
    // The picture of a world that is gone leaves the screen with it.
    if (_debugDraw != nullptr) {
        _debugDraw->removeFromParent();
        _debugDraw->release();
        _debugDraw = nullptr;
    }
}

// ---- settings

PhysicsBody* PhysicsWorld::getBody(int tag) const
{
    for (PhysicsBody* body : _bodies) {
        if (body->getTag() == tag) {
            return body;
        }
    }
    return nullptr;
}

void PhysicsWorld::setSpeed(float speed)
{
    if (!std::isfinite(speed)) {
        log("PhysicsWorld::setSpeed: %g ignored, the speed must be finite", static_cast<double>(speed));
        return;
    }
    _speed = speed;
}

void PhysicsWorld::setGravity(const Vec2& gravity)
{
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y)) {
        log("PhysicsWorld::setGravity: a gravity that is not finite is ignored");
        return;
    }
    _gravity = gravity;
    cpSpaceSetGravity(_cpSpace, toCp(gravity));
}

void PhysicsWorld::setUpdateRate(int rate)
{
    if (rate > 0) {
        _updateRate = rate;
    }
}

void PhysicsWorld::setSubsteps(int steps)
{
    if (steps <= 0) {
        return;
    }
    _substeps = steps;
    if (steps != 1) {
        _updateRate = 1;
    }
}

// ---- bodies

void PhysicsWorld::addBody(PhysicsBody* body)
{
    if (body == nullptr || body->_world == this) {
        return;
    }
    // Held by its old world alone (its node let it go), the body would go as it leaves that world.
    body->retain();
    if (body->_world != nullptr) {
        body->removeFromWorld();
        // The body's own scene may not be the one of that world; it leaves that world all the same.
        if (body->_world != nullptr) {
            body->_world->removeBody(body);
        }
    }
    addBodyOrDelay(body);
    _bodies.pushBack(body);
    body->_world = this;
    body->release();
}

void PhysicsWorld::addBodyOrDelay(PhysicsBody* body)
{
    if (_delayRemoveBodies.contains(body)) {
        _delayRemoveBodies.eraseObject(body);
        return;
    }
    if (!_delayAddBodies.contains(body)) {
        _delayAddBodies.pushBack(body);
    }
}

void PhysicsWorld::doAddBody(PhysicsBody* body)
{
    // The update works through a copy of the queue, and letting an earlier body go from another space runs that
    // space's separate listeners: they may have taken this body out of the world meanwhile.
    if (body->_world != this || !body->isEnabled()) {
        return;
    }
    // A body belongs to one world at a time, and the library to one space: a body that came here from another world
    // while that world's space was locked (from its contact listeners) may still be in that space. That world lets
    // it go now; while its space is still locked (this world stepped from inside its step), the body waits here.
    if (cpSpace* held = cpBodyGetSpace(body->_cpBody); held != nullptr && held != _cpSpace) {
        auto* previous = static_cast<PhysicsWorld*>(cpSpaceGetUserData(held));
        if (previous == nullptr || !previous->letGo(body)) {
            if (!_delayAddBodies.contains(body)) {
                _delayAddBodies.pushBack(body);
            }
            return;
        }
        // Letting go ran that space's separate listeners, which may have changed this body's world meanwhile.
        if (body->_world != this || !body->isEnabled() || cpBodyGetSpace(body->_cpBody) != nullptr) {
            return;
        }
    }
    if (!cpSpaceContainsBody(_cpSpace, body->_cpBody)) {
        cpSpaceAddBody(_cpSpace, body->_cpBody);
    }
    // Taken out and added again by those listeners, the body is queued anew; it is in now. Left queued, its next
    // removal would only cancel that addition and leave it in the space, outside the world and held by nobody.
    if (_delayAddBodies.contains(body)) {
        _delayAddBodies.eraseObject(body);
    }
    const Vector<PhysicsShape*> shapes = body->_shapes;
    for (PhysicsShape* shape : shapes) {
        if (shape->getBody() == body) {
            addShape(shape);
        }
    }
}

void PhysicsWorld::addShape(PhysicsShape* shape)
{
    if (shape == nullptr) {
        return;
    }
    // The library stops the process on a change to a locked space.
    if (cpSpaceIsLocked(_cpSpace)) {
        if (!_delayAddShapes.contains(shape)) {
            _delayAddShapes.pushBack(shape);
        }
        return;
    }
    // A removal queued while the space was locked may still hold the shape in it, on its previous body.
    updateShapes();
    putIntoSpace(shape);
}

void PhysicsWorld::putIntoSpace(PhysicsShape* shape)
{
    for (cpShape* cpshape : shape->getCPShapes()) {
        // A shape already in a space (this one, or another that has not let it go yet) would stop the library.
        if (cpShapeGetSpace(cpshape) == nullptr) {
            cpSpaceAddShape(_cpSpace, cpshape);
        }
    }
}

void PhysicsWorld::removeShape(PhysicsShape* shape)
{
    if (shape == nullptr) {
        return;
    }
    const auto inSpace = [this](cpShape* cpshape) { return cpSpaceContainsShape(_cpSpace, cpshape) != cpFalse; };
    if (cpSpaceIsLocked(_cpSpace)) {
        if (_delayAddShapes.contains(shape)) {
            _delayAddShapes.eraseObject(shape);
        }
        const auto& cpshapes = shape->getCPShapes();
        if (std::any_of(cpshapes.begin(), cpshapes.end(), inSpace) && !_delayRemoveShapes.contains(shape)) {
            _delayRemoveShapes.pushBack(shape);
        }
        return;
    }
    // An addition queued while the space was locked would bring the shape back later.
    updateShapes();
    takeOutOfSpace(shape);
}

void PhysicsWorld::takeOutOfSpace(PhysicsShape* shape)
{
    for (cpShape* cpshape : shape->getCPShapes()) {
        if (cpSpaceContainsShape(_cpSpace, cpshape)) {
            cpSpaceRemoveShape(_cpSpace, cpshape);
        }
    }
}

void PhysicsWorld::updateShapes()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    // Both lists at once: what the separate listeners queue meanwhile waits for the next call.
    const Vector<PhysicsShape*> removes = std::move(_delayRemoveShapes);
    const Vector<PhysicsShape*> adds = std::move(_delayAddShapes);
    for (PhysicsShape* shape : removes) {
        takeOutOfSpace(shape);
        // Out of the space, its chipmunk shapes can go to the body it belongs to now.
        shape->placeCPShapes();
    }
    for (PhysicsShape* shape : adds) {
        // Only a shape whose body is still in this space: a body that arrives later brings its shapes along.
        PhysicsBody* body = shape->getBody();
        if (body != nullptr && body->isEnabled() && cpBodyGetSpace(body->_cpBody) == _cpSpace) {
            shape->placeCPShapes();
            putIntoSpace(shape);
        }
    }
}

PhysicsWorld* PhysicsWorld::holding(const PhysicsShape* shape)
{
    if (shape == nullptr) {
        return nullptr;
    }
    for (cpShape* cpshape : shape->getCPShapes()) {
        if (cpSpace* space = cpShapeGetSpace(cpshape)) {
            return static_cast<PhysicsWorld*>(cpSpaceGetUserData(space));
        }
    }
    return nullptr;
}

bool PhysicsWorld::hasDelayedChanges() const
{
    return !_delayAddBodies.empty() || !_delayRemoveBodies.empty() || !_delayRemoveJoints.empty() ||
           !_delayAddShapes.empty() || !_delayRemoveShapes.empty() || !_retiredConstraints.empty() ||
           !_retiredBodies.empty() || !_delayTypeBodies.empty();
}

void PhysicsWorld::removeBody(PhysicsBody* body)
{
    if (body == nullptr || body->_world != this) {
        return;
    }
    // The body may go with the last reference below; keep it until it is out.
    body->retain();
    // Each joint once: one that links the body to itself is listed twice and deleted by the first removal. The
    // joints leave the body's list as they leave the world (now, or at the next update while the space is locked);
    // a joint of no world or of another one stays with the body, which deletes it when it goes.
    std::vector<PhysicsJoint*> joints;
    for (PhysicsJoint* joint : body->_joints) {
        if (!listed(joints, joint)) {
            joints.push_back(joint);
        }
    }
    for (PhysicsJoint* joint : joints) {
        removeJoint(joint, true);
    }
    // Out of the world before it leaves the space, whose separate listeners may ask for the same removal again.
    _bodies.eraseObject(body);
    body->_world = nullptr;
    removeBodyOrDelay(body);
    body->release();
}

bool PhysicsWorld::letGo(PhysicsBody* body)
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return false;
    }
    body->retain();
    // Its joints first, as updateBodies takes them: none of their constraints may stay here on a body that moves.
    removeDelayedJoints();
    if (_delayRemoveBodies.contains(body)) {
        _delayRemoveBodies.eraseObject(body);
    }
    doRemoveBody(body);
    const bool out = cpBodyGetSpace(body->_cpBody) != _cpSpace;
    body->release();
    return out;
}

void PhysicsWorld::removeBody(int tag)
{
    if (PhysicsBody* body = getBody(tag)) {
        removeBody(body);
    }
}

void PhysicsWorld::removeBodyOrDelay(PhysicsBody* body)
{
    if (_delayAddBodies.contains(body)) {
        _delayAddBodies.eraseObject(body);
        return;
    }
    if (!cpSpaceIsLocked(_cpSpace)) {
        doRemoveBody(body);
    } else if (!_delayRemoveBodies.contains(body)) {
        _delayRemoveBodies.pushBack(body);
    }
}

void PhysicsWorld::doRemoveBody(PhysicsBody* body)
{
    // A shape taken off the body while the space was locked is still in it, on this body.
    updateShapes();
    // A copy: the library calls the separate listeners as each shape leaves, and they may change the body's shapes;
    // one they moved to another body stays with it.
    const Vector<PhysicsShape*> shapes = body->_shapes;
    for (PhysicsShape* shape : shapes) {
        if (shape->getBody() == body) {
            removeShape(shape);
        }
    }
    if (cpSpaceContainsBody(_cpSpace, body->_cpBody)) {
        cpSpaceRemoveBody(_cpSpace, body->_cpBody);
    }
    // A shape those listeners gave the body entered the space as its next shape left (each removal applies what
    // waits): it leaves with the body, which would otherwise go on colliding through it from outside the world.
    Vector<PhysicsShape*> entered;
    cpBodyEachShape(
        body->_cpBody,
        [](cpBody*, cpShape* cpshape, void* list) {
            auto* shape = static_cast<PhysicsShape*>(cpShapeGetUserData(cpshape));
            auto* shapes = static_cast<Vector<PhysicsShape*>*>(list);
            if (shape != nullptr && !shapes->contains(shape)) {
                shapes->pushBack(shape);
            }
        },
        &entered);
    for (PhysicsShape* shape : entered) {
        takeOutOfSpace(shape);
    }
    // What those listeners changed meanwhile, now that the body is out.
    updateShapes();
}

void PhysicsWorld::removeAllBodies()
{
    const Vector<PhysicsBody*> bodies = _bodies;
    for (PhysicsBody* body : bodies) {
        removeBodyOrDelay(body);
        body->_world = nullptr;
    }
    _bodies.clear();
}

void PhysicsWorld::updateBodies()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    // Joints first: a body released below must no longer be reached through a joint waiting to leave.
    removeDelayedJoints();
    freeRetired();
    applyBodyTypes();
    updateShapes();
    // Changes queued while the copies are worked through wait for the next call.
    const Vector<PhysicsBody*> adds = std::move(_delayAddBodies);
    for (PhysicsBody* body : adds) {
        doAddBody(body);
    }
    const Vector<PhysicsBody*> removes = std::move(_delayRemoveBodies);
    for (PhysicsBody* body : removes) {
        doRemoveBody(body);
    }
}

// ---- joints

void PhysicsWorld::addJoint(PhysicsJoint* joint)
{
    if (joint == nullptr) {
        return;
    }
    joint->_world = this;
    // A joint taken out of a world left its bodies' lists; back in one, its bodies hold it again, so that a body
    // that goes takes the joint along instead of leaving it to reach the body freed.
    for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB}) {
        if (body != nullptr && !listed(body->_joints, joint)) {
            body->_joints.push_back(joint);
        }
    }
    auto waiting = std::find(_delayRemoveJoints.begin(), _delayRemoveJoints.end(), joint);
    if (waiting != _delayRemoveJoints.end()) {
        _delayRemoveJoints.erase(waiting);
        return;
    }
    if (!listed(_delayAddJoints, joint)) {
        _delayAddJoints.push_back(joint);
    }
}

void PhysicsWorld::removeJoint(PhysicsJoint* joint, bool destroy)
{
    if (joint == nullptr || (destroy && joint->_world != this)) {
        return;
    }
    joint->_destroyMark = destroy;
    bool wasWaiting = false;
    auto waiting = std::find(_delayAddJoints.begin(), _delayAddJoints.end(), joint);
    if (waiting != _delayAddJoints.end()) {
        _delayAddJoints.erase(waiting);
        wasWaiting = true;
    }
    const bool inSpace =
        std::any_of(joint->_cpConstraints.begin(), joint->_cpConstraints.end(),
                    [this](cpConstraint* c) { return cpSpaceContainsConstraint(_cpSpace, c) != cpFalse; });
    // A joint that was only waiting to enter has nothing in the space: it leaves its bodies (and is deleted) now,
    // even inside a step, so that no body keeps a joint to a body that goes before the next update.
    if (!cpSpaceIsLocked(_cpSpace) || (wasWaiting && !inSpace)) {
        doRemoveJoint(joint);
    } else if (std::find(_delayRemoveJoints.rbegin(), _delayRemoveJoints.rend(), joint) == _delayRemoveJoints.rend()) {
        _delayRemoveJoints.push_back(joint);
    }
}

void PhysicsWorld::removeAllJoints(bool destroy)
{
    const std::vector<PhysicsJoint*> joints = _joints;
    for (PhysicsJoint* joint : joints) {
        removeJoint(joint, destroy);
    }
}

void PhysicsWorld::doRemoveJoint(PhysicsJoint* joint)
{
    for (cpConstraint* constraint : joint->_cpConstraints) {
        // Constraints outside this space (a joint that never entered it) would stop the library.
        if (cpSpaceContainsConstraint(_cpSpace, constraint)) {
            cpSpaceRemoveConstraint(_cpSpace, constraint);
        }
    }
    unlist(_joints, joint);
    // Removed by another path than its queue (its body left first): nothing may reach it through the queues later.
    unlist(_delayAddJoints, joint);
    unlist(_delayRemoveJoints, joint);
    for (cpConstraint* constraint : joint->_cpConstraints) {
        unlist(_parked, constraint);
        unlist(_unsolvable, constraint);
    }
    joint->_world = nullptr;
    if (joint->_bodyA != nullptr) {
        joint->_bodyA->removeJoint(joint);
    }
    if (joint->_bodyB != nullptr) {
        joint->_bodyB->removeJoint(joint);
    }
    if (joint->_destroyMark) {
        delete joint;
    }
}

void PhysicsWorld::removeDelayedJoints()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    const std::vector<PhysicsJoint*> removes = std::move(_delayRemoveJoints);
    _delayRemoveJoints.clear();
    for (PhysicsJoint* joint : removes) {
        doRemoveJoint(joint);
    }
}

void PhysicsWorld::updateJoints()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    const std::vector<PhysicsJoint*> adds = std::move(_delayAddJoints);
    _delayAddJoints.clear();
    for (PhysicsJoint* joint : adds) {
        joint->_world = this;
        if (joint->initJoint()) {
            if (!listed(_joints, joint)) {
                _joints.push_back(joint);
            }
        } else {
            joint->_world = nullptr;
            for (PhysicsBody* body : {joint->_bodyA, joint->_bodyB}) {
                if (body != nullptr) {
                    body->removeJoint(joint);
                }
            }
            delete joint;
        }
    }
    removeDelayedJoints();
    for (PhysicsJoint* joint : _joints) {
        joint->flushDelayTasks();
    }
}

void PhysicsWorld::forgetJoint(PhysicsJoint* joint)
{
    for (cpConstraint* constraint : joint->_cpConstraints) {
        unlist(_parked, constraint);
        unlist(_unsolvable, constraint);
    }
    unlist(_delayAddJoints, joint);
    unlist(_delayRemoveJoints, joint);
    unlist(_joints, joint);
    joint->_world = nullptr;
    const bool locked = cpSpaceIsLocked(_cpSpace);
    auto& constraints = joint->_cpConstraints;
    for (auto it = constraints.begin(); it != constraints.end();) {
        if (!cpSpaceContainsConstraint(_cpSpace, *it)) {
            ++it;
        } else if (!locked) {
            cpSpaceRemoveConstraint(_cpSpace, *it);
            ++it;
        } else {
            // Taken from the joint, which is deleted now, so that the space never holds a freed constraint.
            _retiredConstraints.push_back(*it);
            it = constraints.erase(it);
        }
    }
}

void PhysicsWorld::retireBody(cpBody* body)
{
    cpBodySetUserData(body, nullptr);
    _retiredBodies.push_back(body);
}

void PhysicsWorld::delayBodyType(PhysicsBody* body)
{
    if (!_delayTypeBodies.contains(body)) {
        _delayTypeBodies.pushBack(body);
    }
    // Run as soon as the library unlocks the space, at the end of the step or query.
    cpSpaceAddPostStepCallback(
        _cpSpace, [](cpSpace*, void*, void* world) { static_cast<PhysicsWorld*>(world)->applyBodyTypes(); },
        &_delayTypeBodies, this);
}

void PhysicsWorld::applyBodyTypes()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    const Vector<PhysicsBody*> bodies = std::move(_delayTypeBodies);
    for (PhysicsBody* body : bodies) {
        body->applyBodyType();
    }
}

void PhysicsWorld::freeRetired()
{
    if (cpSpaceIsLocked(_cpSpace)) {
        return;
    }
    // The constraints first: they still hold the bodies.
    for (cpConstraint* constraint : _retiredConstraints) {
        if (cpSpaceContainsConstraint(_cpSpace, constraint)) {
            cpSpaceRemoveConstraint(_cpSpace, constraint);
        }
        cpConstraintFree(constraint);
    }
    _retiredConstraints.clear();
    // A body let go of while a step or query held the space may still be in it, with shapes on it: both leave the
    // space before the body is freed. Taking a shape out runs separate listeners, which may retire more bodies:
    // those wait for the next call.
    const std::vector<cpBody*> bodies = std::move(_retiredBodies);
    _retiredBodies.clear();
    for (cpBody* body : bodies) {
        std::vector<cpShape*> shapes;
        cpBodyEachShape(body, collectShape, &shapes);
        for (cpShape* shape : shapes) {
            if (cpSpaceContainsShape(_cpSpace, shape)) {
                cpSpaceRemoveShape(_cpSpace, shape);
            }
            if (cpShapeGetSpace(shape) == nullptr) {
                cpShapeSetBody(shape, PhysicsShape::s_sharedBody);
            }
        }
        if (cpSpaceContainsBody(_cpSpace, body)) {
            cpSpaceRemoveBody(_cpSpace, body);
        }
        cpBodyFree(body);
    }
}

// ---- stepping

void PhysicsWorld::step(float delta)
{
    if (!_autoStep) {
        update(delta, true);
    }
}

void PhysicsWorld::update(float delta, bool userCall)
{
    // Asked for by a listener or a query's callable while the library steps or queries the space: the library
    // cannot step a space inside its own step, and what it holds would be corrupted.
    if (cpSpaceIsLocked(_cpSpace)) {
        log("PhysicsWorld::update: asked for inside a step or a query of the same world; not run");
        return;
    }
    // Through a copy: a callback that replaces or clears itself would otherwise destroy the callable it runs in.
    if (_preUpdateCallback) {
        const std::function<void()> callback = _preUpdateCallback;
        callback();
    }
    if (hasDelayedChanges()) {
        updateBodies();
    }
    const Mat4 sceneTransform = _scene != nullptr ? _scene->getNodeToParentTransform() : Mat4::IDENTITY;
    if (_scene != nullptr) {
        beforeSimulation(_scene, sceneTransform, 1.0f, 1.0f, 0.0f);
    }
    if (!_delayAddJoints.empty() || !_delayRemoveJoints.empty()) {
        updateJoints();
    }
    if (delta < FLT_EPSILON) {
        return;
    }

    if (userCall) {
        stepSpace(delta);
    } else {
        _updateTime += delta;
        if (_fixedRate != 0) {
            const float step = 1.0f / static_cast<float>(_fixedRate);
            int steps = 0;
            while (_updateTime > step) {
                if (steps == MAX_FIXED_STEPS_PER_FRAME) {
                    _updateTime = 0.0f;
                    break;
                }
                _updateTime -= step;
                stepSpace(_speed * step);
                ++steps;
            }
        } else if (++_updateRateCount >= _updateRate) {
            const float dt = _updateTime * _speed / static_cast<float>(_substeps);
            // Checked here too, so that the bodies are not updated with such a step either.
            const int substeps = finiteStep(dt, _speed) ? _substeps : 0;
            for (int i = 0; i < substeps; ++i) {
                stepSpace(dt);
                // A body removed by the step's listeners is still retained by the queue it waits in.
                for (size_t j = 0; j < _bodies.size(); ++j) {
                    _bodies.at(j)->update(dt);
                }
            }
            _updateRateCount = 0;
            _updateTime = 0.0f;
        }
    }

    if (_debugDrawMask != DEBUGDRAW_NONE) {
        debugDraw();
    }
    if (_scene != nullptr) {
        afterSimulation(_scene, sceneTransform, 0.0f);
    }
    if (_postUpdateCallback) {
        const std::function<void()> callback = _postUpdateCallback;
        callback();
    }
}

void PhysicsWorld::stepSpace(float dt)
{
    if (!finiteStep(dt, _speed)) {
        return;
    }
    // Constraints whose joints went in an earlier step of this frame leave before the next.
    freeRetired();
    // A constraint the solver cannot hold (chipmunk::solvable) sits the step out instead of ending the process. Two
    // bodies that are neither dynamic are an ordinary case and go unreported; the others (levers the solver cannot
    // resolve, a turning joint between bodies that cannot turn) are reported when a joint starts to sit out, and the
    // joint takes part again once masses, moments or anchors allow.
    std::vector<cpConstraint*> unsolvable;
    for (PhysicsJoint* joint : _joints) {
        for (cpConstraint* constraint : joint->_cpConstraints) {
            if (!cpSpaceContainsConstraint(_cpSpace, constraint) || chipmunk::solvable(constraint)) {
                continue;
            }
            cpSpaceRemoveConstraint(_cpSpace, constraint);
            _parked.push_back(constraint);
            cpBody* a = cpConstraintGetBodyA(constraint);
            cpBody* b = cpConstraintGetBodyB(constraint);
            if (cpBodyGetType(a) == CP_BODY_TYPE_DYNAMIC || cpBodyGetType(b) == CP_BODY_TYPE_DYNAMIC) {
                if (std::find(_unsolvable.begin(), _unsolvable.end(), constraint) == _unsolvable.end()) {
                    log("PhysicsJoint: the solver cannot hold it with its bodies' present masses and anchors; the "
                        "joint sits out until that changes");
                }
                unsolvable.push_back(constraint);
            }
        }
    }
    _unsolvable = std::move(unsolvable);
    cpHastySpaceStep(_cpSpace, dt);
    // The solver comes last in a step, and the library checks what it leaves at the next change of a body, ending
    // the process on a speed that is not finite: such a body stops now.
    cpSpaceEachBody(
        _cpSpace, [](cpBody* body, void*) { chipmunk::stopRunaway(body, 0.0); }, nullptr);
    // Those whose joint was deleted during the step left this list with it.
    for (cpConstraint* constraint : _parked) {
        cpSpaceAddConstraint(_cpSpace, constraint);
    }
    _parked.clear();
}

void PhysicsWorld::beforeSimulation(Node* node, const Mat4& parentToWorld, float parentScaleX, float parentScaleY,
                                    float parentRotation)
{
    const float scaleX = parentScaleX * node->getScaleX();
    const float scaleY = parentScaleY * node->getScaleY();
    const float rotation = parentRotation + node->getRotation();
    const Mat4 nodeToWorld = parentToWorld * node->getNodeToParentTransform();
    if (PhysicsBody* body = node->getPhysicsBody()) {
        body->beforeSimulation(parentToWorld, nodeToWorld, scaleX, scaleY, rotation);
    }
    // By index, each child held while its branch is walked: the node code called on the way (a subclass's setters)
    // may change the children.
    const Vector<Node*>& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        Node* child = children.at(i);
        child->retain();
        beforeSimulation(child, nodeToWorld, scaleX, scaleY, rotation);
        child->release();
    }
}

void PhysicsWorld::afterSimulation(Node* node, const Mat4& parentToWorld, float parentRotation)
{
    const Mat4 nodeToWorld = parentToWorld * node->getNodeToParentTransform();
    const float rotation = node->getRotation();
    if (PhysicsBody* body = node->getPhysicsBody()) {
        body->afterSimulation(parentToWorld, parentRotation);
    }
    // As above: the node's setters, which a subclass may override, run on the way.
    const Vector<Node*>& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        Node* child = children.at(i);
        child->retain();
        afterSimulation(child, nodeToWorld, rotation + parentRotation);
        child->release();
    }
}

// ---- queries

namespace {

// One per query: its own stop decision travels with it.
struct RayCastContext
{
    PhysicsWorld* world;
    const PhysicsQueryRayCastCallbackFunc* func;
    Vec2 point1;
    Vec2 point2;
    void* data;
    bool more;
};

struct ShapeQueryContext
{
    PhysicsWorld* world;
    const PhysicsQueryRectCallbackFunc* func;
    void* data;
    bool more;
};

PhysicsShape* engineShape(cpShape* shape)
{
    return static_cast<PhysicsShape*>(cpShapeGetUserData(shape));
}

void rayCastHandler(cpShape* shape, cpVect point, cpVect normal, cpFloat alpha, void* data)
{
    auto* context = static_cast<RayCastContext*>(data);
    PhysicsShape* found = engineShape(shape);
    if (!context->more || found == nullptr) {
        return;
    }
    PhysicsRayCastInfo info;
    info.shape = found;
    info.start = context->point1;
    info.end = context->point2;
    info.contact = chipmunk::toVec2(point);
    info.normal = chipmunk::toVec2(normal);
    info.fraction = static_cast<float>(alpha);
    context->more = (*context->func)(*context->world, info, context->data);
}

void shapeQueryHandler(cpShape* shape, void* data)
{
    auto* context = static_cast<ShapeQueryContext*>(data);
    PhysicsShape* found = engineShape(shape);
    if (!context->more || found == nullptr) {
        return;
    }
    context->more = (*context->func)(*context->world, *found, context->data);
}

void pointQueryHandler(cpShape* shape, cpVect, cpFloat, cpVect, void* data)
{
    shapeQueryHandler(shape, data);
}

void collectShape(cpShape* shape, cpVect, cpFloat, cpVect, void* data)
{
    if (PhysicsShape* found = engineShape(shape)) {
        static_cast<Vector<PhysicsShape*>*>(data)->pushBack(found);
    }
}

} // namespace

void PhysicsWorld::rayCast(const PhysicsQueryRayCastCallbackFunc& func, const Vec2& point1, const Vec2& point2,
                           void* data)
{
    if (!func) {
        return;
    }
    if (hasDelayedChanges()) {
        updateBodies();
    }
    RayCastContext context{this, &func, point1, point2, data, true};
    cpSpaceSegmentQuery(_cpSpace, toCp(point1), toCp(point2), 0.0, CP_SHAPE_FILTER_ALL, &rayCastHandler, &context);
}

void PhysicsWorld::queryRect(const PhysicsQueryRectCallbackFunc& func, const Rect& rect, void* data)
{
    if (!func) {
        return;
    }
    if (hasDelayedChanges()) {
        updateBodies();
    }
    ShapeQueryContext context{this, &func, data, true};
    const cpBB box =
        cpBBNew(rect.origin.x, rect.origin.y, rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    cpSpaceBBQuery(_cpSpace, box, CP_SHAPE_FILTER_ALL, &shapeQueryHandler, &context);
}

void PhysicsWorld::queryPoint(const PhysicsQueryPointCallbackFunc& func, const Vec2& point, void* data)
{
    if (!func) {
        return;
    }
    if (hasDelayedChanges()) {
        updateBodies();
    }
    ShapeQueryContext context{this, &func, data, true};
    cpSpacePointQuery(_cpSpace, toCp(point), 0.0, CP_SHAPE_FILTER_ALL, &pointQueryHandler, &context);
}

Vector<PhysicsShape*> PhysicsWorld::getShapes(const Vec2& point) const
{
    Vector<PhysicsShape*> shapes;
    cpSpacePointQuery(_cpSpace, toCp(point), 0.0, CP_SHAPE_FILTER_ALL, &collectShape, &shapes);
    return shapes;
}

PhysicsShape* PhysicsWorld::getShape(const Vec2& point) const
{
    cpShape* shape = cpSpacePointQueryNearest(_cpSpace, toCp(point), 0.0, CP_SHAPE_FILTER_ALL, nullptr);
    return shape != nullptr ? engineShape(shape) : nullptr;
}

// ---- debug drawing

namespace {

Color4F toColor(cpSpaceDebugColor color)
{
    return Color4F(color.r, color.g, color.b, color.a);
}

DrawNode* drawNodeOf(void* data)
{
    return static_cast<DrawNode*>(data);
}

void drawCircle(cpVect center, cpFloat, cpFloat radius, cpSpaceDebugColor outline, cpSpaceDebugColor fill, void* data)
{
    constexpr int kSegments = 12;
    constexpr double kStep = 3.14159265358979323846 / 6.0;
    Vec2 points[kSegments];
    for (int i = 0; i < kSegments; ++i) {
        points[i] = chipmunk::toVec2(cpvadd(center, cpvmult(cpv(std::cos(kStep * i), std::sin(kStep * i)), radius)));
    }
    drawNodeOf(data)->drawPolygon(points, kSegments, toColor(fill), 1.0f, toColor(outline));
}

void drawSegment(cpVect a, cpVect b, cpSpaceDebugColor color, void* data)
{
    drawNodeOf(data)->drawSegment(chipmunk::toVec2(a), chipmunk::toVec2(b), 1.0f, toColor(color));
}

void drawFatSegment(cpVect a, cpVect b, cpFloat radius, cpSpaceDebugColor outline, cpSpaceDebugColor, void* data)
{
    const float width = radius == 0.0 ? 1.0f : static_cast<float>(radius);
    drawNodeOf(data)->drawSegment(chipmunk::toVec2(a), chipmunk::toVec2(b), width, toColor(outline));
}

void drawPolygon(int count, const cpVect* vertices, cpFloat, cpSpaceDebugColor outline, cpSpaceDebugColor fill,
                 void* data)
{
    if (count <= 0) {
        return;
    }
    std::vector<Vec2> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points[static_cast<size_t>(i)] = chipmunk::toVec2(vertices[i]);
    }
    drawNodeOf(data)->drawPolygon(points.data(), count, toColor(fill), 1.0f, toColor(outline));
}

void drawDot(cpFloat, cpVect position, cpSpaceDebugColor color, void* data)
{
    drawNodeOf(data)->drawDot(chipmunk::toVec2(position), 2.0f, toColor(color));
}

cpSpaceDebugColor colorForShape(cpShape* shape, void*)
{
    if (cpShapeGetSensor(shape)) {
        return {1.0f, 1.0f, 1.0f, 0.3f};
    }
    cpBody* body = cpShapeGetBody(shape);
    if (cpBodyIsSleeping(body)) {
        return {0.2f, 0.2f, 0.2f, 0.3f};
    }
    cpSpace* space = cpShapeGetSpace(shape);
    if (space != nullptr && body->sleeping.idleTime > cpSpaceGetSleepTimeThreshold(space)) {
        return {0.66f, 0.66f, 0.66f, 0.3f};
    }
    if (cpBodyGetType(body) == CP_BODY_TYPE_STATIC) {
        return {0.15f, 0.0f, 0.0f, 0.3f};
    }
    return {0.75f, 0.0f, 0.0f, 0.3f};
}

} // namespace

void PhysicsWorld::setDebugDrawMask(int mask)
{
    if (mask == DEBUGDRAW_NONE && _debugDraw != nullptr) {
        _debugDraw->removeFromParent();
        _debugDraw->release();
        _debugDraw = nullptr;
    }
    _debugDrawMask = mask;
}

void PhysicsWorld::debugDraw()
{
    if (_debugDraw == nullptr) {
        _debugDraw = DrawNode::create(2.0f);
        if (_debugDraw == nullptr) {
            return;
        }
        // Drawn in world coordinates, whatever the scene's own transform.
        _debugDraw->setIsolated(true);
        _debugDraw->retain();
        // The world's own scene, so that the picture shows where the world lives and goes with it.
        if (_scene != nullptr) {
            _scene->addChild(_debugDraw);
        }
    }
    cpSpaceDebugDrawOptions options{};
    options.drawCircle = &drawCircle;
    options.drawSegment = &drawSegment;
    options.drawFatSegment = &drawFatSegment;
    options.drawPolygon = &drawPolygon;
    options.drawDot = &drawDot;
    options.flags = static_cast<cpSpaceDebugDrawFlags>(_debugDrawMask);
    options.shapeOutlineColor = {1.0f, 0.0f, 0.0f, 1.0f};
    options.colorForShape = &colorForShape;
    options.constraintColor = {0.0f, 0.75f, 0.0f, 1.0f};
    options.collisionPointColor = {0.0f, 0.0f, 1.0f, 1.0f};
    options.data = _debugDraw;
    _debugDraw->clear();
    cpSpaceDebugDraw(_cpSpace, &options);
}

// ---- contacts

void PhysicsWorld::dispatch(PhysicsContact& contact)
{
    contact._world = this;
    if (_eventDispatcher != nullptr) {
        _eventDispatcher->dispatchEvent(&contact);
    }
}

bool PhysicsWorld::collisionBeginCallback(PhysicsContact& contact)
{
    PhysicsShape* shapeA = contact.getShapeA();
    PhysicsShape* shapeB = contact.getShapeB();
    PhysicsBody* bodyA = shapeA->getBody();
    PhysicsBody* bodyB = shapeB->getBody();

    if (bodyA != nullptr) {
        const std::vector<PhysicsJoint*> joints = bodyA->_joints;
        for (PhysicsJoint* joint : joints) {
            if (!listed(_joints, joint) || joint->isCollisionEnabled()) {
                continue;
            }
            PhysicsBody* other = joint->getBodyA() == bodyA ? joint->getBodyB() : joint->getBodyA();
            if (other == bodyB) {
                contact._notificationEnable = false;
                return false;
            }
        }
    }

    if ((shapeA->getCategoryBitmask() & shapeB->getContactTestBitmask()) == 0 ||
        (shapeA->getContactTestBitmask() & shapeB->getCategoryBitmask()) == 0) {
        contact._notificationEnable = false;
    }

    bool collide;
    if (shapeA->getGroup() != 0 && shapeA->getGroup() == shapeB->getGroup()) {
        collide = shapeA->getGroup() > 0;
    } else {
        collide = (shapeA->getCategoryBitmask() & shapeB->getCollisionBitmask()) != 0 &&
                  (shapeB->getCategoryBitmask() & shapeA->getCollisionBitmask()) != 0;
    }

    if (contact._notificationEnable) {
        contact._eventCode = PhysicsContact::EventCode::BEGIN;
        dispatch(contact);
    }
    if (!collide) {
        return false;
    }
    const bool result = contact._result;
    contact._result = true;
    return result;
}

bool PhysicsWorld::collisionPreSolveCallback(PhysicsContact& contact)
{
    if (!contact._notificationEnable) {
        return true;
    }
    contact._eventCode = PhysicsContact::EventCode::PRESOLVE;
    dispatch(contact);
    const bool result = contact._result;
    contact._result = true;
    return result;
}

void PhysicsWorld::collisionPostSolveCallback(PhysicsContact& contact)
{
    if (!contact._notificationEnable) {
        return;
    }
    contact._eventCode = PhysicsContact::EventCode::POSTSOLVE;
    dispatch(contact);
}

void PhysicsWorld::collisionSeparateCallback(PhysicsContact& contact)
{
    if (!contact._notificationEnable) {
        return;
    }
    contact._eventCode = PhysicsContact::EventCode::SEPARATE;
    dispatch(contact);
}

} // namespace engine
