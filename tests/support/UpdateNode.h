// A real node as the scheduler sees it: a target with a per-frame update and a member function to time.
#pragma once

#include "engine/base/Scheduler.h"
#include "engine/scene/Node.h"

#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class UpdateNode : public engine::Node
{
public:
    // One reference, the caller's. Each update appends the node's name to the journal.
    static UpdateNode* create(std::string name, std::vector<std::string>* journal)
    {
        auto* node = new (std::nothrow) UpdateNode(std::move(name), journal);
        node->init();
        return node;
    }

    void update(float dt) override
    {
        _lastStep = dt;
        if (_journal != nullptr) {
            _journal->push_back(_journalName);
        }
        if (onUpdate) {
            onUpdate(dt);
        }
    }

    // A member function to schedule as a timer.
    void tick(float dt)
    {
        if (_journal != nullptr) {
            _journal->push_back(_journalName + ".tick");
        }
        _lastStep = dt;
    }

    float lastStep() const { return _lastStep; }

    // Runs inside update, for tests that change the scheduler from an update.
    std::function<void(float)> onUpdate;

private:
    UpdateNode(std::string name, std::vector<std::string>* journal) : _journalName(std::move(name)), _journal(journal)
    {
    }

    std::string _journalName;
    std::vector<std::string>* _journal;
    float _lastStep = -1.0f;
};

// One node for the scope of a test, using the test's scheduler for its own pauses and timers; declare it after the
// scheduler so that it goes first.
class ScopedUpdateNode
{
public:
    ScopedUpdateNode(std::string name, std::vector<std::string>* journal, engine::Scheduler* scheduler)
        : _node(UpdateNode::create(std::move(name), journal))
    {
        _node->setScheduler(scheduler);
    }
    ~ScopedUpdateNode() { _node->release(); }

    ScopedUpdateNode(const ScopedUpdateNode&) = delete;
    ScopedUpdateNode& operator=(const ScopedUpdateNode&) = delete;

    UpdateNode* get() const { return _node; }
    UpdateNode* operator->() const { return _node; }

private:
    UpdateNode* _node;
};

} // namespace testsupport
