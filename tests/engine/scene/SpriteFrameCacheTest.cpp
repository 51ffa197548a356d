/*
 * Exercises SpriteFrameCache: reading sheets in layouts 0 to 3 from XML and binary property lists,
 * finding their textures, meshes and anchors, parsing integer lists, per-sheet pixel formats,
 * logging and skipping bad sheets and frames, tracking which sheets are loaded as frames come and
 * go, and nine-patch insets. Free helpers build XML sheet text: plist wraps a body, sheet puts
 * frames and metadata with the layout number into it, text makes a key and string pair, frame1
 * makes a layout-1 frame. The fixture recreates the cache singleton around each test; writeTexture
 * and writeSheet put pictures and sheets in the same home so relative texture names resolve beside
 * the sheet.
 */
#include "engine/scene/SpriteFrameCache.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/PolygonInfo.h"
#include "engine/scene/SpriteFrame.h"

#include "support/BinaryPlistWriter.h"
#include "support/TextureCacheStage.h"

#include <gtest/gtest.h>

#include <string>

using engine::PolygonInfo;
using engine::Rect;
using engine::Size;
using engine::SpriteFrame;
using engine::SpriteFrameCache;
using engine::Texture2D;
using engine::Vec2;
using engine::backend::PixelFormat;

namespace {

// Compares the four parts with float tolerance, each reported on its own.
void expectRect(const Rect& expected, const Rect& actual)
{
    EXPECT_FLOAT_EQ(expected.origin.x, actual.origin.x);
    EXPECT_FLOAT_EQ(expected.origin.y, actual.origin.y);
    EXPECT_FLOAT_EQ(expected.size.width, actual.size.width);
    EXPECT_FLOAT_EQ(expected.size.height, actual.size.height);
}

std::string plist(const std::string& body)
{
    // body goes in as is; callers must give well-formed plist XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

// A sheet of the given layout; frames holds the keys and dictionaries inside "frames".
std::string sheet(int format, const std::string& frames, const std::string& metadata = "")
{
    // The metadata text lands inside the metadata dictionary after the format, so keys such as
    // pixelFormat, size or textureFileName sit beside it.
    return plist("<dict><key>frames</key><dict>" + frames +
                 "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) + "</integer>" +
                 metadata + "</dict></dict>");
}

std::string text(const char* key, const std::string& value)
{
    return std::string("<key>") + key + "</key><string>" + value + "</string>";
}

// A layout-1 frame at (x, y) of size w × h.
std::string frame1(const std::string& name, int x, int y, int w, int h)
{
    // Offset zero and a sourceSize equal to the frame's size describe an untrimmed frame.
    return "<key>" + name + "</key><dict>" +
           text("frame", "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," +
                             std::to_string(h) + "}}") +
           text("offset", "{0,0}") + text("sourceSize", "{" + std::to_string(w) + "," + std::to_string(h) + "}") +
           "</dict>";
}

class SpriteFrameCacheTest : public testsupport::TextureCacheStage
{
protected:
    void SetUp() override
    {
        TextureCacheStage::SetUp();
        // Dropping the singleton before getInstance gives each test an empty cache; TearDown drops
        // it again before the texture stage ends.
        SpriteFrameCache::destroyInstance();
        frames = SpriteFrameCache::getInstance();
    }

    void TearDown() override
    {
        SpriteFrameCache::destroyInstance();
        TextureCacheStage::TearDown();
    }

    // An opaque RGBA picture of 64 × 32 pixels beside the sheets, every colour byte 0x87.
    std::string writeTexture(const std::string& name, uint32_t width = 64, uint32_t height = 32)
    {
        testsupport::PngPicture picture;
        picture.width = width;
        picture.height = height;
        picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // The size_t cast keeps width × height × 4 from being computed in 32 bits.
        picture.pixels.assign(size_t(width) * height * 4, 0x87);
        // Every fourth byte from index 3 is alpha, set to 0xFF; the colour bytes stay 0x87, which
        // the pixel-format test reads back.
        for (size_t alpha = 3; alpha < picture.pixels.size(); alpha += 4) {
            picture.pixels[alpha] = 0xFF;
        }
        return writeFile(name, testsupport::makePng(picture));
    }

    std::string writeSheet(const std::string& name, const std::string& contents)
    {
        return home.writeFile(name, contents);
    }

    // Frames are made autoreleased: after this only their holders count.
    static void drain() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

    SpriteFrameCache* frames = nullptr;
};

} // namespace

TEST_F(SpriteFrameCacheTest, ReadsEveryLayout)
{
    struct Case
    {
        const char* name;
        int format;
        std::string frame;
        Rect rect;
        bool rotated;
        Vec2 offset;
        Size originalSize;
    };
    // Layout 0 reads originalWidth -40 as 40; layout 1 ignores rotated while layout 2 honours it;
    // layout 3 takes the size from spriteSize, not textureRect's 99 × 99; a frame with no keys
    // still loads, all zero.
    const Case cases[] = {
        {"layout 0", 0,
         "<dict><key>x</key><real>2</real><key>y</key><real>4</real><key>width</key><real>10</real>"
         "<key>height</key><real>12</real><key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
         "<key>originalWidth</key><integer>-40</integer><key>originalHeight</key><integer>30</integer></dict>",
         Rect(2, 4, 10, 12), false, Vec2(1.5f, -2), Size(40, 30)},
        {"layout 1", 1,
         "<dict>" + text("frame", "{{3,5},{20,10}}") + text("offset", "{1,2}") + text("sourceSize", "{24,14}") +
             "<key>rotated</key><true/></dict>",
         Rect(3, 5, 20, 10), false, Vec2(1, 2), Size(24, 14)},
        {"layout 2", 2,
         "<dict>" + text("frame", "{{3,5},{20,10}}") + text("offset", "{1,2}") + text("sourceSize", "{24,14}") +
             "<key>rotated</key><true/></dict>",
         Rect(3, 5, 20, 10), true, Vec2(1, 2), Size(24, 14)},
        {"layout 3", 3,
         "<dict>" + text("spriteSize", "{8,6}") + text("spriteOffset", "{-1,1}") + text("spriteSourceSize", "{10,8}") +
             text("textureRect", "{{30,20},{99,99}}") + "<key>textureRotated</key><false/></dict>",
         Rect(30, 20, 8, 6), false, Vec2(-1, 1), Size(10, 8)},
        {"missing keys give a zero frame", 1, "<dict/>", Rect(0, 0, 0, 0), false, Vec2(0, 0), Size(0, 0)},
    };
    // index gives every case its own sheet and texture file.
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = "sheet" + std::to_string(index++);
        writeTexture(stem + ".png");
        const std::string path = writeSheet(stem + ".plist", sheet(c.format, "<key>f.png</key>" + c.frame));
        // Clearing first matters: a loaded sheet never replaces a frame that already has its name,
        // so the previous case's "f.png" would remain.
        frames->removeSpriteFrames();
        frames->addSpriteFramesWithFile(path);
        SpriteFrame* frame = frames->getSpriteFrameByName("f.png");
        ASSERT_NE(frame, nullptr);
        expectRect(c.rect, frame->getRectInPixels());
        EXPECT_EQ(frame->isRotated(), c.rotated);
        EXPECT_FLOAT_EQ(frame->getOffsetInPixels().x, c.offset.x);
        EXPECT_FLOAT_EQ(frame->getOffsetInPixels().y, c.offset.y);
        EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().width, c.originalSize.width);
        EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().height, c.originalSize.height);
        // The texture is the sheet's name with ".png".
        EXPECT_EQ(frame->getTexture(), cache()->getTextureForKey(home.file(stem + ".png")));
        // The sheet is recorded as loaded under its path.
        EXPECT_TRUE(frames->isPlistLoaded(path));
    }
}

