/*
 * Tests how the Renderer batches TrianglesCommands, using the recording device and buffers from
 * RendererStage. Consecutive commands of one material merge into a single draw, whose index count
 * and byte offset are checked. Vertices are moved by each command's matrix and indices rebased
 * into shared buffers, and later flushes in the same frame write behind the earlier ones. A full
 * vertex/index buffer pair hands over to the next one, or the rest of the frame is dropped when no
 * pair can be made, and oversize commands are refused. Batch records grow past 500, and pipelines
 * are cached by a key that ignores attribute locations.
 */
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/RenderPipeline.h"

#include "support/RendererStage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using engine::Mat4;
using engine::TrianglesCommand;
using engine::V3F_C4B_T2F;
using testsupport::QuadGeometry;
using testsupport::RecordedDraw;
using testsupport::RecordingBuffer;
using testsupport::RendererStage;

namespace {

bool samePoint(const engine::Vec3& a, const engine::Vec3& b)
{
    // Exact comparison is used because the expected points come from whole-number translations.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

class Batching : public ::testing::Test
{
protected:
    // (index count, byte offset) of every draw.
    std::vector<std::pair<unsigned, unsigned>> drawn() const
    {
        // Returns (index count, byte offset) per recorded draw, in draw order, across every frame
        // since the last clear.
        std::vector<std::pair<unsigned, unsigned>> result;
        for (const RecordedDraw& d : stage.device.commandBuffer->draws) {
            result.emplace_back(d.count, d.offset);
        }
        return result;
    }

    const V3F_C4B_T2F* uploadedVertices(const RecordingBuffer* buffer) const
    {
        return reinterpret_cast<const V3F_C4B_T2F*>(buffer->contents.data());
    }
    const unsigned short* uploadedIndices(const RecordingBuffer* buffer) const
    {
        return reinterpret_cast<const unsigned short*>(buffer->contents.data());
    }

    // Mutable so the const helpers can reach the stage's members.
    mutable RendererStage stage;
};

// Big enough geometry for the buffer-pair tests: n vertices and one triangle.
struct Mesh
{
    // Makes n default vertices; only one triangle, 0-1-2, is indexed.
    explicit Mesh(unsigned n) : vertices(n) {}
    TrianglesCommand::Triangles triangles() { return {vertices.data(), indices, static_cast<unsigned>(vertices.size()), 3}; }
    std::vector<V3F_C4B_T2F> vertices;
    unsigned short indices[3] = {0, 1, 2};
};

} // namespace

TEST_F(Batching, RunsOfOneMaterialBecomeOneDraw)
{
    QuadGeometry quads[4] = {QuadGeometry(0), QuadGeometry(10), QuadGeometry(20), QuadGeometry(30)};
    struct Case
    {
        const char* name;
        std::vector<int> materials;
        // -1 skips batching.
        std::vector<std::pair<unsigned, unsigned>> draws;
    };
    // A quad is 6 unsigned-short indices, which is 12 bytes. So the A, B, A case draws at byte
    // offsets 0, 12 and 24, and the two equal commands after a skip merge into 12 indices at
    // offset 24.
    const Case cases[] = {
        {"three sprites of one material", {0, 0, 0}, {{18, 0}}},
        {"A, B, A", {0, 1, 0}, {{6, 0}, {6, 12}, {6, 24}}},
        {"skip batching between equals", {0, -1, 0, 0}, {{6, 0}, {6, 12}, {12, 24}}},
        {"a skipped first command", {-1, 0}, {{6, 0}, {6, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The command buffer keeps its draws across frames, so each case clears it first.
        stage.device.commandBuffer->draws.clear();
        for (size_t i = 0; i < c.materials.size(); ++i) {
            // A negative entry draws with material 0 but is marked to skip batching.
            TrianglesCommand* command = stage.triangles(quads[i].triangles(), c.materials[i] < 0 ? 0 : c.materials[i]);
            command->setSkipBatching(c.materials[i] < 0);
            stage.renderer.addCommand(command);
        }
        stage.frame();
        EXPECT_EQ(drawn(), c.draws);
    }
}

TEST_F(Batching, VerticesAreMovedIntoTheWorldAndIndicesRebased)
{
    QuadGeometry first;
    QuadGeometry second;
    Mat4 moved;
    Mat4::createTranslation(100.0f, 50.0f, 0.0f, &moved);
    stage.renderer.addCommand(stage.triangles(first.triangles(), 0));
    // The second quad carries a translation of (100, 50, 0). Its first vertex, (0, 1, 0), should
    // upload as (100, 51, 0) at slot 4, and its indices gain 4.
    stage.renderer.addCommand(stage.triangles(second.triangles(), 0, 0.0f, moved));

    stage.frame();

    const RecordedDraw& d = stage.device.commandBuffer->draws.at(0);
    const V3F_C4B_T2F* vertices = uploadedVertices(d.vertexBuffer);
    EXPECT_TRUE(samePoint(vertices[1].vertices, engine::Vec3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(samePoint(vertices[4].vertices, engine::Vec3(100.0f, 51.0f, 0.0f)));
    EXPECT_TRUE(samePoint(vertices[7].vertices, engine::Vec3(101.0f, 50.0f, 0.0f)));
    const unsigned short* indices = uploadedIndices(d.indexBuffer);
    EXPECT_EQ(std::vector<unsigned short>(indices, indices + 12),
              (std::vector<unsigned short>{0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5}));
    // The caller's geometry is left as it was.
    EXPECT_TRUE(samePoint(second.vertices[0].vertices, engine::Vec3(0.0f, 1.0f, 0.0f)));
}

TEST_F(Batching, ALaterFlushOfTheFrameWritesBehindTheEarlierOne)
{
    QuadGeometry first;
    QuadGeometry second(5);
    // The callback command sits between two same-material commands and splits them into two
    // flushes within one frame.
    engine::CallbackCommand between;
    between.init(0.0f);
    stage.renderer.addCommand(stage.triangles(first.triangles(), 0));
    stage.renderer.addCommand(&between);
    stage.renderer.addCommand(stage.triangles(second.triangles(), 0));

    stage.frame();

    EXPECT_EQ(drawn(), (std::vector<std::pair<unsigned, unsigned>>{{6, 0}, {6, 12}}));
    const RecordedDraw& d = stage.device.commandBuffer->draws.at(1);
    // The vertex size is 24 bytes (12 + 4 + 8), so four vertices make 96. The second flush updates
    // bytes 96 to 192, and its 6 indices occupy bytes 12 to 24.
    EXPECT_EQ(d.vertexBuffer->updates, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 96}, {96, 96}}));
    EXPECT_EQ(d.indexBuffer->updates, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 12}, {12, 12}}));
    const unsigned short* indices = uploadedIndices(d.indexBuffer);
    EXPECT_EQ(std::vector<unsigned short>(indices + 6, indices + 12), (std::vector<unsigned short>{4, 5, 6, 7, 6, 5}));
    EXPECT_TRUE(samePoint(uploadedVertices(d.vertexBuffer)[4].vertices, engine::Vec3(5.0f, 1.0f, 0.0f)));
}

