#include "engine/physics/PhysicsBody.h"

#include "engine/base/Log.h"
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace engine {

using chipmunk::toCp;
using chipmunk::toVec2;

namespace {

// The library ends the process on a non-finite position, angle, velocity or force, so such input stops here.
bool acceptFinite(const char* operation, float a, float b = 0.0f)
{
    if (std::isfinite(a) && std::isfinite(b)) {
        return true;
    }
    log("PhysicsBody::%s: a value that is not finite is ignored", operation);
    return false;
}

// The body's own velocity integration: the library's, then the body's gravity switch and speed limits. The space's
// damping factor is applied a second time here; callers rely on that.
void integrateBodyVelocity(cpBody* body, cpVect gravity, cpFloat damping, cpFloat dt)
{
    // A constraint's first impulses of the step come before this, and extreme ones (a stiff spring anchored far out)
    // can leave a speed the library's check below ends the process on.
    chipmunk::stopRunaway(body, 0.0);
    cpBodyUpdateVelocity(body, cpvzero, damping, dt);
    if (cpBodyGetType(body) == CP_BODY_TYPE_KINEMATIC) {
        return;
    }
    auto* engineBody = static_cast<PhysicsBody*>(cpBodyGetUserData(body));
    const cpVect g = engineBody->isGravityEnabled() ? gravity : cpvzero;
    cpVect v = cpvadd(cpvmult(body->v, damping), cpvmult(cpvadd(cpvmult(body->f, body->m_inv), g), dt));
    const cpFloat limit = engineBody->getVelocityLimit();
    const cpFloat speedSquared = cpvlengthsq(v);
    if (speedSquared > limit * limit) {
        v = cpvmult(cpvmult(v, 1.0 / (std::sqrt(speedSquared) + FLT_MIN)), limit);
    }
    const cpFloat angularLimit = engineBody->getAngularVelocityLimit();
    cpFloat w = body->w * damping + body->t * body->i_inv * dt;
    w = std::clamp(w, -angularLimit, angularLimit);
    body->v = v;
    body->w = w;
    body->f = cpvzero;
    cpBodySetTorque(body, 0.0);
}

// The library's position step, for a body whose motion stays within range: a solver driven by extreme but finite
// values (a restitution of a million, masses far apart) can leave speeds that would carry it beyond.
void integrateBodyPosition(cpBody* body, cpFloat dt)
{
    chipmunk::stopRunaway(body, dt);
    cpBodyUpdatePosition(body, dt);
}

// The solver can leave a body's speeds beyond the finite range in the middle of a step, before the world stops it
// at the step's end, and the library's setters end the process on such a body: a contact listener that changes the
// body meanwhile would. Such a body stops first; the body is returned for the setter.
cpBody* settled(cpBody* body)
{
    chipmunk::stopRunaway(body, 0.0);
    return body;
}

// Whether sum + change is a positive amount rather than the rounding left over when masses (or moments) that were
// added are taken away again: a body keeping such a remainder as its mass would be flung away by the first impulse.
bool exceedsRounding(float sum, float change)
{
    return sum + change > 64.0f * FLT_EPSILON * std::max(std::fabs(sum), std::fabs(change));
}

// The world whose locked space holds a constraint on the chipmunk body, or null.
PhysicsWorld* worldLockedOver(cpBody* body)
{
    PhysicsWorld* found = nullptr;
    cpBodyEachConstraint(
        body,
        [](cpBody*, cpConstraint* constraint, void* data) {
            cpSpace* space = cpConstraintGetSpace(constraint);
            if (space != nullptr && cpSpaceIsLocked(space) && cpSpaceGetUserData(space) != nullptr) {
                *static_cast<PhysicsWorld**>(data) = static_cast<PhysicsWorld*>(cpSpaceGetUserData(space));
            }
        },
        &found);
    return found;
}

} // namespace

// ---- creation

PhysicsBody::PhysicsBody()
{
    _name = COMPONENT_NAME;
}

PhysicsBody::~PhysicsBody()
{
    // The joints go with the body: each leaves the other body's list and its world, then is deleted. A joint linking
    // the body to itself is in the list twice and deleted once.
    const std::vector<PhysicsJoint*> joints = std::move(_joints);
    _joints.clear();
    for (size_t i = 0; i < joints.size(); ++i) {
        PhysicsJoint* joint = joints[i];
        if (std::find(joints.begin(), joints.begin() + static_cast<std::ptrdiff_t>(i), joint) !=
            joints.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;
        }
        PhysicsBody* other = joint->_bodyA == this ? joint->_bodyB : joint->_bodyA;
        if (other != nullptr && other != this) {
            other->removeJoint(joint);
        }
        if (joint->_world != nullptr) {
            joint->_world->forgetJoint(joint);
        }
        delete joint;
    }
    // A shape kept elsewhere goes back to the shared static body rather than keep the freed chipmunk body.
    for (PhysicsShape* shape : _shapes) {
        shape->_body = nullptr;
        for (cpShape* cpshape : shape->_cpShapes) {
            if (cpShapeGetSpace(cpshape) == nullptr) {
                cpShapeSetBody(cpshape, PhysicsShape::s_sharedBody);
            }
        }
    }
    if (_cpBody != nullptr) {
        // A shape taken off the body while a step or query held the space stays on this chipmunk body, and in the
        // space, until its world's queue takes it out: it leaves the space now, or, the space being locked, that
        // space's world frees the body once it is free.
        PhysicsWorld* shapeKeeper = nullptr;
        cpBodyEachShape(
            _cpBody,
            [](cpBody*, cpShape* shape, void* keeper) {
                cpSpace* space = cpShapeGetSpace(shape);
                if (space == nullptr) {
                    return;
                }
                if (cpSpaceIsLocked(space)) {
                    *static_cast<PhysicsWorld**>(keeper) = static_cast<PhysicsWorld*>(cpSpaceGetUserData(space));
                    return;
                }
                cpSpaceRemoveShape(space, shape);
                cpShapeSetBody(shape, PhysicsShape::s_sharedBody);
            },
            &shapeKeeper);
        // A constraint that a locked space still holds (its joint was just deleted, inside a step or a query) keeps
        // reading this chipmunk body until the space lets it go: that space's world frees the body then.
        if (PhysicsWorld* keeper = worldLockedOver(_cpBody)) {
            keeper->retireBody(_cpBody);
        } else if (shapeKeeper != nullptr) {
            shapeKeeper->retireBody(_cpBody);
        } else {
            cpBodyFree(_cpBody);
        }
    }
    _shapes.clear();
}

PhysicsBody* PhysicsBody::create()
{
    auto* body = new (std::nothrow) PhysicsBody();
    if (body != nullptr && body->init()) {
        body->autorelease();
        return body;
    }
    delete body;
    return nullptr;
}

PhysicsBody* PhysicsBody::create(float mass)
{
    auto* body = new (std::nothrow) PhysicsBody();
    if (body == nullptr) {
        return nullptr;
    }
    body->_mass = mass;
    body->_massDefault = false;
    if (!body->init()) {
        delete body;
        return nullptr;
    }
    body->autorelease();
    return body;
}

PhysicsBody* PhysicsBody::create(float mass, float moment)
{
    auto* body = new (std::nothrow) PhysicsBody();
    if (body == nullptr) {
        return nullptr;
    }
    body->_mass = mass;
    body->_moment = moment;
    body->_massDefault = false;
    body->_momentDefault = false;
    if (!body->init()) {
        delete body;
        return nullptr;
    }
    body->autorelease();
    return body;
}

PhysicsBody* PhysicsBody::createCircle(float radius, const PhysicsMaterial& material, const Vec2& offset)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeCircle::create(radius, material, offset));
    }
    return body;
}

