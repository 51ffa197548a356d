// The root node of one screen: it owns a default camera and renders its tree once per camera.
#pragma once

#include "engine/scene/Node.h"

#include <vector>

namespace engine {

class Camera;
class EventCustom;
class EventDispatcher;
class EventListenerCustom;
class NavMesh;
class Physics3DWorld;
class PhysicsWorld;

// Main thread only.
class Scene : public Node
{
    friend class Camera;

public:
    static Scene* create();
    // The content size is the given one; init is not run.
    static Scene* createWithSize(const Size& size);
    // Null, with a log line, when the physics worlds cannot be made.
    static Scene* createWithPhysics();

    std::string getDescription() const override;

    // The cameras that joined this scene, stable-sorted by render order.
    const std::vector<Camera*>& getCameras();
    Camera* getDefaultCamera() const { return _defaultCamera; }

    // One pass per visible camera: its view-projection on the director's projection stack, the visit, the
    // renderer's draw of what the pass queued. eyeProjection may be null.
    virtual void render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection);
    // Advances the physics worlds and the navigation mesh; nothing for a scene that has none. Virtual so that a
    // scene kind can take part in the director's frame step.
    virtual void stepPhysicsAndNavigation(float deltaTime);

    // Keeps the default camera as the only child.
    void removeAllChildren() override;

    PhysicsWorld* getPhysicsWorld() const { return _physicsWorld; }
    Physics3DWorld* getPhysics3DWorld() const { return _physics3DWorld; }
    void setNavMesh(NavMesh* navMesh);
    NavMesh* getNavMesh() const { return _navMesh; }
    void setPhysics3DDebugCamera(Camera* camera);
    void setNavMeshDebugCamera(Camera* camera);

    void onProjectionChanged(EventCustom* event);

protected:
    Scene();
    ~Scene() override;

    bool init() override;
    bool initWithSize(const Size& size);
    bool initWithPhysics();

    void setCameraOrderDirty() { _cameraOrderDirty = true; }
    // False when the camera is in the list already.
    bool addCamera(Camera* camera);
    void removeCamera(Camera* camera);

    std::vector<Camera*> _cameras;
    Camera* _defaultCamera = nullptr;
    bool _cameraOrderDirty = true;
    EventListenerCustom* _projectionListener = nullptr;
    EventDispatcher* _projectionDispatcher = nullptr;
    PhysicsWorld* _physicsWorld = nullptr;
    Physics3DWorld* _physics3DWorld = nullptr;
    Camera* _physics3DDebugCamera = nullptr;
    NavMesh* _navMesh = nullptr;
    Camera* _navMeshDebugCamera = nullptr;
};

} // namespace engine
