// Uploads, read-backs and sampling of 2D and cube textures in the formats the renderer uses.
#include "support/MtlTestSupport.h"

#include <thread>

namespace qelt::test {
namespace {

using mtl::PixelFormat;
using mtl::Region;

class Texture : public MtlTest
{
protected:
    std::shared_ptr<mtl::Texture> makeTexture(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped)
    {
        // A plain 2D texture with only what texture2DDescriptor gives; no usage or storage is set
        // here.
        return device->newTextureWithDescriptor(
            mtl::TextureDescriptor::texture2DDescriptor(format, width, height, mipmapped));
    }

    // Draws the texture over a whole RGBA8 target with the plain texture program and returns the target.
    std::vector<Rgba> sampleOnto(const std::shared_ptr<mtl::Texture>& texture, uint32_t size)
    {
        auto pipeline = makePipeline(builtinShader("positionTexture.vert"), builtinShader("positionTexture.frag"));
        auto target = makeTarget(size, size);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setRenderPipelineState(pipeline);
        // A full-target quad with a white vertex colour.
        const auto vertices = quad(-1, -1, 1, 1, {1, 1, 1, 1});
        encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder->setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        encoder->setFragmentTexture(texture, 0);
        encoder->setFragmentSamplerState(device->newSamplerStateWithDescriptor(mtl::SamplerDescriptor{}), 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        return readPixels(*target);
    }
};

// One BC1 block of a single colour: both endpoints pure red (RGB565 0xF800), every index 0.
constexpr std::array<uint8_t, 8> kRedBc1Block = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};

TEST_F(Texture, UploadAndReadBackRoundTripInEachFormat)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        uint32_t width, height;
        size_t bytesPerRow;
    };
    // bytesPerRow is width times bytes per pixel: 5 × 4 = 20 for RGBA8 and BGRA8, and 5 for the
    // one-byte formats. For BC1 it is two 8-byte blocks per block row.
    const Case cases[] = {
        {"RGBA8", PixelFormat::RGBA8Unorm, 5, 3, 20},
        {"BGRA8", PixelFormat::BGRA8Unorm, 5, 3, 20},
        {"A8", PixelFormat::A8Unorm, 5, 3, 5},
        {"R8", PixelFormat::R8Unorm, 5, 3, 5},
        {"BC1, 8 x 8 as 2 x 2 blocks", PixelFormat::BC1_RGBA, 8, 8, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // BC1 rows are block rows of 4 texels, so the 8 x 8 texture uploads 2 rows of 16 bytes, 32
        // bytes in all.
        const size_t rows = c.format == PixelFormat::BC1_RGBA ? c.height / 4 : c.height;
        std::vector<uint8_t> bytes(c.bytesPerRow * rows);
        for (size_t i = 0; i < bytes.size(); ++i) {
            // i * 7 + 1 wraps mod 256 and gives neighbouring bytes different values, so a dropped,
            // swapped or shifted byte shows in the comparison.
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
        }
        auto texture = makeTexture(c.format, c.width, c.height, false);
        ASSERT_NE(texture, nullptr);
        // Regions are given in texels, even for BC1.
        ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, c.width, c.height), 0, bytes.data(), c.bytesPerRow));

        std::vector<uint8_t> back(bytes.size());
        ASSERT_TRUE(texture->getBytes(back.data(), c.bytesPerRow, Region::make2D(0, 0, c.width, c.height), 0));
        EXPECT_EQ(back, bytes);
    }
}

