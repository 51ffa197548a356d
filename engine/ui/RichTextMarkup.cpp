/*
 * Reads rich-text XML markup into elements. initWithXML wraps the markup in a font tag built from
 * the widget's defaults and feeds it to a SAX parser whose delegate is a visitor. On each start
 * tag the visitor looks the name up in a process-wide tag table, calls that tag's handler to get a
 * style map and/or an element, pushes the map as a style entry on a stack, and appends the element
 * to the rich text. Each end tag of a style tag pops one entry. Each run of text becomes one text
 * element: colour, size, face, link and effects come from the innermost entry that sets them,
 * while bold, italics and lines come from any entry on the stack.
 */
#include "engine/ui/RichTextMarkup.h"

#include "engine/base/Log.h"
#include "engine/text/Label.h"

#include <cstdlib>
#include <locale>
#include <new>
#include <sstream>
#include <unordered_map>

namespace engine::ui {

namespace {

// A registered tag: whether its end tag pops a style entry, and the handler that turns its
// attributes into a style map and/or an element.
struct TagEntry
{
    // When true, every start tag pushes an entry, even an empty one, so the pop at its end tag
    // always has an entry to remove.
    bool isStyleTag = false;
    RichText::VisitEnterHandler handler;
};

// One table for the whole process; filled by the first visitor, changed only on the main thread.
std::unordered_map<std::string, TagEntry>& tagTable()
{
    // A function-local static, so the table is built on first use whatever order static objects
    // are initialised in.
    static std::unordered_map<std::string, TagEntry> table;
    return table;
}

// An outline wider than a label can draw is cut to the widest one.
int boundedOutlineSize(int size)
{
    // Only an upper bound is applied; sizes at or below the maximum, including -1, pass through
    // unchanged.
    if (size > Label::MaxOutlineSize) {
        log("RichText markup: an outline size of %d is cut to %d, the widest a label draws", size,
            Label::MaxOutlineSize);
        return Label::MaxOutlineSize;
    }
    return size;
}

bool has(const ValueMap& map, const std::string& key)
{
    return map.find(key) != map.end();
}

// Copies attribute name to style key when the attribute is there.
void copyAttribute(const ValueMap& attributes, const char* name, const std::string& key, ValueMap& style)
{
    // The attribute's Value is copied as it is (a string from attributeMap); it is converted to a
    // number or colour later, in entryFromStyle.
    const auto found = attributes.find(name);
    if (found != attributes.end()) {
        style[key] = found->second;
    }
}

// The empty-element half of a handler's result, for tags that only change style.
std::pair<ValueMap, RichElement*> styleOnly(ValueMap style)
{
    return {std::move(style), nullptr};
}

// Absent attributes read as -1.
int integerAttribute(const ValueMap& attributes, const char* name)
{
    const auto found = attributes.find(name);
    // atoi reads text that is not a number as 0, so a non-numeric width or height counts as a size
    // of 0, not as absent.
    return found != attributes.end() ? std::atoi(found->second.asString().c_str()) : -1;
}

// Runs in every visitor's constructor, so each built-in name is written back into the table each
// time markup is read, replacing any handler registered under that name.
void registerBuiltInTags()
{
    // Every attribute is optional; an absent one leaves that part of the style to the enclosing
    // entries.
    MyXMLVisitor::registerTag("font", true, [](const ValueMap& attributes) {
        ValueMap style;
        copyAttribute(attributes, "size", RichText::KEY_FONT_SIZE, style);
        copyAttribute(attributes, "color", RichText::KEY_FONT_COLOR_STRING, style);
        copyAttribute(attributes, "face", RichText::KEY_FONT_FACE, style);
        return styleOnly(std::move(style));
    });
    MyXMLVisitor::registerTag("b", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_TEXT_BOLD, Value(true)}});
    });
    MyXMLVisitor::registerTag("i", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_TEXT_ITALIC, Value(true)}});
    });
    MyXMLVisitor::registerTag("del", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_TEXT_LINE, Value(RichText::VALUE_TEXT_LINE_DEL)}});
    });
    MyXMLVisitor::registerTag("u", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_TEXT_LINE, Value(RichText::VALUE_TEXT_LINE_UNDER)}});
    });
    // Only a flag is stored; entryFromStyle scales the enclosing size when the entry is made, so
    // nested small tags compound (20 becomes 16, then 12.8).
    MyXMLVisitor::registerTag("small", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_FONT_SMALL, Value(true)}});
    });
    MyXMLVisitor::registerTag("big", true, [](const ValueMap&) {
        return styleOnly({{RichText::KEY_FONT_BIG, Value(true)}});
    });
    // Not a style tag and returns an empty map, so nothing is pushed and its end tag pops nothing.
    MyXMLVisitor::registerTag("img", false, [](const ValueMap& attributes) -> std::pair<ValueMap, RichElement*> {
        const auto src = attributes.find("src");
        // A missing or empty src yields no element at all.
        if (src == attributes.end() || src->second.asString().empty()) {
            return {ValueMap(), nullptr};
        }
        const auto type = attributes.find("type");
        // Any nonzero type reads the source as a sprite frame; an absent type or 0 reads it as a
        // file.
        const bool spriteFrame = type != attributes.end() && std::atoi(type->second.asString().c_str()) != 0;
        RichElementImage* image =
            RichElementImage::create(0, Color3B(255, 255, 255), 255, src->second.asString(), "",
                                     spriteFrame ? Widget::TextureResType::PLIST : Widget::TextureResType::LOCAL);
        if (image != nullptr) {
            // Negative or absent sizes are skipped, leaving the image's -1 (its own size) in
            // place; 0 is stored.
            const int height = integerAttribute(attributes, "height");
            if (height >= 0) {
                image->setHeight(height);
            }
            const int width = integerAttribute(attributes, "width");
            if (width >= 0) {
                image->setWidth(width);
            }
        }
        return {ValueMap(), image};
    });
    // With no href the map is empty but a style entry is still pushed; its empty url lets
    // currentUrl fall through to an enclosing link.
    MyXMLVisitor::registerTag("a", true, [](const ValueMap& attributes) {
        ValueMap style;
        copyAttribute(attributes, "href", RichText::KEY_URL, style);
        return styleOnly(std::move(style));
    });
    // The line break's colour is replaced by the current style colour in onStartElement.
    MyXMLVisitor::registerTag("br", false, [](const ValueMap&) -> std::pair<ValueMap, RichElement*> {
        return {ValueMap(), RichElementNewLine::create(0, Color3B(255, 255, 255), 255)};
    });
    // The style key is always set, so an outline tag without attributes still outlines, with the
    // default white colour and size -1.
    MyXMLVisitor::registerTag("outline", true, [](const ValueMap& attributes) {
        ValueMap style{{RichText::KEY_TEXT_STYLE, Value(RichText::VALUE_TEXT_STYLE_OUTLINE)}};
        copyAttribute(attributes, "color", RichText::KEY_TEXT_OUTLINE_COLOR, style);
        copyAttribute(attributes, "size", RichText::KEY_TEXT_OUTLINE_SIZE, style);
        return styleOnly(std::move(style));
    });
    // offsetWidth and offsetHeight are used only as a pair; with either one missing, the default
    // offset (2, -2) stays.
    MyXMLVisitor::registerTag("shadow", true, [](const ValueMap& attributes) {
        ValueMap style{{RichText::KEY_TEXT_STYLE, Value(RichText::VALUE_TEXT_STYLE_SHADOW)}};
        copyAttribute(attributes, "color", RichText::KEY_TEXT_SHADOW_COLOR, style);
        copyAttribute(attributes, "offsetWidth", RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH, style);
        copyAttribute(attributes, "offsetHeight", RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT, style);
        copyAttribute(attributes, "blurRadius", RichText::KEY_TEXT_SHADOW_BLUR_RADIUS, style);
        return styleOnly(std::move(style));
    });
    MyXMLVisitor::registerTag("glow", true, [](const ValueMap& attributes) {
        ValueMap style{{RichText::KEY_TEXT_STYLE, Value(RichText::VALUE_TEXT_STYLE_GLOW)}};
        copyAttribute(attributes, "color", RichText::KEY_TEXT_GLOW_COLOR, style);
        return styleOnly(std::move(style));
    });
}

} // namespace

