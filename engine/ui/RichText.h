// A widget that shows runs of styled text, images and nodes as lines, wrapped to its width or as wide as their
// content, filled element by element or from a small XML markup; touching a linked run or image opens its target.
#pragma once

#include "engine/base/Ref.h"
#include "engine/base/Vector.h"
#include "engine/ui/Widget.h"
#include "engine/util/Color.h"
#include "engine/util/Size.h"
#include "engine/util/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Label;
class Node;
} // namespace engine

namespace engine::ui {

// One piece of a rich text. Main thread only.
class RichElement : public Ref
{
public:
    enum class Type : int32_t { TEXT = 0, IMAGE = 1, CUSTOM = 2, NEWLINE = 3 };

    ~RichElement() override = default;

    bool init(int tag, const Color3B& color, uint8_t opacity);
    bool hasType(Type type) const { return _type == type; }
    void setColor(const Color3B& color) { _color = color; }

    Type getType() const { return _type; }
    int getTag() const { return _tag; }
    const Color3B& getColor() const { return _color; }
    uint8_t getOpacity() const { return _opacity; }

protected:
    explicit RichElement(Type type) : _type(type) {}

    Type _type;
    int _tag = 0;
    Color3B _color;
    uint8_t _opacity = 0;
};

// A run of text in one style; line feeds inside it break lines.
class RichElementText : public RichElement
{
public:
    enum : uint32_t {
        ITALICS_FLAG = 1,
        BOLD_FLAG = 2,
        UNDERLINE_FLAG = 4,
        STRIKETHROUGH_FLAG = 8,
        URL_FLAG = 16,
        OUTLINE_FLAG = 32,
        SHADOW_FLAG = 64,
        GLOW_FLAG = 128
    };

    // The effect values are kept whatever the flags say; only the flags decide what is drawn.
    static RichElementText* create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                   const std::string& fontName, float fontSize, uint32_t flags = 0,
                                   const std::string& url = "", const Color3B& outlineColor = Color3B(255, 255, 255),
                                   int outlineSize = -1, const Color3B& shadowColor = Color3B(0, 0, 0),
                                   const Size& shadowOffset = Size(2.0f, -2.0f), int shadowBlurRadius = 0,
                                   const Color3B& glowColor = Color3B(255, 255, 255));
    bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& text, const std::string& fontName,
              float fontSize, uint32_t flags, const std::string& url, const Color3B& outlineColor, int outlineSize,
              const Color3B& shadowColor, const Size& shadowOffset, int shadowBlurRadius, const Color3B& glowColor);

    const std::string& getText() const { return _text; }
    const std::string& getFontName() const { return _fontName; }
    float getFontSize() const { return _fontSize; }
    uint32_t getFlags() const { return _flags; }
    const std::string& getUrl() const { return _url; }
    const Color3B& getOutlineColor() const { return _outlineColor; }
    int getOutlineSize() const { return _outlineSize; }
    const Color3B& getShadowColor() const { return _shadowColor; }
    const Size& getShadowOffset() const { return _shadowOffset; }
    int getShadowBlurRadius() const { return _shadowBlurRadius; }
    const Color3B& getGlowColor() const { return _glowColor; }

protected:
    RichElementText() : RichElement(Type::TEXT) {}

    std::string _text;
    std::string _fontName;
    float _fontSize = 0.0f;
    uint32_t _flags = 0;
    std::string _url;
    Color3B _outlineColor;
    int _outlineSize = -1;
    Color3B _shadowColor;
    Size _shadowOffset;
    int _shadowBlurRadius = 0;
    Color3B _glowColor;
};

