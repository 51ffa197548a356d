/*
 * Stores an eye, centre and up vector for each camera action and turns them into a look-at matrix,
 * which becomes the target node's additional transform about its anchor point. The setters and
 * OrbitCamera::update write the vectors and then call updateTransform, which does nothing until
 * startWithTarget has given the action a target. OrbitCamera reads the eye's spherical coordinates
 * at start to fill any NaN radius or angle. On every update it then places the eye on a sphere
 * around the centre by the progress t.
 */
#include "engine/actions/CameraActions.h"

#include "engine/actions/TimeActions.h"
#include "engine/scene/Node.h"
#include "engine/util/Mat4.h"

#include <cmath>
#include <new>

namespace engine {

namespace {

// The single-precision epsilon: the default eye distance and the unit of the orbit radius.
constexpr float kEyeUnit = 1.1920929e-7f;
// 2^23, the inverse of kEyeUnit: a distance in points times this is the same distance in the
// orbit's units.
constexpr float kUnitsPerPoint = 8388608.0f;
constexpr float kPi = 3.1415927f;
constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.29578f;

constexpr Vec3 kDefaultCenter(0.0f, 0.0f, 0.0f);
constexpr Vec3 kDefaultEye(0.0f, 0.0f, kEyeUnit);
constexpr Vec3 kDefaultUp(0.0f, 1.0f, 0.0f);

} // namespace

// ----- ActionCamera -----

ActionCamera::ActionCamera() : _center(kDefaultCenter), _eye(kDefaultEye), _up(kDefaultUp) {}

void ActionCamera::setEye(const Vec3& eye)
{
    _eye = eye;
    updateTransform();
}

void ActionCamera::setEye(float x, float y, float z)
{
    setEye(Vec3(x, y, z));
}

void ActionCamera::setCenter(const Vec3& center)
{
    _center = center;
    updateTransform();
}

void ActionCamera::setUp(const Vec3& up)
{
    _up = up;
    updateTransform();
}

void ActionCamera::restoreDefaults()
{
    _center = kDefaultCenter;
    _eye = kDefaultEye;
    _up = kDefaultUp;
}

ActionCamera* ActionCamera::clone() const
{
    auto* camera = new (std::nothrow) ActionCamera();
    return finishCreate(camera, camera != nullptr);
}

ActionInterval* ActionCamera::reverse() const
{
    return ReverseTime::create(const_cast<ActionCamera*>(this));
}

void ActionCamera::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
}

void ActionCamera::updateTransform()
{
    // Without a target the vectors are only stored; ActionCamera::startWithTarget does not apply
    // them by itself.
    if (_target == nullptr) {
        return;
    }
    Mat4 lookAt;
    Mat4::createLookAt(_eye.x, _eye.y, _eye.z, _center.x, _center.y, _center.z, _up.x, _up.y, _up.z, &lookAt);
    const Vec2 anchor = _target->getAnchorPointInPoints();
    const bool aboutAnchor = anchor.x != 0.0f || anchor.y != 0.0f;
    Mat4 view = Mat4::IDENTITY;
    Mat4 translation;
    // The look-at matrix sits between a move to the anchor and a move back, so the node turns
    // about its anchor and not its origin; at a zero anchor both moves would be identity and are
    // skipped.
    if (aboutAnchor) {
        Mat4::createTranslation(anchor.x, anchor.y, 0.0f, &translation);
        view.multiply(translation);
    }
    view.multiply(lookAt);
    if (aboutAnchor) {
        Mat4::createTranslation(-anchor.x, -anchor.y, 0.0f, &translation);
        view.multiply(translation);
    }
    _target->setAdditionalTransform(view);
}

// ----- OrbitCamera -----

OrbitCamera* OrbitCamera::create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                 float angleX, float deltaAngleX)
{
    auto* camera = new (std::nothrow) OrbitCamera();
    return finishCreate(camera, camera != nullptr && camera->initWithDuration(duration, radius, deltaRadius, angleZ,
                                                                              deltaAngleZ, angleX, deltaAngleX));
}

bool OrbitCamera::initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                                   float angleX, float deltaAngleX)
{
    ActionInterval::initWithDuration(duration);
    _radius = radius;
    _deltaRadius = deltaRadius;
    _angleZ = angleZ;
    _deltaAngleZ = deltaAngleZ;
    _angleX = angleX;
    _deltaAngleX = deltaAngleX;
    // Only the deltas are converted here, because the start angles may still be NaN until
    // startWithTarget fills them.
    _radDeltaZ = deltaAngleZ * kRadiansPerDegree;
    _radDeltaX = deltaAngleX * kRadiansPerDegree;
    return true;
}

void OrbitCamera::computeOrbitCoordinates(float* radius, float* zenith, float* azimuth) const
{
    // For the default eye the offset is (0, 0, 2^-23): r = 2^-23, s is 0 and becomes 2^-23, zenith
    // = acos(1) = 0, azimuth = asin(0) = 0, and the radius is 2^-23 × 2^23 = 1 unit.
    const Vec3 offset = _eye - _center;
    float r = std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z);
    // s is the length in the xy plane; asin(y / s) alone covers only the half with x ≥ 0, so an
    // eye with negative x gets pi minus it.
    float s = std::sqrt(offset.x * offset.x + offset.y * offset.y);
    // An eye on the z axis, or on the centre, still gets angles.
    if (s == 0.0f) {
        s = kEyeUnit;
    }
    if (r == 0.0f) {
        r = kEyeUnit;
    }
    *zenith = std::acos(offset.z / r);
    *azimuth = offset.x < 0.0f ? kPi - std::asin(offset.y / s) : std::asin(offset.y / s);
    *radius = r * kUnitsPerPoint;
}

OrbitCamera* OrbitCamera::clone() const
{
    return create(_duration, _radius, _deltaRadius, _angleZ, _deltaAngleZ, _angleX, _deltaAngleX);
}

void OrbitCamera::startWithTarget(Node* target)
{
    ActionCamera::startWithTarget(target);
    float radius;
    float zenith;
    float azimuth;
    computeOrbitCoordinates(&radius, &zenith, &azimuth);
    // Each NaN is replaced from the eye as it stands now, and the angles are converted to degrees
    // so they match the given values.
    if (std::isnan(_radius)) {
        _radius = radius;
    }
    if (std::isnan(_angleZ)) {
        _angleZ = zenith * kDegreesPerRadian;
    }
    if (std::isnan(_angleX)) {
        _angleX = azimuth * kDegreesPerRadian;
    }
    // A filled NaN stays filled, so a reused action starts from the eye it saw at its first start.
    _radZ = _angleZ * kRadiansPerDegree;
    _radX = _angleX * kRadiansPerDegree;
}

void OrbitCamera::update(float t)
{
    // Units go back to points: radius 1, deltaRadius 1 and t = 0.5 give 1.5 × 2^-23 points.
    const float r = (_radius + _deltaRadius * t) * kEyeUnit;
    const float za = _radZ + _radDeltaZ * t;
    const float xa = _radX + _radDeltaX * t;
    // Spherical to Cartesian about the centre, with za from +z and xa about z from +x, the same
    // convention computeOrbitCoordinates reads.
    _eye = Vec3(std::sin(za) * std::cos(xa) * r + _center.x, std::sin(za) * std::sin(xa) * r + _center.y,
                std::cos(za) * r + _center.z);
    updateTransform();
}

} // namespace engine
