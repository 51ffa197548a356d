// A scene-graph node as the director uses it: entering and leaving the running scene, its visit, its placement.
#pragma once

#include "engine/base/Ref.h"
#include "engine/util/Mat4.h"
#include "engine/util/Vec2.h"

#include <cstdint>

namespace engine {

class Renderer;

class Node : public Ref
{
public:
    // Enters the node and its children: their scheduler entries, actions and listeners resume; the node runs.
    virtual void onEnter() = 0;
    virtual void onEnterTransitionDidFinish() = 0;
    // Leaves the node and its children: their scheduler entries, actions and listeners pause; the node stops running.
    virtual void onExit() = 0;
    virtual void onExitTransitionDidStart() = 0;
    // Stops the node's actions, unschedules its timers and cleans up every child.
    virtual void cleanup() = 0;
    virtual bool isRunning() const = 0;
    // Queues the render commands of the node's subtree with the renderer.
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) = 0;
    virtual void setScale(float scale) = 0;
    virtual void setPosition(const Vec2& position) = 0;
};

} // namespace engine