// An image file or sprite frame, optionally scaled to a width and height and linked.
class RichElementImage : public RichElement
{
public:
    static RichElementImage* create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                    const std::string& url = "",
                                    Widget::TextureResType texType = Widget::TextureResType::LOCAL);
    bool init(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath, const std::string& url,
              Widget::TextureResType texType);

    // -1 keeps the image's own size in that direction.
    void setWidth(int width) { _width = width; }
    void setHeight(int height) { _height = height; }
    void setUrl(const std::string& url) { _url = url; }

    const std::string& getFilePath() const { return _filePath; }
    Widget::TextureResType getTextureType() const { return _textureType; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    const std::string& getUrl() const { return _url; }

protected:
    RichElementImage() : RichElement(Type::IMAGE) {}

    std::string _filePath;
    Widget::TextureResType _textureType = Widget::TextureResType::LOCAL;
    int _width = -1;
    int _height = -1;
    std::string _url;
};

// A node of the caller's, kept (retained) by the element and shown as it is.
class RichElementCustomNode : public RichElement
{
public:
    static RichElementCustomNode* create(int tag, const Color3B& color, uint8_t opacity, Node* customNode);
    bool init(int tag, const Color3B& color, uint8_t opacity, Node* customNode);
    ~RichElementCustomNode() override;

    Node* getCustomNode() const { return _customNode; }

protected:
    RichElementCustomNode() : RichElement(Type::CUSTOM) {}

    Node* _customNode = nullptr;
};

// Ends the current line.
class RichElementNewLine : public RichElement
{
public:
    static RichElementNewLine* create(int tag, const Color3B& color, uint8_t opacity);

protected:
    RichElementNewLine() : RichElement(Type::NEWLINE) {}
};

// Main thread only.
class RichText : public Widget
{
public:
    enum WrapMode : int32_t { WRAP_PER_WORD = 0, WRAP_PER_CHAR = 1 };
    enum class HorizontalAlignment : int32_t { LEFT = 0, CENTER = 1, RIGHT = 2 };

    using OpenUrlHandler = std::function<void(const std::string& url)>;
    // A markup tag's handler: from the tag's attributes, a style map (possibly empty) and an element (possibly null).
    using VisitEnterHandler = std::function<std::pair<ValueMap, RichElement*>(const ValueMap& tagAttrValueMap)>;

