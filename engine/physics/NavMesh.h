// The navigation mesh of a scene: what the scene asks of it.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Renderer;

// A navigation mesh with its agents, crowd and tile cache, reference counted.
class NavMesh : public Ref
{
public:
    virtual void update(float delta) = 0;
    virtual void debugDraw(Renderer* renderer) = 0;
};

} // namespace engine
