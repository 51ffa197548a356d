/*
 * Builds a widget's display from a list of rich elements (text runs, images, custom nodes and line
 * breaks). formatText, reached through adaptRenderers whenever _formatTextDirty is set, turns them
 * into protected child nodes grouped in lines, and placeLines positions and aligns those lines.
 * With the size ignored, each element becomes one node and only line breaks start lines. Otherwise
 * text is cut to fit _customSize.width, per word or per character, and widths are measured through
 * LabelPieces so a label is made only for the text a line keeps. System-font text drawn as images
 * counts against a byte budget, past which pieces become empty nodes of the same size. _defaults
 * holds the style values read during layout and by the getters, and linked runs and images get a
 * ListenerComponent that opens their target.
 */
#include "engine/ui/RichText.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/FinishCreate.h"
#include "engine/base/Log.h"
#include "engine/base/Touch.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Component.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/text/LabelPieces.h"
#include "engine/util/Rect.h"
#include "engine/util/StringUtils.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <sstream>
#include <utility>

namespace engine::ui {

namespace {

// Opens a link target when a touch ends on the node that shows a linked run or image.
class ListenerComponent : public Component
{
public:
    // Set as the name of each component made here.
    static inline const std::string COMPONENT_NAME = "engine_ui_UIRichText_ListenerComponent";

    static ListenerComponent* create(Node* parent, const std::string& url, RichText::OpenUrlHandler handleOpenUrl)
    {
        // Null if allocation fails. Otherwise it is autoreleased, so it lives only if added to a
        // node.
        auto* component = new (std::nothrow) ListenerComponent(parent, url, std::move(handleOpenUrl));
        if (component != nullptr) {
            component->autorelease();
        }
        return component;
    }

    void onTouchesEnded(const std::vector<Touch*>& touches, Event* /*event*/)
    {
        // The handler may lay the text out again or take it away, and with it this link and its node: both are
        // held, and the handler and the link are used through copies.
        const ScopedRetain holdComponent(this);
        const ScopedRetain holdNode(_parent);
        const RichText::OpenUrlHandler handleOpenUrl = _handleOpenUrl;
        const std::string url = _url;
        // The handler runs once for each ending touch that lies inside the node, so two touches
        // ending inside open the target twice.
        for (Touch* touch : touches) {
            // The touch is converted into the node's own space, so inside means within 0 to the
            // content size on both axes.
            const Vec2 point = _parent->convertTouchToNodeSpace(touch);
            const Size& size = _parent->getContentSize();
            // Edges count as inside.
            const bool inside = point.x >= 0.0f && point.y >= 0.0f && point.x <= size.width && point.y <= size.height;
            if (inside && handleOpenUrl) {
                handleOpenUrl(url);
            }
        }
    }

protected:
    ListenerComponent(Node* parent, const std::string& url, RichText::OpenUrlHandler handleOpenUrl)
        : _parent(parent), _url(url), _handleOpenUrl(std::move(handleOpenUrl))
    {
        setName(COMPONENT_NAME);
        _touchListener = EventListenerTouchAllAtOnce::create();
        // The listener calls back into this component. The destructor removes it from the
        // dispatcher so that it cannot fire afterwards.
        _touchListener->onTouchesEnded = [this](const std::vector<Touch*>& touches, Event* event) {
            onTouchesEnded(touches, event);
        };
        // Scene-graph priority ties the listener to the node, so it is dispatched in the node's
        // scene order and only while the node is in a running scene.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_touchListener, parent);
        // The component's own reference, which lets the destructor remove the listener and then
        // release it.
        _touchListener->retain();
    }

