/*
 * Checks how NavMeshDebugDraw collects Detour's begin/vertex/end debug-draw calls into one vertex
 * list plus primitive ranges, and how draw() turns those ranges into renderer commands. The
 * fixture wraps the draw's "before" and "after" callback commands so the journal shows where they
 * run relative to each drawArrays call. render() then returns the draws it recorded. The first
 * tests cover collection rules, which primitives become draws, restoring render state and reusing
 * the buffer. NavMeshDebugLayers then loads generated meshes and checks the colours the mesh gives
 * obstacles, agents, polygons and connections.
 */
#include "engine/physics/NavMeshDebugDraw.h"
#include "engine/physics/NavMesh.h"
#include "engine/physics/NavMeshAgent.h"
#include "engine/physics/NavMeshObstacle.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/scene/Node.h"

#include "support/PositionColourDrawStage.h"
#include "support/NavMeshFixtures.h"
#include "support/TempHome.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourTileCache.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using engine::NavMesh;
using engine::NavMeshDebugDraw;
using engine::Vec3;
using engine::backend::PrimitiveType;

namespace {

// Each test builds its own NavMeshDebugDraw, collects primitives, calls draw(renderer) to queue
// commands, and only then calls render() to run them.
class NavMeshDebugDrawing : public testsupport::PositionColourDrawStage
{
protected:
    // Writes "before" and "after" into the journal when the state-saving commands run.
    void journalStateCommands(NavMeshDebugDraw& debugDraw)
    {
        // The old function is copied out before it is replaced; a wrapper that called
        // getBeforeCommand().func instead would call itself.
        auto save = debugDraw.getBeforeCommand().func;
        // "before" goes in ahead of the saving step and "after" behind the restoring step, so the
        // markers bracket anything those commands journal themselves.
        debugDraw.getBeforeCommand().func = [this, save] {
            journal.push_back("before");
            save();
        };
        auto restore = debugDraw.getAfterCommand().func;
        debugDraw.getAfterCommand().func = [this, restore] {
            restore();
            journal.push_back("after");
        };
    }

    // The journal's entries that name the state commands and the draws, in order.
    std::vector<std::string> stateAndDraws() const
    {
        std::vector<std::string> out;
        for (const std::string& entry : journal) {
            // rfind with position 0 only matches at the start, so this is a prefix test for
            // "drawArrays".
            if (entry == "before" || entry == "after" || entry.rfind("drawArrays", 0) == 0) {
                out.push_back(entry);
            }
        }
        return out;
    }

