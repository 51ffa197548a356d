#include "engine/base/EventSceneGraph.h"

#include "engine/base/Director.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Speaks to the director and the real nodes. Without a director there is no running scene, and positions pass
// through unchanged until the director has a view to convert them with.
class SceneGraphBridge : public EventSceneGraph
{
public:
    Scene* getRunningScene() override
    {
        Director* director = Director::getInstanceIfMade();
        return director != nullptr ? director->getRunningScene() : nullptr;
    }
    Vec2 convertToGL(const Vec2& point) override
    {
        Director* director = Director::getInstanceIfMade();
        return director != nullptr && director->getOpenGLView() != nullptr ? director->convertToGL(point) : point;
    }
    Node* getSceneRoot(Scene* scene) override { return scene; }
    std::vector<Camera*> getCameras(Scene* scene) override { return scene->getCameras(); }
    void sortAllChildren(Node* node) override { node->sortAllChildren(); }
    size_t getChildrenCount(Node* node) override { return node->getChildrenCount(); }
    Node* getChildAt(Node* node, size_t index) override { return node->getChildren().at(index); }
    int32_t getLocalZOrder(Node* node) override { return node->getLocalZOrder(); }
    float getGlobalZOrder(Node* node) override { return node->getGlobalZOrder(); }
    bool isRunning(Node* node) override { return node->isRunning(); }
    uint16_t getCameraMask(Node* node) override { return node->getCameraMask(); }
    bool isVisible(Camera* camera) override { return camera->isVisible(); }
    uint32_t getCameraFlag(Camera* camera) override { return camera->getCameraFlag(); }
    void setVisitingCamera(Camera* camera) override { Camera::setVisitingCamera(camera); }
};

SceneGraphBridge s_sceneGraph;
EventSceneGraph* s_installed = nullptr;

} // namespace

EventSceneGraph* EventSceneGraph::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_sceneGraph;
}

EventSceneGraph* EventSceneGraph::setInstance(EventSceneGraph* bridge)
{
    EventSceneGraph* previous = s_installed;
    s_installed = bridge;
    return previous;
}

} // namespace engine