TEST_F(Texture, SamplingGivesEachFormatsColour)
{
    struct Case
    {
        const char* name;
        PixelFormat format;
        std::vector<uint8_t> texel; // one pixel, or one BC1 block
        Rgba sampled;
    };
    const Case cases[] = {
        {"RGBA8", PixelFormat::RGBA8Unorm, {10, 20, 30, 40}, Rgba{10, 20, 30, 40}},
        {"BGRA8 memory is blue, green, red, alpha", PixelFormat::BGRA8Unorm, {10, 20, 30, 40}, Rgba{30, 20, 10, 40}},
        {"A8 samples as (0, 0, 0, a)", PixelFormat::A8Unorm, {77}, Rgba{0, 0, 0, 77}},
        {"BC1", PixelFormat::BC1_RGBA, {kRedBc1Block.begin(), kRedBc1Block.end()}, Rgba{255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One BC1 block covers 4 x 4 texels, so BC1 gets a 4 x 4 texture and the other formats a
        // single pixel.
        const uint32_t size = c.format == PixelFormat::BC1_RGBA ? 4 : 1;
        auto texture = makeTexture(c.format, size, size, false);
        std::vector<uint8_t> bytes;
        // Either way exactly one copy of the texel goes in: one block for BC1, or size * size = 1
        // pixel otherwise.
        for (uint32_t i = 0; i < (c.format == PixelFormat::BC1_RGBA ? 1 : size * size); ++i) {
            bytes.insert(bytes.end(), c.texel.begin(), c.texel.end());
        }
        // bytesPerRow is texel.size(): one block row for BC1, or one pixel's bytes otherwise.
        ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, size, size), 0, bytes.data(), c.texel.size()));
        // Index 5 of the 4 x 4 target is pixel (1, 1), inside the drawn quad.
        EXPECT_EQ(sampleOnto(texture, 4)[5], c.sampled);
    }
}

TEST_F(Texture, FirstUploadedRowIsSampledAtTheTop)
{
    auto texture = makeTexture(PixelFormat::RGBA8Unorm, 1, 2, false);
    const uint8_t rows[] = {255, 0, 0, 255, 0, 0, 255, 255}; // red, then blue
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 1, 2), 0, rows, 4));
    const auto pixels = sampleOnto(texture, 4);
    // On the 4 x 4 target, row 0 shows the first uploaded row and row 3 the second, so sampling
    // does not flip uploads vertically.
    EXPECT_EQ(pixelAt(pixels, 4, 1, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, 4, 1, 3), (Rgba{0, 0, 255, 255}));
}

TEST_F(Texture, EveryLevelOfAMipmappedTextureCanBeWrittenAndOnlyLevelZeroIsSampled)
{
    auto texture = makeTexture(PixelFormat::RGBA8Unorm, 8, 4, true);
    // The levels of an 8 x 4 texture are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, four in all.
    ASSERT_EQ(texture->mipmapLevelCount(), 4u);
    std::vector<uint8_t> base;
    for (int i = 0; i < 8 * 4; ++i) {
        base.insert(base.end(), {0, 255, 0, 255});
    }
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 8, 4), 0, base.data(), 32));
    const uint8_t levelTwo[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Level 2 is 2 x 1, so its 8 bytes make one row. Level 1 is left unwritten.
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 1), 2, levelTwo, 8));
    const uint8_t levelThree[] = {9, 10, 11, 12};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 1, 1), 3, levelThree, 4));

    uint8_t back[8] = {};
    ASSERT_TRUE(texture->getBytes(back, 8, Region::make2D(0, 0, 2, 1), 2));
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), std::begin(levelTwo)));
    // Drawn four times smaller than level 0, it still samples level 0.
    auto pixels = sampleOnto(texture, 2);
    // Level 2's first texel has green 2 and level 3's has 10, so 255 at pixel 0 can only come from
    // level 0.
    EXPECT_EQ(pixels[0].g, 255);
}

TEST_F(Texture, CubeFacesAreWrittenAndReadSeparately)
{
    auto cube = device->newTextureWithDescriptor(
        mtl::TextureDescriptor::textureCubeDescriptor(PixelFormat::RGBA8Unorm, 2, false));
    ASSERT_NE(cube, nullptr);
    for (uint32_t face = 0; face < 6; ++face) {
        // Face n is filled with n * 10 + 1, so faces 0..5 hold 1, 11, 21, 31, 41 and 51.
        std::vector<uint8_t> bytes(16, static_cast<uint8_t>(face * 10 + 1));
        // The face index goes in the slice argument, with 8 bytes per row and 16 per 2 x 2 face.
        ASSERT_TRUE(cube->replaceRegion(Region::make2D(0, 0, 2, 2), 0, face, bytes.data(), 8, 16));
    }
    uint8_t first[16] = {};
    ASSERT_TRUE(cube->getBytes(first, 8, Region::make2D(0, 0, 2, 2), 0));
    // The getBytes form without a slice is expected to read face 0. Seeing 1 at both ends shows
    // the later faces did not overwrite it.
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[15], 1);
}

