/*
 * Acts as the root node of a frame: it owns a default camera, keeps a list of cameras sorted by
 * render order, and renders the whole tree once for each visible camera, flushing the renderer
 * after every pass. It also holds retained references to an optional 3D physics world, a
 * navigation mesh and their debug cameras, and owns a 2D physics world made by initWithPhysics.
 * These worlds are advanced by stepPhysicsAndNavigation and drawn after the camera passes. A
 * listener on the director's projection-changed event re-fits the default camera to the window.
 */
#include "engine/scene/Scene.h"

#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Camera.h"

#include <algorithm>
#include <new>

namespace engine {

namespace {

// Drops the old reference after taking the new one, so passing the same object again keeps it alive.
template <class T> void assignRetained(T*& field, T* value)
{
    if (value != nullptr) {
        value->retain();
    }
    if (field != nullptr) {
        field->release();
    }
    field = value;
}

} // namespace

Scene::Scene()
{
    // The scene is centred on its anchor but placed as if the anchor were at its origin.
    _ignoreAnchorPointForPosition = true;
    Node::setAnchorPoint(Vec2(0.5f, 0.5f));
    _cameraOrderDirty = true;
    // addChild registers the camera with this scene. removeAllChildren puts it back so it always
    // remains a child.
    _defaultCamera = Camera::create();
    if (_defaultCamera != nullptr) {
        addChild(_defaultCamera);
    }
    // The dispatcher is kept and retained so the destructor can remove the listener from this
    // exact dispatcher.
    _projectionDispatcher = _eventDispatcher;
    _projectionDispatcher->retain();
    _projectionListener = _projectionDispatcher->addCustomEventListener(
        Director::EVENT_PROJECTION_CHANGED, [this](EventCustom* event) { onProjectionChanged(event); });
    if (_projectionListener != nullptr) {
        _projectionListener->retain();
    }
    // Makes sure no camera from an earlier render is still marked as visiting while the scene is
    // being built.
    Camera::setVisitingCamera(nullptr);
}

Scene::~Scene()
{
    // Passing null releases each retained reference once and clears the field.
    assignRetained<Physics3DWorld>(_physics3DWorld, nullptr);
    assignRetained<Camera>(_physics3DDebugCamera, nullptr);
    assignRetained<NavMesh>(_navMesh, nullptr);
    assignRetained<Camera>(_navMeshDebugCamera, nullptr);
    // The listener leaves the dispatcher it joined, even if the scene was given another one since.
    if (_projectionListener != nullptr) {
        _projectionDispatcher->removeEventListener(_projectionListener);
        _projectionListener->release();
        _projectionListener = nullptr;
    }
    _projectionDispatcher->release();
    // The 2D physics world is owned outright, not reference-counted, so it is deleted rather than
    // released.
    delete _physicsWorld;
    _physicsWorld = nullptr;
}

Scene* Scene::create()
{
    auto* scene = new (std::nothrow) Scene();
    if (scene != nullptr && scene->init()) {
        scene->autorelease();
        return scene;
    }
    // A failed init has not autoreleased the scene, so it is deleted directly.
    delete scene;
    return nullptr;
}

Scene* Scene::createWithSize(const Size& size)
{
    auto* scene = new (std::nothrow) Scene();
    if (scene != nullptr && scene->initWithSize(size)) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

Scene* Scene::createWithPhysics()
{
    auto* scene = new (std::nothrow) Scene();
    if (scene != nullptr && scene->initWithPhysics()) {
        scene->autorelease();
        return scene;
    }
    delete scene;
    return nullptr;
}

bool Scene::init()
{
    setContentSize(_director->getWinSize());
    return true;
}

bool Scene::initWithSize(const Size& size)
{
    setContentSize(size);
    return true;
}

bool Scene::initWithPhysics()
{
    _physicsWorld = PhysicsWorld::construct(this);
    // The PhysicsWorld made above is not freed here on failure; the destructor deletes it when
    // create deletes the scene.
    if (_physicsWorld == nullptr || _director == nullptr) {
        return false;
    }
    setContentSize(_director->getWinSize());
    Physics3DWorldDescriptor descriptor;
    // Gravity points down the y axis at 9.8 units per second squared, and debug drawing starts
    // off.
    descriptor.gravity = Vec3(0.0f, -9.8f, 0.0f);
    descriptor.debugDrawEnabled = false;
    Physics3DWorld* world = Physics3DWorld::create(&descriptor);
    if (world == nullptr) {
        return false;
    }
    assignRetained(_physics3DWorld, world);
    return true;
}

std::string Scene::getDescription() const
{
    return "<Scene | tag = " + std::to_string(_tag) + ">";
}

const std::vector<Camera*>& Scene::getCameras()
{
    if (_cameraOrderDirty) {
        // A stable sort keeps insertion order for equal render orders. For example, A(1), B(0),
        // C(1) becomes B, A, C. Sorting happens only while the dirty flag is set.
        std::stable_sort(_cameras.begin(), _cameras.end(),
                         [](const Camera* a, const Camera* b) { return a->getRenderOrder() < b->getRenderOrder(); });
        _cameraOrderDirty = false;
    }
    return _cameras;
}

bool Scene::addCamera(Camera* camera)
{
    // A camera already in the list is refused with false, so each camera appears at most once.
    if (std::find(_cameras.begin(), _cameras.end(), camera) != _cameras.end()) {
        return false;
    }
    _cameras.push_back(camera);
    return true;
}

void Scene::removeCamera(Camera* camera)
{
    const auto found = std::find(_cameras.begin(), _cameras.end(), camera);
    if (found != _cameras.end()) {
        _cameras.erase(found);
    }
}

void Scene::onProjectionChanged(EventCustom*)
{
    if (_defaultCamera != nullptr) {
        _defaultCamera->initForWindow();
    }
}

void Scene::render(Renderer* renderer, const Mat4& eyeTransform, const Mat4* eyeProjection)
{
    const Mat4& transform = getNodeToParentTransform();
    const Mat4 eyeInverse = eyeTransform.getInversed();
    Camera* defaultCamera = nullptr;

    // The list may not change under the loop: a camera entering or leaving during a visit waits for the next frame.
    const std::vector<Camera*> cameras = getCameras();
    for (Camera* camera : cameras) {
        if (!camera->isVisible()) {
            continue;
        }
        Camera::s_visitingCamera = camera;
        // If several visible cameras have flag 1, the last in render order becomes the fallback
        // camera for the 3D physics debug draw.
        if (camera->getCameraFlag() == 1) {
            defaultCamera = camera;
        }
        if (eyeProjection != nullptr) {
            camera->setAdditionalProjection(*eyeProjection * camera->getProjectionMatrix().getInversed());
        }
        camera->setAdditionalTransform(eyeInverse);
        _director->pushMatrix(Director::MatrixStackType::PROJECTION);
        _director->loadMatrix(Director::MatrixStackType::PROJECTION, camera->getViewProjectionMatrix());
        camera->beginPass();
        camera->clearBackground();

        // The whole tree is visited again for each camera, with the camera marked as visiting so
        // nodes can decide whether to draw for it.
        visit(renderer, transform, 0);

        if (_navMesh != nullptr && _navMeshDebugCamera == camera) {
            _navMesh->debugDraw(renderer);
        }
        // Each pass is flushed here, before the projection is popped, so every camera's commands
        // render with its own matrices.
        renderer->render();
        _director->popMatrix(Director::MatrixStackType::PROJECTION);
    }

    if (_physics3DWorld != nullptr && _physics3DWorld->isDebugDrawEnabled()) {
        // A debug camera set explicitly wins over the default camera; with neither, no debug pass
        // is drawn.
        Camera* camera = _physics3DDebugCamera != nullptr ? _physics3DDebugCamera : defaultCamera;
        if (camera != nullptr) {
            if (eyeProjection != nullptr) {
                camera->setAdditionalProjection(*eyeProjection * camera->getProjectionMatrix().getInversed());
            }
            camera->setAdditionalTransform(eyeInverse);
            _director->pushMatrix(Director::MatrixStackType::PROJECTION);
            _director->loadMatrix(Director::MatrixStackType::PROJECTION, camera->getViewProjectionMatrix());
            camera->beginPass();
            camera->clearBackground();
            _physics3DWorld->debugDraw(renderer);
            renderer->render();
            _director->popMatrix(Director::MatrixStackType::PROJECTION);
        }
    }

    // Cleared after all passes, so code outside rendering never sees a visiting camera.
    Camera::s_visitingCamera = nullptr;
}

void Scene::stepPhysicsAndNavigation(float deltaTime)
{
    if (_physicsWorld != nullptr && _physicsWorld->isAutoStep()) {
        // The 2D world is stepped only when it steps itself automatically. The 3D world and the
        // mesh are always advanced when present.
        _physicsWorld->update(deltaTime, false);
    }
    if (_physics3DWorld != nullptr) {
        _physics3DWorld->stepSimulate(deltaTime);
    }
    if (_navMesh != nullptr) {
        _navMesh->update(deltaTime);
    }
}

void Scene::removeAllChildren()
{
    Camera* defaultCamera = _defaultCamera;
    if (defaultCamera != nullptr) {
        // Without this retain, removing the camera could free it before it is added back.
        defaultCamera->retain();
    }
    Node::removeAllChildren();
    if (defaultCamera != nullptr) {
        addChild(defaultCamera);
        defaultCamera->release();
    }
}

void Scene::setNavMesh(NavMesh* navMesh)
{
    // Setting the same mesh again returns early, so its components are not removed and added back.
    if (navMesh == _navMesh) {
        return;
    }
    // The walkers and obstacles on stage leave the mesh that goes, before it may be freed, and join the new one.
    if (_navMesh != nullptr) {
        _navMesh->removeAllComponents();
    }
    assignRetained(_navMesh, navMesh);
    if (_navMesh != nullptr) {
        _navMesh->addComponentsOnStage(this);
    }
}

void Scene::setPhysics3DDebugCamera(Camera* camera)
{
    assignRetained(_physics3DDebugCamera, camera);
}

void Scene::setNavMeshDebugCamera(Camera* camera)
{
    assignRetained(_navMeshDebugCamera, camera);
}

} // namespace engine
