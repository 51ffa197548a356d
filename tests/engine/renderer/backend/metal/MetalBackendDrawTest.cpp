// Drawing through the Metal backend into the window, checked by the pixels the screen capture reads back.
#include "MetalBackendStage.h"

#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/metal/BufferMTL.h"
#include "engine/renderer/backend/metal/CommandBufferMTL.h"

#include "compat/metal/CompletionThread.h"
#include "compat/metal/Device.h"
#include "compat/metal/GlContext.h"
#include "compat/metal/MetalLayer.h"
#include "compat/metal/Texture.h"

#include <atomic>
#include <cmath>

namespace qelt::test {
namespace {

namespace shaders = engine::shaders;
using backend::PixelFormat;

// The float colours feed clear values and vertex colours; the byte Pixels below are what the
// capture should read for them.
constexpr std::array<float, 4> kBlackF = {0, 0, 0, 1};
constexpr std::array<float, 4> kBlueF = {0, 0, 1, 1};
constexpr std::array<float, 4> kRedF = {1, 0, 0, 1};
constexpr std::array<float, 4> kGreenF = {0, 1, 0, 1};
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// Every channel, alpha included, may differ by at most the tolerance, which leaves room for
// results that pass through blending and rounding.
bool near(const Pixel& a, const Pixel& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

class MetalBackendDraw : public MetalBackendStage
{
protected:
    // The fixture owns every state and texture its helpers made and releases them here, before the
    // base class's teardown runs.
    void TearDown() override
    {
        for (backend::ProgramState* state : states) {
            state->release();
        }
        for (backend::TextureBackend* texture : textures) {
            texture->release();
        }
        MetalBackendStage::TearDown();
    }

    // Kept in the fixture's list so that TearDown releases it.
    backend::ProgramState* state(const char* vertex, const char* fragment)
    {
        states.push_back(makeState(vertex, fragment));
        return states.back();
    }

    // Nearest filtering keeps each texel a solid block, so a point inside a texel's area reads its
    // exact colour rather than a blend with its neighbours. The device texture is treated as 2D so
    // its bytes can be uploaded at level 0.
    backend::TextureBackend* texture(PixelFormat format, uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& bytes)
    {
        backend::TextureDescriptor descriptor;
        descriptor.textureFormat = format;
        descriptor.width = width;
        descriptor.height = height;
        descriptor.samplerDescriptor.magFilter = backend::SamplerFilter::NEAREST;
        descriptor.samplerDescriptor.minFilter = backend::SamplerFilter::NEAREST;
        auto* made = static_cast<backend::Texture2DBackend*>(device->newTexture(descriptor));
        made->updateData(bytes.data(), width, height, 0);
        textures.push_back(made);
        return made;
    }

    std::vector<backend::ProgramState*> states;
    std::vector<backend::TextureBackend*> textures;
};

TEST_F(MetalBackendDraw, ColouredTriangleArrivesInRgbaTopRowFirstOffTheMainThread)
{
    Draw draw;
    draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
    draw.pass = clearingPass(kBlueF);
    // A triangle in the upper half of clip space, so it must land in the first rows of the capture.
    draw.vertices = {
        {-0.5f, 0.2f, 0, 0, 0, 1, 0, 0, 1}, {0.5f, 0.2f, 0, 0, 0, 1, 0, 0, 1}, {0.0f, 0.9f, 0, 0, 0, 1, 0, 0, 1}};
    const Capture capture = frame({draw});
    capture.saveIfAsked("triangle");
    ASSERT_EQ(capture.width, kWidth);
    ASSERT_EQ(capture.height, kHeight);
    // The capture is taken on a thread other than the test's own.
    EXPECT_NE(capture.thread, std::this_thread::get_id());
    // On the 960 x 640 capture, row 150 is clip y 1 - 2 * 150 / 640 ≈ 0.53, inside the triangle's
    // span from 0.2 to 0.9, and column 480 is clip x 0. Column 200 is clip x ≈ -0.58, while at
    // that height the triangle reaches only about ±0.26.
    EXPECT_EQ(capture.at(480, 150), kRed);  // inside, upper half
    EXPECT_EQ(capture.at(480, 500), kBlue); // the mirror position below stays clear
    EXPECT_EQ(capture.at(0, 0), kBlue);
    EXPECT_EQ(capture.at(200, 150), kBlue); // outside the triangle's slanted edge
    // The frame went straight into the window: no offscreen drawable is copied to it.
    const auto& drawn = static_cast<backend::CommandBufferMTL*>(commandBuffer)->getDrawableTexture();
    // The command buffer exposes the texture the frame was drawn into, which must be the window's
    // own surface.
    ASSERT_NE(drawn, nullptr);
    EXPECT_TRUE(drawn->isWindowSurface());
}

TEST_F(MetalBackendDraw, TexturedQuadShowsTheUploadedBytesTopRowFirst)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        std::vector<uint8_t> bytes; // 2 x 2: red, green / blue, white
    };
    // The RGB888 case gives 12 bytes for the four pixels and must look the same as RGBA8888 once
    // widened to four channels.
    const Case cases[] = {
        {"RGBA8888", PixelFormat::RGBA8888, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}},
        {"RGB888, widened", PixelFormat::RGB888, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw draw;
        draw.programState = state(shaders::positionTexture_vert, shaders::positionTexture_frag);
        draw.programState->setTexture(draw.programState->getUniformLocation("u_texture"), 0,
                                      texture(c.format, 2, 2, c.bytes));
        draw.pass = clearingPass(kBlackF);
        // The quad fills the target, so each texel covers a 480 x 320 quarter. The checked points
        // sit inside the quarters, with the texture's top row landing in the capture's top rows.
        draw.vertices = quad(-1, -1, 1, 1, {1, 1, 1, 1});
        const Capture capture = frame({draw});
        EXPECT_EQ(capture.at(100, 100), kRed);
        EXPECT_EQ(capture.at(860, 100), kGreen);
        EXPECT_EQ(capture.at(100, 540), kBlue);
        EXPECT_EQ(capture.at(860, 540), kWhite);
    }
}

TEST_F(MetalBackendDraw, A8TextureIsDrawnAsCoverage)
{
    Draw draw;
    draw.programState = state(shaders::positionTextureColor_vert, shaders::labelNormal_frag);
    const std::array<float, 4> white = {1, 1, 1, 1};
    draw.programState->setUniform(draw.programState->getUniformLocation("u_textColor"), white.data(), 16);
    // Left texel fully covered, right texel a quarter.
    draw.programState->setTexture(draw.programState->getUniformLocation("u_texture"), 0,
                                  texture(PixelFormat::A8, 2, 1, {255, 64}));
    draw.pass = clearingPass(kBlueF);
    // The label shaders give premultiplied colour, as labels blend.
    draw.blend.blendEnabled = true;
    draw.blend.sourceRGBBlendFactor = backend::BlendFactor::ONE;
    draw.blend.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    draw.vertices = quad(-1, -1, 1, 1, kRedF);
    const Capture capture = frame({draw});
    capture.saveIfAsked("a8");
    // Full coverage gives the opaque vertex red.
    EXPECT_EQ(capture.at(200, 320), kRed);
    // Colour blends by coverage; alpha keeps the default factors (one, zero) and so is the coverage itself.
    EXPECT_TRUE(near(capture.at(700, 320), Pixel{64, 0, 191, 64}, 2)) << capture.at(700, 320);
}

TEST_F(MetalBackendDraw, ScissorAndViewportCountFromTheBottomAndLandAtTheTopLeftOrigin)
{
    struct Case
    {
        const char* name;
        bool scissor;
        std::array<float, 4> scissorRect;
        std::array<int, 4> viewport;
        int left, top, width, height; // where red must be, in capture rows from the top
    };
    const Case cases[] = {
        // (-10, 5, 100, 50) on 960 x 640 is the rectangle (0, 585, 90, 50) from the top-left: the part left of the
        // target is cut off, not moved inside.
        {"scissor", true, {-10, 5, 100, 50}, {0, 0, kWidth, kHeight}, 0, 585, 90, 50},
        // A viewport (10, 20, 100, 50) starts at (10, 570) from the top-left.
        {"viewport", false, {}, {10, 20, 100, 50}, 10, 570, 100, 50},
        {"scissor beyond the right edge is empty", true, {1000, 0, 100, 640}, {0, 0, kWidth, kHeight}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw draw;
        draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
        draw.pass = clearingPass(kBlackF);
        draw.scissor = c.scissor;
        draw.scissorRect = c.scissorRect;
        draw.viewport = c.viewport;
        draw.vertices = quad(-1, -1, 1, 1, kRedF);
        const Capture capture = frame({draw});
        ASSERT_EQ(capture.height, kHeight);
        int redCount = 0;
        bool allInside = true;
        // Every red pixel must fall inside the expected rectangle and their count must equal its
        // area, so the region is neither moved nor shrunk. An empty rectangle expects no red at
        // all.
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (capture.at(x, y) == kRed) {
                    ++redCount;
                    allInside = allInside && x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                }
            }
        }
        EXPECT_EQ(redCount, c.width * c.height);
        EXPECT_TRUE(allInside);
    }
}

