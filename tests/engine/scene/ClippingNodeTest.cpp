/*
 * Tests how ClippingNode drives the renderer's stencil state, using a recording fake device: each
 * test builds a tree from DrawNode squares, runs one frame through beginFrame, visit, render and
 * endFrame, and checks the draws the device recorded. The fixture registers fake shader
 * reflections for the triangle program and the uniform-colour program, then drops the program
 * cache before any test draws. expectStencil compares one recorded draw against a compact expected
 * stencil record. The cases are nested layers, inverted clipping, a clipping node with no children
 * and replacing the stencil of a running node.
 */
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/scene/ClippingNode.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/StencilStateManager.h"

#include "support/DirectorStage.h"

#include <gtest/gtest.h>

using engine::ClippingNode;
using engine::Color4F;
using engine::DrawNode;
using engine::Mat4;
using engine::Vec2;
using engine::backend::CompareFunction;
using engine::backend::StencilOperation;
using testsupport::uniformAt;

namespace {

class Clipping : public testsupport::DirectorStage
{
protected:
    // The reflections give the layout programs see when they are built: the 64-byte matrix sits at
    // location 0 and the alpha or colour uniform at 64, and the attributes use slots 0 to 2.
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
        testsupport::FakeReflection quad;
        quad.vertexUniforms["u_MVPMatrix"] = uniformAt(0, 64, 1, 0, true);
        quad.vertexUniforms["u_color"] = uniformAt(64, 16);
        quad.attributes["a_position"] = {"a_position", 0, 4, 0};
        device.reflect(engine::shaders::positionUniformColor_vert, engine::shaders::positionUniformColor_frag, quad);
        // The cache is cleared only after both reflections are registered, so the programs this
        // test uses are made anew against them rather than taken from a cache filled earlier.
        engine::backend::ProgramCache::destroyInstance();
    }

    // A draw node with one filled square; `count` triangles' worth of vertices tells the draws apart.
    static DrawNode* square(float size, int dots = 1)
    {
        DrawNode* node = DrawNode::create();
        // Each drawSolidRect adds 6 vertices, so a square made with dots = 3 draws 18; the test
        // reads these counts to tell which square a recorded draw came from.
        for (int i = 0; i < dots; ++i) {
            node->drawSolidRect({0, 0}, {size, size}, Color4F(1, 1, 1, 1));
        }
        return node;
    }

    // Returns a copy of only this frame's draws; the command buffer can be null before the first
    // frame, which is why it is checked before being cleared.
    std::vector<testsupport::RecordedDraw> drawFrame(engine::Node* node)
    {
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        engine::Renderer* renderer = director->getRenderer();
        renderer->beginFrame();
        // Visiting with the transform-dirty flag makes every node work out its transform during
        // this first visit.
        node->visit(renderer, Mat4::IDENTITY, engine::Node::FLAGS_TRANSFORM_DIRTY);
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer->draws;
    }
};

// What one draw's stencil state was.
struct Stencil
{
    bool test;
    CompareFunction compare;
    uint32_t reference, readMask, writeMask;
    StencilOperation fail;
};

// When the expected test flag is off, the remaining fields are not compared, so the compare,
// reference and masks in such a record are never checked.
void expectStencil(const Stencil& expected, const testsupport::RecordedDraw& draw)
{
    EXPECT_EQ(expected.test, draw.stencilTest);
    if (!expected.test) {
        return;
    }
    const auto& front = draw.depthStencil.frontFaceStencil;
    EXPECT_EQ(expected.compare, front.stencilCompareFunction);
    EXPECT_EQ(expected.reference, draw.stencilReference);
    EXPECT_EQ(expected.readMask, front.readMask);
    EXPECT_EQ(expected.writeMask, front.writeMask);
    EXPECT_EQ(expected.fail, front.stencilFailureOperation);
    // Only the stencil-failure operation varies between draws; depth-fail and pass must stay KEEP
    // in every case.
    EXPECT_EQ(StencilOperation::KEEP, front.depthFailureOperation);
    EXPECT_EQ(StencilOperation::KEEP, front.depthStencilPassOperation);
}

