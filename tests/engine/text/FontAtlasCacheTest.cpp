/*
 * Checks the static atlas cache: TTF, bitmap-font and char-map requests are filed under text keys
 * built from their parameters, failed requests leave the map empty, and cached atlases are shared,
 * given back, unloaded, purged and reloaded. Before each test the fixture writes a 64x32 grey PNG
 * and a one-glyph .fnt file naming it into a temporary home, so bitmap and char-map requests have
 * real files to read. keyOf finds an atlas by pointer in the cache map, which lets a test check
 * both its key and whether it is still cached. Reference counts are read as the cache's own
 * reference plus one per holder's retain.
 */
#include "engine/text/FontAtlasCache.h"

#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/platform/FileUtils.h"
#include "engine/text/FontAtlas.h"

#include "TextStage.h"

#include <fstream>
#include <string>
#include <vector>

using engine::FontAtlas;
using engine::FontAtlasCache;
using engine::TTFConfig;
using texttest::robotoBold;

namespace {

class FontAtlasCacheTest : public texttest::TextStage
{
protected:
    void SetUp() override
    {
        // The base setup runs first so the temporary home exists before files are written into it;
        // a failed ASSERT here skips the test body.
        TextStage::SetUp();
        engine::Image image;
        // 64 x 32 pixels at four bytes each gives 8192 bytes, all set to 0x80.
        std::vector<unsigned char> pixels(64 * 32 * 4, 0x80);
        ASSERT_TRUE(image.initWithRawData(pixels.data(), int64_t(pixels.size()), 64, 32, 8, false));
        ASSERT_TRUE(image.saveToFile(home.file("page.png"), false));
        // The page is named relative to the .fnt file; char id 65 is looked up later as 'A', with
        // an 8x8 cell and an advance of 9. The reload test rewrites this file.
        std::ofstream(home.file("scope.fnt")) << "common lineHeight=10\npage id=0 file=\"page.png\"\n"
                                                 "char id=65 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9\n";
    }

    void TearDown() override
    {
        // Clears the filename aliases before the base teardown, so an alias one test sets cannot
        // redirect paths in the next.
        engine::FileUtils::getInstance()->setFilenameLookupDictionary({});
        TextStage::TearDown();
    }

    // The request is for the bundled bold face, with outline and distance field off unless asked
    // for.
    static TTFConfig config(float size, int outline = 0, bool distanceField = false)
    {
        TTFConfig request;
        request.fontFilePath = robotoBold();
        request.fontSize = size;
        request.outlineSize = outline;
        request.distanceFieldEnabled = distanceField;
        return request;
    }

    // Compares pointers, not contents. "(none)" means the atlas is not in the map, so an evicted
    // or failed atlas shows up as readable text in a failed expectation.
    static std::string keyOf(FontAtlas* atlas)
    {
        for (const auto& [key, cached] : FontAtlasCache::getAtlasMap()) {
            if (cached == atlas) {
                return key;
            }
        }
        return "(none)";
    }

