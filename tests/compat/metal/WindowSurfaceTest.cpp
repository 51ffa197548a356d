// Frames drawn straight into the window: the layer's window-surface drawable gives the picture an offscreen drawable
// gets, reads back and captures top row first, and follows a resize; a snapshot of the window stands for the draws
// that made it.
#include "support/MtlTestSupport.h"

#include "compat/metal/MetalLayer.h"
#include "compat/metal/SurfaceSnapshot.h"

#include <functional>

namespace qelt::test {
namespace {

using mtl::PixelFormat;

// Not square, so that rows and columns cannot be mixed up unseen.
constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 24;

// Pixels as BGRA8 memory holds them: blue, green, red, alpha.
constexpr Rgba kRed{0, 0, 255, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr Rgba kBlue{255, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr mtl::ClearColor kClear{0.2, 0.4, 0.6, 1.0};
// Derived from kClear as BGRA8 bytes: blue 0.6 × 255 = 153, green 0.4 × 255 = 102, red 0.2 × 255 =
// 51, alpha 255.
constexpr Rgba kCleared{153, 102, 51, 255};
// Vertex colours are in red, green, blue, alpha order, unlike the Rgba constants above, which hold
// blue first as BGRA8 memory does.
constexpr std::array<float, 4> kRedF = {1, 0, 0, 1};
constexpr std::array<float, 4> kGreenF = {0, 1, 0, 1};
constexpr std::array<float, 4> kBlueF = {0, 0, 1, 1};
constexpr std::array<float, 4> kWhiteF = {1, 1, 1, 1};

using Encode = std::function<void(mtl::RenderCommandEncoder&)>;

// Each test gets its own hidden window with a GL 4.5 core context. It also gets a device and queue
// made while that context is current, a layer bound to that window, and a colour pipeline for
// BGRA8 with Depth24Unorm_Stencil8 depth and stencil.
class WindowSurface : public MtlTest
{
protected:
    void SetUp() override
    {
        MtlTest::SetUp();
        // Stops here if the base fixture's setup already failed, so nothing is built without its
        // window or device.
        ASSERT_FALSE(HasFatalFailure());
        // A window of its own, which the layer draws into and a resize must not carry over to other tests.
        queue.reset();
        // The fixture's device and queue are dropped first and made again below, once the new
        // window's context is current.
        device.reset();
        // A hidden window with a forward-compatible 4.5 core profile context.
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        surfaceWindow = glfwCreateWindow(kWidth, kHeight, "window surface", nullptr, nullptr);
        // Hints go back to their defaults at once, so windows created later do not inherit these.
        glfwDefaultWindowHints();
        ASSERT_NE(surfaceWindow, nullptr) << lastGlfwError();
        // Made current before the device is created, so the device and all made from it work in
        // this window's context.
        glfwMakeContextCurrent(surfaceWindow);
        device = mtl::Device::createSystemDefaultDevice();
        ASSERT_NE(device, nullptr);
        queue = device->newCommandQueue();
        layer = mtl::MetalLayer::create(surfaceWindow, device);
        ASSERT_NE(layer, nullptr);
        // The colour format and depth-stencil format match both the window surface and the
        // textures from makeDepthStencil.
        pipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                PixelFormat::BGRA8Unorm, nullptr, PixelFormat::Depth24Unorm_Stencil8);
        ASSERT_NE(pipeline, nullptr);
    }

    void TearDown() override
    {
        // This window's GL objects go while its context is current.
        pipeline.reset();
        // These resets rely on surfaceWindow's context, made current in SetUp, still being current
        // here.
        layer.reset();
        queue.reset();
        device.reset();
        // The window is null when SetUp failed before creating it. Otherwise the base fixture's
        // window is made current again before this one is destroyed, so no context is left current
        // on a destroyed window.
        if (surfaceWindow != nullptr) {
            glfwMakeContextCurrent(window);
            glfwDestroyWindow(surfaceWindow);
        }
    }

    void drawColored(mtl::RenderCommandEncoder& encoder, const std::vector<TestVertex>& vertices,
                     const std::shared_ptr<mtl::RenderPipelineState>& with = nullptr)
    {
        // A null pipeline argument falls back to the fixture's colour pipeline.
        encoder.setRenderPipelineState(with != nullptr ? with : pipeline);
        // Each draw gets a fresh vertex buffer at index 0 and the identity transform as bytes at
        // index 1.
        encoder.setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder.setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        // vertices.size() is the vertex count, so every list must hold whole triangles.
        encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    }

    // Red, green, blue and white from the top-left corner, clockwise with blue at the bottom left.
    void drawQuadrants(mtl::RenderCommandEncoder& encoder)
    {
        // quad takes left, bottom, right, top in clip space with y up. So (-1, 0, 0, 1) is the
        // top-left quarter, on a 40×24 target pixels x 0–19, rows 0–11.
        drawColored(encoder, quad(-1, 0, 0, 1, kRedF));
        drawColored(encoder, quad(0, 0, 1, 1, kGreenF));
        drawColored(encoder, quad(-1, -1, 0, 0, kBlueF));
        drawColored(encoder, quad(0, -1, 1, 0, kWhiteF));
    }

    static void expectQuadrantCorners(const std::vector<Rgba>& picture, uint32_t width, uint32_t height)
    {
        // Row 0 is the top row, so a picture read upside down would show blue here instead of red.
        EXPECT_EQ(pixelAt(picture, width, 0, 0), kRed);
        EXPECT_EQ(pixelAt(picture, width, width - 1, 0), kGreen);
        EXPECT_EQ(pixelAt(picture, width, 0, height - 1), kBlue);
        EXPECT_EQ(pixelAt(picture, width, width - 1, height - 1), kWhite);
    }

    // Private and usable only as a render target, so it is never read back; tests see its effect
    // through depth and stencil tests.
    std::shared_ptr<mtl::Texture> makeDepthStencil(uint32_t width, uint32_t height)
    {
        auto descriptor =
            mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::Depth24Unorm_Stencil8, width, height, false);
        descriptor.usage = mtl::TextureUsage::RenderTarget;
        descriptor.storageMode = mtl::StorageMode::Private;
        return device->newTextureWithDescriptor(descriptor);
    }

    // One cleared pass into the target with encode's draws, executed but not presented.
    void drawFrame(const std::shared_ptr<mtl::Texture>& target, const Encode& encode,
                   const std::shared_ptr<mtl::Texture>& depthStencil = nullptr)
    {
        auto pass = clearingPass(target, kClear);
        // Depth is cleared to 1.0 and stencil to 0, so a Less depth test passes on the first draw
        // at any depth below 1.
        if (depthStencil != nullptr) {
            pass.depthAttachment.texture = depthStencil;
            pass.depthAttachment.loadAction = mtl::LoadAction::Clear;
            pass.depthAttachment.clearDepth = 1.0;
            pass.stencilAttachment.texture = depthStencil;
            pass.stencilAttachment.loadAction = mtl::LoadAction::Clear;
            pass.stencilAttachment.clearStencil = 0;
        }
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        encode(*encoder);
        encoder->endEncoding();
        // commitAndWait returns after the work is done, so callers read the target straight after
        // drawFrame.
        commitAndWait(commandBuffer);
    }

    // A pipeline that draws into the depth and stencil buffer only.
    std::shared_ptr<mtl::RenderPipelineState> makeStencilOnlyPipeline()
    {
        // With every colour write masked off, draws change only depth and stencil.
        mtl::RenderPipelineColorAttachmentDescriptor noWrites;
        noWrites.writeMask = mtl::ColorWriteMask::None;
        return makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                            PixelFormat::BGRA8Unorm, &noWrites, PixelFormat::Depth24Unorm_Stencil8);
    }