PhysicsBody* PhysicsBody::createBox(const Size& size, const PhysicsMaterial& material, const Vec2& offset)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeBox::create(size, material, offset));
    }
    return body;
}

PhysicsBody* PhysicsBody::createPolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                        const Vec2& offset)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapePolygon::create(points, count, material, offset));
    }
    return body;
}

PhysicsBody* PhysicsBody::createEdgeSegment(const Vec2& a, const Vec2& b, const PhysicsMaterial& material, float border)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeEdgeSegment::create(a, b, material, border));
        body->setDynamic(false);
    }
    return body;
}

PhysicsBody* PhysicsBody::createEdgeBox(const Size& size, const PhysicsMaterial& material, float border,
                                        const Vec2& offset)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeEdgeBox::create(size, material, border, offset));
        body->setDynamic(false);
    }
    return body;
}

PhysicsBody* PhysicsBody::createEdgePolygon(const Vec2* points, int count, const PhysicsMaterial& material,
                                            float border)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeEdgePolygon::create(points, count, material, border));
        body->setDynamic(false);
    }
    return body;
}

PhysicsBody* PhysicsBody::createEdgeChain(const Vec2* points, int count, const PhysicsMaterial& material, float border)
{
    PhysicsBody* body = create();
    if (body != nullptr) {
        body->addShape(PhysicsShapeEdgeChain::create(points, count, material, border));
        body->setDynamic(false);
    }
    return body;
}

