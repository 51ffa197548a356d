/*
 * A scene node that supplies view and projection matrices. The factories return autoreleased
 * cameras; the window camera's setup follows the director's projection mode. The projection is
 * fixed by the init methods, while the view is the inverse of the node's world transform, rebuilt
 * lazily when that transform changes. The view-projection product and the frustum are recomputed
 * only when their dirty flags are set. A camera registers with its scene on entering and leaves it
 * on exit. Depth changes mark the scene's camera order dirty, and the render order is a fixed base
 * plus the depth. Every camera sets the one shared default viewport.
 */
#include "engine/scene/Camera.h"

#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/scene/Scene.h"

#include <cstring>
#include <new>

namespace engine {

namespace {

// Since depth is an int8_t, orders run from this base minus 128 to the base plus 127, staying
// positive and following depth.
constexpr int kRenderOrderBase = 0x7F00;

} // namespace

Camera* Camera::s_visitingCamera = nullptr;
Viewport Camera::s_defaultViewport;

Camera::~Camera()
{
    if (_clearer != nullptr) {
        _clearer->release();
    }
}

Camera* Camera::create()
{
    auto* camera = new (std::nothrow) Camera();
    if (camera == nullptr) {
        return nullptr;
    }
    // Only this factory adds depth 0; the perspective and orthographic factories leave depth as it
    // is.
    camera->initForWindow();
    camera->autorelease();
    camera->setDepth(0);
    return camera;
}

Camera* Camera::createPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    auto* camera = new (std::nothrow) Camera();
    if (camera == nullptr) {
        return nullptr;
    }
    camera->initPerspective(fieldOfView, aspectRatio, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::createOrthographic(float width, float height, float nearPlane, float farPlane)
{
    auto* camera = new (std::nothrow) Camera();
    if (camera == nullptr) {
        return nullptr;
    }
    camera->initOrthographic(width, height, nearPlane, farPlane);
    camera->autorelease();
    return camera;
}

Camera* Camera::getDefaultCamera()
{
    Scene* scene = Director::getInstance()->getRunningScene();
    // Null when no scene is running.
    return scene != nullptr ? scene->getDefaultCamera() : nullptr;
}

bool Camera::initForWindow()
{
    const Size size = _director->getWinSize();
    switch (_director->getProjection()) {
    case Director::Projection::_2D:
        // Spans the window from (0, 0) to its size, with the camera at the origin and unrotated,
        // so world units map one to one onto window points.
        initOrthographic(size.width, size.height, -1024.0f, 1024.0f);
        setPosition3D(Vec3(0.0f, 0.0f, 0.0f));
        setRotation3D(Vec3(0.0f, 0.0f, 0.0f));
        break;
    case Director::Projection::_3D: {
        const float zEye = _director->getZEye();
        // A 60-degree view whose far plane lies half a window height beyond the eye distance; the
        // eye sits over the window's centre and looks straight down at it.
        initPerspective(60.0f, size.width / size.height, 10.0f, zEye + size.height / 2.0f);
        const Vec3 eye(size.width / 2.0f, size.height / 2.0f, zEye);
        const Vec3 center(size.width / 2.0f, size.height / 2.0f, 0.0f);
        setPosition3D(eye);
        lookAt(center, Vec3(0.0f, 1.0f, 0.0f));
        break;
    }
    // Other projection modes leave the matrices untouched but still report success.
    default:
        break;
    }
    return true;
}

bool Camera::initPerspective(float fieldOfView, float aspectRatio, float nearPlane, float farPlane)
{
    _fieldOfView = fieldOfView;
    _aspectRatio = aspectRatio;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
    // Setting both flags makes the next query rebuild the product and the frustum.
    _viewProjectionDirty = true;
    _frustumDirty = true;
    _type = Type::PERSPECTIVE;
    return true;
}

bool Camera::initOrthographic(float width, float height, float nearPlane, float farPlane)
{
    _width = width;
    _height = height;
    _nearPlane = nearPlane;
    _farPlane = farPlane;
    // The origin is the bottom-left corner, not the centre.
    Mat4::createOrthographicOffCenter(0.0f, _width, 0.0f, _height, _nearPlane, _farPlane, &_projection);
    _viewProjectionDirty = true;
    _frustumDirty = true;
    _type = Type::ORTHOGRAPHIC;
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    Vec3 upVector = up;
    upVector.normalize();
    // The z axis points from the target to the eye, so the camera looks along its own -z. Only the
    // rotation is set here, so the position must already be in place, as initForWindow does.
    Vec3 zAxis = getPosition3D() - target;
    zAxis.normalize();
    Vec3 xAxis;
    Vec3::cross(upVector, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    Mat4 rotation;
    // Each axis fills one column of the rotation part: x in m[0..2], y in m[4..6], z in m[8..10].
    rotation.m[0] = xAxis.x;
    rotation.m[1] = xAxis.y;
    rotation.m[2] = xAxis.z;
    rotation.m[3] = 0.0f;
    rotation.m[4] = yAxis.x;
    rotation.m[5] = yAxis.y;
    rotation.m[6] = yAxis.z;
    rotation.m[7] = 0.0f;
    rotation.m[8] = zAxis.x;
    rotation.m[9] = zAxis.y;
    rotation.m[10] = zAxis.z;
    rotation.m[11] = 0.0f;

    Quaternion quaternion;
    Quaternion::createFromRotationMatrix(rotation, &quaternion);
    quaternion.normalize();
    setRotationQuat(quaternion);
}

void Camera::refreshView() const
{
    const Mat4 world = getNodeToWorldTransform();
    // The cached inverse view is the world transform itself, so a byte comparison detects any
    // change. A change marks both the product and the frustum dirty.
    if (std::memcmp(world.m, _viewInv.m, sizeof(world.m)) != 0) {
        _viewProjectionDirty = true;
        _frustumDirty = true;
        _viewInv = world;
        _view = world.getInversed();
    }
}

const Mat4& Camera::getViewMatrix() const
{
    refreshView();
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const
{
    refreshView();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        // Projection times view, so the view is applied to a point first.
        Mat4::multiply(_projection, _view, &_viewProjection);
    }
    return _viewProjection;
}

void Camera::setAdditionalProjection(const Mat4& matrix)
{
    // The new matrix is applied after the current projection; repeated calls compound.
    _projection = matrix * _projection;
    getViewProjectionMatrix();
}

Vec2 Camera::project(const Vec3& worldPoint) const
{
    const Size size = _director->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(worldPoint.x, worldPoint.y, worldPoint.z, 1.0f), &clip);
    const float nx = clip.x / clip.w;
    const float ny = clip.y / clip.w;
    // Normalized coordinates go to window coordinates with y flipped, so the origin is top-left.
    // In a 960 × 640 window, (0, 0) maps to (480, 320) and (1, 1) maps to (960, 0).
    return {(nx + 1.0f) * 0.5f * size.width, (1.0f - (ny + 1.0f) * 0.5f) * size.height};
}

Vec2 Camera::projectGL(const Vec3& worldPoint) const
{
    const Size size = _director->getWinSize();
    Vec4 clip;
    getViewProjectionMatrix().transformVector(Vec4(worldPoint.x, worldPoint.y, worldPoint.z, 1.0f), &clip);
    const float nx = clip.x / clip.w;
    const float ny = clip.y / clip.w;
    // Same as project but without the flip, so the origin is bottom-left: (1, 1) maps to (960,
    // 640).
    return {(nx + 1.0f) * 0.5f * size.width, (ny + 1.0f) * 0.5f * size.height};
}

Vec3 Camera::unproject(const Vec3& windowPoint) const
{
    return unproject(_director->getWinSize(), windowPoint);
}

Vec3 Camera::unprojectGL(const Vec3& windowPoint) const
{
    return unprojectGL(_director->getWinSize(), windowPoint);
}

namespace {

Vec3 unprojectNormalized(const Mat4& viewProjection, float sx, float sy, float sz)
{
    // Maps each value from [0, 1] to [-1, 1], then undoes the view-projection. The divide by w is
    // skipped when w is zero.
    Vec4 screen(2.0f * sx - 1.0f, 2.0f * sy - 1.0f, 2.0f * sz - 1.0f, 1.0f);
    Vec4 world;
    viewProjection.getInversed().transformVector(screen, &world);
    if (world.w != 0.0f) {
        world.x /= world.w;
        world.y /= world.w;
        world.z /= world.w;
    }
    return {world.x, world.y, world.z};
}

} // namespace

Vec3 Camera::unproject(const Size& viewport, const Vec3& windowPoint) const
{
    // y is flipped from a top-left origin. For example, with a 960 × 640 viewport, (480, 160, 0.5)
    // becomes the normalized point (0, 0.5, 0).
    return unprojectNormalized(getViewProjectionMatrix(), windowPoint.x / viewport.width,
                               (viewport.height - windowPoint.y) / viewport.height, windowPoint.z);
}

Vec3 Camera::unprojectGL(const Size& viewport, const Vec3& windowPoint) const
{
    return unprojectNormalized(getViewProjectionMatrix(), windowPoint.x / viewport.width,
                               windowPoint.y / viewport.height, windowPoint.z);
}

bool Camera::isVisibleInFrustum(const AABB* box) const
{
    // Rebuilt only when the flag is set, which refreshView and the init methods do. The box must
    // not be null.
    if (_frustumDirty) {
        _frustum.initFrustum(this);
        _frustumDirty = false;
    }
    return !_frustum.isOutOfFrustum(*box);
}

float Camera::getDepthInView(const Mat4& transform) const
{
    const Mat4 view = getNodeToWorldTransform().getInversed();
    const float* v = view.m;
    const float* t = transform.m;
    // The point's view-space z, negated so that points in front of the camera are positive. For
    // example, an unrotated camera at the origin gives a node at z = -100 a depth of 100.
    return -(v[2] * t[12] + v[6] * t[13] + v[10] * t[14] + v[14]);
}

void Camera::setDepth(int8_t depth)
{
    // An unchanged depth needs no reordering.
    if (_depth == depth) {
        return;
    }
    _depth = depth;
    if (_scene != nullptr) {
        _scene->setCameraOrderDirty();
    }
}

int Camera::getRenderOrder() const
{
    return kRenderOrderBase + static_cast<int>(_depth);
}

void Camera::setScene(Scene* scene)
{
    if (_scene == scene) {
        return;
    }
    // The old scene is left before the new one is joined. Only an addCamera that reports success
    // marks the order dirty.
    if (_scene != nullptr) {
        _scene->removeCamera(this);
        _scene = nullptr;
    }
    if (scene != nullptr) {
        _scene = scene;
        if (_scene->addCamera(this)) {
            _scene->setCameraOrderDirty();
        }
    }
}

void Camera::beginPass()
{
    _viewProjectionUpdated = _transformUpdated;
    applyViewport();
}

void Camera::applyViewport()
{
    // All cameras share this one static viewport.
    const Viewport& viewport = s_defaultViewport;
    _director->getRenderer()->setViewPort(viewport.x, viewport.y, viewport.width, viewport.height);
}

void Camera::clearBackground()
{
    if (_clearer != nullptr) {
        _clearer->clearBackground(this);
    }
}

void Camera::setBackgroundClearer(CameraBackgroundClearer* clearer)
{
    // The new clearer is retained before the old one is released, so passing the current clearer
    // again never frees it.
    if (clearer != nullptr) {
        clearer->retain();
    }
    if (_clearer != nullptr) {
        _clearer->release();
    }
    _clearer = clearer;
}

bool Camera::isBackgroundClearerValid() const
{
    return _clearer != nullptr && _clearer->isValid();
}

void Camera::onEnter()
{
    if (_scene == nullptr) {
        // A camera without a scene joins the one it is entering.
        setScene(Node::getScene());
    }
    Node::onEnter();
}

void Camera::onExit()
{
    setScene(nullptr);
    Node::onExit();
}

void Camera::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Taken before Node::visit runs, as beginPass also does.
    _viewProjectionUpdated = _transformUpdated;
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace engine
