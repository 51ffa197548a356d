// What the renderer asks of the cameras of the scene graph: the visiting camera's depth of a transform, whether the
// running scene's default camera is visiting, and where a point lands on screen. The built-in answers come from the
// scene graph's cameras; a test may install others.
#pragma once

#include "engine/util/Mat4.h"
#include "engine/util/Vec2.h"
#include "engine/util/Vec3.h"

namespace engine {

class CameraQueries
{
public:
    // The installed queries, or the built-in ones; never null.
    static CameraQueries* getInstance();
    // Installs queries (null goes back to the built-in ones) and answers the ones installed before.
    static CameraQueries* setInstance(CameraQueries* queries);

    virtual ~CameraQueries() = default;

    virtual bool hasVisitingCamera() const = 0;
    // The depth in view of the visiting camera of a model-view transform; only asked while a camera visits.
    virtual float getVisitingCameraDepthInView(const Mat4& transform) const = 0;
    virtual bool hasRunningScene() const = 0;
    // Whether the visiting camera is the running scene's default camera.
    virtual bool isVisitingCameraDefault() const = 0;
    // The point in screen coordinates (origin bottom left) through the visiting camera.
    virtual Vec2 projectGL(const Vec3& point) const = 0;
};

} // namespace engine