    ~ListenerComponent() override
    {
        // A label can outlive the director at shutdown; its dispatcher is gone with it then.
        if (Director* director = Director::getInstanceIfMade()) {
            director->getEventDispatcher()->removeEventListener(_touchListener);
        }
        _touchListener->release();
    }

private:
    // Not retained: the component lives on this node.
    Node* _parent;
    std::string _url;
    RichText::OpenUrlHandler _handleOpenUrl;
    EventListenerTouchAllAtOnce* _touchListener = nullptr;
};

// ASCII letters and digits only: every other character, multi-byte ones included, separates words.
bool isWordCharacter(const std::string& character)
{
    if (character.size() != 1) {
        return false;
    }
    const char c = character[0];
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The end of the word after position i of chars[start..]: the first later position that is not a word character.
size_t findWordEnd(const std::vector<std::string>& chars, size_t start, size_t i)
{
    // count is the length of the rest, and i and the result are relative to start. For example, in
    // "ab cd" with start 0 and i 0, position 2 (the space) is returned. If i is the last position
    // or beyond it, count is returned.
    const size_t count = chars.size() - start;
    if (i + 1 >= count) {
        return count;
    }
    for (size_t j = i + 1; j < count; ++j) {
        if (!isWordCharacter(chars[start + j])) {
            return j;
        }
    }
    return count;
}

std::string joined(const std::vector<std::string>& chars, size_t start, size_t count)
{
    // The characters chars[start, start + count) concatenated back into one string.
    std::string text;
    for (size_t i = start; i < start + count; ++i) {
        text += chars[i];
    }
    return text;
}

// One line feed between two parts gives two segments, a final line feed none, "\n\n" an empty one between.
std::vector<std::string> splitLines(const std::string& text)
{
    // std::getline drops each line feed and stops without a final empty segment.
    std::vector<std::string> segments;
    std::istringstream stream(text);
    std::string segment;
    while (std::getline(stream, segment)) {
        segments.push_back(segment);
    }
    return segments;
}

std::vector<std::string> charactersOf(const std::string& text)
{
    // Each entry is one UTF-8 encoded character, so positions count characters rather than bytes.
    // For example, "é1" gives two entries.
    const StringUtils::StringUTF8 utf8(text);
    std::vector<std::string> chars;
    chars.reserve(utf8.length());
    for (size_t i = 0; i < utf8.length(); ++i) {
        chars.push_back(utf8.getAsCharSequence(i, 1));
    }
    return chars;
}

// The scanf reading of hexadecimal digits: a component whose digits cannot be read is 0.
uint8_t hexComponent(const std::string& digits)
{
    // Reading stops at the first non-hex character, so "1z" gives 1 and "zz" gives 0.
    unsigned int value = 0;
    if (std::sscanf(digits.c_str(), "%x", &value) != 1) {
        return 0;
    }
    return static_cast<uint8_t>(value);
}

float widthOf(Node* node)
{
    return node->getContentSize().width;
}

// A rich text draws at most as many bytes of system-font text images as the largest single text image may hold.
// That is more text than many screens show, and it keeps runs of huge sizes (each image under the limit of one) from
// adding up to gigabytes in one widget.
constexpr size_t TEXT_IMAGE_BUDGET_IN_LARGEST_IMAGES = 1;

size_t textImageBudget()
{
    // Four bytes for each pixel of the largest text image the device allows.
    return TEXT_IMAGE_BUDGET_IN_LARGEST_IMAGES * Device::getLargestTextImagePixels() * 4;
}

// The widths of labels holding the first n characters of a piece of a run, each summed once as the piece grows.
class PieceWidths
{
public:
    // widths[0] is the empty prefix, which is zero wide.
    PieceWidths(const LabelPieces& pieces, size_t begin) : _run(pieces, begin) { _widths.push_back(0.0f); }

    float operator()(size_t n)
    {
        // Grows one character at a time and remembers each width. After widths(1), asking for
        // widths(3) grows twice, and asking for widths(2) later grows nothing.
        while (_widths.size() <= n) {
            _widths.push_back(_run.grow());
        }
        return _widths[n];
    }

private:
    LabelPieces::Run _run;
    std::vector<float> _widths;
};

} // namespace

// ---- Elements ----------------------------------------------------------------------------------------------------

bool RichElement::init(int tag, const Color3B& color, uint8_t opacity)
{
    // Base part of every element's init. It cannot fail.
    _tag = tag;
    _color = color;
    _opacity = opacity;
    return true;
}

RichElementText* RichElementText::create(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                                         const std::string& fontName, float fontSize, uint32_t flags,
                                         const std::string& url, const Color3B& outlineColor, int outlineSize,
                                         const Color3B& shadowColor, const Size& shadowOffset, int shadowBlurRadius,
                                         const Color3B& glowColor)
{
    auto* element = new (std::nothrow) RichElementText();
    return finishCreate(element, element != nullptr && element->init(tag, color, opacity, text, fontName, fontSize,
                                                                     flags, url, outlineColor, outlineSize, shadowColor,
                                                                     shadowOffset, shadowBlurRadius, glowColor));
}

bool RichElementText::init(int tag, const Color3B& color, uint8_t opacity, const std::string& text,
                           const std::string& fontName, float fontSize, uint32_t flags, const std::string& url,
                           const Color3B& outlineColor, int outlineSize, const Color3B& shadowColor,
                           const Size& shadowOffset, int shadowBlurRadius, const Color3B& glowColor)
{
    // All values are stored as given; nothing is checked here.
    RichElement::init(tag, color, opacity);
    _text = text;
    _fontName = fontName;
    _fontSize = fontSize;
    _flags = flags;
    _url = url;
    _outlineColor = outlineColor;
    _outlineSize = outlineSize;
    _shadowColor = shadowColor;
    _shadowOffset = shadowOffset;
    _shadowBlurRadius = shadowBlurRadius;
    _glowColor = glowColor;
    return true;
}

RichElementImage* RichElementImage::create(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                                           const std::string& url, Widget::TextureResType texType)
{
    auto* element = new (std::nothrow) RichElementImage();
    return finishCreate(element, element != nullptr && element->init(tag, color, opacity, filePath, url, texType));
}

bool RichElementImage::init(int tag, const Color3B& color, uint8_t opacity, const std::string& filePath,
                            const std::string& url, Widget::TextureResType texType)
{
    RichElement::init(tag, color, opacity);
    _filePath = filePath;
    // -1 means no size was requested. Layout then keeps the image's natural width or height.
    _width = -1;
    _height = -1;
    _url = url;
    _textureType = texType;
    return true;
}

RichElementCustomNode* RichElementCustomNode::create(int tag, const Color3B& color, uint8_t opacity, Node* customNode)
{
    auto* element = new (std::nothrow) RichElementCustomNode();
    return finishCreate(element, element != nullptr && element->init(tag, color, opacity, customNode));
}

bool RichElementCustomNode::init(int tag, const Color3B& color, uint8_t opacity, Node* customNode)
{
    RichElement::init(tag, color, opacity);
    // The new node is retained before the old one is released, so passing in the node already held
    // does not free it.
    if (customNode != nullptr) {
        customNode->retain();
    }
    if (_customNode != nullptr) {
        _customNode->release();
    }
    _customNode = customNode;
    return true;
}

RichElementCustomNode::~RichElementCustomNode()
{
    // Returns the retain taken in init.
    if (_customNode != nullptr) {
        _customNode->release();
    }
}

RichElementNewLine* RichElementNewLine::create(int tag, const Color3B& color, uint8_t opacity)
{
    auto* element = new (std::nothrow) RichElementNewLine();
    return finishCreate(element, element != nullptr && element->init(tag, color, opacity));
}

// ---- Creation and elements ---------------------------------------------------------------------------------------

RichText::RichText()
{
    // Every key that is later read with at() gets a value here, so those reads always find one.
    // The outline, shadow and glow keys are left unset, and their getters use find with fixed
    // fallbacks.
    _defaults[KEY_VERTICAL_SPACE] = Value(0.0f);
    _defaults[KEY_WRAP_MODE] = Value(static_cast<int>(WRAP_PER_WORD));
    _defaults[KEY_HORIZONTAL_ALIGNMENT] = Value(static_cast<int>(HorizontalAlignment::LEFT));
    _defaults[KEY_FONT_COLOR_STRING] = Value("#ffffff");
    _defaults[KEY_FONT_SIZE] = Value(12.0f);
    _defaults[KEY_FONT_FACE] = Value("Verdana");
    _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value("#0000FF");
    _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
}

RichText::~RichText()
{
    // Returns the retains taken by addElement and insertElement.
    for (RichElement* element : _richElements) {
        element->release();
    }
    _richElements.clear();
}

RichText* RichText::create()
{
    auto* richText = new (std::nothrow) RichText();
    if (richText != nullptr && richText->init()) {
        richText->autorelease();
        return richText;
    }
    delete richText;
    return nullptr;
}

bool RichText::init()
{
    // No renderer of its own is made; the displayed nodes are protected children built in
    // formatText.
    return Widget::init();
}

void RichText::initRenderer() {}

std::string RichText::getDescription() const
{
    return "RichText";
}

void RichText::insertElement(RichElement* element, int index)
{
    // index must lie in [0, size]; it is not checked. The element is retained, and the next
    // formatText rebuilds the lines.
    element->retain();
    _richElements.insert(_richElements.begin() + index, element);
    _formatTextDirty = true;
}

void RichText::addElement(RichElement* element)
{
    element->retain();
    _richElements.push_back(element);
    _formatTextDirty = true;
}

void RichText::removeElement(int index)
{
    // index must name an existing element; it is not checked.
    RichElement* element = _richElements[static_cast<size_t>(index)];
    _richElements.erase(_richElements.begin() + index);
    element->release();
    _formatTextDirty = true;
}

void RichText::removeElement(RichElement* element)
{
    // Only the first match is removed and released. The layout is marked dirty even when nothing
    // matched.
    for (auto it = _richElements.begin(); it != _richElements.end(); ++it) {
        if (*it == element) {
            _richElements.erase(it);
            element->release();
            break;
        }
    }
    _formatTextDirty = true;
}

// ---- Defaults ----------------------------------------------------------------------------------------------------

void RichText::setWrapMode(int wrapMode)
{
    // Only a change marks the layout dirty, since wrap mode changes where lines break.
    if (getWrapMode() != wrapMode) {
        _defaults[KEY_WRAP_MODE] = Value(wrapMode);
        _formatTextDirty = true;
    }
}

int RichText::getWrapMode() const
{
    return _defaults.at(KEY_WRAP_MODE).asInt();
}

void RichText::setHorizontalAlignment(int alignment)
{
    if (getHorizontalAlignment() != alignment) {
        _defaults[KEY_HORIZONTAL_ALIGNMENT] = Value(alignment);
        _formatTextDirty = true;
    }
}

int RichText::getHorizontalAlignment() const
{
    return _defaults.at(KEY_HORIZONTAL_ALIGNMENT).asInt();
}

void RichText::setVerticalSpace(float space)
{
    // Like the font and anchor setters below, this stores the value without marking the layout
    // dirty. It is used at the next formatting.
    _defaults[KEY_VERTICAL_SPACE] = Value(space);
}

void RichText::setFontColor(const std::string& color)
{
    _defaults[KEY_FONT_COLOR_STRING] = Value(color);
}

std::string RichText::getFontColor() const
{
    return _defaults.at(KEY_FONT_COLOR_STRING).asString();
}

Color3B RichText::getFontColor3B() const
{
    // Parsed from the stored string on every call; see parseColor3B for the accepted forms.
    return parseColor3B(getFontColor());
}

void RichText::setFontSize(float size)
{
    _defaults[KEY_FONT_SIZE] = Value(size);
}

float RichText::getFontSize() const
{
    return _defaults.at(KEY_FONT_SIZE).asFloat();
}

void RichText::setFontFace(const std::string& face)
{
    _defaults[KEY_FONT_FACE] = Value(face);
}

std::string RichText::getFontFace() const
{
    return _defaults.at(KEY_FONT_FACE).asString();
}

void RichText::setAnchorFontColor(const std::string& color)
{
    _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value(color);
}

std::string RichText::getAnchorFontColor() const
{
    return _defaults.at(KEY_ANCHOR_FONT_COLOR_STRING).asString();
}

Color3B RichText::getAnchorFontColor3B() const
{
    return parseColor3B(getAnchorFontColor());
}

void RichText::setAnchorTextBold(bool enable)
{
    _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(enable);
}

bool RichText::isAnchorTextBold() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_BOLD).asBool();
}

