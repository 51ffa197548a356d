/*
 * Builds three zooming transitions that each do all their work in onEnter. Each one first runs the
 * base onEnter, then sets the starting scale, position and anchor of both scenes. It then runs one
 * action chain on each scene. The incoming scene's chain ends in a CallFunc that calls finish,
 * which closes the transition. TransitionShrinkGrow wraps both of its scaling actions through
 * easeActionWithAction.
 */
#include "engine/actions/ZoomingTransitions.h"

#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/EaseActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/Director.h"

namespace engine {

namespace {

// A centre anchor makes the scenes scale and rotate about their middle.
const Vec2 kCentre(0.5f, 0.5f);

} // namespace

// ----- TransitionRotoZoom -----

TransitionRotoZoom* TransitionRotoZoom::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionRotoZoom();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionRotoZoom::onEnter()
{
    TransitionScene::onEnter();
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    _inScene->setAnchorPoint(kCentre);
    _outScene->setAnchorPoint(kCentre);

    // Over half the duration the outgoing scene scales by 0.001 and turns 720 degrees, and then it
    // waits out the other half.
    Sequence* rotoZoom = Sequence::create(Spawn::create(ScaleBy::create(_duration * 0.5f, 0.001f),
                                                        RotateBy::create(_duration * 0.5f, 720.0f), nullptr),
                                          DelayTime::create(_duration * 0.5f), nullptr);
    _outScene->runAction(rotoZoom);
    // The incoming scene, which starts at scale 0.001, runs the reverse of that sequence and then
    // calls finish.
    _inScene->runAction(Sequence::create(rotoZoom->reverse(), CallFunc::create([this] { finish(); }), nullptr));
}

// ----- TransitionJumpZoom -----

TransitionJumpZoom* TransitionJumpZoom::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionJumpZoom();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionJumpZoom::onEnter()
{
    TransitionScene::onEnter();
    const Size window = Director::getInstance()->getWinSize();
    _inScene->setScale(0.5f);
    // The incoming scene starts one window width to the right at half size, so the jump by minus
    // one width brings it to x 0.
    _inScene->setPosition(window.width, 0.0f);
    _inScene->setAnchorPoint(kCentre);
    _outScene->setAnchorPoint(kCentre);

    // Each chain gets a jump of its own: one action object ending on one scene in the very step that starts it on
    // the other would be left pointing at the wrong scene.
    const auto jump = [this, &window] {
        return JumpBy::create(_duration * 0.25f, Vec2(-window.width, 0.0f), window.width * 0.25f, 2);
    };
    // With a duration of 2, the outgoing scene shrinks and jumps away from 0 s to 1 s.
    _outScene->runAction(Sequence::create(ScaleTo::create(_duration * 0.25f, 0.5f), jump(), nullptr));
    // The incoming scene waits 1 s, then jumps in and grows back to scale 1, ending at 2 s, where
    // finish runs.
    _inScene->runAction(Sequence::create(DelayTime::create(0.5f * _duration),
                                         Sequence::create(jump(), ScaleTo::create(_duration * 0.25f, 1.0f), nullptr),
                                         CallFunc::create([this] { finish(); }), nullptr));
}

// ----- TransitionShrinkGrow -----

TransitionShrinkGrow* TransitionShrinkGrow::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionShrinkGrow();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

ActionInterval* TransitionShrinkGrow::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

void TransitionShrinkGrow::onEnter()
{
    TransitionScene::onEnter();
    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    // Anchors at two thirds and one third of the width make the two scenes shrink and grow about
    // different points.
    _inScene->setAnchorPoint(Vec2(2.0f / 3.0f, 0.5f));
    _outScene->setAnchorPoint(Vec2(1.0f / 3.0f, 0.5f));

    _inScene->runAction(easeActionWithAction(ScaleTo::create(_duration, 1.0f)));
    // Both chains have the same duration and the same easing, so finish runs as the incoming scene
    // reaches scale 1.
    _outScene->runAction(Sequence::create(easeActionWithAction(ScaleTo::create(_duration, 0.01f)),
                                          CallFunc::create([this] { finish(); }), nullptr));
}

} // namespace engine
