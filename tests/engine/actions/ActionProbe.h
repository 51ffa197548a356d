// Actions for tests that write every start, update and stop into a list, and a stage with a director for them.
#pragma once

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/scene/Node.h"

#include "support/DirectorStage.h"

#include <functional>
#include <string>
#include <vector>

namespace actiontest {

using Calls = std::vector<std::string>;

inline std::string progressText(float t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(t));
    return text;
}

// An interval action that notes "<name>.start", "<name>.update(t)" and "<name>.stop"; the optional hooks run in each
// step, before the interval step, and in the stop.
class ProbeInterval : public engine::ActionInterval
{
public:
    static ProbeInterval* create(float duration, std::string name, Calls* calls)
    {
        auto* probe = new ProbeInterval();
        probe->initWithDuration(duration);
        probe->_name = std::move(name);
        probe->_calls = calls;
        probe->autorelease();
        return probe;
    }

    ProbeInterval* clone() const override { return create(_duration, _name + "'", _calls); }
    ProbeInterval* reverse() const override { return create(_duration, _name + "~", _calls); }
    void startWithTarget(engine::Node* target) override
    {
        ActionInterval::startWithTarget(target);
        note("start");
    }
    void stop() override
    {
        note("stop");
        if (onStop) {
            onStop();
        }
        ActionInterval::stop();
    }
    void step(float dt) override
    {
        if (onStep) {
            onStep();
        }
        ActionInterval::step(dt);
    }
    void update(float t) override
    {
        updates.push_back(t);
        note("update(" + progressText(t) + ")");
    }

    std::vector<float> updates;
    std::function<void()> onStep;
    std::function<void()> onStop;

private:
    void note(const std::string& what)
    {
        if (_calls != nullptr) {
            _calls->push_back(_name + "." + what);
        }
    }

    std::string _name;
    Calls* _calls = nullptr;
};

// A stage whose director gives nodes their action manager; the manager is the director's unless a test makes its own.
class ActionStage : public testsupport::DirectorStage
{
protected:
    engine::ActionManager* manager() { return director->getActionManager(); }

    // A new node that the pool holds until the next drain.
    static engine::Node* node() { return engine::Node::create(); }
};

} // namespace actiontest