TEST_F(Texture, RegionsOutsideTheTextureAreRefused)
{
    auto texture = makeTexture(PixelFormat::RGBA8Unorm, 4, 4, true);
    auto compressed = makeTexture(PixelFormat::BC1_RGBA, 8, 8, false);
    // 256 bytes is more than any case touches, so a refusal comes from the region, not the buffer.
    std::vector<uint8_t> bytes(256);
    struct Case
    {
        const char* name;
        mtl::Texture* texture;
        Region region;
        uint32_t level;
        size_t bytesPerRow;
    };
    // The 4 x 4 mipmapped texture has three levels: 4, 2 and 1. x 2 plus width 3 reaches 5. Level
    // 1 is 2 x 2, so y 1 plus height 2 reaches 3. Level 3 is past the last level, and width 0 is
    // empty. Four RGBA8 pixels need 16 bytes, not 12. BC1 regions must start on a 4-texel block
    // edge, and x 2 does not.
    const Case cases[] = {
        {"past the right edge", texture.get(), Region::make2D(2, 0, 3, 1), 0, 12},
        {"past the bottom of level 1", texture.get(), Region::make2D(0, 1, 2, 2), 1, 8},
        {"a level that does not exist", texture.get(), Region::make2D(0, 0, 1, 1), 3, 4},
        {"empty", texture.get(), Region::make2D(0, 0, 0, 1), 0, 4},
        {"rows shorter than the region", texture.get(), Region::make2D(0, 0, 4, 1), 0, 12},
        {"part of a compressed block", compressed.get(), Region::make2D(2, 0, 4, 4), 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.texture->replaceRegion(c.region, c.level, bytes.data(), c.bytesPerRow));
        // Reads are refused for the same regions as writes.
        EXPECT_FALSE(c.texture->getBytes(bytes.data(), c.bytesPerRow, c.region, c.level));
    }
}

TEST_F(Texture, OffTheGlThreadOnlySynchronizedContentsAreReadable)
{
    auto texture = makeTexture(PixelFormat::BGRA8Unorm, 2, 2, false);
    const uint8_t before[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 2), 0, before, 8));

    auto readOffThread = [&](uint8_t* out) {
        bool ok = false;
        // The reader is joined before returning, so ok and out are read only after it has
        // finished.
        std::thread reader([&] { ok = texture->getBytes(out, 8, Region::make2D(0, 0, 2, 2), 0); });
        reader.join();
        return ok;
    };
    uint8_t out[16] = {};
    // Before any synchronisation, a read from another thread fails.
    EXPECT_FALSE(readOffThread(out));

    auto commandBuffer = queue->commandBuffer();
    auto blit = commandBuffer->blitCommandEncoder();
    // Synchronising the texture lets other threads read its contents as they stood at this point.
    blit->synchronizeResource(texture);
    blit->endEncoding();
    commitAndWait(commandBuffer);
    // Written after the synchronisation, so not seen off the GL thread.
    const uint8_t after[16] = {};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 2), 0, after, 8));

    ASSERT_TRUE(readOffThread(out));
    // The off-thread read returns the bytes from before the synchronisation, not the zeros written
    // after it.
    EXPECT_TRUE(std::equal(std::begin(out), std::end(out), std::begin(before)));
}

