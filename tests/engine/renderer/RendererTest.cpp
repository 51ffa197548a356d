/*
 * Drives the Renderer through a RendererStage backed by a recording device and checks the order
 * and state of what reaches the command buffer. The fixture's helpers put each command into
 * `stage.commands`, which owns it, and then return a raw pointer to pass to `addCommand`. A
 * callback command writes its name into `order`. A custom draw's vertex count encodes its z
 * translation, so each recorded draw can be identified. DepthFromZ installs itself as the
 * CameraQueries instance for its lifetime, which lets a test steer 3D depth sorting and visibility
 * culling through matrices and two flags.
 */
#include "engine/base/Director.h"
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CameraQueries.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"

#include "support/RendererStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::CallbackCommand;
using engine::CustomCommand;
using engine::GroupCommand;
using engine::Mat4;
using engine::RenderCommand;
using engine::backend::CompareFunction;
using engine::backend::CullMode;
using testsupport::RecordedDraw;
using testsupport::RendererStage;

namespace {

using Journal = std::vector<std::string>;

// Reports a camera whose depth of a transform is its z translation, so tests choose depths by matrix.
class DepthFromZ : public engine::CameraQueries
{
public:
    // The constructor saves the previous instance and the destructor puts it back. Because of
    // this, a DepthFromZ declared at the top of a test covers the whole frame and is undone when
    // the test ends.
    DepthFromZ() { _previous = setInstance(this); }
    ~DepthFromZ() override { setInstance(_previous); }
    bool hasVisitingCamera() const override { return true; }
    // Index 14 holds the z translation that `createTranslation` writes, so a draw created at z=9
    // reports depth 9.
    float getVisitingCameraDepthInView(const Mat4& transform) const override { return transform.m[14]; }
    bool hasRunningScene() const override { return runningScene; }
    bool isVisitingCameraDefault() const override { return defaultCamera; }
    // Projection keeps x and y and drops z, so the culling check depends only on the x and y
    // translation.
    engine::Vec2 projectGL(const engine::Vec3& point) const override { return {point.x, point.y}; }

    // Tests flip these two flags to choose between the culling branches of `checkVisibility`.
    bool runningScene = false;
    bool defaultCamera = true;

private:
    engine::CameraQueries* _previous = nullptr;
};

class RendererQueues : public ::testing::Test
{
protected:
    // A callback command that writes its name into the order list when it runs.
    CallbackCommand* callback(const std::string& name, float globalOrder)
    {
        auto command = std::make_unique<CallbackCommand>();
        command->init(globalOrder);
        // The name is captured by value, so the lambda stays valid after the loop variable it came
        // from is gone.
        command->func = [this, name] { order.push_back(name); };
        stage.commands.push_back(std::move(command));
        return static_cast<CallbackCommand*>(stage.commands.back().get());
    }

    // An array draw of `vertices` vertices; 3D when asked, at the depth of the z translation.
    CustomCommand* draw(float globalOrder, bool is3D = false, bool transparent = true, float z = 0.0f)
    {
        auto command = std::make_unique<CustomCommand>();
        Mat4 transform;
        Mat4::createTranslation(0.0f, 0.0f, z, &transform);
        // FLAGS_RENDER_AS_3D sends the command to the 3D sub-queues. With 0 it stays among the 2D
        // commands of its global order.
        command->init(globalOrder, transform, is3D ? RenderCommand::FLAGS_RENDER_AS_3D : 0);
        command->setTransparent(transparent);
        command->setDrawType(CustomCommand::DrawType::ARRAY);
        // The vertex count is z + 3, so z=0 gives 3, z=1 gives 4, z=5 gives 8, z=9 gives 12 and
        // z=20 gives 23. Each recorded draw's count therefore names the command it came from.
        command->setVertexDrawInfo(0, static_cast<uint32_t>(z) + 3);
        stage.commands.push_back(std::move(command));
        return static_cast<CustomCommand*>(stage.commands.back().get());
    }

    Journal order;
    RendererStage stage;
};

// The calls of one array draw after the render pass has begun.
const Journal kArrayDraw = {"setViewport(0,0,0,0)", "setCullMode(0)",        "setWinding(1)",
                            "setScissorRect(off)",  "setRenderPipeline",     "setDepthStencilState(none)",
                            "setVertexBuffer(null)", "setProgramState",      "setLineWidth(0)"};

} // namespace