    // Destroyed in TearDown, after the objects made in its context are reset.
    GLFWwindow* surfaceWindow = nullptr;
    std::shared_ptr<mtl::MetalLayer> layer;
    std::shared_ptr<mtl::RenderPipelineState> pipeline;
};

TEST_F(WindowSurface, FrameDrawnIntoTheWindowIsCapturedTopRowFirstBeforeItsPresent)
{
    // At the layer's first size the drawable's texture is the window surface itself, not an
    // offscreen copy.
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    const auto& surface = drawable->texture();
    ASSERT_TRUE(surface->isWindowSurface());
    EXPECT_EQ(surface->width(), kWidth);
    EXPECT_EQ(surface->height(), kHeight);
    EXPECT_EQ(surface->pixelFormat(), PixelFormat::BGRA8Unorm);

    // The frame, a capture of it as the renderer makes one, and the present, in one command buffer.
    auto copy = makeTarget(kWidth, kHeight, PixelFormat::BGRA8Unorm);
    // The render pass, blit copy and present share one command buffer, so the copy sees the frame
    // before it is presented.
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(surface, kClear));
    drawQuadrants(*encoder);
    encoder->endEncoding();
    auto blit = commandBuffer->blitCommandEncoder();
    // Copies the whole 40×24 surface from origin 0, 0 into copy, at mip level 0 and slice 0.
    blit->copyFromTexture(surface, 0, 0, mtl::Origin{}, mtl::Size{kWidth, kHeight, 1}, copy, 0, 0, mtl::Origin{});
    blit->synchronizeResource(copy);
    blit->endEncoding();
    // Each row is kWidth pixels of 4 bytes, 160 bytes, the stride passed to getBytes.
    std::vector<Rgba> captured(static_cast<size_t>(kWidth) * kHeight);
    bool readOk = false;
    // The read runs in the completed handler. The test checks readOk only after commitAndWait
    // returns, so it counts on the handler having run by then.
    commandBuffer->addCompletedHandler(
        [&] { readOk = copy->getBytes(captured.data(), kWidth * 4, mtl::Region::make2D(0, 0, kWidth, kHeight), 0); });
    commandBuffer->presentDrawable(drawable);
    commitAndWait(commandBuffer);