bool PhysicsBody::init()
{
    // A moment the library cannot simulate becomes the default one.
    if (!(_moment > 0.0f)) {
        log("PhysicsBody::create: moment %g ignored, it must be positive", static_cast<double>(_moment));
        _moment = MOMENT_DEFAULT;
        _momentDefault = true;
    }
    if (!(std::isfinite(_mass) && _mass > 0.0f)) {
        log("PhysicsBody::create: mass %g ignored, it must be positive and finite", static_cast<double>(_mass));
        _mass = MASS_DEFAULT;
        _massDefault = true;
    }
    _cpBody = cpBodyNew(_mass, _moment);
    if (_cpBody == nullptr) {
        return false;
    }
    chipmunk::writeMass(_cpBody, _mass);
    cpBodySetUserData(_cpBody, this);
    cpBodySetVelocityUpdateFunc(_cpBody, integrateBodyVelocity);
    cpBodySetPositionUpdateFunc(_cpBody, integrateBodyPosition);
    return true;
}

// ---- shapes

PhysicsShape* PhysicsBody::addShape(PhysicsShape* shape, bool addMassAndMoment)
{
    if (shape == nullptr) {
        return nullptr;
    }
    if (_shapes.contains(shape)) {
        return shape;
    }
    // Taking the shape off its previous body may drop its last owner; it stays alive until this body holds it. The
    // shape leaving the space ends its contacts, and a separate listener may let go of this body meanwhile: it too
    // stays alive until the end.
    shape->retain();
    retain();
    shape->setBody(this);
    if (addMassAndMoment) {
        _area += shape->getArea();
        addMass(shape->getMass());
        addMoment(shape->getMoment());
    }
    // The world of the space that holds the body: it may be one the body is leaving while the space is locked, and
    // which keeps it (and now this shape) if the body comes back before it is out.
    if (cpSpace* space = cpBodyGetSpace(_cpBody)) {
        if (auto* world = static_cast<PhysicsWorld*>(cpSpaceGetUserData(space))) {
            world->addShape(shape);
        }
    }
    _shapes.pushBack(shape);
    shape->release();
    release();
    return shape;
}

void PhysicsBody::removeShape(PhysicsShape* shape, bool reduceMassAndMoment)
{
    if (shape == nullptr || !_shapes.contains(shape)) {
        return;
    }
    // Off the list before it leaves the space, whose separate listeners may ask for the same removal again, or let go
    // of this body: both stay alive until the end.
    shape->retain();
    retain();
    _shapes.eraseObject(shape);
    if (reduceMassAndMoment) {
        _area -= shape->getArea();
        addMass(-shape->getMass());
        addMoment(-shape->getMoment());
    }
    leaveSpace(shape);
    // Cleared first, so that the shape does not call back into this body.
    shape->_body = nullptr;
    shape->setBody(nullptr);
    shape->release();
    release();
}

void PhysicsBody::removeShape(int tag, bool reduceMassAndMoment)
{
    removeShape(getShape(tag), reduceMassAndMoment);
}

void PhysicsBody::removeAllShapes(bool reduceMassAndMoment)
{
    // A copy, each shape removed as by removeShape: a shape leaving the space ends its contacts, and their separate
    // listeners may change the list meanwhile.
    const Vector<PhysicsShape*> shapes = _shapes;
    for (PhysicsShape* shape : shapes) {
        removeShape(shape, reduceMassAndMoment);
    }
}

void PhysicsBody::leaveSpace(PhysicsShape* shape)
{
    // The space that holds the shape may be that of a world the body has just left while it was locked.
    PhysicsWorld* world = PhysicsWorld::holding(shape);
    if (world == nullptr) {
        world = _world;
    }
    if (world != nullptr) {
        world->removeShape(shape);
    }
}

PhysicsShape* PhysicsBody::getShape(int tag) const
{
    for (PhysicsShape* shape : _shapes) {
        if (shape->getTag() == tag) {
            return shape;
        }
    }
    return nullptr;
}

