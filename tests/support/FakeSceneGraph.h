// Stand-ins for the scene graph's nodes, scenes and cameras, and the bridge through which events reach them.
#pragma once

#include "engine/base/EventDispatcher.h"
#include "engine/base/EventSceneGraph.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A node as the event dispatcher sees it: children in drawing order once sorted (local z, then order of arrival),
// local and global z, a running flag, a camera mask. Like a real node it tells the dispatcher when its order changes,
// pauses and resumes its listeners when it leaves and enters the running scene, and removes them when destroyed.
// The engine library only declares engine::Node, so a fake hands out its own address as the node handle.
class FakeSceneNode
{
public:
    FakeSceneNode(engine::EventDispatcher* dispatcher, std::string name)
        : _dispatcher(dispatcher), _name(std::move(name))
    {
        _dispatcher->retain();
    }

    virtual ~FakeSceneNode()
    {
        _dispatcher->removeEventListenersForTarget(node(), false);
        _dispatcher->release();
    }

    engine::Node* node() { return reinterpret_cast<engine::Node*>(this); }
    static FakeSceneNode* from(engine::Node* node) { return reinterpret_cast<FakeSceneNode*>(node); }

    // Adds a new child; it enters the running scene with its parent.
    FakeSceneNode* addChild(std::string name, int localZOrder = 0)
    {
        return adoptChild(std::make_unique<FakeSceneNode>(_dispatcher, std::move(name)), localZOrder);
    }

    // Adds a node detached from elsewhere; it enters the running scene with its new parent.
    FakeSceneNode* adoptChild(std::unique_ptr<FakeSceneNode> child, int localZOrder = 0)
    {
        child->_localZOrder = localZOrder;
        child->_parent = this;
        child->_orderOfArrival = ++s_arrivals;
        _reorderChildDirty = true;
        _children.push_back(std::move(child));
        FakeSceneNode* added = _children.back().get();
        if (_running) {
            added->onEnter();
        }
        return added;
    }

    // Detaches and hands back a child; it leaves the running scene.
    std::unique_ptr<FakeSceneNode> removeChild(FakeSceneNode* child)
    {
        auto found = std::find_if(_children.begin(), _children.end(), [&](const auto& c) { return c.get() == child; });
        if (found == _children.end()) {
            return nullptr;
        }
        if (child->_running) {
            child->onExit();
        }
        std::unique_ptr<FakeSceneNode> detached = std::move(*found);
        _children.erase(found);
        detached->_parent = nullptr;
        return detached;
    }

    // Sorts only when flagged, then tells the dispatcher.
    void sortAllChildren()
    {
        if (!_reorderChildDirty) {
            return;
        }
        std::stable_sort(_children.begin(), _children.end(), [](const auto& a, const auto& b) {
            if (a->_localZOrder != b->_localZOrder) {
                return a->_localZOrder < b->_localZOrder;
            }
            return a->_orderOfArrival < b->_orderOfArrival;
        });
        _reorderChildDirty = false;
        _dispatcher->setDirtyForNode(node());
    }

    size_t childrenCount() const { return _children.size(); }
    FakeSceneNode* childAt(size_t index) const { return _children[index].get(); }

    void setLocalZOrder(int localZOrder)
    {
        if (localZOrder == _localZOrder) {
            return;
        }
        _localZOrder = localZOrder;
        if (_parent != nullptr) {
            _parent->_reorderChildDirty = true;
        }
        _dispatcher->setDirtyForNode(node());
    }
    int getLocalZOrder() const { return _localZOrder; }

    void setGlobalZOrder(float globalZOrder)
    {
        if (globalZOrder == _globalZOrder) {
            return;
        }
        _globalZOrder = globalZOrder;
        _dispatcher->setDirtyForNode(node());
    }
    float getGlobalZOrder() const { return _globalZOrder; }

    // Entering and leaving the running scene resume and pause the listeners of every node of the subtree.
    void onEnter()
    {
        _running = true;
        _dispatcher->resumeEventListenersForTarget(node(), false);
        for (auto& child : _children) {
            child->onEnter();
        }
    }
    void onExit()
    {
        for (auto& child : _children) {
            child->onExit();
        }
        _running = false;
        _dispatcher->pauseEventListenersForTarget(node(), false);
    }
    bool isRunning() const { return _running; }

    // Pauses or resumes this node's listeners alone; the node stays in the running scene.
    void pause() { _dispatcher->pauseEventListenersForTarget(node(), false); }
    void resume() { _dispatcher->resumeEventListenersForTarget(node(), false); }

    void setCameraMask(uint16_t mask) { _cameraMask = mask; }
    uint16_t getCameraMask() const { return _cameraMask; }

    const std::string& name() const { return _name; }
    FakeSceneNode* parent() const { return _parent; }

private:
    static inline unsigned s_arrivals = 0;

    engine::EventDispatcher* _dispatcher;
    std::string _name;
    FakeSceneNode* _parent = nullptr;
    std::vector<std::unique_ptr<FakeSceneNode>> _children;
    bool _reorderChildDirty = false;
    unsigned _orderOfArrival = 0;
    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    bool _running = false;
    uint16_t _cameraMask = 1;
};

