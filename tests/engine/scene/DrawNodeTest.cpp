/*
 * Tests DrawNode's three vertex lists (triangles, points, lines): how many vertices each primitive
 * adds, where vertices and texture coordinates land, how the lists grow and refill their GPU
 * buffers, which draw commands a frame queues and with which blend factors, and how opacity and
 * isolation reach the vertex uniforms. The fixture registers one reflection layout for both the
 * triangle and the point shader pairs, then drops the program cache. drawFrame visits a single
 * node with the identity transform and returns the recorded draws, and vertexUniform reads one
 * float uniform back out of a program state.
 */
#include "engine/actions/PointArray.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/DrawNode.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using engine::BlendFunc;
using engine::Color4F;
using engine::DrawNode;
using engine::Mat4;
using engine::PointArray;
using engine::Vec2;
using engine::backend::BlendFactor;
using engine::backend::PrimitiveType;
using testsupport::uniformAt;

namespace {

const Color4F kRed(1, 0, 0, 1);

// Compares both components with float tolerance; the do-while(0) wrapper lets the macro stand as
// one statement after an if.
#define EXPECT_VEC2(expected, actual)                                                                                 \
    do {                                                                                                               \
        const Vec2 e_ = (expected);                                                                                    \
        const Vec2 a_ = (actual);                                                                                      \
        EXPECT_FLOAT_EQ(e_.x, a_.x);                                                                                   \
        EXPECT_FLOAT_EQ(e_.y, a_.y);                                                                                   \
    } while (0)

class DrawNodes : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        testsupport::FakeReflection shapes;
        shapes.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        shapes.vertexUniforms["u_alpha"] = uniformAt(64, 4);
        shapes.attributes["a_position"] = {"a_position", 0, 4, 0};
        shapes.attributes["a_texCoord"] = {"a_texCoord", 1, 2, 0};
        shapes.attributes["a_color"] = {"a_color", 2, 4, 0};
        device.reflect(engine::shaders::drawNodeTriangles_vert, engine::shaders::drawNodeTriangles_frag, shapes);
        // The point program reuses the triangle layout, so both programs find their matrix at
        // location 0 and alpha at 64.
        device.reflect(engine::shaders::drawNodePoints_vert, engine::shaders::positionColor_frag, shapes);
        engine::backend::ProgramCache::destroyInstance();
    }

    // One frame with only this node visited; the draws it made.
    std::vector<testsupport::RecordedDraw> drawFrame(DrawNode* node)
    {
        engine::Renderer* renderer = director->getRenderer();
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        renderer->beginFrame();
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer->draws;
    }

    // Scans the vertex uniform buffers for the given location holding at least 4 bytes and copies
    // out its first float; -1 is returned when none matches, a value no alpha in 0..1 can take.
    static float vertexUniform(const engine::backend::ProgramState* state, int location)
    {
        for (const auto& slot : state->getVertexUniformBuffers()) {
            if (slot.uniformInfo.location == location && slot.data.size() >= sizeof(float)) {
                float value;
                std::memcpy(&value, slot.data.data(), sizeof value);
                return value;
            }
        }
        return -1.0f;
    }
};