TEST_F(SpriteFrameCacheTest, FindsTheTextureBesideTheSheetAndReadsBinarySheets)
{
    const std::string atlas = writeTexture("ui/atlas.png");
    writeTexture("ui/sheet.png", 8, 8); // would be chosen if the sheet's own name were wrongly used
    qelt::test::BinaryPlistWriter w;
    // The alias array is written first so the frame dictionary can refer to it by the returned
    // value.
    const size_t aliases = w.array({w.ascii("first alias"), w.ascii("second alias")});
    const size_t frame = w.dictionary({
        {"spriteSize", w.ascii("{4,4}")},
        {"spriteOffset", w.ascii("{0,0}")},
        {"spriteSourceSize", w.ascii("{4,4}")},
        {"textureRect", w.ascii("{{1,1},{4,4}}")},
        {"textureRotated", w.boolean(false)},
        {"aliases", aliases},
    });
    // textureFileName names atlas.png, found in the sheet's folder ui/, rather than a texture
    // named after the sheet.
    const size_t top = w.dictionary({
        {"frames", w.dictionary({{"icon.png", frame}})},
        {"metadata", w.dictionary({{"format", w.integer(3, 1)}, {"textureFileName", w.ascii("atlas.png")}})},
    });
    const std::string path = writeSheet("ui/sheet.plist", w.bytes(top));
    frames->addSpriteFramesWithFile(path);

    SpriteFrame* icon = frames->getSpriteFrameByName("icon.png");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->getTexture(), cache()->getTextureForKey(atlas));
    // Each alias returns the same frame object as the frame's own name.
    EXPECT_EQ(frames->getSpriteFrameByName("first alias"), icon);
    EXPECT_EQ(frames->getSpriteFrameByName("second alias"), icon);
    EXPECT_EQ(frames->getSpriteFrameByName("third alias"), nullptr);

    // Removing by an alias drops that alias only.
    frames->removeSpriteFrameByName("first alias");
    EXPECT_EQ(frames->getSpriteFrameByName("first alias"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("second alias"), icon);
    EXPECT_EQ(frames->getSpriteFrameByName("icon.png"), icon);
    // Removing the frame's own name takes its remaining aliases with it.
    frames->removeSpriteFrameByName("icon.png");
    EXPECT_EQ(frames->getSpriteFrameByName("icon.png"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("second alias"), nullptr);
}

TEST_F(SpriteFrameCacheTest, BuildsMeshesAndAnchors)
{
    writeTexture("mesh.png");
    const std::string mesh = "<key>m.png</key><dict>" + text("spriteSize", "{10,10}") + text("spriteOffset", "{0,0}") +
                             text("spriteSourceSize", "{10,10}") + text("textureRect", "{{0,0},{10,10}}") +
                             "<key>textureRotated</key><false/>" + text("vertices", "0 0 10 0 10 10") +
                             text("verticesUV", "0 0 32 0 32 16") + text("triangles", "0 1 2") +
                             text("anchor", "{0.25,0.75}") + "</dict>";
    // Run at two content scales: vertex positions are divided by the scale, texture coordinates
    // are not.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        director->setContentScaleFactor(scale);
        frames->removeSpriteFrames();
        // The size metadata {64,32} divides the UV pixels: 32 / 64 = 0.5 for u and 16 / 32 = 0.5
        // for v.
        const std::string path = writeSheet("mesh.plist", sheet(3, mesh, text("size", "{64,32}")));
        frames->addSpriteFramesWithFile(path);
        SpriteFrame* frame = frames->getSpriteFrameByName("m.png");
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->hasPolygonInfo());
        const PolygonInfo& info = frame->getPolygonInfo();
        ASSERT_EQ(info.getVertCount(), 3U);
        ASSERT_EQ(info.triangles.indexCount, 3U);
        const auto* v = info.triangles.verts;
        // y is measured down from the top of the untrimmed picture.
        EXPECT_FLOAT_EQ(v[0].vertices.x, 0.0f);
        // Vertex (0, 0) of the 10-high source lands at y = 10 - 0 = 10, then divided by the scale;
        // vertex (10, 10) at 10 - 10 = 0.
        EXPECT_FLOAT_EQ(v[0].vertices.y, 10.0f / scale);
        EXPECT_FLOAT_EQ(v[1].vertices.x, 10.0f / scale);
        EXPECT_FLOAT_EQ(v[1].vertices.y, 10.0f / scale);
        EXPECT_FLOAT_EQ(v[2].vertices.y, 0.0f);
        EXPECT_FLOAT_EQ(v[1].texCoords.u, 0.5f);
        EXPECT_FLOAT_EQ(v[2].texCoords.v, 0.5f);
        // Mesh vertices get full alpha.
        EXPECT_EQ(v[2].colors.a, 255);
        EXPECT_EQ(info.triangles.indices[2], 2);
        // The mesh's rectangle is the same at both scales.
        expectRect(Rect(0, 0, 10, 10), info.getRect());
        EXPECT_FLOAT_EQ(frame->getAnchorPoint().x, 0.25f);
        EXPECT_FLOAT_EQ(frame->getAnchorPoint().y, 0.75f);
    }
}