TEST_F(Clipping, NestedClippingNodesTakeOneStencilBitPerLevelAndRestoreTheStateAfter)
{
    // Tree: the outer clip uses a 1-rect square and holds the inner clip (2-rect stencil, 3-rect
    // child) and a 4-rect square at z 1; the root adds a 5-rect square after the outer clip.
    engine::Node* root = engine::Node::create();
    ClippingNode* outer = ClippingNode::create(square(100, 1));
    ClippingNode* inner = ClippingNode::create(square(50, 2));
    inner->addChild(square(40, 3));
    outer->addChild(inner);
    outer->addChild(square(30, 4), 1);
    root->addChild(outer);
    root->addChild(square(20, 5), 1);

    engine::Renderer* renderer = director->getRenderer();
    // The renderer's stencil and depth-write settings are saved before the frame so the test can
    // check that the clipping nodes put them all back.
    const bool testBefore = renderer->getStencilTest();
    const auto compareBefore = renderer->getStencilCompareFunction();
    const unsigned referenceBefore = renderer->getStencilReferenceValue();
    const unsigned readBefore = renderer->getStencilReadMask();
    const unsigned writeBefore = renderer->getStencilWriteMask();
    const auto failBefore = renderer->getStencilFailureOperation();
    const bool depthWriteBefore = renderer->getDepthWrite();

    const auto draws = drawFrame(root);
    // Seven draws: a clear and a stencil for each of the two clipping nodes, plus the three
    // content squares.
    ASSERT_EQ(7u, draws.size());
    // The clear quads are indexed 6; the squares draw 6 vertices per square they hold.
    const unsigned counts[7] = {6, 6, 6, 12, 18, 24, 30};
    // Only the layer-clearing quads are indexed; every DrawNode square draws its vertices
    // directly.
    const bool indexed[7] = {true, false, true, false, false, false, false};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(counts[i], draws[i].count) << i;
        EXPECT_EQ(indexed[i], draws[i].indexed) << i;
    }
    // Each layer owns bit 1 << layer, so layer 0 uses 1 and layer 1 uses 2; the inner children
    // read mask 3 but write only bit 2.
    const Stencil expected[7] = {
        // Outer layer 0: clear bit 1 everywhere, the stencil sets it, then test equal 1.
        {true, CompareFunction::NEVER, 1, 1, 1, StencilOperation::ZERO},
        {true, CompareFunction::NEVER, 1, 1, 1, StencilOperation::REPLACE},
        // Inner layer 1: mask 2, then its children test equal 3 (both layers).
        {true, CompareFunction::NEVER, 2, 2, 2, StencilOperation::ZERO},
        {true, CompareFunction::NEVER, 2, 2, 2, StencilOperation::REPLACE},
        {true, CompareFunction::EQUAL, 3, 3, 2, StencilOperation::KEEP},
        // Back in the outer layer after the inner one.
        {true, CompareFunction::EQUAL, 1, 1, 1, StencilOperation::KEEP},
        // After the clipping node: the stencil test is off again.
        {false, CompareFunction::ALWAYS, 0, 0, 0, StencilOperation::KEEP},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        expectStencil(expected[i], draws[i]);
    }
    // The layer counter is back at -1, the same value the empty-node test sees.
    EXPECT_EQ(-1, engine::StencilStateManager::getLayer());
    EXPECT_EQ(testBefore, renderer->getStencilTest());
    EXPECT_EQ(compareBefore, renderer->getStencilCompareFunction());
    EXPECT_EQ(referenceBefore, renderer->getStencilReferenceValue());
    EXPECT_EQ(readBefore, renderer->getStencilReadMask());
    EXPECT_EQ(writeBefore, renderer->getStencilWriteMask());
    EXPECT_EQ(failBefore, renderer->getStencilFailureOperation());
    EXPECT_EQ(depthWriteBefore, renderer->getDepthWrite());

    // The next frame starts again from layer 0.
    const auto again = drawFrame(root);
    ASSERT_EQ(7u, again.size());
    // Only the first clear and the innermost content draw are checked, which is enough to show
    // both layer bits were reused.
    expectStencil(expected[0], again[0]);
    expectStencil(expected[4], again[4]);
}

