/*
 * Instant actions make one change to their target in a single step: they show, hide or toggle it,
 * remove it from its parent, flip a sprite, place it, or call a function. Each create allocates
 * with nothrow and hands finishCreate the object and whether its init succeeded. Each clone builds
 * a fresh action from the stored value. Reverse gives the opposite action for show, hide and the
 * flips, and an equal action for the rest. The update methods shown call ActionInstant::update
 * first, then act.
 */
#include "engine/actions/InstantActions.h"

#include "engine/base/Log.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"

namespace engine {

namespace {

// The sprite a node is, or null.
Sprite* asSprite(Node* node)
{
    // dynamic_cast gives null both for a null node and for a node that is not a Sprite, so callers
    // need no separate null check.
    return dynamic_cast<Sprite*>(node);
}

// Starts a flip on a sprite only: any other node keeps no target, so the step does nothing to it.
void startFlip(ActionInstant* action, Node* target, const char* operation)
{
    // A null target is left as it is; only a non-sprite is dropped, and the log names the
    // operation so the message says which flip refused it.
    if (target != nullptr && asSprite(target) == nullptr) {
        log("%s error: target is not a sprite", operation);
        action->setTarget(nullptr);
    }
}

} // namespace

Show* Show::create()
{
    // Show has no init step, so finishCreate is told the init succeeded.
    return finishCreate(new (std::nothrow) Show(), true);
}

Show* Show::clone() const
{
    return create();
}

ActionInstant* Show::reverse() const
{
    return Hide::create();
}

void Show::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr) {
        _target->setVisible(true);
    }
}

Hide* Hide::create()
{
    return finishCreate(new (std::nothrow) Hide(), true);
}

Hide* Hide::clone() const
{
    return create();
}

ActionInstant* Hide::reverse() const
{
    return Show::create();
}

void Hide::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr) {
        _target->setVisible(false);
    }
}

ToggleVisibility* ToggleVisibility::create()
{
    return finishCreate(new (std::nothrow) ToggleVisibility(), true);
}

ToggleVisibility* ToggleVisibility::clone() const
{
    return create();
}

// Toggling twice restores the visibility, so a toggle is its own reverse.
ToggleVisibility* ToggleVisibility::reverse() const
{
    return create();
}

void ToggleVisibility::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr) {
        // The visibility is read when the step runs, so the result depends on the node's state at
        // that moment: a hidden node becomes visible.
        _target->setVisible(!_target->isVisible());
    }
}

RemoveSelf* RemoveSelf::create(bool isNeedCleanUp)
{
    auto* action = new (std::nothrow) RemoveSelf();
    // The && skips init when the allocation failed, and finishCreate then gets false.
    return finishCreate(action, action != nullptr && action->init(isNeedCleanUp));
}

bool RemoveSelf::init(bool isNeedCleanUp)
{
    _isNeedCleanUp = isNeedCleanUp;
    return true;
}

RemoveSelf* RemoveSelf::clone() const
{
    return create(_isNeedCleanUp);
}

RemoveSelf* RemoveSelf::reverse() const
{
    // The reverse removes the node again with the same cleanup flag; it does not add the node
    // back.
    return create(_isNeedCleanUp);
}

void RemoveSelf::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr) {
        _target->removeFromParentAndCleanup(_isNeedCleanUp);
    }
}

FlipX* FlipX::create(bool x)
{
    auto* action = new (std::nothrow) FlipX();
    return finishCreate(action, action != nullptr && action->initWithFlipX(x));
}

bool FlipX::initWithFlipX(bool x)
{
    _flipX = x;
    return true;
}

FlipX* FlipX::clone() const
{
    return create(_flipX);
}

FlipX* FlipX::reverse() const
{
    // The reverse sets the opposite flag: FlipX(true) reverses to FlipX(false).
    return create(!_flipX);
}

void FlipX::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    // This comes after the base start, so clearing a non-sprite target is the last change to it.
    startFlip(this, target, "FlipX::startWithTarget");
}

void FlipX::update(float t)
{
    ActionInstant::update(t);
    // Only a sprite keeps its target after the start.
    if (Sprite* sprite = asSprite(_target)) {
        sprite->setFlippedX(_flipX);
    }
}

FlipY* FlipY::create(bool y)
{
    auto* action = new (std::nothrow) FlipY();
    return finishCreate(action, action != nullptr && action->initWithFlipY(y));
}

bool FlipY::initWithFlipY(bool y)
{
    _flipY = y;
    return true;
}

FlipY* FlipY::clone() const
{
    return create(_flipY);
}

FlipY* FlipY::reverse() const
{
    return create(!_flipY);
}

void FlipY::startWithTarget(Node* target)
{
    ActionInstant::startWithTarget(target);
    startFlip(this, target, "FlipY::startWithTarget");
}

void FlipY::update(float t)
{
    ActionInstant::update(t);
    // Only a sprite keeps its target after the start.
    if (Sprite* sprite = asSprite(_target)) {
        sprite->setFlippedY(_flipY);
    }
}

Place* Place::create(const Vec2& position)
{
    auto* action = new (std::nothrow) Place();
    return finishCreate(action, action != nullptr && action->initWithPosition(position));
}

bool Place::initWithPosition(const Vec2& position)
{
    _position = position;
    return true;
}

Place* Place::clone() const
{
    return create(_position);
}

Place* Place::reverse() const
{
    // Placing at a fixed position has no opposite, so the reverse is a copy.
    return clone();
}

void Place::update(float t)
{
    ActionInstant::update(t);
    if (_target != nullptr) {
        _target->setPosition(_position);
    }
}

CallFunc* CallFunc::create(const std::function<void()>& function)
{
    auto* action = new (std::nothrow) CallFunc();
    return finishCreate(action, action != nullptr && action->initWithFunction(function));
}

bool CallFunc::initWithFunction(const std::function<void()>& function)
{
    _function = function;
    return true;
}

CallFunc* CallFunc::clone() const
{
    // The clone gets a copy of the std::function, so a lambda's captured values are copied, while
    // captured pointers still refer to the same objects.
    return create(_function);
}

CallFunc* CallFunc::reverse() const
{
    return clone();
}

void CallFunc::update(float t)
{
    ActionInstant::update(t);
    // The call happens whether or not there is a target, because execute only checks that a
    // function is set.
    execute();
}

void CallFunc::execute()
{
    // With an empty function the step does nothing instead of throwing std::bad_function_call.
    if (_function) {
        _function();
    }
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function)
{
    auto* action = new (std::nothrow) CallFuncN();
    return finishCreate(action, action != nullptr && action->initWithFunction(function));
}

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& function)
{
    _functionN = function;
    return true;
}

CallFuncN* CallFuncN::clone() const
{
    return create(_functionN);
}

void CallFuncN::execute()
{
    if (_functionN) {
        // The function gets the current target unchecked, so it can receive null.
        _functionN(_target);
    }
}

} // namespace engine