    // readOk is set only in the handler; false means the read failed or never ran.
    ASSERT_TRUE(readOk);
    expectQuadrantCorners(captured, kWidth, kHeight);
    // Byte for byte what an offscreen drawable holds after the same draws.
    auto offscreen = makeTarget(kWidth, kHeight, PixelFormat::BGRA8Unorm);
    // The same quadrants on a plain BGRA8 target; whole-vector equality means the window path
    // neither flips rows nor swaps channels.
    drawFrame(offscreen, [&](mtl::RenderCommandEncoder& e) { drawQuadrants(e); });
    EXPECT_EQ(captured, readPixels(*offscreen));

    // A part of the frame reads back from the buffer drawn to as well, here the window's back buffer.
    drawFrame(surface, [&](mtl::RenderCommandEncoder& e) { drawQuadrants(e); });
    // A 4×3 block at x 36–39, rows 21–23, all in the white quadrant; front is pixel (36, 21) and
    // back is (39, 23). The stride is 4 pixels × 4 bytes.
    std::vector<Rgba> corner(4 * 3);
    ASSERT_TRUE(surface->getBytes(corner.data(), 4 * 4, mtl::Region::make2D(kWidth - 4, kHeight - 3, 4, 3), 0));
    EXPECT_EQ(corner.front(), kWhite);
    EXPECT_EQ(corner.back(), kWhite);
}

