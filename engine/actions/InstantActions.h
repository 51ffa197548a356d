// Actions that do their whole effect in their first step: visibility, removal, flips, placing, function calls.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Vec2.h"

#include <functional>

namespace engine {

class Show : public ActionInstant
{
public:
    static Show* create();
    Show* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;

protected:
    Show() = default;
};

class Hide : public ActionInstant
{
public:
    static Hide* create();
    Hide* clone() const override;
    ActionInstant* reverse() const override;
    void update(float t) override;

protected:
    Hide() = default;
};

class ToggleVisibility : public ActionInstant
{
public:
    static ToggleVisibility* create();
    ToggleVisibility* clone() const override;
    ToggleVisibility* reverse() const override;
    void update(float t) override;

protected:
    ToggleVisibility() = default;
};

// Removes the node from its parent, with cleanup (all its actions stopped) when asked.
class RemoveSelf : public ActionInstant
{
public:
    static RemoveSelf* create(bool isNeedCleanUp = true);
    bool init(bool isNeedCleanUp);
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;
    void update(float t) override;

protected:
    RemoveSelf() = default;

    bool _isNeedCleanUp = true;
};

// Flips a sprite. Started on a node that is no sprite, it says so in the log and leaves the node alone.
class FlipX : public ActionInstant
{
public:
    static FlipX* create(bool x);
    bool initWithFlipX(bool x);
    FlipX* clone() const override;
    FlipX* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FlipX() = default;

    bool _flipX = false;
};

class FlipY : public ActionInstant
{
public:
    static FlipY* create(bool y);
    bool initWithFlipY(bool y);
    FlipY* clone() const override;
    FlipY* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FlipY() = default;

    bool _flipY = false;
};

class Place : public ActionInstant
{
public:
    static Place* create(const Vec2& position);
    bool initWithPosition(const Vec2& position);
    Place* clone() const override;
    Place* reverse() const override;
    void update(float t) override;

protected:
    Place() = default;

    Vec2 _position;
};

// Calls a function; an empty one does nothing.
class CallFunc : public ActionInstant
{
public:
    static CallFunc* create(const std::function<void()>& function);
    bool initWithFunction(const std::function<void()>& function);
    CallFunc* clone() const override;
    // Its own clone, so that a CallFuncN reverses to a CallFuncN.
    CallFunc* reverse() const override;
    void update(float t) override;
    virtual void execute();

protected:
    CallFunc() = default;

    std::function<void()> _function;
};

// Calls a function with the node the action runs on.
class CallFuncN : public CallFunc
{
public:
    static CallFuncN* create(const std::function<void(Node*)>& function);
    bool initWithFunction(const std::function<void(Node*)>& function);
    CallFuncN* clone() const override;
    void execute() override;

protected:
    CallFuncN() = default;

    std::function<void(Node*)> _functionN;
};

} // namespace engine