TEST_F(MetalBackendDraw, BlendStateCombinesWithWhatIsThere)
{
    struct Case
    {
        const char* name;
        backend::BlendDescriptor blend;
        Pixel expected;
    };
    backend::BlendDescriptor halfOver;
    halfOver.blendEnabled = true;
    halfOver.sourceRGBBlendFactor = backend::BlendFactor::SRC_ALPHA;
    halfOver.destinationRGBBlendFactor = backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
    backend::BlendDescriptor additive;
    additive.blendEnabled = true;
    additive.destinationRGBBlendFactor = backend::BlendFactor::ONE;
    additive.destinationAlphaBlendFactor = backend::BlendFactor::ONE;
    backend::BlendDescriptor redAndGreenOnly;
    redAndGreenOnly.writeMask = static_cast<backend::ColorWriteMask>(3); // no Metal mask: writes nothing
    // Red at alpha 0.5 over the blue clear: source alpha over gives about 128 red and 128 blue,
    // and alpha keeps the default factors, giving 128. The additive case adds opaque red to blue
    // with the default source factor, giving 255, 0, 255, and an alpha of 1 + 1 clamped to 255.
    const Case cases[] = {
        {"source alpha over", halfOver, Pixel{128, 0, 128, 128}},
        {"additive", additive, Pixel{255, 0, 255, 255}},
        {"write mask of red and green", redAndGreenOnly, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw draw;
        draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
        draw.pass = clearingPass(kBlueF);
        draw.blend = c.blend;
        draw.vertices = quad(-1, -1, 1, 1, {1, 0, 0, 0.5f});
        // The additive case is picked out by its expected value and drawn with opaque red, so that
        // the sum saturates to full red and blue.
        if (c.expected == Pixel{255, 0, 255, 255}) {
            draw.vertices = quad(-1, -1, 1, 1, kRedF);
        }
        const Capture capture = frame({draw});
        EXPECT_TRUE(near(capture.at(480, 320), c.expected, 1)) << capture.at(480, 320);
    }
}

TEST_F(MetalBackendDraw, DepthTestKeepsTheNearerSurface)
{
    auto* program = state(shaders::positionColor_vert, shaders::positionColor_frag);
    backend::RenderPassDescriptor pass = clearingPass(kBlackF);
    // The pass clears depth to 1.0, so the first quad passes the LESS test everywhere.
    pass.depthTestEnabled = true;
    pass.needClearDepth = true;
    pass.clearDepthValue = 1.0f;
    backend::DepthStencilDescriptor less;
    less.depthTestEnabled = true;
    less.depthWriteEnabled = true;
    less.depthCompareFunction = backend::CompareFunction::LESS;
    auto make = [&](std::vector<Vertex> vertices) {
        Draw draw;
        draw.programState = program;
        draw.pass = pass;
        draw.depthStencil = less;
        draw.depthStencilFormat = PixelFormat::D24S8;
        draw.vertices = std::move(vertices);
        return draw;
    };
    const Capture capture = frame({make(quad(-1, -1, 1, 1, kGreenF, 0.3f)),  // whole target at 0.3
                                   make(quad(-1, -1, 1, 1, kRedF, 0.6f)),    // farther: hidden
                                   make(quad(-1, -1, 0, 1, kBlueF, 0.1f))}); // nearer, left half
    capture.saveIfAsked("depth");
    // Left half: blue at 0.1 is nearer than green at 0.3. Right half: green stays, since red at
    // 0.6 failed against the 0.3 that green had written.
    EXPECT_EQ(capture.at(200, 320), kBlue);
    EXPECT_EQ(capture.at(700, 320), kGreen);
}

TEST_F(MetalBackendDraw, StencilTestDrawsOnlyWhereTheMaskWasWritten)
{
    auto* program = state(shaders::positionColor_vert, shaders::positionColor_frag);
    backend::RenderPassDescriptor pass = clearingPass(kBlackF);
    pass.stencilTestEnabled = true;
    pass.needClearStencil = true;
    pass.clearStencilValue = 0;
    backend::StencilDescriptor write;
    write.stencilCompareFunction = backend::CompareFunction::ALWAYS;
    write.depthStencilPassOperation = backend::StencilOperation::REPLACE;
    write.readMask = 0xFF;
    write.writeMask = 0xFF;
    backend::StencilDescriptor test;
    test.stencilCompareFunction = backend::CompareFunction::EQUAL;
    test.readMask = 0xFF;
    test.writeMask = 0;

    // The mask draw stores the reference 1 wherever it covers, because ALWAYS passes and REPLACE
    // writes the reference, and its empty colour write mask keeps the target black.
    Draw mask;
    mask.programState = program;
    mask.pass = pass;
    mask.depthStencilFormat = PixelFormat::D24S8;
    mask.depthStencil.stencilTestEnabled = true;
    mask.depthStencil.frontFaceStencil = write;
    mask.depthStencil.backFaceStencil = write;
    mask.blend.writeMask = backend::ColorWriteMask::NONE;
    mask.stencilReference = 1;
    mask.vertices = quad(-1, -1, 0, 1, kRedF); // left half marked 1, nothing drawn

    // The content draw copies the mask's pass, format and reference 1. It tests EQUAL without
    // writing stencil and restores the default blend so that colour is written again, so only the
    // left half, where 1 was stored, passes.
    Draw content = mask;
    content.depthStencil.frontFaceStencil = test;
    content.depthStencil.backFaceStencil = test;
    content.blend = backend::BlendDescriptor{};
    content.vertices = quad(-1, -1, 1, 1, kGreenF);

    const Capture capture = frame({mask, content});
    EXPECT_EQ(capture.at(200, 320), kGreen);
    EXPECT_EQ(capture.at(700, 320), kBlack);
}

TEST_F(MetalBackendDraw, PassesWithEqualDescriptorsClearOnce)
{
    // left and right carry equal pass descriptors, so the second draw continues the first pass;
    // clearsAgain differs only in its clear colour.
    Draw left;
    left.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
    left.pass = clearingPass(kBlackF);
    left.vertices = quad(-1, -1, 0, 1, kRedF);
    Draw right = left;
    right.vertices = quad(0, -1, 1, 1, kGreenF);
    Draw clearsAgain = right;
    clearsAgain.pass = clearingPass(kBlueF);
    clearsAgain.vertices = quad(0.5f, -1, 1, 1, kGreenF);

    Capture capture = frame({left, right});
    EXPECT_EQ(capture.at(200, 320), kRed); // the second pass continued the first: no clear in between
    EXPECT_EQ(capture.at(700, 320), kGreen);
    capture = frame({left, clearsAgain});
    EXPECT_EQ(capture.at(200, 320), kBlue); // a different clear colour is a new pass that clears
    // clearsAgain's quad starts at clip x 0.5, which is pixel 720, so column 900 is green and
    // everything to the left was cleared to blue.
    EXPECT_EQ(capture.at(900, 320), kGreen);
}

TEST_F(MetalBackendDraw, IndexedDrawWith32BitIndicesAndAnUnknownPrimitiveDrawsTriangles)
{
    Draw draw;
    draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
    draw.pass = clearingPass(kBlackF);
    draw.vertices = {{-1, 1, 0, 0, 0, 1, 0, 0, 1},
                     {-1, -1, 0, 0, 0, 1, 0, 0, 1},
                     {1, 1, 0, 0, 0, 1, 0, 0, 1},
                     {1, -1, 0, 0, 0, 1, 0, 0, 1}};
    // The two triangles 0-1-2 and 2-1-3 cover the whole target, and the two corner pixels check
    // one triangle each.
    draw.indices = {0, 1, 2, 2, 1, 3};
    draw.primitive = static_cast<backend::PrimitiveType>(7);
    const Capture capture = frame({draw});
    EXPECT_EQ(capture.at(5, 5), kRed);
    EXPECT_EQ(capture.at(954, 634), kRed);
}

TEST_F(MetalBackendDraw, DynamicBufferRotatesAtTheFirstWriteOfEachFrame)
{
    // The dynamic buffer rotates among copies, while the static one stays on copy 0.
    auto* buffer = static_cast<backend::BufferMTL*>(
        device->newBuffer(64, backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
    auto* fixed = static_cast<backend::BufferMTL*>(
        device->newBuffer(64, backend::BufferType::VERTEX, backend::BufferUsage::STATIC));
    const std::array<uint8_t, 64> bytes{};
    std::vector<int> copies;
    for (int f = 0; f < 4; ++f) {
        commandBuffer->beginFrame();
        for (int write = 0; write < 3; ++write) { // later writes in a frame stay on its copy
            buffer->updateData(bytes.data(), 64);
            fixed->updateData(bytes.data(), 64);
        }
        copies.push_back(buffer->getCurrentFrameIndex());
        EXPECT_EQ(fixed->getCurrentFrameIndex(), 0);
        commandBuffer->endFrame();
    }
    // The index starts at 0 and moves on by one at the first write of each frame among three
    // copies, so four frames give 1, 2, 0, 1.
    EXPECT_EQ(copies, (std::vector<int>{1, 2, 0, 1}));
    buffer->release();
    fixed->release();
}

TEST_F(MetalBackendDraw, DynamicBufferMakesEachCopyWhenFirstReachedAndKeepsIt)
{
    auto* buffer = static_cast<backend::BufferMTL*>(
        device->newBuffer(64, backend::BufferType::VERTEX, backend::BufferUsage::DYNAMIC));
    ASSERT_NE(buffer->getMTLBuffer(), nullptr); // bindable before its first write
    const std::array<uint8_t, 64> bytes{};
    std::vector<compat::mtl::Buffer*> copies;
    for (int f = 0; f < 6; ++f) {
        commandBuffer->beginFrame();
        buffer->updateData(bytes.data(), 64);
        copies.push_back(buffer->getMTLBuffer().get());
        commandBuffer->endFrame();
    }
    // Three different copies, each reused when the rotation comes back to it.
    EXPECT_NE(copies[0], nullptr);
    EXPECT_NE(copies[1], nullptr);
    EXPECT_NE(copies[2], nullptr);
    EXPECT_NE(copies[0], copies[1]);
    EXPECT_NE(copies[1], copies[2]);
    EXPECT_NE(copies[0], copies[2]);
    // Six frames walk the three copies twice, so frames 3 to 5 get back the pointers of frames 0
    // to 2.
    EXPECT_EQ(copies[3], copies[0]);
    EXPECT_EQ(copies[4], copies[1]);
    EXPECT_EQ(copies[5], copies[2]);
    buffer->release();
}

TEST_F(MetalBackendDraw, BuiltInProgramMadeOnFirstUseDrawsAsAPreloadedOne)
{
    // The preloading switch belongs to the process, so it is saved here and restored after both
    // draws.
    const bool preloads = backend::ProgramCache::preloadsBuiltIns();
    const auto drawWith = [&](bool preload) {
        // Each draw starts from a fresh cache: the first uses a built-in made on first use, the
        // second one made by preloading.
        backend::ProgramCache::destroyInstance();
        backend::ProgramCache::setPreloadsBuiltIns(preload);
        Draw draw;
        draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
        draw.pass = clearingPass(kBlueF);
        draw.vertices = {{-0.5f, 0.2f, 0, 0, 0, 1, 0, 0, 1},
                         {0.5f, 0.2f, 0, 0, 0, 1, 0, 0, 1},
                         {0.0f, 0.9f, 0, 0, 0, 1, 0, 0, 1}};
        return frame({draw});
    };
    const Capture lazy = drawWith(false);
    const Capture preloaded = drawWith(true);
    backend::ProgramCache::setPreloadsBuiltIns(preloads);
    EXPECT_EQ(lazy.at(480, 150), kRed);
    EXPECT_EQ(lazy.at(480, 500), kBlue);
    // The two frames must agree pixel for pixel.
    EXPECT_TRUE(lazy.pixels == preloaded.pixels);
}

TEST_F(MetalBackendDraw, FourthFrameWaitsUntilTheOldestCompletes)
{
    auto* frames = static_cast<backend::CommandBufferMTL*>(commandBuffer);
    // Hold the completion thread, so that no frame's completion reaches the command buffer until released.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto held = std::make_shared<std::promise<void>>();
    auto isHeld = held->get_future();
    // The posted task signals that it is running and then blocks on the gate. Waiting for that
    // signal makes sure the completion thread is occupied before any frame is submitted.
    backend::DeviceMTL::getInstanceMTL()->getMTLDevice()->glContext()->completionThread().post([opened, held] {
        held->set_value();
        opened.wait();
    });
    isHeld.wait();

    for (int f = 0; f < 3; ++f) {
        commandBuffer->beginFrame();
        commandBuffer->endFrame();
    }
    // Three frames take every slot while no completion can run.
    EXPECT_EQ(frames->getAvailableFrameSlots(), 0);

    std::atomic<bool> released{false};
    // released is set before the gate opens. A beginFrame that can return only after a completion
    // must therefore see it true, while one that did not wait could return before the opener ran.
    std::thread opener([&] {
        released = true;
        gate->set_value();
    });
    commandBuffer->beginFrame(); // can only return once the gate let the first frame's completion through
    EXPECT_TRUE(released.load());
    commandBuffer->endFrame();
    opener.join();
}

TEST_F(MetalBackendDraw, MinimisedWindowSkipsDrawingWithoutHangingTheLoop)
{
    const auto& layer = backend::DeviceMTL::getCAMetalLayer();
    ASSERT_NE(layer, nullptr);
    const auto size = layer->drawableSize();
    // A zero drawable size makes the window minimised, and resetting the current drawable makes
    // the next frame fetch one at the new size.
    layer->setDrawableSize({0, 0, 1});
    backend::DeviceMTL::resetCurrentDrawable();
    Draw draw;
    draw.programState = state(shaders::positionColor_vert, shaders::positionColor_frag);
    draw.pass = clearingPass(kRedF);
    draw.vertices = quad(-1, -1, 1, 1, kRedF);
    // More frames than may be in flight: each must give its slot back although nothing was presented.
    for (int f = 0; f < 5; ++f) {
        commandBuffer->beginFrame();
        issue(draw);
        commandBuffer->endFrame();
    }
    // The size is restored and the drawable reset again. A full green frame must then appear,
    // showing that the loop did not hang and drawing resumed.
    layer->setDrawableSize(size);
    backend::DeviceMTL::resetCurrentDrawable();
    draw.pass = clearingPass(kGreenF);
    draw.vertices = quad(-1, -1, 1, 1, kGreenF);
    const Capture capture = frame({draw});
    ASSERT_EQ(capture.width, kWidth);
    EXPECT_EQ(capture.at(10, 10), kGreen);
}

} // namespace
} // namespace qelt::test