    // Paths from file() are full paths, and they appear inside the cache keys checked below.
    qelt::test::TempHome home;
};

TEST_F(FontAtlasCacheTest, RequestsAreFiledUnderTheirKeys)
{
    struct Case
    {
        const char* name;
        TTFConfig request;
        std::string key;
    };
    // A TTF key is the size to two decimals, the outline, then the path, with "df " in front only
    // when a distance field is kept. For example, 18.5 with a distance field gives "df 18.50 0 "
    // and the path.
    const Case cases[] = {
        {"plain", config(20), "20.00 0 " + robotoBold()},
        {"outline", config(20, 1), "20.00 1 " + robotoBold()},
        {"distance field", config(18.5f, 0, true), "df 18.50 0 " + robotoBold()},
        // An outline switches distance fields off.
        {"distance field with outline", config(20, 2, true), "20.00 2 " + robotoBold()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(&c.request);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(keyOf(atlas), c.key);
        auto* font = static_cast<engine::FontFreeType*>(atlas->getFont());
        // The font must agree with its key: distance-field mode exactly when the key starts with
        // "df ". rfind at position 0 tests for that prefix.
        EXPECT_EQ(font->isDistanceFieldEnabled(), c.key.rfind("df ", 0) == 0);
    }
    // A bitmap-font key holds the offset to two decimals, then the path. Here 1 and 2.5 give "1.00
    // 2.50 ".
    EXPECT_EQ(keyOf(FontAtlasCache::getFontAtlasFNT(home.file("scope.fnt"), engine::Vec2(1, 2.5f))),
              "1.00 2.50 " + home.file("scope.fnt"));
    // A char-map key from a file holds the three numbers in call order, then the path.
    EXPECT_EQ(keyOf(FontAtlasCache::getFontAtlasCharMap(home.file("page.png"), 8, 16, 48)),
              "8 16 48 " + home.file("page.png"));
    // This expects the file-based request to have left page.png in the texture cache under its
    // path.
    engine::Texture2D* texture = textures().getTextureForKey(home.file("page.png"));
    // The texture overload builds its key from a "name:" prefix and a "_8_16_48" suffix instead of
    // a path.
    EXPECT_EQ(keyOf(FontAtlasCache::getFontAtlasCharMap(texture, 8, 16, 48)).rfind("name:", 0), 0u);
    EXPECT_NE(keyOf(FontAtlasCache::getFontAtlasCharMap(texture, 8, 16, 48)).find("_8_16_48"), std::string::npos);
    // Four TTF atlases, one bitmap font, one char map by file and one by texture make 7. The
    // repeated texture request found its entry instead of adding an eighth.
    EXPECT_EQ(FontAtlasCache::getAtlasMap().size(), 7u);
}

TEST_F(FontAtlasCacheTest, FailedRequestsStoreNothing)
{
    TTFConfig missing = config(20);
    missing.fontFilePath = home.file("missing.ttf");
    // A missing TTF, a null request, missing .fnt and .plist files, and zero item sizes each
    // return null.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&missing), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(nullptr), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT(home.file("missing.fnt")), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(home.file("missing.plist")), nullptr);
    // Item sizes of 0 refuse the request even though the image exists.
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap(home.file("page.png"), 0, 0, 32), nullptr);
    // None of the failed requests left an entry behind.
    EXPECT_TRUE(FontAtlasCache::getAtlasMap().empty());
}

TEST_F(FontAtlasCacheTest, NamesTheLookupMapsToOneFileShareAnAtlas)
{
    engine::ValueMap lookup;
    lookup["Scope.ttf"] = engine::Value(robotoBold());
    // Aliases are resolved before the key is built, so "Scope.ttf" and the path it maps to land on
    // one key and one atlas.
    engine::FileUtils::getInstance()->setFilenameLookupDictionary(lookup);
    TTFConfig byAlias = config(20);
    byAlias.fontFilePath = "Scope.ttf";
    const TTFConfig byPath = config(20);
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&byAlias), FontAtlasCache::getFontAtlasTTF(&byPath));
}

TEST_F(FontAtlasCacheTest, HoldersShareAnAtlasThatStaysCachedAfterTheLastGivesItBack)
{
    const TTFConfig request = config(20);
    FontAtlas* first = FontAtlasCache::getFontAtlasTTF(&request);
    ASSERT_NE(first, nullptr);
    first->retain();
    FontAtlas* second = FontAtlasCache::getFontAtlasTTF(&request);
    ASSERT_EQ(second, first);
    second->retain();
    // One reference for the cache plus one retain per get gives 3.
    EXPECT_EQ(first->getReferenceCount(), 3u);
    // Glyphs are rendered now so the later check can see they survive the give-backs.
    first->prepareLetterDefinitions(U"Qelt");

    // For a cached atlas, each call returns true and drops one reference: 3 to 2 to 1, leaving
    // only the cache's.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
    EXPECT_EQ(first->getReferenceCount(), 1u);
    // Still cached, with its glyphs.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&request), first);
    // False because every letter of "let" is already in "Qelt", which shows the glyphs were kept.
    EXPECT_FALSE(first->prepareLetterDefinitions(U"let"));
    // With only the cache's reference left, releasing removes it.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::getAtlasMap().empty());
    // Null is refused with false.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
}

TEST_F(FontAtlasCacheTest, AnAtlasNotInTheCacheKeepsItsReferences)
{
    auto* font = engine::FontFreeType::create(robotoBold(), 20, engine::GlyphCollection::DYNAMIC, nullptr, false, 0);
    ASSERT_NE(font, nullptr);
    // Made straight from a font, so the cache never saw this atlas.
    FontAtlas* own = font->createFontAtlas();
    own->retain();
    // Not cached, so the call returns false and the count stays at 2 (creation plus retain). The
    // test releases both references itself.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(own));
    EXPECT_EQ(own->getReferenceCount(), 2u);
    own->release();
    own->release();
}

