// Actions that turn a node in three dimensions by looking at it from an eye of their own: the view is applied as the
// node's additional transform, about its anchor point.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Vec3.h"

namespace engine {

// The eye, centre and up vectors belong to the action; by default the eye stands a hair's breadth (2^-23 points)
// in front of the centre, so the view is a pure turn.
class ActionCamera : public ActionInterval
{
public:
    ActionCamera();

    // Each setter applies the new view at once when the action has a target, else only stores the vector.
    void setEye(const Vec3& eye);
    void setEye(float x, float y, float z);
    void setCenter(const Vec3& center);
    void setUp(const Vec3& up);
    // The defaults come back without being applied.
    void restoreDefaults();

    // A plain camera of duration 0 with the default vectors: nothing of this one is copied.
    ActionCamera* clone() const override;
    // Runs a copy of this action backwards.
    ActionInterval* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    void updateTransform();

    Vec3 _center;
    Vec3 _eye;
    Vec3 _up;
};

// Moves the eye over a sphere around the centre: radius (in units of 2^-23 points), zenith from +z and azimuth
// about z from +x, each with the change it makes over the run. Angles are in degrees.
class OrbitCamera : public ActionCamera
{
public:
    // A NaN radius, zenith or azimuth is taken from where the eye stands when the action first starts.
    static OrbitCamera* create(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                               float angleX, float deltaAngleX);
    bool initWithDuration(float duration, float radius, float deltaRadius, float angleZ, float deltaAngleZ,
                          float angleX, float deltaAngleX);

    // Radius in the action's units; zenith and azimuth in radians.
    void computeOrbitCoordinates(float* radius, float* zenith, float* azimuth) const;

    OrbitCamera* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    OrbitCamera() = default;

    float _radius = 0.0f;
    float _deltaRadius = 0.0f;
    float _angleZ = 0.0f;
    float _deltaAngleZ = 0.0f;
    float _angleX = 0.0f;
    float _deltaAngleX = 0.0f;
    float _radZ = 0.0f;
    float _radDeltaZ = 0.0f;
    float _radX = 0.0f;
    float _radDeltaX = 0.0f;
};

} // namespace engine
