/*
 * Builds each kind of joint between two physics bodies from Chipmunk library constraints. Every
 * kind follows one pattern: a static construct checks its arguments with accept and, when they
 * pass, hands make an initializer lambda that stores the values in the joint's fields. Later,
 * createConstraints turns those fields into one or more library constraints and passes each one to
 * keep. Getters and setters route through getParameter and setParameter, each given a
 * ParameterCache field and a lambda that reads or writes the matching library value. A setter
 * whose checks fail returns before setParameter, so neither the cache nor the constraint changes.
 */
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsBody.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/scene/Node.h"

#include <cmath>
#include <limits>
#include <new>

namespace engine {

using chipmunk::toCp;
using chipmunk::toVec2;

namespace {

// A missing body maps to a null library body rather than being dereferenced.
cpBody* cpBodyOf(PhysicsBody* body)
{
    return body != nullptr ? body->getCPBody() : nullptr;
}

// Converts each body-local anchor to world space and measures between the results, so both bodies
// must be non-null. Example: anchors that land at world (0,0) and (3,4) give 5.
float worldDistance(PhysicsBody* a, const Vec2& anchr1, PhysicsBody* b, const Vec2& anchr2)
{
    return a->local2World(anchr1).distance(b->local2World(anchr2));
}

// Narrows the library's cpFloat results to the engine's float for the getters.
float toFloat(cpFloat value)
{
    return static_cast<float>(value);
}

// What the library can take as limits: an open end (minus infinity below, infinity above) is none, but a minimum of
// infinity or a maximum of minus infinity drives it to infinite speeds, and a limit that is not a number leaves the
// joint doing nothing.
bool lowerLimit(float value)
{
    // Example: lowerLimit(-infinity) and lowerLimit(3) are true, while lowerLimit(infinity) and
    // lowerLimit(NaN) are false; upperLimit mirrors this at the other end.
    return !std::isnan(value) && value != std::numeric_limits<float>::infinity();
}

bool upperLimit(float value)
{
    return !std::isnan(value) && value != -std::numeric_limits<float>::infinity();
}

// Shared message for every min and max check in the Limit and RotaryLimit constructors and
// setters.
constexpr const char* kLimits = "a limit must be a number, a minimum below infinity and a maximum above minus infinity";

// A negative damping feeds the spring until the library stops on the speeds; an infinite one damps it at once.
constexpr const char* kDamping = "the damping must be 0 or more (infinity damps at once)";

// Two points the library can take a direction from.
bool apart(const Vec2& p, const Vec2& q)
{
    // Compares exactly, so ends that differ by any amount count as apart.
    return p.x != q.x || p.y != q.y;
}

} // namespace

// ---- Fixed

PhysicsJointFixed* PhysicsJointFixed::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr)
{
    // The check runs before make, so an invalid anchor creates no joint and returns nullptr.
    if (!accept("PhysicsJointFixed::construct", finite(anchr), "the anchor must be finite")) {
        return nullptr;
    }
    // The initializer captures anchr by reference, so it depends on make using it before construct
    // returns.
    return make<PhysicsJointFixed>(a, b, [&](PhysicsJointFixed* joint) { joint->_anchr = anchr; });
}

bool PhysicsJointFixed::createConstraints()
{
    // Each body that has a node gets that node moved to the anchor; a null body or a body without
    // a node is skipped.
    for (PhysicsBody* body : {_bodyA, _bodyB}) {
        if (body != nullptr && body->getNode() != nullptr) {
            body->getNode()->setPosition(_anchr);
        }
    }
    // The pivot takes _anchr as one world point shared by both bodies, so they are held together
    // at the spot the nodes were just moved to.
    if (!keep(cpPivotJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr)))) {
        return false;
    }
    // A gear with phase 0 and ratio 1 ties the two rotations together, and with the pivot it
    // leaves no relative motion. A failed keep on either constraint ends creation with false.
    if (!keep(cpGearJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), 0.0, 1.0))) {
        return false;
    }
    // Collision is switched off only after both constraints were kept; an earlier failure returns
    // first and leaves the flag as it was.
    _collisionEnable = false;
    return true;
}

// ---- Pin