void RichText::setAnchorTextItalic(bool enable)
{
    _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(enable);
}

bool RichText::isAnchorTextItalic() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_ITALIC).asBool();
}

void RichText::setAnchorTextDel(bool enable)
{
    // Strikethrough and underline share one key, so enabling one replaces the other. Disabling
    // clears the key only if it holds this line. For example, with underline set,
    // setAnchorTextDel(false) leaves the underline in place.
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_DEL);
    } else if (isAnchorTextDel()) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    }
}

bool RichText::isAnchorTextDel() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_LINE).asString() == VALUE_TEXT_LINE_DEL;
}

void RichText::setAnchorTextUnderline(bool enable)
{
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_UNDER);
    } else if (isAnchorTextUnderline()) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    }
}

bool RichText::isAnchorTextUnderline() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_LINE).asString() == VALUE_TEXT_LINE_UNDER;
}

void RichText::setAnchorTextOutline(bool enable, const Color3B& outlineColor, int outlineSize)
{
    // Outline, shadow and glow share the style key, so only one is active at a time. The colour
    // and size are stored even when disabling.
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_OUTLINE);
    } else if (isAnchorTextOutline()) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
    }
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_COLOR] = Value(colorString(outlineColor));
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_SIZE] = Value(outlineSize);
}

bool RichText::isAnchorTextOutline() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_OUTLINE;
}

Color3B RichText::getAnchorTextOutlineColor3B() const
{
    const auto found = _defaults.find(KEY_ANCHOR_TEXT_OUTLINE_COLOR);
    // Black until an outline colour has been stored. The size below falls back to -1.
    return found != _defaults.end() ? parseColor3B(found->second.asString()) : Color3B(0, 0, 0);
}

int RichText::getAnchorTextOutlineSize() const
{
    const auto found = _defaults.find(KEY_ANCHOR_TEXT_OUTLINE_SIZE);
    return found != _defaults.end() ? found->second.asInt() : -1;
}

void RichText::setAnchorTextShadow(bool enable, const Color3B& shadowColor, const Size& offset, int blurRadius)
{
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_SHADOW);
    } else if (isAnchorTextShadow()) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
    }
    _defaults[KEY_ANCHOR_TEXT_SHADOW_COLOR] = Value(colorString(shadowColor));
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH] = Value(offset.width);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT] = Value(offset.height);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS] = Value(blurRadius);
}

bool RichText::isAnchorTextShadow() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_SHADOW;
}

