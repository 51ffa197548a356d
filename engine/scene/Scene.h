// The root node of one screen, as the director holds it on its scene stack and runs it.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node
{
public:
    // Advances the scene's physics worlds and navigation mesh; nothing for a scene that has none.
    virtual void stepPhysicsAndNavigation(float deltaTime) = 0;
};

} // namespace engine
