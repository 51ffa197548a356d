/*
 * Parses bitmap-font description files, in a line-based text form or a block-based binary form
 * that starts with "BMF", into a BMFontConfiguration. The configuration holds the font size,
 * padding, line height, image path, per-character definitions and kerning pairs. Configurations
 * are cached by file name in a lazily made map: FontFNT::create consults it, reloadBMFontResource
 * replaces an entry and purgeCachedData deletes it. A FontFNT retains its configuration and turns
 * it into an atlas whose definitions point into the single image on page 0, while kerning is read
 * straight from the configuration's table.
 */
#include "engine/text/FontFNT.h"

#include "engine/base/Director.h"
#include "engine/base/Map.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/text/FontAtlas.h"
#include "engine/util/StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace engine {

namespace {

// Created on the first load or reload and deleted by purgeCachedData; null in between means
// nothing is cached.
Map<std::string, BMFontConfiguration*>* s_configurations = nullptr;

// Text lines are cut to this many characters before parsing; e.g. a 600-character line loses any
// key past character 511.
constexpr size_t MaxLineLength = 511;
constexpr size_t MaxPageNameLength = 255;

// Reads the number after a key of a line, as the C scanners would read it: leading blanks, an optional sign.
class LineReader
{
public:
    // The view does not own the text, so the line must outlive the reader; the position only moves
    // forward.
    explicit LineReader(std::string_view line) : _line(line) {}

    // Moves past the next occurrence of key; false when the line has none left.
    bool seek(std::string_view key)
    {
        // Searching from the current position makes keys order-sensitive: after "x=" has been
        // read, a seek for "id=" fails even when id comes earlier in the line.
        const size_t found = _line.find(key, _position);
        if (found == std::string_view::npos) {
            return false;
        }
        _position = found + key.size();
        return true;
    }

    bool readLong(long& out)
    {
        skipBlanks();
        const char* begin = _line.data() + _position;
        const char* end = _line.data() + _line.size();
        bool negative = false;
        // from_chars takes no sign for an unsigned type, so the sign is consumed here and applied
        // afterwards; e.g. "-12" reads 12 and yields -12. A sign with no digits after it fails,
        // and the position does not move.
        if (begin < end && (*begin == '+' || *begin == '-')) {
            negative = *begin == '-';
            ++begin;
        }
        unsigned long long magnitude = 0;
        auto [next, error] = std::from_chars(begin, end, magnitude);
        if (next == begin) {
            return false;
        }
        // Out-of-range values clamp to the largest long, so a huge negative number yields the
        // negative of that maximum, not the smallest long.
        if (error != std::errc() || magnitude > (unsigned long long)std::numeric_limits<long>::max()) {
            magnitude = (unsigned long long)std::numeric_limits<long>::max();
        }
        out = negative ? -long(magnitude) : long(magnitude);
        _position = size_t(next - _line.data());
        return true;
    }

    bool readFloat(float& out)
    {
        skipBlanks();
        const char* begin = _line.data() + _position;
        const char* end = _line.data() + _line.size();
        // from_chars for float accepts a leading minus but not a plus, so a plus is skipped here.
        if (begin < end && *begin == '+') {
            ++begin;
        }
        float value = 0.0f;
        auto [next, error] = std::from_chars(begin, end, value);
        if (next == begin || error == std::errc::invalid_argument) {
            return false;
        }
        // A value outside float range reads as 0 but still counts as read and advances the
        // position.
        out = error == std::errc() ? value : 0.0f;
        _position = size_t(next - _line.data());
        return true;
    }

    bool expect(char c)
    {
        // No blanks are skipped first, so "1,2" and "1, 2" match but "1 ,2" does not.
        if (_position < _line.size() && _line[_position] == c) {
            ++_position;
            return true;
        }
        return false;
    }

private:
    void skipBlanks()
    {
        while (_position < _line.size() && (_line[_position] == ' ' || _line[_position] == '\t')) {
            ++_position;
        }
    }