Color3B RichText::getAnchorTextShadowColor3B() const
{
    const auto found = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_COLOR);
    return found != _defaults.end() ? parseColor3B(found->second.asString()) : Color3B(0, 0, 0);
}

Size RichText::getAnchorTextShadowOffset() const
{
    const auto width = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH);
    const auto height = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT);
    // Falls back to (2, -2) until a shadow offset has been stored.
    return Size(width != _defaults.end() ? width->second.asFloat() : 2.0f,
                height != _defaults.end() ? height->second.asFloat() : -2.0f);
}

int RichText::getAnchorTextShadowBlurRadius() const
{
    const auto found = _defaults.find(KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS);
    return found != _defaults.end() ? found->second.asInt() : 0;
}

void RichText::setAnchorTextGlow(bool enable, const Color3B& glowColor)
{
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_GLOW);
    } else if (isAnchorTextGlow()) {
        _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
    }
    _defaults[KEY_ANCHOR_TEXT_GLOW_COLOR] = Value(colorString(glowColor));
}

bool RichText::isAnchorTextGlow() const
{
    return _defaults.at(KEY_ANCHOR_TEXT_STYLE).asString() == VALUE_TEXT_STYLE_GLOW;
}

Color3B RichText::getAnchorTextGlowColor3B() const
{
    const auto found = _defaults.find(KEY_ANCHOR_TEXT_GLOW_COLOR);
    return found != _defaults.end() ? parseColor3B(found->second.asString()) : Color3B(0, 0, 0);
}

void RichText::setDefaults(const ValueMap& defaults)
{
    enum class Kind { FLOAT, INTEGER, BOOL, TEXT };
    static const std::pair<const std::string*, Kind> keys[] = {
        {&KEY_VERTICAL_SPACE, Kind::FLOAT},
        {&KEY_WRAP_MODE, Kind::INTEGER},
        {&KEY_HORIZONTAL_ALIGNMENT, Kind::INTEGER},
        {&KEY_FONT_COLOR_STRING, Kind::TEXT},
        {&KEY_FONT_SIZE, Kind::FLOAT},
        {&KEY_FONT_FACE, Kind::TEXT},
        {&KEY_ANCHOR_FONT_COLOR_STRING, Kind::TEXT},
        {&KEY_ANCHOR_TEXT_BOLD, Kind::BOOL},
        {&KEY_ANCHOR_TEXT_ITALIC, Kind::BOOL},
        {&KEY_ANCHOR_TEXT_LINE, Kind::TEXT},
        {&KEY_ANCHOR_TEXT_STYLE, Kind::TEXT},
        {&KEY_ANCHOR_TEXT_OUTLINE_COLOR, Kind::TEXT},
        {&KEY_ANCHOR_TEXT_OUTLINE_SIZE, Kind::INTEGER},
        {&KEY_ANCHOR_TEXT_SHADOW_COLOR, Kind::TEXT},
        {&KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, Kind::FLOAT},
        {&KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, Kind::FLOAT},
        {&KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, Kind::INTEGER},
        {&KEY_ANCHOR_TEXT_GLOW_COLOR, Kind::TEXT},
    };
    // Only the keys in the table are read; others in the map are ignored, and missing ones keep
    // their current values. Each value is converted to its kind, so later asInt and asFloat reads
    // get the expected type. The layout is not marked dirty.
    for (const auto& [key, kind] : keys) {
        const auto found = defaults.find(*key);
        if (found == defaults.end()) {
            continue;
        }
        switch (kind) {
        case Kind::FLOAT:
            _defaults[*key] = Value(found->second.asFloat());
            break;
        case Kind::INTEGER:
            _defaults[*key] = Value(found->second.asInt());
            break;
        case Kind::BOOL:
            _defaults[*key] = Value(found->second.asBool());
            break;
        case Kind::TEXT:
            _defaults[*key] = Value(found->second.asString());
            break;
        }
    }
}

// ---- Colours and links -------------------------------------------------------------------------------------------

Color3B RichText::parseColor3B(const std::string& color)
{
    // The first character (a number sign) is skipped whatever it is.
    switch (color.size()) {
    // For the nine-character form, the last two digits (alpha) are ignored.
    case 9:
    case 7:
        return Color3B(hexComponent(color.substr(1, 2)), hexComponent(color.substr(3, 2)),
                       hexComponent(color.substr(5, 2)));
    case 4:
        // Short form: each digit is repeated, that is multiplied by 17. "f" gives 15 × 17 = 255
        // and "8" gives 136. Any other length gives white.
        return Color3B(static_cast<uint8_t>(hexComponent(color.substr(1, 1)) * 17),
                       static_cast<uint8_t>(hexComponent(color.substr(2, 1)) * 17),
                       static_cast<uint8_t>(hexComponent(color.substr(3, 1)) * 17));
    default:
        return Color3B(255, 255, 255);
    }
}

std::string RichText::colorString(const Color3B& color)
{
    // The number sign, six hex digits and the terminating null fill the 8 bytes exactly; the
    // Color4B form needs two more.
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", color.r, color.g, color.b);
    return text;
}

std::string RichText::colorString(const Color4B& color)
{
    char text[10];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x%02x", color.r, color.g, color.b, color.a);
    return text;
}

void RichText::setOpenUrlHandler(const OpenUrlHandler& handleOpenUrl)
{
    _handleOpenUrl = handleOpenUrl;
}

void RichText::openUrl(const std::string& url)
{
    // The handler is copied before the call, so it may replace itself while it runs. Without a
    // handler, the application is asked to open the target.
    if (const OpenUrlHandler handleOpenUrl = _handleOpenUrl) {
        handleOpenUrl(url);
    } else if (Application* application = Application::getInstance()) {
        application->openURL(url);
    }
}

// ---- Layout ------------------------------------------------------------------------------------------------------

void RichText::ignoreContentAdaptWithSize(bool ignore)
{
    // The two modes lay lines out differently, so switching modes forces a rebuild.
    if (_ignoreSize != ignore) {
        _formatTextDirty = true;
    }
    Widget::ignoreContentAdaptWithSize(ignore);
}

void RichText::adaptRenderers()
{
    formatText();
}