TEST_F(WindowSurface, EveryPassStateGivesTheOffscreenDrawablesPicture)
{
    // Needed by the stencil case, which marks stencil without touching colour.
    auto stencilOnly = makeStencilOnlyPipeline();
    ASSERT_NE(stencilOnly, nullptr);
    const DepthStencilStates states = depthStencilStates();
    const mtl::DepthStencilDescriptor& lessWrite = states.lessWrite;
    const mtl::DepthStencilDescriptor& marking = states.marking;
    const mtl::DepthStencilDescriptor& testing = states.testing;

    // Counter-clockwise in clip space with y up on the left, clockwise on the right.
    const std::vector<TestVertex> triangles = {{-1, -1, 0, 1, 0, 0, 1, 0, 0, 1},    {-0.1f, -1, 0, 1, 0, 0, 1, 0, 0, 1},
                                               {-0.55f, 1, 0, 1, 0, 0, 1, 0, 0, 1}, {0.1f, -1, 0, 1, 0, 0, 0, 1, 0, 1},
                                               {0.55f, 1, 0, 1, 0, 0, 0, 1, 0, 1},  {1, -1, 0, 1, 0, 0, 0, 1, 0, 1}};
    // Red covers clip x up to 0.3 at depth 0.25, then green covers all at 0.75. With a depth
    // attachment and Less, green fails wherever red wrote: x 5 (clip −0.725) stays red, and x 35
    // (clip 0.775) turns green.
    auto depthTested = [&](mtl::RenderCommandEncoder& e) {
        e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(lessWrite));
        drawColored(e, quad(-1, -1, 0.3f, 1, kRedF, 0.25f));
        drawColored(e, quad(-1, -1, 1, 1, kGreenF, 0.75f));
    };
    struct Probe
    {
        // Pixel coordinates, with row 0 at the top.
        uint32_t x, y;
        Rgba expected;
    };
    struct Case
    {
        const char* name;
        bool depthStencil;
        Encode encode;
        std::array<Probe, 2> probes; // one drawn, one left out, so that the case shows something
    };
    // At row 20 (clip y about −0.71), the left triangle spans clip x about −0.93 to −0.17, and
    // pixel 9 lies at −0.525. The right triangle mirrors it, so pixel 30, at 0.525, is inside it.
    const Case cases[] = {
        {"clockwise front, back culled",
         false,
         [&](mtl::RenderCommandEncoder& e) {
             // The left triangle is counter-clockwise, hence a back face and culled; the right one
             // is clockwise, front facing, and drawn green.
             e.setFrontFacingWinding(mtl::Winding::Clockwise);
             e.setCullMode(mtl::CullMode::Back);
             drawColored(e, triangles);
         },
         {{{30, 20, kGreen}, {9, 20, kCleared}}}},
        {"counter-clockwise front, front culled",
         false,
         [&](mtl::RenderCommandEncoder& e) {
             // The clockwise right triangle is now the back face and survives the front cull; the
             // left one is culled.
             e.setFrontFacingWinding(mtl::Winding::CounterClockwise);
             e.setCullMode(mtl::CullMode::Front);
             drawColored(e, triangles);
         },
         {{{30, 20, kGreen}, {9, 20, kCleared}}}},
        {"counter-clockwise front, back culled",
         false,
         [&](mtl::RenderCommandEncoder& e) {
             // The back cull removes the right triangle, so only the left one is drawn, in red.
             e.setFrontFacingWinding(mtl::Winding::CounterClockwise);
             e.setCullMode(mtl::CullMode::Back);
             drawColored(e, triangles);
         },
         {{{30, 20, kCleared}, {9, 20, kRed}}}},
        {"viewport",
         false,
         [&](mtl::RenderCommandEncoder& e) {
             // A viewport at origin 5, 3, 20 pixels wide and 11 high. The full-target quad fills
             // only that box, so (5, 3) is red and (30, 20) keeps the clear.
             e.setViewport(mtl::Viewport{5, 3, 20, 11, 0, 1});
             drawColored(e, quad(-1, -1, 1, 1, kRedF));
         },
         {{{5, 3, kRed}, {30, 20, kCleared}}}},
        {"scissor",
         false,
         [&](mtl::RenderCommandEncoder& e) {
             // A scissor at origin 7, 2, 13 pixels by 9: pixels x 7–19, rows 2–10 are drawn, and
             // (3, 20) is not.
             e.setScissorRect(mtl::ScissorRect{7, 2, 13, 9});
             drawColored(e, quad(-1, -1, 1, 1, kRedF));
         },
         {{{7, 2, kRed}, {3, 20, kCleared}}}},
        {"depth attachment", true, depthTested, {{{5, 12, kRed}, {35, 12, kGreen}}}},
        // Without a depth attachment the depth test has nothing to compare with, though the window has buffers.
        {"depth state without a depth attachment", false, depthTested, {{{5, 12, kGreen}, {35, 12, kGreen}}}},
        {"stencil",
         true,
         [&](mtl::RenderCommandEncoder& e) {
             // With reference 3, the marking state writes 3 wherever the stencil-only draw covers.
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(marking));
             e.setStencilReferenceValues(3, 3);
             drawColored(e, quad(-1, -1, 0, 1, kRedF), stencilOnly); // the left half gets 3
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(testing));
             drawColored(e, quad(-1, -1, 1, 1, kGreenF)); // drawn where the stencil is 3
         },
         {{{5, 12, kGreen}, {35, 12, kCleared}}}},
    };
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    ASSERT_TRUE(drawable->texture()->isWindowSurface());
    auto offscreen = makeTarget(kWidth, kHeight, PixelFormat::BGRA8Unorm);
    auto depthStencil = makeDepthStencil(kWidth, kHeight);
    // The same offscreen target and depth-stencil texture serve every case. drawFrame clears each
    // attachment it is given, so no case inherits the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offscreen first: this picture, checked by the probes, is what the window must then
        // match.
        drawFrame(offscreen, c.encode, c.depthStencil ? depthStencil : nullptr);
        const auto expected = readPixels(*offscreen);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(pixelAt(expected, kWidth, probe.x, probe.y), probe.expected) << probe.x << ", " << probe.y;
        }
        // Drawn into the window surface with the same encode and attachments; the whole readback
        // must equal the offscreen one.
        drawFrame(drawable->texture(), c.encode, c.depthStencil ? depthStencil : nullptr);
        EXPECT_EQ(readPixels(*drawable->texture()), expected);
    }
}

