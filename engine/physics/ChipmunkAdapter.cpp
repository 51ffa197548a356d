#include "engine/physics/ChipmunkAdapter.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace engine::chipmunk {

std::vector<cpVect> toCp(const Vec2* points, int count)
{
    std::vector<cpVect> result;
    if (points == nullptr || count <= 0) {
        return result;
    }
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        result.push_back(toCp(points[i]));
    }
    return result;
}

void writeMass(cpBody* body, float mass)
{
    cpBodyActivate(body);
    body->m = static_cast<cpFloat>(mass);
    body->m_inv = 1.0 / static_cast<cpFloat>(mass);
}

void writeVelocity(cpBody* body, cpVect velocity)
{
    body->v = velocity;
}

void writeAngularVelocity(cpBody* body, cpFloat angularVelocity)
{
    body->w = angularVelocity;
}

void stopRunaway(cpBody* body, cpFloat dt)
{
    const auto inRange = [](cpFloat value) { return std::fabs(value) <= static_cast<cpFloat>(FLT_MAX); };
    const cpVect v = cpvadd(body->v, body->v_bias);
    const cpFloat w = body->w + body->w_bias;
    const cpVect p = cpvadd(body->p, cpvmult(v, dt));
    const cpFloat degrees = (body->a + w * dt) * (180.0 / 3.141592653589793);
    if (inRange(p.x) && inRange(p.y) && inRange(degrees) && std::isfinite(v.x) && std::isfinite(v.y) &&
        std::isfinite(w)) {
        return;
    }
    body->v = cpvzero;
    body->v_bias = cpvzero;
    body->w = 0.0;
    body->w_bias = 0.0;
    log("PhysicsBody: a step would take a body beyond the finite range; the body stops where it is");
}

namespace {

// The share of a pivot's mass matrix that rounding may spoil stays below about 1e-3 up to this ratio of levers to
// masses; double precision loses the masses entirely near 4.5e15.
constexpr cpFloat kMaxLeverRatio = 1e13;

// The square of the lever from the body's centre of gravity to a point on it.
cpFloat leverSquared(const cpBody* body, cpVect anchor)
{
    return cpvlengthsq(cpvsub(anchor, cpBodyGetCenterOfGravity(body)));
}

} // namespace

bool solvable(const cpConstraint* constraint)
{
    cpBody* a = cpConstraintGetBodyA(constraint);
    cpBody* b = cpConstraintGetBodyB(constraint);
    if (cpBodyGetType(a) != CP_BODY_TYPE_DYNAMIC && cpBodyGetType(b) != CP_BODY_TYPE_DYNAMIC) {
        return false;
    }
    cpFloat leverA = 0.0;
    cpFloat leverB = 0.0;
    if (cpConstraintIsPivotJoint(constraint)) {
        leverA = leverSquared(a, cpPivotJointGetAnchorA(constraint));
        leverB = leverSquared(b, cpPivotJointGetAnchorB(constraint));
    } else if (cpConstraintIsGrooveJoint(constraint)) {
        // Body A's anchor slides along the groove: the farther end is its longest lever.
        leverA = std::max(leverSquared(a, cpGrooveJointGetGrooveA(constraint)),
                          leverSquared(a, cpGrooveJointGetGrooveB(constraint)));
        leverB = leverSquared(b, cpGrooveJointGetAnchorB(constraint));
    } else if (cpConstraintIsPinJoint(constraint) || cpConstraintIsSlideJoint(constraint) ||
               cpConstraintIsDampedSpring(constraint)) {
        // Along a line: the library divides by the inverse masses plus what the levers add, and a dynamic body's
        // inverse mass is never 0 (an infinite mass makes a body kinematic).
        return true;
    } else {
        // About the bodies' centres: the library divides by the inverse moments.
        return a->i_inv + b->i_inv > 0.0;
    }
    const cpFloat masses = a->m_inv + b->m_inv;
    const cpFloat levers = a->i_inv * leverA + b->i_inv * leverB;
    return std::isfinite(levers) && masses > 0.0 && levers <= kMaxLeverRatio * masses;
}

cpVect centroidOf(const cpVect* points, int count)
{
    if (points == nullptr || count <= 0) {
        return cpvzero;
    }
    const cpVect centroid = cpCentroidForPoly(count, points);
    if (std::isfinite(centroid.x) && std::isfinite(centroid.y)) {
        return centroid;
    }
    cpVect sum = cpvzero;
    for (int i = 0; i < count; ++i) {
        sum = cpvadd(sum, points[i]);
    }
    return cpvmult(sum, 1.0 / count);
}

} // namespace engine::chipmunk
