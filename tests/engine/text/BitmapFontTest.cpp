/*
 * Tests bitmap fonts read from BMFont control files, in both text and binary form, and character
 * maps cut from a grid image. BinaryFnt builds binary files in memory as a header followed by
 * typed, size-prefixed blocks. textFnt is one text file whose odd lines probe the parser. Each
 * test runs in a TextStage fixture whose SetUp writes page.png and cells.png into a temporary home
 * before any font loads. write stores control files beside those images so relative page names
 * resolve there, and the tests check parsed BMFontConfiguration fields directly before checking
 * the FontAtlas built from each font.
 */
#include "engine/text/FontCharMap.h"
#include "engine/text/FontFNT.h"

#include "TextStage.h"
#include "engine/platform/FileUtils.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using engine::BMFontConfiguration;
using engine::FontAtlas;
using engine::FontCharMap;
using engine::FontFNT;
using engine::FontLetterDefinition;

namespace {

// A BMFont binary file built block by block.
class BinaryFnt
{
public:
    // Each file begins with these four header bytes and blocks are appended after them; a bare
    // header still parses, as the "header only" case shows.
    BinaryFnt() : _bytes("BMF\x03", 4) {}

    // Declares the data's own length, so the block is well formed.
    BinaryFnt& block(uint8_t type, const std::string& data) { return block(type, data, uint32_t(data.size())); }
    // A block whose declared size may differ from its data.
    BinaryFnt& block(uint8_t type, const std::string& data, uint32_t declared)
    {
        // Each block is one type byte, then a four-byte size, then the data; the size counts only
        // the data, not these five leading bytes.
        _bytes += char(type);
        u32(_bytes, declared);
        _bytes += data;
        return *this;
    }
    BinaryFnt& raw(const std::string& bytes)
    {
        _bytes += bytes;
        return *this;
    }

    // Little-endian, low byte first: 0x1234 becomes the bytes 34 12.
    static void u16(std::string& s, uint16_t v)
    {
        s += char(v & 0xFF);
        s += char(v >> 8);
    }
    // Two u16 writes with the low half first give four little-endian bytes, so 40 becomes 28 00 00
    // 00.
    static void u32(std::string& s, uint32_t v)
    {
        u16(s, uint16_t(v & 0xFFFF));
        u16(s, uint16_t(v >> 16));
    }
    // Lays out the info block in this order: the signed size, five zero bytes, the four padding
    // bytes (up, right, down, left), three more zero bytes, then the NUL-terminated face name. A
    // negative size is written as its two's-complement bits and is expected back unchanged.
    static std::string info(int16_t size, uint8_t up, uint8_t right, uint8_t down, uint8_t left)
    {
        std::string s;
        u16(s, uint16_t(size));
        s += std::string(5, '\0');
        s += char(up);
        s += char(right);
        s += char(down);
        s += char(left);
        s += std::string(3, '\0') + "Face";
        s += '\0';
        return s;
    }
    // Fifteen bytes: the line height followed by zeros, so the line height is the only common
    // value the tests set.
    static std::string common(uint16_t lineHeight)
    {
        std::string s;
        u16(s, lineHeight);
        s += std::string(13, '\0');
        return s;
    }
    // Each record is twenty bytes: the four-byte id, seven 16-bit fields and two trailing zero
    // bytes. Negative offsets go in as their two's-complement bits.
    static std::string character(uint32_t id, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int16_t xo, int16_t yo,
                                 int16_t xa)
    {
        std::string s;
        u32(s, id);
        for (uint16_t v : {x, y, w, h, uint16_t(xo), uint16_t(yo), uint16_t(xa)}) {
            u16(s, v);
        }
        return s + std::string(2, '\0');
    }
    // Ten bytes per pair, so three pairs make the 30-byte block used below.
    static std::string kerning(uint32_t first, uint32_t second, int16_t amount)
    {
        std::string s;
        u32(s, first);
        u32(s, second);
        u16(s, uint16_t(amount));
        return s;
    }

