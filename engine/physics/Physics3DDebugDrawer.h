// Bullet's debug view of a 3D world: every line Bullet draws is collected and the lot drawn as one line list with
// depth testing on.
#pragma once

#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/util/Color.h"
#include "engine/util/Vec3.h"
#include "engine/util/Vec4.h"

#include <LinearMath/btIDebugDraw.h>

#include <vector>

namespace engine {

class Renderer;

namespace backend {
class ProgramState;
}

// Main thread only. Owned by its world.
class Physics3DDebugDrawer : public btIDebugDraw
{
public:
    // The GPU vertex of the line list.
    struct V3F_V4F
    {
        Vec3 vertex;
        float padding = 0.0f;
        Vec4 color;
    };
    static_assert(sizeof(V3F_V4F) == 32, "the line vertex is 32 bytes");

    Physics3DDebugDrawer();
    ~Physics3DDebugDrawer() override;
    Physics3DDebugDrawer(const Physics3DDebugDrawer&) = delete;
    Physics3DDebugDrawer& operator=(const Physics3DDebugDrawer&) = delete;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
    // A line from the point along the normal, as long as the distance.
    void drawContactPoint(const btVector3& pointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime,
                          const btVector3& color) override;
    void reportErrorWarning(const char* warningString) override;
    void draw3dText(const btVector3& location, const char* textString) override;
    void setDebugMode(int debugMode) override { _debugMode = debugMode; }
    int getDebugMode() const override { return _debugMode; }

    // Empties the lines and keeps their room.
    void clear();
    // Queues the lines as one draw under the view-projection on top of the director's projection stack.
    void draw(Renderer* renderer);

    const std::vector<V3F_V4F>& getVertices() const { return _buffer; }
    CustomCommand& getCommand() { return _customCommand; }

private:
    void init();
    void onBeforeDraw();
    void onAfterDraw();

    std::vector<V3F_V4F> _buffer;
    backend::UniformLocation _uniformMVPLocation;
    BlendFunc _blendFunc = BlendFunc::DISABLE;
    CustomCommand _customCommand;
    backend::ProgramState* _programState = nullptr;
    bool _dirty = true;
    int _debugMode = DBG_DrawWireframe | DBG_DrawConstraints | DBG_DrawConstraintLimits;
    Renderer* _renderer = nullptr;
    bool _oldDepthTestEnabled = false;
};

} // namespace engine