TEST_F(WindowSurface, DepthAndStencilAreClearedAgainOnceADrawWroteThemOrTheValueDiffers)
{
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    const auto& surface = drawable->texture();
    ASSERT_TRUE(surface->isWindowSurface());
    auto depthStencil = makeDepthStencil(kWidth, kHeight);
    auto stencilOnly = makeStencilOnlyPipeline();
    ASSERT_NE(stencilOnly, nullptr);
    const DepthStencilStates states = depthStencilStates();
    const mtl::DepthStencilDescriptor& lessWrite = states.lessWrite;
    const mtl::DepthStencilDescriptor& marking = states.marking;
    const mtl::DepthStencilDescriptor& testing = states.testing;
    // The Less test of lessWrite without depth writes, so the second frames test depth without
    // changing it.
    mtl::DepthStencilDescriptor readOnly = lessWrite;
    readOnly.depthWriteEnabled = false;

    // Each frame clears colour, depth and stencil and presents the same drawable, so both frames
    // of a case go to the same window buffers.
    auto frame = [&](double depth, uint32_t stencil, const Encode& encode) {
        auto pass = clearingPass(surface, kClear);
        pass.depthAttachment.texture = depthStencil;
        pass.depthAttachment.loadAction = mtl::LoadAction::Clear;
        pass.depthAttachment.clearDepth = depth;
        pass.stencilAttachment.texture = depthStencil;
        pass.stencilAttachment.loadAction = mtl::LoadAction::Clear;
        pass.stencilAttachment.clearStencil = stencil;
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
        encode(*encoder);
        encoder->endEncoding();
        commandBuffer->presentDrawable(drawable);
        commitAndWait(commandBuffer);
    };
    const Encode nothing = [](mtl::RenderCommandEncoder&) {};
    struct Case
    {
        const char* name;
        // A first frame (depth cleared to 1, stencil to 0), then a second that clears to these values and tests
        // against them: where the clear were left out, the left half would show the first frame's values.
        Encode first;
        // The depth and stencil values the second frame clears to.
        double depth;
        uint32_t stencil;
        Encode second;
        Rgba expected;
    };
    const Case cases[] = {
        {"depth written, cleared to the same value",
         [&](mtl::RenderCommandEncoder& e) {
             // The first frame writes depth 0.25 on the left half. The second clears to 1.0 again
             // and draws green at 0.5 under Less; if the clear were skipped, green would fail
             // there and (5, 12) would stay kCleared.
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(lessWrite));
             drawColored(e, quad(-1, -1, 0, 1, kRedF, 0.25f));
         },
         1.0, 0,
         [&](mtl::RenderCommandEncoder& e) {
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(readOnly));
             drawColored(e, quad(-1, -1, 1, 1, kGreenF, 0.5f));
         },
         kGreen},
        {"stencil written, cleared to the same value",
         [&](mtl::RenderCommandEncoder& e) {
             // The first frame sets stencil 3 on the left half only. The second clears to 0 and
             // tests against reference 0, so a kept 3 would leave the left half kCleared.
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(marking));
             e.setStencilReferenceValues(3, 3);
             drawColored(e, quad(-1, -1, 0, 1, kRedF), stencilOnly);
         },
         1.0, 0,
         [&](mtl::RenderCommandEncoder& e) {
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(testing));
             e.setStencilReferenceValues(0, 0);
             drawColored(e, quad(-1, -1, 1, 1, kGreenF));
         },
         kGreen},
        {"nothing written, depth cleared to another value", nothing, 0.25, 0,
         [&](mtl::RenderCommandEncoder& e) {
             // Depth is cleared to 0.25, unlike the first frame's 1.0, so green at 0.5 must fail
             // Less everywhere and both probes keep the clear colour.
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(readOnly));
             drawColored(e, quad(-1, -1, 1, 1, kGreenF, 0.5f));
         },
         kCleared},
        {"nothing written, stencil cleared to another value", nothing, 1.0, 3,
         [&](mtl::RenderCommandEncoder& e) {
             // Stencil is cleared to 3 and tested against 3, so green appears only if the new
             // clear value reached the buffer.
             e.setDepthStencilState(device->newDepthStencilStateWithDescriptor(testing));
             e.setStencilReferenceValues(3, 3);
             drawColored(e, quad(-1, -1, 1, 1, kGreenF));
         },
         kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first frame always clears to depth 1.0 and stencil 0, so each second frame's values
        // either match or differ from these.
        frame(1.0, 0, c.first);
        frame(c.depth, c.stencil, c.second);
        const auto picture = readPixels(*surface);
        // (5, 12) lies in the left half that the first frame may have written, and (35, 12) in the
        // right half it never touches.
        EXPECT_EQ(pixelAt(picture, kWidth, 5, 12), c.expected);
        EXPECT_EQ(pixelAt(picture, kWidth, 35, 12), c.expected);
    }
    // Frames that only test them leave both known, so that the next clear to the same values is left out.
    if (surface->keepsPresentedPicture()) {
        EXPECT_EQ(surface->knownDepth(), std::optional<float>(1.0f));
        EXPECT_EQ(surface->knownStencil(), std::optional<uint32_t>(3));
    }
}

