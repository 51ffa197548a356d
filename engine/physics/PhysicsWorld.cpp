#include "engine/physics/PhysicsWorld.h"

#include "engine/base/Log.h"
#include "engine/physics/PhysicsBody.h"

namespace engine {

// The application makes no physics world; this build carries none.
PhysicsWorld* PhysicsWorld::construct(Scene*)
{
    log("PhysicsWorld::construct: this build has no 2D physics");
    return nullptr;
}

void PhysicsWorld::setBodyWorld(PhysicsBody* body, PhysicsWorld* world)
{
    body->_world = world;
}

} // namespace engine