TEST_F(SpriteFrameCacheTest, ParsesIntegerListsIntoBoundedSlots)
{
    struct Case
    {
        const char* text;
        std::vector<int> numbers;
    };
    // The slot count fits spaces + 1: "" gives one slot holding 0, "1 2 " and "1  2" three slots
    // filled from the front with the last 0; tabs are not counted, so "1\t2\t3" has one slot.
    // Reading stops at "x", leaving later slots 0, and 99999999999 clamps to 2147483647.
    const Case cases[] = {
        {"", {0}},
        {"0 0 10 0 10 10", {0, 0, 10, 0, 10, 10}},
        {"-3 7", {-3, 7}},
        {"1 2 ", {1, 2, 0}},
        {"1\t2\t3", {1}}, // one slot: the numbers past it are dropped
        {"1  2", {1, 2, 0}},
        {"4 x 5", {4, 0, 0}},
        {"99999999999 1", {2147483647, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SpriteFrameCache::parseIntegerList(c.text), c.numbers);
    }
}

TEST_F(SpriteFrameCacheTest, PixelFormatOfTheSheetHoldsForItsTextureOnly)
{
    struct Case
    {
        const char* name;
        const char* pixelFormat;
        PixelFormat format; // of the GPU texture: the small formats travel as RGBA8888
        uint8_t firstByte;  // as uploaded: the alpha of an A8 texture, else the red of the picture
    };
    // RGBA4444, RGBA5551 and the unknown BGRA all end as RGBA8888 with red 0x87 first; ALPHA
    // becomes A8 and uploads alpha 0xFF first; RGB888 is kept.
    const Case cases[] = {
        {"rgba4444", "RGBA4444", PixelFormat::RGBA8888, 0x87},
        {"rgba5551", "RGBA5551", PixelFormat::RGBA8888, 0x87},
        {"alpha", "ALPHA", PixelFormat::A8, 0xFF},
        {"rgb888", "RGB888", PixelFormat::RGB888, 0x87},
        {"bgra", "BGRA", PixelFormat::RGBA8888, 0x87}, // not in the table: the default
    };
    // Saved so each load can be checked to leave the global default as it found it.
    const PixelFormat before = Texture2D::getDefaultAlphaPixelFormat();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case writes its own texture, so an earlier case's texture in another format is
        // never reused.
        writeTexture(std::string(c.name) + ".png");
        const std::string path = writeSheet(std::string(c.name) + ".plist",
                                            sheet(1, frame1(c.name, 0, 0, 4, 4), text("pixelFormat", c.pixelFormat)));
        frames->addSpriteFramesWithFile(path);
        SpriteFrame* frame = frames->getSpriteFrameByName(c.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->getTexture()->getPixelFormat(), c.format);
        const auto* backend = static_cast<testsupport::RecordingTexture*>(frame->getTexture()->getBackendTexture());
        ASSERT_FALSE(backend->uploads.empty());
        ASSERT_FALSE(backend->uploads.back().bytes.empty());
        EXPECT_EQ(backend->uploads.back().bytes[0], c.firstByte);
        EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), before);
    }
}