TEST_F(WindowSurface, ResizedWindowIsDrawnOffscreenUntilTheDrawableSizeFollows)
{
    // A frame presented at the first size.
    auto first = layer->nextDrawable();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->texture()->isWindowSurface());
    auto firstFrame = queue->commandBuffer();
    auto firstPass = firstFrame->renderCommandEncoderWithDescriptor(clearingPass(first->texture(), kClear));
    drawQuadrants(*firstPass);
    firstPass->endEncoding();
    firstFrame->presentDrawable(first);
    commitAndWait(firstFrame);

    // The new size, 56×33, differs from 40×24 in both directions.
    const uint32_t width = kWidth + 16;
    const uint32_t height = kHeight + 9;
    glfwSetWindowSize(surfaceWindow, static_cast<int>(width), static_cast<int>(height));
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(surfaceWindow, &framebufferWidth, &framebufferHeight);
    // The framebuffer size must equal the window size, so the test assumes no content scaling
    // between the two.
    ASSERT_EQ(framebufferWidth, static_cast<int>(width));
    ASSERT_EQ(framebufferHeight, static_cast<int>(height));
    // As the window's owner passes on GLFW's framebuffer-size event.
    layer->setWindowFramebufferSize(framebufferWidth, framebufferHeight);

    // The drawable size still says the old size: frames go offscreen and the present scales them into the window.
    auto stale = layer->nextDrawable();
    ASSERT_NE(stale, nullptr);
    // The drawable size is still 40×24 while the window is 56×33, so the drawable is an offscreen
    // texture rather than the window surface.
    EXPECT_FALSE(stale->texture()->isWindowSurface());
    EXPECT_EQ(stale->texture()->width(), kWidth);
    EXPECT_EQ(stale->texture()->height(), kHeight);
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(stale->texture(), kClear));
    drawQuadrants(*encoder);
    encoder->endEncoding();
    commandBuffer->presentDrawable(stale);
    commitAndWait(commandBuffer);
    // The offscreen texture still holds the frame after its present, at the old size.
    expectQuadrantCorners(readPixels(*stale->texture()), kWidth, kHeight);

    // Once the drawable size follows, frames go into the window's buffers at their new size.
    layer->setDrawableSize(mtl::Size{width, height, 1});
    auto resized = layer->nextDrawable();
    ASSERT_NE(resized, nullptr);
    ASSERT_TRUE(resized->texture()->isWindowSurface());
    // The window surface now reports 56×33.
    EXPECT_EQ(resized->texture()->width(), width);
    EXPECT_EQ(resized->texture()->height(), height);
    // Drawn but not presented, so the readback shows this frame.
    drawFrame(resized->texture(), [&](mtl::RenderCommandEncoder& e) { drawQuadrants(e); });
    const auto picture = readPixels(*resized->texture());
    expectQuadrantCorners(picture, width, height);
    auto offscreen = makeTarget(width, height, PixelFormat::BGRA8Unorm);
    drawFrame(offscreen, [&](mtl::RenderCommandEncoder& e) { drawQuadrants(e); });
    // Compared whole with an offscreen target of the same new size.
    EXPECT_EQ(picture, readPixels(*offscreen));
}