// Inverted is the reverse of the first test: the clear sets the bit with REPLACE and the stencil
// zeroes it, so the child's EQUAL 1 test passes only outside the square.
TEST_F(Clipping, InvertedClippingSetsTheBitEverywhereAndClearsItUnderTheStencil)
{
    ClippingNode* clip = ClippingNode::create(square(100, 1));
    clip->setInverted(true);
    clip->addChild(square(30, 2));
    const auto draws = drawFrame(clip);
    // Three draws: the layer clear, the stencil and the single child square.
    ASSERT_EQ(3u, draws.size());
    expectStencil({true, CompareFunction::NEVER, 1, 1, 1, StencilOperation::REPLACE}, draws[0]);
    expectStencil({true, CompareFunction::NEVER, 1, 1, 1, StencilOperation::ZERO}, draws[1]);
    expectStencil({true, CompareFunction::EQUAL, 1, 1, 1, StencilOperation::KEEP}, draws[2]);
    // Depth writes are off while the layer is cleared and the stencil drawn.
    EXPECT_FALSE(draws[0].depthWrite);
    EXPECT_FALSE(draws[1].depthWrite);
}

TEST_F(Clipping, AClippingNodeWithoutChildrenQueuesNothing)
{
    ClippingNode* clip = ClippingNode::create(square(100, 1));
    // A clipping node with a stencil but no children has no content, so the frame queues nothing
    // and no layer is entered.
    EXPECT_FALSE(clip->hasContent());
    EXPECT_TRUE(drawFrame(clip).empty());
    EXPECT_EQ(-1, engine::StencilStateManager::getLayer());
}

TEST_F(Clipping, ReplacingTheStencilOfARunningNodeExitsTheOldAndEntersTheNew)
{
    // The clip goes into a running scene so that its stencil is running too and setStencil has to
    // exit and enter nodes.
    auto* scene = runScene("clip");
    ClippingNode* clip = ClippingNode::create(square(10));
    scene->addChild(clip);
    DrawNode* first = static_cast<DrawNode*>(clip->getStencil());
    EXPECT_TRUE(first->isRunning());
    // The extra reference keeps first alive after setStencil so its running state can still be
    // read.
    first->retain();
    DrawNode* second = square(20);
    auto* own = new engine::backend::ProgramState(engine::shaders::positionColor_vert,
                                                  engine::shaders::positionColor_frag);
    second->setProgramState(own);
    // After this release the test uses own only to compare addresses.
    own->release();
    clip->setStencil(second);
    EXPECT_FALSE(first->isRunning());
    EXPECT_TRUE(second->isRunning());
    first->release();
    // Taking the clip off the scene stops its current stencil as well.
    clip->removeFromParent();
    EXPECT_FALSE(second->isRunning());

    // Below 1 the stencil is drawn with the alpha test; back at 1 it gets its own program state again.
    clip->addChild(square(5));
    clip->setAlphaThreshold(0.5f);
    EXPECT_FLOAT_EQ(0.5f, clip->getAlphaThreshold());
    // Drawing with a threshold below 1 swaps the stencil's program state for one built from the
    // alpha-test fragment shader.
    drawFrame(clip);
    ASSERT_NE(nullptr, second->getProgramState());
    EXPECT_NE(own, second->getProgramState());
    EXPECT_EQ(std::string(engine::shaders::alphaTest_frag),
              second->getProgramState()->getProgram()->getFragmentSource());
    clip->setAlphaThreshold(1.0f);
    // Setting the threshold back to 1 restores the stencil's own program state straight away, with
    // no frame drawn.
    EXPECT_EQ(own, second->getProgramState());
}

} // namespace