    const std::string& bytes() const { return _bytes; }

private:
    std::string _bytes;
};

// Holds deliberate edge cases: two page lines, a fractional x, a code above 65535, a char line
// without height, a kerning line between chars, and a final line with no line feed.
const char* const textFnt = "info face=\"Scope\" size=32 bold=0 padding=1,2,3,4 spacing=1,1\n"
                            "common lineHeight=40 base=30 scaleW=64 scaleH=64 pages=1\n"
                            "page id=0 file=\"first.png\"\n"
                            "page id=1 file=\"page.png\"\n"
                            "chars count=4\n"
                            "char id=65 x=1 y=2 width=10 height=12 xoffset=-1 yoffset=3 xadvance=11 page=0\n"
                            "char id=86 x=12.5 y=2 width=10 height=12 xoffset=0 yoffset=3 xadvance=10 page=0\n"
                            "char id=70000 x=0 y=20 width=8 height=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                            "char id=66 x=0 y=20 width=8 xoffset=0 yoffset=0 xadvance=8 page=0\n"
                            "kernings count=1\n"
                            "kerning first=65 second=86 amount=-2\n"
                            "char id=67 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1";

class BitmapFontTest : public texttest::TextStage
{
protected:
    // The images must exist before any font loads, because a font whose page image is missing is
    // refused.
    void SetUp() override
    {
        TextStage::SetUp();
        writeImage("page.png", 64, 64);
        writeImage("cells.png", 125, 40);
    }

