// Real nodes that write their draws and life-cycle calls into a journal, and an action manager that keeps what
// nodes ask of it.
#pragma once

#include "engine/actions/ActionManager.h"
#include "engine/scene/Node.h"

#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Journal entries are "<name>.<operation>"; the real node's operation runs after the note.
template <class Base = engine::Node> class JournalNodeOf : public Base
{
public:
    static JournalNodeOf* create(std::string name, std::vector<std::string>* journal)
    {
        auto* node = new (std::nothrow) JournalNodeOf(std::move(name), journal);
        node->init();
        node->autorelease();
        return node;
    }

    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override
    {
        note("draw");
        lastDrawTransform = transform;
        lastDrawFlags = flags;
        Base::draw(renderer, transform, flags);
    }
    void onEnter() override
    {
        note("onEnter");
        Base::onEnter();
    }
    void onEnterTransitionDidFinish() override
    {
        note("onEnterTransitionDidFinish");
        Base::onEnterTransitionDidFinish();
    }
    void onExit() override
    {
        note("onExit");
        Base::onExit();
    }
    void onExitTransitionDidStart() override
    {
        note("onExitTransitionDidStart");
        Base::onExitTransitionDidStart();
    }
    void cleanup() override
    {
        note("cleanup");
        Base::cleanup();
    }
    void updateColor() override { ++colorUpdates; }

    const std::string& journalName() const { return _journalName; }
    engine::Mat4 lastDrawTransform;
    uint32_t lastDrawFlags = 0;
    int colorUpdates = 0;

protected:
    JournalNodeOf(std::string name, std::vector<std::string>* journal)
        : _journalName(std::move(name)), _journal(journal)
    {
        Base::setName(_journalName);
    }

    void note(const std::string& operation)
    {
        if (_journal != nullptr) {
            _journal->push_back(_journalName + "." + operation);
        }
    }

private:
    std::string _journalName;
    std::vector<std::string>* _journal;
};

using JournalNode = JournalNodeOf<engine::Node>;

// Keeps, per target, the actions added, whether they were added paused, and the target's pause state.
class KeptActionManager : public engine::ActionManager
{
public:
    static KeptActionManager* create()
    {
        auto* manager = new KeptActionManager();
        manager->autorelease();
        return manager;
    }

    struct Target
    {
        std::vector<std::pair<engine::Action*, bool>> actions;
        bool paused = false;
        int removals = 0;
    };

    void update(float) override {}
    void addAction(engine::Action* action, engine::Node* target, bool paused) override
    {
        targets[target].actions.emplace_back(action, paused);
    }
    void removeAllActionsFromTarget(engine::Node* target) override
    {
        auto& entry = targets[target];
        entry.actions.clear();
        ++entry.removals;
    }
    void removeAction(engine::Action*) override {}
    void removeActionByTag(int, engine::Node*) override {}
    void removeAllActionsByTag(int, engine::Node*) override {}
    void removeActionsByFlags(unsigned int, engine::Node*) override {}
    engine::Action* getActionByTag(int, const engine::Node*) const override { return nullptr; }
    size_t getNumberOfRunningActionsInTarget(const engine::Node* target) const override
    {
        const auto found = targets.find(target);
        return found != targets.end() ? found->second.actions.size() : 0;
    }
    size_t getNumberOfRunningActionsInTargetByTag(const engine::Node*, int) override { return 0; }
    void pauseTarget(engine::Node* target) override { targets[target].paused = true; }
    void resumeTarget(engine::Node* target) override { targets[target].paused = false; }

    std::map<const engine::Node*, Target> targets;
};

} // namespace testsupport