TEST_F(DrawNodes, PrimitivesAddTheirVertexCountsToTheirLists)
{
    const Vec2 square[4] = {{0, 0}, {4, 0}, {4, 2}, {0, 2}};
    const Vec2 pentagon[5] = {{0, 0}, {10, 0}, {12, 8}, {5, 12}, {-2, 8}};
    PointArray* controls = PointArray::create(4);
    for (const Vec2& point : {Vec2(0, 0), Vec2(10, 10), Vec2(20, 0), Vec2(30, 10)}) {
        controls->addControlPoint(point);
    }
    PointArray* noControls = PointArray::create(0);
    struct Case
    {
        const char* name;
        std::function<void(DrawNode*)> draw;
        int triangles, points, lines;
    };
    // Worked counts: a closed square has 4 edges, 8 line vertices, and an open one 3 edges, 6;
    // bezier segment counts double into line vertices (10 gives 20); a pentagon fills 3 triangles
    // (9 vertices), or 3·5 − 2 = 13 triangles (39) with a border; a 12-segment solid circle fills
    // 10 triangles, 30 vertices.
    const Case cases[] = {
        {"point", [](DrawNode* n) { n->drawPoint({1, 1}, 4, kRed); }, 0, 1, 0},
        {"points", [&](DrawNode* n) { n->drawPoints(square, 4, kRed); }, 0, 4, 0},
        {"line", [](DrawNode* n) { n->drawLine({0, 0}, {1, 1}, kRed); }, 0, 0, 2},
        {"rect", [](DrawNode* n) { n->drawRect({0, 0}, {4, 2}, kRed); }, 0, 0, 8},
        {"open poly", [&](DrawNode* n) { n->drawPoly(square, 4, false, kRed); }, 0, 0, 6},
        {"closed poly", [&](DrawNode* n) { n->drawPoly(square, 4, true, kRed); }, 0, 0, 8},
        {"circle of 4", [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 4, false, kRed); }, 0, 0, 10},
        {"circle of 4 to centre", [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 4, true, kRed); }, 0, 0, 12},
        {"quad bezier", [](DrawNode* n) { n->drawQuadBezier({0, 0}, {5, 5}, {10, 0}, 10, kRed); }, 0, 0, 20},
        {"cubic bezier", [](DrawNode* n) { n->drawCubicBezier({0, 0}, {3, 5}, {6, 5}, {9, 0}, 8, kRed); }, 0, 0, 16},
        {"catmull-rom", [&](DrawNode* n) { n->drawCatmullRom(controls, 12, kRed); }, 0, 0, 24},
        {"dot", [](DrawNode* n) { n->drawDot({0, 0}, 10, kRed); }, 6, 0, 0},
        {"segment", [](DrawNode* n) { n->drawSegment({0, 0}, {10, 0}, 2, kRed); }, 18, 0, 0},
        {"triangle", [](DrawNode* n) { n->drawTriangle({0, 0}, {1, 0}, {0, 1}, kRed); }, 3, 0, 0},
        // n - 2 fill triangles, or 3n - 2 with a border.
        {"polygon", [&](DrawNode* n) { n->drawPolygon(pentagon, 5, kRed, 0, kRed); }, 9, 0, 0},
        {"polygon, clear border", [&](DrawNode* n) { n->drawPolygon(pentagon, 5, kRed, 2, Color4F(1, 1, 1, 0)); },
         9, 0, 0},
        {"polygon with border", [&](DrawNode* n) { n->drawPolygon(pentagon, 5, kRed, 2, kRed); }, 39, 0, 0},
        {"solid rect", [](DrawNode* n) { n->drawSolidRect({0, 0}, {4, 2}, kRed); }, 6, 0, 0},
        {"solid circle of 12", [](DrawNode* n) { n->drawSolidCircle({0, 0}, 5, 0, 12, kRed); }, 30, 0, 0},
        // Inputs too small for the shape add nothing.
        {"polygon of 2", [&](DrawNode* n) { n->drawPolygon(square, 2, kRed, 0, kRed); }, 0, 0, 0},
        {"circle of 0", [](DrawNode* n) { n->drawCircle({0, 0}, 5, 0, 0, false, kRed); }, 0, 0, 0},
        {"poly of 1, open", [&](DrawNode* n) { n->drawPoly(square, 1, false, kRed); }, 0, 0, 0},
        {"spline without points", [&](DrawNode* n) { n->drawCardinalSpline(noControls, 0.5f, 8, kRed); }, 0, 0, 0},
        {"spline of no list", [](DrawNode* n) { n->drawCardinalSpline(nullptr, 0.5f, 8, kRed); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawNode* node = DrawNode::create();
        c.draw(node);
        EXPECT_EQ(c.triangles, node->getTriangleCount());
        EXPECT_EQ(c.points, node->getPointCount());
        EXPECT_EQ(c.lines, node->getLineCount());
        // The line command's draw count must equal the line vertex count.
        EXPECT_EQ(static_cast<uint32_t>(c.lines), node->getLineCommand().getVertexDrawCount());
    }
}