void RichText::formatText()
{
    if (!_formatTextDirty) {
        return;
    }
    // What the layout makes and does not keep goes with it, instead of waiting for the frame's pool.
    AutoreleasePool pool;
    // Old nodes and per-line state from the previous formatting are dropped before the elements
    // are laid out again.
    removeAllProtectedChildren();
    _elementRenders.clear();
    _lineHeights.clear();
    _textImageBytes = 0;
    _textImagesCut = false;
    _fontFiles.clear();
    // A first line always exists, so appendToLine can use the last line from the start.
    addLine();

    if (_ignoreSize) {
        // With the size ignored nothing wraps: each element is one node, and only line-break
        // elements start a new line.
        for (RichElement* element : _richElements) {
            Node* node = nullptr;
            switch (element->getType()) {
            case RichElement::Type::TEXT: {
                const auto* text = static_cast<RichElementText*>(element);
                // A system-font label's text image is sized before it is drawn, to keep within the budget.
                Label* measuring = isFontFile(text->getFontName()) ? nullptr : makeTextLabel(*text, "", false);
                std::u32string characters;
                size_t imageBytes = 0;
                Size imageSize;
                // Only a system-font label without a font atlas draws its text as an image.
                // Growing the run once per character gives the full width and the image's byte
                // count.
                if (measuring != nullptr && measuring->getFontAtlas() == nullptr &&
                    StringUtils::UTF8ToUTF32(text->getText(), characters) && !characters.empty()) {
                    const LabelPieces pieces(*measuring, characters);
                    LabelPieces::Run run(pieces, 0);
                    for (size_t k = 0; k < characters.size(); ++k) {
                        imageSize.width = run.grow();
                    }
                    imageBytes = run.imageBytes();
                    imageSize.height = run.imageHeight();
                }
                // The measuring label goes in as the spare. If makePiece does not take it, the
                // pool above frees it.
                node = makePiece(*text, text->getText(), imageBytes, imageSize, &measuring);
                break;
            }
            case RichElement::Type::IMAGE: {
                const auto* image = static_cast<RichElementImage*>(element);
                // Any type other than LOCAL is looked up as a sprite-frame name.
                Sprite* sprite = image->getTextureType() != Widget::TextureResType::LOCAL
                                     ? Sprite::createWithSpriteFrameName(image->getFilePath())
                                     : Sprite::create(image->getFilePath());
                // Scaling, the link listener and the colour are all applied only when a width or a
                // height was requested.
                if (sprite != nullptr && (image->getWidth() != -1 || image->getHeight() != -1)) {
                    const Size size = sprite->getContentSize();
                    if (image->getWidth() != -1) {
                        sprite->setScaleX(static_cast<float>(image->getWidth()) / size.width);
                    }
                    if (image->getHeight() != -1) {
                        sprite->setScaleY(static_cast<float>(image->getHeight()) / size.height);
                    }
                    // The content size becomes the scaled size, which placeLines uses for
                    // positions and line heights.
                    sprite->setContentSize(Size(size.width * sprite->getScaleX(), size.height * sprite->getScaleY()));
                    sprite->addComponent(ListenerComponent::create(sprite, image->getUrl(),
                                                                   [this](const std::string& url) { openUrl(url); }));
                    sprite->setColor(image->getColor());
                }
                node = sprite;
                break;
            }
            case RichElement::Type::CUSTOM:
                node = static_cast<RichElementCustomNode*>(element)->getCustomNode();
                if (node != nullptr) {
                    node->setColor(element->getColor());
                }
                break;
            case RichElement::Type::NEWLINE:
                addLine();
                break;
            }
            // Null for line breaks, sprites that failed to load, custom elements without a node,
            // and runs whose label could not be made.
            if (node != nullptr) {
                // Text labels already have their opacity from makeTextLabel; other nodes get the
                // element's opacity here.
                if (!element->hasType(RichElement::Type::TEXT)) {
                    node->setOpacity(element->getOpacity());
                }
                appendToLine(node);
            }
        }
    } else {
        // Wrapping mode: every element is placed against the width left on the current line.
        for (RichElement* element : _richElements) {
            switch (element->getType()) {
            case RichElement::Type::TEXT:
                layoutTextElement(*static_cast<RichElementText*>(element));
                break;
            case RichElement::Type::IMAGE: {
                const auto* image = static_cast<RichElementImage*>(element);
                layoutImageElement(image->getFilePath(), image->getWidth(), image->getHeight(), image->getUrl());
                break;
            }
            case RichElement::Type::CUSTOM:
                if (Node* node = static_cast<RichElementCustomNode*>(element)->getCustomNode()) {
                    layoutNodeElement(node);
                }
                break;
            case RichElement::Type::NEWLINE:
                addLine();
                break;
            }
        }
    }
    placeLines();
    _formatTextDirty = false;
}

Label* RichText::makeTextLabel(const RichElementText& element, const std::string& text, bool linked)
{
    const std::string& font = element.getFontName();
    const bool trueType = isFontFile(font);
    // A name that exists as a file is loaded as a TrueType font; any other name is taken as a
    // system font.
    Label* label = trueType ? Label::createWithTTF(text, font, element.getFontSize(), Size::ZERO, TextHAlignment::LEFT,
                                                   TextVAlignment::TOP)
                            : Label::createWithSystemFont(text, font, element.getFontSize(), Size::ZERO,
                                                          TextHAlignment::LEFT, TextVAlignment::TOP);
    // A font file that cannot be used at this size (the label has said why) leaves the run out, at its natural size
    // as wrapped: the label would otherwise take its text in the default platform font.
    if (label == nullptr || (trueType && label->getFontAtlas() == nullptr)) {
        // The run is left out entirely: callers that get null place nothing for it.
        return nullptr;
    }
    const uint32_t flags = element.getFlags();
    if ((flags & RichElementText::ITALICS_FLAG) != 0) {
        label->enableItalics();
    }
    if ((flags & RichElementText::BOLD_FLAG) != 0) {
        label->enableBold();
    }
    if ((flags & RichElementText::UNDERLINE_FLAG) != 0) {
        label->enableUnderline();
    }
    if ((flags & RichElementText::STRIKETHROUGH_FLAG) != 0) {
        label->enableStrikethrough();
    }
    // Measuring labels are made with linked false. A link is added only once a label is kept for
    // display.
    if (linked) {
        linkLabel(element, label);
    }
    if ((flags & RichElementText::OUTLINE_FLAG) != 0) {
        label->enableOutline(Color4B(element.getOutlineColor(), 255), element.getOutlineSize());
    }
    if ((flags & RichElementText::SHADOW_FLAG) != 0) {
        label->enableShadow(Color4B(element.getShadowColor(), 255), element.getShadowOffset(),
                            element.getShadowBlurRadius());
    }
    if ((flags & RichElementText::GLOW_FLAG) != 0) {
        label->enableGlow(Color4B(element.getGlowColor(), 255));
    }
    // Text colour at full alpha, then the element's opacity on the node.
    label->setTextColor(Color4B(element.getColor(), 255));
    label->setOpacity(element.getOpacity());
    return label;
}