    // Returns the full path so it can be handed straight to the loaders. The temporary stream is
    // destroyed at the end of the statement, so the file is flushed and closed before any loader
    // reads it.
    std::string write(const std::string& name, const std::string& bytes)
    {
        const std::string path = home.file(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Writes a uniform mid-grey RGBA image, four bytes per pixel at 8 bits each. A failing
    // ASSERT_TRUE here returns from this helper only, not from the calling test.
    void writeImage(const std::string& name, int width, int height)
    {
        engine::Image image;
        std::vector<unsigned char> pixels(size_t(width * height * 4), 0x80);
        ASSERT_TRUE(image.initWithRawData(pixels.data(), int64_t(pixels.size()), width, height, 8, false));
        ASSERT_TRUE(image.saveToFile(home.file(name), false));
    }

    // A binary font with one page image and the given glyph block.
    std::string binary(const std::string& name, const std::string& chars)
    {
        // Uses the same info, common and page blocks as the other binary tests and varies only the
        // glyph block, so rewriting a file under one name swaps its characters.
        BinaryFnt fnt;
        fnt.block(1, BinaryFnt::info(32, 1, 2, 3, 4))
            .block(2, BinaryFnt::common(40))
            .block(3, std::string("page.png") + '\0');
        fnt.block(4, chars);
        return write(name, fnt.bytes());
    }

    qelt::test::TempHome home;
};

TEST_F(BitmapFontTest, TextFileIsReadLineByLine)
{
    BMFontConfiguration* config = BMFontConfiguration::create(write("scope.fnt", textFnt));
    ASSERT_NE(config, nullptr);
    // Padding is read as four numbers in top, right, bottom, left order.
    EXPECT_EQ(config->_fontSize, 32);
    EXPECT_EQ(config->_padding.top, 1);
    EXPECT_EQ(config->_padding.right, 2);
    EXPECT_EQ(config->_padding.bottom, 3);
    EXPECT_EQ(config->_padding.left, 4);
    EXPECT_EQ(config->_commonHeight, 40);
    // The last page line wins, resolved beside the control file.
    EXPECT_EQ(config->_atlasName, home.file("page.png"));
    // 66 lacks its height and 67 has no line feed: neither is read.
    EXPECT_EQ(*config->getCharacterSet(), (std::set<uint32_t>{65, 86, 70000}));
    const engine::BMFontDef& v = config->_fontDefDictionary.at(86);
    // The fractional x of 12.5 is kept as a float, not truncated.
    EXPECT_EQ(v.rect.origin.x, 12.5f);
    EXPECT_EQ(v.rect.size.height, 12);
    EXPECT_EQ(config->_fontDefDictionary.at(65).xOffset, -1);
    // Kerning is keyed by the ordered pair through kerningKey, so (65, 86) and (86, 65) are
    // separate entries.
    EXPECT_EQ(config->_kerningDictionary.at(BMFontConfiguration::kerningKey(65, 86)), -2);
    // The description counts three glyphs, matching the three ids in the character set.
    EXPECT_NE(config->description().find("| Glphys:3 Kernings:1 | Image = " + home.file("page.png") + ">"),
              std::string::npos);
}

TEST_F(BitmapFontTest, BinaryFileIsReadBlockByBlock)
{
    BinaryFnt fnt;
    // Unlike the text file, a binary page block with two names keeps the first, page.png. The
    // unknown block type 9 is skipped by its size without failing the parse.
    fnt.block(1, BinaryFnt::info(-32, 1, 2, 3, 4))
        .block(2, BinaryFnt::common(40))
        .block(3, std::string("page.png") + '\0' + "other.png" + '\0')
        .block(9, "ignored")
        // 30 bytes: one record and a partial one.
        .block(4, BinaryFnt::character(65, 1, 2, 10, 12, -1, 3, 11) + std::string(10, '\x7f'))
        // 30 bytes: three pairs.
        .block(5, BinaryFnt::kerning(65, 86, -2) + BinaryFnt::kerning(86, 65, -1) + BinaryFnt::kerning(1, 2, 5));
    BMFontConfiguration* config = BMFontConfiguration::create(write("scope.fnt", fnt.bytes()));
    ASSERT_NE(config, nullptr);
    // The negative size survives as it was written.
    EXPECT_EQ(config->_fontSize, -32);
    EXPECT_EQ(config->_padding.top, 1);
    EXPECT_EQ(config->_padding.left, 4);
    EXPECT_EQ(config->_commonHeight, 40);
    EXPECT_EQ(config->_atlasName, home.file("page.png"));
    // Only the first complete 20-byte record is read; the trailing 10 bytes are dropped.
    EXPECT_EQ(*config->getCharacterSet(), (std::set<uint32_t>{65}));
    EXPECT_EQ(config->_fontDefDictionary.at(65).rect.size.width, 10);
    EXPECT_EQ(config->_fontDefDictionary.at(65).xAdvance, 11);
    // All three pairs are stored, including (1, 2), whose codes have no glyph.
    EXPECT_EQ(config->_kerningDictionary.size(), 3u);
    EXPECT_EQ(config->_kerningDictionary.at(BMFontConfiguration::kerningKey(86, 65)), -1);
}

TEST_F(BitmapFontTest, MalformedFilesAreRejectedOrReadWithinTheirBytes)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // A valid 20-byte record, used as the payload of several blocks.
    const std::string glyph = BinaryFnt::character(65, 1, 2, 10, 12, 0, 0, 11);
    // Each case gives input bytes and whether a configuration should come back. Rejected input is
    // empty or headerless, has a block header or block data cut short, declares a size past the
    // end (including one that would wrap a 32-bit offset), or has info or common blocks shorter
    // than their fields.
    const Case cases[] = {
        {"empty", "", false},
        {"starts with NUL", std::string("\0info face", 10), false},
        {"header only", BinaryFnt().bytes(), true},
        {"three bytes", "BMF", false},
        {"truncated block header", BinaryFnt().raw("\x04\x14\x00").bytes(), false},
        {"block longer than the data", BinaryFnt().block(4, glyph, 40).bytes(), false},
        {"block size near 4 GiB", BinaryFnt().block(4, glyph, 0xFFFFFFF0u).bytes(), false},
        {"short info block", BinaryFnt().block(1, "\x20\x00\x00").bytes(), false},
        {"short common block", BinaryFnt().block(2, "\x20").bytes(), false},
        {"page name without NUL", BinaryFnt().block(3, "page.png").block(4, glyph).bytes(), true},
        {"text line of 2000 bytes",
         "char id=65 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=3" + std::string(2000, ' ') + "\n", true},
        {"key beyond 511 bytes", "char" + std::string(600, ' ') + "id=65 x=1 y=1 width=1 height=1\n", true},
        {"page name of 1000 bytes", "page id=0 file=\"" + std::string(1000, 'a') + "\"\n", true},
        {"page line without quotes", "page id=0 file=page.png\n", true},
        {"keys without values", "char id= x= y=\nkerning first=\ninfo face size= padding=1,2\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parses from memory, with a path inside home given as the file's location.
        BMFontConfiguration* config = BMFontConfiguration::createWithData(c.bytes, home.file("bad.fnt"));
        EXPECT_EQ(config != nullptr, c.parses);
        if (config != nullptr) {
            // For any accepted input, every code in the character set must have a definition, so
            // the set and the dictionary never disagree.
            for (uint32_t code : *config->getCharacterSet()) {
                EXPECT_EQ(config->_fontDefDictionary.count(code), 1u);
            }
            // The atlas path may be at most the home directory plus 255 bytes, so the 1000-byte
            // page name must be cut rather than kept whole.
            EXPECT_LE(config->_atlasName.size(), home.file("").size() + 255);
        }
    }
    // A text line is cut at 511 bytes: keys beyond that are not found.
    BMFontConfiguration* cut = BMFontConfiguration::createWithData(cases[11].bytes, home.file("bad.fnt"));
    ASSERT_NE(cut, nullptr);
    // The id key starts beyond byte 511 of its line, so no character is added even though the
    // input is accepted.
    EXPECT_TRUE(cut->getCharacterSet()->empty());
}

TEST_F(BitmapFontTest, AtlasHoldsThePageAndOneDefinitionPerCharacter)
{
    // The Vec2 is added to each glyph's texture position: A at (1, 2) becomes U 5 and V 8 below.
    FontFNT* font = FontFNT::create(write("scope.fnt", textFnt), engine::Vec2(4, 6));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getOriginalFontSize(), 32);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    // Only the last page named in the text file, page.png, becomes a texture.
    EXPECT_EQ(atlas->getTextures().size(), 1u);
    // The atlas uses the texture cached under the page's full path.
    EXPECT_EQ(atlas->getTexture(0), textures().getTextureForKey(home.file("page.png")));
    EXPECT_EQ(atlas->getLineHeight(), 40.0f);
    // Characters above 65535 stay out.
    EXPECT_EQ(atlas->getLetterDefinitions().size(), 2u);
    FontLetterDefinition a;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar('A', a));
    EXPECT_EQ(a.U, 5.0f);
    EXPECT_EQ(a.V, 8.0f);
    EXPECT_EQ(a.width, 10.0f);
    EXPECT_EQ(a.offsetX, -1.0f);
    EXPECT_EQ(a.offsetY, 3.0f);
    EXPECT_EQ(a.xAdvance, 11);
    // Nothing is rendered on demand.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"AXYZ"));

