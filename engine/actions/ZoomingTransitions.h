// Transitions that zoom the scenes: the outgoing scene shrinks away (turning, or jumping off to the left) while the
// incoming one grows in, or one shrinks towards its right third while the other grows from its left third. Main
// thread only.
#pragma once

#include "engine/actions/TransitionScene.h"

namespace engine {

// The outgoing scene shrinks to nothing turning two full turns; then the incoming scene grows back turning the other
// way.
class TransitionRotoZoom : public TransitionScene
{
public:
    static TransitionRotoZoom* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionRotoZoom() = default;
};

// The outgoing scene shrinks to half size and jumps off to the left; the incoming scene jumps in from the right at
// half size and grows to full size.
class TransitionJumpZoom : public TransitionScene
{
public:
    static TransitionJumpZoom* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionJumpZoom() = default;
};

// The outgoing scene shrinks towards a point a third of the way across while the incoming scene grows from a point
// two thirds of the way across.
class TransitionShrinkGrow : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionShrinkGrow* create(float t, Scene* scene);

    // An ease-out of rate 2.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;

protected:
    TransitionShrinkGrow() = default;
};

} // namespace engine