PhysicsJointPin* PhysicsJointPin::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& pivot)
{
    if (!accept("PhysicsJointPin::construct", finite(pivot), "the pivot must be finite")) {
        return nullptr;
    }
    return make<PhysicsJointPin>(a, b, [&](PhysicsJointPin* joint) {
        // A single world pivot; _anchr2 is not set on this path.
        joint->_useSpecificAnchr = false;
        joint->_anchr1 = pivot;
    });
}

PhysicsJointPin* PhysicsJointPin::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2)
{
    if (!accept("PhysicsJointPin::construct", finite(anchr1) && finite(anchr2), "the anchors must be finite")) {
        return nullptr;
    }
    return make<PhysicsJointPin>(a, b, [&](PhysicsJointPin* joint) {
        // Two body-local anchors, one per body, that the library pins onto each other.
        joint->_useSpecificAnchr = true;
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
    });
}

bool PhysicsJointPin::createConstraints()
{
    // Picks the library constructor that matches the overload that filled the fields:
    // cpPivotJointNew2 for two local anchors, cpPivotJointNew for one world pivot.
    if (_useSpecificAnchr) {
        return keep(cpPivotJointNew2(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr1), toCp(_anchr2)));
    }
    return keep(cpPivotJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr1)));
}

// ---- Limit

PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2,
                                                float min, float max)
{
    // The anchors are checked before the limits, and the first failing check returns nullptr.
    if (!accept("PhysicsJointLimit::construct", finite(anchr1) && finite(anchr2), "the anchors must be finite") ||
        !accept("PhysicsJointLimit::construct", lowerLimit(min) && upperLimit(max), kLimits)) {
        return nullptr;
    }
    return make<PhysicsJointLimit>(a, b, [&](PhysicsJointLimit* joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
        joint->_min = min;
        joint->_max = max;
    });
}

PhysicsJointLimit* PhysicsJointLimit::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1, const Vec2& anchr2)
{
    // Both bodies are required here because worldDistance below reads each of them.
    if (!bothBodies(a, b) ||
        !accept("PhysicsJointLimit::construct", finite(anchr1) && finite(anchr2), "the anchors must be finite")) {
        return nullptr;
    }
    // The joint allows any distance from 0 up to the current one. Example: anchors at world (0,0)
    // and (3,4) give min 0 and max 5.
    return construct(a, b, anchr1, anchr2, 0.0f, worldDistance(a, anchr1, b, anchr2));
}

bool PhysicsJointLimit::createConstraints()
{
    // The slide joint keeps the distance between the anchors within _min and _max.
    return keep(cpSlideJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr1), toCp(_anchr2), _min, _max));
}

Vec2 PhysicsJointLimit::getAnchr1() const
{
    // Each getter passes a ParameterCache field and a reader of the library constraint to
    // getParameter; the reader narrows the library value with toVec2 or toFloat.
    return getParameter(&ParameterCache::anchr1, [](cpConstraint* c) { return toVec2(cpSlideJointGetAnchorA(c)); });
}

void PhysicsJointLimit::setAnchr1(const Vec2& anchr)
{
    // A refused anchor returns here, leaving both the cache and the constraint as they were.
    if (!accept("PhysicsJointLimit::setAnchr1", finite(anchr), "the anchor must be finite")) {
        return;
    }
    // Each setter passes the ParameterCache field, the new value and a writer lambda for the
    // library constraint to setParameter.
    setParameter(&ParameterCache::anchr1, anchr, [](cpConstraint* c, Vec2 v) { cpSlideJointSetAnchorA(c, toCp(v)); });
}

Vec2 PhysicsJointLimit::getAnchr2() const
{
    return getParameter(&ParameterCache::anchr2, [](cpConstraint* c) { return toVec2(cpSlideJointGetAnchorB(c)); });
}

void PhysicsJointLimit::setAnchr2(const Vec2& anchr)
{
    if (!accept("PhysicsJointLimit::setAnchr2", finite(anchr), "the anchor must be finite")) {
        return;
    }
    setParameter(&ParameterCache::anchr2, anchr, [](cpConstraint* c, Vec2 v) { cpSlideJointSetAnchorB(c, toCp(v)); });
}

