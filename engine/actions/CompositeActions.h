// Actions made of other actions: one after the other, side by side, a number of times, or for ever.
#pragma once

#include "engine/actions/Action.h"
#include "engine/base/Vector.h"

#include <cstdarg>
#include <cstdint>

namespace engine {

// Runs two actions one after the other; longer lists become pairs nested from the left.
class Sequence : public ActionInterval
{
public:
    // Null, with a log line, when either action is null.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    // A list ended by null; a list of one action is padded with an ExtraAction. Null for an empty list.
    static Sequence* create(FiniteTimeAction* first, ...) __attribute__((sentinel));
    static Sequence* createWithVariableList(FiniteTimeAction* first, va_list args);
    static Sequence* create(const Vector<FiniteTimeAction*>& actions);

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const Vector<FiniteTimeAction*>& actions);

    ~Sequence() override;

    Sequence* clone() const override;
    Sequence* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Sequence() = default;

    FiniteTimeAction* _actions[2] = {nullptr, nullptr};
    // The share of the duration after which the second action runs.
    float _split = 0.0f;
    // Which action had the last update: -1 none yet.
    int _last = -1;
    // A sequence ending in an instant action is done only once that action is.
    bool _secondIsInstant = false;
};

// Runs two actions side by side; the shorter one is padded with a delay to the length of the other.
class Spawn : public ActionInterval
{
public:
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    static Spawn* create(FiniteTimeAction* first, ...) __attribute__((sentinel));
    static Spawn* createWithVariableList(FiniteTimeAction* first, va_list args);
    static Spawn* create(const Vector<FiniteTimeAction*>& actions);

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);
    bool init(const Vector<FiniteTimeAction*>& actions);

    ~Spawn() override;

    Spawn* clone() const override;
    Spawn* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    Spawn() = default;

    FiniteTimeAction* _one = nullptr;
    FiniteTimeAction* _two = nullptr;
};

// Runs an action a number of times. An action that takes no time is run that many times in the first step.
class Repeat : public ActionInterval
{
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    bool initWithAction(FiniteTimeAction* action, unsigned int times);

    ~Repeat() override;

    Repeat* clone() const override;
    Repeat* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    FiniteTimeAction* getInnerAction() const { return _innerAction; }

protected:
    Repeat() = default;

    unsigned int _times = 0;
    unsigned int _total = 0;
    float _nextDt = 0.0f;
    bool _actionInstant = false;
    FiniteTimeAction* _innerAction = nullptr;
};

// Starts an action again whenever it finishes; never done by itself.
class RepeatForever : public ActionInterval
{
public:
    static RepeatForever* create(ActionInterval* action);
    bool initWithAction(ActionInterval* action);

    ~RepeatForever() override;

    RepeatForever* clone() const override;
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    // Leaves the inner action as it is.
    void stop() override { Action::stop(); }
    void step(float dt) override;
    void update(float) override {}

    ActionInterval* getInnerAction() const { return _innerAction; }

protected:
    RepeatForever() = default;

    ActionInterval* _innerAction = nullptr;
};

} // namespace engine
