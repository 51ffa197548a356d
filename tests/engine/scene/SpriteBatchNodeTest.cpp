/*
 * Exercises SpriteBatchNode: how its texture atlas grows, how sprites and their children take
 * atlas slots and are re-sorted into drawing order at draw time, what removal does, the index
 * helpers, sprites outliving their batch, and large atlases split across draw commands. The
 * fixture loads a 64 × 64 sheet into the texture cache; sprite() makes 4 × 4 sprites anchored at
 * their lower-left, so a quad's x equals its position; drawFrame runs one renderer frame over a
 * node and returns the draws the recording command buffer saw; atlasXs reads back each quad's
 * bottom-left x in atlas order.
 */
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Mat4;
using engine::Rect;
using engine::Sprite;
using engine::SpriteBatchNode;
using engine::Texture2D;
using engine::V3F_C4B_T2F_Quad;
using engine::Vec2;

namespace {

class SpriteBatches : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        // writePng writes the file and addImage loads it; the assert ends the test in SetUp if
        // loading fails.
        sheet = cache()->addImage(writePng("batch.png", 64, 64));
        ASSERT_NE(sheet, nullptr);
    }

    // A 4 × 4 sprite at x whose lower-left corner sits at (x, 0) in its parent.
    Sprite* sprite(float x)
    {
        Sprite* made = Sprite::createWithTexture(sheet, Rect(0, 0, 4, 4));
        // Anchored at the lower-left, the quad's bottom-left x equals the sprite's x, which
        // atlasXs reads back.
        made->setAnchorPoint(Vec2(0, 0));
        made->setPosition(x, 0);
        return made;
    }

    std::vector<testsupport::RecordedDraw> drawFrame(engine::Node* node)
    {
        engine::Renderer* renderer = director->getRenderer();
        // Before any frame there may be no command buffer, so clearing is guarded and an empty
        // list is returned.
        if (device.commandBuffer != nullptr) {
            device.commandBuffer->draws.clear();
        }
        renderer->beginFrame();
        // The identity matrix leaves the node's own transform as the only one applied.
        node->visit(renderer, Mat4::IDENTITY, 0);
        renderer->render();
        renderer->endFrame();
        return device.commandBuffer != nullptr ? device.commandBuffer->draws
                                               : std::vector<testsupport::RecordedDraw>{};
    }

    const V3F_C4B_T2F_Quad& atlasQuad(SpriteBatchNode* batch, int index)
    {
        // No bounds check: index must be below getTotalQuads.
        return batch->getTextureAtlas()->getQuads()[index];
    }

    // The x of each atlas quad's bottom-left corner, in atlas order.
    std::vector<float> atlasXs(SpriteBatchNode* batch)
    {
        std::vector<float> xs;
        for (size_t i = 0; i < batch->getTextureAtlas()->getTotalQuads(); ++i) {
            xs.push_back(atlasQuad(batch, static_cast<int>(i)).bl.vertices.x);
        }
        return xs;
    }

    Texture2D* sheet = nullptr;
};

TEST_F(SpriteBatches, AtlasGrowsByAThirdPlusOne)
{
    struct Case
    {
        const char* name;
        int capacity;
        std::vector<size_t> capacities; // after 1, 2, … sprites
    };
    // The growth fits (capacity + 1) × 4 / 3 rounded down: from 1, the second sprite gives 2, the
    // third (2 + 1) × 4 / 3 = 4, the fifth (4 + 1) × 4 / 3 = 6; capacity 0 starts at 29.
    const Case cases[] = {
        {"default", 0, std::vector<size_t>(29, 29)},
        {"one", 1, {1, 2, 4, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, c.capacity);
        for (size_t i = 0; i < c.capacities.size(); ++i) {
            batch->addChild(sprite(0));
            EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), c.capacities[i]) << i;
        }
    }
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, 0);
    for (int i = 0; i < 41; ++i) {
        batch->addChild(sprite(0));
        // i is 29 at the 30th sprite, the first past 29: (29 + 1) × 4 / 3 = 40; the 41st gives (40
        // + 1) × 4 / 3 = 54.
        if (i == 29) {
            EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 40u);
        }
    }
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 54u);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 41u);
    // Without a texture no batch is made.
    EXPECT_EQ(SpriteBatchNode::createWithTexture(nullptr), nullptr);
}