float PhysicsJointLimit::getMin() const
{
    return getParameter(&ParameterCache::min, [](cpConstraint* c) { return toFloat(cpSlideJointGetMin(c)); });
}

void PhysicsJointLimit::setMin(float min)
{
    // A new minimum is checked only with lowerLimit, so minus infinity is accepted as an open
    // lower end.
    if (!accept("PhysicsJointLimit::setMin", lowerLimit(min), kLimits)) {
        return;
    }
    setParameter(&ParameterCache::min, min, [](cpConstraint* c, float v) { cpSlideJointSetMin(c, v); });
}

float PhysicsJointLimit::getMax() const
{
    return getParameter(&ParameterCache::max, [](cpConstraint* c) { return toFloat(cpSlideJointGetMax(c)); });
}

void PhysicsJointLimit::setMax(float max)
{
    // A new maximum accepts infinity as an open upper end and refuses minus infinity and NaN.
    if (!accept("PhysicsJointLimit::setMax", upperLimit(max), kLimits)) {
        return;
    }
    setParameter(&ParameterCache::max, max, [](cpConstraint* c, float v) { cpSlideJointSetMax(c, v); });
}

// ---- Distance

PhysicsJointDistance* PhysicsJointDistance::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1,
                                                      const Vec2& anchr2)
{
    // Only the anchors are taken; the distance to hold is not an argument.
    if (!accept("PhysicsJointDistance::construct", finite(anchr1) && finite(anchr2), "the anchors must be finite")) {
        return nullptr;
    }
    return make<PhysicsJointDistance>(a, b, [&](PhysicsJointDistance* joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
    });
}

bool PhysicsJointDistance::createConstraints()
{
    // cpPinJointNew measures the distance from the anchors' world positions at this moment, so the
    // joint holds whatever separation the bodies have when the constraints are created.
    return keep(cpPinJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr1), toCp(_anchr2)));
}

float PhysicsJointDistance::getDistance() const
{
    return getParameter(&ParameterCache::distance, [](cpConstraint* c) { return toFloat(cpPinJointGetDist(c)); });
}

void PhysicsJointDistance::setDistance(float distance)
{
    // NaN and infinite distances are refused before setParameter.
    if (!accept("PhysicsJointDistance::setDistance", finite(distance), "the distance must be finite")) {
        return;
    }
    setParameter(&ParameterCache::distance, distance, [](cpConstraint* c, float v) { cpPinJointSetDist(c, v); });
}

// ---- Spring

PhysicsJointSpring* PhysicsJointSpring::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& anchr1,
                                                  const Vec2& anchr2, float stiffness, float damping)
{
    // NaN damping fails the >= test, so only 0, positive values and infinity pass.
    if (!accept("PhysicsJointSpring::construct", finite(anchr1) && finite(anchr2) && finite(stiffness),
                "the anchors and the stiffness must be finite") ||
        !accept("PhysicsJointSpring::construct", damping >= 0.0f, kDamping)) {
        return nullptr;
    }
    return make<PhysicsJointSpring>(a, b, [&](PhysicsJointSpring* joint) {
        joint->_anchr1 = anchr1;
        joint->_anchr2 = anchr2;
        joint->_stiffness = stiffness;
        joint->_damping = damping;
    });
}

bool PhysicsJointSpring::createConstraints()
{
    // The rest length is the current world distance between the anchors, and worldDistance reads
    // both bodies. Example: anchors at world (1,1) and (4,5) give 5.
    const float restLength = worldDistance(_bodyA, _anchr1, _bodyB, _anchr2);
    // Stiffness and damping reach the library exactly as stored by construct.
    return keep(cpDampedSpringNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_anchr1), toCp(_anchr2), restLength,
                                  _stiffness, _damping));
}

Vec2 PhysicsJointSpring::getAnchr1() const
{
    return getParameter(&ParameterCache::anchr1, [](cpConstraint* c) { return toVec2(cpDampedSpringGetAnchorA(c)); });
}

void PhysicsJointSpring::setAnchr1(const Vec2& anchr)
{
    if (!accept("PhysicsJointSpring::setAnchr1", finite(anchr), "the anchor must be finite")) {
        return;
    }
    setParameter(&ParameterCache::anchr1, anchr, [](cpConstraint* c, Vec2 v) { cpDampedSpringSetAnchorA(c, toCp(v)); });
}