// ---- mass and moment

void PhysicsBody::addMass(float mass)
{
    if (mass == PHYSICS_INFINITY) {
        _mass = PHYSICS_INFINITY;
        _massDefault = false;
        _density = PHYSICS_INFINITY;
    } else if (mass == -PHYSICS_INFINITY) {
        return;
    } else {
        if (_massDefault) {
            _mass = 0.0f;
            _massDefault = false;
        }
        if (exceedsRounding(_mass, mass)) {
            _mass += mass;
        } else {
            _mass = MASS_DEFAULT;
            _massDefault = true;
        }
        _density = _area > 0.0f ? _mass / _area : 0.0f;
    }
    if (_dynamic) {
        chipmunk::writeMass(_cpBody, _mass);
    }
}

void PhysicsBody::addMoment(float moment)
{
    if (moment == PHYSICS_INFINITY) {
        _moment = PHYSICS_INFINITY;
        _momentDefault = false;
    } else if (moment == -PHYSICS_INFINITY) {
        return;
    } else if (_moment != PHYSICS_INFINITY) {
        if (_momentDefault) {
            _moment = 0.0f;
            _momentDefault = false;
        }
        if (exceedsRounding(_moment, moment)) {
            _moment += moment;
        } else {
            _moment = MOMENT_DEFAULT;
            _momentDefault = true;
        }
    }
    if (_rotationEnabled && _dynamic) {
        cpBodySetMoment(settled(_cpBody), _moment);
    }
}

void PhysicsBody::setMass(float mass)
{
    if (!(mass > 0.0f)) {
        return;
    }
    _mass = mass;
    _massDefault = false;
    _massSetByUser = true;
    if (mass == PHYSICS_INFINITY) {
        _density = PHYSICS_INFINITY;
    } else {
        _density = _area > 0.0f ? mass / _area : 0.0f;
    }
    if (_dynamic) {
        chipmunk::writeMass(_cpBody, mass);
    }
}

void PhysicsBody::setMoment(float moment)
{
    // The library ends the process on a negative moment, and on a zero one when it steps a dynamic body.
    if (!(moment > 0.0f)) {
        log("PhysicsBody::setMoment: %g ignored, the moment must be positive", static_cast<double>(moment));
        return;
    }
    _moment = moment;
    _momentDefault = false;
    _momentSetByUser = true;
    if (_rotationEnabled && _dynamic) {
        cpBodySetMoment(settled(_cpBody), moment);
    }
}

void PhysicsBody::setDynamic(bool dynamic)
{
    if (dynamic == _dynamic) {
        return;
    }
    _dynamic = dynamic;
    cpSpace* space = cpBodyGetSpace(_cpBody);
    if (space != nullptr && cpSpaceIsLocked(space)) {
        // The library cannot change a body's type during a step or query; the change follows as soon as it ends.
        cpSpaceAddPostStepCallback(
            space, [](cpSpace*, void* key, void*) { static_cast<PhysicsBody*>(key)->applyBodyType(); }, this, nullptr);
        return;
    }
    // A body in no space still takes part in a step through its joints' constraints there, and the library stops the
    // process on a constraint whose two bodies stopped being dynamic under its solver: that space's world applies the
    // change once it is unlocked, and holds the body till then.
    if (PhysicsWorld* world = worldLockedOver(_cpBody)) {
        world->delayBodyType(this);
        return;
    }
    applyBodyType();
}

void PhysicsBody::applyBodyType()
{
    const cpBodyType type = cpBodyGetType(_cpBody);
    if (_dynamic && type != CP_BODY_TYPE_DYNAMIC) {
        cpBodySetType(_cpBody, CP_BODY_TYPE_DYNAMIC);
        chipmunk::writeMass(_cpBody, _mass);
        cpBodySetMoment(settled(_cpBody), _moment);
    } else if (!_dynamic && type != CP_BODY_TYPE_KINEMATIC) {
        cpBodySetType(_cpBody, CP_BODY_TYPE_KINEMATIC);
    }
}

void PhysicsBody::setRotationEnable(bool enable)
{
    if (enable == _rotationEnabled) {
        return;
    }
    cpBodySetMoment(settled(_cpBody), enable ? _moment : PHYSICS_INFINITY);
    _rotationEnabled = enable;
}