    int count = 0;
    // Returns one entry per character, where entry i is the kerning between characters i - 1 and
    // i. So the first entry is 0 and the A-V pair gives -2.
    auto kerning = font->getHorizontalKerningForTextUTF32(U"AV", count);
    ASSERT_NE(kerning, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kerning[0], 0);
    EXPECT_EQ(kerning[1], -2);
    // A bitmap font reports no maximum height.
    EXPECT_EQ(font->getFontMaxHeight(), 0);
    atlas->release();
}

TEST_F(BitmapFontTest, LineHeightFollowsTheRequestedSize)
{
    struct Case
    {
        const char* name;
        int16_t fileSize;
        float requested;
        float lineHeight;
    };
    const Case cases[] = {
        {"same size", 32, 32.0f, 40.0f},
        {"double size", 32, 64.0f, 80.0f},
        // A file of size 0 has no scale to give.
        {"file size 0", 0, 20.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryFnt fnt;
        fnt.block(1, BinaryFnt::info(c.fileSize, 0, 0, 0, 0))
            .block(2, BinaryFnt::common(40))
            .block(3, std::string("page.png") + '\0')
            .block(4, BinaryFnt::character(65, 0, 0, 4, 4, 0, 0, 5));
        FontFNT* font = FontFNT::create(write(std::string(c.name) + ".fnt", fnt.bytes()));
        ASSERT_NE(font, nullptr);
        // Scales the common line height by requested size over file size: 64 / 32 × 40 gives 80.
        font->setFontSize(c.requested);
        FontAtlas* atlas = font->createFontAtlas();
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getLineHeight(), c.lineHeight);
        atlas->release();
    }
}

TEST_F(BitmapFontTest, FontsWithoutAnAtlasOrAnImage)
{
    // No image: no font.
    EXPECT_EQ(FontFNT::create(write("noimage.fnt", "page id=0 file=\"missing.png\"\nchar id=65 x=0 y=0 width=1 "
                                                   "height=1 xoffset=0 yoffset=0 xadvance=1\n")),
              nullptr);
    // A control file that does not exist yields no font either.
    EXPECT_EQ(FontFNT::create(home.file("absent.fnt")), nullptr);
    // A font, but no atlas: no characters, or no line height.
    FontFNT* empty = FontFNT::create(write("empty.fnt", BinaryFnt().block(3, std::string("page.png") + '\0').bytes()));
    ASSERT_NE(empty, nullptr);
    // This font has a page but no characters.
    EXPECT_EQ(empty->createFontAtlas(), nullptr);
    // Has characters but no common block, so its line height stays zero.
    FontFNT* flat = FontFNT::create(write("flat.fnt", BinaryFnt()
                                                          .block(3, std::string("page.png") + '\0')
                                                          .block(4, BinaryFnt::character(65, 0, 0, 4, 4, 0, 0, 5))
                                                          .bytes()));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->createFontAtlas(), nullptr);
}