Vec2 PhysicsJointSpring::getAnchr2() const
{
    return getParameter(&ParameterCache::anchr2, [](cpConstraint* c) { return toVec2(cpDampedSpringGetAnchorB(c)); });
}

void PhysicsJointSpring::setAnchr2(const Vec2& anchr)
{
    if (!accept("PhysicsJointSpring::setAnchr2", finite(anchr), "the anchor must be finite")) {
        return;
    }
    setParameter(&ParameterCache::anchr2, anchr, [](cpConstraint* c, Vec2 v) { cpDampedSpringSetAnchorB(c, toCp(v)); });
}

float PhysicsJointSpring::getRestLength() const
{
    return getParameter(&ParameterCache::restLength,
                        [](cpConstraint* c) { return toFloat(cpDampedSpringGetRestLength(c)); });
}

void PhysicsJointSpring::setRestLength(float restLength)
{
    if (!accept("PhysicsJointSpring::setRestLength", finite(restLength), "the rest length must be finite")) {
        return;
    }
    setParameter(&ParameterCache::restLength, restLength,
                 [](cpConstraint* c, float v) { cpDampedSpringSetRestLength(c, v); });
}

float PhysicsJointSpring::getStiffness() const
{
    return getParameter(&ParameterCache::stiffness,
                        [](cpConstraint* c) { return toFloat(cpDampedSpringGetStiffness(c)); });
}

void PhysicsJointSpring::setStiffness(float stiffness)
{
    if (!accept("PhysicsJointSpring::setStiffness", finite(stiffness), "the stiffness must be finite")) {
        return;
    }
    setParameter(&ParameterCache::stiffness, stiffness,
                 [](cpConstraint* c, float v) { cpDampedSpringSetStiffness(c, v); });
}

float PhysicsJointSpring::getDamping() const
{
    return getParameter(&ParameterCache::damping, [](cpConstraint* c) { return toFloat(cpDampedSpringGetDamping(c)); });
}

void PhysicsJointSpring::setDamping(float damping)
{
    // Same rule as in construct: damping must be 0 or more, and NaN is refused.
    if (!accept("PhysicsJointSpring::setDamping", damping >= 0.0f, kDamping)) {
        return;
    }
    setParameter(&ParameterCache::damping, damping, [](cpConstraint* c, float v) { cpDampedSpringSetDamping(c, v); });
}

// ---- Groove

PhysicsJointGroove* PhysicsJointGroove::construct(PhysicsBody* a, PhysicsBody* b, const Vec2& grooveA,
                                                  const Vec2& grooveB, const Vec2& anchr2)
{
    // The library takes the groove's direction from its two ends; ends at one point give it none, and the step then
    // divides by zero.
    if (!accept("PhysicsJointGroove::construct", finite(grooveA) && finite(grooveB) && finite(anchr2),
                "the groove ends and the anchor must be finite") ||
        !accept("PhysicsJointGroove::construct", apart(grooveA, grooveB), "the groove ends must differ")) {
        return nullptr;
    }
    // The Latest copies start equal to the constructed ends, so each setter can test a new end
    // against the other one.
    return make<PhysicsJointGroove>(a, b, [&](PhysicsJointGroove* joint) {
        joint->_grooveA = grooveA;
        joint->_grooveB = grooveB;
        joint->_anchr2 = anchr2;
        joint->_grooveALatest = grooveA;
        joint->_grooveBLatest = grooveB;
    });
}

bool PhysicsJointGroove::createConstraints()
{
    // Both groove ends belong to body A and the anchor to body B, passed in as given.
    return keep(cpGrooveJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), toCp(_grooveA), toCp(_grooveB), toCp(_anchr2)));
}

Vec2 PhysicsJointGroove::getGrooveA() const
{
    return getParameter(&ParameterCache::grooveA, [](cpConstraint* c) { return toVec2(cpGrooveJointGetGrooveA(c)); });
}

