#include "engine/base/EventSceneGraph.h"

namespace engine {

namespace {

// Stands in while no director has installed a bridge: an empty world in which nothing runs.
class NoSceneGraph : public EventSceneGraph
{
public:
    Scene* getRunningScene() override { return nullptr; }
    Vec2 convertToGL(const Vec2& point) override { return point; }
    Node* getSceneRoot(Scene*) override { return nullptr; }
    std::vector<Camera*> getCameras(Scene*) override { return {}; }
    void sortAllChildren(Node*) override {}
    size_t getChildrenCount(Node*) override { return 0; }
    Node* getChildAt(Node*, size_t) override { return nullptr; }
    int32_t getLocalZOrder(Node*) override { return 0; }
    float getGlobalZOrder(Node*) override { return 0.0f; }
    bool isRunning(Node*) override { return false; }
    uint16_t getCameraMask(Node*) override { return 0; }
    bool isVisible(Camera*) override { return false; }
    uint32_t getCameraFlag(Camera*) override { return 0; }
    void setVisitingCamera(Camera*) override {}
};

NoSceneGraph s_noSceneGraph;
EventSceneGraph* s_installed = nullptr;

} // namespace

EventSceneGraph* EventSceneGraph::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_noSceneGraph;
}

EventSceneGraph* EventSceneGraph::setInstance(EventSceneGraph* bridge)
{
    EventSceneGraph* previous = s_installed;
    s_installed = bridge;
    return previous;
}

} // namespace engine
