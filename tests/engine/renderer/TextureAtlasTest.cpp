/*
 * Checks TextureAtlas bookkeeping of quads and indices without drawing anything: the index
 * pattern, moving, inserting and removing quads, resizing, failing when memory runs out, and
 * handing the texture over. Each quad carries a letter in its top-left vertex x. letters reads the
 * atlas back as a string with '_' for zeroed quads, so each case is a before and after string.
 * atlasWith builds an atlas with no texture, fills it in order with updateQuad, and keeps it for
 * TearDown to release.
 */
#include "engine/renderer/TextureAtlas.h"

#include "engine/renderer/Texture2D.h"

#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using engine::TextureAtlas;
using engine::V3F_C4B_T2F_Quad;

namespace {

// A quad marked by its letter in the top-left vertex's x.
V3F_C4B_T2F_Quad quad(char name)
{
    V3F_C4B_T2F_Quad q{};
    // The letter's code goes in as a float ('A' gives 65.0f), and letters casts it back. A zeroed
    // quad has x 0, which letters shows as '_'.
    q.tl.vertices.x = float(name);
    return q;
}

class TextureAtlasTest : public testsupport::TextureCacheStage
{
protected:
    void TearDown() override
    {
        for (TextureAtlas* atlas : atlases) {
            atlas->release();
        }
        testsupport::TextureCacheStage::TearDown();
    }

    // An atlas of the given capacity holding the lettered quads.
    TextureAtlas* atlasWith(const std::string& names, size_t capacity = 8)
    {
        auto* atlas = new TextureAtlas();
        // No texture is needed here, because only the quad and index arrays are checked.
        EXPECT_TRUE(atlas->initWithTexture(nullptr, capacity));
        for (size_t i = 0; i < names.size(); ++i) {
            const V3F_C4B_T2F_Quad q = quad(names[i]);
            // updateQuad past the current total raises the total to index + 1, as the "update past
            // the end" case shows. Filling in order therefore leaves the total equal to
            // names.size().
            atlas->updateQuad(&q, i);
        }
        atlases.push_back(atlas);
        return atlas;
    }

    static std::string letters(TextureAtlas* atlas)
    {
        std::string out;
        for (size_t i = 0; i < atlas->getTotalQuads(); ++i) {
            const float x = atlas->getQuads()[i].tl.vertices.x;
            out += x == 0.0f ? '_' : char(x);
        }
        return out;
    }

