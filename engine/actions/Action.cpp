#include "engine/actions/Action.h"

#include "engine/base/ScriptSupport.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The script engine's code for an action's progress event.
constexpr int32_t kScriptActionUpdate = 0;
// Objects are proxied by a script engine of this type only.
constexpr int kScriptTypeProxied = 2;

} // namespace

Action::Action()
{
    if (ScriptEngine* scriptEngine = ScriptEngineManager::getRegisteredScriptEngine()) {
        _scriptType = scriptEngine->getScriptType();
    }
}

std::string Action::description() const
{
    return StringUtils::format("<Action | Tag = %d", _tag);
}

Action* Action::clone() const
{
    return nullptr;
}

Action* Action::reverse() const
{
    return nullptr;
}

bool Action::isDone() const
{
    return true;
}

void Action::startWithTarget(Node* target)
{
    _originalTarget = target;
    _target = target;
}

void Action::stop()
{
    _target = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

bool Action::sendUpdateToScript(float t)
{
    return sendUpdateToScript(this, t);
}

bool Action::sendUpdateToScript(Action* inner, float t) const
{
    if (_scriptType != kScriptTypeProxied) {
        return false;
    }
    return ScriptEngineManager::sendActionEventToScript(inner, kScriptActionUpdate, &t);
}

bool ActionInterval::initWithDuration(float duration)
{
    _duration = duration;
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
    return true;
}

void ActionInterval::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _elapsed = 0.0f;
    _firstTick = true;
    _done = false;
}

void ActionInterval::step(float dt)
{
    if (_firstTick) {
        // The first frame shows the start state, whatever time it took to reach it.
        _firstTick = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += dt;
    }
    float t = _elapsed / _duration;
    // 0 / 0 (a zero duration) and every other quotient that is not a number count as the end.
    t = std::isnan(t) ? 1.0f : std::min(t, 1.0f);
    // The + 0 turns a -0 into +0.
    t = std::max(t, 0.0f) + 0.0f;
    if (sendUpdateToScript(t)) {
        return;
    }
    update(t);
    _done = _elapsed >= _duration;
}

void ActionInstant::startWithTarget(Node* target)
{
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float)
{
    if (sendUpdateToScript(1.0f)) {
        return;
    }
    update(1.0f);
}

void ActionInstant::update(float)
{
    _done = true;
}

ExtraAction* ExtraAction::create()
{
    auto* action = new (std::nothrow) ExtraAction();
    return finishCreate(action, true);
}

ExtraAction* ExtraAction::clone() const
{
    return create();
}

ExtraAction* ExtraAction::reverse() const
{
    return create();
}

} // namespace engine