// ---- The rich text's markup operations ---------------------------------------------------------------------------

RichText* RichText::createWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handleOpenUrl)
{
    // The nothrow form returns null instead of throwing when memory runs out.
    auto* richText = new (std::nothrow) RichText();
    if (richText == nullptr) {
        return nullptr;
    }
    // On failure the object is deleted at once, before any autorelease, so the caller receives
    // null and nothing else owns it.
    if (!richText->initWithXML(xml, defaults, handleOpenUrl)) {
        delete richText;
        return nullptr;
    }
    richText->autorelease();
    return richText;
}

bool RichText::initWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handleOpenUrl)
{
    // setDefaults must run before the document is built, because the enclosing font tag reads the
    // face, size and colour from _defaults.
    if (!Widget::init()) {
        return false;
    }
    setDefaults(defaults);
    setOpenUrlHandler(handleOpenUrl);

    // The defaults become an enclosing font tag, so text outside any tag has the default face, size and colour.
    std::ostringstream document;
    // The classic locale keeps the font size written with a dot as decimal mark (12.5, not 12,5),
    // whatever the global locale is.
    document.imbue(std::locale::classic());
    // The markup is inserted between the wrapper tags unchanged; elements from it are appended to
    // whatever list the widget already holds.
    document << "<font face=\"" << _defaults.at(KEY_FONT_FACE).asString() << "\" size=\""
             << _defaults.at(KEY_FONT_SIZE).asFloat() << "\" color=\"" << _defaults.at(KEY_FONT_COLOR_STRING).asString()
             << "\">" << xml << "</font>";
    std::string buffer = document.str();

    // The visitor adds each element to this rich text as soon as it is read, during parsing.
    MyXMLVisitor visitor(this);
    SAXParser parser;
    parser.setDelegator(&visitor);
    // The in-place reader reports malformed markup; the elements read before the fault stay.
    return parser.parseIntrusive(buffer.data(), static_cast<int64_t>(buffer.size()));
}

