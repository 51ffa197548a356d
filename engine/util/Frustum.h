// A camera's viewing volume as six planes, used to skip boxes that cannot be seen.
#pragma once

#include <concepts>
#include <utility>

#include "engine/util/AABB.h"
#include "engine/util/Mat4.h"
#include "engine/util/OBB.h"
#include "engine/util/Plane.h"

namespace engine {

// Anything that hands out its view-projection matrix (projection x view), as a camera does.
template <typename Camera>
concept ViewProjectionSource =
    std::convertible_to<decltype(std::declval<Camera&>().getViewProjectionMatrix()), const Mat4&>;

class Frustum
{
public:
    // Six planes facing +z, clip-Z on, not initialised: nothing is culled until initFrustum.
    Frustum() = default;

    // Marks the frustum initialised and rebuilds its planes from the camera; always true.
    template <ViewProjectionSource Camera> bool initFrustum(Camera* camera)
    {
        _initialized = true;
        createPlane(camera);
        return true;
    }

    // Extracts the left, right, bottom, top, near and far planes, normals pointing out of the volume.
    template <ViewProjectionSource Camera> void createPlane(Camera* camera)
    {
        createPlane(camera->getViewProjectionMatrix());
    }
    void createPlane(const Mat4& viewProjection);

    // True when the box lies wholly outside one of the tested planes; never true before initFrustum. The test is
    // conservative: a box near a corner of the volume may be kept although it cannot be seen.
    bool isOutOfFrustum(const AABB& aabb) const;
    bool isOutOfFrustum(const OBB& obb) const;

    // With clip-Z off only the left, right, bottom and top planes are tested, so no depth culls.
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isClipZ() const { return _clipZ; }

private:
    int testedPlaneCount() const { return _clipZ ? 6 : 4; }

    // Left, right, bottom, top, near, far.
    Plane _plane[6];
    bool _clipZ = true;
    bool _initialized = false;
};

} // namespace engine
