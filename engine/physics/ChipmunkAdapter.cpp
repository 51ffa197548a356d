#include "engine/physics/ChipmunkAdapter.h"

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

bool stopRunaway(cpBody* body, cpFloat dt)
{
    const auto inRange = [](cpFloat value) { return std::fabs(value) <= static_cast<cpFloat>(FLT_MAX); };
    const cpVect v = cpvadd(body->v, body->v_bias);
    const cpFloat w = body->w + body->w_bias;
    const cpVect p = cpvadd(body->p, cpvmult(v, dt));
    const cpFloat degrees = (body->a + w * dt) * (180.0 / 3.141592653589793);
    if (inRange(p.x) && inRange(p.y) && inRange(degrees) && std::isfinite(v.x) && std::isfinite(v.y) &&
        std::isfinite(w)) {
        return false;
    }
    body->v = cpvzero;
    body->v_bias = cpvzero;
    body->w = 0.0;
    body->w_bias = 0.0;
    return true;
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
