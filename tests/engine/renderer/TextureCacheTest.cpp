/*
 * Checks that TextureCache keeps one texture per file, keyed by its full path. It covers removing
 * unused or given textures, nine-patch cap insets, ETC alpha companion files, reloading and
 * renaming, the debug listing, and waitForQuit. writePng and writeFile put files in the stage's
 * home directory and return the full path, which is the key later lookups use. rgbaImage makes
 * solid RGBA8888 images that TearDown releases. TearDown also puts the static alpha suffix back to
 * "@alpha", so a test that clears it cannot change the tests after it.
 */
#include "engine/renderer/TextureCache.h"

#include "engine/renderer/Image.h"
#include "engine/renderer/backend/Texture.h"
#include "engine/util/NinePatchImageParser.h"

#include "support/TextureCacheStage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using engine::Image;
using engine::Texture2D;
using engine::TextureCache;
using engine::backend::PixelFormat;
using testsupport::makePkm;
using testsupport::patternBlocks;

namespace {

class TextureCacheTest : public testsupport::TextureCacheStage
{
protected:
    // A width × height RGBA8888 image of one colour, owned by the test.
    Image* rgbaImage(int width, int height)
    {
        auto* image = new Image();
        // Every byte is 200, alpha included. The size is computed in size_t, so large widths do
        // not overflow int.
        std::vector<unsigned char> pixels(size_t(width) * height * 4, 200);
        EXPECT_TRUE(image->initWithRawData(pixels.data(), int64_t(pixels.size()), width, height, 8));
        images.push_back(image);
        return image;
    }

    void TearDown() override
    {
        for (Image* image : images) {
            image->release();
        }
        TextureCache::setAlphaFileSuffix("@alpha");
        testsupport::TextureCacheStage::TearDown();
    }

    std::vector<Image*> images;
};

TEST_F(TextureCacheTest, OneTexturePerFileKeyedByItsFullPath)
{
    const std::string path = writePng("a.png", 4, 2);
    Texture2D* texture = cache()->addImage(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(texture->getPixelsHigh(), 2);
    // Adding the same path again returns the cached object and does not retain it. Its count stays
    // at the cache's single reference.
    EXPECT_EQ(cache()->addImage(path), texture);
    EXPECT_EQ(cache()->getTextureForKey(path), texture);
    EXPECT_EQ(cache()->getTextureFilePath(texture), path);
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 1>");

    EXPECT_EQ(cache()->addImage(home.file("missing.png")), nullptr);
    // A file that cannot be decoded gives null and adds nothing, so the count stays at 1.
    EXPECT_EQ(cache()->addImage(writeFile("junk.png", {1, 2, 3, 4, 5})), nullptr);
    EXPECT_EQ(cache()->getDescription(), "<TextureCache | Number of textures = 1>");

    cache()->removeTextureForKey(path);
    EXPECT_EQ(cache()->getTextureForKey(path), nullptr);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsTheOnesStillRetained)
{
    Texture2D* held = cache()->addImage(writePng("held.png", 2, 2));
    Texture2D* unused = cache()->addImage(writePng("unused.png", 2, 2));
    ASSERT_NE(held, nullptr);
    ASSERT_NE(unused, nullptr);
    // The extra retain brings held to 2. removeUnusedTextures keeps it and drops unused, whose
    // only reference is the cache's.
    held->retain();
    cache()->removeUnusedTextures();
    EXPECT_EQ(cache()->getTextureForKey(home.file("held.png")), held);
    EXPECT_EQ(cache()->getTextureForKey(home.file("unused.png")), nullptr);

    // Removing null is ignored.
    cache()->removeTexture(nullptr);
    cache()->removeTexture(held);
    // Removing the texture drops only the cache's reference. The test's own retain keeps held
    // alive until the release below.
    EXPECT_EQ(held->getReferenceCount(), 1u);
    EXPECT_EQ(cache()->getTextureForKey(home.file("held.png")), nullptr);
    held->release();
}

TEST_F(TextureCacheTest, NinePatchFilesGetTheirCapInsets)
{
    // 6 × 6 RGBA with guides at x 2..3 along the top row and y 2..3 down the left column.
    testsupport::PngPicture picture;
    picture.width = 6;
    picture.height = 6;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels.assign(6 * 6 * 4, 0);
    for (int i = 2; i <= 3; ++i) {
        // Pixel (i, 0) of the top row has its alpha at i * 4 + 3, and pixel (0, i) of the left
        // column at (i * 6) * 4 + 3. For i = 2 these are bytes 11 and 51.
        picture.pixels[size_t(i) * 4 + 3] = 255;
        picture.pixels[size_t(i) * 6 * 4 + 3] = 255;
    }
    const std::string ninePatch = writeFile("button.9.png", testsupport::makePng(picture));
    // The same pixels under a name without ".9" must give no nine-patch info, so the file name
    // decides.
    const std::string plain = writeFile("button.png", testsupport::makePng(picture));

    Texture2D* texture = cache()->addImage(ninePatch);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->hasNinePatchInfo());
    Image* image = rgbaImage(1, 1);
    // The image is loaded again from the nine-patch file. Its cap inset is then found with
    // NinePatchImageParser directly, giving the value the cache must match.
    ASSERT_TRUE(image->initWithImageFile(ninePatch));
    const engine::Rect expected = engine::NinePatchImageParser(image).parseCapInset();
    EXPECT_GT(expected.size.width, 0.0f);
    EXPECT_EQ(texture->getSpriteFrameCapInset(nullptr).equals(expected), true);

    Texture2D* plainTexture = cache()->addImage(plain);
    ASSERT_NE(plainTexture, nullptr);
    EXPECT_FALSE(plainTexture->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, AnEtcFileTakesItsAlphaCompanion)
{
    // The companion's name is the file's path plus the alpha suffix.
    const std::string path = writeFile("tree.pkm", makePkm(8, 8, patternBlocks(4, 8, 1)));
    writeFile("tree.pkm@alpha", makePkm(8, 8, patternBlocks(4, 8, 2)));
    const std::string lonely = writeFile("bush.pkm", makePkm(8, 8, patternBlocks(4, 8, 3)));

    Texture2D* texture = cache()->addImage(path);
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->hasAlphaTexture());
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    // The alpha texture has a single reference.
    EXPECT_EQ(texture->getAlphaTexture()->getReferenceCount(), 1u);

    Texture2D* without = cache()->addImage(lonely);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(without->hasAlphaTexture());

    // With no suffix, no companion is looked for.
    cache()->removeAllTextures();
    TextureCache::setAlphaFileSuffix("");
    texture = cache()->addImage(path);
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->hasAlphaTexture());
}

