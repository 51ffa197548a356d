// Real nodes, scenes, a transition and a character-map label that also write what is asked of them into a journal.
#pragma once

#include "engine/actions/TransitionScene.h"
#include "engine/scene/Scene.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Journal entries are "<name>.<operation>"; each operation is noted, then the real node's runs.
template <class Base> class Recording : public Base
{
public:
    Recording(std::string name, std::vector<std::string>* journal) : _name(std::move(name)), _journal(journal) {}
    // Notes "destroyed" from the destructor, so a test can see when the last release freed the
    // node; the journal must still exist at that point unless it was null.
    ~Recording() override { note("destroyed"); }

    void onEnter() override
    {
        // Each override notes its entry first and then calls the base, so an entry marks the start
        // of the call, ahead of whatever the base goes on to do.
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
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override
    {
        note("visit");
        Base::visit(renderer, parentTransform, parentFlags);
    }
    void setScale(float scale) override
    {
        // The requested scale is kept in the public field before it is forwarded, so tests can
        // read the last value asked for; it is not journalled.
        this->scale = scale;
        Base::setScale(scale);
    }
    void setPosition(const engine::Vec2& position) override
    {
        this->position = position;
        Base::setPosition(position);
    }

    const std::string& name() const { return _name; }
    float scale = 1.0f;
    engine::Vec2 position;

protected:
    // With a null journal the node records nothing and still behaves as the real one.
    void note(const std::string& operation)
    {
        if (_journal != nullptr) {
            _journal->push_back(_name + "." + operation);
        }
    }

private:
    std::string _name;
    std::vector<std::string>* _journal;
};

using RecordingNode = Recording<engine::Node>;

class RecordingScene : public Recording<engine::Scene>
{
public:
    using Recording::Recording;
    // Autoreleased, like a scene from its create function.
    static RecordingScene* create(std::string name, std::vector<std::string>* journal)
    {
        // Autoreleased as a create function does: the caller holds no reference of its own, so it
        // must retain the scene to keep it past the pool's next drain.
        auto* scene = new RecordingScene(std::move(name), journal);
        scene->autorelease();
        return scene;
    }

    // The base step is never called, so no physics or navigation runs; the step is only remembered
    // and journalled.
    void stepPhysicsAndNavigation(float deltaTime) override
    {
        lastStep = deltaTime;
        note("step");
    }

    // Stays -1 until the first step, which tells a never-stepped scene from one stepped with zero.
    float lastStep = -1.0f;
};

class RecordingTransitionScene : public Recording<engine::TransitionScene>
{
public:
    using Recording::Recording;
    // A transition of one second to the incoming scene.
    static RecordingTransitionScene* create(std::string name, std::vector<std::string>* journal,
                                            engine::Scene* inScene)
    {
        auto* scene = new RecordingTransitionScene(std::move(name), journal);
        // The one-second transition to the incoming scene is set up before autorelease, so the
        // caller gets a ready transition.
        scene->initWithDuration(1.0f, inScene);
        scene->autorelease();
        return scene;
    }

    // Left empty, so the transition neither steps nor journals a step.
    void stepPhysicsAndNavigation(float) override {}
};

} // namespace testsupport