TEST_F(WindowSurface, SnapshotStandsForTheDrawsBeforeItByteForByte)
{
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    const auto surface = drawable->texture();
    ASSERT_TRUE(surface->isWindowSurface());
    // A scissor at origin 3, 2, 30 pixels by 19: pixels x 3–32, rows 2–20.
    const mtl::ScissorRect scissor{3, 2, 30, 19};
    // A blue vertical strip at clip x −0.2 to 0.2, pixels 16–23, so (20, 12) is blue when drawn.
    auto ending = [&](mtl::RenderCommandEncoder& e) { drawColored(e, quad(-0.2f, -1, 0.2f, 1, kBlueF)); };

    // The start: quadrants, with a scissor that the draws after the snapshot still find.
    std::shared_ptr<mtl::SurfaceSnapshot> snapshot;
    auto first = queue->commandBuffer();
    // Held and enqueued before anything is encoded. The held buffers here accept
    // replaceRecordedDrawing, while the unheld one in the next test does not.
    first->hold();
    first->enqueue();
    auto encoder = first->renderCommandEncoderWithDescriptor(clearingPass(surface, kClear));
    encoder->setScissorRect(scissor);
    drawQuadrants(*encoder);
    EXPECT_FALSE(first->replaceRecordedDrawing(snapshot)) << "no snapshot yet";
    // The four quadrant draws, counted before the buffer is committed.
    EXPECT_EQ(first->recordedDraws(), 4u);
    first->unhold();
    // The snapshot covers the clear and quadrant draws recorded so far, not the strip encoded
    // after it, and is kept in snapshot for the later frames.
    ASSERT_TRUE(first->snapshotSurface(snapshot));
    ASSERT_NE(snapshot, nullptr);
    ending(*encoder);
    encoder->endEncoding();
    commitAndWait(first);
    const auto expected = readPixels(*surface);
    // (1, 1) is outside the scissor box, and (20, 12) is inside both the box and the blue strip.
    EXPECT_EQ(pixelAt(expected, kWidth, 1, 1), kCleared) << "outside the scissor";
    EXPECT_EQ(pixelAt(expected, kWidth, kWidth / 2, 12), kBlue);

    // A held frame whose start clears and draws something else: only its state commands run, and the snapshot
    // shows where its draws would have.
    auto second = queue->commandBuffer();
    second->hold();
    second->enqueue();
    // A white clear that, with the green draw after it, the replacement must remove.
    encoder = second->renderCommandEncoderWithDescriptor(clearingPass(surface, {1, 1, 1, 1}));
    encoder->setScissorRect(scissor);
    drawColored(*encoder, quad(-1, -1, 1, 1, kGreenF));
    // Replaces the white clear and the green draw recorded so far. The scissor set before still
    // holds for the strip encoded after.
    ASSERT_TRUE(second->replaceRecordedDrawing(snapshot));
    EXPECT_FALSE(second->replaceRecordedDrawing(snapshot)) << "one replacement point a frame";
    ending(*encoder);
    encoder->endEncoding();
    commitAndWait(second);
    // Equal to the first frame's picture, so neither the white clear nor the green draw reached
    // the surface.
    EXPECT_EQ(readPixels(*surface), expected);

    // A frame that stops at the replacement point gets the snapshot exactly: the copies are byte-exact.
    auto third = queue->commandBuffer();
    third->hold();
    third->enqueue();
    encoder = third->renderCommandEncoderWithDescriptor(clearingPass(surface, kClear));
    encoder->setScissorRect(scissor);
    drawQuadrants(*encoder);
    // Draws the start again directly into the surface and reads it back. It runs only after
    // restored has been read, because it overwrites the surface.
    const auto startPicture = [&] {
        drawFrame(surface, [&](mtl::RenderCommandEncoder& e) {
            e.setScissorRect(scissor);
            drawQuadrants(e);
        });
        return readPixels(*surface);
    };
    // Nothing is encoded after the replacement, so the surface holds the snapshot alone: quadrants
    // inside the scissor and kClear outside it.
    ASSERT_TRUE(third->replaceRecordedDrawing(snapshot));
    encoder->endEncoding();
    commitAndWait(third);
    const auto restored = readPixels(*surface);
    EXPECT_EQ(restored, startPicture());
}