// A camera as the dispatcher sees it: a depth that orders the scene's cameras, a flag and a visible flag.
class FakeSceneCamera
{
public:
    FakeSceneCamera(std::string name, float depth, uint32_t flag) : _name(std::move(name)), _depth(depth), _flag(flag)
    {
    }

    engine::Camera* camera() { return reinterpret_cast<engine::Camera*>(this); }
    static FakeSceneCamera* from(engine::Camera* camera) { return reinterpret_cast<FakeSceneCamera*>(camera); }

    const std::string& name() const { return _name; }
    float depth() const { return _depth; }
    uint32_t flag() const { return _flag; }
    bool visible = true;

private:
    std::string _name;
    float _depth;
    uint32_t _flag;
};

// The root of a screen with its cameras, ordered by depth (equal depths in order of addition).
class FakeScene : public FakeSceneNode
{
public:
    explicit FakeScene(engine::EventDispatcher* dispatcher) : FakeSceneNode(dispatcher, "scene")
    {
        addCamera("default", 0.0f, 1);
    }

    engine::Scene* scene() { return reinterpret_cast<engine::Scene*>(this); }
    static FakeScene* from(engine::Scene* scene) { return reinterpret_cast<FakeScene*>(scene); }

    FakeSceneCamera* addCamera(std::string name, float depth, uint32_t flag)
    {
        _cameras.push_back(std::make_unique<FakeSceneCamera>(std::move(name), depth, flag));
        return _cameras.back().get();
    }
    FakeSceneCamera* defaultCamera() { return _cameras.front().get(); }

    std::vector<engine::Camera*> cameras() const
    {
        std::vector<FakeSceneCamera*> sorted;
        for (const auto& camera : _cameras) {
            sorted.push_back(camera.get());
        }
        std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->depth() < b->depth(); });
        std::vector<engine::Camera*> handles;
        for (FakeSceneCamera* camera : sorted) {
            handles.push_back(camera->camera());
        }
        return handles;
    }

private:
    std::vector<std::unique_ptr<FakeSceneCamera>> _cameras;
};

// The director's and the scene graph's side of the bridge, installed for the fake's lifetime. Its view-to-GL
// conversion flips y within a design height, as the director's does with an identity model-view.
class FakeSceneGraph : public engine::EventSceneGraph
{
public:
    explicit FakeSceneGraph(float designHeight = 640.0f) : _designHeight(designHeight)
    {
        _previous = engine::EventSceneGraph::setInstance(this);
    }
    ~FakeSceneGraph() override { engine::EventSceneGraph::setInstance(_previous); }

    // The old scene leaves, the new one enters unless it runs already; null stops running any.
    void runScene(FakeScene* scene)
    {
        if (_running != nullptr) {
            _running->onExit();
        }
        _running = scene;
        if (_running != nullptr && !_running->isRunning()) {
            _running->onEnter();
        }
    }

    FakeSceneCamera* visitingCamera() const { return _visiting; }

    engine::Scene* getRunningScene() override { return _running != nullptr ? _running->scene() : nullptr; }
    engine::Vec2 convertToGL(const engine::Vec2& point) override { return {point.x, _designHeight - point.y}; }
    engine::Node* getSceneRoot(engine::Scene* scene) override { return FakeScene::from(scene)->node(); }
    std::vector<engine::Camera*> getCameras(engine::Scene* scene) override { return FakeScene::from(scene)->cameras(); }
    void sortAllChildren(engine::Node* node) override { FakeSceneNode::from(node)->sortAllChildren(); }
    size_t getChildrenCount(engine::Node* node) override { return FakeSceneNode::from(node)->childrenCount(); }
    engine::Node* getChildAt(engine::Node* node, size_t index) override
    {
        return FakeSceneNode::from(node)->childAt(index)->node();
    }
    int32_t getLocalZOrder(engine::Node* node) override { return FakeSceneNode::from(node)->getLocalZOrder(); }
    float getGlobalZOrder(engine::Node* node) override { return FakeSceneNode::from(node)->getGlobalZOrder(); }
    bool isRunning(engine::Node* node) override { return FakeSceneNode::from(node)->isRunning(); }
    uint16_t getCameraMask(engine::Node* node) override { return FakeSceneNode::from(node)->getCameraMask(); }
    bool isVisible(engine::Camera* camera) override { return FakeSceneCamera::from(camera)->visible; }
    uint32_t getCameraFlag(engine::Camera* camera) override { return FakeSceneCamera::from(camera)->flag(); }
    void setVisitingCamera(engine::Camera* camera) override
    {
        _visiting = camera != nullptr ? FakeSceneCamera::from(camera) : nullptr;
    }

private:
    engine::EventSceneGraph* _previous = nullptr;
    float _designHeight;
    FakeScene* _running = nullptr;
    FakeSceneCamera* _visiting = nullptr;
};

} // namespace testsupport