TEST_F(SpriteBatches, ChildrenJoinAfterTheirParentAndSortIntoDrawingOrder)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    Sprite* parent = sprite(10);
    Sprite* front = sprite(1);
    Sprite* behind = sprite(2);
    parent->addChild(front, 1);
    parent->addChild(behind, -1);
    batch->addChild(parent);

    // Before any draw, indices follow insertion: the parent, then its children in the order added,
    // whatever their z.
    ASSERT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3u);
    EXPECT_EQ(parent->getAtlasIndex(), 0);
    EXPECT_EQ(front->getAtlasIndex(), 1);
    EXPECT_EQ(behind->getAtlasIndex(), 2);
    for (Sprite* member : {parent, front, behind}) {
        EXPECT_EQ(member->getRenderMode(), Sprite::RenderMode::BATCHED_QUAD);
        EXPECT_EQ(member->getBatchNode(), batch);
    }

    const auto draws = drawFrame(batch);
    // One draw for all three quads: 3 × 6 = 18 indices.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, 18u);
    // The draw sorted by z: behind (z -1) before its parent, front (z 1) after.
    EXPECT_EQ(behind->getAtlasIndex(), 0);
    EXPECT_EQ(parent->getAtlasIndex(), 1);
    EXPECT_EQ(front->getAtlasIndex(), 2);
    EXPECT_EQ(batch->getDescendants(), (std::vector<Sprite*>{behind, parent, front}));
    // The children's quads are in the batch's space: parent at 10 plus their own x.
    EXPECT_EQ(atlasXs(batch), (std::vector<float>{12, 10, 11}));

    // Moving the parent moves the children's quads at the next draw.
    parent->setPosition(20, 0);
    drawFrame(batch);
    EXPECT_EQ(atlasXs(batch), (std::vector<float>{22, 20, 21}));

    // A hidden parent collapses its whole subtree.
    parent->setVisible(false);
    drawFrame(batch);
    for (int i = 0; i < 3; ++i) {
        // A zero top-right corner marks a collapsed quad.
        const V3F_C4B_T2F_Quad& quad = atlasQuad(batch, i);
        EXPECT_EQ(quad.tr.vertices.x, 0.0f) << i;
        EXPECT_EQ(quad.tr.vertices.y, 0.0f) << i;
    }

    // A child added to a batched sprite is in the atlas at once and sorted at the next visit.
    parent->setVisible(true);
    Sprite* late = sprite(3);
    parent->addChild(late, -2);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 4u);
    // The new child is appended at the end of the atlas; the next draw moves it to 0 because z -2
    // is lowest.
    EXPECT_EQ(late->getAtlasIndex(), 3);
    drawFrame(batch);
    EXPECT_EQ(late->getAtlasIndex(), 0);
    // late sits at 20 + 3 = 23, ahead of behind, parent and front.
    EXPECT_EQ(atlasXs(batch), (std::vector<float>{23, 22, 20, 21}));
}

TEST_F(SpriteBatches, RemovalShiftsLaterIndicesAndReturnsTheSpriteToQuadMode)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    Sprite* a = sprite(1);
    Sprite* b = sprite(2);
    Sprite* c = sprite(3);
    Sprite* d = sprite(4);
    for (Sprite* member : {a, b, c, d}) {
        batch->addChild(member);
    }
    drawFrame(batch);
    // Retained so b survives removeChild with cleanup and its state can be read.
    b->retain();
    batch->removeChild(b, true);
    EXPECT_EQ(b->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(b->getAtlasIndex(), Sprite::INDEX_NOT_INITIALIZED);
    EXPECT_EQ(b->getBatchNode(), nullptr);
    // Back to its own untransformed rectangle.
    EXPECT_EQ(b->getQuad().bl.vertices.x, 0.0f);
    EXPECT_EQ(b->getQuad().tr.vertices.x, 4.0f);
    b->release();
    // Each index after the removed slot moves down by one.
    EXPECT_EQ(a->getAtlasIndex(), 0);
    EXPECT_EQ(c->getAtlasIndex(), 1);
    EXPECT_EQ(d->getAtlasIndex(), 2);
    EXPECT_EQ(atlasXs(batch), (std::vector<float>{1, 3, 4}));

    // The same z order again changes nothing and asks for no sort.
    batch->reorderChild(c, c->getLocalZOrder());
    EXPECT_EQ(c->getAtlasIndex(), 1);

    // After clearing, the atlas holds no quads, the sprites forget the batch, and a draw issues no
    // command.
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0u);
    EXPECT_TRUE(batch->getDescendants().empty());
    EXPECT_EQ(a->getBatchNode(), nullptr);
    EXPECT_TRUE(drawFrame(batch).empty());
}