TEST_F(BitmapFontTest, ConfigurationsAreCachedUntilReloadOrPurge)
{
    const std::string path = binary("cached.fnt", BinaryFnt::character(65, 0, 0, 4, 4, 0, 0, 5));
    FontFNT* first = FontFNT::create(path);
    FontFNT* second = FontFNT::create(path);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Fonts created from the same path share one cached configuration.
    EXPECT_EQ(first->getConfiguration(), second->getConfiguration());

    // Rewriting the file alone changes nothing: the cache still returns the old configuration.
    binary("cached.fnt", BinaryFnt::character(66, 0, 0, 4, 4, 0, 0, 5));
    EXPECT_EQ(FontFNT::create(path)->getConfiguration(), first->getConfiguration());
    // Drops this path's cached entry, so the next create parses the file again and sees character
    // 66.
    FontFNT::reloadBMFontResource(path);
    BMFontConfiguration* reloaded = FontFNT::create(path)->getConfiguration();
    EXPECT_NE(reloaded, first->getConfiguration());
    EXPECT_EQ(*reloaded->getCharacterSet(), (std::set<uint32_t>{66}));
    // The older fonts keep their configuration alive.
    EXPECT_EQ(*first->getConfiguration()->getCharacterSet(), (std::set<uint32_t>{65}));

    // Clears the whole cache, so the next create parses anew and gets a different configuration.
    FontFNT::purgeCachedData();
    EXPECT_NE(FontFNT::create(path)->getConfiguration(), reloaded);
}

TEST_F(BitmapFontTest, CharacterMapsCutTheImageIntoWholeCells)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        int first;
        size_t count;
    };
    // The image is 125 × 40: partial cells at the right and bottom are not used.
    const Case cases[] = {
        {"one row of ten", 12, 32, '.', 10},
        {"two rows of five", 25, 20, 'a', 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts only whole columns and whole rows. 125 / 12 gives 10 columns and 40 / 32 one row;
        // 125 / 25 gives 5 columns and 40 / 20 two rows.
        FontCharMap* font = FontCharMap::create(home.file("cells.png"), c.width, c.height, c.first);
        ASSERT_NE(font, nullptr);
        FontAtlas* atlas = font->createFontAtlas();
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->getLetterDefinitions().size(), c.count);
        EXPECT_EQ(atlas->getLineHeight(), float(c.height));
        FontLetterDefinition last;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(char32_t(c.first + int(c.count) - 1), last));
        // The last cell's far edge lands on the last whole column: 10 × 12 = 120 in the first case
        // and 5 × 25 = 125 in the second.
        EXPECT_EQ(last.U + last.width, float((125 / c.width) * c.width));
        EXPECT_EQ(last.V + last.height, float((40 / c.height) * c.height));
        // Every cell advances by its full cell width.
        EXPECT_EQ(last.xAdvance, c.width);
        FontLetterDefinition none;
        EXPECT_FALSE(atlas->getLetterDefinitionForChar(char32_t(c.first + int(c.count)), none));
        int count = 0;
        // Character maps have no kerning and return null.
        EXPECT_EQ(font->getHorizontalKerningForTextUTF32(U"ab", count), nullptr);
        atlas->release();
    }
}

TEST_F(BitmapFontTest, CharacterMapsComeFromPropertyListsAndRefuseEmptyCells)
{
    const std::string plist =
        write("digits.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                              "<key>textureFilename</key><string>cells.png</string>"
                              "<key>itemWidth</key><integer>12</integer>"
                              "<key>itemHeight</key><integer>32</integer>"
                              "<key>firstChar</key><integer>48</integer></dict></plist>\n");
    // The property list supplies the image, the cell size and the first code; 48 is the character
    // '0'.
    FontCharMap* font = FontCharMap::create(plist);
    ASSERT_NE(font, nullptr);
    FontAtlas* atlas = font->createFontAtlas();
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition nine;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar('9', nine));
    // '9' is the tenth cell counting from '0', so U = 9 × 12 = 108.
    EXPECT_EQ(nine.U, 108.0f);
    atlas->release();

    // Without cell sizes, the property list gives no font.
    EXPECT_EQ(FontCharMap::create(write("nokeys.plist", "<plist version=\"1.0\"><dict><key>textureFilename</key>"
                                                        "<string>cells.png</string></dict></plist>")),
              nullptr);
    // A named image that does not exist also yields no font.
    EXPECT_EQ(FontCharMap::create(write("noimage.plist", "<plist version=\"1.0\"><dict><key>textureFilename</key>"
                                                         "<string>none.png</string><key>itemWidth</key><integer>4"
                                                         "</integer><key>itemHeight</key><integer>4</integer>"
                                                         "</dict></plist>")),
              nullptr);
    // A zero width, a negative height and a missing image are each refused.
    EXPECT_EQ(FontCharMap::create(home.file("cells.png"), 0, 32, 46), nullptr);
    EXPECT_EQ(FontCharMap::create(home.file("cells.png"), 12, -1, 46), nullptr);
    EXPECT_EQ(FontCharMap::create(home.file("missing.png"), 12, 32, 46), nullptr);
}

} // namespace