void PhysicsBody::setLinearDamping(float damping)
{
    // A damping that is not a number turns the damped speeds into NaN; the infinities damp fully or not at all.
    if (std::isnan(damping)) {
        log("PhysicsBody::setLinearDamping: a value that is not a number is ignored");
        return;
    }
    _linearDamping = damping;
    _isDamping = _linearDamping != 0.0f || _angularDamping != 0.0f;
}

void PhysicsBody::setAngularDamping(float damping)
{
    if (std::isnan(damping)) {
        log("PhysicsBody::setAngularDamping: a value that is not a number is ignored");
        return;
    }
    _angularDamping = damping;
    _isDamping = _linearDamping != 0.0f || _angularDamping != 0.0f;
}

// ---- motion

void PhysicsBody::applyForce(const Vec2& force, const Vec2& offset)
{
    if (!acceptFinite("applyForce", force.x, force.y) || !acceptFinite("applyForce", offset.x, offset.y)) {
        return;
    }
    if (_dynamic && _mass != PHYSICS_INFINITY) {
        cpBodyApplyForceAtLocalPoint(_cpBody, toCp(force), toCp(offset));
    }
}

void PhysicsBody::resetForces()
{
    cpBodySetForce(settled(_cpBody), cpvzero);
}

void PhysicsBody::applyImpulse(const Vec2& impulse, const Vec2& offset)
{
    if (!acceptFinite("applyImpulse", impulse.x, impulse.y) || !acceptFinite("applyImpulse", offset.x, offset.y)) {
        return;
    }
    cpBodyApplyImpulseAtLocalPoint(_cpBody, toCp(impulse), toCp(offset));
}

void PhysicsBody::applyTorque(float torque)
{
    if (acceptFinite("applyTorque", torque)) {
        cpBodySetTorque(settled(_cpBody), torque);
    }
}

void PhysicsBody::setVelocity(const Vec2& velocity)
{
    if (cpBodyGetType(_cpBody) == CP_BODY_TYPE_STATIC || !acceptFinite("setVelocity", velocity.x, velocity.y)) {
        return;
    }
    cpBodySetVelocity(settled(_cpBody), toCp(velocity));
}

void PhysicsBody::setVelocityLimit(float limit)
{
    if (!(limit >= 0.0f)) {
        log("PhysicsBody::setVelocityLimit: %g ignored, the limit cannot be negative", static_cast<double>(limit));
        return;
    }
    _velocityLimit = limit;
}

void PhysicsBody::setAngularVelocityLimit(float limit)
{
    // The step clamps the angular velocity to [-limit, limit], which a negative limit leaves empty.
    if (!(limit >= 0.0f)) {
        log("PhysicsBody::setAngularVelocityLimit: %g ignored, the limit cannot be negative",
            static_cast<double>(limit));
        return;
    }
    _angularVelocityLimit = limit;
}

Vec2 PhysicsBody::getVelocity()
{
    return toVec2(cpBodyGetVelocity(_cpBody));
}

void PhysicsBody::setAngularVelocity(float velocity)
{
    if (cpBodyGetType(_cpBody) == CP_BODY_TYPE_STATIC || !acceptFinite("setAngularVelocity", velocity)) {
        return;
    }
    cpBodySetAngularVelocity(settled(_cpBody), velocity);
}

Vec2 PhysicsBody::getVelocityAtLocalPoint(const Vec2& point)
{
    return toVec2(cpBodyGetVelocityAtLocalPoint(_cpBody, toCp(point)));
}

Vec2 PhysicsBody::getVelocityAtWorldPoint(const Vec2& point)
{
    return toVec2(cpBodyGetVelocityAtWorldPoint(_cpBody, toCp(point)));
}

float PhysicsBody::getAngularVelocity()
{
    return static_cast<float>(cpBodyGetAngularVelocity(_cpBody));
}

bool PhysicsBody::isResting() const
{
    return cpBodyIsSleeping(_cpBody) != cpFalse;
}

void PhysicsBody::setResting(bool rest)
{
    const bool sleeping = isResting();
    if (rest && !sleeping) {
        cpSpace* space = cpBodyGetSpace(_cpBody);
        if (cpBodyGetType(_cpBody) != CP_BODY_TYPE_DYNAMIC || space == nullptr || cpSpaceIsLocked(space) ||
            !(cpSpaceGetSleepTimeThreshold(space) < INFINITY)) {
            log("PhysicsBody::setResting: only a dynamic body in a space that lets bodies sleep can rest, and not "
                "during a step or query");
            return;
        }
        cpBodySleep(_cpBody);
    } else if (!rest && sleeping) {
        cpBodyActivate(_cpBody);
    }
}