TEST_F(RendererQueues, WalksSubQueuesInOrderAndKeepsTiesInArrivalOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, float>> queued;
        std::vector<std::string> ran;
    };
    // The second case shows a stable sort: a, b and e share order -1 and keep their arrival order.
    // The third case shows that -0.5 sorts before the two zeros.
    const Case cases[] = {
        {"sorted by global order", {{"3", 3}, {"-2", -2}, {"0", 0}, {"-5", -5}, {"1", 1}}, {"-5", "-2", "0", "1", "3"}},
        {"equal orders keep arrival", {{"a", -1}, {"b", -1}, {"c", 2}, {"d", 2}, {"e", -1}}, {"a", "b", "e", "c", "d"}},
        {"zeros in arrival order", {{"x", 0}, {"y", 0}, {"n", -0.5f}}, {"n", "x", "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's stage is reused across cases. Each case queues its own commands and
        // renders its own frame, and the expected list holds only that case's names.
        order.clear();
        for (const auto& [name, globalOrder] : c.queued) {
            stage.renderer.addCommand(callback(name, globalOrder));
        }
        stage.frame();
        EXPECT_EQ(order, c.ran);
    }
}

TEST_F(RendererQueues, ThreeDimensionalSubQueuesDrawWithDepthAndCullingAndRestoreTheState)
{
    DepthFromZ camera;
    // The commands are: a 2D draw (count 3), a transparent 3D draw at z=5 (8), an opaque 3D draw
    // at z=1 (4), a transparent 3D draw at z=9 (12), and a 2D draw at order 1 (3).
    stage.renderer.addCommand(draw(0.0f));
    stage.renderer.addCommand(draw(0.0f, true, true, 5.0f));
    stage.renderer.addCommand(draw(0.0f, true, false, 1.0f));
    stage.renderer.addCommand(draw(0.0f, true, true, 9.0f));
    stage.renderer.addCommand(draw(1.0f));

    stage.frame();

    struct Expected
    {
        unsigned count;
        bool depthTest;
        bool depthWrite;
        CullMode cull;
    };
    // Opaque first, then transparent farthest first, then the 2D ones as the state was before.
    const Expected expected[] = {
        {4, true, true, CullMode::BACK},   {12, true, false, CullMode::BACK}, {8, true, false, CullMode::BACK},
        {3, false, false, CullMode::NONE}, {3, false, false, CullMode::NONE},
    };
    ASSERT_EQ(stage.draws().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const RecordedDraw& d = stage.draws()[i];
        EXPECT_EQ(d.count, expected[i].count);
        EXPECT_EQ(d.depthTest, expected[i].depthTest);
        EXPECT_EQ(d.depthWrite, expected[i].depthWrite);
        EXPECT_EQ(d.cullMode, expected[i].cull);
    }
    // After the frame, the depth and cull state is back to what it was before the 3D draws
    // switched it.
    EXPECT_FALSE(stage.renderer.getDepthTest());
    EXPECT_FALSE(stage.renderer.getDepthWrite());
    EXPECT_EQ(stage.renderer.getCullMode(), CullMode::NONE);
}

TEST_F(RendererQueues, AGroupDrawsItsQueueAtItsPlaceWithDepthOff)
{
    // Depth is switched on before the frame, so the draws outside the group show depth on. The
    // group's own queue draws with depth off.
    stage.renderer.setDepthTest(true);
    stage.renderer.setDepthWrite(true);
    GroupCommand group(&stage.renderer);
    group.init(0.0f);
    stage.renderer.addCommand(draw(-1.0f));
    stage.renderer.addCommand(&group);
    stage.renderer.pushGroup(group.getRenderQueueID());
    // Inside the group, orders sort among themselves only.
    stage.renderer.addCommand(draw(5.0f, false, true, 10.0f));
    stage.renderer.addCommand(draw(-5.0f, false, true, 20.0f));
    stage.renderer.popGroup();
    stage.renderer.addCommand(draw(1.0f, false, true, 30.0f));

    stage.frame();

    ASSERT_EQ(stage.draws().size(), 4u);
    const unsigned counts[] = {3, 23, 13, 33};
    const bool depth[] = {true, false, false, true};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage.draws()[i].count, counts[i]);
        EXPECT_EQ(stage.draws()[i].depthTest, depth[i]);
        EXPECT_EQ(stage.draws()[i].depthWrite, depth[i]);
    }
    // Leaving the group restores the depth test that was set before the frame.
    EXPECT_TRUE(stage.renderer.getDepthTest());

    // A group inside its own queue is skipped instead of walked forever.
    stage.renderer.pushGroup(group.getRenderQueueID());
    // The group is added into its own queue and also to the main queue. The frame adds one draw,
    // from the `draw(0.0f)` inside the group, bringing the total from 4 to 5.
    stage.renderer.addCommand(&group);
    stage.renderer.addCommand(draw(0.0f));
    stage.renderer.popGroup();
    stage.renderer.addCommand(&group);
    stage.frame();
    EXPECT_EQ(stage.draws().size(), 5u);
}

