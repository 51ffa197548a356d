// The glyph pages and letter definitions that every label of one font request shares. TrueType atlases render
// characters on demand into 512 × 512 pages; bitmap-font and character-map atlases hold their font's one image.
#pragma once

#include "engine/base/Ref.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Font;
class FontFreeType;
class Texture2D;

// Where one character's image lies in its page and how it is placed and advanced.
struct FontLetterDefinition
{
    // Top-left corner and size of the image cell, in points.
    float U = 0.0f;
    float V = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    // The cell's top-left corner from the pen: right, and down from the line top.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    int32_t textureID = 0;
    // It has an image or at least an advance.
    bool validDefinition = false;
    int32_t xAdvance = 0;
};

class FontAtlas : public Ref
{
public:
    static constexpr int CacheTextureWidth = 512;
    static constexpr int CacheTextureHeight = 512;
    // The pixels a TrueType glyph's cell grows by beyond its image, so that filtering never reads a neighbour.
    static constexpr int TrueTypeEdgeExtend = 2;
    static const char* const CMD_PURGE_FONTATLAS;
    static const char* const CMD_RESET_FONTATLAS;

    // Retains the font.
    explicit FontAtlas(Font* font);
    ~FontAtlas() override;

    // Renders the characters of the text that have no definition yet; true when at least one was processed.
    bool prepareLetterDefinitions(const std::u32string& utf32Text);
    // Copies the definition and answers its validity; false, and outDefinition untouched, for an unknown character.
    bool getLetterDefinitionForChar(char32_t character, FontLetterDefinition& outDefinition) const;
    void addLetterDefinition(char32_t character, const FontLetterDefinition& definition);
    std::unordered_map<char32_t, FontLetterDefinition>& getLetterDefinitions() { return _letterDefinitions; }

    // Retains the texture; one already stored under the page is not released.
    void addTexture(Texture2D* texture, int64_t page);
    // Null for a page that does not exist.
    Texture2D* getTexture(int64_t page);
    const std::unordered_map<int64_t, Texture2D*>& getTextures() const { return _atlasTextures; }

    float getLineHeight() const { return _lineHeight; }
    void setLineHeight(float height) { _lineHeight = height; }
    Font* getFont() const { return _font; }
    // A TrueType font's file name without its folders; empty for other fonts.
    std::string getFontName() const;

    void scaleFontLetterDefinition(float factor);
    void setAntiAliasTexParameters();
    void setAliasTexParameters();
    bool isAntialiasEnabled() const { return _antialiasEnabled; }

    // Drops every page and definition, then tells the labels that use the atlas to rebuild their letters.
    void purgeTexturesAtlas();
    void onRendererRecreated(void* event);

    int getCurrentPage() const { return _currentPage; }
    float getCurrentPageOrigX() const { return _currentPageOrigX; }
    float getCurrentPageOrigY() const { return _currentPageOrigY; }
    int getLetterPadding() const { return _letterPadding; }
    int getLetterEdgeExtend() const { return _letterEdgeExtend; }

    // GBK codes of the characters for a GB2312 face, converted one character at a time (codes of characters below
    // 256 are the characters; a character the converter cannot take maps to 0). Opens the converter into
    // converter on first use.
    static std::vector<std::pair<char32_t, uint64_t>> convertToGB2312Codes(const std::u32string& chars,
                                                                           void*& converter);

private:
    void reinitPages();
    void reset();
    Texture2D* newPageTexture() const;
    void updateTextureContent(int startY);
    std::vector<std::pair<char32_t, uint64_t>> findNewCharacters(const std::u32string& text);

    std::unordered_map<int64_t, Texture2D*> _atlasTextures;
    std::unordered_map<char32_t, FontLetterDefinition> _letterDefinitions;
    float _lineHeight = 0.0f;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    // iconv_t, opened on first use for GB2312 faces.
    void* _iconv = nullptr;
    int _currentPage = 0;
    std::vector<unsigned char> _currentPageData;
    std::vector<unsigned char> _currentPageDataRGBA;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    int _letterPadding = 0;
    int _letterEdgeExtend = 0;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
    int _currLineHeight = 0;
};

} // namespace engine
