// The text node: TrueType, bitmap-font, character-map and system-font text, laid out lazily before the next draw,
// with shadow, outline, glow, bold, italics, underline and strike-through. Main thread only.
#pragma once

#include "engine/base/Vector.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Types.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/FontDefinition.h"
#include "engine/text/LabelProtocol.h"
#include "engine/util/Color.h"
#include "engine/util/Size.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class DrawNode;
class EventCustom;
class EventListenerCustom;
class FontAtlas;
class Sprite;
class TextureAtlas;
struct FontLetterDefinition;

namespace backend {
class ProgramState;
}

// Only normal, outline and glow are ever current; the other values name effects for disableEffect.
enum class LabelEffect : int32_t {
    NORMAL,
    OUTLINE,
    SHADOW,
    GLOW,
    ITALICS,
    BOLD,
    UNDERLINE,
    STRIKETHROUGH,
    ALL,
};

// The sprite of one handed-out letter. It is never drawn by itself: its quad lives in the label's glyph page, where
// moving, colouring or hiding the letter rewrites it.
class LabelLetter : public Sprite
{
public:
    static LabelLetter* create();
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect);

    // Hides or shows the letter's quad; the node itself stays hidden.
    void setVisible(bool visible) override;
    bool isVisible() const override { return _letterVisible; }
    void updateTransform() override;
    void updateColor() override;

protected:
    LabelLetter();

    bool _letterVisible = true;
};

class Label : public Node, public LabelProtocol, public BlendProtocol
{
public:
    enum class LabelType : int32_t {
        TTF,
        BMFONT,
        CHARMAP,
        STRING_TEXTURE,
    };

    enum class Overflow : int32_t {
        NONE,
        CLAMP,
        SHRINK,
        RESIZE_HEIGHT,
    };

    // One laid-out character.
    struct LetterRecord
    {
        char32_t utf32Char = 0;
        bool valid = false;
        float positionX = 0.0f;
        float positionY = 0.0f;
        int32_t atlasIndex = -1;
        int32_t lineIndex = 0;
    };

    // The three draws of one glyph page: shadow, outline and text, each with its own copy of the program state.
    struct PageCommands
    {
        PageCommands();
        ~PageCommands();
        PageCommands(const PageCommands&) = delete;
        PageCommands& operator=(const PageCommands&) = delete;
        // Text, shadow, outline.
        std::array<CustomCommand*, 3> getCommands();

        // What a command's buffers last received: a frame with the same quads writes nothing into them.
        struct Written
        {
            backend::Buffer* vertexBuffer = nullptr;
            backend::Buffer* indexBuffer = nullptr;
            std::vector<uint8_t> vertices;
            std::vector<uint8_t> indices;
        };
        Written& writtenBy(const CustomCommand& command);

        CustomCommand textCommand;
        CustomCommand outlineCommand;
        CustomCommand shadowCommand;
        Written textWritten;
        Written outlineWritten;
        Written shadowWritten;
    };

    // The widest outline, in points: the font atlas holds no wider ring (FontFreeType::MaxOutlineSize pixels at the
    // content scale of 1 this program runs at).
    static constexpr int MaxOutlineSize = 128;