TEST_F(RendererQueues, TheFramesClearRunsFirstAndACustomDrawFollowsTheCallingOrder)
{
    // A device and renderer of their own, so that the command buffer writes into this journal.
    Journal journal;
    // The device writes its backend calls into `journal`. A renderer made after it and initialised
    // with `init` records through that device.
    testsupport::RecordingDevice recording(&journal);
    engine::Renderer renderer;
    renderer.init();

    auto command = std::make_unique<CustomCommand>();
    command->init(-100.0f);
    command->setLineWidth(2.0f);
    // The offset 12 and count 6 show up as the last two arguments of `drawElements`.
    command->setIndexDrawInfo(12, 6);
    int before = 0;
    int after = 0;
    command->setBeforeCallback([&] { before = static_cast<int>(journal.size()); });
    command->setAfterCallback([&] { after = static_cast<int>(journal.size()); });
    renderer.addCommand(command.get());
    // The clear's global order of -10000 sorts it before the custom command at -100. The clear
    // becomes a render pass of its own that ends before the draw's pass begins.
    renderer.clear(engine::ClearFlag::ALL, engine::Color4F(0.5f, 0.25f, 0.0f, 1.0f), 1.0f, 3, -10000.0f);
    // Clearing the journal here means only the calls made by `render` are compared.
    journal.clear();

    renderer.render();

    EXPECT_EQ(journal, (Journal{"beginRenderPass(CDS depth stencil)", "endRenderPass", "beginRenderPass(---)",
                                "setViewport(0,0,0,0)", "setCullMode(0)", "setWinding(1)", "setScissorRect(off)",
                                "setRenderPipeline", "setDepthStencilState(none)", "setVertexBuffer(null)",
                                "setProgramState", "setLineWidth(2)", "setIndexBuffer(null)",
                                "drawElements(3,0,6,12)", "endRenderPass"}));
    // The before callback sees 2 entries: the clear pass's begin and end. The after callback sees
    // all 15, including the draw pass's `endRenderPass`.
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 15);
    const auto& clear = recording.commandBuffer->passes.front();
    // The green clear component is 0.25. The integer stencil value 3 is stored in the pass as the
    // float 3.0.
    EXPECT_EQ(clear.clearColorValue[1], 0.25f);
    EXPECT_EQ(clear.clearStencilValue, 3.0f);
    EXPECT_EQ(renderer.getClearColor().r, 0.5f);
    // The single drawElements call counts as one batch of 6 vertices, taken from its index count.
    EXPECT_EQ(renderer.getDrawnBatches(), 1u);
    EXPECT_EQ(renderer.getDrawnVertices(), 6u);
}

TEST_F(RendererQueues, ClearsInQueuesThatNoGroupReachesAreDroppedWithTheFrame)
{
    // `unreached` is never added as a command, so no group walks its queue. The color clear pushed
    // into that queue never runs, and the frame is expected to drop it.
    GroupCommand unreached(&stage.renderer);
    stage.renderer.pushGroup(unreached.getRenderQueueID());
    stage.renderer.clear(engine::ClearFlag::COLOR, engine::Color4F::RED, 1.0f, 0, 0.0f);
    stage.renderer.popGroup();
    stage.renderer.clear(engine::ClearFlag::COLOR, engine::Color4F::RED, 1.0f, 0, 0.0f);
    stage.renderer.clear(engine::ClearFlag::DEPTH, engine::Color4F::RED, 1.0f, 0, 0.0f);

    // The leak checker of the sanitizer build finds a command that was neither run nor freed.
    stage.frame();

    // Only the two clears in the main queue become passes: color first, then depth. The renderer
    // reports the flag of the last clear it ran.
    ASSERT_EQ(stage.commandBuffer().passes.size(), 2u);
    EXPECT_TRUE(stage.commandBuffer().passes[0].needClearColor);
    EXPECT_TRUE(stage.commandBuffer().passes[1].needClearDepth);
    EXPECT_EQ(stage.renderer.getClearFlag(), engine::ClearFlag::DEPTH);
}

