/*
 * Builds the six card-flip transitions. Each create overload allocates a transition and passes it
 * to finishCreate together with whether allocation and initWithDuration both succeeded. The
 * two-argument overloads supply the orientation that onEnter treats as forward for that flip. Each
 * onEnter runs the base onEnter and then startFlip with its Flip constant. startFlip gives the
 * incoming and outgoing scenes one action chain each, both as long as the duration: the outgoing
 * scene turns away in the first half, the incoming scene turns in during the second, and the
 * incoming chain ends by calling finish.
 */
#include "engine/actions/FlippingTransitions.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CameraActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"

namespace engine {

namespace {

using Orientation = TransitionScene::Orientation;

// How a flip turns: the camera angles of the two scenes and whether they zoom.
struct Flip
{
    // Sixth argument of the incoming scene's OrbitCamera; outAngleX plays the same part for the
    // outgoing one. Both are 0 in the X flips and 90 in the Y flips; the angular flips use −45 and
    // 45.
    float inAngleX;
    float outAngleX;
    // When set, the incoming scene starts at half size and scales back to 1 while it turns in. The
    // outgoing scene scales to 0.5 while it turns away.
    bool zoom;
    // The zooming angular flip shows the incoming scene once more after it has turned in.
    bool showAgain;
};

constexpr Flip kFlipX{0.0f, 0.0f, false, false};
constexpr Flip kFlipY{90.0f, 90.0f, false, false};
constexpr Flip kFlipAngular{-45.0f, 45.0f, false, false};
constexpr Flip kZoomFlipX{0.0f, 0.0f, true, false};
constexpr Flip kZoomFlipY{90.0f, 90.0f, true, false};
constexpr Flip kZoomFlipAngular{-45.0f, 45.0f, true, true};

// Hides the incoming scene and starts both chains, the incoming scene's first. turnsForward is whether the
// orientation is the flip's own forward one: a quarter turn on, with the incoming scene coming round from 270
// degrees; otherwise a quarter turn back from 90.
void startFlip(TransitionScene* transition, Scene* in, Scene* out, const Flip& flip, bool turnsForward)
{
    const float d = transition->getDuration();
    // Example: forward, the incoming scene's z goes from 270 by +90 and the outgoing scene's from
    // 0 by +90. Backward, they go from 90 by −90 and from 0 by −90, so both scenes turn the same
    // way.
    const float deltaZ = turnsForward ? 90.0f : -90.0f;
    const float inAngleZ = turnsForward ? 270.0f : 90.0f;
    // The incoming scene stays hidden until its chain reaches a Show, which comes only after half
    // the duration.
    in->setVisible(false);
    if (flip.zoom) {
        in->setScale(0.5f);
    }

    OrbitCamera* inCamera = OrbitCamera::create(d * 0.5f, 1.0f, 0.0f, inAngleZ, deltaZ, flip.inAngleX, 0.0f);
    OrbitCamera* outCamera = OrbitCamera::create(d * 0.5f, 1.0f, 0.0f, 0.0f, deltaZ, flip.outAngleX, 0.0f);
    // Only the incoming chain holds this call, so the transition finishes when that chain ends, at
    // the full duration.
    CallFunc* finish = CallFunc::create([transition] { transition->finish(); });

    if (!flip.zoom) {
        // Worked example with d = 2: the incoming scene waits 1 s, appears and turns for 1 s,
        // finishing at 2 s. The outgoing scene turns for 1 s, is hidden at 1 s, then idles 1 s, so
        // both chains last 2 s.
        in->runAction(Sequence::create(DelayTime::create(d * 0.5f), Show::create(), inCamera, finish, nullptr));
        out->runAction(Sequence::create(outCamera, Hide::create(), DelayTime::create(0.5f * d), nullptr));
        return;
    }
    // Show runs inside the same spawn as the camera and the scale, so the incoming scene appears
    // as its turn starts.
    Spawn* turnIn = Spawn::create(inCamera, ScaleTo::create(d * 0.5f, 1.0f), Show::create(), nullptr);
    if (flip.showAgain) {
        in->runAction(Sequence::create(DelayTime::create(d * 0.5f), turnIn, Show::create(), finish, nullptr));
    } else {
        in->runAction(Sequence::create(DelayTime::create(d * 0.5f), turnIn, finish, nullptr));
    }
    // Same timing as the plain flip, with the shrink to 0.5 running alongside the outgoing camera.
    out->runAction(Sequence::create(Spawn::create(outCamera, ScaleTo::create(d * 0.5f, 0.5f), nullptr), Hide::create(),
                                    DelayTime::create(d * 0.5f), nullptr));
}

} // namespace

TransitionFlipX* TransitionFlipX::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionFlipX();
    // If allocation fails, the && stops before initWithDuration, so finishCreate receives a null
    // pointer and false.
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionFlipX* TransitionFlipX::create(float t, Scene* scene)
{
    // RIGHT_OVER is the orientation onEnter treats as forward for this flip.
    return create(t, scene, Orientation::RIGHT_OVER);
}

TransitionFlipY* TransitionFlipY::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionFlipY();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionFlipY* TransitionFlipY::create(float t, Scene* scene)
{
    // Unlike the X and angular flips, the Y flips treat UP_OVER as forward.
    return create(t, scene, Orientation::UP_OVER);
}

TransitionFlipAngular* TransitionFlipAngular::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionFlipAngular();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionFlipAngular* TransitionFlipAngular::create(float t, Scene* scene)
{
    return create(t, scene, Orientation::RIGHT_OVER);
}

TransitionZoomFlipX* TransitionZoomFlipX::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionZoomFlipX();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionZoomFlipX* TransitionZoomFlipX::create(float t, Scene* scene)
{
    return create(t, scene, Orientation::RIGHT_OVER);
}

TransitionZoomFlipY* TransitionZoomFlipY::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionZoomFlipY();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionZoomFlipY* TransitionZoomFlipY::create(float t, Scene* scene)
{
    return create(t, scene, Orientation::UP_OVER);
}

TransitionZoomFlipAngular* TransitionZoomFlipAngular::create(float t, Scene* scene, Orientation orientation)
{
    auto* transition = new (std::nothrow) TransitionZoomFlipAngular();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene, orientation));
}

TransitionZoomFlipAngular* TransitionZoomFlipAngular::create(float t, Scene* scene)
{
    return create(t, scene, Orientation::RIGHT_OVER);
}

void TransitionFlipX::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kFlipX, _orientation == Orientation::RIGHT_OVER);
}

void TransitionFlipY::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kFlipY, _orientation == Orientation::UP_OVER);
}

void TransitionFlipAngular::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kFlipAngular, _orientation == Orientation::RIGHT_OVER);
}

void TransitionZoomFlipX::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kZoomFlipX, _orientation == Orientation::RIGHT_OVER);
}

void TransitionZoomFlipY::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kZoomFlipY, _orientation == Orientation::UP_OVER);
}

void TransitionZoomFlipAngular::onEnter()
{
    TransitionSceneOriented::onEnter();
    startFlip(this, _inScene, _outScene, kZoomFlipAngular, _orientation == Orientation::RIGHT_OVER);
}

} // namespace engine
