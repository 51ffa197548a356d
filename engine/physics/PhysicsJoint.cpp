#include "engine/physics/PhysicsJoint.h"

#include "engine/base/Log.h"
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// 0.85 to the 60th power in single precision: the share of a joint's error left after one second at 60 steps.
constexpr float kErrorBias = 5.822859e-5f;

} // namespace

PhysicsJoint::PhysicsJoint() : _cache(std::make_unique<ParameterCache>()) {}

PhysicsJoint::~PhysicsJoint()
{
    _collisionEnable = true;
    for (cpConstraint* constraint : _cpConstraints) {
        cpConstraintFree(constraint);
    }
    _cpConstraints.clear();
}

bool PhysicsJoint::bothBodies(const PhysicsBody* a, const PhysicsBody* b)
{
    if (a == nullptr || b == nullptr) {
        log("PhysicsJoint: a joint needs two bodies");
        return false;
    }
    // The library links a constraint into the lists of both its bodies; on one body the two links make a loop that
    // it follows into freed memory when the constraint or the body leaves the space.
    if (a == b) {
        log("PhysicsJoint: a joint needs two different bodies, not one body twice");
        return false;
    }
    return true;
}

bool PhysicsJoint::accept(const char* operation, bool usable, const char* requirement)
{
    if (!usable) {
        log("%s: value refused, %s", operation, requirement);
    }
    return usable;
}

bool PhysicsJoint::finite(float value)
{
    return std::isfinite(value);
}

bool PhysicsJoint::finite(const Vec2& value)
{
    return std::isfinite(value.x) && std::isfinite(value.y);
}

bool PhysicsJoint::init(PhysicsBody* a, PhysicsBody* b)
{
    _bodyA = a;
    _bodyB = b;
    if (a != nullptr) {
        a->_joints.push_back(this);
    }
    if (b != nullptr) {
        b->_joints.push_back(this);
    }
    return true;
}

void PhysicsJoint::setEnable(bool enable)
{
    if (enable == _enable) {
        return;
    }
    _enable = enable;
    if (_world != nullptr) {
        if (enable) {
            _world->addJoint(this);
        } else {
            _world->removeJoint(this, false);
        }
    }
}

void PhysicsJoint::removeFromWorld()
{
    if (_world != nullptr) {
        _world->removeJoint(this, false);
    }
}

void PhysicsJoint::setMaxForce(float force)
{
    // The library stops the process on a force that is negative or not a number, now or when the task runs.
    if (!(force >= 0.0f)) {
        log("PhysicsJoint::setMaxForce: %g ignored, the force cannot be negative", static_cast<double>(force));
        return;
    }
    auto apply = [this, force] {
        _maxForce = force;
        for (cpConstraint* constraint : _cpConstraints) {
            cpConstraintSetMaxForce(constraint, force);
        }
    };
    if (_initDirty) {
        _delayTasks.emplace_back(apply);
    } else {
        apply();
    }
}

bool PhysicsJoint::keep(cpConstraint* constraint)
{
    if (constraint == nullptr) {
        return false;
    }
    _cpConstraints.push_back(constraint);
    return true;
}

bool PhysicsJoint::initJoint()
{
    cpSpace* space = _world->getSpace();
    if (!_initDirty) {
        for (cpConstraint* constraint : _cpConstraints) {
            if (!cpSpaceContainsConstraint(space, constraint)) {
                cpSpaceAddConstraint(space, constraint);
            }
        }
        for (PhysicsBody* body : {_bodyA, _bodyB}) {
            if (body != nullptr && std::find(body->_joints.begin(), body->_joints.end(), this) == body->_joints.end()) {
                body->_joints.push_back(this);
            }
        }
        return true;
    }
    if (!createConstraints()) {
        return false;
    }
    for (cpConstraint* constraint : _cpConstraints) {
        cpConstraintSetMaxForce(constraint, _maxForce);
        cpConstraintSetErrorBias(constraint, kErrorBias);
        cpSpaceAddConstraint(space, constraint);
    }
    _initDirty = false;
    return true;
}

void PhysicsJoint::flushDelayTasks()
{
    for (const auto& task : _delayTasks) {
        task();
    }
    _delayTasks.clear();
}

} // namespace engine
