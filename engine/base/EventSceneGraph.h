// What events and the event dispatcher ask of the scene graph and the director, behind one replaceable bridge.
#pragma once

#include "engine/util/Vec2.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Camera;
class Node;
class Scene;

// The dispatcher and the events reach nodes, scenes, cameras and the director through this bridge. The built-in one
// speaks to the real scene graph and director; a harness may install another.
class EventSceneGraph
{
public:
    // The installed bridge, or the one without a scene graph; never null.
    static EventSceneGraph* getInstance();
    // Installs a bridge (null goes back to the one without a scene graph) and answers the one installed before.
    static EventSceneGraph* setInstance(EventSceneGraph* bridge);

    virtual ~EventSceneGraph() = default;

    // The director: its running scene (null when none runs) and its view-to-GL conversion of a point.
    virtual Scene* getRunningScene() = 0;
    virtual Vec2 convertToGL(const Vec2& point) = 0;

    // A scene: as the root node of its tree, and its cameras ordered by camera depth.
    virtual Node* getSceneRoot(Scene* scene) = 0;
    virtual std::vector<Camera*> getCameras(Scene* scene) = 0;

    // A node: the re-sort of its children when they are flagged, its children in list order (entries may be null),
    // its two z orders, whether it is part of the running scene, and its 16-bit camera mask.
    virtual void sortAllChildren(Node* node) = 0;
    virtual size_t getChildrenCount(Node* node) = 0;
    virtual Node* getChildAt(Node* node, size_t index) = 0;
    virtual int32_t getLocalZOrder(Node* node) = 0;
    virtual float getGlobalZOrder(Node* node) = 0;
    virtual bool isRunning(Node* node) = 0;
    virtual uint16_t getCameraMask(Node* node) = 0;

    // A camera: whether it is visible, its 32-bit flag, and the process-wide camera of the pass being handled.
    virtual bool isVisible(Camera* camera) = 0;
    virtual uint32_t getCameraFlag(Camera* camera) = 0;
    virtual void setVisitingCamera(Camera* camera) = 0;
};

// The built-in bridge: the director and the real nodes. Without a director there is no running scene, and positions
// pass through unchanged until the director has a view to convert them with.
class SceneGraphBridge : public EventSceneGraph
{
public:
    Scene* getRunningScene() override;
    Vec2 convertToGL(const Vec2& point) override;
    Node* getSceneRoot(Scene* scene) override;
    std::vector<Camera*> getCameras(Scene* scene) override;
    void sortAllChildren(Node* node) override;
    size_t getChildrenCount(Node* node) override;
    Node* getChildAt(Node* node, size_t index) override;
    int32_t getLocalZOrder(Node* node) override;
    float getGlobalZOrder(Node* node) override;
    bool isRunning(Node* node) override;
    uint16_t getCameraMask(Node* node) override;
    bool isVisible(Camera* camera) override;
    uint32_t getCameraFlag(Camera* camera) override;
    void setVisitingCamera(Camera* camera) override;
};

} // namespace engine
