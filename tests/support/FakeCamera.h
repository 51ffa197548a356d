// A stand-in camera that hands out a fixed view-projection matrix and counts how often it was asked.
#pragma once

#include "engine/util/Mat4.h"

class FakeCamera
{
public:
    explicit FakeCamera(const engine::Mat4& viewProjection) : _viewProjection(viewProjection) {}

    // Looks along -z from the origin (identity view), so the view-projection is the projection itself.
    static FakeCamera orthographic(float left, float right, float bottom, float top, float zNear, float zFar)
    {
        engine::Mat4 projection;
        engine::Mat4::createOrthographicOffCenter(left, right, bottom, top, zNear, zFar, &projection);
        return FakeCamera(projection);
    }

    static FakeCamera perspective(float fieldOfView, float aspectRatio, float zNear, float zFar)
    {
        engine::Mat4 projection;
        engine::Mat4::createPerspective(fieldOfView, aspectRatio, zNear, zFar, &projection);
        return FakeCamera(projection);
    }

    // Not const, like a camera that refreshes its cached product on demand.
    const engine::Mat4& getViewProjectionMatrix()
    {
        ++_requests;
        return _viewProjection;
    }

    void setViewProjection(const engine::Mat4& viewProjection) { _viewProjection = viewProjection; }
    int requests() const { return _requests; }

private:
    engine::Mat4 _viewProjection;
    int _requests = 0;
};