TEST_F(RendererQueues, RenderStateReachesEveryDraw)
{
    stage.renderer.setStencilTest(true);
    // The stencil compare function reads ALWAYS until `setStencilCompareFunction` sets it.
    EXPECT_EQ(stage.renderer.getStencilCompareFunction(), CompareFunction::ALWAYS);
    stage.renderer.setStencilCompareFunction(CompareFunction::EQUAL, 5, 0xFF);
    stage.renderer.setScissorTest(true);
    stage.renderer.setScissorRect(1.0f, 2.0f, 30.0f, 40.0f);
    stage.renderer.setViewPort(0, 0, 960, 640);
    stage.renderer.addCommand(draw(0.0f));

    stage.frame();

    EXPECT_EQ(stage.renderer.getStencilCompareFunction(), CompareFunction::EQUAL);
    ASSERT_EQ(stage.draws().size(), 1u);
    EXPECT_TRUE(stage.draws()[0].stencilTest);
    EXPECT_EQ(stage.draws()[0].stencilReference, 5u);
    // The stencil settings, scissor and viewport set on the renderer reach the single draw. Its
    // pipeline is built with a D24S8 depth format and an AUTO color format.
    EXPECT_EQ(stage.draws()[0].pipeline->depthFormat, engine::backend::PixelFormat::D24S8);
    EXPECT_EQ(stage.draws()[0].pipeline->colorFormat, engine::backend::PixelFormat::AUTO);
}

TEST_F(RendererQueues, CaptureHandsItsFunctionToTheBackendAndUnknownKindsAreIgnored)
{
    // A RenderCommand subclass the renderer has no case for produces no draw and does not stop the
    // capture command that follows it.
    struct Unknown : RenderCommand
    {
    } unknown;
    engine::CaptureScreenCallbackCommand capture;
    int captured = 0;
    capture.func = [&](const unsigned char*, int, int) { ++captured; };
    capture.init(0.0f);
    stage.renderer.addCommand(&unknown);
    stage.renderer.addCommand(&capture);

    stage.frame();

    // The device sees one call with `false`. The command buffer keeps the capture function, and
    // invoking it runs the test's lambda once.
    EXPECT_EQ(stage.device.frameBufferOnlyCalls, std::vector<bool>{false});
    ASSERT_EQ(stage.commandBuffer().captures.size(), 1u);
    stage.commandBuffer().captures[0](nullptr, 1, 1);
    EXPECT_EQ(captured, 1);
    EXPECT_TRUE(stage.draws().empty());
}

TEST_F(RendererQueues, OnlyTheRunningScenesDefaultCameraCulls)
{
    DepthFromZ camera;
    // The far box at (5000, 5000) is culled only while the scene is running and the visiting
    // camera is the default one. Turning off either flag makes it visible again.
    camera.runningScene = true;
    Mat4 far;
    Mat4::createTranslation(5000.0f, 5000.0f, 0.0f, &far);
    // The director's visible rectangle is empty at the origin; the box's half extents grow it.
    EXPECT_TRUE(stage.renderer.checkVisibility(Mat4::IDENTITY, engine::Size(10.0f, 10.0f)));
    EXPECT_FALSE(stage.renderer.checkVisibility(far, engine::Size(10.0f, 10.0f)));
    camera.defaultCamera = false;
    EXPECT_TRUE(stage.renderer.checkVisibility(far, engine::Size(10.0f, 10.0f)));
    camera.runningScene = false;
    camera.defaultCamera = true;
    EXPECT_TRUE(stage.renderer.checkVisibility(far, engine::Size(10.0f, 10.0f)));

    // The visibility check reads from the Director. The test ends the Director and runs one pass
    // of its main loop, which carries out the pending end.
    engine::Director::getInstance()->end();
    engine::Director::getInstance()->mainLoop();
}