bool RichText::isFontFile(const std::string& font)
{
    // A run's label is made for every line it is on; the file system is asked once for all of them.
    auto known = _fontFiles.find(font);
    // The cache is emptied at the start of every formatText, so a font file added between layouts
    // is noticed at the next one.
    if (known == _fontFiles.end()) {
        known = _fontFiles.emplace(font, FileUtils::getInstance()->isFileExist(font)).first;
    }
    return known->second;
}

void RichText::linkLabel(const RichElementText& element, Label* label)
{
    // Only runs with the URL flag get a listener.
    if ((element.getFlags() & RichElementText::URL_FLAG) != 0) {
        label->addComponent(
            ListenerComponent::create(label, element.getUrl(), [this](const std::string& url) { openUrl(url); }));
    }
}

Node* RichText::makePiece(const RichElementText& element, const std::string& text, size_t imageBytes,
                          const Size& imageSize, Label** spare)
{
    // A shadow is a second image, unless it looks like the text; it is counted as one.
    if ((element.getFlags() & (RichElementText::SHADOW_FLAG | RichElementText::BOLD_FLAG)) != 0) {
        // For example, a 40,000-byte image with a shadow counts as 80,000.
        imageBytes *= 2;
    }
    // The used total never exceeds the budget, because bytes are added only after this check
    // passes, so the subtraction cannot wrap. For example, with a budget of 100, 70 used and a
    // piece of 40, 40 > 30 cuts it. From then on every image-bearing piece is cut, even small
    // ones, while atlas text (zero bytes) is still drawn.
    if (imageBytes > 0 && (_textImagesCut || imageBytes > textImageBudget() - _textImageBytes)) {
        if (!_textImagesCut) {
            log("RichText: its text images would take more than %zu bytes, as much as the largest text image; the "
                "rest of its system-font text is laid out but not drawn",
                textImageBudget());
        }
        _textImagesCut = true;
        Node* placeholder = Node::create();
        if (placeholder != nullptr) {
            // The empty node keeps the text's size, so lines break and align as if the text were
            // drawn.
            placeholder->setContentSize(imageSize);
        }
        return placeholder;
    }
    Label* label = nullptr;
    // The measuring label was made unlinked, so the link is added here. The exchange clears the
    // caller's pointer, so the spare is used at most once.
    if (spare != nullptr && *spare != nullptr) {
        // Most runs fit one line: the label that measured the run shows it, and no second one is made.
        label = std::exchange(*spare, nullptr);
        label->setString(text);
        linkLabel(element, label);
    } else {
        label = makeTextLabel(element, text);
    }
    if (label != nullptr) {
        // Bytes are counted only for pieces that are actually drawn.
        _textImageBytes += imageBytes;
    }
    return label;
}

void RichText::layoutTextElement(const RichElementText& element)
{
    // Read with at(), which always finds the key set in the constructor.
    const int wrapMode = _defaults.at(KEY_WRAP_MODE).asInt();
    const float fontSize = element.getFontSize();
    // The measuring label and the glyph metrics go as soon as the run is laid out.
    AutoreleasePool pool;
    Label* measuring = makeTextLabel(element, "", false);
    // An unusable font skips the whole element; nothing is placed and no line is added.
    if (measuring == nullptr) {
        return;
    }
    // The first piece kept takes the measuring label; the metrics below are read from it before.
    Label* spare = measuring;
    // A text with no line feed gives one segment; an empty text gives none, so nothing is placed.
    const std::vector<std::string> segments = splitLines(element.getText());
    for (size_t segmentIndex = 0; segmentIndex < segments.size(); ++segmentIndex) {
        if (segmentIndex > 0) {
            // Each segment after the first starts a new line with the run's font size as its
            // height. An empty segment therefore still leaves a line of that height, which
            // placeLines uses.
            addLine();
            _lineHeights.back() = fontSize;
        }
        const std::vector<std::string> chars = charactersOf(segments[segmentIndex]);
        std::u32string characters;
        characters.reserve(chars.size());
        for (const std::string& character : chars) {
            std::u32string code;
            StringUtils::UTF8ToUTF32(character, code);
            // A character that fails to convert becomes U+0000, so positions in characters stay
            // aligned with chars.
            characters += code.empty() ? U'\0' : code[0];
        }
        // Every piece is measured from these metrics; a label is made only for the text a line keeps.
        const LabelPieces pieces(*measuring, characters);
        const bool textImages = measuring->getFontAtlas() == nullptr;
        // The bytes and size of the text image of chars[begin, end).
        const auto imageOf = [&](size_t begin, size_t end, size_t& bytes, Size& size) {
            // Only text drawn as an image has bytes. For atlas text the size is left as it was
            // passed in.
            bytes = 0;
            if (textImages) {
                LabelPieces::Run run(pieces, begin);
                for (size_t k = begin; k < end; ++k) {
                    size.width = run.grow();
                }
                bytes = run.imageBytes();
                size.height = run.imageHeight();
            }
        };
        // chars[start..] is the rest still to place. Every piece that starts on an empty line places at least one
        // character, so the loop ends.
        size_t start = 0;
        // The loop ends when every character of the segment has been placed.
        for (size_t piece = 0; start < chars.size(); ++piece) {
            if (piece > 0) {
                // Every piece after the first starts on a new line, where addLine resets the width
                // left.
                addLine();
                _lineHeights.back() = fontSize;
            }
            const size_t restCount = chars.size() - start;
            const float width = pieces.restWidth(start);
            size_t imageBytes = 0;
            Size imageSize;
            // The whole rest fits and is placed as one piece. A rest of width zero takes the
            // splitting path below instead.
            if (width > 0.0f && width <= _leftSpaceWidth) {
                imageOf(start, chars.size(), imageBytes, imageSize);
                if (Node* node = makePiece(element, joined(chars, start, restCount), imageBytes, imageSize, &spare)) {
                    _leftSpaceWidth -= width;
                    appendToLine(node);
                }
                break;
            }
            // A proportional first guess at how many characters fit. For example, 100 points left
            // for 10 characters 250 wide gives 4. With zero width, the font size stands in for
            // each character's width.
            const float estimate =
                width > 0.0f ? (_leftSpaceWidth / width) * static_cast<float>(restCount) : _leftSpaceWidth / fontSize;
            // Negative counts as none, and never more than the rest.
            const int fitting = estimate > 0.0f ? static_cast<int>(std::min(estimate, float(restCount))) : 0;
            // For example, an estimate of 4.7 gives 4, an estimate of 12 with 10 characters left
            // gives 10, and -3 gives 0.
            PieceWidths widths(pieces, start);
            const PieceWidth pieceWidth = [&widths](size_t n) { return widths(n); };
            const int keep = wrapMode == WRAP_PER_WORD ? splitByWord(pieceWidth, chars, start, fitting)
                                                       : splitByCharacter(pieceWidth, restCount, fitting);
            // A keep of 0 places nothing here. The next piece starts on a new, empty line, which
            // places at least one character.
            if (keep > 0) {
                imageOf(start, start + static_cast<size_t>(keep), imageBytes, imageSize);
                if (Node* node = makePiece(element, joined(chars, start, static_cast<size_t>(keep)), imageBytes,
                                           imageSize, &spare)) {
                    appendToLine(node);
                }
                // A partial piece does not reduce the width left, because the next piece starts a
                // new line.
                start += static_cast<size_t>(keep);
            }
        }
    }
}

