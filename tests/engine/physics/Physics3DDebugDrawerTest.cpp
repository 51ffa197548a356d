/*
 * Tests the collector that gathers Bullet's debug lines as coloured vertices, its turning them
 * into one line-list draw, and how the physics world attaches it. Each drawLine call stores a pair
 * of vertices. draw() uploads the list to a GPU buffer and queues a command, which the fixture's
 * render() captures as draws whose primitive, count, pass, pipeline and buffer contents the tests
 * read. clear() empties the list between frames. A draw with nothing new since the last upload
 * reuses the buffer, and a draw with an empty list queues nothing.
 */
#include "engine/physics/Physics3DDebugDrawer.h"
#include "engine/physics/Physics3DWorld.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"

#include "support/PositionColourDrawStage.h"
#include "support/Physics3DStage.h"

#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using engine::Physics3DDebugDrawer;
using engine::Physics3DWorld;
using engine::Vec3;

namespace {

using Physics3DDebugDrawing = testsupport::PositionColourDrawStage;

TEST_F(Physics3DDebugDrawing, CollectsTwoOpaqueVerticesALine)
{
    Physics3DDebugDrawer drawer;
    // The default mode of wireframe, constraints and constraint limits is set without any call.
    EXPECT_EQ(btIDebugDraw::DBG_DrawWireframe | btIDebugDraw::DBG_DrawConstraints |
                  btIDebugDraw::DBG_DrawConstraintLimits,
              drawer.getDebugMode());
    drawer.drawLine(btVector3(1, 2, 3), btVector3(4, 5, 6), btVector3(1, 0, 0));
    drawer.drawLine(btVector3(0, 0, 0), btVector3(0, 1, 0), btVector3(0.25f, 0.5f, 0.75f));
    // A contact point is a line along its normal, as long as the distance.
    drawer.drawContactPoint(btVector3(1, 1, 1), btVector3(0, 0, 1), 2.0f, 9, btVector3(0, 1, 0));
    // Warnings and text add no vertices, so the count below stays at the six from the three lines.
    drawer.reportErrorWarning("ignored");
    drawer.draw3dText(btVector3(), "ignored");

    const auto& vertices = drawer.getVertices();
    ASSERT_EQ(6u, vertices.size());
    // Index 1 is the end of the first line, (4, 5, 6). Index 3 is the end of the second line and
    // takes that line's colour.
    EXPECT_EQ(4.0f, vertices[1].vertex.x);
    EXPECT_EQ(6.0f, vertices[1].vertex.z);
    EXPECT_EQ(0.75f, vertices[3].color.z);
    // Index 5 is the contact line's end: (1, 1, 1) + 2 × (0, 0, 1) = (1, 1, 3).
    EXPECT_EQ(3.0f, vertices[5].vertex.z);
    for (const auto& vertex : vertices) {
        // Bullet passes colours without alpha, so every vertex gets 1.
        EXPECT_EQ(1.0f, vertex.color.w);
    }
    EXPECT_EQ(1.0f, vertices[0].color.x);
    EXPECT_EQ(1.0f, vertices[4].color.y);

    drawer.clear();
    EXPECT_TRUE(drawer.getVertices().empty());
    // clear() keeps the storage, at least 512 vertices, so up to that many can be refilled without
    // the vector growing.
    EXPECT_GE(drawer.getVertices().capacity(), 512u);
}

TEST_F(Physics3DDebugDrawing, DrawsOneLineListWithDepthTestingAndPutsTheStateBack)
{
    // Runs once with the renderer's depth test off and once with it on, to show draw() turns it on
    // for its own pass and puts back the earlier setting.
    for (bool depthBefore : {false, true}) {
        SCOPED_TRACE(depthBefore ? "depth test on before" : "depth test off before");
        Physics3DDebugDrawer drawer;
        for (int i = 0; i < 3; ++i) {
            drawer.drawLine(btVector3(i, 0, 0), btVector3(i, 1, 0), btVector3(1, 1, 1));
        }
        renderer->setDepthTest(depthBefore);
        drawer.draw(renderer);
        const auto draws = render();
        ASSERT_EQ(1u, draws.size());
        EXPECT_EQ(engine::backend::PrimitiveType::LINE, draws[0].primitive);
        EXPECT_FALSE(draws[0].indexed);
        // Three lines give six vertices, drawn without an index buffer.
        EXPECT_EQ(6u, draws[0].count);
        EXPECT_TRUE(draws[0].pass.depthTestEnabled);
        EXPECT_EQ(depthBefore, renderer->getDepthTest());
        // The lines overwrite what is below them.
        ASSERT_NE(draws[0].pipeline, nullptr);
        EXPECT_TRUE(draws[0].pipeline->blend.blendEnabled);
        EXPECT_EQ(engine::backend::BlendFactor::ONE, draws[0].pipeline->blend.sourceRGBBlendFactor);
        EXPECT_EQ(engine::backend::BlendFactor::ZERO, draws[0].pipeline->blend.destinationAlphaBlendFactor);
        // The GPU got the vertex list as it is, 32 bytes a vertex.
        ASSERT_NE(draws[0].vertexBuffer, nullptr);
        ASSERT_EQ(6u * 32u, draws[0].vertexBuffer->contents.size());
        // The upload matches the drawer's vertex list byte for byte, so nothing is reordered or
        // converted on the way.
        EXPECT_EQ(0, std::memcmp(drawer.getVertices().data(), draws[0].vertexBuffer->contents.data(), 6 * 32));
    }
}

TEST_F(Physics3DDebugDrawing, UploadsOnlyNewLinesAndGrowsItsBufferToFit)
{
    Physics3DDebugDrawer drawer;
    drawer.drawLine(btVector3(0, 0, 0), btVector3(1, 0, 0), btVector3(1, 1, 1));
    drawer.draw(renderer);
    render();
    // The fixture's device makes RecordingBuffer objects that log each update. The first draw made
    // this buffer and filled it once.
    auto* first = static_cast<testsupport::RecordingBuffer*>(drawer.getCommand().getVertexBuffer());
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(1u, first->updates.size());

    // Nothing new since: drawn again without an upload.
    drawer.draw(renderer);
    EXPECT_EQ(1u, render().size());
    EXPECT_EQ(1u, first->updates.size());

    // More lines than the buffer holds: a new buffer exactly as large.
    const size_t buffersMade = device.buffers.size();
    for (int i = 0; i < 4; ++i) {
        drawer.drawLine(btVector3(0, i, 0), btVector3(1, i, 0), btVector3(1, 1, 1));
    }
    drawer.draw(renderer);
    const auto draws = render();
    ASSERT_EQ(1u, draws.size());
    // The first line's two vertices plus four new lines make 10 vertices, or 320 bytes, more than
    // the first buffer held.
    EXPECT_EQ(10u, draws[0].count);
    EXPECT_EQ(buffersMade + 1, device.buffers.size());
    EXPECT_EQ(10u * 32u, draws[0].vertexBuffer->contents.size());

    // A frame in which Bullet draws nothing queues nothing and uploads nothing.
    const size_t uploads = draws[0].vertexBuffer->updates.size();
    drawer.clear();
    // With an empty list, draw() queues no command and leaves the last buffer's update count as it
    // was.
    drawer.draw(renderer);
    EXPECT_TRUE(render().empty());
    EXPECT_EQ(uploads, draws[0].vertexBuffer->updates.size());
}

TEST_F(Physics3DDebugDrawing, TheWorldDrawsItsObjectsThroughOneDrawerAtATime)
{
    // The world is made with zero gravity. Debug drawing starts off, so debugDraw queues nothing.
    Physics3DWorld* world = testsupport::makeWorld(Vec3::ZERO, false);
    EXPECT_FALSE(world->isDebugDrawEnabled());
    world->debugDraw(renderer);
    EXPECT_TRUE(render().empty());

    world->addPhysics3DObject(testsupport::makeBox(Vec3(2, 2, 2), 0.0f, Vec3()));
    world->setDebugDrawEnabled(true);
    ASSERT_TRUE(world->isDebugDrawEnabled());
    Physics3DDebugDrawer* drawer = world->getDebugDrawer();
    ASSERT_NE(drawer, nullptr);
    // Enabling installs the engine's drawer as the Bullet world's debug drawer, which is the
    // drawer Bullet's drawing calls reach.
    EXPECT_EQ(drawer, world->getBulletWorld()->getDebugDrawer());
    world->debugDraw(renderer);
    const auto draws = render();
    ASSERT_EQ(1u, draws.size());
    // At least the box's twelve edges.
    EXPECT_GE(draws[0].count, 24u);
    EXPECT_EQ(drawer->getVertices().size(), draws[0].count);

    world->setDebugDrawEnabled(false);
    EXPECT_FALSE(world->isDebugDrawEnabled());
    // Turning drawing off keeps the same drawer object.
    EXPECT_EQ(drawer, world->getDebugDrawer());
    world->setDebugDrawEnabled(true);
    // Enabling twice in a row still leaves the world's drawer and Bullet's as the same object.
    world->setDebugDrawEnabled(true);
    EXPECT_TRUE(world->isDebugDrawEnabled());
    EXPECT_EQ(world->getDebugDrawer(), world->getBulletWorld()->getDebugDrawer());
}

} // namespace
