// The base of scene transitions: a scene that stands in for the incoming and the outgoing scene while actions animate
// them, draws both itself, keeps event dispatching off while it runs and at the end hands the incoming scene to the
// director. Main thread only.
#pragma once

#include "engine/actions/Action.h"
#include "engine/scene/Scene.h"

#include <cstdint>

namespace engine {

class TransitionScene : public Scene
{
public:
    // Two names for each value; the transition that reads it decides which pair applies.
    enum class Orientation : int32_t {
        LEFT_OVER = 0,
        RIGHT_OVER = 1,
        UP_OVER = 0,
        DOWN_OVER = 1,
    };

    // Null, with a log line, without an incoming scene or with the running scene as the incoming one.
    static TransitionScene* create(float t, Scene* scene);
    bool initWithDuration(float t, Scene* scene);

    ~TransitionScene() override;

    // Ends the animation: resets both scenes and schedules the hand-over for a later scheduler pass.
    void finish();
    // Shows the incoming scene and hides the outgoing one.
    void hideOutShowIn();
    Scene* getInScene() const { return _inScene; }
    float getDuration() const { return _duration; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    TransitionScene() = default;

    // Whether the incoming scene is drawn over the outgoing one; the base draws it on top.
    virtual void sceneOrder();
    // The scheduled hand-over: the director replaces the transition with the incoming scene.
    void setNewScene(float dt);

    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0.0f;
    bool _isInSceneOnTop = false;
    bool _isSendCleanupToScene = false;
};

// A transition with a direction, for the flipping ones.
class TransitionSceneOriented : public TransitionScene
{
public:
    static TransitionSceneOriented* create(float t, Scene* scene, Orientation orientation);
    bool initWithDuration(float t, Scene* scene, Orientation orientation);

protected:
    TransitionSceneOriented() = default;

    Orientation _orientation = Orientation::LEFT_OVER;
};

// What transitions that ease their main action offer: the action to run in place of the given one.
class TransitionEaseScene
{
public:
    virtual ~TransitionEaseScene() = default;
    virtual ActionInterval* easeActionWithAction(ActionInterval* action) = 0;
};

} // namespace engine