void PhysicsJointGroove::setGrooveA(const Vec2& grooveA)
{
    // The new end is compared with the other end's last accepted value, not with the library's.
    // Example: with ends (0,0) and (10,0), setGrooveA((10,0)) is refused and setGrooveA((10,1))
    // passes.
    if (!accept("PhysicsJointGroove::setGrooveA", finite(grooveA), "the groove end must be finite") ||
        !accept("PhysicsJointGroove::setGrooveA", apart(grooveA, _grooveBLatest), "the groove ends must differ")) {
        return;
    }
    // Recorded before setParameter, so the next setGrooveB is checked against this end.
    _grooveALatest = grooveA;
    setParameter(&ParameterCache::grooveA, grooveA,
                 [](cpConstraint* c, Vec2 v) { cpGrooveJointSetGrooveA(c, toCp(v)); });
}

Vec2 PhysicsJointGroove::getGrooveB() const
{
    return getParameter(&ParameterCache::grooveB, [](cpConstraint* c) { return toVec2(cpGrooveJointGetGrooveB(c)); });
}

void PhysicsJointGroove::setGrooveB(const Vec2& grooveB)
{
    // Mirror of setGrooveA, checked against _grooveALatest.
    if (!accept("PhysicsJointGroove::setGrooveB", finite(grooveB), "the groove end must be finite") ||
        !accept("PhysicsJointGroove::setGrooveB", apart(grooveB, _grooveALatest), "the groove ends must differ")) {
        return;
    }
    _grooveBLatest = grooveB;
    setParameter(&ParameterCache::grooveB, grooveB,
                 [](cpConstraint* c, Vec2 v) { cpGrooveJointSetGrooveB(c, toCp(v)); });
}

Vec2 PhysicsJointGroove::getAnchr2() const
{
    return getParameter(&ParameterCache::anchr2, [](cpConstraint* c) { return toVec2(cpGrooveJointGetAnchorB(c)); });
}

void PhysicsJointGroove::setAnchr2(const Vec2& anchr2)
{
    if (!accept("PhysicsJointGroove::setAnchr2", finite(anchr2), "the anchor must be finite")) {
        return;
    }
    setParameter(&ParameterCache::anchr2, anchr2, [](cpConstraint* c, Vec2 v) { cpGrooveJointSetAnchorB(c, toCp(v)); });
}

// ---- RotarySpring

PhysicsJointRotarySpring* PhysicsJointRotarySpring::construct(PhysicsBody* a, PhysicsBody* b, float stiffness,
                                                              float damping)
{
    // Stiffness only needs to be finite; damping follows the same rule as the linear spring.
    if (!accept("PhysicsJointRotarySpring::construct", finite(stiffness), "the stiffness must be finite") ||
        !accept("PhysicsJointRotarySpring::construct", damping >= 0.0f, kDamping)) {
        return nullptr;
    }
    return make<PhysicsJointRotarySpring>(a, b, [&](PhysicsJointRotarySpring* joint) {
        joint->_stiffness = stiffness;
        joint->_damping = damping;
    });
}

bool PhysicsJointRotarySpring::createConstraints()
{
    // The rest angle is the bodies' relative angle now, in the library's radians and sense.
    const cpFloat restAngle = cpBodyGetAngle(cpBodyOf(_bodyB)) - cpBodyGetAngle(cpBodyOf(_bodyA));
    // Example: body A at 0.5 rad and body B at 1.5 rad give a rest angle of 1.0, which becomes the
    // relative angle the spring returns to.
    return keep(cpDampedRotarySpringNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), restAngle, _stiffness, _damping));
}

float PhysicsJointRotarySpring::getRestAngle() const
{
    return getParameter(&ParameterCache::restAngle,
                        [](cpConstraint* c) { return toFloat(cpDampedRotarySpringGetRestAngle(c)); });
}

void PhysicsJointRotarySpring::setRestAngle(float restAngle)
{
    if (!accept("PhysicsJointRotarySpring::setRestAngle", finite(restAngle), "the rest angle must be finite")) {
        return;
    }
    setParameter(&ParameterCache::restAngle, restAngle,
                 [](cpConstraint* c, float v) { cpDampedRotarySpringSetRestAngle(c, v); });
}

float PhysicsJointRotarySpring::getStiffness() const
{
    return getParameter(&ParameterCache::stiffness,
                        [](cpConstraint* c) { return toFloat(cpDampedRotarySpringGetStiffness(c)); });
}

