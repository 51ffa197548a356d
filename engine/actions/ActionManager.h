// Advances the running actions of every target once per scheduler pass.
#pragma once

#include "engine/base/Ref.h"

namespace engine {

class ActionManager : public Ref
{
public:
    // Advances every running action by the time step and drops the finished ones.
    virtual void update(float deltaTime) = 0;
};

} // namespace engine