TEST_F(Batching, AFullBufferPairMovesToTheNextAndTheNextFrameStartsAtTheFirst)
{
    // Two 35000-vertex commands do not fit together in the first pair, so the second one goes to
    // pair 1.
    Mesh half(35000);
    stage.renderer.addCommand(stage.triangles(half.triangles(), 0));
    stage.renderer.addCommand(stage.triangles(half.triangles(), 0));
    stage.renderer.beginFrame();
    // Renders without endFrame so that the pair in use can be read before the frame ends.
    stage.renderer.render();

    EXPECT_EQ(stage.renderer.getBufferPairCount(), 2u);
    EXPECT_EQ(stage.renderer.getCurrentBufferPair(), 1);
    ASSERT_EQ(stage.device.commandBuffer->draws.size(), 2u);
    EXPECT_EQ(stage.device.commandBuffer->draws[0].vertexBuffer->label, "V0");
    EXPECT_EQ(stage.device.commandBuffer->draws[1].vertexBuffer->label, "V1");
    // The second pair starts from its beginning.
    EXPECT_EQ(stage.device.commandBuffer->draws[1].offset, 0u);
    EXPECT_EQ(stage.device.commandBuffer->draws[1].indexBuffer->label, "I1");

    stage.renderer.endFrame();
    // After endFrame, the next frame starts again at pair 0 and reuses V0 without making a third
    // pair.
    EXPECT_EQ(stage.renderer.getCurrentBufferPair(), 0);
    stage.renderer.addCommand(stage.triangles(half.triangles(), 0));
    stage.frame();
    EXPECT_EQ(stage.device.commandBuffer->draws.back().vertexBuffer->label, "V0");
    EXPECT_EQ(stage.renderer.getBufferPairCount(), 2u);
}

