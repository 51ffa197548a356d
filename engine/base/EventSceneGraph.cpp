/*
 * Forwards each bridge question to the director, scene, node or camera it concerns, and keeps the
 * process-wide choice between this built-in bridge and one a caller installs.
 */
#include "engine/base/EventSceneGraph.h"

#include "engine/base/Director.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

SceneGraphBridge s_sceneGraph;
// Null means the built-in bridge answers.
EventSceneGraph* s_installed = nullptr;

} // namespace

Scene* SceneGraphBridge::getRunningScene()
{
    Director* director = Director::getInstanceIfMade();
    // With no director, no scene is running and the answer is null.
    return director != nullptr ? director->getRunningScene() : nullptr;
}

Vec2 SceneGraphBridge::convertToGL(const Vec2& point)
{
    Director* director = Director::getInstanceIfMade();
    // A point such as (10, 20) comes back as (10, 20) until both a director and its view exist.
    return director != nullptr && director->getOpenGLView() != nullptr ? director->convertToGL(point) : point;
}

Node* SceneGraphBridge::getSceneRoot(Scene* scene)
{
    // A scene serves as its own root node.
    return scene;
}

std::vector<Camera*> SceneGraphBridge::getCameras(Scene* scene)
{
    return scene->getCameras();
}

void SceneGraphBridge::sortAllChildren(Node* node)
{
    node->sortAllChildren();
}

size_t SceneGraphBridge::getChildrenCount(Node* node)
{
    return node->getChildrenCount();
}

Node* SceneGraphBridge::getChildAt(Node* node, size_t index)
{
    // Callers keep the index below getChildrenCount of the same node.
    return node->getChildren().at(index);
}

int32_t SceneGraphBridge::getLocalZOrder(Node* node)
{
    return node->getLocalZOrder();
}

float SceneGraphBridge::getGlobalZOrder(Node* node)
{
    return node->getGlobalZOrder();
}

bool SceneGraphBridge::isRunning(Node* node)
{
    return node->isRunning();
}

uint16_t SceneGraphBridge::getCameraMask(Node* node)
{
    return node->getCameraMask();
}

bool SceneGraphBridge::isVisible(Camera* camera)
{
    return camera->isVisible();
}

uint32_t SceneGraphBridge::getCameraFlag(Camera* camera)
{
    return camera->getCameraFlag();
}

void SceneGraphBridge::setVisitingCamera(Camera* camera)
{
    Camera::setVisitingCamera(camera);
}

EventSceneGraph* EventSceneGraph::getInstance()
{
    return s_installed != nullptr ? s_installed : &s_sceneGraph;
}

EventSceneGraph* EventSceneGraph::setInstance(EventSceneGraph* bridge)
{
    EventSceneGraph* previous = s_installed;
    s_installed = bridge;
    // Answering the earlier bridge lets a caller put it back; null here means the built-in one was
    // in use.
    return previous;
}

} // namespace engine