Vec2 PhysicsBody::world2Local(const Vec2& point)
{
    return toVec2(cpBodyWorldToLocal(_cpBody, toCp(point)));
}

Vec2 PhysicsBody::local2World(const Vec2& point)
{
    return toVec2(cpBodyLocalToWorld(_cpBody, toCp(point)));
}

// ---- collision data

void PhysicsBody::setCategoryBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes) {
        shape->_categoryBitmask = bitmask;
    }
}

int PhysicsBody::getCategoryBitmask() const
{
    return _shapes.empty() ? static_cast<int>(0xFFFFFFFFu) : _shapes.at(0)->getCategoryBitmask();
}

void PhysicsBody::setContactTestBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes) {
        shape->_contactTestBitmask = bitmask;
    }
}

int PhysicsBody::getContactTestBitmask() const
{
    return _shapes.empty() ? 0 : _shapes.at(0)->getContactTestBitmask();
}

void PhysicsBody::setCollisionBitmask(int bitmask)
{
    for (PhysicsShape* shape : _shapes) {
        shape->_collisionBitmask = bitmask;
    }
}

int PhysicsBody::getCollisionBitmask() const
{
    return _shapes.empty() ? static_cast<int>(0xFFFFFFFFu) : _shapes.at(0)->getCollisionBitmask();
}

void PhysicsBody::setGroup(int group)
{
    for (PhysicsShape* shape : _shapes) {
        shape->setGroup(group);
    }
}

int PhysicsBody::getGroup() const
{
    return _shapes.empty() ? 0 : _shapes.at(0)->getGroup();
}

// ---- scale

void PhysicsBody::setScale(float scaleX, float scaleY)
{
    for (PhysicsShape* shape : _shapes) {
        _area -= shape->getArea();
        if (!_massSetByUser) {
            addMass(-shape->getMass());
        }
        if (!_momentSetByUser) {
            addMoment(-shape->getMoment());
        }
        shape->setScale(scaleX, scaleY);
        _area += shape->getArea();
        if (!_massSetByUser) {
            addMass(shape->getMass());
        }
        if (!_momentSetByUser) {
            addMoment(shape->getMoment());
        }
    }
}

// ---- placement

void PhysicsBody::setPosition(float x, float y)
{
    // With the offset too: two finite values may add up to one that is not.
    if (acceptFinite("setPosition", x + _positionOffset.x, y + _positionOffset.y)) {
        cpBodySetPosition(settled(_cpBody), toCp(x + _positionOffset.x, y + _positionOffset.y));
    }
}

Vec2 PhysicsBody::getPosition() const
{
    const Vec2 position = toVec2(cpBodyGetPosition(_cpBody));
    return Vec2(position.x - _positionOffset.x, position.y - _positionOffset.y);
}

void PhysicsBody::setPositionOffset(const Vec2& offset)
{
    if (_positionOffset.equals(offset) || !acceptFinite("setPositionOffset", offset.x, offset.y)) {
        return;
    }
    const Vec2 position = getPosition();
    _positionOffset = offset;
    setPosition(position.x, position.y);
}

void PhysicsBody::setRotation(float rotation)
{
    if (!acceptFinite("setRotation", rotation + _rotationOffset)) {
        return;
    }
    _recordedRotation = rotation;
    _recordedAngle = static_cast<double>(rotation + _rotationOffset) * -0.017453292519943295;
    // Narrowed, so that reading the angle back compares as the cache expects.
    cpBodySetAngle(settled(_cpBody), static_cast<float>(_recordedAngle));
}

float PhysicsBody::getRotation()
{
    const double angle = cpBodyGetAngle(_cpBody);
    if (angle != _recordedAngle) {
        _recordedAngle = angle;
        _recordedRotation = static_cast<float>(angle * -180.0 / 3.141592653589793 - _rotationOffset);
    }
    return _recordedRotation;
}

void PhysicsBody::setRotationOffset(float rotation)
{
    if (!acceptFinite("setRotationOffset", rotation)) {
        return;
    }
    if (std::fabs(_rotationOffset - rotation) > 0.5f) {
        const float current = getRotation();
        _rotationOffset = rotation;
        setRotation(current);
    }
}

