// A fill of the whole target in one opaque colour, drawn first after the frame's clear, becomes that clear's colour
// instead of a draw; every fill that could leave a pixel different still draws.
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Renderer.h"

#include "support/RecordingBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using engine::BlendFunc;
using engine::Color4F;
using engine::CustomCommand;
using engine::Vec4;
using engine::backend::BlendFactor;
using engine::backend::PixelFormat;

namespace {

// With a clip-space span of 2 across 960 columns and 640 rows, one pixel is 2/960 and 2/640 wide,
// so the cases that pull an edge in by 1/kWidth or 1/kHeight leave exactly half a pixel uncovered.
constexpr uint32_t kWidth = 960;
constexpr uint32_t kHeight = 640;
// 51, 102, 153 out of 255: what an 8-bit target stores exactly.
const Color4F kFillColour(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
// Differs from kFillColour in red, green and blue, so a pass's clear colour shows whether the
// clear kept its own colour or took the fill's.
const Color4F kClearColour(0.0f, 0.0f, 0.25f, 1.0f);

// The clip-space corners of an axis-aligned rectangle, in order around it, at depth 0.5.
CustomCommand::SolidFill rectangle(float left, float bottom, float right, float top, const Color4F& colour)
{
    // With w at 1 these corners are already normalised device coordinates; the order runs
    // left-bottom, right-bottom, right-top, left-top.
    CustomCommand::SolidFill fill;
    fill.color = colour;
    fill.clipCorners[0] = Vec4(left, bottom, 0.5f, 1.0f);
    fill.clipCorners[1] = Vec4(right, bottom, 0.5f, 1.0f);
    fill.clipCorners[2] = Vec4(right, top, 0.5f, 1.0f);
    fill.clipCorners[3] = Vec4(left, top, 0.5f, 1.0f);
    return fill;
}

CustomCommand::SolidFill wholeTarget(const Color4F& colour = kFillColour)
{
    // Edges exactly on the clip-space bounds, so the quad covers the viewport and nothing beyond
    // it.
    return rectangle(-1.0f, -1.0f, 1.0f, 1.0f, colour);
}

class FillAsClear : public ::testing::Test
{
protected:
    // The drawable size on the recording command buffer and the viewport are set to the same 960
    // by 640; a drawable of another size or a smaller viewport keeps a fill from folding, as the
    // second test shows.
    FillAsClear()
    {
        renderer.init();
        commandBuffer().drawableWidth = kWidth;
        commandBuffer().drawableHeight = kHeight;
        renderer.setViewPort(0, 0, kWidth, kHeight);
    }

    // Tests read the passes and draws this buffer recorded, and change its drawable fields to vary
    // the target.
    testsupport::RecordingCommandBuffer& commandBuffer() { return *device.commandBuffer; }

    // A six-index draw, blended as a colour layer is, declared the fill given.
    CustomCommand& fill(const CustomCommand::SolidFill& solid, const BlendFunc& blend = BlendFunc::ALPHA_NON_PREMULTIPLIED)
    {
        // Each command sits behind a unique_ptr, so its address stays fixed as the vector grows
        // and the raw pointers kept in queued stay valid.
        commands.emplace_back(std::make_unique<CustomCommand>());
        CustomCommand& command = *commands.back();
        // The fill is declared after init because a later init drops the declaration, as the third
        // test checks; tests that re-init a command declare it again.
        command.init(0.0f, blend);
        command.setIndexDrawInfo(0, 6);
        command.setSolidFill(solid);
        return command;
    }

    // The frame as the director runs it: its clear, then what the test queued.
    void frame(engine::ClearFlag flags = engine::ClearFlag::ALL)
    {
        // beginFrame comes before the clear so that the clear lands in this frame's command
        // stream.
        renderer.beginFrame();
        renderer.clear(flags, kClearColour, 1.0f, 0, -10000.0f);
        for (const auto& command : queued) {
            renderer.addCommand(command);
        }
        // Resetting the statistics right before render makes getDrawnBatches and getDrawnVertices
        // count only this frame's commands.
        renderer.clearDrawStats();
        renderer.render();
        renderer.endFrame();
    }

    // Declared before device, which is built with a pointer to it: members are built in order, so
    // the journal exists first and is destroyed last.
    std::vector<std::string> journal;
    testsupport::RecordingDevice device{&journal};
    engine::Renderer renderer;
    std::vector<std::unique_ptr<CustomCommand>> commands;
    // Non-owning pointers into commands, added to the renderer in this order; the order decides
    // which fill comes first after the clear.
    std::vector<engine::RenderCommand*> queued;
};

std::vector<float> colourOf(const engine::backend::RenderPassDescriptor& pass)
{
    // Gathering the four components into one vector lets a single EXPECT_EQ compare and print the
    // whole colour.
    return {pass.clearColorValue[0], pass.clearColorValue[1], pass.clearColorValue[2], pass.clearColorValue[3]};
}

} // namespace

TEST_F(FillAsClear, AnOpaqueFillOfTheWholeTargetFirstAfterTheClearBecomesTheClearsColour)
{
    struct Case
    {
        const char* name;
        // Runs on the background command before its fill is declared again, so a case can re-init
        // it or change renderer state.
        std::function<void(CustomCommand&)> adjust;
        CustomCommand::SolidFill solid;
    };
    // A square turned by 45 degrees whose inner circle holds the target's corners.
    CustomCommand::SolidFill turned;
    turned.color = kFillColour;
    turned.clipCorners[0] = Vec4(0.0f, -2.9f, 0.2f, 1.0f);
    turned.clipCorners[1] = Vec4(2.9f, 0.0f, 0.2f, 1.0f);
    turned.clipCorners[2] = Vec4(0.0f, 2.9f, 0.2f, 1.0f);
    turned.clipCorners[3] = Vec4(-2.9f, 0.0f, 0.2f, 1.0f);
    // The same rectangle with the homogeneous w of a perspective projection, corners clockwise.
    CustomCommand::SolidFill perspective;
    perspective.color = kFillColour;
    // Dividing each corner by w = 2.5 gives x and y of ±1 and a depth of 0.5, the whole target
    // after the perspective divide; the corner order runs the other way round from rectangle's.
    const float w = 2.5f;
    perspective.clipCorners[0] = Vec4(-w, -w, 0.5f * w, w);
    perspective.clipCorners[1] = Vec4(-w, w, 0.5f * w, w);
    perspective.clipCorners[2] = Vec4(w, w, 0.5f * w, w);
    perspective.clipCorners[3] = Vec4(w, -w, 0.5f * w, w);
    // 0.99999994f is the largest float below 1, so that case falls short of the edges by far less
    // than a pixel and is still expected to fold.
    const Case cases[] = {
        {"source alpha blending", [](CustomCommand&) {}, wholeTarget()},
        {"premultiplied blending",
         [](CustomCommand& c) { c.init(0.0f, BlendFunc::ALPHA_PREMULTIPLIED); }, wholeTarget()},
        {"blending off", [](CustomCommand& c) { c.getPipelineDescriptor().blendDescriptor.blendEnabled = false; },
         wholeTarget()},
        {"a float short of the edges", [](CustomCommand&) {},
         rectangle(-0.99999994f, -0.99999994f, 0.99999994f, 0.99999994f, kFillColour)},
        {"beyond the target", [](CustomCommand&) {}, rectangle(-3.0f, -1.5f, 2.0f, 4.0f, kFillColour)},
        {"turned", [](CustomCommand&) {}, turned},
        {"perspective, clockwise", [](CustomCommand&) {}, perspective},
        {"a scissor as large as the target",
         [this](CustomCommand&) {
             // A scissor of 0..kWidth by 0..kHeight matches the drawable, so turning it on cuts no
             // pixel.
             renderer.setScissorTest(true);
             renderer.setScissorRect(0.0f, 0.0f, kWidth, kHeight);
         },
         wholeTarget()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives across every case, so its commands and the buffer's records are
        // emptied before each case to keep counts from adding up.
        commands.clear();
        queued.clear();
        commandBuffer().passes.clear();
        commandBuffer().draws.clear();
        CustomCommand& background = fill(c.solid);
        c.adjust(background);
        // Declared again because an adjust that calls init drops the declaration that fill() set.
        background.setSolidFill(c.solid);
        queued.push_back(&background);
        // Something drawn over it, which still draws.
        CustomCommand& over = fill(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, kFillColour));
        queued.push_back(&over);
        // Emptied just before the frame so the journal starts at this frame's beginFrame.
        journal.clear();

        frame();

        // One pass for the clear, which now carries the fill's colour, and one for the rectangle
        // drawn over it.
        ASSERT_EQ(commandBuffer().passes.size(), 2u);
        const auto& clear = commandBuffer().passes[0];
        EXPECT_TRUE(clear.needClearColor);
        EXPECT_TRUE(clear.needClearDepth);
        EXPECT_TRUE(clear.needClearStencil);
        EXPECT_EQ(colourOf(clear), (std::vector<float>{kFillColour.r, kFillColour.g, kFillColour.b, 1.0f}));
        ASSERT_EQ(commandBuffer().draws.size(), 1u) << "only the rectangle over the background is drawn";
        // The drawing pass loads what the clear left, so the folded colour is not wiped again.
        EXPECT_FALSE(commandBuffer().draws[0].pass.needClearColor);
        // The clear is still done at its place: before the draw that follows.
        ASSERT_GE(journal.size(), 3u);
        EXPECT_EQ(journal[0], "beginFrame");
        EXPECT_EQ(journal[1], "beginRenderPass(CDS depth stencil)");
        EXPECT_EQ(journal[2], "endRenderPass");
        // The statistics count what reached the GPU.
        EXPECT_EQ(renderer.getDrawnBatches(), 1u);
        EXPECT_EQ(renderer.getDrawnVertices(), 6u);
        // The colour asked of the clear stays what the director asked.
        EXPECT_EQ(renderer.getClearColor(), kClearColour);
        // Renderer state persists between cases, so the scissor one case turned on is turned off
        // for the next.
        renderer.setScissorTest(false);
    }
}

TEST_F(FillAsClear, EveryOtherFillStillDrawsOverTheClearAsAsked)
{
    struct Case
    {
        const char* name;
        std::function<void(CustomCommand&)> adjust;
        CustomCommand::SolidFill solid;
        // drawFirst queues a small rectangle ahead of the background so it is no longer first
        // after the clear; clear picks the flags the frame clears with.
        bool drawFirst = false;
        engine::ClearFlag clear = engine::ClearFlag::ALL;
    };
    const Case cases[] = {
        {"translucent", [](CustomCommand&) {}, wholeTarget(Color4F(kFillColour.r, kFillColour.g, kFillColour.b, 0.5f))},
        {"a colour between two bytes", [](CustomCommand&) {}, wholeTarget(Color4F(0.5f, 0.0f, 0.0f, 1.0f))},
        {"short of the right edge by half a pixel", [](CustomCommand&) {},
         rectangle(-1.0f, -1.0f, 1.0f - 1.0f / kWidth, 1.0f, kFillColour)},
        {"short of the top edge by half a pixel", [](CustomCommand&) {},
         rectangle(-1.0f, -1.0f, 1.0f, 1.0f - 1.0f / kHeight, kFillColour)},
        {"behind the near plane", [](CustomCommand&) {},
         [] {
             auto solid = wholeTarget();
             // Only corner 2's depth changes; x and y still cover the target, so depth alone
             // decides this case.
             solid.clipCorners[2].z = -0.1f;
             return solid;
         }()},
        {"beyond the far plane", [](CustomCommand&) {},
         [] {
             auto solid = wholeTarget();
             solid.clipCorners[0].z = 1.2f;
             return solid;
         }()},
        {"crossed corners", [](CustomCommand&) {},
         [] {
             auto solid = rectangle(-2.0f, -2.0f, 2.0f, 2.0f, kFillColour);
             // The order becomes left-bottom, right-top, right-bottom, left-top, so the edges
             // cross into a bow-tie that leaves parts of the target uncovered although its corners
             // reach beyond it.
             std::swap(solid.clipCorners[1], solid.clipCorners[2]);
             return solid;
         }()},
        {"not first", [](CustomCommand&) {}, wholeTarget(), true},
        {"a scissor that cuts it",
         [this](CustomCommand&) {
             renderer.setScissorTest(true);
             // A height of kHeight - 1 is 639 of the 640 rows, so one row lies outside the
             // scissor.
             renderer.setScissorRect(0.0f, 0.0f, kWidth, kHeight - 1.0f);
         },
         wholeTarget()},
        {"a viewport smaller than the target", [this](CustomCommand&) { renderer.setViewPort(0, 0, kWidth / 2, kHeight); },
         wholeTarget()},
        {"into a pass that loads", [](CustomCommand&) {}, wholeTarget(), false, engine::ClearFlag::DEPTH},
        {"additive blending",
         [](CustomCommand& c) { c.init(0.0f, BlendFunc::ADDITIVE); }, wholeTarget()},
        {"alpha left unwritten",
         [](CustomCommand& c) {
             c.getPipelineDescriptor().blendDescriptor.writeMask = engine::backend::ColorWriteMask(7);
         },
         wholeTarget()},
        {"depth tested", [this](CustomCommand&) { renderer.setDepthTest(true); }, wholeTarget()},
        {"back faces culled", [this](CustomCommand&) { renderer.setCullMode(engine::backend::CullMode::BACK); },
         wholeTarget()},
        {"a drawable of another size", [this](CustomCommand&) { commandBuffer().drawableHeight = kHeight + 1; },
         wholeTarget()},
        {"a drawable the backend cannot tell", [this](CustomCommand&) { commandBuffer().drawableWidth = 0; },
         wholeTarget()},
        {"a drawable of 16-bit pixels", [this](CustomCommand&) { commandBuffer().drawableFormat = PixelFormat::RGB565; },
         wholeTarget()},
        {"a before callback", [](CustomCommand& c) { c.setBeforeCallback([] {}); }, wholeTarget()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        queued.clear();
        commandBuffer().passes.clear();
        commandBuffer().draws.clear();
        if (c.drawFirst) {
            CustomCommand& first = fill(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, kFillColour));
            queued.push_back(&first);
        }
        CustomCommand& background = fill(c.solid);
        c.adjust(background);
        background.setSolidFill(c.solid);
        queued.push_back(&background);

        frame(c.clear);

        // Either the background alone draws, or the small rectangle and then the background; each
        // draw takes its own pass after the clear pass.
        const size_t draws = c.drawFirst ? 2 : 1;
        ASSERT_EQ(commandBuffer().draws.size(), draws);
        ASSERT_EQ(commandBuffer().passes.size(), 1 + draws);
        const auto& clear = commandBuffer().passes[0];
        // With every flag the clear keeps kClearColour, showing nothing folded; with depth only
        // the colour is loaded, and the fill must draw over it.
        if (c.clear == engine::ClearFlag::ALL) {
            EXPECT_TRUE(clear.needClearColor);
            EXPECT_EQ(colourOf(clear), (std::vector<float>{kClearColour.r, kClearColour.g, kClearColour.b, 1.0f}));
        } else {
            EXPECT_FALSE(clear.needClearColor);
        }
        EXPECT_EQ(renderer.getDrawnBatches(), draws);

        // Every setting any adjust changes is put back, because the renderer and command buffer
        // carry over to the next case.
        renderer.setScissorTest(false);
        renderer.setViewPort(0, 0, kWidth, kHeight);
        renderer.setDepthTest(false);
        renderer.setCullMode(engine::backend::CullMode::NONE);
        commandBuffer().drawableWidth = kWidth;
        commandBuffer().drawableHeight = kHeight;
        commandBuffer().drawableFormat = PixelFormat::BGRA8888;
    }
}

TEST_F(FillAsClear, AFillWithoutItsDeclarationDrawsAndTheDeclarationLastsOneInit)
{
    CustomCommand& background = fill(wholeTarget());
    // A second init drops the declaration, so the renderer has nothing to fold: the fill draws and
    // the clear keeps kClearColour.
    background.init(0.0f, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_EQ(background.getSolidFill(), nullptr);
    queued.push_back(&background);

    frame();

    EXPECT_EQ(commandBuffer().draws.size(), 1u);
    EXPECT_EQ(colourOf(commandBuffer().passes[0]),
              (std::vector<float>{kClearColour.r, kClearColour.g, kClearColour.b, 1.0f}));
}

TEST_F(FillAsClear, TwoOpaqueFillsInARowBothFoldIntoTheClearAndTheLastColourWins)
{
    const Color4F second(0.0f, 1.0f, 0.0f, 1.0f);
    // fill() returns a reference to a command owned by commands, so taking its address here stays
    // valid through the frame.
    queued.push_back(&fill(wholeTarget()));
    // The second fill is premultiplied and green; both are opaque whole-target fills, so both
    // fold, no draw follows, and the frame has just the one clearing pass with the later colour.
    queued.push_back(&fill(wholeTarget(second), BlendFunc::ALPHA_PREMULTIPLIED));

    frame();

    EXPECT_TRUE(commandBuffer().draws.empty());
    ASSERT_EQ(commandBuffer().passes.size(), 1u);
    EXPECT_EQ(colourOf(commandBuffer().passes[0]), (std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(renderer.getDrawnBatches(), 0u);
}
