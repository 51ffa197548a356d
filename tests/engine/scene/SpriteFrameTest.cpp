/*
 * Checks that SpriteFrame keeps its pixel and point geometry consistent at a content scale of 2.
 * It also checks which fields clone carries over, and when a frame made from a file path loads and
 * keeps its texture. Then it checks how PolygonInfo copies borrowed arrays and shares the fixed
 * quad index table. The SpriteFrames fixture sets the scale factor and loads one 64 × 32 PNG
 * through the texture cache. The float helpers below compare each component on its own.
 */
#include "engine/renderer/Texture2D.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/SpriteFrame.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>

using engine::PolygonInfo;
using engine::Rect;
using engine::Size;
using engine::SpriteFrame;
using engine::Vec2;

namespace {

// Each component gets its own EXPECT_FLOAT_EQ, so a failure names the field that differs.
void expectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_FLOAT_EQ(expected.origin.x, actual.origin.x);
    EXPECT_FLOAT_EQ(expected.origin.y, actual.origin.y);
    EXPECT_FLOAT_EQ(expected.size.width, actual.size.width);
    EXPECT_FLOAT_EQ(expected.size.height, actual.size.height);
}

void expectVec(const Vec2& expected, const Vec2& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
}

void expectSize(const Size& expected, const Size& actual)
{
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

class SpriteFrames : public testsupport::TextureCacheStage
{
protected:
    // The base setup runs first. The scale factor of 2 set here applies to every SpriteFrames
    // test, so each point equals two pixels.
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        director->setContentScaleFactor(2.0f);
        texturePath = writePng("sheet.png", 64, 32);
        texture = cache()->addImage(texturePath);
        // An ASSERT in SetUp stops the test before any body can use a null texture.
        ASSERT_NE(texture, nullptr);
    }

    std::string texturePath;
    engine::Texture2D* texture = nullptr;
};