TEST_F(DrawNodes, ShapesLandWhereTheyShouldWithTheirTextureCoordinates)
{
    DrawNode* node = DrawNode::create();
    // A segment from (0, 0) to (10, 0) with radius 2 is built from 6 triangles, 18 vertices.
    node->drawSegment({0, 0}, {10, 0}, 2, kRed);
    const auto& v = node->getTriangleVertices();
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 18; ++i) {
        minX = std::min(minX, v[i].position.x);
        maxX = std::max(maxX, v[i].position.x);
        minY = std::min(minY, v[i].position.y);
        maxY = std::max(maxY, v[i].position.y);
        // Across the body the coordinate runs from -n to n; the caps reach length sqrt 2 in the corners.
        EXPECT_LE(std::hypot(v[i].texCoord.x, v[i].texCoord.y), 1.4143f);
    }
    // 4 wide, round caps reaching r beyond both ends.
    EXPECT_FLOAT_EQ(-2.0f, minX);
    EXPECT_FLOAT_EQ(12.0f, maxX);
    EXPECT_FLOAT_EQ(-2.0f, minY);
    EXPECT_FLOAT_EQ(2.0f, maxY);

    node->clear();
    node->drawDot({5, 5}, 10, kRed);
    // A dot of radius 10 at (5, 5) is a square from (-5, -5) to (15, 15) with texture coordinates
    // running from -1 to 1.
    const Vec2 corners[6] = {{-5, -5}, {-5, 15}, {15, 15}, {-5, -5}, {15, 15}, {15, -5}};
    const Vec2 coords[6] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_VEC2(corners[i], v[i].position);
        EXPECT_VEC2(coords[i], v[i].texCoord);
    }
    EXPECT_EQ(engine::Color4B(255, 0, 0, 255), v[0].color);

    node->clear();
    node->drawSolidRect({0, 0}, {4, 2}, Color4F(0, 1, 0, 0.5f));
    const Vec2 fan[6] = {{0, 0}, {4, 0}, {4, 2}, {0, 0}, {4, 2}, {0, 2}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_VEC2(fan[i], v[i].position);
        // Solid rectangles carry zero texture coordinates.
        EXPECT_VEC2(Vec2(0, 0), v[i].texCoord);
    }
    // Float channels become bytes by truncation.
    EXPECT_EQ(engine::Color4B(0, 255, 0, 127), v[0].color);

    node->drawPoint({3, 4}, 7, kRed);
    // A point's texture coordinate x holds its size, here 7.
    EXPECT_VEC2(Vec2(7, 0), node->getPointVertices()[0].texCoord);
}

TEST_F(DrawNodes, ListsGrowAtLeastDoublingAndKeepTheirCapacityAfterAClear)
{
    DrawNode* node = DrawNode::create();
    // Starting capacities, counted in vertices: 512 triangle, 64 point and 256 line.
    EXPECT_EQ(512, node->getTriangleCapacity());
    EXPECT_EQ(64, node->getPointCapacity());
    EXPECT_EQ(256, node->getLineCapacity());

    const size_t buffersAtStart = device.buffers.size();
    // 86 dots of 6 vertices each make 516, which exceeds the 512 capacity.
    for (int i = 0; i < 86; ++i) {
        node->drawDot({float(i), 0}, 1, kRed);
    }
    // 516 vertices: doubled once, one new GPU buffer holding the whole array.
    EXPECT_EQ(1024, node->getTriangleCapacity());
    ASSERT_EQ(buffersAtStart + 1, device.buffers.size());
    auto* buffer = static_cast<testsupport::RecordingBuffer*>(node->getTriangleCommand().getVertexBuffer());
    // The buffer holds the whole 1024-vertex array at 20 bytes per vertex.
    EXPECT_EQ(1024u * 20, buffer->contents.size());
    DrawNode::Vertex last;
    // Vertex 515 is the last corner of dot 85, centre (85, 0) plus (r, -r) with r = 1, which gives
    // (86, -1).
    std::memcpy(&last, buffer->contents.data() + 515 * 20, sizeof last);
    EXPECT_VEC2(Vec2(86, -1), last.position);

    // More than the capacity at once grows by exactly that many.
    std::vector<Vec2> many(1200);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i] = Vec2(float(i), float(i % 2));
    }
    // 1200 points exceed the 64 capacity in a single call, so the list grows to 1264 rather than
    // doubling to 128.
    node->drawPoints(many.data(), static_cast<unsigned>(many.size()), kRed);
    EXPECT_EQ(64 + 1200, node->getPointCapacity());

    // A refill after a clear reuses the arrays and buffers, and writes only the new vertices.
    node->clear();
    EXPECT_EQ(0.0f, node->getLineWidth());
    const size_t buffersBefore = device.buffers.size();
    const size_t writesBefore = buffer->updates.size();
    for (int i = 0; i < 86; ++i) {
        node->drawDot({float(i), 0}, 1, kRed);
    }
    EXPECT_EQ(buffersBefore, device.buffers.size());
    EXPECT_EQ(1024, node->getTriangleCapacity());
    ASSERT_EQ(writesBefore + 86, buffer->updates.size());
    // The last write covers only the last dot: offset 85 × 6 × 20 = 10200 bytes, length 120 bytes.
    EXPECT_EQ(std::make_pair(85u * 6 * 20, 6u * 20), buffer->updates.back());
}

