#include "engine/actions/AppearanceActions.h"
#include "engine/actions/CompositeActions.h"
#include "engine/actions/InstantActions.h"
#include "engine/actions/MovementActions.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/scene/Layer.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <cstring>

using engine::Color4B;
using engine::LayerColor;
using engine::Vec2;
using testsupport::RecordingBuffer;
using testsupport::uniformAt;

namespace {

// A colour layer in the running scene, drawn by the director every frame over the recording backend.
class ActionScene : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        testsupport::FakeReflection colour;
        colour.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        colour.attributes["a_position"] = {"a_position", 0, 4, 0};
        colour.attributes["a_color"] = {"a_color", 1, 4, 0};
        device.reflect(engine::shaders::positionColor_vert, engine::shaders::positionColor_frag, colour);
        engine::backend::ProgramCache::destroyInstance();
        // The view has the scene draw itself through its cameras, as the window's view does.
        view->onRenderScene = [](engine::Scene* scene, engine::Renderer* renderer) {
            scene->render(renderer, engine::Mat4::IDENTITY, nullptr);
        };
    }

    struct Drawn
    {
        float alpha;
        float x;
        float y;
    };

    // Corner 0 (in world space: the camera's view goes with the projection) and its alpha, as the layer's vertex
    // buffer holds them after the frame's draw.
    static Drawn drawn(LayerColor* layer)
    {
        auto* buffer = static_cast<RecordingBuffer*>(layer->getCustomCommand().getVertexBuffer());
        float position[3];
        float colour[4];
        std::memcpy(position, buffer->contents.data(), sizeof position);
        std::memcpy(colour, buffer->contents.data() + 12, sizeof colour);
        return {colour[3], position[0], position[1]};
    }
};

TEST_F(ActionScene, LayerFadesInThenSlidesAndItsCallbackRunsOnce)
{
    engine::Scene* scene = runScene("scene");
    LayerColor* layer = LayerColor::create(Color4B(255, 255, 255, 0), 100.0f, 50.0f);
    scene->addChild(layer);
    int called = 0;
    layer->runAction(engine::Sequence::create(engine::DelayTime::create(0.2f), engine::FadeTo::create(0.4f, 255),
                                              engine::MoveTo::create(0.4f, Vec2(200.0f, 100.0f)),
                                              engine::CallFunc::create([&] { ++called; }), nullptr));
    struct Frame
    {
        float alpha;
        float x;
        float y;
        int called;
    };
    // The action manager runs before the scene is drawn, so each frame shows that frame's step. Frames of 0.1 s; the
    // first step shows the start.
    const Frame frames[] = {
        {0.0f, 0, 0, 0},     {0.0f, 0, 0, 0},     {0.0f, 0, 0, 0},      {63 / 255.0f, 0, 0, 0},
        {127 / 255.0f, 0, 0, 0}, {191 / 255.0f, 0, 0, 0}, {1.0f, 0, 0, 0}, {1.0f, 50, 25, 0},
        {1.0f, 100, 50, 0},  {1.0f, 150, 75, 0},  {1.0f, 200, 100, 1},  {1.0f, 200, 100, 1},
    };
    director->mainLoop(0.1f);
    for (size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            director->mainLoop();
        }
        const Drawn now = drawn(layer);
        EXPECT_NEAR(frames[i].alpha, now.alpha, 1e-4f);
        EXPECT_NEAR(frames[i].x, now.x, 1e-3f);
        EXPECT_NEAR(frames[i].y, now.y, 1e-3f);
        EXPECT_EQ(frames[i].called, called);
    }
    EXPECT_EQ(0u, layer->getNumberOfRunningActions());
}

} // namespace
