/*
 * Wraps one or more Chipmunk shapes as a single physics shape and mirrors its settings onto each
 * of them. The shapes go to the owning body's library body, or to a static library body shared by
 * all PhysicsShape objects while there is no owner. Mass and moment changes are applied to the
 * owning body as a swap of old for new, so the body's totals stay in step. Scaling recomputes
 * area, mass and moment through the calculate methods.
 */
#include "engine/physics/PhysicsShape.h"

#include "engine/base/Log.h"
#include "engine/physics/ChipmunkAdapter.h"
#include "engine/physics/PhysicsBody.h"

#include <cmath>

namespace engine {

using chipmunk::toCp;
using chipmunk::toVec2;

// Created by the first PhysicsShape constructor and shared by every instance afterwards.
cpBody* PhysicsShape::s_sharedBody = nullptr;

PhysicsShape::PhysicsShape()
{
    if (s_sharedBody == nullptr) {
        s_sharedBody = cpBodyNewStatic();
    }
}

PhysicsShape::~PhysicsShape()
{
    // The shape list owns its library shapes, so each one is freed here.
    for (cpShape* shape : _cpShapes) {
        cpShapeFree(shape);
    }
}

void PhysicsShape::setBody(PhysicsBody* body)
{
    // Setting the same body again does nothing; setting null always runs and detaches from any
    // current body.
    if (body != nullptr && body == _body) {
        return;
    }
    if (_body != nullptr) {
        // The old body drops this shape before _body changes, so it can still find its own entry.
        _body->removeShape(this, true);
    }
    _body = body;
    placeCPShapes();
}

void PhysicsShape::placeCPShapes()
{
    cpBody* target = _body != nullptr ? _body->getCPBody() : s_sharedBody;
    for (cpShape* shape : _cpShapes) {
        // The library stops the process on a body change of a shape in a space.
        if (cpShapeGetSpace(shape) == nullptr && cpShapeGetBody(shape) != target) {
            cpShapeSetBody(shape, target);
        }
    }
}

void PhysicsShape::addShape(cpShape* shape)
{
    if (shape == nullptr) {
        return;
    }
    // The user data leads from a library shape back to this PhysicsShape; the filter puts it in
    // _group and lets it meet every category.
    cpShapeSetUserData(shape, this);
    cpShapeSetFilter(shape, cpShapeFilterNew(chipmunk::toGroup(_group), CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
    _cpShapes.push_back(shape);
}

void PhysicsShape::setMass(float mass)
{
    if (mass < 0.0f) {
        return;
    }
    if (_body != nullptr) {
        // Removing the old mass and adding the new one keeps the body's total in step. Example: a
        // total of 5 with this shape at 2, set to 3, gives 5 - 2 + 3 = 6.
        _body->addMass(-_mass);
        _body->addMass(mass);
    }
    _mass = mass;
}

void PhysicsShape::setMoment(float moment)
{
    if (moment < 0.0f) {
        return;
    }
    if (_body != nullptr) {
        _body->addMoment(-_moment);
        _body->addMoment(moment);
    }
    _moment = moment;
}

void PhysicsShape::setDensity(float density)
{
    if (density < 0.0f) {
        return;
    }
    _material.density = density;
    // Infinite density gives infinite mass directly; otherwise mass is area times density, and a
    // shape with no area keeps its current mass. Example: area 4 and density 0.5 give mass 2.
    if (density == PHYSICS_INFINITY) {
        setMass(PHYSICS_INFINITY);
    } else if (_area > 0.0f) {
        setMass(_area * density);
    }
}

void PhysicsShape::setRestitution(float restitution)
{
    // The library ends the process on a negative elasticity.
    if (!(restitution >= 0.0f)) {
        log("PhysicsShape::setRestitution: %g ignored, the restitution cannot be negative",
            static_cast<double>(restitution));
        return;
    }
    _material.restitution = restitution;
    for (cpShape* shape : _cpShapes) {
        cpShapeSetElasticity(shape, restitution);
    }
}

void PhysicsShape::setFriction(float friction)
{
    // The library ends the process on a negative friction.
    if (!(friction >= 0.0f)) {
        log("PhysicsShape::setFriction: %g ignored, the friction cannot be negative", static_cast<double>(friction));
        return;
    }
    _material.friction = friction;
    for (cpShape* shape : _cpShapes) {
        cpShapeSetFriction(shape, friction);
    }
}

void PhysicsShape::setMaterial(const PhysicsMaterial& material)
{
    // Each part is checked on its own, so a refused friction still leaves the density and
    // restitution applied.
    setDensity(material.density);
    setRestitution(material.restitution);
    setFriction(material.friction);
}

void PhysicsShape::setSensor(bool sensor)
{
    if (sensor == _sensor) {
        return;
    }
    for (cpShape* shape : _cpShapes) {
        cpShapeSetSensor(shape, sensor);
    }
    _sensor = sensor;
}

void PhysicsShape::setGroup(int group)
{
    // Only a negative group is written to the filters of existing library shapes; any group is
    // stored for shapes added later through addShape.
    if (group < 0) {
        for (cpShape* shape : _cpShapes) {
            cpShapeSetFilter(shape, cpShapeFilterNew(chipmunk::toGroup(group), CP_ALL_CATEGORIES, CP_ALL_CATEGORIES));
        }
    }
    _group = group;
}

void PhysicsShape::setScale(float scaleX, float scaleY)
{
    // Changes within FLT_EPSILON on both axes are ignored.
    if (!(std::fabs(_scaleX - scaleX) > FLT_EPSILON || std::fabs(_scaleY - scaleY) > FLT_EPSILON)) {
        return;
    }
    // A circle accepts only uniform scaling; uneven scales are dropped without a change.
    if (scaleX != scaleY && _type == Type::CIRCLE) {
        return;
    }
    _newScaleX = scaleX;
    _newScaleY = scaleY;
    updateScale();
    // The product is taken even for an infinite density: a shape without area ends with mass 0.
    _area = calculateArea();
    _mass = _material.density * _area;
    _moment = calculateDefaultMoment();
    // A polygon scaled to nothing has no defined moment; without mass it has none.
    if (std::isnan(_moment)) {
        _moment = 0.0f;
    }
}

void PhysicsShape::updateScale()
{
    _scaleX = _newScaleX;
    _scaleY = _newScaleY;
}

bool PhysicsShape::containsPoint(const Vec2& point) const
{
    for (cpShape* shape : _cpShapes) {
        // The library keeps a shape's world geometry from its last step; a shape moved or made since has none yet.
        cpShapeCacheBB(shape);
        // The query returns a signed distance that is negative inside, so a point exactly on the
        // edge does not count.
        if (cpShapePointQuery(shape, toCp(point), nullptr) < 0.0) {
            return true;
        }
    }
    return false;
}

void PhysicsShape::recenterPoints(Vec2* points, int count, const Vec2& center)
{
    if (points == nullptr || count <= 0) {
        return;
    }
    std::vector<cpVect> work = toCp(points, count);
    const cpVect centroid = chipmunk::centroidOf(work.data(), count);
    // Example: if centroidOf gives (1,1) for the square (0,0), (2,0), (2,2), (0,2), the points
    // become (-1,-1), (1,-1), (1,1), (-1,1) before any shift by center.
    for (int i = 0; i < count; ++i) {
        points[i] = toVec2(cpvsub(work[static_cast<size_t>(i)], centroid));
    }
    if (center.x != Vec2::ZERO.x || center.y != Vec2::ZERO.y) {
        for (int i = 0; i < count; ++i) {
            points[i].x += center.x;
            points[i].y += center.y;
        }
    }
}

Vec2 PhysicsShape::getPolygonCenter(const Vec2* points, int count)
{
    const std::vector<cpVect> copy = toCp(points, count);
    // The count passed on is the size of the copy returned by toCp.
    return toVec2(chipmunk::centroidOf(copy.data(), static_cast<int>(copy.size())));
}

} // namespace engine
