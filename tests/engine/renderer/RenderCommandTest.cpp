/*
 * Checks three render command kinds against a RendererStage. Group commands take queue IDs from
 * the renderer and hand released IDs back for reuse. Custom commands either create their vertex
 * and index buffers or adopt existing ones, and `init` turns a BlendFunc into the pipeline's blend
 * descriptor. A callback command with no function set can still be executed.
 */
#include "engine/renderer/CallbackCommand.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"

#include "support/RendererStage.h"

#include <gtest/gtest.h>

#include <memory>

using engine::CustomCommand;
using engine::GroupCommand;
using engine::backend::BlendFactor;
using engine::backend::BufferType;
using engine::backend::BufferUsage;
using engine::backend::IndexFormat;
using testsupport::RendererStage;

TEST(GroupCommands, HoldTheirQueueForLifeAndHandItToTheNextOneWhenDestroyed)
{
    RendererStage stage;
    auto first = std::make_unique<GroupCommand>(&stage.renderer);
    auto second = std::make_unique<GroupCommand>(&stage.renderer);
    // The two groups get queue IDs 1 and 2 in creation order. Calling `init` changes the group's
    // global order but not the queue ID it holds.
    EXPECT_EQ(first->getRenderQueueID(), 1);
    EXPECT_EQ(second->getRenderQueueID(), 2);
    first->init(3.0f);
    EXPECT_EQ(first->getRenderQueueID(), 1);

    // Freeing `first` and then `second` releases ID 1 and then ID 2. The next three groups
    // therefore get 2, then 1, then a new ID 3 once nothing released is left.
    first.reset();
    second.reset();
    // Most recently released first.
    GroupCommand third(&stage.renderer);
    GroupCommand fourth(&stage.renderer);
    GroupCommand fifth(&stage.renderer);
    EXPECT_EQ(third.getRenderQueueID(), 2);
    EXPECT_EQ(fourth.getRenderQueueID(), 1);
    EXPECT_EQ(fifth.getRenderQueueID(), 3);
}

TEST(CustomCommands, MakeAndKeepTheirBuffersAndBlend)
{
    RendererStage stage;
    CustomCommand command;
    command.createVertexBuffer(20, 64, BufferUsage::DYNAMIC);
    command.createIndexBuffer(IndexFormat::U_INT, 30, BufferUsage::STATIC);
    ASSERT_NE(command.getVertexBuffer(), nullptr);
    // The vertex buffer is 20 bytes per vertex times 64 vertices, which is 1280 bytes. The U_INT
    // index buffer is 4 bytes per index times 30 indices, which is 120 bytes.
    EXPECT_EQ(command.getVertexBuffer()->getSize(), 1280u);
    EXPECT_EQ(command.getVertexBuffer()->getType(), BufferType::VERTEX);
    EXPECT_EQ(command.getVertexDrawCount(), 64u);
    EXPECT_EQ(command.getIndexBuffer()->getSize(), 120u);
    EXPECT_EQ(command.getIndexSize(), 4u);
    EXPECT_EQ(command.getIndexDrawCount(), 30u);

    const auto& made = stage.device.buffers;
    // The vertex buffer was created before the index buffer, so it is the second-to-last buffer
    // the device made. Setting it twice on `other` adds only one reference, so the count is 2: one
    // for `command` and one for `other`.
    engine::backend::Buffer* shared = made[made.size() - 2];
    CustomCommand other;
    other.setVertexBuffer(shared);
    other.setVertexBuffer(shared);
    EXPECT_EQ(shared->getReferenceCount(), 2u);
    // The index size comes from the format passed here, U_SHORT (2 bytes), not from the U_INT
    // format the buffer was created with.
    other.setIndexBuffer(command.getIndexBuffer(), IndexFormat::U_SHORT);
    EXPECT_EQ(other.getIndexSize(), 2u);

    // Passing a blend func turns blending on. The source factor is used for both RGB and alpha,
    // and so is the destination factor.
    command.init(1.0f, engine::BlendFunc{BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA});
    const auto& blend = command.getPipelineDescriptor().blendDescriptor;
    EXPECT_TRUE(blend.blendEnabled);
    EXPECT_EQ(blend.sourceAlphaBlendFactor, BlendFactor::SRC_ALPHA);
    EXPECT_EQ(blend.destinationRGBBlendFactor, BlendFactor::ONE_MINUS_SRC_ALPHA);

    engine::CallbackCommand empty;
    empty.execute();
}
