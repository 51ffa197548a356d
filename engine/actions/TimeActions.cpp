/*
 * Wraps other actions or a plain value in interval actions. ReverseTime runs a clone of an action
 * with time flipped. TargetedAction runs an action on a fixed node that it retains. ActionFloat
 * hands an interpolated float to a callback. The two wrappers retain their inner action and
 * release it when it is replaced or when they are destroyed. They pass start, stop and update on
 * to that action, and an update runs natively only when sendUpdateToScript returns false.
 */
#include "engine/actions/TimeActions.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

#include <utility>

namespace engine {

// ----- ReverseTime -----

ReverseTime* ReverseTime::create(FiniteTimeAction* action)
{
    auto* reverseTime = new (std::nothrow) ReverseTime();
    // The given action is cloned, so the wrapper never runs the caller's own object; a null action
    // stays null here, and initWithAction rejects it with a log line.
    FiniteTimeAction* copy = action != nullptr ? action->clone() : nullptr;
    return finishCreate(reverseTime, reverseTime != nullptr && reverseTime->initWithAction(copy));
}

bool ReverseTime::initWithAction(FiniteTimeAction* action)
{
    if (action == nullptr || action == _other) {
        log("ReverseTime::initWithAction error: action is null or action equal to _other");
        return false;
    }
    ActionInterval::initWithDuration(action->getDuration());
    // The new action is retained before the old one is released, so it stays alive even if the old
    // one was its only owner.
    action->retain();
    if (_other != nullptr) {
        _other->release();
    }
    _other = action;
    return true;
}

ReverseTime::~ReverseTime()
{
    if (_other != nullptr) {
        _other->release();
    }
}

ReverseTime* ReverseTime::clone() const
{
    return _other != nullptr ? create(_other->clone()) : nullptr;
}

FiniteTimeAction* ReverseTime::reverse() const
{
    return _other != nullptr ? _other->clone() : nullptr;
}

void ReverseTime::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The inner action starts on the same target, after the wrapper's own start has run.
    _other->startWithTarget(target);
}

void ReverseTime::stop()
{
    _other->stop();
    ActionInterval::stop();
}

void ReverseTime::update(float t)
{
    // The inner action sees time flipped, so at t = 0.25 it is updated with 0.75 and runs from its
    // end back to its start.
    if (_other != nullptr && !sendUpdateToScript(_other, 1.0f - t)) {
        _other->update(1.0f - t);
    }
}

// ----- TargetedAction -----

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action)
{
    auto* targeted = new (std::nothrow) TargetedAction();
    return finishCreate(targeted, targeted != nullptr && targeted->initWithTarget(target, action));
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action)
{
    if (action == nullptr) {
        // Nothing to run: every later step would reach a missing action.
        log("TargetedAction::initWithTarget error: action is nullptr!");
        return false;
    }
    ActionInterval::initWithDuration(action->getDuration());
    // setForcedTarget retains the node, and the node is released when it is replaced or in the
    // destructor.
    setForcedTarget(target);
    action->retain();
    if (_action != nullptr) {
        _action->release();
    }
    _action = action;
    return true;
}

TargetedAction::~TargetedAction()
{
    setForcedTarget(nullptr);
    if (_action != nullptr) {
        _action->release();
    }
}

void TargetedAction::setForcedTarget(Node* forcedTarget)
{
    // Setting the node already held returns early, so that node gets no extra retain or release.
    if (forcedTarget == _forcedTarget) {
        return;
    }
    if (forcedTarget != nullptr) {
        forcedTarget->retain();
    }
    if (_forcedTarget != nullptr) {
        _forcedTarget->release();
    }
    _forcedTarget = forcedTarget;
}

TargetedAction* TargetedAction::clone() const
{
    return create(_forcedTarget, _action->clone());
}

TargetedAction* TargetedAction::reverse() const
{
    // This is null when the inner action has no reverse; the reversed wrapper keeps the same
    // forced target.
    FiniteTimeAction* reversed = _action->reverse();
    return reversed != nullptr ? create(_forcedTarget, reversed) : nullptr;
}

void TargetedAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // Without a forced target the inner action starts on no node, and its updates change nothing.
    _action->startWithTarget(_forcedTarget);
}

void TargetedAction::stop()
{
    _action->stop();
}

void TargetedAction::update(float t)
{
    if (!sendUpdateToScript(_action, t)) {
        _action->update(t);
    }
}

// ----- ActionFloat -----

ActionFloat* ActionFloat::create(float duration, float from, float to, ActionFloatCallback callback)
{
    auto* action = new (std::nothrow) ActionFloat();
    return finishCreate(action, action != nullptr && action->initWithDuration(duration, from, to, std::move(callback)));
}

bool ActionFloat::initWithDuration(float duration, float from, float to, ActionFloatCallback callback)
{
    ActionInterval::initWithDuration(duration);
    _from = from;
    _to = to;
    _callback = std::move(callback);
    return true;
}

ActionFloat* ActionFloat::clone() const
{
    return create(_duration, _from, _to, _callback);
}

ActionFloat* ActionFloat::reverse() const
{
    // The reverse swaps the two end values and keeps the same callback.
    return create(_duration, _to, _from, _callback);
}

void ActionFloat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The span is fixed at start, so update needs only t.
    _delta = _to - _from;
}

void ActionFloat::update(float t)
{
    if (_callback) {
        // With from 10 and to 30 the delta is 20, so t = 0 gives 10, t = 0.25 gives 15 and t = 1
        // gives exactly 30, because the value is worked back from the end.
        _callback(_to - _delta * (1.0f - t));
    }
}

} // namespace engine