TEST_F(SpriteFrameCacheTest, BadSheetsAndFramesAreLoggedAndSkipped)
{
    writeTexture("bad.png");
    const std::string good = frame1("good.png", 0, 0, 8, 8);
    // Builds a layout-3 bad.png with a three-vertex mesh; the mesh cases break it as index 3 of
    // vertices 0 to 2, two UV pairs for three vertices, and two indices, which make no triangle.
    const auto meshFrame = [](const std::string& uv, const std::string& triangles) {
        return "<key>bad.png</key><dict>" + text("spriteSize", "{4,4}") + text("spriteSourceSize", "{4,4}") +
               text("textureRect", "{{0,0},{4,4}}") + text("vertices", "0 0 4 0 4 4") + text("verticesUV", uv) +
               text("triangles", triangles) + "</dict>";
    };
    struct Case
    {
        const char* name;
        std::string contents;
        const char* logged;
        bool goodLoaded; // the sound frame beside the bad one
        bool badLoaded;  // the bad frame itself, kept without its mesh
    };
    // Failures of the whole sheet (parse errors, no frames dictionary, missing texture, unknown
    // layout) load nothing, not even good.png; a bad rectangle or a non-dictionary drops only that
    // frame; mesh failures keep the frame without its mesh. For example x 60 + 8 = 68 passes the
    // 64-pixel width, and a rotated 40 × 8 frame takes 40 rows, past the 32-pixel height.
    const Case cases[] = {
        {"not a property list", "not a list", "not a property list", false, false},
        {"damaged binary list", std::string("bplist00") + std::string(40, '\0'), "binary property list", false, false},
        {"frames is not a dictionary", plist("<dict><key>frames</key><array/></dict>"), "has no frames dictionary",
         false, false},
        {"missing texture", sheet(1, good, text("textureFileName", "none.png")), "cannot load the texture", false,
         false},
        {"rectangle past the right edge", sheet(1, good + frame1("bad.png", 60, 0, 8, 8)), "lies outside", true, false},
        {"rotated rectangle past the bottom",
         sheet(2, good + "<key>bad.png</key><dict>" + text("frame", "{{0,0},{40,8}}") +
                      "<key>rotated</key><true/></dict>"),
         "lies outside", true, false},
        {"negative size", sheet(1, good + frame1("bad.png", 10, 10, -4, 4)), "lies outside", true, false},
        {"not a number", sheet(0, good + "<key>bad.png</key><dict><key>x</key><real>nan</real></dict>"), "lies outside",
         true, false},
        {"unknown layout", sheet(7, good), "unknown sheet format 7", false, false},
        {"frame is not a dictionary", sheet(1, good + "<key>bad.png</key><string>x</string>"), "not a dictionary", true,
         false},
        {"mesh index past its vertices", sheet(3, meshFrame("0 0 4 0 4 4", "0 1 3")), "outside its 3 vertices", false,
         true},
        {"mesh with too few texture coordinates", sheet(3, meshFrame("0 0 4 0", "0 1 2")), "texture coordinates", false,
         true},
        {"mesh of broken triangles", sheet(3, meshFrame("0 0 4 0 4 4", "0 1")), "not whole triangles", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing keeps each case's frames apart from the last case's.
        frames->removeSpriteFrames();
        const std::string path = writeSheet("bad.plist", c.contents);
        // The cache logs to stdout, captured so each case can check its message.
        testing::internal::CaptureStdout();
        frames->addSpriteFramesWithFile(path);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
        EXPECT_EQ(frames->getSpriteFrameByName("good.png") != nullptr, c.goodLoaded);
        SpriteFrame* bad = frames->getSpriteFrameByName("bad.png");
        EXPECT_EQ(bad != nullptr, c.badLoaded);
        if (bad != nullptr) {
            EXPECT_FALSE(bad->hasPolygonInfo());
        }
    }
    testing::internal::CaptureStdout();
    frames->addSpriteFramesWithFile("nowhere.plist");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("nowhere.plist not found"), std::string::npos);
}