    std::string_view _line;
    size_t _position = 0;
};

bool startsWith(std::string_view line, std::string_view prefix)
{
    // A prefix longer than the line is compared with the shorter substring and fails.
    return line.substr(0, prefix.size()) == prefix;
}

uint16_t readU16(const unsigned char* p)
{
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

int16_t readS16(const unsigned char* p)
{
    // Keeps the same bits, so 0xFFFF becomes -1.
    return int16_t(readU16(p));
}

uint32_t readU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

BMFontConfiguration* BMFontConfiguration::create(const std::string& fntFile)
{
    auto* configuration = new (std::nothrow) BMFontConfiguration();
    if (configuration == nullptr) {
        return nullptr;
    }
    // On a parse failure the object is deleted rather than released, since it was never
    // autoreleased or handed out.
    configuration->_characterSet = configuration->parseConfigFile(fntFile);
    if (!configuration->_characterSet) {
        delete configuration;
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

BMFontConfiguration* BMFontConfiguration::createWithData(const std::string& data, const std::string& fntFile)
{
    auto* configuration = new (std::nothrow) BMFontConfiguration();
    if (configuration == nullptr) {
        return nullptr;
    }
    configuration->_characterSet = configuration->parseData(data, fntFile);
    if (!configuration->_characterSet) {
        delete configuration;
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

std::string BMFontConfiguration::description() const
{
    return StringUtils::format("<BMFontConfiguration = %08zX | Glphys:%d Kernings:%d | Image = %s>",
                               reinterpret_cast<size_t>(this), int(_fontDefDictionary.size()),
                               int(_kerningDictionary.size()), _atlasName.c_str());
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseConfigFile(const std::string& fntFile)
{
    return parseData(FileUtils::getInstance()->getStringFromFile(fntFile), fntFile);
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseData(const std::string& data, const std::string& fntFile)
{
    if (data.empty()) {
        return nullptr;
    }
    // Data starting with "BMF" is read as binary and anything else as text, except data that
    // starts with a NUL byte, which yields null.
    if (data.size() >= 3 && data.compare(0, 3, "BMF") == 0) {
        return parseBinaryConfigFile(reinterpret_cast<const unsigned char*>(data.data()), data.size(), fntFile);
    }
    if (data[0] == '\0') {
        return nullptr;
    }
    return parseTextConfigFile(data, fntFile);
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseTextConfigFile(const std::string& data,
                                                                             const std::string& fntFile)
{
    auto characterSet = std::make_unique<std::set<uint32_t>>();
    size_t position = 0;
    // Text after the last line feed is not read.
    for (size_t end = data.find('\n'); end != std::string::npos; position = end + 1, end = data.find('\n', position)) {
        std::string_view line(data.data() + position, std::min(end - position, MaxLineLength));
        // A line stops at a NUL byte, as C text does.
        line = line.substr(0, line.find('\0'));
        LineReader reader(line);

        // The first matching prefix decides what kind of line it is; "chars c" is tested before
        // the plain "char" so the count line is not taken as a definition.
        if (startsWith(line, "info face")) {
            long size = 0;
            if (reader.seek("size=") && reader.readLong(size)) {
                _fontSize = int32_t(size);
            }
            // A second reader starting at the line's beginning finds padding= whether it comes
            // before or after size=.
            LineReader paddingReader(line);
            long top = 0, right = 0, bottom = 0, left = 0;
            // All four values must read, each comma directly after its number, or the padding
            // keeps its earlier values.
            if (paddingReader.seek("padding=") && paddingReader.readLong(top) && paddingReader.expect(',') &&
                paddingReader.readLong(right) && paddingReader.expect(',') && paddingReader.readLong(bottom) &&
                paddingReader.expect(',') && paddingReader.readLong(left)) {
                _padding.top = int32_t(top);
                _padding.right = int32_t(right);
                _padding.bottom = int32_t(bottom);
                _padding.left = int32_t(left);
            }
        } else if (startsWith(line, "common lineHeight")) {
            long height = 0;
            if (reader.seek("lineHeight=") && reader.readLong(height)) {
                _commonHeight = int32_t(height);
            }
        } else if (startsWith(line, "page id")) {
            // The name runs between the first two double quotes and resolves relative to the .fnt
            // file; a later page line replaces an earlier one, so one image is kept.
            const size_t open = line.find('"');
            const size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
            if (close != std::string_view::npos) {
                const std::string name(line.substr(open + 1, std::min(close - open - 1, MaxPageNameLength)));
                _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
            }
        } else if (startsWith(line, "chars c")) {
            // The count line: the definitions follow.
        } else if (startsWith(line, "char")) {
            long id = 0, xOffset = 0, yOffset = 0, xAdvance = 0;
            float x = 0, y = 0, width = 0, height = 0;
            // A definition that lacks a key is skipped whole.
            if (reader.seek("id=") && reader.readLong(id) && reader.seek("x=") && reader.readFloat(x) &&
                reader.seek("y=") && reader.readFloat(y) && reader.seek("width=") && reader.readFloat(width) &&
                reader.seek("height=") && reader.readFloat(height) && reader.seek("xoffset=") &&
                reader.readLong(xOffset) && reader.seek("yoffset=") && reader.readLong(yOffset) &&
                reader.seek("xadvance=") && reader.readLong(xAdvance)) {
                BMFontDef definition;
                definition.charID = uint32_t(id);
                definition.rect = Rect(x, y, width, height);
                definition.xOffset = int16_t(xOffset);
                definition.yOffset = int16_t(yOffset);
                definition.xAdvance = int16_t(xAdvance);
                // A repeated id replaces the earlier definition, and the set holds it once.
                _fontDefDictionary[definition.charID] = definition;
                characterSet->insert(definition.charID);
            }
        } else if (startsWith(line, "kerning first")) {
            long first = 0, second = 0, amount = 0;
            if (reader.seek("first=") && reader.readLong(first) && reader.seek("second=") && reader.readLong(second) &&
                reader.seek("amount=") && reader.readLong(amount)) {
                // A repeated pair keeps the last amount.
                _kerningDictionary[kerningKey(uint32_t(first), uint32_t(second))] = int32_t(amount);
            }
        }
    }
    return characterSet;
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                                               const std::string& fntFile)
{
    auto characterSet = std::make_unique<std::set<uint32_t>>();
    // The first four bytes, the "BMF" tag and the byte after it, are skipped without being read.
    if (size < 4) {
        return nullptr;
    }
    size_t remains = size - 4;
    const unsigned char* cursor = data + 4;
    while (remains > 0) {
        // A block header or body that runs past the data means the file is cut short.
        if (remains < 5) {
            return nullptr;
        }
        const unsigned char type = cursor[0];
        const uint32_t blockSize = readU32(cursor + 1);
        cursor += 5;
        remains -= 5;
        // Example: with 30 bytes left the header uses 5, so a size up to 25 is accepted and 26
        // returns null.
        if (blockSize > remains) {
            return nullptr;
        }
        const unsigned char* block = cursor;
        switch (type) {
        case 1:
            // Only the size at bytes 0–1 and the padding bytes 7–10 are read, so the block needs
            // at least 11 bytes.
            if (blockSize < 11) {
                return nullptr;
            }
            _fontSize = readS16(block);
            _padding.top = block[7];
            _padding.right = block[8];
            _padding.bottom = block[9];
            _padding.left = block[10];
            break;
        case 2:
            if (blockSize < 2) {
                return nullptr;
            }
            _commonHeight = readU16(block);
            break;
        case 3: {
            // The name ends at the first NUL, or at the block's end when the block has none.
            const auto* end = static_cast<const unsigned char*>(std::memchr(block, 0, blockSize));
            const size_t length = end != nullptr ? size_t(end - block) : blockSize;
            const std::string name(reinterpret_cast<const char*>(block), std::min(length, MaxPageNameLength));
            _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, fntFile);
            break;
        }
        case 4:
            // Records are 20 bytes long and a partial record at the end is ignored; e.g. a 45-byte
            // block gives 2 definitions.
            for (uint32_t i = 0; i < blockSize / 20; ++i) {
                const unsigned char* record = block + size_t(i) * 20;
                BMFontDef definition;
                definition.charID = readU32(record);
                definition.rect =
                    Rect(readU16(record + 4), readU16(record + 6), readU16(record + 8), readU16(record + 10));
                definition.xOffset = readS16(record + 12);
                definition.yOffset = readS16(record + 14);
                definition.xAdvance = readS16(record + 16);
                _fontDefDictionary[definition.charID] = definition;
                characterSet->insert(definition.charID);
            }
            break;
        case 5:
            // Records of 10 bytes: two 4-byte codes and a signed 2-byte amount.
            for (uint32_t i = 0; i < blockSize / 10; ++i) {
                const unsigned char* record = block + size_t(i) * 10;
                _kerningDictionary[kerningKey(readU32(record), readU32(record + 4))] = readS16(record + 8);
            }
            break;
        // Blocks of other types are stepped over by their size.
        default:
            break;
        }
        cursor += blockSize;
        remains -= blockSize;
    }
    return characterSet;
}

namespace {

BMFontConfiguration* loadFntConfiguration(const std::string& fntFile)
{
    if (s_configurations == nullptr) {
        s_configurations = new Map<std::string, BMFontConfiguration*>();
    }
    // A failed load is not cached, so each request for a bad file parses it again.
    if (BMFontConfiguration* cached = s_configurations->at(fntFile)) {
        return cached;
    }
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFile);
    if (configuration != nullptr) {
        s_configurations->insert(fntFile, configuration);
    }
    return configuration;
}

TextureCache* textureCache()
{
    return Director::getInstance()->getTextureCache();
}

} // namespace

FontFNT::FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset)
    : _configuration(configuration), _imageOffset(imageOffset)
{
    // The retain keeps the configuration alive for this font after the cache drops or replaces it.
    _configuration->retain();
}

FontFNT::~FontFNT()
{
    _configuration->release();
}

FontFNT* FontFNT::create(const std::string& fntFile, const Vec2& imageOffset)
{
    BMFontConfiguration* configuration = loadFntConfiguration(fntFile);
    if (configuration == nullptr) {
        return nullptr;
    }
    TextureCache* cache = textureCache();
    // The image is loaded here only as a check; createFontAtlas fetches it again. The
    // configuration stays cached even when this check fails.
    if (cache == nullptr || cache->addImage(configuration->_atlasName) == nullptr) {
        return nullptr;
    }
    const float scale = Director::getInstance()->getContentScaleFactor();
    // Example: content scale 2 and offset (10, 4) store (5, 2), in the points that the definitions
    // use.
    auto* font = new (std::nothrow) FontFNT(configuration, Vec2(imageOffset.x / scale, imageOffset.y / scale));
    if (font == nullptr) {
        return nullptr;
    }
    // _fontSize starts at the file's size, so createFontAtlas applies no scaling unless the size
    // is changed afterwards.
    font->_fontSize = float(configuration->_fontSize);
    font->autorelease();
    return font;
}

int FontFNT::getOriginalFontSize() const
{
    return _configuration->_fontSize;
}

int FontFNT::getHorizontalKerningForChars(char32_t first, char32_t second) const
{
    const auto& kernings = _configuration->_kerningDictionary;
    auto found = kernings.find(BMFontConfiguration::kerningKey(uint32_t(first), uint32_t(second)));
    return found != kernings.end() ? found->second : 0;
}

std::unique_ptr<int[]> FontFNT::getHorizontalKerningForTextUTF32(const std::u32string& text, int& outLetterCount) const
{
    outLetterCount = int(text.size());
    if (text.empty()) {
        return nullptr;
    }
    // The trailing () zero-fills the array, so entry 0, which has no letter before it, stays 0;
    // e.g. "AV" yields {0, kerning of A then V}.
    std::unique_ptr<int[]> kernings(new (std::nothrow) int[text.size()]());
    if (!kernings) {
        return nullptr;
    }
    for (size_t k = 1; k < text.size(); ++k) {
        kernings[k] = getHorizontalKerningForChars(text[k - 1], text[k]);
    }
    return kernings;
}

FontAtlas* FontFNT::createFontAtlas()
{
    const std::set<uint32_t>* characters = _configuration->getCharacterSet();
    // With no definitions or a line height of 0 no atlas is made, and the atlas cache files
    // nothing.
    if (_configuration->_fontDefDictionary.empty() || characters == nullptr || characters->empty() ||
        _configuration->_commonHeight == 0) {
        return nullptr;
    }
    auto* atlas = new (std::nothrow) FontAtlas(this);
    if (atlas == nullptr) {
        return nullptr;
    }
    // A file of size 0 gives no scale to apply: its own line height stands.
    const float originalSize = float(_configuration->_fontSize);
    float factor = 1.0f;
    // Example: a file of size 32 drawn at 16 gives a factor of 0.5, so a line height of 40 becomes
    // 20; the letter definitions are not scaled here.
    if (std::fabs(_fontSize - originalSize) >= std::numeric_limits<float>::epsilon() && originalSize != 0.0f) {
        factor = _fontSize / originalSize;
    }
    atlas->setLineHeight(float(_configuration->_commonHeight) * factor);

    const float scale = Director::getInstance()->getContentScaleFactor();
    for (const auto& [code, fontDef] : _configuration->_fontDefDictionary) {
        // Codes above 65535 get no definition in the atlas.
        if (code > 65535) {
            continue;
        }
        // Only the image rectangle is divided by the content scale; the offsets and the advance
        // are copied as the file gives them.
        const Rect rect(fontDef.rect.origin.x / scale, fontDef.rect.origin.y / scale, fontDef.rect.size.width / scale,
                        fontDef.rect.size.height / scale);
        FontLetterDefinition definition;
        definition.U = rect.origin.x + _imageOffset.x;
        definition.V = rect.origin.y + _imageOffset.y;
        definition.width = rect.size.width;
        definition.height = rect.size.height;
        definition.offsetX = fontDef.xOffset;
        definition.offsetY = fontDef.yOffset;
        definition.textureID = 0;
        definition.validDefinition = true;
        definition.xAdvance = fontDef.xAdvance;
        atlas->addLetterDefinition(char32_t(code), definition);
    }

    TextureCache* cache = textureCache();
    Texture2D* texture = cache != nullptr ? cache->addImage(_configuration->_atlasName) : nullptr;
    if (texture == nullptr) {
        // The atlas made above is released so that no reference to it remains when its image
        // cannot be loaded.
        atlas->release();
        return nullptr;
    }
    atlas->addTexture(texture, 0);
    return atlas;
}

void FontFNT::purgeCachedData()
{
    // Fonts that retained a configuration keep it; later loads parse their files again.
    if (s_configurations != nullptr) {
        delete s_configurations;
        s_configurations = nullptr;
    }
}

void FontFNT::reloadBMFontResource(const std::string& fntFile)
{
    if (s_configurations == nullptr) {
        s_configurations = new Map<std::string, BMFontConfiguration*>();
    }
    // Erasing first means a failed parse leaves no entry, so the next create parses the file
    // again.
    s_configurations->erase(fntFile);
    BMFontConfiguration* configuration = BMFontConfiguration::create(fntFile);
    if (configuration != nullptr) {
        s_configurations->insert(fntFile, configuration);
        if (TextureCache* cache = textureCache()) {
            // The cached image at the new configuration's path is reloaded as well.
            cache->reloadTexture(configuration->_atlasName);
        }
    }
}

} // namespace engine