    // The vertices sit along x at 0, 1, 2 and so on, all in one colour; a count of 0 still opens
    // and closes an empty primitive.
    static void addPrimitive(NavMeshDebugDraw& debugDraw, duDebugDrawPrimitives kind, int vertices, float size = 1.0f,
                             unsigned int color = 0xFF0000FF)
    {
        debugDraw.begin(kind, size);
        for (int i = 0; i < vertices; ++i) {
            debugDraw.vertex(static_cast<float>(i), 0.0f, 0.0f, color);
        }
        debugDraw.end();
    }
};

// Exact comparison of all four channels, with no tolerance.
bool sameColor(const engine::Color4F& a, const engine::Color4F& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Whether the primitive holds a vertex of the packed colour.
bool holdsColor(const NavMeshDebugDraw& debugDraw, const NavMeshDebugDraw::Primitive& primitive, unsigned int color)
{
    const engine::Color4F wanted = NavMeshDebugDraw::getColor(color);
    // The range is half-open: end is one past the primitive's last vertex.
    for (uint32_t i = primitive.start; i < primitive.end; ++i) {
        if (sameColor(wanted, debugDraw.getVertices()[i].color)) {
            return true;
        }
    }
    return false;
}

// Whether a primitive of the type holds a vertex of the packed colour.
bool hasPrimitiveOfColor(const NavMeshDebugDraw& debugDraw, PrimitiveType type, unsigned int color)
{
    for (const NavMeshDebugDraw::Primitive& primitive : debugDraw.getPrimitives()) {
        if (primitive.type == type && holdsColor(debugDraw, primitive, color)) {
            return true;
        }
    }
    return false;
}

TEST_F(NavMeshDebugDrawing, CollectsPrimitivesAndIgnoresCallsOutOfOrder)
{
    // Each Detour primitive kind paired with the backend type it is expected to map to.
    const struct
    {
        duDebugDrawPrimitives kind;
        PrimitiveType type;
    } kinds[] = {{DU_DRAW_POINTS, PrimitiveType::POINT},
                 {DU_DRAW_LINES, PrimitiveType::LINE},
                 {DU_DRAW_TRIS, PrimitiveType::TRIANGLE},
                 {DU_DRAW_QUADS, PrimitiveType::POINT}};
    for (const auto& kind : kinds) {
        EXPECT_EQ(kind.type, NavMeshDebugDraw::getPrimitiveType(kind.kind)) << kind.kind;
    }
    // Red in the lowest byte, alpha in the highest.
    const engine::Color4F colour = NavMeshDebugDraw::getColor(0x80FF4020u);
    EXPECT_FLOAT_EQ(0x20 / 255.0f, colour.r);
    EXPECT_FLOAT_EQ(0x40 / 255.0f, colour.g);
    EXPECT_FLOAT_EQ(1.0f, colour.b);
    EXPECT_FLOAT_EQ(0x80 / 255.0f, colour.a);

    NavMeshDebugDraw debugDraw;
    const float point[3] = {1, 2, 3};
    const float uv[2] = {0.5f, 0.5f};
    // Both calls come with no begin() and must leave nothing behind.
    debugDraw.vertex(point, 0xFFFFFFFFu);
    debugDraw.end();
    EXPECT_TRUE(debugDraw.getVertices().empty());
    EXPECT_TRUE(debugDraw.getPrimitives().empty());

    debugDraw.begin(DU_DRAW_LINES, 2.0f);
    // A second begin() while one is open is ignored: the primitive keeps LINES and size 2, as
    // checked below.
    debugDraw.begin(DU_DRAW_TRIS, 5.0f);
    debugDraw.vertex(point, 0xFF0000FFu);
    debugDraw.vertex(4, 5, 6, 0xFF00FF00u);
    // The two textured vertex overloads add nothing. The line primitive ends at 2, and the total
    // is 5: two line vertices plus three from addPrimitive.
    debugDraw.vertex(point, 0xFFFFFFFFu, uv);
    debugDraw.vertex(7, 8, 9, 0xFFFFFFFFu, 0.5f, 0.5f);
    debugDraw.texture(true);
    debugDraw.end();
    // The mask applies to primitives begun after it. The line primitive keeps the default true and
    // the next triangles take false.
    debugDraw.depthMask(false);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 3);

    ASSERT_EQ(2u, debugDraw.getPrimitives().size());
    const NavMeshDebugDraw::Primitive& lines = debugDraw.getPrimitives()[0];
    EXPECT_EQ(PrimitiveType::LINE, lines.type);
    EXPECT_EQ(2.0f, lines.size);
    EXPECT_TRUE(lines.depthMask);
    EXPECT_EQ(0u, lines.start);
    EXPECT_EQ(2u, lines.end);
    EXPECT_FALSE(debugDraw.getPrimitives()[1].depthMask);
    EXPECT_EQ(2u, debugDraw.getPrimitives()[1].start);
    ASSERT_EQ(5u, debugDraw.getVertices().size());
    // Index 1 is the second line vertex. Its colour 0xFF00FF00 has 0x00 in the red byte and 0xFF
    // in the green byte, so g is 1 and r is 0.
    EXPECT_EQ(0.0f, Vec3(4, 5, 6).distance(debugDraw.getVertices()[1].position));
    EXPECT_EQ(1.0f, debugDraw.getVertices()[1].color.g);
    EXPECT_EQ(0.0f, debugDraw.getVertices()[1].color.r);

    // Clearing keeps an open primitive open; it then holds only what comes after.
    debugDraw.begin(DU_DRAW_LINES, 1.0f);
    debugDraw.vertex(point, 0xFFFFFFFFu);
    debugDraw.clear();
    EXPECT_TRUE(debugDraw.getVertices().empty());
    EXPECT_TRUE(debugDraw.getPrimitives().empty());
    EXPECT_TRUE(debugDraw.hasOpenPrimitive());
    debugDraw.vertex(point, 0xFFFFFFFFu);
    debugDraw.vertex(point, 0xFFFFFFFFu);
    debugDraw.end();
    ASSERT_EQ(1u, debugDraw.getPrimitives().size());
    // Because clear() emptied the vertices, the still-open primitive now starts at 0.
    EXPECT_EQ(0u, debugDraw.getPrimitives()[0].start);
    EXPECT_EQ(2u, debugDraw.getPrimitives()[0].end);
}

TEST_F(NavMeshDebugDrawing, DrawsLinesAndTrianglesOneCommandEachAndNeverPointsQuadsOrEmptyPrimitives)
{
    NavMeshDebugDraw debugDraw;
    journalStateCommands(debugDraw);
    addPrimitive(debugDraw, DU_DRAW_POINTS, 2);
    addPrimitive(debugDraw, DU_DRAW_LINES, 4, 2.0f);
    addPrimitive(debugDraw, DU_DRAW_QUADS, 4);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 3);
    addPrimitive(debugDraw, DU_DRAW_LINES, 0);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 0);
    debugDraw.depthMask(false);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 6, 1.0f, 0x40FFC000u);
    // Only entries written while drawing and rendering remain.
    journal.clear();
    debugDraw.draw(renderer);
    // draw() only queues commands; statistics are taken at render(), so clearing here leaves
    // counts from this frame's draws alone.
    renderer->clearDrawStats();
    const auto draws = render();

    struct Expected
    {
        PrimitiveType type;
        unsigned first;
        unsigned count;
        bool depthWrite;
    };
    // Offsets and counts come from the layout above: lines at 2 for 4, triangles at 10 for 3, and
    // the depth-mask-off triangles at 13 for 6.
    const Expected expected[] = {{PrimitiveType::LINE, 2, 4, true},
                                 {PrimitiveType::TRIANGLE, 10, 3, true},
                                 {PrimitiveType::TRIANGLE, 13, 6, false}};
    ASSERT_EQ(std::size(expected), draws.size());
    for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, draws[i].primitive);
        EXPECT_FALSE(draws[i].indexed);
        EXPECT_EQ(expected[i].first, draws[i].offset);
        EXPECT_EQ(expected[i].count, draws[i].count);
        EXPECT_EQ(expected[i].depthWrite, draws[i].depthWrite);
        EXPECT_TRUE(draws[i].depthTest);
        EXPECT_EQ(engine::backend::CullMode::NONE, draws[i].cullMode);
        ASSERT_NE(nullptr, draws[i].pipeline);
        EXPECT_TRUE(draws[i].pipeline->blend.blendEnabled);
        EXPECT_EQ(engine::backend::BlendFactor::SRC_ALPHA, draws[i].pipeline->blend.sourceRGBBlendFactor);
        EXPECT_EQ(engine::backend::BlendFactor::SRC_ALPHA, draws[i].pipeline->blend.sourceAlphaBlendFactor);
        EXPECT_EQ(engine::backend::BlendFactor::ONE_MINUS_SRC_ALPHA,
                  draws[i].pipeline->blend.destinationRGBBlendFactor);
        EXPECT_EQ(engine::backend::BlendFactor::ONE_MINUS_SRC_ALPHA,
                  draws[i].pipeline->blend.destinationAlphaBlendFactor);
        // All draws share one buffer, which holds the frame's vertices as they were collected.
        ASSERT_NE(nullptr, draws[i].vertexBuffer);
        EXPECT_EQ(draws[0].vertexBuffer, draws[i].vertexBuffer);
    }
    const auto& vertices = debugDraw.getVertices();
    // A vertex takes 32 bytes in the upload, and the buffer equals the collected vertex array byte
    // for byte, with all 19 vertices including the undrawn points and quads.
    ASSERT_EQ(vertices.size() * 32, draws[0].vertexBuffer->contents.size());
    EXPECT_EQ(0, std::memcmp(vertices.data(), draws[0].vertexBuffer->contents.data(), vertices.size() * 32));
    EXPECT_EQ(engine::backend::BufferUsage::STATIC, draws[0].vertexBuffer->getUsage());
    // The line keeps its width.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "setLineWidth(2)"), journal.end());
    // One draw call per drawn primitive, counted once.
    EXPECT_EQ(3u, renderer->getDrawnBatches());
    // 4 + 3 + 6 = 13: only vertices of drawn primitives count.
    EXPECT_EQ(13u, renderer->getDrawnVertices());
    // Every draw lies between the two state commands, which appear once each for the whole frame,
    // not once per primitive.
    const std::vector<std::string> order = {"before", "drawArrays(1,2,4)", "drawArrays(3,10,3)", "drawArrays(3,13,6)",
                                            "after"};
    EXPECT_EQ(order, stateAndDraws());
}

