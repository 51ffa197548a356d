// A node that supplies the view and projection of one render pass of its scene.
#pragma once

#include "engine/scene/Node.h"
#include "engine/util/AABB.h"
#include "engine/util/Frustum.h"

#include <cstdint>

namespace engine {

class Scene;

// The viewport that cameras use, in drawable pixels.
struct Viewport
{
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;

    bool operator==(const Viewport&) const = default;
};

class Camera;

// Clears the background of a camera's pass.
class CameraBackgroundClearer : public Ref
{
public:
    virtual void clearBackground(Camera* camera) = 0;
    virtual bool isValid() = 0;
};

// Main thread only. The visiting camera and the default viewport are process-wide.
class Camera : public Node
{
    friend class Scene;

public:
    enum class Type : int32_t {
        PERSPECTIVE = 1,
        ORTHOGRAPHIC = 2,
    };

    // Set up for the window, depth 0.
    static Camera* create();
    // Depth −1.
    static Camera* createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    static Camera* createOrthographic(float width, float height, float nearPlane, float farPlane);

    // The camera of the pass being drawn, or of the touch being offered; null otherwise.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    // Set by a scene's render and by the event dispatcher while it offers a touch.
    static void setVisitingCamera(Camera* camera) { s_visitingCamera = camera; }
    static const Viewport& getDefaultViewport() { return s_defaultViewport; }
    static void setDefaultViewport(const Viewport& viewport) { s_defaultViewport = viewport; }
    // The running scene's default camera, or null when no scene runs.
    static Camera* getDefaultCamera();

    bool initForWindow();
    bool initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane);
    bool initOrthographic(float width, float height, float nearPlane, float farPlane);

    Type getType() const { return _type; }
    uint32_t getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(uint32_t flag) { _cameraFlag = flag; }

    // Turns the camera towards the target; its position is unchanged.
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0.0f, 1.0f, 0.0f));

    const Mat4& getProjectionMatrix() const { return _projection; }
    const Mat4& getViewMatrix() const;
    const Mat4& getViewProjectionMatrix() const;
    // Projection := matrix × projection.
    void setAdditionalProjection(const Mat4& matrix);

    // World point to window point, y from the top (project) or from the bottom (projectGL).
    Vec2 project(const Vec3& worldPoint) const;
    Vec2 projectGL(const Vec3& worldPoint) const;
    // Window point with depth (−1 near … 1 far) to world point, over the window or a viewport of the given size.
    Vec3 unproject(const Vec3& windowPoint) const;
    Vec3 unprojectGL(const Vec3& windowPoint) const;
    Vec3 unproject(const Size& viewport, const Vec3& windowPoint) const;
    Vec3 unprojectGL(const Size& viewport, const Vec3& windowPoint) const;

    bool isVisibleInFrustum(const AABB* box) const;
    float getDepthInView(const Mat4& transform) const;

    void setDepth(int8_t depth);
    int8_t getDepth() const { return _depth; }
    // 0x7F00 + depth: the order of the camera's pass among its scene's cameras.
    int getRenderOrder() const;
    float getFarPlane() const { return _farPlane; }
    float getNearPlane() const { return _nearPlane; }
    float getFieldOfView() const { return _fieldOfView; }
    float getAspectRatio() const { return _aspectRatio; }

    void setScene(Scene* scene);
    bool isViewProjectionUpdated() const { return _viewProjectionUpdated; }

    void beginPass();
    void applyViewport();
    void clearBackground();
    void setBackgroundClearer(CameraBackgroundClearer* clearer);
    CameraBackgroundClearer* getBackgroundClearer() const { return _clearer; }
    bool isBackgroundClearerValid() const;

    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    Camera() = default;
    ~Camera() override;

    // Keeps the view in step with the camera's place in the world.
    void refreshView() const;

    Scene* _scene = nullptr;
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    Type _type = static_cast<Type>(0);
    float _fieldOfView = 0.0f;
    float _width = 0.0f;
    float _height = 0.0f;
    float _aspectRatio = 0.0f;
    float _nearPlane = 0.0f;
    float _farPlane = 0.0f;
    mutable bool _viewProjectionDirty = true;
    bool _viewProjectionUpdated = false;
    uint32_t _cameraFlag = 1;
    mutable Frustum _frustum;
    mutable bool _frustumDirty = true;
    int8_t _depth = -1;
    CameraBackgroundClearer* _clearer = nullptr;

private:
    static Camera* s_visitingCamera;
    static Viewport s_defaultViewport;
};

} // namespace engine
