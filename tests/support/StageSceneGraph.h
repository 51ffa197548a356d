// Real nodes, scenes and cameras built by name for event tests, and a bridge that stands for the director only:
// it names the running scene and converts view points, while everything about nodes and cameras is the real one.
#pragma once

#include "engine/base/EventDispatcher.h"
#include "engine/base/EventSceneGraph.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A handle on one real node of a test's tree. The node tells the given dispatcher about its order, pauses and
// resumes its listeners there and removes them when it is destroyed. Handles own the handles of the children.
class StageNode
{
public:
    StageNode(engine::EventDispatcher* dispatcher, std::string name)
        : StageNode(dispatcher, engine::Node::create(), std::move(name))
    {
    }
    virtual ~StageNode()
    {
        _children.clear();
        _node->release();
    }

    StageNode(const StageNode&) = delete;
    StageNode& operator=(const StageNode&) = delete;

    engine::Node* node() const { return _node; }

    // Adds a new child; it enters with its parent when the parent runs.
    StageNode* addChild(std::string name, int localZOrder = 0)
    {
        return adoptChild(std::make_unique<StageNode>(_dispatcher, std::move(name)), localZOrder);
    }

    // Adds a node detached from elsewhere.
    StageNode* adoptChild(std::unique_ptr<StageNode> child, int localZOrder = 0)
    {
        child->_parent = this;
        _node->addChild(child->node(), localZOrder);
        _children.push_back(std::move(child));
        return _children.back().get();
    }

    // Detaches a child, which leaves the running scene, and hands back its handle.
    std::unique_ptr<StageNode> removeChild(StageNode* child)
    {
        auto found = std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == child; });
        if (found == _children.end()) {
            return nullptr;
        }
        _node->removeChild(child->node(), false);
        std::unique_ptr<StageNode> detached = std::move(*found);
        _children.erase(found);
        detached->_parent = nullptr;
        return detached;
    }

    // The handles in the order they were added.
    size_t childrenCount() const { return _children.size(); }
    StageNode* childAt(size_t index) const { return _children[index].get(); }

    void setLocalZOrder(int localZOrder) { _node->setLocalZOrder(localZOrder); }
    int getLocalZOrder() const { return _node->getLocalZOrder(); }
    void setGlobalZOrder(float globalZOrder) { _node->setGlobalZOrder(globalZOrder); }
    float getGlobalZOrder() const { return _node->getGlobalZOrder(); }
    void onEnter() { _node->onEnter(); }
    void onExit() { _node->onExit(); }
    bool isRunning() const { return _node->isRunning(); }
    void pause() { _node->pause(); }
    void resume() { _node->resume(); }
    void setCameraMask(uint16_t mask) { _node->setCameraMask(mask, false); }
    uint16_t getCameraMask() const { return _node->getCameraMask(); }

    const std::string& name() const { return _node->getName(); }
    StageNode* parent() const { return _parent; }

protected:
    StageNode(engine::EventDispatcher* dispatcher, engine::Node* node, std::string name)
        : _dispatcher(dispatcher), _node(node)
    {
        _node->retain();
        _node->setName(name);
        _node->setEventDispatcher(dispatcher);
    }

    engine::EventDispatcher* _dispatcher;
    engine::Node* _node;
    StageNode* _parent = nullptr;
    std::vector<std::unique_ptr<StageNode>> _children;
};

// A real scene with its real default camera (named "default"); more cameras join when the scene runs.
class StageScene : public StageNode
{
public:
    explicit StageScene(engine::EventDispatcher* dispatcher)
        : StageNode(dispatcher, engine::Scene::create(), "scene")
    {
        scene()->getDefaultCamera()->setName("default");
        scene()->getDefaultCamera()->setEventDispatcher(dispatcher);
    }

    engine::Scene* scene() const { return static_cast<engine::Scene*>(_node); }

    engine::Camera* addCamera(const std::string& name, int8_t depth, uint32_t flag)
    {
        engine::Camera* camera = engine::Camera::create();
        camera->setName(name);
        camera->setDepth(depth);
        camera->setCameraFlag(flag);
        camera->setEventDispatcher(_dispatcher);
        _node->addChild(camera);
        return camera;
    }
    engine::Camera* defaultCamera() const { return scene()->getDefaultCamera(); }
};

// The director's side of the bridge, installed for the stage's lifetime: the running scene is the one given to
// runScene, and view points flip within a design height as the director's conversion does with an identity view.
class StageSceneGraph : public engine::SceneGraphBridge
{
public:
    explicit StageSceneGraph(float designHeight = 640.0f) : _designHeight(designHeight)
    {
        _previous = engine::EventSceneGraph::setInstance(this);
    }
    ~StageSceneGraph() override { engine::EventSceneGraph::setInstance(_previous); }

    // The old scene leaves, the new one enters unless it runs already; null stops running any.
    void runScene(StageScene* scene)
    {
        if (_running != nullptr) {
            _running->onExit();
        }
        _running = scene;
        if (_running != nullptr && !_running->isRunning()) {
            _running->onEnter();
        }
    }

    // The camera the dispatcher made the visiting one, or null.
    const engine::Camera* visitingCamera() const { return engine::Camera::getVisitingCamera(); }

    engine::Scene* getRunningScene() override { return _running != nullptr ? _running->scene() : nullptr; }
    engine::Vec2 convertToGL(const engine::Vec2& point) override { return {point.x, _designHeight - point.y}; }

private:
    engine::EventSceneGraph* _previous = nullptr;
    float _designHeight;
    StageScene* _running = nullptr;
};

} // namespace testsupport