TEST_F(Batching, WithoutANewBufferPairTheRestOfTheFrameIsDropped)
{
    // Limits the recording device so that no second buffer pair can be made.
    stage.device.buffersLeft = 1;
    Mesh half(35000);
    for (int i = 0; i < 3; ++i) {
        stage.renderer.addCommand(stage.triangles(half.triangles(), 0));
    }

    stage.frame();

    // Only the first command is drawn; the other two commands of that frame are dropped. The next
    // frame draws again.
    EXPECT_EQ(stage.device.commandBuffer->draws.size(), 1u);
    EXPECT_EQ(stage.renderer.getBufferPairCount(), 1u);

    stage.renderer.addCommand(stage.triangles(half.triangles(), 0));
    stage.frame();
    EXPECT_EQ(stage.device.commandBuffer->draws.size(), 2u);
}

TEST_F(Batching, ACommandLargerThanTheStagingArraysIsRefused)
{
    // 70000 vertices exceed the staging arrays. That command is refused, and the quad after it
    // still draws at offset 0 without overrunning any buffer.
    Mesh huge(70000);
    QuadGeometry quad;
    stage.renderer.addCommand(stage.triangles(huge.triangles(), 0));
    stage.renderer.addCommand(stage.triangles(quad.triangles(), 0));
    stage.frame();

    EXPECT_EQ(drawn(), (std::vector<std::pair<unsigned, unsigned>>{{6, 0}}));
    for (const RecordingBuffer* buffer : stage.device.buffers) {
        EXPECT_FALSE(buffer->overrun) << buffer->label;
    }
}

TEST_F(Batching, TheBatchRecordsGrowAtTheFiveHundredthBatch)
{
    QuadGeometry quad;
    for (int count : {499, 500}) {
        SCOPED_TRACE(count);
        for (int i = 0; i < count; ++i) {
            // Alternating materials, i % 2, make each quad its own batch. So 499 quads fit within
            // 500 records, and 500 quads grow the capacity to 700.
            stage.renderer.addCommand(stage.triangles(quad.triangles(), i % 2));
        }
        stage.frame();
        EXPECT_EQ(stage.renderer.getBatchCapacity(), count == 499 ? 500 : 700);
    }
    EXPECT_EQ(stage.device.commandBuffer->draws.size(), 999u);
    // 499 + 500 = 999 draws. The last one starts after 499 quads of 12 bytes each, at 5988.
    EXPECT_EQ(stage.device.commandBuffer->draws.back().offset, 499u * 6 * 2);
}

TEST_F(Batching, PipelinesAreSharedByKeyWhichLeavesOutAttributeLocations)
{
    using namespace engine::backend;
    auto descriptorWith = [&](int location) {
        RenderPipelineDescriptor descriptor;
        descriptor.programState = stage.programState;
        VertexLayout layout;
        layout.setAttribute("a_position", location, VertexFormat::FLOAT3, 0, false);
        layout.setAttribute("a_color", location + 1, VertexFormat::UBYTE4, 12, true);
        layout.setLayout(24);
        descriptor.vertexLayouts->push_back(layout);
        return descriptor;
    };
    BlendDescriptor blend;
    blend.blendEnabled = true;
    blend.destinationRGBBlendFactor = BlendFactor::ONE_MINUS_SRC_ALPHA;
    BlendDescriptor otherBlend = blend;
    otherBlend.destinationRGBBlendFactor = BlendFactor::ONE;

    // Locations 0 and 5 give the same key, but a different destination factor does not. The checks
    // also read the blend flag at byte 148 and the destination RGB factor as a 4-byte word at 168.
    const auto key = engine::Renderer::makePipelineKey(descriptorWith(0), blend);
    EXPECT_EQ(key, engine::Renderer::makePipelineKey(descriptorWith(5), blend));
    EXPECT_NE(key, engine::Renderer::makePipelineKey(descriptorWith(0), otherBlend));
    EXPECT_EQ(key[148], 1);
    uint32_t word = 0;
    std::memcpy(&word, key.data() + 168, 4);
    EXPECT_EQ(word, static_cast<uint32_t>(BlendFactor::ONE_MINUS_SRC_ALPHA));

    RenderPipeline* pipeline = stage.renderer.getRenderPipeline(descriptorWith(0), blend);
    EXPECT_EQ(stage.renderer.getRenderPipeline(descriptorWith(3), blend), pipeline);
    EXPECT_NE(stage.renderer.getRenderPipeline(descriptorWith(0), otherBlend), pipeline);
    // Location 3 reuses the first pipeline, so only two pipelines were made.
    EXPECT_EQ(stage.device.pipelinesMade, 2);
}

