// The headless director stage with the position-colour program reflected (position at 0, colour at 1), for the
// debug drawers whose lines and triangles go through it, and a frame rendered to the recorded draws.
#pragma once

#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"

#include "support/DirectorStage.h"

#include <vector>

namespace testsupport {

class PositionColourDrawStage : public DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        FakeReflection colour;
        colour.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        colour.attributes["a_position"] = {"a_position", 0, 4, 0};
        colour.attributes["a_color"] = {"a_color", 1, 4, 0};
        device.reflect(engine::shaders::positionColor_vert, engine::shaders::positionColor_frag, colour);
        engine::backend::ProgramCache::destroyInstance();
        renderer = director->getRenderer();
    }

    // Runs what was queued and answers the draws it made.
    std::vector<RecordedDraw> render()
    {
        device.commandBuffer->draws.clear();
        renderer->beginFrame();
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer->draws;
    }

    engine::Renderer* renderer = nullptr;
};

} // namespace testsupport