TEST_F(SpriteFrames, KeepPixelAndPointValuesInStepAtContentScaleTwo)
{
    // This long form takes every value in pixels: the rect, the rotation flag, the offset and the
    // untrimmed size. Each point getter below halves them, so the rect (10, 20, 30, 40) becomes
    // (5, 10, 15, 20).
    SpriteFrame* pixels = SpriteFrame::createWithTexture(texture, Rect(10, 20, 30, 40), true, Vec2(4, -6), Size(50, 60));
    ASSERT_NE(pixels, nullptr);
    expectRect(Rect(10, 20, 30, 40), pixels->getRectInPixels());
    expectRect(Rect(5, 10, 15, 20), pixels->getRect());
    expectVec(Vec2(4, -6), pixels->getOffsetInPixels());
    expectVec(Vec2(2, -3), pixels->getOffset());
    expectSize(Size(50, 60), pixels->getOriginalSizeInPixels());
    expectSize(Size(25, 30), pixels->getOriginalSize());
    EXPECT_TRUE(pixels->isRotated());
    EXPECT_EQ(pixels->getTexture(), texture);

    // The short forms take points and use the whole pixel rectangle as the untrimmed size.
    SpriteFrame* points = SpriteFrame::createWithTexture(texture, Rect(1, 2, 3, 4));
    // The point rect (1, 2, 3, 4) doubles to the pixel rect (2, 4, 6, 8). The original size
    // follows the rect's size, 6 × 8 pixels.
    expectRect(Rect(2, 4, 6, 8), points->getRectInPixels());
    expectRect(Rect(1, 2, 3, 4), points->getRect());
    expectSize(Size(6, 8), points->getOriginalSizeInPixels());
    expectSize(Size(3, 4), points->getOriginalSize());
    expectVec(Vec2(0, 0), points->getOffset());
    EXPECT_FALSE(points->isRotated());

    // Each case applies one setter to a fresh clone of the pixel frame. It then lists the point
    // and pixel rect and offset that must result, so each setter is checked for updating both
    // views.
    struct Case
    {
        const char* name;
        void (*apply)(SpriteFrame*);
        Rect rect, rectInPixels;
        Vec2 offset, offsetInPixels;
    };
    // The offset setters leave the rect at its cloned values, and the rect setters leave the
    // offset at (2, -3) and (4, -6). setOffsetInPixels(7, 8) halves to (3.5, 4) points.
    const Case cases[] = {
        {"setRect", [](SpriteFrame* f) { f->setRect(Rect(1, 2, 3, 4)); }, Rect(1, 2, 3, 4), Rect(2, 4, 6, 8),
         Vec2(2, -3), Vec2(4, -6)},
        {"setRectInPixels", [](SpriteFrame* f) { f->setRectInPixels(Rect(2, 4, 6, 8)); }, Rect(1, 2, 3, 4),
         Rect(2, 4, 6, 8), Vec2(2, -3), Vec2(4, -6)},
        {"setOffset", [](SpriteFrame* f) { f->setOffset(Vec2(7, 8)); }, Rect(5, 10, 15, 20), Rect(10, 20, 30, 40),
         Vec2(7, 8), Vec2(14, 16)},
        {"setOffsetInPixels", [](SpriteFrame* f) { f->setOffsetInPixels(Vec2(7, 8)); }, Rect(5, 10, 15, 20),
         Rect(10, 20, 30, 40), Vec2(3.5f, 4), Vec2(7, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cloning for each case means every setter starts from the original values rather than
        // from the previous case's changes.
        SpriteFrame* frame = pixels->clone();
        c.apply(frame);
        expectRect(c.rect, frame->getRect());
        expectRect(c.rectInPixels, frame->getRectInPixels());
        expectVec(c.offset, frame->getOffset());
        expectVec(c.offsetInPixels, frame->getOffsetInPixels());
    }

    EXPECT_FALSE(pixels->hasCenterRect());
    // The pixel centre rect (8, 8, 16, 4) halves to (4, 4, 8, 2) in points.
    pixels->setCenterRectInPixels(Rect(8, 8, 16, 4));
    ASSERT_TRUE(pixels->hasCenterRect());
    expectRect(Rect(4, 4, 8, 2), pixels->getCenterRect());
}

TEST_F(SpriteFrames, CloneKeepsGeometryTextureAndMeshButNotAnchorCentreOrFile)
{
    // A failed load would return null from this long form, as the missing-file test shows, so the
    // non-null check also proves the PNG was found.
    SpriteFrame* frame = SpriteFrame::create(texturePath, Rect(2, 2, 8, 6), true, Vec2(1, 1), Size(10, 8));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    frame->setAnchorPoint(Vec2(0.5f, 0.5f));
    EXPECT_TRUE(frame->hasAnchorPoint());
    frame->setCenterRectInPixels(Rect(4, 4, 2, 2));
    frame->setTexture(texture);

    engine::V3F_C4B_T2F verts[3];
    verts[1].vertices = engine::Vec3(4, 0, 0);
    verts[2].vertices = engine::Vec3(0, 4, 0);
    unsigned short indices[3] = {0, 1, 2};
    PolygonInfo mesh;
    // One triangle with both legs 4 units long, so its area is 4 × 4 / 2 = 8, as checked on the
    // clone.
    mesh.setTriangles({verts, indices, 3, 3});
    frame->setPolygonInfo(mesh);
    EXPECT_TRUE(frame->hasPolygonInfo());

    SpriteFrame* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    // Anchor point, centre rect and texture file name are all expected to reset on the clone,
    // while the texture pointer and pixel geometry carry over.
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_FALSE(copy->hasCenterRect());
    EXPECT_EQ(copy->getTextureFilename(), "");
    EXPECT_EQ(copy->getTexture(), texture);
    expectRect(frame->getRectInPixels(), copy->getRectInPixels());
    expectVec(frame->getOffsetInPixels(), copy->getOffsetInPixels());
    expectSize(frame->getOriginalSizeInPixels(), copy->getOriginalSizeInPixels());
    EXPECT_TRUE(copy->isRotated());
    ASSERT_EQ(copy->getPolygonInfo().getVertCount(), 3u);
    // The clone's mesh must point to its own vertex array, not to the stack array the original was
    // built from.
    EXPECT_NE(copy->getPolygonInfo().triangles.verts, verts);
    EXPECT_FLOAT_EQ(copy->getPolygonInfo().getArea(), 8.0f);
    // Both the frame and the clone own a reference to the texture, besides the cache's.
    EXPECT_EQ(texture->getReferenceCount(), 3u);
}

TEST_F(SpriteFrames, FileNameFramesLoadThroughTheCacheOnlyWhenAsked)
{
    // With an explicit untrimmed size, a missing file makes create return null. The short form
    // still returns a frame, with no texture and an empty file name.
    EXPECT_EQ(SpriteFrame::create(home.path() + "/missing.png", Rect(0, 0, 4, 4), false, Vec2(), Size(4, 4)),
              nullptr);
    SpriteFrame* missing = SpriteFrame::create(home.path() + "/missing.png", Rect(0, 0, 4, 4));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getTextureFilename(), "");
    EXPECT_EQ(missing->getTexture(), nullptr);

    // The reference count is sampled before the frame is made. The frame created from the path
    // resolves the same cached texture but must not add a reference to it.
    const unsigned int before = texture->getReferenceCount();
    SpriteFrame* frame = SpriteFrame::create(texturePath, Rect(0, 0, 4, 4));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getTextureFilename(), texturePath);
    EXPECT_EQ(frame->getTexture(), texture);
    EXPECT_EQ(texture->getReferenceCount(), before); // asked for, not kept
}