void RichText::registerTag(const std::string& tag, bool isFontElement, const VisitEnterHandler& handleVisitEnter)
{
    MyXMLVisitor::registerTag(tag, isFontElement, handleVisitEnter);
}

void RichText::unregisterTag(const std::string& tag)
{
    MyXMLVisitor::unregisterTag(tag);
}

// ---- The visitor -------------------------------------------------------------------------------------------------

MyXMLVisitor::MyXMLVisitor(RichText* richText) : _richText(richText)
{
    registerBuiltInTags();
}

void MyXMLVisitor::registerTag(const std::string& tag, bool isFontElement,
                               const RichText::VisitEnterHandler& handleVisitEnter)
{
    // Registering an existing name replaces its entry.
    tagTable()[tag] = TagEntry{isFontElement, handleVisitEnter};
}

void MyXMLVisitor::unregisterTag(const std::string& tag)
{
    tagTable().erase(tag);
}

void MyXMLVisitor::startElement(void* /*context*/, const char* name, const char** attributes)
{
    onStartElement(name, attributes);
}

void MyXMLVisitor::endElement(void* /*context*/, const char* name)
{
    onEndElement(name);
}

void MyXMLVisitor::textHandler(void* /*context*/, const char* text, size_t length)
{
    onText(text, length);
}

ValueMap MyXMLVisitor::attributeMap(const char** attributes)
{
    ValueMap map;
    // The attribute array alternates name and value and ends with a null name; a null array gives
    // an empty map.
    for (size_t i = 0; attributes != nullptr && attributes[i] != nullptr; i += 2) {
        // A name without a value stops the scan, so it and any later attributes are dropped.
        if (attributes[i + 1] == nullptr) {
            break;
        }
        map[attributes[i]] = Value(attributes[i + 1]);
    }
    return map;
}

