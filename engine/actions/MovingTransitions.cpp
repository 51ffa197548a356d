/*
 * Scene transitions that bring the incoming scene in from an edge of the window. The move-in
 * family places the incoming scene one window size off screen, eases it to the origin with a
 * MoveTo, then calls finish through a CallFunc. The slide-in family moves both scenes by the same
 * MoveBy with the same easing, so they stay joined, and finishes when the outgoing scene's move
 * ends. The variants differ only in start offset, move direction and whether the incoming scene is
 * drawn on top.
 */
#include "engine/actions/MovingTransitions.h"

#include "engine/actions/CompositeActions.h"
#include "engine/actions/EaseActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/base/Director.h"

namespace engine {

namespace {

// The half point by which sliding scenes overlap at the seam.
constexpr float kSlideOverlap = 0.5f;

Size windowSize()
{
    // Read on every call, so offsets follow the window size at the moment the transition enters.
    return Director::getInstance()->getWinSize();
}

} // namespace

// ----- Move-in -----

TransitionMoveInL* TransitionMoveInL::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionMoveInL();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionMoveInL::onEnter()
{
    // The base enter runs first. The scene is then placed off screen and its move started.
    TransitionScene::onEnter();
    initScenes();
    ActionInterval* move = action();
    // finish runs only after the eased move ends, because the Sequence runs its steps in order.
    _inScene->runAction(
        Sequence::create(easeActionWithAction(move), CallFunc::create([this] { finish(); }), nullptr));
}

ActionInterval* TransitionMoveInL::action()
{
    return MoveTo::create(_duration, Vec2(0.0f, 0.0f));
}

ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action)
{
    // With a rate of 2, the move slows down toward its end.
    return EaseOut::create(action, 2.0f);
}

void TransitionMoveInL::initScenes()
{
    // Starts one full width to the left, and the MoveTo to the origin then brings it on screen.
    _inScene->setPosition(-windowSize().width, 0.0f);
}

TransitionMoveInR* TransitionMoveInR::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionMoveInR();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionMoveInR::initScenes()
{
    // These variants set only the starting edge and define no action or easing of their own here.
    _inScene->setPosition(windowSize().width, 0.0f);
}

TransitionMoveInT* TransitionMoveInT::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionMoveInT();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionMoveInT::initScenes()
{
    _inScene->setPosition(0.0f, windowSize().height);
}

TransitionMoveInB* TransitionMoveInB::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionMoveInB();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionMoveInB::initScenes()
{
    _inScene->setPosition(0.0f, -windowSize().height);
}

// ----- Slide-in -----

TransitionSlideInL* TransitionSlideInL::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSlideInL();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionSlideInL::onEnter()
{
    TransitionScene::onEnter();
    initScenes();
    ActionInterval* in = action();
    // Two separate actions are needed because each one keeps start data for its own target and
    // cannot drive both scenes.
    ActionInterval* out = action();
    _inScene->runAction(easeActionWithAction(in));
    // finish is tied to the outgoing scene. Both moves share duration and easing, so they end
    // together.
    _outScene->runAction(
        Sequence::create(easeActionWithAction(out), CallFunc::create([this] { finish(); }), nullptr));
}

void TransitionSlideInL::sceneOrder()
{
    // False for left and top, true for right and bottom.
    _isInSceneOnTop = false;
}

void TransitionSlideInL::initScenes()
{
    // Starts one width minus the overlap away, so its edge overlaps the current scene by half a
    // point, and both scenes then move the same distance.
    _inScene->setPosition(-(windowSize().width - kSlideOverlap), 0.0f);
}

ActionInterval* TransitionSlideInL::action()
{
    return MoveBy::create(_duration, Vec2(windowSize().width - kSlideOverlap, 0.0f));
}

ActionInterval* TransitionSlideInL::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

TransitionSlideInR* TransitionSlideInR::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSlideInR();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionSlideInR::sceneOrder()
{
    _isInSceneOnTop = true;
}

void TransitionSlideInR::initScenes()
{
    _inScene->setPosition(windowSize().width - kSlideOverlap, 0.0f);
}

ActionInterval* TransitionSlideInR::action()
{
    // Moves leftward by the same distance the left variant moves rightward.
    return MoveBy::create(_duration, Vec2(-(windowSize().width - kSlideOverlap), 0.0f));
}

TransitionSlideInT* TransitionSlideInT::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSlideInT();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionSlideInT::sceneOrder()
{
    _isInSceneOnTop = false;
}

void TransitionSlideInT::initScenes()
{
    _inScene->setPosition(0.0f, windowSize().height - kSlideOverlap);
}

ActionInterval* TransitionSlideInT::action()
{
    return MoveBy::create(_duration, Vec2(0.0f, -(windowSize().height - kSlideOverlap)));
}

TransitionSlideInB* TransitionSlideInB::create(float t, Scene* scene)
{
    auto* transition = new (std::nothrow) TransitionSlideInB();
    return finishCreate(transition, transition != nullptr && transition->initWithDuration(t, scene));
}

void TransitionSlideInB::sceneOrder()
{
    _isInSceneOnTop = true;
}

void TransitionSlideInB::initScenes()
{
    _inScene->setPosition(0.0f, -(windowSize().height - kSlideOverlap));
}

ActionInterval* TransitionSlideInB::action()
{
    // Moves upward by the window height less the overlap, bringing the incoming scene from below
    // to the origin.
    return MoveBy::create(_duration, Vec2(0.0f, windowSize().height - kSlideOverlap));
}

} // namespace engine