TEST_F(Texture, SamplerAddressModesApplyBeyondTheEdges)
{
    // Two texels, red then blue, sampled across u = 0 .. 2 on an 8-pixel-wide target.
    auto texture = makeTexture(PixelFormat::RGBA8Unorm, 2, 1, false);
    const uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 1), 0, texels, 8));
    struct Case
    {
        const char* name;
        mtl::SamplerAddressMode mode;
        std::array<uint8_t, 8> red; // red channel of pixels 0..7 of the middle row
    };
    const Case cases[] = {
        {"repeat", mtl::SamplerAddressMode::Repeat, {255, 255, 0, 0, 255, 255, 0, 0}},
        {"clamp to edge", mtl::SamplerAddressMode::ClampToEdge, {255, 255, 0, 0, 0, 0, 0, 0}},
        {"mirror repeat", mtl::SamplerAddressMode::MirrorRepeat, {255, 255, 0, 0, 0, 0, 255, 255}},
    };
    auto pipeline = makePipeline(builtinShader("positionTexture.vert"), builtinShader("positionTexture.frag"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mtl::SamplerDescriptor samplerDescriptor;
        // Only the s address mode changes; t keeps its default.
        samplerDescriptor.sAddressMode = c.mode;
        auto target = makeTarget(8, 2);
        auto commandBuffer = queue->commandBuffer();
        auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(clearingPass(target));
        encoder->setRenderPipelineState(pipeline);
        auto vertices = quad(-1, -1, 1, 1, {1, 1, 1, 1});
        for (auto& v : vertices) {
            // Doubling u spreads it over 0..2, and pixel x has its centre at u = (x + 0.5) / 4.
            // Pixels 4..7 therefore sample u 1.125..1.875, past the texture's edge. At u 1.125,
            // repeat wraps to 0.125 (red), clamp stays on the last texel (blue) and mirror
            // reflects to 0.875 (blue). At 1.625, repeat gives 0.625 (blue) and mirror 0.375
            // (red).
            v.u *= 2.0f;
        }
        encoder->setVertexBuffer(makeVertices(vertices), 0, 0);
        encoder->setVertexBytes(kIdentity.data(), sizeof(kIdentity), 1);
        encoder->setFragmentTexture(texture, 0);
        encoder->setFragmentSamplerState(device->newSamplerStateWithDescriptor(samplerDescriptor), 0);
        encoder->drawPrimitives(mtl::PrimitiveType::Triangle, 0, vertices.size());
        encoder->endEncoding();
        commitAndWait(commandBuffer);
        const auto pixels = readPixels(*target);
        for (uint32_t x = 0; x < 8; ++x) {
            // Row 1 of the 2-row target is the one compared.
            EXPECT_EQ(pixelAt(pixels, 8, x, 1).r, c.red[x]) << "pixel " << x;
        }
    }
}

TEST_F(Texture, GeneratedMipmapsAverageTheLevelAbove)
{
    auto texture = makeTexture(PixelFormat::BGRA8Unorm, 2, 2, true);
    // In BGRA bytes, the left column is black and the right one is blue 200, green 100, red 40.
    // Both rows are the same, and every alpha is 255.
    const uint8_t texels[16] = {0, 0, 0, 255, 200, 100, 40, 255, 0, 0, 0, 255, 200, 100, 40, 255};
    ASSERT_TRUE(texture->replaceRegion(Region::make2D(0, 0, 2, 2), 0, texels, 8));
    auto commandBuffer = queue->commandBuffer();
    auto blit = commandBuffer->blitCommandEncoder();
    blit->generateMipmapsForTexture(texture);
    blit->endEncoding();
    commitAndWait(commandBuffer);

    uint8_t levelOne[4] = {};
    ASSERT_TRUE(texture->getBytes(levelOne, 4, Region::make2D(0, 0, 1, 1), 1));
    // Level 1 is 1 x 1 and holds the mean of the four texels: (0 + 200 + 0 + 200) / 4 = 100 blue,
    // then 50 green, 20 red and alpha 255. The tolerance of 1 allows for rounding.
    EXPECT_NEAR(levelOne[0], 100, 1);
    EXPECT_NEAR(levelOne[1], 50, 1);
    EXPECT_NEAR(levelOne[2], 20, 1);
    EXPECT_EQ(levelOne[3], 255);
}

TEST_F(Texture, DepthOnlyAttachmentIsClearedAndReadBackAsFloats)
{
    auto descriptor = mtl::TextureDescriptor::texture2DDescriptor(PixelFormat::Depth32Float, 4, 2, false);
    descriptor.usage = mtl::TextureUsage::ShaderRead | mtl::TextureUsage::RenderTarget;
    auto depth = device->newTextureWithDescriptor(descriptor);
    ASSERT_NE(depth, nullptr);
    // The pass has only a depth attachment, cleared to 0.25 and stored so the value survives the
    // pass.
    mtl::RenderPassDescriptor pass;
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = mtl::LoadAction::Clear;
    pass.depthAttachment.storeAction = mtl::StoreAction::Store;
    pass.depthAttachment.clearDepth = 0.25;
    auto commandBuffer = queue->commandBuffer();
    auto encoder = commandBuffer->renderCommandEncoderWithDescriptor(pass);
    ASSERT_NE(encoder, nullptr);
    encoder->endEncoding();
    commitAndWait(commandBuffer);

    std::array<float, 8> values{};
    // Eight floats of the 4 x 2 Depth32Float texture, at 4 × 4 = 16 bytes per row.
    ASSERT_TRUE(depth->getBytes(values.data(), 16, Region::make2D(0, 0, 4, 2), 0));
    for (float v : values) {
        EXPECT_FLOAT_EQ(v, 0.25f);
    }
}

} // namespace
} // namespace qelt::test