TEST_F(TextureCacheTest, ReloadRefillsTheCachedTextureAndRenameMovesIt)
{
    const std::string path = writePng("r.png", 2, 2);
    Texture2D* texture = cache()->addImage(path);
    ASSERT_NE(texture, nullptr);
    // The same path gets a new 8 × 4 picture. The reload fills the existing object rather than
    // making a new one.
    writePng("r.png", 8, 4);
    EXPECT_TRUE(cache()->reloadTexture(path));
    EXPECT_EQ(cache()->getTextureForKey(path), texture);
    EXPECT_EQ(texture->getPixelsWide(), 8);

    // A file not cached yet is loaded; an unreadable one fails and leaves the texture alone.
    EXPECT_TRUE(cache()->reloadTexture(writePng("new.png", 2, 2)));
    EXPECT_NE(cache()->getTextureForKey(home.file("new.png")), nullptr);
    // The file is overwritten with three junk bytes, so the next reload must fail.
    writeFile("r.png", {9, 9, 9});
    EXPECT_FALSE(cache()->reloadTexture(path));
    EXPECT_EQ(texture->getPixelsWide(), 8);
    EXPECT_FALSE(cache()->reloadTexture(""));

    const std::string renamed = writePng("renamed.png", 16, 2);
    // Renaming loads the new file into the same object and moves its key. The width becomes 16 and
    // the reference count stays 1.
    cache()->renameTexture(path, renamed);
    EXPECT_EQ(cache()->getTextureForKey(path), nullptr);
    EXPECT_EQ(cache()->getTextureForKey(renamed), texture);
    EXPECT_EQ(texture->getPixelsWide(), 16);
    EXPECT_EQ(texture->getReferenceCount(), 1u);
    // Renaming to a file that does not exist leaves the texture under its old key.
    cache()->renameTexture(renamed, home.file("absent.png"));
    EXPECT_EQ(cache()->getTextureForKey(renamed), texture);
}

TEST_F(TextureCacheTest, TheDebugListingGivesBitsPerPixelAndKilobytes)
{
    // The texture is added from an in-memory image under the key "big".
    Texture2D* texture = cache()->addImage(rgbaImage(256, 256), "big");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getPixelFormat(), PixelFormat::RGBA8888);
    // The same key returns the existing texture, and the 2 × 2 image is ignored.
    EXPECT_EQ(cache()->addImage(rgbaImage(2, 2), "big"), texture);

    char line[200];
    // 256 × 256 pixels at 32 bits is 262144 bytes, which is 256 KB or 0.25 MB. The id printed is
    // the backend texture's pointer.
    std::snprintf(line, sizeof line, "\"big\" rc=1 id=%p 256 x 256 @ 32 bpp => 256 KB\n",
                  static_cast<void*>(texture->getBackendTexture()));
    EXPECT_EQ(cache()->getCachedTextureInfo(),
              std::string(line) + "TextureCache dumpDebugInfo: 1 textures, for 256 KB (0.25 MB)\n");

    cache()->removeAllTextures();
    EXPECT_EQ(cache()->getCachedTextureInfo(), "TextureCache dumpDebugInfo: 0 textures, for 0 KB (0.00 MB)\n");
}

TEST_F(TextureCacheTest, WaitingForQuitWithoutALoaderThreadReturnsAtOnce)
{
    // With no loader thread, each call returns at once, even twice in a row, and nothing is
    // pending.
    cache()->waitForQuit();
    cache()->waitForQuit();
    EXPECT_EQ(cache()->getPendingCount(), 0);
}

} // namespace