TEST_F(WindowSurface, SnapshotsOnlyWhereTheRecordedPassesAloneMakeThePicture)
{
    auto drawable = layer->nextDrawable();
    ASSERT_NE(drawable, nullptr);
    const auto surface = drawable->texture();
    auto depthStencil = makeDepthStencil(kWidth, kHeight);
    auto offscreen = makeTarget(kWidth, kHeight, PixelFormat::BGRA8Unorm);
    std::shared_ptr<mtl::SurfaceSnapshot> snapshot;
    {
        // A plain, unheld window pass with a clear and the quadrants. Its snapshot is the one
        // every later attempt tries to use.
        auto taking = queue->commandBuffer();
        auto encoder = taking->renderCommandEncoderWithDescriptor(clearingPass(surface, kClear));
        drawQuadrants(*encoder);
        ASSERT_TRUE(taking->snapshotSurface(snapshot));
        encoder->endEncoding();
        commitAndWait(taking);
    }
    // The colour attachment loads instead of clearing, so the pass builds on pixels it did not
    // make.
    auto loading = clearingPass(surface);
    loading.colorAttachments[0].loadAction = mtl::LoadAction::Load;
    // Colour is cleared as well, with a depth attachment whose clear value is left as the
    // descriptor has it.
    auto withDepth = clearingPass(surface, kClear);
    withDepth.depthAttachment.texture = depthStencil;
    withDepth.depthAttachment.loadAction = mtl::LoadAction::Clear;
    struct Case
    {
        const char* name;
        std::function<void(mtl::CommandBuffer&)> record;
    };
    // Records one pass of the four quadrant draws into the given buffer.
    auto pass = [&](mtl::CommandBuffer& buffer, const mtl::RenderPassDescriptor& descriptor) {
        auto encoder = buffer.renderCommandEncoderWithDescriptor(descriptor);
        drawQuadrants(*encoder);
        encoder->endEncoding();
    };
    // Each recording either draws outside the window or brings in content that its own window
    // passes did not make: a depth buffer, loaded pixels, or a blit. So snapshotting and replacing
    // must both fail.
    const Case cases[] = {
        {"a depth attachment", [&](mtl::CommandBuffer& b) { pass(b, withDepth); }},
        {"a first pass that loads", [&](mtl::CommandBuffer& b) { pass(b, loading); }},
        {"an offscreen target", [&](mtl::CommandBuffer& b) { pass(b, clearingPass(offscreen, kClear)); }},
        {"an offscreen pass after the window's",
         [&](mtl::CommandBuffer& b) {
             pass(b, clearingPass(surface, kClear));
             pass(b, clearingPass(offscreen, kClear));
         }},
        {"a blit",
         [&](mtl::CommandBuffer& b) {
             pass(b, clearingPass(surface, kClear));
             b.blitCommandEncoder()->endEncoding();
             pass(b, loading);
         }},
    };
    // A pass that only clears depth and stencil is no obstacle: its clears still run, as a later depth test shows.
    {
        mtl::DepthStencilDescriptor lessWrite;
        lessWrite.depthCompareFunction = mtl::CompareFunction::Less;
        lessWrite.depthWriteEnabled = true;
        const auto depthTest = device->newDepthStencilStateWithDescriptor(lessWrite);
        drawFrame(
            surface,
            [&](mtl::RenderCommandEncoder& e) {
                e.setDepthStencilState(depthTest);
                // The red quad's writes leave depth 0.25 over the whole depthStencil texture.
                drawColored(e, quad(-1, -1, 1, 1, kRedF, 0.25f)); // leaves depth 0.25 behind
            },
            depthStencil);
        auto clearing = queue->commandBuffer();
        clearing->hold();
        clearing->enqueue();
        // A pass with no draws that clears colour and depth; the replacement below is still
        // accepted after it and the loading pass.
        clearing->renderCommandEncoderWithDescriptor(withDepth)->endEncoding();
        pass(*clearing, loading);
        EXPECT_TRUE(clearing->replaceRecordedDrawing(snapshot));
        // Depth is loaded, so the green draw at 0.5 tests against what the empty pass cleared to.
        // Against the earlier 0.25 it would fail and leave the snapshot's quadrant colours.
        auto depthLoaded = loading;
        depthLoaded.depthAttachment.texture = depthStencil;
        depthLoaded.depthAttachment.loadAction = mtl::LoadAction::Load;
        auto encoder = clearing->renderCommandEncoderWithDescriptor(depthLoaded);
        encoder->setDepthStencilState(depthTest);
        drawColored(*encoder, quad(-1, -1, 1, 1, kGreenF, 0.5f));
        encoder->endEncoding();
        commitAndWait(clearing);
        EXPECT_EQ(pixelAt(readPixels(*surface), kWidth, 5, 5), kGreen);
        // Green at both corners shows the depth clear ran over the whole texture.
        EXPECT_EQ(pixelAt(readPixels(*surface), kWidth, kWidth - 2, kHeight - 2), kGreen);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = queue->commandBuffer();
        buffer->hold();
        buffer->enqueue();
        c.record(*buffer);
        std::shared_ptr<mtl::SurfaceSnapshot> other;
        // On failure, other is left null rather than given a snapshot.
        EXPECT_FALSE(buffer->snapshotSurface(other));
        EXPECT_EQ(other, nullptr);
        EXPECT_FALSE(buffer->replaceRecordedDrawing(snapshot));
        commitAndWait(buffer);
    }

    // Not while the work already runs, nor with a snapshot of another size.
    auto running = queue->commandBuffer();
    // running is never held, so the replacement below is refused.
    pass(*running, clearingPass(surface, kClear));
    EXPECT_FALSE(running->replaceRecordedDrawing(snapshot));
    commitAndWait(running);
    // The window becomes 48×24 while the snapshot stays 40×24.
    glfwSetWindowSize(surfaceWindow, static_cast<int>(kWidth + 8), static_cast<int>(kHeight));
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetFramebufferSize(surfaceWindow, &framebufferWidth, &framebufferHeight);
    // As the window's owner passes on GLFW's framebuffer-size event.
    layer->setWindowFramebufferSize(framebufferWidth, framebufferHeight);
    // The drawable size follows the window, so the next drawable is the window surface at the new
    // size.
    layer->setDrawableSize(mtl::Size{kWidth + 8, kHeight, 1});
    auto resized = layer->nextDrawable();
    ASSERT_NE(resized, nullptr);
    ASSERT_TRUE(resized->texture()->isWindowSurface());
    auto held = queue->commandBuffer();
    held->hold();
    held->enqueue();
    pass(*held, clearingPass(resized->texture(), kClear));
    // The held buffer draws to a 48×24 surface, which the 40×24 snapshot does not match.
    EXPECT_FALSE(held->replaceRecordedDrawing(snapshot));
    commitAndWait(held);
}

} // namespace
} // namespace qelt::test