int RichText::splitByCharacter(const PieceWidth& widthOf, size_t count, int estimate) const
{
    // Starts at the estimate and walks down while too wide, or up while the next character still
    // fits. For example, with 50 left and widths(4) = 60, widths(3) = 45 gives 3. With widths(4) =
    // 40, widths(5) = 48 and widths(6) = 55, it gives 5.
    int k = estimate;
    float measured = widthOf(static_cast<size_t>(k));
    if (measured > _leftSpaceWidth) {
        while (k > 0) {
            --k;
            measured = widthOf(static_cast<size_t>(k));
            if (_leftSpaceWidth >= measured) {
                break;
            }
        }
    } else if (measured < _leftSpaceWidth) {
        while (k < static_cast<int>(count)) {
            measured = widthOf(static_cast<size_t>(k) + 1);
            if (measured <= _leftSpaceWidth) {
                ++k;
            }
            if (measured >= _leftSpaceWidth) {
                break;
            }
        }
    }
    if (k > 0) {
        return k;
    }
    // When nothing fits, an empty line still takes one character so the loop moves on. Otherwise 0
    // sends the text to the next line.
    return isLineEmpty() ? 1 : 0;
}

int RichText::splitByWord(const PieceWidth& widthOf, const std::vector<std::string>& chars, size_t start,
                          int estimate) const
{
    const size_t count = chars.size() - start;
    const auto isWord = [&](size_t i) { return isWordCharacter(chars[start + i]); };
    bool wordsOnly = true;
    for (size_t i = 0; i < count && wordsOnly; ++i) {
        wordsOnly = isWord(i);
    }
    // A rest with no separator is one word. It goes whole onto an empty line even if wider than
    // the line, and otherwise waits for the next line.
    if (wordsOnly) {
        return isLineEmpty() ? static_cast<int>(count) : 0;
    }

    // The estimate is moved to the end of the word that contains it, so breaks fall only after a
    // word.
    size_t end = findWordEnd(chars, start, static_cast<size_t>(estimate));
    const float measured = widthOf(end);
    if (measured > _leftSpaceWidth) {
        while (end > 0) {
            // Steps back to the start of the word ending at end and tries breaking just before it.
            // For example, in "ab cd ef" with only "ab " fitting: from 8 it tries 6 ("ab cd "),
            // which is too wide, then 3, which fits, so 3 is returned.
            size_t i = end - 1;
            while (i > 0 && isWord(i - 1)) {
                --i;
            }
            if (i == 0) {
                break;
            }
            if (_leftSpaceWidth >= widthOf(i)) {
                return static_cast<int>(i);
            }
            end = i;
        }
        // The first word alone is too wide. An empty line takes it anyway; otherwise it moves to
        // the next line.
        return isLineEmpty() ? static_cast<int>(end) : 0;
    }
    if (measured < _leftSpaceWidth) {
        while (true) {
            // Extends word by word. Stopping exactly at the width takes the next word; going past
            // it keeps the current end.
            const size_t next = findWordEnd(chars, start, end);
            const float nextWidth = widthOf(next);
            if (nextWidth < _leftSpaceWidth) {
                if (next == count) {
                    return static_cast<int>(next);
                }
                end = next;
                continue;
            }
            return static_cast<int>(nextWidth > _leftSpaceWidth ? end : next);
        }
    }
    return static_cast<int>(end);
}

void RichText::layoutImageElement(const std::string& filePath, int width, int height, const std::string& url)
{
    // Loaded by file path only; the texture type recorded on the element is not used here.
    Sprite* sprite = Sprite::create(filePath);
    if (sprite == nullptr) {
        return;
    }
    const Size size = sprite->getContentSize();
    if (width != -1) {
        sprite->setScaleX(static_cast<float>(width) / size.width);
    }
    if (height != -1) {
        sprite->setScaleY(static_cast<float>(height) / size.height);
    }
    // The requested size becomes the content size and the scale returns to 1, so the line width
    // checks and line heights see the requested size.
    sprite->setContentSize(Size(size.width * sprite->getScaleX(), size.height * sprite->getScaleY()));
    sprite->setScale(1.0f, 1.0f);
    layoutNodeElement(sprite);
    sprite->addComponent(
        ListenerComponent::create(sprite, url, [this](const std::string& target) { openUrl(target); }));
}

