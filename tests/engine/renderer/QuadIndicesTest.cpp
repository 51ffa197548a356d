// The shared quad index array is process-wide, so its whole life is one test and no other test here makes a quad
// command before it.
#include "engine/renderer/TrianglesCommand.h"

#include "support/RendererStage.h"

#include <gtest/gtest.h>

#include <vector>

using engine::QuadCommand;

namespace {

bool filledFor(int quads)
{
    const unsigned short* indices = QuadCommand::getSharedIndices();
    for (int i = 0; i < quads; ++i) {
        const int base = 4 * i;
        const int expected[6] = {base, base + 1, base + 2, base + 3, base + 2, base + 1};
        for (int k = 0; k < 6; ++k) {
            if (indices[6 * i + k] != expected[k]) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TEST(QuadIndices, TheSharedArrayGrowsByAQuarterUpToItsCapAndOldArraysStayWithTheirCommand)
{
    testsupport::RendererStage stage;
    std::vector<engine::V3F_C4B_T2F_Quad> quads(11000);
    auto init = [&](QuadCommand& command, int count) {
        command.getPipelineDescriptor().programState = stage.programState;
        command.init(0.0f, stage.texture(0), engine::BlendFunc::ALPHA_PREMULTIPLIED, quads.data(), count,
                     engine::Mat4::IDENTITY, 0);
    };
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), -1);

    QuadCommand first;
    init(first, 1);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 2560);
    EXPECT_EQ(first.getIndexCount(), 6u);
    EXPECT_TRUE(filledFor(426));
    const unsigned short* firstArray = QuadCommand::getSharedIndices();

    QuadCommand second;
    init(second, 30);
    EXPECT_EQ(second.getKnownIndexCapacity(), 180);
    EXPECT_EQ(QuadCommand::getSharedIndices(), firstArray);
    EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 2560);

    {
        // A request past the cap: 16,667 quads would need 100,002 indices.
        QuadCommand big;
        init(big, 16667);
        EXPECT_EQ(QuadCommand::getSharedIndexCapacity(), 65536);
        EXPECT_EQ(big.getIndexCount(), 10922u * 6);
        EXPECT_TRUE(filledFor(10922));
        EXPECT_NE(QuadCommand::getSharedIndices(), firstArray);
        stage.renderer.addCommand(&big);
        stage.frame();
        EXPECT_EQ(stage.device.commandBuffer->draws.at(0).count, 10922u * 6);
        // `big` owns the 2,560-entry array now and frees it when it goes; the sanitizer build checks both ends.
    }
    // Commands are initialised again every frame, and then point at the current array.
    init(second, 30);
    stage.renderer.addCommand(&second);
    stage.frame();
    EXPECT_EQ(stage.device.commandBuffer->draws.at(1).count, 180u);
    for (const testsupport::RecordingBuffer* buffer : stage.device.buffers) {
        EXPECT_FALSE(buffer->overrun) << buffer->label;
    }
}