void MyXMLVisitor::onStartElement(const char* elementName, const char** atts)
{
    // Unknown tags are ignored, but the text inside them is still read with the enclosing style.
    const auto found = tagTable().find(elementName);
    if (found == tagTable().end()) {
        return;
    }
    // A copy: a handler may change the table while it runs.
    const TagEntry entry = found->second;
    // A tag registered with an empty handler adds nothing and pushes no style.
    if (!entry.handler) {
        return;
    }
    // The handler gets its own map built from this tag's attributes, not those of enclosing tags.
    const auto [style, element] = entry.handler(attributeMap(atts));
    // A non-style tag whose handler returns a non-empty map also pushes an entry.
    if (entry.isStyleTag || !style.empty()) {
        pushStyle(entryFromStyle(style));
    }
    if (element == nullptr) {
        return;
    }
    // Newline and image elements take the current colour; an image also takes the current link, so
    // an image inside a tags is touchable. Other element kinds are added as the handler made them.
    if (element->hasType(RichElement::Type::NEWLINE)) {
        element->setColor(currentColor());
    } else if (element->hasType(RichElement::Type::IMAGE)) {
        element->setColor(currentColor());
        static_cast<RichElementImage*>(element)->setUrl(currentUrl());
    }
    addElement(element);
}

// Keys are applied in a fixed order, so later ones win: small or big overrides an explicit size, a
// link's colour overrides a font colour in the same map, and an explicit text style overrides the
// effect taken from the link defaults.
MyXMLVisitor::StyleEntry MyXMLVisitor::entryFromStyle(const ValueMap& style) const
{
    StyleEntry entry;
    // Fields left unset keep the entry's defaults, which the current lookups below skip; for
    // example a size of -1 falls through to an enclosing size.
    if (has(style, RichText::KEY_FONT_SIZE)) {
        entry.fontSize = style.at(RichText::KEY_FONT_SIZE).asFloat();
    }
    // The size comes from the entries already on the stack, since this entry is not yet pushed:
    // with 20 enclosing, small gives 16 and big gives 25.
    if (has(style, RichText::KEY_FONT_SMALL)) {
        entry.fontSize = currentFontSize() * 0.8f;
    }
    if (has(style, RichText::KEY_FONT_BIG)) {
        entry.fontSize = currentFontSize() * 1.25f;
    }
    if (has(style, RichText::KEY_FONT_COLOR_STRING)) {
        entry.color = RichText::parseColor3B(style.at(RichText::KEY_FONT_COLOR_STRING).asString());
        entry.hasColor = true;
    }
    if (has(style, RichText::KEY_FONT_FACE)) {
        entry.face = style.at(RichText::KEY_FONT_FACE).asString();
    }
    if (has(style, RichText::KEY_TEXT_BOLD)) {
        entry.bold = true;
    }
    if (has(style, RichText::KEY_TEXT_ITALIC)) {
        entry.italics = true;
    }
    // Line value 1 means underline and 2 means strikethrough; any other text leaves the line
    // unset.
    if (has(style, RichText::KEY_TEXT_LINE)) {
        const std::string line = style.at(RichText::KEY_TEXT_LINE).asString();
        if (line == RichText::VALUE_TEXT_LINE_DEL) {
            entry.line = 2;
        } else if (line == RichText::VALUE_TEXT_LINE_UNDER) {
            entry.line = 1;
        }
    }
    // The link style is read from the rich text's defaults when the tag opens, so changing them
    // later does not restyle runs already read.
    if (has(style, RichText::KEY_URL)) {
        entry.url = style.at(RichText::KEY_URL).asString();
        // A link takes the link style of the rich text's defaults; later steps override earlier ones.
        entry.color = _richText->getAnchorFontColor3B();
        entry.hasColor = true;
        if (_richText->isAnchorTextBold()) {
            entry.bold = true;
        }
        if (_richText->isAnchorTextItalic()) {
            entry.italics = true;
        }
        // When both are enabled, strikethrough is applied last and replaces underline in this
        // entry.
        if (_richText->isAnchorTextUnderline()) {
            entry.line = 1;
        }
        if (_richText->isAnchorTextDel()) {
            entry.line = 2;
        }
        // Effect 1 is outline, 2 is shadow and 3 is glow; one entry holds one of these, so with
        // several enabled the last one applied (glow over shadow over outline) is kept.
        if (_richText->isAnchorTextOutline()) {
            entry.effect = 1;
            entry.outlineColor = _richText->getAnchorTextOutlineColor3B();
            entry.outlineSize = boundedOutlineSize(_richText->getAnchorTextOutlineSize());
        }
        if (_richText->isAnchorTextShadow()) {
            entry.effect = 2;
            entry.shadowColor = _richText->getAnchorTextShadowColor3B();
            entry.shadowOffset = _richText->getAnchorTextShadowOffset();
            entry.shadowBlurRadius = _richText->getAnchorTextShadowBlurRadius();
        }
        if (_richText->isAnchorTextGlow()) {
            entry.effect = 3;
            entry.glowColor = _richText->getAnchorTextGlowColor3B();
        }
    }
    // Values of the chosen effect that are not given keep the entry's defaults; the other effects'
    // values are ignored.
    if (has(style, RichText::KEY_TEXT_STYLE)) {
        const std::string effect = style.at(RichText::KEY_TEXT_STYLE).asString();
        if (effect == RichText::VALUE_TEXT_STYLE_OUTLINE) {
            entry.effect = 1;
            if (has(style, RichText::KEY_TEXT_OUTLINE_COLOR)) {
                entry.outlineColor = RichText::parseColor3B(style.at(RichText::KEY_TEXT_OUTLINE_COLOR).asString());
            }
            if (has(style, RichText::KEY_TEXT_OUTLINE_SIZE)) {
                entry.outlineSize = boundedOutlineSize(style.at(RichText::KEY_TEXT_OUTLINE_SIZE).asInt());
            }
        } else if (effect == RichText::VALUE_TEXT_STYLE_SHADOW) {
            entry.effect = 2;
            if (has(style, RichText::KEY_TEXT_SHADOW_COLOR)) {
                entry.shadowColor = RichText::parseColor3B(style.at(RichText::KEY_TEXT_SHADOW_COLOR).asString());
            }
            if (has(style, RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH) &&
                has(style, RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT)) {
                entry.shadowOffset = Size(style.at(RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH).asFloat(),
                                          style.at(RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT).asFloat());
            }
            if (has(style, RichText::KEY_TEXT_SHADOW_BLUR_RADIUS)) {
                entry.shadowBlurRadius = style.at(RichText::KEY_TEXT_SHADOW_BLUR_RADIUS).asInt();
            }
        } else if (effect == RichText::VALUE_TEXT_STYLE_GLOW) {
            entry.effect = 3;
            if (has(style, RichText::KEY_TEXT_GLOW_COLOR)) {
                entry.glowColor = RichText::parseColor3B(style.at(RichText::KEY_TEXT_GLOW_COLOR).asString());
            }
        }
    }
    return entry;
}

