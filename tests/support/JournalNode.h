// Real nodes that write their draws and life-cycle calls into a journal.
#pragma once

#include "engine/scene/Node.h"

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
        // The name also becomes the node's own name, and the node is returned already initialised
        // and autoreleased.
        auto* node = new (std::nothrow) JournalNodeOf(std::move(name), journal);
        node->init();
        node->autorelease();
        return node;
    }

    // The transform and flags are kept so a test can check exactly what the parent passed down.
    void draw(engine::Renderer* renderer, const engine::Mat4& transform, uint32_t flags) override
    {
        note("draw");
        lastDrawTransform = transform;
        lastDrawFlags = flags;
        Base::draw(renderer, transform, flags);
    }
    void onEnter() override
    {
        // The note is written before the base call, so this node's entry comes before any entries
        // that the base call causes.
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
    // The base is not called: this only counts the calls.
    void updateColor() override { ++colorUpdates; }

    const std::string& journalName() const { return _journalName; }
    engine::Mat4 lastDrawTransform;
    uint32_t lastDrawFlags = 0;
    int colorUpdates = 0;

protected:
    // Protected, so nodes are made through create, which also runs init and autorelease.
    JournalNodeOf(std::string name, std::vector<std::string>* journal)
        : _journalName(std::move(name)), _journal(journal)
    {
        Base::setName(_journalName);
    }

    void note(const std::string& operation)
    {
        // With a null journal nothing is recorded, but the base operations still run.
        if (_journal != nullptr) {
            _journal->push_back(_journalName + "." + operation);
        }
    }

private:
    std::string _journalName;
    std::vector<std::string>* _journal;
};

using JournalNode = JournalNodeOf<engine::Node>;

} // namespace testsupport
