// The base of scene transitions; the director only needs to tell a transition from another scene.
#pragma once

#include "engine/scene/Scene.h"

namespace engine {

class TransitionScene : public Scene
{
};

} // namespace engine