    std::vector<TextureAtlas*> atlases;
};

TEST_F(TextureAtlasTest, IndicesFollowTheQuadPattern)
{
    TextureAtlas* atlas = atlasWith("", 2);
    // Quad k uses vertices 4k to 4k+3 as the triangles (4k, 4k+1, 4k+2) and (4k+3, 4k+2, 4k+1), so
    // six indices per quad. Quad 1 adds 4 to every index: 4, 5, 6, 7, 6, 5.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    EXPECT_EQ(std::vector<uint16_t>(atlas->getIndices(), atlas->getIndices() + 12), expected);
    // Indices are laid out for the whole capacity while the total is still 0.
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_EQ(atlas->getCapacity(), 2u);
}

TEST_F(TextureAtlasTest, MoveInsertAndRemoveRearrangeTheQuads)
{
    using Op = void (*)(TextureAtlas*);
    struct Case
    {
        const char* name;
        std::string before;
        Op op;
        std::string after;
    };
    static const V3F_C4B_T2F_Quad xy[] = {quad('X'), quad('Y')};
    // Some cases are less obvious. Writing F at index 5 when the total is 2 zeroes the gap at 2 to
    // 4. shiftQuadsFromIndex(1, 2) copies B and C up to index 2 and keeps B at 1. The total stays
    // 4, so D is overwritten. Moving a block of 2 from 0 to 2 gives the same CDAB as moving the
    // block from 2 to 0.
    const Case cases[] = {
        {"update past the end", "AB", [](TextureAtlas* a) { const auto q = quad('F'); a->updateQuad(&q, 5); },
         "AB___F"},
        {"insert at 0", "AB", [](TextureAtlas* a) { const auto q = quad('N'); a->insertQuad(&q, 0); }, "NAB"},
        {"insert two at 1", "ABC", [](TextureAtlas* a) { a->insertQuads(xy, 1, 2); }, "AXYBC"},
        {"insert at the end", "AB", [](TextureAtlas* a) { const auto q = quad('N'); a->insertQuad(&q, 2); }, "ABN"},
        {"quad 3 to 0", "ABCD", [](TextureAtlas* a) { a->insertQuadFromIndex(3, 0); }, "DABC"},
        {"quad 0 to 3", "ABCD", [](TextureAtlas* a) { a->insertQuadFromIndex(0, 3); }, "BCDA"},
        {"quad to itself", "ABCD", [](TextureAtlas* a) { a->insertQuadFromIndex(2, 2); }, "ABCD"},
        {"block of 2 from 2 to 0", "ABCD", [](TextureAtlas* a) { a->moveQuadsFromIndex(2, 2, 0); }, "CDAB"},
        {"block of 2 from 0 to 2", "ABCD", [](TextureAtlas* a) { a->moveQuadsFromIndex(0, 2, 2); }, "CDAB"},
        {"block of 1 from 0 to 2", "ABCD", [](TextureAtlas* a) { a->moveQuadsFromIndex(0, 1, 2); }, "BCAD"},
        {"shift from 1 to 2", "ABCD", [](TextureAtlas* a) { a->shiftQuadsFromIndex(1, 2); }, "ABBC"},
        {"remove 1", "ABCD", [](TextureAtlas* a) { a->removeQuadAtIndex(1); }, "ACD"},
        {"remove 2 at 1", "ABCD", [](TextureAtlas* a) { a->removeQuadsAtIndex(1, 2); }, "AD"},
        {"remove the last", "ABCD", [](TextureAtlas* a) { a->removeQuadAtIndex(3); }, "ABC"},
        {"remove all", "ABCD", [](TextureAtlas* a) { a->removeAllQuads(); }, ""},
        {"fill with empty", "ABCD", [](TextureAtlas* a) { a->fillWithEmptyQuadsFromIndex(1, 2); }, "A__D"},
        {"increase the total", "AB", [](TextureAtlas* a) { a->increaseTotalQuadsWith(2); }, "AB__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh atlas of capacity 8, so no case sees another case's
        // changes.
        TextureAtlas* atlas = atlasWith(c.before);
        c.op(atlas);
        EXPECT_EQ(letters(atlas), c.after);
    }
}

TEST_F(TextureAtlasTest, ResizingKeepsWhatFitsAndReindexes)
{
    TextureAtlas* atlas = atlasWith("ABCDEFGHIJ", 10);
    // Shrinking below the total cuts the total to the new capacity and keeps the leading quads.
    EXPECT_TRUE(atlas->resizeCapacity(4));
    EXPECT_EQ(atlas->getTotalQuads(), 4u);
    EXPECT_EQ(atlas->getCapacity(), 4u);
    EXPECT_EQ(letters(atlas), "ABCD");

    V3F_C4B_T2F_Quad* quads = atlas->getQuads();
    EXPECT_TRUE(atlas->resizeCapacity(4));
    // Resizing to the same capacity keeps the same buffer.
    EXPECT_EQ(atlas->getQuads(), quads);

    EXPECT_TRUE(atlas->resizeCapacity(6));
    EXPECT_EQ(atlas->getCapacity(), 6u);
    atlas->increaseTotalQuadsWith(2);
    // The new quads are zeroed and the whole index array follows the pattern.
    EXPECT_EQ(letters(atlas), "ABCD__");
    // The indices of grown quads are rebuilt: quad 5 starts at 4 × 5 = 20, and its sixth entry is
    // 4 × 5 + 1 = 21.
    EXPECT_EQ(atlas->getIndices()[5 * 6 + 0], 20);
    EXPECT_EQ(atlas->getIndices()[5 * 6 + 5], 21);

    // A capacity of 0 is accepted and drops every quad.
    EXPECT_TRUE(atlas->resizeCapacity(0));
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_TRUE(atlas->resizeCapacity(3));
    // The fourth index of quad 2 is 4 × 2 + 3 = 11.
    EXPECT_EQ(atlas->getIndices()[2 * 6 + 3], 11);
}

TEST_F(TextureAtlasTest, AnAtlasWithoutMemoryHoldsNothing)
{
    // No machine has the bytes for this many quads; their size does not even fit a size_t.
    const size_t impossible = SIZE_MAX / 8;
    engine::Texture2D* texture = cache()->addImage(writePng("atlas.png", 4, 4));
    ASSERT_NE(texture, nullptr);
    // The count is kept so the test can show that a failed init does not keep a reference to the
    // texture.
    const unsigned references = texture->getReferenceCount();

    TextureAtlas* atlas = atlasWith("AB", 4);
    // The failed init runs on an atlas already holding AB. It leaves capacity, total, both arrays
    // and the texture all empty.
    EXPECT_FALSE(atlas->initWithTexture(texture, impossible));
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_EQ(atlas->getTotalQuads(), 0u);
    EXPECT_EQ(atlas->getQuads(), nullptr);
    EXPECT_EQ(atlas->getIndices(), nullptr);
    EXPECT_EQ(atlas->getTexture(), nullptr);
    EXPECT_EQ(texture->getReferenceCount(), references);
    // It can be set up again.
    EXPECT_TRUE(atlas->initWithTexture(texture, 2));
    EXPECT_EQ(atlas->getCapacity(), 2u);
    // Index 6 + 4 is the fifth entry of quad 1, which is 4 + 2 = 6.
    EXPECT_EQ(atlas->getIndices()[6 + 4], 6);

    // A failed resize does not keep the old capacity of 2. The atlas is left with capacity 0 and
    // no quads.
    EXPECT_FALSE(atlas->resizeCapacity(impossible));
    EXPECT_EQ(atlas->getCapacity(), 0u);
    EXPECT_EQ(atlas->getQuads(), nullptr);
    EXPECT_EQ(TextureAtlas::createWithTexture(texture, impossible), nullptr);
}

TEST_F(TextureAtlasTest, DescriptionAndTextureFromTheCache)
{
    EXPECT_EQ(atlasWith("ABC")->getDescription(), "<TextureAtlas | totalQuads = 3>");

    const std::string path = writePng("atlas.png", 4, 4);
    TextureAtlas* atlas = TextureAtlas::create(path, 5);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getTexture(), cache()->getTextureForKey(path));
    // Two references: the cache's own and the atlas's.
    EXPECT_EQ(atlas->getTexture()->getReferenceCount(), 2u);
    EXPECT_EQ(atlas->getCapacity(), 5u);
    // A file that cannot be loaded gives no atlas at all.
    EXPECT_EQ(TextureAtlas::create(home.file("missing.png"), 5), nullptr);

    engine::Texture2D* other = cache()->addImage(writePng("other.png", 2, 2));
    // setTexture retains the new texture and releases the old one. The counts end at 2 for the new
    // texture and 1 for the old one.
    atlas->setTexture(other);
    EXPECT_EQ(other->getReferenceCount(), 2u);
    EXPECT_EQ(cache()->getTextureForKey(path)->getReferenceCount(), 1u);
}

} // namespace
