// Runs the actions of every target once per scheduler pass; nodes reach it for their own actions.
#pragma once

#include "engine/base/Ref.h"

#include <cstddef>

namespace engine {

class Action;
class Node;

class ActionManager : public Ref
{
public:
    // Advances every running action by the time step and drops the finished ones.
    virtual void update(float deltaTime) = 0;

    // The action runs on the target; a paused one waits for the target's resume.
    virtual void addAction(Action* action, Node* target, bool paused) = 0;
    virtual void removeAllActionsFromTarget(Node* target) = 0;
    virtual void removeAction(Action* action) = 0;
    virtual void removeActionByTag(int tag, Node* target) = 0;
    virtual void removeAllActionsByTag(int tag, Node* target) = 0;
    // Nothing when the mask is 0.
    virtual void removeActionsByFlags(unsigned int flags, Node* target) = 0;
    virtual Action* getActionByTag(int tag, const Node* target) const = 0;
    virtual size_t getNumberOfRunningActionsInTarget(const Node* target) const = 0;
    virtual size_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag) = 0;
    virtual void pauseTarget(Node* target) = 0;
    virtual void resumeTarget(Node* target) = 0;
};

} // namespace engine