void MyXMLVisitor::onEndElement(const char* elementName)
{
    const auto found = tagTable().find(elementName);
    // Tags that are unknown or not style tags pop nothing, which keeps the stack in step with the
    // pushes made in onStartElement.
    if (found != tagTable().end() && found->second.isStyleTag) {
        popStyle();
    }
}

// Each text callback makes one text element, so the text between two tags may arrive as more than
// one element.
void MyXMLVisitor::onText(const char* text, size_t length)
{
    uint32_t flags = 0;
    // Bold, italics and lines are true when any entry on the stack sets them, so an inner tag
    // cannot switch them off.
    if (anyItalics()) {
        flags |= RichElementText::ITALICS_FLAG;
    }
    if (anyBold()) {
        flags |= RichElementText::BOLD_FLAG;
    }
    if (anyUnderline()) {
        flags |= RichElementText::UNDERLINE_FLAG;
    }
    if (anyStrikethrough()) {
        flags |= RichElementText::STRIKETHROUGH_FLAG;
    }
    // An empty url means no link, so no URL flag is set.
    const std::string url = currentUrl();
    if (!url.empty()) {
        flags |= RichElementText::URL_FLAG;
    }
    // Each effect is looked up separately from the innermost entry holding it, so nested outline
    // and shadow tags both apply (both flags set), while an inner tag of the same kind replaces
    // the outer one's values.
    const auto [hasOutline, outlineColor, outlineSize] = currentOutline();
    const auto [hasShadow, shadowColor, shadowOffset, shadowBlurRadius] = currentShadow();
    const auto [hasGlow, glowColor] = currentGlow();
    if (hasOutline) {
        flags |= RichElementText::OUTLINE_FLAG;
    }
    if (hasShadow) {
        flags |= RichElementText::SHADOW_FLAG;
    }
    if (hasGlow) {
        flags |= RichElementText::GLOW_FLAG;
    }
    // The text is copied by its length, since the parser's buffer is not null-terminated at the
    // end of each run. Tag 0 and opacity 255 are fixed.
    RichElementText* element = RichElementText::create(0, currentColor(), 255, std::string(text, length), currentFace(),
                                                       currentFontSize(), flags, url, outlineColor, outlineSize,
                                                       shadowColor, shadowOffset, shadowBlurRadius, glowColor);
    if (element != nullptr) {
        addElement(element);
    }
}

