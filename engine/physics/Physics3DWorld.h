// The 3D physics world of a scene: what the scene asks of it.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Vec3.h"

namespace engine {

class Renderer;

// A 3D physics world, reference counted.
class Physics3DWorld : public Ref
{
public:
    struct Descriptor
    {
        bool isDebugDrawEnabled = false;
        Vec3 gravity{0.0f, -9.8f, 0.0f};
    };

    // Autoreleased, or null (with a log line) when it cannot be made or this build has no 3D physics.
    static Physics3DWorld* create(const Descriptor& descriptor);

    virtual void stepSimulate(float delta) = 0;
    virtual bool isDebugDrawEnabled() const = 0;
    virtual void debugDraw(Renderer* renderer) = 0;
};

} // namespace engine
