// Runs an interval action faster or slower by scaling the time steps it is given.
#pragma once

#include "engine/actions/Action.h"

namespace engine {

class ActionInterval;

class Speed : public Action
{
public:
    // Null, with a log line, without an action.
    static Speed* create(ActionInterval* action, float speed);
    bool initWithAction(ActionInterval* action, float speed);

    ~Speed() override;

    float getSpeed() const { return _speed; }
    void setSpeed(float speed) { _speed = speed; }
    ActionInterval* getInnerAction() const { return _innerAction; }
    // Either may be null.
    void setInnerAction(ActionInterval* action);

    Speed* clone() const override;
    Speed* reverse() const override;
    bool isDone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;

protected:
    Speed() = default;

    float _speed = 0.0f;
    ActionInterval* _innerAction = nullptr;
};

} // namespace engine
