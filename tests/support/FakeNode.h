// A stand-in for engine::Node as the scheduler sees it: a reference-counted target with a per-frame update.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Scheduler.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class FakeNode : public engine::Ref
{
public:
    // Each update appends the node's name to the journal.
    FakeNode(std::string name, std::vector<std::string>* journal) : _name(std::move(name)), _journal(journal) {}

    // The per-frame update that Scheduler::scheduleUpdate calls with the time step.
    virtual void update(float dt)
    {
        _lastStep = dt;
        if (_journal != nullptr) {
            _journal->push_back(_name);
        }
        if (onUpdate) {
            onUpdate(dt);
        }
    }

    // A member function to schedule as a timer.
    void tick(float dt)
    {
        if (_journal != nullptr) {
            _journal->push_back(_name + ".tick");
        }
        _lastStep = dt;
    }

    // Like a node entering or leaving the running scene: resumes or pauses its scheduler entries.
    void onEnter(engine::Scheduler& scheduler) { scheduler.resumeTarget(this); }
    void onExit(engine::Scheduler& scheduler) { scheduler.pauseTarget(this); }

    const std::string& name() const { return _name; }
    float lastStep() const { return _lastStep; }

    // Runs inside update, for tests that change the scheduler from an update.
    std::function<void(float)> onUpdate;

private:
    std::string _name;
    std::vector<std::string>* _journal;
    float _lastStep = -1.0f;
};

} // namespace testsupport