TEST_F(SpriteBatches, IndexHelpersAgreeWithTheDrawingOrder)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    Sprite* a = sprite(1);
    Sprite* behindA = sprite(2);
    Sprite* frontA = sprite(3);
    Sprite* b = sprite(4);
    a->addChild(behindA, -1);
    a->addChild(frontA, 1);
    batch->addChild(a);
    batch->addChild(b);
    drawFrame(batch);
    ASSERT_EQ(batch->getDescendants(), (std::vector<Sprite*>{behindA, a, frontA, b}));

    // a's subtree spans behindA at 0 to frontA at 2.
    EXPECT_EQ(batch->highestAtlasIndexInChild(a), 2);
    EXPECT_EQ(batch->lowestAtlasIndexInChild(a), 0);
    struct Case
    {
        const char* name;
        Sprite* sprite;
        int z;
        int index;
    };
    // atlasIndexForChild gives the slot a child with that z takes; b, after its sibling a's three
    // quads, gets 3.
    const Case cases[] = {
        {"first child of the batch", a, 0, 0},
        {"after the previous sibling's subtree", b, 0, 3},
        {"first child, behind its parent", behindA, -1, 1},
        {"in front after a sibling behind", frontA, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(batch->atlasIndexForChild(c.sprite, c.z), c.index);
    }

    for (Sprite* member : batch->getDescendants()) {
        // Scrambling every index shows rebuildIndexInOrder assigns them all afresh.
        member->setAtlasIndex(99);
    }
    // Numbering starts at the given 0 and returns the next free index, 4 after four sprites, in
    // the same order as the drawing.
    EXPECT_EQ(batch->rebuildIndexInOrder(batch, 0), 4);
    EXPECT_EQ(behindA->getAtlasIndex(), 0);
    EXPECT_EQ(a->getAtlasIndex(), 1);
    EXPECT_EQ(frontA->getAtlasIndex(), 2);
    EXPECT_EQ(b->getAtlasIndex(), 3);
}

TEST_F(SpriteBatches, SpritesOutlivingTheirBatchLeaveIt)
{
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet);
    // Retained so that, once the pool clear drops the autorelease references, the release below is
    // the one that frees the batch.
    batch->retain();
    Sprite* kept = sprite(1);
    Sprite* child = sprite(2);
    kept->addChild(child);
    batch->addChild(kept);
    // kept must outlive the batch to show it leaves it.
    kept->retain();
    pool.clear();
    batch->release();
    // kept and its child no longer point at the freed batch and draw as plain quads.
    EXPECT_EQ(kept->getBatchNode(), nullptr);
    EXPECT_EQ(child->getBatchNode(), nullptr);
    EXPECT_EQ(kept->getRenderMode(), Sprite::RenderMode::QUAD);
    kept->setOpacity(100); // would write into the freed atlas
    kept->release();
}

TEST_F(SpriteBatches, AtlasesBeyondOneIndexArrayAreDrawnInSeveralCommands)
{
    // Two full index arrays plus 100 quads cannot fit one command.
    const size_t quads = engine::QuadCommand::kMaxQuads * 2 + 100;
    SpriteBatchNode* batch = SpriteBatchNode::createWithTexture(sheet, static_cast<int>(quads));
    engine::TextureAtlas* atlas = batch->getTextureAtlas();
    // Filling with empty quads and raising the total makes the atlas report that many quads
    // without any sprites.
    atlas->fillWithEmptyQuadsFromIndex(0, quads);
    atlas->increaseTotalQuadsWith(quads);
    unsigned indices = 0;
    for (const auto& draw : drawFrame(batch)) {
        indices += draw.count;
    }
    // However the quads are split across commands, each contributes its 6 indices exactly once.
    EXPECT_EQ(indices, quads * 6);
}

} // namespace