TEST_F(Batching, MaterialIdsFollowTextureProgramAndBlend)
{
    QuadGeometry quad;
    TrianglesCommand::Triangles seven = quad.triangles();
    // An index count of 7 is stored as 6 here.
    seven.indexCount = 7;
    TrianglesCommand command;
    command.getPipelineDescriptor().programState = stage.programState;
    command.init(0.0f, stage.texture(0), engine::BlendFunc::ALPHA_PREMULTIPLIED, seven, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getIndexCount(), 6u);
    const uint32_t id = command.getMaterialID();
    EXPECT_TRUE(command.getPipelineDescriptor().blendDescriptor.blendEnabled);

    // A new depth keeps the material ID, while a new blend function or texture changes it.
    command.init(1.0f, stage.texture(0), engine::BlendFunc::ALPHA_PREMULTIPLIED, seven, Mat4::IDENTITY, 0);
    EXPECT_EQ(command.getMaterialID(), id);
    command.init(1.0f, stage.texture(0), engine::BlendFunc::ADDITIVE, seven, Mat4::IDENTITY, 0);
    EXPECT_NE(command.getMaterialID(), id);
    EXPECT_EQ(command.getPipelineDescriptor().blendDescriptor.destinationAlphaBlendFactor,
              engine::backend::BlendFactor::ONE);
    command.init(1.0f, stage.texture(1), engine::BlendFunc::ALPHA_PREMULTIPLIED, seven, Mat4::IDENTITY, 0);
    EXPECT_NE(command.getMaterialID(), id);
}

TEST_F(Batching, EachBlendFunctionReachesThePipelineAsItsFactors)
{
    using engine::BlendFunc;
    using engine::backend::BlendFactor;
    struct Case
    {
        const char* name;
        BlendFunc blend;
        BlendFactor source;
        BlendFactor destination;
    };
    const Case cases[] = {
        {"premultiplied alpha", BlendFunc::ALPHA_PREMULTIPLIED, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"straight alpha", BlendFunc::ALPHA_NON_PREMULTIPLIED, BlendFactor::SRC_ALPHA,
         BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"additive", BlendFunc::ADDITIVE, BlendFactor::SRC_ALPHA, BlendFactor::ONE},
        {"replace", BlendFunc::DISABLE, BlendFactor::ONE, BlendFactor::ZERO},
        {"destination colour", BlendFunc{BlendFactor::DST_COLOR, BlendFactor::SRC_COLOR}, BlendFactor::DST_COLOR,
         BlendFactor::SRC_COLOR},
    };
    QuadGeometry quad;
    const auto drawEach = [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            stage.device.commandBuffer->draws.clear();
            stage.renderer.addCommand(stage.triangles(quad.triangles(), 0, 0.0f, Mat4::IDENTITY, c.blend));
            stage.frame();
            // A failed ASSERT returns only from this lambda; the second pass still runs.
            ASSERT_EQ(stage.draws().size(), 1u);
            ASSERT_NE(stage.draws()[0].pipeline, nullptr);
            const engine::backend::BlendDescriptor& blend = stage.draws()[0].pipeline->blend;
            EXPECT_TRUE(blend.blendEnabled);
            EXPECT_EQ(blend.sourceRGBBlendFactor, c.source);
            EXPECT_EQ(blend.sourceAlphaBlendFactor, c.source);
            EXPECT_EQ(blend.destinationRGBBlendFactor, c.destination);
            EXPECT_EQ(blend.destinationAlphaBlendFactor, c.destination);
        }
    };
    drawEach();
    // Drawn again, each blend finds the pipeline made for it: none is made twice.
    const int made = stage.device.pipelinesMade;
    // The second pass must find every pipeline it needs in the cache, so pipelinesMade stays
    // unchanged.
    drawEach();
    EXPECT_EQ(stage.device.pipelinesMade, made);
}
