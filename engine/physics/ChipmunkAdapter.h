// The one crossing between the engine's float vectors and chipmunk's: the library is built in double precision, so
// every value is converted here and never handed over by layout. Included by the physics sources only.
#pragma once

#include "engine/util/Vec2.h"

#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_structs.h>
#include <chipmunk/chipmunk_unsafe.h>
// The hasty space's header, unlike the others, does not declare its functions as C.
extern "C" {
#include <chipmunk/cpHastySpace.h>
}

#include <vector>

namespace engine::chipmunk {

inline cpVect toCp(const Vec2& v)
{
    return cpv(static_cast<cpFloat>(v.x), static_cast<cpFloat>(v.y));
}

inline cpVect toCp(float x, float y)
{
    return cpv(static_cast<cpFloat>(x), static_cast<cpFloat>(y));
}

inline Vec2 toVec2(const cpVect& v)
{
    return Vec2(static_cast<float>(v.x), static_cast<float>(v.y));
}

std::vector<cpVect> toCp(const Vec2* points, int count);

// Wakes the body, then writes the mass and its inverse straight into it: unlike cpBodySetMass this works on a
// kinematic body and takes PHYSICS_INFINITY, whose inverse stays a tiny positive number.
void writeMass(cpBody* body, float mass);

// Writes the velocities without waking the body.
void writeVelocity(cpBody* body, cpVect velocity);
void writeAngularVelocity(cpBody* body, cpFloat angularVelocity);

// Stops a body whose motion has left the range the engine holds: a speed that is not finite (the library ends the
// process on one at the body's next change), or a place or angle that moving on for dt would take beyond the float
// range the engine reads them back in. Its speeds become 0, with a log line.
void stopRunaway(cpBody* body, cpFloat dt);

// Whether the solver can hold the constraint this step. A constraint between two bodies that are neither dynamic
// cannot move either; a pivot or groove whose levers outweigh the bodies' inverse masses by more than double
// precision resolves (an anchor far out on a light body) has a mass matrix that rounds to a singular one; a joint
// about the bodies' centres between bodies of infinite moment divides by 0. The library ends the process on each.
bool solvable(const cpConstraint* constraint);

// The centroid of the polygon through the points; for points enclosing no area (fewer than three, or all on one
// line), where the library's formula divides by zero, their mean; the origin for none.
cpVect centroidOf(const cpVect* points, int count);

// The group of a collision filter: a negative engine group keeps its sign in the library's unsigned group.
inline cpGroup toGroup(int group)
{
    return static_cast<cpGroup>(static_cast<intptr_t>(group));
}

} // namespace engine::chipmunk