void RichText::layoutNodeElement(Node* node)
{
    // A node too wide for what is left moves to a new line and is placed there even if wider than
    // the whole line, leaving a negative width. For example, 30 left and a node 50 wide gives -20,
    // then a new line with the full width minus 50.
    _leftSpaceWidth -= widthOf(node);
    if (_leftSpaceWidth < 0.0f) {
        addLine();
        appendToLine(node);
        _leftSpaceWidth -= widthOf(node);
    } else {
        appendToLine(node);
    }
}

void RichText::addLine()
{
    // Each new line starts with the full custom width, and a height of 0, which placeLines reads
    // as unset.
    _leftSpaceWidth = _customSize.width;
    _elementRenders.emplace_back();
    _lineHeights.push_back(0.0f);
}

void RichText::appendToLine(Node* node)
{
    _elementRenders.back().pushBack(node);
}

void RichText::placeLines()
{
    constexpr int kRenderedNodeZOrder = 1;
    // With the size ignored, lines stack downward from y = 0. The content width is the sum of
    // every node's width on all lines, and the height is the total of the line heights.
    if (_ignoreSize) {
        float y = 0.0f;
        float totalWidth = 0.0f;
        std::vector<std::pair<size_t, float>> lineWidths;
        for (size_t i = 0; i < _elementRenders.size(); ++i) {
            float x = 0.0f;
            float lineHeight = 0.0f;
            for (Node* node : _elementRenders[i]) {
                node->setAnchorPoint(Vec2::ZERO);
                node->setPosition(Vec2(x, y));
                addProtectedChild(node, kRenderedNodeZOrder);
                const Size size = node->getContentSize();
                totalWidth += size.width;
                x += size.width;
                lineHeight = std::max(lineHeight, size.height);
            }
            lineWidths.emplace_back(i, x);
            y -= lineHeight;
        }
        setContentSize(Size(totalWidth, -y));
        // Alignment reads the content width, so it runs after setContentSize.
        for (const auto& [line, width] : lineWidths) {
            alignLine(_elementRenders[line], width);
        }
    } else {
        const float verticalSpace = _defaults.at(KEY_VERTICAL_SPACE).asFloat();
        const float fontSize = _defaults.at(KEY_FONT_SIZE).asFloat();
        std::vector<float> heights(_elementRenders.size(), 0.0f);
        float totalHeight = 0.0f;
        for (size_t i = 0; i < _elementRenders.size(); ++i) {
            float height = 0.0f;
            for (Node* node : _elementRenders[i]) {
                height = std::max(height, node->getContentSize().height);
            }
            if (_elementRenders[i].empty()) {
                // An empty line uses its recorded height, or the default font size if none was
                // recorded.
                height = _lineHeights[i] != 0.0f ? _lineHeights[i] : fontSize;
            }
            heights[i] = height;
            totalHeight += height;
        }
        if (!_elementRenders.empty()) {
            // Gaps go only between lines. For example, heights 20, an empty line at font size 12,
            // and 20, with a space of 4, give 20 + 12 + 20 + 8 = 60.
            totalHeight += verticalSpace * static_cast<float>(_elementRenders.size() - 1);
        }
        _customSize.height = totalHeight;
        // y walks down from the top, and each line's bottom edge is at y. In the example above the
        // lines sit at 40, 24 and 0.
        float y = totalHeight;
        for (size_t i = 0; i < _elementRenders.size(); ++i) {
            y -= heights[i];
            if (i > 0) {
                y -= verticalSpace;
            }
            float x = 0.0f;
            for (Node* node : _elementRenders[i]) {
                node->setAnchorPoint(Vec2::ZERO);
                node->setPosition(Vec2(x, y));
                addProtectedChild(node, kRenderedNodeZOrder);
                x += widthOf(node);
            }
            alignLine(_elementRenders[i], x);
        }
    }
    // The nodes are now held as protected children, so the per-line lists can go.
    _elementRenders.clear();
    _lineHeights.clear();
    // With the size ignored, the content size comes from the nodes; otherwise the custom size is
    // used, with its height just computed.
    updateContentSizeWithTextureSize(_ignoreSize ? getVirtualRendererSize() : _customSize);
}

void RichText::alignLine(const Vector<Node*>& line, float width)
{
    const int alignment = _defaults.at(KEY_HORIZONTAL_ALIGNMENT).asInt();
    // Left alignment keeps the positions from placeLines as they are.
    if (alignment == static_cast<int>(HorizontalAlignment::LEFT)) {
        return;
    }
    const float trimmed = trimTrailingSpaces(line);
    // trimmed is zero or negative. For example, with a content width of 200 and a 150-wide line
    // ending in 10 points of spaces, the gap is 200 - 140 = 60: right alignment moves the line by
    // 60 and centring by 30.
    const float gap = getContentSize().width - (width + trimmed);
    float offset = 0.0f;
    if (alignment == static_cast<int>(HorizontalAlignment::RIGHT)) {
        offset = gap;
    } else if (alignment == static_cast<int>(HorizontalAlignment::CENTER)) {
        offset = gap * 0.5f;
    }
    for (Node* node : line) {
        node->setPositionX(node->getPositionX() + offset);
    }
}

float RichText::trimTrailingSpaces(const Vector<Node*>& line)
{
    if (line.empty()) {
        return 0.0f;
    }
    // Only a label at the very end of the line is trimmed. The trim shortens its string for
    // display too.
    auto* label = dynamic_cast<Label*>(line.back());
    if (label == nullptr) {
        return 0.0f;
    }
    const float before = widthOf(label);
    const std::string& text = label->getString();
    size_t end = text.size();
    // Only single bytes below 128 that are spaces in the C locale; the scan stops at any other byte.
    while (end > 0) {
        const auto c = static_cast<unsigned char>(text[end - 1]);
        if (c >= 128 || !(c == ' ' || (c >= '\t' && c <= '\r'))) {
            break;
        }
        --end;
    }
    // Nothing to trim leaves the label's string untouched.
    if (end == text.size()) {
        return 0.0f;
    }
    label->setString(text.substr(0, end));
    // The change in width after shortening, zero or below.
    return widthOf(label) - before;
}

} // namespace engine::ui
