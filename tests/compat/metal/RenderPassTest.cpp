// Coordinate conventions, clears and pass continuation of the Metal-shaped layer, read back from render targets.
#include "support/MtlTestSupport.h"

namespace qelt::test {
namespace {

using mtl::ClearColor;
using mtl::PixelFormat;

// Each test gets a compiled colour pipeline for RGBA8 targets before its body runs.
class RenderPass : public MtlTest
{
protected:
    void SetUp() override
    {
        MtlTest::SetUp();
        // A fatal failure in the base setup ends SetUp here, so no pipeline is built after a
        // failed base setup.
        ASSERT_FALSE(HasFatalFailure());
        colorPipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"));
        ASSERT_NE(colorPipeline, nullptr);
    }

    // Draws the vertices with the colour pipeline and identity transform on an open encoder.
    void drawColored(mtl::RenderCommandEncoder& encoder, const std::vector<TestVertex>& vertices,
                     const std::shared_ptr<mtl::RenderPipelineState>& pipeline = nullptr)
    {
        // A null pipeline argument selects the fixture's RGBA8 pipeline. Tests that draw into
        // other formats or with depth attachments pass their own.
        encoder.setRenderPipelineState(pipeline != nullptr ? pipeline : colorPipeline);
        encoder.setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder.setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        // The vertex count is the vector's size, so callers pass whole triangles, six vertices for
        // a quad.
        encoder.drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
    }

    std::shared_ptr<mtl::RenderPipelineState> colorPipeline;
};

// Expected wherever a pass cleared by clearingPass with its default colour drew nothing.
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kGreen{0, 255, 0, 255};
constexpr std::array<float, 4> kRedF = {1, 0, 0, 1};
constexpr std::array<float, 4> kGreenF = {0, 1, 0, 1};

TEST_F(RenderPass, ClearedBgraTargetReadsBackInBgraByteOrder)
{
    auto target = makeTarget(8, 4, PixelFormat::BGRA8Unorm);
    auto commandBuffer = queue->commandBuffer();
    // The clear is red 1, green 0.5, blue 0. Green becomes 0.5 × 255 = 127.5, which reads back as
    // 128.
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target, ClearColor{1, 0.5, 0, 1}));
    encoder->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // Memory holds blue, green, red, alpha.
    EXPECT_EQ(pixels.front(), (Rgba{0, 128, 255, 255}));
    EXPECT_EQ(pixels.back(), (Rgba{0, 128, 255, 255}));
}

TEST_F(RenderPass, TriangleInUpperHalfOfClipSpaceLandsInTheFirstRows)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        Rgba drawnInMemory;
    };
    const Case cases[] = {
        {"RGBA8", PixelFormat::RGBA8Unorm, kRed},
        {"BGRA8", PixelFormat::BGRA8Unorm, Rgba{0, 0, 255, 255}},
    };
    // With y up in clip space, quad(-1, 0, 1, 1) is the upper half. On a 16-row target it must
    // fill rows 0..7, the first rows in memory, and leave rows 8..15 black. In the BGRA case, red
    // is stored as blue, green, red, alpha.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pipeline =
            makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"), c.format);
        auto target = makeTarget(16, 16, c.format);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        drawColored(*encoder, quad(-1, 0, 1, 1, kRedF), pipeline);
        encoder->endEncoding();
        commitAndWait(commandBuffer);

        const auto pixels = readPixels(*target);
        // Column 7 is checked in every row, so a vertical flip shows as the red and black halves
        // trading places.
        for (uint32_t y = 0; y < 16; ++y) {
            EXPECT_EQ(pixelAt(pixels, 16, 7, y), y < 8 ? c.drawnInMemory : kBlack) << "row " << y;
        }
    }
}