// ---- The style stack ---------------------------------------------------------------------------------------------

Color3B MyXMLVisitor::currentColor() const
{
    // The search runs from the innermost entry outwards; with no entry holding a colour, text is
    // white.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (it->hasColor) {
            return it->color;
        }
    }
    return Color3B(255, 255, 255);
}

float MyXMLVisitor::currentFontSize() const
{
    // With no entry holding a size the result is 12, the base that small and big scale from.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (it->fontSize != -1.0f) {
            return it->fontSize;
        }
    }
    return 12.0f;
}

std::string MyXMLVisitor::currentFace() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (!it->face.empty()) {
            return it->face;
        }
    }
    return "fonts/Marker Felt.ttf";
}

std::string MyXMLVisitor::currentUrl() const
{
    // Entries with an empty url are skipped, so the innermost non-empty link wins.
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (!it->url.empty()) {
            return it->url;
        }
    }
    return std::string();
}

// Searches the whole stack; the order of entries does not matter.
bool MyXMLVisitor::anyBold() const
{
    for (const StyleEntry& entry : _fontElements) {
        if (entry.bold) {
            return true;
        }
    }
    return false;
}

bool MyXMLVisitor::anyItalics() const
{
    for (const StyleEntry& entry : _fontElements) {
        if (entry.italics) {
            return true;
        }
    }
    return false;
}

bool MyXMLVisitor::anyUnderline() const
{
    for (const StyleEntry& entry : _fontElements) {
        if (entry.line == 1) {
            return true;
        }
    }
    return false;
}

bool MyXMLVisitor::anyStrikethrough() const
{
    for (const StyleEntry& entry : _fontElements) {
        if (entry.line == 2) {
            return true;
        }
    }
    return false;
}

// With no outline on the stack, white and size -1 are returned, matching the text element's own
// defaults.
std::tuple<bool, Color3B, int> MyXMLVisitor::currentOutline() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (it->effect == 1) {
            return {true, it->outlineColor, it->outlineSize};
        }
    }
    return {false, Color3B(255, 255, 255), -1};
}

std::tuple<bool, Color3B, Size, int> MyXMLVisitor::currentShadow() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (it->effect == 2) {
            return {true, it->shadowColor, it->shadowOffset, it->shadowBlurRadius};
        }
    }
    return {false, Color3B(0, 0, 0), Size(2.0f, -2.0f), 0};
}

std::pair<bool, Color3B> MyXMLVisitor::currentGlow() const
{
    for (auto it = _fontElements.rbegin(); it != _fontElements.rend(); ++it) {
        if (it->effect == 3) {
            return {true, it->glowColor};
        }
    }
    return {false, Color3B(255, 255, 255)};
}

void MyXMLVisitor::pushStyle(const StyleEntry& style)
{
    _fontElements.push_back(style);
}

// An empty stack is left as it is, so an extra end tag is harmless.
void MyXMLVisitor::popStyle()
{
    if (!_fontElements.empty()) {
        _fontElements.pop_back();
    }
}

// The element goes straight to the rich text's list, which marks its layout for rebuilding.
void MyXMLVisitor::addElement(RichElement* element)
{
    _richText->addElement(element);
}

} // namespace engine::ui
