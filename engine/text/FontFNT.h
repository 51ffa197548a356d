// Bitmap fonts: a page image with the glyphs drawn in it and a BMFont control file (text or binary) that says where
// each character lies. Parsed configurations are cached per file; the font's atlas is the image with one
// definition per character.
#pragma once

#include "engine/base/Ref.h"
#include "engine/text/Font.h"
#include "engine/util/Rect.h"
#include "engine/util/Vec2.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

namespace engine {

struct BMFontDef
{
    uint32_t charID = 0;
    // In the page image, pixels.
    Rect rect;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

struct BMFontPadding
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class BMFontConfiguration : public Ref
{
public:
    // Null when the file cannot be read or parsed.
    static BMFontConfiguration* create(const std::string& fntFile);
    // A configuration parsed from the bytes of a control file (page names resolve relative to fntFile); null when
    // they do not parse.
    static BMFontConfiguration* createWithData(const std::string& data, const std::string& fntFile);

    const std::set<uint32_t>* getCharacterSet() const { return _characterSet.get(); }
    std::string description() const;
    void purgeFontDefDictionary() { _fontDefDictionary.clear(); }
    void purgeKerningDictionary() { _kerningDictionary.clear(); }

    static uint64_t kerningKey(uint32_t first, uint32_t second) { return uint64_t(first) << 32 | second; }

    std::unordered_map<uint32_t, BMFontDef> _fontDefDictionary;
    int32_t _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint64_t, int32_t> _kerningDictionary;
    int32_t _fontSize = 0;

private:
    BMFontConfiguration() = default;
    std::unique_ptr<std::set<uint32_t>> parseConfigFile(const std::string& fntFile);
    std::unique_ptr<std::set<uint32_t>> parseData(const std::string& data, const std::string& fntFile);
    std::unique_ptr<std::set<uint32_t>> parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                              const std::string& fntFile);
    std::unique_ptr<std::set<uint32_t>> parseTextConfigFile(const std::string& data, const std::string& fntFile);

    std::unique_ptr<std::set<uint32_t>> _characterSet;
};

class FontFNT : public Font
{
public:
    // imageOffset in pixels; null when the file does not parse or its page image cannot be loaded.
    static FontFNT* create(const std::string& fntFile, const Vec2& imageOffset = Vec2::ZERO);
    // The cached configurations, all dropped.
    static void purgeCachedData();
    // Reads the file again into the cache and its page image into its texture.
    static void reloadBMFontResource(const std::string& fntFile);

    ~FontFNT() override;

    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKerningForTextUTF32(const std::u32string& text,
                                                            int& outLetterCount) const override;

    int getOriginalFontSize() const;
    void setFontSize(float size) { _fontSize = size; }
    int getHorizontalKerningForChars(char32_t first, char32_t second) const;
    BMFontConfiguration* getConfiguration() const { return _configuration; }

private:
    FontFNT(BMFontConfiguration* configuration, const Vec2& imageOffset);

    BMFontConfiguration* _configuration;
    Vec2 _imageOffset;
    float _fontSize = 0.0f;
};

} // namespace engine