TEST_F(RenderPass, ViewportAndScissorOriginsAreTheTopLeftCorner)
{
    struct Case
    {
        const char* name;
        bool scissor;
        mtl::Viewport viewport;
        mtl::ScissorRect rect;
    };
    // Both confine a full-target quad to columns 2..5 and rows 1..3 of a 16 x 16 target.
    const Case cases[] = {
        {"viewport", false, mtl::Viewport{2, 1, 4, 3, 0, 1}, {}},
        {"scissor", true, mtl::Viewport{0, 0, 16, 16, 0, 1}, mtl::ScissorRect{2, 1, 4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeTarget(16, 16);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        // A viewport origin of (2, 1) with size 4 x 3 maps the full quad to columns 2..5 and rows
        // 1..3, counted from the top. The scissor case keeps the full 16 x 16 viewport and clips
        // to the same rectangle.
        encoder->setViewport(c.viewport);
        // The viewport case sets no scissor rectangle, so only the viewport confines the quad.
        if (c.scissor) {
            encoder->setScissorRect(c.rect);
        }
        drawColored(*encoder, quad(-1, -1, 1, 1, kRedF));
        encoder->endEncoding();
        commitAndWait(commandBuffer);

        const auto pixels = readPixels(*target);
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x) {
                const bool inside = x >= 2 && x < 6 && y >= 1 && y < 4;
                // ASSERT stops at the first wrong pixel instead of reporting all 256.
                ASSERT_EQ(pixelAt(pixels, 16, x, y), inside ? kRed : kBlack) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(RenderPass, LoadingPassKeepsWhatEarlierPassesDrew)
{
    auto target = makeTarget(8, 8);
    auto commandBuffer = queue->commandBuffer();
    auto first = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
    drawColored(*first, quad(-1, 0, 1, 1, kRedF));
    first->endEncoding();
    // The second pass loads instead of clearing, so it draws over what the first pass left in the
    // same command buffer.
    mtl::RenderPassDescriptor load;
    load.colorAttachments[0].texture = target;
    load.colorAttachments[0].loadAction = mtl::LoadAction::Load;
    auto second = commandBuffer->renderCommandEncoderWithDescriptor(load);
    drawColored(*second, quad(-1, -1, 0, 0, kGreenF));
    second->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // (6, 1) lies in the upper half, drawn red by the first pass. (1, 6) lies in the lower-left
    // quarter, drawn green by the second. (6, 6) was touched by neither, so it keeps the first
    // pass's clear.
    EXPECT_EQ(pixelAt(pixels, 8, 6, 1), kRed);
    EXPECT_EQ(pixelAt(pixels, 8, 1, 6), kGreen);
    EXPECT_EQ(pixelAt(pixels, 8, 6, 6), kBlack);
}

TEST_F(RenderPass, ClearIgnoresScissorAndWriteMasks)
{
    mtl::RenderPipelineColorAttachmentDescriptor noWrites;
    // writeMask None lets this pipeline draw without changing any colour.
    noWrites.writeMask = mtl::ColorWriteMask::None;
    auto maskedPipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                       PixelFormat::RGBA8Unorm, &noWrites, PixelFormat::Depth24Unorm_Stencil8);
    auto depthPipeline = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                      PixelFormat::RGBA8Unorm, nullptr, PixelFormat::Depth24Unorm_Stencil8);
    auto target = makeTarget(8, 8);
    // The depth and stencil target matches the pipelines' depth format; it is kept in Private
    // storage and used only as a render target.
    auto depthDescriptor = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::Depth24Unorm_Stencil8, 8, 8, false);
    depthDescriptor.usage = mtl::TextureUsage::RenderTarget;
    depthDescriptor.storageMode = mtl::StorageMode::Private;
    auto depth = device->newTextureWithDescriptor(depthDescriptor);
    mtl::DepthStencilDescriptor readOnly;
    readOnly.depthCompareFunction = mtl::CompareFunction::Less;
    readOnly.depthWriteEnabled = false;
    mtl::DepthStencilDescriptor lessWrite = readOnly;
    lessWrite.depthWriteEnabled = true;

    // Builds a pass that clears colour to the given colour and depth to the given value.
    auto withDepth = [&](mtl::ClearColor color, double clearDepth) {
        auto pass = clearingPass(target, color);
        pass.depthAttachment.texture = depth;
        pass.depthAttachment.loadAction = mtl::LoadAction::Clear;
        pass.depthAttachment.clearDepth = clearDepth;
        return pass;
    };

    auto commandBuffer = queue->commandBuffer();
    // Leaves GL with a small scissor, colour writes off and depth writes off.
    auto first = commandBuffer->renderCommandEncoderWithDescriptor(withDepth(ClearColor{0, 0, 0, 1}, 1.0));
    first->setScissorRect(mtl::ScissorRect{0, 0, 1, 1});
    first->setDepthStencilState(device->newDepthStencilStateWithDescriptor(readOnly));
    drawColored(*first, quad(-1, -1, 1, 1, kRedF), maskedPipeline);
    first->endEncoding();
    // Clears colour to green and depth to 0.25 everywhere; a quad at depth 0.5 then fails the depth test.
    auto second = commandBuffer->renderCommandEncoderWithDescriptor(withDepth(ClearColor{0, 1, 0, 1}, 0.25));
    second->setDepthStencilState(device->newDepthStencilStateWithDescriptor(lessWrite));
    drawColored(*second, quad(-1, -1, 1, 1, kRedF, 0.5f), depthPipeline);
    second->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // (0, 0) lies inside the old 1 x 1 scissor and (7, 7) outside it. If the clear had kept the
    // scissor, (7, 7) would stay black. If it had kept the depth-write mask, depth there would
    // stay 1.0, and the quad at 0.5 would pass Less and paint it red. If the colour mask had held,
    // both pixels would stay black.
    EXPECT_EQ(pixelAt(pixels, 8, 0, 0), kGreen);
    EXPECT_EQ(pixelAt(pixels, 8, 7, 7), kGreen);
}

TEST_F(RenderPass, FrontFacingWindingIsJudgedInClipSpaceWithYUp)
{
    // Counter-clockwise in clip space with y up.
    const std::vector<TestVertex> counterClockwise = {
        {-1, -1, 0, 1, 0, 0, 1, 0, 0, 1}, {1, -1, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 0, 1, 0, 0, 1, 0, 0, 1}};
    struct Case
    {
        const char* name;
        mtl::Winding winding;
        mtl::CullMode cull;
        bool drawn;
    };
    // Only a front face declared counter-clockwise keeps this triangle front-facing. Culling
    // removes it when the culled side is the side it shows, and CullMode::None draws it either
    // way.
    const Case cases[] = {
        {"ccw front, cull back", mtl::Winding::CounterClockwise, mtl::CullMode::Back, true},
        {"ccw front, cull front", mtl::Winding::CounterClockwise, mtl::CullMode::Front, false},
        {"cw front, cull back", mtl::Winding::Clockwise, mtl::CullMode::Back, false},
        {"cw front, cull none", mtl::Winding::Clockwise, mtl::CullMode::None, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = makeTarget(8, 8);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setFrontFacingWinding(c.winding);
        encoder->setCullMode(c.cull);
        drawColored(*encoder, counterClockwise);
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        // Pixel (4, 5) of the 8 x 8 target has its centre at clip (0.125, -0.375). At that height
        // the triangle's edges span x -0.6875..0.6875, so the pixel lies inside it.
        EXPECT_EQ(pixelAt(readPixels(*target), 8, 4, 5), c.drawn ? kRed : kBlack);
    }
}

TEST_F(RenderPass, StencilTestComparesWithTheReferenceValues)
{
    mtl::RenderPipelineColorAttachmentDescriptor noWrites;
    noWrites.writeMask = mtl::ColorWriteMask::None;
    auto stencilOnly = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                    PixelFormat::RGBA8Unorm, &noWrites, PixelFormat::Depth24Unorm_Stencil8);
    auto colored = makePipeline(builtinShader("positionColor.vert"), builtinShader("positionColor.frag"),
                                PixelFormat::RGBA8Unorm, nullptr, PixelFormat::Depth24Unorm_Stencil8);
    auto target = makeTarget(8, 8);
    auto depthDescriptor = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::Depth24Unorm_Stencil8, 8, 8, false);
    depthDescriptor.usage = mtl::TextureUsage::RenderTarget;
    auto depthStencil = device->newTextureWithDescriptor(depthDescriptor);

    // depthStencilStates() supplies the two descriptors used below: one that marks the stencil and
    // one that tests it.
    const DepthStencilStates states = depthStencilStates();
    const mtl::DepthStencilDescriptor& marking = states.marking;
    const mtl::DepthStencilDescriptor& testing = states.testing;

    auto pass = clearingPass(target);
    pass.stencilAttachment.texture = depthStencil;
    pass.stencilAttachment.loadAction = mtl::LoadAction::Clear;
    // Stencil starts at 0 everywhere, so only pixels the first draw marks can hold 3.
    pass.stencilAttachment.clearStencil = 0;
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
    encoder->setDepthStencilState(device->newDepthStencilStateWithDescriptor(marking));
    // Front and back reference values are both 3, so the result does not depend on which face the
    // quad shows.
    encoder->setStencilReferenceValues(3, 3);
    // The marking draw uses the no-colour pipeline, so the left half stays black until the second
    // draw.
    drawColored(*encoder, quad(-1, -1, 0, 1, kRedF), stencilOnly); // left half gets 3
    encoder->setDepthStencilState(device->newDepthStencilStateWithDescriptor(testing));
    drawColored(*encoder, quad(-1, -1, 1, 1, kGreenF), colored); // drawn where the stencil is 3
    encoder->endEncoding();
    commitAndWait(commandBuffer);

    const auto pixels = readPixels(*target);
    // (1, 4) lies in the marked left half and shows green, while (6, 4) on the right keeps the
    // black clear.
    EXPECT_EQ(pixelAt(pixels, 8, 1, 4), kGreen);
    EXPECT_EQ(pixelAt(pixels, 8, 6, 4), kBlack);
}

} // namespace
} // namespace qelt::test
