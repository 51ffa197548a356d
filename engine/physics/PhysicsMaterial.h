// The material of a 2D physics shape and the constants shared by the 2D physics classes.
#pragma once

#include <cfloat>

namespace engine {

// An infinite mass, moment or density: a finite float compared for equality, never the floating-point infinity.
constexpr float PHYSICS_INFINITY = FLT_MAX;

struct PhysicsMaterial
{
    float density = 0.0f;
    float restitution = 0.0f;
    float friction = 0.0f;

    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float aDensity, float aRestitution, float aFriction)
        : density(aDensity), restitution(aRestitution), friction(aFriction)
    {
    }
};

constexpr PhysicsMaterial PHYSICSBODY_MATERIAL_DEFAULT{0.1f, 0.5f, 0.5f};
constexpr PhysicsMaterial PHYSICSSHAPE_MATERIAL_DEFAULT{0.0f, 0.0f, 0.0f};

} // namespace engine