TEST_F(DrawNodes, DrawQueuesOneCommandPerFilledListAndBlendsByTheRule)
{
    // The argument to create sets the line width that the line command reports.
    DrawNode* node = DrawNode::create(3.0f);
    EXPECT_TRUE(drawFrame(node).empty());

    node->drawDot({0, 0}, 1, kRed);
    node->drawPoint({0, 0}, 2, kRed);
    node->drawLine({0, 0}, {5, 5}, kRed);
    const auto draws = drawFrame(node);
    // Commands are queued in the order triangles, points, lines, one per non-empty list.
    ASSERT_EQ(3u, draws.size());
    EXPECT_EQ(PrimitiveType::TRIANGLE, draws[0].primitive);
    EXPECT_EQ(6u, draws[0].count);
    EXPECT_EQ(PrimitiveType::POINT, draws[1].primitive);
    EXPECT_EQ(1u, draws[1].count);
    EXPECT_EQ(PrimitiveType::LINE, draws[2].primitive);
    EXPECT_EQ(2u, draws[2].count);
    EXPECT_FALSE(draws[0].indexed);
    EXPECT_EQ(3.0f, node->getLineCommand().getLineWidth());

    struct Case
    {
        const char* name;
        BlendFunc set;
        BlendFactor src, dst;
    };
    // Only the non-premultiplied rule picks SRC_ALPHA; premultiplied, additive and disabled all
    // give ONE with ONE_MINUS_SRC_ALPHA, and blending stays enabled in every case.
    const Case cases[] = {
        {"source alpha", BlendFunc::ALPHA_NON_PREMULTIPLIED, BlendFactor::SRC_ALPHA, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"premultiplied", BlendFunc::ALPHA_PREMULTIPLIED, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"additive", BlendFunc::ADDITIVE, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA},
        {"disabled", BlendFunc::DISABLE, BlendFactor::ONE, BlendFactor::ONE_MINUS_SRC_ALPHA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node->setBlendFunc(c.set);
        drawFrame(node);
        // All three commands carry the same blend factors.
        for (const auto* command : {&node->getTriangleCommand(), &node->getPointCommand(), &node->getLineCommand()}) {
            const auto& blend = command->getPipelineDescriptor().blendDescriptor;
            EXPECT_TRUE(blend.blendEnabled);
            EXPECT_EQ(c.src, blend.sourceRGBBlendFactor);
            EXPECT_EQ(c.dst, blend.destinationRGBBlendFactor);
            EXPECT_EQ(c.src, blend.sourceAlphaBlendFactor);
            EXPECT_EQ(c.dst, blend.destinationAlphaBlendFactor);
        }
    }

    node->clear();
    EXPECT_TRUE(drawFrame(node).empty());
}

TEST_F(DrawNodes, OpacityScalesAlphaAndIsolatedNodesIgnoreTheirParents)
{
    DrawNode* node = DrawNode::create();
    node->drawDot({0, 0}, 1, kRed);
    // Opacity 128 becomes the alpha uniform 128 / 255, about 0.502.
    node->setOpacity(128);
    node->setColor(engine::Color3B(0, 255, 0));
    Mat4 projection;
    Mat4::createOrthographicOffCenter(0, 960, 0, 640, -1, 1, &projection);
    director->pushMatrix(engine::Director::MatrixStackType::PROJECTION);
    // An orthographic projection is loaded so the expected matrix is the projection times either
    // the parent or the identity.
    director->loadMatrix(engine::Director::MatrixStackType::PROJECTION, projection);

    Mat4 parent;
    Mat4::createTranslation(100, 50, 0, &parent);
    for (const bool isolated : {false, true}) {
        SCOPED_TRACE(isolated ? "isolated" : "in its parent");
        node->setIsolated(isolated);
        engine::Renderer* renderer = director->getRenderer();
        renderer->beginFrame();
        node->visit(renderer, parent, engine::Node::FLAGS_TRANSFORM_DIRTY);
        // The uniforms are read after visit and before render, while this frame's values are in
        // the program state.
        const auto* state = node->getTriangleCommand().getPipelineDescriptor().programState;
        EXPECT_FLOAT_EQ(128 / 255.0f, vertexUniform(state, 64));
        Mat4 mvp;
        // The first vertex uniform buffer is taken to be the 64-byte matrix at location 0.
        std::memcpy(mvp.m, state->getVertexUniformBuffers()[0].data.data(), 64);
        const Mat4 expected = projection * (isolated ? Mat4::IDENTITY : parent);
        for (int i = 0; i < 16; ++i) {
            EXPECT_FLOAT_EQ(expected.m[i], mvp.m[i]) << i;
        }
        renderer->render();
        renderer->endFrame();
    }
    // Popping restores the projection stack for the tests that follow.
    director->popMatrix(engine::Director::MatrixStackType::PROJECTION);
    // The colour does not tint the vertices.
    EXPECT_EQ(engine::Color4B(255, 0, 0, 255), node->getTriangleVertices()[0].color);
}

} // namespace
