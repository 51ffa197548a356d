// Transitions that move the scenes themselves: the incoming scene moving in over the outgoing one, or sliding in and
// pushing it out, from each side. Main thread only.
#pragma once

#include "engine/actions/TransitionScene.h"

namespace engine {

// The incoming scene moves in from the left over the outgoing scene, which stays still.
class TransitionMoveInL : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionMoveInL* create(float t, Scene* scene);

    // A move to the origin over the whole duration.
    virtual ActionInterval* action();
    // An ease-out of rate 2.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void onEnter() override;

protected:
    TransitionMoveInL() = default;

    // Places the incoming scene where it starts.
    virtual void initScenes();
};

class TransitionMoveInR : public TransitionMoveInL
{
public:
    static TransitionMoveInR* create(float t, Scene* scene);

protected:
    TransitionMoveInR() = default;
    void initScenes() override;
};

class TransitionMoveInT : public TransitionMoveInL
{
public:
    static TransitionMoveInT* create(float t, Scene* scene);

protected:
    TransitionMoveInT() = default;
    void initScenes() override;
};

class TransitionMoveInB : public TransitionMoveInL
{
public:
    static TransitionMoveInB* create(float t, Scene* scene);

protected:
    TransitionMoveInB() = default;
    void initScenes() override;
};

// Both scenes move together, the incoming scene coming in from the left and pushing the outgoing one out; they
// overlap by half a point at the seam.
class TransitionSlideInL : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionSlideInL* create(float t, Scene* scene);

    // An ease-out of rate 2.
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    // A new move by one window width (less half a point) each call.
    virtual ActionInterval* action();
    void onEnter() override;

protected:
    TransitionSlideInL() = default;

    void sceneOrder() override;
    virtual void initScenes();
};

class TransitionSlideInR : public TransitionSlideInL
{
public:
    static TransitionSlideInR* create(float t, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInR() = default;
    void sceneOrder() override;
    void initScenes() override;
};

class TransitionSlideInT : public TransitionSlideInL
{
public:
    static TransitionSlideInT* create(float t, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInT() = default;
    void sceneOrder() override;
    void initScenes() override;
};

class TransitionSlideInB : public TransitionSlideInL
{
public:
    static TransitionSlideInB* create(float t, Scene* scene);
    ActionInterval* action() override;

protected:
    TransitionSlideInB() = default;
    void sceneOrder() override;
    void initScenes() override;
};

} // namespace engine
