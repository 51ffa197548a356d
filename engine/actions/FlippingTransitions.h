// Transitions that flip the window over like a card: the outgoing scene turns away edge-on and is hidden, then the
// incoming scene turns in from edge-on, about the vertical axis (X), the horizontal axis (Y) or a diagonal (angular);
// the zooming ones also shrink to half size and grow back. The orientation picks the direction of the turn. Main
// thread only.
#pragma once

#include "engine/actions/TransitionScene.h"

namespace engine {

// About the vertical axis; turns right over unless told otherwise.
class TransitionFlipX : public TransitionSceneOriented
{
public:
    static TransitionFlipX* create(float t, Scene* scene, Orientation orientation);
    static TransitionFlipX* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionFlipX() = default;
};

// About the horizontal axis; turns up over unless told otherwise.
class TransitionFlipY : public TransitionSceneOriented
{
public:
    static TransitionFlipY* create(float t, Scene* scene, Orientation orientation);
    static TransitionFlipY* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionFlipY() = default;
};

// About a diagonal; turns right over unless told otherwise.
class TransitionFlipAngular : public TransitionSceneOriented
{
public:
    static TransitionFlipAngular* create(float t, Scene* scene, Orientation orientation);
    static TransitionFlipAngular* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionFlipAngular() = default;
};

class TransitionZoomFlipX : public TransitionSceneOriented
{
public:
    static TransitionZoomFlipX* create(float t, Scene* scene, Orientation orientation);
    static TransitionZoomFlipX* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionZoomFlipX() = default;
};

class TransitionZoomFlipY : public TransitionSceneOriented
{
public:
    static TransitionZoomFlipY* create(float t, Scene* scene, Orientation orientation);
    static TransitionZoomFlipY* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionZoomFlipY() = default;
};

class TransitionZoomFlipAngular : public TransitionSceneOriented
{
public:
    static TransitionZoomFlipAngular* create(float t, Scene* scene, Orientation orientation);
    static TransitionZoomFlipAngular* create(float t, Scene* scene);
    void onEnter() override;

protected:
    TransitionZoomFlipAngular() = default;
};

} // namespace engine