    // The keys of the defaults map and the texts they hold.
    static inline const std::string KEY_VERTICAL_SPACE = "KEY_VERTICAL_SPACE";
    static inline const std::string KEY_WRAP_MODE = "KEY_WRAP_MODE";
    static inline const std::string KEY_HORIZONTAL_ALIGNMENT = "KEY_HORIZONTAL_ALIGNMENT";
    static inline const std::string KEY_FONT_COLOR_STRING = "KEY_FONT_COLOR_STRING";
    static inline const std::string KEY_FONT_SIZE = "KEY_FONT_SIZE";
    static inline const std::string KEY_FONT_SMALL = "KEY_FONT_SMALL";
    static inline const std::string KEY_FONT_BIG = "KEY_FONT_BIG";
    static inline const std::string KEY_FONT_FACE = "KEY_FONT_FACE";
    static inline const std::string KEY_TEXT_BOLD = "KEY_TEXT_BOLD";
    static inline const std::string KEY_TEXT_ITALIC = "KEY_TEXT_ITALIC";
    static inline const std::string KEY_TEXT_LINE = "KEY_TEXT_LINE";
    static inline const std::string VALUE_TEXT_LINE_NONE = "VALUE_TEXT_LINE_NONE";
    static inline const std::string VALUE_TEXT_LINE_DEL = "VALUE_TEXT_LINE_DEL";
    static inline const std::string VALUE_TEXT_LINE_UNDER = "VALUE_TEXT_LINE_UNDER";
    static inline const std::string KEY_TEXT_STYLE = "KEY_TEXT_STYLE";
    static inline const std::string VALUE_TEXT_STYLE_NONE = "VALUE_TEXT_STYLE_NONE";
    static inline const std::string VALUE_TEXT_STYLE_OUTLINE = "VALUE_TEXT_STYLE_OUTLINE";
    static inline const std::string VALUE_TEXT_STYLE_SHADOW = "VALUE_TEXT_STYLE_SHADOW";
    static inline const std::string VALUE_TEXT_STYLE_GLOW = "VALUE_TEXT_STYLE_GLOW";
    static inline const std::string KEY_TEXT_OUTLINE_COLOR = "KEY_TEXT_OUTLINE_COLOR";
    static inline const std::string KEY_TEXT_OUTLINE_SIZE = "KEY_TEXT_OUTLINE_SIZE";
    static inline const std::string KEY_TEXT_SHADOW_COLOR = "KEY_TEXT_SHADOW_COLOR";
    static inline const std::string KEY_TEXT_SHADOW_OFFSET_WIDTH = "KEY_TEXT_SHADOW_OFFSET_WIDTH";
    static inline const std::string KEY_TEXT_SHADOW_OFFSET_HEIGHT = "KEY_TEXT_SHADOW_OFFSET_HEIGHT";
    static inline const std::string KEY_TEXT_SHADOW_BLUR_RADIUS = "KEY_TEXT_SHADOW_BLUR_RADIUS";
    static inline const std::string KEY_TEXT_GLOW_COLOR = "KEY_TEXT_GLOW_COLOR";
    static inline const std::string KEY_URL = "KEY_URL";
    static inline const std::string KEY_ANCHOR_FONT_COLOR_STRING = "KEY_ANCHOR_FONT_COLOR_STRING";
    static inline const std::string KEY_ANCHOR_TEXT_BOLD = "KEY_ANCHOR_TEXT_BOLD";
    static inline const std::string KEY_ANCHOR_TEXT_ITALIC = "KEY_ANCHOR_TEXT_ITALIC";
    static inline const std::string KEY_ANCHOR_TEXT_LINE = "KEY_ANCHOR_TEXT_LINE";
    static inline const std::string KEY_ANCHOR_TEXT_STYLE = "KEY_ANCHOR_TEXT_STYLE";
    static inline const std::string KEY_ANCHOR_TEXT_OUTLINE_COLOR = "KEY_ANCHOR_TEXT_OUTLINE_COLOR";
    static inline const std::string KEY_ANCHOR_TEXT_OUTLINE_SIZE = "KEY_ANCHOR_TEXT_OUTLINE_SIZE";
    static inline const std::string KEY_ANCHOR_TEXT_SHADOW_COLOR = "KEY_ANCHOR_TEXT_SHADOW_COLOR";
    static inline const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH = "KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH";
    static inline const std::string KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT = "KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT";
    static inline const std::string KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS = "KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS";
    static inline const std::string KEY_ANCHOR_TEXT_GLOW_COLOR = "KEY_ANCHOR_TEXT_GLOW_COLOR";