TEST_F(NavMeshDebugDrawing, QueuesTheStateCommandsEvenWithNothingToDraw)
{
    struct Case
    {
        const char* name;
        std::vector<duDebugDrawPrimitives> primitives;
    };
    // Both cases leave no drawable vertices, one with no primitive at all and one with only
    // undrawn kinds.
    const Case cases[] = {
        {"no primitive", {}},
        {"only points and quads", {DU_DRAW_POINTS, DU_DRAW_QUADS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavMeshDebugDraw debugDraw;
        journalStateCommands(debugDraw);
        for (duDebugDrawPrimitives kind : c.primitives) {
            addPrimitive(debugDraw, kind, 4);
        }
        // An empty primitive of each drawn kind as well.
        addPrimitive(debugDraw, DU_DRAW_LINES, 0);
        addPrimitive(debugDraw, DU_DRAW_TRIS, 0);
        journal.clear();
        debugDraw.draw(renderer);
        // No draws, yet the state commands are still queued and run in order.
        EXPECT_TRUE(render().empty());
        EXPECT_EQ((std::vector<std::string>{"before", "after"}), stateAndDraws());
    }
}

TEST_F(NavMeshDebugDrawing, PutsTheRenderStateBackAfterItsDraws)
{
    NavMeshDebugDraw debugDraw;
    // The last primitive writes depth, so its write must be undone.
    debugDraw.depthMask(false);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 3);
    debugDraw.depthMask(true);
    addPrimitive(debugDraw, DU_DRAW_LINES, 2);

    struct Seen
    {
        bool depthTest = false;
        bool depthWrite = true;
        engine::backend::CompareFunction compare = engine::backend::CompareFunction::NEVER;
        engine::backend::CullMode cull = engine::backend::CullMode::NONE;
        engine::backend::Winding winding = engine::backend::Winding::COUNTER_CLOCK_WISE;
    };
    // Snapshots the renderer state at the moment a probe command runs.
    auto look = [this](Seen& seen) {
        seen = {renderer->getDepthTest(), renderer->getDepthWrite(), renderer->getDepthCompareFunction(),
                renderer->getCullMode(), renderer->getWinding()};
    };
    Seen before;
    Seen after;
    engine::CallbackCommand probeBefore;
    engine::CallbackCommand probeAfter;
    probeBefore.func = [&] { look(before); };
    probeAfter.func = [&] { look(after); };
    // The probes are queued before and after draw(), so their snapshots bracket the debug draw's
    // commands.
    for (engine::CallbackCommand* probe : {&probeBefore, &probeAfter}) {
        probe->setTransparent(true);
        probe->init(0.0f, engine::Mat4::IDENTITY, engine::RenderCommand::FLAGS_RENDER_AS_3D);
    }
    // Values set by the caller that the debug draw must leave as they were afterwards.
    renderer->setWinding(engine::backend::Winding::CLOCK_WISE);
    renderer->setDepthCompareFunction(engine::backend::CompareFunction::LESS_EQUAL);
    renderer->addCommand(&probeBefore);
    debugDraw.draw(renderer);
    renderer->addCommand(&probeAfter);
    const auto draws = render();

    ASSERT_EQ(2u, draws.size());
    EXPECT_FALSE(draws[0].depthWrite);
    EXPECT_TRUE(draws[1].depthWrite);
    // The debug draws turn culling off and keep the caller's LESS_EQUAL depth compare.
    EXPECT_EQ(engine::backend::CullMode::NONE, draws[1].cullMode);
    EXPECT_EQ(engine::backend::CompareFunction::LESS_EQUAL, draws[1].depthStencil.depthCompareFunction);
    // The transparent 3D pass culls back faces and does not write depth; both come back.
    EXPECT_EQ(engine::backend::CullMode::BACK, before.cull);
    EXPECT_FALSE(before.depthWrite);
    EXPECT_EQ(before.depthTest, after.depthTest);
    EXPECT_EQ(before.depthWrite, after.depthWrite);
    EXPECT_EQ(before.compare, after.compare);
    EXPECT_EQ(before.cull, after.cull);
    EXPECT_EQ(before.winding, after.winding);
    EXPECT_EQ(engine::backend::Winding::CLOCK_WISE, after.winding);
}

// Three line primitives of 2 vertices give 6 vertices and 3 draw commands.
TEST_F(NavMeshDebugDrawing, ReusesItsBufferAndCommandsFromFrameToFrame)
{
    NavMeshDebugDraw debugDraw;
    for (int i = 0; i < 3; ++i) {
        addPrimitive(debugDraw, DU_DRAW_LINES, 2);
    }
    debugDraw.draw(renderer);
    EXPECT_EQ(3u, render().size());
    auto* buffer = static_cast<testsupport::RecordingBuffer*>(debugDraw.getVertexBuffer());
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(1u, buffer->updates.size());
    EXPECT_EQ(3u, debugDraw.getCommandCount());

    // The same vertices again: drawn without an upload.
    debugDraw.draw(renderer);
    EXPECT_EQ(3u, render().size());
    EXPECT_EQ(1u, buffer->updates.size());

    // Fewer vertices: the buffer is rewritten in place and the commands stay.
    debugDraw.clear();
    addPrimitive(debugDraw, DU_DRAW_TRIS, 3);
    debugDraw.draw(renderer);
    auto draws = render();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(buffer, draws[0].vertexBuffer);
    EXPECT_EQ(2u, buffer->updates.size());
    EXPECT_EQ(3u, debugDraw.getCommandCount());

    // More vertices than the buffer holds: a new buffer just large enough.
    const size_t made = device.buffers.size();
    // With no clear, 3 + 8 = 11 vertices exceed the 6 the buffer holds, so a buffer of 11 × 32 =
    // 352 bytes is made and shared by both draws.
    addPrimitive(debugDraw, DU_DRAW_LINES, 8);
    debugDraw.draw(renderer);
    draws = render();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(made + 1, device.buffers.size());
    EXPECT_NE(buffer, draws[1].vertexBuffer);
    EXPECT_EQ(draws[0].vertexBuffer, draws[1].vertexBuffer);
    EXPECT_EQ(11u * 32u, draws[1].vertexBuffer->contents.size());

    // A frame without a vertex asks for no buffer.
    NavMeshDebugDraw empty;
    const size_t before = device.buffers.size();
    empty.draw(renderer);
    EXPECT_TRUE(render().empty());
    EXPECT_EQ(before, device.buffers.size());
    EXPECT_EQ(nullptr, empty.getVertexBuffer());
}

TEST_F(NavMeshDebugDrawing, DrawsFramesOfMoreThan65535VerticesWhole)
{
    NavMeshDebugDraw debugDraw;
    // 40000 + 30000 = 70000 vertices; the second draw's offset of 40000 shows indices are not cut
    // to 16 bits.
    addPrimitive(debugDraw, DU_DRAW_LINES, 40000);
    addPrimitive(debugDraw, DU_DRAW_TRIS, 30000);
    debugDraw.draw(renderer);
    const auto draws = render();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(40000u, draws[1].offset);
    EXPECT_EQ(30000u, draws[1].count);
}

// The navigation mesh's own layers over a generated mesh with an obstacle, an agent and an off-mesh connection.
class NavMeshDebugLayers : public NavMeshDebugDrawing
{
protected:
    // Builds a tiles-by-tiles fixture with one off-mesh link from (1, 0, 8) to (8, 0, 8), writes
    // it to files named after the tile count and loads it.
    NavMesh* loadMesh(int tiles = 1)
    {
        testsupport::NavFixtureSpec spec;
        spec.tilesX = tiles;
        spec.tilesZ = tiles;
        spec.links.push_back({{1.0f, 0.0f, 8.0f}, {8.0f, 0.0f, 8.0f}, 0.5f, 1, 0, 1});
        const std::string setPath = _home.path() + "/set" + std::to_string(tiles) + ".bin";
        const std::string geomPath = _home.path() + "/geom" + std::to_string(tiles) + ".txt";
        testsupport::writeBytes(setPath, testsupport::buildNavSetFile(spec).bytes());
        testsupport::writeText(geomPath, testsupport::geometryText(spec.links));
        return NavMesh::create(setPath, geomPath);
    }

    qelt::test::TempHome _home;
};

TEST_F(NavMeshDebugLayers, DrawsObstaclesAgentsTheMeshAndItsConnectionsOnlyWhenEnabled)
{
    // The scene holds one obstacle at (3, 0, 3) and one agent at (6, 0, 5) on a single tile.
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    engine::Node* obstacleNode = engine::Node::create();
    obstacleNode->setPosition3D(Vec3(3.0f, 0.0f, 3.0f));
    auto* obstacle = engine::NavMeshObstacle::create(1.0f, 1.5f);
    obstacleNode->addComponent(obstacle);
    mesh->addNavMeshObstacle(obstacle);
    engine::Node* agentNode = engine::Node::create();
    agentNode->setPosition3D(Vec3(6.0f, 0.0f, 5.0f));
    auto* agent = engine::NavMeshAgent::create(engine::NavMeshAgentParam{});
    agentNode->addComponent(agent);
    mesh->addNavMeshAgent(agent);
    const float still[3] = {0.0f, 0.0f, 0.0f};
    // A zero velocity request puts the agent in the velocity target state, whose colours are
    // checked below.
    ASSERT_TRUE(mesh->getCrowd()->requestMoveVelocity(agent->getAgentID(), still));
    // Two updates let the tile cache finish the obstacle, as the assert then confirms.
    mesh->update(0.1f);
    mesh->update(0.1f);
    ASSERT_EQ(DT_OBSTACLE_PROCESSED, mesh->getTileCache()->getObstacleByRef(obstacle->getObstacleID())->state);

    // Off: nothing is collected or queued.
    journalStateCommands(mesh->getDebugDraw());
    EXPECT_FALSE(mesh->isDebugDrawEnabled());
    journal.clear();
    // Drawing is off by default, so no state commands run either.
    mesh->debugDraw(renderer);
    EXPECT_TRUE(render().empty());
    EXPECT_TRUE(stateAndDraws().empty());
    EXPECT_TRUE(mesh->getDebugDraw().getPrimitives().empty());

    mesh->setDebugDrawEnable(true);
    mesh->debugDraw(renderer);
    const NavMeshDebugDraw& layers = mesh->getDebugDraw();
    ASSERT_FALSE(layers.getPrimitives().empty());
    // The processed obstacle first, writing depth: its solid cylinder and its darkened outline of width 2.
    const NavMeshDebugDraw::Primitive& cylinder = layers.getPrimitives()[0];
    EXPECT_EQ(PrimitiveType::TRIANGLE, cylinder.type);
    EXPECT_TRUE(cylinder.depthMask);
    EXPECT_TRUE(holdsColor(layers, cylinder, 0xC000C0FFu));
    const NavMeshDebugDraw::Primitive& outline = layers.getPrimitives()[1];
    EXPECT_EQ(PrimitiveType::LINE, outline.type);
    EXPECT_EQ(2.0f, outline.size);
    EXPECT_TRUE(holdsColor(layers, outline, 0xC000607Fu));
    // The mesh's polygons in the colour of area 0, leaving depth alone; Detour's mesh drawing turns depth writes
    // back on when it is done, for what follows.
    bool meshDrawn = false;
    for (const NavMeshDebugDraw::Primitive& primitive : layers.getPrimitives()) {
        if (primitive.type == PrimitiveType::TRIANGLE && holdsColor(layers, primitive, 0x40FFC000u)) {
            meshDrawn = true;
            EXPECT_FALSE(primitive.depthMask);
        }
    }
    EXPECT_TRUE(meshDrawn);
    // The agent: its cylinder in the colour of a velocity request, its ring above it.
    EXPECT_TRUE(hasPrimitiveOfColor(layers, PrimitiveType::TRIANGLE, 0x806DED8Du));
    EXPECT_TRUE(hasPrimitiveOfColor(layers, PrimitiveType::LINE, 0xC06DED8Du));
    EXPECT_TRUE(hasPrimitiveOfColor(layers, PrimitiveType::LINE, 0x20000000u));
    // The connection last: its posts and rings in one line primitive with its arc.
    const NavMeshDebugDraw::Primitive& connections = layers.getPrimitives().back();
    EXPECT_EQ(PrimitiveType::LINE, connections.type);
    EXPECT_EQ(2.0f, connections.size);
    // The connection primitive starts at the link's start point, and its fourth vertex is the end
    // point raised by 0.2.
    EXPECT_EQ(0.0f, Vec3(1.0f, 0.0f, 8.0f).distance(layers.getVertices()[connections.start].position));
    EXPECT_EQ(0.0f, Vec3(8.0f, 0.2f, 8.0f).distance(layers.getVertices()[connections.start + 3].position));
    EXPECT_TRUE(hasPrimitiveOfColor(layers, PrimitiveType::LINE, 0xC08000C0u));

    // This mirrors the draw rule seen earlier: every non-point primitive with at least one vertex
    // becomes exactly one draw.
    size_t drawn = 0;
    for (const NavMeshDebugDraw::Primitive& primitive : layers.getPrimitives()) {
        drawn += primitive.type != PrimitiveType::POINT && primitive.end > primitive.start ? 1 : 0;
    }
    const auto draws = render();
    EXPECT_EQ(drawn, draws.size());
    ASSERT_FALSE(draws.empty());
    // The first draw is the obstacle cylinder, which writes depth.
    EXPECT_TRUE(draws.front().depthWrite);

    // Each frame starts afresh; drawDebugLayers adds to what is there.
    const size_t perFrame = layers.getVertices().size();
    mesh->debugDraw(renderer);
    render();
    // debugDraw() starts the frame from an empty list, so the count matches the first frame.
    EXPECT_EQ(perFrame, layers.getVertices().size());
    mesh->drawDebugLayers();
    EXPECT_EQ(2 * perFrame, layers.getVertices().size());
}

TEST_F(NavMeshDebugLayers, ColourObstaclesByTheirState)
{
    // Four tiles meet under the obstacle; the tile cache rebuilds one tile a frame, so the obstacle is seen while it
    // is being cut in and while it is being taken out.
    NavMesh* mesh = loadMesh(2);
    // Two tiles per side; the obstacle sits at corner = tileSize, the point the four tiles share.
    ASSERT_NE(nullptr, mesh);
    engine::Node* node = engine::Node::create();
    const float corner = testsupport::NavFixtureSpec{}.tileSize();
    node->setPosition3D(Vec3(corner, 0.0f, corner));
    auto* obstacle = engine::NavMeshObstacle::create(1.0f, 1.5f);
    // The sync flag is set to NONE before the obstacle joins the mesh.
    obstacle->setSyncFlag(engine::NavMeshObstacle::NONE);
    node->addComponent(obstacle);
    mesh->addNavMeshObstacle(obstacle);
    dtTileCache* tileCache = mesh->getTileCache();
    const dtObstacleRef reference = obstacle->getObstacleID();

    struct Step
    {
        const char* name;
        void (*act)(NavMesh*, dtTileCache*, dtObstacleRef);
        unsigned char state;
        unsigned int solid;
        unsigned int outline;
    };
    // The steps act on one mesh in turn, so each starts from the state the one before it left.
    const Step steps[] = {
        {"just added", [](NavMesh*, dtTileCache*, dtObstacleRef) {}, DT_OBSTACLE_PROCESSING, 0x8000FFFFu, 0x80007F7Fu},
        {"one of its tiles rebuilt", [](NavMesh* m, dtTileCache*, dtObstacleRef) { m->update(0.1f); },
         DT_OBSTACLE_PROCESSING, 0x8000FFFFu, 0x80007F7Fu},
        {"all of its tiles rebuilt",
         [](NavMesh* m, dtTileCache*, dtObstacleRef) {
             // After the rebuild that the step before did, four more updates bring the obstacle to
             // PROCESSED.
             for (int i = 0; i < 4; ++i) {
                 m->update(0.1f);
             }
         },
         DT_OBSTACLE_PROCESSED, 0xC000C0FFu, 0xC000607Fu},
        {"being taken out",
         [](NavMesh* m, dtTileCache* cache, dtObstacleRef ref) {
             cache->removeObstacle(ref);
             m->update(0.1f);
         },
         DT_OBSTACLE_REMOVING, 0x800000DCu, 0x8000006Eu},
    };
    const unsigned int colours[] = {0x8000FFFFu, 0x80007F7Fu, 0xC000C0FFu, 0xC000607Fu, 0x800000DCu, 0x8000006Eu};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(mesh, tileCache, reference);
        ASSERT_EQ(step.state, tileCache->getObstacleByRef(reference)->state);
        NavMeshDebugDraw& layers = mesh->getDebugDraw();
        // drawDebugLayers() adds to the list, so it is cleared first; otherwise colours from
        // earlier steps would show up.
        layers.clear();
        mesh->drawDebugLayers();
        // The obstacle's primitives come first, so 0 is its solid shape and 1 its outline.
        const NavMeshDebugDraw::Primitive& solid = layers.getPrimitives()[0];
        const NavMeshDebugDraw::Primitive& outline = layers.getPrimitives()[1];
        for (unsigned int colour : colours) {
            SCOPED_TRACE(testing::Message() << std::hex << colour);
            // Each colour must appear exactly when it is the step's colour, so a solid or outline
            // never carries the colours of another state.
            EXPECT_EQ(colour == step.solid, holdsColor(layers, solid, colour));
            EXPECT_EQ(colour == step.outline, holdsColor(layers, outline, colour));
        }
    }
}