TEST_F(SpriteFrameCacheTest, KeepsTrackOfSheetsAsFramesComeAndGo)
{
    writeTexture("a.png");
    writeTexture("b.png");
    const std::string a = writeSheet("a.plist", sheet(1, frame1("shared", 0, 0, 4, 4) + frame1("onlyA", 4, 0, 4, 4)));
    // Both sheets hold "shared" at different rectangles, so the loaded rectangle tells which sheet
    // won.
    const std::string b = writeSheet("b.plist", sheet(1, frame1("shared", 8, 0, 2, 2) + frame1("onlyB", 4, 4, 4, 4)));
    frames->addSpriteFramesWithFile(a);
    frames->addSpriteFramesWithFile(b);
    SpriteFrame* shared = frames->getSpriteFrameByName("shared");
    ASSERT_NE(shared, nullptr);
    // A sheet never replaces a frame; adding one by hand does.
    expectRect(Rect(0, 0, 4, 4), shared->getRectInPixels());
    EXPECT_EQ(shared->getTexture(), cache()->getTextureForKey(home.file("a.png")));
    SpriteFrame* replacement = SpriteFrame::createWithTexture(shared->getTexture(), Rect(1, 1, 1, 1));
    frames->addSpriteFrame(replacement, "shared");
    EXPECT_EQ(frames->getSpriteFrameByName("shared"), replacement);

    // Removing a sheet removes the frames its file names, wherever they came from.
    frames->removeSpriteFramesFromFile(b);
    EXPECT_EQ(frames->getSpriteFrameByName("onlyB"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("shared"), nullptr);
    EXPECT_NE(frames->getSpriteFrameByName("onlyA"), nullptr);
    EXPECT_FALSE(frames->isPlistLoaded(b));

    // Unused frames go; a frame a sprite still holds stays.
    frames->addSpriteFramesWithFile(b);
    // Draining drops autorelease references, leaving the cache as the only holder of each frame
    // unless retained.
    drain();
    SpriteFrame* held = frames->getSpriteFrameByName("onlyB");
    ASSERT_NE(held, nullptr);
    // The extra retain marks onlyB as in use.
    held->retain();
    frames->removeUnusedSpriteFrames();
    // onlyA had only the cache's reference, so it counts as unused.
    EXPECT_EQ(frames->getSpriteFrameByName("onlyA"), nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("onlyB"), held);
    // The sheet index is gone with them, so a reload finds nothing to reload.
    EXPECT_FALSE(frames->isPlistLoaded(b));
    // With no record of b, reloadTexture has nothing to reload and returns false.
    EXPECT_FALSE(frames->reloadTexture(b));
    frames->removeSpriteFramesFromTexture(held->getTexture());
    EXPECT_EQ(frames->getSpriteFrameByName("onlyB"), nullptr);
    // Removed by its texture even though retained; the count left is the test's own retain.
    EXPECT_EQ(held->getReferenceCount(), 1U);
    held->release();

    // A loaded sheet reloads its frames over its texture read again.
    frames->addSpriteFramesWithFile(a);
    SpriteFrame* before = frames->getSpriteFrameByName("onlyA");
    ASSERT_NE(before, nullptr);
    // Kept alive so the reloaded frame can be compared with it by address.
    before->retain();
    EXPECT_TRUE(frames->reloadTexture(a));
    SpriteFrame* after = frames->getSpriteFrameByName("onlyA");
    ASSERT_NE(after, nullptr);
    // The reload builds new frame objects with the same rectangles.
    EXPECT_NE(after, before);
    expectRect(Rect(4, 0, 4, 4), after->getRectInPixels());
    before->release();
}

TEST_F(SpriteFrameCacheTest, NinePatchFramesLeaveTheirInsetsOnTheTexture)
{
    // A 10 × 10 picture at (2, 2) of a 16 × 16 sheet, guides over x 3..5 on its top row and y 2..7 on its left column.
    testsupport::PngPicture picture;
    picture.width = 16;
    picture.height = 16;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.pixels.assign(16 * 16 * 4, 0);
    // Sets the alpha byte of pixel (x, y) in the 16-wide RGBA buffer; every other pixel stays
    // transparent.
    const auto opaque = [&](int x, int y) { picture.pixels[(size_t(y) * 16 + size_t(x)) * 4 + 3] = 255; };
    // Top guide: frame-local x 3 to 5 on the frame's first row, sheet y = 2.
    for (int x = 3; x < 6; ++x) {
        opaque(2 + x, 2);
    }
    // Left guide: frame-local y 2 to 7 on the frame's first column, sheet x = 2.
    for (int y = 2; y < 8; ++y) {
        opaque(2, 2 + y);
    }
    writeFile("patch.png", testsupport::makePng(picture));
    const std::string path =
        writeSheet("patch.plist", sheet(1, frame1("button.9.png", 2, 2, 10, 10) + frame1("plain.png", 0, 0, 2, 2)));
    frames->addSpriteFramesWithFile(path);
    // Draining leaves the cache as the button frame's only holder, for the unused check below.
    drain();
    SpriteFrame* button = frames->getSpriteFrameByName("button.9.png");
    ASSERT_NE(button, nullptr);
    Texture2D* texture = button->getTexture();
    ASSERT_TRUE(texture->hasNinePatchInfo());
    // The inset spans the guides in frame-local pixels: x 3 with width 3 covers 3 to 5, y 2 with
    // height 6 covers 2 to 7.
    expectRect(Rect(3, 2, 3, 6), texture->getSpriteFrameCapInset(button));

    frames->removeUnusedSpriteFrames();
    // Nothing but the cache held the button frame, so it is removed as unused.
    EXPECT_EQ(frames->getSpriteFrameByName("button.9.png"), nullptr);
}