// setQuad borrows the quad's four vertices in place. Copying must allocate fresh arrays, so the
// copy can be changed and destroyed without touching the quad.
TEST(PolygonInfos, CopyOfBorrowedQuadOwnsItsArrays)
{
    engine::V3F_C4B_T2F_Quad quad{};
    quad.tl.vertices = engine::Vec3(0, 10, 0);
    quad.bl.vertices = engine::Vec3(0, 0, 0);
    quad.tr.vertices = engine::Vec3(10, 10, 0);
    quad.br.vertices = engine::Vec3(10, 0, 0);
    PolygonInfo borrowed;
    borrowed.setQuad(&quad);
    EXPECT_FALSE(borrowed.ownsArrays());
    EXPECT_EQ(borrowed.triangles.verts, &quad.tl);
    // The square spans 0..10 on both axes, giving an area of 100.
    EXPECT_FLOAT_EQ(borrowed.getArea(), 100.0f);
    {
        PolygonInfo copy(borrowed);
        EXPECT_TRUE(copy.ownsArrays());
        EXPECT_EQ(copy.getVertCount(), 4u);
        EXPECT_EQ(copy.triangles.indexCount, 6u);
        EXPECT_NE(copy.triangles.verts, &quad.tl);
        EXPECT_FLOAT_EQ(copy.getArea(), 100.0f);
        // Reversed triangles count against the area.
        for (unsigned int i = 0; i < 6; i += 3) {
            std::swap(copy.triangles.indices[i], copy.triangles.indices[i + 2]);
        }
        EXPECT_FLOAT_EQ(copy.getArea(), -100.0f);
        PolygonInfo assigned;
        assigned = copy;
        // Assigning the object to itself through a reference must keep its owned arrays intact, so
        // the reversed area survives.
        const PolygonInfo& same = assigned;
        assigned = same;
        EXPECT_FLOAT_EQ(assigned.getArea(), -100.0f);
    }
    // After the copy and the assigned object are destroyed, the borrowed quad and the borrowing
    // PolygonInfo are unchanged.
    EXPECT_FLOAT_EQ(quad.br.vertices.x, 10.0f);
    EXPECT_FLOAT_EQ(borrowed.getArea(), 100.0f);
}

TEST(PolygonInfos, NineQuadsShareTheStaticIndexTable)
{
    engine::V3F_C4B_T2F_Quad quads[9]{};
    PolygonInfo info;
    // Nine quads give 9 × 4 = 36 vertices and 9 × 2 = 18 triangles. The indices point into the
    // shared static table rather than into a per-object copy.
    info.setQuads(quads, 9);
    EXPECT_EQ(info.getVertCount(), 36u);
    EXPECT_EQ(info.getTrianglesCount(), 18u);
    const unsigned short* table = PolygonInfo::quadIndices();
    EXPECT_EQ(info.triangles.indices, table);
    for (int q = 0; q < 9; ++q) {
        SCOPED_TRACE(q);
        // Quad q uses vertices 4q..4q+3 as two triangles, (0, 1, 2) and (3, 2, 1). For q = 1 that
        // gives 4, 5, 6, 7, 6, 5.
        const int expected[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3, 4 * q + 2, 4 * q + 1};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(table[6 * q + i], expected[i]);
        }
    }
    // A default PolygonInfo has no triangles and zero area, yet it reports owning its (empty)
    // arrays.
    PolygonInfo empty;
    EXPECT_FLOAT_EQ(empty.getArea(), 0.0f);
    EXPECT_TRUE(empty.ownsArrays());
    EXPECT_EQ(empty.getTrianglesCount(), 0u);
}

} // namespace