    static RichText* create();
    // Null when the markup does not parse.
    static RichText* createWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                                   const OpenUrlHandler& handleOpenUrl = nullptr);
    bool initWithXML(const std::string& xml, const ValueMap& defaults = ValueMap(),
                     const OpenUrlHandler& handleOpenUrl = nullptr);

    // Every change to the element list is laid out at the next visit (or formatText).
    void insertElement(RichElement* element, int index);
    void addElement(RichElement* element);
    void removeElement(int index);
    void removeElement(RichElement* element);
    const std::vector<RichElement*>& getElements() const { return _richElements; }

    void setWrapMode(int wrapMode);
    int getWrapMode() const;
    void setHorizontalAlignment(int alignment);
    int getHorizontalAlignment() const;
    void setVerticalSpace(float space);
    void setFontColor(const std::string& color);
    std::string getFontColor() const;
    Color3B getFontColor3B() const;
    void setFontSize(float size);
    float getFontSize() const;
    void setFontFace(const std::string& face);
    std::string getFontFace() const;
    void setAnchorFontColor(const std::string& color);
    std::string getAnchorFontColor() const;
    Color3B getAnchorFontColor3B() const;
    void setAnchorTextBold(bool enable);
    bool isAnchorTextBold() const;
    void setAnchorTextItalic(bool enable);
    bool isAnchorTextItalic() const;
    void setAnchorTextDel(bool enable);
    bool isAnchorTextDel() const;
    void setAnchorTextUnderline(bool enable);
    bool isAnchorTextUnderline() const;
    void setAnchorTextOutline(bool enable, const Color3B& outlineColor = Color3B(255, 255, 255), int outlineSize = -1);
    bool isAnchorTextOutline() const;
    Color3B getAnchorTextOutlineColor3B() const;
    int getAnchorTextOutlineSize() const;
    void setAnchorTextShadow(bool enable, const Color3B& shadowColor = Color3B(0, 0, 0),
                             const Size& offset = Size(2.0f, -2.0f), int blurRadius = 0);
    bool isAnchorTextShadow() const;
    Color3B getAnchorTextShadowColor3B() const;
    Size getAnchorTextShadowOffset() const;
    int getAnchorTextShadowBlurRadius() const;
    void setAnchorTextGlow(bool enable, const Color3B& glowColor = Color3B(255, 255, 255));
    bool isAnchorTextGlow() const;
    Color3B getAnchorTextGlowColor3B() const;
    // Stores the known keys of the map, each converted to its own kind; other keys are ignored.
    void setDefaults(const ValueMap& defaults);
    const ValueMap& getDefaults() const { return _defaults; }

    // "#rgb", "#rrggbb" or "#rrggbbaa" (alpha dropped); any other length is white.
    static Color3B parseColor3B(const std::string& color);
    static std::string colorString(const Color3B& color);
    static std::string colorString(const Color4B& color);

    void setOpenUrlHandler(const OpenUrlHandler& handleOpenUrl);
    // Without a handler the application opens the target.
    void openUrl(const std::string& url);

    // The process-wide markup tag table, shared by every rich text.
    static void registerTag(const std::string& tag, bool isFontElement, const VisitEnterHandler& handleVisitEnter);
    static void unregisterTag(const std::string& tag);

    // Builds the rendered nodes when the elements or the wrap settings changed since the last layout.
    void formatText();

    std::string getDescription() const override;
    void ignoreContentAdaptWithSize(bool ignore) override;
    bool init() override;

protected:
    RichText();
    ~RichText() override;

    void initRenderer() override;
    void adaptRenderers() override;

    void layoutTextElement(const RichElementText& element);
    void layoutImageElement(const std::string& filePath, int width, int height, const std::string& url);
    void layoutNodeElement(Node* node);
    void placeLines();
    void addLine();
    void appendToLine(Node* node);
    void alignLine(const Vector<Node*>& line, float width);
    // The change of the line's width after trailing spaces are cut from its last label (0 or negative).
    float trimTrailingSpaces(const Vector<Node*>& line);
    // A label for a run with the run's flag effects, colour and opacity (and its link when linked); null when no
    // font could be made.
    Label* makeTextLabel(const RichElementText& element, const std::string& text, bool linked = true);
    // The width of a label of the run holding the first n characters of the rest of its line's text.
    using PieceWidth = std::function<float(size_t n)>;
    // How many leading characters of chars[start..] fit the rest of the line, by word or by character.
    int splitByWord(const PieceWidth& widthOf, const std::vector<std::string>& chars, size_t start, int estimate) const;
    int splitByCharacter(const PieceWidth& widthOf, size_t count, int estimate) const;
    bool isLineEmpty() const { return _leftSpaceWidth == _customSize.width; }
    // The label of text for the run, or, when the text image it would draw does not fit what is left of the
    // layout's budget, a node of the label's size that draws nothing. imageBytes and imageSize are those of a
    // system-font label's text image (0 and unused for TrueType labels).
    Node* makePiece(const RichElementText& element, const std::string& text, size_t imageBytes, const Size& imageSize);

    bool _formatTextDirty = true;
    // Each element is retained while listed.
    std::vector<RichElement*> _richElements;
    std::vector<Vector<Node*>> _elementRenders;
    std::vector<float> _lineHeights;
    float _leftSpaceWidth = 0.0f;
    // The bytes of system-font text images that this layout's labels draw, and whether some were left undrawn.
    size_t _textImageBytes = 0;
    bool _textImagesCut = false;
    ValueMap _defaults;
    OpenUrlHandler _handleOpenUrl;
};

} // namespace engine::ui