void PhysicsJointRotarySpring::setStiffness(float stiffness)
{
    if (!accept("PhysicsJointRotarySpring::setStiffness", finite(stiffness), "the stiffness must be finite")) {
        return;
    }
    setParameter(&ParameterCache::stiffness, stiffness,
                 [](cpConstraint* c, float v) { cpDampedRotarySpringSetStiffness(c, v); });
}

float PhysicsJointRotarySpring::getDamping() const
{
    return getParameter(&ParameterCache::damping,
                        [](cpConstraint* c) { return toFloat(cpDampedRotarySpringGetDamping(c)); });
}

void PhysicsJointRotarySpring::setDamping(float damping)
{
    if (!accept("PhysicsJointRotarySpring::setDamping", damping >= 0.0f, kDamping)) {
        return;
    }
    setParameter(&ParameterCache::damping, damping,
                 [](cpConstraint* c, float v) { cpDampedRotarySpringSetDamping(c, v); });
}

// ---- RotaryLimit

PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b, float min, float max)
{
    if (!accept("PhysicsJointRotaryLimit::construct", lowerLimit(min) && upperLimit(max), kLimits)) {
        return nullptr;
    }
    return make<PhysicsJointRotaryLimit>(a, b, [&](PhysicsJointRotaryLimit* joint) {
        joint->_min = min;
        joint->_max = max;
    });
}

PhysicsJointRotaryLimit* PhysicsJointRotaryLimit::construct(PhysicsBody* a, PhysicsBody* b)
{
    // With min and max both 0, the relative angle is held at 0, so the two bodies keep equal
    // angles.
    return construct(a, b, 0.0f, 0.0f);
}

bool PhysicsJointRotaryLimit::createConstraints()
{
    // The rotary limit keeps body B's angle minus body A's, in radians, between _min and _max.
    return keep(cpRotaryLimitJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), _min, _max));
}

float PhysicsJointRotaryLimit::getMin() const
{
    return getParameter(&ParameterCache::min, [](cpConstraint* c) { return toFloat(cpRotaryLimitJointGetMin(c)); });
}

void PhysicsJointRotaryLimit::setMin(float min)
{
    if (!accept("PhysicsJointRotaryLimit::setMin", lowerLimit(min), kLimits)) {
        return;
    }
    setParameter(&ParameterCache::min, min, [](cpConstraint* c, float v) { cpRotaryLimitJointSetMin(c, v); });
}

float PhysicsJointRotaryLimit::getMax() const
{
    return getParameter(&ParameterCache::max, [](cpConstraint* c) { return toFloat(cpRotaryLimitJointGetMax(c)); });
}

void PhysicsJointRotaryLimit::setMax(float max)
{
    if (!accept("PhysicsJointRotaryLimit::setMax", upperLimit(max), kLimits)) {
        return;
    }
    setParameter(&ParameterCache::max, max, [](cpConstraint* c, float v) { cpRotaryLimitJointSetMax(c, v); });
}

// ---- Ratchet

PhysicsJointRatchet* PhysicsJointRatchet::construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratchet)
{
    if (!accept("PhysicsJointRatchet::construct", finite(phase) && finite(ratchet),
                "the phase and the ratchet must be finite")) {
        return nullptr;
    }
    return make<PhysicsJointRatchet>(a, b, [&](PhysicsJointRatchet* joint) {
        joint->_phase = phase;
        joint->_ratchet = ratchet;
    });
}

bool PhysicsJointRatchet::createConstraints()
{
    // cpRatchetJointNew takes its starting angle from the bodies' current angles; only the phase
    // and the ratchet step come from the fields.
    return keep(cpRatchetJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), _phase, _ratchet));
}

float PhysicsJointRatchet::getAngle() const
{
    return getParameter(&ParameterCache::angle, [](cpConstraint* c) { return toFloat(cpRatchetJointGetAngle(c)); });
}

void PhysicsJointRatchet::setAngle(float angle)
{
    // Replaces the ratchet's current angle; only NaN and infinite values are refused.
    if (!accept("PhysicsJointRatchet::setAngle", finite(angle), "the angle must be finite")) {
        return;
    }
    setParameter(&ParameterCache::angle, angle, [](cpConstraint* c, float v) { cpRatchetJointSetAngle(c, v); });
}