    // Creation: null when the font source fails.
    static Label* create();
    static Label* createWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                                const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithBMFont(const std::string& bmfontPath, const std::string& text,
                                   TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0,
                                   const Vec2& imageOffset = Vec2::ZERO);
    static Label* createWithCharMap(const std::string& plistFile);
    static Label* createWithCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    static Label* createWithCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);

    bool initWithTTF(const std::string& text, const std::string& fontFilePath, float fontSize,
                     const Size& dimensions = Size::ZERO, TextHAlignment hAlignment = TextHAlignment::LEFT,
                     TextVAlignment vAlignment = TextVAlignment::TOP);
    bool initWithTTF(const TTFConfig& ttfConfig, const std::string& text,
                     TextHAlignment hAlignment = TextHAlignment::LEFT, int maxLineWidth = 0);

    // Font sources.
    virtual bool setTTFConfig(const TTFConfig& ttfConfig);
    virtual const TTFConfig& getTTFConfig() const { return _fontConfig; }
    virtual bool setBMFontFilePath(const std::string& bmfontFilePath, const Vec2& imageOffset = Vec2::ZERO,
                                   float fontSize = 0.0f);
    virtual bool setCharMap(const std::string& charMapFile, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    virtual bool setCharMap(const std::string& plistFile);
    virtual void setSystemFontName(const std::string& fontName);
    virtual const std::string& getSystemFontName() const { return _systemFont; }
    virtual void setSystemFontSize(float fontSize);
    virtual float getSystemFontSize() const { return _systemFontSize; }
    virtual void requestSystemFontRefresh() { _systemFontDirty = true; }

    // Text.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _utf8Text; }
    virtual void setTextColor(const Color4B& color);

    // Effects.
    virtual void enableShadow(const Color4B& shadowColor = Color4B::BLACK, const Size& offset = Size(2, -2),
                              int blurRadius = 0);
    // An outline wider than MaxOutlineSize is cut to it with a log line.
    virtual void enableOutline(const Color4B& outlineColor, int outlineSize = -1);
    virtual void enableGlow(const Color4B& glowColor);
    virtual void disableEffect();
    virtual void disableEffect(LabelEffect effect);

    // Lays the text out (glyph labels) or renders it (system font) now.
    virtual void updateContent();
    // The letter's sprite, handed out and kept as a child; null for system-font text and letters without a quad.
    virtual Sprite* getLetter(int letterIndex);

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override;

    virtual void setFontAtlas(FontAtlas* atlas, bool distanceFieldEnabled = false, bool useA8Shader = false);
    virtual bool alignText();
    virtual void updateShaderProgram();

    // Layout settings.
    void setDimensions(float width, float height);
    const Size& getDimensions() const { return _labelDimensions; }
    void setWidth(float width) { setDimensions(width, _labelHeight); }
    float getWidth() const { return _labelWidth; }
    void setHeight(float height) { setDimensions(_labelWidth, height); }
    float getHeight() const { return _labelHeight; }
    void setMaxLineWidth(float maxLineWidth);
    float getMaxLineWidth() const { return _maxLineWidth; }
    void setAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    void setAlignment(TextHAlignment hAlignment, TextVAlignment vAlignment);
    TextHAlignment getTextAlignment() const { return _hAlignment; }
    void setHorizontalAlignment(TextHAlignment hAlignment) { setAlignment(hAlignment, _vAlignment); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    void setVerticalAlignment(TextVAlignment vAlignment) { setAlignment(_hAlignment, vAlignment); }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }
    void setLineHeight(float height);
    float getLineHeight() const;
    void setLineSpacing(float height);
    float getLineSpacing() const { return _lineSpacing; }
    void setAdditionalKerning(float space);
    float getAdditionalKerning() const { return _additionalKerning; }
    // With a wrap width, lines break between any two characters instead of between words.
    void setLineBreakAnywhere(bool breakAnywhere);
    void enableWrap(bool enable);
    bool isWrapEnabled() const { return _enableWrap; }
    void setOverflow(Overflow overflow);
    Overflow getOverflow() const { return _overflow; }
    void setBMFontSize(float fontSize);
    float getBMFontSize() const { return _bmFontSize; }
    void reloadBMFont(float fontSize);
    float getRenderingFontSize() const;
    const Color4B& getTextColor() const { return _textColor; }
    const Color4F& getEffectColor() const { return _effectColorF; }
    LabelEffect getLabelEffectType() const { return _currLabelEffect; }
    LabelType getLabelType() const { return _currentLabelType; }
    FontAtlas* getFontAtlas() const { return _fontAtlas; }
    float getOutlineSize() const { return _outlineSize; }
    float getBMFontScale() const { return _bmfontScale; }

    void enableItalics();
    void enableBold();
    void enableUnderline();
    void enableStrikethrough();
    bool isShadowEnabled() const { return _shadowEnabled; }
    Size getShadowOffset() const { return _shadowOffset; }
    float getShadowBlurRadius() const { return 0.0f; }
    Color4F getShadowColor() const { return _shadowColor4F; }
    bool isBoldEnabled() const { return _boldEnabled; }
    bool isStrikethroughEnabled() const { return _strikethroughEnabled; }
    DrawNode* getUnderlineNode() const { return _underlineNode; }

    int getStringLength();
    int getLineCount();

    FontDefinition getFontDefinition() const;

    // Results of the last layout, for the node's owners and the tests.
    bool isContentDirty() const { return _contentDirty; }
    bool isSystemFontDirty() const { return _systemFontDirty; }
    float getTextHeight() const { return _textDesiredHeight; }
    const std::vector<float>& getLineWidths() const { return _linesWidth; }
    const std::vector<float>& getLineOffsetsX() const { return _linesOffsetX; }
    float getLetterOffsetY() const { return _letterOffsetY; }
    float getTopClipLine() const { return _tailoredTopY; }
    float getBottomClipLine() const { return _tailoredBottomY; }
    const std::vector<LetterRecord>& getLetterRecords() const { return _lettersInfo; }
    float getRequestedFontSize() const { return _originalFontSize; }
    // One batch node per glyph page; their atlases hold the quads of the laid-out letters. They are not children: the
    // label draws their atlases itself.
    const std::vector<SpriteBatchNode*>& getPageBatchNodes() const { return _batchNodes; }
    // One set per page, and one per QuadCommand::kMaxQuads quads of a page that holds more, in page order.
    const std::vector<std::unique_ptr<PageCommands>>& getPageCommands() const { return _pageCommands; }
    QuadCommand& getQuadCommand() { return _quadCommand; }
    backend::ProgramState* getLabelProgramState() const { return _programState; }
    // The sprites of the rendered system-font text and of its shadow, or null.
    Sprite* getTextSprite() const { return _textSprite; }
    Sprite* getShadowSprite() const { return _shadowNode; }

    // Node.
    std::string getDescription() const override;
    void setGlobalZOrder(float globalZOrder) override;
    const Size& getContentSize() const override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    Rect getBoundingBox() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;
    void setProgramState(backend::ProgramState* programState) override;
    void updateColor() override;

    Label(TextHAlignment hAlignment = TextHAlignment::LEFT, TextVAlignment vAlignment = TextVAlignment::TOP);
    ~Label() override;

protected:
    using TokenLength = int (Label::*)(const std::u32string& text, int startIndex, int textLength);

    void reset();
    bool applyTTFConfig(const TTFConfig& ttfConfig);
    void rescaleToRequestedFontSize();
    void restoreRequestedFontSize();
    void applyFontSize(float fontSize);
    // Hears from here on when a font atlas is purged and reset.
    void listenForAtlasResets();
    void onPurgeFontAtlas(EventCustom* event);
    void onResetFontAtlas(EventCustom* event);
    void createUnderlineNode();
    void setBoldShadowAndKerning();

    // Layout.
    bool findLetterDefinition(char32_t character, FontLetterDefinition& definition) const;
    int wordTokenLength(const std::u32string& text, int startIndex, int textLength);
    int charTokenLength(const std::u32string&, int, int) { return 1; }
    bool wrapText(TokenLength tokenLength);
    bool wrapTextByWord() { return wrapText(&Label::wordTokenLength); }
    bool wrapTextByChar() { return wrapText(&Label::charTokenLength); }
    void recordLetter(int index, char32_t character, bool valid, float x, float y, int line);
    void recordPlaceholder(int index, char32_t character);
    void computeLineOffsets();
    // Breaks the text into lines by word or by character, as the label is set, and places them.
    void wrapLines();
    bool buildQuads();
    int computeLineCount() const;
    bool isTooTall() const;
    bool isTooWide() const;
    bool isLetterOutside(float x, int lineIndex) const;
    void shrinkToFit(bool (Label::*test)() const);
    void updateBMFontScale();
    bool computeKernings(const std::u32string& text);
    float letterScale() const;
    void releasePages();
    void updateLetterSprites();
    void updateLetterSpriteScale(Sprite* sprite);

    // Drawing.
    void updateUniformLocations();
    void setVertexLayout(PipelineDescriptor& descriptor);
    void assignPageProgramStates(PageCommands& commands);
    void updateBlendState();
    // The commands drawing quads [first, first + count) of a page.
    static size_t chunksOf(size_t quads);
    void fillPageBuffers(TextureAtlas* atlas, size_t first, size_t count, PageCommands& commands,
                         CustomCommand& command);
    void queuePageChunk(PageCommands& commands, Texture2D* texture, TextureAtlas* atlas, size_t first, size_t count,
                        Renderer* renderer, const Mat4& mvp, const Mat4& transform);
    void queuePageCommands(PageCommands& commands, TextureAtlas* atlas, size_t first, size_t count,
                           Renderer* renderer, const Mat4& transform);
    void drawTextSprite(bool visible, Renderer* renderer, uint32_t flags);
    void createTextSprite(const FontDefinition& definition);
    void createShadowSprite(const FontDefinition& definition);
    void releaseTextSprites();
    void drawUnderline();

    LabelType _currentLabelType = LabelType::STRING_TEXTURE;
    bool _contentDirty = false;
    std::u32string _utf32Text;
    std::string _utf8Text;
    int _numberOfLines = 0;
    std::string _bmFontPath;
    TTFConfig _fontConfig;
    float _outlineSize = 0.0f;
    bool _systemFontDirty = false;
    std::string _systemFont = "Helvetica";
    float _systemFontSize = 12.0f;
    Sprite* _textSprite = nullptr;
    Sprite* _shadowNode = nullptr;
    FontAtlas* _fontAtlas = nullptr;
    // Retained.
    std::vector<SpriteBatchNode*> _batchNodes;
    std::vector<LetterRecord> _lettersInfo;
    Rect _reusedRect;
    int _lengthOfString = 0;
    float _lineHeight = 0.0f;
    float _lineSpacing = 0.0f;
    float _additionalKerning = 0.0f;
    std::unique_ptr<int[]> _horizontalKernings;
    int _horizontalKerningCount = 0;
    bool _lineBreakAnywhere = false;
    float _maxLineWidth = 0.0f;
    Size _labelDimensions;
    float _labelWidth = 0.0f;
    float _labelHeight = 0.0f;
    TextHAlignment _hAlignment = TextHAlignment::LEFT;
    TextVAlignment _vAlignment = TextVAlignment::TOP;
    float _textDesiredHeight = 0.0f;
    std::vector<float> _linesWidth;
    std::vector<float> _linesOffsetX;
    float _letterOffsetY = 0.0f;
    float _tailoredTopY = 0.0f;
    float _tailoredBottomY = 0.0f;
    LabelEffect _currLabelEffect = LabelEffect::NORMAL;
    Color4F _effectColorF = Color4F::BLACK;
    Color4B _textColor = Color4B::WHITE;
    Color4F _textColorF = Color4F::WHITE;
    QuadCommand _quadCommand;
    // The quad path's further commands for a page of more quads than one command draws.
    std::vector<std::unique_ptr<QuadCommand>> _extraQuadCommands;
    std::vector<std::unique_ptr<PageCommands>> _pageCommands;
    Mat4 _shadowTransform;
    bool _useDistanceField = false;
    bool _useA8Shader = false;
    bool _shadowDirty = false;
    bool _shadowEnabled = false;
    Size _shadowOffset;
    Color4F _shadowColor4F = Color4F(0, 0, 0, 0);
    Color3B _shadowColor3B = Color3B(0, 0, 0);
    uint8_t _shadowOpacity = 0;
    bool _blendFuncDirty = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _insideBounds = true;
    bool _isOpacityModifyRGB = false;
    // Letter sprites handed out by getLetter, by letter index; they are children of the label.
    std::unordered_map<int, Sprite*> _letters;
    EventListenerCustom* _purgeTextureListener = nullptr;
    EventListenerCustom* _resetTextureListener = nullptr;
    bool _enableWrap = true;
    float _bmFontSize = -1.0f;
    float _bmfontScale = 1.0f;
    Overflow _overflow = Overflow::NONE;
    float _originalFontSize = 0.0f;
    bool _boldEnabled = false;
    DrawNode* _underlineNode = nullptr;
    bool _strikethroughEnabled = false;
    backend::UniformLocation _mvpMatrixLocation;
    backend::UniformLocation _textureLocation;
    backend::UniformLocation _alphaTextureLocation;
    backend::UniformLocation _textColorLocation;
    backend::UniformLocation _effectColorLocation;
    backend::UniformLocation _effectTypeLocation;
    backend::ProgramState* _programState = nullptr;

    // Scratch copies of the atlas's letter definitions for the shrink trials, kept to avoid reallocating.
    std::unordered_map<char32_t, FontLetterDefinition> _shrinkBackup;
};

} // namespace engine