void PhysicsBody::update(float delta)
{
    if (!_isDamping || !_dynamic || cpBodyIsSleeping(_cpBody)) {
        return;
    }
    const float linear = std::clamp(1.0f - delta * _linearDamping, 0.0f, 1.0f);
    const float angular = std::clamp(1.0f - delta * _angularDamping, 0.0f, 1.0f);
    chipmunk::writeVelocity(_cpBody, cpvmult(cpBodyGetVelocity(_cpBody), linear));
    chipmunk::writeAngularVelocity(_cpBody, cpBodyGetAngularVelocity(_cpBody) * angular);
}

void PhysicsBody::beforeSimulation(const Mat4& parentToWorld, const Mat4& nodeToWorld, float scaleX, float scaleY,
                                   float rotation)
{
    if (scaleX != _recordScaleX || scaleY != _recordScaleY) {
        _recordScaleX = scaleX;
        _recordScaleY = scaleY;
        setScale(scaleX, scaleY);
    }
    if (rotation != _recordedRotation) {
        setRotation(rotation);
    }
    Vec3 center;
    nodeToWorld.transformVector(_ownerCenterOffset.x, _ownerCenterOffset.y, _ownerCenterOffset.z, 1.0f, &center);
    setPosition(center.x, center.y);
    _recordPosX = center.x;
    _recordPosY = center.y;
    // For an anchor other than the middle the node keeps its anchor: the distance to the content centre is kept.
    if (_owner != nullptr) {
        const Vec2& anchor = _owner->getAnchorPoint();
        if (anchor.x != Vec2::ANCHOR_MIDDLE.x || anchor.y != Vec2::ANCHOR_MIDDLE.y) {
            Vec3 inParent;
            parentToWorld.getInversed().transformVector(center.x, center.y, center.z, 1.0f, &inParent);
            _offset = Vec2(inParent.x - _owner->getPositionX(), inParent.y - _owner->getPositionY());
        }
    }
}

void PhysicsBody::afterSimulation(const Mat4& parentToWorld, float parentRotation)
{
    if (_owner == nullptr) {
        return;
    }
    const Vec2 position = getPosition();
    // A body the step did not move leaves the node where other code may have put it.
    if (position.x != _recordPosX || position.y != _recordPosY) {
        Vec3 inParent;
        parentToWorld.getInversed().transformVector(position.x, position.y, 0.0f, 1.0f, &inParent);
        _owner->setPosition(inParent.x - _offset.x, inParent.y - _offset.y);
    }
    _owner->setRotation(getRotation() - parentRotation);
}

void PhysicsBody::removeJoint(PhysicsJoint* joint)
{
    auto found = std::find(_joints.begin(), _joints.end(), joint);
    if (found != _joints.end()) {
        _joints.erase(found);
    }
}

// ---- component hooks and world membership

void PhysicsBody::onAdd()
{
    _owner->setPhysicsBody(this);
    const Size& contentSize = _owner->getContentSize();
    _ownerCenterOffset.x = contentSize.width * 0.5f;
    _ownerCenterOffset.y = contentSize.height * 0.5f;
    setRotationOffset(_owner->getRotation());
    addToPhysicsWorld();
}

void PhysicsBody::onRemove()
{
    removeFromPhysicsWorld();
    _owner->setPhysicsBody(nullptr);
}

void PhysicsBody::onEnter()
{
    addToPhysicsWorld();
}

void PhysicsBody::onExit()
{
    removeFromPhysicsWorld();
}

void PhysicsBody::setEnabled(bool enabled)
{
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    if (_world != nullptr) {
        if (enabled) {
            _world->addBodyOrDelay(this);
        } else {
            _world->removeBodyOrDelay(this);
        }
    }
}

namespace {

PhysicsWorld* worldOfScene(Node* owner)
{
    if (owner == nullptr) {
        return nullptr;
    }
    Scene* scene = owner->getScene();
    return scene != nullptr ? scene->getPhysicsWorld() : nullptr;
}

} // namespace

void PhysicsBody::addToPhysicsWorld()
{
    if (PhysicsWorld* world = worldOfScene(_owner)) {
        world->addBody(this);
    }
}

void PhysicsBody::removeFromPhysicsWorld()
{
    if (PhysicsWorld* world = worldOfScene(_owner)) {
        world->removeBody(this);
    }
}

void PhysicsBody::removeFromWorld()
{
    removeFromPhysicsWorld();
}

} // namespace engine