float PhysicsJointRatchet::getPhase() const
{
    return getParameter(&ParameterCache::phase, [](cpConstraint* c) { return toFloat(cpRatchetJointGetPhase(c)); });
}

void PhysicsJointRatchet::setPhase(float phase)
{
    if (!accept("PhysicsJointRatchet::setPhase", finite(phase), "the phase must be finite")) {
        return;
    }
    setParameter(&ParameterCache::phase, phase, [](cpConstraint* c, float v) { cpRatchetJointSetPhase(c, v); });
}

float PhysicsJointRatchet::getRatchet() const
{
    return getParameter(&ParameterCache::ratchet, [](cpConstraint* c) { return toFloat(cpRatchetJointGetRatchet(c)); });
}

void PhysicsJointRatchet::setRatchet(float ratchet)
{
    if (!accept("PhysicsJointRatchet::setRatchet", finite(ratchet), "the ratchet must be finite")) {
        return;
    }
    setParameter(&ParameterCache::ratchet, ratchet, [](cpConstraint* c, float v) { cpRatchetJointSetRatchet(c, v); });
}

// ---- Gear

PhysicsJointGear* PhysicsJointGear::construct(PhysicsBody* a, PhysicsBody* b, float phase, float ratio)
{
    // A zero ratio is refused because the library keeps its reciprocal; the finite checks refuse
    // NaN and infinity.
    if (!accept("PhysicsJointGear::construct", finite(phase) && finite(ratio) && ratio != 0.0f,
                "the phase must be finite and the ratio finite and not 0")) {
        return nullptr;
    }
    return make<PhysicsJointGear>(a, b, [&](PhysicsJointGear* joint) {
        joint->_phase = phase;
        joint->_ratio = ratio;
    });
}

bool PhysicsJointGear::createConstraints()
{
    return keep(cpGearJointNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), _phase, _ratio));
}

float PhysicsJointGear::getPhase() const
{
    return getParameter(&ParameterCache::phase, [](cpConstraint* c) { return toFloat(cpGearJointGetPhase(c)); });
}

void PhysicsJointGear::setPhase(float phase)
{
    if (!accept("PhysicsJointGear::setPhase", finite(phase), "the phase must be finite")) {
        return;
    }
    setParameter(&ParameterCache::phase, phase, [](cpConstraint* c, float v) { cpGearJointSetPhase(c, v); });
}

float PhysicsJointGear::getRatio() const
{
    return getParameter(&ParameterCache::ratio, [](cpConstraint* c) { return toFloat(cpGearJointGetRatio(c)); });
}

void PhysicsJointGear::setRatio(float ratio)
{
    // Same check as construct, so the ratio stays finite and non-zero after any change.
    if (!accept("PhysicsJointGear::setRatio", finite(ratio) && ratio != 0.0f, "the ratio must be finite and not 0")) {
        return;
    }
    setParameter(&ParameterCache::ratio, ratio, [](cpConstraint* c, float v) { cpGearJointSetRatio(c, v); });
}

// ---- Motor

PhysicsJointMotor* PhysicsJointMotor::construct(PhysicsBody* a, PhysicsBody* b, float rate)
{
    if (!accept("PhysicsJointMotor::construct", finite(rate), "the rate must be finite")) {
        return nullptr;
    }
    return make<PhysicsJointMotor>(a, b, [&](PhysicsJointMotor* joint) { joint->_rate = rate; });
}

bool PhysicsJointMotor::createConstraints()
{
    // The motor drives the relative angular velocity of the two bodies toward _rate.
    return keep(cpSimpleMotorNew(cpBodyOf(_bodyA), cpBodyOf(_bodyB), _rate));
}

float PhysicsJointMotor::getRate() const
{
    return getParameter(&ParameterCache::rate, [](cpConstraint* c) { return toFloat(cpSimpleMotorGetRate(c)); });
}

void PhysicsJointMotor::setRate(float rate)
{
    if (!accept("PhysicsJointMotor::setRate", finite(rate), "the rate must be finite")) {
        return;
    }
    setParameter(&ParameterCache::rate, rate, [](cpConstraint* c, float v) { cpSimpleMotorSetRate(c, v); });
}

} // namespace engine
