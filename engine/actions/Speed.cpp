/*
 * Wraps one interval action and holds a reference to it. Start, stop, done checks and each step
 * are forwarded to that action, and each step's time is multiplied by the speed factor. Clone and
 * reverse build a new Speed around a clone or the reverse of the inner action.
 */
#include "engine/actions/Speed.h"

#include "engine/base/Log.h"

#include <new>

namespace engine {

Speed* Speed::create(ActionInterval* action, float speed)
{
    auto* result = new (std::nothrow) Speed();
    return finishCreate(result, result != nullptr && result->initWithAction(action, speed));
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    if (action == nullptr) {
        log("Speed::initWithAction error: action is nullptr!");
        return false;
    }
    setInnerAction(action);
    _speed = speed;
    return true;
}

Speed::~Speed()
{
    setInnerAction(nullptr);
}

void Speed::setInnerAction(ActionInterval* action)
{
    // Setting the same action again returns early, so its count is not dropped.
    if (action == _innerAction) {
        return;
    }
    if (action != nullptr) {
        action->retain();
    }
    if (_innerAction != nullptr) {
        _innerAction->release();
    }
    _innerAction = action;
}

Speed* Speed::clone() const
{
    return _innerAction != nullptr ? create(_innerAction->clone(), _speed) : nullptr;
}

Speed* Speed::reverse() const
{
    // A reverse that is not an interval action casts to null, and create then refuses it.
    return _innerAction != nullptr ? create(dynamic_cast<ActionInterval*>(_innerAction->reverse()), _speed) : nullptr;
}

bool Speed::isDone() const
{
    // Without an inner action there is nothing left to run.
    return _innerAction == nullptr || _innerAction->isDone();
}

void Speed::startWithTarget(Node* target)
{
    if (target == nullptr || _innerAction == nullptr) {
        log("Speed::startWithTarget error: target(%p) or _innerAction(%p) is nullptr!", static_cast<void*>(target),
            static_cast<void*>(_innerAction));
        return;
    }
    Action::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Speed::stop()
{
    if (_innerAction != nullptr) {
        _innerAction->stop();
    }
    Action::stop();
}

void Speed::step(float dt)
{
    if (_innerAction != nullptr) {
        // With speed 2, a 0.016 s step reaches the inner action as 0.032 s; speed 0 holds it
        // still.
        _innerAction->step(dt * _speed);
    }
}

} // namespace engine
