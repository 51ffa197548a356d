// Interval actions that reshape how another action or a value runs: backwards, on another node, or as a float.
#pragma once

#include "engine/actions/Action.h"

#include <functional>

namespace engine {

// Plays a copy of an action backwards: its update gets 1 - t.
class ReverseTime : public ActionInterval
{
public:
    // Wraps a clone of the action; null, with a log line, without one.
    static ReverseTime* create(FiniteTimeAction* action);
    bool initWithAction(FiniteTimeAction* action);

    ~ReverseTime() override;

    ReverseTime* clone() const override;
    // The forward action: a clone of the inner one, not wrapped.
    FiniteTimeAction* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    ReverseTime() = default;

    FiniteTimeAction* _other = nullptr;
};

// Runs an action on a fixed node other than the one that runs this action.
class TargetedAction : public ActionInterval
{
public:
    // Null, with a log line, without an action; the forced target may be null.
    static TargetedAction* create(Node* target, FiniteTimeAction* action);
    bool initWithTarget(Node* target, FiniteTimeAction* action);

    ~TargetedAction() override;

    Node* getForcedTarget() const { return _forcedTarget; }
    void setForcedTarget(Node* forcedTarget);

    TargetedAction* clone() const override;
    TargetedAction* reverse() const override;
    void startWithTarget(Node* target) override;
    // Stops the inner action only; this action keeps its own target.
    void stop() override;
    void update(float t) override;

protected:
    TargetedAction() = default;

    FiniteTimeAction* _action = nullptr;
    Node* _forcedTarget = nullptr;
};

// Hands a float running from one value to another over the duration to a callback; touches no node.
class ActionFloat : public ActionInterval
{
public:
    using ActionFloatCallback = std::function<void(float value)>;

    static ActionFloat* create(float duration, float from, float to, ActionFloatCallback callback);
    bool initWithDuration(float duration, float from, float to, ActionFloatCallback callback);

    ActionFloat* clone() const override;
    ActionFloat* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ActionFloat() = default;

    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
    ActionFloatCallback _callback;
};

} // namespace engine