TEST_F(NavMeshDebugLayers, ColourAgentsByTheStateOfTheirMoveRequest)
{
    NavMesh* mesh = loadMesh();
    ASSERT_NE(nullptr, mesh);
    engine::Node* node = engine::Node::create();
    node->setPosition3D(Vec3(6.0f, 0.0f, 5.0f));
    auto* agent = engine::NavMeshAgent::create(engine::NavMeshAgentParam{});
    node->addComponent(agent);
    mesh->addNavMeshAgent(agent);
    struct Case
    {
        unsigned char targetState;
        unsigned int body;
        unsigned int ring;
    };
    // Body and ring share RGB and differ only in the alpha byte. NONE, VALID and the value 7 share
    // one colour pair, as do REQUESTING and WAITING_FOR_QUEUE.
    const Case cases[] = {
        {DT_CROWDAGENT_TARGET_NONE, 0x80DCDCDCu, 0xC0DCDCDCu},
        {DT_CROWDAGENT_TARGET_FAILED, 0x801020FFu, 0xC01020FFu},
        {DT_CROWDAGENT_TARGET_VALID, 0x80DCDCDCu, 0xC0DCDCDCu},
        {DT_CROWDAGENT_TARGET_REQUESTING, 0x80E0C0D0u, 0xC0E0C0D0u},
        {DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE, 0x80E0C0D0u, 0xC0E0C0D0u},
        {DT_CROWDAGENT_TARGET_WAITING_FOR_PATH, 0x80ED6DADu, 0xC0ED6DADu},
        {DT_CROWDAGENT_TARGET_VELOCITY, 0x806DED8Du, 0xC06DED8Du},
        {7, 0x80DCDCDCu, 0xC0DCDCDCu},
    };
    const unsigned int bodies[] = {0x80DCDCDCu, 0x801020FFu, 0x80E0C0D0u, 0x80ED6DADu, 0x806DED8Du};
    const unsigned int rings[] = {0xC0DCDCDCu, 0xC01020FFu, 0xC0E0C0D0u, 0xC0ED6DADu, 0xC06DED8Du};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.targetState));
        // The target state is written straight into the crowd's agent, with no update, so the
        // drawn colour reflects only this field.
        mesh->getCrowd()->getEditableAgent(agent->getAgentID())->targetState = c.targetState;
        NavMeshDebugDraw& layers = mesh->getDebugDraw();
        layers.clear();
        mesh->drawDebugLayers();
        for (unsigned int colour : bodies) {
            SCOPED_TRACE(testing::Message() << std::hex << colour);
            EXPECT_EQ(colour == c.body, hasPrimitiveOfColor(layers, PrimitiveType::TRIANGLE, colour));
        }
        for (unsigned int colour : rings) {
            SCOPED_TRACE(testing::Message() << std::hex << colour);
            EXPECT_EQ(colour == c.ring, hasPrimitiveOfColor(layers, PrimitiveType::LINE, colour));
        }
    }
}

} // namespace
