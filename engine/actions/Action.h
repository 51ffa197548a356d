// Timed changes applied to one node: the action base, finite-time, interval, instant and padding actions.
#pragma once

#include "engine/base/FinishCreate.h"
#include "engine/base/Ref.h"

#include <cstdint>
#include <new>
#include <string>

namespace engine {

class Node;

// What every action, animation and animation frame implements beside Ref: a copy made from its creation parameters.
class Clonable
{
public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

// Main thread only.
class Action : public Ref, public Clonable
{
public:
    static constexpr int INVALID_TAG = -1;

    ~Action() override = default;

    virtual std::string description() const;
    // A new autoreleased action made from the creation parameters, or null.
    Action* clone() const override;
    // A new autoreleased action that undoes this one, or null.
    virtual Action* reverse() const;
    virtual bool isDone() const;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual void step(float dt);
    virtual void update(float t);

    Node* getTarget() const { return _target; }
    void setTarget(Node* target) { _target = target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    void setOriginalTarget(Node* originalTarget) { _originalTarget = originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    unsigned int getFlags() const { return _flags; }
    void setFlags(unsigned int flags) { _flags = flags; }

    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

protected:
    Action();

    // Offers the progress to a script engine that proxies this action; true when the engine took it.
    bool sendUpdateToScript(float t);
    bool sendUpdateToScript(Action* inner, float t) const;

    // Neither target is retained: the action manager holds the node while it holds actions for it.
    Node* _originalTarget = nullptr;
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
    unsigned int _flags = 0;
    int _scriptType = 0;
};

// An action with a duration, in seconds, kept exactly as given.
class FiniteTimeAction : public Action
{
public:
    float getDuration() const { return _duration; }
    void setDuration(float duration) { _duration = duration; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

protected:
    FiniteTimeAction() = default;

    float _duration = 0.0f;
};

// Turns its elapsed time into a progress between 0 and 1 for its update.
class ActionInterval : public FiniteTimeAction
{
public:
    float getElapsed() const { return _elapsed; }
    // Amplitude does not apply to plain interval actions: always 0, and setting it changes nothing.
    void setAmplitudeRate(float) {}
    float getAmplitudeRate() { return 0.0f; }

    bool initWithDuration(float duration);

    ActionInterval* clone() const override { return nullptr; }
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

protected:
    ActionInterval() = default;

    float _elapsed = 0.0f;
    bool _firstTick = true;
    bool _done = false;
};

// Does its whole effect in its first step.
class ActionInstant : public FiniteTimeAction
{
public:
    ActionInstant* clone() const override { return nullptr; }
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;

protected:
    ActionInstant() = default;

    bool _done = false;
};

// Takes no time and does nothing; pads a composite made of one action.
class ExtraAction : public FiniteTimeAction
{
public:
    static ExtraAction* create();

    ExtraAction* clone() const override;
    ExtraAction* reverse() const override;
    void update(float) override {}
    void step(float) override {}

protected:
    ExtraAction() = default;
};

} // namespace engine