TEST_F(FontAtlasCacheTest, PurgeResetsHeldAtlasesAndLetsHoldersGiveThemBack)
{
    auto* dispatcher = director->getEventDispatcher();
    // Enabled so the purge's custom events reach the listeners below.
    dispatcher->setEnabled(true);
    const TTFConfig request = config(20);
    FontAtlas* held = FontAtlasCache::getFontAtlasTTF(&request);
    ASSERT_NE(held, nullptr);
    held->retain();
    held->prepareLetterDefinitions(U"Qelt");
    // A second atlas that no one holds. After the purge it is expected to be gone.
    const TTFConfig unusedRequest = config(30);
    ASSERT_NE(FontAtlasCache::getFontAtlasTTF(&unusedRequest), nullptr);

    // A label drops its atlas on the purge and asks for a new one on the reset.
    FontAtlas* renewed = nullptr;
    std::vector<std::string> heard;
    auto* onPurge = dispatcher->addCustomEventListener(FontAtlas::CMD_PURGE_FONTATLAS, [&](engine::EventCustom* e) {
        heard.push_back("purge");
        EXPECT_TRUE(e->getUserData() == held);
    });
    // The reset handler sees the atlas already emptied. It gives back the holder's reference and
    // asks for a new atlas under the same key while the purge is still running.
    auto* onReset = dispatcher->addCustomEventListener(FontAtlas::CMD_RESET_FONTATLAS, [&](engine::EventCustom* e) {
        auto* atlas = static_cast<FontAtlas*>(e->getUserData());
        heard.push_back("reset:" + std::to_string(atlas->getLetterDefinitions().size()));
        FontAtlasCache::releaseFontAtlas(atlas);
        renewed = FontAtlasCache::getFontAtlasTTF(&request);
        renewed->retain();
    });
    FontAtlasCache::purgeCachedData();
    // Both lambdas capture locals by reference, so they are removed before those locals go out of
    // scope.
    dispatcher->removeEventListener(onPurge);
    dispatcher->removeEventListener(onReset);

    // Exactly one purge and one reset: only the held atlas was announced, and the unheld one
    // produced no events.
    EXPECT_EQ(heard, (std::vector<std::string>{"purge", "reset:0"}));
    // The atlas made during the purge is the one cached now, and it is a new one.
    ASSERT_NE(renewed, nullptr);
    // Only the renewed atlas is left; the unheld 30-point atlas was dropped.
    EXPECT_EQ(FontAtlasCache::getAtlasMap().size(), 1u);
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(&request), renewed);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(renewed));
}

TEST_F(FontAtlasCacheTest, AtlasesThatLeftTheCacheAreGivenBackByTheirHolders)
{
    const TTFConfig request = config(20);
    FontAtlas* held = FontAtlasCache::getFontAtlasTTF(&request);
    ASSERT_NE(held, nullptr);
    held->retain();
    // Unload matches part of the key, so a name that occurs in the font path removes the atlas.
    // The cache's reference goes, leaving the holder's single reference.
    FontAtlasCache::unloadFontAtlasTTF("Roboto-Bold");
    EXPECT_TRUE(FontAtlasCache::getAtlasMap().empty());
    EXPECT_EQ(held->getReferenceCount(), 1u);
    // A new request gets a new atlas; the old holder's give-back ends the old one (ASan sees a leak otherwise).
    FontAtlas* fresh = FontAtlasCache::getFontAtlasTTF(&request);
    EXPECT_NE(fresh, held);
    // Returns false because the key now names the fresh atlas, not the held one.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(held));
}

TEST_F(FontAtlasCacheTest, UnloadMatchesPartOfTheKeyAndEmptyNameUnloadsAll)
{
    const TTFConfig small = config(12), large = config(40);
    FontAtlasCache::getFontAtlasTTF(&small);
    FontAtlasCache::getFontAtlasTTF(&large);
    FontAtlasCache::getFontAtlasFNT(home.file("scope.fnt"));
    ASSERT_EQ(FontAtlasCache::getAtlasMap().size(), 3u);
    // "40.00" occurs only in the 40-point TTF key, so one entry goes.
    FontAtlasCache::unloadFontAtlasTTF("40.00");
    EXPECT_EQ(FontAtlasCache::getAtlasMap().size(), 2u);
    // An empty name matches every key, the bitmap font's included.
    FontAtlasCache::unloadFontAtlasTTF("");
    EXPECT_TRUE(FontAtlasCache::getAtlasMap().empty());
}

TEST_F(FontAtlasCacheTest, ReloadReadsTheBitmapFontAgainUnderTheSameKey)
{
    const std::string path = home.file("scope.fnt");
    FontAtlas* old = FontAtlasCache::getFontAtlasFNT(path);
    ASSERT_NE(old, nullptr);
    // The holder's retain keeps the old atlas alive across the reload.
    old->retain();
    // The new file has line height 12 and only char id 66, which is looked up as 'B'.
    std::ofstream(path) << "common lineHeight=12\npage id=0 file=\"page.png\"\n"
                           "char id=66 x=0 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=9\n";
    FontAtlasCache::reloadFontAtlasFNT(path);
    // The key is unchanged; the reload rebuilt the entry from the new file contents.
    FontAtlas* reloaded = FontAtlasCache::getFontAtlasFNT(path);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_NE(reloaded, old);
    EXPECT_EQ(reloaded->getLineHeight(), 12.0f);
    engine::FontLetterDefinition b;
    EXPECT_TRUE(reloaded->getLetterDefinitionForChar('B', b));
    // The label holding the old atlas still draws with it.
    EXPECT_TRUE(old->getLetterDefinitionForChar('A', b));
    // Gives back the holder's reference; the return value is not checked.
    FontAtlasCache::releaseFontAtlas(old);
}

} // namespace
