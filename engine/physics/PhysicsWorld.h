// The 2D physics world of a scene: what the scene and the bodies ask of it.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class PhysicsBody;
class PhysicsShape;
class Renderer;
class Scene;

// The 2D physics world of a scene, owned by the scene.
class PhysicsWorld
{
public:
    // The scene's world with auto-step on, or null (with a log line) where this build has no 2D physics.
    static PhysicsWorld* construct(Scene* scene);

    virtual ~PhysicsWorld() = default;
    virtual bool isAutoStep() const = 0;
    virtual void update(float delta, bool userCall) = 0;

    // Bodies join and leave at once; a body of another world leaves that one first.
    virtual void addBody(PhysicsBody* body) = 0;
    virtual void removeBody(PhysicsBody* body) = 0;
    // The same, postponed to the next update while the space is locked.
    virtual void addBodyOrDelay(PhysicsBody* body) = 0;
    virtual void removeBodyOrDelay(PhysicsBody* body) = 0;
    // The chipmunk shapes of a shape of a member body enter or leave the space.
    virtual void addShape(PhysicsShape* shape) = 0;
    virtual void removeShape(PhysicsShape* shape) = 0;

protected:
    // The world a body belongs to is written only by the world.
    static void setBodyWorld(PhysicsBody* body, PhysicsWorld* world);
};

} // namespace engine
